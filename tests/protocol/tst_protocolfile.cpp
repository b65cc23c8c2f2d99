/*
 * Checks how protocols are read, written and backed up, down to the exact bytes. The reader is fed
 * the same text whole, byte by byte and cut in two, and has to give the same rows each time.
 * Loading and saving run against real files in temporary folders, with process limits standing in
 * for a small memory or a full disk. The common rule behind the failure tests is that a load or
 * save that fails leaves the open protocol, or the file already on disk, as it was.
 */
#include "core/lanefixture.h"
#include "core/lanemodel.h"
#include "commands/protocolcommands.h"
#include "protocol/backup.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"
#include "unprivileged.h"

#include <QDateTime>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// Lets the process map only so much more than it has now, so that an allocation the size of a
// large file fails here as it would on a small machine. Address sanitizers need the whole
// address space, so such a test runs only without them.
class AddressSpaceLimit
{
public:
    // Takes the current size from the kernel's VmSize line and adds the margin. If the status file
    // cannot be opened, no limit is put in place and set() stays false, so callers check it before
    // they rely on the limit.
    explicit AddressSpaceLimit(qint64 margin)
    {
        getrlimit(RLIMIT_AS, &m_old);
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly)) {
            return;
        }
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:")) {
                // The kernel gives the size in kB: "VmSize: 12345 kB" yields 12345 after cutting
                // the 7 characters of the label, times 1024 is 12641280 bytes.
                const qint64 used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
                rlimit limit = m_old;
                // Only the soft limit is lowered. The hard limit stays, so the destructor may
                // raise the soft one again without privileges.
                limit.rlim_cur = rlim_t(used + margin);
                m_set = setrlimit(RLIMIT_AS, &limit) == 0;
            }
        }
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_old); }
    bool set() const { return m_set; }

private:
    rlimit m_old {};
    bool m_set = false;
};

#if defined(__SANITIZE_ADDRESS__)
// A constant instead of an #if around the tests: they are compiled in both cases and report
// themselves as skipped.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Turns a row into a type that QCOMPARE can compare as part of a Rows list.
QStringList rowText(const ProtocolTable::Row &row)
{
    QStringList cells;
    for (const QString &c : row) {
        cells << c;
    }
    return cells;
}

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The wall clock stands at noon, so the clock cells read 12:00:00 whatever the ticks do. Durations
// come from the ticks: each served car has a total of 0:30, 30000 ms.
struct Lane : LaneFixture
{
    Lane() { clockStandsAt(noon()); }
    void fill(int rows) { serveCars(rows, 10000); }
};

using Rows = QList<QStringList>;

} // namespace

// Lets Rows travel through the QVariant of a test data column. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Rows)

class TestProtocolFile : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs raw bytes with the rows expected from them. A line counts when it gives at
    // least seven fields and the seventh, the total, is not blank; further fields are cut off.
    void readerRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Rows>("rows");
        const QStringList full { "1", "a", "b", "c", "0:10", "0:20", "0:30" };
        QTest::newRow("tab line") << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\t\r\n")
                                  << Rows { full };
        QTest::newRow("LF only") << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\n") << Rows { full };
        QTest::newRow("no final line end")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30") << Rows { full };
        QTest::newRow("semicolons") << QByteArray("1;a;b;c;0:10;0:20;0:30\r\n") << Rows { full };
        // Neighbouring separators count as one, so only 1, 14:05:02 and 1:35 are left. Three
        // fields are too few, and the line is dropped.
        QTest::newRow("empty semicolon fields vanish")
            << QByteArray("1;;;14:05:02;;;1:35\r\n") << Rows {};
        // A single TAB anywhere in the line makes TAB the separator, and the semicolon stays as
        // text in the first cell.
        QTest::newRow("tab wins over semicolon")
            << QByteArray("1;x\ta\tb\tc\t0:10\t0:20\t0:30\r\n")
            << Rows { { "1;x", "a", "b", "c", "0:10", "0:20", "0:30" } };
        QTest::newRow("run of tabs is one")
            << QByteArray("1\t\t\ta\tb\tc\t0:10\t0:20\t0:30\r\n") << Rows { full };
        // A separator at the start is not swallowed like a run in the middle: it yields a cell of
        // one space, which here makes up the seventh field.
        QTest::newRow("leading separator gives a blank first cell") << QByteArray(
            "\t1\ta\tb\tc\t0:10\t0:30\r\n") << Rows { { " ", "1", "a", "b", "c", "0:10", "0:30" } };
        QTest::newRow("nine fields")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\tx\ty\r\n") << Rows { full };
        QTest::newRow("blank total dropped")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t \t\r\n") << Rows {};
        QTest::newRow("too few fields dropped") << QByteArray("1\ta\tb\r\n") << Rows {};
        QTest::newRow("empty lines dropped") << QByteArray("\r\n\n\r\n") << Rows {};
        QTest::newRow("header skipped") << QByteArray(
            "Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit "
            "2\tGesamtzeit\t\r\n") << Rows {};
        QTest::newRow("Nr. anywhere skips")
            << QByteArray("1\ta\tNr.\tc\t0:10\t0:20\t0:30\r\n") << Rows {};
        QTest::newRow("nr. lower case kept")
            << QByteArray("1\ta\tnr.\tc\t0:10\t0:20\t0:30\r\n")
            << Rows { { "1", "a", "nr.", "c", "0:10", "0:20", "0:30" } };
        // The literal is split after \x1a because a hex escape takes in all hex digits that
        // follow; the 2 of the next line would become part of it.
        QTest::newRow("ctrl-z ends input") << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\r\n\x1a"
                                                         "2\ta\tb\tc\t0:10\t0:20\t0:30\r\n")
                                           << Rows { full };
        QTest::newRow("ctrl-z at the start") << QByteArray("\x1a"
                                                           "1\ta\tb\tc\t0:10\t0:20\t0:30\r\n")
                                             << Rows {};
        QTest::newRow("ctrl-z inside a line ends it there")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\x1a\tx\r\n") << Rows { full };
        // CR is dropped only directly before LF. Here Ctrl-Z ends the input first, so the CR stays
        // in the total.
        QTest::newRow("CR before ctrl-z is text")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\r\x1a")
            << Rows { { "1", "a", "b", "c", "0:10", "0:20", "0:30\r" } };
        QTest::newRow("only the CR before LF ends the line")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\r\r\n")
            << Rows { { "1", "a", "b", "c", "0:10", "0:20", "0:30\r" } };
        // Short texts are told apart by their bytes and their length, longer ones byte by byte.
        QByteArray padded;
        Rows paddedRows;
        // The texts are "a" followed by 0 to 7 NULs, so 1 to 8 bytes long. A comparison that
        // ignored the length or stopped at the first NUL would merge them.
        for (int n = 0; n < 8; ++n) {
            const QByteArray text = "a" + QByteArray(n, '\0');
            padded += QByteArray::number(n + 1) + '\t' + text + "\tb\tc\t0:10\t0:20\t0:30\n";
            paddedRows << QStringList { QString::number(n + 1), QString::fromLatin1(text), "b", "c",
                "0:10", "0:20", "0:30" };
        }
        QTest::newRow("texts that differ by trailing NULs stay apart") << padded << paddedRows;
        // Clock times are found by their second of the day; texts that only look like one,
        // or would fall on the same second, are texts like any other.
        QByteArray clocks;
        Rows clockRows;
        // "01:00:00" and "00:60:00" both come to second 3600, "00:01:00" and "00:00:60" both to
        // second 60. If the second alone decided, one of each pair would come back as the other.
        // The last entry repeats the first, and each text fills two cells of its row, so finding a
        // known text again is covered too.
        const QList<QByteArray> clockTexts { "01:00:00", "00:60:00", "00:01:00", "00:00:60",
            "00:00:00", "23:59:59", "24:00:00", "99:99:99", "1:00:00", "01:00:0x", "01-00-00",
            "01:00:00" };
        for (int n = 0; n < clockTexts.size(); ++n) {
            clocks += QByteArray::number(n + 1) + '\t' + clockTexts[n] + '\t' + clockTexts[n]
                + "\tc\t0:10\t0:20\t0:30\n";
            const QString text = QString::fromLatin1(clockTexts[n]);
            clockRows << QStringList { QString::number(n + 1), text, text, "c", "0:10", "0:20",
                "0:30" };
        }
        QTest::newRow("clock times") << clocks << clockRows;
        QTest::newRow("long texts that differ in one byte stay apart")
            << QByteArray("1\tStart 12:00:01\tb\tc\t0:10\t0:20\t0:30\n"
                          "2\tStart 12:00:02\tb\tc\t0:10\t0:20\t0:30\n"
                          "3\tStart 12:00:01\tb\tc\t0:10\t0:20\t0:30\n")
            << Rows { { "1", "Start 12:00:01", "b", "c", "0:10", "0:20", "0:30" },
                   { "2", "Start 12:00:02", "b", "c", "0:10", "0:20", "0:30" },
                   { "3", "Start 12:00:01", "b", "c", "0:10", "0:20", "0:30" } };
        // The lone CR does not start a second line: "0:30\r2" is the seventh field, and what
        // follows the next TAB is an extra field that is cut off.
        QTest::newRow("CR only is no line end")
            << QByteArray("1\ta\tb\tc\t0:10\t0:20\t0:30\r2\ta\r")
            << Rows { { "1", "a", "b", "c", "0:10", "0:20", "0:30\r2" } };
        // The length is given because the constructor would otherwise stop at the NUL: 10 bytes up
        // to the TAB after c, 5 each for the next two fields, 4 for the total and 1 for LF make
        // 25.
        QTest::newRow("NUL bytes are text")
            << QByteArray("1\ta\0b\tb\tc\t0:10\t0:20\t0:30\n", 25)
            << Rows { { "1", QString::fromLatin1("a\0b", 3), "b", "c", "0:10", "0:20", "0:30" } };
        // The byte f6 followed by "ln" is not valid UTF-8, so the whole field is read as
        // Windows-1252, where 80 is the euro sign.
        QTest::newRow("windows-1252")
            << QByteArray("1\tK\xf6ln \x80\tb\tc\t0:10\t0:20\t0:30\n")
            << Rows { { "1", "Köln €", "b", "c", "0:10", "0:20", "0:30" } };
        // The field limit counts every byte: the other line's separator and lone CRs too.
        const QByteArray next("2\ta\tb\tc\t0:10\t0:20\t0:30\n");
        const QStringList second { "2", "a", "b", "c", "0:10", "0:20", "0:30" };
        // One byte over the limit costs the whole line, not just the field. The line after it has
        // to be read normally, which shows that the reader finds its way back at the next LF.
        QTest::newRow("semicolons in a TAB line past the field limit") << QByteArray("1\t"
            + QByteArray(ProtocolReader::kMaxFieldBytes + 1, ';') + "\tb\tc\t0:10\t0:20\t0:30\n"
            + next) << Rows { second };
        QTest::newRow("lone CRs past the field limit") << QByteArray("1\t"
            + QByteArray(ProtocolReader::kMaxFieldBytes + 1, '\r') + "\tb\tc\t0:10\t0:20\t0:30\n"
            + next) << Rows { second };
        // The limit is inclusive: exactly kMaxFieldBytes bytes still make a cell.
        const QByteArray atLimit(ProtocolReader::kMaxFieldBytes, ';');
        QTest::newRow("a field at the limit is kept")
            << QByteArray("1\t" + atLimit + "\tb\tc\t0:10\t0:20\t0:30\n")
            << Rows { { "1", QString::fromLatin1(atLimit), "b", "c", "0:10", "0:20", "0:30" } };
        QTest::newRow("utf-8") << QByteArray("1\tK\xc3\xb6ln\tb\tc\t0:10\t0:20\t0:30\n")
                               << Rows { { "1", "Köln", "b", "c", "0:10", "0:20", "0:30" } };
        // Each field is decided alone: a Windows-1252 field whose last byte could start a UTF-8
        // sequence, and a field that starts with a byte order mark, keep every byte.
        QTest::newRow("windows-1252 ending in a lead byte")
            << QByteArray("1\tCaf\xe9\tb\tc\t0:10\t0:20\t0:30\n")
            << Rows { { "1", "Café", "b", "c", "0:10", "0:20", "0:30" } };
        QTest::newRow("windows-1252 total") << QByteArray("1\ta\tb\tc\t0:10\t0:20\t\xe9\n")
                                            << Rows { { "1", "a", "b", "c", "0:10", "0:20", "é" } };
        // The literal is split because the letter a is a hex digit and would be taken into the
        // escape before it.
        QTest::newRow("byte order mark kept") << QByteArray("1\t\xef\xbb\xbf"
                                                            "a\tb\tc\t0:10\t0:20\t0:30\n")
                                              << Rows { { "1", QChar(0xFEFF) + QStringLiteral("a"),
                                                     "b", "c", "0:10", "0:20", "0:30" } };
        QTest::newRow("cut UTF-8 sequence")
            << QByteArray("1\tK\xc3\tb\tc\t0:10\t0:20\t0:30\n")
            << Rows { { "1", "KÃ", "b", "c", "0:10", "0:20", "0:30" } };
        // c0 af is a two-byte form of "/", which UTF-8 forbids. The field falls back to
        // Windows-1252 and shows both bytes as characters.
        QTest::newRow("overlong UTF-8 is no UTF-8")
            << QByteArray("1\t\xc0\xaf\tb\tc\t0:10\t0:20\t0:30\n")
            << Rows { { "1", "À¯", "b", "c", "0:10", "0:20", "0:30" } };
    }
    // Runs the text through the reader in three ways, which have to agree: in one call, in single
    // bytes, and in two pieces.
    void readerRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(Rows, rows);
        const auto parsed = ParseProtocolText(text);
        Rows got;
        for (const auto &row : parsed) {
            got << rowText(row);
        }
        QCOMPARE(got, rows);

        // The same text in pieces of one byte gives the same rows.
        ProtocolReader reader;
        for (char c : text) {
            reader.feed(&c, 1);
        }
        // The input may end without a line end, as in "no final line end". Only finish() tells the
        // reader that the last line is complete, so it comes before takeCells().
        reader.finish();
        Rows pieces;
        for (const auto &row : TextRows(reader.takeCells())) {
            pieces << rowText(row);
        }
        QCOMPARE(pieces, rows);

        // Lines that lie whole in a piece are read in place, a line cut by the end of a piece
        // byte by byte: cut anywhere, the rows are the same.
        for (const qsizetype cut :
            { qsizetype(1), text.size() / 3, text.size() / 2, text.size() - 1 }) {
            ProtocolReader cutReader;
            cutReader.feed(text.constData(), cut);
            cutReader.feed(text.constData() + cut, text.size() - cut);
            cutReader.finish();
            Rows halves;
            for (const auto &row : TextRows(cutReader.takeCells())) {
                halves << rowText(row);
            }
            QCOMPARE(halves, rows);
        }
    }

    void hugeLineIsDroppedWithoutBeingKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Fifty blocks of 1 MiB form one field without a separator. The text written after
            // them brings that line to seven fields with a total, so nothing but the size of the
            // first field can cause it to be dropped.
            const QByteArray block(1 << 20, 'x');
            for (int i = 0; i < 50; ++i) {
                f.write(block);
            }
            f.write("\t2\t3\t4\t5\t6\t0:30\r\n1\ta\tb\tc\t0:10\t0:20\t0:30\r\n");
        }
        const ReadOutcome read = ReadProtocolFile(path);
        QCOMPARE(read.result, LoadResult::Loaded);
        // Rows of the cells just read count from 0 and have no header, unlike those of the table,
        // where row 0 is the header.
        QCOMPARE(int(read.cells.rowCount()), 1);
        QCOMPARE(read.cells.text(ProtocolTable::ColNumber, 0), QStringLiteral("1"));
    }

    // Rows are reserved by the file's size only within a bound: a large file of zeros (a damaged
    // backup) holds no row and must cost no memory.
    void largeFileOfZerosLoadsAsEmpty()
    {
        if (kAddressSanitizer) {
            QSKIP("an address space limit cannot be combined with the address sanitizer");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("zeros.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(256) << 20)); // sparse: no disk space taken
        }
        Lane lane;
        // Two finished cars are there first, so that an empty protocol afterwards comes from the
        // load and not from the starting state.
        lane.fill(2);
        LoadResult result;
        {
            // The margin of 192 MiB is smaller than the 256 MiB file, so reading it whole into
            // memory would fail. The block ends the limit before the results are compared.
            AddressSpaceLimit limit(qint64(192) << 20);
            QVERIFY(limit.set());
            result = ProtocolCommands::loadProtocol(lane.model, path);
        }
        QCOMPARE(result, LoadResult::Loaded);
        QVERIFY(lane.table.isEmptyProtocol());
        QCOMPARE(lane.model.carsTotal(), 0);
    }

    // Rows that do not fit in memory end the load, not the program, and cost nothing of the
    // protocol that was open.
    void loadThatRunsOutOfMemoryKeepsTheProtocol()
    {
        if (kAddressSanitizer) {
            QSKIP("an address space limit cannot be combined with the address sanitizer");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("large.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Every cell its own long text, so that nothing is shared.
            QByteArray line;
            // Six cells of a little over 1300 bytes in each of 10000 rows make about 78 MB, well
            // above the 48 MiB margin below. The letter differs by column and the number by row,
            // so no two long cells are equal.
            for (int r = 0; r < 10000; ++r) {
                line = QByteArray::number(r);
                for (int c = 1; c < ProtocolTable::ColumnCount; ++c) {
                    line += '\t' + QByteArray(1300, char('a' + c)) + QByteArray::number(r);
                }
                line += "\r\n";
                f.write(line);
            }
        }
        Lane lane;
        lane.fill(3);
        lane.model.trigger(LaneEvent::Order);
        // Keeps the data rows as bytes, including the one of the car in the lane, so that a single
        // comparison after the failed load covers every cell.
        const QByteArray before = [&] {
            QByteArray rows;
            for (int r = 1; r < lane.table.rowCountWithHeader(); ++r) {
                AppendProtocolLine(rows, lane.table.row(r), false);
            }
            return rows;
        }();
        LoadResult result;
        {
            AddressSpaceLimit limit(qint64(48) << 20);
            QVERIFY(limit.set());
            result = ProtocolCommands::loadProtocol(lane.model, path);
        }
        QCOMPARE(result, LoadResult::OutOfMemory);
        QByteArray after;
        for (int r = 1; r < lane.table.rowCountWithHeader(); ++r) {
            AppendProtocolLine(after, lane.table.row(r), false);
        }
        QCOMPARE(after, before);
        // Three finished cars and one in the lane. The sum counts the finished ones only: 3 times
        // 30000 ms.
        QCOMPARE(lane.model.carsTotal(), 4);
        QCOMPARE(lane.model.carsInLane(), 1);
        QCOMPARE(lane.model.sumTotalTimeMs(), 90000);
    }

    void savedBytes()
    {
        Lane lane;
        lane.fill(1);
        lane.model.trigger(LaneEvent::Order);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        QCOMPARE(SaveProtocol(lane.table, path).result, SaveResult::Saved);
        // Each line has a TAB after its last cell, and a blank cell is written as one space.
        // Without the space, neighbouring TABs would be read back as a single separator and later
        // cells would move to the left.
        QCOMPARE(readAll(path),
            QByteArray("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n"
                       "1\t12:00:00\t12:00:00\t12:00:00\t0:20\t0:10\t0:30\t\r\n"
                       "2\t12:00:00\t \t \t \t \t \t\r\n"));
    }

    // Rows are written in pieces: a line that crosses from one piece into the next, and a cell
    // longer than a whole piece, come out as the line writer writes them.
    void savedBytesOfLongCells_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cellBytes");
        QTest::newRow("lines across pieces") << 3000 << 1000;
        // Such a cell is three times what the reader accepts in a field, so this test compares the
        // written bytes and does not load the file again.
        QTest::newRow("a cell longer than a piece") << 2 << 3 * ProtocolReader::kMaxFieldBytes;
    }
    void savedBytesOfLongCells()
    {
        QFETCH(int, rows);
        QFETCH(int, cellBytes);
        ProtocolTable table;
        table.setUpHeader();
        std::vector<ProtocolTable::Row> data;
        QByteArray expected;
        AppendProtocolLine(expected, table.row(0), true);
        // The letter changes from row to row, so pieces written twice or in the wrong order would
        // show up in the comparison.
        for (int r = 1; r <= rows; ++r) {
            const ProtocolTable::Row row { QString::number(r),
                QString(cellBytes, QChar('a' + r % 26)), "b", "c", "0:10", "0:20", "0:30" };
            AppendProtocolLine(expected, row, false);
            data.push_back(row);
        }
        table.replaceDataRows(data);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        QCOMPARE(SaveProtocol(table, path).result, SaveResult::Saved);
        QCOMPARE(readAll(path), expected);
    }

    void emptyProtocolIsTheHeaderAlone()
    {
        Lane lane;
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.txt");
        // The table still has its one blank data row, but no line is written for it.
        SaveProtocol(lane.table, path);
        QCOMPARE(readAll(path),
            QByteArray("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n"));
        // The lane is filled before loading, so the load has to remove both rows and put back a
        // single blank one.
        lane.fill(2);
        QCOMPARE(ProtocolCommands::loadProtocol(lane.model, path), LoadResult::Loaded);
        QCOMPARE(lane.table.rowCountWithHeader(), 2);
        QVERIFY(lane.table.rowIsBlank(1));
        QCOMPARE(lane.model.carsTotal(), 0);
    }

    void roundTrip()
    {
        Lane lane;
        // Watches the table during the whole test and reports any breach of the item model rules,
        // such as rows changed without the matching signals, as a test failure.
        QAbstractItemModelTester tester(
            &lane.table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        lane.fill(3);
        lane.model.trigger(LaneEvent::Order);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        SaveProtocol(lane.table, path);

        Lane other;
        QCOMPARE(ProtocolCommands::loadProtocol(other.model, path), LoadResult::Loaded);
        // The car still in the lane had no total and does not come back.
        QCOMPARE(other.table.rowCountWithHeader(), 4);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(rowText(other.table.row(r)), rowText(lane.table.row(r)));
        }
        QCOMPARE(other.model.carsTotal(), 3);
        QCOMPARE(other.model.sumTotalTimeMs(), 90000);
        // After loading, the last row is the current one.
        QCOMPARE(other.table.currentRow(), 3);
        QCOMPARE(other.model.display().averageText(), QStringLiteral("0:30 "));

        const QString again = dir.filePath("again.txt");
        SaveProtocol(other.table, again);
        QCOMPARE(ProtocolCommands::loadProtocol(other.model, again), LoadResult::Loaded);
        QCOMPARE(other.table.rowCountWithHeader(), 4);
        // The same bytes as the first file, less the line of the car that was in the lane.
        QByteArray first = readAll(path);
        // The search starts before the final CR LF and so finds the one that ends the line of car
        // 3. Everything after it, the line of car 4, is cut off; the 2 keeps that CR LF itself.
        first.chop(first.size() - first.lastIndexOf("\r\n", first.size() - 3) - 2);
        QVERIFY(first.endsWith("0:30\t\r\n"));
        QCOMPARE(readAll(again), first);
    }

    void missingFileKeepsTheProtocol()
    {
        Lane lane;
        lane.fill(2);
        // This car gets row 3, and no time passes between its events, which is why its total below
        // is 0:00.
        lane.model.trigger(LaneEvent::Order);
        QCOMPARE(ProtocolCommands::loadProtocol(lane.model, "/nonexistent/p.txt"),
            LoadResult::NotOpened);
        QCOMPARE(lane.table.rowCountWithHeader(), 4);
        QCOMPARE(lane.model.carsTotal(), 3);
        QCOMPARE(lane.model.carsInLane(), 1);
        // The car in the lane still finds its row.
        lane.model.trigger(LaneEvent::DriveOn);
        lane.model.trigger(LaneEvent::ReachTill);
        lane.model.trigger(LaneEvent::Leave);
        QCOMPARE(lane.table.cell(ProtocolTable::ColTotal, 3), QStringLiteral("0:00"));
        QCOMPARE(lane.model.finishedCars(), 3);
    }

    void saveThatCannotCreate()
    {
        Lane lane;
        lane.fill(1);
        // A missing folder gives NotCreated, a different result from that of a folder that exists
        // but cannot be written.
        QCOMPARE(
            SaveProtocol(lane.table, "/nonexistent/folder/p.txt").result, SaveResult::NotCreated);
    }

    void saveReplacesWhole()
    {
        Lane lane;
        lane.fill(2);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        // The old file is far longer than the new one, and no saved text contains an x. Any x left
        // over would mean that old content survived.
        writeAll(path, QByteArray(100000, 'x'));
        QCOMPARE(SaveProtocol(lane.table, path).result, SaveResult::Saved);
        QVERIFY(!readAll(path).contains('x'));
        // No helper file of the save may remain next to the result.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "p.txt" });
    }

    // A file is never truncated and rewritten in place: where the folder cannot be written, the
    // save says so and the old file stays whole.
    void saveIntoAFolderThatCannotBeWritten()
    {
        Lane lane;
        lane.fill(2);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        writeAll(path, "old");
        // The callback returns one int, so the result and the check of the message are packed into
        // it: twice the result, plus 1 if the message starts as expected.
        const int result = WithReadOnlyFolder(dir.path(), [&] {
            const SaveOutcome outcome = SaveProtocol(lane.table, path);
            const bool told = outcome.error.startsWith(
                QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: ").arg(dir.path()));
            return int(outcome.result) * 2 + (told ? 1 : 0);
        });
        QCOMPARE(result, int(SaveResult::FolderNotWritable) * 2 + 1);
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "p.txt" });
    }

    // A write that fails tells the system's reason, whether the last piece or an earlier one of a
    // large protocol fails, and leaves the previous file whole.
    void writeErrorTellsTheSystemsReason_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("in the last piece") << 100;
        QTest::newRow("in an earlier piece") << 40000;
    }
    void writeErrorTellsTheSystemsReason()
    {
        QFETCH(int, rows);
        ProtocolTable table;
        table.setUpHeader();
        // A row takes 46 bytes on disk, so 100 rows are about 4.6 kB and 40000 about 1.8 MB. Both
        // are beyond the limit of 1000 bytes set below.
        std::vector<ProtocolTable::Row> data(size_t(rows),
            ProtocolTable::Row { "1", "12:00:00", "12:01:00", "12:02:00", "1:00", "1:00", "2:00" });
        table.replaceDataRows(std::move(data));
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        writeAll(path, "old");

        // Files may grow to 1000 bytes only, as on a disk that is nearly full.
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1000;
        // By default, SIGXFSZ ends a process that writes past the limit. With the signal ignored,
        // the write fails with EFBIG instead, and SaveProtocol can report it.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const SaveOutcome outcome = SaveProtocol(table, path);
        // Limit and handler are put back before the comparisons, since a failing QCOMPARE returns
        // at once and would leave them in force for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(outcome.result, SaveResult::WriteFailed);
        // The expected text comes from the system itself, so the test does not depend on its
        // wording.
        QCOMPARE(outcome.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "p.txt" });
    }

    void backupSchedule()
    {
        // A backup is due when the row count differs from the one last passed to written(). Asking
        // due() records nothing, so written() has to follow each backup.
        BackupSchedule schedule;
        QVERIFY(schedule.due(2)); // the first tick always writes
        schedule.written(2);
        QVERIFY(!schedule.due(2)); // a Leave changes cells, not the count
        QVERIFY(schedule.due(3));
        schedule.written(3);
        QVERIFY(schedule.due(2)); // deletions count too
    }

    // The title is the file name without its folder, cut at the first dot: "a.b.c" gives "a". The
    // first letter keeps its case and the others become lower case, so "lanetimer" stays as it is.
    void applicationTitleAndBackupName_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << "/opt/x/DAROZEZE.EXE"
                                    << "Darozeze";
        QTest::newRow("mixed") << "VeruvErivi.exe"
                               << "Veruverivi";
        QTest::newRow("no extension") << "/usr/bin/lanetimer"
                                      << "lanetimer";
        QTest::newRow("first dot") << "a.b.c"
                                   << "a";
    }
    void applicationTitleAndBackupName()
    {
        QFETCH(QString, program);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(program), title);
        QTemporaryDir dir;
        QCOMPARE(BackupFileName(dir.path(), title, "/fallback"),
            dir.filePath(title + "-Sicherungsdatei.txt"));
        // The given folder does not exist, so the name is built in the fallback folder. Only the
        // path is compared; nothing is written.
        QCOMPARE(BackupFileName("/nonexistent", title, "/fallback"),
            "/fallback/" + title + "-Sicherungsdatei.txt");
    }
};

// No display is needed to run these tests. The moc output has to be included here because the
// Q_OBJECT class has no header of its own.
QTEST_GUILESS_MAIN(TestProtocolFile)
#include "tst_protocolfile.moc"
