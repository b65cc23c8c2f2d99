#include "commands/protocolcommands.h"
#include "core/fakes.h"
#include "core/figurerules.h"
#include "core/lanemodel.h"
#include "core/timebase.h"
#include "export/dailyreport.h"
#include "export/htmlreport.h"
#include "export/statisticssheet.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "protocol/protocoltable.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QDate kDay(2026, 12, 13);
constexpr qint64 kTarget = 150000;

// One run of the program over a history file, with a clock the test moves.
struct Run
{
    QDateTime *now;
    FakeTicks ticks;
    ProtocolTable table;
    LaneModel lane { &table, &ticks, 1000 };
    SqliteCarHistory history;
    std::unique_ptr<HistoryRecorder> recorder;

    Run(const QString &file, QDateTime *clock)
        : now(clock)
        , history(file, SqliteCarHistory::Sync::Deferred)
    {
        table.setUpHeader();
        table.setTargetCaption(FormatDuration(DurationMs(kTarget)));
        lane.setLimitTime(DurationMs(kTarget));
        lane.setWallClock([this] { return *now; });
        recorder = std::make_unique<HistoryRecorder>(&lane, &history);
    }
    void step(LaneEvent event, qint64 afterMs)
    {
        QVERIFY(lane.trigger(event));
        ticks.advance(DurationMs(afterMs));
        *now = now->addMSecs(afterMs);
    }
    // A car from its order to its leaving; the clock ends where it left.
    void serve(qint64 time1Ms, qint64 time2Ms)
    {
        step(LaneEvent::Order, 3000);
        step(LaneEvent::DriveOn, time1Ms - 3000);
        step(LaneEvent::ReachTill, time2Ms);
        step(LaneEvent::Leave, 0);
    }
};

QString pageOf(const ProtocolTable &table, const LaneModel &lane, const QString &path)
{
    ReportInputs in;
    in.applicationTitle = QStringLiteral("lanetimer");
    in.finishedCars = lane.servedCars();
    in.averageCaption = lane.display().averageText();
    in.now = QDateTime(kDay.addDays(1), QTime(9, 0));
    in.locale = QLocale(QLocale::German, QLocale::Germany);
    if (WriteHtmlReport(path, table, in).result != SaveResult::Saved) {
        return QString();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// "count mean" of a summary table (the web page's and the daily report's), as a user reads it.
QString summaryOf(const QString &page)
{
    static const QRegularExpression row(
        QStringLiteral("<table id=summary.*?<tr align=right><td>[^<]*<td>(\\d+)<td>([^<]*)<td>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = row.match(page);
    return m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : QString();
}

QString figuresText(int count, qint64 meanMs)
{
    return QString::number(count) + QLatin1Char(' ') + FormatDuration(DurationMs(meanMs));
}

} // namespace

// The same cars read the same wherever a user reads them: the main window, the web page (its
// summary and its foot, which is also what is printed), the workbook's figures, the archive, the
// statistics and the daily report. A day of 1,500 cars with one across midnight, a restart with a
// car in the lane, a deleted row and a loaded file.
class TestFiguresAgree : public QObject
{
    Q_OBJECT

private slots:
    void aDayReadsTheSameEverywhere()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("history.sqlite"));
        QDateTime now(kDay, QTime(8, 0));
        constexpr int kCars = 1500;
        // The day's served cars as they count: whole seconds.
        qint64 daySumMs = 0;
        int dayCars = 0;
        qint64 deletedMs = 0;
        {
            Run run(file, &now);
            QCOMPARE(run.recorder->restore(), HistoryRecorder::Restore::Empty);
            for (int i = 0; i < kCars; ++i) {
                // Zeit 1 20–80 s, Zeit 2 30–120 s, with milliseconds: about half over 2:30.
                const qint64 time1 = 20000 + (qint64(i) * 7919) % 60000 + 137;
                const qint64 time2 = 30000 + (qint64(i) * 104729) % 90000 + 611;
                // An order every 36 s from 08:00 (the lane serves them one after the other on its
                // own ticks); the last one orders at 23:58 and leaves after midnight.
                now = i == kCars - 1 ? QDateTime(kDay, QTime(23, 58))
                                     : QDateTime(kDay, QTime(8, 0)).addSecs(36 * i);
                run.serve(time1, time2);
                daySumMs += FigureRules::CountedMs(time1 + time2);
                ++dayCars;
                if (i == 9) {
                    deletedMs = FigureRules::CountedMs(time1 + time2);
                }
            }
            QVERIFY(now.date() == kDay.addDays(1));
            // A car orders after midnight and is still in the lane when the program ends.
            now = QDateTime(kDay.addDays(1), QTime(0, 5));
            run.step(LaneEvent::Order, 3000);
            run.step(LaneEvent::DriveOn, 10000);
        }
        Run run(file, &now);
        QCOMPARE(run.recorder->restore(), HistoryRecorder::Restore::Restored);
        QCOMPARE(run.table.rowCountWithHeader() - 1, kCars + 1);
        // Row 10 deleted: one of the day's cars.
        run.table.selectRow(10);
        ProtocolCommands::eraseCurrentRow(run.lane);
        --dayCars;
        daySumMs -= deletedMs;
        // Two cars served on the next day.
        now = QDateTime(kDay.addDays(1), QTime(9, 0));
        run.serve(40000, 50000);
        run.serve(60000, 100000);

        // The protocol on screen: the main window, the web page and its foot, the workbook's
        // figures and the archive count the same served cars with the same average.
        const int protocolCars = dayCars + 2;
        const qint64 protocolMean = (daySumMs + 90000 + 160000) / protocolCars;
        const QString protocol = figuresText(protocolCars, protocolMean);
        QCOMPARE(run.lane.display().countText().trimmed() + QLatin1Char(' ')
                + run.lane.display().averageText().trimmed(),
            protocol);
        const QString page = pageOf(run.table, run.lane, dir.filePath(QStringLiteral("p.html")));
        QCOMPARE(summaryOf(page), protocol);
        QVERIFY2(page.contains(QStringLiteral("Insgesamt: <B>%1</B>").arg(protocolCars)),
            qPrintable(page.right(400)));
        QVERIFY(page.contains(QStringLiteral("Durchschnittszeit:<B> %1 </B>")
                                  .arg(FormatDuration(DurationMs(protocolMean)))));
        const Statistics::Summary onScreen = Statistics::Summarize(
            TimesFromProtocol(run.table, kDay.addDays(1)), Dayparts::Defaults(), kTarget);
        const QVariantList sheetTotal = StatisticsSheet::Rows(onScreen).constLast();
        QCOMPARE(sheetTotal.at(0).toString(), QStringLiteral("Gesamt"));
        QCOMPARE(sheetTotal.at(1).toInt(), protocolCars);
        QCOMPARE(sheetTotal.at(4).toDouble(), StatisticsSheet::TimeValue(protocolMean));
        const ProtocolSummary archived
            = run.history.protocols(kDay, kDay.addDays(1)).at(0);
        QCOMPARE(archived.finishedCars, protocolCars);
        QCOMPARE(figuresText(archived.finishedCars, archived.averageMs), protocol);

        // The day: the statistics and the daily report count the day's cars, the one that left
        // after midnight included, the deleted one and the next day's not.
        const QString day = figuresText(dayCars, daySumMs / dayCars);
        const Statistics::Summary stats = Statistics::Summarize(
            run.history.timesBetween(kDay, kDay, 0), Dayparts::Defaults(), kTarget);
        QCOMPARE(figuresText(stats.overall.finishedCars, stats.overall.of(Statistics::Measure::Total).meanMs),
            day);
        QCOMPARE(stats.hours[23].finishedCars, 1);
        DailyReportInputs in;
        in.day = kDay;
        in.targetMs = kTarget;
        in.now = now;
        QCOMPARE(summaryOf(QString::fromLatin1(DailyReportHtml(run.history.carsBetween(kDay, kDay), in))),
            day);

        // A loaded file is looked at: it is the protocol on screen now, and no day counts it.
        const QString yesterday = dir.filePath(QStringLiteral("yesterday.txt"));
        {
            QFile saved(yesterday);
            QVERIFY(saved.open(QIODevice::WriteOnly));
            saved.write("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n"
                        "1\t10:00:00\t10:01:00\t10:03:00\t1:00\t2:00\t3:00\t\r\n"
                        "2\t10:05:00\t10:05:30\t10:06:00\t0:30\t0:30\t1:00\t\r\n");
        }
        QCOMPARE(ProtocolCommands::loadProtocol(run.lane, yesterday), LoadResult::Loaded);
        QCOMPARE(run.lane.display().countText().trimmed(), QStringLiteral("2"));
        QCOMPARE(run.lane.display().averageText().trimmed(), QStringLiteral("2:00"));
        QCOMPARE(summaryOf(pageOf(run.table, run.lane, dir.filePath(QStringLiteral("l.html")))),
            QStringLiteral("2 2:00"));
        const Statistics::Summary after = Statistics::Summarize(
            run.history.timesBetween(kDay, kDay.addDays(1), 0), Dayparts::Defaults(), kTarget);
        QCOMPARE(after.overall.finishedCars, dayCars + 2);
    }
};

QTEST_GUILESS_MAIN(TestFiguresAgree)
#include "tst_figuresagree.moc"
