#include "centralcars.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

bool fail(QString *error, const QSqlQuery &query)
{
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

qint64 measured(const QVariant &value)
{
    return value.isNull() ? CarRecord::kNotMeasured : value.toLongLong();
}

// Runs a query whose two parameters are the first and last day of a range.
bool runOverDays(
    QSqlQuery &query, const QString &sql, const QDate &from, const QDate &to, QString *error)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(error, query);
        return false;
    }
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        fail(error, query);
        return false;
    }
    return true;
}

} // namespace

std::optional<QList<CarRecord>> fetchCentralCars(
    QSqlDatabase &db, const QDate &from, const QDate &to, QString *error)
{
    QSqlQuery query(db);
    if (!runOverDays(query,
            QStringLiteral(
                "SELECT site, lane, protocol_id, day, start_text, reach_text, leave_text, "
                "ordered_at, time1_ms, time2_ms, total_ms, target_ms FROM lanetimer.cars "
                "WHERE day >= ? AND day <= ? AND NOT removed ORDER BY day, site, lane, "
                "ordered_at, car_id"),
            from, to, error)) {
        return std::nullopt;
    }
    QList<CarRecord> cars;
    while (query.next()) {
        CarRecord car;
        car.site = query.value(0).toString();
        car.lane = query.value(1).toString();
        car.protocolId = query.value(2).toLongLong();
        car.day = query.value(3).toDate();
        car.startText = query.value(4).toString();
        car.reachText = query.value(5).toString();
        car.leaveText = query.value(6).toString();
        car.orderedAt = query.value(7).toDateTime();
        car.time1Ms = measured(query.value(8));
        car.time2Ms = measured(query.value(9));
        car.totalMs = measured(query.value(10));
        car.targetMs = query.value(11).toLongLong();
        // The centre holds the sites' served cars, each under the business day it was sent with.
        car.state = CarState::Served;
        car.businessDay = car.day;
        cars.append(car);
    }
    return cars;
}

std::optional<ChainReport> loadChainReport(
    QSqlDatabase &db, const QDate &from, const QDate &to, QString *error)
{
    // One pass over the range serves all four groupings. A car's time counts by its whole
    // seconds and is within its target by them, as at the site (FigureRules).
    QSqlQuery query(db);
    if (!runOverDays(query,
            QStringLiteral(
                "SELECT site, lane, extract(hour FROM ordered_at)::int AS hour, "
                "       GROUPING(site, lane, extract(hour FROM ordered_at)::int) AS grouping_set, "
                "       count(*), avg(total_ms / 1000 * 1000)::float8, "
                "       percentile_cont(0.5) WITHIN GROUP (ORDER BY total_ms / 1000 * 1000), "
                "       percentile_disc(0.9) WITHIN GROUP (ORDER BY total_ms / 1000 * 1000), "
                "       avg(CASE WHEN lanetimer.within_target(total_ms, target_ms) THEN 1.0 "
                "ELSE 0.0 END)::float8 "
                "FROM lanetimer.cars "
                "WHERE day >= ? AND day <= ? AND NOT removed AND total_ms IS NOT NULL "
                "GROUP BY GROUPING SETS ((site, lane), (site), (extract(hour FROM "
                "ordered_at)::int), "
                "                        (site, extract(hour FROM ordered_at)::int))"),
            from, to, error)) {
        return std::nullopt;
    }
    // GROUPING() sets a bit for each column left out, site the highest.
    enum : int { SiteLane = 0b001, Site = 0b011, Hour = 0b110, SiteHour = 0b010 };
    ChainReport report;
    report.from = from;
    report.to = to;
    while (query.next()) {
        CarFigures f;
        f.count = query.value(4).toLongLong();
        f.meanMs = query.value(5).toDouble();
        f.medianMs = query.value(6).toDouble();
        f.p90Ms = query.value(7).toLongLong();
        f.withinTarget = query.value(8).toDouble();
        const QString site = query.value(0).toString();
        const int hour = query.value(2).toInt();
        switch (query.value(3).toInt()) {
        case SiteLane:
            report.lanes.append({ site, query.value(1).toString(), f });
            break;
        case Site:
            report.ranking.append({ 0, site, f });
            break;
        case Hour:
            if (!query.value(2).isNull()) {
                report.hours.append({ QString(), hour, f });
            }
            break;
        case SiteHour:
            if (!query.value(2).isNull()) {
                report.siteHours.append({ site, hour, f });
            }
            break;
        }
    }
    if (query.lastError().isValid()) {
        fail(error, query);
        return std::nullopt;
    }
    std::sort(report.lanes.begin(), report.lanes.end(), [](const auto &a, const auto &b) {
        return std::tie(a.site, a.lane) < std::tie(b.site, b.lane);
    });
    std::sort(report.ranking.begin(), report.ranking.end(), [](const auto &a, const auto &b) {
        return std::make_tuple(-a.figures.withinTarget, a.figures.meanMs, a.site)
            < std::make_tuple(-b.figures.withinTarget, b.figures.meanMs, b.site);
    });
    for (int i = 0; i < report.ranking.size(); ++i) {
        report.ranking[i].rank = i + 1;
    }
    std::sort(report.hours.begin(), report.hours.end(),
        [](const auto &a, const auto &b) { return a.hour < b.hour; });
    std::sort(report.siteHours.begin(), report.siteHours.end(), [](const auto &a, const auto &b) {
        return std::tie(a.site, a.hour) < std::tie(b.site, b.hour);
    });
    return report;
}
