#pragma once

#include "core/carrecord.h"
#include "historyproblem.h"
#include "stats/cartimes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <limits>
#include <functional>
#include <optional>
#include <vector>

class ProtocolCells;

// One protocol as the history keeps it. Exactly one protocol is current (the one in the grid);
// the others are archived, each with the day it was started on.
struct ProtocolInfo
{
    enum class State { Current, Archived };

    qint64 id = 0;
    QDate day;
    QDateTime openedAt;
    QDateTime closedAt; // invalid while current
    State state = State::Current;
};

// What the archive lists of a protocol. Deleted cars are not counted. The average and the share
// within the target are taken over the finished cars; without any, they are not known (-1).
struct ProtocolSummary
{
    ProtocolInfo protocol;
    int cars = 0;
    int finishedCars = 0;
    qint64 averageMs = -1;
    double shareWithinTarget = -1;
};

// One protocol replaced by the next, in the order it happened.
struct ProtocolTransition
{
    // Rows of the closing protocol that were not stored yet (the history could not be written
    // when they changed): stored into it before it closes.
    std::vector<CarRecord> unsavedRows;
    // Stored cars of the closing protocol that go on in the next one (cars still in the lane
    // at a new day), in table order; their day becomes the next protocol's.
    std::vector<qint64> carriedIds;
    // The protocol to make current: 0 starts a new one on `day`, otherwise this archived one
    // is reopened.
    qint64 reopenId = 0;
    // Or this staged one (see CarHistory::stageProtocol) becomes current, on `day`.
    qint64 stagedId = 0;
    // The carried cars follow this car of the next protocol (the last car of a staged load,
    // stored after them); 0: they come first, in the order they were stored.
    qint64 carriedAfterId = 0;
    QDate day;
    QDateTime at;
};

// Everything one event changed, applied in one transaction in this order: deletions, protocol
// transitions, rows written into the (then) current protocol.
struct HistoryChange
{
    struct Write
    {
        // id 0 is inserted and gets its id; otherwise the stored car is updated.
        CarRecord car;
        // The car finished with this write: it joins the outbox.
        bool finishedNow = false;
        // When set, the car's texts are this row's cells and its own are not read: a load of
        // a million rows then makes no text of its own for each of them.
        const ProtocolCells *cells = nullptr;
        size_t row = 0;
    };

    // Cars removed from the current protocol by a delete command; kept as deleted, and each
    // joins the outbox as a correction.
    std::vector<qint64> erasedIds;
    // Of the erased cars, those the user removed with a reason.
    struct Removal
    {
        qint64 id = 0;
        CarRemoval removal;
    };
    std::vector<Removal> removals;
    std::vector<ProtocolTransition> transitions;
    std::vector<Write> writes;
    // The moment of the last change (see CarHistory::lastAppliedAt()) stays the one kept: the
    // writer knows that no backup was written since it, so that the start's comparison comes
    // out as it would with this change's moment. Otherwise this change's moment is kept.
    bool keepAppliedAt = false;

    bool isEmpty() const { return erasedIds.empty() && transitions.empty() && writes.empty(); }
};

struct HistoryChangeResult
{
    // The ids given to the inserted writes, in their order.
    std::vector<qint64> insertedIds;
    // Per transition: the cars (not deleted) of the protocol it closed, and whether that
    // protocol was kept (an empty protocol is dropped, not archived).
    std::vector<int> closedCars;
    ProtocolInfo current;
    // The moment kept as the last change's (milliseconds since the epoch); 0 when the one kept
    // before stays (keepAppliedAt).
    qint64 appliedAtMs = 0;
};

// A car that joined the outbox: finished, or deleted after it was stored (a correction).
struct OutboxEntry
{
    enum class Kind { Finished = 0, Deleted = 1 };

    qint64 id = 0;
    Kind kind = Kind::Finished;
    // The car as it stands now (a deleted car has `deleted` set).
    CarRecord car;
};

// What an import did: the archived protocol it made, the cars it added, and the cars it left out
// because their day held them already.
struct ImportResult
{
    qint64 protocolId = 0;
    int added = 0;
    int alreadyHeld = 0;
};

// A protocol stored ahead of its adoption: not current yet, so the archive, restores and the
// outbox do not see it; the cars in their order.
struct StagedProtocol
{
    qint64 id = 0;
    std::vector<qint64> carIds;
};

// A stored car as the protocol shows it, read for the table: no day, site or lane.
struct StoredRow
{
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    qint64 id = 0;
    // The cells in the protocol's column order (Nr., Start, Erreichen, Verlassen, Zeit 1,
    // Zeit 2, Gesamtzeit).
    std::array<QString, 7> texts;
    // Milliseconds since the epoch; kNoTime when not known.
    qint64 orderedAtMs = kNoTime;
    qint64 time1Ms = CarRecord::kNotMeasured;
    qint64 time2Ms = CarRecord::kNotMeasured;
    qint64 totalMs = CarRecord::kNotMeasured;
    qint64 targetMs = 0;
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;
    CarState state = CarState::Served;
    QDate businessDay;
    // The car this one follows in its protocol (it was stored before the cars it follows); 0:
    // its place is its id's.
    qint64 afterId = 0;
};

// Cars are read in the order of their ids; a car that follows another (afterId) goes right
// after it, behind any cars stored before it with the same place. The positions of the cars
// in protocol order, or nothing when that is the order read.
std::vector<size_t> protocolOrder(const std::vector<qint64> &ids, const std::vector<qint64> &afterIds);

// The car history: every car of every protocol, behind an interface so that another database
// can stand behind it. One object serves one thread; another thread opens its own on the same
// store. Failures return false or nothing and leave error() set; nothing throws.
class CarHistory
{
public:
    virtual ~CarHistory() = default;

    // Opens (or reopens) the store. A store written by a newer version of the program, or one
    // that is no history at all, is refused and left as it is.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // Tells one store from another: a store made afresh (the old one was lost) has a new id.
    virtual QString storeId() const = 0;
    // Why the last operation failed (the app says it in the user's words).
    virtual HistoryError error() const = 0;
    // The last operation failed on another connection's lock: the same may succeed a moment
    // later.
    virtual bool busy() const { return false; }
    // Identifies this lane in a chain: stored with every protocol it starts from now on.
    virtual void setSite(const QString &site, const QString &lane) = 0;

    // The current protocol; one is started on `today` when there is none.
    virtual std::optional<ProtocolInfo> currentProtocol(const QDate &today) = 0;
    virtual std::optional<HistoryChangeResult> apply(const HistoryChange &change) = 0;

    // The archive: protocols started on a day in [from, to] (both included): the current one
    // first when it is among them, then the archived ones, newest first.
    virtual std::vector<ProtocolSummary> protocols(const QDate &from, const QDate &to) = 0;
    // Whether the store holds any protocol at all (a first start finds none). The archive's
    // summaries count the current protocol's cars; a store can answer this without them.
    virtual bool hasProtocols()
    {
        return !protocols(QDate(1, 1, 1), QDate(9999, 12, 31)).empty();
    }
    // The cars of one protocol in protocol order, deleted ones only when asked for.
    virtual std::vector<CarRecord> carsOfProtocol(qint64 protocolId, bool withDeleted = false) = 0;
    // The cars (not deleted) of one protocol as the table shows them, in the order of their
    // ids (see protocolOrder()), one at a time: a large protocol is never held twice.
    virtual bool readRows(qint64 protocolId, const std::function<void(const StoredRow &)> &each) = 0;

    // A large load's cars, stored off the window thread before the load is adopted: a protocol
    // of their own on `day`, not current until a transition names it (stagedId), in small
    // transactions so that the events' commits go on meanwhile. next() gives one car at a time
    // and false after the last; a finished car joins the outbox (unseen until adopted).
    virtual std::optional<StagedProtocol> stageProtocol(
        const QDate &day, const std::function<bool(HistoryChange::Write &)> &next) = 0;
    // Drops what a load staged and never adopted (the program ended first). Only the writer of
    // the current protocol calls it, at its start, before it stages anything itself.
    virtual bool discardStaged() = 0;
    // When a change was last applied (the wall clock); nothing when none ever was or the store
    // cannot tell. A backup written after it may hold cars the store lacks.
    virtual std::optional<QDateTime> lastAppliedAt() { return std::nullopt; }
    // The cars (not deleted) of every protocol started on a day in [from, to], oldest first, and
    // those the user removed with a reason (deleted set), which the figures count apart.
    virtual std::vector<CarRecord> carsBetween(const QDate &from, const QDate &to) = 0;
    // The same cars as carsBetween but those of exceptProtocolId, as only what the figures read.
    virtual std::vector<CarTimes> timesBetween(
        const QDate &from, const QDate &to, qint64 exceptProtocolId) = 0;

    // Adds a protocol file's cars to the history, marked imported, as an archived protocol of
    // `day` (the file names none). A car whose business day holds one with the same clock times
    // and whole seconds already (imported before, or timed here) is not added again, nor twice
    // from the same file. The finished cars added join the outbox. One transaction.
    virtual std::optional<ImportResult> importCars(
        const QDate &day, const std::vector<CarRecord> &cars) = 0;

    // Brings a removed car back into its protocol (the archive's "Zurückholen"): no longer
    // deleted, its reason forgotten; a car of a day that ended joins the outbox again. False when
    // the store cannot, or the car is not a removed one.
    virtual bool bringBack(qint64 /*carId*/) { return false; }

    // The outbox for the central database: the oldest entries not yet acknowledged.
    virtual std::vector<OutboxEntry> pendingOutbox(int limit) = 0;
    // Removes the entries with these ids; unknown ids are ignored.
    virtual bool acknowledgeOutbox(const std::vector<qint64> &entryIds) = 0;
    // How many entries pendingOutbox() would hand out, counted up to `bound`.
    virtual int outboxCount(int bound) { return int(pendingOutbox(bound).size()); }
    // Whether finished cars and corrections join the outbox (they do unless this store was told
    // otherwise): a site without a central database keeps no outbox. Kept in the store, so that
    // every connection to it obeys.
    virtual bool setForwarding(bool /*on*/) { return false; }

    // The site's past, for a central database set up after it: the finished cars it keeps that
    // are not in the outbox.
    virtual int pastCarCount() { return 0; }
    // Whether the past is to be sent (nothing: not decided yet). Decided once per store.
    virtual std::optional<bool> pastDecision() { return std::nullopt; }
    virtual bool decidePast(bool /*send*/) { return false; }
    // When the past is to be sent: moves up to `limit` more of it (the cars stored until the
    // decision) into the outbox. How many it moved, 0 once all are in; -1 on failure.
    virtual int queuePast(int /*limit*/) { return 0; }
};
