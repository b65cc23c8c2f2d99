#include "simulatedserialdevice.h"

#include <cerrno>

namespace serial {
namespace {

uint32_t eventForStatusBit(uint32_t bit)
{
    switch (bit) {
    case kCtsOn:
        return kEvCts;
    case kDsrOn:
        return kEvDsr;
    case kRingOn:
        return kEvRing;
    case kRlsdOn:
        return kEvRlsd;
    default:
        return 0;
    }
}

} // namespace

SimulatedSerialDevice::SimulatedSerialDevice() = default;
SimulatedSerialDevice::~SimulatedSerialDevice() = default;

void SimulatedSerialDevice::setLines(bool cts, bool dsr, bool ring, bool carrier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t lines
        = (cts ? kCtsOn : 0) | (dsr ? kDsrOn : 0) | (ring ? kRingOn : 0) | (carrier ? kRlsdOn : 0);
    for (uint32_t bit : { kCtsOn, kDsrOn, kRingOn, kRlsdOn }) {
        if ((lines ^ m_lines) & bit) {
            m_pendingEvents |= eventForStatusBit(bit);
        }
    }
    m_lines = lines;
    m_changed.notify_all();
}

void SimulatedSerialDevice::setLine(uint32_t statusBit, bool on)
{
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
    m_gone = false;
    return 0;
}

int SimulatedSerialDevice::setLineSettings(const LineSettings &settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    return m_settingsError;
}

void SimulatedSerialDevice::selectEvents(uint32_t eventMask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_selected = eventMask;
    m_pendingEvents = 0;
}

WaitResult SimulatedSerialDevice::wait(uint32_t *events)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waits;
    m_changed.wait(lock, [this] { return m_cancel || m_gone || (m_pendingEvents & m_selected); });
    if (m_cancel) {
        return WaitResult::Cancelled;
    }
    if (m_gone) {
        return WaitResult::Gone;
    }
    *events = m_pendingEvents & m_selected;
    m_pendingEvents &= ~m_selected;
    return WaitResult::Events;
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
}

} // namespace serial
