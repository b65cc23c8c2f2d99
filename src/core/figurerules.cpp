#include "figurerules.h"

#include <algorithm>
#include <vector>
#include <tuple>

namespace FigureRules {

bool CountsInFigures(CarState state, qint64 totalMs, bool deleted)
{
    if (deleted || totalMs == CarRecord::kNotMeasured) {
        return false;
    }
    switch (state) {
    case CarState::Served:
    case CarState::Loaded:
    case CarState::Imported:
        return true;
    case CarState::InLane:
    case CarState::Implausible:
    case CarState::DrivenOff:
    case CarState::PulledForward:
        break;
    }
    return false;
}

std::optional<LeftOutReason> LeftOutReasonOf(CarState state, bool deleted, RemovalReason removal)
{
    if (deleted) {
        if (removal == RemovalReason::None) {
            return std::nullopt;
        }
        return LeftOutReason::Removed;
    }
    switch (state) {
    case CarState::Implausible:
        return LeftOutReason::Implausible;
    case CarState::DrivenOff:
        return LeftOutReason::DrivenOff;
    case CarState::PulledForward:
        return LeftOutReason::PulledForward;
    case CarState::InLane:
    case CarState::Served:
    case CarState::Loaded:
    case CarState::Imported:
        break;
    }
    return std::nullopt;
}

void LeftOutCounts::add(LeftOutReason reason)
{
    ++byReason[size_t(reason)];
}

int LeftOutCounts::total() const
{
    int n = 0;
    for (int c : byReason) {
        n += c;
    }
    return n;
}

bool LeftOutCounts::isConspicuous(int countedCars, double shareLimit) const
{
    const int left = total();
    return left > 0 && double(left) > shareLimit * double(left + countedCars);
}

double LeftOutCounts::share(qint64 countedCars) const
{
    const qint64 all = total() + countedCars;
    return all > 0 ? double(total()) / double(all) : 0.0;
}

bool RanksAhead(const RankKey &a, const RankKey &b)
{
    return std::make_tuple(a.conspicuous, -a.withinTarget, a.meanMs)
        < std::make_tuple(b.conspicuous, -b.withinTarget, b.meanMs);
}

bool IsImplausible(qint64 totalMs, qint64 minimumTotalMs)
{
    return minimumTotalMs > 0 && totalMs != CarRecord::kNotMeasured
        && CountedMs(totalMs) < CountedMs(minimumTotalMs);
}

bool WithinTarget(qint64 durationMs, qint64 targetMs)
{
    return durationMs / 1000 <= targetMs / 1000;
}

QDate BusinessDay(const QDate &calendarDay, int secondOfDay, int dayStartMinute)
{
    if (!calendarDay.isValid() || secondOfDay < 0) {
        return QDate();
    }
    return secondOfDay < qBound(0, dayStartMinute, 24 * 60 - 1) * 60 ? calendarDay.addDays(-1)
                                                                      : calendarDay;
}

QDate BusinessDay(const QDateTime &localOrderedAt, int dayStartMinute)
{
    if (!localOrderedAt.isValid()) {
        return QDate();
    }
    return BusinessDay(localOrderedAt.date(),
        localOrderedAt.time().msecsSinceStartOfDay() / 1000, dayStartMinute);
}

int HourOfOrder(int secondOfDay)
{
    return secondOfDay >= 0 && secondOfDay < 24 * 3600 ? secondOfDay / 3600 : -1;
}

int PartAt(const std::vector<int> &starts, int minuteOfDay)
{
    int part = int(starts.size()) - 1;
    for (int i = 0; i < int(starts.size()) && starts[size_t(i)] <= minuteOfDay; ++i) {
        part = i;
    }
    return part;
}

ShiftKey ShiftAt(
    const std::vector<int> &starts, const QDate &businessDay, int secondOfDay, int dayStartMinute)
{
    if (starts.empty() || !businessDay.isValid() || secondOfDay < 0) {
        return {};
    }
    const int minute = (secondOfDay / 60) % (24 * 60);
    const int index = PartAt(starts, minute);
    const int start = starts[size_t(index)];
    // Back from the business day to the clock's day of the order, then to the day the shift began.
    const QDate orderedOn = minute < dayStartMinute ? businessDay.addDays(1) : businessDay;
    const QDate startedOn = minute >= start ? orderedOn : orderedOn.addDays(-1);
    return { BusinessDay(startedOn, start * 60, dayStartMinute), index, startedOn };
}

namespace {

const DaypartTargets *daypartAt(const FigureSettings &settings, int minuteOfDay)
{
    if (settings.dayparts.empty() || minuteOfDay < 0) {
        return nullptr;
    }
    std::vector<int> starts;
    starts.reserve(settings.dayparts.size());
    for (const DaypartTargets &part : settings.dayparts) {
        starts.push_back(part.startMinute);
    }
    return &settings.dayparts[size_t(PartAt(starts, minuteOfDay))];
}

} // namespace

Targets TargetsAt(const FigureSettings &settings, qint64 limitMs, int minuteOfDay)
{
    Targets t { limitMs, settings.time1TargetMs, settings.time2TargetMs };
    if (const DaypartTargets *part = daypartAt(settings, minuteOfDay)) {
        t.totalMs = part->targetMs > 0 ? part->targetMs : t.totalMs;
        t.time1Ms = part->time1TargetMs > 0 ? part->time1TargetMs : t.time1Ms;
        t.time2Ms = part->time2TargetMs > 0 ? part->time2TargetMs : t.time2Ms;
    }
    return t;
}

qint64 OwnTargetAt(const FigureSettings &settings, int minuteOfDay)
{
    const DaypartTargets *part = daypartAt(settings, minuteOfDay);
    return part ? qMax<qint64>(0, part->targetMs) : 0;
}

int MinuteOfDay(qint64 epochMs)
{
    if (epochMs == CarValues::kNoMoment) {
        return -1;
    }
    // The local time of a moment costs a time-zone lookup; a protocol's rows come in the order of
    // their moments, so the quarter hour of the last one is kept. Offsets from UTC and their
    // changes fall on whole quarter hours, so within one the local minute moves with the moment.
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    thread_local qint64 quarterStart = CarValues::kNoMoment;
    thread_local int quarterMinute = 0;
    const qint64 start = epochMs - ((epochMs % kQuarterMs) + kQuarterMs) % kQuarterMs;
    if (start != quarterStart) {
        quarterStart = start;
        quarterMinute
            = QDateTime::fromMSecsSinceEpoch(start).time().msecsSinceStartOfDay() / 60000;
    }
    return quarterMinute + int((epochMs - start) / 60000);
}

namespace {

// Up to maxDigits digits at pos; -1 when there are none or more follow.
qint64 readDigits(const QString &text, qsizetype &pos, int minDigits, int maxDigits)
{
    qint64 value = 0;
    int digits = 0;
    while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
        if (digits == maxDigits) {
            return -1;
        }
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits < minDigits ? -1 : value;
}

} // namespace

qint64 DurationFromText(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos).isSpace()) {
        ++pos;
    }
    // Up to 6 digits of minutes (about 694 days), the most the lane can ever measure.
    qint64 fields[3] = {};
    int count = 0;
    while (count < 3) {
        const qint64 value = readDigits(text, pos, count == 0 ? 1 : 2, count == 0 ? 6 : 2);
        if (value < 0) {
            return CarRecord::kNotMeasured;
        }
        fields[count++] = value;
        if (pos >= text.size() || text.at(pos) != QLatin1Char(':')) {
            break;
        }
        ++pos;
    }
    while (pos < text.size() && text.at(pos).isSpace()) {
        ++pos;
    }
    if (pos != text.size() || count < 2) {
        return CarRecord::kNotMeasured;
    }
    if (count == 2) {
        return fields[1] > 59 ? CarRecord::kNotMeasured : (fields[0] * 60 + fields[1]) * 1000;
    }
    if (fields[1] > 59 || fields[2] > 59) {
        return CarRecord::kNotMeasured;
    }
    return ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1000;
}

FigureRanks RanksOf(qint64 count)
{
    FigureRanks r;
    if (count <= 0) {
        return r;
    }
    r.lowerMiddle = (count - 1) / 2;
    r.upperMiddle = count / 2;
    r.p90 = (9 * count + 9) / 10 - 1;
    return r;
}

DurationFigures FiguresOfRange(qint64 *first, qint64 *last)
{
    DurationFigures f;
    const size_t n = size_t(last - first);
    f.count = int(n);
    if (n == 0) {
        return f;
    }
    qint64 sum = 0;
    qint64 shortest = *first;
    qint64 longest = *first;
    bool wholeSeconds = true;
    for (const qint64 *v = first; v != last; ++v) {
        sum += *v;
        shortest = std::min(shortest, *v);
        longest = std::max(longest, *v);
        wholeSeconds = wholeSeconds && *v % 1000 == 0;
    }
    f.meanMs = sum / f.count;
    const FigureRanks ranks = RanksOf(qint64(n));
    // Durations count by whole seconds, and a year's half a million of them take a few thousand
    // distinct values: counted per second, the ranks are found in one pass with no reordering,
    // where each selection below moves the values about several times.
    constexpr size_t kCountedFrom = 256;
    const quint64 seconds = (quint64(longest) - quint64(shortest)) / 1000 + 1;
    if (n >= kCountedFrom && wholeSeconds && seconds <= 2 * n) {
        std::vector<quint32> cars(size_t(seconds), 0);
        for (const qint64 *v = first; v != last; ++v) {
            ++cars[size_t((*v - shortest) / 1000)];
        }
        // The value at each rank asked for, in ascending order of the ranks.
        const qint64 lowerIndex = n % 2 == 1 ? ranks.upperMiddle : ranks.upperMiddle - 1;
        const qint64 wanted[] = { lowerIndex, ranks.upperMiddle, ranks.p90 };
        qint64 found[3] = {};
        size_t next = 0;
        qint64 before = 0;
        for (size_t s = 0; s < cars.size() && next < 3; ++s) {
            before += cars[s];
            while (next < 3 && wanted[next] < before) {
                found[next++] = shortest + qint64(s) * 1000;
            }
        }
        f.medianMs = (found[0] + found[1]) / 2;
        f.p90Ms = found[2];
        f.longestMs = longest;
        return f;
    }
    // Selection instead of a full sort: a year of cars needs three ranks, not an order. Each
    // selection leaves the smaller values before its rank, so the next one looks only there.
    const size_t p90Index = size_t(ranks.p90);
    std::nth_element(first, first + p90Index, last);
    f.p90Ms = first[p90Index];
    f.longestMs = *std::max_element(first + p90Index, last);
    const size_t upperIndex = size_t(ranks.upperMiddle);
    if (upperIndex < p90Index) {
        std::nth_element(first, first + upperIndex, first + p90Index);
    }
    const qint64 upperMiddle = first[upperIndex];
    if (n % 2 == 1) {
        f.medianMs = upperMiddle;
    } else {
        // After the selection every value below n/2 is not greater than the upper middle one.
        const qint64 lowerMiddle = *std::max_element(first, first + upperIndex);
        f.medianMs = (lowerMiddle + upperMiddle) / 2;
    }
    return f;
}

DurationFigures FiguresOfDurations(std::vector<qint64> &values)
{
    values.erase(std::remove(values.begin(), values.end(), CarRecord::kNotMeasured), values.end());
    return FiguresOfRange(values.data(), values.data() + values.size());
}

DurationFigures FiguresOfCounted(std::vector<CountedDuration> &durations)
{
    durations.erase(std::remove_if(durations.begin(), durations.end(),
                        [](const CountedDuration &d) {
                            return d.ms == CarRecord::kNotMeasured || d.cars <= 0;
                        }),
        durations.end());
    std::sort(durations.begin(), durations.end(),
        [](const CountedDuration &a, const CountedDuration &b) { return a.ms < b.ms; });
    DurationFigures f;
    qint64 count = 0;
    qint64 sum = 0;
    for (const CountedDuration &d : durations) {
        count += d.cars;
        sum += d.ms * d.cars;
    }
    if (count == 0) {
        return f;
    }
    f.count = int(count);
    f.meanMs = sum / count;
    // The value at a 0-based rank; the ranks asked for come in ascending order.
    size_t at = 0;
    qint64 before = durations.front().cars;
    const auto valueAt = [&](qint64 rank) {
        while (rank >= before) {
            before += durations[++at].cars;
        }
        return durations[at].ms;
    };
    const FigureRanks ranks = RanksOf(count);
    const qint64 lowerMiddle = valueAt(ranks.lowerMiddle);
    f.medianMs = (lowerMiddle + valueAt(ranks.upperMiddle)) / 2;
    f.p90Ms = valueAt(ranks.p90);
    f.longestMs = durations.back().ms;
    return f;
}

} // namespace FigureRules
