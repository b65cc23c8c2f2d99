/*
 * Runs a serial port whose line events are collected on a background thread and delivered as
 * signals on the port's own thread. After open has applied the settings, the background thread
 * waits on the device, stores each event mask and blocks until serveHandOff has dispatched it. The
 * posted call normally does that; close does it directly when a report arrives while it is waiting
 * for the thread to finish. The mutex and condition in the thread object guard this exchange,
 * while the device and thread pointers are changed only by open and close.
 */
#include "modemlineport.h"

#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The event thread: sleeps in the device's wait and hands each report to the main thread,
// staying blocked until the main thread has dispatched it.
class ModemEventThread : public QThread
{
public:
    // Both pointers are borrowed. The port owns the device and joins this thread before releasing
    // it.
    ModemEventThread(ModemLinePort *port, serial::SerialDevice *device)
        : m_port(port)
        , m_device(device)
    {
    }

    // The flag goes up before the wait is cancelled, so run sees it as soon as the wait returns.
    // The lock makes the wake-up reliable: run tests m_stop and falls into its back-off sleep
    // under the same mutex, so the notification cannot slip in between.
    void stop()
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
    // Written before m_pending becomes true and meaningful only while it stays true.
    quint32 m_eventMask = 0;
    std::atomic<bool> m_handlerFailed { false };

protected:
    void run() override
    {
        int failures = 0;
        bool gone = false;
        while (!m_stop.load() && !m_handlerFailed.load()) {
            quint32 events = 0;
            const serial::WaitResult result = m_device->wait(&events);
            // Checked again after the wait, so events returned once a stop was requested are
            // dropped instead of handed off.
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
                    // The delay doubles from 10 ms with the count of failures in a row: 10, 20, 40
                    // and so on to 640, then 1000, since 10 << 7 is 1280. A successful wait resets
                    // the count.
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
            // Closing joins this thread, so it has to run on the port's thread and not here.
            QMetaObject::invokeMethod(
                m_port, [port = m_port] { port->deviceVanished(); }, Qt::QueuedConnection);
        }
    }

private:
    void handOff(quint32 events)
    {
        QMutexLocker lock(&m_mutex);
        m_eventMask = events;
        m_pending = true;
        m_cond.wakeAll();
        QMetaObject::invokeMethod(
            m_port, [port = m_port] { port->serveHandOff(); }, Qt::QueuedConnection);
        // The wait releases the mutex while asleep, which lets serveHandOff or close read the mask
        // and clear m_pending. The loop also absorbs wake-ups meant for others on the same
        // condition.
        while (m_pending) {
            m_cond.wait(&m_mutex);
        }
    }

    ModemLinePort *m_port;
    serial::SerialDevice *m_device;
    std::atomic<bool> m_stop { false };
};

ModemLinePort::ModemLinePort(QObject *owner, DeviceFactory factory)
    : QObject(owner)
    , m_factory(factory ? std::move(factory) : DeviceFactory(serial::CreatePosixSerialDevice))
{
}

// The thread uses this port and its device through plain pointers, so it must have ended before
// the members are destroyed.
ModemLinePort::~ModemLinePort()
{
    close();
}

void ModemLinePort::setDataBits(int bits)
{
    if (bits == m_dataBits) {
        return;
    }
    m_dataBits = quint8(bits > 8 ? 8 : (bits < 5 ? 5 : bits));
}

qint32 ModemLinePort::bitsPerSecond(BaudRate rate, qint32 user)
{
    static const qint32 rates[] = { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
        56000, 57600, 115200, 128000, 256000 };
    // brUser must be handled before the lookup because the table has no entry for it; the other
    // enumerators index the table directly.
    return rate == brUser ? user : rates[rate];
}

quint32 ModemLinePort::deviceEventMask(Events events)
{
    // Entries follow the numbering of Event from evRxChar to evRLSD; the value at index 5, for
    // instance, is kEvCts. Reordering either side alone would select the wrong events.
    static const quint32 platform[]
        = { serial::kEvRxChar, serial::kEvTxEmpty, serial::kEvRxFlag, serial::kEvRing,
              serial::kEvBreak, serial::kEvCts, serial::kEvDsr, serial::kEvErr, serial::kEvRlsd };
    quint32 mask = 0;
    for (int e = evRxChar; e <= evRLSD; ++e) {
        if (events & eventFlag(Event(e))) {
            mask |= platform[e];
        }
    }
    return mask;
}

serial::LineSettings ModemLinePort::lineSettings() const
{
    serial::LineSettings s;
    s.baudRate = bitsPerSecond(m_baudRate, m_baudRateUser);
    s.dataBits = m_dataBits;
    // Parity and stop bits are converted by number, so the enumerators here and in serial must
    // have matching values.
    s.parity = serial::Parity(m_parity);
    s.stopBits = serial::StopBits(m_stopBits);
    s.dtrOn = m_dtrEnabled;
    s.rtsOn = m_flowControl == fcRtsCts;
    s.xonXoff = m_flowControl == fcXonXoff;
    return s;
}

// Starts from a closed port and stops at the first step that reports an error. Members are
// assigned only after the last step that can return one, so a failed open leaves no thread running
// and m_connected false.
void ModemLinePort::open()
{
    close();
    auto device = m_factory();
    const std::string name = serial::DeviceNameForPort(m_port);
    if (const int error = device->open(name)) {
        throw PortOpenError("Unable to open com port: " + std::to_string(unsigned(error)));
    }
    int error = device->setLineSettings(lineSettings());
    if (!error) {
        error = device->setTimeouts();
    }
    if (!error) {
        error = device->setQueueSizes(m_readBufferSize, m_writeBufferSize);
    }
    if (error) {
        // Nothing holds the device once the open has failed.
        device->close();
        throw PortSettingsError("Unable to set com state: " + std::to_string(error));
    }
    device->resetCancel();
    device->selectEvents(deviceEventMask(m_events));
    m_device = std::move(device);
    m_thread = std::make_unique<ModemEventThread>(this, m_device.get());
    m_thread->start();
    m_connected = true;
    // Emitted last, so a handler can already query the lines or close the port again.
    emit opened(this);
}

void ModemLinePort::close()
{
    if (!m_connected) {
        return;
    }
    // Makes a nested close, called from a handler while this one is serving a report, return
    // immediately.
    m_connected = false;
    m_thread->stop();
    {
        QMutexLocker lock(&m_thread->m_mutex);
        // A positive m_dispatching means this call comes from within dispatchEvents. The thread is
        // then blocked in handOff and would never finish unless the report is marked as served
        // here.
        if (m_dispatching > 0 && m_thread->m_pending) {
            // Closed from a handler of the report being dispatched: that report is served.
            m_thread->m_pending = false;
            m_thread->m_cond.wakeAll();
        }
        // A report already in flight is dispatched before the port goes.
        while (!m_thread->m_finished) {
            if (m_thread->m_pending) {
                // serveHandOff takes the same mutex, and its handlers may call handOffPending, so
                // the lock must be released first.
                lock.unlock();
                serveHandOff();
                lock.relock();
                continue;
            }
            m_thread->m_cond.wait(&m_thread->m_mutex);
        }
    }
    m_thread->wait();
    m_thread.reset();
    m_device->purgeInput();
    m_device->close();
    // The device is released after the thread has been joined and before closed is emitted, so
    // handlers of that signal read 0 from modemStatus and inputCount.
    m_device.reset();
    emit closed(this);
}

void ModemLinePort::serveHandOff()
{
    if (!m_thread) {
        return;
    }
    quint32 mask = 0;
    {
        QMutexLocker lock(&m_thread->m_mutex);
        // A report reaches this method from the posted call and possibly from close too; whichever
        // comes second finds nothing pending.
        if (!m_thread->m_pending) {
            return;
        }
        mask = m_thread->m_eventMask;
    }
    ModemEventThread *thread = m_thread.get();
    ++m_dispatching;
    try {
        dispatchEvents(mask);
    } catch (...) {
        // A handler that throws ends the watching; the port stays open until closed.
        if (m_thread.get() == thread) {
            // Must precede clearing m_pending, which lets the thread return to its loop condition
            // and read this flag.
            thread->m_handlerFailed.store(true);
        }
    }
    --m_dispatching;
    // If a handler closed the port, the thread object is gone and close has already cleared
    // m_pending, so there is nothing to release.
    if (m_thread.get() == thread) {
        QMutexLocker lock(&thread->m_mutex);
        thread->m_pending = false;
        thread->m_cond.wakeAll();
    }
}

bool ModemLinePort::handOffPending() const
{
    if (!m_thread) {
        return false;
    }
    QMutexLocker lock(&m_thread->m_mutex);
    return m_thread->m_pending;
}

void ModemLinePort::deviceVanished()
{
    close();
}

// One mask can carry several events; each set bit emits its signal in this fixed order, whatever
// the numeric values of the bits.
void ModemLinePort::dispatchEvents(quint32 mask)
{
    if (mask & serial::kEvRxChar) {
        emit charsReceived(this, inputCount());
    }
    if (mask & serial::kEvTxEmpty) {
        emit transmitQueueEmpty(this);
    }
    if (mask & serial::kEvBreak) {
        emit breakReceived(this);
    }
    if (mask & serial::kEvRing) {
        emit ringDetected(this);
    }
    if (mask & serial::kEvCts) {
        emit ctsChanged(this);
    }
    if (mask & serial::kEvDsr) {
        emit dsrChanged(this);
    }
    if (mask & serial::kEvRxFlag) {
        emit flagCharReceived(this);
    }
    if (mask & serial::kEvRlsd) {
        emit carrierChanged(this);
    }
    if (mask & serial::kEvErr) {
        emit lineErrorOccurred(this);
    }
}

quint32 ModemLinePort::modemStatus()
{
    return m_device ? m_device->modemStatus() : 0;
}

qint32 ModemLinePort::inputCount()
{
    return m_device ? m_device->inputCount() : 0;
}

quint32 enumerateComPorts(const ModemLinePort::DeviceFactory &factory)
{
    const ModemLinePort::DeviceFactory make
        = factory ? factory : ModemLinePort::DeviceFactory(serial::CreatePosixSerialDevice);
    quint32 found = 0;
    for (quint32 n = 1; n <= 16; ++n) {
        auto device = make();
        if (device->open(serial::DeviceNameForPort(int(n))) == 0) {
            if (device->isCharacterDevice()) {
                // The old highest number is masked off first, since OR-ing would mix the two: 1
                // and 2 would give 3. With COM1 and COM2 present the result is 0x00020003; with
                // none it is 0.
                found = (1u << (n - 1)) | (found & 0xFFFFu) | (n << 16);
            }
            device->close();
        }
    }
    return found;
}
