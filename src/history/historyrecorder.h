#pragma once

#include "carhistory.h"
#include "core/lanemodel.h"
#include "protocol/protocoltable.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <vector>

// Keeps the protocol in the car history as it changes. It follows the table (rows added,
// changed, removed, a whole new protocol) and the lane (the exact durations), and at the end of
// every event (the lane's changed()) writes what changed in one transaction, so that every event
// is stored before the next one is handled. When the history cannot be written, timing goes on
// and every later change tries again with all that is still unwritten.
class HistoryRecorder : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // The history is opened here when it is not open yet. clock is the local time now.
    HistoryRecorder(LaneModel *lane, CarHistory *history, Clock clock, QObject *parent = nullptr);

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
    // Makes an archived protocol the current one; the current one is archived first. The lane
    // starts empty. False (nothing changed) when the history cannot do it.
    bool reopen(qint64 protocolId);
    // Writes what changed since the last commit. The lane's changed() calls it.
    bool commit();

    bool available() const { return !m_failing; }
    QString failure() const { return m_failure; }
    // The current protocol as last stored (id 0 while the history is unavailable).
    ProtocolInfo currentProtocol() const { return m_current; }
    CarHistory *history() const { return m_history; }
    // The status bar text for a failure, with what it means for the user.
    static QString failureMessage(const QString &reason);
    // The status bar texts for a protocol gone into the archive, and for one reopened from it.
    static QString archivedMessage(int cars);
    static QString reopenedMessage(const QDate &day, int archivedCars);

signals:
    // A protocol with `cars` cars went into the archive.
    void protocolArchived(int cars);
    // An archived protocol is current again; the one before it went into the archive with
    // `archivedCars` cars.
    void protocolReopened(const ProtocolInfo &protocol, int archivedCars);
    // The current protocol is now another stored one (restored at start or reopened).
    void currentProtocolChanged(const ProtocolInfo &protocol);
    // A commit failed; the message is for the status bar. Repeated at each failed change.
    void failed(const QString &message);
    // The history is written again after a failure.
    void recovered();
    // Around each commit that writes something.
    void aboutToCommit();
    void committed();

private:
    struct Slot
    {
        qint64 id = 0;
        bool dirty = true;
        ProtocolTable::Row written;
        QDateTime orderedAt;
        qint64 time1Ms = CarRecord::kNotMeasured;
        qint64 time2Ms = CarRecord::kNotMeasured;
        qint64 totalMs = CarRecord::kNotMeasured;
        qint64 targetMs = 0;
    };

    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onReset();
    void onDataChanged(int first, int last);
    void onNewProtocol(int carriedRows);
    Slot *slotForRow(int row);
    CarRecord recordFor(const Slot &slot, int row) const;
    void replaceTable(const std::vector<CarRecord> &cars);
    HistoryChange pendingChange(
        std::vector<size_t> *writtenSlots, std::vector<size_t> *blankedSlots);
    void fail();
    bool reconnect();

    LaneModel *m_lane;
    ProtocolTable *m_table;
    CarHistory *m_history;
    Clock m_clock;
    // One per data row of the table, in its order.
    std::vector<Slot> m_slots;
    std::vector<qint64> m_erased;
    std::vector<ProtocolTransition> m_transitions;
    ProtocolInfo m_current;
    QString m_storeId;
    const std::vector<CarRecord> *m_replacingWith = nullptr;
    bool m_failing = false;
    QString m_failure;
};
