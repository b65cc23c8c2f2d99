#include "linewait.h"

#include <cerrno>
#include <chrono>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace serial {
namespace {

bool deviceGone(int error)
{
    return error == EIO || error == ENODEV || error == ENXIO || error == EBADF;
}

// How long the guard waits at most for the waiter to fall asleep before it checks anyway.
constexpr int kGuardPolls = 2000;
constexpr auto kGuardPoll = std::chrono::microseconds(50);

} // namespace

LineEventWait::LineEventWait(LineEventSource *source)
    : m_source(source)
{
}

LineEventWait::~LineEventWait()
{
    stop();
}

void LineEventWait::select(uint32_t eventMask)
{
    m_lineMask = ((eventMask & kEvCts) ? TIOCM_CTS : 0) | ((eventMask & kEvDsr) ? TIOCM_DSR : 0)
        | ((eventMask & kEvRing) ? TIOCM_RNG : 0) | ((eventMask & kEvRlsd) ? TIOCM_CD : 0);
    m_counted = m_source->readCounts(&m_reported.counts) == 0;
    m_source->readLines(&m_reported.lines);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    if (m_lineMask != 0 && !m_guard.joinable()) {
        m_guard = std::thread([this] { guard(); });
    }
}

void LineEventWait::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_guard.joinable()) {
        m_guard.join();
    }
}

int LineEventWait::read(State *state)
{
    return m_counted ? m_source->readCounts(&state->counts) : m_source->readLines(&state->lines);
}

uint32_t LineEventWait::changes(const State &now, const State &before) const
{
    if (m_counted) {
        return (((m_lineMask & TIOCM_CTS) && now.counts.cts != before.counts.cts) ? kEvCts : 0)
            | (((m_lineMask & TIOCM_DSR) && now.counts.dsr != before.counts.dsr) ? kEvDsr : 0)
            | (((m_lineMask & TIOCM_RNG) && now.counts.rng != before.counts.rng) ? kEvRing : 0)
            | (((m_lineMask & TIOCM_CD) && now.counts.dcd != before.counts.dcd) ? kEvRlsd : 0);
    }
    const int changed = (now.lines ^ before.lines) & m_lineMask;
    return ((changed & TIOCM_CTS) ? kEvCts : 0) | ((changed & TIOCM_DSR) ? kEvDsr : 0)
        | ((changed & TIOCM_RNG) ? kEvRing : 0) | ((changed & TIOCM_CD) ? kEvRlsd : 0);
}

WaitResult LineEventWait::wait(uint32_t *events)
{
    for (;;) {
        if (m_source->cancelled()) {
            return WaitResult::Cancelled;
        }
        // Runs after every wake-up and every hand-off: edges of the meantime are reported at
        // once instead of waiting for the next edge.
        State now = m_reported;
        if (const int error = read(&now)) {
            return deviceGone(error) ? WaitResult::Gone : WaitResult::Failed;
        }
        if (const uint32_t e = changes(now, m_reported)) {
            m_reported = now;
            *events = e;
            return WaitResult::Events;
        }
        if (m_lineMask == 0) {
            return WaitResult::Failed;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_checked = now;
            ++m_generation;
            m_armed = true;
            m_waiting = true;
            m_wake.notify_all();
        }
        const int error = m_source->sleepUntilEdge(m_lineMask);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_armed = false;
            m_waiting = false;
        }
        if (error != 0 && error != EINTR) {
            return deviceGone(error) ? WaitResult::Gone : WaitResult::Failed;
        }
    }
}

void LineEventWait::guard()
{
    // The guard's check is rarely needed and never urgent to the microsecond: it must not take
    // the processor from the threads that carry a report to its handler.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
    for (;;) {
        State checked;
        unsigned generation = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_armed; });
            if (m_stop) {
                return;
            }
            m_armed = false;
            checked = m_checked;
            generation = m_generation;
        }
        // The lock is held only for moments: a guard preempted while holding it would hold up
        // the waiter's next report.
        const auto stillWaiting = [this, generation] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_waiting && !m_stop && m_generation == generation;
        };
        for (int polls = 0; polls < kGuardPolls && stillWaiting() && !m_source->sleepsInWait();
             ++polls) {
            std::this_thread::sleep_for(kGuardPoll);
        }
        State now = checked;
        if (read(&now) != 0 || changes(now, checked) == 0) {
            continue;
        }
        // A wait that ended meanwhile needs no wake-up; a newer one has armed the guard again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waiting && !m_stop && m_generation == generation) {
            m_source->interruptWait();
        }
    }
}

} // namespace serial
