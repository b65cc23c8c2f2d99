/*
 * Keeps the BoardState that the board shows, fed by the lane's signals, a regular tick and setters
 * for the outside values. The cars of the business day are loaded by reload() and then grow by one
 * as each car leaves, and the figures are computed anew from that list. updateClock() has to run
 * before updateLane() and updateFigures(), as they use the goals, the time and the daypart it
 * sets. Listeners get changed() for new content, ticked() when only times moved on, and alerted()
 * for each new alert.
 */
#include "boardmodel.h"

#include "core/lanemodel.h"
#include "protocol/protocoltable.h"

namespace {

constexpr int kSecondsPerDay = 24 * 3600;
constexpr int kLastHourSeconds = 3600;

// Seconds since the business day began, so that a day that runs past midnight stays in order.
int secondOfBusinessDay(int secondOfDay, int dayStartMinute)
{
    // With a day starting at 05:00, 05:00 gives 0 and 01:30 gives 5400 - 18000 + 86400 = 73800,
    // which puts it after the evening before.
    const int s = secondOfDay - dayStartMinute * 60;
    return s < 0 ? s + kSecondsPerDay : s;
}

} // namespace

BoardModel::BoardModel(LaneModel *lane, const TickSource *ticks, DayCars dayCars, QObject *parent)
    : QObject(parent)
    , m_lane(lane)
    , m_ticks(ticks)
    , m_dayCars(std::move(dayCars))
{
    // The lane and the tick source are kept as plain pointers and used without a check, so both
    // have to outlive the model's use.
    connect(m_lane, &LaneModel::carLeft, this, &BoardModel::carLeft);
    connect(m_lane, &LaneModel::changed, this, &BoardModel::laneChanged);
    reload();
}

void BoardModel::setDayparts(const Dayparts &dayparts)
{
    if (dayparts == m_dayparts) {
        return;
    }
    m_dayparts = dayparts;
    updateFigures();
    emit changed();
}

void BoardModel::setAlertSettings(const AlertSettings &settings)
{
    if (settings == m_alerts.settings()) {
        return;
    }
    m_alerts.setSettings(settings);
    // Switching an alert on only makes it visible; alerted() is not emitted here. A new queue
    // length counts from the next lane check, since active() uses the flag set by the last one.
    m_state.alerts = m_alerts.active();
    emit changed();
}

QDate BoardModel::businessDayNow() const
{
    return FigureRules::BusinessDay(m_lane->wallTime(), m_lane->figureSettings().dayStartMinute);
}

void BoardModel::reload()
{
    // The day comes first, because the cars are fetched for it and carLeft() compares against it.
    // Without a DayCars function the day starts with no cars.
    m_state.day = businessDayNow();
    m_cars = m_dayCars ? m_dayCars(m_state.day) : std::vector<CarTimes>();
    updateClock();
    updateLane();
    updateFigures();
    emit changed();
}

void BoardModel::tick()
{
    if (businessDayNow() != m_state.day) {
        // Yesterday's place is no place today.
        m_state.chainPlace = 0;
        m_state.chainSites = 0;
        reload();
        return;
    }
    // Copied before updateClock() overwrites them, to see below whether the daypart or the minute
    // has changed.
    const int daypart = m_state.daypartIndex;
    const QDateTime before = m_state.now;
    updateClock();
    // Called on every tick, whatever the branch below, because it also moves the running times on
    // and checks for new alerts.
    const bool carsChanged = updateLane();
    // The last hour's chart moves on by the minute, the daypart at its start.
    if (daypart != m_state.daypartIndex || before.time().minute() != m_state.now.time().minute()) {
        updateFigures();
        emit changed();
    } else if (carsChanged) {
        emit changed();
    } else {
        emit ticked();
    }
}

void BoardModel::setBarrierWarning(const QString &warning)
{
    // barrierChecked() has to run before active(), which reads the warning it stores. The early
    // return loses no alert: a new one needs a changed warning that is switched on, and that
    // changes the active list too.
    const std::vector<Alert> alerts = m_alerts.barrierChecked(warning);
    const std::vector<Alert> active = m_alerts.active();
    if (active == m_state.alerts) {
        return;
    }
    m_state.alerts = active;
    emit changed();
    emitAlerts(alerts);
}

void BoardModel::setChainPlace(int place, int sites)
{
    // Place 3 of 2 sites is impossible and, like a place of 0 or less, is stored as no place at
    // all.
    if (place <= 0 || sites < place) {
        place = 0;
        sites = 0;
    }
    if (place == m_state.chainPlace && sites == m_state.chainSites) {
        return;
    }
    m_state.chainPlace = place;
    m_state.chainSites = sites;
    emit changed();
}

void BoardModel::carLeft(int row)
{
    const CarTimes car = CarTimes::Of(m_lane->table()->car(row));
    // A car of another day (the lane kept it over the day's start) is read with that day.
    if ((car.finished() || car.isLeftOut()) && car.day == m_state.day) {
        m_cars.push_back(car);
        // The clock is brought up to date first: measured from an older time, a car that has just
        // left could lie in the future and be dropped from the last hour.
        updateClock();
        updateFigures();
    }
}

void BoardModel::laneChanged()
{
    updateClock();
    updateLane();
    emit changed();
}

void BoardModel::updateClock()
{
    m_state.now = m_lane->wallTime();
    m_state.daypartIndex = m_dayparts.indexAt(m_state.now.time());
    // Not checked against the size, so indexAt() has to give a valid index for every time, and
    // there must be at least one daypart.
    const Dayparts::Part &part = m_dayparts.parts()[size_t(m_state.daypartIndex)];
    m_state.daypartName = part.name;
    m_state.daypartRange = m_dayparts.rangeText(m_state.daypartIndex);
    m_state.goalMs = m_lane->limitTime();
    m_state.time1GoalMs = m_lane->figureSettings().time1TargetMs;
    m_state.time2GoalMs = m_lane->figureSettings().time2TargetMs;
}

bool BoardModel::updateLane()
{
    const int inLane = m_lane->carsInLane();
    // The header row is not a car. With a last row of 12 and three cars in the lane, entries 1, 2
    // and 3 get the numbers 10, 11 and 12.
    const int lastRow = m_lane->table()->rowCountWithHeader() - 1;
    const Tick now = m_ticks->now();
    std::vector<WaitingCar> waiting;
    std::vector<BoardLaneCar> lane;
    waiting.reserve(size_t(inLane));
    lane.reserve(size_t(inLane));
    for (int entry = 1; entry <= inLane; ++entry) {
        const Tick ordered = m_lane->orderTick(entry);
        WaitingCar car;
        car.orderTick = ordered;
        // The lane's cars are the protocol's last rows, the oldest first.
        car.number = lastRow - (inLane - entry);
        car.runningMs = DurationBetween(ordered, now);
        waiting.push_back(car);
        BoardLaneCar shown;
        shown.number = car.number;
        shown.runningMs = car.runningMs;
        shown.atWindow = entry == 1 && m_lane->laneSlot(1);
        // The same test as in AlertRules::laneChecked(), so that the marked cars and the alerts
        // agree.
        shown.overGoal = FigureRules::HasTarget(m_state.goalMs)
            && !FigureRules::WithinTarget(car.runningMs, m_state.goalMs);
        lane.push_back(shown);
    }
    // The sizes are compared first because std::equal reads as many elements from the second list
    // as the first one has. The running time is left out; it moves on by itself and would turn
    // nearly every tick into a changed().
    const bool carsChanged = lane.size() != m_state.lane.size()
        || std::equal(lane.begin(), lane.end(), m_state.lane.begin(),
               [](const BoardLaneCar &a, const BoardLaneCar &b) {
                   return a.number == b.number && a.atWindow == b.atWindow
                       && a.overGoal == b.overGoal;
               })
            == false;
    m_state.lane = std::move(lane);
    // The check updates what active() returns, so it comes first. The alerts are emitted only
    // after m_state holds the new lane and list, so a listener finds them there.
    const std::vector<Alert> alerts = m_alerts.laneChecked(waiting, m_state.goalMs);
    std::vector<Alert> active = m_alerts.active();
    const bool alertsChanged = active != m_state.alerts;
    m_state.alerts = std::move(active);
    emitAlerts(alerts);
    return carsChanged || alertsChanged;
}

void BoardModel::updateFigures()
{
    const Statistics::Summary summary = Statistics::Summarize(m_cars, m_dayparts, m_state.goalMs);
    m_state.wholeDay = summary.overall;
    m_state.daypart = size_t(m_state.daypartIndex) < summary.dayparts.size()
        ? summary.dayparts[size_t(m_state.daypartIndex)]
        : Statistics::GroupFigures();
    for (int h = 0; h < Statistics::kHoursPerDay; ++h) {
        m_state.carsPerHour[size_t(h)] = summary.hours[size_t(h)].finishedCars;
    }
    const int dayStart = m_lane->figureSettings().dayStartMinute;
    const int nowSecond
        = secondOfBusinessDay(m_state.now.time().msecsSinceStartOfDay() / 1000, dayStart);
    m_state.lastHour.clear();
    for (const CarTimes &car : m_cars) {
        // Such a car still goes into the summary above, but it cannot be placed on the time axis.
        if (car.secondOfDay == CarTimes::kNoClockTime) {
            continue;
        }
        // With a day starting at 05:00, a car at 23:50 seen at 00:20 gives 69600 - 67800 = 1800
        // seconds, although midnight lies between. Exactly 3600 still counts; a time after now
        // gives a negative number and is skipped.
        const int ago = nowSecond - secondOfBusinessDay(car.secondOfDay, dayStart);
        if (ago >= 0 && ago <= kLastHourSeconds) {
            m_state.lastHour.push_back(
                { ago, car.totalMs, FigureRules::WithinTarget(car.totalMs, car.targetMs) });
        }
    }
    // Longest ago first; cars of the same second keep the order they have in m_cars.
    std::stable_sort(m_state.lastHour.begin(), m_state.lastHour.end(),
        [](const BoardRecentCar &a, const BoardRecentCar &b) {
            return a.secondsAgo > b.secondsAgo;
        });
}

void BoardModel::emitAlerts(const std::vector<Alert> &alerts)
{
    for (const Alert &alert : alerts) {
        emit alerted(alert);
    }
}
