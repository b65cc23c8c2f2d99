#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

// Flushes a store's log after its commits and checkpoints it, away from the thread that commits
// (a Deferred store's durability, see SqliteCarHistory::Sync). The checkpoint has a thread of
// its own: moving the log into the file takes tens of milliseconds, and no flush waits for it.
class HistoryFlusher
{
public:
    // Told on the flushing thread, after each flush of the log, how many commits it made durable.
    using Observer = std::function<void(int commits)>;

    HistoryFlusher(const QString &fileName, Observer observer);
    ~HistoryFlusher();
    HistoryFlusher(const HistoryFlusher &) = delete;
    HistoryFlusher &operator=(const HistoryFlusher &) = delete;

    // A commit is in the log: flushed soon.
    void committed();

private:
    static constexpr int kCommitsPerCheckpoint = 500;

    void runFlushes();
    void runCheckpoints();
    void checkpoint(sqlite3 **db);

    QString m_fileName;
    Observer m_observer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_checkpointWake;
    int m_commits = 0;
    bool m_checkpointDue = false;
    bool m_stop = false;
    std::thread m_flushThread;
    std::thread m_checkpointThread;
};
