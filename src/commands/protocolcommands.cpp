#include "protocolcommands.h"

#include "core/lanemodel.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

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

LoadResult replaceByReadRows(LaneModel &lane, ReadOutcome read)
{
    // Nothing was read: the protocol that is open stays, and with it its count and sum.
    if (read.result == LoadResult::NotOpened || read.result == LoadResult::OutOfMemory) {
        return read.result;
    }
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    const bool carsInLane = laneHasCars(lane);
    // What the table held goes into the archive before it is replaced.
    table.announceNewProtocol();
    table.replaceDataRows(std::move(read.cells));
    if (carsInLane) {
        // Their rows are gone: the lane must not write into rows that now belong to others.
        lane.resetLane();
    }
    lane.renumberProtocol();
    table.selectRow(table.rowCountWithHeader() - 1);
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    return read.result;
}

} // namespace

LoadResult loadProtocol(LaneModel &lane, const QString &fileName)
{
    return replaceByReadRows(lane, ReadProtocolFile(fileName));
}

LoadResult loadProtocol(LaneModel &lane, QIODevice &device)
{
    return replaceByReadRows(lane, ReadProtocol(device));
}

bool eraseNeedsPassword(const ProtocolTable &table, const QString &password)
{
    return !table.cell(ProtocolTable::ColStart, table.currentRow()).isEmpty()
        && !password.isEmpty();
}

void eraseCurrentRow(LaneModel &lane)
{
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    const int r = table.currentRow();
    const bool reachesLane = lane.carsInLane() > 0 && r >= table.rowCountWithHeader() - lane.carsInLane();
    table.deleteRow(r);
    if (reachesLane) {
        lane.resetLane();
    }
    lane.renumberProtocol();
    table.selectRow(qMin(r, table.rowCountWithHeader() - 1));
}

void eraseRowsWithoutTotal(LaneModel &lane)
{
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    const int r = table.currentRow();
    // The cars in the lane have no total yet, so their rows always go.
    const bool reachesLane = lane.carsInLane() > 0;
    table.deleteRowsWithoutTotal();
    if (reachesLane) {
        lane.resetLane();
    }
    lane.renumberProtocol();
    table.selectRow(qMin(r, table.rowCountWithHeader() - 1));
}

void startNewProtocol(LaneModel &lane)
{
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    table.announceNewProtocol();
    table.clearAll();
    table.requestScrollToFirstColumn();
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    lane.resetLane();
}

void startNextDayProtocol(LaneModel &lane)
{
    // The cars in the lane are served on: their rows open the new protocol, where the lane
    // still finds them by their distance from the last row.
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    const int carried = qMin(lane.carsInLane(), table.rowCountWithHeader() - 1);
    table.announceNewProtocol(carried);
    table.deleteLeadingRows(table.rowCountWithHeader() - 1 - carried);
    lane.renumberProtocol();
    table.selectRow(table.rowCountWithHeader() - 1);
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
    ProtocolCommands::startNextDayProtocol(*m_lane);
}
