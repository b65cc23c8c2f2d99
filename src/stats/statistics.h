#pragma once

#include "core/figurerules.h"
#include "stats/cartimes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

class Dayparts;
class Shifts;

// The figures a manager reads about a set of cars. Plain functions without state, so the window,
// the web pages and the workbook all show the same numbers.
namespace Statistics {

// The three durations of a car, in the order the protocol shows them.
enum class Measure { Time1, Time2, Total };
constexpr std::array<Measure, 3> kMeasures { Measure::Time1, Measure::Time2, Measure::Total };
// "Zeit 1", "Zeit 2", "Gesamtzeit".
QString MeasureName(Measure measure);
// The duration of the car, or CarTimes::kNotMeasured.
inline qint64 DurationOf(const CarTimes &car, Measure measure)
{
    constexpr qint64 CarTimes::*kFields[] { &CarTimes::time1Ms, &CarTimes::time2Ms,
        &CarTimes::totalMs };
    return car.*kFields[size_t(measure)];
}
// The car's target for the measure; 0 when it had none.
inline qint64 TargetOf(const CarTimes &car, Measure measure)
{
    constexpr qint64 CarTimes::*kFields[] { &CarTimes::time1TargetMs, &CarTimes::time2TargetMs,
        &CarTimes::targetMs };
    return car.*kFields[size_t(measure)];
}

// One duration over the cars it was measured for (see FigureRules).
using DurationFigures = FigureRules::DurationFigures;

// A group of cars: its finished cars, how many of them were within their target, and the figures
// of each duration.
struct GroupFigures
{
    // Cars whose total time was measured.
    int finishedCars = 0;
    // Of them, the cars whose total time was within its target.
    int withinTarget = 0;
    std::array<DurationFigures, 3> durations {};
    // Per measure: the cars that had a target for it, and how many of them were within it.
    // Gesamtzeit always has one; Zeit 1 and Zeit 2 only where the site sets one.
    std::array<int, 3> withTarget {};
    std::array<int, 3> within {};
    // The cars of the group that count in none of the above, by why.
    FigureRules::LeftOutCounts leftOut;

    const DurationFigures &of(Measure measure) const { return durations[size_t(measure)]; }
    // withinTarget / finishedCars; 0 without finished cars.
    double shareWithinTarget() const;
    // Whether a share within the target can be told for the measure: some car had a target.
    bool hasTarget(Measure measure) const { return withTarget[size_t(measure)] > 0; }
    // The measure's share within its target; 0 without any car that had one.
    double shareWithinTarget(Measure measure) const;
    // Too many of the group's cars were left out for its figures to be read as they stand.
    bool isConspicuous(double shareLimit) const
    {
        return leftOut.isConspicuous(finishedCars, shareLimit);
    }
};

using FigureRules::FiguresOfDurations;
using FigureRules::WithinTarget;

constexpr int kHoursPerDay = 24;

struct DayFigures
{
    QDate day;
    GroupFigures figures;
};

// Finished cars counted by total time in bins of binMs from 0, split by their target. The last
// bin also holds every longer car; a negative total counts in the first bin.
struct HistogramBin
{
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int within = 0;
    int over = 0;
};
std::vector<HistogramBin> TotalTimeHistogram(
    const std::vector<CarTimes> &cars, qint64 binMs, int maxBins);

// Everything the statistics window and the reports show about one set of cars. Each car's own
// target decides whether it was within; targetMs is the one shown.
struct Summary
{
    qint64 targetMs = 0;
    GroupFigures overall;
    // By the hour of the clock time at which the cars ordered.
    std::array<GroupFigures, kHoursPerDay> hours {};
    // One per daypart, in the order of the dayparts.
    std::vector<GroupFigures> dayparts;
    // One per shift, in the order of the shifts, by the shift in force at the car's order; none
    // where no shifts were given.
    std::vector<GroupFigures> shifts;
    // Days in ascending order, only days with cars (see CarTimes::day).
    std::vector<DayFigures> days;
    std::vector<HistogramBin> histogram;
};
// Bins of half a minute, up to ten minutes and over.
constexpr qint64 kHistogramBinMs = 30000;
constexpr int kHistogramBins = 21;
Summary Summarize(const std::vector<CarTimes> &cars, const Dayparts &dayparts, qint64 targetMs);
// The same, with the cars grouped by shift as well.
Summary Summarize(const std::vector<CarTimes> &cars, const Dayparts &dayparts, const Shifts *shifts,
    qint64 targetMs);

// One shift of one day (FigureRules::ShiftAt) and its cars' figures.
struct ShiftFigures
{
    QDate day;
    int index = 0;
    GroupFigures figures;
};
// The shifts that began on a business day in [first, last] and had ended by now, those with served
// cars only, best first: the higher share within the goal, of two alike the shorter mean. A
// night shift's cars after the last day's end are among `cars` where the caller read them.
std::vector<ShiftFigures> RankShifts(const std::vector<CarTimes> &cars, const Shifts &shifts,
    int dayStartMinute, const QDate &first, const QDate &last, const QDateTime &now);

// One business day's cars summarized, for a protocol that spans days.
struct DaySummary
{
    // Invalid for the cars that belong to no day (a file's rows).
    QDate day;
    Summary summary;
};
// The cars summarized day by day (see CarTimes::day), the cars of no day first, then the days in
// ascending order; nothing when they all share one day, as a protocol of one day does.
std::vector<DaySummary> SummarizeByDay(
    const std::vector<CarTimes> &cars, const Dayparts &dayparts, qint64 targetMs);

// The hours from the first to the last one with a car; an empty range (first > last) without.
struct HourRange
{
    int first = 0;
    int last = -1;
};
HourRange HoursWithCars(const std::array<GroupFigures, kHoursPerDay> &hours);

// A share as the reports write it: "66,7 %".
QString ShareText(double share);

// A reason as the figures name it: "unplausibel", "ohne Bedienung", "vorgezogen", "entfernt".
QString LeftOutReasonText(FigureRules::LeftOutReason reason);
// What was left out, as the reports say it: "2 unplausibel, 1 vorgezogen"; empty when nothing.
QString LeftOutText(const FigureRules::LeftOutCounts &counts);
// "auffällig", said of a day whose left-out cars exceed the share the site allows.
QString ConspicuousText();
// Why the user removed a car: "Fehlmessung", "Testfahrzeug", "doppelt erfasst", "Sonstiges";
// empty for None.
QString RemovalReasonText(RemovalReason reason);

} // namespace Statistics
