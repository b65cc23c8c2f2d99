#pragma once

#include "commands/protocolloader.h"
#include "protocol/protocolfile.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

class LaneModel;
class ProtocolCells;
class ProtocolTable;

// The commands that replace or delete protocol rows. They act on the lane and the table at once,
// so they sit above both: the lane writes into the table, the table knows nothing of the lane.
// They keep the lane and the table consistent: when rows of cars still in the lane go (a load, or a
// deletion that reaches them), the lane stops following those cars with a reset; deleting finished
// rows keeps the queue.
namespace ProtocolCommands {

// Replaces the table by the file's rows, and renumbers and recounts whatever was read, so that
// the count, the sum and the display always describe the rows in the table: a read error partway
// leaves the rows read before it. A file that cannot be opened, or whose rows do not fit in
// memory, costs nothing: the table and the lane stay as they were.
LoadResult loadProtocol(LaneModel &lane, const QString &fileName);
// The same from an open device.
LoadResult loadProtocol(LaneModel &lane, QIODevice &device);
// Rows read (off the window thread) while the lane went on: they replace the table as a load
// does, but the last rowsOrderedMeanwhile rows, the cars that ordered during the read, follow
// them, and the lane goes on following its cars when all of them are among those rows.
LoadResult adoptReadRows(LaneModel &lane, ReadOutcome read, int rowsOrderedMeanwhile);
// Whoever keeps the protocol beside the table (the car history) may store a load's rows off the
// window thread, while the load runs, so that adopting them on the window thread stays short.
struct LoadStaging
{
    // Runs on the window thread around the adoption (adopt()), so that whoever stored the rows
    // recognises them as they arrive.
    using Adoption = std::function<void(const std::function<void()> &adopt)>;
    // Runs on the read's thread with the rows as they will stand once adopted (numbered, totals
    // trimmed); an empty Adoption when nothing was stored.
    using Stage = std::function<Adoption(const ProtocolCells &rows)>;
    // Runs on the window thread as a load starts; an empty Stage when nothing is to be stored.
    std::function<Stage()> begin;
};
// A load for a ProtocolLoader: the file is read off the window thread, then adopted as above;
// done (may be empty) learns the result.
ProtocolLoader::Work loadInBackground(LaneModel &lane, const QString &fileName,
    std::function<void(LoadResult)> done = {}, const LoadStaging &staging = {});
// Whether the lane still follows its cars once every row but the last keptRows is replaced.
bool laneKeepsItsCars(const LaneModel &lane, int keptRows);

// The delete commands ask for the password only when the current row has a start time.
bool eraseNeedsPassword(const ProtocolTable &table, const QString &password);
// "Zeile entfernen": the current row; the only data row is cleared instead. The removal's reason
// goes with the car into the history.
void eraseCurrentRow(LaneModel &lane, const CarRemoval &removal = {});
// Whether the current row holds a car (a start time): only a car's removal has a reason.
bool currentRowHoldsCar(const ProtocolTable &table);
// "Alle leere Zeilen entfernen": every row without a total, the rows of cars in the lane too.
void eraseRowsWithoutTotal(LaneModel &lane);

// "Leeres Protokoll anfangen": a new, empty protocol and an empty lane.
void startNewProtocol(LaneModel &lane);

// A new protocol for a new day. The cars still in the lane go on being served: their rows
// become the first rows of the new protocol.
void startNextDayProtocol(LaneModel &lane);

} // namespace ProtocolCommands

// "Neues Protokoll jeden Tag": when on, the first event of a day other than the protocol's own
// closes the protocol and starts the next day's before the event is applied.
class DailyProtocolRule : public QObject
{
    Q_OBJECT

public:
    // The rule belongs to the lane. today is the local date now (tests fix it).
    DailyProtocolRule(LaneModel *lane, std::function<QDate()> today);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    // The day of the protocol in the table; a new protocol takes the day it was started on.
    QDate protocolDay() const { return m_protocolDay; }
    void setProtocolDay(const QDate &day) { m_protocolDay = day; }

private:
    void checkDay();

    LaneModel *m_lane;
    std::function<QDate()> m_today;
    QDate m_protocolDay;
    bool m_enabled = false;
};
