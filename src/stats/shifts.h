#pragma once

#include "core/figurerules.h"
#include "stats/cartimes.h"

#include <QString>

#include <vector>

class QSettings;

// The shifts of a site's crew ("Frühschicht", "Spätschicht", ...), set like the dayparts: each runs
// from its start to the start of the next one, the last over midnight to the first, so that every
// car belongs to exactly one (FigureRules::ShiftAt).
class Shifts
{
public:
    struct Part
    {
        QString name;
        // Minutes after midnight, 0 .. 1439.
        int startMinute = 0;
        bool operator==(const Part &o) const
        {
            return name == o.name && startMinute == o.startMinute;
        }
    };

    // Frühschicht 6:00, Spätschicht 14:00, Nachtschicht 22:00 (to 6:00).
    static Shifts Defaults();
    // False when the shifts cannot form a day: none, more than 24, an empty name, a start outside
    // the day, or starts that are not strictly ascending.
    static bool IsValid(const std::vector<Part> &parts);
    // The defaults when the parts are not valid.
    static Shifts From(std::vector<Part> parts);

    const std::vector<Part> &parts() const { return m_parts; }
    int size() const { return int(m_parts.size()); }
    const std::vector<int> &starts() const { return m_starts; }
    // The index of the shift in force at this minute of the day.
    int indexAt(int minuteOfDay) const;
    // The shift a car belongs to (see FigureRules::ShiftAt).
    FigureRules::ShiftKey of(const CarTimes &car, int dayStartMinute) const
    {
        return FigureRules::ShiftAt(m_starts, car.day, car.secondOfDay, dayStartMinute);
    }
    // How long the shift runs, in minutes (a single shift: the whole day).
    int lengthMinutes(int index) const;
    // "06:00–14:00".
    QString rangeText(int index) const;
    // "Frühschicht 06:00–14:00".
    QString label(int index) const;

    bool operator==(const Shifts &o) const { return m_parts == o.m_parts; }

    // The stored shifts; the defaults when none are stored or they are not valid.
    static Shifts Read(QSettings &settings);
    void write(QSettings &settings) const;

private:
    explicit Shifts(std::vector<Part> parts);
    std::vector<Part> m_parts;
    std::vector<int> m_starts;
};
