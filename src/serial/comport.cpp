/*
 * Opens a serial port, watches it from a worker thread and emits what happens as Qt signals on the
 * thread the port lives in. Open configures a device from the stored properties and starts the
 * worker, which alternates between the device's wait and a hand-off. A hand-off publishes the
 * event mask under m_mutex, posts serveHandOff and sleeps until m_pending is cleared, so at most
 * one report is in flight. Close must end the worker before it releases the device, because the
 * worker holds only a plain pointer to it.
 */
#include "comport.h"

#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The event thread: sleeps in the device's wait and hands each report to the main thread,
// staying blocked until the main thread has dispatched it.
class TComThread : public QThread
{
public:
    TComThread(TComPort *port, serial::SerialDevice *device)
        : m_port(port)
        , m_device(device)
    {
    }

    // Sets m_stop before cancelWait, so a wait ended by the cancel finds the flag already set.
    // Taking m_mutex before wakeAll closes the gap in run between testing m_stop and starting the
    // back-off sleep, where a wake-up would otherwise be lost. m_pending stays as it is: a thread
    // blocked in handOff is released by Close or serveHandOff.
    void Stop()
    {
        m_stop.store(true);
        m_device->cancelWait();
        QMutexLocker lock(&m_mutex);
        m_cond.wakeAll();
    }

    QMutex m_mutex;
    QWaitCondition m_cond;
    // Guarded by m_mutex.
    bool m_pending = false;
    bool m_finished = false;
    quint32 EventMask = 0;
    std::atomic<bool> m_handlerFailed { false };

protected:
    void run() override
    {
        int failures = 0;
        bool gone = false;
        while (!m_stop.load() && !m_handlerFailed.load()) {
            quint32 events = 0;
            const serial::WaitResult result = m_device->wait(&events);
            if (m_stop.load()) {
                break;
            }
            if (result == serial::WaitResult::Gone) {
                gone = true;
                break;
            }
            if (result != serial::WaitResult::Events) {
                // A wait that keeps failing must not spin: back off, up to a second.
                QMutexLocker lock(&m_mutex);
                if (!m_stop.load()) {
                    // In milliseconds: 10 after the first failure, 20 after the second, 640 after
                    // the seventh; from the eighth on, 10 << 7 = 1280 is cut to 1000.
                    m_cond.wait(&m_mutex, qMin(1000, 10 << qMin(failures, 7)));
                }
                ++failures;
                continue;
            }
            failures = 0;
            handOff(events);
        }
        QMutexLocker lock(&m_mutex);
        m_finished = true;
        m_cond.wakeAll();
        if (gone) {
            // Queued, because Close joins this thread and a direct call would make it wait for
            // itself.
            QMetaObject::invokeMethod(
                m_port, [port = m_port] { port->deviceVanished(); }, Qt::QueuedConnection);
        }
    }

private:
    void handOff(quint32 events)
    {
        QMutexLocker lock(&m_mutex);
        EventMask = events;
        m_pending = true;
        // Close may be asleep on m_cond, keeping the event loop from running the call posted
        // below; this wakes it to serve the report itself.
        m_cond.wakeAll();
        QMetaObject::invokeMethod(
            m_port, [port = m_port] { port->serveHandOff(); }, Qt::QueuedConnection);
        while (m_pending) {
            m_cond.wait(&m_mutex);
        }
    }

    TComPort *m_port;
    serial::SerialDevice *m_device;
    std::atomic<bool> m_stop { false };
};

TComPort::TComPort(QObject *owner, DeviceFactory factory)
    : QObject(owner)
    , m_factory(factory ? std::move(factory) : DeviceFactory(serial::CreatePosixSerialDevice))
{
}

TComPort::~TComPort()
{
    Close();
}

void TComPort::setDataBits(int bits)
{
    if (bits == m_dataBits) {
        return;
    }
    // Clamped before the cast, so 300 becomes 8 rather than a wrapped value, and 3 becomes 5.
    m_dataBits = quint8(bits > 8 ? 8 : (bits < 5 ? 5 : bits));
}

qint32 TComPort::BaudRateValue(TBaudRate rate, qint32 user)
{
    static const qint32 rates[] = { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
        56000, 57600, 115200, 128000, 256000 };
    // The enumerator is the table index (br9600 is 6, giving 9600), so both must keep the same
    // order. brUser has no entry and has to be caught first.
    return rate == brUser ? user : rates[rate];
}

quint32 TComPort::EventMaskFor(TEvents events)
{
    // Indexed by TEvent, in its order. Events 0x60 has bits 5 and 6 set and yields kEvCts |
    // kEvDsr.
    static const quint32 platform[]
        = { serial::kEvRxChar, serial::kEvTxEmpty, serial::kEvRxFlag, serial::kEvRing,
              serial::kEvBreak, serial::kEvCts, serial::kEvDsr, serial::kEvErr, serial::kEvRlsd };
    quint32 mask = 0;
    for (int e = evRxChar; e <= evRLSD; ++e) {
        if (events & Event(TEvent(e))) {
            mask |= platform[e];
        }
    }
    return mask;
}

serial::LineSettings TComPort::lineSettings() const
{
    serial::LineSettings s;
    s.baudRate = BaudRateValue(m_baudRate, m_baudRateUser);
    s.dataBits = m_dataBits;
    s.parity = serial::Parity(m_parity);
    s.stopBits = serial::StopBits(m_stopBits);
    s.dtrOn = m_enableDTR;
    s.rtsOn = m_flowControl == fcRtsCts;
    s.xonXoff = m_flowControl == fcXonXoff;
    return s;
}

// Keeps the device in a local variable until every setting is accepted, so a throw leaves the port
// closed with m_device empty. The properties are read here, so a later change to them takes effect
// at the next Open.
void TComPort::Open()
{
    Close();
    auto device = m_factory();
    const std::string name = serial::DeviceNameForPort(m_port);
    if (const int error = device->open(name)) {
        throw EComHandle("Unable to open com port: " + std::to_string(unsigned(error)));
    }
    int error = device->setLineSettings(lineSettings());
    if (!error) {
        error = device->setTimeouts();
    }
    if (!error) {
        error = device->setQueueSizes(m_readBufSize, m_writeBufSize);
    }
    if (error) {
        // Nothing holds the device once the open has failed.
        device->close();
        throw EComState("Unable to set com state: " + std::to_string(error));
    }
    // Cancel state and event selection must be settled before the thread starts, because run
    // enters the device's wait at once.
    device->resetCancel();
    device->selectEvents(EventMaskFor(m_events));
    m_device = std::move(device);
    m_thread = std::make_unique<TComThread>(this, m_device.get());
    m_thread->start();
    m_connected = true;
    emit OnOpen(this);
}

void TComPort::Close()
{
    if (!m_connected) {
        return;
    }
    // Cleared first, so that a handler calling Close while the loop below serves a last report
    // returns at once.
    m_connected = false;
    m_thread->Stop();
    {
        QMutexLocker lock(&m_thread->m_mutex);
        // Without this release the loop below would find m_pending still set and dispatch the same
        // report again from inside its own handler.
        if (m_dispatching > 0 && m_thread->m_pending) {
            // Closed from a handler of the report being dispatched: that report is served.
            m_thread->m_pending = false;
            m_thread->m_cond.wakeAll();
        }
        // A report already in flight is dispatched before the port goes.
        while (!m_thread->m_finished) {
            if (m_thread->m_pending) {
                lock.unlock();
                serveHandOff();
                lock.relock();
                continue;
            }
            m_thread->m_cond.wait(&m_thread->m_mutex);
        }
    }
    // m_finished is set shortly before run returns, so the thread still has to be joined before
    // its object is destroyed.
    m_thread->wait();
    m_thread.reset();
    m_device->purgeInput();
    m_device->close();
    m_device.reset();
    emit OnClose(this);
}

void TComPort::serveHandOff()
{
    if (!m_thread) {
        return;
    }
    quint32 mask = 0;
    {
        QMutexLocker lock(&m_thread->m_mutex);
        // Close may already have served this report, in which case the posted call arrives late
        // and has nothing to do.
        if (!m_thread->m_pending) {
            return;
        }
        mask = m_thread->EventMask;
    }
    TComThread *thread = m_thread.get();
    ++m_dispatching;
    try {
        DispatchEvents(mask);
    } catch (...) {
        // A handler that throws ends the watching; the port stays open until closed.
        if (m_thread.get() == thread) {
            // Stored before m_pending is cleared below, so the worker sees it on leaving handOff
            // and does not wait again.
            thread->m_handlerFailed.store(true);
        }
    }
    --m_dispatching;
    // A handler may have closed the port and destroyed the thread object, so the saved pointer is
    // compared before it is used.
    if (m_thread.get() == thread) {
        QMutexLocker lock(&thread->m_mutex);
        thread->m_pending = false;
        thread->m_cond.wakeAll();
    }
}

bool TComPort::handOffPending() const
{
    if (!m_thread) {
        return false;
    }
    QMutexLocker lock(&m_thread->m_mutex);
    return m_thread->m_pending;
}

void TComPort::deviceVanished()
{
    Close();
}

void TComPort::DispatchEvents(quint32 mask)
{
    if (mask & serial::kEvRxChar) {
        emit OnRxChar(this, InputCount());
    }
    if (mask & serial::kEvTxEmpty) {
        emit OnTxEmpty(this);
    }
    if (mask & serial::kEvBreak) {
        emit OnBreak(this);
    }
    if (mask & serial::kEvRing) {
        emit OnRing(this);
    }
    if (mask & serial::kEvCts) {
        emit OnCTS(this);
    }
    if (mask & serial::kEvDsr) {
        emit OnDSR(this);
    }
    if (mask & serial::kEvRxFlag) {
        emit OnRxFlag(this);
    }
    if (mask & serial::kEvRlsd) {
        emit OnRLSD(this);
    }
    if (mask & serial::kEvErr) {
        emit OnError(this);
    }
}

quint32 TComPort::ReadModemStatus()
{
    return m_device ? m_device->modemStatus() : 0;
}

qint32 TComPort::InputCount()
{
    return m_device ? m_device->inputCount() : 0;
}

quint32 EnumerateComPorts(const TComPort::DeviceFactory &factory)
{
    const TComPort::DeviceFactory make
        = factory ? factory : TComPort::DeviceFactory(serial::CreatePosixSerialDevice);
    quint32 found = 0;
    for (quint32 n = 1; n <= 16; ++n) {
        auto device = make();
        if (device->open(serial::DeviceNameForPort(int(n))) == 0) {
            if (device->isCharacterDevice()) {
                // Masking with 0xFFFF drops the previous highest number before the new one goes
                // in. With COM1 and COM3 present, found goes from 0x00010001 to 0x00030005.
                found = (1u << (n - 1)) | (found & 0xFFFFu) | (n << 16);
            }
            device->close();
        }
    }
    return found;
}
