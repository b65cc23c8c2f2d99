/*
 * Runs the erase, load and new-protocol commands on a simulated lane and checks that table, queue,
 * counts and display still agree afterwards. Each test fills a fresh lane with finished cars, adds
 * unfinished ones where the queue matters, runs one command and often sends further events to show
 * that the lane can go on. Row 0 is the header, so data rows start at 1 and a row count with
 * header is one more than the number of data rows.
 */
#include "commands/protocolcommands.h"
#include "core/lanefixture.h"
#include "protocol/commandstates.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Hands out its bytes, then fails like a medium that went away.
class BrokenDevice : public QIODevice
{
public:
    explicit BrokenDevice(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        // Unbuffered, so reads go straight to readData() and no read-ahead shifts the point of
        // failure.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // As a sequential device it cannot be seeked, so a reader meets the failure only by reading
    // on.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // -1 reports an error, whereas 0 would only say that nothing is there at the moment. Bytes
        // left over are delivered first, so the failure comes with the call after the last of
        // them.
        if (m_pos >= m_bytes.size()) {
            return -1;
        }
        const qint64 n = qMin(maxSize, m_bytes.size() - m_pos);
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

struct Lane : LaneFixture
{
    // Every event comes 10000 ms after the one before. A car alone in the lane goes through order,
    // drive on, reach and leave, which is three steps and a total of 0:30.
    void run(const QList<LaneEvent> &events) { LaneFixture::run(events, 10000); }
    void finishedCars(int n) { serveCars(n, 10000); }
    // Totals of the data rows, "-" for a blank one.
    QString totals() const
    {
        QStringList t;
        for (int r = 1; r < table.rowCountWithHeader(); ++r) {
            const QString total = table.cell(ProtocolTable::ColTotal, r);
            t << (ProtocolTable::isBlank(total) ? QStringLiteral("-") : total);
        }
        return t.join(' ');
    }
};

// Tag 1 "Zeile entfernen", tag 2 "Alle leere Zeilen entfernen", as the pop-up menu numbers them.
void erase(LaneModel &lane, int tag)
{
    if (tag == 1) {
        ProtocolCommands::eraseCurrentRow(lane);
    } else {
        ProtocolCommands::eraseRowsWithoutTotal(lane);
    }
}

} // namespace

// Lets the enum be a column type of the test data and be fetched again; it has to stand at global
// scope.
Q_DECLARE_METATYPE(LoadResult)

class TestProtocolCommands : public QObject
{
    Q_OBJECT

private slots:
    // The password is asked when the current row, not any other, has a start time.
    void erasePassword_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("asks");
        QTest::newRow("start time, password") << "12:00:00"
                                              << "geheim" << 2 << true;
        QTest::newRow("start time, no password") << "12:00:00"
                                                 << "" << 2 << false;
        QTest::newRow("no start time, password") << ""
                                                 << "geheim" << 2 << false;
        QTest::newRow("start time in another row") << "12:00:00"
                                                   << "geheim" << 1 << false;
    }
    void erasePassword()
    {
        QFETCH(QString, start);
        QFETCH(QString, password);
        QFETCH(int, current);
        QFETCH(bool, asks);
        ProtocolTable table;
        // The header and rows 1 and 2. Only row 2 gets the start time, so a current row of 1 tests
        // that another row's start time does not count.
        table.setRowCountWithHeader(3);
        table.setCell(ProtocolTable::ColStart, 2, start);
        table.selectRow(current);
        QCOMPARE(ProtocolCommands::eraseNeedsPassword(table, password), asks);
    }

    void eraseRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("blankTotals");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("tag");
        // Includes the header: erasing one of 8 cars leaves 7 data rows and a count of 8.
        QTest::addColumn<int>("rowCountAfter");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("row 5 of 8") << 8 << QList<int> {} << 5 << 1 << 8 << 5;
        // Nothing moves up into the place of an erased last row, so the selection steps back to
        // row 7.
        QTest::newRow("row 8 of 8") << 8 << QList<int> {} << 8 << 1 << 8 << 7;
        // The table keeps one blank data row instead of going down to the header alone.
        QTest::newRow("only row is cleared") << 1 << QList<int> {} << 1 << 1 << 2 << 1;
        QTest::newRow("no blank totals only renumbers") << 4 << QList<int> {} << 2 << 2 << 5 << 2;
        // Rows 1, 3 and 5 remain. The selected row 5 moves up by the two rows removed above it and
        // becomes row 3.
        QTest::newRow("blank totals go") << 5 << QList<int> { 2, 4 } << 5 << 2 << 4 << 3;
        QTest::newRow("all blank leaves one row")
            << 3 << QList<int> { 1, 2, 3 } << 2 << 2 << 2 << 1;
    }
    void eraseRows()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, blankTotals);
        QFETCH(int, current);
        QFETCH(int, tag);
        QFETCH(int, rowCountAfter);
        QFETCH(int, currentAfter);
        Lane lane;
        lane.finishedCars(rows);
        for (int r : blankTotals) {
            lane.table.setCell(ProtocolTable::ColTotal, r, QString());
        }
        lane.table.selectRow(current);
        erase(lane.model, tag);
        QCOMPARE(lane.table.rowCountWithHeader(), rowCountAfter);
        QCOMPARE(lane.table.currentRow(), currentAfter);
        // A count of 2 can mean one car or the blank row of an empty protocol. In the second case
        // the number cell is blank and the car count is 0.
        const bool empty = lane.table.isEmptyProtocol();
        for (int r = 1; r < lane.table.rowCountWithHeader(); ++r) {
            QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, r),
                empty ? QString() : QString::number(r));
        }
        QCOMPARE(lane.model.carsTotal(), empty ? 0 : rowCountAfter - 1);
    }

    void deletingAFinishedRowKeepsTheQueue()
    {
        Lane lane;
        lane.finishedCars(3);
        // Two unfinished cars take rows 4 and 5. Erasing row 2 moves them to rows 3 and 4, and the
        // lane has to follow them there.
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::Order });
        lane.table.selectRow(2);
        ProtocolCommands::eraseCurrentRow(lane.model);
        QCOMPARE(lane.model.carsInLane(), 2);
        QCOMPARE(lane.model.carsTotal(), 4);
        // The first car ordered four steps before it leaves, as the second car's order fell in
        // between: 4 x 10 s is 0:40.
        lane.run({ LaneEvent::ReachTill, LaneEvent::Leave });
        // The first queued car, now in row 3, gets its total; the car behind it does not.
        QCOMPARE(lane.totals(), QStringLiteral("0:30 0:30 0:40 -"));
        // The second car waited while the first reached the till and left, so five steps lie
        // between its order and its leaving: 0:50.
        lane.run({ LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave });
        QCOMPARE(lane.totals(), QStringLiteral("0:30 0:30 0:40 0:50"));
    }

    void deletingALaneRowResetsTheLane_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("the row of a car in the lane") << 1;
        QTest::newRow("all rows without total") << 2;
    }
    void deletingALaneRowResetsTheLane()
    {
        QFETCH(int, tag);
        Lane lane;
        lane.finishedCars(2);
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::Order });
        // The unfinished cars are in rows 3 and 4. Tag 1 removes only row 4 and tag 2 removes
        // both, yet in either case no car stays in the lane.
        lane.table.selectRow(4);
        erase(lane.model, tag);
        QCOMPARE(lane.model.carsInLane(), 0);
        QVERIFY(lane.model.accepts(LaneEvent::Order));
        QVERIFY(!lane.model.accepts(LaneEvent::ReachTill));
        QVERIFY(!lane.model.laneSlot(5));
        QCOMPARE(lane.model.timerPhase(), PhaseIdle);
        // Three rows are left after tag 1 and two after tag 2; the next order then gets number 4
        // or 3.
        QCOMPARE(lane.model.carsTotal(), lane.table.rowCountWithHeader() - 1);
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, lane.table.rowCountWithHeader() - 1),
            QString::number(lane.table.rowCountWithHeader() - 1));
    }

    // After any load the count, the sum and the display describe exactly the rows in the table,
    // whether the lane held cars or only finished ones, and the next car takes the row after them.
    void loadCountsTheRowsInTheTable_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("carsQueued");
        QTest::addColumn<LoadResult>("result");
        // Data rows after the load: the saved file has 2, the broken read delivers 1, and a file
        // that cannot be opened leaves the 3 already there.
        QTest::addColumn<int>("rows");
        QTest::newRow("whole file, cars in the lane") << "whole" << true << LoadResult::Loaded << 2;
        QTest::newRow("whole file, finished cars") << "whole" << false << LoadResult::Loaded << 2;
        QTest::newRow("read error partway, cars in the lane")
            << "partial" << true << LoadResult::ReadFailed << 1;
        QTest::newRow("read error partway, finished cars")
            << "partial" << false << LoadResult::ReadFailed << 1;
        // Nothing read, nothing lost: the open protocol stays with its count.
        QTest::newRow("not opened, finished cars")
            << "missing" << false << LoadResult::NotOpened << 3;
    }
    void loadCountsTheRowsInTheTable()
    {
        QFETCH(QString, source);
        QFETCH(bool, carsQueued);
        QFETCH(LoadResult, result);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        Lane saved;
        saved.finishedCars(2);
        SaveProtocol(saved.table, path);

        Lane lane;
        lane.finishedCars(3);
        if (carsQueued) {
            // Leaves one car at the till and one that has just ordered, so the check below that
            // leaving is refused would fail if the queue survived the load.
            lane.run(
                { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Order });
        }
        if (source == "whole") {
            QCOMPARE(ProtocolCommands::loadProtocol(lane.model, path), result);
        } else if (source == "partial") {
            // The header and the first row arrive, then the medium fails.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The inner search finds the end of the header and the outer one the end of the first
            // row; the last + 1 keeps that line break, so the row arrives complete.
            BrokenDevice device(bytes.left(bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1));
            QCOMPARE(ProtocolCommands::loadProtocol(lane.model, device), result);
        } else {
            QCOMPARE(
                ProtocolCommands::loadProtocol(lane.model, dir.filePath("missing.txt")), result);
        }
        QCOMPARE(lane.table.rowCountWithHeader(), rows + 1);
        QCOMPARE(lane.model.carsInLane(), 0);
        QCOMPARE(lane.model.carsTotal(), rows);
        // Each row holds 0:30, so two rows give 60000 ms. The sum must match the rows now in the
        // table and keep nothing of the three cars timed before.
        QCOMPARE(lane.model.sumTotalTimeMs(), rows * 30000);
        QCOMPARE(lane.model.display().countText(), " " + QString::number(rows));
        QCOMPARE(lane.model.display().averageText(), QStringLiteral("0:30 "));
        QVERIFY(!lane.model.accepts(LaneEvent::Leave));
        QVERIFY(!lane.model.laneSlot(1));

        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.rowCountWithHeader(), rows + 2);
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, rows + 1), QString::number(rows + 1));
        // Builds one "0:30" per row and a dash for the new car, for example "0:30 0:30 -" for two
        // rows.
        QCOMPARE(lane.totals(), QStringList(rows, QStringLiteral("0:30")).join(' ') + " -");
    }

    void newProtocol()
    {
        Lane lane;
        lane.finishedCars(3);
        // An unfinished car as well, so the new protocol has to drop the queue along with the
        // rows.
        lane.run({ LaneEvent::Order });
        ProtocolCommands::startNewProtocol(lane.model);
        QCOMPARE(lane.table.rowCountWithHeader(), 2);
        QCOMPARE(lane.table.currentRow(), 1);
        QCOMPARE(lane.model.display().countText(), QStringLiteral(" 0"));
        QCOMPARE(lane.model.display().averageText(), QString());
        // The blank row left in the table does not count as content.
        QVERIFY(!ProtocolHasRows(lane.table));
        lane.run({ LaneEvent::Order });
        // The next car takes the blank row and starts again at 1; with the old count it would be
        // number 5.
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));
    }
};

// Runs with a core application only, so the commands tested here must work without widgets.
QTEST_GUILESS_MAIN(TestProtocolCommands)
#include "tst_protocolcommands.moc"
