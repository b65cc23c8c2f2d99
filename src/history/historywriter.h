#pragma once

#include "carhistory.h"
#include "historyflusher.h"
#include "historystatements.h"

#include <memory>
#include <optional>

class SqliteConnection;

// The history's writes on one connection: an event's change in one transaction, the current
// protocol as of the last commit, and (for a Deferred store) the flusher told of each commit.
// The other roles that write (staging, import, outbox) go through its statements, so that all
// of a connection's writes share one prepared set.
class HistoryWriter
{
public:
    explicit HistoryWriter(SqliteConnection &db);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    // Prepares the statements on the open connection. A deferred store's log is flushed by a
    // flusher of its own, which tells the observer.
    bool start(const QString &fileName, bool deferred, HistoryFlusher::Observer observer);
    void stop();
    // Stored with every protocol it starts from now on. Bound as text: never NULL.
    void setSite(const QString &site, const QString &lane);

    std::optional<ProtocolInfo> currentProtocol(const QDate &today);
    std::optional<HistoryChangeResult> apply(const HistoryChange &change);
    bool bringBack(qint64 carId);

    // For the roles that write beside apply().
    HistoryStatements &statements() { return *m_statements; }
    // A new protocol in this state (HistorySql); its id, or 0 when it could not be stored.
    qint64 insertProtocol(const QDate &day, qint64 openedAtMs, int state);
    bool writeCar(qint64 protocolId, const HistoryChange::Write &write, qint64 *id);
    // Archives the protocol with its summary, or drops it when it never held a car; `cars` is
    // how many (not deleted) it kept.
    bool closeProtocol(qint64 protocolId, const QDateTime &at, int *cars);
    // Ends the open transaction without its changes; the current protocol is read anew.
    std::nullopt_t rollback();
    // A transaction was committed: it reaches the disk with the next flush.
    void committed()
    {
        if (m_flusher) {
            m_flusher->committed();
        }
    }

private:
    std::optional<qint64> currentId();
    std::optional<ProtocolInfo> protocolById(qint64 id);
    // Executes an update of one protocol; fails with `missing` when it changed none.
    bool changesOneProtocol(SqliteStatement &query, HistoryProblem missing);
    bool makeCurrent(const ProtocolTransition &t, qint64 *next);

    SqliteConnection &m_db;
    QString m_site = QStringLiteral("");
    QString m_lane = QStringLiteral("");
    // The current protocol as of this store's last commit.
    std::optional<ProtocolInfo> m_current;
    std::unique_ptr<HistoryStatements> m_statements;
    std::unique_ptr<HistoryFlusher> m_flusher;
};
