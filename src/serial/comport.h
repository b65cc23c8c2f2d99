#pragma once

#include "serialdevice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>

class TComThread;

// The device cannot be opened; the message ends with the system error code.
class EComHandle : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The line settings cannot be applied; the message ends with the system error code.
class EComState : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One serial port whose modem-status lines carry the light barriers. It opens the device with the
// line settings that power the barriers, watches the selected line events on a thread of its
// own, and fires its events on the main thread, one report at a time.
class TComPort : public QObject
{
    Q_OBJECT

public:
    enum TBaudRate {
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
    Q_ENUM(TBaudRate)
    enum TParity { prNone, prOdd, prEven, prMark, prSpace };
    Q_ENUM(TParity)
    enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
    Q_ENUM(TStopBits)
    enum TFlowControl { fcNone, fcRtsCts, fcXonXoff };
    Q_ENUM(TFlowControl)
    enum TEvent { evRxChar, evTxEmpty, evRxFlag, evRing, evBreak, evCTS, evDSR, evError, evRLSD };
    Q_ENUM(TEvent)
    using TEvents = quint16;
    static constexpr TEvents Event(TEvent e) { return TEvents(1u << e); }
    static constexpr TEvents kAllEvents = 0x1FF;

    using DeviceFactory = std::function<std::unique_ptr<serial::SerialDevice>()>;

    // Without a factory the port opens real devices.
    explicit TComPort(QObject *owner = nullptr, DeviceFactory factory = {});
    ~TComPort() override;

    TBaudRate BaudRate() const { return m_baudRate; }
    void setBaudRate(TBaudRate rate) { m_baudRate = rate; }
    qint32 BaudRateUser() const { return m_baudRateUser; }
    void setBaudRateUser(qint32 rate) { m_baudRateUser = rate; }
    quint8 Port() const { return m_port; }
    void setPort(quint8 port) { m_port = port; }
    TParity Parity() const { return m_parity; }
    void setParity(TParity parity) { m_parity = parity; }
    TStopBits StopBits() const { return m_stopBits; }
    void setStopBits(TStopBits bits) { m_stopBits = bits; }
    TFlowControl FlowControl() const { return m_flowControl; }
    void setFlowControl(TFlowControl flow) { m_flowControl = flow; }
    quint8 DataBits() const { return m_dataBits; }
    // Kept within 5..8.
    void setDataBits(int bits);
    TEvents Events() const { return m_events; }
    void setEvents(TEvents events) { m_events = events; }
    bool EnableDTR() const { return m_enableDTR; }
    void setEnableDTR(bool on) { m_enableDTR = on; }
    qint32 WriteBufSize() const { return m_writeBufSize; }
    void setWriteBufSize(qint32 size) { m_writeBufSize = size; }
    qint32 ReadBufSize() const { return m_readBufSize; }
    void setReadBufSize(qint32 size) { m_readBufSize = size; }
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Raises EComHandle or EComState; an open port is closed first.
    void Open();
    void Close();
    bool Connected() const { return m_connected; }
    quint32 ReadModemStatus();
    qint32 InputCount();

    // The settings Open applies, derived from the properties.
    serial::LineSettings lineSettings() const;
    static qint32 BaudRateValue(TBaudRate rate, qint32 user);
    static quint32 EventMaskFor(TEvents events);

    // Whether the event thread waits for the main thread to dispatch a report.
    bool handOffPending() const;

    // Fires the events of one report in the dispatch order.
    void DispatchEvents(quint32 eventMask);

signals:
    void OnRxChar(TComPort *sender, int inQue);
    void OnTxEmpty(TComPort *sender);
    void OnBreak(TComPort *sender);
    void OnRing(TComPort *sender);
    void OnCTS(TComPort *sender);
    void OnDSR(TComPort *sender);
    void OnRLSD(TComPort *sender);
    void OnError(TComPort *sender);
    void OnRxFlag(TComPort *sender);
    void OnOpen(TComPort *sender);
    void OnClose(TComPort *sender);

private:
    friend class TComThread;
    void serveHandOff();
    void deviceVanished();

    DeviceFactory m_factory;
    std::unique_ptr<serial::SerialDevice> m_device;
    std::unique_ptr<TComThread> m_thread;
    bool m_connected = false;
    TBaudRate m_baudRate = br9600;
    qint32 m_baudRateUser = 28800;
    quint8 m_port = 1;
    TParity m_parity = prNone;
    TStopBits m_stopBits = sbOneStopBit;
    TFlowControl m_flowControl = fcNone;
    quint8 m_dataBits = 8;
    TEvents m_events = kAllEvents;
    bool m_enableDTR = true;
    qint32 m_writeBufSize = 2048;
    qint32 m_readBufSize = 2048;
    int m_tag = 0;
    int m_dispatching = 0;
};

// The ports COM1..COM16 present: bit n-1 for COMn, the highest n found in the upper 16 bits.
quint32 EnumerateComPorts(const TComPort::DeviceFactory &factory = {});
