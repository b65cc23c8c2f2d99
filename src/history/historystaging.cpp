#include "historystaging.h"

#include "historysql.h"
#include "historywriter.h"
#include "sqliteconnection.h"

#include <QScopeGuard>

namespace {

// Stores a staged load's cars several to a statement, and puts the finished ones into the outbox
// a run of ids at a time rather than one by one.
class StagedBatch
{
public:
    StagedBatch(SqliteConnection &db, HistoryWriter &writer, StagedProtocol &staged)
        : m_db(db)
        , m_writer(writer)
        , m_staged(staged)
        , m_cars(HistoryStatements::kCarsPerInsert)
    {
    }

    // The slot for the next car read; full() when the statement's worth is read.
    HistoryChange::Write &slot() { return m_cars[size_t(m_pending)]; }
    bool add()
    {
        m_cars[size_t(m_pending)].car.id = 0;
        return ++m_pending < HistoryStatements::kCarsPerInsert || store();
    }
    // Stores the cars read but not stored yet.
    bool store()
    {
        qint64 first = 0;
        if (m_pending == HistoryStatements::kCarsPerInsert) {
            SqliteStatement &query = m_writer.statements().insertCars;
            for (int i = 0; i < m_pending; ++i) {
                bindCar(
                    query, i * HistoryStatements::kValuesPerCar, m_cars[size_t(i)], m_staged.id);
            }
            if (!m_db.run(query)) {
                return false;
            }
            // A new row's id is one above the highest, so the statement's rows have the ids up
            // to the last one in their order.
            first = m_db.lastInsertId() - m_pending + 1;
        }
        for (int i = 0; i < m_pending; ++i) {
            HistoryChange::Write &write = m_cars[size_t(i)];
            qint64 id = first + i;
            if (first == 0) {
                const bool finished = write.finishedNow;
                write.finishedNow = false;
                if (!m_writer.writeCar(m_staged.id, write, &id)) {
                    return false;
                }
                write.finishedNow = finished;
            }
            m_staged.carIds.push_back(id);
            if (write.finishedNow && m_runFirst != 0 && id == m_runLast + 1) {
                m_runLast = id;
            } else if (write.finishedNow) {
                if (!enqueueRun()) {
                    return false;
                }
                m_runFirst = m_runLast = id;
            } else if (!enqueueRun()) {
                return false;
            }
        }
        m_pending = 0;
        return true;
    }
    // Puts the run of finished cars into the outbox.
    bool enqueueRun()
    {
        if (m_runFirst == 0) {
            return true;
        }
        SqliteStatement &query = m_writer.statements().enqueueRun;
        query.bind(1, qint64(OutboxEntry::Kind::Finished));
        query.bind(2, m_runFirst);
        query.bind(3, m_runLast);
        m_runFirst = 0;
        return m_db.run(query);
    }

private:
    SqliteConnection &m_db;
    HistoryWriter &m_writer;
    StagedProtocol &m_staged;
    std::vector<HistoryChange::Write> m_cars;
    int m_pending = 0;
    qint64 m_runFirst = 0;
    qint64 m_runLast = 0;
};

} // namespace

std::optional<StagedProtocol> HistoryStaging::stageProtocol(
    const QDate &day, const std::function<bool(HistoryChange::Write &)> &next)
{
    // Small transactions: the window's commit of an event waits for one of them at most.
    constexpr int kCarsPerTransaction = 2000;
    // The staged cars are worth nothing until the adoption commits them, and that commit
    // reaches the disk with everything logged before it: no flush of the log per batch.
    if (!m_db.run("PRAGMA synchronous = NORMAL")) {
        return std::nullopt;
    }
    const auto restoreSync = qScopeGuard([this] {
        m_db.run(QByteArray("PRAGMA synchronous = ").append(m_synchronous).constData());
    });
    HistoryStatements &statements = m_writer.statements();
    StagedProtocol staged;
    StagedBatch batch(m_db, m_writer, staged);
    bool more = true;
    while (more) {
        if (!m_db.run(statements.begin)) {
            return std::nullopt;
        }
        if (staged.id == 0) {
            staged.id = m_writer.insertProtocol(
                day, QDateTime::currentMSecsSinceEpoch(), HistorySql::kStaged);
            if (staged.id == 0) {
                return m_writer.rollback();
            }
        }
        for (int n = 0; n < kCarsPerTransaction && (more = next(batch.slot())); ++n) {
            if (!batch.add()) {
                return m_writer.rollback();
            }
        }
        // Nor is the log flushed after each batch here (see above); the store's closing
        // checkpoint moves the batches into the file.
        if (!batch.store() || !batch.enqueueRun() || !m_db.run(statements.commit)) {
            return m_writer.rollback();
        }
    }
    return staged;
}

bool HistoryStaging::discardStaged()
{
    const std::optional<qint64> staged
        = m_db.number("SELECT EXISTS (SELECT 1 FROM protocols WHERE state = 2)");
    if (!staged) {
        return false;
    }
    if (*staged == 0) {
        return true;
    }
    const char *const statements[] = {
        "BEGIN IMMEDIATE",
        "DELETE FROM outbox WHERE car_id IN (SELECT c.id FROM cars c JOIN protocols p ON "
        "p.id = c.protocol_id WHERE p.state = 2)",
        "DELETE FROM cars WHERE protocol_id IN (SELECT id FROM protocols WHERE state = 2)",
        "DELETE FROM protocols WHERE state = 2",
        "COMMIT",
    };
    for (const char *sql : statements) {
        if (!m_db.run(sql)) {
            m_writer.rollback();
            return false;
        }
    }
    m_writer.committed();
    return true;
}

std::optional<ImportResult> HistoryStaging::importCars(
    const QDate &day, const std::vector<CarRecord> &cars)
{
    // The same car: its day, its three clock times and its durations by their whole seconds (a
    // car timed here holds milliseconds, the file's row whole seconds).
    SqliteStatement held;
    if (!m_db.prepare(held,
            "SELECT EXISTS (SELECT 1 FROM cars c WHERE c.business_day IS ? AND c.deleted = 0 AND "
            "trim(c.start) = ? AND trim(c.reach) = ? AND trim(c.leave) = ? AND "
            "ifnull(c.time1_ms / 1000, -1) = ? AND ifnull(c.time2_ms / 1000, -1) = ? AND "
            "ifnull(c.total_ms / 1000, -1) = ?)")) {
        return std::nullopt;
    }
    if (!m_db.run(m_writer.statements().begin)) {
        return std::nullopt;
    }
    ImportResult result;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    result.protocolId = m_writer.insertProtocol(day, now, HistorySql::kArchived);
    if (result.protocolId == 0) {
        return m_writer.rollback();
    }
    const auto seconds = [](qint64 ms) { return ms == CarRecord::kNotMeasured ? -1 : ms / 1000; };
    for (const CarRecord &car : cars) {
        held.bind(1, car.businessDay);
        held.bind(2, car.startText.trimmed());
        held.bind(3, car.reachText.trimmed());
        held.bind(4, car.leaveText.trimmed());
        held.bind(5, seconds(car.time1Ms));
        held.bind(6, seconds(car.time2Ms));
        held.bind(7, seconds(car.totalMs));
        if (!held.next()) {
            held.reset();
            m_db.fail(held);
            return m_writer.rollback();
        }
        const bool already = held.column(0) != 0;
        held.reset();
        if (already) {
            ++result.alreadyHeld;
            continue;
        }
        // An implausible car stays so; the chain counts it apart, as the site does.
        const bool implausible = car.state == CarState::Implausible;
        HistoryChange::Write write { car, car.finished() };
        write.car.id = 0;
        write.car.state = implausible ? CarState::Implausible : CarState::Imported;
        qint64 id = 0;
        if (!m_writer.writeCar(result.protocolId, write, &id)) {
            return m_writer.rollback();
        }
        ++result.added;
    }
    int kept = 0;
    if (!m_writer.closeProtocol(result.protocolId, QDateTime::fromMSecsSinceEpoch(now), &kept)
        || !m_db.run(m_writer.statements().commit)) {
        return m_writer.rollback();
    }
    m_writer.committed();
    if (result.added == 0) {
        // closeProtocol dropped the empty protocol.
        result.protocolId = 0;
    }
    return result;
}
