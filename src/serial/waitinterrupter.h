#pragma once

#include <atomic>

#include <pthread.h>

namespace serial {

// Breaks a thread out of a blocking system call. Closing a descriptor does not wake a blocked
// ioctl, so the canceller signals the waiting thread (handler installed without SA_RESTART, so
// the call returns EINTR) and repeats until the thread has left: a signal that lands just before
// the call starts would otherwise be lost.
class WaitInterrupter
{
public:
    WaitInterrupter();

    // Around the blocking region on the waiting thread. The waiter checks cancelled() after
    // enter() and after every EINTR.
    void enter();
    void leave();
    bool cancelled() const { return m_cancel.load(); }

    // From another thread; returns once the waiter is outside the blocking region.
    void cancel();
    void reset() { m_cancel.store(false); }
    // From another thread: one signal to a waiter known to sleep in the blocking call, which
    // then returns EINTR without being cancelled.
    void interrupt();

private:
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_inside { false };
    std::atomic<pthread_t> m_waiter {};
};

} // namespace serial
