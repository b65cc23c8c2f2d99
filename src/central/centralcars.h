#pragma once

#include "core/carrecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QSqlDatabase;

// Cars of every site as the central database holds them, for windows and reports that look
// across sites. Removed cars are left out; site and lane are filled in; the Nr. is not (the
// centre has the one a car had when sent, which the site's renumbering does not follow).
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

struct LaneFigures
{
    QString site;
    QString lane;
    CarFigures figures;
};

struct SiteFigures
{
    int rank = 0;
    QString site;
    CarFigures figures;
};

struct HourFigures
{
    // Empty for the whole chain.
    QString site;
    int hour = 0;
    CarFigures figures;
};

// The cross-site report of a day range: every site and lane, the sites ranked (higher share
// within the target first, then the shorter mean), and the figures per hour of ordering, for the
// chain and per site. From schema 6 the whole months and years of the range are read from the
// rollup (a histogram by whole second), the days at either end from the cars; the figures are the
// same either way, the median and 90th percentile included.
struct ChainReport
{
    QDate from;
    QDate to;
    QList<LaneFigures> lanes;
    QList<SiteFigures> ranking;
    QList<HourFigures> hours;
    QList<HourFigures> siteHours;
};

std::optional<ChainReport> loadChainReport(
    QSqlDatabase &db, const QDate &from, const QDate &to, QString *error = nullptr);
// Puts a report's lists in their order (lanes by site and lane, hours by hour) and ranks its sites.
void OrderChainReport(ChainReport &report);
