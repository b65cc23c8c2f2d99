#include "commands/protocolcommands.h"
#include "commands/protocolloader.h"
#include "core/fakes.h"
#include "history/sqlitecarhistory.h"
#include "protocol/protocoltable.h"
#include "serial/simulatedserialdevice.h"
#include "station/lanestation.h"

#include <QDate>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// One lane as the program runs it, without a window: the barriers on a simulated port, the
// history in a folder, the start's protocol restored through a loader as at every start.
struct Station
{
    Station(const QTemporaryDir &dir, FakeTicks *clock)
        : ticks(clock)
        , station(ticks, ticks->now(), dir.filePath(QStringLiteral("history.sqlite")),
              [this] {
                  auto d = std::make_unique<serial::SimulatedSerialDevice>();
                  device = d.get();
                  return std::unique_ptr<serial::SerialDevice>(std::move(d));
              })
        , loader(station.lane())
        , barrierReports(&station, &LaneStation::barrierStatusChanged)
    {
        station.openPort();
        station.table()->setUpHeader();
        station.openHistory();
        // No backup beside it: a first start finds nothing.
        station.restoreInBackground(loader,
            ProtocolCommands::loadInBackground(*station.lane(),
                dir.filePath(QStringLiteral("backup.txt")), {}, station.loadStaging()));
        loader.waitForFinished();
    }

    // Steps: S/s the start barrier (DSR) interrupted/free, W/w the stop barrier at the window
    // (CTS) interrupted/free, S~/W~ ten interruptions that end as they begin, a number the
    // seconds that pass. Each line change is handled before the clock moves on.
    void drive(const QString &steps)
    {
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool isNumber = false;
            const int seconds = step.toInt(&isNumber);
            if (isNumber) {
                ticks->advance(seconds * 1000);
                station.releaseHeldBarriers();
                continue;
            }
            const QChar line = step.front();
            const uint32_t bit = line.toUpper() == QLatin1Char('S') ? BarrierDecoder::kDsrOn
                                                                    : BarrierDecoder::kCtsOn;
            const auto setLine = [&](bool on) {
                const int reportsBefore = int(barrierReports.count());
                device->setLine(bit, on);
                QTRY_COMPARE(int(barrierReports.count()), reportsBefore + 1);
            };
            if (step.endsWith(QLatin1Char('~'))) {
                for (int i = 0; i < 10; ++i) {
                    setLine(true);
                    setLine(false);
                }
            } else {
                setLine(line.isUpper());
            }
        }
    }

    // Number, Zeit 1, Zeit 2 and Gesamtzeit of each row; the clock times are today's.
    QStringList timedRows() const
    {
        QStringList rows;
        const ProtocolTable &t = *station.table();
        for (int r = 1; r < t.rowCountWithHeader(); ++r) {
            rows << QStringList { t.cell(ProtocolTable::ColNumber, r),
                t.cell(ProtocolTable::ColTime1, r), t.cell(ProtocolTable::ColTime2, r),
                t.cell(ProtocolTable::ColTotal, r) }
                        .join(QLatin1Char('|'));
        }
        return rows;
    }

    QStringList allRows() const
    {
        QStringList rows;
        const ProtocolTable &t = *station.table();
        for (int r = 1; r < t.rowCountWithHeader(); ++r) {
            const ProtocolTable::Row cells = t.row(r);
            rows << QStringList(cells.begin(), cells.end()).join(QLatin1Char('|'));
        }
        return rows;
    }

    // The totals the history holds of today's finished cars, in milliseconds.
    QList<qint64> storedTotals() const
    {
        QList<qint64> totals;
        const QDate today = QDate::currentDate();
        for (const CarRecord &car : station.history()->carsBetween(today, today)) {
            if (car.finished()) {
                totals << car.totalMs;
            }
        }
        std::sort(totals.begin(), totals.end());
        return totals;
    }

    FakeTicks *ticks;
    serial::SimulatedSerialDevice *device = nullptr;
    LaneStation station;
    ProtocolLoader loader;
    QSignalSpy barrierReports;
};

} // namespace

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    void barriersFillTheProtocolAndTheHistory_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<qint64>>("storedTotals");
        QTest::addColumn<int>("carsInLane");
        // The barrier guard: 8 s at the order point, 4 s at the window.
        QTest::addColumn<bool>("guarded");

        QTest::newRow("one car served") << "S 10 s 20 W 30 w" << QStringList { "1|0:30|0:30|1:00" }
                                        << QList<qint64> { 60000 } << 0 << false;
        QTest::newRow("second car orders while the first is at the window")
            << "S 5 s 10 W 20 S 4 s 26 w 3 W 17 w"
            << QStringList { "1|0:15|0:50|1:05", "2|0:33|0:17|0:50" }
            << QList<qint64> { 50000, 65000 } << 0 << false;
        QTest::newRow("a car still at the window")
            << "S 10 s 20 W 30 w 5 S 5 s 10 W" << QStringList { "1|0:30|0:30|1:00", "2|0:15||" }
            << QList<qint64> { 60000 } << 1 << false;
        QTest::newRow("a car that only ordered")
            << "S 10 s" << QStringList { "1|||" } << QList<qint64> {} << 1 << false;
        QTest::newRow("flickering barriers, guarded")
            << "S~ S 10 s S~ 20 W~ W 30 w W~" << QStringList { "1|0:30|0:30|1:00" }
            << QList<qint64> { 60000 } << 0 << true;
    }

    // Barrier edges on the port run through the decoder into the lane and its protocol, and
    // every event is in the history; a station started again on the same folder restores the
    // protocol as it stood, with the lane empty.
    void barriersFillTheProtocolAndTheHistory()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, rows);
        QFETCH(QList<qint64>, storedTotals);
        QFETCH(int, carsInLane);
        QFETCH(bool, guarded);

        QTemporaryDir dir;
        FakeTicks ticks(10000);
        QStringList before;
        {
            Station run(dir, &ticks);
            QVERIFY(run.station.comPort()->isConnected());
            if (guarded) {
                run.station.setBarrierGuard({ 8000, 4000 });
            }
            run.drive(steps);
            QCOMPARE(run.timedRows(), rows);
            QCOMPARE(run.station.lane()->carsInLane(), carsInLane);
            QCOMPARE(run.storedTotals(), storedTotals);
            before = run.allRows();
        }
        Station again(dir, &ticks);
        QCOMPARE(again.allRows(), before);
        QCOMPARE(again.timedRows(), rows);
        QCOMPARE(again.station.lane()->carsInLane(), 0);
        QCOMPARE(again.storedTotals(), storedTotals);
        QVERIFY(again.station.historyRecorder()->currentProtocol().id > 0);
    }

    void portReportsWhoDrivesTheLane_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<bool>("warned");

        QTest::newRow("closed by the user") << true << false;
        QTest::newRow("adapter pulled") << false << true;
    }

    // The port's state as plain values: open with its name, closed by the user without a word,
    // gone on its own with a warning; the simulation drives the lane again either way.
    void portReportsWhoDrivesTheLane()
    {
        QFETCH(bool, byUser);
        QFETCH(bool, warned);

        QTemporaryDir dir;
        FakeTicks ticks(10000);
        Station run(dir, &ticks);
        QSignalSpy open(&run.station, &LaneStation::portOpenChanged);
        QVERIFY(!run.barrierReports.isEmpty());
        QCOMPARE(run.barrierReports.constFirst().at(0).toString(), QStringLiteral("COM2 (ttyS1)"));
        QCOMPARE(run.barrierReports.constFirst().at(1).toString(), QString());

        if (byUser) {
            run.station.switchToSimulation();
        } else {
            run.device->unplug();
        }
        QTRY_COMPARE(open.count(), 1);
        QCOMPARE(open.constFirst().at(0).toBool(), false);
        QVERIFY(!run.station.comPort()->isConnected());
        const QList<QVariant> status = run.barrierReports.constLast();
        QCOMPARE(status.at(0).toString(), QStringLiteral("Simulation"));
        QCOMPARE(!status.at(1).toString().isEmpty(), warned);
        QCOMPARE(run.station.comPort()->port(), byUser ? 0 : 2);

        // The simulation's buttons act on the same lane.
        run.station.trigger(LaneEvent::Order);
        QCOMPARE(run.station.lane()->carsInLane(), 1);
    }

    void portWarningAgreesWithTheLeds_data()
    {
        QTest::addColumn<int>("openError");
        QTest::addColumn<bool>("cts");
        QTest::addColumn<bool>("dsr");
        QTest::addColumn<bool>("sayWhy");
        QTest::addColumn<QString>("warning");
        // A port without barriers whose lines read on: no lane event, dark LEDs, and a warning
        // that says no car is counted and how to get back.
        QTest::newRow("both lines on, never changing")
            << 0 << true << true << true
            << "An COM2 (ttyS1) geben Start- und Stopp-Lichtschranke seit dem Öffnen";
        QTest::newRow("both lines off, never changing")
            << 0 << false << false << true
            << "An COM2 (ttyS1) hat sich seit 5 Minuten keine Lichtschranke gemeldet";
        QTest::newRow("stored port missing")
            << 2 << false << false << true << "COM2 ist nicht vorhanden";
        QTest::newRow("default port missing at a first start")
            << 2 << false << false << false << "";
    }
    void portWarningAgreesWithTheLeds()
    {
        QFETCH(int, openError);
        QFETCH(bool, cts);
        QFETCH(bool, dsr);
        QFETCH(bool, sayWhy);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        FakeTicks ticks(10000);
        LaneStation station(
            &ticks, ticks.now(), dir.filePath(QStringLiteral("history.sqlite")), [=] {
                auto d = std::make_unique<serial::SimulatedSerialDevice>();
                d->setLines(cts, dsr);
                d->failOpenWith(openError);
                return std::unique_ptr<serial::SerialDevice>(std::move(d));
            });
        QSignalSpy reports(&station, &LaneStation::barrierStatusChanged);
        station.openPort(sayWhy);
        QCOMPARE(station.comPort()->isConnected(), openError == 0);
        ticks.advance(300000);
        station.checkBarriers();
        const QString said = reports.constLast().at(1).toString();
        QCOMPARE(said.left(warning.size()), warning);
        QCOMPARE(said.isEmpty(), warning.isEmpty());
        QCOMPARE(station.lane()->startLedOn(), false);
        QCOMPARE(station.lane()->finishLedOn(), false);
        if (!said.isEmpty()) {
            QVERIFY2(!said.contains(QStringLiteral("unterbrochen")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("(F2)")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("\"Keine\"")), qPrintable(said));
        }
        // Choosing the simulation answers the warning.
        station.switchToSimulation();
        QCOMPARE(reports.constLast().at(1).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
