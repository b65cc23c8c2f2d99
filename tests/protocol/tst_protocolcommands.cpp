/*
 * Exercises the commands that erase rows, load a protocol and start a new one, mostly on a lane
 * model and table whose clock the test moves by hand. The lane tests send cars through by events,
 * call one command and then check that table and model still agree on row count, row numbers and
 * cars. Several go on with further events afterwards, because a lost link between a car and its
 * row shows up only when the next event writes to the table.
 */
#include "core/fakes.h"
#include "core/lanemodel.h"
#include "protocol/commandstates.h"
#include "protocol/protocolcommands.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The model gets the addresses of table and ticks, so both are declared before it and are built
// first. Test and model therefore look at the same table.
struct Lane
{
    FakeTicks ticks;
    ProtocolTable table;
    LaneModel model { &table, &ticks, 1000 };
    Lane() { table.SetUp(); }
    void run(std::initializer_list<LaneEvent> events)
    {
        for (LaneEvent e : events) {
            QVERIFY(model.Trigger(e));
            // Time moves after each event. A car that goes through Order, DriveOn, ReachTill and
            // Leave has three steps of 10 s between first and last, hence the total 0:30.
            ticks.advance(10000);
        }
    }
    void finishedCars(int n)
    {
        for (int i = 0; i < n; ++i) {
            run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave });
        }
    }
    // Totals of the data rows, "-" for a blank one.
    QString totals() const
    {
        QStringList t;
        // Row 0 is the header; data rows run from 1 to RowCount() - 1.
        for (int r = 1; r < table.RowCount(); ++r) {
            const QString total = table.cell(ProtocolTable::ColTotal, r);
            t << (ProtocolTable::isBlank(total) ? QStringLiteral("-") : total);
        }
        return t.join(' ');
    }
};

} // namespace

class TestProtocolCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot without the _data suffix once for each row added here. The password
    // is asked for only when both conditions hold; the last two rows each lack one.
    void erasePassword_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("asks");
        QTest::newRow("start time, password") << "12:00:00"
                                              << "geheim" << true;
        QTest::newRow("start time, no password") << "12:00:00"
                                                 << "" << false;
        QTest::newRow("no start time, password") << ""
                                                 << "geheim" << false;
    }
    void erasePassword()
    {
        QFETCH(QString, start);
        QFETCH(QString, password);
        QFETCH(bool, asks);
        ProtocolTable table;
        table.setCell(ProtocolTable::ColStart, 1, start);
        table.selectRow(1);
        QCOMPARE(ProtocolCommands::EraseNeedsPassword(table, password), asks);
    }

    // Tag 1 erases the current row, tag 2 the rows without a total. Row counts include the header:
    // 8 cars make 9 rows, and 8 remain after erasing one.
    void eraseRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("blankTotals");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("rowCountAfter");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("row 5 of 8") << 8 << QList<int> {} << 5 << 1 << 8 << 5;
        // No row follows the erased one, so the selection moves up to the new last row, 7.
        QTest::newRow("row 8 of 8") << 8 << QList<int> {} << 8 << 1 << 8 << 7;
        // The table keeps at least one data row: the only one is blanked, and the count stays at 2
        // with the header.
        QTest::newRow("only row is cleared") << 1 << QList<int> {} << 1 << 1 << 2 << 1;
        QTest::newRow("no blank totals only renumbers") << 4 << QList<int> {} << 2 << 2 << 5 << 2;
        // Rows 2 and 4 go, so old row 5 becomes row 3 and the selection follows it.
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
        ProtocolCommands::EraseRows(lane.model, tag);
        QCOMPARE(lane.table.RowCount(), rowCountAfter);
        QCOMPARE(lane.table.currentRow(), currentAfter);
        // The blank row left in an empty protocol has no number; otherwise the numbers run from 1
        // without gaps.
        const bool empty = lane.table.isEmptyProtocol();
        for (int r = 1; r < lane.table.RowCount(); ++r) {
            QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, r),
                empty ? QString() : QString::number(r));
        }
        QCOMPARE(lane.model.carsTotal(), empty ? 0 : rowCountAfter - 1);
    }

    void deletingAFinishedRowKeepsTheQueue()
    {
        Lane lane;
        lane.finishedCars(3);
        // These cars take rows 4 and 5. Erasing row 2 moves them to rows 3 and 4, and the model
        // has to follow.
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::Order });
        lane.table.selectRow(2);
        ProtocolCommands::EraseRows(lane.model, ProtocolCommands::EraseCurrentRow);
        QCOMPARE(lane.model.carsInLane(), 2);
        QCOMPARE(lane.model.carsTotal(), 4);
        lane.run({ LaneEvent::ReachTill, LaneEvent::Leave });
        // The first queued car, now in row 3, gets its total; the car behind it does not.
        QCOMPARE(lane.totals(), QStringLiteral("0:30 0:30 0:40 -"));
        // The second car ordered 20 s after the first and leaves 50 s after its own Order.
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
        // Row 4 belongs to the second car in the lane. Tag 1 leaves three data rows, tag 2 removes
        // row 3 as well and leaves two; the lane is emptied either way.
        lane.table.selectRow(4);
        ProtocolCommands::EraseRows(lane.model, tag);
        QCOMPARE(lane.model.carsInLane(), 0);
        QVERIFY(lane.model.accepts(LaneEvent::Order));
        QVERIFY(!lane.model.accepts(LaneEvent::ReachTill));
        QVERIFY(!lane.model.laneSlot(5));
        QCOMPARE(lane.model.timerPhase(), PhaseIdle);
        QCOMPARE(lane.model.carsTotal(), lane.table.RowCount() - 1);
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, lane.table.RowCount() - 1),
            QString::number(lane.table.RowCount() - 1));
    }

    void loadingWithCarsInTheLaneResetsIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        Lane saved;
        saved.finishedCars(2);
        SaveProtocol(saved.table, path);

        Lane lane;
        // The first car stands at the till, so Leave would be accepted next if the load did not
        // reset the lane.
        lane.run({ LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Order });
        QVERIFY(ProtocolCommands::LoadProtocol(lane.model, path));
        QCOMPARE(lane.model.carsInLane(), 0);
        QVERIFY(!lane.model.accepts(LaneEvent::Leave));
        QVERIFY(!lane.model.laneSlot(1));
        QCOMPARE(lane.model.carsTotal(), 2);
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 3), QStringLiteral("3"));
    }

    void newProtocol()
    {
        Lane lane;
        lane.finishedCars(3);
        lane.run({ LaneEvent::Order });
        ProtocolCommands::NewProtocol(lane.model);
        QCOMPARE(lane.table.RowCount(), 2);
        QCOMPARE(lane.table.currentRow(), 1);
        QCOMPARE(lane.model.display().countText(), QStringLiteral(" 0"));
        QCOMPARE(lane.model.display().averageText(), QString());
        QVERIFY(!ProtocolHasRows(lane.table));
        // The new car fills the blank row 1 instead of adding a row 2.
        lane.run({ LaneEvent::Order });
        QCOMPARE(lane.table.cell(ProtocolTable::ColNumber, 1), QStringLiteral("1"));
    }
};

// Needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestProtocolCommands)
#include "tst_protocolcommands.moc"
