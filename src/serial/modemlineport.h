#pragma once

#include "serialdevice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>

class ModemEventThread;

// The device cannot be opened; the message ends with the system error code.
class PortOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The line settings cannot be applied; the message ends with the system error code.
class PortSettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One serial port whose modem-status lines carry the light barriers. It opens the device with the
// line settings that power the barriers, watches the selected line events on a thread of its
// own, and fires its events on the main thread, one report at a time.
class ModemLinePort : public QObject
{
    Q_OBJECT

public:
    enum BaudRate {
        br110,
        br300,
        br600,
        br1200,
        br2400,
        br4800,
        br9600,
        br14400,
        br19200,
        br38400,
        br56000,
        br57600,
        br115200,
        br128000,
        br256000,
        brUser
    };
    Q_ENUM(BaudRate)
    enum Parity { prNone, prOdd, prEven, prMark, prSpace };
    Q_ENUM(Parity)
    enum StopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
    Q_ENUM(StopBits)
    enum FlowControl { fcNone, fcRtsCts, fcXonXoff };
    Q_ENUM(FlowControl)
    enum Event { evRxChar, evTxEmpty, evRxFlag, evRing, evBreak, evCTS, evDSR, evError, evRLSD };
    Q_ENUM(Event)
    using Events = quint16;
    static constexpr Events eventFlag(Event e) { return Events(1u << e); }
    static constexpr Events kAllEvents = 0x1FF;

    using DeviceFactory = std::function<std::unique_ptr<serial::SerialDevice>()>;

    // Without a factory the port opens real devices.
    explicit ModemLinePort(QObject *owner = nullptr, DeviceFactory factory = {});
    ~ModemLinePort() override;

    BaudRate baudRate() const { return m_baudRate; }
    void setBaudRate(BaudRate rate) { m_baudRate = rate; }
    qint32 baudRateUser() const { return m_baudRateUser; }
    void setBaudRateUser(qint32 rate) { m_baudRateUser = rate; }
    quint8 port() const { return m_port; }
    void setPort(quint8 port) { m_port = port; }
    Parity parity() const { return m_parity; }
    void setParity(Parity parity) { m_parity = parity; }
    StopBits stopBits() const { return m_stopBits; }
    void setStopBits(StopBits bits) { m_stopBits = bits; }
    FlowControl flowControl() const { return m_flowControl; }
    void setFlowControl(FlowControl flow) { m_flowControl = flow; }
    quint8 dataBits() const { return m_dataBits; }
    // Kept within 5..8.
    void setDataBits(int bits);
    Events events() const { return m_events; }
    void setEvents(Events events) { m_events = events; }
    bool isDtrEnabled() const { return m_dtrEnabled; }
    void setDtrEnabled(bool on) { m_dtrEnabled = on; }
    qint32 writeBufferSize() const { return m_writeBufferSize; }
    void setWriteBufferSize(qint32 size) { m_writeBufferSize = size; }
    qint32 readBufferSize() const { return m_readBufferSize; }
    void setReadBufferSize(qint32 size) { m_readBufferSize = size; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Raises PortOpenError or PortSettingsError; an open port is closed first.
    void open();
    void close();
    bool isConnected() const { return m_connected; }
    quint32 modemStatus();
    qint32 inputCount();

    // The settings open() applies, derived from the properties.
    serial::LineSettings lineSettings() const;
    static qint32 bitsPerSecond(BaudRate rate, qint32 user);
    static quint32 deviceEventMask(Events events);

    // Whether the event thread waits for the main thread to dispatch a report.
    bool handOffPending() const;

    // Fires the events of one report in the dispatch order.
    void dispatchEvents(quint32 eventMask);

signals:
    void charsReceived(ModemLinePort *sender, int inQue);
    void transmitQueueEmpty(ModemLinePort *sender);
    void breakReceived(ModemLinePort *sender);
    void ringDetected(ModemLinePort *sender);
    void ctsChanged(ModemLinePort *sender);
    void dsrChanged(ModemLinePort *sender);
    void carrierChanged(ModemLinePort *sender);
    void lineErrorOccurred(ModemLinePort *sender);
    void flagCharReceived(ModemLinePort *sender);
    void opened(ModemLinePort *sender);
    void closed(ModemLinePort *sender);

private:
    friend class ModemEventThread;
    void serveHandOff();
    void deviceVanished();

    DeviceFactory m_factory;
    std::unique_ptr<serial::SerialDevice> m_device;
    std::unique_ptr<ModemEventThread> m_thread;
    bool m_connected = false;
    BaudRate m_baudRate = br9600;
    qint32 m_baudRateUser = 28800;
    quint8 m_port = 1;
    Parity m_parity = prNone;
    StopBits m_stopBits = sbOneStopBit;
    FlowControl m_flowControl = fcNone;
    quint8 m_dataBits = 8;
    Events m_events = kAllEvents;
    bool m_dtrEnabled = true;
    qint32 m_writeBufferSize = 2048;
    qint32 m_readBufferSize = 2048;
    int m_tag = 0;
    int m_dispatching = 0;
};

// The ports COM1..COM16 present: bit n-1 for COMn, the highest n found in the upper 16 bits.
quint32 enumerateComPorts(const ModemLinePort::DeviceFactory &factory = {});
