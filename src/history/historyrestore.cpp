// Restoring the protocol from the history (at start, in the background, a reopen from the
// archive) and what else brings stored cars back into the table: a car brought back, an import.
#include "historyrecorder.h"

#include "storedcar.h"

#include "commands/protocolcommands.h"
#include "commands/protocolimport.h"
#include "core/figurerules.h"
#include "core/timebase.h"
#include "protocol/protocolfile.h"

#include <QFileInfo>
#include <QTime>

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
        s.finished = CarHasEnded(car.texts[ProtocolTable::ColTotal], car.state);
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
        auto error = std::make_shared<HistoryError>();
        bool backupInstead = false;
        {
            const std::unique_ptr<CarHistory> store = openStore();
            if (store && store->open()) {
                *rows = readStoredRows(*store, protocolId);
            }
            if (!rows->read) {
                *error = store ? store->error() : HistoryError();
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
                    m_failure = *error;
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
        emit failed(m_history->error());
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
        m_failure = m_history->error();
    }
    return result;
}
