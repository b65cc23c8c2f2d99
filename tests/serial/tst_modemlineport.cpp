/*
 * Tests ModemLinePort and the layers beneath it: the simulated device, the POSIX device and the
 * interrupter that ends a blocked call. In the simulated tests a line change ends a wait on the
 * port's event thread, which posts a report that the event loop turns into signals; SimPort logs
 * those in order. Because of that crossing, tests wait with QTRY macros, except where they need
 * the loop to stand still. The POSIX tests use a pseudo-terminal, whose slave descriptor shows
 * what the device did to the terminal.
 */
#include "serial/modemlineport.h"
#include "serial/simulatedserialdevice.h"
#include "serial/waitinterrupter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A port on a simulated device that the test keeps a handle to.
struct SimPort
{
    // Borrowed: the port receives the device as a unique_ptr. Null until the port calls the
    // factory, so tests touch it after open().
    serial::SimulatedSerialDevice *device = nullptr;
    // Given to the device before the port's first wait.
    std::function<void()> beforeSnapshot;
    // Before the port: its destructor still reports closed() into the log.
    QStringList log;
    // The factory reads beforeSnapshot when the port calls it, so a test has to set the hook
    // before open().
    ModemLinePort port { nullptr, [this] {
                            auto d = std::make_unique<serial::SimulatedSerialDevice>();
                            device = d.get();
                            d->setBeforeSnapshot(beforeSnapshot);
                            return d;
                        } };

    SimPort()
    {
        // Deduction needs one pair type for the whole list, so a signal added here must have the
        // same signature as the others.
        for (auto [signal, name] : { std::pair { &ModemLinePort::ctsChanged, "CTS" },
                 std::pair { &ModemLinePort::dsrChanged, "DSR" },
                 std::pair { &ModemLinePort::opened, "Open" },
                 std::pair { &ModemLinePort::closed, "Close" } }) {
            QObject::connect(&port, signal, &port, [this, name = QString::fromLatin1(name)] {
                // The status is read when the signal is handled, in hex: 10 is CTS, 20 is DSR, 30
                // is both. "CTS:20" therefore means that CTS changed and DSR alone is on now.
                log << (name == "CTS" || name == "DSR"
                        ? QStringLiteral("%1:%2").arg(name).arg(port.modemStatus(), 0, 16)
                        : name);
            });
        }
    }
};

} // namespace

class TestModemLinePort : public QObject
{
    Q_OBJECT

private slots:
    void constructorDefaults()
    {
        ModemLinePort port;
        QCOMPARE(port.baudRate(), ModemLinePort::br9600);
        // Kept apart from baudRate(): this rate applies once brUser is selected.
        QCOMPARE(port.baudRateUser(), 28800);
        QCOMPARE(int(port.port()), 1);
        QCOMPARE(port.flowControl(), ModemLinePort::fcNone);
        QCOMPARE(int(port.dataBits()), 8);
        QCOMPARE(port.events(), ModemLinePort::kAllEvents);
        QVERIFY(port.isDtrEnabled());
        QCOMPARE(port.writeBufferSize(), 2048);
        QVERIFY(!port.isConnected());
        // eventFlag() gives the port's own bits; deviceEventMask() translates a set of them into
        // the mask the device works with.
        QCOMPARE(ModemLinePort::deviceEventMask(ModemLinePort::eventFlag(ModemLinePort::evCTS)
                     | ModemLinePort::eventFlag(ModemLinePort::evDSR)),
            0x0018u);
    }

    void dataBitsClamp_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("stored");
        // Values outside 5 to 8 are pulled to the nearest end instead of being refused: 9 becomes
        // 8 and 3 becomes 5.
        QTest::newRow("nine") << 9 << 8;
        QTest::newRow("three") << 3 << 5;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("seven") << 7 << 7;
    }
    void dataBitsClamp()
    {
        QFETCH(int, set);
        QFETCH(int, stored);
        ModemLinePort port;
        port.setDataBits(set);
        QCOMPARE(int(port.dataBits()), stored);
    }

    // What the POSIX back-end applies to the terminal for the port's properties. A
    // pseudo-terminal has no modem lines, so only raising them fails; it keeps the settings
    // except the character size, parity enable and receiver enable, which it forces.
    void posixAppliesTheLineSettings_data()
    {
        // Enums travel as int, which needs no meta-type declaration, and are cast back when set on
        // the port.
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        // Names just the bits expected beyond CLOCAL and HUPCL, which the test adds for every row.
        QTest::addColumn<uint>("cflagSet");
        QTest::addColumn<uint>("iflagSet");
        // fcRtsCts must not turn on CRTSCTS: RTS is held on as a control line, so the kernel does
        // no handshake of its own.
        QTest::newRow("barriers: 5N1, RTS by control, no handshake")
            << int(ModemLinePort::fcRtsCts) << 5 << int(ModemLinePort::prNone)
            << int(ModemLinePort::sbOneStopBit) << 0u << 0u;
        // Even parity shows as the absence of PARODD, since the parity enable bit cannot be
        // checked here. IXANY stays off too.
        QTest::newRow("software flow control, 8E2")
            << int(ModemLinePort::fcXonXoff) << 8 << int(ModemLinePort::prEven)
            << int(ModemLinePort::sbTwoStopBits) << uint(CSTOPB) << uint(IXON | IXOFF);
        // Mark parity is PARODD together with CMSPAR. termios knows one or two stop bits, so 1.5
        // is rounded up to CSTOPB.
        QTest::newRow("no flow control, 7 mark, 1.5 stop bits as two")
            << int(ModemLinePort::fcNone) << 7 << int(ModemLinePort::prMark)
            << int(ModemLinePort::sbOne5StopBits) << uint(PARODD | CMSPAR | CSTOPB) << 0u;
    }
    void posixAppliesTheLineSettings()
    {
        QFETCH(int, flow);
        QFETCH(int, dataBits);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(uint, cflagSet);
        QFETCH(uint, iflagSet);
        ModemLinePort port;
        port.setFlowControl(ModemLinePort::FlowControl(flow));
        port.setDataBits(dataBits);
        port.setParity(ModemLinePort::Parity(parity));
        port.setStopBits(ModemLinePort::StopBits(stopBits));
        int master = -1;
        int slave = -1;
        char name[256] = {};
        QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
        auto device = serial::CreatePosixSerialDevice();
        QCOMPARE(device->open(name), 0);
        // ENOTTY comes from raising the modem lines. The checks below still find the terminal
        // settings in place, so the device must apply those before it touches the lines.
        QCOMPARE(device->setLineSettings(port.lineSettings()), ENOTTY);
        termios tio {};
        // Both descriptors refer to the same terminal, so the slave shows what the device has set.
        QCOMPARE(tcgetattr(slave, &tio), 0);
        // Leaves out the bits a pseudo-terminal forces. CRTSCTS is in the mask although no row
        // expects it, so that turning it on fails the test.
        const uint cflagBits = PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | HUPCL;
        QCOMPARE(uint(tio.c_cflag & cflagBits), cflagSet | CLOCAL | HUPCL);
        QCOMPARE(uint(tio.c_iflag & (IXON | IXOFF | IXANY)), iflagSet);
        // The rate was not set above, so this is the port's default of 9600.
        QCOMPARE(cfgetospeed(&tio), speed_t(B9600));
        QCOMPARE(int(tio.c_cc[VMIN]), 0);
        device->close();
        ::close(slave);
        ::close(master);
    }

    void lineSettingsReachTheDevice()
    {
        SimPort sim;
        // brUser makes the port send baudRateUser() instead of one of the fixed rates.
        sim.port.setBaudRate(ModemLinePort::brUser);
        sim.port.setBaudRateUser(28800);
        sim.port.setFlowControl(ModemLinePort::fcRtsCts);
        sim.port.setDataBits(5);
        sim.port.setPort(12);
        sim.port.open();
        QCOMPARE(sim.device->lastSettings().baudRate, 28800);
        QCOMPARE(sim.device->lastSettings().dataBits, 5);
        QVERIFY(sim.device->lastSettings().dtrOn);
        // With fcRtsCts the port asks for RTS to be on, the counterpart of the missing CRTSCTS in
        // the POSIX test.
        QVERIFY(sim.device->lastSettings().rtsOn);
        // Port 12 is the last of the USB range: ports 5 to 12 map to ttyUSB0 to ttyUSB7.
        QCOMPARE(QString::fromStdString(sim.device->openedName()), QStringLiteral("/dev/ttyUSB7"));
        // Properties changed while open wait for the next open().
        sim.port.setBaudRate(ModemLinePort::br110);
        QCOMPARE(sim.device->lastSettings().baudRate, 28800);
        sim.port.close();
    }

    void openAndCloseOrder()
    {
        SimPort sim;
        // Closing a port that is not open does nothing and signals nothing.
        sim.port.close();
        QCOMPARE(sim.log, QStringList());
        sim.port.open();
        QVERIFY(sim.port.isConnected());
        // Opening an open port closes it first, which gives the "Close", "Open" pair in the middle
        // of the log; the second close() below adds nothing.
        sim.port.open();
        sim.port.close();
        sim.port.close();
        QCOMPARE(sim.log, QStringList({ "Open", "Close", "Open", "Close" }));
        QVERIFY(!sim.port.isConnected());
    }

    void bothLinesInOneReport()
    {
        SimPort sim;
        sim.port.setEvents(ModemLinePort::eventFlag(ModemLinePort::evCTS)
            | ModemLinePort::eventFlag(ModemLinePort::evDSR));
        sim.port.open();
        // Both lines change in one step. The single report raises CTS before DSR, and both
        // handlers already see the final status 30.
        sim.device->setLines(true, true);
        QTRY_COMPARE(sim.log.size(), 3);
        QCOMPARE(sim.log, QStringList({ "Open", "CTS:30", "DSR:30" }));
        sim.device->setLines(false, true);
        QTRY_COMPARE(sim.log.size(), 4);
        // Only CTS fell, so one signal follows, with DSR's 20 left in the status.
        QCOMPARE(sim.log.last(), QStringLiteral("CTS:20"));
        sim.port.close();
    }

    void reportInFlightIsDispatchedBeforeClose()
    {
        SimPort sim;
        sim.port.open();
        sim.device->setLines(true, false);
        // The event thread posts its report; the event loop does not run meanwhile.
        for (int i = 0; i < 5000 && !sim.port.handOffPending(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QVERIFY(sim.port.handOffPending());
        // close() has to deliver the waiting report itself, so the log shows CTS before Close.
        sim.port.close();
        QCOMPARE(sim.log, QStringList({ "Open", "CTS:10", "Close" }));
    }

    void closeFromAHandler()
    {
        SimPort sim;
        // Here close() is entered from within the delivery of a report, so it must not wait for
        // that delivery to end. SimPort's logger was connected earlier and runs first, which keeps
        // "Close" the last entry.
        QObject::connect(
            &sim.port, &ModemLinePort::ctsChanged, &sim.port, [&sim] { sim.port.close(); });
        sim.port.open();
        sim.device->setLines(true, false);
        QTRY_VERIFY(!sim.port.isConnected());
        QCOMPARE(sim.log.last(), QStringLiteral("Close"));
    }

    void failuresRaise()
    {
        SimPort sim;
        serial::SimulatedSerialDevice *made = nullptr;
        ModemLinePort failing(nullptr, [&made] {
            auto d = std::make_unique<serial::SimulatedSerialDevice>();
            // The device's error number reappears in the exception text.
            d->failOpenWith(5);
            made = d.get();
            return d;
        });
        QSignalSpy opened(&failing, &ModemLinePort::opened);
        try {
            failing.open();
            QFAIL("no exception");
        } catch (const PortOpenError &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unable to open com port: 5"));
        }
        // A failed open leaves the port unconnected and emits no opened().
        QVERIFY(!failing.isConnected());
        QCOMPARE(opened.count(), 0);

        ModemLinePort refusing(nullptr, [] {
            auto d = std::make_unique<serial::SimulatedSerialDevice>();
            // The device opens, then refuses its settings; the port has to undo the open, as
            // isConnected() shows below.
            d->failSettingsWith(22);
            return d;
        });
        QVERIFY_THROWS_EXCEPTION(PortSettingsError, refusing.open());
        try {
            // Opening again after a failure tries afresh and raises the same error; this round
            // checks the text.
            refusing.open();
        } catch (const PortSettingsError &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unable to set com state: 22"));
        }
        QVERIFY(!refusing.isConnected());
    }

    void vanishedDeviceCloses()
    {
        SimPort sim;
        sim.port.open();
        // Nobody calls close(): the port notices the loss on its own and signals closed() once.
        sim.device->unplug();
        QTRY_VERIFY(!sim.port.isConnected());
        QCOMPARE(sim.log, QStringList({ "Open", "Close" }));
    }

    void quietLinesWakeNothing()
    {
        SimPort sim;
        sim.port.open();
        QTRY_COMPARE(sim.device->waitsStarted(), 1);
        // The event loop runs for 300 ms without a second wait starting, so the event thread
        // sleeps in one wait instead of polling.
        QTest::qWait(300);
        QCOMPARE(sim.device->waitsStarted(), 1);
        sim.device->setLines(false, true);
        // The change ends the first wait, and the thread goes back into a second one.
        QTRY_COMPARE(sim.device->waitsStarted(), 2);
        sim.port.close();
    }

    // A line change between the last look at the counters and the kernel's snapshot is reported
    // without waiting for another edge (which might undo it: a car that leaves again).
    void edgeBeforeTheKernelSnapshotIsReportedAtOnce_data()
    {
        // Selects which wait the change slips into: the first one, or the one that follows a
        // delivered CTS report.
        QTest::addColumn<bool>("handOffFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first wait after the open") << false << QStringList({ "Open", "DSR:20" });
        // DSR reads 30 because CTS is still on from the first report.
        QTest::newRow("wait after a hand-off")
            << true << QStringList({ "Open", "CTS:10", "DSR:30" });
    }
    void edgeBeforeTheKernelSnapshotIsReportedAtOnce()
    {
        QFETCH(bool, handOffFirst);
        QFETCH(QStringList, expected);
        SimPort sim;
        // Atomic because the ctsChanged handler and the device's hook run on different threads.
        std::atomic<bool> handedOff { false };
        std::atomic<bool> injected { false };
        QObject::connect(
            &sim.port, &ModemLinePort::ctsChanged, &sim.port, [&handedOff] { handedOff = true; });
        sim.beforeSnapshot = [&, handOffFirst] {
            // exchange() lets the change happen once, though the hook runs before later snapshots
            // too. With handOffFirst, waits before the CTS report pass through untouched.
            if ((!handOffFirst || handedOff) && !injected.exchange(true)) {
                sim.device->setLine(serial::kDsrOn, true);
            }
        };
        sim.port.setEvents(ModemLinePort::eventFlag(ModemLinePort::evCTS)
            | ModemLinePort::eventFlag(ModemLinePort::evDSR));
        sim.port.open();
        if (handOffFirst) {
            // Ends the first wait with a CTS change; the hook then adds DSR in the wait after it.
            sim.device->setLines(true, false);
        }
        // Nothing moves the lines again, so a change missed by the snapshot would leave the log
        // short until this times out.
        QTRY_COMPARE(sim.log, expected);
        sim.port.close();
    }

    void enumeration()
    {
        // Ports 1 and 3 present: upper half 3, lower half 5.
        auto present = [](std::initializer_list<int> ports) {
            // Copying an initializer_list does not copy its elements, so the factory must be used
            // within the same full expression as present(), as in the calls below.
            return [ports] {
                struct Probe final : serial::SimulatedSerialDevice
                {
                    std::vector<int> ports;
                    int open(const std::string &name) override
                    {
                        // Opens just the names of the listed ports; the non-zero return for the
                        // others makes the enumeration leave them out.
                        for (int p : ports) {
                            if (name == serial::DeviceNameForPort(p)) {
                                return SimulatedSerialDevice::open(name);
                            }
                        }
                        return 2;
                    }
                };
                auto d = std::make_unique<Probe>();
                // The device gets a vector, which holds its own copy of the numbers.
                d->ports = ports;
                return std::unique_ptr<serial::SerialDevice>(std::move(d));
            };
        };
        QCOMPARE(enumerateComPorts(present({})), 0u);
        // Port p sets bit p - 1, so 1 and 3 give 1 + 4 = 5; the upper half is the highest port
        // found, not the count.
        QCOMPARE(enumerateComPorts(present({ 1, 3 })), (3u << 16) | 5u);
        // The highest port, 16, uses bit 15, the top of the lower half.
        QCOMPARE(enumerateComPorts(present({ 16 })), (16u << 16) | 0x8000u);
    }

    void deviceNames()
    {
        // Three ranges, each counted from 0: 1 to 4 are ttyS, 5 to 12 ttyUSB, 13 to 16 ttyACM.
        // Numbers outside 1 to 16 give an empty name.
        QCOMPARE(serial::DeviceNameForPort(1), std::string("/dev/ttyS0"));
        QCOMPARE(serial::DeviceNameForPort(4), std::string("/dev/ttyS3"));
        QCOMPARE(serial::DeviceNameForPort(5), std::string("/dev/ttyUSB0"));
        QCOMPARE(serial::DeviceNameForPort(13), std::string("/dev/ttyACM0"));
        QCOMPARE(serial::DeviceNameForPort(0), std::string());
        QCOMPARE(serial::DeviceNameForPort(17), std::string());
    }

    // The POSIX back-end on what this machine offers.
    void posixMissingDevice()
    {
        ModemLinePort port;
        port.setPort(16);
        // Port 16 is /dev/ttyACM3; where that exists, the open could succeed and the test would
        // say nothing.
        if (access("/dev/ttyACM3", F_OK) == 0) {
            QSKIP("/dev/ttyACM3 exists here");
        }
        try {
            port.open();
            QFAIL("no exception");
        } catch (const PortOpenError &e) {
            // 2 is ENOENT, the errno for a path that does not exist.
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unable to open com port: 2"));
        }
    }

    void posixPseudoTerminal()
    {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
        auto first = serial::CreatePosixSerialDevice();
        auto second = serial::CreatePosixSerialDevice();
        QCOMPARE(first->open(name), 0);
        QVERIFY(first->isCharacterDevice());
        // Held exclusively: another open is refused.
        QVERIFY(second->open(name) != 0);
        // A pseudo-terminal has no modem lines: the line settings cannot raise DTR and RTS.
        serial::LineSettings settings;
        settings.rtsOn = true;
        QCOMPARE(first->setLineSettings(settings), ENOTTY);
        first->close();
        // Closing the first device gives up its exclusive hold, so the same name opens again.
        QCOMPARE(second->open(name), 0);
        second->close();
        ::close(slave);
        ::close(master);
    }

    // The exclusive flag belongs to the port: closing clears it only where opening set it.
    void exclusiveFlagIsClearedOnlyWhenOurs_data()
    {
        QTest::addColumn<bool>("setBySomeoneElse");
        QTest::newRow("free port") << false;
        QTest::newRow("flag set by another program") << true;
    }
    void exclusiveFlagIsClearedOnlyWhenOurs()
    {
        QFETCH(bool, setBySomeoneElse);
        int master = -1;
        int slave = -1;
        char name[256] = {};
        QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // Reads the terminal's exclusive flag through the slave. A failing ioctl gives -1, which
        // matches neither expected value.
        auto exclusive = [slave] {
            int on = -1;
            return ioctl(slave, TIOCGEXCL, &on) == 0 ? on : -1;
        };
        if (setBySomeoneElse) {
            // Plays the other program: the flag is set before the device opens the terminal.
            QCOMPARE(ioctl(slave, TIOCEXCL), 0);
        }
        auto device = serial::CreatePosixSerialDevice();
        const int opened = device->open(name);
        // Without the right to override the flag, another program's flag refuses the open.
        QVERIFY(opened == 0 || (setBySomeoneElse && opened == EBUSY));
        if (opened == 0) {
            QCOMPARE(exclusive(), 1);
            // The slave stays open, so the terminal outlives this close and a flag that goes away
            // was cleared by the device.
            device->close();
        }
        // Holds for a refused open as well: the other program's flag must still be set.
        QCOMPARE(exclusive(), setBySomeoneElse ? 1 : 0);
        ::close(slave);
        ::close(master);
    }

    void blockedCallIsCancelled()
    {
        int fds[2];
        // Nothing is written to the pipe, so read() blocks until it is interrupted.
        QCOMPARE(pipe(fds), 0);
        serial::WaitInterrupter interrupter;
        std::atomic<int> result { 0 };
        std::thread waiter([&] {
            // enter() and leave() run on the waiting thread and bracket the stretch in which
            // cancel() may interrupt it.
            interrupter.enter();
            char c;
            while (!interrupter.cancelled()) {
                // An interrupted read() fails with EINTR; the loop then looks at cancelled()
                // again, so an unrelated signal does not end the wait.
                if (read(fds[0], &c, 1) < 0 && errno == EINTR) {
                    continue;
                }
            }
            interrupter.leave();
            result.store(1);
        });
        // Gives the waiter time to get into read(), so that cancel() meets a call that is really
        // blocked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QElapsedTimer timer;
        timer.start();
        interrupter.cancel();
        // Returns once the waiter has left its loop; if cancel() had no effect, the test would
        // hang here.
        waiter.join();
        // How fast is measured by hand (bench/); here it matters that the blocked call ends.
        qInfo("blocked read cancelled after %lld ms", timer.elapsed());
        QCOMPARE(result.load(), 1);
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

// Without a GUI, but with a QCoreApplication, whose event loop delivers the port's reports.
QTEST_GUILESS_MAIN(TestModemLinePort)
#include "tst_modemlineport.moc"
