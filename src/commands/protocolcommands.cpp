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

} // namespace

bool laneKeepsItsCars(const LaneModel &lane, int keptRows)
{
    return keptRows > 0 ? lane.laneRowCount() <= keptRows : !laneHasCars(lane);
}

LoadResult adoptReadRows(LaneModel &lane, ReadOutcome read, int rowsOrderedMeanwhile)
{
    // Nothing was read: the protocol that is open stays, and with it its count and sum.
    if (read.result == LoadResult::NotOpened || read.result == LoadResult::OutOfMemory) {
        return read.result;
    }
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    const int kept = qBound(0, rowsOrderedMeanwhile, table.rowCountWithHeader() - 1);
    const bool keepsCars = laneKeepsItsCars(lane, kept);
    // What the table held goes into the archive before it is replaced; the cars that ordered
    // while the file was read go on in the loaded protocol, after its rows.
    table.announceNewProtocol(kept);
    table.adoptDataRows(std::move(read.cells), kept);
    if (!keepsCars) {
        // Their rows are gone: the lane must not write into rows that now belong to others.
        lane.resetLane();
    }
    lane.renumberProtocol();
    table.selectRow(table.rowCountWithHeader() - 1);
    table.requestColumnWidths(ProtocolTable::kResizeColumnWidths);
    return read.result;
}

LoadResult loadProtocol(LaneModel &lane, const QString &fileName)
{
    return adoptReadRows(lane, ReadProtocolFile(fileName), 0);
}

LoadResult loadProtocol(LaneModel &lane, QIODevice &device)
{
    return adoptReadRows(lane, ReadProtocol(device), 0);
}

ProtocolLoader::Work loadInBackground(LaneModel &lane, const QString &fileName,
    std::function<void(LoadResult)> done, const LoadStaging &staging)
{
    LaneModel *target = &lane;
    LoadStaging::Stage stage = staging.begin ? staging.begin() : LoadStaging::Stage();
    return [target, fileName, done = std::move(done),
               stage = std::move(stage)]() -> ProtocolLoader::Apply {
        auto read = std::make_shared<ReadOutcome>(ReadProtocolFile(fileName));
        LoadStaging::Adoption adoption;
        const size_t rows = read->cells.rowCount();
        const bool adopted
            = read->result != LoadResult::NotOpened && read->result != LoadResult::OutOfMemory;
        // A lone blank row stays an empty protocol: nothing to number, nothing to store.
        if (stage && adopted && rows > 0 && !(rows == 1 && read->cells.rowIsBlank(0))) {
            // The rows read come first in the table, so the adoption's numbering is known now.
            read->cells.numberRowsAndTrimTotals();
            adoption = stage(read->cells);
        }
        return [target, read, done, adoption](int rowsOrderedMeanwhile) {
            LoadResult result = read->result;
            const auto adopt = [&] {
                result = adoptReadRows(*target, std::move(*read), rowsOrderedMeanwhile);
            };
            if (adoption) {
                adoption(adopt);
            } else {
                adopt();
            }
            if (done) {
                done(result);
            }
        };
    };
}

bool currentRowHoldsCar(const ProtocolTable &table)
{
    return !table.cell(ProtocolTable::ColStart, table.currentRow()).isEmpty();
}

bool eraseNeedsPassword(const ProtocolTable &table, const QString &password)
{
    return currentRowHoldsCar(table) && !password.isEmpty();
}

void eraseCurrentRow(LaneModel &lane, const CarRemoval &removal)
{
    ProtocolTable &table = *lane.table();
    const LaneModel::ChangeGroup group(lane);
    const int r = table.currentRow();
    if (removal.reason != RemovalReason::None && table.isDataRow(r)) {
        table.announceRemoval(r, removal);
    }
    const bool reachesLane = lane.carsInLane() > 0 && r >= table.rowCountWithHeader() - lane.laneRowCount();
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
    const int carried = qMin(lane.laneRowCount(), table.rowCountWithHeader() - 1);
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
