/*
 * Turns the figures of a statistics summary into named groups and puts them in order. DaysOf,
 * DaypartsOf and ShiftsOf build their groups through FromFigures, which leaves rank and
 * conspicuous at their defaults; Rank fills in both, so it has to run before either is read.
 * RangeOf and StepSpan do the calendar arithmetic for the days a ranking covers. Nothing here
 * keeps state between calls.
 */
#include "ranking.h"

#include "stats/dayparts.h"
#include "stats/shifts.h"

#include <QLocale>

#include <algorithm>

namespace Ranking {

namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);

} // namespace

bool Group::operator==(const Group &o) const
{
    return rank == o.rank && name == o.name && cars == o.cars && withinTarget == o.withinTarget
        && meanMs == o.meanMs && p90Ms == o.p90Ms && leftOut == o.leftOut
        && conspicuous == o.conspicuous && own == o.own;
}

void Rank(std::vector<Group> &groups, double conspicuousShare)
{
    for (Group &g : groups) {
        // Has to be settled before the sort, because rankKey() carries conspicuous into the
        // comparison.
        g.conspicuous = g.leftOut.isConspicuous(int(g.cars), conspicuousShare);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        return FigureRules::RanksAhead(a.rankKey(), b.rankKey());
    });
    for (size_t i = 0; i < groups.size(); ++i) {
        // The rank is the position, so groups that tie still get different, consecutive numbers.
        groups[i].rank = int(i) + 1;
    }
}

Group FromFigures(const QString &name, const Statistics::GroupFigures &figures)
{
    const Statistics::DurationFigures &total = figures.of(Statistics::Measure::Total);
    Group g;
    g.name = name;
    g.cars = figures.finishedCars;
    g.withinTarget = figures.shareWithinTarget();
    g.meanMs = double(total.meanMs);
    g.p90Ms = total.p90Ms;
    g.leftOut = figures.leftOut;
    return g;
}

namespace {

bool hasCars(const Statistics::GroupFigures &figures)
{
    // A group whose cars were all left out is still listed, with 0 counted cars, so that what was
    // left out stays visible.
    return figures.finishedCars > 0 || figures.leftOut.total() > 0;
}

} // namespace

std::vector<Group> DaysOf(const Statistics::Summary &summary)
{
    std::vector<Group> days;
    for (const Statistics::DayFigures &day : summary.days) {
        if (hasCars(day.figures)) {
            days.push_back(FromFigures(
                kGerman.toString(day.day, QStringLiteral("ddd dd.MM.yyyy")), day.figures));
        }
    }
    return days;
}

std::vector<Group> DaypartsOf(const Statistics::Summary &summary, const Dayparts &dayparts)
{
    std::vector<Group> parts;
    // Names and figures are matched by index alone, so dayparts must be the set the summary was
    // made with. The loop ends at the shorter of the two lists.
    for (size_t i = 0; i < summary.dayparts.size() && int(i) < dayparts.size(); ++i) {
        if (hasCars(summary.dayparts[i])) {
            parts.push_back(FromFigures(dayparts.parts()[i].name, summary.dayparts[i]));
        }
    }
    return parts;
}

std::vector<Group> ShiftsOf(const Statistics::Summary &summary, const Shifts &shifts)
{
    std::vector<Group> ranked;
    for (size_t i = 0; i < summary.shifts.size() && int(i) < shifts.size(); ++i) {
        if (hasCars(summary.shifts[i])) {
            ranked.push_back(FromFigures(shifts.parts()[i].name, summary.shifts[i]));
        }
    }
    return ranked;
}

DayRange RangeOf(Span span, const QDate &day)
{
    switch (span) {
    case Span::Day:
        break;
    case Span::Week: {
        // dayOfWeek() runs from 1 (Monday) to 7 (Sunday): a Thursday goes back 1 - 4 = -3 days, a
        // Sunday -6.
        const QDate monday = day.addDays(1 - day.dayOfWeek());
        return { monday, monday.addDays(6) };
    }
    case Span::Month: {
        const QDate first(day.year(), day.month(), 1);
        // Going through the next month's first day gives the right length: 1 February 2024, 1
        // March, 29 February.
        return { first, first.addMonths(1).addDays(-1) };
    }
    }
    return { day, day };
}

QDate StepSpan(Span span, const QDate &day, int steps)
{
    switch (span) {
    case Span::Day:
        break;
    case Span::Week:
        return day.addDays(7 * steps);
    case Span::Month:
        // addMonths cuts the day to the month's length, so 31 January plus 1 lands in February and
        // skips no month.
        return day.addMonths(steps);
    }
    return day.addDays(steps);
}

} // namespace Ranking
