#include "statistics.h"

#include "dayparts.h"
#include "shifts.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <thread>
#include <unordered_map>

namespace Statistics {

QString MeasureName(Measure measure)
{
    switch (measure) {
    case Measure::Time1:
        return QStringLiteral("Zeit 1");
    case Measure::Time2:
        return QStringLiteral("Zeit 2");
    case Measure::Total:
        break;
    }
    return QStringLiteral("Gesamtzeit");
}

double GroupFigures::shareWithinTarget() const
{
    return finishedCars == 0 ? 0.0 : double(withinTarget) / double(finishedCars);
}

double GroupFigures::shareWithinTarget(Measure measure) const
{
    const int cars = withTarget[size_t(measure)];
    return cars == 0 ? 0.0 : double(within[size_t(measure)]) / double(cars);
}

namespace {

using FigureRules::FiguresOfRange;

// The ways cars are grouped: every car in the whole, and each car with a clock time or a day in
// one group of each of the others.
enum Family { Whole, Hour, Daypart, Day, Shift, kFamilies };
constexpr int kNoGroup = -1;

// The groups of every car, their counts, and at the end their figures: one pass to place each
// car, then per family and measure the values laid out group after group (a counting sort), so
// that each group's ranks are selected within its own slice.
class Groups
{
public:
    Groups(const std::vector<CarTimes> &cars, const Dayparts &dayparts, const Shifts *shifts)
        : m_cars(cars)
    {
        m_sizes[Whole] = 1;
        m_sizes[Hour] = kHoursPerDay;
        m_sizes[Daypart] = dayparts.size();
        m_sizes[Shift] = shifts ? shifts->size() : 0;
        for (auto &keys : m_keys) {
            keys.resize(cars.size());
        }
        std::unordered_map<qint64, int> dayIndex;
        qint64 lastJulian = 0;
        int lastIndex = kNoGroup;
        for (size_t i = 0; i < cars.size(); ++i) {
            const CarTimes &car = cars[i];
            if (!car.finished() && !car.isLeftOut()) {
                // Not served (still in the lane, or left in it when the program ended): it counts
                // in no group and no measure, not even the Zeit 1 it has. A car left out is
                // counted in its groups, apart, by its reason.
                for (auto &keys : m_keys) {
                    keys[i] = kNoGroup;
                }
                continue;
            }
            m_keys[Whole][i] = 0;
            const int hour = FigureRules::HourOfOrder(car.secondOfDay);
            const bool clock = hour >= 0;
            m_keys[Hour][i] = clock ? hour : kNoGroup;
            m_keys[Daypart][i] = clock ? dayparts.indexAt(car.secondOfDay / 60) : kNoGroup;
            m_keys[Shift][i] = clock && shifts ? shifts->indexAt(car.secondOfDay / 60) : kNoGroup;
            int day = kNoGroup;
            if (car.day.isValid()) {
                // Cars come day after day: the last day's group is nearly always the one.
                const qint64 julian = car.day.toJulianDay();
                if (lastIndex == kNoGroup || julian != lastJulian) {
                    const auto [at, added] = dayIndex.emplace(julian, int(m_days.size()));
                    if (added) {
                        m_days.push_back(julian);
                    }
                    lastJulian = julian;
                    lastIndex = at->second;
                }
                day = lastIndex;
            }
            m_keys[Day][i] = day;
        }
        m_sizes[Day] = int(m_days.size());
        for (int f = 0; f < kFamilies; ++f) {
            m_figures[size_t(f)].resize(size_t(m_sizes[f]));
        }
        countCars();
    }

    // The figures of every group of every family. The families are independent of each other:
    // for many cars half of them are worked out on a second thread, which halves the wait
    // where the machine has a core to spare.
    void finish()
    {
        constexpr size_t kCarsWorthAThread = 20000;
        if (m_cars.size() < kCarsWorthAThread) {
            finish(Whole, kFamilies);
            return;
        }
        std::thread half([this] { finish(Whole, Daypart); });
        finish(Daypart, kFamilies);
        half.join();
    }

    const std::vector<GroupFigures> &figures(Family family) const
    {
        return m_figures[size_t(family)];
    }
    // The days' julian numbers in the order of their groups.
    const std::vector<qint64> &days() const { return m_days; }

private:
    // The figures of the families [first, end).
    void finish(Family first, Family end)
    {
        std::vector<qint64> values;
        std::vector<size_t> starts;
        for (int f = first; f < end; ++f) {
            for (Measure m : kMeasures) {
                layOut(Family(f), m, values, starts);
                for (size_t g = 0; g < m_figures[size_t(f)].size(); ++g) {
                    m_figures[size_t(f)][g].durations[size_t(m)]
                        = FiguresOfRange(values.data() + starts[g], values.data() + starts[g + 1]);
                }
            }
        }
    }

    // The finished cars of each group, and how many values of each measure it has.
    void countCars()
    {
        for (int f = 0; f < kFamilies; ++f) {
            for (std::vector<size_t> &counts : m_counts[size_t(f)]) {
                counts.assign(size_t(m_sizes[f]), 0);
            }
        }
        for (size_t i = 0; i < m_cars.size(); ++i) {
            const CarTimes &car = m_cars[i];
            const bool within = car.finished() && WithinTarget(car.totalMs, car.targetMs);
            for (int f = 0; f < kFamilies; ++f) {
                const int g = m_keys[size_t(f)][i];
                if (g == kNoGroup) {
                    continue;
                }
                if (car.isLeftOut()) {
                    m_figures[size_t(f)][size_t(g)].leftOut.add(car.leftOutReason());
                    continue;
                }
                for (Measure m : kMeasures) {
                    if (DurationOf(car, m) != CarTimes::kNotMeasured) {
                        ++m_counts[size_t(f)][size_t(m)][size_t(g)];
                    }
                }
                if (car.finished()) {
                    GroupFigures &figures = m_figures[size_t(f)][size_t(g)];
                    ++figures.finishedCars;
                    figures.withinTarget += within ? 1 : 0;
                    for (Measure m : kMeasures) {
                        const qint64 target = m == Measure::Total ? car.targetMs : TargetOf(car, m);
                        const qint64 value = DurationOf(car, m);
                        // Gesamtzeit is always measured against the "Bedienungszeit".
                        if ((m == Measure::Total || FigureRules::HasTarget(target))
                            && value != CarTimes::kNotMeasured) {
                            ++figures.withTarget[size_t(m)];
                            figures.within[size_t(m)] += WithinTarget(value, target) ? 1 : 0;
                        }
                    }
                }
            }
        }
    }

    // The measured values of the family's groups, group after group; group g's are
    // values[starts[g]] to values[starts[g + 1]].
    void layOut(Family family, Measure measure, std::vector<qint64> &values,
        std::vector<size_t> &starts) const
    {
        const std::vector<size_t> &counts = m_counts[size_t(family)][size_t(measure)];
        starts.assign(counts.size() + 1, 0);
        for (size_t g = 0; g < counts.size(); ++g) {
            starts[g + 1] = starts[g] + counts[g];
        }
        values.resize(starts.back());
        std::vector<size_t> next(starts.begin(), starts.end() - 1);
        const std::vector<int> &keys = m_keys[size_t(family)];
        for (size_t i = 0; i < m_cars.size(); ++i) {
            const qint64 v = DurationOf(m_cars[i], measure);
            if (keys[i] != kNoGroup && v != CarTimes::kNotMeasured && !m_cars[i].isLeftOut()) {
                values[next[size_t(keys[i])]++] = v;
            }
        }
    }

    const std::vector<CarTimes> &m_cars;
    std::array<int, kFamilies> m_sizes {};
    std::array<std::vector<int>, kFamilies> m_keys;
    std::array<std::vector<GroupFigures>, kFamilies> m_figures;
    // Per family and measure, the values of each group.
    std::array<std::array<std::vector<size_t>, 3>, kFamilies> m_counts;
    std::vector<qint64> m_days;
};

} // namespace

std::vector<HistogramBin> TotalTimeHistogram(
    const std::vector<CarTimes> &cars, qint64 binMs, int maxBins)
{
    if (binMs <= 0 || maxBins <= 0) {
        return {};
    }
    // Counted into every bin there may be, then cut after the longest car's: the same as
    // clamping to that bin, since no shorter car reaches beyond it.
    std::vector<HistogramBin> out(static_cast<size_t>(maxBins));
    qint64 longest = -1;
    for (const CarTimes &car : cars) {
        if (!car.finished() || car.isLeftOut()) {
            continue;
        }
        longest = std::max(longest, car.totalMs);
        HistogramBin &bin
            = out[size_t(std::clamp<qint64>(car.totalMs / binMs, 0, maxBins - 1))];
        if (WithinTarget(car.totalMs, car.targetMs)) {
            ++bin.within;
        } else {
            ++bin.over;
        }
    }
    if (longest < 0) {
        return {};
    }
    out.resize(size_t(std::min<qint64>(maxBins, longest / binMs + 1)));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].fromMs = qint64(i) * binMs;
        out[i].toMs = qint64(i + 1) * binMs;
    }
    return out;
}

Summary Summarize(const std::vector<CarTimes> &cars, const Dayparts &dayparts, qint64 targetMs)
{
    return Summarize(cars, dayparts, nullptr, targetMs);
}

Summary Summarize(const std::vector<CarTimes> &cars, const Dayparts &dayparts, const Shifts *shifts,
    qint64 targetMs)
{
    Groups groups(cars, dayparts, shifts);
    groups.finish();
    Summary s;
    s.targetMs = targetMs;
    s.overall = groups.figures(Whole).front();
    std::copy_n(groups.figures(Hour).begin(), kHoursPerDay, s.hours.begin());
    s.dayparts = groups.figures(Daypart);
    s.shifts = groups.figures(Shift);
    const std::vector<qint64> &days = groups.days();
    std::vector<size_t> byDay(days.size());
    for (size_t i = 0; i < byDay.size(); ++i) {
        byDay[i] = i;
    }
    std::sort(byDay.begin(), byDay.end(), [&days](size_t a, size_t b) { return days[a] < days[b]; });
    s.days.reserve(days.size());
    for (size_t g : byDay) {
        s.days.push_back({ QDate::fromJulianDay(days[g]), groups.figures(Day)[g] });
    }
    s.histogram = TotalTimeHistogram(cars, kHistogramBinMs, kHistogramBins);
    return s;
}

std::vector<DaySummary> SummarizeByDay(
    const std::vector<CarTimes> &cars, const Dayparts &dayparts, qint64 targetMs)
{
    // An invalid date sorts before every valid one.
    std::map<QDate, std::vector<CarTimes>> byDay;
    for (const CarTimes &car : cars) {
        byDay[car.day].push_back(car);
    }
    std::vector<DaySummary> days;
    if (byDay.size() < 2) {
        return days;
    }
    for (const auto &[day, ofDay] : byDay) {
        days.push_back({ day, Summarize(ofDay, dayparts, targetMs) });
    }
    return days;
}

std::vector<ShiftFigures> RankShifts(const std::vector<CarTimes> &cars, const Shifts &shifts,
    int dayStartMinute, const QDate &first, const QDate &last, const QDateTime &now)
{
    std::map<std::pair<qint64, int>, std::vector<CarTimes>> byShift;
    std::map<std::pair<qint64, int>, QDate> startedOn;
    for (const CarTimes &car : cars) {
        const FigureRules::ShiftKey key = shifts.of(car, dayStartMinute);
        if (key.index < 0 || key.day < first || key.day > last) {
            continue;
        }
        const std::pair<qint64, int> at { key.day.toJulianDay(), key.index };
        byShift[at].push_back(car);
        startedOn[at] = key.startedOn;
    }
    static const Dayparts kAnyDayparts = Dayparts::Defaults();
    std::vector<ShiftFigures> ranked;
    for (const auto &[at, ofShift] : byShift) {
        const int index = at.second;
        const QDateTime began(startedOn[at],
            QTime(shifts.starts()[size_t(index)] / 60, shifts.starts()[size_t(index)] % 60));
        // A shift still running is judged when it has ended, by the next report.
        if (began.addSecs(qint64(shifts.lengthMinutes(index)) * 60) > now) {
            continue;
        }
        const GroupFigures figures = Summarize(ofShift, kAnyDayparts, 0).overall;
        if (figures.finishedCars > 0) {
            ranked.push_back({ QDate::fromJulianDay(at.first), index, figures });
        }
    }
    // The higher share within the goal first; of two alike, the one with the shorter mean. The
    // shares are compared as fractions, so that 2 of 3 and 4 of 6 tie.
    std::stable_sort(
        ranked.begin(), ranked.end(), [](const ShiftFigures &a, const ShiftFigures &b) {
            const qint64 left = qint64(a.figures.withinTarget) * b.figures.finishedCars;
            const qint64 right = qint64(b.figures.withinTarget) * a.figures.finishedCars;
            if (left != right) {
                return left > right;
            }
            return a.figures.of(Measure::Total).meanMs < b.figures.of(Measure::Total).meanMs;
        });
    return ranked;
}

HourRange HoursWithCars(const std::array<GroupFigures, kHoursPerDay> &hours)
{
    HourRange range { kHoursPerDay, -1 };
    for (int h = 0; h < kHoursPerDay; ++h) {
        if (hours[size_t(h)].finishedCars > 0 || hours[size_t(h)].leftOut.total() > 0) {
            range.first = std::min(range.first, h);
            range.last = h;
        }
    }
    return range.last < 0 ? HourRange {} : range;
}

QString ShareText(double share)
{
    return QString::number(share * 100.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))
        + QStringLiteral(" %");
}

QString LeftOutReasonText(FigureRules::LeftOutReason reason)
{
    switch (reason) {
    case FigureRules::LeftOutReason::Implausible:
        return QStringLiteral("unplausibel");
    case FigureRules::LeftOutReason::DrivenOff:
        return QStringLiteral("ohne Bedienung");
    case FigureRules::LeftOutReason::PulledForward:
        return QStringLiteral("vorgezogen");
    case FigureRules::LeftOutReason::Removed:
        return QStringLiteral("entfernt");
    }
    return QString();
}

QString LeftOutText(const FigureRules::LeftOutCounts &counts)
{
    QStringList parts;
    for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
        const auto reason = FigureRules::LeftOutReason(r);
        if (counts.of(reason) > 0) {
            parts << QStringLiteral("%1 %2").arg(counts.of(reason)).arg(LeftOutReasonText(reason));
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString ConspicuousText()
{
    return QStringLiteral("auffällig");
}

QString RemovalReasonText(RemovalReason reason)
{
    switch (reason) {
    case RemovalReason::Mismeasured:
        return QStringLiteral("Fehlmessung");
    case RemovalReason::TestVehicle:
        return QStringLiteral("Testfahrzeug");
    case RemovalReason::Duplicate:
        return QStringLiteral("doppelt erfasst");
    case RemovalReason::Other:
        return QStringLiteral("Sonstiges");
    case RemovalReason::None:
        break;
    }
    return QString();
}

} // namespace Statistics
