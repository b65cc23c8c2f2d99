#pragma once

#include "core/figurerules.h"

#include <QString>
#include <QTime>

#include <vector>

class QSettings;

// The parts of a day a manager talks about ("Frühstück", "Mittag", ...). Each part runs from its
// start to the start of the next one; the last one runs on over midnight to the first start, so
// the parts always cover the whole day without gaps or overlaps.
class Dayparts
{
public:
    struct Part
    {
        QString name;
        // Minutes after midnight, 0 .. 1439.
        int startMinute = 0;
        // The part's own targets (Gesamtzeit, Zeit 1, Zeit 2); 0: the site's is in force.
        qint64 targetMs = 0;
        qint64 time1TargetMs = 0;
        qint64 time2TargetMs = 0;
        bool operator==(const Part &o) const
        {
            return name == o.name && startMinute == o.startMinute && targetMs == o.targetMs
                && time1TargetMs == o.time1TargetMs && time2TargetMs == o.time2TargetMs;
        }
        bool hasOwnTargets() const
        {
            return targetMs > 0 || time1TargetMs > 0 || time2TargetMs > 0;
        }
    };

    // Frühstück 6:00, Mittag 10:30, Nachmittag 14:00, Abend 17:00, Nacht 21:00 (to 6:00).
    static Dayparts Defaults();
    // False when the parts cannot form a day: none, an empty name, a start outside the day,
    // or starts that are not strictly ascending.
    static bool IsValid(const std::vector<Part> &parts);
    // The defaults when the parts are not valid.
    static Dayparts From(std::vector<Part> parts);

    const std::vector<Part> &parts() const { return m_parts; }
    int size() const { return int(m_parts.size()); }
    // The index of the part that holds this minute of the day.
    int indexAt(int minuteOfDay) const;
    int indexAt(const QTime &time) const;
    // "06:00–10:30".
    QString rangeText(int index) const;
    // "Frühstück 06:00–10:30", with ", Ziel 3:30" where the part sets its own Gesamtzeit target.
    QString label(int index) const;
    // The parts' own targets for the lane (FigureSettings::dayparts): empty when no part sets
    // one, so that a site without them measures every car as before.
    std::vector<DaypartTargets> targets() const;

    bool operator==(const Dayparts &o) const { return m_parts == o.m_parts; }

    // The stored dayparts; the defaults when none are stored or they are not valid.
    static Dayparts Read(QSettings &settings);
    void write(QSettings &settings) const;

private:
    explicit Dayparts(std::vector<Part> parts);
    std::vector<Part> m_parts;
    // The part of each minute of the day, so that grouping a year of cars costs a lookup each.
    std::vector<unsigned char> m_partOfMinute;
};
