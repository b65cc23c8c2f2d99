#pragma once

#include "backupmerge.h"
#include "carhistory.h"
#include "commands/protocolcommands.h"
#include "commands/protocolloader.h"
#include "core/figurerules.h"
#include "core/lanemodel.h"
#include "protocol/protocoltable.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Keeps the protocol in the car history as it changes. It follows the table (rows added,
// changed, removed, a whole new protocol) and the lane (the exact durations), and at the end of
// every event (the lane's changed()) writes what changed in one transaction, so that every event
// is stored before the next one is handled. When the history cannot be written, timing goes on
// and every later change tries again with all that is still unwritten. An event is never held
// back by another program's lock on the history (see CarHistory::busy()): what it changed is
// kept with its moment and stored as soon as the lock is gone.
// Its work is in three files: following the table and committing (historyrecorder.cpp),
// restoring and what else brings stored cars back (historyrestore.cpp), and storing a load's rows
// off the window thread (historyloadstaging.cpp).
class HistoryRecorder : public QObject
{
    Q_OBJECT

public:
    // How soon a commit held back by a lock is tried again, and how long such a lock lasts
    // before the status bar tells it.
    static constexpr int kLockRetryMs = 50;
    static constexpr int kLockToldAfterMs = 1000;

    // The history is opened here when it is not open yet. The local time now is the lane's.
    HistoryRecorder(LaneModel *lane, CarHistory *history, QObject *parent = nullptr);

    enum class Restore {
        // The history's current protocol is in the table now.
        Restored,
        // The history holds nothing yet (a first start): the table is left as it is.
        Empty,
        // The history cannot be read: the table is left as it is.
        Unavailable,
    };
    // At start: the current protocol as it stood after its last stored event. Cars that were
    // in the lane keep their rows; the lane starts empty.
    Restore restore();
    // A store of the same history for another thread (one store serves one thread).
    using StoreFactory = std::function<std::unique_ptr<CarHistory>()>;
    // The same, with the long part off the window thread: what to restore is decided here, the
    // protocol's cars are read from a store of their own by the loader, and they take their
    // place in the table when read; the cars that ordered meanwhile follow them, and the lane
    // goes on following those. When the history holds nothing yet or cannot be read, the
    // loader runs `fallback` instead (the backup). A backup written after the history's last
    // commit wins where they differ: a current protocol without cars gives way to `fallback`,
    // and the backup's cars that the protocol lacks are stored into it. Returns what was
    // decided now: Restored means the read has started.
    Restore restoreInBackground(
        ProtocolLoader &loader, StoreFactory openStore, ProtocolLoader::Work fallback);
    // For the loads of files: the rows read are stored off the window thread, through a store
    // of their own, in a protocol that is not current yet; the adoption makes it current in
    // one commit with the cars that ordered meanwhile, so the window thread writes no loaded
    // row itself. A kill before that finds the history as it was before the load.
    ProtocolCommands::LoadStaging loadStaging(StoreFactory openStore);
    // The backup the start compares the history with: written after the history's last commit,
    // it may hold cars that never reached the history (see restoreInBackground()).
    void setBackupFile(const QString &fileName);
    // Makes an archived protocol the current one; the current one is archived first. The lane
    // starts empty. False (nothing changed) when the history cannot do it.
    bool reopen(qint64 protocolId);
    // Adds the cars of a protocol file to the history as cars of `day` (see CarHistory::
    // importCars), measured against the target in force and by the business day set here. The
    // table is not touched. Nothing when the file cannot be read (fileUnreadable set) or the
    // history cannot take them (see failure()).
    std::optional<ImportResult> importFile(
        const QString &fileName, const QDate &day, bool *fileUnreadable = nullptr);
    // Writes what changed since the last commit. The lane's changed() calls it.
    bool commit();
    enum class BringBack { BroughtBack, LaneBusy, Failed };
    // The archive's "Zurückholen": a car the user removed is no longer removed. A car of the
    // protocol on screen takes its place in the grid again (the protocol is read back from the
    // history and numbered anew), which waits for an empty lane: the lane finds its cars' rows
    // by their place. Failed leaves failure() or the history's error() set.
    BringBack bringBack(qint64 carId);

    // Where a business day begins and the segments' targets: the lane's (each car takes those in
    // force at its order); a new protocol takes the day it begins on.
    const FigureSettings &figureSettings() const { return m_lane->figureSettings(); }
    QDate businessDayNow() const;

    bool available() const { return !m_failing; }
    // Why the history was last found unavailable, or an import refused.
    HistoryError failure() const { return m_failure; }
    // The current protocol as last stored (id 0 while the history is unavailable).
    ProtocolInfo currentProtocol() const { return m_current; }
    CarHistory *history() const { return m_history; }

signals:
    // A protocol with `cars` cars went into the archive.
    void protocolArchived(int cars);
    // An archived protocol is current again; the one before it went into the archive with
    // `archivedCars` cars.
    void protocolReopened(const ProtocolInfo &protocol, int archivedCars);
    // The current protocol is now another stored one (restored at start or reopened).
    void currentProtocolChanged(const ProtocolInfo &protocol);
    // A commit failed (or the history could not be opened or read). Repeated at each failed
    // change.
    void failed(const HistoryError &error);
    // The history is written again after a failure.
    void recovered();
    // Around each commit that writes something.
    void aboutToCommit();
    void committed();

private:
    // What the recorder keeps of a row beside the car's values in the table: small, since a
    // protocol may have a million.
    struct Slot
    {
        qint64 id = 0;
        // The cells as last stored, in the table's pools; only while `known` (a row whose
        // texts moved into other pools counts as changed).
        ProtocolCells::RowCells written {};
        bool dirty = true;
        bool known = false;
        // Its total was there when it was last stored: it has joined the outbox.
        bool finished = false;
    };

    // A protocol read back from the history, ready to be adopted by the table and the slots.
    struct StoredRows
    {
        bool read = false;
        ProtocolCells cells;
        std::vector<CarValues> cars;
        std::vector<Slot> carSlots;
        // A newer backup's rows and what of them the stored rows lack.
        ProtocolCells backup;
        BackupMerge merge;
    };
    // A load's rows stored ahead of the adoption (see loadStaging()).
    class LoadStager;
    struct StagedRows
    {
        StagedProtocol protocol;
        QString storeId;
        std::vector<Slot> carSlots;
    };
    // Reads a stored protocol into table cells and slots; read stays false on a failure.
    static StoredRows readStoredRows(CarHistory &store, qint64 protocolId);
    bool storedAsShown(const Slot &s, int row) const;
    // Decides what to restore; Restored sets the protocol to read.
    Restore beginRestore(qint64 *protocolId);
    // Puts the rows read into the table before the last keptRows rows (cars that ordered
    // while they were read, stored in the current protocol already).
    void adoptStoredRows(StoredRows rows, int keptRows);
    // Whether the backup was written after the store's last commit.
    static bool backupIsNewer(const QString &backupFile, CarHistory &store);
    static void takeDurationsFromTexts(const ProtocolCells &cells, size_t row, CarValues *car);
    // Takes what a newer backup holds beyond the rows into them, as rows still to be stored.
    void takeFromBackup(StoredRows &rows) const;

    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onReset();
    void onDataChanged(int first, int last);
    void onNewProtocol(int carriedRows);
    Slot *slotForRow(int row);
    CarRecord recordFor(const Slot &slot, int row) const;
    HistoryChange pendingChange(
        std::vector<size_t> *writtenSlots, std::vector<size_t> *blankedSlots);
    // Whether the start would find the backup newer than the history's last change if that
    // were still the one kept now (see HistoryChange::keepAppliedAt).
    bool backupWrittenSinceApplied() const;
    void fail();
    // The history is held by another connection's lock: tried again shortly, and told only
    // when the lock lasts.
    void waitForLock();
    bool reconnect();

    LaneModel *m_lane;
    ProtocolTable *m_table;
    CarHistory *m_history;
    // One per data row of the table, in its order.
    std::vector<Slot> m_slots;
    std::vector<qint64> m_erased;
    // The reasons of removed cars among m_erased.
    std::vector<HistoryChange::Removal> m_removals;
    std::vector<ProtocolTransition> m_transitions;
    ProtocolInfo m_current;
    QString m_storeId;
    // The slots of rows the table is adopting from the history.
    std::vector<Slot> *m_adopting = nullptr;
    // The staged load being adopted now.
    StagedRows *m_staged = nullptr;
    bool m_failing = false;
    HistoryError m_failure;
    QString m_backupFile;
    QByteArray m_backupFileName;
    // The moment the history keeps as its last change's, as this recorder wrote it; 0 before
    // its first commit.
    qint64 m_appliedAtMs = 0;
    QTimer *m_retry = nullptr;
    QElapsedTimer m_lockedSince;
};
