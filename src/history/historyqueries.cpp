/*
 * Reads the history through one shared SqliteConnection and turns rows into ProtocolSummary,
 * CarRecord and StoredRow values. Apart from the plain existence check, a method prepares its own
 * statement, steps through it and picks values by column position, so a SELECT list and the
 * indexes below it have to change together. Protocols in state 2 are kept out of the list, the
 * existence check and the reading by days; reading by protocol id takes whatever state the
 * protocol has.
 */
#include "historyqueries.h"

#include "historysql.h"
#include "sqliteconnection.h"

using namespace HistorySql;

namespace {

// SQLite hands out NULL as 0 when read as an integer, so without this test an unmeasured duration
// would pass for one of 0 ms.
qint64 msAt(const SqliteStatement &query, int column)
{
    return query.isNull(column) ? CarRecord::kNotMeasured : query.column(column);
}

} // namespace

// Both days are included; as ISO text they compare in date order. State 0 sorts first, then the
// newest day, with the higher id first within a day. Each total is cut to whole seconds before it
// is summed: 61999 ms counts as 61000.
std::vector<ProtocolSummary> HistoryQueries::protocols(const QDate &from, const QDate &to)
{
    // Archived protocols carry their summary; only the current one is counted here.
    const QByteArray sql = QStringLiteral(
        "SELECT p.id, p.day, p.opened_at, p.closed_at, p.state, "
        "CASE WHEN p.state = 0 THEN (SELECT count(*) FROM cars c WHERE c.protocol_id = p.id AND "
        "c.deleted = 0) ELSE p.cars END, "
        "CASE WHEN p.state = 0 THEN (SELECT count(*) FROM cars c WHERE c.protocol_id = "
        "p.id AND %1) ELSE p.finished END, "
        "CASE WHEN p.state = 0 THEN (SELECT total(c.total_ms / 1000 * 1000) FROM cars c WHERE "
        "c.protocol_id = p.id AND %1) ELSE p.total_sum_ms END, "
        "CASE WHEN p.state = 0 THEN (SELECT count(*) FROM cars c WHERE c.protocol_id = p.id AND "
        "%1 AND %2) "
        "ELSE p.within_target END "
        "FROM protocols p WHERE p.day BETWEEN ? AND ? AND p.state <> 2 "
        "ORDER BY p.state, p.day DESC, p.id DESC")
                               .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))
                               .toLatin1();
    SqliteStatement query;
    if (!m_db.prepare(query, sql.constData())) {
        return {};
    }
    query.bind(1, from.toString(Qt::ISODate));
    query.bind(2, to.toString(Qt::ISODate));
    std::vector<ProtocolSummary> list;
    while (query.next()) {
        ProtocolSummary s;
        s.protocol.id = query.column(0);
        s.protocol.day = QDate::fromString(query.text(1), Qt::ISODate);
        s.protocol.openedAt = QDateTime::fromMSecsSinceEpoch(query.column(2));
        if (!query.isNull(3)) {
            s.protocol.closedAt = QDateTime::fromMSecsSinceEpoch(query.column(3));
        }
        s.protocol.state = query.column(4) == kCurrent ? ProtocolInfo::State::Current
                                                       : ProtocolInfo::State::Archived;
        s.cars = query.intColumn(5);
        s.finishedCars = query.intColumn(6);
        // total() yields a floating-point number, and 0.0 rather than NULL when no car matches,
        // hence the read as a double.
        const qint64 sum = qint64(query.doubleColumn(7));
        const int within = query.intColumn(8);
        // Without finished cars both figures keep their defaults, which also avoids dividing by
        // zero. A sum of 185000 ms over 3 cars gives 61666 ms, and 2 of them within target give a
        // share of about 0.67.
        if (s.finishedCars > 0) {
            s.averageMs = sum / s.finishedCars;
            s.shareWithinTarget = double(within) / s.finishedCars;
        }
        list.push_back(s);
    }
    return list;
}

bool HistoryQueries::hasProtocols()
{
    const std::optional<qint64> any
        = m_db.number("SELECT EXISTS (SELECT 1 FROM protocols WHERE state <> 2)");
    return any && *any != 0;
}

// Rows arrive by id and are then rearranged by protocolOrder() from each car's after_id; an empty
// order means the id order stands.
std::vector<CarRecord> HistoryQueries::carsOfProtocol(qint64 protocolId, bool withDeleted)
{
    const QByteArray sql
        = QStringLiteral("SELECT %1, c.after_id FROM cars c JOIN protocols p ON p.id = "
                         "c.protocol_id WHERE c.protocol_id = ? %2 ORDER BY c.id")
              .arg(QLatin1String(kCarColumns),
                  withDeleted ? QString() : QStringLiteral("AND c.deleted = 0"))
              .toLatin1();
    SqliteStatement query;
    if (!m_db.prepare(query, sql.constData())) {
        return {};
    }
    query.bind(1, protocolId);
    std::vector<CarRecord> cars;
    std::vector<qint64> ids;
    std::vector<qint64> afterIds;
    // after_id is selected right behind kCarColumns, so this index equals the number of columns
    // listed there and must move when that list grows or shrinks.
    constexpr int kAfterColumn = 25;
    while (query.next()) {
        cars.push_back(carAt(query, 0));
        ids.push_back(cars.back().id);
        afterIds.push_back(query.column(kAfterColumn));
    }
    // next() ends the loop on an error as well as after the last row; a partly read protocol is
    // dropped rather than returned as complete.
    if (query.failed()) {
        m_db.fail(query);
        return {};
    }
    const std::vector<size_t> order = protocolOrder(ids, afterIds);
    if (order.empty()) {
        return cars;
    }
    std::vector<CarRecord> ordered;
    ordered.reserve(cars.size());
    for (size_t i : order) {
        // The record is moved out, so an index may occur only once in the order.
        ordered.push_back(std::move(cars[i]));
    }
    return ordered;
}

// Hands over rows one at a time in id order, without applying after_id, so the whole protocol is
// never held here. Rows read before a failure have already reached the callback; only the result
// tells that the rest is lacking.
bool HistoryQueries::readRows(qint64 protocolId, const std::function<void(const StoredRow &)> &each)
{
    SqliteStatement query;
    if (!m_db.prepare(query,
            "SELECT id, nr, start, reach, leave, time1, time2, total, ordered_at, time1_ms, "
            "time2_ms, total_ms, target_ms, after_id, state, business_day, time1_target_ms, "
            "time2_target_ms FROM cars WHERE protocol_id = ? AND deleted = 0 ORDER BY id")) {
        return false;
    }
    query.bind(1, protocolId);
    // One row object is reused for all calls, so the callback has to copy what it wants to keep.
    StoredRow row;
    while (query.next()) {
        row.id = query.column(0);
        // Text c comes from column c + 1, which gives the order nr, start, reach, leave, time1,
        // time2, total.
        for (int c = 0; c < int(row.texts.size()); ++c) {
            row.texts[size_t(c)] = query.text(1 + c);
        }
        row.orderedAtMs = query.isNull(8) ? StoredRow::kNoTime : query.column(8);
        row.time1Ms = msAt(query, 9);
        row.time2Ms = msAt(query, 10);
        row.totalMs = msAt(query, 11);
        row.targetMs = query.column(12);
        row.afterId = query.column(13);
        // The stored number is cast directly, so renumbering CarState would change the meaning of
        // rows already stored.
        row.state = CarState(query.column(14));
        row.businessDay = QDate::fromString(query.text(15), Qt::ISODate);
        row.time1TargetMs = query.column(16);
        row.time2TargetMs = query.column(17);
        each(row);
    }
    return !query.failed() || m_db.fail(query);
}

// Selects by the car's own business day, not its protocol's day. Deleted cars are included when
// they carry a removal reason, so callers must expect them among the results.
std::vector<CarRecord> HistoryQueries::carsBetween(const QDate &from, const QDate &to)
{
    const QByteArray sql
        = QStringLiteral("SELECT %1 FROM cars c JOIN protocols p ON c.protocol_id = p.id "
                         "WHERE c.business_day BETWEEN ? AND ? AND p.state <> 2 "
                         "AND (c.deleted = 0 OR c.removal_reason <> 0) ORDER BY c.id")
              .arg(QLatin1String(kCarColumns))
              .toLatin1();
    SqliteStatement query;
    if (!m_db.prepare(query, sql.constData())) {
        return {};
    }
    query.bind(1, from.toString(Qt::ISODate));
    query.bind(2, to.toString(Qt::ISODate));
    std::vector<CarRecord> cars;
    while (query.next()) {
        cars.push_back(carAt(query, 0));
    }
    if (query.failed()) {
        m_db.fail(query);
        return {};
    }
    return cars;
}

// The moment is kept as text holding milliseconds since the epoch. A missing entry, a failed read
// and text that is no number all give nullopt.
std::optional<QDateTime> HistoryQueries::lastAppliedAt()
{
    SqliteStatement query;
    if (!query.prepare(m_db.handle(), "SELECT value FROM meta WHERE key = 'applied_at'")
        || !query.next()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 ms = query.text(0).toLongLong(&ok);
    return ok ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(ms)) : std::nullopt;
}
