/*
 * Keeps a site's named shifts and leaves the day arithmetic to DaySpans and FigureRules. The
 * constructor checks nothing; From does, and Read goes through it.
 */
#include "shifts.h"

#include "dayspans.h"

namespace {
const QString kGroup = QStringLiteral("Shifts");
} // namespace

// m_starts is built from m_parts, not from the moved-from parameter, so m_parts must stay declared
// first in the class.
Shifts::Shifts(std::vector<Part> parts)
    : m_parts(std::move(parts))
    , m_starts(DaySpans::StartsOf(m_parts))
{
}

Shifts Shifts::Defaults()
{
    // The night shift starts at minute 1320 and runs over midnight to minute 360, 480 minutes.
    return Shifts({ { QStringLiteral("Frühschicht"), 6 * 60 },
        { QStringLiteral("Spätschicht"), 14 * 60 }, { QStringLiteral("Nachtschicht"), 22 * 60 } });
}

bool Shifts::IsValid(const std::vector<Part> &parts)
{
    return DaySpans::FormADay(parts);
}

Shifts Shifts::From(std::vector<Part> parts)
{
    return IsValid(parts) ? Shifts(std::move(parts)) : Defaults();
}

int Shifts::indexAt(int minuteOfDay) const
{
    return FigureRules::PartAt(m_starts, DaySpans::MinuteOfDay(minuteOfDay));
}

int Shifts::lengthMinutes(int index) const
{
    return DaySpans::LengthMinutes(m_starts, index);
}

QString Shifts::rangeText(int index) const
{
    return DaySpans::RangeText(m_starts, index);
}

QString Shifts::label(int index) const
{
    // Keeps an index outside the list away from the unchecked access below.
    if (index < 0 || index >= size()) {
        return QString();
    }
    return m_parts[size_t(index)].name + QLatin1Char(' ') + rangeText(index);
}

Shifts Shifts::Read(QSettings &settings)
{
    return From(DaySpans::Read<Part>(settings, kGroup));
}

void Shifts::write(QSettings &settings) const
{
    DaySpans::Write(settings, kGroup, m_parts);
}
