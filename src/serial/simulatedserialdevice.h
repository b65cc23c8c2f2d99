#pragma once

#include "serialdevice.h"

#include <condition_variable>
#include <mutex>

namespace serial {

// A device without hardware: a test sets the levels of CTS, DSR, ring and carrier, and a wait
// reports the lines that changed since the previous wait, as the kernel's counters do (a line
// that went on and off again in between still reports its event).
class SimulatedSerialDevice : public SerialDevice
{
public:
    struct Shared;
    SimulatedSerialDevice();
    ~SimulatedSerialDevice() override;

    // The lines as the barriers set them; callable from any thread.
    void setLines(bool cts, bool dsr, bool ring = false, bool carrier = false);
    void setLine(uint32_t statusBit, bool on);
    // Makes the device vanish, as a pulled USB adapter does.
    void unplug();
    // The next open fails with this code (0: succeeds); likewise for the line settings.
    void failOpenWith(int error) { m_openError = error; }
    void failSettingsWith(int error) { m_settingsError = error; }

    const LineSettings &lastSettings() const { return m_settings; }
    std::string openedName() const { return m_name; }
    int waitsStarted() const;
    bool isOpen() const;

    int open(const std::string &name) override;
    int setLineSettings(const LineSettings &settings) override;
    int setTimeouts() override { return 0; }
    int setQueueSizes(int, int) override { return 0; }
    void selectEvents(uint32_t eventMask) override;
    WaitResult wait(uint32_t *events) override;
    void cancelWait() override;
    void resetCancel() override;
    uint32_t modemStatus() override;
    int inputCount() override { return 0; }
    void purgeInput() override { }
    void close() override;
    bool isCharacterDevice() override { return isOpen(); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_lines = 0;
    uint32_t m_pendingEvents = 0;
    uint32_t m_selected = 0;
    bool m_cancel = false;
    bool m_gone = false;
    bool m_open = false;
    int m_waits = 0;
    int m_openError = 0;
    int m_settingsError = 0;
    LineSettings m_settings;
    std::string m_name;
};

} // namespace serial
