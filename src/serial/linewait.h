#pragma once

#include "serialdevice.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace serial {

// How often each modem-status line has changed, as the kernel counts the edges.
struct LineCounts
{
    uint32_t cts = 0;
    uint32_t dsr = 0;
    uint32_t rng = 0;
    uint32_t dcd = 0;
};

// The Linux calls a wait for modem-line events is built on: a real port's ioctls, or a model of
// them for tests. Line masks use the TIOCM_* bits.
class LineEventSource
{
public:
    virtual ~LineEventSource() = default;

    // TIOCGICOUNT: 0 or the error code (some drivers answer ENOTTY).
    virtual int readCounts(LineCounts *counts) = 0;
    // TIOCMGET: 0 or the error code.
    virtual int readLines(int *lines) = 0;
    // TIOCMIWAIT: sleeps until one of the lines changes after the call took its own snapshot of
    // the counters; 0, EINTR when interrupted, or the error code.
    virtual int sleepUntilEdge(int lineMask) = 0;
    // From another thread: whether the waiting thread sleeps inside sleepUntilEdge, that is
    // after its snapshot was taken.
    virtual bool sleepsInWait() = 0;
    // From another thread: a sleepUntilEdge that sleeps now returns EINTR.
    virtual void interruptWait() = 0;
    virtual bool cancelled() = 0;
};

// The wait for modem-line events on Linux. The kernel's wait wakes only for edges after its own
// snapshot of the counters, so edges between two waits are caught up from the counters before
// each wait. An edge between that check and the snapshot would stay unseen until another edge
// comes (and a car's arrival and departure would cancel out): a guard thread therefore reads the
// counters once more each time the waiter is asleep past its snapshot, and wakes it when they
// moved. The guard runs once per wait begun, never while the lines are quiet.
class LineEventWait
{
public:
    explicit LineEventWait(LineEventSource *source);
    ~LineEventWait();
    LineEventWait(const LineEventWait &) = delete;
    LineEventWait &operator=(const LineEventWait &) = delete;

    // Selects the events (kEv* bits) and takes the present counts as already reported.
    void select(uint32_t eventMask);
    WaitResult wait(uint32_t *events);
    // Ends the guard; called before the source goes away.
    void stop();

private:
    struct State
    {
        LineCounts counts;
        int lines = 0;
    };
    int read(State *state);
    uint32_t changes(const State &now, const State &before) const;
    void guard();

    LineEventSource *m_source;
    int m_lineMask = 0;
    bool m_counted = false;
    State m_reported;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_guard;
    // Guarded by m_mutex.
    bool m_stop = false;
    bool m_armed = false;
    bool m_waiting = false;
    unsigned m_generation = 0;
    State m_checked;
};

} // namespace serial
