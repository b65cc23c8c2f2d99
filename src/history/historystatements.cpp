/*
 * Builds the SQL of the write statements and binds a car's values to it. prepare() composes the
 * longer texts first, then prepares the whole set on one connection and stops at the first that
 * fails. The car statements share one numbering: sixteen car values, then a seventeenth whose
 * meaning depends on the statement. bindCar() relies on that numbering, so a new column needs the
 * same place in the inserts, the update, kValuesPerCar and bindCar().
 */
#include "historystatements.h"

#include "historysql.h"
#include "protocol/protocoltable.h"

namespace {

// Ends at VALUES so that prepare() can append one row or kCarsPerInsert rows. `deleted` is a
// literal 0 in those rows and takes no parameter number.
constexpr char kInsertCar[]
    = "INSERT INTO cars (protocol_id, deleted, nr, start, reach, leave, time1, time2, total, "
      "ordered_at, time1_ms, time2_ms, total_ms, target_ms, state, business_day, "
      "time1_target_ms, time2_target_ms) VALUES ";

} // namespace

SqliteStatement *HistoryStatements::prepare(sqlite3 *db)
{
    using namespace HistorySql;
    // The WHERE makes the insert conditional: when kOutboxOpen does not hold, no row is added and
    // the statement still succeeds, so callers need no check of their own.
    const QByteArray enqueueSql
        = QByteArray("INSERT INTO outbox (car_id, kind) SELECT ?, ? WHERE ") + kOutboxOpen;
    const QByteArray enqueueRunSql
        = QByteArray("INSERT INTO outbox (car_id, kind) SELECT id, ? FROM cars WHERE id "
                     "BETWEEN ? AND ? AND ")
        + kOutboxOpen + " ORDER BY id";
    // One row comes back even for a protocol without cars, where count(*) is 0 and the sums are
    // NULL. Integer division cuts each total to whole seconds before adding: 61999 and 59500 ms
    // give 61000 + 59000 = 120000, not 121499.
    const QByteArray closingSql
        = QStringLiteral("SELECT count(*), sum(c.deleted = 0), sum(%1), sum(CASE WHEN %1 THEN "
                         "c.total_ms / 1000 * 1000 END), sum(%1 AND %2) FROM cars c WHERE "
                         "c.protocol_id = ?")
              .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))
              .toLatin1();
    QByteArray insertCarsSql = kInsertCar;
    for (int row = 0; row < kCarsPerInsert; ++row) {
        // Row 0 uses ?1 to ?17; row 1 has b = 17 and reads (?34, 0, ?18, ..., ?33). Sixteen rows
        // make 272 parameters, so the statement fits only full groups of kCarsPerInsert cars.
        const int b = row * kValuesPerCar;
        insertCarsSql
            += QStringLiteral("%1(?%2, 0").arg(row == 0 ? "" : ", ").arg(b + 17).toLatin1();
        for (int v = 1; v <= 16; ++v) {
            insertCarsSql += ", ?" + QByteArray::number(b + v);
        }
        insertCarsSql += ')';
    }
    const QByteArray insertCarSql = kInsertCar
        + QByteArray("(?17, 0, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                     "?15, ?16)");
    // The table holds bare pointers into the byte arrays above, so those must live until the loop
    // below has run.
    const std::pair<SqliteStatement *, const char *> all[] = {
        { &begin, "BEGIN IMMEDIATE" },
        { &commit, "COMMIT" },
        { &insertCar, insertCarSql.constData() },
        { &insertCars, insertCarsSql.constData() },
        { &updateCar,
            "UPDATE cars SET nr = ?1, start = ?2, reach = ?3, leave = ?4, time1 = ?5, "
            "time2 = ?6, total = ?7, ordered_at = ?8, time1_ms = ?9, time2_ms = ?10, "
            "total_ms = ?11, target_ms = ?12, state = ?13, business_day = ?14, "
            "time1_target_ms = ?15, time2_target_ms = ?16 WHERE id = ?17" },
        { &eraseCar, "UPDATE cars SET deleted = 1 WHERE id = ?" },
        { &noteRemoval,
            "UPDATE cars SET removal_reason = ?1, removal_note = ?2, removed_at = ?3 "
            "WHERE id = ?4" },
        { &enqueue, enqueueSql.constData() },
        { &enqueueRun, enqueueRunSql.constData() },
        // Changed in place: a REPLACE deletes and inserts, and writes the key's index too.
        { &noteApplied,
            "INSERT INTO meta (key, value) VALUES ('applied_at', ?) ON CONFLICT (key) DO "
            "UPDATE SET value = excluded.value" },
        { &currentId, "SELECT id FROM protocols WHERE state = 0 ORDER BY id DESC LIMIT 1" },
        { &protocolById,
            "SELECT id, day, opened_at, closed_at, state FROM protocols WHERE id = ?" },
        { &insertProtocol,
            "INSERT INTO protocols (day, opened_at, state, site, lane) VALUES (?, ?, ?, ?, ?)" },
        { &closing, closingSql.constData() },
        { &archive,
            "UPDATE protocols SET state = 1, closed_at = ?, cars = ?, finished = ?, "
            "total_sum_ms = ?, within_target = ? WHERE id = ?" },
        { &dropProtocol, "DELETE FROM protocols WHERE id = ?" },
    };
    for (const auto &[statement, sql] : all) {
        if (!statement->prepare(db, sql)) {
            return statement;
        }
    }
    return nullptr;
}

void bindCar(SqliteStatement &query, int base, const HistoryChange::Write &write, qint64 last)
{
    const CarRecord &c = write.car;
    // With `cells` set the texts come from a table row instead of the record; the values from base
    // + 8 on are the record's either way.
    if (write.cells) {
        // The columns of the car statements are the protocol's, in its order.
        for (int column = 0; column < ProtocolTable::ColumnCount; ++column) {
            query.bind(base + 1 + column, *write.cells, column, write.row);
        }
    } else {
        query.bind(base + 1, c.numberText);
        query.bind(base + 2, c.startText);
        query.bind(base + 3, c.reachText);
        query.bind(base + 4, c.leaveText);
        query.bind(base + 5, c.time1Text);
        query.bind(base + 6, c.time2Text);
        query.bind(base + 7, c.totalText);
    }
    // An invalid time is stored as NULL, so it cannot be read back as a real moment.
    if (c.orderedAt.isValid()) {
        query.bind(base + 8, c.orderedAt.toMSecsSinceEpoch());
    } else {
        query.bindNull(base + 8);
    }
    query.bindMs(base + 9, c.time1Ms);
    query.bindMs(base + 10, c.time2Ms);
    query.bindMs(base + 11, c.totalMs);
    query.bind(base + 12, c.targetMs);
    query.bind(base + 13, qint64(c.state));
    query.bind(base + 14, c.businessDay);
    query.bind(base + 15, c.time1TargetMs);
    query.bind(base + 16, c.time2TargetMs);
    // For the third car of an insertCars run base is 34: its values take 35 to 50 and this one 51,
    // the number that opens that row's text.
    query.bind(base + 17, last);
}
