/*
 * Sends a real-time signal whose empty handler serves only to make a blocked system call return
 * EINTR; m_inside, true between enter() and leave(), tells the signalling thread whether there is
 * a waiter to hit.
 */
#include "waitinterrupter.h"

#include <signal.h>
#include <time.h>

namespace serial {
namespace {

const int kWakeSignal = SIGRTMIN + 3;

void ignoreSignal(int) { }

} // namespace

WaitInterrupter::WaitInterrupter()
{
    static const bool installed = [] {
        struct sigaction action
        {
        };
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return sigaction(kWakeSignal, &action, nullptr) == 0;
    }();
    (void)installed;
}

void WaitInterrupter::enter()
{
    // Stored before m_inside, so whoever sees the flag set also finds a thread to signal.
    m_waiter.store(pthread_self());
    m_inside.store(true);
}

void WaitInterrupter::leave()
{
    m_inside.store(false);
}

void WaitInterrupter::interrupt()
{
    if (m_inside.load()) {
        pthread_kill(m_waiter.load(), kWakeSignal);
    }
}

void WaitInterrupter::cancel()
{
    m_cancel.store(true);
    while (m_inside.load()) {
        pthread_kill(m_waiter.load(), kWakeSignal);
        const timespec pause { 0, 1000000 };
        nanosleep(&pause, nullptr);
    }
}

} // namespace serial
