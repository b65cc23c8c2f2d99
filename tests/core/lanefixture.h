#pragma once

#include "core/lanemodel.h"
#include "fakes.h"
#include "protocol/protocoltable.h"

#include <QDateTime>
#include <QList>
#include <QTest>

// Short names for the lane's events, so that a script of events reads as the lane sees it.
namespace CarEvents {
constexpr LaneEvent O = LaneEvent::Order;
constexpr LaneEvent D = LaneEvent::DriveOn;
constexpr LaneEvent R = LaneEvent::ReachTill;
constexpr LaneEvent L = LaneEvent::Leave;
} // namespace CarEvents

// The four events that take one car from the order point past the window.
inline const QList<LaneEvent> kOneCar { CarEvents::O, CarEvents::D, CarEvents::R, CarEvents::L };

// A lane writing its cars into its protocol, on ticks that move only when the test moves them,
// with a wall clock at noon that follows the ticks. Tests that need more around the lane (a
// history, a board, a loader) build it around this.
struct LaneFixture
{
    FakeTicks ticks;
    ProtocolTable table;
    LaneModel model;

    static QDateTime noon() { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)); }

    explicit LaneFixture(Tick startTick = 1000)
        : ticks(startTick)
        , model(&table, &ticks, startTick)
    {
        table.setUpHeader();
        clockFollowsTicks(noon());
    }
    LaneFixture(const LaneFixture &) = delete;
    LaneFixture &operator=(const LaneFixture &) = delete;

    // The wall clock reads `now` at the present tick and moves with the ticks from there.
    void clockFollowsTicks(const QDateTime &now)
    {
        const Tick from = ticks.now();
        model.setWallClock([this, now, from] { return now.addMSecs(DurationBetween(from, ticks.now())); });
    }
    // The wall clock stands still: every car is ordered and served at `at`.
    void clockStandsAt(const QDateTime &at)
    {
        model.setWallClock([at] { return at; });
    }

    // Every event must be taken; the ticks move `stepMs` after each.
    void run(const QList<LaneEvent> &events, DurationMs stepMs = 1000)
    {
        for (const LaneEvent e : events) {
            QVERIFY2(model.trigger(e), "the lane refused an event");
            ticks.advance(stepMs);
        }
    }
    void serveCars(int count, DurationMs stepMs = 1000)
    {
        for (int i = 0; i < count; ++i) {
            run(kOneCar, stepMs);
        }
    }
    // A car ordered and on its way at once, at the window after `time1Seconds` and gone
    // `time2Seconds` later.
    void serve(int time1Seconds, int time2Seconds)
    {
        QVERIFY(model.trigger(LaneEvent::Order));
        QVERIFY(model.trigger(LaneEvent::DriveOn));
        ticks.advance(DurationMs(time1Seconds) * 1000);
        QVERIFY(model.trigger(LaneEvent::ReachTill));
        ticks.advance(DurationMs(time2Seconds) * 1000);
        QVERIFY(model.trigger(LaneEvent::Leave));
    }
};
