// A load's rows stored off the window thread (see HistoryRecorder::loadStaging()).
#include "historyrecorder.h"

#include "storedcar.h"

// The steps of one load's staging, in the order the load takes them: made on the window thread
// as the load starts (what a row without times of its own is stored with is decided then),
// stage() on the read's thread with the rows read, adopt() on the window thread around the
// table's adoption of them.
class HistoryRecorder::LoadStager
{
public:
    LoadStager(HistoryRecorder *recorder, StoreFactory openStore)
        : m_recorder(recorder)
        , m_openStore(std::move(openStore))
        , m_day(recorder->businessDayNow())
        , m_rowDay(recorder->m_current.day.isValid() ? recorder->m_current.day : m_day)
        , m_limitMs(recorder->m_lane->limitTime())
    {
    }

    // Stores the rows, as they will stand once adopted, in a staged protocol through a store of
    // their own. False when nothing was stored.
    bool stage(const ProtocolCells &cells)
    {
        if (!storeRows(cells)) {
            return false;
        }
        m_rows.carSlots.resize(cells.rowCount());
        for (size_t r = 0; r < cells.rowCount(); ++r) {
            Slot &s = m_rows.carSlots[r];
            s.id = m_rows.protocol.carIds[r];
            s.dirty = false;
            s.written = cells.rowCells(r);
            s.known = true;
            s.finished = !ProtocolTable::isBlank(cells.text(ProtocolTable::ColTotal, r));
        }
        return true;
    }

    // Runs the table's adoption with the recorder recognising the staged rows as they arrive.
    void adopt(const std::function<void()> &adoptRows)
    {
        HistoryRecorder &recorder = *m_recorder;
        // A history that failed, or was replaced, since: the rows go the ordinary way, and the
        // staged protocol stays unseen until the next start drops it.
        if (recorder.m_failing || m_rows.storeId != recorder.m_storeId) {
            adoptRows();
            return;
        }
        recorder.m_staged = &m_rows;
        adoptRows();
        recorder.m_staged = nullptr;
        recorder.m_adopting = nullptr;
    }

private:
    bool storeRows(const ProtocolCells &cells)
    {
        const std::unique_ptr<CarHistory> store = m_openStore();
        if (!store || !store->open()) {
            return false;
        }
        size_t next = 0;
        const CarValues onlyTexts;
        RowTimes times(cells, m_rowDay);
        const std::optional<StagedProtocol> stored = store->stageProtocol(
            m_day, [this, &cells, &next, &onlyTexts, &times](HistoryChange::Write &write) {
                if (next == cells.rowCount()) {
                    return false;
                }
                // The texts are bound from the cells themselves.
                write.cells = &cells;
                write.row = next;
                write.car.id = 0;
                StoredValuesOf(cells, next++, onlyTexts, m_limitMs, m_rowDay, &times, &write.car);
                // A file's rows belong to no day: the chain does not count them either.
                write.finishedNow = false;
                return true;
            });
        if (!stored || stored->carIds.size() != cells.rowCount()) {
            return false;
        }
        m_rows.protocol = *stored;
        m_rows.storeId = store->storeId();
        return true;
    }

    HistoryRecorder *m_recorder;
    StoreFactory m_openStore;
    QDate m_day;
    QDate m_rowDay;
    qint64 m_limitMs;
    StagedRows m_rows;
};

ProtocolCommands::LoadStaging HistoryRecorder::loadStaging(StoreFactory openStore)
{
    using Staging = ProtocolCommands::LoadStaging;
    // The load asks for each step in turn; each one hands the same stager on to the next.
    Staging staging;
    staging.begin = [this, openStore]() -> Staging::Stage {
        if (m_failing) {
            return {};
        }
        auto stager = std::make_shared<LoadStager>(this, openStore);
        return [stager](const ProtocolCells &rows) -> Staging::Adoption {
            if (!stager->stage(rows)) {
                return {};
            }
            return [stager](const std::function<void()> &adopt) { stager->adopt(adopt); };
        };
    };
    return staging;
}
