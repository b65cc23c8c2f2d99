/*
 * Does the clock arithmetic for spans that close into a ring: the last one ends where the first
 * starts.
 */
#include "dayspans.h"

namespace DaySpans {

QString ClockText(int minute)
{
    return QTime(minute / 60, minute % 60).toString(QStringLiteral("HH:mm"));
}

int MinuteOfDay(int minute)
{
    minute %= kMinutesPerDay;
    // The remainder keeps its sign, so -30 needs a day added to become 1410.
    return minute < 0 ? minute + kMinutesPerDay : minute;
}

int LengthMinutes(const std::vector<int> &starts, int index)
{
    const int count = int(starts.size());
    if (index < 0 || index >= count) {
        return 0;
    }
    const int next = starts[size_t((index + 1) % count)];
    // From 21:00 to 6:00 is 360 - 1260 = -900, wrapped to 540 minutes.
    const int length = MinuteOfDay(next - starts[size_t(index)]);
    return length == 0 ? kMinutesPerDay : length;
}

QString RangeText(const std::vector<int> &starts, int index)
{
    const int count = int(starts.size());
    if (index < 0 || index >= count) {
        return QString();
    }
    return ClockText(starts[size_t(index)]) + QChar(0x2013)
        + ClockText(starts[size_t((index + 1) % count)]);
}

} // namespace DaySpans
