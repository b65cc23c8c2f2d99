#pragma once

#include "protocol/protocolfile.h"

#include <QString>

class LaneModel;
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

// The delete commands ask for the password only when the current row has a start time.
bool eraseNeedsPassword(const ProtocolTable &table, const QString &password);
// "Zeile entfernen": the current row; the only data row is cleared instead.
void eraseCurrentRow(LaneModel &lane);
// "Alle leere Zeilen entfernen": every row without a total, the rows of cars in the lane too.
void eraseRowsWithoutTotal(LaneModel &lane);

// "Leeres Protokoll anfangen": a new, empty protocol and an empty lane.
void startNewProtocol(LaneModel &lane);

} // namespace ProtocolCommands
