#include "sqliteconnection.h"

#include <QFile>

bool SqliteConnection::open(const QString &fileName, int busyTimeoutMs)
{
    close();
    m_error = {};
    m_busy = false;
    // One thread per connection (see CarHistory): SQLite's own mutex would only cost.
    const int code = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
        nullptr);
    if (code != SQLITE_OK) {
        const QString message
            = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
        sqlite3_close(m_db);
        m_db = nullptr;
        return fail(code, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    return true;
}

void SqliteConnection::close()
{
    // Every statement is finalized by its owner before; close_v2 would otherwise keep the file
    // open until they are.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteConnection::run(const char *sql)
{
    char *message = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        return fail(code, text);
    }
    return true;
}

std::optional<qint64> SqliteConnection::number(const char *sql)
{
    SqliteStatement query;
    if (!prepare(query, sql)) {
        return std::nullopt;
    }
    if (!query.next()) {
        // A statement without a row answers nothing, which is a failure here too.
        fail(query.failed() ? query.code() : SQLITE_ERROR, query.message());
        return std::nullopt;
    }
    return query.column(0);
}

void SqliteConnection::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool SqliteConnection::fail(int sqliteCode, const QString &message)
{
    m_error = historyErrorOf(sqliteCode, message);
    const int code = sqliteCode & 0xff;
    m_busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    return false;
}

bool SqliteConnection::failWith(HistoryProblem problem, qint64 protocolId)
{
    m_error = {};
    m_error.problem = problem;
    m_error.protocolId = protocolId;
    m_busy = false;
    return false;
}
