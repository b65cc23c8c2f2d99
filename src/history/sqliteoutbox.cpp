/*
 * Hands out, counts and clears the cars waiting in the outbox table, and feeds the site's past
 * into it part by part. pendingOutbox() only reads, so an entry stays queued until
 * acknowledgeOutbox() deletes it by id. The past runs on rows of the meta table: decidePast()
 * writes the answer, a start and an end, and queuePast() moves the start towards the end, one
 * transaction per part.
 */
#include "sqliteoutbox.h"

#include "historysql.h"
#include "historywriter.h"
#include "sqliteconnection.h"

namespace {

// The site's past: cars that ended (finished, or driven off) and are kept (not deleted, not a
// load's staged cars) and belong to a day (a loaded file's rows belong to none and are not the
// chain's).
constexpr char kPastCars[]
    = "FROM cars c JOIN protocols p ON p.id = c.protocol_id WHERE c.deleted = 0 AND "
      "(c.total_ms IS NOT NULL OR c.state = 5) AND p.state <> 2 AND c.business_day IS NOT NULL";

} // namespace

std::vector<OutboxEntry> SqliteOutbox::pendingOutbox(int limit)
{
    // Entries of a staged load's cars are passed over but stay in the table. The car is read
    // through the join, so an entry shows it as it is now, not as it was when queued.
    const QByteArray sql = QStringLiteral("SELECT o.id, o.kind, %1 FROM outbox o JOIN cars c ON "
                                          "c.id = o.car_id JOIN protocols p ON p.id = "
                                          "c.protocol_id WHERE p.state <> 2 ORDER BY o.id LIMIT ?")
                               .arg(QLatin1String(HistorySql::kCarColumns))
                               .toLatin1();
    SqliteStatement query;
    if (!m_db.prepare(query, sql.constData())) {
        return {};
    }
    query.bind(1, qint64(limit));
    std::vector<OutboxEntry> entries;
    while (query.next()) {
        OutboxEntry e;
        e.id = query.column(0);
        e.kind = query.column(1) == int(OutboxEntry::Kind::Deleted) ? OutboxEntry::Kind::Deleted
                                                                    : OutboxEntry::Kind::Finished;
        e.car = HistorySql::carAt(query, 2);
        entries.push_back(std::move(e));
    }
    return entries;
}

bool SqliteOutbox::acknowledgeOutbox(const std::vector<qint64> &entryIds)
{
    // The write lock is taken before the first delete, and the ids go in one transaction: either
    // all are gone or none. An id that is not there deletes nothing and still succeeds.
    if (!m_db.run("BEGIN IMMEDIATE")) {
        return false;
    }
    SqliteStatement query;
    if (!m_db.prepare(query, "DELETE FROM outbox WHERE id = ?")) {
        m_writer.rollback();
        return false;
    }
    for (qint64 id : entryIds) {
        query.bind(1, id);
        if (!m_db.run(query)) {
            m_writer.rollback();
            return false;
        }
    }
    if (!m_db.run(m_writer.statements().commit)) {
        m_writer.rollback();
        return false;
    }
    return true;
}

// The LIMIT inside the subquery stops the counting at bound: with 5000 entries and a bound of 100
// the answer is 100, meaning at least that many. A failure answers 0 too, with the error set.
int SqliteOutbox::outboxCount(int bound)
{
    SqliteStatement query;
    if (!m_db.prepare(query,
            "SELECT count(*) FROM (SELECT 1 FROM outbox o JOIN cars c ON c.id = o.car_id JOIN "
            "protocols p ON p.id = c.protocol_id WHERE p.state <> 2 LIMIT ?)")) {
        return 0;
    }
    query.bind(1, qint64(bound));
    if (!query.next()) {
        m_db.fail(query);
        return 0;
    }
    return query.intColumn(0);
}

// On is the absence of the row, off its presence. Entries already queued stay.
bool SqliteOutbox::setForwarding(bool on)
{
    return m_db.run(on ? "DELETE FROM meta WHERE key = 'outbox_closed'"
                       : "INSERT OR REPLACE INTO meta (key, value) VALUES ('outbox_closed', '1')");
}

int SqliteOutbox::pastCarCount()
{
    const QByteArray sql
        = QStringLiteral("SELECT count(*) %1 AND c.id NOT IN (SELECT car_id FROM outbox)")
              .arg(QLatin1String(kPastCars))
              .toLatin1();
    return int(m_db.number(sql.constData()).value_or(0));
}

// No answer yet and a failed read look the same here, and neither touches the connection's error.
// A stored value other than 'send' is a no.
std::optional<bool> SqliteOutbox::pastDecision()
{
    SqliteStatement query;
    if (!query.prepare(m_db.handle(), "SELECT value FROM meta WHERE key = 'past'")
        || !query.next()) {
        return std::nullopt;
    }
    return query.text(0) == QLatin1String("send");
}

// The three rows change together or not at all. Deciding again starts the walk over from 0 with a
// new end; with no cars stored the end is 0, and queuePast() finds nothing to do.
bool SqliteOutbox::decidePast(bool send)
{
    // The past ends with the last car stored now; queuePast() walks it up to there.
    const char *const statements[] = {
        "BEGIN IMMEDIATE",
        send ? "INSERT OR REPLACE INTO meta (key, value) VALUES ('past', 'send')"
             : "INSERT OR REPLACE INTO meta (key, value) VALUES ('past', 'keep')",
        "INSERT OR REPLACE INTO meta (key, value) "
        "SELECT 'past_until', coalesce(max(id), 0) FROM cars",
        "INSERT OR REPLACE INTO meta (key, value) VALUES ('past_next', '0')",
        "COMMIT",
    };
    for (const char *sql : statements) {
        if (!m_db.run(sql)) {
            m_writer.rollback();
            return false;
        }
    }
    return true;
}

int SqliteOutbox::queuePast(int limit)
{
    if (pastDecision() != std::optional<bool>(true)) {
        return 0;
    }
    SqliteStatement progress;
    if (!m_db.prepare(progress,
            "SELECT (SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'past_next'), "
            "(SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'past_until')")) {
        return -1;
    }
    // Looked at without the write lock first: once the past is in, the sender asks at every
    // wake-up, and the window's commits should not wait for that.
    if (!progress.next()) {
        m_db.fail(progress);
        progress.reset();
        return -1;
    }
    const bool queued = progress.column(0) >= progress.column(1);
    progress.reset();
    if (queued) {
        return 0;
    }
    if (!m_db.run(m_writer.statements().begin)) {
        return -1;
    }
    // Read again inside the transaction: another connection may have moved the marks since the
    // first look.
    if (!progress.next()) {
        m_db.fail(progress);
        progress.reset();
        m_writer.rollback();
        return -1;
    }
    const qint64 next = progress.column(0);
    const qint64 until = progress.column(1);
    progress.reset();
    if (next >= until) {
        m_writer.rollback();
        return 0;
    }
    // One part of the past at a time, so that the window's commits wait for one part at most.
    SqliteStatement part;
    SqliteStatement insert;
    SqliteStatement moved;
    const QByteArray partSql = QStringLiteral("SELECT max(id), count(*) FROM (SELECT c.id %1 AND "
                                              "c.id > ? AND c.id <= ? ORDER BY c.id LIMIT ?)")
                                   .arg(QLatin1String(kPastCars))
                                   .toLatin1();
    // No LIMIT here: the upper bound is the last id the part query found, and both share their
    // conditions, so exactly the counted cars are queued.
    const QByteArray insertSql = QStringLiteral("INSERT INTO outbox (car_id, kind) SELECT c.id, ? "
                                                "%1 AND c.id > ? AND c.id <= ? ORDER BY c.id")
                                     .arg(QLatin1String(kPastCars))
                                     .toLatin1();
    if (!m_db.prepare(part, partSql.constData()) || !m_db.prepare(insert, insertSql.constData())
        || !m_db.prepare(moved, "UPDATE meta SET value = ? WHERE key = 'past_next'")) {
        m_writer.rollback();
        return -1;
    }
    part.bind(1, next);
    part.bind(2, until);
    part.bind(3, qint64(limit));
    if (!part.next()) {
        m_db.fail(part);
        part.reset();
        m_writer.rollback();
        return -1;
    }
    // max() over no rows is NULL: no car of the past is left up to the end.
    const qint64 last = part.isNull(0) ? until : part.column(0);
    const int count = int(part.column(1));
    part.reset();
    insert.bind(1, qint64(OutboxEntry::Kind::Finished));
    insert.bind(2, next);
    insert.bind(3, last);
    // With past_until 1000 and a limit of 200, a full part ending at id 340 sets past_next to 340;
    // a later part of 120 cars is the last and sets it to 1000.
    moved.bind(1, QString::number(count < limit ? until : last));
    // The entries and the mark are committed together, so after a failed insert or update the next
    // call takes the same cars again.
    if (!m_db.run(insert) || !m_db.run(moved) || !m_db.run(m_writer.statements().commit)) {
        m_writer.rollback();
        return -1;
    }
    m_writer.committed();
    return count;
}
