#pragma once

// The platform operations the serial port component needs, by what each must achieve. Plain
// C++ without Qt, so that the POSIX back-end can be exercised on its own.

#include <cstdint>
#include <memory>
#include <string>

namespace serial {

// Modem-status bits as the component reports them.
constexpr uint32_t kCtsOn = 0x10;
constexpr uint32_t kDsrOn = 0x20;
constexpr uint32_t kRingOn = 0x40;
constexpr uint32_t kRlsdOn = 0x80;

// Line events a wait can report.
constexpr uint32_t kEvRxChar = 0x0001;
constexpr uint32_t kEvRxFlag = 0x0002;
constexpr uint32_t kEvTxEmpty = 0x0004;
constexpr uint32_t kEvCts = 0x0008;
constexpr uint32_t kEvDsr = 0x0010;
constexpr uint32_t kEvRlsd = 0x0020;
constexpr uint32_t kEvBreak = 0x0040;
constexpr uint32_t kEvErr = 0x0080;
constexpr uint32_t kEvRing = 0x0100;

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings
{
    int32_t baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool dtrOn = true;
    // RTS is held on by explicit control; the kernel's RTS/CTS handshake would drop it on noise.
    bool rtsOn = false;
    bool xonXoff = false;
};

enum class WaitResult { Events, Cancelled, Failed, Gone };

class SerialDevice
{
public:
    virtual ~SerialDevice() = default;

    // Each returns 0 or the system error code of the failure.
    virtual int open(const std::string &name) = 0;
    virtual int setLineSettings(const LineSettings &settings) = 0;
    virtual int setTimeouts() = 0;
    virtual int setQueueSizes(int input, int output) = 0;
    virtual void selectEvents(uint32_t eventMask) = 0;

    // Sleeps until a selected event happened since the previous wait, or cancelWait().
    virtual WaitResult wait(uint32_t *events) = 0;
    // Called from another thread; the current or next wait returns Cancelled.
    virtual void cancelWait() = 0;
    // Clears the cancel request before a new wait loop.
    virtual void resetCancel() = 0;

    virtual uint32_t modemStatus() = 0;
    virtual int inputCount() = 0;
    virtual void purgeInput() = 0;
    virtual void close() = 0;
    // A character device that can be opened exclusively, for port discovery.
    virtual bool isCharacterDevice() = 0;
};

// The device name of port n (COM1 .. COM16) on Linux, empty where no device is mapped.
std::string DeviceNameForPort(int port);

std::unique_ptr<SerialDevice> CreatePosixSerialDevice();

} // namespace serial
