#pragma once

#include "stats/cartimes.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

class Dayparts;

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

// One duration over the cars for which it was measured. Durations are in milliseconds; all zero
// when count is 0.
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

// A group of cars: its finished cars, how many of them were within their target, and the figures
// of each duration.
struct GroupFigures
{
    // Cars whose total time was measured.
    int finishedCars = 0;
    int withinTarget = 0;
    std::array<DurationFigures, 3> durations {};

    const DurationFigures &of(Measure measure) const { return durations[size_t(measure)]; }
    // withinTarget / finishedCars; 0 without finished cars.
    double shareWithinTarget() const;
};

// The rule of the protocol's red rows in numbers: a total is within its target when its whole
// seconds (truncated, as the protocol shows them) do not exceed the target's whole seconds. So a
// car at 2:30.9 against 2:30 is within, as its row, which reads 2:30, is not red.
bool WithinTarget(qint64 totalMs, qint64 targetMs);

// The figures of one duration over plain values; kNotMeasured values are left out. Reorders the
// values.
DurationFigures FiguresOfDurations(std::vector<qint64> &durations);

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
    // Days in ascending order, only days with cars (see CarTimes::day).
    std::vector<DayFigures> days;
    std::vector<HistogramBin> histogram;
};
// Bins of half a minute, up to ten minutes and over.
constexpr qint64 kHistogramBinMs = 30000;
constexpr int kHistogramBins = 21;
Summary Summarize(const std::vector<CarTimes> &cars, const Dayparts &dayparts, qint64 targetMs);

// The hours from the first to the last one with a car; an empty range (first > last) without.
struct HourRange
{
    int first = 0;
    int last = -1;
};
HourRange HoursWithCars(const std::array<GroupFigures, kHoursPerDay> &hours);

// A share as the reports write it: "66,7 %".
QString ShareText(double share);

} // namespace Statistics
