#pragma once

#include "carhistory.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;
class SqliteStatement;
struct sqlite3;

// The car history in one SQLite file with a write-ahead log, opened through Qt's QSQLITE driver;
// Qt reads, and every write goes through SQLite's own interface on the same connection, with
// statements prepared once (Qt's binding of values costs more than SQLite's storing). Every apply()
// is one transaction, in the log when apply() returns: a crash of the program loses nothing
// committed. How it reaches the disk itself (what a power cut needs):
// - Sync::Full: before apply() returns. Costs a disk flush per event (about 6 ms here).
// - Sync::Deferred: a thread of its own flushes the log right after each commit, and another
//   moves it into the file (checkpoints), so no event waits on the disk and no flush on a
//   checkpoint; a power cut loses at most the commits of that one flush (a few milliseconds).
//   Nor does an event wait for another program's lock: a Deferred store does not wait for
//   one at all (busy() says so, and the recorder tries again shortly).
// The schema version is kept in the file's user_version; a file of a newer version, or one
// that is not a history, is refused and never written; an older one is brought up to date.
class SqliteCarHistory final : public CarHistory
{
public:
    // 2 names the car a stored car follows, 3 adds an index for the statistics, 4 each car's
    // state and business day.
    static constexpr int kSchemaVersion = 5;
    // Marks the file as ours ("LNTH"), so that another program's database is not taken for one.
    static constexpr int kApplicationId = 0x4C4E5448;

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
    using FlushObserver = std::function<void(int commits)>;
    void setFlushObserver(FlushObserver observer) { m_flushObserver = std::move(observer); }
    // Bounds the file to this many pages (0: no bound). A history that reaches it fails as on a
    // full disk; tests use it to simulate one.
    bool setMaxPageCount(int pages);

    bool open() override;
    bool isOpen() const override { return m_open; }
    QString storeId() const override { return m_storeId; }
    void close();
    QString errorText() const override { return m_errorText; }
    bool busy() const override { return m_busy; }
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
    struct Statements;
    class Flusher;

    QSqlDatabase database() const;
    bool fail(const QSqlError &error);
    bool failWith(const QString &text);
    bool exec(const QString &sql);
    // The write path talks to SQLite directly (see SqliteStatement).
    bool failSqlite(int code, const QString &message);
    bool run(const char *sql);
    bool run(SqliteStatement &statement);
    // The current protocol's id, 0 when there is none; nothing when it cannot be read.
    std::optional<qint64> currentId();
    bool createSchema();
    bool upgradeSchema(int version);
    bool checkNotTruncated();
    bool writeCar(qint64 protocolId, const HistoryChange::Write &write, qint64 *id);
    // A protocol's state as stored (staged: a load's cars, stored before the load is adopted).
    static constexpr int kCurrent = 0;
    static constexpr int kArchived = 1;
    static constexpr int kStaged = 2;
    // A new protocol in this state; its id, or 0 when it could not be stored.
    qint64 insertProtocol(const QDate &day, qint64 openedAtMs, int state);
    // Ends the open transaction without its changes.
    std::nullopt_t rollback();
    // The PRAGMA synchronous value of this store's Sync.
    QString synchronousMode() const;
    // Executes an update of one protocol; fails with `missing` when it changed none.
    bool changesOneProtocol(SqliteStatement &query, const QString &missing);
    bool closeProtocol(qint64 protocolId, const QDateTime &at, int *cars);
    std::optional<ProtocolInfo> protocolById(qint64 id);
    std::vector<CarRecord> readCars(QSqlQuery &query);
    // The cars the archived protocols of these days kept, as their summaries count them.
    qint64 archivedCarsBetween(const QDate &from, const QDate &to);

    QString m_fileName;
    QString m_connection;
    Sync m_sync;
    int m_busyTimeoutMs;
    int m_maxPageCount = 0;
    bool m_open = false;
    QString m_errorText;
    bool m_busy = false;
    QString m_storeId;
    QString m_site = QStringLiteral("");
    QString m_lane = QStringLiteral("");
    QByteArray m_encodedFileName;
    sqlite3 *m_db = nullptr;
    // The current protocol as of this store's last commit.
    std::optional<ProtocolInfo> m_current;
    std::unique_ptr<Statements> m_statements;
    FlushObserver m_flushObserver;
    std::unique_ptr<Flusher> m_flusher;
};
