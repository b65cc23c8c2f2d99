#pragma once

#include "carhistory.h"

class HistoryWriter;
class SqliteConnection;

// What the site owes the central database: the outbox of finished cars and corrections, whether
// it fills at all, and the site's past (the cars kept from before a central database was set up),
// sent once the user decided so. See CarHistory's outbox and past functions.
class SqliteOutbox
{
public:
    SqliteOutbox(SqliteConnection &db, HistoryWriter &writer)
        : m_db(db)
        , m_writer(writer)
    {
    }

    std::vector<OutboxEntry> pendingOutbox(int limit);
    bool acknowledgeOutbox(const std::vector<qint64> &entryIds);
    int outboxCount(int bound);
    bool setForwarding(bool on);

    int pastCarCount();
    std::optional<bool> pastDecision();
    bool decidePast(bool send);
    int queuePast(int limit);

private:
    SqliteConnection &m_db;
    HistoryWriter &m_writer;
};
