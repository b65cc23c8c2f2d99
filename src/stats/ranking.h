#pragma once

#include "core/figurerules.h"
#include "stats/statistics.h"

#include <QDate>
#include <QString>

#include <vector>

class Dayparts;
class Shifts;

// Groups of cars put in an order a manager compares them by: the chain's sites, the days of a
// week or a month, the dayparts. Whatever the groups are, they are ranked by one rule
// (FigureRules::RanksAhead); a new kind of group only needs its figures.
namespace Ranking {

// One group as a ranking lists it.
struct Group
{
    // 1 for the first; 0 until ranked.
    int rank = 0;
    // The site, "Mo. 07.12.2026", the daypart's name: shown as it is, never as markup.
    QString name;
    // The cars counted in the figures.
    qint64 cars = 0;
    // Share of the counted cars within their target, 0 to 1.
    double withinTarget = 0;
    double meanMs = 0;
    qint64 p90Ms = 0;
    FigureRules::LeftOutCounts leftOut;
    bool conspicuous = false;
    // The group the viewer stands in (this site), shown apart.
    bool own = false;

    // The share of all its cars (counted and left out) that were left out.
    double leftOutShare() const { return leftOut.share(cars); }
    FigureRules::RankKey rankKey() const { return { conspicuous, withinTarget, meanMs }; }
    bool operator==(const Group &o) const;
};

// Judges each group against conspicuousShare ("auffällig") and ranks them by
// FigureRules::RanksAhead; groups that tie keep the order they came in.
void Rank(std::vector<Group> &groups, double conspicuousShare);

// A group of the statistics by its Gesamtzeit, not judged yet.
Group FromFigures(const QString &name, const Statistics::GroupFigures &figures);
// The days of a summary that had cars, in their order, named "Mo. 07.12.2026".
std::vector<Group> DaysOf(const Statistics::Summary &summary);
// The dayparts that had cars, in their order, named as the user named them.
std::vector<Group> DaypartsOf(const Statistics::Summary &summary, const Dayparts &dayparts);
// The shifts that had cars, in their order, named as the user named them.
std::vector<Group> ShiftsOf(const Statistics::Summary &summary, const Shifts &shifts);

// How much a ranking spans.
enum class Span { Day, Week, Month };
// The days of the span that holds `day`: the day itself; its week from Monday to Sunday; its
// month.
struct DayRange
{
    QDate from;
    QDate to;
    bool operator==(const DayRange &o) const { return from == o.from && to == o.to; }
};
DayRange RangeOf(Span span, const QDate &day);
// The span before (steps -1) or after (steps 1) the one that holds `day`: a day of it.
QDate StepSpan(Span span, const QDate &day, int steps);

} // namespace Ranking
