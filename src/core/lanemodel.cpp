// The lane's state machine, kept in one file: every step moves the same queue of cars, their
// places and the rows they write, and each step is read against the others it must agree with.
#include "lanemodel.h"

#include "figurerules.h"
#include "protocol/protocoltable.h"
#include "timebase.h"

#include <QLocale>

#include <vector>

LaneModel::LaneModel(
    ProtocolTable *table, const TickSource *ticks, Tick programStartTick, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_ticks(ticks)
    , m_timeBase(programStartTick)
    , m_wallClock([] { return QDateTime::currentDateTime(); })
{
}

Tick LaneModel::orderTick(int entry) const
{
    return (entry >= 1 && entry <= kLaneSize) ? m_orderTicks[size_t(entry - 1)] : 0;
}

bool LaneModel::laneSlot(int place) const
{
    return place >= 1 && place <= kLaneSize && m_laneSlots[size_t(place - 1)];
}

void LaneModel::setOrderTick(int entry, Tick tick)
{
    // Rows deleted or loaded under the lane can leave the count outside the queue.
    if (entry >= 1 && entry <= kLaneSize) {
        m_orderTicks[size_t(entry - 1)] = tick;
    }
}

bool LaneModel::trigger(LaneEvent event)
{
    if (!accepts(event)) {
        return false;
    }
    // A new day's protocol begun here and the event itself are stored together.
    const ChangeGroup group(*this);
    emit aboutToApply(event);
    switch (event) {
    case LaneEvent::Order:
        order();
        break;
    case LaneEvent::DriveOn:
        driveOn();
        break;
    case LaneEvent::ReachTill:
        reachTill();
        break;
    case LaneEvent::Leave:
        leave();
        break;
    }
    return true;
}

void LaneModel::restoreColumnWidths()
{
    m_table->requestColumnWidths(ProtocolTable::kResizeColumnWidths);
}

void LaneModel::setTimerPhase(TimerPhase phase)
{
    if (phase < PhaseAtWindow) {
        m_timeBase = now();
    }
    m_timerPhase = phase;
    if (phase == PhaseRunning) {
        m_timeBase = orderTick(1);
    }
    m_display.recolour(phase);
}

LaneModel::ChangeGroup::ChangeGroup(LaneModel &lane)
    : m_lane(lane)
{
    ++m_lane.m_changeGroups;
}

LaneModel::ChangeGroup::~ChangeGroup()
{
    if (--m_lane.m_changeGroups == 0 && m_lane.m_changedInGroup) {
        m_lane.m_changedInGroup = false;
        emit m_lane.changed();
    }
}

void LaneModel::notifyChanged()
{
    if (m_changeGroups > 0) {
        m_changedInGroup = true;
        return;
    }
    emit changed();
}

void LaneModel::order()
{
    m_carsInLane += 1;
    m_laneRows += 1;
    m_carsTotal += 1;
    setOrderTick(m_carsInLane, now());
    setTimerPhase(PhaseRunning);
    setAccepts(LaneEvent::Order, false);
    m_startLedOn = true;
    setAccepts(LaneEvent::DriveOn, m_carsInLane < (laneSlot(1) ? 1 : 0) + 4);
    slot(5) = true;

    m_table->setRowCountWithHeader(m_carsTotal + 1);
    const int r = m_table->rowCountWithHeader() - 1;
    const QDateTime at = m_wallClock();
    CarValues car;
    car.state = CarState::InLane;
    car.orderedAtMs = at.toMSecsSinceEpoch();
    car.businessDay = FigureRules::BusinessDay(at, m_figures.dayStartMinute);
    const FigureRules::Targets targets
        = FigureRules::TargetsAt(m_figures, m_limitTime, FigureRules::MinuteOfDay(car.orderedAtMs));
    car.targetMs = targets.totalMs;
    car.time1TargetMs = targets.time1Ms;
    car.time2TargetMs = targets.time2Ms;
    m_table->setCell(ProtocolTable::ColNumber, r, QString::number(r));
    showCar(r, car);
    m_table->requestScrollToFirstColumn();
    m_table->selectRow(r);
    restoreColumnWidths();
    emit carOrdered(r);
    notifyChanged();
}

void LaneModel::driveOn()
{
    shiftQueueMarkers(false);
    slot(5) = false;
    setAccepts(LaneEvent::DriveOn, false);
    m_startLedOn = false;
    setAccepts(LaneEvent::Order, m_carsInLane < (laneSlot(1) ? 1 : 0) + 4);
    setAccepts(LaneEvent::ReachTill, !accepts(LaneEvent::Leave));
    notifyChanged();
}

void LaneModel::reachTill()
{
    m_reachTick = now();
    setTimerPhase(PhaseAtWindow);
    shiftQueueMarkers(true);
    setAccepts(LaneEvent::DriveOn, m_startLedOn);
    setAccepts(LaneEvent::Order, !accepts(LaneEvent::DriveOn));
    setAccepts(LaneEvent::ReachTill, false);
    setAccepts(LaneEvent::Leave, true);
    m_finishLedOn = true;

    const int r = rowOfEntry(1);
    if (m_table->isDataRow(r)) {
        CarValues car = m_table->car(r);
        car.reachedAtMs = m_wallClock().toMSecsSinceEpoch();
        car.time1Ms = DurationBetween(orderTick(1), m_reachTick);
        showCar(r, car);
    }
    notifyChanged();
}

void LaneModel::leave()
{
    const Tick t0 = orderTick(1);
    const Tick t = now();
    const int r = rowOfEntry(1);
    const bool pulledForward = m_windowCarPulledForward;
    m_windowCarPulledForward = false;
    for (int i = 2; i <= kLaneSize; ++i) {
        m_orderTicks[size_t(i - 2)] = m_orderTicks[size_t(i - 1)];
    }
    const int before = m_carsInLane;
    setOrderTick(before, 0);
    m_display.clearQueueLine(before);
    slot(1) = false;
    m_finishLedOn = false;
    m_carsInLane = qMax(0, m_carsInLane - 1);
    m_laneRows = qMax(0, m_laneRows - 1);
    dropLeadingDrivenOffRows();
    setAccepts(LaneEvent::ReachTill, (m_carsInLane - (laneSlot(5) ? 1 : 0)) > 0);
    setAccepts(LaneEvent::Leave, false);
    // A car pulled forward was timed when it was sent on; leaving the window only frees it.
    const DurationMs total = pulledForward && m_table->isDataRow(r)
        ? DurationMs(m_table->car(r).totalMs)
        : DurationBetween(t0, t);
    const bool implausible = FigureRules::IsImplausible(total, m_figures.minimumTotalMs);
    // The count and average under the digits are the protocol's: every car that left, an
    // implausible one too (the figures of the day leave it out).
    if (m_table->isDataRow(r)) {
        ++m_servedCars;
    }
    m_sumTotalTimeMs += FigureRules::CountedMs(total);
    const int served = m_servedCars;
    if (accepts(LaneEvent::ReachTill)) {
        setTimerPhase(PhaseRunning);
    } else {
        setTimerPhase(PhaseIdle);
        m_display.showRunningTime(0);
    }
    m_display.showCarCount(served);
    if (m_timerPhase == PhaseIdle) {
        // The stopped display no longer refreshes the queue lines: none may go on showing the
        // car that just left.
        showQueueLines();
    }

    if (m_table->isDataRow(r) && !pulledForward) {
        CarValues car = m_table->car(r);
        car.leftAtMs = m_wallClock().toMSecsSinceEpoch();
        car.time2Ms = DurationBetween(m_reachTick, t);
        car.totalMs = total;
        car.targetMs = targetOf(car);
        car.state = implausible ? CarState::Implausible : CarState::Served;
        showCar(r, car);
    }
    if (m_table->isDataRow(r)) {
        m_table->selectRow(r);
    }
    showAverage(served);
    if (m_table->isDataRow(r)) {
        emit carLeft(r);
    }
    emit commandStatesOutdated();
    notifyChanged();
}

int LaneModel::rowOfEntry(int entry) const
{
    int row = m_table->rowCountWithHeader() - m_laneRows;
    for (int seen = 0; row < m_table->rowCountWithHeader(); ++row) {
        if (m_table->isDataRow(row) && m_table->car(row).state == CarState::DrivenOff) {
            continue;
        }
        if (++seen == entry) {
            return row;
        }
    }
    return row;
}

int LaneModel::numberOfEntry(int entry) const
{
    return m_carsTotal - (m_table->rowCountWithHeader() - 1) + rowOfEntry(entry);
}

void LaneModel::dropLeadingDrivenOffRows()
{
    while (m_laneRows > m_carsInLane) {
        const int first = m_table->rowCountWithHeader() - m_laneRows;
        if (!m_table->isDataRow(first) || m_table->car(first).state != CarState::DrivenOff) {
            break;
        }
        --m_laneRows;
    }
}

bool LaneModel::canDriveOff() const
{
    // The car at the order point is not waiting yet: it still blocks the start barrier, and
    // its driving on is still to come.
    const int oldestWaiting = m_finishLedOn ? 2 : 1;
    const int waitingAfterOrderPoint = m_carsInLane - (m_startLedOn ? 1 : 0);
    return oldestWaiting <= waitingAfterOrderPoint;
}

bool LaneModel::driveOff()
{
    if (!canDriveOff()) {
        return false;
    }
    const ChangeGroup group(*this);
    const bool atWindow = m_finishLedOn;
    const int entry = atWindow ? 2 : 1;
    const int r = rowOfEntry(entry);
    if (m_table->isDataRow(r)) {
        CarValues car = m_table->car(r);
        car.leftAtMs = m_wallClock().toMSecsSinceEpoch();
        car.state = CarState::DrivenOff;
        showCar(r, car);
    }
    for (int i = entry; i < kLaneSize; ++i) {
        m_orderTicks[size_t(i - 1)] = m_orderTicks[size_t(i)];
    }
    m_orderTicks[size_t(kLaneSize - 1)] = 0;
    m_display.clearQueueLine(m_carsInLane);
    m_carsInLane -= 1;
    dropLeadingDrivenOffRows();
    // Its place in the queue picture is the one nearest the window.
    for (int place = 2; place <= 4; ++place) {
        if (laneSlot(place)) {
            slot(place) = false;
            break;
        }
    }
    const int windowPlace = laneSlot(1) ? 1 : 0;
    if (m_startLedOn) {
        setAccepts(LaneEvent::DriveOn, m_carsInLane < windowPlace + 4);
    } else {
        setAccepts(LaneEvent::Order, m_carsInLane < windowPlace + 4);
    }
    if (!atWindow) {
        const bool carWaits = (m_carsInLane - (laneSlot(5) ? 1 : 0)) > 0;
        setAccepts(LaneEvent::ReachTill, carWaits);
        if (m_carsInLane > 0) {
            setTimerPhase(PhaseRunning);
        } else {
            setTimerPhase(PhaseIdle);
            m_display.showRunningTime(0);
        }
    }
    showQueueLines();
    emit commandStatesOutdated();
    notifyChanged();
    return true;
}

bool LaneModel::canPullForward() const
{
    return m_finishLedOn && !m_windowCarPulledForward && m_carsInLane > 0;
}

bool LaneModel::pullForward()
{
    if (!canPullForward()) {
        return false;
    }
    const ChangeGroup group(*this);
    const Tick t = now();
    const int r = rowOfEntry(1);
    if (m_table->isDataRow(r)) {
        CarValues car = m_table->car(r);
        car.leftAtMs = m_wallClock().toMSecsSinceEpoch();
        car.time2Ms = DurationBetween(m_reachTick, t);
        car.totalMs = DurationBetween(orderTick(1), t);
        car.targetMs = m_limitTime;
        car.state = CarState::PulledForward;
        showCar(r, car);
        m_windowCarPulledForward = true;
    }
    emit commandStatesOutdated();
    notifyChanged();
    return m_windowCarPulledForward;
}

void LaneModel::showCar(int row, const CarValues &car)
{
    m_table->setCar(row, car);
    const auto clockText = [](qint64 ms) {
        return ClockTimeText(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale());
    };
    const auto moment = [&](int column, qint64 ms) {
        if (ms != CarValues::kNoMoment) {
            m_table->setCell(column, row, clockText(ms));
        }
    };
    const auto duration = [&](int column, qint64 ms) {
        if (ms != CarValues::kNotMeasured) {
            m_table->setCell(column, row, FormatDuration(DurationMs(ms)));
        }
    };
    moment(ProtocolTable::ColStart, car.orderedAtMs);
    moment(ProtocolTable::ColReach, car.reachedAtMs);
    moment(ProtocolTable::ColLeave, car.leftAtMs);
    duration(ProtocolTable::ColTime1, car.time1Ms);
    duration(ProtocolTable::ColTime2, car.time2Ms);
    duration(ProtocolTable::ColTotal, car.totalMs);
}

void LaneModel::shiftQueueMarkers(bool toWindow)
{
    m_laneSlots = shiftedPlaces(m_laneSlots, toWindow);
}

LaneModel::Places LaneModel::shiftedPlaces(Places places, bool toWindow)
{
    auto at = [&places](int place) -> bool & { return places[size_t(place - 1)]; };
    if (!toWindow) {
        // Slot 5 is still occupied here; the cars between close up only from the first gap on.
        const int start = !at(2) ? 2 : (!at(3) ? 3 : 4);
        for (int i = start; i <= 4; ++i) {
            at(i) = at(i + 1);
        }
        return places;
    }
    // Everything between moves up together, gaps included, until a car stands at the window.
    for (int n = 0; n < 5 && !at(1); ++n) {
        at(1) = at(2);
        at(2) = at(3);
        at(3) = at(4);
        at(4) = false;
    }
    return places;
}

void LaneModel::resetLane()
{
    m_display.clearAverage();
    m_sumTotalTimeMs = 0;
    m_servedCars = 0;
    m_carsInLane = 0;
    m_laneRows = 0;
    m_windowCarPulledForward = false;
    m_carsTotal = 0;
    for (int i = 1; i <= kLaneSize; ++i) {
        setOrderTick(i, 0);
        m_display.clearQueueLine(i);
    }
    m_accepts = { true, false, false, false };
    setTimerPhase(PhaseIdle);
    m_display.showCarCount(0);
    m_laneSlots = {};
    emit commandStatesOutdated();
    m_display.showRunningTime(0);
    notifyChanged();
}

void LaneModel::clockTick()
{
    // A new daypart may bring the average another target, with or without a car in the lane.
    const BgrColor averageColor = m_display.averageColor();
    m_display.recolourAverage(targetNow());
    if (m_timerPhase == PhaseIdle) {
        if (m_display.averageColor() != averageColor) {
            notifyChanged();
        }
        return;
    }
    const DurationMs elapsed = DurationBetween(m_timeBase, now());
    if (elapsed > timedCarTarget()) {
        setTimerPhase(PhaseOverLimit);
    }
    m_display.showRunningTime(elapsed);
    showQueueLines();
    notifyChanged();
}

void LaneModel::showQueueLines()
{
    for (int i = 1; i <= kLaneSize; ++i) {
        if (orderTick(i) == 0) {
            m_display.clearQueueLine(i);
            continue;
        }
        m_display.setQueueLine(i,
            QString::number(numberOfEntry(i)) + QStringLiteral(". ")
                + FormatDuration(DurationBetween(orderTick(i), now())) + QLatin1Char(' '));
    }
}

void LaneModel::setLimitTime(DurationMs limit)
{
    m_limitTime = limit;
    m_display.recolourAverage(targetNow());
    notifyChanged();
}

void LaneModel::setFigureSettings(const FigureSettings &settings)
{
    m_figures = settings;
    // Rows of dayparts with a target of their own are red by it; the rest, and every row of a
    // site without such targets, by the "Bedienungszeit" as ever.
    ProtocolTable::OwnTargetRule rule;
    if (!settings.dayparts.empty()) {
        // Asked for every cell drawn and for every row of a page: a lookup by the minute.
        std::vector<qint64> ownByMinute(24 * 60);
        for (int minute = 0; minute < 24 * 60; ++minute) {
            ownByMinute[size_t(minute)] = FigureRules::OwnTargetAt(settings, minute);
        }
        rule = [ownByMinute = std::move(ownByMinute)](const CarValues &car) -> std::optional<bool> {
            if (car.onlyTexts()) {
                return std::nullopt;
            }
            const int minute = FigureRules::MinuteOfDay(car.orderedAtMs);
            const qint64 own = minute >= 0 ? ownByMinute[size_t(minute)] : 0;
            if (own <= 0) {
                return std::nullopt;
            }
            return car.totalMs != CarValues::kNotMeasured
                && !FigureRules::WithinTarget(car.totalMs, own);
        };
    }
    m_table->setOwnTargetRule(std::move(rule));
    const BgrColor averageColor = m_display.averageColor();
    m_display.recolourAverage(targetNow());
    if (m_display.averageColor() != averageColor) {
        notifyChanged();
    }
}

qint64 LaneModel::targetOf(const CarValues &car) const
{
    return FigureRules::TargetsAt(m_figures, m_limitTime, FigureRules::MinuteOfDay(car.orderedAtMs))
        .totalMs;
}

DurationMs LaneModel::targetNow() const
{
    if (m_figures.dayparts.empty()) {
        return m_limitTime;
    }
    return DurationMs(FigureRules::TargetsAt(
        m_figures, m_limitTime, m_wallClock().time().msecsSinceStartOfDay() / 60000)
                          .totalMs);
}

DurationMs LaneModel::timedCarTarget() const
{
    const int r = m_table->rowCountWithHeader() - m_carsInLane;
    if (m_figures.dayparts.empty() || m_carsInLane < 1 || !m_table->isDataRow(r)) {
        return m_limitTime;
    }
    return DurationMs(targetOf(m_table->car(r)));
}

void LaneModel::renumberProtocol()
{
    // A lone blank row is an empty protocol, not a car: numbering it would enable the protocol
    // commands on nothing and give the next car number 2.
    const bool empty = m_table->isEmptyProtocol();
    qint64 sum = 0;
    int served = 0;
    if (!empty) {
        m_table->numberRowsAndTrimTotals();
        // A car counts by its values; a file's row, which has only its texts, by its total's
        // text. Each distinct total is read once: a large protocol repeats them.
        const ProtocolCells &cells = m_table->cells();
        const CarValuesColumn &cars = m_table->cars();
        std::vector<qint64> known(cells.pool(ProtocolTable::ColTotal).size(), kUnread);
        for (size_t r = 0; r < cells.rowCount(); ++r) {
            const ProtocolCells::Cell cell = cells.rowCells(r)[ProtocolTable::ColTotal];
            qint64 ms = kUnread;
            if (!cars[r].onlyTexts()) {
                // Every car that left, as the lane counted it (see leave()).
                ms = cars[r].state != CarState::InLane ? FigureRules::CountedMs(cars[r].totalMs)
                                                       : CarValues::kNotMeasured;
            } else if (!ProtocolCells::isNumber(cell) && cell < known.size()) {
                if (known[cell] == kUnread) {
                    known[cell] = totalOfText(cells.textOf(ProtocolTable::ColTotal, cell));
                }
                ms = known[cell];
            } else {
                ms = totalOfText(cells.textOf(ProtocolTable::ColTotal, cell));
            }
            if (ms != CarValues::kNotMeasured) {
                sum += ms;
                ++served;
            }
        }
    }
    m_sumTotalTimeMs = sum;
    m_servedCars = served;
    const int rows = empty ? 0 : m_table->rowCountWithHeader() - 1;
    showAverage(served);
    m_table->requestScrollToFirstColumn();
    m_carsTotal = rows;
    m_display.showCarCount(served);
    emit commandStatesOutdated();
    notifyChanged();
}

qint64 LaneModel::totalOfText(const QString &text)
{
    // A car served is one whose total can be read, an hour or more included ("61:05" as the lane
    // writes it, "1:01:05" as other programs do); it counts by its whole seconds.
    return FigureRules::CountedMs(FigureRules::DurationFromText(text));
}

void LaneModel::showAverage(int count)
{
    m_display.showAverage(m_sumTotalTimeMs, count, targetNow());
}
