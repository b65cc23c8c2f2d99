#include "protocolcommands.h"

#include "core/lanemodel.h"
#include "protocolfile.h"
#include "protocoltable.h"

#include <QDir>
#include <QDate>
#include <QFileInfo>

namespace ProtocolCommands {
namespace {

bool laneHasCars(const LaneModel &lane)
{
    if (lane.carsInLane() > 0) {
        return true;
    }
    for (int place = 1; place <= LaneModel::kLaneSize; ++place) {
        if (lane.laneSlot(place)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool LoadProtocol(LaneModel &lane, const QString &fileName)
{
    ProtocolTable &table = *lane.table();
    const bool carsInLane = laneHasCars(lane);
    table.announceNewProtocol();
    table.SetRowCount(2);
    table.clearRow(1);
    ReadOutcome read = ReadProtocolFile(fileName);
    if (!read.rows.empty()) {
        table.replaceDataRows(std::move(read.rows));
    }
    if (carsInLane) {
        // Their rows are gone: the lane must not write into rows that now belong to others.
        lane.ResetLane();
    }
    if (!read.complete) {
        emit lane.changed();
        return false;
    }
    // The lane holds no cars here (reset above), and renumbering scrolls back and sets the
    // average, so nothing more of the lane needs touching before it.
    lane.RenumberProtocol();
    table.selectRow(table.RowCount() - 1);
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    emit lane.commandStatesOutdated();
    return true;
}

bool EraseNeedsPassword(const ProtocolTable &table, const QString &password)
{
    return !table.cell(ProtocolTable::ColStart, table.currentRow()).isEmpty()
        && !password.isEmpty();
}

void EraseRows(LaneModel &lane, int tag)
{
    ProtocolTable &table = *lane.table();
    const int r = table.currentRow();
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
    table.selectRow(qMin(r, table.RowCount() - 1));
}

void NewProtocol(LaneModel &lane)
{
    ProtocolTable &table = *lane.table();
    table.announceNewProtocol();
    table.clearAll();
    table.requestScrollToFirstColumn();
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    lane.ResetLane();
}

void StartNextDayProtocol(LaneModel &lane)
{
    // The cars in the lane are served on: their rows open the new protocol, where the lane
    // still finds them by their distance from the last row.
    ProtocolTable &table = *lane.table();
    const int carried = qMin(lane.carsInLane(), table.RowCount() - 1);
    table.announceNewProtocol(carried);
    table.deleteLeadingRows(table.RowCount() - 1 - carried);
    lane.RenumberProtocol();
    table.selectRow(table.RowCount() - 1);
}

} // namespace ProtocolCommands

DailyProtocolRule::DailyProtocolRule(LaneModel *lane, std::function<QDate()> today)
    : QObject(lane)
    , m_lane(lane)
    , m_today(std::move(today))
    , m_protocolDay(m_today())
{
    connect(lane, &LaneModel::aboutToApply, this, &DailyProtocolRule::checkDay);
    connect(lane->table(), &ProtocolTable::newProtocolStarting, this,
        [this] { m_protocolDay = m_today(); });
}

void DailyProtocolRule::checkDay()
{
    if (!m_enabled || m_today() == m_protocolDay) {
        return;
    }
    ProtocolCommands::StartNextDayProtocol(*m_lane);
}

QString ApplicationTitle(const QString &programFilePath)
{
    const QString name = QFileInfo(programFilePath).fileName();
    const QString stem = name.left(
        name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    return stem.left(1) + stem.mid(1).toLower();
}

QString BackupFileName(
    const QString &programDir, const QString &applicationTitle, const QString &fallbackDir)
{
    const QString fileName = applicationTitle + QStringLiteral("-Sicherungsdatei.txt");
    const QFileInfo dir(programDir);
    if (dir.isDir() && dir.isWritable()) {
        return QDir(programDir).filePath(fileName);
    }
    return QDir(fallbackDir).filePath(fileName);
}
