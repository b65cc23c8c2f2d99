#pragma once

#include "carrecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The rules behind every figure a manager reads: which cars count, when one is within its target,
// the day and hour it belongs to, and the mean, median and 90th percentile. The main window, the
// pages, the workbook, the statistics, the archive and the chain all ask these, so the same cars
// read the same wherever they are shown. The history and the central database hold the same
// rules in SQL (see their kCountsInFigures and kWithinTarget), tested against the same cases.
// The targets a part of the day sets for itself (the dayparts of the statistics, "Frühstück"
// often a longer one); 0: the site's target is in force for that measure.
struct DaypartTargets
{
    // Minutes after midnight; the part runs to the next part's start, the last over midnight.
    int startMinute = 0;
    // Gesamtzeit's, in place of the "Bedienungszeit".
    qint64 targetMs = 0;
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;

    bool operator==(const DaypartTargets &o) const
    {
        return startMinute == o.startMinute && targetMs == o.targetMs
            && time1TargetMs == o.time1TargetMs && time2TargetMs == o.time2TargetMs;
    }
};

// What the figures are measured against, as the site sets it.
struct FigureSettings
{
    // Where a business day begins, in minutes after midnight (0 to 1439): "Geschäftstag beginnt
    // um".
    int dayStartMinute = 0;
    // The targets of Zeit 1 and Zeit 2; 0 means the segment has none and no share within is shown
    // for it. Gesamtzeit's target is the "Bedienungszeit".
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;
    // A car whose Gesamtzeit is shorter (by its whole seconds) is implausible; 0: the rule is off.
    qint64 minimumTotalMs = 15000;
    // A day whose left-out cars exceed this share of its cars is "auffällig".
    double conspicuousShare = 0.05;
    // Every daypart in the order of their starts, when one of them sets a target of its own;
    // empty when none does (the site's targets hold all day).
    std::vector<DaypartTargets> dayparts;

    bool operator==(const FigureSettings &o) const
    {
        return dayStartMinute == o.dayStartMinute && time1TargetMs == o.time1TargetMs
            && time2TargetMs == o.time2TargetMs && minimumTotalMs == o.minimumTotalMs
            && conspicuousShare == o.conspicuousShare && dayparts == o.dayparts;
    }
};

namespace FigureRules {

// A car counts once it was served: its total was measured, it was not deleted, and it is a car
// that went through the lane (timed here, or read from a file). A car that was still in the lane
// when the program ended keeps its partial row and counts nowhere, in no measure.
bool CountsInFigures(CarState state, qint64 totalMs, bool deleted);
// A car served in totalMs is too quick to be one (see FigureSettings::minimumTotalMs).
bool IsImplausible(qint64 totalMs, qint64 minimumTotalMs);
inline bool CountsInFigures(const CarRecord &car)
{
    return CountsInFigures(car.state, car.totalMs, car.deleted);
}

// Why a car that went through the lane counts in no figure, where the figures say so. Stored as
// its number in the history's figure queries: never renumber.
enum class LeftOutReason : int {
    // "unplausibel": gone sooner than any car is served.
    Implausible = 0,
    // "ohne Bedienung": drove off before the window.
    DrivenOff = 1,
    // "vorgezogen": sent on from the window before it was served.
    PulledForward = 2,
    // "entfernt": the user removed it with a reason.
    Removed = 3,
};
constexpr int kLeftOutReasons = 4;
// Nothing for a car that counts, is still in the lane, or was deleted with no reason given (a
// blank row cleared, a protocol replaced: no car the user took out).
std::optional<LeftOutReason> LeftOutReasonOf(
    CarState state, bool deleted, RemovalReason removal);
inline std::optional<LeftOutReason> LeftOutReasonOf(const CarRecord &car)
{
    return LeftOutReasonOf(car.state, car.deleted, car.removalReason);
}

// The cars a figure leaves out, by reason.
struct LeftOutCounts
{
    std::array<int, kLeftOutReasons> byReason {};

    void add(LeftOutReason reason);
    int of(LeftOutReason reason) const { return byReason[size_t(reason)]; }
    int total() const;
    // More than shareLimit of the cars (counted and left out) are left out: the figure rests on
    // too few of them ("auffällig").
    bool isConspicuous(int countedCars, double shareLimit) const;
    // The share of all cars (counted and left out) that are left out; 0 without any car.
    double share(qint64 countedCars) const;
    LeftOutCounts &operator+=(const LeftOutCounts &o)
    {
        for (size_t i = 0; i < byReason.size(); ++i) {
            byReason[i] += o.byReason[i];
        }
        return *this;
    }
    bool operator==(const LeftOutCounts &o) const { return byReason == o.byReason; }
};

// What a ranking compares of a group of cars: a site of the chain, a day, a daypart.
struct RankKey
{
    // Too many of its cars were left out (LeftOutCounts::isConspicuous).
    bool conspicuous = false;
    // The share of its counted cars within their target, 0 to 1.
    double withinTarget = 0;
    double meanMs = 0;
};
// The order of every ranking: a conspicuous group after every other one, since its figures rest
// on too few of its cars; then the higher share within the target; then the shorter mean. Groups
// equal in all three rank neither way: a stable sort keeps the order they were given in (sites by
// name, days by date).
bool RanksAhead(const RankKey &a, const RankKey &b);

// The red rows' rule in numbers: within when the whole seconds of the duration (truncated, as
// the protocol shows them) do not exceed those of the target. 2:30.9 against 2:30 is within, as
// its row, which reads 2:30, is not red. A target of 0 or less means the measure has none.
bool WithinTarget(qint64 durationMs, qint64 targetMs);
inline bool HasTarget(qint64 targetMs) { return targetMs > 0; }

// What a duration counts for in a figure: its whole seconds, as its row shows it, so that the
// mean of a printed protocol is the mean of the times printed on it and the live average, the
// statistics and the chain agree to the second. Truncated toward zero; kNotMeasured stays so.
inline qint64 CountedMs(qint64 durationMs)
{
    return durationMs == CarRecord::kNotMeasured ? durationMs : durationMs / 1000 * 1000;
}

// The business day a car belongs to: the day of its order, where a day begins at
// dayStartMinute minutes after midnight (sites open past midnight set 3:00, say, and their
// cars of 1:30 still belong to the evening before). Invalid for an invalid moment.
QDate BusinessDay(const QDateTime &localOrderedAt, int dayStartMinute);
// The same from the order's day and its second of that day.
QDate BusinessDay(const QDate &calendarDay, int secondOfDay, int dayStartMinute);
// The hour of the clock at which the car ordered (0 to 23), or -1 without a clock time. Hours and
// dayparts go by the clock, not by the business day: a car of 1:30 is in "01–02 Uhr".
int HourOfOrder(int secondOfDay);

// The part of the day that holds minuteOfDay, among parts that begin at `starts` (ascending): the
// last one that has begun; before the first start the last part, which runs over midnight. -1
// without parts.
int PartAt(const std::vector<int> &starts, int minuteOfDay);

// The shift a car belongs to: the one in force at its order, among shifts that begin at `starts`
// (minutes after midnight, ascending; the last runs over midnight to the first), and the business
// day on which that shift began. A night shift of 22:00 to 6:00 keeps its cars of 1:30 on the day
// it began, whichever business day they belong to; so it does across the business day's start.
struct ShiftKey
{
    // Invalid when the car has no clock time or there are no shifts.
    QDate day;
    int index = -1;
    // The calendar day whose clock the shift began on (day, or the day after where a shift begins
    // before the business day does).
    QDate startedOn;
    bool operator==(const ShiftKey &o) const
    {
        return day == o.day && index == o.index && startedOn == o.startedOn;
    }
};
ShiftKey ShiftAt(
    const std::vector<int> &starts, const QDate &businessDay, int secondOfDay, int dayStartMinute);

// The targets a car is measured against, taken at its order.
struct Targets
{
    qint64 totalMs = 0;
    qint64 time1Ms = 0;
    qint64 time2Ms = 0;
};
// The targets in force at minuteOfDay (of the local clock): the daypart's own where it sets one,
// the site's otherwise, limitMs (the "Bedienungszeit") for Gesamtzeit.
Targets TargetsAt(const FigureSettings &settings, qint64 limitMs, int minuteOfDay);
// The Gesamtzeit target the daypart of minuteOfDay sets for itself; 0 when it sets none.
qint64 OwnTargetAt(const FigureSettings &settings, int minuteOfDay);
// The minute of the local clock of a moment in ms since the epoch; -1 for CarValues::kNoMoment.
int MinuteOfDay(qint64 epochMs);

// A duration as the protocol or a file writes it, in milliseconds: "m:ss" with any number of
// minutes ("61:05"), and "h:mm:ss" as other programs write an hour or more ("1:01:05"). Blanks
// around it are allowed. kNotMeasured for anything else, blank included.
qint64 DurationFromText(const QString &text);

// Where the median and the 90th percentile are read among count durations in ascending order
// (0-based): the median is the mean of the two middle ones (the same one when count is odd), the
// 90th percentile the nearest rank, ceil(0.9 * count). Every place that ranks cars (the history's
// figures here, the chain's from its histograms) reads these ranks.
struct FigureRanks
{
    qint64 lowerMiddle = 0;
    qint64 upperMiddle = 0;
    qint64 p90 = 0;
};
FigureRanks RanksOf(qint64 count);

// One duration over the cars it was measured for. All zero when count is 0.
struct DurationFigures
{
    int count = 0;
    // Sum / count, truncated toward zero.
    qint64 meanMs = 0;
    // The middle value; with an even count the mean of the two middle values, truncated.
    qint64 medianMs = 0;
    // Nearest rank: the value at rank ceil(0.9 * count) of the durations in ascending order.
    qint64 p90Ms = 0;
    qint64 longestMs = 0;
};
// The figures of the values in [first, last); reorders them.
DurationFigures FiguresOfRange(qint64 *first, qint64 *last);
// The figures of plain values; kNotMeasured values are left out. Reorders the values.
DurationFigures FiguresOfDurations(std::vector<qint64> &durations);
// The same figures of values given once each with how many cars had it (a protocol of a year
// repeats a few hundred totals): the same ranks, without a value per car. Reorders them.
struct CountedDuration
{
    qint64 ms = 0;
    qint64 cars = 0;
};
DurationFigures FiguresOfCounted(std::vector<CountedDuration> &durations);

} // namespace FigureRules
