/*
 * Drives the alert rules, the board model and the board's JSON, and compares what comes out with
 * figures worked out by hand or by the statistics code. The rule tests write each step as a short
 * text: runStep turns it into a call on AlertRules, and alertText turns the answers back into text
 * for the comparison. The model tests build a BoardModel on a lane fixture whose ticks are
 * advanced by hand, so running times are exact. After an advance they call tick(), since time
 * passing in the fixture sends nothing by itself.
 */
#include "board/alertrules.h"
#include "board/boardjson.h"
#include "board/boardmodel.h"
#include "core/lanefixture.h"
#include "core/lanemodel.h"
#include "protocol/protocoltable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// 150000 ms are 2:30. The lane's limit, the target of the cars from carAt and the goal given to
// laneChecked come from this one value, so the 149 and 151 seconds in the steps lie just on either
// side of it.
constexpr qint64 kGoalMs = 150000;

// "lane 1:151 2:10": the cars in the lane, each its order moment (which tells cars apart, used
// as its number too) and its running seconds. "barrier TEXT": the barrier warning ("barrier"
// alone: all is well).
std::vector<Alert> runStep(AlertRules &rules, const QString &step)
{
    const QStringList words = step.split(' ', Qt::SkipEmptyParts);
    if (words.value(0) == "barrier") {
        return rules.barrierChecked(words.mid(1).join(' '));
    }
    std::vector<WaitingCar> cars;
    for (const QString &car : words.mid(1)) {
        const QStringList parts = car.split(':');
        WaitingCar c;
        c.orderTick = Tick(parts[0].toUInt());
        c.number = parts[0].toInt();
        // Read as a fraction, so "1:150.9" becomes 150900 ms. That is more than the goal in
        // milliseconds but the same 2:30 in whole seconds, the case the first row of alertRules
        // needs.
        c.runningMs = DurationMs(parts[1].toDouble() * 1000);
        cars.push_back(c);
    }
    return rules.laneChecked(cars, kGoalMs);
}

QString alertText(const Alert &a)
{
    switch (a.kind) {
    case AlertKind::OverGoal:
        return QStringLiteral("over:%1").arg(a.carNumber);
    case AlertKind::Queue:
        return QStringLiteral("queue:%1").arg(a.queueLength);
    case AlertKind::Barrier:
        break;
    }
    return QStringLiteral("barrier:%1").arg(a.warning);
}

struct Lane : LaneFixture
{
    Lane() { model.setLimitTime(DurationMs(kGoalMs)); }
};

CarTimes carAt(const QDate &day, int hour, int minute, qint64 totalMs)
{
    // The second half is the rest after the first, not another division, so an odd total still
    // adds up: 100001 gives 50000 and 50001. The order time is kept as seconds of the day, 10:45
    // as 38700.
    CarTimes car;
    car.day = day;
    car.secondOfDay = hour * 3600 + minute * 60;
    car.time1Ms = totalMs / 2;
    car.time2Ms = totalMs - car.time1Ms;
    car.totalMs = totalMs;
    car.targetMs = kGoalMs;
    return car;
}

} // namespace

// Lets a settings object travel through the test's data table, from addColumn and the rows to
// QFETCH.
Q_DECLARE_METATYPE(AlertSettings)

class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void alertRules_data()
    {
        QTest::addColumn<AlertSettings>("settings");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        // Each variant is a copy of this one with a single switch turned off, so a row that
        // expects no alerts shows the effect of that switch alone.
        AlertSettings all;
        all.queueLength = 3;
        AlertSettings noGoal = all;
        noGoal.overGoal = false;
        AlertSettings noQueue = all;
        noQueue.queue = false;
        AlertSettings noBarrier = all;
        noBarrier.barrier = false;

        // 2:30.9 reads 2:30 as its row does: within the goal of 2:30.
        QTest::newRow("a car passes its goal once")
            << all << QStringList { "lane 1:149", "lane 1:150.9", "lane 1:151", "lane 1:200" }
            << QStringList { "over:1" };
        QTest::newRow("each car once")
            << all << QStringList { "lane 1:151 2:10", "lane 1:160 2:152", "lane 1:161 2:153" }
            << QStringList { "over:1", "over:2" };
        QTest::newRow("a car that left and the next one")
            << all << QStringList { "lane 1:151", "lane", "lane 3:151" }
            << QStringList { "over:1", "over:3" };
        QTest::newRow("over the goal switched off")
            << noGoal << QStringList { "lane 1:151", "lane 1:152" } << QStringList {};
        // The lane's length goes 2, 3, 4, 3, 2, 3. It alerts at the first 3, stays quiet at 4 and
        // on the way back to 3, and alerts again only after it has been down to 2.
        QTest::newRow("queue reaches its length, again after it was shorter")
            << all
            << QStringList { "lane 1:1 2:1", "lane 1:2 2:2 3:1", "lane 1:3 2:3 3:2 4:1",
                   "lane 2:4 3:3 4:2", "lane 3:4 4:3", "lane 3:5 4:4 5:1" }
            << QStringList { "queue:3", "queue:3" };
        QTest::newRow("queue switched off")
            << noQueue << QStringList { "lane 1:1 2:1 3:1" } << QStringList {};
        QTest::newRow("barrier once per warning")
            << all
            << QStringList { "barrier blocked", "barrier blocked", "barrier", "barrier blocked",
                   "barrier silent" }
            << QStringList { "barrier:blocked", "barrier:blocked", "barrier:silent" };
        QTest::newRow("barrier switched off")
            << noBarrier << QStringList { "barrier blocked" } << QStringList {};
    }
    void alertRules()
    {
        QFETCH(AlertSettings, settings);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        // One object takes all steps of a row, because what it remembers from step to step is what
        // is tested. The alerts are joined into one list, which fixes their order but not the step
        // they came from.
        AlertRules rules;
        rules.setSettings(settings);
        QStringList alerts;
        for (const QString &step : steps) {
            for (const Alert &a : runStep(rules, step)) {
                alerts << alertText(a);
            }
        }
        QCOMPARE(alerts, expected);
    }

    // What was known while an alert was off is no news when it is switched on; what lasts shows.
    void alertSwitchedOnLater()
    {
        AlertSettings off;
        off.overGoal = false;
        AlertRules rules;
        rules.setSettings(off);
        QVERIFY(runStep(rules, "lane 1:151").empty());
        rules.setSettings(AlertSettings());
        QVERIFY(runStep(rules, "lane 1:152").empty());
        QCOMPARE(rules.active().size(), size_t(1));
        QCOMPARE(alertText(rules.active()[0]), QStringLiteral("over:1"));
    }

    // The day's figures are those of the statistics over the day's cars read at the start plus
    // each car that left since; the lane shows its cars with their running times.
    void boardFollowsTheLane()
    {
        Lane lane;
        const QDate day(2026, 12, 1);
        std::vector<CarTimes> earlier { carAt(day, 8, 0, 100000), carAt(day, 10, 45, 200000),
            carAt(day, 11, 50, 120000) };
        QList<QDate> asked;
        // The callback stands for reading a day's cars and notes each day asked for; the board
        // asks once while it is built. It holds asked and earlier by reference, so both are
        // declared before the board and outlive it, as does the lane.
        BoardModel board(&lane.model, &lane.ticks, [&](const QDate &d) {
            asked << d;
            return earlier;
        });
        QCOMPARE(asked, QList<QDate> { day });
        QCOMPARE(board.state().daypartName, QStringLiteral("Mittag"));
        QCOMPARE(board.state().wholeDay.finishedCars, 3);

        QSignalSpy changed(&board, &BoardModel::changed);
        lane.serve(40, 85);
        QVERIFY(changed.count() >= 1);
        // The car that left, as the statistics read it from the history.
        std::vector<CarTimes> all = earlier;
        // carAt would split the 125 seconds into equal halves. The two parts are set to the 40 and
        // 85 seconds the lane measured, so that the expected summary is made from the same car.
        CarTimes served = carAt(day, 12, 0, 125000);
        served.time1Ms = 40000;
        served.time2Ms = 85000;
        all.push_back(served);
        const Statistics::Summary expected
            = Statistics::Summarize(all, Dayparts::Defaults(), kGoalMs);
        // A reference to the board's own state, not a copy: the checks further down read the lane
        // and the alerts through it after more events, without fetching it again.
        const BoardState &s = board.state();
        QCOMPARE(s.wholeDay.finishedCars, 4);
        QCOMPARE(s.wholeDay.of(Statistics::Measure::Total).meanMs,
            expected.overall.of(Statistics::Measure::Total).meanMs);
        QCOMPARE(s.wholeDay.of(Statistics::Measure::Total).medianMs,
            expected.overall.of(Statistics::Measure::Total).medianMs);
        QCOMPARE(s.wholeDay.withinTarget, expected.overall.withinTarget);
        QCOMPARE(s.daypart.finishedCars, 3);
        QCOMPARE(s.carsPerHour[8], 1);
        QCOMPARE(s.carsPerHour[10], 1);
        QCOMPARE(s.carsPerHour[11], 1);
        QCOMPARE(s.carsPerHour[12], 1);
        // 10:45 is more than an hour before 12:02:05; 11:50 and 12:00 are within it.
        QCOMPARE(s.lastHour.size(), size_t(2));
        QCOMPARE(s.lastHour[0].withinGoal, true);
        QCOMPARE(s.lastHour[1].totalMs, 125000);

        // Two cars in the lane: the first reaches the window.
        QVERIFY(lane.model.trigger(LaneEvent::Order));
        QVERIFY(lane.model.trigger(LaneEvent::DriveOn));
        lane.ticks.advance(20000);
        QVERIFY(lane.model.trigger(LaneEvent::Order));
        QVERIFY(lane.model.trigger(LaneEvent::ReachTill));
        QCOMPARE(s.lane.size(), size_t(2));
        QCOMPARE(s.lane[0].number, 2);
        QCOMPARE(s.lane[0].runningMs, 20000);
        QCOMPARE(s.lane[0].atWindow, true);
        QCOMPARE(s.lane[1].number, 3);
        QCOMPARE(s.lane[1].atWindow, false);

        // The first car passes its goal: one alert, however long it stays; red on the board.
        QSignalSpy alerted(&board, &BoardModel::alerted);
        // The first car has run 20 seconds and now reaches 151, one over the goal; the second
        // stands at 131. Ten seconds later they are at 161 and 141, so the second never passes the
        // goal and a second alert could only be a repeat.
        lane.ticks.advance(131000);
        board.tick();
        lane.ticks.advance(10000);
        board.tick();
        QCOMPARE(alerted.count(), 1);
        QCOMPARE(alerted[0][0].value<Alert>().carNumber, 2);
        QCOMPARE(s.lane[0].overGoal, true);
        QCOMPARE(s.lane[1].overGoal, false);
        QCOMPARE(s.alerts.size(), size_t(1));
    }

    // The status bar's barrier warning alerts once and shows on the board while it lasts.
    void barrierWarning()
    {
        Lane lane;
        BoardModel board(&lane.model, &lane.ticks, {});
        QSignalSpy alerted(&board, &BoardModel::alerted);
        const QString warning = QStringLiteral("Lichtschranke Start seit 5 min unterbrochen");
        board.setBarrierWarning(warning);
        board.setBarrierWarning(warning);
        board.tick();
        QCOMPARE(alerted.count(), 1);
        QCOMPARE(board.state().alerts.size(), size_t(1));
        QCOMPARE(board.state().alerts[0].warning, warning);
        board.setBarrierWarning(QString());
        QVERIFY(board.state().alerts.empty());
    }

    // A new business day starts the board afresh with that day's cars.
    void newDay()
    {
        Lane lane;
        lane.clockFollowsTicks(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 50)));
        QList<QDate> asked;
        BoardModel board(&lane.model, &lane.ticks, [&](const QDate &d) {
            asked << d;
            return std::vector<CarTimes> { carAt(d, 23, 0, 100000) };
        });
        lane.ticks.advance(5000);
        board.tick();
        QCOMPARE(asked.size(), 1);
        // The clock started at 23:59:50. The first 5 seconds stay within the day, and these 6
        // bring it to 00:00:01, so the next tick must ask for the new day's cars.
        lane.ticks.advance(6000);
        board.tick();
        QCOMPARE(asked, (QList<QDate> { QDate(2026, 12, 1), QDate(2026, 12, 2) }));
        QCOMPARE(board.state().day, QDate(2026, 12, 2));
        QCOMPARE(board.state().daypartName, QStringLiteral("Nacht"));
    }

    // The place in the chain is shown while there is one; yesterday's is none today.
    void chainPlace()
    {
        Lane lane;
        lane.clockFollowsTicks(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 50)));
        BoardModel board(&lane.model, &lane.ticks, {});
        QSignalSpy changed(&board, &BoardModel::changed);
        board.setChainPlace(3, 12);
        board.setChainPlace(3, 12);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(board.state().chainPlace, 3);
        QCOMPARE(board.state().chainSites, 12);
        QJsonObject o = QJsonDocument::fromJson(BoardJson(board.state())).object();
        QCOMPARE(o["chainPlace"].toObject()["place"].toInt(), 3);
        QCOMPARE(o["chainPlace"].toObject()["sites"].toInt(), 12);
        // No place beyond the sites ranked.
        board.setChainPlace(13, 12);
        // A place above the number of sites is kept as 0, which means none. The change of day
        // leaves the same 0 behind, and the JSON then holds null instead of an object.
        QCOMPARE(board.state().chainPlace, 0);
        board.setChainPlace(1, 12);
        lane.ticks.advance(11000);
        board.tick();
        QCOMPARE(board.state().day, QDate(2026, 12, 2));
        QCOMPARE(board.state().chainPlace, 0);
        o = QJsonDocument::fromJson(BoardJson(board.state())).object();
        QVERIFY(o["chainPlace"].isNull());
    }

    // The page reads plain numbers; a share only where a goal was set.
    void json()
    {
        Lane lane;
        FigureSettings figures;
        // Only the first time gets a target, and the total has the lane's goal. The car with 30
        // and 100 seconds meets both, so these shares are 1.0, while the second time has no target
        // and its share is null.
        figures.time1TargetMs = 60000;
        lane.model.setFigureSettings(figures);
        BoardModel board(&lane.model, &lane.ticks, {});
        lane.serve(30, 100);
        QVERIFY(lane.model.trigger(LaneEvent::Order));
        const QJsonObject o = QJsonDocument::fromJson(BoardJson(board.state())).object();
        QCOMPARE(o["day"].toString(), QStringLiteral("2026-12-01"));
        QCOMPARE(o["goalMs"].toInteger(), kGoalMs);
        const QJsonObject day = o["wholeDay"].toObject();
        QCOMPARE(day["cars"].toInt(), 1);
        QCOMPARE(day["total"].toObject()["meanMs"].toInteger(), 130000);
        QCOMPARE(day["total"].toObject()["share"].toDouble(), 1.0);
        QCOMPARE(day["time1"].toObject()["share"].toDouble(), 1.0);
        QVERIFY(day["time2"].toObject()["share"].isNull());
        QCOMPARE(o["daypart"].toObject()["name"].toString(), QStringLiteral("Mittag"));
        QCOMPARE(o["carsPerHour"].toArray()[12].toInt(), 1);
        QCOMPARE(o["lane"].toArray().size(), 1);
        QCOMPARE(o["lane"].toArray()[0].toObject()["number"].toInt(), 2);
        QCOMPARE(o["lastHour"].toArray().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
