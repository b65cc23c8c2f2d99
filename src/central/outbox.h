#pragma once

#include "history/carhistory.h"

#include <QMutex>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

// What the forwarder needs of an outbox of finished cars and corrections. It is called from the
// forwarding thread only; an implementation over a database opens its connection there on first
// use and closes it in release(), which the forwarding thread calls before it ends.
class Outbox
{
public:
    virtual ~Outbox() = default;

    // The oldest unacknowledged entries, oldest first, at most `limit`.
    virtual std::vector<OutboxEntry> pending(int limit) = 0;
    // Entries the central database has committed; they are never handed out again.
    virtual bool acknowledge(const std::vector<qint64> &ids) = 0;
    virtual int pendingCount() = 0;
    // Moves up to `limit` more of the site's past into the outbox, when it is to be sent: how
    // many it moved, 0 once all are in (or none is to be sent), -1 on failure.
    virtual int queuePast(int /*limit*/) { return 0; }
    // The identity of the installation whose cars these are (a UUID), which the centre ties
    // each lane to; empty when there is none.
    virtual QString installation() = 0;
    virtual void release() { }
};

// The local car history's outbox. The history object is made by `open` in the forwarding thread
// (a history serves the thread that opened it).
class HistoryOutbox final : public Outbox
{
public:
    using Opener = std::function<std::unique_ptr<CarHistory>()>;

    explicit HistoryOutbox(Opener open);
    ~HistoryOutbox() override;

    std::vector<OutboxEntry> pending(int limit) override;
    bool acknowledge(const std::vector<qint64> &ids) override;
    // Counted up to a bound: a backlog larger than that reads as the bound.
    int pendingCount() override;
    int queuePast(int limit) override;
    // The history's own identity: a history made afresh (the old one lost) is another
    // installation, since its cars' ids start again.
    QString installation() override;
    void release() override;

    static constexpr int kCountBound = 100000;

private:
    CarHistory *history();

    Opener m_open;
    std::unique_ptr<CarHistory> m_history;
};

// An outbox in memory, safe to fill from one thread while another drains it.
class MemoryOutbox final : public Outbox
{
public:
    // The car is entered under `carId`, its id in the history.
    qint64 enqueueCar(qint64 carId, const CarRecord &car);
    qint64 enqueueRemoval(qint64 carId, const CarRecord &car);

    std::vector<OutboxEntry> pending(int limit) override;
    bool acknowledge(const std::vector<qint64> &ids) override;
    int pendingCount() override;
    // A new identity for each outbox unless one is given (the same installation started again).
    QString installation() override { return m_installation; }
    void setInstallation(const QString &installation) { m_installation = installation; }

private:
    qint64 enqueue(OutboxEntry::Kind kind, qint64 carId, const CarRecord &car);

    QMutex m_mutex;
    std::vector<OutboxEntry> m_entries;
    qint64 m_nextId = 1;
    QString m_installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
};
