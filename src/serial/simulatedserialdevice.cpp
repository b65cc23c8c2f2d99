/*
 * Plays the modem lines in memory: setLines() turns level changes into edge counts and wakes the
 * sleeper, while wait() runs through m_wait, which takes counts, levels and the sleep itself from
 * this object. Levels, counts and flags are used here under m_mutex, and m_changed announces line
 * changes, unplugging, cancelling and interrupting. A cancel request stays set until
 * resetCancel(), so that call has to come before the next wait.
 */
#include "simulatedserialdevice.h"

#include <cerrno>

#include <sys/ioctl.h>

namespace serial {

SimulatedSerialDevice::SimulatedSerialDevice() = default;

SimulatedSerialDevice::~SimulatedSerialDevice()
{
    m_wait.stop();
}

void SimulatedSerialDevice::setLines(bool cts, bool dsr, bool ring, bool carrier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t lines
        = (cts ? kCtsOn : 0) | (dsr ? kDsrOn : 0) | (ring ? kRingOn : 0) | (carrier ? kRlsdOn : 0);
    // Both directions count as an edge, and a repeated level does not: going from CTS alone (0x10)
    // to CTS and DSR (0x30) gives 0x20, so only the dsr count rises.
    const uint32_t changed = lines ^ m_lines;
    m_counts.cts += (changed & kCtsOn) ? 1 : 0;
    m_counts.dsr += (changed & kDsrOn) ? 1 : 0;
    m_counts.rng += (changed & kRingOn) ? 1 : 0;
    m_counts.dcd += (changed & kRlsdOn) ? 1 : 0;
    m_lines = lines;
    m_changed.notify_all();
}

void SimulatedSerialDevice::setLine(uint32_t statusBit, bool on)
{
    // The lock ends with the inner block because setLines() takes the same non-recursive mutex.
    uint32_t lines;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lines = on ? (m_lines | statusBit) : (m_lines & ~statusBit);
    }
    setLines(lines & kCtsOn, lines & kDsrOn, lines & kRingOn, lines & kRlsdOn);
}

void SimulatedSerialDevice::unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gone = true;
    m_changed.notify_all();
}

void SimulatedSerialDevice::setBeforeSnapshot(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_beforeSnapshot = std::move(hook);
}

int SimulatedSerialDevice::waitsStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waits;
}

bool SimulatedSerialDevice::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

int SimulatedSerialDevice::open(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_openError != 0) {
        return m_openError;
    }
    m_name = name;
    m_open = true;
    // Opening again revives an unplugged device; levels and counts carry over.
    m_gone = false;
    return 0;
}

int SimulatedSerialDevice::setLineSettings(const LineSettings &settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded even when an error is returned, so the requested settings can still be inspected.
    m_settings = settings;
    return m_settingsError;
}

void SimulatedSerialDevice::selectEvents(uint32_t eventMask)
{
    m_wait.select(eventMask);
}

WaitResult SimulatedSerialDevice::wait(uint32_t *events)
{
    return m_wait.wait(events);
}

void SimulatedSerialDevice::cancelWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancel = true;
    m_changed.notify_all();
}

void SimulatedSerialDevice::resetCancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancel = false;
}

uint32_t SimulatedSerialDevice::modemStatus()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void SimulatedSerialDevice::close()
{
    // Stopped before m_mutex is taken, since the source methods lock that mutex too and could
    // otherwise block the stop.
    m_wait.stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
}

int SimulatedSerialDevice::readCounts(LineCounts *counts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_gone) {
        return EIO;
    }
    *counts = m_counts;
    return 0;
}

int SimulatedSerialDevice::readLines(int *lines)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_gone) {
        return EIO;
    }
    *lines = ((m_lines & kCtsOn) ? TIOCM_CTS : 0) | ((m_lines & kDsrOn) ? TIOCM_DSR : 0)
        | ((m_lines & kRingOn) ? TIOCM_RNG : 0) | ((m_lines & kRlsdOn) ? TIOCM_CD : 0);
    return 0;
}

bool SimulatedSerialDevice::movedSince(const LineCounts &snapshot, int lineMask) const
{
    return ((lineMask & TIOCM_CTS) && m_counts.cts != snapshot.cts)
        || ((lineMask & TIOCM_DSR) && m_counts.dsr != snapshot.dsr)
        || ((lineMask & TIOCM_RNG) && m_counts.rng != snapshot.rng)
        || ((lineMask & TIOCM_CD) && m_counts.dcd != snapshot.dcd);
}

int SimulatedSerialDevice::sleepUntilEdge(int lineMask)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_waits;
        hook = m_beforeSnapshot;
    }
    // Called without the lock, so the hook may itself call setLines().
    if (hook) {
        hook();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_gone) {
        return EIO;
    }
    // An edge made by the hook is already in this snapshot and does not end the sleep.
    const LineCounts snapshot = m_counts;
    m_asleep = true;
    // The condition is tested before sleeping, so a cancel or unplug that came earlier returns at
    // once.
    m_changed.wait(
        lock, [&] { return m_cancel || m_gone || m_interrupt || movedSince(snapshot, lineMask); });
    m_asleep = false;
    // An interrupt is used up by one sleep, whereas m_cancel stays set. Both win over m_gone.
    if (m_cancel || m_interrupt) {
        m_interrupt = false;
        return EINTR;
    }
    return m_gone ? EIO : 0;
}

bool SimulatedSerialDevice::sleepsInWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asleep;
}

void SimulatedSerialDevice::interruptWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a sleeper the request is dropped, so it cannot break a later wait.
    if (m_asleep) {
        m_interrupt = true;
        m_changed.notify_all();
    }
}

bool SimulatedSerialDevice::cancelled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancel;
}

} // namespace serial
