#include "outbox.h"

#include <QSet>

qint64 MemoryOutbox::enqueue(OutboxEntry::Kind kind, qint64 carId, const CarRecord &car)
{
    const QMutexLocker lock(&m_mutex);
    OutboxEntry entry;
    entry.id = m_nextId++;
    entry.kind = kind;
    entry.carId = carId;
    entry.car = car;
    m_entries.append(entry);
    return entry.id;
}

qint64 MemoryOutbox::enqueueCar(qint64 carId, const CarRecord &car)
{
    return enqueue(OutboxEntry::Kind::Car, carId, car);
}

qint64 MemoryOutbox::enqueueRemoval(qint64 carId, const CarRecord &car)
{
    return enqueue(OutboxEntry::Kind::Removal, carId, car);
}

QList<OutboxEntry> MemoryOutbox::pending(int limit)
{
    const QMutexLocker lock(&m_mutex);
    return m_entries.mid(0, qMax(0, limit));
}

bool MemoryOutbox::acknowledge(const QList<qint64> &ids)
{
    const QMutexLocker lock(&m_mutex);
    const QSet<qint64> done(ids.cbegin(), ids.cend());
    m_entries.removeIf([&done](const OutboxEntry &e) { return done.contains(e.id); });
    return true;
}

int MemoryOutbox::pendingCount()
{
    const QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}
