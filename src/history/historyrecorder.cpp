#include "historyrecorder.h"

#include "commands/protocolcommands.h"
#include "commands/protocolimport.h"
#include "core/figurerules.h"
#include "core/timebase.h"
#include "protocol/protocolfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <limits>

#include <cerrno>
#include <sys/stat.h>

namespace {

// A car whose way through the lane is over: it has a total, or it drove off without one. Such a
// car joins the outbox once.
bool hasEnded(const QString &totalText, CarState state)
{
    return !ProtocolTable::isBlank(totalText) || state == CarState::DrivenOff;
}

} // namespace

// What rows without times of their own are stored with, worked out once per distinct text: a
// large load repeats its clock times and durations a lot, and each local time costs a time-zone
// lookup.
class HistoryRecorder::TextTimes
{
public:
    TextTimes(const ProtocolCells &cells, const QDate &day)
        : m_cells(cells)
        , m_day(day)
    {
        // A zone keeps its offset all day but on a few nights a year: then a clock time of the
        // day is a sum, where QDateTime asks the C library, which reads the zone file each time.
        const QDateTime first(day, QTime(0, 0));
        const QDateTime last(day, QTime(23, 59, 59, 999));
        m_steady = day.isValid() && first.offsetFromUtc() == last.offsetFromUtc();
        m_midnightMs = first.toMSecsSinceEpoch();
    }
    qint64 durationMs(int column, ProtocolCells::Cell cell)
    {
        return cached(column, cell, [this, column, cell] {
            return FigureRules::DurationFromText(m_cells.textOf(column, cell));
        });
    }
    // StoredRow::kNoTime when the start is no clock time.
    qint64 orderedAtMs(ProtocolCells::Cell cell)
    {
        return cached(ProtocolTable::ColStart, cell, [this, cell] {
            const QString start = m_cells.textOf(ProtocolTable::ColStart, cell);
            if (!m_steady) {
                return orderedAt(start, m_day);
            }
            const QTime time = QTime::fromString(start.trimmed(), Qt::ISODate);
            return time.isValid() ? m_midnightMs + time.msecsSinceStartOfDay() : StoredRow::kNoTime;
        });
    }
    static qint64 orderedAt(const QString &start, const QDate &day)
    {
        const QTime time = QTime::fromString(start.trimmed(), Qt::ISODate);
        return time.isValid() ? QDateTime(day, time).toMSecsSinceEpoch() : StoredRow::kNoTime;
    }

private:
    static constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();

    template<typename Work>
    qint64 cached(int column, ProtocolCells::Cell cell, Work work)
    {
        if (ProtocolCells::isNumber(cell)) {
            return work();
        }
        std::vector<qint64> &known = m_known[size_t(column)];
        if (known.size() <= cell) {
            known.resize(m_cells.pool(column).size(), kUnknown);
        }
        if (known[cell] == kUnknown) {
            known[cell] = work();
        }
        return known[cell];
    }

    const ProtocolCells &m_cells;
    QDate m_day;
    bool m_steady = false;
    qint64 m_midnightMs = 0;
    std::array<std::vector<qint64>, ProtocolTable::ColumnCount> m_known;
};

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
        qWarning("%s", qPrintable(m_history->errorText()));
    }
}

QString HistoryRecorder::failureMessage(const QString &reason)
{
    return reason
        + QStringLiteral(". Die Zeiten werden weiter gemessen und wie bisher in der "
                         "Sicherungsdatei gesichert.");
}

QString HistoryRecorder::archivedMessage(int cars)
{
    return cars == 1 ? QStringLiteral("Protokoll mit 1 Fahrzeug archiviert")
                     : QStringLiteral("Protokoll mit %1 Fahrzeugen archiviert").arg(cars);
}

QString HistoryRecorder::reopenedMessage(const QDate &day, int archivedCars)
{
    const QString reopened = QStringLiteral("Protokoll vom %1 wiederhergestellt")
                                 .arg(QLocale(QLocale::German).toString(day, QStringLiteral("dd.MM.yyyy")));
    return archivedCars > 0 ? archivedMessage(archivedCars) + QStringLiteral(", ") + reopened
                            : reopened;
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
    return recordOf(m_table->cells(), size_t(row - 1), m_table->car(row), s.id,
        m_lane->limitTime(), m_current.day.isValid() ? m_current.day : businessDayNow());
}

CarRecord HistoryRecorder::recordOf(const ProtocolCells &cells, size_t row, const CarValues &s,
    qint64 id, qint64 limitMs, const QDate &day, TextTimes *times)
{
    CarRecord c = CarTextsOfRow(cells, row);
    valuesOf(cells, row, s, limitMs, day, times, &c);
    c.id = id;
    return c;
}

void HistoryRecorder::valuesOf(const ProtocolCells &cells, size_t row, const CarValues &s,
    qint64 limitMs, const QDate &day, TextTimes *times, CarRecord *car)
{
    CarRecord &c = *car;
    // Rows the lane did not measure (from a file) have their texts' whole seconds.
    const ProtocolCells::RowCells &cell = cells.rowCells(row);
    const auto measured = [&](qint64 ms, int column) {
        if (ms != CarRecord::kNotMeasured) {
            return ms;
        }
        return times ? times->durationMs(column, cell[size_t(column)])
                     : FigureRules::DurationFromText(cells.textOf(column, cell[size_t(column)]));
    };
    c.time1Ms = measured(s.time1Ms, ProtocolTable::ColTime1);
    c.time2Ms = measured(s.time2Ms, ProtocolTable::ColTime2);
    c.totalMs = measured(s.totalMs, ProtocolTable::ColTotal);
    c.targetMs = s.targetMs != 0 ? s.targetMs : limitMs;
    c.state = s.state;
    c.businessDay = s.businessDay;
    c.time1TargetMs = s.time1TargetMs;
    c.time2TargetMs = s.time2TargetMs;
    qint64 orderedAtMs = s.orderedAtMs;
    if (orderedAtMs == CarValues::kNoMoment) {
        orderedAtMs = times ? times->orderedAtMs(cell[ProtocolTable::ColStart])
                            : TextTimes::orderedAt(
                                cells.textOf(ProtocolTable::ColStart, cell[ProtocolTable::ColStart]),
                                day);
    }
    if (orderedAtMs != StoredRow::kNoTime) {
        // The moment is what is stored; UTC spares a time-zone lookup per car.
        c.orderedAt = QDateTime::fromMSecsSinceEpoch(orderedAtMs, Qt::UTC);
    } else {
        c.orderedAt = QDateTime();
    }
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
    m_failure = failureMessage(m_history->errorText());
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
        write.finishedNow = hasEnded(write.car.totalText, write.car.state)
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
        s.finished = hasEnded(m_table->cells().text(ProtocolTable::ColTotal, writtenSlots[k]),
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
        m_failure.clear();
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

HistoryRecorder::StoredRows HistoryRecorder::readStoredRows(CarHistory &store, qint64 protocolId)
{
    StoredRows rows;
    std::vector<qint64> afterIds;
    bool follows = false;
    rows.read = store.readRows(protocolId, [&rows, &afterIds, &follows](const StoredRow &car) {
        Slot s;
        s.id = car.id;
        s.dirty = false;
        CarValues &values = rows.cars.emplace_back();
        values.orderedAtMs = car.orderedAtMs;
        values.time1Ms = car.time1Ms;
        values.time2Ms = car.time2Ms;
        values.totalMs = car.totalMs;
        values.targetMs = car.targetMs;
        values.state = car.state;
        values.businessDay = car.businessDay;
        values.time1TargetMs = car.time1TargetMs;
        values.time2TargetMs = car.time2TargetMs;
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            s.written[size_t(c)] = rows.cells.intern(c, car.texts[size_t(c)]);
        }
        s.known = true;
        s.finished = hasEnded(car.texts[ProtocolTable::ColTotal], car.state);
        rows.cells.append(s.written);
        rows.carSlots.push_back(s);
        afterIds.push_back(car.afterId);
        follows = follows || car.afterId != 0;
    });
    if (!rows.read || !follows) {
        return rows;
    }
    std::vector<qint64> ids;
    ids.reserve(rows.carSlots.size());
    for (const Slot &s : rows.carSlots) {
        ids.push_back(s.id);
    }
    const std::vector<size_t> order = protocolOrder(ids, afterIds);
    std::vector<Slot> orderedSlots;
    orderedSlots.reserve(order.size());
    std::vector<CarValues> orderedCars;
    orderedCars.reserve(order.size());
    std::vector<ProtocolCells::RowCells> cells;
    cells.reserve(order.size());
    for (size_t i : order) {
        orderedSlots.push_back(rows.carSlots[i]);
        orderedCars.push_back(rows.cars[i]);
        cells.push_back(rows.cells.rowCells(i));
    }
    rows.carSlots = std::move(orderedSlots);
    rows.cars = std::move(orderedCars);
    rows.cells.rows() = std::move(cells);
    return rows;
}

ProtocolCommands::LoadStaging HistoryRecorder::loadStaging(StoreFactory openStore)
{
    ProtocolCommands::LoadStaging staging;
    staging.begin = [this, openStore]() -> ProtocolCommands::LoadStaging::Stage {
        if (m_failing) {
            return {};
        }
        // What a row without times of its own is stored with, as it would be now.
        const QDate day = businessDayNow();
        const QDate rowDay = m_current.day.isValid() ? m_current.day : day;
        const qint64 limit = m_lane->limitTime();
        return [this, openStore, day, rowDay, limit](
                   const ProtocolCells &cells) -> ProtocolCommands::LoadStaging::Adoption {
            auto staged = std::make_shared<StagedRows>();
            {
                const std::unique_ptr<CarHistory> store = openStore();
                if (!store || !store->open()) {
                    return {};
                }
                size_t next = 0;
                const CarValues onlyTexts;
                TextTimes times(cells, rowDay);
                const std::optional<StagedProtocol> stored = store->stageProtocol(day,
                    [&cells, &next, &onlyTexts, &times, limit, rowDay](HistoryChange::Write &write) {
                        if (next == cells.rowCount()) {
                            return false;
                        }
                        // The texts are bound from the cells themselves.
                        write.cells = &cells;
                        write.row = next;
                        write.car.id = 0;
                        valuesOf(cells, next++, onlyTexts, limit, rowDay, &times, &write.car);
                        // A file's rows belong to no day: the chain does not count them either.
                        write.finishedNow = false;
                        return true;
                    });
                if (!stored || stored->carIds.size() != cells.rowCount()) {
                    return {};
                }
                staged->protocol = *stored;
                staged->storeId = store->storeId();
            }
            staged->carSlots.resize(cells.rowCount());
            for (size_t r = 0; r < cells.rowCount(); ++r) {
                Slot &s = staged->carSlots[r];
                s.id = staged->protocol.carIds[r];
                s.dirty = false;
                s.written = cells.rowCells(r);
                s.known = true;
                s.finished = !ProtocolTable::isBlank(cells.text(ProtocolTable::ColTotal, r));
            }
            return [this, staged](const std::function<void()> &adopt) {
                // A history that failed, or was replaced, since: the rows go the ordinary way,
                // and the staged protocol stays unseen until the next start drops it.
                if (m_failing || staged->storeId != m_storeId) {
                    adopt();
                    return;
                }
                m_staged = staged.get();
                adopt();
                m_staged = nullptr;
                m_adopting = nullptr;
            };
        };
    };
    return staging;
}

bool HistoryRecorder::backupIsNewer(const QString &backupFile, CarHistory &store)
{
    const QFileInfo backup(backupFile);
    // A link is no backup of ours (see SaveProtocol's callers): it is never read.
    if (backupFile.isEmpty() || backup.isSymLink() || !backup.isFile()) {
        return false;
    }
    const std::optional<QDateTime> applied = store.lastAppliedAt();
    return !applied || backup.lastModified() > *applied;
}

void HistoryRecorder::takeFromBackup(StoredRows &rows) const
{
    // The stored rows keep their ids and exact times; a car completed or added by the backup
    // has its texts' whole seconds, as any loaded row.
    for (const auto &[storedRow, backupRow] : rows.merge.completed) {
        if (storedRow >= rows.carSlots.size()) {
            continue;
        }
        ProtocolCells::RowCells &cells = rows.cells.rowCells(storedRow);
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            cells[size_t(c)] = rows.cells.intern(c, rows.backup.text(c, backupRow));
        }
        rows.carSlots[storedRow].dirty = true;
        // It left while the history could not be written: a car served on the day it ordered,
        // with its texts' whole seconds.
        CarValues &car = rows.cars[storedRow];
        car.state = CarState::Served;
        takeDurationsFromTexts(rows.cells, storedRow, &car);
    }
    // The cars the history lacks were timed here while it could not be written, after its last
    // commit: each ordered at its clock time of the last day that had it.
    const QDateTime now = m_lane->wallTime();
    for (size_t backupRow : rows.merge.added) {
        ProtocolCells::RowCells cells {};
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            cells[size_t(c)] = rows.cells.intern(c, rows.backup.text(c, backupRow));
        }
        rows.cells.append(cells);
        rows.carSlots.emplace_back();
        CarValues &car = rows.cars.emplace_back();
        const QTime start = ClockTimeFromText(rows.backup.text(ProtocolTable::ColStart, backupRow));
        if (start.isValid()) {
            QDateTime orderedAt(now.date(), start);
            if (orderedAt > now) {
                orderedAt = orderedAt.addDays(-1);
            }
            car.orderedAtMs = orderedAt.toMSecsSinceEpoch();
            car.businessDay = FigureRules::BusinessDay(orderedAt, figureSettings().dayStartMinute);
            car.targetMs = m_lane->limitTime();
        }
        car.state = ProtocolTable::isBlank(rows.backup.text(ProtocolTable::ColTotal, backupRow))
            ? CarState::InLane
            : CarState::Served;
        takeDurationsFromTexts(rows.cells, rows.cells.rowCount() - 1, &car);
    }
    rows.merge = {};
    rows.backup = {};
}

void HistoryRecorder::takeDurationsFromTexts(
    const ProtocolCells &cells, size_t row, CarValues *car)
{
    car->time1Ms = FigureRules::DurationFromText(cells.text(ProtocolTable::ColTime1, row));
    car->time2Ms = FigureRules::DurationFromText(cells.text(ProtocolTable::ColTime2, row));
    car->totalMs = FigureRules::DurationFromText(cells.text(ProtocolTable::ColTotal, row));
}

void HistoryRecorder::adoptStoredRows(StoredRows rows, int keptRows)
{
    keptRows = qBound(0, keptRows, int(m_slots.size()));
    // A car stored while its protocol was read may be among the rows read too: it stays once,
    // as the kept row. Stored cars come in the order of their ids, so such cars come last.
    std::vector<qint64> keptIds;
    for (size_t i = m_slots.size() - size_t(keptRows); i < m_slots.size(); ++i) {
        if (m_slots[i].id != 0) {
            keptIds.push_back(m_slots[i].id);
        }
    }
    while (!rows.carSlots.empty()
        && std::find(keptIds.begin(), keptIds.end(), rows.carSlots.back().id) != keptIds.end()) {
        rows.carSlots.pop_back();
        rows.cars.pop_back();
        rows.cells.resize(rows.carSlots.size());
    }
    const bool fromBackup = !rows.merge.isEmpty();
    takeFromBackup(rows);
    const LaneModel::ChangeGroup group(*m_lane);
    const bool keepsCars = ProtocolCommands::laneKeepsItsCars(*m_lane, keptRows);
    m_adopting = &rows.carSlots;
    m_table->adoptDataRows(std::move(rows.cells), keptRows, std::move(rows.cars));
    m_adopting = nullptr;
    if (!keepsCars) {
        // The lane cannot follow the cars it had: it starts empty, as after a load.
        m_lane->resetLane();
    }
    m_lane->renumberProtocol();
    m_table->selectRow(m_table->rowCountWithHeader() - 1);
    m_table->requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    emit currentProtocolChanged(m_current);
    if (fromBackup) {
        commit();
    }
}

HistoryRecorder::Restore HistoryRecorder::beginRestore(qint64 *protocolId)
{
    if (!m_history->isOpen() && !m_history->open()) {
        fail();
        return Restore::Unavailable;
    }
    const QDate today = businessDayNow();
    const bool wasEmpty = !m_history->hasProtocols();
    const auto current = m_history->currentProtocol(today);
    if (!current) {
        fail();
        return Restore::Unavailable;
    }
    m_current = *current;
    m_storeId = m_history->storeId();
    if (wasEmpty) {
        // Rows already in the table (none at a normal start) are the first protocol's.
        for (Slot &s : m_slots) {
            s.dirty = true;
        }
        emit currentProtocolChanged(m_current);
        commit();
        return Restore::Empty;
    }
    *protocolId = current->id;
    return Restore::Restored;
}

HistoryRecorder::BringBack HistoryRecorder::bringBack(qint64 carId)
{
    bool onScreen = false;
    if (m_current.id != 0) {
        for (const CarRecord &car : m_history->carsOfProtocol(m_current.id, true)) {
            onScreen = onScreen || car.id == carId;
        }
    }
    if (onScreen && (m_lane->carsInLane() > 0 || m_lane->laneRowCount() > 0)) {
        return BringBack::LaneBusy;
    }
    // What the grid changed is stored first: the grid is read back from the history.
    if (!commit() || !m_history->bringBack(carId)) {
        return BringBack::Failed;
    }
    if (onScreen) {
        if (restore() != Restore::Restored) {
            return BringBack::Failed;
        }
        m_lane->renumberProtocol();
    }
    return BringBack::BroughtBack;
}

HistoryRecorder::Restore HistoryRecorder::restore()
{
    qint64 protocolId = 0;
    const Restore decided = beginRestore(&protocolId);
    if (decided != Restore::Restored) {
        return decided;
    }
    StoredRows rows = readStoredRows(*m_history, protocolId);
    if (!rows.read) {
        fail();
        return Restore::Unavailable;
    }
    m_erased.clear();
    m_removals.clear();
    m_transitions.clear();
    adoptStoredRows(std::move(rows), 0);
    return Restore::Restored;
}

HistoryRecorder::Restore HistoryRecorder::restoreInBackground(
    ProtocolLoader &loader, StoreFactory openStore, ProtocolLoader::Work fallback)
{
    qint64 protocolId = 0;
    const Restore decided = beginRestore(&protocolId);
    if (decided != Restore::Restored) {
        loader.start(std::move(fallback));
        return decided;
    }
    loader.start([this, &loader, openStore = std::move(openStore), protocolId,
                     fallback = std::move(fallback),
                     backupFile = m_backupFile]() -> ProtocolLoader::Apply {
        auto rows = std::make_shared<StoredRows>();
        auto error = std::make_shared<QString>();
        bool backupInstead = false;
        {
            const std::unique_ptr<CarHistory> store = openStore();
            if (store && store->open()) {
                *rows = readStoredRows(*store, protocolId);
            }
            if (!rows->read) {
                *error = store ? store->errorText() : QString();
            } else if (backupIsNewer(backupFile, *store)) {
                // A protocol without cars that is older than the backup was never more than
                // begun (a first start that ended before the backup was stored): the backup
                // is the protocol.
                backupInstead = rows->carSlots.empty();
                if (!backupInstead) {
                    // With the cars that were in the lane: the history keeps those too.
                    ReadOutcome backup = ReadProtocolFile(backupFile, true);
                    if (backup.result == LoadResult::Loaded) {
                        rows->merge = MergeBackup(rows->cells, backup.cells);
                        rows->backup = std::move(backup.cells);
                    }
                }
            }
        }
        return [this, &loader, rows, error, protocolId, fallback, backupInstead](
                   int rowsOrderedMeanwhile) {
            if (!rows->read || m_current.id != protocolId || backupInstead) {
                // Not read, or a new day's protocol began meanwhile: the backup, as when the
                // history cannot be read at all.
                if (!rows->read) {
                    m_failing = true;
                    m_failure = failureMessage(*error);
                    emit failed(m_failure);
                }
                loader.start(fallback);
                return;
            }
            adoptStoredRows(std::move(*rows), rowsOrderedMeanwhile);
        };
    });
    return Restore::Restored;
}

bool HistoryRecorder::reopen(qint64 protocolId)
{
    if (!commit()) {
        return false;
    }
    HistoryChange change;
    ProtocolTransition t;
    t.at = m_lane->wallTime();
    t.day = FigureRules::BusinessDay(t.at, figureSettings().dayStartMinute);
    t.reopenId = protocolId;
    change.transitions.push_back(t);
    const std::optional<HistoryChangeResult> result = m_history->apply(change);
    if (!result) {
        emit failed(failureMessage(m_history->errorText()));
        return false;
    }
    m_current = result->current;
    adoptStoredRows(readStoredRows(*m_history, protocolId), 0);
    int archived = 0;
    for (int closed : result->closedCars) {
        archived += closed;
    }
    emit protocolReopened(m_current, archived);
    return true;
}

std::optional<ImportResult> HistoryRecorder::importFile(
    const QString &fileName, const QDate &day, bool *fileUnreadable)
{
    const ReadOutcome read = ReadProtocolFile(fileName);
    const bool unreadable
        = read.result == LoadResult::NotOpened || read.result == LoadResult::OutOfMemory;
    if (fileUnreadable) {
        *fileUnreadable = unreadable;
    }
    if (unreadable) {
        return std::nullopt;
    }
    if (m_failing) {
        // The history cannot be written now; its failure is what the user reads.
        return std::nullopt;
    }
    std::vector<CarRecord> cars
        = CarsOfProtocolFile(read.cells, day, figureSettings().dayStartMinute, m_lane->limitTime(),
            figureSettings().minimumTotalMs);
    for (CarRecord &car : cars) {
        car.time1TargetMs = figureSettings().time1TargetMs;
        car.time2TargetMs = figureSettings().time2TargetMs;
    }
    std::optional<ImportResult> result = m_history->importCars(day, cars);
    if (!result) {
        m_failure = failureMessage(m_history->errorText());
    }
    return result;
}
