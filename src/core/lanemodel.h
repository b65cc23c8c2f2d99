#pragma once

#include "figurerules.h"
#include "livedisplay.h"
#include "tick.h"

#include <QDateTime>
#include <QObject>

#include <functional>

#include <array>

class ProtocolTable;

enum class LaneEvent { Order, DriveOn, ReachTill, Leave };

// Follows every car from the order point to its departure. Writes each car's cells into the
// protocol table and keeps what the live display shows; it never touches a widget. The window
// listens to changed() and copies the display state onto its controls, and to
// commandStatesOutdated() to recompute the toolbar.
class LaneModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLaneSize = 5;
    static constexpr DurationMs kDefaultLimitTime = 150000;

    LaneModel(ProtocolTable *table, const TickSource *ticks, Tick programStartTick,
        QObject *parent = nullptr);

    // Whatever changes while a group lives reaches changed() once, when the outermost group
    // ends: a command that empties the lane and renumbers is one change for whoever stores
    // the protocol, never a half-done one.
    class ChangeGroup
    {
    public:
        explicit ChangeGroup(LaneModel &lane);
        ~ChangeGroup();
        ChangeGroup(const ChangeGroup &) = delete;
        ChangeGroup &operator=(const ChangeGroup &) = delete;

    private:
        LaneModel &m_lane;
    };

    // The four events; each one runs only while the lane accepts it.
    bool accepts(LaneEvent event) const { return m_accepts[size_t(event)]; }
    bool trigger(LaneEvent event);
    void order();
    void driveOn();
    void reachTill();
    void leave();

    void setTimerPhase(TimerPhase phase);
    void shiftQueueMarkers(bool toWindow);
    using Places = std::array<bool, kLaneSize>;
    // The places after a car drove on (toWindow false) or the first car reached the window.
    static Places shiftedPlaces(Places places, bool toWindow);
    void resetLane();
    // "Ohne Bedienung weggefahren": the oldest car waiting before the window (one that drove on
    // from the order point) is taken out of the lane; its row stays, marked, and the cars behind
    // it keep their own times.
    bool canDriveOff() const;
    bool driveOff();
    // "Vorgezogen": the car at the window is sent on before it was served; its row takes its
    // times up to now and is marked. The lane still waits for it to leave the window: a barrier
    // it still blocks is not the next car reaching the window.
    bool canPullForward() const;
    bool pullForward();
    // The 300 ms tick of the running display: over-limit rule, digits and queue lines.
    void clockTick();

    // Numbers the rows 1..n, trims the totals and recounts the sum.
    void renumberProtocol();
    void showAverage(int count);
    // A load or a deletion took rows from the lane: its cars are no longer followed.
    void forgetCarsInLane()
    {
        m_carsInLane = 0;
        m_laneRows = 0;
        m_windowCarPulledForward = false;
    }

    int carsInLane() const { return m_carsInLane; }
    // The last rows of the protocol that the lane follows: its cars' and those of the cars that
    // drove off from among them.
    int laneRowCount() const { return m_laneRows; }
    int carsTotal() const { return m_carsTotal; }
    int finishedCars() const { return m_carsTotal - m_carsInLane; }
    // The cars of the protocol that left the lane: the count and the average show them. The same
    // as finishedCars() while the lane follows every row; a row left behind by a car that was in
    // the lane when the program ended, or a file's row without a total, is no served car. An
    // implausible car is one (the figures of its day leave it out, FigureRules::CountsInFigures).
    int servedCars() const { return m_servedCars; }
    // The served cars' totals, each by its whole seconds (FigureRules::CountedMs), in 64 bits: a
    // protocol of some thousand cars passes 2^31 ms.
    qint64 sumTotalTimeMs() const { return m_sumTotalTimeMs; }
    // Entries and places are numbered 1..5 as on the lane picture: 1 at the window, 5 at the
    // order point.
    Tick orderTick(int entry) const;
    bool laneSlot(int place) const;
    Tick reachTick() const { return m_reachTick; }
    TimerPhase timerPhase() const { return m_timerPhase; }
    Tick timeBase() const { return m_timeBase; }
    bool startLedOn() const { return m_startLedOn; }
    bool finishLedOn() const { return m_finishLedOn; }

    DurationMs limitTime() const { return m_limitTime; }
    // Recolours the average shown at once.
    void setLimitTime(DurationMs limit);

    // The local wall-clock time of the events; the protocol's clock texts are written from it.
    // Tests fix it.
    using WallClock = std::function<QDateTime()>;
    void setWallClock(WallClock clock) { m_wallClock = std::move(clock); }
    QDateTime wallTime() const { return m_wallClock(); }
    // Where a business day begins and the segments' targets: each car takes those in force at
    // its order, its daypart's where that sets its own.
    void setFigureSettings(const FigureSettings &settings);
    const FigureSettings &figureSettings() const { return m_figures; }

    const LiveDisplay &display() const { return m_display; }
    ProtocolTable *table() const { return m_table; }

signals:
    void changed();
    void commandStatesOutdated();
    // An accepted event is about to be applied; a rule that must act before it (a new day's
    // protocol) acts here.
    void aboutToApply(LaneEvent event);
    // A car ordered and has table row `row`.
    void carOrdered(int row);
    // The car of table row `row` left the lane; its values are in the table.
    void carLeft(int row);

private:
    Tick now() const { return m_ticks->now(); }
    bool &slot(int place) { return m_laneSlots[size_t(place - 1)]; }
    void setOrderTick(int entry, Tick tick);
    void setAccepts(LaneEvent event, bool on) { m_accepts[size_t(event)] = on; }
    void restoreColumnWidths();
    // Queue line i: the car's row number and its time since its order; lines without a car
    // are emptied.
    void showQueueLines();
    void notifyChanged();
    // The table row of the car at lane entry `entry` (1 the oldest); driven-off rows among them
    // are passed over.
    int rowOfEntry(int entry) const;
    // The lane's rows no longer begin with rows of cars that drove off.
    void dropLeadingDrivenOffRows();
    // The number the queue line shows for the car at `entry`: its row's, as the rows are numbered.
    int numberOfEntry(int entry) const;
    // The Gesamtzeit target a car is measured against: its daypart's own, in force at its order;
    // without one, the "Bedienungszeit" in force now, as its row is coloured.
    qint64 targetOf(const CarValues &car) const;
    // The target of the average shown: the one in force now.
    DurationMs targetNow() const;
    // The target of the car the running digits time.
    DurationMs timedCarTarget() const;
    // Stores the car's values with its row and writes the row's texts from them.
    void showCar(int row, const CarValues &car);
    static constexpr qint64 kUnread = -2;
    // The whole seconds of a total as they count, or CarValues::kNotMeasured.
    static qint64 totalOfText(const QString &text);

    ProtocolTable *m_table;
    const TickSource *m_ticks;

    int m_carsInLane = 0;
    int m_laneRows = 0;
    bool m_windowCarPulledForward = false;
    int m_carsTotal = 0;
    std::array<Tick, kLaneSize> m_orderTicks {};
    std::array<bool, kLaneSize> m_laneSlots {};
    Tick m_reachTick = 0;
    qint64 m_sumTotalTimeMs = 0;
    int m_servedCars = 0;
    TimerPhase m_timerPhase = PhaseIdle;
    Tick m_timeBase;
    std::array<bool, 4> m_accepts { true, false, false, false };
    bool m_startLedOn = false;
    bool m_finishLedOn = false;
    DurationMs m_limitTime = kDefaultLimitTime;

    WallClock m_wallClock;
    FigureSettings m_figures;
    LiveDisplay m_display;
    int m_changeGroups = 0;
    bool m_changedInGroup = false;
};
