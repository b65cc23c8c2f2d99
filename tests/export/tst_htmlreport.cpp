/*
 * Checks the HTML report of a protocol table: its exact bytes, how it replaces a file on disk,
 * what a browser makes of it and how it prints. Sample tables and one fixed set of inputs go into
 * HtmlReportBytes, which gives the page in memory, and WriteHtmlReport, which stores it; the write
 * tests compare the file with those bytes or with the old content. Clock and locale come in
 * through the inputs, so pages can be compared byte for byte. The browser tests skip themselves
 * where chromium is not found.
 */
#include "export/htmlreport.h"
#include "export/reportblocks.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// Builds the table that the stored page report_small.html was made from, so a changed text here
// also needs a new stored page. The table belongs to the parent, which deletes it; callers pass
// the test object and never free it.
ProtocolTable *smallTable(QObject *parent)
{
    auto *table = new ProtocolTable(parent);
    table->setUpHeader();
    // The count includes the header, so 3 leaves rows 1 and 2 for data. setCell takes the column
    // first and the row second.
    table->setRowCountWithHeader(3);
    const QStringList row1 { "1", "12:00:00", "12:01:00", "12:02:00", "1:00", "1:00", "2:00" };
    // This row carries the awkward texts: commas, markup characters, empty cells and letters
    // outside ASCII. The browser test looks for the markup and the umlaut again.
    const QStringList row2 { "2", "1,2,3", "<b>&", "", "Köln €", "1,5", "" };
    for (int c = 0; c < 7; ++c) {
        table->setCell(c, 1, row1[c]);
        table->setCell(c, 2, row2[c]);
    }
    return table;
}

// Four cars worked by hand against 2:30: 1:00 and 2:30 at eleven, 2:31 and 4:00 at twelve.
// All: 4 cars, mean 601 / 4 s = 2:30, median (150 + 151) / 2 s = 2:30, p90 rank 4 = 4:00, 2 of 4
// within. Eleven: mean 1:45, none over. Twelve: mean 195.5 s = 3:15, both over.
ProtocolTable *handWorkedTable(QObject *parent)
{
    auto *table = new ProtocolTable(parent);
    table->setUpHeader();
    // The caption doubles as the target the cars are measured against, so 2:30 decides which rows
    // count as over: 2:30 itself is within, 2:31 is not.
    table->setTargetCaption(QStringLiteral("2:30"));
    const QList<QStringList> rows { { "1", "11:10:00", "11:10:30", "11:11:00", "0:30", "0:30", "1:00" },
        { "2", "11:40:00", "11:41:00", "11:42:30", "1:00", "1:30", "2:30" },
        { "3", "12:05:00", "12:06:00", "12:07:31", "1:00", "1:31", "2:31" },
        { "4", "12:30:00", "12:32:00", "12:34:00", "2:00", "2:00", "4:00" } };
    table->setRowCountWithHeader(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 7; ++c) {
            table->setCell(c, r + 1, rows[r][c]);
        }
    }
    return table;
}

// Runs chromium without a window over the page and returns the document it built, as text. The
// caller must have checked that chromium is installed. A browser that does not start or finish is
// not reported here; its output is then empty or cut short and the caller's text checks fail.
QString chromiumDom(const QString &path, const QTemporaryDir &dir)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    QProcess browser;
    browser.start(chromium,
        { "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + dir.filePath("profile"), "--virtual-time-budget=2000",
            "--dump-dom", QUrl::fromLocalFile(path).toString() });
    browser.waitForFinished(60000);
    return QString::fromUtf8(browser.readAllStandardOutput());
}

ReportInputs smallInputs()
{
    ReportInputs in;
    in.applicationTitle = QStringLiteral("Lanetimer");
    // The footer takes this count from the inputs, not from the rows: a table with no data row
    // still ends in "Insgesamt: 1".
    in.finishedCars = 1;
    in.averageCaption = QStringLiteral("2:00 ");
    // A fixed moment and a fixed locale keep the page independent of the clock and the desktop.
    // The page shows them as 19.06.05 14:05:09 and writes shares with a comma, as in 50,0 %.
    in.now = QDateTime(QDate(2005, 6, 19), QTime(14, 5, 9));
    in.locale = QLocale(QLocale::German, QLocale::Germany);
    return in;
}

// A file that cannot be opened reads as empty, the same as an empty file. Tests that load a stored
// page therefore check that it is not empty before they compare with it.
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
        table.setUpHeader();
        // Overwrites one header text after setUpHeader, which shows that the page takes its
        // captions from the table: the first column reads Nummer while another keeps its usual
        // caption, Zeit 2.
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
        // The old file is filled with a long run of one letter, so any of it left behind the new
        // page would make the byte comparison fail.
        old.write(QByteArray(50000, 'x'));
        old.close();
        QCOMPARE(WriteHtmlReport(path, *table, smallInputs()).result, SaveResult::Saved);
        QCOMPARE(fileBytes(path), HtmlReportBytes(*table, smallInputs()));
        // A folder that does not exist gives NotCreated, a different outcome from the folder that
        // exists but cannot be written, which has its own test below.
        QCOMPARE(WriteHtmlReport("/nonexistent/x.html", *table, smallInputs()).result,
            SaveResult::NotCreated);
        QCOMPARE(ReportNotCreatedMessage("x.html"),
            QStringLiteral("Löschen Sie die alte Webseite oder speichern Sie diese unter einem "
                           "anderen Namen: x.html"));
    }

    // A disk that fills up while the page is written: in its first piece, or after some pieces
    // have gone out. The system's reason is told and the old page stays whole.
    void writeErrorKeepsTheOldPage_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        // The limits are in bytes. Four rows against 1000 stop the write near its start; 20000
        // rows against 600 * 1024 = 614400 let a good part of the page out first.
        QTest::newRow("in the first piece") << 4 << 1000;
        QTest::newRow("after some pieces") << 20000 << 600 * 1024;
    }

    void writeErrorKeepsTheOldPage()
    {
        QFETCH(int, rows);
        QFETCH(int, limit);
        ProtocolTable table;
        table.setUpHeader();
        table.replaceDataRows(std::vector<ProtocolTable::Row>(size_t(rows),
            ProtocolTable::Row {
                "1", "12:00:00", "12:01:00", "12:03:00", "1:00", "2:00", "3:00" }));
        // Without this the test could pass for the wrong reason: a page that fits under the limit
        // would be saved with no error at all.
        QVERIFY(HtmlReportBytes(table, smallInputs()).size() > limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("lanetimer.html");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        // Files may grow to the limit only, as on a disk that is nearly full.
        rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = rlim_t(limit);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write call fails with EFBIG instead, and that is the error the report
        // has to pass on. Only the soft limit is lowered, so it can be raised again afterwards.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const SaveOutcome outcome = WriteHtmlReport(path, table, smallInputs());
        // Limit and handler go back before the outcome is checked, because a failing check leaves
        // the method at once and would otherwise carry the small limit into the tests that follow.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(outcome.result, SaveResult::WriteFailed);
        QCOMPARE(outcome.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(fileBytes(path), QByteArray("old"));
        // The folder must hold the old page and nothing else, so a half-written helper file left
        // beside it would fail here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "lanetimer.html" });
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
            // The callback hands back a single int, so two facts are packed into it: twice the
            // outcome, plus one when the error names the folder. An outcome numbered n gives 2n +
            // 1 with the folder named and 2n without.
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
        // The browser writes out its own reading, not the source: attributes gain quotes, end tags
        // are added and CR LF becomes a plain line feed. The texts searched for here therefore
        // differ from those in the byte tests.
        QVERIFY2(dom.contains("<th width=\"10%\">Nr.\n</th>"), qPrintable(dom.left(2000)));
        QVERIFY(dom.contains("<th width=\"14%\" nowrap=\"\">Zeit 1\n</th>"));
        QVERIFY(dom.contains("<td>1</td><td>12:00:00</td>"));
        QVERIFY(dom.contains("<td>&lt;b&gt;&amp;</td>"));
        QVERIFY(dom.contains("<td>Köln €</td>"));
        QVERIFY(dom.contains("<title>Lanetimer</title>"));
        // Had the cell "<b>&" gone out unescaped, the browser would have opened a bold element
        // around the ampersand.
        QVERIFY(!dom.contains("<b>&amp;</b>"));
    }

    // Against the page of the same rows as it was written with a rule per red row: everything
    // up to the marks and the whole table with its footer are the same bytes.
    void redRowsKeepTheTableBytes()
    {
        const QByteArray page = HtmlReportBytes(*handWorkedTable(this), smallInputs());
        const QByteArray before = fileBytes(QFINDTESTDATA("report_over_target.html"));
        QVERIFY(!before.isEmpty());
        const QByteArray marksThen = "<style type=\"text/css\">\r\nbody > div ~ table";
        const QByteArray marksNow = "<style type=\"text/css\">\r\ntr.over";
        const QByteArray table = "</div><b>\r\n</b><br><table style=";
        // Both style blocks must be found first, since the cut positions below are taken from
        // them. Only the stretch between the marks and the table may differ between the two pages.
        QVERIFY(before.contains(marksThen));
        QVERIFY(page.contains(marksNow));
        QCOMPARE(page.left(page.indexOf(marksNow)), before.left(before.indexOf(marksThen)));
        QCOMPARE(page.mid(page.indexOf(table)), before.mid(before.indexOf(table)));
    }

    void overRowsRoundTrip_data()
    {
        QTest::addColumn<std::vector<int>>("rows");
        // Each hex digit covers four rows, the first row in its highest bit, and zero digits after
        // the last marked row are left off. For rows 1, 2, 3, 4, 6, 9 and 12 that is 1111, 0100,
        // 1001, or F49; row 5 alone is 0000, 1000, or 08.
        QTest::addColumn<QByteArray>("digits");
        QTest::newRow("none") << std::vector<int>() << QByteArray();
        QTest::newRow("first") << std::vector<int> { 1 } << QByteArray("8");
        QTest::newRow("fourth") << std::vector<int> { 4 } << QByteArray("1");
        QTest::newRow("fifth") << std::vector<int> { 5 } << QByteArray("08");
        QTest::newRow("runs") << std::vector<int> { 1, 2, 3, 4, 6, 9, 12 } << QByteArray("F49");
    }

    void overRowsRoundTrip()
    {
        QFETCH(std::vector<int>, rows);
        QFETCH(QByteArray, digits);
        ReportBlocks::OverRows marks;
        for (int row : rows) {
            marks.add(row);
        }
        QCOMPARE(marks.digits(), digits);
        // Text before and after the block stands in for the rest of a page, so FromPage has to
        // find the marks within it and turn them back into the same row numbers.
        QCOMPARE(ReportBlocks::OverRows::FromPage("<p>" + marks.block() + "<table>"), rows);
    }

    // The added blocks stand before the table; the table, its rows and the footer keep their bytes.
    void statisticsBeforeTheTable()
    {
        ProtocolTable *table = handWorkedTable(this);
        const QByteArray page = HtmlReportBytes(*table, smallInputs());
        const qsizetype summary = page.indexOf("<table id=summary");
        const qsizetype chart = page.indexOf("<svg id=\"hourchart\"");
        const qsizetype protocol = page.indexOf("</b><br><table style=");
        // A block that is not found has position -1, so these comparisons catch a lost summary,
        // chart or table as well as a wrong order.
        QVERIFY(summary > page.indexOf("<b>19.06.05 14:05:09</b>\r\n"));
        QVERIFY(chart > summary);
        QVERIFY(protocol > chart);
        QVERIFY(page.contains("<tr align=right><td>2:30<td>4<td>2:30<td>2:30<td>4:00<td>50,0 %</tr>"));
        QVERIFY(page.contains("<title>11 Uhr: 2 Fahrzeuge, Durchschnitt 1:45</title>"));
        QVERIFY(page.contains("<title>12 Uhr: 2 Fahrzeuge, Durchschnitt 3:15</title>"));
        // Exactly the rows the grid draws red, 2:31 and 4:00, not 2:30: one rule for all of them.
        QCOMPARE(page.count("tr.over > td {color:#FF0000; font-weight:bold}"), 1);
        QCOMPARE(page.count("nth-child"), 0);
        QCOMPARE(ReportBlocks::OverRows::FromPage(page), std::vector<int>({ 3, 4 }));
        // Car 3 took 2:31 and is over the target, yet its row in the page's source carries no
        // class. The class "over" that the browser test finds on it is therefore set only when the
        // page is opened.
        QVERIFY(page.contains("<tr><td>3<td>12:05:00<td>12:06:00<td>12:07:31<td>1:00<td>1:31<td>2:31</tr>\r\n"));
        QVERIFY(page.endsWith("</body></html>\r\n"));
    }

    // The browser's reading of the figures matches the hand-worked table.
    void browserReadsTheFigures()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()) {
            QSKIP("chromium is not installed (scripts/test.sh installs it)");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("report.html");
        QCOMPARE(WriteHtmlReport(path, *handWorkedTable(this), smallInputs()).result, SaveResult::Saved);
        const QString dom = chromiumDom(path, dir);
        QVERIFY2(dom.contains("<th>Ziel</th><th>Fahrzeuge</th><th>Durchschnitt</th><th>Median</th>"
                              "<th>90. Perzentil</th><th>Anteil im Ziel</th>"),
            qPrintable(dom.left(3000)));
        QVERIFY(dom.contains("<td>2:30</td><td>4</td><td>2:30</td><td>2:30</td><td>4:00</td>"
                             "<td>50,0 %</td>"));
        // One bar for each hour that has cars, here eleven and twelve.
        QCOMPARE(dom.count("<rect class=\"bar\""), 2);
        QVERIFY(dom.contains("Durchschnitt 1:45</title>"));
        QVERIFY(dom.contains("Durchschnitt 3:15</title>"));
        QVERIFY(dom.contains(">0%</text>"));
        QVERIFY(dom.contains(">100%</text>"));
        // The protocol's rows keep their place in a body of their own; those over the target
        // are marked, the others not.
        QVERIFY(dom.contains("<tbody><tr><td>1</td><td>11:10:00</td>"));
        QVERIFY(dom.contains("<tr><td>2</td><td>11:40:00</td>"));
        QVERIFY(dom.contains("<tr class=\"over\"><td>3</td><td>12:05:00</td>"));
        QVERIFY(dom.contains("<tr class=\"over\"><td>4</td><td>12:30:00</td>"));
        QCOMPARE(dom.count("class=\"over\""), 2);
    }

    // The print draws the chart as a picture and the rows over the target in red.
    void printShowsChartAndRedRows()
    {
        const QByteArray page = HtmlReportBytes(*handWorkedTable(this), smallInputs());
        QTextDocument document;
        ReportBlocks::LoadForPrint(document, page);
        QVERIFY(!document.resource(QTextDocument::ImageResource, QUrl("lanetimer-chart-0.png"))
                     .value<QImage>()
                     .isNull());
        QVERIFY(!document.toPlainText().contains("Stunde"));
        QTextTable *protocol = nullptr;
        // The loop has no early exit, so the last table among the frames wins. The summary is a
        // table too and stands earlier, which is why stopping at the first would pick the wrong
        // one.
        for (QTextFrame *frame : document.rootFrame()->childFrames()) {
            if (auto *t = qobject_cast<QTextTable *>(frame)) {
                protocol = t;
            }
        }
        QVERIFY(protocol);
        QCOMPARE(protocol->rows(), 5);
        const auto colour = [protocol](int row, int column) {
            QTextCursor c = protocol->cellAt(row, column).firstCursorPosition();
            // A cursor's character format is that of the character before it. At the start of a
            // cell that would lie outside the cell, so the cursor first steps over one character.
            c.movePosition(QTextCursor::NextCharacter);
            return c.charFormat().foreground().color();
        };
        QCOMPARE(colour(3, 0), QColor(255, 0, 0));
        QCOMPARE(colour(4, 6), QColor(255, 0, 0));
        // Row 0 is the header, so row 2 is the car at exactly 2:30. It stays uncoloured while rows
        // 3 and 4, with 2:31 and 4:00, are red.
        QVERIFY(colour(2, 6) != QColor(255, 0, 0));
        QVERIFY(colour(1, 0) != QColor(255, 0, 0));
    }
};

// The variant with a GUI application, as the print test works with a text document and its images.
// The moc include after it is needed because the Q_OBJECT class is declared in this source and not
// in a header.
QTEST_MAIN(TestHtmlReport)
#include "tst_htmlreport.moc"
