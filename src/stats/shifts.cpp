#include "shifts.h"

#include <QSettings>
#include <QTime>

namespace {
namespace Keys {
constexpr char Group[] = "Shifts";
constexpr char Name[] = "Name";
constexpr char Start[] = "Start";
} // namespace Keys

constexpr int kMinutesPerDay = 24 * 60;

QString clockText(int minute)
{
    return QTime(minute / 60, minute % 60).toString(QStringLiteral("HH:mm"));
}
} // namespace

Shifts::Shifts(std::vector<Part> parts)
    : m_parts(std::move(parts))
{
    for (const Part &part : m_parts) {
        m_starts.push_back(part.startMinute);
    }
}

Shifts Shifts::Defaults()
{
    return Shifts({ { QStringLiteral("Frühschicht"), 6 * 60 },
        { QStringLiteral("Spätschicht"), 14 * 60 }, { QStringLiteral("Nachtschicht"), 22 * 60 } });
}

bool Shifts::IsValid(const std::vector<Part> &parts)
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

Shifts Shifts::From(std::vector<Part> parts)
{
    return IsValid(parts) ? Shifts(std::move(parts)) : Defaults();
}

int Shifts::indexAt(int minuteOfDay) const
{
    minuteOfDay %= kMinutesPerDay;
    if (minuteOfDay < 0) {
        minuteOfDay += kMinutesPerDay;
    }
    return FigureRules::PartAt(m_starts, minuteOfDay);
}

int Shifts::lengthMinutes(int index) const
{
    if (index < 0 || index >= size()) {
        return 0;
    }
    const int next = m_starts[size_t((index + 1) % size())];
    const int length = (next - m_starts[size_t(index)] + kMinutesPerDay) % kMinutesPerDay;
    return length == 0 ? kMinutesPerDay : length;
}

QString Shifts::rangeText(int index) const
{
    if (index < 0 || index >= size()) {
        return QString();
    }
    const int next = (index + 1) % size();
    return clockText(m_starts[size_t(index)]) + QChar(0x2013) + clockText(m_starts[size_t(next)]);
}

QString Shifts::label(int index) const
{
    if (index < 0 || index >= size()) {
        return QString();
    }
    return m_parts[size_t(index)].name + QLatin1Char(' ') + rangeText(index);
}

Shifts Shifts::Read(QSettings &settings)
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
        parts.push_back({ settings.value(QLatin1String(Keys::Name)).toString(),
            start.hour() * 60 + start.minute() });
    }
    settings.endArray();
    return From(std::move(parts));
}

void Shifts::write(QSettings &settings) const
{
    settings.remove(QLatin1String(Keys::Group));
    settings.beginWriteArray(QLatin1String(Keys::Group), size());
    for (int i = 0; i < size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(Keys::Name), m_parts[size_t(i)].name);
        settings.setValue(QLatin1String(Keys::Start), clockText(m_parts[size_t(i)].startMinute));
    }
    settings.endArray();
}
