#include "sqlitecarhistory.h"

#include "protocol/protocoltable.h"

#include <QAtomicInt>
#include <QSqlDatabase>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

namespace {

QAtomicInt connectionCounter;

// SQLite's primary result codes that tell the user something different.
enum SqliteCode {
    kPerm = 3,
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADb = 26,
};

QString messageFor(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    if (code == kBusy || code == kLocked || text.contains(QLatin1String("locked"))) {
        return QStringLiteral("Die Fahrzeughistorie ist von einem anderen Programm gesperrt");
    }
    if (code == kFull || text.contains(QLatin1String("full"))) {
        return QStringLiteral("Kein Platz für die Fahrzeughistorie: der Datenträger ist voll");
    }
    if (code == kReadOnly || code == kPerm || text.contains(QLatin1String("readonly"))) {
        return QStringLiteral("Die Fahrzeughistorie ist schreibgeschützt");
    }
    if (code == kNotADb || text.contains(QLatin1String("not a database"))) {
        return QStringLiteral("Die Datei der Fahrzeughistorie ist keine Datenbank");
    }
    if (code == kCorrupt || text.contains(QLatin1String("malformed"))) {
        return QStringLiteral("Die Datei der Fahrzeughistorie ist beschädigt");
    }
    if (code == kCantOpen) {
        return QStringLiteral("Die Fahrzeughistorie kann nicht geöffnet werden");
    }
    return QStringLiteral("Die Fahrzeughistorie kann nicht geschrieben werden (%1)")
        .arg(error.text().trimmed());
}

QVariant msOrNull(qint64 ms)
{
    return ms == CarRecord::kNotMeasured ? QVariant(QMetaType(QMetaType::LongLong))
                                         : QVariant(ms);
}

qint64 msFrom(const QVariant &value)
{
    return value.isNull() ? CarRecord::kNotMeasured : value.toLongLong();
}

QString dayText(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

// Everything the figures read of a day's cars, in the index itself: a year's range query reads
// the index in order instead of looking up each car's row. The id comes right after the business
// day so that new cars go to the end of their day's part, and a loaded protocol's cars (which
// belong to no day) to the end of the part without one: keyed by clock time, a load's cars landed
// all over the index and each batch rewrote most of its pages.
constexpr char kFiguresIndex[]
    = "CREATE INDEX IF NOT EXISTS cars_days ON cars (business_day, id, deleted, state, "
      "protocol_id, ordered_at, time1_ms, time2_ms, total_ms, target_ms, time1_target_ms, "
      "time2_target_ms, removal_reason)";

QString NewerVersionText()
{
    return QStringLiteral("Die Fahrzeughistorie stammt von einer neueren Programmversion und "
                          "bleibt unverändert");
}

// The figures' rules (see FigureRules in the core), as SQL over a car `c`: which cars count (served,
// loaded or imported, finished, not deleted; the numbers are CarState's), and a total within its
// target when its whole seconds do not exceed the target's. SQLite truncates integer division as
// C++ does. A duration counts by its whole seconds (x / 1000 * 1000), as FigureRules::CountedMs.
constexpr char kCountsInFigures[]
    = "(c.deleted = 0 AND c.total_ms IS NOT NULL AND c.state IN (1, 2, 3))";
constexpr char kWithinTarget[] = "(c.total_ms / 1000 <= c.target_ms / 1000)";
// The outbox fills unless the site has no central database to send it to; the switch is in
// the store, so that every connection (the window's, a load's, a restore's) obeys it.
constexpr char kOutboxOpen[]
    = "NOT EXISTS (SELECT 1 FROM meta WHERE key = 'outbox_closed')";

constexpr char kCarColumns[]
    = "c.id, c.protocol_id, c.deleted, c.nr, c.start, c.reach, c.leave, c.time1, c.time2, "
      "c.total, c.ordered_at, c.time1_ms, c.time2_ms, c.total_ms, c.target_ms, p.day, p.site, "
      "p.lane, c.state, c.business_day, c.time1_target_ms, c.time2_target_ms, "
      "c.removal_reason, c.removal_note, c.removed_at";

// The columns of kCarColumns, read from `first` on.
CarRecord carAt(const QSqlQuery &query, int first)
{
    auto v = [&query, first](int i) { return query.value(first + i); };
    CarRecord c;
    c.id = v(0).toLongLong();
    c.protocolId = v(1).toLongLong();
    c.deleted = v(2).toInt() != 0;
    c.numberText = v(3).toString();
    c.number = c.numberText.trimmed().toInt();
    c.startText = v(4).toString();
    c.reachText = v(5).toString();
    c.leaveText = v(6).toString();
    c.time1Text = v(7).toString();
    c.time2Text = v(8).toString();
    c.totalText = v(9).toString();
    if (!v(10).isNull()) {
        c.orderedAt = QDateTime::fromMSecsSinceEpoch(v(10).toLongLong());
    }
    c.time1Ms = msFrom(v(11));
    c.time2Ms = msFrom(v(12));
    c.totalMs = msFrom(v(13));
    c.targetMs = v(14).toLongLong();
    c.day = QDate::fromString(v(15).toString(), Qt::ISODate);
    c.site = v(16).toString();
    c.lane = v(17).toString();
    c.state = CarState(v(18).toInt());
    c.businessDay = QDate::fromString(v(19).toString(), Qt::ISODate);
    c.time1TargetMs = v(20).toLongLong();
    c.time2TargetMs = v(21).toLongLong();
    const int reason = v(22).toInt();
    c.removalReason = reason >= int(RemovalReason::None) && reason <= int(RemovalReason::Other)
        ? RemovalReason(reason)
        : RemovalReason::Other;
    c.removalNote = v(23).toString();
    c.removedAtMs = v(24).isNull() ? 0 : v(24).toLongLong();
    return c;
}

// The local clock time of stored moments. Looking up the zone's offset costs more than all the
// rest of a car (the C library looks at the zone file each time), so it is looked up at both
// ends of a day of moments and taken for the whole day when they agree: no zone changes its
// offset twice within a day. A day whose ends disagree is read moment by moment.
// A year of cars is tens of megabytes written once, front to back: in pages of 4 KiB the first
// touch of each page costs the reader a quarter of its time; the kernel's large pages, where it
// offers them, cut that to nearly nothing.
void AskForLargePages(void *data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) {
        // Only advice: where the kernel declines, the pages come as before.
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

class LocalClock
{
public:
    int secondOfDay(qint64 msSinceEpoch)
    {
        constexpr qint64 kDayMs = 24 * 3600 * 1000;
        const qint64 day = msSinceEpoch / kDayMs - (msSinceEpoch % kDayMs < 0 ? 1 : 0);
        if (!m_known || day != m_day) {
            m_known = true;
            m_day = day;
            const int first = QDateTime::fromMSecsSinceEpoch(day * kDayMs).offsetFromUtc();
            const int last
                = QDateTime::fromMSecsSinceEpoch(day * kDayMs + kDayMs - 1).offsetFromUtc();
            m_steady = first == last;
            m_offsetMs = qint64(first) * 1000;
        }
        if (!m_steady) {
            return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).time().msecsSinceStartOfDay()
                / 1000;
        }
        const qint64 local = (msSinceEpoch + m_offsetMs) % kDayMs;
        return int((local < 0 ? local + kDayMs : local) / 1000);
    }

private:
    bool m_known = false;
    bool m_steady = false;
    qint64 m_day = 0;
    qint64 m_offsetMs = 0;
};

// The history and its log are the user's alone, as every output made from the same cars. SQLite
// gives the log and the shared-memory file the mode of the database file, so the file is made
// before SQLite makes it; files of an earlier version are narrowed.
void makePrivate(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    for (const char *suffix : { "", "-wal", "-shm", "-journal" }) {
        const QByteArray name = path + suffix;
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid()
            && (st.st_mode & 077) != 0) {
            ::chmod(name.constData(), st.st_mode & 0700);
        }
    }
}

} // namespace

// A statement prepared once on the connection. Its texts are bound from buffers of its own,
// which SQLite reads in place: Qt's binding of values costs more than SQLite's storing of them.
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
        m_code = sqlite3_prepare_v3(
            db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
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
        buffer.assign(std::make_reverse_iterator(digits + size), std::make_reverse_iterator(digits));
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
            bind(at, dayText(day));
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
        while ((m_code = sqlite3_step(m_statement)) == SQLITE_ROW) {
        }
        noteFailure();
        sqlite3_reset(m_statement);
        return m_code == SQLITE_DONE;
    }
    // Ends a read early (or after next() returned false): its locks go with it.
    void reset() { sqlite3_reset(m_statement); }
    qint64 column(int i) const { return sqlite3_column_int64(m_statement, i); }
    bool isNull(int i) const { return sqlite3_column_type(m_statement, i) == SQLITE_NULL; }
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, i)),
            sqlite3_column_bytes(m_statement, i));
    }
    bool failed() const { return m_code != SQLITE_OK && m_code != SQLITE_ROW && m_code != SQLITE_DONE; }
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

// Prepared once per connection: an event's commit then only binds and steps.
struct SqliteCarHistory::Statements
{
    bool prepare(sqlite3 *db, SqliteStatement **failed)
    {
        const QByteArray enqueueSql = QByteArray(
            "INSERT INTO outbox (car_id, kind) SELECT ?, ? WHERE ") + kOutboxOpen;
        const QByteArray enqueueRunSql
            = QByteArray("INSERT INTO outbox (car_id, kind) SELECT id, ? FROM cars WHERE id "
                         "BETWEEN ? AND ? AND ")
            + kOutboxOpen + " ORDER BY id";
        const QByteArray closingSql
            = QStringLiteral("SELECT count(*), sum(c.deleted = 0), sum(%1), sum(CASE WHEN %1 THEN "
                             "c.total_ms / 1000 * 1000 END), sum(%1 AND %2) FROM cars c WHERE "
                             "c.protocol_id = ?")
                  .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))
                  .toLatin1();
        QByteArray insertCarsSql = kInsertCar;
        for (int row = 0; row < kCarsPerInsert; ++row) {
            const int b = row * kValuesPerCar;
            insertCarsSql += QStringLiteral("%1(?%2, 0").arg(row == 0 ? "" : ", ").arg(b + 17).toLatin1();
            for (int v = 1; v <= 16; ++v) {
                insertCarsSql += ", ?" + QByteArray::number(b + v);
            }
            insertCarsSql += ')';
        }
        const QByteArray insertCarSql = kInsertCar
            + QByteArray("(?17, 0, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                         "?15, ?16)");
        const std::pair<SqliteStatement *, const char *> all[] = {
            { &begin, "BEGIN IMMEDIATE" },
            { &commit, "COMMIT" },
            { &insertCar, insertCarSql.constData() },
            { &insertCars, insertCarsSql.constData() },
            { &updateCar,
                "UPDATE cars SET nr = ?1, start = ?2, reach = ?3, leave = ?4, time1 = ?5, "
                "time2 = ?6, total = ?7, ordered_at = ?8, time1_ms = ?9, time2_ms = ?10, "
                "total_ms = ?11, target_ms = ?12, state = ?13, business_day = ?14, "
                "time1_target_ms = ?15, time2_target_ms = ?16 WHERE id = ?17" },
            { &eraseCar, "UPDATE cars SET deleted = 1 WHERE id = ?" },
            { &noteRemoval,
                "UPDATE cars SET removal_reason = ?1, removal_note = ?2, removed_at = ?3 "
                "WHERE id = ?4" },
            { &enqueue, enqueueSql.constData() },
            { &enqueueRun, enqueueRunSql.constData() },
            // Changed in place: a REPLACE deletes and inserts, and writes the key's index too.
            { &noteApplied,
                "INSERT INTO meta (key, value) VALUES ('applied_at', ?) ON CONFLICT (key) DO "
                "UPDATE SET value = excluded.value" },
            { &currentId, "SELECT id FROM protocols WHERE state = 0 ORDER BY id DESC LIMIT 1" },
            { &protocolById, "SELECT id, day, opened_at, closed_at, state FROM protocols WHERE id = ?" },
            { &insertProtocol,
                "INSERT INTO protocols (day, opened_at, state, site, lane) VALUES (?, ?, ?, ?, ?)" },
            { &closing, closingSql.constData() },
            { &archive,
                "UPDATE protocols SET state = 1, closed_at = ?, cars = ?, finished = ?, "
                "total_sum_ms = ?, within_target = ? WHERE id = ?" },
            { &dropProtocol, "DELETE FROM protocols WHERE id = ?" },
        };
        for (const auto &[statement, sql] : all) {
            if (!statement->prepare(db, sql)) {
                *failed = statement;
                return false;
            }
        }
        return true;
    }
    // A large load's cars go in several to a statement: SQLite's work for each statement
    // costs about as much as a car's.
    static constexpr int kCarsPerInsert = 16;
    static constexpr int kValuesPerCar = 17;
    static constexpr char kInsertCar[]
        = "INSERT INTO cars (protocol_id, deleted, nr, start, reach, leave, time1, time2, total, "
          "ordered_at, time1_ms, time2_ms, total_ms, target_ms, state, business_day, "
          "time1_target_ms, time2_target_ms) VALUES ";

    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement insertCar;
    SqliteStatement insertCars;
    SqliteStatement updateCar;
    SqliteStatement eraseCar;
    SqliteStatement noteRemoval;
    SqliteStatement enqueue;
    SqliteStatement enqueueRun;
    SqliteStatement noteApplied;
    SqliteStatement currentId;
    SqliteStatement protocolById;
    SqliteStatement insertProtocol;
    SqliteStatement closing;
    SqliteStatement archive;
    SqliteStatement dropProtocol;
};

// Flushes the log after commits and checkpoints it, away from the thread that commits. The
// checkpoint has a thread of its own: moving the log into the file takes tens of milliseconds,
// and no flush waits for it.
class SqliteCarHistory::Flusher
{
public:
    Flusher(const QString &fileName, FlushObserver observer)
        : m_fileName(fileName)
        , m_observer(std::move(observer))
        , m_flushThread([this] { runFlushes(); })
        , m_checkpointThread([this] { runCheckpoints(); })
    {
    }
    ~Flusher()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_checkpointWake.notify_all();
        m_flushThread.join();
        m_checkpointThread.join();
    }
    void committed()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_commits;
        }
        // Wakes the flushing thread alone: waking the checkpoint's too would cost the
        // committing thread a switch on a machine of two cores.
        m_wake.notify_one();
    }

private:
    static constexpr int kCommitsPerCheckpoint = 500;

    void runFlushes()
    {
        const QByteArray log = QFile::encodeName(m_fileName + QStringLiteral("-wal"));
        int sinceCheckpoint = 0;
        for (;;) {
            int commits = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_commits > 0; });
                if (m_stop && m_commits == 0) {
                    break;
                }
                commits = m_commits;
                m_commits = 0;
            }
            const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
            if (m_observer) {
                m_observer(commits);
            }
            sinceCheckpoint += commits;
            if (sinceCheckpoint >= kCommitsPerCheckpoint) {
                sinceCheckpoint = 0;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_checkpointDue = true;
                }
                m_checkpointWake.notify_one();
            }
        }
    }
    void runCheckpoints()
    {
        sqlite3 *db = nullptr;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_checkpointWake.wait(lock, [this] { return m_stop || m_checkpointDue; });
                m_checkpointDue = false;
                if (m_stop) {
                    break;
                }
            }
            checkpoint(&db);
        }
        checkpoint(&db);
        sqlite3_close(db);
    }
    void checkpoint(sqlite3 **db)
    {
        if (!*db) {
            if (sqlite3_open_v2(QFile::encodeName(m_fileName).constData(), db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK) {
                sqlite3_close(*db);
                *db = nullptr;
                return;
            }
            sqlite3_busy_timeout(*db, 1000);
        }
        // PASSIVE: never waits for the committing thread; what it cannot move now, it moves
        // next time.
        sqlite3_wal_checkpoint_v2(*db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    QString m_fileName;
    FlushObserver m_observer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_checkpointWake;
    int m_commits = 0;
    bool m_checkpointDue = false;
    bool m_stop = false;
    std::thread m_flushThread;
    std::thread m_checkpointThread;
};

SqliteCarHistory::SqliteCarHistory(const QString &fileName, Sync sync)
    : m_fileName(fileName)
    , m_connection(
          QStringLiteral("lanetimer-history-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
    , m_sync(sync)
    , m_busyTimeoutMs(sync == Sync::Deferred ? 0 : 200)
    , m_encodedFileName(QFile::encodeName(fileName))
{
}

SqliteCarHistory::~SqliteCarHistory()
{
    close();
}

void SqliteCarHistory::close()
{
    m_flusher.reset();
    m_statements.reset();
    m_db = nullptr;
    m_current.reset();
    m_open = false;
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QSqlDatabase SqliteCarHistory::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool SqliteCarHistory::fail(const QSqlError &error)
{
    failWith(messageFor(error));
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    m_busy = ok && (code == kBusy || code == kLocked);
    return false;
}

bool SqliteCarHistory::failWith(const QString &text)
{
    m_errorText = text;
    m_busy = false;
    return false;
}

bool SqliteCarHistory::exec(const QString &sql)
{
    return run(sql.toUtf8().constData());
}

void SqliteCarHistory::setSite(const QString &site, const QString &lane)
{
    // Bound as text: a null string would be NULL.
    m_site = site.isNull() ? QStringLiteral("") : site;
    m_lane = lane.isNull() ? QStringLiteral("") : lane;
}

bool SqliteCarHistory::setMaxPageCount(int pages)
{
    m_maxPageCount = pages;
    if (!m_open) {
        return true;
    }
    return exec(QStringLiteral("PRAGMA max_page_count = %1")
                    .arg(pages > 0 ? pages : 1073741823));
}

bool SqliteCarHistory::open()
{
    close();
    m_errorText.clear();
    const QFileInfo file(m_fileName);
    // A file without any write permission is read-only by intent, also to a privileged user.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (file.exists() && (!file.isWritable() || !(file.permissions() & writeBits))) {
        return failWith(QStringLiteral("Die Fahrzeughistorie ist schreibgeschützt"));
    }
    makePrivate(m_fileName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        if (!db.open()) {
            return fail(db.lastError());
        }
    }
    // The writes go to SQLite directly, on the connection Qt opened (Qt's SQLite driver uses the
    // system's library, as this does); Qt reads.
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0
        || !*static_cast<sqlite3 *const *>(handle.constData())) {
        return failWith(QStringLiteral("Die Fahrzeughistorie kann nicht geöffnet werden"));
    }
    m_db = *static_cast<sqlite3 *const *>(handle.constData());
    QSqlQuery query(database());
    // Reading the header is where a file that is no database shows itself.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        return fail(query.lastError());
    }
    const int version = query.value(0).toInt();
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        return fail(query.lastError());
    }
    const int applicationId = query.value(0).toInt();
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
        return fail(query.lastError());
    }
    const int objects = query.value(0).toInt();
    query.finish();
    if (version > kSchemaVersion) {
        return failWith(NewerVersionText());
    }
    if ((version == 0 && objects > 0) || (version > 0 && applicationId != kApplicationId)) {
        return failWith(
            QStringLiteral("Die Datei der Fahrzeughistorie gehört nicht zu diesem Programm"));
    }
    if (!checkNotTruncated()) {
        return false;
    }
    if (!exec(QStringLiteral("PRAGMA journal_mode = WAL"))
        || !exec(QStringLiteral("PRAGMA synchronous = %1").arg(synchronousMode()))) {
        return false;
    }
    if (m_sync == Sync::Deferred && !exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"))) {
        return false;
    }
    if (version == 0 && !createSchema()) {
        return false;
    }
    if (version > 0 && version < kSchemaVersion && !upgradeSchema(version)) {
        return false;
    }
    if (m_maxPageCount > 0
        && !exec(QStringLiteral("PRAGMA max_page_count = %1").arg(m_maxPageCount))) {
        return false;
    }
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'store'")) || !query.next()) {
        return fail(query.lastError());
    }
    m_storeId = query.value(0).toString();
    query.finish();
    m_statements = std::make_unique<Statements>();
    SqliteStatement *failed = nullptr;
    if (!m_statements->prepare(m_db, &failed)) {
        return failSqlite(failed->code(), failed->message());
    }
    if (m_sync == Sync::Deferred) {
        m_flusher = std::make_unique<Flusher>(m_fileName, m_flushObserver);
    }
    m_open = true;
    return true;
}

bool SqliteCarHistory::checkNotTruncated()
{
    // Without a log beside it, every page the header counts must be in the file; a shorter file
    // was cut off and would fail somewhere in the middle of the archive.
    if (QFileInfo::exists(m_fileName + QStringLiteral("-wal"))) {
        return true;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA page_count")) || !query.next()) {
        return fail(query.lastError());
    }
    const qint64 pages = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA page_size")) || !query.next()) {
        return fail(query.lastError());
    }
    const qint64 pageSize = query.value(0).toLongLong();
    if (QFileInfo(m_fileName).size() < pages * pageSize) {
        return failWith(QStringLiteral("Die Datei der Fahrzeughistorie ist beschädigt"));
    }
    return true;
}

bool SqliteCarHistory::createSchema()
{
    const char *const statements[] = {
        "BEGIN IMMEDIATE",
        // Times are milliseconds since the epoch; a day is yyyy-MM-dd. The summary columns are
        // filled when a protocol is archived (it no longer changes then). state: 0 current,
        // 1 archived, 2 staged (a load's cars stored before the load is adopted).
        "CREATE TABLE protocols (id INTEGER PRIMARY KEY, day TEXT NOT NULL, "
        "opened_at INTEGER NOT NULL, closed_at INTEGER, state INTEGER NOT NULL, "
        "site TEXT NOT NULL DEFAULT '', lane TEXT NOT NULL DEFAULT '', "
        "cars INTEGER, finished INTEGER, total_sum_ms INTEGER, within_target INTEGER)",
        "CREATE INDEX protocols_day ON protocols (day)",
        // A NULL duration was not measured. Deleted cars stay, marked.
        "CREATE TABLE cars (id INTEGER PRIMARY KEY, protocol_id INTEGER NOT NULL, "
        "deleted INTEGER NOT NULL DEFAULT 0, nr TEXT NOT NULL, start TEXT NOT NULL, "
        "reach TEXT NOT NULL, leave TEXT NOT NULL, time1 TEXT NOT NULL, time2 TEXT NOT NULL, "
        "total TEXT NOT NULL, ordered_at INTEGER, time1_ms INTEGER, time2_ms INTEGER, "
        "total_ms INTEGER, target_ms INTEGER NOT NULL, after_id INTEGER, "
        "state INTEGER NOT NULL DEFAULT 1, business_day TEXT, "
        "time1_target_ms INTEGER NOT NULL DEFAULT 0, time2_target_ms INTEGER NOT NULL DEFAULT 0, "
        "removal_reason INTEGER NOT NULL DEFAULT 0, removal_note TEXT NOT NULL DEFAULT '', "
        "removed_at INTEGER)",
        "CREATE INDEX cars_protocol ON cars (protocol_id)",
        kFiguresIndex,
        "CREATE TABLE outbox (id INTEGER PRIMARY KEY, car_id INTEGER NOT NULL, "
        "kind INTEGER NOT NULL)",
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    };
    for (const char *sql : statements) {
        if (!exec(QString::fromLatin1(sql))) {
            exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    SqliteStatement store;
    if (!store.prepare(m_db, "INSERT INTO meta (key, value) VALUES ('store', ?)")) {
        failSqlite(store.code(), store.message());
        rollback();
        return false;
    }
    store.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!run(store)) {
        rollback();
        return false;
    }
    if (!exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId))
        || !exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))
        || !exec(QStringLiteral("COMMIT"))) {
        exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

bool SqliteCarHistory::upgradeSchema(int version)
{
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return false;
    }
    // Version 2: a car stored before the cars it follows in its protocol (a load's cars are
    // stored after the cars that ordered while it was read) names the car it follows.
    // Version 3: the figures' index; the archived protocols' cars within their target counted
    // by whole seconds, as the red rows and the statistics count them (they were counted by
    // milliseconds: a car at 2:30.4 against 2:30 was over).
    // Another connection may have brought the file up to date while this one waited for the lock.
    SqliteStatement query;
    if (!query.prepare(m_db, "PRAGMA user_version") || !query.next()) {
        failSqlite(query.code(), query.message());
        rollback();
        return false;
    }
    version = int(query.column(0));
    query.reset();
    if (version >= kSchemaVersion) {
        exec(QStringLiteral("ROLLBACK"));
        return version == kSchemaVersion || failWith(NewerVersionText());
    }
    // Version 4: each car's state and business day (the day of its order; a file's rows have
    // none). Cars stored before were timed here: finished ones were served, the others were in
    // the lane; their business day is the local day of their order, as days began at midnight
    // then. The figures' index is keyed by that day instead of the protocol.
    const char *const version4[] = {
        "ALTER TABLE cars ADD COLUMN state INTEGER NOT NULL DEFAULT 1",
        "ALTER TABLE cars ADD COLUMN business_day TEXT",
        "ALTER TABLE cars ADD COLUMN time1_target_ms INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE cars ADD COLUMN time2_target_ms INTEGER NOT NULL DEFAULT 0",
        "UPDATE cars SET state = CASE WHEN total_ms IS NULL THEN 0 ELSE 1 END, "
        "business_day = CASE WHEN ordered_at IS NULL THEN (SELECT p.day FROM protocols p "
        "WHERE p.id = cars.protocol_id) ELSE date(ordered_at / 1000, 'unixepoch', 'localtime') "
        "END",
        "DROP INDEX IF EXISTS cars_figures",
    };
    bool upgraded = true;
    for (const char *sql : version4) {
        upgraded = upgraded && (version >= 4 || exec(QString::fromLatin1(sql)));
    }
    // The archive's averages by whole seconds, as every figure counts a duration now.
    upgraded = upgraded
        && (version >= 4
            || exec(QStringLiteral("UPDATE protocols SET total_sum_ms = (SELECT "
                                   "ifnull(sum(c.total_ms / 1000 * 1000), 0) FROM cars c WHERE "
                                   "c.protocol_id = protocols.id AND %1) WHERE state = 1 AND "
                                   "total_sum_ms IS NOT NULL")
                        .arg(QLatin1String(kCountsInFigures))));
    // Version 5: why and when the user removed a car.
    const char *const version5[] = {
        "DROP INDEX IF EXISTS cars_days",
        "ALTER TABLE cars ADD COLUMN removal_reason INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE cars ADD COLUMN removal_note TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE cars ADD COLUMN removed_at INTEGER",
    };
    for (const char *sql : version5) {
        upgraded = upgraded && (version >= 5 || exec(QString::fromLatin1(sql)));
    }
    if (!upgraded
        || (version < 2 && !exec(QStringLiteral("ALTER TABLE cars ADD COLUMN after_id INTEGER")))
        || !exec(QString::fromLatin1(kFiguresIndex))
        || (version < 3
            && !exec(QStringLiteral("UPDATE protocols SET within_target = (SELECT count(*) FROM "
                                    "cars c WHERE c.protocol_id = protocols.id AND %1 "
                                    "AND %2) WHERE state = 1 AND within_target IS NOT NULL")
                         .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))))
        || !exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))
        || !exec(QStringLiteral("COMMIT"))) {
        exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

bool SqliteCarHistory::failSqlite(int code, const QString &message)
{
    return fail(QSqlError(message, QString(), QSqlError::StatementError, QString::number(code)));
}

bool SqliteCarHistory::run(const char *sql)
{
    char *message = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        return failSqlite(code, text);
    }
    return true;
}

bool SqliteCarHistory::run(SqliteStatement &statement)
{
    return statement.run() || failSqlite(statement.code(), statement.message());
}

std::optional<ProtocolInfo> SqliteCarHistory::protocolById(qint64 id)
{
    SqliteStatement &query = m_statements->protocolById;
    query.bind(1, id);
    if (!query.next()) {
        query.reset();
        if (query.failed()) {
            failSqlite(query.code(), query.message());
        } else {
            failWith(QStringLiteral("Das Protokoll %1 ist nicht in der Fahrzeughistorie").arg(id));
        }
        return std::nullopt;
    }
    ProtocolInfo info;
    info.id = query.column(0);
    info.day = QDate::fromString(query.text(1), Qt::ISODate);
    info.openedAt = QDateTime::fromMSecsSinceEpoch(query.column(2));
    if (!query.isNull(3)) {
        info.closedAt = QDateTime::fromMSecsSinceEpoch(query.column(3));
    }
    info.state = query.column(4) == 0 ? ProtocolInfo::State::Current
                                      : ProtocolInfo::State::Archived;
    query.reset();
    return info;
}

std::optional<qint64> SqliteCarHistory::currentId()
{
    SqliteStatement &query = m_statements->currentId;
    const qint64 id = query.next() ? query.column(0) : 0;
    query.reset();
    if (query.failed()) {
        failSqlite(query.code(), query.message());
        return std::nullopt;
    }
    return id;
}

std::optional<ProtocolInfo> SqliteCarHistory::currentProtocol(const QDate &today)
{
    if (!m_open) {
        return std::nullopt;
    }
    const std::optional<qint64> current = currentId();
    if (!current) {
        return std::nullopt;
    }
    if (*current != 0) {
        m_current = protocolById(*current);
        return m_current;
    }
    const qint64 id = insertProtocol(today, QDateTime::currentMSecsSinceEpoch(), kCurrent);
    if (id == 0) {
        return std::nullopt;
    }
    m_current = protocolById(id);
    return m_current;
}

qint64 SqliteCarHistory::insertProtocol(const QDate &day, qint64 openedAtMs, int state)
{
    SqliteStatement &query = m_statements->insertProtocol;
    query.bind(1, day);
    query.bind(2, openedAtMs);
    query.bind(3, state);
    query.bind(4, m_site);
    query.bind(5, m_lane);
    if (!run(query)) {
        return 0;
    }
    return sqlite3_last_insert_rowid(m_db);
}

namespace {

// A car's 16 values from `base` + 1 on, in the order of the car statements, then `last` (its
// protocol when inserted, its id when updated).
void bindCar(SqliteStatement &query, int base, const HistoryChange::Write &write, qint64 last)
{
    const CarRecord &c = write.car;
    if (write.cells) {
        // The columns of the car statements are the protocol's, in its order.
        for (int column = 0; column < ProtocolTable::ColumnCount; ++column) {
            query.bind(base + 1 + column, *write.cells, column, write.row);
        }
    } else {
        query.bind(base + 1, c.numberText);
        query.bind(base + 2, c.startText);
        query.bind(base + 3, c.reachText);
        query.bind(base + 4, c.leaveText);
        query.bind(base + 5, c.time1Text);
        query.bind(base + 6, c.time2Text);
        query.bind(base + 7, c.totalText);
    }
    if (c.orderedAt.isValid()) {
        query.bind(base + 8, c.orderedAt.toMSecsSinceEpoch());
    } else {
        query.bindNull(base + 8);
    }
    query.bindMs(base + 9, c.time1Ms);
    query.bindMs(base + 10, c.time2Ms);
    query.bindMs(base + 11, c.totalMs);
    query.bind(base + 12, c.targetMs);
    query.bind(base + 13, qint64(c.state));
    query.bind(base + 14, c.businessDay);
    query.bind(base + 15, c.time1TargetMs);
    query.bind(base + 16, c.time2TargetMs);
    query.bind(base + 17, last);
}

} // namespace

bool SqliteCarHistory::writeCar(qint64 protocolId, const HistoryChange::Write &write, qint64 *id)
{
    const CarRecord &c = write.car;
    SqliteStatement &query = c.id == 0 ? m_statements->insertCar : m_statements->updateCar;
    bindCar(query, 0, write, c.id == 0 ? protocolId : c.id);
    if (!run(query)) {
        return false;
    }
    *id = c.id == 0 ? sqlite3_last_insert_rowid(m_db) : c.id;
    if (write.finishedNow) {
        m_statements->enqueue.bind(1, *id);
        m_statements->enqueue.bind(2, qint64(OutboxEntry::Kind::Finished));
        if (!run(m_statements->enqueue)) {
            return false;
        }
    }
    return true;
}

std::nullopt_t SqliteCarHistory::rollback()
{
    m_current.reset();
    // Not run(): the failure that led here stays the one reported.
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return std::nullopt;
}

QString SqliteCarHistory::synchronousMode() const
{
    // NORMAL in WAL mode leaves the log's flush to someone else: the flusher, soon after.
    return m_sync == Sync::Full ? QStringLiteral("FULL") : QStringLiteral("NORMAL");
}

bool SqliteCarHistory::changesOneProtocol(SqliteStatement &query, const QString &missing)
{
    if (!run(query)) {
        return false;
    }
    // A protocol not in the state the change expects (gone, or changed by another program).
    return sqlite3_changes(m_db) == 1 || failWith(missing);
}

bool SqliteCarHistory::closeProtocol(qint64 protocolId, const QDateTime &at, int *cars)
{
    SqliteStatement &query = m_statements->closing;
    query.bind(1, protocolId);
    if (!query.next()) {
        query.reset();
        return failSqlite(query.code(), query.message());
    }
    const qint64 all = query.column(0);
    *cars = int(query.column(1));
    const qint64 finished = query.column(2);
    const qint64 sum = query.column(3);
    const qint64 within = query.column(4);
    query.reset();
    if (all == 0) {
        // Nothing was ever measured in it: no archive entry for an empty protocol.
        m_statements->dropProtocol.bind(1, protocolId);
        return run(m_statements->dropProtocol);
    }
    SqliteStatement &archive = m_statements->archive;
    archive.bind(1, at.toMSecsSinceEpoch());
    archive.bind(2, *cars);
    archive.bind(3, finished);
    archive.bind(4, sum);
    archive.bind(5, within);
    archive.bind(6, protocolId);
    return run(archive);
}

std::optional<HistoryChangeResult> SqliteCarHistory::apply(const HistoryChange &change)
{
    if (!m_open) {
        if (m_errorText.isEmpty()) {
            failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
        }
        return std::nullopt;
    }
    // SQLite goes on writing into a file that was deleted under it; those writes would be lost.
    if (::access(m_encodedFileName.constData(), F_OK) != 0) {
        close();
        failWith(QStringLiteral("Die Datei der Fahrzeughistorie fehlt"));
        return std::nullopt;
    }
    if (!run(m_statements->begin)) {
        return std::nullopt;
    }
    HistoryChangeResult result;
    // Only a transition changes the current protocol, and only this store makes transitions:
    // the protocol of the last commit is still current.
    const std::optional<qint64> open = m_current ? m_current->id : currentId();
    if (!open) {
        return rollback();
    }
    qint64 current = *open;
    for (qint64 id : change.erasedIds) {
        m_statements->eraseCar.bind(1, id);
        m_statements->enqueue.bind(1, id);
        m_statements->enqueue.bind(2, qint64(OutboxEntry::Kind::Deleted));
        if (!run(m_statements->eraseCar) || !run(m_statements->enqueue)) {
            return rollback();
        }
    }
    for (const HistoryChange::Removal &r : change.removals) {
        SqliteStatement &note = m_statements->noteRemoval;
        note.bind(1, qint64(r.removal.reason));
        note.bind(2, r.removal.note);
        note.bind(3, r.removal.atMs);
        note.bind(4, r.id);
        if (!run(note)) {
            return rollback();
        }
    }
    for (const ProtocolTransition &t : change.transitions) {
        if (current != 0) {
            for (const CarRecord &car : t.unsavedRows) {
                qint64 id = 0;
                if (!writeCar(current, { car, car.finished() }, &id)) {
                    return rollback();
                }
            }
        }
        qint64 next = t.reopenId != 0 ? t.reopenId : t.stagedId;
        SqliteStatement query;
        if (t.stagedId != 0) {
            if (!query.prepare(m_db, "UPDATE protocols SET state = 0, day = ?, opened_at = ?, "
                                     "site = ?, lane = ? WHERE id = ? AND state = 2")) {
                failSqlite(query.code(), query.message());
                return rollback();
            }
            query.bind(1, t.day);
            query.bind(2, t.at.toMSecsSinceEpoch());
            query.bind(3, m_site);
            query.bind(4, m_lane);
            query.bind(5, next);
            if (!changesOneProtocol(query,
                    QStringLiteral("Das geladene Protokoll fehlt in der Fahrzeughistorie"))) {
                return rollback();
            }
        } else if (next == 0) {
            next = insertProtocol(t.day, t.at.toMSecsSinceEpoch(), kCurrent);
            if (next == 0) {
                return rollback();
            }
        } else {
            if (!query.prepare(m_db,
                    "UPDATE protocols SET state = 0, closed_at = NULL, cars = NULL, finished = "
                    "NULL, total_sum_ms = NULL, within_target = NULL WHERE id = ? AND state = 1")) {
                failSqlite(query.code(), query.message());
                return rollback();
            }
            query.bind(1, next);
            if (!changesOneProtocol(query, QStringLiteral("Das Protokoll ist nicht im Archiv"))) {
                return rollback();
            }
        }
        if (!t.carriedIds.empty()) {
            SqliteStatement carry;
            if (!carry.prepare(m_db, "UPDATE cars SET protocol_id = ?, after_id = ? WHERE id = ?")) {
                failSqlite(carry.code(), carry.message());
                return rollback();
            }
            for (qint64 id : t.carriedIds) {
                carry.bind(1, next);
                if (t.carriedAfterId != 0) {
                    carry.bind(2, t.carriedAfterId);
                } else {
                    carry.bindNull(2);
                }
                carry.bind(3, id);
                if (!run(carry)) {
                    return rollback();
                }
            }
        }
        int cars = 0;
        if (current != 0 && !closeProtocol(current, t.at, &cars)) {
            return rollback();
        }
        result.closedCars.push_back(cars);
        current = next;
    }
    if (current == 0 && !change.writes.empty()) {
        failWith(QStringLiteral("Die Fahrzeughistorie hat kein laufendes Protokoll"));
        return rollback();
    }
    for (const HistoryChange::Write &write : change.writes) {
        qint64 id = 0;
        if (!writeCar(current, write, &id)) {
            return rollback();
        }
        if (write.car.id == 0) {
            result.insertedIds.push_back(id);
        }
    }
    // The moment a backup is compared with at the next start: one written later may hold
    // cars that never reached the history.
    if (!change.keepAppliedAt) {
        result.appliedAtMs = QDateTime::currentMSecsSinceEpoch();
        m_statements->noteApplied.bind(1, QString::number(result.appliedAtMs));
        if (!run(m_statements->noteApplied)) {
            return rollback();
        }
    }
    if (!run(m_statements->commit)) {
        return rollback();
    }
    if (m_flusher) {
        m_flusher->committed();
    }
    if (current != 0 && (!m_current || m_current->id != current || !change.transitions.empty())) {
        m_current = protocolById(current);
    }
    if (current != 0 && m_current) {
        result.current = *m_current;
    }
    return result;
}

std::optional<QDateTime> SqliteCarHistory::lastAppliedAt()
{
    if (!m_open) {
        return std::nullopt;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'applied_at'"))
        || !query.next()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 ms = query.value(0).toString().toLongLong(&ok);
    return ok ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(ms)) : std::nullopt;
}

std::vector<CarRecord> SqliteCarHistory::readCars(QSqlQuery &query)
{
    std::vector<CarRecord> cars;
    while (query.next()) {
        cars.push_back(carAt(query, 0));
    }
    if (query.lastError().isValid()) {
        fail(query.lastError());
        return {};
    }
    return cars;
}

std::vector<CarRecord> SqliteCarHistory::carsOfProtocol(qint64 protocolId, bool withDeleted)
{
    m_errorText.clear();
    if (!m_open) {
        return {};
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, c.after_id FROM cars c JOIN protocols p ON p.id = "
                                 "c.protocol_id WHERE c.protocol_id = ? %2 ORDER BY c.id")
                      .arg(QLatin1String(kCarColumns),
                          withDeleted ? QString() : QStringLiteral("AND c.deleted = 0")));
    query.addBindValue(protocolId);
    if (!query.exec()) {
        fail(query.lastError());
        return {};
    }
    std::vector<CarRecord> cars;
    std::vector<qint64> ids;
    std::vector<qint64> afterIds;
    const int afterColumn = query.record().count() - 1;
    while (query.next()) {
        cars.push_back(carAt(query, 0));
        ids.push_back(cars.back().id);
        afterIds.push_back(query.value(afterColumn).toLongLong());
    }
    if (query.lastError().isValid()) {
        fail(query.lastError());
        return {};
    }
    const std::vector<size_t> order = protocolOrder(ids, afterIds);
    if (order.empty()) {
        return cars;
    }
    std::vector<CarRecord> ordered;
    ordered.reserve(cars.size());
    for (size_t i : order) {
        ordered.push_back(std::move(cars[i]));
    }
    return ordered;
}

bool SqliteCarHistory::readRows(
    qint64 protocolId, const std::function<void(const StoredRow &)> &each)
{
    m_errorText.clear();
    if (!m_open) {
        return failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT id, nr, start, reach, leave, time1, time2, total, ordered_at, time1_ms, "
        "time2_ms, total_ms, target_ms, after_id, state, business_day, time1_target_ms, "
        "time2_target_ms FROM cars "
        "WHERE protocol_id = ? AND deleted = 0 ORDER BY id"));
    query.addBindValue(protocolId);
    if (!query.exec()) {
        return fail(query.lastError());
    }
    StoredRow row;
    while (query.next()) {
        row.id = query.value(0).toLongLong();
        for (int c = 0; c < int(row.texts.size()); ++c) {
            row.texts[size_t(c)] = query.value(1 + c).toString();
        }
        const QVariant orderedAt = query.value(8);
        row.orderedAtMs = orderedAt.isNull() ? StoredRow::kNoTime : orderedAt.toLongLong();
        row.time1Ms = msFrom(query.value(9));
        row.time2Ms = msFrom(query.value(10));
        row.totalMs = msFrom(query.value(11));
        row.targetMs = query.value(12).toLongLong();
        row.afterId = query.value(13).toLongLong();
        row.state = CarState(query.value(14).toInt());
        row.businessDay = QDate::fromString(query.value(15).toString(), Qt::ISODate);
        row.time1TargetMs = query.value(16).toLongLong();
        row.time2TargetMs = query.value(17).toLongLong();
        each(row);
    }
    if (query.lastError().isValid()) {
        return fail(query.lastError());
    }
    return true;
}

std::optional<StagedProtocol> SqliteCarHistory::stageProtocol(
    const QDate &day, const std::function<bool(HistoryChange::Write &)> &next)
{
    m_errorText.clear();
    if (!m_open) {
        failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
        return std::nullopt;
    }
    // Small transactions: the window's commit of an event waits for one of them at most.
    constexpr int kCarsPerTransaction = 2000;
    // The staged cars are worth nothing until the adoption commits them, and that commit
    // reaches the disk with everything logged before it: no flush of the log per batch.
    if (!run("PRAGMA synchronous = NORMAL")) {
        return std::nullopt;
    }
    const auto restoreSync = qScopeGuard([this] {
        run(QStringLiteral("PRAGMA synchronous = %1").arg(synchronousMode()).toLatin1().constData());
    });
    StagedProtocol staged;
    std::vector<HistoryChange::Write> batch(Statements::kCarsPerInsert);
    bool more = true;
    while (more) {
        if (!run(m_statements->begin)) {
            return std::nullopt;
        }
        if (staged.id == 0) {
            staged.id = insertProtocol(day, QDateTime::currentMSecsSinceEpoch(), kStaged);
            if (staged.id == 0) {
                return rollback();
            }
        }
        // The finished cars join the outbox a run of ids at a time, not one by one.
        qint64 runFirst = 0;
        qint64 runLast = 0;
        auto enqueueRun = [this, &runFirst, &runLast] {
            if (runFirst == 0) {
                return true;
            }
            SqliteStatement &query = m_statements->enqueueRun;
            query.bind(1, qint64(OutboxEntry::Kind::Finished));
            query.bind(2, runFirst);
            query.bind(3, runLast);
            runFirst = 0;
            return run(query);
        };
        // The cars read but not stored yet.
        int pending = 0;
        auto storePending = [&]() {
            qint64 first = 0;
            if (pending == Statements::kCarsPerInsert) {
                SqliteStatement &query = m_statements->insertCars;
                for (int i = 0; i < pending; ++i) {
                    bindCar(query, i * Statements::kValuesPerCar, batch[size_t(i)], staged.id);
                }
                if (!run(query)) {
                    return false;
                }
                // A new row's id is one above the highest, so the statement's rows have the
                // ids up to the last one in their order.
                first = sqlite3_last_insert_rowid(m_db) - pending + 1;
            }
            for (int i = 0; i < pending; ++i) {
                HistoryChange::Write &write = batch[size_t(i)];
                qint64 id = first + i;
                if (first == 0) {
                    const bool finished = write.finishedNow;
                    write.finishedNow = false;
                    if (!writeCar(staged.id, write, &id)) {
                        return false;
                    }
                    write.finishedNow = finished;
                }
                staged.carIds.push_back(id);
                if (write.finishedNow && runFirst != 0 && id == runLast + 1) {
                    runLast = id;
                } else if (write.finishedNow) {
                    if (!enqueueRun()) {
                        return false;
                    }
                    runFirst = runLast = id;
                } else if (!enqueueRun()) {
                    return false;
                }
            }
            pending = 0;
            return true;
        };
        for (int n = 0; n < kCarsPerTransaction && (more = next(batch[size_t(pending)])); ++n) {
            batch[size_t(pending)].car.id = 0;
            if (++pending == Statements::kCarsPerInsert && !storePending()) {
                return rollback();
            }
        }
        if (!storePending()) {
            return rollback();
        }
        // Nor is the log flushed after each batch here (see above); the store's closing
        // checkpoint moves the batches into the file.
        if (!enqueueRun() || !run(m_statements->commit)) {
            return rollback();
        }
    }
    return staged;
}

bool SqliteCarHistory::discardStaged()
{
    if (!m_open) {
        return failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
    }
    SqliteStatement query;
    if (!query.prepare(m_db, "SELECT EXISTS (SELECT 1 FROM protocols WHERE state = 2)")) {
        return failSqlite(query.code(), query.message());
    }
    if (!query.next()) {
        return failSqlite(query.code(), query.message());
    }
    const bool staged = query.column(0) != 0;
    query.reset();
    if (!staged) {
        return true;
    }
    const char *const statements[] = {
        "BEGIN IMMEDIATE",
        "DELETE FROM outbox WHERE car_id IN (SELECT c.id FROM cars c JOIN protocols p ON "
        "p.id = c.protocol_id WHERE p.state = 2)",
        "DELETE FROM cars WHERE protocol_id IN (SELECT id FROM protocols WHERE state = 2)",
        "DELETE FROM protocols WHERE state = 2",
        "COMMIT",
    };
    for (const char *sql : statements) {
        if (!run(sql)) {
            rollback();
            return false;
        }
    }
    if (m_flusher) {
        m_flusher->committed();
    }
    return true;
}

std::optional<ImportResult> SqliteCarHistory::importCars(
    const QDate &day, const std::vector<CarRecord> &cars)
{
    m_errorText.clear();
    if (!m_open) {
        failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
        return std::nullopt;
    }
    // The same car: its day, its three clock times and its durations by their whole seconds (a
    // car timed here holds milliseconds, the file's row whole seconds).
    SqliteStatement held;
    if (!held.prepare(m_db,
            "SELECT EXISTS (SELECT 1 FROM cars c WHERE c.business_day IS ? AND c.deleted = 0 AND "
            "trim(c.start) = ? AND trim(c.reach) = ? AND trim(c.leave) = ? AND "
            "ifnull(c.time1_ms / 1000, -1) = ? AND ifnull(c.time2_ms / 1000, -1) = ? AND "
            "ifnull(c.total_ms / 1000, -1) = ?)")) {
        failSqlite(held.code(), held.message());
        return std::nullopt;
    }
    if (!run(m_statements->begin)) {
        return std::nullopt;
    }
    ImportResult result;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    result.protocolId = insertProtocol(day, now, kArchived);
    if (result.protocolId == 0) {
        return rollback();
    }
    const auto seconds = [](qint64 ms) { return ms == CarRecord::kNotMeasured ? -1 : ms / 1000; };
    for (const CarRecord &car : cars) {
        held.bind(1, car.businessDay);
        held.bind(2, car.startText.trimmed());
        held.bind(3, car.reachText.trimmed());
        held.bind(4, car.leaveText.trimmed());
        held.bind(5, seconds(car.time1Ms));
        held.bind(6, seconds(car.time2Ms));
        held.bind(7, seconds(car.totalMs));
        if (!held.next()) {
            held.reset();
            failSqlite(held.code(), held.message());
            return rollback();
        }
        const bool already = held.column(0) != 0;
        held.reset();
        if (already) {
            ++result.alreadyHeld;
            continue;
        }
        // An implausible car stays so; the chain counts it apart, as the site does.
        const bool implausible = car.state == CarState::Implausible;
        HistoryChange::Write write { car, car.finished() };
        write.car.id = 0;
        write.car.state = implausible ? CarState::Implausible : CarState::Imported;
        qint64 id = 0;
        if (!writeCar(result.protocolId, write, &id)) {
            return rollback();
        }
        ++result.added;
    }
    int kept = 0;
    if (!closeProtocol(result.protocolId, QDateTime::fromMSecsSinceEpoch(now), &kept)
        || !run(m_statements->commit)) {
        return rollback();
    }
    if (m_flusher) {
        m_flusher->committed();
    }
    if (result.added == 0) {
        // closeProtocol dropped the empty protocol.
        result.protocolId = 0;
    }
    return result;
}

std::vector<CarRecord> SqliteCarHistory::carsBetween(const QDate &from, const QDate &to)
{
    if (!m_open) {
        return {};
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM cars c JOIN protocols p ON c.protocol_id = p.id "
                                 "WHERE c.business_day BETWEEN ? AND ? AND p.state <> 2 "
                                 "AND (c.deleted = 0 OR c.removal_reason <> 0) ORDER BY c.id")
                      .arg(QLatin1String(kCarColumns)));
    query.addBindValue(dayText(from));
    query.addBindValue(dayText(to));
    if (!query.exec()) {
        fail(query.lastError());
        return {};
    }
    return readCars(query);
}

qint64 SqliteCarHistory::archivedCarsBetween(const QDate &from, const QDate &to)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "SELECT total(cars) FROM protocols WHERE day BETWEEN ? AND ? AND state <> 2"));
    query.addBindValue(dayText(from));
    query.addBindValue(dayText(to));
    return query.exec() && query.next() ? qint64(query.value(0).toDouble()) : 0;
}

std::vector<CarTimes> SqliteCarHistory::timesBetween(
    const QDate &from, const QDate &to, qint64 exceptProtocolId)
{
    m_errorText.clear();
    if (!m_open) {
        return {};
    }
    // A year of cars is read through SQLite's own interface on the connection Qt opened: it
    // hands out the stored numbers as they are, where Qt's wraps every value of every row and
    // takes longer than SQLite itself. Qt's SQLite driver uses the system's library, as this does.
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0
        || !*static_cast<sqlite3 *const *>(handle.constData())) {
        failWith(QStringLiteral("Die Fahrzeughistorie kann nicht gelesen werden"));
        return {};
    }
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    const auto failed = [this, db](int code) {
        fail(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)),
            QSqlError::StatementError, QString::number(code)));
        return std::vector<CarTimes>();
    };
    // The protocols whose cars are gone with them (state 2): few, and looked up by id below
    // instead of joining every car to its protocol.
    std::vector<qint64> skipped { exceptProtocolId };
    {
        sqlite3_stmt *statement = nullptr;
        int code = sqlite3_prepare_v2(
            db, "SELECT id FROM protocols WHERE state = 2", -1, &statement, nullptr);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(
            statement, &sqlite3_finalize);
        if (code != SQLITE_OK) {
            return failed(code);
        }
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            skipped.push_back(sqlite3_column_int64(statement, 0));
        }
        if (code != SQLITE_DONE) {
            return failed(code);
        }
    }
    std::sort(skipped.begin(), skipped.end());
    // The index cars_days holds every column read here, in business-day order; SQLite only walks
    // it. Which car counts and why one does not is FigureRules' to say, as everywhere else:
    // the same rules in SQL cost a year's refresh a third of its time.
    sqlite3_stmt *statement = nullptr;
    int code = sqlite3_prepare_v2(db,
        "SELECT business_day, deleted, state, protocol_id, ordered_at, time1_ms, time2_ms, "
        "total_ms, target_ms, time1_target_ms, time2_target_ms, removal_reason FROM cars "
        "WHERE business_day BETWEEN ?1 AND ?2",
        -1, &statement, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(
        statement, &sqlite3_finalize);
    if (code != SQLITE_OK) {
        return failed(code);
    }
    const QByteArray first = dayText(from).toLatin1();
    const QByteArray last = dayText(to).toLatin1();
    sqlite3_bind_text(statement, 1, first.constData(), int(first.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, last.constData(), int(last.size()), SQLITE_TRANSIENT);
    const auto durationAt = [statement](int column) {
        return sqlite3_column_type(statement, column) == SQLITE_NULL
            ? CarTimes::kNotMeasured
            : FigureRules::CountedMs(sqlite3_column_int64(statement, column));
    };
    std::vector<CarTimes> cars;
    // The archived protocols' summaries count the cars that are not deleted; the removed ones and
    // today's come on top. Room that is never written is never touched either, so it costs
    // nothing, where one reallocation of a year's cars costs a tenth of the refresh.
    const size_t archived = size_t(archivedCarsBetween(from, to));
    cars.reserve(archived + archived / 8 + 8192);
    AskForLargePages(cars.data(), cars.capacity() * sizeof(CarTimes));
    LocalClock clock;
    QByteArray dayBytes;
    QDate day;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        const qint64 protocolId = sqlite3_column_int64(statement, 3);
        if (std::binary_search(skipped.begin(), skipped.end(), protocolId)) {
            continue;
        }
        const bool deleted = sqlite3_column_int64(statement, 1) != 0;
        const auto state = CarState(sqlite3_column_int(statement, 2));
        const qint64 totalMs = durationAt(7);
        std::optional<FigureRules::LeftOutReason> leftOut;
        if (!FigureRules::CountsInFigures(state, totalMs, deleted)) {
            leftOut = FigureRules::LeftOutReasonOf(
                state, deleted, RemovalReason(sqlite3_column_int(statement, 11)));
            if (!leftOut) {
                continue;
            }
        }
        // The cars come in business-day order: a day's text is read once.
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        const int size = sqlite3_column_bytes(statement, 0);
        if (size != dayBytes.size() || std::memcmp(text, dayBytes.constData(), size_t(size)) != 0) {
            dayBytes = QByteArray(text, size);
            day = QDate::fromString(QLatin1String(dayBytes), Qt::ISODate);
        }
        CarTimes &car = cars.emplace_back();
        car.day = day;
        if (sqlite3_column_type(statement, 4) != SQLITE_NULL) {
            car.secondOfDay = clock.secondOfDay(sqlite3_column_int64(statement, 4));
        }
        car.targetMs = sqlite3_column_int64(statement, 8);
        car.time1TargetMs = sqlite3_column_int64(statement, 9);
        car.time2TargetMs = sqlite3_column_int64(statement, 10);
        if (leftOut) {
            // Only its reason, its day and its hour are read of it.
            car.leftOut = qint8(*leftOut);
        } else {
            car.time1Ms = durationAt(5);
            car.time2Ms = durationAt(6);
            car.totalMs = totalMs;
        }
    }
    if (code != SQLITE_DONE) {
        return failed(code);
    }
    return cars;
}

bool SqliteCarHistory::hasProtocols()
{
    if (!m_open) {
        return false;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM protocols WHERE state <> 2)"))
        || !query.next()) {
        fail(query.lastError());
        return false;
    }
    return query.value(0).toBool();
}

std::vector<ProtocolSummary> SqliteCarHistory::protocols(const QDate &from, const QDate &to)
{
    if (!m_open) {
        return {};
    }
    // Archived protocols carry their summary; only the current one is counted here.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT p.id, p.day, p.opened_at, p.closed_at, p.state, "
        "CASE WHEN p.state = 0 THEN (SELECT count(*) FROM cars c WHERE c.protocol_id = p.id AND "
        "c.deleted = 0) ELSE p.cars END, "
        "CASE WHEN p.state = 0 THEN (SELECT count(*) FROM cars c WHERE c.protocol_id = "
        "p.id AND %1) ELSE p.finished END, "
        "CASE WHEN p.state = 0 THEN (SELECT total(c.total_ms / 1000 * 1000) FROM cars c WHERE "
        "c.protocol_id = p.id AND %1) ELSE p.total_sum_ms END, "
        "CASE WHEN p.state = 0 THEN (SELECT count(*) FROM cars c WHERE c.protocol_id = p.id AND "
        "%1 AND %2) "
        "ELSE p.within_target END "
        "FROM protocols p WHERE p.day BETWEEN ? AND ? AND p.state <> 2 "
        "ORDER BY p.state, p.day DESC, p.id DESC")
                      .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget)));
    query.addBindValue(dayText(from));
    query.addBindValue(dayText(to));
    if (!query.exec()) {
        fail(query.lastError());
        return {};
    }
    std::vector<ProtocolSummary> list;
    while (query.next()) {
        ProtocolSummary s;
        s.protocol.id = query.value(0).toLongLong();
        s.protocol.day = QDate::fromString(query.value(1).toString(), Qt::ISODate);
        s.protocol.openedAt = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong());
        if (!query.value(3).isNull()) {
            s.protocol.closedAt = QDateTime::fromMSecsSinceEpoch(query.value(3).toLongLong());
        }
        s.protocol.state = query.value(4).toInt() == 0 ? ProtocolInfo::State::Current
                                                       : ProtocolInfo::State::Archived;
        s.cars = query.value(5).toInt();
        s.finishedCars = query.value(6).toInt();
        const qint64 sum = qint64(query.value(7).toDouble());
        const int within = query.value(8).toInt();
        if (s.finishedCars > 0) {
            s.averageMs = sum / s.finishedCars;
            s.shareWithinTarget = double(within) / s.finishedCars;
        }
        list.push_back(s);
    }
    return list;
}

std::vector<OutboxEntry> SqliteCarHistory::pendingOutbox(int limit)
{
    if (!m_open) {
        return {};
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT o.id, o.kind, %1 FROM outbox o JOIN cars c ON c.id = "
                                 "o.car_id JOIN protocols p ON p.id = c.protocol_id "
                                 "WHERE p.state <> 2 ORDER BY o.id LIMIT ?")
                      .arg(QLatin1String(kCarColumns)));
    query.addBindValue(limit);
    if (!query.exec()) {
        fail(query.lastError());
        return {};
    }
    std::vector<OutboxEntry> entries;
    while (query.next()) {
        OutboxEntry e;
        e.id = query.value(0).toLongLong();
        e.kind = query.value(1).toInt() == int(OutboxEntry::Kind::Deleted)
            ? OutboxEntry::Kind::Deleted
            : OutboxEntry::Kind::Finished;
        e.car = carAt(query, 2);
        entries.push_back(std::move(e));
    }
    return entries;
}

bool SqliteCarHistory::bringBack(qint64 carId)
{
    if (!m_open || !exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return false;
    }
    SqliteStatement undelete;
    SqliteStatement enqueue;
    SqliteStatement summary;
    const QByteArray enqueueSql
        = QByteArray("INSERT INTO outbox (car_id, kind) SELECT id, 0 FROM cars WHERE id = ?1 "
                     "AND (total_ms IS NOT NULL OR state = 5) AND business_day IS NOT NULL "
                     "AND state IN (1, 3, 4, 5, 6) AND ")
        + kOutboxOpen;
    // An archived protocol's summary was taken when it closed: it counts the car again.
    const QByteArray summarySql
        = QStringLiteral("UPDATE protocols SET cars = (SELECT count(*) FROM cars c WHERE "
                         "c.protocol_id = protocols.id AND c.deleted = 0), finished = (SELECT "
                         "count(*) FROM cars c WHERE c.protocol_id = protocols.id AND %1), "
                         "total_sum_ms = (SELECT ifnull(sum(c.total_ms / 1000 * 1000), 0) FROM "
                         "cars c WHERE c.protocol_id = protocols.id AND %1), within_target = "
                         "(SELECT count(*) FROM cars c WHERE c.protocol_id = protocols.id AND %1 "
                         "AND %2) WHERE state = 1 AND id = (SELECT protocol_id FROM cars WHERE "
                         "id = ?1)")
              .arg(QLatin1String(kCountsInFigures), QLatin1String(kWithinTarget))
              .toLatin1();
    if (!undelete.prepare(m_db,
            "UPDATE cars SET deleted = 0, removal_reason = 0, removal_note = '', removed_at = "
            "NULL WHERE id = ?1 AND deleted = 1 AND removal_reason <> 0")
        || !enqueue.prepare(m_db, enqueueSql.constData())
        || !summary.prepare(m_db, summarySql.constData())) {
        failSqlite(undelete.code(), undelete.message());
        rollback();
        return false;
    }
    undelete.bind(1, carId);
    enqueue.bind(1, carId);
    summary.bind(1, carId);
    if (!run(undelete)) {
        rollback();
        return false;
    }
    if (sqlite3_changes(m_db) != 1) {
        exec(QStringLiteral("ROLLBACK"));
        return failWith(QStringLiteral("Das Fahrzeug ist nicht mehr entfernt"));
    }
    if (!run(enqueue) || !run(summary) || !run(m_statements->commit)) {
        rollback();
        return false;
    }
    return true;
}

bool SqliteCarHistory::acknowledgeOutbox(const std::vector<qint64> &entryIds)
{
    if (!m_open) {
        return false;
    }
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return false;
    }
    SqliteStatement query;
    if (!query.prepare(m_db, "DELETE FROM outbox WHERE id = ?")) {
        failSqlite(query.code(), query.message());
        rollback();
        return false;
    }
    for (qint64 id : entryIds) {
        query.bind(1, id);
        if (!run(query)) {
            rollback();
            return false;
        }
    }
    if (!run(m_statements->commit)) {
        rollback();
        return false;
    }
    return true;
}

int SqliteCarHistory::outboxCount(int bound)
{
    if (!m_open) {
        return 0;
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM outbox o JOIN cars c ON c.id = "
                                 "o.car_id JOIN protocols p ON p.id = c.protocol_id "
                                 "WHERE p.state <> 2 LIMIT ?)"));
    query.addBindValue(bound);
    if (!query.exec() || !query.next()) {
        fail(query.lastError());
        return 0;
    }
    return query.value(0).toInt();
}

bool SqliteCarHistory::setForwarding(bool on)
{
    if (!m_open) {
        return failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
    }
    return exec(on ? QStringLiteral("DELETE FROM meta WHERE key = 'outbox_closed'")
                   : QStringLiteral("INSERT OR REPLACE INTO meta (key, value) "
                                    "VALUES ('outbox_closed', '1')"));
}

namespace {

// The site's past: cars that ended (finished, or driven off) and are kept (not deleted, not a
// load's staged cars) and belong to a day (a loaded file's rows belong to none and are not the
// chain's).
constexpr char kPastCars[]
    = "FROM cars c JOIN protocols p ON p.id = c.protocol_id WHERE c.deleted = 0 AND "
      "(c.total_ms IS NOT NULL OR c.state = 5) AND p.state <> 2 AND c.business_day IS NOT NULL";

} // namespace

int SqliteCarHistory::pastCarCount()
{
    if (!m_open) {
        return 0;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT count(*) %1 AND c.id NOT IN (SELECT car_id FROM outbox)")
                        .arg(QLatin1String(kPastCars)))
        || !query.next()) {
        fail(query.lastError());
        return 0;
    }
    return query.value(0).toInt();
}

std::optional<bool> SqliteCarHistory::pastDecision()
{
    if (!m_open) {
        return std::nullopt;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'past'")) || !query.next()) {
        return std::nullopt;
    }
    return query.value(0).toString() == QLatin1String("send");
}

bool SqliteCarHistory::decidePast(bool send)
{
    if (!m_open) {
        return failWith(QStringLiteral("Die Fahrzeughistorie ist nicht geöffnet"));
    }
    // The past ends with the last car stored now; queuePast() walks it up to there.
    const char *const statements[] = {
        "BEGIN IMMEDIATE",
        "INSERT OR REPLACE INTO meta (key, value) VALUES ('past', '%1')",
        "INSERT OR REPLACE INTO meta (key, value) "
        "SELECT 'past_until', coalesce(max(id), 0) FROM cars",
        "INSERT OR REPLACE INTO meta (key, value) VALUES ('past_next', '0')",
        "COMMIT",
    };
    for (const char *sql : statements) {
        QString statement = QString::fromLatin1(sql);
        statement.replace(QLatin1String("%1"), send ? QLatin1String("send") : QLatin1String("keep"));
        if (!exec(statement)) {
            rollback();
            return false;
        }
    }
    return true;
}

int SqliteCarHistory::queuePast(int limit)
{
    if (!m_open || pastDecision() != std::optional<bool>(true)) {
        return 0;
    }
    SqliteStatement progress;
    if (!progress.prepare(m_db,
            "SELECT (SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'past_next'), "
            "(SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'past_until')")) {
        failSqlite(progress.code(), progress.message());
        return -1;
    }
    // Looked at without the write lock first: once the past is in, the sender asks at every
    // wake-up, and the window's commits should not wait for that.
    if (!progress.next()) {
        failSqlite(progress.code(), progress.message());
        progress.reset();
        return -1;
    }
    const bool queued = progress.column(0) >= progress.column(1);
    progress.reset();
    if (queued) {
        return 0;
    }
    if (!run(m_statements->begin)) {
        return -1;
    }
    if (!progress.next()) {
        failSqlite(progress.code(), progress.message());
        progress.reset();
        rollback();
        return -1;
    }
    const qint64 next = progress.column(0);
    const qint64 until = progress.column(1);
    progress.reset();
    if (next >= until) {
        rollback();
        return 0;
    }
    // One part of the past at a time, so that the window's commits wait for one part at most.
    SqliteStatement part;
    SqliteStatement insert;
    SqliteStatement moved;
    const QByteArray partSql = QStringLiteral("SELECT max(id), count(*) FROM (SELECT c.id %1 AND "
                                              "c.id > ? AND c.id <= ? ORDER BY c.id LIMIT ?)")
                                   .arg(QLatin1String(kPastCars))
                                   .toLatin1();
    const QByteArray insertSql = QStringLiteral("INSERT INTO outbox (car_id, kind) SELECT c.id, ? "
                                                "%1 AND c.id > ? AND c.id <= ? ORDER BY c.id")
                                     .arg(QLatin1String(kPastCars))
                                     .toLatin1();
    for (auto [statement, sql] : { std::pair<SqliteStatement *, const char *> { &part, partSql.constData() },
             { &insert, insertSql.constData() },
             { &moved, "UPDATE meta SET value = ? WHERE key = 'past_next'" } }) {
        if (!statement->prepare(m_db, sql)) {
            failSqlite(statement->code(), statement->message());
            rollback();
            return -1;
        }
    }
    part.bind(1, next);
    part.bind(2, until);
    part.bind(3, limit);
    if (!part.next()) {
        failSqlite(part.code(), part.message());
        part.reset();
        rollback();
        return -1;
    }
    const qint64 last = part.isNull(0) ? until : part.column(0);
    const int count = int(part.column(1));
    part.reset();
    insert.bind(1, qint64(OutboxEntry::Kind::Finished));
    insert.bind(2, next);
    insert.bind(3, last);
    moved.bind(1, QString::number(count < limit ? until : last));
    if (!run(insert) || !run(moved) || !run(m_statements->commit)) {
        rollback();
        return -1;
    }
    if (m_flusher) {
        m_flusher->committed();
    }
    return count;
}
