#include "export/htmlreport.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

ProtocolTable *smallTable(QObject *parent)
{
    auto *table = new ProtocolTable(parent);
    table->SetUp();
    table->SetRowCount(3);
    const QStringList row1 { "1", "12:00:00", "12:01:00", "12:02:00", "1:00", "1:00", "2:00" };
    const QStringList row2 { "2", "1,2,3", "<b>&", "", "Köln €", "1,5", "" };
    for (int c = 0; c < 7; ++c) {
        table->setCell(c, 1, row1[c]);
        table->setCell(c, 2, row2[c]);
    }
    return table;
}

ReportInputs smallInputs()
{
    ReportInputs in;
    in.applicationTitle = QStringLiteral("Lanetimer");
    in.finishedCars = 1;
    in.averageCaption = QStringLiteral("2:00 ");
    in.now = QDateTime(QDate(2005, 6, 19), QTime(14, 5, 9));
    in.locale = QLocale(QLocale::German, QLocale::Germany);
    return in;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestHtmlReport : public QObject
{
    Q_OBJECT

private slots:
    void smallTableByteForByte()
    {
        ProtocolTable *table = smallTable(this);
        const QByteArray expected = fileBytes(QFINDTESTDATA("report_small.html"));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(HtmlReportBytes(*table, smallInputs()), expected);
    }

    void headerOnlyTableStillHasTheFooter()
    {
        ProtocolTable table;
        table.SetUp();
        table.setCell(0, 0, QStringLiteral("Nummer"));
        const QByteArray page = HtmlReportBytes(table, smallInputs());
        QVERIFY(page.contains("<th width=10%>Nummer\r\n"));
        QVERIFY(page.contains("<th width=14% nowrap>Zeit 2\r\n"));
        QVERIFY(page.contains("</tr></thead>\r\n<tr><td>&nbsp;"));
        QVERIFY(page.contains("Insgesamt: <B>1</B>"));
        QVERIFY(page.endsWith("</body></html>\r\n"));
    }

    void writeReplacesAndReportsFailure()
    {
        QTemporaryDir dir;
        ProtocolTable *table = smallTable(this);
        const QString path = dir.filePath("lanetimer.html");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(50000, 'x'));
        old.close();
        QCOMPARE(WriteHtmlReport(path, *table, smallInputs()).result, SaveResult::Saved);
        QCOMPARE(fileBytes(path), HtmlReportBytes(*table, smallInputs()));
        QCOMPARE(WriteHtmlReport("/nonexistent/x.html", *table, smallInputs()).result,
            SaveResult::NotCreated);
        QCOMPARE(ReportNotCreatedMessage("x.html"),
            QStringLiteral("Löschen Sie die alte Webseite oder speichern Sie diese unter einem "
                           "anderen Namen: x.html"));
    }

    // The page is never rewritten in place: a folder that cannot be written is told.
    void folderThatCannotBeWrittenKeepsTheOldPage()
    {
        QTemporaryDir dir;
        ProtocolTable *table = smallTable(this);
        const QString path = dir.filePath("lanetimer.html");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const int result = WithReadOnlyFolder(dir.path(), [&] {
            const SaveOutcome outcome = WriteHtmlReport(path, *table, smallInputs());
            return int(outcome.result) * 2 + (outcome.error.contains(dir.path()) ? 1 : 0);
        });
        QCOMPARE(result, int(SaveResult::FolderNotWritable) * 2 + 1);
        QCOMPARE(fileBytes(path), QByteArray("old"));
    }

    // The page as a browser reads it: header and rows in the table, the markup in a cell as text.
    void browserReadsThePage()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty()) {
            QSKIP("chromium is not installed (scripts/test.sh installs it)");
        }
        QTemporaryDir dir;
        ProtocolTable *table = smallTable(this);
        const QString path = dir.filePath("report.html");
        QCOMPARE(WriteHtmlReport(path, *table, smallInputs()).result, SaveResult::Saved);
        QProcess browser;
        browser.start(chromium,
            { "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + dir.filePath("profile"), "--virtual-time-budget=2000",
                "--dump-dom", QUrl::fromLocalFile(path).toString() });
        QVERIFY(browser.waitForFinished(60000));
        const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
        QVERIFY2(dom.contains("<th width=\"10%\">Nr.\n</th>"), qPrintable(dom.left(2000)));
        QVERIFY(dom.contains("<th width=\"14%\" nowrap=\"\">Zeit 1\n</th>"));
        QVERIFY(dom.contains("<td>1</td><td>12:00:00</td>"));
        QVERIFY(dom.contains("<td>&lt;b&gt;&amp;</td>"));
        QVERIFY(dom.contains("<td>Köln €</td>"));
        QVERIFY(dom.contains("<title>Lanetimer</title>"));
        QVERIFY(!dom.contains("<b>&amp;</b>"));
    }
};

QTEST_GUILESS_MAIN(TestHtmlReport)
#include "tst_htmlreport.moc"
