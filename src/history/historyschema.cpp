#include "historyschema.h"

#include "historysql.h"
#include "sqliteconnection.h"

#include <QFileInfo>
#include <QUuid>

namespace {

// Everything the figures read of a day's cars, in the index itself: a year's range query reads
// the index in order instead of looking up each car's row. The id comes right after the business
// day so that new cars go to the end of their day's part, and a loaded protocol's cars (which
// belong to no day) to the end of the part without one: keyed by clock time, a load's cars landed
// all over the index and each batch rewrote most of its pages.
constexpr char kFiguresIndex[]
    = "CREATE INDEX IF NOT EXISTS cars_days ON cars (business_day, id, deleted, state, "
      "protocol_id, ordered_at, time1_ms, time2_ms, total_ms, target_ms, time1_target_ms, "
      "time2_target_ms, removal_reason)";

bool checkNotTruncated(SqliteConnection &db, const QString &fileName)
{
    // Without a log beside it, every page the header counts must be in the file; a shorter file
    // was cut off and would fail somewhere in the middle of the archive.
    if (QFileInfo::exists(fileName + QStringLiteral("-wal"))) {
        return true;
    }
    const std::optional<qint64> pages = db.number("PRAGMA page_count");
    if (!pages) {
        return false;
    }
    const std::optional<qint64> pageSize = db.number("PRAGMA page_size");
    if (!pageSize) {
        return false;
    }
    if (QFileInfo(fileName).size() < *pages * *pageSize) {
        return db.failWith(HistoryProblem::Corrupt);
    }
    return true;
}

bool createSchema(SqliteConnection &db)
{
    const char *const statements[] = {
        "BEGIN IMMEDIATE",
        // Times are milliseconds since the epoch; a day is yyyy-MM-dd. The summary columns are
        // filled when a protocol is archived (it no longer changes then). state: 0 current,
        // 1 archived, 2 staged (a load's cars stored before the load is adopted).
        "CREATE TABLE protocols (id INTEGER PRIMARY KEY, day TEXT NOT NULL, "
        "opened_at INTEGER NOT NULL, closed_at INTEGER, state INTEGER NOT NULL, "
        "site TEXT NOT NULL DEFAULT '', lane TEXT NOT NULL DEFAULT '', "
        "cars INTEGER, finished INTEGER, total_sum_ms INTEGER, within_target INTEGER)",
        "CREATE INDEX protocols_day ON protocols (day)",
        // A NULL duration was not measured. Deleted cars stay, marked.
        "CREATE TABLE cars (id INTEGER PRIMARY KEY, protocol_id INTEGER NOT NULL, "
        "deleted INTEGER NOT NULL DEFAULT 0, nr TEXT NOT NULL, start TEXT NOT NULL, "
        "reach TEXT NOT NULL, leave TEXT NOT NULL, time1 TEXT NOT NULL, time2 TEXT NOT NULL, "
        "total TEXT NOT NULL, ordered_at INTEGER, time1_ms INTEGER, time2_ms INTEGER, "
        "total_ms INTEGER, target_ms INTEGER NOT NULL, after_id INTEGER, "
        "state INTEGER NOT NULL DEFAULT 1, business_day TEXT, "
        "time1_target_ms INTEGER NOT NULL DEFAULT 0, time2_target_ms INTEGER NOT NULL DEFAULT 0, "
        "removal_reason INTEGER NOT NULL DEFAULT 0, removal_note TEXT NOT NULL DEFAULT '', "
        "removed_at INTEGER)",
        "CREATE INDEX cars_protocol ON cars (protocol_id)",
        kFiguresIndex,
        "CREATE TABLE outbox (id INTEGER PRIMARY KEY, car_id INTEGER NOT NULL, "
        "kind INTEGER NOT NULL)",
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    };
    for (const char *sql : statements) {
        if (!db.run(sql)) {
            db.rollback();
            return false;
        }
    }
    SqliteStatement store;
    if (!db.prepare(store, "INSERT INTO meta (key, value) VALUES ('store', ?)")) {
        db.rollback();
        return false;
    }
    store.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!db.run(store)
        || !db.run(QStringLiteral("PRAGMA application_id = %1").arg(HistorySchema::kApplicationId))
        || !db.run(QStringLiteral("PRAGMA user_version = %1").arg(HistorySchema::kVersion))
        || !db.run("COMMIT")) {
        db.rollback();
        return false;
    }
    return true;
}

bool upgradeSchema(SqliteConnection &db, int version)
{
    using HistorySql::kCountsInFigures;
    using HistorySql::kWithinTarget;
    if (!db.run("BEGIN IMMEDIATE")) {
        return false;
    }
    // Version 2: a car stored before the cars it follows in its protocol (a load's cars are
    // stored after the cars that ordered while it was read) names the car it follows.
    // Version 3: the figures' index; the archived protocols' cars within their target counted
    // by whole seconds, as the red rows and the statistics count them (they were counted by
    // milliseconds: a car at 2:30.4 against 2:30 was over).
    // Another connection may have brought the file up to date while this one waited for the lock.
    const std::optional<qint64> now = db.number("PRAGMA user_version");
    if (!now) {
        db.rollback();
        return false;
    }
    version = int(*now);
    if (version >= HistorySchema::kVersion) {
        db.rollback();
        return version == HistorySchema::kVersion || db.failWith(HistoryProblem::NewerVersion);
    }
    // Version 4: each car's state and business day (the day of its order; a file's rows have
    // none). Cars stored before were timed here: finished ones were served, the others were in
    // the lane; their business day is the local day of their order, as days began at midnight
    // then. The figures' index is keyed by that day instead of the protocol.
    const char *const version4[] = {
        "ALTER TABLE cars ADD COLUMN state INTEGER NOT NULL DEFAULT 1",
        "ALTER TABLE cars ADD COLUMN business_day TEXT",
        "ALTER TABLE cars ADD COLUMN time1_target_ms INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE cars ADD COLUMN time2_target_ms INTEGER NOT NULL DEFAULT 0",
        "UPDATE cars SET state = CASE WHEN total_ms IS NULL THEN 0 ELSE 1 END, "
        "business_day = CASE WHEN ordered_at IS NULL THEN (SELECT p.day FROM protocols p "
        "WHERE p.id = cars.protocol_id) ELSE date(ordered_at / 1000, 'unixepoch', 'localtime') "
        "END",
        "DROP INDEX IF EXISTS cars_figures",
    };
    bool upgraded = true;
    for (const char *sql : version4) {
        upgraded = upgraded && (version >= 4 || db.run(sql));
    }
    // The archive's averages by whole seconds, as every figure counts a duration now.
    upgraded = upgraded
        && (version >= 4
            || db.run(QStringLiteral("UPDATE protocols SET total_sum_ms = (SELECT "
                                     "ifnull(sum(c.total_ms / 1000 * 1000), 0) FROM cars c WHERE "
                                     "c.protocol_id = protocols.id AND %1) WHERE state = 1 AND "
                                     "total_sum_ms IS NOT NULL")
                          .arg(QLatin1String(kCountsInFigures))));
    // Version 5: why and when the user removed a car.
    const char *const version5[] = {
        "DROP INDEX IF EXISTS cars_days",
        "ALTER TABLE cars ADD COLUMN removal_reason INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE cars ADD COLUMN removal_note TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE cars ADD COLUMN removed_at INTEGER",
    };
    for (const char *sql : version5) {
        upgraded = upgraded && (version >= 5 || db.run(sql));
    }
    if (!upgraded || (version < 2 && !db.run("ALTER TABLE cars ADD COLUMN after_id INTEGER"))
        || !db.run(kFiguresIndex)
        || (version < 3
            && !db.run(QStringLiteral("UPDATE protocols SET within_target = (SELECT count(*) FROM "
                                      "cars c WHERE c.protocol_id = protocols.id AND %1 "
                                      "AND %2) WHERE state = 1 AND within_target IS NOT NULL")
                           .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))))
        || !db.run(QStringLiteral("PRAGMA user_version = %1").arg(HistorySchema::kVersion))
        || !db.run("COMMIT")) {
        db.rollback();
        return false;
    }
    return true;
}

} // namespace

namespace HistorySchema {

std::optional<int> inspect(SqliteConnection &db, const QString &fileName)
{
    // Reading the header is where a file that is no database shows itself.
    const std::optional<qint64> version = db.number("PRAGMA user_version");
    if (!version) {
        return std::nullopt;
    }
    const std::optional<qint64> applicationId = db.number("PRAGMA application_id");
    if (!applicationId) {
        return std::nullopt;
    }
    const std::optional<qint64> objects = db.number("SELECT count(*) FROM sqlite_master");
    if (!objects) {
        return std::nullopt;
    }
    if (*version > kVersion) {
        db.failWith(HistoryProblem::NewerVersion);
        return std::nullopt;
    }
    if ((*version == 0 && *objects > 0) || (*version > 0 && *applicationId != kApplicationId)) {
        db.failWith(HistoryProblem::ForeignFile);
        return std::nullopt;
    }
    if (!checkNotTruncated(db, fileName)) {
        return std::nullopt;
    }
    return int(*version);
}

bool bringUpToDate(SqliteConnection &db, int version)
{
    if (version == 0) {
        return createSchema(db);
    }
    return version >= kVersion || upgradeSchema(db, version);
}

std::optional<QString> storeId(SqliteConnection &db)
{
    SqliteStatement query;
    if (!db.prepare(query, "SELECT value FROM meta WHERE key = 'store'")) {
        return std::nullopt;
    }
    if (!query.next()) {
        db.fail(query.failed() ? query.code() : SQLITE_ERROR, query.message());
        return std::nullopt;
    }
    return query.text(0);
}

} // namespace HistorySchema
