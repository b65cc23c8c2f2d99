#include "core/figurerules.h"
#include "core/lanemodel.h"
#include "core/timebase.h"
#include "lanefixture.h"
#include "protocol/protocoltable.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QDateTime>
#include <QAbstractItemModelTester>
#include <QMap>
#include <QQueue>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// k/o/w as the lane picture shows it: cars between, at the order point, at the window.
QString stateOf(const LaneModel &lane)
{
    const int k = int(lane.laneSlot(2)) + int(lane.laneSlot(3)) + int(lane.laneSlot(4));
    return QStringLiteral("%1/%2/%3").arg(k).arg(int(lane.laneSlot(5))).arg(int(lane.laneSlot(1)));
}

// Successors by event (Order, DriveOn, ReachTill, Leave); "-" where the event is refused.
const QMap<QString, QStringList> kTransitions {
    { "0/0/0", { "0/1/0", "-", "-", "-" } },
    { "1/0/0", { "1/1/0", "-", "0/0/1", "-" } },
    { "0/0/1", { "0/1/1", "-", "-", "0/0/0" } },
    { "0/1/0", { "-", "1/0/0", "-", "-" } },
    { "2/0/0", { "2/1/0", "-", "1/0/1", "-" } },
    { "1/0/1", { "1/1/1", "-", "-", "1/0/0" } },
    { "1/1/0", { "-", "2/0/0", "0/1/1", "-" } },
    { "0/1/1", { "-", "1/0/1", "-", "0/1/0" } },
    { "3/0/0", { "3/1/0", "-", "2/0/1", "-" } },
    { "2/0/1", { "2/1/1", "-", "-", "2/0/0" } },
    { "2/1/0", { "-", "3/0/0", "1/1/1", "-" } },
    { "1/1/1", { "-", "2/0/1", "-", "1/1/0" } },
    { "3/0/1", { "3/1/1", "-", "-", "3/0/0" } },
    { "3/1/0", { "-", "-", "2/1/1", "-" } },
    { "2/1/1", { "-", "3/0/1", "-", "2/1/0" } },
    { "3/1/1", { "-", "-", "-", "3/1/0" } },
};

// The shortest event path from the empty lane to every state, found over the expected table.
QMap<QString, QList<LaneEvent>> pathsToStates()
{
    QMap<QString, QList<LaneEvent>> paths { { "0/0/0", {} } };
    QQueue<QString> todo;
    todo.enqueue("0/0/0");
    while (!todo.isEmpty()) {
        const QString from = todo.dequeue();
        for (int e = 0; e < 4; ++e) {
            const QString to = kTransitions[from][e];
            if (to != "-" && !paths.contains(to)) {
                paths[to] = paths[from] + QList<LaneEvent> { kOneCar[e] };
                todo.enqueue(to);
            }
        }
    }
    return paths;
}

struct Lane : LaneFixture
{
    Lane() { clockFollowsTicks(noon().addSecs(1)); }

    // One step a second: O D R L the events, X a drive-off, P a pull forward, W a second passing.
    void script(const QString &steps)
    {
        for (const QChar step : steps) {
            switch (step.toLatin1()) {
            case 'O': QVERIFY(model.trigger(LaneEvent::Order)); break;
            case 'D': QVERIFY(model.trigger(LaneEvent::DriveOn)); break;
            case 'R': QVERIFY(model.trigger(LaneEvent::ReachTill)); break;
            case 'L': QVERIFY(model.trigger(LaneEvent::Leave)); break;
            case 'X': QVERIFY(model.driveOff()); break;
            case 'P': QVERIFY(model.pullForward()); break;
            case 'W': break;
            default: continue;
            }
            ticks.advance(1000);
        }
    }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            cells << table.cell(c, r);
        }
        return cells;
    }
};

// Frühstück with targets of its own (3:30, Zeit 1 1:00), Mittag with the site's (2:30, Zeit 1
// 0:45), Nacht with its own 4:00, over midnight to 6:00.
FigureSettings daypartFigures()
{
    FigureSettings figures;
    figures.time1TargetMs = 45000;
    figures.dayparts = Dayparts::From({ { "Frühstück", 6 * 60, 210000, 60000 },
                                           { "Mittag", 10 * 60 + 30 },
                                           { "Nacht", 21 * 60, 240000 } })
                           .targets();
    return figures;
}

} // namespace

class TestLaneModel : public QObject
{
    Q_OBJECT

private slots:
    void stateTable_data()
    {
        QTest::addColumn<QString>("state");
        for (const QString &state : kTransitions.keys()) {
            QTest::newRow(qPrintable(state)) << state;
        }
    }
    void stateTable()
    {
        QFETCH(QString, state);
        const QList<LaneEvent> path = pathsToStates().value(state);
        QVERIFY2(pathsToStates().contains(state), "state not reachable");

        Lane lane;
        lane.run(path);
        QCOMPARE(stateOf(lane.model), state);
        const QStringList parts = state.split('/');
        QCOMPARE(lane.model.carsInLane(), parts[0].toInt() + parts[1].toInt() + parts[2].toInt());
        QCOMPARE(lane.model.startLedOn(), parts[1] == "1");
        QCOMPARE(lane.model.finishLedOn(), parts[2] == "1");

        for (int e = 0; e < 4; ++e) {
            const QString expected = kTransitions[state][e];
            QCOMPARE(lane.model.accepts(kOneCar[e]), expected != "-");
            if (expected == "-") {
                continue;
            }
            Lane next;
            next.run(path + QList<LaneEvent> { kOneCar[e] });
            QCOMPARE(stateOf(next.model), expected);
        }
    }

    // A car is its values: the lane measures them, the row's texts are written from them and
    // show whole seconds, and the values move with their row when another row goes.
    void aCarIsItsValues()
    {
        Lane lane;
        FigureSettings figures;
        figures.dayStartMinute = 13 * 60;
        figures.time1TargetMs = 45000;
        lane.model.setFigureSettings(figures);
        lane.model.setLimitTime(150000);
        const QDateTime start(QDate(2026, 12, 1), QTime(12, 0));
        for (int car = 0; car < 2; ++car) {
            lane.ticks.set(50000 + car * 200000);
            lane.model.order();
            lane.model.driveOn();
            lane.ticks.advance(40700);
            lane.model.reachTill();
            lane.ticks.advance(59800 + car * 1000);
            lane.model.leave();
        }
        const CarValues &first = lane.table.car(1);
        QCOMPARE(first.state, CarState::Served);
        QCOMPARE(first.orderedAtMs, start.addMSecs(50000).toMSecsSinceEpoch());
        QCOMPARE(first.reachedAtMs, start.addMSecs(90700).toMSecsSinceEpoch());
        QCOMPARE(first.time1Ms, qint64(40700));
        QCOMPARE(first.time2Ms, qint64(59800));
        QCOMPARE(first.totalMs, qint64(100500));
        // Ordered before the day's start at 13:00: it belongs to the day before.
        QCOMPARE(first.businessDay, QDate(2026, 11, 30));
        QCOMPARE(first.targetMs, qint64(150000));
        QCOMPARE(first.time1TargetMs, qint64(45000));
        QCOMPARE(first.time2TargetMs, qint64(0));
        QCOMPARE(lane.row(1),
            QStringList({ "1", "12:00:50", "12:01:30", "12:02:30", "0:40", "0:59", "1:40" }));
        QCOMPARE(lane.model.sumTotalTimeMs(), qint64(100000 + 101000));

        lane.table.deleteRow(1);
        QCOMPARE(lane.table.car(1).totalMs, qint64(101500));
        QCOMPARE(lane.table.car(1).orderedAtMs, start.addMSecs(250000).toMSecsSinceEpoch());
        lane.model.renumberProtocol();
        QCOMPARE(lane.model.servedCars(), 1);
        QCOMPARE(lane.model.sumTotalTimeMs(), qint64(101000));
    }

    void refusedEventIsDropped()
    {
        Lane lane;
        QVERIFY(!lane.model.trigger(LaneEvent::Leave));
        QVERIFY(!lane.model.trigger(LaneEvent::DriveOn));
        QCOMPARE(stateOf(lane.model), QStringLiteral("0/0/0"));
        QCOMPARE(lane.table.rowCountWithHeader(), 2);
    }

    void oneCar()
    {
        Lane lane;
        QSignalSpy outdated(&lane.model, &LaneModel::commandStatesOutdated);
        const Tick t = 50000;
        lane.ticks.set(t);
        lane.model.order();
        QCOMPARE(lane.model.timerPhase(), PhaseRunning);
        QCOMPARE(lane.model.timeBase(), t);
        QCOMPARE(lane.table.currentRow(), 1);
        lane.ticks.set(t + 5000);
        lane.model.driveOn();
        lane.ticks.set(t + 40000);
        lane.model.reachTill();
        QCOMPARE(lane.model.timerPhase(), PhaseAtWindow);
        QCOMPARE(lane.row(1), QStringList({ "1", "12:00:50", "12:01:30", "", "0:40", "", "" }));
        lane.ticks.set(t + 100000);
        lane.model.leave();

        QCOMPARE(lane.table.rowCountWithHeader(), 2);
        QCOMPARE(lane.row(1),
            QStringList({ "1", "12:00:50", "12:01:30", "12:02:30", "0:40", "1:00", "1:40" }));
        QCOMPARE(lane.model.sumTotalTimeMs(), 100000);
        QCOMPARE(lane.model.carsTotal(), 1);
        QCOMPARE(lane.model.carsInLane(), 0);
        QCOMPARE(lane.model.display().countText(), QStringLiteral(" 1"));
        QCOMPARE(lane.model.display().averageText(), QStringLiteral("1:40 "));
        QCOMPARE(lane.model.timerPhase(), PhaseIdle);
        QCOMPARE(lane.model.display().digitValue(LiveDisplay::Seconds), 0);
        QCOMPARE(lane.table.currentRow(), 1);
        QCOMPARE(outdated.count(), 1);
        QCOMPARE(stateOf(lane.model), QStringLiteral("0/0/0"));
    }

    void secondCarOrdersWhileFirstQueues()
    {
        Lane lane;
        QSignalSpy widths(&lane.table, &ProtocolTable::columnWidthsRequested);
        QSignalSpy scrolled(&lane.table, &ProtocolTable::scrollToFirstColumnRequested);
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::Order });
        QCOMPARE(lane.table.rowCountWithHeader(), 3);
        // Each Order selects its new row, scrolls back and restores the column widths.
        QCOMPARE(lane.table.currentRow(), 2);
        QCOMPARE(widths.count(), 2);
        using Widths = std::array<int, ProtocolTable::ColumnCount>;
        QCOMPARE(widths.last().at(0).value<Widths>(), ProtocolTable::kResizeColumnWidths);
        QCOMPARE(scrolled.count(), 2);
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 2), QStringLiteral("2"));
        lane.run({ LaneEvent::ReachTill });
        // Car A's ReachTill lands in row count - 2, A's own row.
        QCOMPARE(lane.table.cell(ProtocolTable::ColTime1, 1), QStringLiteral("0:03"));
        QVERIFY(lane.table.cell(ProtocolTable::ColTime1, 2).isEmpty());
        lane.table.selectRow(2);
        lane.run({ LaneEvent::Leave });
        QCOMPARE(lane.table.cell(ProtocolTable::ColTotal, 1), QStringLiteral("0:04"));
        QVERIFY(lane.table.cell(ProtocolTable::ColTotal, 2).isEmpty());
        QCOMPARE(lane.table.currentRow(), 1);
        QCOMPARE(lane.model.orderTick(1), Tick(3000));
        QCOMPARE(lane.model.orderTick(2), Tick(0));
        // One car finished while the other queues: the count and the average are A's alone.
        QCOMPARE(lane.model.sumTotalTimeMs(), 4000);
        QCOMPARE(lane.model.display().countText(), QStringLiteral(" 1"));
        QCOMPARE(lane.model.display().averageText(), QStringLiteral("0:04 "));
        // Only the car at the order point is left: the display stops.
        QCOMPARE(lane.model.timerPhase(), PhaseIdle);
    }

    void phaseAndTimeBase_data()
    {
        QTest::addColumn<QList<LaneEvent>>("events");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("phase");
        // Ticks start at 1000 and each event advances them by 1000 after it ran.
        QTest::addColumn<int>("timeBase");
        using namespace CarEvents;
        QTest::newRow("start") << QList<LaneEvent> {} << false << 0 << 1000;
        QTest::newRow("order") << QList<LaneEvent> { O } << false << 1 << 1000;
        QTest::newRow("drive on") << QList<LaneEvent> { O, D } << false << 1 << 1000;
        QTest::newRow("reach") << QList<LaneEvent> { O, D, R } << false << 2
                               << 1000;
        QTest::newRow("order while at window")
            << QList<LaneEvent> { O, D, R, O } << false << 1 << 1000;
        QTest::newRow("leave, a car between")
            << QList<LaneEvent> { O, D, O, D, R, L }
            << false << 1 << 3000;
        QTest::newRow("leave, none between")
            << QList<LaneEvent> { O, D, R, L } << false << 0 << 4000;
        QTest::newRow("leave, one at the order point")
            << QList<LaneEvent> { O, D, R, O, L } << false << 0
            << 5000;
        QTest::newRow("reset") << QList<LaneEvent> { O, D } << true << 0 << 3000;
    }
    void phaseAndTimeBase()
    {
        QFETCH(QList<LaneEvent>, events);
        QFETCH(bool, reset);
        QFETCH(int, phase);
        QFETCH(int, timeBase);
        Lane lane;
        lane.run(events);
        if (reset) {
            lane.model.resetLane();
        }
        QCOMPARE(int(lane.model.timerPhase()), phase);
        QCOMPARE(lane.model.timeBase(), Tick(timeBase));
    }

    void overLimitOnTheFirstTickPast()
    {
        Lane lane;
        lane.model.setLimitTime(150000);
        lane.model.order();
        lane.ticks.set(1000 + 150000);
        lane.model.clockTick();
        QCOMPARE(lane.model.timerPhase(), PhaseRunning);
        lane.ticks.advance(1);
        lane.model.clockTick();
        QCOMPARE(lane.model.timerPhase(), PhaseOverLimit);
        QCOMPARE(lane.model.timeBase(), Tick(1000));
        QCOMPARE(lane.model.display().digitColor(LiveDisplay::Seconds), 0x0000FFu);
        lane.ticks.advance(300);
        lane.model.clockTick();
        QCOMPARE(lane.model.timerPhase(), PhaseOverLimit);
        // A new order counts from the oldest car again; the next tick turns it red once more.
        lane.model.driveOn();
        lane.model.order();
        QCOMPARE(lane.model.timerPhase(), PhaseRunning);
        lane.model.clockTick();
        QCOMPARE(lane.model.timerPhase(), PhaseOverLimit);
    }

    void idleTickDoesNothing()
    {
        Lane lane;
        QSignalSpy changed(&lane.model, &LaneModel::changed);
        lane.ticks.advance(500000);
        lane.model.clockTick();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(lane.model.timerPhase(), PhaseIdle);
    }

    void queueLines()
    {
        Lane lane;
        // Nine finished cars first, so that the queue numbers start at 10.
        for (int i = 0; i < 9; ++i) {
            lane.run(
                { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave });
        }
        lane.ticks.set(100000);
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn });
        lane.ticks.set(110000);
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn });
        lane.ticks.set(120000);
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.model.carsTotal(), 12);
        lane.ticks.set(165000);
        lane.model.clockTick();
        QCOMPARE(lane.model.display().queueLine(1), QStringLiteral("10. 1:05 "));
        QCOMPARE(lane.model.display().queueLine(2), QStringLiteral("11. 0:55 "));
        QCOMPARE(lane.model.display().queueLine(3), QStringLiteral("12. 0:45 "));
        QCOMPARE(lane.model.display().queueLine(4), QString());
        QCOMPARE(lane.model.display().queueLine(5), QString());
        // The car at the window leaves: its old last line is cleared, the rest move up later.
        lane.run({ LaneEvent::ReachTill, LaneEvent::Leave });
        QCOMPARE(lane.model.display().queueLine(3), QString());
        QCOMPARE(lane.model.orderTick(3), Tick(0));
    }

    // A leave that stops the display while a car waits at the order point: the stopped display
    // shows the waiting car under its own number, and nothing of the car that left.
    void stoppedDisplayShowsNoCarThatLeft()
    {
        Lane lane;
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill });
        lane.run({ LaneEvent::Order });
        lane.model.clockTick();
        QCOMPARE(lane.model.display().queueLine(1), QStringLiteral("1. 0:04 "));
        QCOMPARE(lane.model.display().queueLine(2), QStringLiteral("2. 0:01 "));
        lane.run({ LaneEvent::Leave });
        QCOMPARE(lane.model.timerPhase(), PhaseIdle);
        QCOMPARE(lane.model.display().queueLine(1), QStringLiteral("2. 0:01 "));
        QCOMPARE(lane.model.display().queueLine(2), QString());
        // The last car leaves: every line is empty.
        lane.run({ LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave });
        QCOMPARE(lane.model.display().queueLine(1), QString());
    }

    void averageRecolouredWhenTheTargetChanges()
    {
        Lane lane;
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill });
        lane.ticks.advance(17000);
        lane.run({ LaneEvent::Leave });
        QCOMPARE(lane.model.display().averageText(), QStringLiteral("0:20 "));
        QCOMPARE(lane.model.display().averageColor(), DisplayColors::kAverageOk);
        QSignalSpy changed(&lane.model, &LaneModel::changed);
        lane.model.setLimitTime(19999);
        QCOMPARE(lane.model.display().averageColor(), DisplayColors::kAverageOver);
        QCOMPARE(changed.count(), 1);
        lane.model.setLimitTime(20000);
        QCOMPARE(lane.model.display().averageColor(), DisplayColors::kAverageOk);
        // No average shown (a new protocol): nothing to recolour.
        lane.model.resetLane();
        lane.model.setLimitTime(1000);
        QCOMPARE(lane.model.display().averageText(), QString());
    }

    void daypartTargets_data()
    {
        QTest::addColumn<QTime>("order");
        QTest::addColumn<int>("totalSeconds");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("time1Target");
        QTest::addColumn<bool>("over");
        QTest::newRow("breakfast, within its longer target")
            << QTime(8, 0) << 200 << qint64(210000) << qint64(60000) << false;
        QTest::newRow("breakfast, over it") << QTime(8, 0) << 215 << qint64(210000) << qint64(60000)
                                            << true;
        QTest::newRow("ordered at breakfast, gone at lunch")
            << QTime(10, 28) << 200 << qint64(210000) << qint64(60000) << false;
        QTest::newRow("lunch, the site's target")
            << QTime(10, 30) << 200 << qint64(150000) << qint64(45000) << true;
        QTest::newRow("lunch, at the site's target")
            << QTime(10, 30) << 150 << qint64(150000) << qint64(45000) << false;
        QTest::newRow("night, past midnight") << QTime(2, 0) << 230 << qint64(240000)
                                              << qint64(45000) << false;
        QTest::newRow("night, before the first part")
            << QTime(5, 59) << 245 << qint64(240000) << qint64(45000) << true;
    }
    // A car is measured against the targets of the daypart of its order: its values, its red
    // row, the running digits and its share within.
    void daypartTargets()
    {
        QFETCH(QTime, order);
        QFETCH(int, totalSeconds);
        QFETCH(qint64, target);
        QFETCH(qint64, time1Target);
        QFETCH(bool, over);
        FakeTicks ticks(1000);
        ProtocolTable table;
        table.setUpHeader();
        LaneModel lane(&table, &ticks, 1000);
        const QDateTime start(QDate(2026, 12, 1), order);
        lane.setWallClock([&] { return start.addMSecs(DurationBetween(1000, ticks.now())); });
        lane.setLimitTime(150000);
        lane.setFigureSettings(daypartFigures());
        QVERIFY(lane.trigger(LaneEvent::Order));
        ticks.advance(1000);
        QVERIFY(lane.trigger(LaneEvent::DriveOn));
        ticks.advance(9000);
        QVERIFY(lane.trigger(LaneEvent::ReachTill));
        ticks.set(1000 + totalSeconds * 1000);
        lane.clockTick();
        QCOMPARE(lane.timerPhase() == PhaseOverLimit, over);
        QVERIFY(lane.trigger(LaneEvent::Leave));

        const CarValues &car = table.car(1);
        QCOMPARE(car.targetMs, target);
        QCOMPARE(car.time1TargetMs, time1Target);
        QCOMPARE(table.rowIsRed(1), over);
        QCOMPARE(table.data(table.index(0, ProtocolTable::ColNumber), Qt::ForegroundRole).isValid(),
            over);
        CarTimes times;
        times.totalMs = FigureRules::CountedMs(car.totalMs);
        times.targetMs = car.targetMs;
        const Statistics::Summary summary
            = Statistics::Summarize({ times }, Dayparts::Defaults(), 150000);
        QCOMPARE(summary.overall.shareWithinTarget(), over ? 0.0 : 1.0);
    }

    // The average's colour follows the target in force now, also when the lane is empty.
    void averageTakesTheTargetOfTheDaypartNow()
    {
        Lane lane;
        QDateTime now(QDate(2026, 12, 1), QTime(10, 25));
        lane.model.setWallClock([&] { return now; });
        lane.model.setFigureSettings(daypartFigures());
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill });
        lane.ticks.advance(197000);
        lane.run({ LaneEvent::Leave });
        QCOMPARE(lane.model.display().averageText(), QStringLiteral("3:20 "));
        QCOMPARE(lane.model.display().averageColor(), DisplayColors::kAverageOk);
        QSignalSpy changed(&lane.model, &LaneModel::changed);
        lane.model.clockTick();
        QCOMPARE(changed.count(), 0);
        now = QDateTime(QDate(2026, 12, 1), QTime(10, 30));
        lane.model.clockTick();
        QCOMPARE(lane.model.display().averageColor(), DisplayColors::kAverageOver);
        QCOMPARE(changed.count(), 1);
        // Without targets of the dayparts the "Bedienungszeit" holds all day.
        lane.model.setFigureSettings(FigureSettings());
        lane.model.setLimitTime(200000);
        QCOMPARE(lane.model.display().averageColor(), DisplayColors::kAverageOk);
        QVERIFY(lane.model.table()->rowIsRed(1));
        lane.model.table()->setTargetCaption(QStringLiteral("3:20"));
        QVERIFY(!lane.model.table()->rowIsRed(1));
    }

    void fiveCarsThenLeave()
    {
        Lane lane;
        using namespace CarEvents;
        lane.run({ O, D, O, D, R, O, D,
            O, D, O });
        QCOMPARE(stateOf(lane.model), QStringLiteral("3/1/1"));
        QCOMPARE(lane.model.carsInLane(), 5);
        QVERIFY(lane.model.orderTick(5) != 0);
        lane.run({ L });
        QCOMPARE(lane.model.orderTick(5), Tick(0));
        QCOMPARE(lane.model.orderTick(4), Tick(10000));
        // In 3/1/0 the car at the order point may not drive on until one reaches the window.
        QVERIFY(!lane.model.accepts(D));
        lane.run({ R });
        QVERIFY(lane.model.accepts(D));
    }

    void shiftedPlaces_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("toWindow");
        QTest::addColumn<QString>("after");
        QTest::newRow("drive on {5}") << "5" << false << "4";
        QTest::newRow("drive on {4,5}") << "45" << false << "34";
        QTest::newRow("drive on {3,5}") << "35" << false << "24";
        QTest::newRow("drive on {2,5}") << "25" << false << "24";
        QTest::newRow("drive on {1,4,5}") << "145" << false << "134";
        QTest::newRow("reach {4}") << "4" << true << "1";
        QTest::newRow("reach {2,4}") << "24" << true << "13";
        QTest::newRow("reach {3,4}") << "34" << true << "12";
        QTest::newRow("reach {2,4,5}") << "245" << true << "135";
    }
    void shiftedPlaces()
    {
        QFETCH(QString, before);
        QFETCH(bool, toWindow);
        QFETCH(QString, after);
        LaneModel::Places places {};
        for (QChar c : before) {
            places[size_t(c.digitValue() - 1)] = true;
        }
        QString result;
        LaneModel::Places shifted = LaneModel::shiftedPlaces(places, toWindow);
        if (!toWindow) {
            shifted[4] = false; // DriveOn frees the order point right after the shift
        }
        for (int i = 0; i < LaneModel::kLaneSize; ++i) {
            if (shifted[size_t(i)]) {
                result += QString::number(i + 1);
            }
        }
        QCOMPARE(result, after);
    }

    void resetNumbersFromOne()
    {
        Lane lane;
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave,
            LaneEvent::Order });
        lane.table.clearAll();
        lane.model.resetLane();
        QCOMPARE(lane.model.sumTotalTimeMs(), 0);
        QCOMPARE(lane.model.carsTotal(), 0);
        QCOMPARE(lane.model.carsInLane(), 0);
        QCOMPARE(lane.model.display().averageText(), QString());
        QCOMPARE(lane.model.display().countText(), QStringLiteral(" 0"));
        QCOMPARE(stateOf(lane.model), QStringLiteral("0/0/0"));
        // The LEDs keep their values through a reset.
        QVERIFY(lane.model.startLedOn());
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));
    }

    // Rows taken from under the lane must not make an event reach outside the table or queue.
    void eventsStayInsideAfterRowsVanish()
    {
        Lane lane;
        using namespace CarEvents;
        lane.run({ O, D, O, D, O });
        lane.table.clearAll();
        lane.model.forgetCarsInLane();
        for (LaneEvent e : { R, L, D, R, L, R, L }) {
            lane.model.trigger(e);
            lane.model.clockTick();
            QVERIFY(lane.model.carsInLane() >= 0);
            QVERIFY(lane.model.carsInLane() <= LaneModel::kLaneSize);
        }
        QCOMPARE(lane.table.rowCountWithHeader(), 2);
    }

    void renumber_data()
    {
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("carsTotal");
        QTest::addColumn<int>("served");
        QTest::addColumn<QString>("average");
        QTest::newRow("three rows")
            << QStringList { "1:40", " 2:00 ", "0:30" } << 250000 << 3 << 3 << "1:23 ";
        // A row without a total (a car left in the lane at the end) is numbered but no served
        // car: it is not part of the count or the average.
        QTest::newRow("a car without total")
            << QStringList { "1:00", "" } << 60000 << 2 << 1 << "1:00 ";
        QTest::newRow("unreadable total")
            << QStringList { "abc", "1:00" } << 60000 << 2 << 1 << "1:00 ";
        QTest::newRow("an hour and more, both ways written")
            << QStringList { "1:01:05", "61:05" } << 7330000 << 2 << 2 << "61:05 ";
    }
    void renumber()
    {
        QFETCH(QStringList, totals);
        QFETCH(int, sum);
        QFETCH(int, carsTotal);
        QFETCH(int, served);
        QFETCH(QString, average);
        Lane lane;
        QSignalSpy outdated(&lane.model, &LaneModel::commandStatesOutdated);
        lane.table.setRowCountWithHeader(totals.size() + 1);
        for (int r = 1; r <= totals.size(); ++r) {
            lane.table.setCell(ProtocolTable::ColNumber, r, "99");
            lane.table.setCell(ProtocolTable::ColStart, r, "x");
            lane.table.setCell(ProtocolTable::ColTotal, r, totals[r - 1]);
        }
        lane.model.renumberProtocol();
        QCOMPARE(lane.model.sumTotalTimeMs(), qint64(sum));
        QCOMPARE(lane.model.carsTotal(), carsTotal);
        QCOMPARE(lane.model.servedCars(), served);
        QCOMPARE(lane.model.display().averageText(), average);
        QCOMPARE(lane.model.display().countText(), " " + QString::number(served));
        for (int r = 1; r <= totals.size(); ++r) {
            QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, r), QString::number(r));
            QCOMPARE(lane.table.cell(ProtocolTable::ColTotal, r), totals[r - 1].trimmed());
        }
        QCOMPARE(outdated.count(), 1);
    }

    void renumberLeavesAnEmptyProtocolEmpty()
    {
        Lane lane;
        lane.table.setCell(ProtocolTable::ColTotal, 1, " ");
        lane.model.renumberProtocol();
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 1), QString());
        QCOMPARE(lane.model.carsTotal(), 0);
        QCOMPARE(lane.model.display().averageText(), QString());
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));
    }

    // A car that drives off before the window takes nothing from the cars behind it: their rows
    // read as if it had never been there, and the lane goes on as it would have.
    void driveOffLeavesTheOthersTheirTimes_data()
    {
        QTest::addColumn<QString>("withCar");
        QTest::addColumn<QString>("withoutCar");
        // The row the car that drove off has in withCar's protocol.
        QTest::addColumn<int>("drivenOffRow");
        QTest::newRow("behind the car at the window")
            << "ODODODR X L R L" << "ODWWODR W L R L" << 2;
        QTest::newRow("first in the queue, none at the window")
            << "ODODOD X R L R L" << "WWODOD W R L R L" << 1;
        QTest::newRow("three queued behind the window")
            << "ODODODROD X L R L R L" << "ODWWODROD W L R L R L" << 2;
        QTest::newRow("the only car")
            << "OD X ODRL" << "WW W ODRL" << 1;
    }
    void driveOffLeavesTheOthersTheirTimes()
    {
        QFETCH(QString, withCar);
        QFETCH(QString, withoutCar);
        QFETCH(int, drivenOffRow);
        Lane actual;
        actual.script(withCar);
        Lane expected;
        expected.script(withoutCar);

        QCOMPARE(actual.table.car(drivenOffRow).state, CarState::DrivenOff);
        QVERIFY(actual.table.cell(ProtocolTable::ColTotal, drivenOffRow).isEmpty());
        QVERIFY(!actual.table.cell(ProtocolTable::ColLeave, drivenOffRow).isEmpty());
        QVERIFY(actual.table.data(actual.table.index(drivenOffRow - 1, 0), ProtocolTable::LeftOutRole).toBool());
        int e = 1;
        for (int r = 1; r < actual.table.rowCountWithHeader(); ++r) {
            if (r == drivenOffRow) {
                continue;
            }
            // Everything but its number, which counts the car that drove off.
            QCOMPARE(actual.row(r).mid(1), expected.row(e).mid(1));
            QCOMPARE(actual.table.car(r).totalMs, expected.table.car(e).totalMs);
            ++e;
        }
        QCOMPARE(e, expected.table.rowCountWithHeader());
        QCOMPARE(actual.model.servedCars(), expected.model.servedCars());
        QCOMPARE(actual.model.sumTotalTimeMs(), expected.model.sumTotalTimeMs());
        QCOMPARE(actual.model.carsInLane(), 0);
        QCOMPARE(actual.model.laneRowCount(), 0);
        QCOMPARE(stateOf(actual.model), QStringLiteral("0/0/0"));
        QCOMPARE(actual.model.accepts(LaneEvent::Order), true);
    }

    void driveOffWaitsForACarThatDroveOn()
    {
        Lane lane;
        // At the order point it still blocks the start barrier: not waiting yet.
        lane.script("O");
        QVERIFY(!lane.model.canDriveOff());
        // The one at the window is not waiting either.
        lane.script("DR");
        QVERIFY(!lane.model.canDriveOff());
        // In a full lane the car at the order point drives on once one of the others has gone.
        lane.script("ODODODO");
        QVERIFY(!lane.model.accepts(LaneEvent::DriveOn));
        lane.script("X");
        QVERIFY(lane.model.accepts(LaneEvent::DriveOn));
        // The queue line numbers follow the rows: the car that drove off keeps its number.
        QCOMPARE(lane.model.display().queueLine(1).section(QLatin1Char('.'), 0, 0), QStringLiteral("1"));
        QCOMPARE(lane.model.display().queueLine(2).section(QLatin1Char('.'), 0, 0), QStringLiteral("3"));
    }

    // The car at the window sent on: its times end now, the barrier it still blocks reaches no
    // one, and the car behind it is timed as if it had simply left.
    void pulledForwardEndsTheCarAtTheWindow()
    {
        Lane actual;
        actual.script("ODODR P W");
        QCOMPARE(actual.table.car(1).state, CarState::PulledForward);
        QCOMPARE(actual.table.cell(ProtocolTable::ColTotal, 1), QStringLiteral("0:05"));
        QCOMPARE(actual.table.cell(ProtocolTable::ColTime2, 1), QStringLiteral("0:01"));
        QVERIFY(!actual.model.canPullForward());
        QVERIFY(!actual.model.accepts(LaneEvent::ReachTill));
        actual.script("L R L");
        Lane expected;
        expected.script("ODODR W W L R L");
        QCOMPARE(actual.row(2), expected.row(2));
        QCOMPARE(actual.table.car(1).state, CarState::PulledForward);
        QCOMPARE(actual.table.cell(ProtocolTable::ColTotal, 1), QStringLiteral("0:05"));
        QVERIFY(actual.table.data(actual.table.index(0, 0), ProtocolTable::LeftOutRole).toBool());
        // Counted under the digits as every car that left is, with the time it was sent on at.
        QCOMPARE(actual.model.servedCars(), 2);
        QCOMPARE(actual.model.sumTotalTimeMs(), 5000 + expected.table.car(2).totalMs / 1000 * 1000);
    }

    void tableStaysAValidModel()
    {
        Lane lane;
        QAbstractItemModelTester tester(
            &lane.table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        using namespace CarEvents;
        lane.run({ O, D, O, D, R, L, R,
            L });
        lane.model.renumberProtocol();
        lane.table.clearAll();
        lane.model.resetLane();
        QCOMPARE(lane.table.rowCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLaneModel)
#include "tst_lanemodel.moc"
