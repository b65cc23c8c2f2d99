#pragma once

#include "carhistory.h"

class SqliteConnection;

// What the archive, the restore and the start read of the history: protocols and their
// summaries, a protocol's cars, the cars of a range of days. Reads only.
class HistoryQueries
{
public:
    explicit HistoryQueries(SqliteConnection &db)
        : m_db(db)
    {
    }

    std::vector<ProtocolSummary> protocols(const QDate &from, const QDate &to);
    bool hasProtocols();
    std::vector<CarRecord> carsOfProtocol(qint64 protocolId, bool withDeleted);
    bool readRows(qint64 protocolId, const std::function<void(const StoredRow &)> &each);
    std::vector<CarRecord> carsBetween(const QDate &from, const QDate &to);
    std::optional<QDateTime> lastAppliedAt();

private:
    SqliteConnection &m_db;
};
