/*
 * Makes commits durable in the background. A commit only raises a counter under the mutex; one
 * thread takes the whole count, syncs the log and tells the observer, and after enough commits
 * sets a flag for a second thread, which checkpoints over a connection of its own. The destructor
 * stops and joins both.
 */
#include "historyflusher.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

HistoryFlusher::HistoryFlusher(const QString &fileName, Observer observer)
    : m_fileName(fileName)
    , m_observer(std::move(observer))
    , m_flushThread([this] { runFlushes(); })
    , m_checkpointThread([this] { runCheckpoints(); })
{
}

HistoryFlusher::~HistoryFlusher()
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

void HistoryFlusher::committed()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_commits;
    }
    // Wakes the flushing thread alone: waking the checkpoint's too would cost the committing
    // thread a switch on a machine of two cores.
    m_wake.notify_one();
}

void HistoryFlusher::runFlushes()
{
    const QByteArray log = QFile::encodeName(m_fileName + QStringLiteral("-wal"));
    int sinceCheckpoint = 0;
    for (;;) {
        int commits = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_commits > 0; });
            // A stop ends the loop only once the count is zero, so commits counted before it still
            // get their round.
            if (m_stop && m_commits == 0) {
                break;
            }
            commits = m_commits;
            m_commits = 0;
        }
        // fdatasync works on the file, not on the descriptor that wrote it, so a read-only one is
        // enough here.
        const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
        if (m_observer) {
            m_observer(commits);
        }
        sinceCheckpoint += commits;
        // Batches of 300 and 250 commits make 550: one checkpoint is asked for and the count
        // starts again at 0.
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

void HistoryFlusher::runCheckpoints()
{
    sqlite3 *db = nullptr;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_checkpointWake.wait(lock, [this] { return m_stop || m_checkpointDue; });
            // Cleared before the checkpoint runs, so a request that arrives meanwhile brings
            // another round.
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

void HistoryFlusher::checkpoint(sqlite3 **db)
{
    if (!*db) {
        if (sqlite3_open_v2(QFile::encodeName(m_fileName).constData(), db,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it must be closed;
            // the null lets the next checkpoint try again.
            sqlite3_close(*db);
            *db = nullptr;
            return;
        }
        sqlite3_busy_timeout(*db, 1000);
    }
    // PASSIVE: never waits for the committing thread; what it cannot move now, it moves next time.
    sqlite3_wal_checkpoint_v2(*db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}
