/*
 * Splits the day into named parts, tells which part a minute falls in, and keeps the parts with
 * their targets in the settings. Sets from outside come in through From, which swaps one that
 * forms no day for the defaults, so the private constructor works on ascending starts. It looks up
 * the part of each minute once, and indexAt then reads that table. Read and write share the
 * DaySpans templates and add the three targets to each stored entry.
 */
#include "dayparts.h"

#include "core/timebase.h"

#include "dayspans.h"

#include <algorithm>

namespace {
const QString kGroup = QStringLiteral("Dayparts");
namespace Keys {
constexpr char Target[] = "Target";
constexpr char Time1Target[] = "Time1Target";
constexpr char Time2Target[] = "Time2Target";
} // namespace Keys
} // namespace

Dayparts::Dayparts(std::vector<Part> parts)
    : m_parts(std::move(parts))
    , m_partOfMinute(DaySpans::kMinutesPerDay)
{
    const std::vector<int> starts = DaySpans::StartsOf(m_parts);
    for (int minute = 0; minute < DaySpans::kMinutesPerDay; ++minute) {
        // A set that passed the check has at most 24 parts, so its index fits an unsigned char.
        m_partOfMinute[size_t(minute)]
            = static_cast<unsigned char>(FigureRules::PartAt(starts, minute));
    }
}

Dayparts Dayparts::Defaults()
{
    return Dayparts({ { QStringLiteral("Frühstück"), 6 * 60 },
        { QStringLiteral("Mittag"), 10 * 60 + 30 }, { QStringLiteral("Nachmittag"), 14 * 60 },
        { QStringLiteral("Abend"), 17 * 60 }, { QStringLiteral("Nacht"), 21 * 60 } });
}

bool Dayparts::IsValid(const std::vector<Part> &parts)
{
    return DaySpans::FormADay(parts);
}

Dayparts Dayparts::From(std::vector<Part> parts)
{
    return IsValid(parts) ? Dayparts(std::move(parts)) : Defaults();
}

int Dayparts::indexAt(int minuteOfDay) const
{
    // Wrapping comes first and keeps the lookup inside the table: 1500 reads minute 60, and -30
    // reads minute 1410.
    return m_partOfMinute[size_t(DaySpans::MinuteOfDay(minuteOfDay))];
}

int Dayparts::indexAt(const QTime &time) const
{
    // Seconds are dropped, so 10:29:59 is minute 629 and still belongs to the part before a 10:30
    // start.
    return indexAt(time.hour() * 60 + time.minute());
}

QString Dayparts::rangeText(int index) const
{
    return DaySpans::RangeText(DaySpans::StartsOf(m_parts), index);
}

QString Dayparts::label(int index) const
{
    if (index < 0 || index >= size()) {
        return QString();
    }
    const Part &part = m_parts[size_t(index)];
    QString text = part.name + QLatin1Char(' ') + rangeText(index);
    if (part.targetMs > 0) {
        text += QStringLiteral(", Ziel ") + FormatDuration(DurationMs(part.targetMs));
    }
    return text;
}

std::vector<DaypartTargets> Dayparts::targets() const
{
    std::vector<DaypartTargets> out;
    if (std::none_of(m_parts.begin(), m_parts.end(),
            [](const Part &part) { return part.hasOwnTargets(); })) {
        return out;
    }
    // Once one part sets a target, the parts without one are listed too, with zeros, so the starts
    // still cover the whole day.
    for (const Part &part : m_parts) {
        out.push_back({ part.startMinute, part.targetMs, part.time1TargetMs, part.time2TargetMs });
    }
    return out;
}

Dayparts Dayparts::Read(QSettings &settings)
{
    return From(DaySpans::Read<Part>(settings, kGroup, [](QSettings &stored, Part &part) {
        // A target that cannot be read is none: the site's holds.
        const auto target = [&stored](const char *key) {
            bool ok = false;
            const qint64 ms = stored.value(QLatin1String(key)).toLongLong(&ok);
            // Accepted are 1 to 86,400,000 ms, a whole day; a missing, unreadable or negative
            // value ends as 0.
            return ok && ms > 0 && ms <= 24 * 3600 * 1000 ? ms : 0;
        };
        part.targetMs = target(Keys::Target);
        part.time1TargetMs = target(Keys::Time1Target);
        part.time2TargetMs = target(Keys::Time2Target);
    }));
}

void Dayparts::write(QSettings &settings) const
{
    DaySpans::Write<Part>(settings, kGroup, m_parts, [](QSettings &stored, const Part &part) {
        // Only what a part sets: a file of parts without targets stays as it was.
        const std::pair<const char *, qint64> targets[] = { { Keys::Target, part.targetMs },
            { Keys::Time1Target, part.time1TargetMs }, { Keys::Time2Target, part.time2TargetMs } };
        for (const auto &[key, ms] : targets) {
            // DaySpans::Write clears the group beforehand, so a target set back to 0 disappears
            // from the settings instead of keeping its old value.
            if (ms > 0) {
                stored.setValue(QLatin1String(key), ms);
            }
        }
    });
}
