#include "statistics.h"

#include "dayparts.h"

#include <algorithm>
#include <map>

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

qint64 DurationOf(const CarRecord &car, Measure measure)
{
    switch (measure) {
    case Measure::Time1:
        return car.time1Ms;
    case Measure::Time2:
        return car.time2Ms;
    case Measure::Total:
        break;
    }
    return car.totalMs;
}

double GroupFigures::shareWithinTarget() const
{
    return finishedCars == 0 ? 0.0 : double(withinTarget) / double(finishedCars);
}

bool WithinTarget(qint64 totalMs, qint64 targetMs)
{
    return totalMs / 1000 <= targetMs / 1000;
}

bool WithinTarget(const CarRecord &car)
{
    return car.finished() && WithinTarget(car.totalMs, car.targetMs);
}

DurationFigures FiguresOfDurations(std::vector<qint64> &values)
{
    values.erase(std::remove(values.begin(), values.end(), CarRecord::kNotMeasured), values.end());
    DurationFigures f;
    f.count = int(values.size());
    if (values.empty()) {
        return f;
    }
    qint64 sum = 0;
    for (qint64 v : values) {
        sum += v;
    }
    f.meanMs = sum / f.count;
    // Selection instead of a full sort: a year of cars needs three ranks, not an order.
    const auto rank = [&values](size_t index) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end());
        return values[index];
    };
    const size_t n = values.size();
    const size_t p90Index = (9 * n + 9) / 10 - 1; // ceil(0.9 n) as a 1-based rank
    f.p90Ms = rank(p90Index);
    f.longestMs = *std::max_element(values.begin() + std::ptrdiff_t(p90Index), values.end());
    const qint64 upperMiddle = rank(n / 2);
    if (n % 2 == 1) {
        f.medianMs = upperMiddle;
    } else {
        // After the selection every value below n/2 is not greater than the upper middle one.
        const qint64 lowerMiddle
            = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(n / 2));
        f.medianMs = (lowerMiddle + upperMiddle) / 2;
    }
    return f;
}

namespace {

// Collects the cars of one group and computes its figures once all have been added.
class GroupBuilder
{
public:
    void add(const CarRecord &car)
    {
        for (Measure m : kMeasures) {
            const qint64 v = DurationOf(car, m);
            if (v != CarRecord::kNotMeasured) {
                m_values[size_t(m)].push_back(v);
            }
        }
        if (car.finished()) {
            ++m_figures.finishedCars;
            if (WithinTarget(car)) {
                ++m_figures.withinTarget;
            }
        }
    }

    GroupFigures finish()
    {
        for (Measure m : kMeasures) {
            m_figures.durations[size_t(m)] = FiguresOfDurations(m_values[size_t(m)]);
        }
        return m_figures;
    }

private:
    std::array<std::vector<qint64>, 3> m_values;
    GroupFigures m_figures;
};

} // namespace

GroupFigures FiguresOf(const std::vector<CarRecord> &cars)
{
    GroupBuilder group;
    for (const CarRecord &car : cars) {
        group.add(car);
    }
    return group.finish();
}

std::array<GroupFigures, kHoursPerDay> FiguresPerHour(const std::vector<CarRecord> &cars)
{
    std::array<GroupBuilder, kHoursPerDay> groups;
    for (const CarRecord &car : cars) {
        const int hour = car.orderedAt.time().hour();
        if (hour >= 0 && hour < kHoursPerDay) {
            groups[size_t(hour)].add(car);
        }
    }
    std::array<GroupFigures, kHoursPerDay> out;
    for (int h = 0; h < kHoursPerDay; ++h) {
        out[size_t(h)] = groups[size_t(h)].finish();
    }
    return out;
}

std::vector<GroupFigures> FiguresPerDaypart(
    const std::vector<CarRecord> &cars, const Dayparts &dayparts)
{
    std::vector<GroupBuilder> groups(size_t(dayparts.size()));
    for (const CarRecord &car : cars) {
        const QTime time = car.orderedAt.time();
        if (time.isValid()) {
            groups[size_t(dayparts.indexAt(time))].add(car);
        }
    }
    std::vector<GroupFigures> out;
    out.reserve(groups.size());
    for (GroupBuilder &g : groups) {
        out.push_back(g.finish());
    }
    return out;
}

QDate DayOf(const CarRecord &car)
{
    return car.day.isValid() ? car.day : car.orderedAt.date();
}

std::vector<DayFigures> FiguresPerDay(const std::vector<CarRecord> &cars)
{
    std::map<qint64, GroupBuilder> groups;
    for (const CarRecord &car : cars) {
        const QDate day = DayOf(car);
        if (day.isValid()) {
            groups[day.toJulianDay()].add(car);
        }
    }
    std::vector<DayFigures> out;
    out.reserve(groups.size());
    for (auto &[julian, group] : groups) {
        out.push_back({ QDate::fromJulianDay(julian), group.finish() });
    }
    return out;
}

std::vector<HistogramBin> TotalTimeHistogram(
    const std::vector<CarRecord> &cars, qint64 binMs, int maxBins)
{
    if (binMs <= 0 || maxBins <= 0) {
        return {};
    }
    qint64 longest = -1;
    for (const CarRecord &car : cars) {
        if (car.finished()) {
            longest = std::max(longest, car.totalMs);
        }
    }
    if (longest < 0) {
        return {};
    }
    const int bins = int(std::min<qint64>(maxBins, longest / binMs + 1));
    std::vector<HistogramBin> out(static_cast<size_t>(bins));
    for (int i = 0; i < bins; ++i) {
        out[size_t(i)].fromMs = i * binMs;
        out[size_t(i)].toMs = (i + 1) * binMs;
    }
    for (const CarRecord &car : cars) {
        if (!car.finished()) {
            continue;
        }
        const int bin = int(std::clamp<qint64>(car.totalMs / binMs, 0, bins - 1));
        if (WithinTarget(car)) {
            ++out[size_t(bin)].within;
        } else {
            ++out[size_t(bin)].over;
        }
    }
    return out;
}

Summary Summarize(const std::vector<CarRecord> &cars, const Dayparts &dayparts, qint64 targetMs)
{
    Summary s;
    s.targetMs = targetMs;
    s.overall = FiguresOf(cars);
    s.hours = FiguresPerHour(cars);
    s.dayparts = FiguresPerDaypart(cars, dayparts);
    s.days = FiguresPerDay(cars);
    s.histogram = TotalTimeHistogram(cars, kHistogramBinMs, kHistogramBins);
    return s;
}

HourRange HoursWithCars(const std::array<GroupFigures, kHoursPerDay> &hours)
{
    HourRange range { kHoursPerDay, -1 };
    for (int h = 0; h < kHoursPerDay; ++h) {
        if (hours[size_t(h)].finishedCars > 0) {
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

} // namespace Statistics
