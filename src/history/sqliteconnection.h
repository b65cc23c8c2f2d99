#pragma once

#include "core/carrecord.h"
#include "historyproblem.h"
#include "protocol/protocoltable.h"

#include <QDate>
#include <QString>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

// A statement prepared once on the connection. Its texts are bound from buffers of its own,
// which SQLite reads in place. Everything here is inline: an event's commit binds a few dozen
// values, and a year's statistics read millions of rows.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement() { sqlite3_finalize(m_statement); }

    bool prepare(sqlite3 *db, const char *sql)
    {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        m_code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
        if (m_code != SQLITE_OK) {
            m_message = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        m_texts.resize(size_t(sqlite3_bind_parameter_count(m_statement)));
        return true;
    }
    void bind(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
    void bindNull(int at) { sqlite3_bind_null(m_statement, at); }
    // A duration or moment that was not measured is NULL.
    void bindMs(int at, qint64 ms)
    {
        if (ms == CarRecord::kNotMeasured) {
            bindNull(at);
        } else {
            bind(at, ms);
        }
    }
    // Never NULL: an empty text (also a null QString) is an empty text.
    void bind(int at, const QString &text)
    {
        std::string &buffer = m_texts[size_t(at - 1)];
        const ushort *chars = text.utf16();
        const size_t size = size_t(text.size());
        buffer.resize(size);
        // Every cell is ASCII in practice: copied in one pass, looked at once at the end.
        ushort all = 0;
        for (size_t i = 0; i < size; ++i) {
            all |= chars[i];
            buffer[i] = char(chars[i]);
        }
        if (all >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            buffer.assign(utf8.constData(), size_t(utf8.size()));
        }
        sqlite3_bind_text(m_statement, at, buffer.data(), int(buffer.size()), SQLITE_STATIC);
    }
    // A protocol cell's text, read where the cells keep it: a number is written out, a pooled
    // text is not copied (each copy of a pooled string writes to its shared header).
    void bind(int at, const ProtocolCells &cells, int column, size_t row)
    {
        const ProtocolCells::Cell cell = cells.rowCells(row)[size_t(column)];
        if (!ProtocolCells::isNumber(cell)) {
            bind(at, cells.pool(column)[cell]);
            return;
        }
        char digits[10];
        int size = 0;
        for (quint32 value = cell & ~ProtocolCells::kNumberFlag; size == 0 || value != 0;
             value /= 10) {
            digits[size++] = char('0' + value % 10);
        }
        std::string &buffer = m_texts[size_t(at - 1)];
        buffer.assign(
            std::make_reverse_iterator(digits + size), std::make_reverse_iterator(digits));
        sqlite3_bind_text(m_statement, at, buffer.data(), int(buffer.size()), SQLITE_STATIC);
    }
    // A day as yyyy-MM-dd; a day that is not known is NULL.
    void bind(int at, const QDate &day)
    {
        if (!day.isValid()) {
            bindNull(at);
            return;
        }
        const int year = day.year();
        if (year < 1 || year > 9999) {
            bind(at, day.toString(Qt::ISODate));
            return;
        }
        std::string &buffer = m_texts[size_t(at - 1)];
        const int parts[] = { year / 1000, year / 100 % 10, year / 10 % 10, year % 10, -1,
            day.month() / 10, day.month() % 10, -1, day.day() / 10, day.day() % 10 };
        buffer.clear();
        for (int part : parts) {
            buffer.push_back(part < 0 ? '-' : char('0' + part));
        }
        sqlite3_bind_text(m_statement, at, buffer.data(), int(buffer.size()), SQLITE_STATIC);
    }
    // The next row; false at the end and on failure (failed() tells them apart).
    bool next()
    {
        m_code = sqlite3_step(m_statement);
        if (m_code == SQLITE_ROW) {
            return true;
        }
        noteFailure();
        return false;
    }
    // Runs the statement to its end and makes it ready for the next binding.
    bool run()
    {
        while ((m_code = sqlite3_step(m_statement)) == SQLITE_ROW) { }
        noteFailure();
        sqlite3_reset(m_statement);
        return m_code == SQLITE_DONE;
    }
    // Ends a read early (or after next() returned false): its locks go with it.
    void reset() { sqlite3_reset(m_statement); }
    qint64 column(int i) const { return sqlite3_column_int64(m_statement, i); }
    int intColumn(int i) const { return sqlite3_column_int(m_statement, i); }
    double doubleColumn(int i) const { return sqlite3_column_double(m_statement, i); }
    bool isNull(int i) const { return sqlite3_column_type(m_statement, i) == SQLITE_NULL; }
    QString text(int i) const
    {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(m_statement, i)),
            sqlite3_column_bytes(m_statement, i));
    }
    // A text column's bytes as SQLite holds them, valid until the next step.
    const char *rawText(int i) const
    {
        return reinterpret_cast<const char *>(sqlite3_column_text(m_statement, i));
    }
    int bytes(int i) const { return sqlite3_column_bytes(m_statement, i); }
    bool failed() const
    {
        return m_code != SQLITE_OK && m_code != SQLITE_ROW && m_code != SQLITE_DONE;
    }
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    void noteFailure()
    {
        if (m_code != SQLITE_ROW && m_code != SQLITE_DONE) {
            m_message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        }
    }

    sqlite3_stmt *m_statement = nullptr;
    int m_code = SQLITE_OK;
    QString m_message;
    std::vector<std::string> m_texts;
};

// The one connection of a store to its SQLite file, and the last problem met on it. Every role
// of the store talks to SQLite through it; a failure returns false and leaves error() set.
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection() { close(); }
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens (or makes) the file for reading and writing; a lock held by another connection is
    // waited for up to busyTimeoutMs.
    bool open(const QString &fileName, int busyTimeoutMs);
    void close();
    sqlite3 *handle() const { return m_db; }
    bool isOpen() const { return m_db != nullptr; }

    bool run(const char *sql);
    bool run(const QString &sql) { return run(sql.toUtf8().constData()); }
    bool run(SqliteStatement &statement)
    {
        return statement.run() || fail(statement.code(), statement.message());
    }
    bool prepare(SqliteStatement &statement, const char *sql)
    {
        return statement.prepare(m_db, sql) || fail(statement.code(), statement.message());
    }
    // A pragma's or a count's one value; nothing (error() set) when it cannot be read.
    std::optional<qint64> number(const char *sql);
    // Ends an open transaction without its changes. The failure that led here stays the one
    // reported.
    void rollback();
    qint64 lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
    int changes() const { return sqlite3_changes(m_db); }

    bool fail(int sqliteCode, const QString &message);
    bool fail(const SqliteStatement &statement)
    {
        return fail(statement.code(), statement.message());
    }
    bool failWith(HistoryProblem problem, qint64 protocolId = 0);
    void clearError() { m_error = {}; }
    const HistoryError &error() const { return m_error; }
    // The last failure was another connection's lock.
    bool busy() const { return m_busy; }

private:
    sqlite3 *m_db = nullptr;
    HistoryError m_error;
    bool m_busy = false;
};
