#pragma once

#include "core/carrecord.h"

#include <QList>
#include <QMutex>

// One change the central database has not acknowledged yet: a finished car, or the removal a
// delete made. `carId` is the car's lasting key in the local history (with the day it makes
// the car's key at the centre); `id` orders the entries and names them for the acknowledgement.
struct OutboxEntry
{
    enum class Kind { Car, Removal };

    qint64 id = 0;
    Kind kind = Kind::Car;
    qint64 carId = 0;
    CarRecord car;
};

// What the forwarder needs of the local history's outbox. It is called from the forwarding
// thread only; an implementation over a database opens its own connection there.
class Outbox
{
public:
    virtual ~Outbox() = default;

    // The oldest unacknowledged entries, oldest first, at most `limit`.
    virtual QList<OutboxEntry> pending(int limit) = 0;
    // Entries the central database has committed; they are never handed out again.
    virtual bool acknowledge(const QList<qint64> &ids) = 0;
    virtual int pendingCount() = 0;
};

// An outbox in memory, safe to fill from one thread while another drains it.
class MemoryOutbox final : public Outbox
{
public:
    qint64 enqueueCar(qint64 carId, const CarRecord &car);
    qint64 enqueueRemoval(qint64 carId, const CarRecord &car);

    QList<OutboxEntry> pending(int limit) override;
    bool acknowledge(const QList<qint64> &ids) override;
    int pendingCount() override;

private:
    qint64 enqueue(OutboxEntry::Kind kind, qint64 carId, const CarRecord &car);

    QMutex m_mutex;
    QList<OutboxEntry> m_entries;
    qint64 m_nextId = 1;
};
