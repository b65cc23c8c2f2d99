#include "historyrecorder.h"

#include "storedcar.h"

#include "commands/protocolcommands.h"
#include "core/figurerules.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

HistoryRecorder::HistoryRecorder(
    LaneModel *lane, CarHistory *history, QObject *parent)
    : QObject(parent)
    , m_lane(lane)
    , m_table(lane->table())
    , m_history(history)
    , m_slots(size_t(m_table->rowCountWithHeader() - 1))
{
    connect(m_table, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
    connect(m_table, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex &, int first, int last) { onRowsRemoved(first, last); });
    connect(m_table, &QAbstractItemModel::modelReset, this, &HistoryRecorder::onReset);
    connect(m_table, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            onDataChanged(from.row(), to.row());
        });
    connect(m_table, &ProtocolTable::newProtocolStarting, this, &HistoryRecorder::onNewProtocol);
    connect(m_table, &ProtocolTable::removalAnnounced, this,
        [this](int row, const CarRemoval &removal) {
            // A car never stored has no place in the history to keep its reason.
            if (const Slot *s = slotForRow(row); s && s->id != 0) {
                m_removals.push_back({ s->id, removal });
            }
        });

    connect(lane, &LaneModel::changed, this, &HistoryRecorder::commit);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &HistoryRecorder::commit);

    if (!m_history->isOpen() && !m_history->open()) {
        fail();
    } else if (!m_history->discardStaged()) {
        // A load staged by an earlier run and never adopted: invisible, so only its space is lost.
        qWarning("%s", qPrintable(describe(m_history->error())));
    }
}

QDate HistoryRecorder::businessDayNow() const
{
    return FigureRules::BusinessDay(m_lane->wallTime(), figureSettings().dayStartMinute);
}

HistoryRecorder::Slot *HistoryRecorder::slotForRow(int row)
{
    return row >= 1 && row <= int(m_slots.size()) ? &m_slots[size_t(row - 1)] : nullptr;
}

void HistoryRecorder::onRowsInserted(int first, int last)
{
    if (m_adopting && m_adopting->size() == size_t(last - first + 1)) {
        // The rows kept beside them took their texts into the adopted rows' pools.
        for (Slot &s : m_slots) {
            s.known = false;
        }
        m_slots.insert(m_slots.begin() + first, std::make_move_iterator(m_adopting->begin()),
            std::make_move_iterator(m_adopting->end()));
        m_adopting = nullptr;
        return;
    }
    m_slots.insert(m_slots.begin() + first, size_t(last - first + 1), Slot {});
}

void HistoryRecorder::onRowsRemoved(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        if (m_slots[size_t(i)].id != 0) {
            m_erased.push_back(m_slots[size_t(i)].id);
        }
    }
    m_slots.erase(m_slots.begin() + first, m_slots.begin() + last + 1);
}

void HistoryRecorder::onReset()
{
    if (m_adopting) {
        // Rows read back from the history: stored already, exactly as they are now.
        m_slots = std::move(*m_adopting);
        m_adopting = nullptr;
        if (m_slots.empty()) {
            m_slots.emplace_back();
        }
        return;
    }
    // Replaced without a new protocol: whatever was stored is no longer shown, so it counts as
    // deleted (it stays in the history).
    for (const Slot &s : m_slots) {
        if (s.id != 0) {
            m_erased.push_back(s.id);
        }
    }
    m_slots.assign(size_t(m_table->rowCountWithHeader() - 1), Slot {});
}

void HistoryRecorder::onDataChanged(int first, int last)
{
    for (int i = qMax(first, 0); i <= last && i < int(m_slots.size()); ++i) {
        m_slots[size_t(i)].dirty = true;
    }
}

void HistoryRecorder::onNewProtocol(int carriedRows)
{
    ProtocolTransition t;
    t.at = m_lane->wallTime();
    t.day = FigureRules::BusinessDay(t.at, figureSettings().dayStartMinute);
    const int rows = int(m_slots.size());
    const int firstCarried = rows - qBound(0, carriedRows, rows);
    for (int i = 0; i < rows; ++i) {
        Slot &s = m_slots[size_t(i)];
        const int row = i + 1;
        if (i >= firstCarried) {
            if (s.id != 0) {
                t.carriedIds.push_back(s.id);
            }
            continue;
        }
        // The closing protocol keeps these rows as they are now, whatever the command does next.
        if (s.dirty && !storedAsShown(s, row) && !m_table->rowIsBlank(row)) {
            t.unsavedRows.push_back(recordFor(s, row));
        }
        s = Slot {};
    }
    if (m_staged) {
        // The load's rows are stored already: their protocol becomes current, and the cars
        // that ordered while it was read follow its last car.
        t.stagedId = m_staged->protocol.id;
        t.carriedAfterId = m_staged->protocol.carIds.back();
        m_adopting = &m_staged->carSlots;
    }
    m_transitions.push_back(std::move(t));
}

bool HistoryRecorder::storedAsShown(const Slot &s, int row) const
{
    return s.id != 0 && s.known && m_table->cells().rowCells(size_t(row - 1)) == s.written;
}

CarRecord HistoryRecorder::recordFor(const Slot &s, int row) const
{
    return StoredCarOf(m_table->cells(), size_t(row - 1), m_table->car(row), s.id,
        m_lane->limitTime(), m_current.day.isValid() ? m_current.day : businessDayNow());
}

void HistoryRecorder::waitForLock()
{
    if (!m_lockedSince.isValid()) {
        m_lockedSince.start();
    }
    if (!m_failing && m_lockedSince.elapsed() >= kLockToldAfterMs) {
        fail();
    }
    // Told: the status bar says it already; tried less often until it is gone.
    m_retry->start(m_failing ? 5 * kLockRetryMs : kLockRetryMs);
}

void HistoryRecorder::fail()
{
    m_failing = true;
    m_failure = m_history->error();
    emit failed(m_failure);
}

void HistoryRecorder::setBackupFile(const QString &fileName)
{
    m_backupFile = fileName;
    m_backupFileName = QFile::encodeName(fileName);
}

bool HistoryRecorder::backupWrittenSinceApplied() const
{
    // Before this recorder's first commit it does not know what the history keeps; without a
    // backup nothing tells; a clock set back would leave the kept moment ahead of every backup.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_appliedAtMs == 0 || m_backupFile.isEmpty() || now < m_appliedAtMs) {
        return true;
    }
    struct stat st {};
    if (::stat(m_backupFileName.constData(), &st) != 0) {
        // No backup: the start finds none newer, whatever the moment kept.
        return errno != ENOENT;
    }
    // As the start compares them: the backup's time of change in whole milliseconds.
    const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return modifiedMs > m_appliedAtMs;
}

bool HistoryRecorder::reconnect()
{
    if (m_history->isOpen()) {
        return true;
    }
    if (!m_history->open()) {
        return false;
    }
    // Whatever the reopened store keeps as its last change, the next commit writes its own.
    m_appliedAtMs = 0;
    const auto current = m_history->currentProtocol(businessDayNow());
    if (!current) {
        return false;
    }
    if (m_history->storeId() != m_storeId) {
        // Not the store written so far (it was new, or unreachable since the start): the table
        // goes into a protocol of its own there, and whatever that store had as current is
        // archived rather than mixed with it.
        m_erased.clear();
        m_removals.clear();
        m_transitions.clear();
        ProtocolTransition t;
        t.at = m_lane->wallTime();
        t.day = FigureRules::BusinessDay(t.at, figureSettings().dayStartMinute);
        m_transitions.push_back(t);
        for (Slot &s : m_slots) {
            s.id = 0;
            s.dirty = true;
        }
        m_current = *current;
        m_storeId = m_history->storeId();
    }
    return true;
}

HistoryChange HistoryRecorder::pendingChange(
    std::vector<size_t> *writtenSlots, std::vector<size_t> *blankedSlots)
{
    HistoryChange change;
    change.erasedIds = m_erased;
    change.removals = m_removals;
    change.transitions = m_transitions;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot &s = m_slots[i];
        if (!s.dirty) {
            continue;
        }
        const int row = int(i) + 1;
        if (storedAsShown(s, row)) {
            s.dirty = false;
            continue;
        }
        if (m_table->rowIsBlank(row)) {
            // A row cleared in place (the last row "deleted") is a deleted car.
            if (s.id != 0) {
                change.erasedIds.push_back(s.id);
                blankedSlots->push_back(i);
            } else {
                s.dirty = false;
            }
            continue;
        }
        HistoryChange::Write write;
        write.car = recordFor(s, row);
        // Only cars that belong to a day go to the chain: a file's rows are there to be looked at.
        // A car goes once it has ended, served or left out (too quick, pulled forward, driven
        // off): the chain counts the left-out ones apart, by their reason, as the site does.
        write.finishedNow = CarHasEnded(write.car.totalText, write.car.state)
            && (s.id == 0 || !s.finished) && write.car.businessDay.isValid();
        change.writes.push_back(std::move(write));
        writtenSlots->push_back(i);
    }
    return change;
}

bool HistoryRecorder::commit()
{
    std::vector<size_t> writtenSlots;
    std::vector<size_t> blankedSlots;
    HistoryChange change = pendingChange(&writtenSlots, &blankedSlots);
    if (change.isEmpty()) {
        return true;
    }
    if (m_failing) {
        if (!reconnect()) {
            fail();
            return false;
        }
        writtenSlots.clear();
        blankedSlots.clear();
        change = pendingChange(&writtenSlots, &blankedSlots);
    }
    if (m_current.id == 0) {
        const auto current = m_history->currentProtocol(businessDayNow());
        if (!current) {
            fail();
            return false;
        }
        m_current = *current;
        m_storeId = m_history->storeId();
    }
    // The moment of the last change is kept for the start, which compares the backup with
    // it. Writing it anew costs each event's commit a page of the log more, so it is written
    // only when the start's comparison would otherwise come out differently.
    change.keepAppliedAt = !backupWrittenSinceApplied();
    emit aboutToCommit();
    const std::optional<HistoryChangeResult> result = m_history->apply(change);
    if (!result) {
        if (m_history->busy()) {
            waitForLock();
        } else {
            fail();
        }
        return false;
    }
    m_lockedSince.invalidate();
    m_retry->stop();
    if (result->appliedAtMs != 0) {
        m_appliedAtMs = result->appliedAtMs;
    }
    size_t inserted = 0;
    for (size_t k = 0; k < writtenSlots.size(); ++k) {
        Slot &s = m_slots[writtenSlots[k]];
        if (s.id == 0) {
            s.id = result->insertedIds[inserted++];
        }
        s.written = m_table->cells().rowCells(writtenSlots[k]);
        s.known = true;
        s.finished = CarHasEnded(m_table->cells().text(ProtocolTable::ColTotal, writtenSlots[k]),
            m_table->car(int(writtenSlots[k]) + 1).state);
        s.dirty = false;
    }
    for (size_t i : blankedSlots) {
        m_slots[i] = Slot {};
        m_slots[i].dirty = false;
    }
    m_erased.clear();
    m_removals.clear();
    m_transitions.clear();
    m_current = result->current;
    if (m_failing) {
        m_failing = false;
        m_failure = {};
        emit recovered();
    }
    for (int cars : result->closedCars) {
        if (cars > 0) {
            emit protocolArchived(cars);
        }
    }
    emit committed();
    return true;
}
