#pragma once

#include "centralconnection.h"
#include "centralsettings.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <vector>

class Outbox;
class QSqlError;
class QThread;
struct OutboxEntry;

struct ForwardingTiming
{
    // After a failure the sender waits this long, doubling up to the longest wait.
    int firstRetryMs = 1000;
    int longestRetryMs = 60000;
    // How often an idle sender looks into the outbox when nobody wakes it.
    int idlePollMs = 2000;
    // A chain has thousands of lanes; a sender that had nothing to send for this long gives its
    // server connection back and opens one again for the next car.
    int idleDisconnectMs = 10000;
    int batchSize = 500;
    // The site's past joins the outbox this many cars at a time.
    int pastPart = 5000;
};

// Sends the outbox to the central database on its own thread with its own connection. It reports
// plain values through signals and ends when asked to (an atomic flag); nothing it does waits
// on the caller's thread.
class ForwardingWorker : public QObject
{
    Q_OBJECT
public:
    ForwardingWorker(
        const CentralSettings &settings, Outbox *outbox, const ForwardingTiming &timing);

    // The sending loop; returns once stop() was called.
    void run();
    // Both may be called from any thread.
    void stop();
    void wake();

signals:
    void statusChanged(int problem, int pending, int schemaVersion, const QString &detail,
        int refused, const QString &refusedReason);
    void batchCommitted(int entries);
    void finished();

private:
    bool connect(const QString &connectionName);
    enum class Outcome { Sent, Refused, Taken, Failed };
    Outcome sendOnce(
        const QString &connectionName, const std::vector<OutboxEntry> &batch, QSqlError *error);
    // Sends the batch; when the server refuses it for what a car holds, sends halves until that
    // car is found and sets it aside, so that one car never holds up the others. `done` gets
    // the entries that may leave the outbox. False when the connection failed.
    bool send(const QString &connectionName, const std::vector<OutboxEntry> &batch,
        std::vector<qint64> *done);
    void report(CentralProblem problem, int pending, int schemaVersion, const QString &detail);
    // Sleeps up to `ms`, less when woken or stopped.
    void pause(int ms);
    // Waits `ms` after a failure; only stop() ends it early.
    void backOff(int ms);
    // The entries waiting, counted again only after something was added: a backlog of 100,000
    // is not counted after each batch.
    int pendingCount();
    // Moves a part of the site's past into the outbox while there is some to be sent.
    void queuePast();
    void queueWholePast();

    const CentralSettings m_settings;
    Outbox *const m_outbox;
    const ForwardingTiming m_timing;
    std::atomic_bool m_stopRequested { false };
    QMutex m_mutex;
    QWaitCondition m_wakeUp;
    bool m_woken = false;
    std::atomic_bool m_countStale { true };
    int m_pending = 0;
    std::atomic_bool m_pastQueued { false };
    int m_schemaVersion = 0;
    int m_refused = 0;
    QString m_refusedReason;
    CentralStatus m_reported;
    bool m_hasReported = false;
};

// The forwarding as the windows see it: started with the settings, it keeps a worker thread
// running and tells the status text whenever it changes.
class CentralForwarder : public QObject
{
    Q_OBJECT
public:
    explicit CentralForwarder(
        Outbox *outbox, const ForwardingTiming &timing = {}, QObject *parent = nullptr);
    ~CentralForwarder() override;

    // Starts (or restarts) sending with these settings; incomplete settings stop it. Never waits
    // for the server: a sender inside a connection attempt or a statement is asked to end, and the
    // next one starts once it has.
    void setSettings(const CentralSettings &settings);
    // Ends sending and waits until the sender has ended (at most one connection attempt or
    // statement).
    void stop();
    bool isRunning() const { return m_thread != nullptr; }
    // Something new is in the outbox: send it without waiting for the next look.
    void wake();

    CentralStatus status() const { return m_status; }
    QString statusText() const { return centralStatusText(m_status); }

signals:
    void statusChanged(const QString &text);
    void batchCommitted(int entries);

private:
    void takeStatus(int problem, int pending, int schemaVersion, const QString &detail, int refused,
        const QString &refusedReason);
    void startSending();
    void dropSender();

    Outbox *const m_outbox;
    CentralSettings m_settings;
    bool m_restartWhenEnded = false;
    const ForwardingTiming m_timing;
    QThread *m_thread = nullptr;
    ForwardingWorker *m_worker = nullptr;
    CentralStatus m_status;
};
