/*
 * Checks which day, week and month reports fall due at a given moment, and that a run writes them
 * to disk once. The tests hold the clock: the scheduler reads a QDateTime through a pointer, so
 * moving that variable moves its time. What was written last is kept in a memory file beside the
 * settings file. A test either seeds that file before it makes the scheduler, or lets a first run
 * start the record with nothing due. Cars come from an in-memory source, and the pages are
 * compared as raw bytes. The last test builds a page directly, without a scheduler.
 */
#include "export/periodreport.h"
#include "export/reportscheduler.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A served car with a target of 2:30. The first time is fixed at 20 s and the second takes the
// rest, so 90000 gives 20000 + 70000. Keep totalMs at 20000 or more, or the second time turns
// negative.
CarRecord servedCar(const QDateTime &orderedAt, qint64 totalMs)
{
    CarRecord c;
    // With the day starting at 0, an order at 12:00 on 18 December belongs to 18 December. DayCars
    // selects by this value, so it has to be set for a car to reach a report.
    c.day = FigureRules::BusinessDay(orderedAt, 0);
    c.businessDay = c.day;
    c.orderedAt = orderedAt;
    c.time1Ms = 20000;
    c.time2Ms = totalMs - 20000;
    c.totalMs = totalMs;
    c.targetMs = 150000;
    c.state = CarState::Served;
    return c;
}

// The site's cars as the history holds them, by their business day.
class DayCars final : public CarSource
{
public:
    std::vector<CarRecord> all;
    // Both ends are included, so a single day is asked for with from equal to to. The cars come
    // back in the order in which the test listed them.
    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override
    {
        std::vector<CarRecord> out;
        for (const CarRecord &car : all) {
            if (car.businessDay >= from && car.businessDay <= to) {
                out.push_back(car);
            }
        }
        return out;
    }
};

// Turns spans into texts such as "Tag 2026-12-18..2026-12-18", so that a failed comparison prints
// readable dates. The order is kept, which makes the comparison check the order of the reports
// too. A kind that is neither Day nor Week reads "Monat".
QStringList spanTexts(const std::vector<ReportSpan> &spans)
{
    QStringList texts;
    for (const ReportSpan &span : spans) {
        const char *kind = span.kind == ReportSpan::Kind::Day ? "Tag"
            : span.kind == ReportSpan::Kind::Week             ? "Woche"
                                                              : "Monat";
        texts << QStringLiteral("%1 %2..%3")
                     .arg(QLatin1String(kind), span.first.toString(Qt::ISODate),
                         span.last.toString(Qt::ISODate));
    }
    return texts;
}

// A scheduler of the settings file, reading its clock from *now.
ReportScheduler schedulerOf(const QString &settingsFile, const QDateTime *now)
{
    // The lambda keeps the pointer and not the time, so the caller's variable must outlive the
    // scheduler, and a change to it counts from the next reading on. Schedulers made for the same
    // settings file share one memory file, which is how a restart is played.
    return ReportScheduler(
        settingsFile, ReportScheduler::MemoryFileBeside(settingsFile), [now] { return *now; });
}

// Sorted by name, so that the expected lists can be written out in a fixed order, .html before
// .pdf. A folder that does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A file that cannot be opened gives no bytes, so a check for some content in it fails instead of
// passing unnoticed.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test that needs files works in a temporary folder of its own, so that no memory file,
// setting or report carries over from one test or data row to the next.
class TestReportScheduler : public QObject
{
    Q_OBJECT

private slots:
    // Sends Qt's standard locations to test folders, so that code which asks for them does not
    // touch the user's own settings or documents.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void due_data()
    {
        // What was written last (day, week's Sunday, month's last day; none at the first start),
        // the moment of the check and where the business day begins; the reports due.
        QTest::addColumn<QDate>("lastDay");
        QTest::addColumn<QDate>("lastWeek");
        QTest::addColumn<QDate>("lastMonth");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("dayStart");
        QTest::addColumn<QStringList>("due");
        // In 2026, 17 December is a Thursday and 13 December a Sunday. Together with the end of
        // November they describe a program that is up to date on Friday, 18 December.
        const QDate thu(2026, 12, 17);
        const QDate sun(2026, 12, 13);
        const QDate nov(2026, 11, 30);
        QTest::newRow("the first start writes nothing of the past")
            << QDate() << QDate() << QDate() << QDateTime(QDate(2026, 12, 18), QTime(9, 0)) << 0
            << QStringList {};
        QTest::newRow("the day is not over yet")
            << thu << sun << nov << QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)) << 0
            << QStringList {};
        QTest::newRow("the day has ended")
            << thu << sun << nov << QDateTime(QDate(2026, 12, 19), QTime(0, 0)) << 0
            << QStringList { "Tag 2026-12-18..2026-12-18" };
        // The day start is given in minutes after midnight: 180 is 3:00. This row and the next
        // check both sides of that limit.
        QTest::newRow("a day from 3:00 has not ended at 2:59")
            << thu << sun << nov << QDateTime(QDate(2026, 12, 19), QTime(2, 59)) << 180
            << QStringList {};
        QTest::newRow("a day from 3:00 has ended at 3:00")
            << thu << sun << nov << QDateTime(QDate(2026, 12, 19), QTime(3, 0)) << 180
            << QStringList { "Tag 2026-12-18..2026-12-18" };
        // At 0:01 on Monday the calendar day is over but Sunday's night shift is not, so the day's
        // report is due and the week's is not. The next row shows the week due at 6:00.
        QTest::newRow("the week waits for Sunday's Nachtschicht")
            << QDate(2026, 12, 19) << sun << nov << QDateTime(QDate(2026, 12, 21), QTime(0, 1)) << 0
            << QStringList { "Tag 2026-12-20..2026-12-20" };
        QTest::newRow("the week has ended with Sunday's Nachtschicht")
            << QDate(2026, 12, 19) << sun << nov << QDateTime(QDate(2026, 12, 21), QTime(6, 0)) << 0
            << QStringList { "Tag 2026-12-20..2026-12-20", "Woche 2026-12-14..2026-12-20" };
        // With the day starting at 6:00 (360 minutes), Sunday itself ends only on Monday at 6:00,
        // so day and week fall due at the same moment.
        QTest::newRow("a day from 6:00 ends with its Nachtschicht")
            << QDate(2026, 12, 19) << sun << nov << QDateTime(QDate(2026, 12, 21), QTime(6, 0))
            << 360 << QStringList { "Tag 2026-12-20..2026-12-20", "Woche 2026-12-14..2026-12-20" };
        QTest::newRow("not running for three days: each of them")
            << QDate(2026, 12, 15) << sun << nov << QDateTime(QDate(2026, 12, 19), QTime(10, 0))
            << 0
            << QStringList { "Tag 2026-12-16..2026-12-16", "Tag 2026-12-17..2026-12-17",
                   "Tag 2026-12-18..2026-12-18" };
        // 31 January 2027 is a Sunday, so all three kinds end together. They are expected in the
        // order day, week, month.
        QTest::newRow("day, week and month end on one Sunday")
            << QDate(2027, 1, 30) << QDate(2027, 1, 24) << QDate(2026, 12, 31)
            << QDateTime(QDate(2027, 2, 1), QTime(6, 0)) << 0
            << QStringList { "Tag 2027-01-31..2027-01-31", "Woche 2027-01-25..2027-01-31",
                   "Monat 2027-01-01..2027-01-31" };
        // After a long pause the catching up is bounded. On 3 September the days go back to 3
        // August, which makes 31 of them, and the weeks are those ending on 9, 16, 23 and 30
        // August. Of the months only August is due, although July was not written either.
        QTest::newRow("not running for a season: the last month's days only")
            << QDate(2026, 6, 30) << QDate(2026, 6, 28) << QDate(2026, 6, 30)
            << QDateTime(QDate(2026, 9, 3), QTime(8, 0)) << 0 <<
            [] {
                QStringList due;
                for (QDate d(2026, 8, 3); d <= QDate(2026, 9, 2); d = d.addDays(1)) {
                    due << QStringLiteral("Tag %1..%1").arg(d.toString(Qt::ISODate));
                }
                // Steps through the Sundays and takes the Monday six days earlier as the first
                // day: 9 August gives 2026-08-03..2026-08-09.
                for (QDate s(2026, 8, 9); s <= QDate(2026, 8, 30); s = s.addDays(7)) {
                    due << QStringLiteral("Woche %1..%2")
                               .arg(s.addDays(-6).toString(Qt::ISODate), s.toString(Qt::ISODate));
                }
                due << "Monat 2026-08-01..2026-08-31";
                return due;
            }();
    }

    void due()
    {
        QFETCH(QDate, lastDay);
        QFETCH(QDate, lastWeek);
        QFETCH(QDate, lastMonth);
        QFETCH(QDateTime, now);
        QFETCH(int, dayStart);
        QFETCH(QStringList, due);
        QTemporaryDir dir;
        const QString file = dir.filePath("lanetimer.conf");
        // Without a last day no memory file is written at all, which is what the scheduler finds
        // at a first start.
        if (lastDay.isValid()) {
            // The settings object has to go out of scope before the scheduler is made, since its
            // destructor writes the values to the file.
            QSettings settings(ReportScheduler::MemoryFileBeside(file), QSettings::IniFormat);
            settings.setValue("Reports/LastDay", lastDay.toString(Qt::ISODate));
            settings.setValue("Reports/LastWeek", lastWeek.toString(Qt::ISODate));
            settings.setValue("Reports/LastMonth", lastMonth.toString(Qt::ISODate));
        }
        ReportScheduler scheduler = schedulerOf(file, &now);
        QCOMPARE(spanTexts(scheduler.due(dayStart, Shifts::Defaults())), due);
    }

    // From the first start on, the day that ends is written once, without a click; a day
    // without cars gets a report that says so. Switched off, nothing is written, nor caught up
    // when switched on again.
    void theDayThatEndedIsWrittenOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("lanetimer.conf");
        const QString folder = dir.filePath("Berichte");
        QDateTime now(QDate(2026, 12, 18), QTime(23, 58));
        ReportScheduler scheduler = schedulerOf(file, &now);
        DayCars source;
        source.all = { servedCar(QDateTime(QDate(2026, 12, 18), QTime(12, 0)), 90000) };
        ReportSetup setup;
        setup.folder = OutputFolder(folder);

        // This run finds no memory file and so counts as the first start. It has nothing to write,
        // but from here on the end of 18 December is noticed.
        QCOMPARE(scheduler.run(source, setup).written, QStringList());
        // 23:58 plus three minutes is 0:01 on the 19th, just past the end of the day.
        now = now.addSecs(3 * 60);
        const ReportScheduler::Outcome first = scheduler.run(source, setup);
        QCOMPARE(first.problem, QString());
        QCOMPARE(filesIn(folder),
            (QStringList { "Tagesbericht-2026-12-18.html", "Tagesbericht-2026-12-18.pdf" }));
        // One report makes two files, and written names the page first and the PDF second. The
        // checks below rely on that order.
        QCOMPARE(first.written.size(), 2);
        // The target of 150000 ms reads 2:30, and the one car of 90000 ms reads 1:30.
        QVERIFY(fileBytes(first.written.front()).contains("<td>2:30<td>1<td>1:30<td>1:30"));
        QVERIFY(fileBytes(first.written.back()).startsWith("%PDF"));
        now = now.addSecs(60);
        QCOMPARE(scheduler.run(source, setup).written, QStringList());
        // Another start at the same moment: it remembers.
        QCOMPARE(schedulerOf(file, &now).run(source, setup).written, QStringList());

        // The next day had no car.
        now = now.addDays(1);
        const ReportScheduler::Outcome empty = scheduler.run(source, setup);
        QCOMPARE(empty.written.size(), 2);
        QVERIFY(fileBytes(empty.written.front()).contains("keine Fahrzeuge gemessen"));

        // No test code has set the switch so far, so this also checks that reports are on by
        // default.
        QVERIFY(ReportScheduler::IsEnabled(file));
        QVERIFY(ReportScheduler::SetEnabled(file, false));
        // The clock moves from 20 to 22 December while reports are off. The days that end in
        // between stay without a report after switching on again, so the folder still holds two
        // files for each of two days.
        now = now.addDays(2);
        QCOMPARE(scheduler.run(source, setup).written, QStringList());
        QVERIFY(ReportScheduler::SetEnabled(file, true));
        QCOMPARE(scheduler.run(source, setup).written, QStringList());
        QCOMPARE(filesIn(folder).size(), 4);
    }

    // A folder that cannot be written is said once, tried again at every check, and the
    // reports due meanwhile are written once it can be.
    void anUnwritableFolderIsSaidOnceAndTriedAgain()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("lanetimer.conf");
        // Its parent is a file: even root cannot make it.
        const QString blocker = dir.filePath("Dokumente");
        // The temporary QFile closes at the end of the statement and leaves an empty file where a
        // folder would be needed.
        QFile(blocker).open(QIODevice::WriteOnly);
        const QString folder = blocker + QStringLiteral("/lanetimer");
        QDateTime now(QDate(2026, 12, 20), QTime(12, 0));
        ReportScheduler scheduler = schedulerOf(file, &now);
        DayCars source;
        ReportSetup setup;
        setup.folder = OutputFolder(folder);
        // The first start has to come before the clock moves on. Without it the check on the 21st
        // would be the first one, and nothing would be due that could fail.
        scheduler.run(source, setup);

        // Monday at 6:01, so both Sunday's report and that of week 51 are due and meet the blocked
        // folder.
        now = QDateTime(QDate(2026, 12, 21), QTime(6, 1));
        const ReportScheduler::Outcome failed = scheduler.run(source, setup);
        QVERIFY(failed.problem.contains(folder));
        QVERIFY(failed.problemIsNew);
        QCOMPARE(failed.written, QStringList());
        now = now.addSecs(60);
        const ReportScheduler::Outcome again = scheduler.run(source, setup);
        QVERIFY(!again.problem.isEmpty());
        // The problem is still reported, but no longer as new, so a caller can tell the user once
        // and not at every check.
        QVERIFY(!again.problemIsNew);

        QVERIFY(QFile::remove(blocker));
        now = now.addSecs(60);
        const ReportScheduler::Outcome written = scheduler.run(source, setup);
        QCOMPARE(written.problem, QString());
        // Both the day and the week are there, so the failed checks did not mark them as written.
        // The folder itself is made by the run, not by the test.
        QCOMPARE(filesIn(folder),
            (QStringList { "Tagesbericht-2026-12-20.html", "Tagesbericht-2026-12-20.pdf",
                "Wochenbericht-2026-KW51.html", "Wochenbericht-2026-KW51.pdf" }));

        // Failing anew after it worked is said anew.
        QVERIFY(QDir(folder).removeRecursively());
        // This time the folder's own name is taken by a file. A day later the report for 21
        // December is due and cannot be written.
        QFile(folder).open(QIODevice::WriteOnly);
        now = now.addDays(1);
        QVERIFY(scheduler.run(source, setup).problemIsNew);
    }

    // What fell due while the program was not running is written at its next start: the days
    // missed and the week that ended meanwhile, with its best and worst shift.
    void reportsDueWhileNotRunningAreWrittenAtTheStart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("lanetimer.conf");
        const QString folder = dir.filePath("Berichte");
        {
            // The braces around this object make it write its values before the scheduler below
            // reads them. Written up to Friday the 18th, the program has missed Saturday, Sunday
            // and the week.
            QSettings settings(ReportScheduler::MemoryFileBeside(file), QSettings::IniFormat);
            settings.setValue("Reports/LastDay", "2026-12-18");
            settings.setValue("Reports/LastWeek", "2026-12-13");
            settings.setValue("Reports/LastMonth", "2026-11-30");
        }
        DayCars source;
        const QDate monday(2026, 12, 14);
        // Monday's Frühschicht all within, Tuesday's Spätschicht half, Saturday's all within
        // but slower than Monday's.
        source.all = { servedCar(QDateTime(monday, QTime(7, 0)), 100000),
            servedCar(QDateTime(monday, QTime(8, 0)), 120000),
            servedCar(QDateTime(monday.addDays(1), QTime(15, 0)), 100000),
            servedCar(QDateTime(monday.addDays(1), QTime(16, 0)), 200000),
            servedCar(QDateTime(monday.addDays(5), QTime(15, 0)), 140000) };
        const QDateTime now(QDate(2026, 12, 21), QTime(8, 15));
        ReportScheduler scheduler = schedulerOf(file, &now);
        ReportSetup setup;
        setup.folder = OutputFolder(folder);
        setup.applicationTitle = QStringLiteral("lanetimer");
        const ReportScheduler::Outcome outcome = scheduler.run(source, setup);
        QCOMPARE(outcome.problem, QString());
        QCOMPARE(filesIn(folder),
            (QStringList { "Tagesbericht-2026-12-19.html", "Tagesbericht-2026-12-19.pdf",
                "Tagesbericht-2026-12-20.html", "Tagesbericht-2026-12-20.pdf",
                "Wochenbericht-2026-KW51.html", "Wochenbericht-2026-KW51.pdf" }));
        const QByteArray week = fileBytes(QDir(folder).filePath("Wochenbericht-2026-KW51.html"));
        QVERIFY(week.contains("<TITLE>Wochenbericht KW 51/2026</TITLE>"));
        // 100000 and 120000 ms average 110000, which is 1:50. Saturday's late shift is also at 100
        // % but takes 2:20, so the average decides between them. The page is in Latin-1, hence
        // \xfc for the umlaut.
        QVERIFY(week.contains("Beste Schicht: <b>Fr\xfchschicht Mo. 14.12. (06:00&#8211;14:00): "
                              "100,0 % im Ziel, Durchschnitt 1:50, 2 Fahrzeuge</b>"));
        // The literal is split after \xe4 because the c that follows is a hexadecimal digit and
        // would become part of the escape. One of Tuesday's two cars is within 2:30, which gives
        // 50 %, and their average is 150000 ms.
        QVERIFY(week.contains("Schw\xe4"
                              "chste Schicht: <b>Sp\xe4tschicht Di. 15.12. "
                              "(14:00&#8211;22:00): 50,0 % im Ziel, Durchschnitt 2:30, "
                              "2 Fahrzeuge</b>"));
        // Every day of the week, Wednesday without a car.
        QVERIFY(week.contains("<td align=left>Mi. 16.12.2026<td>0<td>&nbsp;"));
        QVERIFY(week.contains("<td align=left>Sa. 19.12.2026<td>1<td>100,0 %"));
        QVERIFY(week.contains("<td align=left>Fr\xfchschicht 06:00&#8211;14:00<td>2<td>100,0 %"));
        // The late shift is summed over the whole week: two cars on Tuesday and one on Saturday,
        // of which two are within the target, 2 / 3 = 66,7 %.
        QVERIFY(week.contains("<td align=left>Sp\xe4tschicht 14:00&#8211;22:00<td>3<td>66,7 %"));
        QCOMPARE(scheduler.run(source, setup).written, QStringList());
    }

    // A month without a car says so, and names no shift.
    void anEmptyMonthSaysSo()
    {
        PeriodReportInputs in;
        in.kind = PeriodReportInputs::Kind::Month;
        in.first = QDate(2027, 2, 1);
        in.last = QDate(2027, 2, 28);
        in.now = QDateTime(QDate(2027, 3, 1), QTime(0, 1));
        QCOMPARE(PeriodReportName(in), QStringLiteral("Monatsbericht-2027-02"));
        const QByteArray page = PeriodReportHtml({}, in);
        QVERIFY(page.contains("<TITLE>Monatsbericht Februar 2027</TITLE>"));
        QVERIFY(page.contains("In diesem Zeitraum wurden keine Fahrzeuge gemessen."));
        QVERIFY(page.contains("Keine beendete Schicht mit gemessenen Fahrzeugen."));
        // An empty month still lists each of its days: 39 left-aligned cells less the 11 outside
        // the list of days leave 28 for February 2027. A row added elsewhere on the page changes
        // the numbers subtracted here.
        QCOMPARE(page.count("<td align=left>") - 3 - 5 - 3, 28);
        // With no cars there is nothing to draw, so the page must hold no chart.
        QVERIFY(!page.contains("<svg"));
    }
};

QTEST_MAIN(TestReportScheduler)
#include "tst_reportscheduler.moc"
