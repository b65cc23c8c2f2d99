#pragma once

#include "linewait.h"
#include "serialdevice.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace serial {

// A device without hardware: a test sets the levels of CTS, DSR, ring and carrier. It models the
// Linux kernel's side of the lines (edge counters, and a wait that wakes only for edges after its
// own snapshot of them) under the same wait as the real port, so a line that went on and off
// again between two waits still reports its event.
class SimulatedSerialDevice : public SerialDevice, private LineEventSource
{
public:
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
    // Runs on the event thread each time a kernel wait begins, just before it takes its snapshot
    // of the counters: after the last check of the counters, where a line change is easiest to
    // miss.
    void setBeforeSnapshot(std::function<void()> hook);

    const LineSettings &lastSettings() const { return m_settings; }
    std::string openedName() const { return m_name; }
    // Kernel waits begun.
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
    int readCounts(LineCounts *counts) override;
    int readLines(int *lines) override;
    int sleepUntilEdge(int lineMask) override;
    bool sleepsInWait() override;
    void interruptWait() override;
    bool cancelled() override;
    bool movedSince(const LineCounts &snapshot, int lineMask) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_lines = 0;
    LineCounts m_counts;
    bool m_cancel = false;
    bool m_gone = false;
    bool m_open = false;
    bool m_asleep = false;
    bool m_interrupt = false;
    int m_waits = 0;
    int m_openError = 0;
    int m_settingsError = 0;
    std::function<void()> m_beforeSnapshot;
    LineSettings m_settings;
    std::string m_name;
    // Last: its guard thread ends before the members above go.
    LineEventWait m_wait { this };
};

} // namespace serial
