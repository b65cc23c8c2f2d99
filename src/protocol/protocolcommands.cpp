/*
 * Replaces, deletes and clears protocol rows while keeping the lane in step with the table.
 * Loading and erasing find out whether rows of cars in the lane are affected before they change
 * the table, reset the lane afterwards if so, and then renumber and select a row. NewProtocol()
 * resets the lane in any case. The remaining functions derive the backup's name and folder from
 * the program's own.
 */
#include "protocolcommands.h"

#include "core/lanemodel.h"
#include "protocolfile.h"
#include "protocoltable.h"

#include <QDir>
#include <QFileInfo>

namespace ProtocolCommands {
namespace {

bool laneHasCars(const LaneModel &lane)
{
    if (lane.carsInLane() > 0) {
        return true;
    }
    // A count of zero is not enough: an occupied place also makes a load reset the lane.
    for (int place = 1; place <= LaneModel::kLaneSize; ++place) {
        if (lane.laneSlot(place)) {
            return true;
        }
    }
    return false;
}

LoadResult replaceByReadRows(LaneModel &lane, ReadOutcome read)
{
    // Nothing was read: the protocol that is open stays, and with it its count and sum.
    if (read.result == LoadResult::NotOpened || read.result == LoadResult::OutOfMemory) {
        return read.result;
    }
    ProtocolTable &table = *lane.table();
    const bool carsInLane = laneHasCars(lane);
    table.replaceDataRows(std::move(read.rows));
    if (carsInLane) {
        // Their rows are gone: the lane must not write into rows that now belong to others.
        lane.ResetLane();
    }
    lane.RenumberProtocol();
    table.selectRow(table.RowCount() - 1);
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    return read.result;
}

} // namespace

LoadResult LoadProtocol(LaneModel &lane, const QString &fileName)
{
    return replaceByReadRows(lane, ReadProtocolFile(fileName));
}

LoadResult LoadProtocol(LaneModel &lane, QIODevice &device)
{
    return replaceByReadRows(lane, ReadProtocol(device));
}

bool EraseNeedsPassword(const ProtocolTable &table, const QString &password)
{
    // With an empty password nothing is ever asked.
    return !table.cell(ProtocolTable::ColStart, table.currentRow()).isEmpty()
        && !password.isEmpty();
}

void EraseRows(LaneModel &lane, int tag)
{
    ProtocolTable &table = *lane.table();
    const int r = table.currentRow();
    // The lane's cars are taken to hold the last rows: with 20 rows and 3 cars, theirs are 17 to
    // 19. This must be worked out before a deletion changes the row count.
    const int firstLaneRow = table.RowCount() - lane.carsInLane();
    bool reachesLane = false;
    if (tag == EraseCurrentRow) {
        reachesLane = lane.carsInLane() > 0 && r >= firstLaneRow;
        table.deleteRow(r);
    } else if (tag == EraseRowsWithoutTotal) {
        // The cars in the lane have no total yet, so their rows always go.
        reachesLane = lane.carsInLane() > 0;
        table.deleteRowsWithoutTotal();
    } else {
        return;
    }
    if (reachesLane) {
        lane.ResetLane();
    }
    lane.RenumberProtocol();
    // After a single deletion r names the row that moved up; when r is past the end, the last row
    // is selected.
    table.selectRow(qMin(r, table.RowCount() - 1));
}

void NewProtocol(LaneModel &lane)
{
    ProtocolTable &table = *lane.table();
    table.clearAll();
    table.requestScrollToFirstColumn();
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    lane.ResetLane();
}

} // namespace ProtocolCommands

QString ApplicationTitle(const QString &programFilePath)
{
    const QString name = QFileInfo(programFilePath).fileName();
    // "DRIVE.Main.exe" gives "Drive"; a name without a dot is used whole, and the first character
    // keeps its case.
    const QString stem = name.left(
        name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    return stem.left(1) + stem.mid(1).toLower();
}

QString BackupFileName(
    const QString &programDir, const QString &applicationTitle, const QString &fallbackDir)
{
    const QString fileName = applicationTitle + QStringLiteral("-Sicherungsdatei.txt");
    const QFileInfo dir(programDir);
    // A path that is missing or is no folder also leads to the fallback.
    if (dir.isDir() && dir.isWritable()) {
        return QDir(programDir).filePath(fileName);
    }
    return QDir(fallbackDir).filePath(fileName);
}
