#include "commands/protocolcommands.h"
#include "commands/protocolloader.h"
#include "core/lanefixture.h"
#include "protocol/commandstates.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QDateTime>
#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Events = QList<LaneEvent>;
using namespace CarEvents;

// A lane whose loads wait at a gate until the test opens it: whatever the lane does between
// start() and open() happens while the protocol is read.
struct Lane : LaneFixture
{
    QAbstractItemModelTester tester { &table };
    ProtocolLoader loader { &model };
    QSemaphore gate;

    Lane() { clockStandsAt(noon()); }
    void run(const Events &events) { LaneFixture::run(events, 10000); }
    // Starts loading the file; the read waits for open().
    void startLoad(const QString &path, LoadResult *result = nullptr)
    {
        const ProtocolLoader::Work read = ProtocolCommands::loadInBackground(
            model, path, [result](LoadResult r) {
                if (result) {
                    *result = r;
                }
            });
        QVERIFY(loader.start([this, read] {
            gate.acquire();
            return read();
        }));
    }
    void open()
    {
        gate.release();
        QSignalSpy done(&loader, &ProtocolLoader::loadingChanged);
        QVERIFY(done.wait());
        QCOMPARE(done.takeFirst().at(0).toBool(), false);
    }
    // The data rows as "number start total", "-" for a blank cell; an empty protocol has none.
    QString rows() const
    {
        QStringList list;
        if (table.isEmptyProtocol()) {
            return QString();
        }
        for (int r = 1; r < table.rowCountWithHeader(); ++r) {
            QStringList cells;
            for (int c : { ProtocolTable::ColNumber, ProtocolTable::ColStart,
                     ProtocolTable::ColTotal }) {
                const QString text = table.cell(c, r);
                cells << (ProtocolTable::isBlank(text) ? QStringLiteral("-") : text.trimmed());
            }
            list << cells.join(' ');
        }
        return list.join(QStringLiteral(", "));
    }
};

// Two finished cars that ordered at 09:00:00, 1:05 each.
QString savedProtocol(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n"
                   "1\t09:00:00\t09:00:30\t09:01:05\t0:30\t0:35\t1:05\t\r\n"
                   "2\t09:00:00\t09:00:30\t09:01:05\t0:30\t0:35\t1:05\t\r\n");
    }
    return path;
}

} // namespace

class TestProtocolLoader : public QObject
{
    Q_OBJECT

private slots:
    // The cars that order while a protocol is read are neither lost nor overwritten: their rows
    // follow the rows read, numbered on from them, and the lane goes on timing them. Only a car
    // from before the load, whose row goes with the old protocol, ends the lane's tracking, as
    // a load always did.
    void carsDuringTheLoadFollowTheLoadedRows_data()
    {
        QTest::addColumn<Events>("before");
        QTest::addColumn<Events>("during");
        QTest::addColumn<QString>("adopted");
        QTest::addColumn<int>("carsInLane");
        QTest::addColumn<Events>("after");
        QTest::addColumn<QString>("finally");
        const QString loaded = QStringLiteral("1 09:00:00 1:05, 2 09:00:00 1:05");
        QTest::newRow("nothing during the load")
            << Events {} << Events {} << loaded << 0 << Events { O } << loaded + ", 3 12:00:00 -";
        QTest::newRow("a car ordered during the load is served after it")
            << Events {} << Events { O, D } << loaded + ", 3 12:00:00 -" << 1 << Events { R, L }
            << loaded + ", 3 12:00:00 0:30";
        QTest::newRow("a car served during the load")
            << Events {} << Events { O, D, R, L } << loaded + ", 3 12:00:00 0:30" << 0
            << Events { O } << loaded + ", 3 12:00:00 0:30, 4 12:00:00 -";
        QTest::newRow("two cars during the load over a finished protocol")
            << Events { O, D, R, L } << Events { O, D, O, D, R }
            << loaded + ", 3 12:00:00 -, 4 12:00:00 -" << 2 << Events { L, R, L }
            << loaded + ", 3 12:00:00 0:50, 4 12:00:00 0:50";
        QTest::newRow("a car from before the load is no longer followed")
            << Events { O, D } << Events { O } << loaded + ", 3 12:00:00 -" << 0 << Events { O }
            << loaded + ", 3 12:00:00 -, 4 12:00:00 -";
    }
    void carsDuringTheLoadFollowTheLoadedRows()
    {
        QFETCH(Events, before);
        QFETCH(Events, during);
        QFETCH(QString, adopted);
        QFETCH(int, carsInLane);
        QFETCH(Events, after);
        QFETCH(QString, finally);
        QTemporaryDir dir;
        Lane lane;
        lane.run(before);
        LoadResult result = LoadResult::NotOpened;
        lane.startLoad(savedProtocol(dir), &result);
        lane.run(during);
        lane.open();
        QCOMPARE(result, LoadResult::Loaded);
        QCOMPARE(lane.rows(), adopted);
        QCOMPARE(lane.model.carsInLane(), carsInLane);
        QCOMPARE(lane.model.carsTotal(), lane.table.rowCountWithHeader() - 1);
        QCOMPARE(lane.table.currentRow(), lane.table.rowCountWithHeader() - 1);
        lane.run(after);
        QCOMPARE(lane.rows(), finally);
    }

    // A file that cannot be read changes nothing, the cars timed meanwhile included.
    void aFailedLoadLeavesTableAndLane()
    {
        QTemporaryDir dir;
        Lane lane;
        lane.run({ O, D, R, L, O, D });
        LoadResult result = LoadResult::Loaded;
        lane.startLoad(dir.filePath(QStringLiteral("missing.txt")), &result);
        lane.run({ O });
        const QString before = lane.rows();
        lane.open();
        QCOMPARE(result, LoadResult::NotOpened);
        QCOMPARE(lane.rows(), before);
        QCOMPARE(lane.model.carsInLane(), 2);
        QCOMPARE(lane.model.carsTotal(), 3);
        lane.run({ R, L });
        QCOMPARE(lane.rows(), QStringLiteral("1 12:00:00 0:30, 2 12:00:00 0:40, 3 12:00:00 -"));
    }

    void oneLoadAtATime()
    {
        QTemporaryDir dir;
        Lane lane;
        QSignalSpy loading(&lane.loader, &ProtocolLoader::loadingChanged);
        lane.startLoad(savedProtocol(dir));
        QVERIFY(lane.loader.isLoading());
        QVERIFY(!lane.loader.start([] { return ProtocolLoader::Apply(); }));
        lane.open();
        QVERIFY(!lane.loader.isLoading());
        QCOMPARE(loading.size(), 2);
        QCOMPARE(lane.rows(), QStringLiteral("1 09:00:00 1:05, 2 09:00:00 1:05"));
    }

    // A load started by the adopting step (the backup after a history that could not be read)
    // keeps the loader busy, and the cars ordered during both reads follow its rows.
    void aFallbackLoadContinuesTheLoad()
    {
        QTemporaryDir dir;
        Lane lane;
        const QString path = savedProtocol(dir);
        QSignalSpy loading(&lane.loader, &ProtocolLoader::loadingChanged);
        QVERIFY(lane.loader.start([&lane, path]() -> ProtocolLoader::Apply {
            lane.gate.acquire();
            return [&lane, path](int) {
                lane.loader.start(ProtocolCommands::loadInBackground(lane.model, path));
            };
        }));
        lane.run({ O });
        lane.gate.release();
        lane.loader.waitForFinished();
        QCOMPARE(loading.size(), 2);
        QCOMPARE(loading.at(0).at(0).toBool(), true);
        QCOMPARE(loading.at(1).at(0).toBool(), false);
        QCOMPARE(lane.rows(), QStringLiteral("1 09:00:00 1:05, 2 09:00:00 1:05, 3 12:00:00 -"));
        QCOMPARE(lane.model.carsInLane(), 1);
    }

    // The progress shows only for a load that runs past the delay, and goes with the load.
    void progressOnlyPastTheDelay_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("at once") << qint64(0) << false;
        QTest::newRow("just under the delay") << ProtocolLoader::kProgressDelayMs - 1 << false;
        QTest::newRow("at the delay") << ProtocolLoader::kProgressDelayMs << true;
        QTest::newRow("long after") << qint64(60000) << true;
    }
    void progressOnlyPastTheDelay()
    {
        QFETCH(qint64, elapsed);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        Lane lane;
        qint64 now = 5000;
        lane.loader.setClock([&now] { return now; });
        QSignalSpy progress(&lane.loader, &ProtocolLoader::progressShownChanged);
        lane.startLoad(savedProtocol(dir));
        now += elapsed;
        lane.loader.updateProgress();
        QCOMPARE(lane.loader.progressShown(), shown);
        lane.open();
        QVERIFY(!lane.loader.progressShown());
        QCOMPARE(progress.size(), shown ? 2 : 0);
        // Without a load there is nothing to show, however late.
        now += 60000;
        lane.loader.updateProgress();
        QVERIFY(!lane.loader.progressShown());
    }

    // While a load runs every command that reads or changes the protocol is off; the tool tips
    // stay those of the protocol on screen.
    void commandsWaitForTheLoad()
    {
        Lane lane;
        lane.run({ O, D, R, L });
        CommandInputs inputs;
        inputs.wordAvailable = true;
        inputs.excelAvailable = true;
        const CommandStates ready = DecideCommandStates(lane.table, inputs);
        inputs.protocolLoading = true;
        const CommandStates loading = DecideCommandStates(lane.table, inputs);
        const std::pair<const char *, CommandState CommandStates::*> states[] = {
            { "new", &CommandStates::cls },
            { "print", &CommandStates::print },
            { "spreadsheet", &CommandStates::excel },
            { "document", &CommandStates::word },
            { "save", &CommandStates::save },
            { "web page", &CommandStates::inet },
            { "load", &CommandStates::load },
            { "erase", &CommandStates::erase },
            { "archive", &CommandStates::archive },
            { "statistics", &CommandStates::statistics },
        };
        for (const auto &[name, state] : states) {
            QVERIFY2(!(loading.*state).enabled, name);
            QCOMPARE((loading.*state).lacking, (ready.*state).lacking);
        }
        for (auto state : { &CommandStates::cls, &CommandStates::save, &CommandStates::load,
                 &CommandStates::erase, &CommandStates::archive, &CommandStates::statistics }) {
            QVERIFY((ready.*state).enabled);
        }
    }

    // Adopting rows with rows kept: the model says so as removed and inserted rows.
    void adoptKeepsTheLastRows()
    {
        ProtocolTable table;
        QAbstractItemModelTester tester(&table);
        table.replaceDataRows(std::vector<ProtocolTable::Row> {
            { "1", "a" }, { "2", "b" }, { "3", "c" } });
        ProtocolCells read;
        read.append({ read.intern(0, "7"), read.intern(1, "x") });
        QSignalSpy removed(&table, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&table, &QAbstractItemModel::rowsInserted);
        table.adoptDataRows(std::move(read), 2);
        QCOMPARE(table.rowCountWithHeader(), 4);
        QCOMPARE(table.cell(1, 1), QStringLiteral("x"));
        QCOMPARE(table.cell(1, 2), QStringLiteral("b"));
        QCOMPARE(table.cell(1, 3), QStringLiteral("c"));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProtocolLoader)
#include "tst_protocolloader.moc"
