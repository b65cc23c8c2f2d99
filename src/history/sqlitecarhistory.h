#pragma once

#include "carhistory.h"
#include "historyflusher.h"
#include "sqliteoutbox.h"
#include "historyqueries.h"
#include "historyschema.h"
#include "historystaging.h"
#include "historywriter.h"
#include "sqliteconnection.h"

#include <QString>

#include <functional>
#include <optional>

// The car history in one SQLite file with a write-ahead log, through SQLite's own interface on
// one connection (SqliteConnection), with the writes' statements prepared once. Every apply()
// is one transaction, in the log when apply() returns: a crash of the program loses nothing
// committed. How it reaches the disk itself (what a power cut needs):
// - Sync::Full: before apply() returns. Costs a disk flush per event (about 6 ms here).
// - Sync::Deferred: a thread of its own flushes the log right after each commit, and another
//   moves it into the file (checkpoints), so no event waits on the disk and no flush on a
//   checkpoint; a power cut loses at most the commits of that one flush (a few milliseconds).
//   Nor does an event wait for another program's lock: a Deferred store does not wait for
//   one at all (busy() says so, and the recorder tries again shortly).
// This class opens the store and hands each call to the role that does it: the schema
// (HistorySchema), the writer, the queries and figures, staging and import, the outbox.
class SqliteCarHistory final : public CarHistory
{
public:
    static constexpr int kSchemaVersion = HistorySchema::kVersion;
    static constexpr int kApplicationId = HistorySchema::kApplicationId;

    enum class Sync { Full, Deferred };

    explicit SqliteCarHistory(const QString &fileName, Sync sync = Sync::Full);
    ~SqliteCarHistory() override;
    SqliteCarHistory(const SqliteCarHistory &) = delete;
    SqliteCarHistory &operator=(const SqliteCarHistory &) = delete;

    QString fileName() const { return m_fileName; }
    // How long a write waits for another program's lock before it fails; set before open().
    // 200 ms by default, 0 for a Deferred store.
    void setBusyTimeout(int ms) { m_busyTimeoutMs = ms; }
    int busyTimeout() const { return m_busyTimeoutMs; }
    // Told on the flushing thread, after each flush of the log, how many commits it made
    // durable (Sync::Deferred only); set before open(). For measurements.
    using FlushObserver = HistoryFlusher::Observer;
    void setFlushObserver(FlushObserver observer) { m_flushObserver = std::move(observer); }
    // Bounds the file to this many pages (0: no bound). A history that reaches it fails as on a
    // full disk; tests use it to simulate one.
    bool setMaxPageCount(int pages);

    bool open() override;
    bool isOpen() const override { return m_open; }
    QString storeId() const override { return m_storeId; }
    void close();
    HistoryError error() const override { return m_db.error(); }
    bool busy() const override { return m_db.busy(); }
    void setSite(const QString &site, const QString &lane) override;

    std::optional<ProtocolInfo> currentProtocol(const QDate &today) override;
    std::optional<HistoryChangeResult> apply(const HistoryChange &change) override;

    std::vector<ProtocolSummary> protocols(const QDate &from, const QDate &to) override;
    bool hasProtocols() override;
    std::vector<CarRecord> carsOfProtocol(qint64 protocolId, bool withDeleted = false) override;
    std::vector<CarRecord> carsBetween(const QDate &from, const QDate &to) override;
    std::vector<CarTimes> timesBetween(
        const QDate &from, const QDate &to, qint64 exceptProtocolId) override;
    bool readRows(qint64 protocolId, const std::function<void(const StoredRow &)> &each) override;
    std::optional<StagedProtocol> stageProtocol(
        const QDate &day, const std::function<bool(HistoryChange::Write &)> &next) override;
    bool discardStaged() override;
    std::optional<ImportResult> importCars(
        const QDate &day, const std::vector<CarRecord> &cars) override;
    std::optional<QDateTime> lastAppliedAt() override;

    std::vector<OutboxEntry> pendingOutbox(int limit) override;
    bool acknowledgeOutbox(const std::vector<qint64> &entryIds) override;
    bool bringBack(qint64 carId) override;
    int outboxCount(int bound) override;
    bool setForwarding(bool on) override;
    int pastCarCount() override;
    std::optional<bool> pastDecision() override;
    bool decidePast(bool send) override;
    int queuePast(int limit) override;

private:
    // Whether the store is open; when it is not, the error says so (unless another one says why).
    bool ready();
    // The PRAGMA synchronous value of this store's Sync.
    const char *synchronousMode() const;

    QString m_fileName;
    Sync m_sync;
    int m_busyTimeoutMs;
    int m_maxPageCount = 0;
    bool m_open = false;
    QString m_storeId;
    QByteArray m_encodedFileName;
    FlushObserver m_flushObserver;
    SqliteConnection m_db;
    HistoryWriter m_writer { m_db };
    HistoryQueries m_queries { m_db };
    HistoryStaging m_staging;
    SqliteOutbox m_outbox { m_db, m_writer };
};
