// Latency from a line change to its handler on the main thread, over 10,000 changes, and the
// event thread's wake-ups while the lines are quiet. Prints figures; run by hand.

#include "serial/modemlineport.h"
#include "serial/simulatedserialdevice.h"
#include "serial/waitinterrupter.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Borrowed from the port, which receives the device from the factory; the pointer is usable
    // once the factory has run and while the port keeps the device.
    serial::SimulatedSerialDevice *device = nullptr;
    ModemLinePort port(nullptr, [&device] {
        auto d = std::make_unique<serial::SimulatedSerialDevice>();
        device = d.get();
        return d;
    });
    port.setEvents(ModemLinePort::eventFlag(ModemLinePort::evCTS)
        | ModemLinePort::eventFlag(ModemLinePort::evDSR));
    port.open();

    // Quiet lines: the thread must not turn its loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An event thread that truly sleeps starts no new wait in this second, so both printed counts
    // are equal.
    const int waitsBefore = device->waitsStarted();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf(
        "idle 1 s: %d wait(s) started before, %d after\n", waitsBefore, device->waitsStarted());

    constexpr int kChanges = 10000;
    std::vector<double> latencies;
    latencies.reserve(kChanges);
    // The start time crosses threads as a plain tick count, which fits an atomic.
    std::atomic<Clock::rep> changedAt { 0 };
    std::atomic<int> handled { 0 };
    // With the port as context the handler runs on the main thread. Raising `handled` last tells
    // the driver that the sample is stored.
    QObject::connect(&port, &ModemLinePort::dsrChanged, &port, [&] {
        latencies.push_back(std::chrono::duration<double, std::micro>(
            Clock::now().time_since_epoch() - Clock::duration(changedAt.load()))
                                .count());
        handled.fetch_add(1);
    });
    // One change is in flight at a time: the driver waits for the handler before the next, so
    // `changedAt` is not overwritten early. The second argument alternates, so successive calls
    // differ.
    std::thread driver([&] {
        for (int i = 0; i < kChanges; ++i) {
            const int target = i + 1;
            changedAt.store(Clock::now().time_since_epoch().count());
            device->setLines(false, i % 2 == 0);
            while (handled.load() < target) {
                std::this_thread::yield();
            }
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    // The event loop must run before the join: the driver waits for handlers that this thread
    // executes.
    app.exec();
    driver.join();
    port.close();

    std::sort(latencies.begin(), latencies.end());
    std::printf("latency over %zu changes: median %.1f us, p99 %.1f us, max %.1f us\n",
        latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100],
        latencies.back());

    // Cancelling a blocked system call, as close() does with the real device.
    int fds[2];
    // Nothing is written to the pipe, so the read blocks until it is interrupted.
    if (pipe(fds) == 0) {
        serial::WaitInterrupter interrupter;
        std::thread waiter([&] {
            interrupter.enter();
            char c;
            while (!interrupter.cancelled()) {
                (void)read(fds[0], &c, 1);
            }
            interrupter.leave();
        });
        // Gives the waiter time to get into read(); the measured time then covers the cancel and
        // the thread's exit.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto t0 = Clock::now();
        interrupter.cancel();
        waiter.join();
        std::printf("blocked call cancelled in %.3f ms\n",
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return 0;
}
