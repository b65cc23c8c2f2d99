/*
 * Opens the history's database file and passes each call on to the part that does the work:
 * writer, staging, queries, figures or outbox. open() brings file, connection and schema into
 * shape in a fixed order and sets m_open last; the other calls check that flag before they touch
 * the database. These parts work on one connection and share its error state. Some methods clear
 * that error first, so an empty answer can be told from a failed read, while others leave an
 * earlier error standing.
 */
#include "sqlitecarhistory.h"

#include "historyfigures.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The history and its log are the user's alone, as every output made from the same cars. SQLite
// gives the log and the shared-memory file the mode of the database file, so the file is made
// before SQLite makes it; files of an earlier version are narrowed.
void makePrivate(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // O_EXCL makes this succeed only for a file that did not exist. SQLite accepts the empty file
    // as a new database, and an existing one falls through to the loop.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    for (const char *suffix : { "", "-wal", "-shm", "-journal" }) {
        const QByteArray name = path + suffix;
        // Only files of the effective user are changed, and only if group or others have some
        // right: 0644 becomes 0600, while 0400 stays as it is.
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid()
            && (st.st_mode & 077) != 0) {
            ::chmod(name.constData(), st.st_mode & 0700);
        }
    }
}

} // namespace

// synchronousMode() reads m_sync while m_staging is being built, so m_sync must be declared before
// m_staging. A deferred store gets a busy timeout of 0 and does not wait for a lock held
// elsewhere.
SqliteCarHistory::SqliteCarHistory(const QString &fileName, Sync sync)
    : m_fileName(fileName)
    , m_sync(sync)
    , m_busyTimeoutMs(sync == Sync::Deferred ? 0 : 200)
    , m_encodedFileName(QFile::encodeName(fileName))
    , m_staging(m_db, m_writer, synchronousMode())
{
}

SqliteCarHistory::~SqliteCarHistory()
{
    close();
}

// The writer stops first, while the connection its statements belong to is still open. The last
// error is not cleared here, so apply() can still report why the store was closed.
void SqliteCarHistory::close()
{
    m_writer.stop();
    m_open = false;
    m_db.close();
}

// Returns string literals because HistoryStaging keeps the bare pointer for its whole life.
const char *SqliteCarHistory::synchronousMode() const
{
    // NORMAL in WAL mode leaves the log's flush to someone else: the flusher, soon after.
    return m_sync == Sync::Full ? "FULL" : "NORMAL";
}

// Records NotOpen for a closed store; the methods that test m_open themselves mostly return an
// empty value and record nothing.
bool SqliteCarHistory::ready()
{
    return m_open || m_db.failWith(HistoryProblem::NotOpen);
}

void SqliteCarHistory::setSite(const QString &site, const QString &lane)
{
    m_writer.setSite(site, lane);
}

bool SqliteCarHistory::setMaxPageCount(int pages)
{
    m_maxPageCount = pages;
    if (!m_open) {
        return true;
    }
    return m_db.run(QStringLiteral("PRAGMA max_page_count = %1").arg(pages > 0 ? pages : 1073741823));
}

bool SqliteCarHistory::open()
{
    // Makes a second open() start from a closed store. The error is cleared after it, so what
    // remains on failure comes from this attempt.
    close();
    m_db.clearError();
    const QFileInfo file(m_fileName);
    // A file without any write permission is read-only by intent, also to a privileged user.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (file.exists() && (!file.isWritable() || !(file.permissions() & writeBits))) {
        return m_db.failWith(HistoryProblem::ReadOnly);
    }
    // Has to precede m_db.open(), which could otherwise create the file with wider rights.
    makePrivate(m_fileName);
    if (!m_db.open(m_fileName, m_busyTimeoutMs)) {
        return false;
    }
    // Inspected before the journal mode is set, because WAL mode is recorded in the file itself: a
    // database refused here is not converted.
    const std::optional<int> version = HistorySchema::inspect(m_db, m_fileName);
    if (!version) {
        return false;
    }
    if (!m_db.run("PRAGMA journal_mode = WAL")
        || !m_db.run(QByteArray("PRAGMA synchronous = ").append(synchronousMode()).constData())) {
        return false;
    }
    // With automatic checkpoints off, no commit on this connection has to stop and copy the log
    // back into the database.
    if (m_sync == Sync::Deferred && !m_db.run("PRAGMA wal_autocheckpoint = 0")) {
        return false;
    }
    if (!HistorySchema::bringUpToDate(m_db, *version)) {
        return false;
    }
    // Set after the schema is up to date, so the limit does not get in the way of that step.
    if (m_maxPageCount > 0
        && !m_db.run(QStringLiteral("PRAGMA max_page_count = %1").arg(m_maxPageCount))) {
        return false;
    }
    const std::optional<QString> storeId = HistorySchema::storeId(m_db);
    if (!storeId) {
        return false;
    }
    m_storeId = *storeId;
    // Comes after the schema step because preparing a statement fails when a table or column it
    // names is missing.
    if (!m_writer.start(m_fileName, m_sync == Sync::Deferred, m_flushObserver)) {
        return false;
    }
    m_open = true;
    return true;
}

std::optional<ProtocolInfo> SqliteCarHistory::currentProtocol(const QDate &today)
{
    if (!m_open) {
        return std::nullopt;
    }
    return m_writer.currentProtocol(today);
}

std::optional<HistoryChangeResult> SqliteCarHistory::apply(const HistoryChange &change)
{
    if (!m_open) {
        // An error that closed the store says more than that it is closed.
        if (!m_db.error().isError()) {
            m_db.failWith(HistoryProblem::NotOpen);
        }
        return std::nullopt;
    }
    // SQLite goes on writing into a file that was deleted under it; those writes would be lost.
    if (::access(m_encodedFileName.constData(), F_OK) != 0) {
        // The FileMissing error outlives the close, so later apply() calls go on reporting it
        // until some method clears the error.
        close();
        m_db.failWith(HistoryProblem::FileMissing);
        return std::nullopt;
    }
    return m_writer.apply(change);
}

std::optional<QDateTime> SqliteCarHistory::lastAppliedAt()
{
    if (!m_open) {
        return std::nullopt;
    }
    return m_queries.lastAppliedAt();
}

std::vector<CarRecord> SqliteCarHistory::carsOfProtocol(qint64 protocolId, bool withDeleted)
{
    // Cleared even for a closed store, which then returns no cars and no error.
    m_db.clearError();
    if (!m_open) {
        return {};
    }
    return m_queries.carsOfProtocol(protocolId, withDeleted);
}

bool SqliteCarHistory::readRows(
    qint64 protocolId, const std::function<void(const StoredRow &)> &each)
{
    m_db.clearError();
    return ready() && m_queries.readRows(protocolId, each);
}

std::optional<StagedProtocol> SqliteCarHistory::stageProtocol(
    const QDate &day, const std::function<bool(HistoryChange::Write &)> &next)
{
    // The error is cleared before ready(), which may set NotOpen; the other way round that would
    // be lost.
    m_db.clearError();
    if (!ready()) {
        return std::nullopt;
    }
    return m_staging.stageProtocol(day, next);
}

bool SqliteCarHistory::discardStaged()
{
    return ready() && m_staging.discardStaged();
}

std::optional<ImportResult> SqliteCarHistory::importCars(
    const QDate &day, const std::vector<CarRecord> &cars)
{
    m_db.clearError();
    if (!ready()) {
        return std::nullopt;
    }
    return m_staging.importCars(day, cars);
}

std::vector<CarRecord> SqliteCarHistory::carsBetween(const QDate &from, const QDate &to)
{
    // A closed store looks the same here as a period without cars.
    if (!m_open) {
        return {};
    }
    return m_queries.carsBetween(from, to);
}

std::vector<CarTimes> SqliteCarHistory::timesBetween(
    const QDate &from, const QDate &to, qint64 exceptProtocolId)
{
    m_db.clearError();
    if (!m_open) {
        return {};
    }
    return HistoryFigures::timesBetween(m_db, from, to, exceptProtocolId);
}

bool SqliteCarHistory::hasProtocols()
{
    return m_open && m_queries.hasProtocols();
}

std::vector<ProtocolSummary> SqliteCarHistory::protocols(const QDate &from, const QDate &to)
{
    if (!m_open) {
        return {};
    }
    return m_queries.protocols(from, to);
}

std::vector<OutboxEntry> SqliteCarHistory::pendingOutbox(int limit)
{
    if (!m_open) {
        return {};
    }
    return m_outbox.pendingOutbox(limit);
}

bool SqliteCarHistory::bringBack(qint64 carId)
{
    // False covers a closed store too, but then no error is recorded, unlike a car that could not
    // be brought back.
    return m_open && m_writer.bringBack(carId);
}

bool SqliteCarHistory::acknowledgeOutbox(const std::vector<qint64> &entryIds)
{
    return m_open && m_outbox.acknowledgeOutbox(entryIds);
}

int SqliteCarHistory::outboxCount(int bound)
{
    return m_open ? m_outbox.outboxCount(bound) : 0;
}

bool SqliteCarHistory::setForwarding(bool on)
{
    return ready() && m_outbox.setForwarding(on);
}

int SqliteCarHistory::pastCarCount()
{
    return m_open ? m_outbox.pastCarCount() : 0;
}

std::optional<bool> SqliteCarHistory::pastDecision()
{
    // nullopt keeps a closed store apart from a decision of false.
    if (!m_open) {
        return std::nullopt;
    }
    return m_outbox.pastDecision();
}

bool SqliteCarHistory::decidePast(bool send)
{
    return ready() && m_outbox.decidePast(send);
}

int SqliteCarHistory::queuePast(int limit)
{
    // A closed store queues nothing and gives 0, as pastCarCount() and outboxCount() do.
    return m_open ? m_outbox.queuePast(limit) : 0;
}
