// What windows and reports across sites read from the centre: the cars themselves and the chain
// report's figures. One file, since both read the same cars over days with the same queries'
// helpers.
#include "centralcars.h"

#include "centralschema.h"
#include "core/figurerules.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QHash>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Hands the query's error text to the caller, who may pass null for no text. The result is false
// in both cases, so that a function returning bool can end with "return fail(...)".
bool fail(QString *error, const QSqlQuery &query)
{
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

// NULL has to be told apart here: toLongLong() would turn it into 0, which reads like a measured
// time of no length.
qint64 measured(const QVariant &value)
{
    return value.isNull() ? CarRecord::kNotMeasured : value.toLongLong();
}

// Runs a query whose two parameters are the first and last day of a range.
bool runOverDays(
    QSqlQuery &query, const QString &sql, const QDate &from, const QDate &to, QString *error)
{
    // Has to be set before the query is executed. The rows are then read once from front to back,
    // and the driver need not keep them for stepping back.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(error, query);
        return false;
    }
    // Bound by position, so the statement passed in must hold exactly two placeholders, the first
    // day before the last.
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        fail(error, query);
        return false;
    }
    return true;
}

// What the centre keeps of a car the site left out, as the site's car had it.
void takeLeftOut(CarRecord &car, int leftOut, int removalReason, const QString &note)
{
    // There is no default: a number outside the four reasons leaves the car as the caller set it
    // up.
    switch (FigureRules::LeftOutReason(leftOut)) {
    case FigureRules::LeftOutReason::Implausible:
        car.state = CarState::Implausible;
        break;
    case FigureRules::LeftOutReason::DrivenOff:
        car.state = CarState::DrivenOff;
        break;
    case FigureRules::LeftOutReason::PulledForward:
        car.state = CarState::PulledForward;
        break;
    case FigureRules::LeftOutReason::Removed:
        car.deleted = true;
        // A stored number that is None or lies outside the known reasons becomes Other, so that a
        // removed car does not end up without a reason.
        car.removalReason = removalReason > int(RemovalReason::None)
                && removalReason <= int(RemovalReason::Other)
            ? RemovalReason(removalReason)
            : RemovalReason::Other;
        car.removalNote = note;
        break;
    }
}

} // namespace

// Both days are included. An empty list means that the range holds no cars; nullopt means that the
// version or the query could not be read.
std::optional<QList<CarRecord>> fetchCentralCars(
    QSqlDatabase &db, const QDate &from, const QDate &to, QString *error)
{
    const int version = CentralSchema::version(db, error);
    if (version < 0) {
        return std::nullopt;
    }
    // A centre with an older schema is not asked for the reason columns. Three NULLs stand in
    // their place, so that the column numbers below hold for both forms, and its removed cars stay
    // out of the result.
    const bool reasons = version >= CentralSchema::kLeftOutVersion;
    QSqlQuery query(db);
    // The two arg() texts are fixed pieces of SQL chosen by the version; the days themselves are
    // bound as parameters.
    if (!runOverDays(query,
            QStringLiteral(
                "SELECT site, lane, protocol_id, day, start_text, reach_text, leave_text, "
                "ordered_at, time1_ms, time2_ms, total_ms, target_ms, %1 FROM lanetimer.cars "
                "WHERE day >= ? AND day <= ? AND %2 ORDER BY day, site, lane, ordered_at, car_id")
                .arg(reasons ? QLatin1String("left_out, removal_reason, removal_note")
                             : QLatin1String("NULL, NULL, NULL"),
                    reasons ? QLatin1String("(NOT removed OR left_out BETWEEN 0 AND 3)")
                            : QLatin1String("NOT removed")),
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
        // The centre holds the sites' served cars, each under the business day it was sent with,
        // and the cars they left out with the reason.
        car.state = CarState::Served;
        car.businessDay = car.day;
        if (!query.value(12).isNull()) {
            takeLeftOut(car, query.value(12).toInt(), query.value(13).toInt(),
                query.value(14).toString());
        }
        cars.append(car);
    }
    return cars;
}

namespace {

// Cars by the whole seconds of their total: (seconds, cars), ascending, each second once.
using Histogram = std::vector<std::pair<qint32, qint64>>;

// The cars of one lane, site, hour or site's hour while the rows are added up. The cars within
// their target are counted apart, because the histogram holds times without the target each car
// had.
struct Group
{
    Histogram histogram;
    qint64 within = 0;
    FigureRules::LeftOutCounts leftOut;

    // Served or left out, the group has cars to show.
    bool hasCars() const { return !histogram.empty() || leftOut.total() > 0; }
};

// Merges two histograms in one pass. Both must be ascending with each second once, and the sum is
// so again. {(60,2), (90,1)} and {(60,1), (75,4)} give {(60,3), (75,4), (90,1)}.
void add(Group &group, const Histogram &histogram, qint64 within)
{
    group.within += within;
    if (group.histogram.empty()) {
        group.histogram = histogram;
        return;
    }
    Histogram sum;
    sum.reserve(group.histogram.size() + histogram.size());
    auto a = group.histogram.cbegin();
    auto b = histogram.cbegin();
    while (a != group.histogram.cend() || b != histogram.cend()) {
        // The tests for the end come before the reads: an iterator is looked at only while it
        // still points to a cell.
        if (b == histogram.cend() || (a != group.histogram.cend() && a->first < b->first)) {
            sum.push_back(*a++);
        } else if (a == group.histogram.cend() || b->first < a->first) {
            sum.push_back(*b++);
        } else {
            // Both hold this second. Their cars become one cell and both sides move on, otherwise
            // the second would appear twice.
            sum.emplace_back(a->first, a->second + b->second);
            ++a;
            ++b;
        }
    }
    group.histogram.swap(sum);
}

// The figures the cars' query gave, from the histogram: the same ranks, by whole seconds.
CarFigures figuresOf(const Group &group)
{
    // In the examples below the group holds {(60,2), (90,1)}: two cars of 60 seconds and one of
    // 90.
    CarFigures f;
    qint64 seconds = 0;
    for (const auto &[second, cars] : group.histogram) {
        f.count += cars;
        seconds += qint64(second) * cars;
    }
    // A group with nothing but left-out cars comes here with an empty histogram. Returning early
    // avoids the division by zero and the back() of an empty vector further down.
    if (f.count <= 0) {
        return CarFigures();
    }
    // The seconds of the car at a 0-based rank.
    const auto at = [&group](qint64 rank) {
        // Counts cars up to the first cell that reaches past the rank. In the example ranks 0 and
        // 1 give 60 and rank 2 gives 90; a rank beyond the last car gives the largest second.
        qint64 before = 0;
        for (const auto &[second, cars] : group.histogram) {
            before += cars;
            if (rank < before) {
                return qint64(second);
            }
        }
        return qint64(group.histogram.back().first);
    };
    // In the example 2 * 60 + 90 = 210 seconds over 3 cars, which is 70,000 ms.
    f.meanMs = double(seconds * 1000) / double(f.count);
    const FigureRules::FigureRanks ranks = FigureRules::RanksOf(f.count);
    // The mean of the two middle cars: 60 and 75 seconds give 67,500 ms. The sum is divided as a
    // double, so the half second is kept.
    f.medianMs = double((at(ranks.lowerMiddle) + at(ranks.upperMiddle)) * 1000) / 2.0;
    f.p90Ms = at(ranks.p90) * 1000;
    f.withinTarget = double(group.within) / double(f.count);
    return f;
}

// "{1,2,3}", the text form of an integer array.
std::vector<qint64> integers(const QString &text)
{
    // A number is stored when the character after it is read, so the last one needs the closing
    // brace. "{12,-3}" gives 12 at the comma and -3 at the brace; "{}" gives nothing. A NULL
    // element adds no value, which the caller can notice by comparing the lengths of two arrays.
    std::vector<qint64> values;
    qint64 value = 0;
    bool negative = false;
    bool inNumber = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            value = value * 10 + c.digitValue();
            inNumber = true;
        } else if (c == QLatin1Char('-')) {
            negative = true;
        } else if (inNumber || negative) {
            values.push_back(negative ? -value : value);
            value = 0;
            negative = false;
            inNumber = false;
        }
    }
    return values;
}

// The range in whole years and months the rollup holds, and the days left at either end, which
// are read from the cars.
struct RangeParts
{
    // The first day of each whole year as an ISO date, matched with the rollup's periods of 12
    // months.
    QStringList years;
    // The same for whole months that are not part of a year listed above.
    QStringList months;
    // Runs of days, first and last included. With the rollup there are at most two, one before the
    // whole months and one after them.
    QList<QPair<QDate, QDate>> days;
};

// Walks from the first day and takes the largest period that fits each time. 2023-11-20 to
// 2025-02-10 gives the days 20 to 30 November, the month December 2023, the year 2024, the month
// January 2025 and the days 1 to 10 February. No day falls into two parts, so no car is counted
// twice.
RangeParts partsOf(const QDate &from, const QDate &to, bool rollup)
{
    RangeParts parts;
    // Without a rollup the whole range is one run of days, however long it is.
    if (!rollup) {
        parts.days.append({ from, to });
        return parts;
    }
    for (QDate d = from; d <= to;) {
        // The year is tried before the month, since 1 January starts both; the other way round no
        // year would ever be taken.
        if (d.month() == 1 && d.day() == 1 && QDate(d.year(), 12, 31) <= to) {
            parts.years.append(d.toString(Qt::ISODate));
            d = d.addYears(1);
        } else if (d.day() == 1 && d.addMonths(1).addDays(-1) <= to) {
            parts.months.append(d.toString(Qt::ISODate));
            d = d.addMonths(1);
        } else {
            // A day that follows the last run extends it. A new run starts only after a whole
            // month or year lies between, which keeps the runs to two.
            if (!parts.days.isEmpty() && parts.days.last().second == d.addDays(-1)) {
                parts.days.last().second = d;
            } else {
                parts.days.append({ d, d });
            }
            d = d.addDays(1);
        }
    }
    return parts;
}

// Gives "{2024-01-01,2024-02-01}", which the queries cast to date[]. An empty list gives "{}", and
// = ANY of that matches no period, so the statement needs no second form.
QString arrayText(const QStringList &dates)
{
    return QLatin1Char('{') + dates.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The left-out cars of the range by site, lane, hour (-1 without one) and reason: the whole
// years and months from their rollup, the days at either end from the cars.
template<typename Take>
bool readLeftOut(QSqlDatabase &db, const RangeParts &parts, Take take, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "SELECT site, lane, hour, reason, sum(cars) FROM ("
            "  SELECT site, lane, coalesce(extract(hour FROM ordered_at), -1)::smallint AS hour, "
            "         left_out AS reason, count(*) AS cars FROM lanetimer.cars "
            "  WHERE (day BETWEEN ? AND ? OR day BETWEEN ? AND ?) AND left_out IS NOT NULL "
            "  GROUP BY 1, 2, 3, 4 "
            "  UNION ALL SELECT site, lane, hour, reason, cars FROM lanetimer.left_out_rollup "
            "  WHERE months = 12 AND period = ANY (?::date[]) "
            "  UNION ALL SELECT site, lane, hour, reason, cars FROM lanetimer.left_out_rollup "
            "  WHERE months = 1 AND period = ANY (?::date[])) t "
            "GROUP BY 1, 2, 3, 4 HAVING sum(cars) <> 0"))) {
        return fail(error, query);
    }
    // A typed NULL fills the place of a run that does not exist. BETWEEN with NULL is not true, so
    // that half of the OR selects no car while the other half still works.
    const QVariant noDay(QMetaType::fromType<QDate>());
    for (int i = 0; i < 2; ++i) {
        query.addBindValue(i < parts.days.size() ? QVariant(parts.days[i].first) : noDay);
        query.addBindValue(i < parts.days.size() ? QVariant(parts.days[i].second) : noDay);
    }
    // The order of binding follows the placeholders: two pairs of days, then the years, then the
    // months.
    query.addBindValue(arrayText(parts.years));
    query.addBindValue(arrayText(parts.months));
    if (!query.exec()) {
        return fail(error, query);
    }
    while (query.next()) {
        const int reason = query.value(3).toInt();
        // The reason later serves as an index into byReason, so a number outside the known range
        // is skipped here.
        if (reason >= 0 && reason < FigureRules::kLeftOutReasons) {
            take(query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                FigureRules::LeftOutReason(reason), query.value(4).toLongLong());
        }
    }
    // next() returns false at the end of the rows and on an error alike; lastError() tells the two
    // apart.
    return !query.lastError().isValid() || fail(error, query);
}

// The cars removed with a reason, by site and reason; a site's own words beyond the most
// frequent kRemovalsPerSite are counted under "other" without them.
bool readRemovals(QSqlDatabase &db, const QDate &from, const QDate &to,
    QList<RemovalFigures> *removals, QString *error)
{
    // Reads the whole range from the cars, because the groups depend on the text of the notes,
    // which the rollup query above does not select.
    QSqlQuery query(db);
    if (!runOverDays(query,
            QStringLiteral(
                "SELECT site, removal_reason, CASE WHEN removal_reason = 4 THEN "
                "coalesce(removal_note, '') ELSE '' END, count(*) FROM lanetimer.cars "
                "WHERE day BETWEEN ? AND ? AND left_out = 3 GROUP BY 1, 2, 3 "
                "ORDER BY 1, 4 DESC, 3"),
            from, to, error)) {
        return false;
    }
    // How many notes of each site have been met. The query sorts a site's groups by falling number
    // of cars, so the first ones counted are the most frequent.
    QHash<QString, int> notes;
    // Cars by site and reason whose note is empty or beyond the limit. They are summed first, so
    // that each pair gives one entry.
    QHash<QPair<QString, int>, qint64> plain;
    while (query.next()) {
        RemovalFigures r;
        r.site = query.value(0).toString();
        const int reason = query.value(1).toInt();
        r.reason = reason > int(RemovalReason::None) && reason < int(RemovalReason::Other)
            ? RemovalReason(reason)
            : RemovalReason::Other;
        r.note = query.value(2).toString();
        r.cars = query.value(3).toLongLong();
        // The counter stands behind the && and so moves only for a group with a note; entries
        // without one do not use up a site's places.
        if (!r.note.isEmpty() && notes[r.site]++ < kRemovalsPerSite) {
            removals->append(r);
        } else {
            // The words are dropped but the cars are kept, so a site's removals still add up to
            // what the query returned.
            plain[{ r.site, int(r.reason) }] += r.cars;
        }
    }
    if (query.lastError().isValid()) {
        return fail(error, query);
    }
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        removals->append(
            { it.key().first, RemovalReason(it.key().second), QString(), it.value() });
    }
    return true;
}

} // namespace

// Puts the lists in a fixed order and fills in what depends on the whole report: the conspicuous
// mark and the rank. The figures, the left-out counts and conspicuousShare must be set before the
// call.
void OrderChainReport(ChainReport &report)
{
    std::sort(report.lanes.begin(), report.lanes.end(), [](const auto &a, const auto &b) {
        return std::tie(a.site, a.lane) < std::tie(b.site, b.lane);
    });
    for (SiteFigures &s : report.ranking) {
        s.conspicuous = s.leftOut.isConspicuous(int(s.figures.count), report.conspicuousShare);
    }
    // The ranking's own rule, sites that tie in order of their names.
    std::sort(report.ranking.begin(), report.ranking.end(),
        [](const auto &a, const auto &b) { return a.site < b.site; });
    // Has to be a stable sort: sites of which neither ranks ahead keep the order by name from the
    // sort before.
    std::stable_sort(report.ranking.begin(), report.ranking.end(),
        [](const SiteFigures &a, const SiteFigures &b) {
            return FigureRules::RanksAhead(a.rankKey(), b.rankKey());
        });
    // Ranks run from 1 without gaps; sites that tie still get different numbers.
    for (int i = 0; i < report.ranking.size(); ++i) {
        report.ranking[i].rank = i + 1;
    }
    std::sort(report.hours.begin(), report.hours.end(),
        [](const auto &a, const auto &b) { return a.hour < b.hour; });
    std::sort(report.siteHours.begin(), report.siteHours.end(), [](const auto &a, const auto &b) {
        return std::tie(a.site, a.hour) < std::tie(b.site, b.hour);
    });
    // The negated count puts the most frequent removals of a site first, while the other keys stay
    // ascending.
    std::sort(report.removals.begin(), report.removals.end(), [](const auto &a, const auto &b) {
        return std::make_tuple(a.site, -a.cars, int(a.reason), a.note)
            < std::make_tuple(b.site, -b.cars, int(b.reason), b.note);
    });
}

// Returns nullopt with the error text when any read fails, rather than a report with part of its
// figures.
std::optional<ChainReport> loadChainReport(QSqlDatabase &db, const QDate &from, const QDate &to,
    QString *error, double conspicuousShare)
{
    const int version = CentralSchema::version(db, error);
    if (version < 0) {
        return std::nullopt;
    }
    // Whole months and years come from the rollup, the days at either end (a day, a week) from
    // the cars; either way each site, lane and hour comes as a histogram by whole second, and
    // the groups and their figures are made here, exactly as the cars would give them.
    const RangeParts parts = partsOf(from, to, version >= CentralSchema::kRollupVersion);
    // The statements below have room for two runs of days; a third would be left out of the
    // figures without an error.
    Q_ASSERT(parts.days.size() <= 2);
    QString rows = QStringLiteral(
        "SELECT site, lane, hour, array_agg(seconds), array_agg(cars), sum(within) "
        "FROM (SELECT site, lane, coalesce(extract(hour FROM ordered_at), -1)::smallint AS hour, "
        "             (total_ms / 1000)::integer AS seconds, count(*)::integer AS cars, "
        "             count(*) FILTER (WHERE lanetimer.within_target(total_ms, target_ms)) "
        "               AS within "
        "      FROM lanetimer.cars "
        "      WHERE (day BETWEEN ? AND ? OR day BETWEEN ? AND ?) AND NOT removed "
        "        AND total_ms IS NOT NULL "
        "      GROUP BY 1, 2, 3, 4) cells "
        "GROUP BY site, lane, hour");
    // Adds two placeholders. The same condition guards their binding further down, and the two
    // must change together.
    if (version >= CentralSchema::kRollupVersion) {
        rows += QStringLiteral(
            " UNION ALL SELECT site, lane, hour, seconds, counts, within FROM lanetimer.rollup "
            "WHERE months = 12 AND period = ANY (?::date[]) AND cars <> 0 "
            "UNION ALL SELECT site, lane, hour, seconds, counts, within FROM lanetimer.rollup "
            "WHERE months = 1 AND period = ANY (?::date[]) AND cars <> 0");
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(rows)) {
        fail(error, query);
        return std::nullopt;
    }
    const QVariant noDay(QMetaType::fromType<QDate>());
    for (int i = 0; i < 2; ++i) {
        query.addBindValue(i < parts.days.size() ? QVariant(parts.days[i].first) : noDay);
        query.addBindValue(i < parts.days.size() ? QVariant(parts.days[i].second) : noDay);
    }
    if (version >= CentralSchema::kRollupVersion) {
        query.addBindValue(arrayText(parts.years));
        query.addBindValue(arrayText(parts.months));
    }
    if (!query.exec()) {
        fail(error, query);
        return std::nullopt;
    }
    // Each row is added to up to four groupings in the same pass: its lane, its site, the site's
    // hour and the hour over all sites.
    QHash<QPair<QString, QString>, Group> lanes;
    QHash<QString, Group> sites;
    QHash<QPair<QString, int>, Group> siteHours;
    std::map<int, Group> hours;
    while (query.next()) {
        const QString site = query.value(0).toString();
        const QString lane = query.value(1).toString();
        const int hour = query.value(2).toInt();
        const std::vector<qint64> seconds = integers(query.value(3).toString());
        const std::vector<qint64> cars = integers(query.value(4).toString());
        const qint64 within = query.value(5).toLongLong();
        // Seconds and cars belong together by position. With unequal lengths the pairs cannot be
        // trusted, so the whole report is given up.
        if (seconds.size() != cars.size()) {
            if (error) {
                *error = QStringLiteral("unreadable histogram of %1, %2").arg(site, lane);
            }
            return std::nullopt;
        }
        Histogram histogram;
        histogram.reserve(seconds.size());
        for (size_t i = 0; i < seconds.size(); ++i) {
            histogram.emplace_back(qint32(seconds[i]), cars[i]);
        }
        // array_agg promises no order here, while the merge below and add() need ascending
        // seconds.
        std::sort(histogram.begin(), histogram.end());
        // A period's cells and the cars' days may hold the same second.
        Histogram combined;
        // Neighbours with the same second become one cell, (60,2) and (60,1) giving (60,3),
        // because add() expects each second once.
        for (const auto &cell : histogram) {
            if (!combined.empty() && combined.back().first == cell.first) {
                combined.back().second += cell.second;
            } else {
                combined.push_back(cell);
            }
        }
        add(lanes[{ site, lane }], combined, within);
        add(sites[site], combined, within);
        // Cars without an order time count for their site and lane but for no hour.
        if (hour >= 0) {
            add(siteHours[{ site, hour }], combined, within);
            add(hours[hour], combined, within);
        }
    }
    if (query.lastError().isValid()) {
        fail(error, query);
        return std::nullopt;
    }
    ChainReport report;
    report.from = from;
    report.to = to;
    report.conspicuousShare = conspicuousShare;
    if (version >= CentralSchema::kLeftOutVersion) {
        // The lookups create a group that does not exist yet, so a lane or site with nothing but
        // left-out cars still appears. The two pointers of each loop lead into different
        // containers, so the second lookup cannot move what the first points to.
        const auto leftOut = [&](const QString &site, const QString &lane, int hour,
                                 FigureRules::LeftOutReason reason, qint64 cars) {
            for (Group *group : { &lanes[{ site, lane }], &sites[site] }) {
                group->leftOut.byReason[size_t(reason)] += int(cars);
            }
            if (hour >= 0) {
                for (Group *group : { &siteHours[{ site, hour }], &hours[hour] }) {
                    group->leftOut.byReason[size_t(reason)] += int(cars);
                }
            }
        };
        if (!readLeftOut(db, parts, leftOut, error)
            || !readRemovals(db, from, to, &report.removals, error)) {
            return std::nullopt;
        }
    }
    for (auto it = lanes.cbegin(); it != lanes.cend(); ++it) {
        if (it.value().hasCars()) {
            report.lanes.append(
                { it.key().first, it.key().second, figuresOf(it.value()), it.value().leftOut });
        }
    }
    for (auto it = sites.cbegin(); it != sites.cend(); ++it) {
        if (it.value().hasCars()) {
            // The rank is 0 until OrderChainReport() assigns it.
            report.ranking.append({ 0, it.key(), figuresOf(it.value()), it.value().leftOut });
        }
    }
    for (const auto &[hour, group] : hours) {
        if (group.hasCars()) {
            // The empty site marks the hour as that of the whole chain.
            report.hours.append({ QString(), hour, figuresOf(group), group.leftOut });
        }
    }
    for (auto it = siteHours.cbegin(); it != siteHours.cend(); ++it) {
        if (it.value().hasCars()) {
            report.siteHours.append(
                { it.key().first, it.key().second, figuresOf(it.value()), it.value().leftOut });
        }
    }
    // The hashes above are read in no defined order, so the lists have to be sorted before the
    // report is handed out.
    OrderChainReport(report);
    return report;
}
