#pragma once

#include "protocolfile.h"

#include <QString>

class LaneModel;
class ProtocolTable;

// The commands that replace or delete protocol rows. They keep the lane and the table
// consistent: when rows of cars still in the lane go (a load, or a deletion that reaches them),
// the lane stops following those cars with a reset; deleting finished rows keeps the queue.
namespace ProtocolCommands {

// Replaces the table by the file's rows, and renumbers and recounts whatever was read, so that
// the count, the sum and the display always describe the rows in the table: a read error partway
// leaves the rows read before it. A file that cannot be opened, or whose rows do not fit in
// memory, costs nothing: the table and the lane stay as they were.
LoadResult LoadProtocol(LaneModel &lane, const QString &fileName);
// The same from an open device.
LoadResult LoadProtocol(LaneModel &lane, QIODevice &device);

// The delete commands ask for the password only when the current row has a start time.
bool EraseNeedsPassword(const ProtocolTable &table, const QString &password);
enum EraseTag { EraseCurrentRow = 1, EraseRowsWithoutTotal = 2 };
void EraseRows(LaneModel &lane, int tag);

// A new, empty protocol and an empty lane.
void NewProtocol(LaneModel &lane);

} // namespace ProtocolCommands

// The program file's name up to its first dot, every character after the first in lower case.
QString ApplicationTitle(const QString &programFilePath);

// Beside the program when its folder is writable, else in the fallback folder.
QString BackupFileName(
    const QString &programDir, const QString &applicationTitle, const QString &fallbackDir);

// The backup is written when the row count changed since it was last written.
class BackupSchedule
{
public:
    bool due(int rowCount) const { return rowCount != m_lastBackupRowCount; }
    void written(int rowCount) { m_lastBackupRowCount = rowCount; }
    int lastBackupRowCount() const { return m_lastBackupRowCount; }

private:
    int m_lastBackupRowCount = 0;
};
