/*
 * Exercises ProtocolTable as the model behind the protocol grid, and DecideCommandStates(), which
 * reads such a table to say which commands are enabled. Cells are addressed as (column, row) with
 * row 0 as the header, while the item model leaves the header out, so table row 1 is model row 0.
 * The tests build a table of their own and call setUpHeader() first where header captions or the
 * initial row matter. Larger cases come in pairs: the _data function supplies the rows, and the
 * function of the same name fetches them and compares.
 */
#include "protocol/commandstates.h"
#include "protocol/protocoltable.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel as a test data column: addColumn() and QFETCH look the type up in the
// meta-type system.
Q_DECLARE_METATYPE(CommandState::Lacking)

class TestProtocolTable : public QObject
{
    Q_OBJECT

private slots:
    void setUp()
    {
        ProtocolTable table;
        // The spy has to exist before setUpHeader(), since it records nothing emitted earlier.
        QSignalSpy widths(&table, &ProtocolTable::columnWidthsRequested);
        table.setUpHeader();
        // Header plus one blank data row; rowCount() below leaves the header out and gives 1.
        QCOMPARE(table.rowCountWithHeader(), 2);
        QCOMPARE(table.cell(0, 0), QStringLiteral("Nr."));
        QCOMPARE(table.cell(6, 0), QStringLiteral("Gesamtzeit"));
        QCOMPARE(table.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Zeit 1"));
        QCOMPARE(widths.count(), 1);
        using Widths = std::array<int, ProtocolTable::ColumnCount>;
        // value<>() yields zeros when the signal carries another type, so a changed argument type
        // shows up here as 0 instead of 75.
        QCOMPARE(widths.at(0).at(0).value<Widths>()[6], 75);
        QCOMPARE(table.rowCount(), 1);
    }

    void rowArithmetic()
    {
        ProtocolTable table;
        // Watches the model's signals during the calls below; a row inserted or removed without
        // matching begin and end notifications fails the test.
        QAbstractItemModelTester tester(
            &table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setUpHeader();
        // The count has a floor of 2: asking for 0 still leaves the header and one data row.
        table.setRowCountWithHeader(0);
        QCOMPARE(table.rowCountWithHeader(), 2);
        table.setRowCountWithHeader(5);
        QCOMPARE(table.rowCount(), 4);
        table.setCell(0, 4, "4");
        // Table row 4 is model row 3, because the model does not count the header.
        QCOMPARE(table.data(table.index(3, 0)).toString(), QStringLiteral("4"));
        table.selectRow(4);
        // Row 4 moves up to 3 when row 2 goes, and the selection has to follow it: the "4" and
        // currentRow() both end at 3.
        table.deleteRow(2);
        QCOMPARE(table.rowCountWithHeader(), 4);
        QCOMPARE(table.cell(0, 3), QStringLiteral("4"));
        QCOMPARE(table.currentRow(), 3);
        // Neither the header (0) nor a row past the end (9) can be deleted; both calls leave the
        // count at 4.
        table.deleteRow(0);
        table.deleteRow(9);
        QCOMPARE(table.rowCountWithHeader(), 4);
        table.setRowCountWithHeader(2);
        table.setCell(0, 1, "1");
        // Deleting the last remaining data row blanks it instead, which keeps the floor of 2.
        table.deleteRow(1);
        QCOMPARE(table.rowCountWithHeader(), 2);
        QVERIFY(table.rowIsBlank(1));
        // Row 7 does not exist: the write is dropped without growing the table, and reading it
        // back gives an empty string.
        table.setCell(0, 7, "out of range");
        QCOMPARE(table.cell(0, 7), QString());
    }

    // A row's values go where its texts go, whatever removes or brings rows: the rows adopted
    // from elsewhere before the kept ones, a run of rows without a total, the leading rows.
    void valuesMoveWithTheirRows()
    {
        // The total doubles as the row's identity, so the lists compared below show which values
        // ended up where.
        const auto valuesOf = [](qint64 totalMs) {
            CarValues car;
            car.state = CarState::Served;
            car.totalMs = totalMs;
            return car;
        };
        ProtocolTable table;
        table.setUpHeader();
        table.setRowCountWithHeader(4);
        for (int r = 1; r <= 3; ++r) {
            table.setCell(ProtocolTable::ColNumber, r, QString::number(r));
            table.setCell(ProtocolTable::ColTotal, r, QStringLiteral("1:0%1").arg(r));
        }
        // Row 1 gets a total as text but no values, so texts and values can be told apart.
        table.setCar(2, valuesOf(62000));
        table.setCar(3, valuesOf(63000));

        ProtocolCells read;
        for (const auto &[number, total] : { std::pair("r1", "2:00"), std::pair("r2", " ") }) {
            ProtocolCells::RowCells cells {};
            // A cell is stored as what intern() returns for its column and text, so the text has
            // to be interned in the same ProtocolCells that the row is appended to.
            cells[ProtocolTable::ColNumber] = read.intern(ProtocolTable::ColNumber, number);
            cells[ProtocolTable::ColTotal] = read.intern(ProtocolTable::ColTotal, total);
            read.append(cells);
        }
        // Old row 1 goes, and old rows 2 and 3 follow the two adopted ones: r1, r2, 2, 3. The
        // values list runs parallel to the adopted rows, with an empty CarValues for r2.
        table.adoptDataRows(std::move(read), 2, { valuesOf(120000), CarValues {} });
        // Reads the table afresh at each call, from row 1 to the current end.
        const auto totals = [&table] {
            QList<qint64> list;
            for (int r = 1; r < table.rowCountWithHeader(); ++r) {
                list << table.car(r).totalMs;
            }
            return list;
        };
        const qint64 none = CarValues::kNotMeasured;
        QCOMPARE(totals(), (QList<qint64> { 120000, none, 62000, 63000 }));
        QVERIFY(table.car(2).onlyTexts());
        QCOMPARE(table.cell(ProtocolTable::ColNumber, 3), QStringLiteral("2"));

        // Row r2 goes, its total being a single blank and nothing measured; the rows behind it
        // close up with their values.
        table.deleteRowsWithoutTotal();
        QCOMPARE(totals(), (QList<qint64> { 120000, 62000, 63000 }));
        table.deleteLeadingRows(1);
        QCOMPARE(totals(), (QList<qint64> { 62000, 63000 }));
        // Takes 62000 away and leaves 63000 as row 1; growing to 3 with the header then adds row
        // 2.
        table.deleteRow(1);
        table.setRowCountWithHeader(3);
        // A row added where one went has nothing measured.
        QCOMPARE(totals(), (QList<qint64> { 63000, none }));
        // Row 1 still held 63000, so this shows that clearing removes values as well as texts.
        table.clearAll();
        QVERIFY(table.car(1).onlyTexts());
    }

    void assignRowLines_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("seven") << "1\na\nb\nc\nd\ne\nf"
                               << QStringList { "1", "a", "b", "c", "d", "e", "f" };
        // An empty line between others becomes a single blank, while cells with no line left for
        // them stay empty.
        QTest::newRow("empty lines are blanks")
            << "1\n\nb" << QStringList { "1", " ", "b", "", "", "", "" };
        QTest::newRow("beyond seven dropped")
            << "1\n2\n3\n4\n5\n6\n7\n8\n9" << QStringList { "1", "2", "3", "4", "5", "6", "7" };
    }
    void assignRowLines()
    {
        QFETCH(QString, lines);
        QFETCH(QStringList, cells);
        // Without setUpHeader(): a freshly constructed table already has a row 1 to assign to.
        ProtocolTable table;
        table.assignRowLines(1, lines);
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(table.cell(c, 1), cells[c]);
        }
    }

    void redRows_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("red");
        QTest::newRow("one second over") << "2:31"
                                         << "2:30" << true;
        QTest::newRow("equal") << "2:30"
                               << "2:30" << false;
        QTest::newRow("blank") << ""
                               << "2:30" << false;
        QTest::newRow("single blank") << " "
                                      << "2:30" << false;
        // The longer text counts as greater whatever its digits: compared byte by byte, "10:05"
        // would come before "5:00".
        QTest::newRow("longer") << "10:05"
                                << "5:00" << true;
        // Here the first characters agree and '0' sorts before ':', so a plain text comparison
        // would again miss the overrun.
        QTest::newRow("longer than 1:00") << "10:05"
                                          << "1:00" << true;
        QTest::newRow("below") << "1:59"
                               << "2:30" << false;
        QTest::newRow("prefix is smaller") << "2:3"
                                           << "2:30" << false;
        // With equal lengths the bytes decide: '9' is above '2'.
        QTest::newRow("byte-wise greater") << "9:00"
                                           << "2:30" << true;
        // An empty target does not switch the rule off; a row with a total turns red.
        QTest::newRow("empty target") << "0:01"
                                      << "" << true;
    }
    void redRows()
    {
        QFETCH(QString, total);
        QFETCH(QString, target);
        QFETCH(bool, red);
        ProtocolTable table;
        table.setUpHeader();
        table.setTargetCaption(target);
        table.setCell(ProtocolTable::ColTotal, 1, total);
        QCOMPARE(table.rowIsRed(1), red);
        // The rule looks at the row, not the column: every cell gets the colour.
        for (int c = 0; c < 7; ++c) {
            const QVariant fg = table.data(table.index(0, c), Qt::ForegroundRole);
            // Comparing with the expected flag tests both directions: no colour or another colour
            // counts as not red.
            QCOMPARE(fg.isValid() && fg.value<QColor>() == QColor(255, 0, 0), red);
        }
    }

    void headerLook()
    {
        ProtocolTable table;
        table.setUpHeader();
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(
                table.headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().pointSize(), 11);
            QCOMPARE(
                table.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                Qt::AlignHCenter | Qt::AlignVCenter);
        }
        QCOMPARE(table.data(table.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
    }

    void commandStates_data()
    {
        QTest::addColumn<bool>("hasRows");
        QTest::addColumn<bool>("wordAvailable");
        QTest::addColumn<bool>("templateExists");
        QTest::addColumn<bool>("excelAvailable");
        QTest::addColumn<bool>("wordEnabled");
        QTest::addColumn<CommandState::Lacking>("wordLacks");
        QTest::addColumn<bool>("excelEnabled");
        QTest::addColumn<CommandState::Lacking>("excelLacks");
        using L = CommandState::Lacking;
        QTest::newRow("all there")
            << true << true << true << true << true << L::Nothing << true << L::Nothing;
        // The test never creates the Excel template file, yet Excel stays enabled here: a missing
        // template file holds back Word alone.
        QTest::newRow("word template missing")
            << true << true << false << true << false << L::Template << true << L::Nothing;
        // An empty protocol names the template, as it always did.
        QTest::newRow("empty protocol")
            << false << true << true << true << false << L::Template << false << L::Template;
        QTest::newRow("nothing installed")
            << true << false << true << false << false << L::Engine << false << L::Engine;
    }
    void commandStates()
    {
        QFETCH(bool, hasRows);
        QFETCH(bool, wordAvailable);
        QFETCH(bool, templateExists);
        QFETCH(bool, excelAvailable);
        QFETCH(bool, wordEnabled);
        QFETCH(CommandState::Lacking, wordLacks);
        QFETCH(bool, excelEnabled);
        QFETCH(CommandState::Lacking, excelLacks);

        // A new folder for each data row, so a template created for one cannot be found by the
        // next.
        QTemporaryDir dir;
        const QString wordTemplate = dir.filePath("Protokollvorlage.doc");
        if (templateExists) {
            // Opening for writing creates the file; it stays empty, as its existence is what
            // matters.
            QFile f(wordTemplate);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ProtocolTable table;
        table.setUpHeader();
        // The blank row from setUpHeader() does not count as content; one filled cell makes the
        // protocol non-empty.
        if (hasRows) {
            table.setCell(ProtocolTable::ColNumber, 1, "1");
        }
        // Filled by position: both availability flags first, then both template paths, unlike the
        // order of the data columns.
        const CommandInputs inputs { wordAvailable, excelAvailable, wordTemplate,
            dir.filePath("Protokollvorlage.xls") };
        const CommandStates s = DecideCommandStates(table, inputs);
        // These four depend on the rows alone, whatever is installed.
        QCOMPARE(s.cls.enabled, hasRows);
        QCOMPARE(s.print.enabled, hasRows);
        QCOMPARE(s.save.enabled, hasRows);
        QCOMPARE(s.inet.enabled, hasRows);
        QCOMPARE(s.word.enabled, wordEnabled);
        QCOMPARE(s.word.lacking, wordLacks);
        QCOMPARE(s.excel.enabled, excelEnabled);
        QCOMPARE(s.excel.lacking, excelLacks);
    }
};

QTEST_GUILESS_MAIN(TestProtocolTable)
#include "tst_protocoltable.moc"
