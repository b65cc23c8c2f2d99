/*
 * Turns a change of the history into SQL inside one transaction and remembers which protocol is
 * current. apply() takes the write lock, marks erased cars, runs the protocol transitions, writes
 * the cars into whatever protocol is then current, and commits; a step that fails before the
 * commit leads to rollback(). The cached m_current saves a query per change and is dropped on
 * rollback and stop. start() must have succeeded before the methods that use m_statements are
 * called, because they dereference it unchecked.
 */
#include "historywriter.h"

#include "historysql.h"
#include "sqliteconnection.h"

using namespace HistorySql;

HistoryWriter::HistoryWriter(SqliteConnection &db)
    : m_db(db)
{
}

HistoryWriter::~HistoryWriter()
{
    stop();
}

bool HistoryWriter::start(const QString &fileName, bool deferred, HistoryFlusher::Observer observer)
{
    stop();
    m_statements = std::make_unique<HistoryStatements>();
    // A failure returns before a flusher is made, so a deferred store gets one only with a
    // complete set of statements.
    if (SqliteStatement *failed = m_statements->prepare(m_db.handle())) {
        return m_db.fail(*failed);
    }
    if (deferred) {
        m_flusher = std::make_unique<HistoryFlusher>(fileName, std::move(observer));
    }
    return true;
}

void HistoryWriter::stop()
{
    // All three belong to the connection being left. SQLite cannot finish closing a connection
    // that still has prepared statements, so this has to run before the connection is closed.
    m_flusher.reset();
    m_statements.reset();
    m_current.reset();
}

void HistoryWriter::setSite(const QString &site, const QString &lane)
{
    // Used by new protocols and adopted staged ones; a reopened protocol keeps the site and lane
    // it was stored with.
    m_site = site.isNull() ? QStringLiteral("") : site;
    m_lane = lane.isNull() ? QStringLiteral("") : lane;
}

std::optional<ProtocolInfo> HistoryWriter::protocolById(qint64 id)
{
    SqliteStatement &query = m_statements->protocolById;
    query.bind(1, id);
    // No row can mean a failed read or an unknown id. failed() tells them apart, and the unknown
    // id gets an error of its own.
    if (!query.next()) {
        query.reset();
        if (query.failed()) {
            m_db.fail(query);
        } else {
            m_db.failWith(HistoryProblem::ProtocolMissing, id);
        }
        return std::nullopt;
    }
    ProtocolInfo info;
    info.id = query.column(0);
    info.day = QDate::fromString(query.text(1), Qt::ISODate);
    info.openedAt = QDateTime::fromMSecsSinceEpoch(query.column(2));
    if (!query.isNull(3)) {
        info.closedAt = QDateTime::fromMSecsSinceEpoch(query.column(3));
    }
    // Whatever is not kCurrent is reported as archived, so a staged protocol (state 2) would be
    // too.
    info.state = query.column(4) == kCurrent ? ProtocolInfo::State::Current
                                             : ProtocolInfo::State::Archived;
    query.reset();
    return info;
}

// Gives 0 when no protocol is current and nullopt when the read failed; callers must keep the two
// apart, since only 0 permits opening a new protocol.
std::optional<qint64> HistoryWriter::currentId()
{
    SqliteStatement &query = m_statements->currentId;
    const qint64 id = query.next() ? query.column(0) : 0;
    query.reset();
    if (query.failed()) {
        m_db.fail(query);
        return std::nullopt;
    }
    return id;
}

// Asks the database rather than the cache, and opens a protocol for `today` when none is current.
// An existing one is returned with its own day, even if that is not `today`.
std::optional<ProtocolInfo> HistoryWriter::currentProtocol(const QDate &today)
{
    const std::optional<qint64> current = currentId();
    if (!current) {
        return std::nullopt;
    }
    if (*current != 0) {
        m_current = protocolById(*current);
        return m_current;
    }
    const qint64 id = insertProtocol(today, QDateTime::currentMSecsSinceEpoch(), kCurrent);
    if (id == 0) {
        return std::nullopt;
    }
    m_current = protocolById(id);
    return m_current;
}

qint64 HistoryWriter::insertProtocol(const QDate &day, qint64 openedAtMs, int state)
{
    SqliteStatement &query = m_statements->insertProtocol;
    query.bind(1, day);
    query.bind(2, openedAtMs);
    query.bind(3, state);
    query.bind(4, m_site);
    query.bind(5, m_lane);
    if (!m_db.run(query)) {
        return 0;
    }
    return m_db.lastInsertId();
}

bool HistoryWriter::writeCar(qint64 protocolId, const HistoryChange::Write &write, qint64 *id)
{
    const CarRecord &c = write.car;
    // Id 0 marks a car not stored yet. The seventeenth value is then its protocol; for a stored
    // car it is the id in the WHERE, and protocolId goes unused, so an update never moves a car
    // between protocols.
    SqliteStatement &query = c.id == 0 ? m_statements->insertCar : m_statements->updateCar;
    bindCar(query, 0, write, c.id == 0 ? protocolId : c.id);
    if (!m_db.run(query)) {
        return false;
    }
    *id = c.id == 0 ? m_db.lastInsertId() : c.id;
    // The id has to be taken before this insert, which may add an outbox row and so change the
    // connection's last insert id.
    if (write.finishedNow) {
        m_statements->enqueue.bind(1, *id);
        m_statements->enqueue.bind(2, qint64(OutboxEntry::Kind::Finished));
        if (!m_db.run(m_statements->enqueue)) {
            return false;
        }
    }
    return true;
}

// Returns nullopt so that a function with an optional result can end with `return rollback();`.
std::nullopt_t HistoryWriter::rollback()
{
    m_current.reset();
    m_db.rollback();
    return std::nullopt;
}

bool HistoryWriter::changesOneProtocol(SqliteStatement &query, HistoryProblem missing)
{
    if (!m_db.run(query)) {
        return false;
    }
    // A protocol not in the state the change expects (gone, or changed by another program).
    return m_db.changes() == 1 || m_db.failWith(missing);
}

// The count of all cars includes deleted ones and alone decides between archiving and dropping:
// three cars, all deleted, still leave an archived protocol with `cars` 0. Cars carried to the
// next protocol must have been moved before this runs, or they count here.
bool HistoryWriter::closeProtocol(qint64 protocolId, const QDateTime &at, int *cars)
{
    SqliteStatement &query = m_statements->closing;
    query.bind(1, protocolId);
    // An aggregate query without GROUP BY yields a row even for no cars, so a missing row means an
    // error.
    if (!query.next()) {
        query.reset();
        return m_db.fail(query);
    }
    const qint64 all = query.column(0);
    *cars = int(query.column(1));
    const qint64 finished = query.column(2);
    const qint64 sum = query.column(3);
    const qint64 within = query.column(4);
    // The figures are copied out first, as the columns are gone after the reset.
    query.reset();
    if (all == 0) {
        // Nothing was ever measured in it: no archive entry for an empty protocol.
        m_statements->dropProtocol.bind(1, protocolId);
        return m_db.run(m_statements->dropProtocol);
    }
    SqliteStatement &archive = m_statements->archive;
    archive.bind(1, at.toMSecsSinceEpoch());
    archive.bind(2, *cars);
    archive.bind(3, finished);
    archive.bind(4, sum);
    archive.bind(5, within);
    archive.bind(6, protocolId);
    return m_db.run(archive);
}

// The protocol a transition makes current: a staged load adopted, a new one, or an archived one
// reopened.
bool HistoryWriter::makeCurrent(const ProtocolTransition &t, qint64 *next)
{
    *next = t.reopenId != 0 ? t.reopenId : t.stagedId;
    SqliteStatement query;
    // Adoption gives the staged protocol its day, opening time, site and lane. The state in the
    // WHERE lets it succeed only while the protocol is still staged.
    if (t.stagedId != 0) {
        if (!m_db.prepare(query,
                "UPDATE protocols SET state = 0, day = ?, opened_at = ?, "
                "site = ?, lane = ? WHERE id = ? AND state = 2")) {
            return false;
        }
        query.bind(1, t.day);
        query.bind(2, t.at.toMSecsSinceEpoch());
        query.bind(3, m_site);
        query.bind(4, m_lane);
        query.bind(5, *next);
        return changesOneProtocol(query, HistoryProblem::StagedProtocolMissing);
    }
    if (*next == 0) {
        *next = insertProtocol(t.day, t.at.toMSecsSinceEpoch(), kCurrent);
        return *next != 0;
    }
    // The closing time and summary are cleared because the protocol takes cars again;
    // closeProtocol() computes new ones at its next closing.
    if (!m_db.prepare(query,
            "UPDATE protocols SET state = 0, closed_at = NULL, cars = NULL, finished = "
            "NULL, total_sum_ms = NULL, within_target = NULL WHERE id = ? AND state = 1")) {
        return false;
    }
    query.bind(1, *next);
    return changesOneProtocol(query, HistoryProblem::NotArchived);
}

std::optional<HistoryChangeResult> HistoryWriter::apply(const HistoryChange &change)
{
    // Nothing is open yet if this fails, so there is nothing to roll back.
    if (!m_db.run(m_statements->begin)) {
        return std::nullopt;
    }
    HistoryChangeResult result;
    // Only a transition changes the current protocol, and only this store makes transitions:
    // the protocol of the last commit is still current.
    const std::optional<qint64> open = m_current ? m_current->id : currentId();
    if (!open) {
        return rollback();
    }
    qint64 current = *open;
    // Erasing only sets a mark and the row stays, which is what lets bringBack() restore it.
    for (qint64 id : change.erasedIds) {
        m_statements->eraseCar.bind(1, id);
        m_statements->enqueue.bind(1, id);
        m_statements->enqueue.bind(2, qint64(OutboxEntry::Kind::Deleted));
        if (!m_db.run(m_statements->eraseCar) || !m_db.run(m_statements->enqueue)) {
            return rollback();
        }
    }
    for (const HistoryChange::Removal &r : change.removals) {
        SqliteStatement &note = m_statements->noteRemoval;
        note.bind(1, qint64(r.removal.reason));
        note.bind(2, r.removal.note);
        note.bind(3, r.removal.atMs);
        note.bind(4, r.id);
        if (!m_db.run(note)) {
            return rollback();
        }
    }
    // Transitions run in order, each closing the protocol the one before made current. From
    // protocol 7 with two new ones, 8 and 9: 7 is closed, then 8, which is dropped if it got no
    // car, and `writes` go to 9.
    for (const ProtocolTransition &t : change.transitions) {
        if (current != 0) {
            // Written before the old protocol closes, so that its summary counts them. Their new
            // ids are not reported in insertedIds.
            for (const CarRecord &car : t.unsavedRows) {
                qint64 id = 0;
                if (!writeCar(current, { car, car.finished() }, &id)) {
                    return rollback();
                }
            }
        }
        qint64 next = 0;
        if (!makeCurrent(t, &next)) {
            return rollback();
        }
        // The cars move after the new protocol has an id and before the old one is summed up. For
        // that moment two protocols have state 0, which the transaction hides from other
        // connections.
        if (!t.carriedIds.empty()) {
            SqliteStatement carry;
            if (!m_db.prepare(
                    carry, "UPDATE cars SET protocol_id = ?, after_id = ? WHERE id = ?")) {
                return rollback();
            }
            for (qint64 id : t.carriedIds) {
                carry.bind(1, next);
                if (t.carriedAfterId != 0) {
                    carry.bind(2, t.carriedAfterId);
                } else {
                    carry.bindNull(2);
                }
                carry.bind(3, id);
                if (!m_db.run(carry)) {
                    return rollback();
                }
            }
        }
        int cars = 0;
        if (current != 0 && !closeProtocol(current, t.at, &cars)) {
            return rollback();
        }
        // One entry per transition, 0 where no protocol was open, so the list lines up with
        // change.transitions.
        result.closedCars.push_back(cars);
        current = next;
    }
    if (current == 0 && !change.writes.empty()) {
        m_db.failWith(HistoryProblem::NoCurrentProtocol);
        return rollback();
    }
    for (const HistoryChange::Write &write : change.writes) {
        qint64 id = 0;
        if (!writeCar(current, write, &id)) {
            return rollback();
        }
        // Holds new cars only, in the order of `writes`; a caller matches them by skipping the
        // writes that already had an id.
        if (write.car.id == 0) {
            result.insertedIds.push_back(id);
        }
    }
    // The moment a backup is compared with at the next start: one written later may hold
    // cars that never reached the history.
    if (!change.keepAppliedAt) {
        result.appliedAtMs = QDateTime::currentMSecsSinceEpoch();
        m_statements->noteApplied.bind(1, QString::number(result.appliedAtMs));
        if (!m_db.run(m_statements->noteApplied)) {
            return rollback();
        }
    }
    // SQLite can leave the transaction open when COMMIT fails, for instance on a busy database, so
    // it is ended explicitly.
    if (!m_db.run(m_statements->commit)) {
        return rollback();
    }
    committed();
    // The cached protocol is read again after a transition or when there was none. If that read
    // fails the commit still stands: the result is returned without `current`, and the next
    // apply() looks the id up.
    if (current != 0 && (!m_current || m_current->id != current || !change.transitions.empty())) {
        m_current = protocolById(current);
    }
    if (current != 0 && m_current) {
        result.current = *m_current;
    }
    return result;
}

// Undoes a removal: clears the mark, queues the car again if it qualifies, and refreshes an
// archived protocol's summary. The undelete must come first, because the summary counts cars with
// deleted = 0.
bool HistoryWriter::bringBack(qint64 carId)
{
    if (!m_db.run("BEGIN IMMEDIATE")) {
        return false;
    }
    SqliteStatement undelete;
    SqliteStatement enqueue;
    SqliteStatement summary;
    const QByteArray enqueueSql
        = QByteArray("INSERT INTO outbox (car_id, kind) SELECT id, 0 FROM cars WHERE id = ?1 "
                     "AND (total_ms IS NOT NULL OR state = 5) AND business_day IS NOT NULL "
                     "AND state IN (1, 3, 4, 5, 6) AND ")
        + kOutboxOpen;
    // An archived protocol's summary was taken when it closed: it counts the car again.
    const QByteArray summarySql
        = QStringLiteral("UPDATE protocols SET cars = (SELECT count(*) FROM cars c WHERE "
                         "c.protocol_id = protocols.id AND c.deleted = 0), finished = (SELECT "
                         "count(*) FROM cars c WHERE c.protocol_id = protocols.id AND %1), "
                         "total_sum_ms = (SELECT ifnull(sum(c.total_ms / 1000 * 1000), 0) FROM "
                         "cars c WHERE c.protocol_id = protocols.id AND %1), within_target = "
                         "(SELECT count(*) FROM cars c WHERE c.protocol_id = protocols.id AND %1 "
                         "AND %2) WHERE state = 1 AND id = (SELECT protocol_id FROM cars WHERE "
                         "id = ?1)")
              .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))
              .toLatin1();
    if (!m_db.prepare(undelete,
            "UPDATE cars SET deleted = 0, removal_reason = 0, removal_note = '', removed_at = "
            "NULL WHERE id = ?1 AND deleted = 1 AND removal_reason <> 0")
        || !m_db.prepare(enqueue, enqueueSql.constData())
        || !m_db.prepare(summary, summarySql.constData())) {
        rollback();
        return false;
    }
    undelete.bind(1, carId);
    enqueue.bind(1, carId);
    summary.bind(1, carId);
    if (!m_db.run(undelete)) {
        rollback();
        return false;
    }
    // No row changed: the car is unknown, not deleted, or was erased without a removal reason. The
    // protocols are untouched, so m_current is kept.
    if (m_db.changes() != 1) {
        m_db.rollback();
        return m_db.failWith(HistoryProblem::CarNotRemoved);
    }
    // The enqueue and the summary may each change no row and still succeed, as for a car of the
    // current protocol, which has no summary yet.
    if (!m_db.run(enqueue) || !m_db.run(summary) || !m_db.run(m_statements->commit)) {
        rollback();
        return false;
    }
    return true;
}
