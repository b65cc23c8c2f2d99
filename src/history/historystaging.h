#pragma once

#include "carhistory.h"

class HistoryWriter;
class SqliteConnection;

// Cars that come in bulk rather than event by event: a load staged off the window thread before
// it is adopted, and a protocol file imported into the archive (see CarHistory::stageProtocol,
// discardStaged and importCars).
class HistoryStaging
{
public:
    // `synchronous` is the store's own PRAGMA synchronous value, restored after a staging.
    HistoryStaging(SqliteConnection &db, HistoryWriter &writer, const char *synchronous)
        : m_db(db)
        , m_writer(writer)
        , m_synchronous(synchronous)
    {
    }

    std::optional<StagedProtocol> stageProtocol(
        const QDate &day, const std::function<bool(HistoryChange::Write &)> &next);
    bool discardStaged();
    std::optional<ImportResult> importCars(const QDate &day, const std::vector<CarRecord> &cars);

private:
    SqliteConnection &m_db;
    HistoryWriter &m_writer;
    const char *m_synchronous;
};
