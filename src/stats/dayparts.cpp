#include "dayparts.h"

#include "core/timebase.h"

#include <QSettings>

#include <algorithm>

namespace {
namespace Keys {
constexpr char Group[] = "Dayparts";
constexpr char Name[] = "Name";
constexpr char Start[] = "Start";
constexpr char Target[] = "Target";
constexpr char Time1Target[] = "Time1Target";
constexpr char Time2Target[] = "Time2Target";
} // namespace Keys

constexpr int kMinutesPerDay = 24 * 60;

QString clockText(int minute)
{
    return QTime(minute / 60, minute % 60).toString(QStringLiteral("HH:mm"));
}
} // namespace

Dayparts::Dayparts(std::vector<Part> parts)
    : m_parts(std::move(parts))
    , m_partOfMinute(kMinutesPerDay)
{
    std::vector<int> starts;
    for (const Part &part : m_parts) {
        starts.push_back(part.startMinute);
    }
    for (int minute = 0; minute < kMinutesPerDay; ++minute) {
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
    if (parts.empty() || parts.size() > 24) {
        return false;
    }
    int previous = -1;
    for (const Part &part : parts) {
        if (part.name.trimmed().isEmpty() || part.startMinute <= previous
            || part.startMinute >= kMinutesPerDay) {
            return false;
        }
        previous = part.startMinute;
    }
    return true;
}

Dayparts Dayparts::From(std::vector<Part> parts)
{
    return IsValid(parts) ? Dayparts(std::move(parts)) : Defaults();
}

int Dayparts::indexAt(int minuteOfDay) const
{
    minuteOfDay %= kMinutesPerDay;
    if (minuteOfDay < 0) {
        minuteOfDay += kMinutesPerDay;
    }
    return m_partOfMinute[size_t(minuteOfDay)];
}

int Dayparts::indexAt(const QTime &time) const
{
    return indexAt(time.hour() * 60 + time.minute());
}

QString Dayparts::rangeText(int index) const
{
    if (index < 0 || index >= size()) {
        return QString();
    }
    const int next = (index + 1) % size();
    return clockText(m_parts[size_t(index)].startMinute) + QChar(0x2013)
        + clockText(m_parts[size_t(next)].startMinute);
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
    for (const Part &part : m_parts) {
        out.push_back({ part.startMinute, part.targetMs, part.time1TargetMs, part.time2TargetMs });
    }
    return out;
}

Dayparts Dayparts::Read(QSettings &settings)
{
    const int count = settings.beginReadArray(QLatin1String(Keys::Group));
    std::vector<Part> parts;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QTime start = QTime::fromString(
            settings.value(QLatin1String(Keys::Start)).toString(), QStringLiteral("H:mm"));
        if (!start.isValid()) {
            parts.clear();
            break;
        }
        // A target that cannot be read is none: the site's holds.
        const auto target = [&settings](const char *key) {
            bool ok = false;
            const qint64 ms = settings.value(QLatin1String(key)).toLongLong(&ok);
            return ok && ms > 0 && ms <= 24 * 3600 * 1000 ? ms : 0;
        };
        parts.push_back({ settings.value(QLatin1String(Keys::Name)).toString(),
            start.hour() * 60 + start.minute(), target(Keys::Target), target(Keys::Time1Target),
            target(Keys::Time2Target) });
    }
    settings.endArray();
    return From(std::move(parts));
}

void Dayparts::write(QSettings &settings) const
{
    settings.remove(QLatin1String(Keys::Group));
    settings.beginWriteArray(QLatin1String(Keys::Group), size());
    for (int i = 0; i < size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(Keys::Name), m_parts[size_t(i)].name);
        const Part &part = m_parts[size_t(i)];
        settings.setValue(QLatin1String(Keys::Start), clockText(part.startMinute));
        // Only what a part sets: a file of parts without targets stays as it was.
        const std::pair<const char *, qint64> targets[] = { { Keys::Target, part.targetMs },
            { Keys::Time1Target, part.time1TargetMs }, { Keys::Time2Target, part.time2TargetMs } };
        for (const auto &[key, ms] : targets) {
            if (ms > 0) {
                settings.setValue(QLatin1String(key), ms);
            }
        }
    }
    settings.endArray();
}
