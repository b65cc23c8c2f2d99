/*
 * Checks the daily report as a web page, a PDF and workbook rows, using four cars whose figures
 * can be worked out by hand. The helpers build the records and the fixed inputs; DailyReportHtml()
 * turns them into bytes and WriteDailyReport() stores page and PDF in a folder. Page text is
 * compared as single-byte Latin-1, with \xfc for ü and \xe4 for ä, and has to match tag for tag.
 * Changing a car's times, the day or the target therefore moves expected figures in more than one
 * test.
 */
#include "export/dailyreport.h"
#include "export/statisticssheet.h"
#include "stats/dayparts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A Monday, as the expected page title says; the report file names carry this date too.
const QDate kDay(2026, 12, 14);

// Builds a served car whose total is the sum of its two times, against a target of 150 s. The
// order time decides which hour, daypart and shift it is counted in.
CarRecord car(int hour, int minute, qint64 time1Ms, qint64 time2Ms)
{
    CarRecord c;
    c.day = kDay;
    c.orderedAt = QDateTime(kDay, QTime(hour, minute));
    c.time1Ms = time1Ms;
    c.time2Ms = time2Ms;
    c.totalMs = time1Ms + time2Ms;
    c.targetMs = 150000;
    c.state = CarState::Served;
    c.businessDay = kDay;
    return c;
}

// The hand-worked cars of the web page's test: totals 1:00 and 2:30 at eleven, 2:31 and 4:00 at
// twelve; Zeit 1 0:30, 1:00, 1:00, 2:00 (mean 67.5 s = 1:07, median 1:00, p90 2:00).
std::vector<CarRecord> handWorkedCars()
{
    return { car(11, 10, 30000, 30000), car(11, 40, 60000, 90000), car(12, 5, 60000, 91000),
        car(12, 30, 120000, 120000) };
}

// The clock is fixed to the next morning, so two calls with the same cars can give identical
// bytes, which reportAsPageAndPdf() relies on.
DailyReportInputs inputs()
{
    DailyReportInputs in;
    in.day = kDay;
    in.applicationTitle = QStringLiteral("lanetimer");
    in.now = QDateTime(QDate(2026, 12, 15), QTime(7, 30));
    return in;
}

// An unreadable file gives empty bytes, so the comparison in the test fails instead of passing
// unnoticed.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDailyReport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others. Test mode points the writable QStandardPaths
    // locations at separate test folders, away from the user's real settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pageFigures()
    {
        const QByteArray page = DailyReportHtml(handWorkedCars(), inputs());
        QVERIFY(page.contains("<TITLE>Tagesbericht Montag, 14.12.2026</TITLE>"));
        // The totals are 60, 150, 151 and 240 s: 601 / 4 = 150.25 s, shown as 2:30. Two of the
        // four are within the target, as exactly 2:30 still counts, hence 50,0 %.
        QVERIFY(page.contains("<tr align=right><td>2:30<td>4<td>2:30<td>2:30<td>4:00<td>50,0 %</tr>"));
        // Zeit 1 has no target of its own here: no share is told for it.
        QVERIFY(page.contains("<td align=left>Zeit 1<td>4<td>&nbsp;<td>1:07<td>1:00<td>2:00<td>2:00</tr>"));
        QVERIFY(page.contains("<td align=left>Gesamtzeit<td>4<td>50,0 %<td>2:30<td>2:30<td>4:00<td>4:00</tr>"));
        QVERIFY(page.contains("<td align=left>Mittag 10:30&#8211;14:00<td>4<td>50,0 %"));
        // The literal is split after \xfc because the following c is a hex digit and would be read
        // as part of the escape. A daypart without cars shows a blank share and a dash, not 0 %.
        QVERIFY(page.contains("<td align=left>Fr\xfchst\xfc" "ck 06:00&#8211;10:30<td>0<td>&nbsp;<td>&#8211;"));
        // (60 + 150) / 2 = 105 s is 1:45, both within the target. In the next hour (151 + 240) / 2
        // = 195.5 s is cut to 3:15, and neither car is.
        QVERIFY(page.contains("<td align=left>11&#8211;12 Uhr<td>2<td>100,0 %<td>1:45"));
        QVERIFY(page.contains("<td align=left>12&#8211;13 Uhr<td>2<td>0,0 %<td>3:15"));
        QVERIFY(page.contains("<svg id=\"hourchart\""));
        // The shifts beside the dayparts: all four cars ordered in Früh.
        QVERIFY(page.contains("<td align=left>Fr\xfchschicht 06:00&#8211;14:00<td>4<td>50,0 %"
                              "<td>2:30<td>2:30<td>4:00<td>4:00</tr>"));
        QVERIFY(page.contains("<td align=left>Nachtschicht 22:00&#8211;06:00<td>0<td>&nbsp;"));

        // A day without cars still gives a page, with a notice in place of the chart.
        const QByteArray empty = DailyReportHtml({}, inputs());
        QVERIFY(empty.contains("keine Fahrzeuge gemessen"));
        QVERIFY(!empty.contains("<svg"));
    }

    // The day's report and its workbook sheet say what the figures leave out and why, and that
    // the day is "auffällig" when too much is; the figures stay those of the served cars.
    void leftOutCarsAreToldBesideTheFigures()
    {
        // Adds two cars in the 12 o'clock hour that must not count: one by its state, the other by
        // its deleted flag although its state is still Served. The expected figures stay those of
        // pageFigures().
        std::vector<CarRecord> cars = handWorkedCars();
        CarRecord quick = car(12, 45, 4000, 5000);
        quick.state = CarState::Implausible;
        CarRecord removed = car(12, 50, 60000, 60000);
        removed.deleted = true;
        removed.removalReason = RemovalReason::Other;
        removed.removalNote = QStringLiteral("<script>=1+1");
        cars.push_back(quick);
        cars.push_back(removed);
        const QByteArray page = DailyReportHtml(cars, inputs());
        QVERIFY(page.contains("<tr align=right><td>2:30<td>4<td>2:30<td>2:30<td>4:00<td>50,0 %</tr>"));
        QVERIFY(page.contains("<p id=leftout>Nicht gez\xe4hlt: 2 Fahrzeuge (1 unplausibel, 1 entfernt)"
                              " &ndash; <b style=\"color:#C00000\">auff\xe4llig</b></p>"));
        QVERIFY(page.contains("<td align=left>12&#8211;13 Uhr<td>2<td>0,0 %<td>3:15<td>3:15<td>4:00"
                              "<td>4:00</tr>"));
        // Why, by daypart and hour, where any was left out.
        QVERIFY(page.contains("<th>Fahrzeuge<th>unplausibel<th>ohne Bedienung<th>vorgezogen"
                              "<th>entfernt</tr>"));
        QVERIFY(page.contains("<td align=left>12&#8211;13 Uhr<td>2<td>1<td>0<td>0<td>1</tr>"));
        QVERIFY(!page.contains("<td align=left>11&#8211;12 Uhr<td>0"));
        // Even an escaped copy of the note would contain this word, so the note must not appear on
        // the page at all.
        QVERIFY(!page.contains("script"));
        DailyReportInputs lenient = inputs();
        // Two of six cars are left out, a share of one third. That is conspicuous at the default
        // setting but not at 0.5.
        lenient.conspicuousShare = 0.5;
        QVERIFY(!DailyReportHtml(cars, lenient).contains("auff"));

        // The same cars take the workbook's route: times are extracted, summarized with the
        // default dayparts and laid out as rows. The first row holds the headings and the last the
        // whole day, with the left-out cars in the final column.
        const Statistics::Summary summary
            = Statistics::Summarize(TimesOf(cars), Dayparts::Defaults(), 150000);
        const QList<QVariantList> rows = StatisticsSheet::Rows(summary);
        QCOMPARE(rows.first().constLast().toString(), QStringLiteral("Nicht gezählt"));
        QCOMPARE(rows.constLast().constLast().toString(),
            QStringLiteral("2 (auffällig): 1 unplausibel, 1 entfernt"));
        // The count covers the served cars only, 4 and not 6.
        QCOMPARE(rows.constLast().at(1).toDouble(), 4.0);
    }

    void reportAsPageAndPdf()
    {
        QTemporaryDir dir;
        const DailyReportFiles files
            = WriteDailyReport(OutputFolder(dir.path()), handWorkedCars(), inputs());
        QCOMPARE(files.error, QString());
        QCOMPARE(files.webPage, dir.filePath("Tagesbericht-2026-12-14.html"));
        QCOMPARE(files.pdf, dir.filePath("Tagesbericht-2026-12-14.pdf"));
        QCOMPARE(fileBytes(files.webPage), DailyReportHtml(handWorkedCars(), inputs()));
        QVERIFY(fileBytes(files.pdf).startsWith("%PDF"));
        // Neither the group nor other users may read the PDF; the mask leaves the owner's rights
        // out of the comparison.
        QCOMPARE(QFile::permissions(files.pdf) & (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());
        // The second report of the day is kept beside the first.
        QCOMPARE(WriteDailyReport(OutputFolder(dir.path()), handWorkedCars(), inputs()).pdf,
            dir.filePath("Tagesbericht-2026-12-14 (2).pdf"));
        // A folder that cannot be made: its parent is a file.
        const QString blocked = files.webPage + QStringLiteral("/Berichte");
        // The failure is reported in the result: the PDF path stays empty and the error names the
        // folder.
        const DailyReportFiles failed
            = WriteDailyReport(OutputFolder(blocked), handWorkedCars(), inputs());
        QVERIFY(failed.pdf.isEmpty());
        QVERIFY(failed.error.contains(blocked));

        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty()) {
            // QSKIP leaves the function here and marks the test as skipped; the checks above have
            // already run by then.
            QSKIP("pdftotext is not installed (scripts/test.sh installs it)");
        }
        QProcess reader;
        // -layout keeps words in their place on the page, and the final dash sends the text to
        // standard output.
        reader.start(pdftotext, { "-layout", files.pdf, "-" });
        // Also false when the program could not be started, so missing output is not mistaken for
        // a bad report.
        QVERIFY(reader.waitForFinished(30000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(text.contains("Tagesbericht"), qPrintable(text));
        QVERIFY(text.contains("50,0 %"));
        // The daypart's name and its range; the wider share column may wrap them apart.
        QVERIFY(text.contains("Mittag"));
        QVERIFY(text.contains("10:30"));
        QVERIFY(text.contains("3:15"));
    }

};

// Starts a GUI application, not just the core one as the guiless macro does; Qt's font and text
// painting needs it.
QTEST_MAIN(TestDailyReport)
#include "tst_dailyreport.moc"
