#pragma once

#include "core/carrecord.h"
#include "core/figurerules.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QSqlDatabase;

// Cars of every site as the central database holds them, for windows and reports that look
// across sites. A car the site left out of its figures comes with what became of it (its state,
// or removed with its reason), so that the figures count it apart as the site does; other removed
// cars are left out. Site and lane are filled in; the Nr. is not (the centre has the one a car had
// when sent, which the site's renumbering does not follow).
std::optional<QList<CarRecord>> fetchCentralCars(
    QSqlDatabase &db, const QDate &from, const QDate &to, QString *error = nullptr);

// The figures of a group of cars. Durations in milliseconds; the median is the middle value (the
// mean of the two middle ones for an even count), the 90th percentile is nearest-rank, and a car
// is within the target when its whole seconds are not more than the target's (2:30.9 against
// 2:30 is within), as the site counts.
struct CarFigures
{
    qint64 count = 0;
    double meanMs = 0;
    double medianMs = 0;
    qint64 p90Ms = 0;
    double withinTarget = 0; // share, 0 to 1
};

// Each group's figures count its served cars; leftOut counts the cars the sites left out of them,
// by reason (from schema 7; none before).
struct LaneFigures
{
    QString site;
    QString lane;
    CarFigures figures;
    FigureRules::LeftOutCounts leftOut;
};

struct SiteFigures
{
    int rank = 0;
    QString site;
    CarFigures figures;
    FigureRules::LeftOutCounts leftOut;
    // More of its cars left out than the report's share allows ("auffällig").
    bool conspicuous = false;

    FigureRules::RankKey rankKey() const
    {
        return { conspicuous, figures.withinTarget, figures.meanMs };
    }
};

struct HourFigures
{
    // Empty for the whole chain.
    QString site;
    int hour = 0;
    CarFigures figures;
    FigureRules::LeftOutCounts leftOut;
};

// The cars of a site the users removed with one reason, and for "other" with the same words.
struct RemovalFigures
{
    QString site;
    RemovalReason reason = RemovalReason::Other;
    QString note;
    qint64 cars = 0;
};

// The cross-site report of a day range: every site and lane, the sites ranked (see
// OrderChainReport), and the figures per hour of ordering, for the chain and per site. From
// schema 6 the whole months and years of the range are read from the rollup (a histogram by
// whole second), the days at either end from the cars; the figures are the same either way, the
// median and 90th percentile included. From schema 7 the left-out cars are counted the same way.
struct ChainReport
{
    QDate from;
    QDate to;
    // A site whose left-out cars exceed this share of its cars is "auffällig".
    double conspicuousShare = FigureSettings().conspicuousShare;
    QList<LaneFigures> lanes;
    QList<SiteFigures> ranking;
    QList<HourFigures> hours;
    QList<HourFigures> siteHours;
    // By site, the most frequent first; at most kRemovalsPerSite of a site's own words.
    QList<RemovalFigures> removals;
};
constexpr int kRemovalsPerSite = 10;

std::optional<ChainReport> loadChainReport(QSqlDatabase &db, const QDate &from, const QDate &to,
    QString *error = nullptr, double conspicuousShare = FigureSettings().conspicuousShare);
// Puts a report's lists in their order (lanes by site and lane, hours by hour) and ranks its
// sites by FigureRules::RanksAhead, sites that tie by name.
void OrderChainReport(ChainReport &report);
