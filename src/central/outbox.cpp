/*
 * Two outboxes for the sending thread to drain. One passes each call on to a car history that it
 * makes and opens on first use; the other keeps its entries in a vector behind a mutex. Reading a
 * batch removes nothing: entries leave the memory outbox only through acknowledge(), so a batch
 * whose sending failed is read again.
 */
#include "outbox.h"

#include <QSet>

#include <algorithm>

HistoryOutbox::HistoryOutbox(Opener open)
    : m_open(std::move(open))
{
}

HistoryOutbox::~HistoryOutbox() = default;

CarHistory *HistoryOutbox::history()
{
    if (!m_history) {
        m_history = m_open();
    }
    // A history that fails to open is kept, and the next call tries open() again. Until then
    // callers get null and answer with an empty batch, false, 0, -1 or an empty string.
    if (m_history && !m_history->isOpen() && !m_history->open()) {
        return nullptr;
    }
    return m_history.get();
}

std::vector<OutboxEntry> HistoryOutbox::pending(int limit)
{
    CarHistory *h = history();
    return h ? h->pendingOutbox(limit) : std::vector<OutboxEntry>();
}

bool HistoryOutbox::acknowledge(const std::vector<qint64> &ids)
{
    CarHistory *h = history();
    return h && h->acknowledgeOutbox(ids);
}

int HistoryOutbox::pendingCount()
{
    CarHistory *h = history();
    return h ? h->outboxCount(kCountBound) : 0;
}

int HistoryOutbox::queuePast(int limit)
{
    CarHistory *h = history();
    return h ? h->queuePast(limit) : -1;
}

QString HistoryOutbox::installation()
{
    CarHistory *h = history();
    return h ? h->storeId() : QString();
}

void HistoryOutbox::release()
{
    m_history.reset();
}

qint64 MemoryOutbox::enqueue(OutboxEntry::Kind kind, qint64 carId, const CarRecord &car)
{
    const QMutexLocker lock(&m_mutex);
    OutboxEntry entry;
    entry.id = m_nextId++;
    entry.kind = kind;
    entry.car = car;
    // Set after the copy, so the given id and kind override whatever id and deleted flag the
    // record carried.
    entry.car.id = carId;
    entry.car.deleted = kind == OutboxEntry::Kind::Deleted;
    m_entries.push_back(entry);
    return entry.id;
}

qint64 MemoryOutbox::enqueueCar(qint64 carId, const CarRecord &car)
{
    return enqueue(OutboxEntry::Kind::Finished, carId, car);
}

qint64 MemoryOutbox::enqueueRemoval(qint64 carId, const CarRecord &car)
{
    return enqueue(OutboxEntry::Kind::Deleted, carId, car);
}

std::vector<OutboxEntry> MemoryOutbox::pending(int limit)
{
    const QMutexLocker lock(&m_mutex);
    // The limit is raised to 0 before the cast; -1 as a size_t would be huge and hand out
    // everything.
    const auto n = std::min<size_t>(m_entries.size(), size_t(std::max(0, limit)));
    return std::vector<OutboxEntry>(m_entries.begin(), m_entries.begin() + qsizetype(n));
}

bool MemoryOutbox::acknowledge(const std::vector<qint64> &ids)
{
    const QMutexLocker lock(&m_mutex);
    const QSet<qint64> done(ids.cbegin(), ids.cend());
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                        [&done](const OutboxEntry &e) { return done.contains(e.id); }),
        m_entries.end());
    return true;
}

int MemoryOutbox::pendingCount()
{
    const QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}
