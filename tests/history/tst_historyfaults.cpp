/*
 * Puts the car history's SQLite file into bad states, before the start or while cars are being
 * timed, and checks that timing goes on, that the right reason is reported and that cars are
 * stored once the fault is gone. Program wires a lane model, its table, a history and a recorder
 * together; events triggered on the lane reach the file through the recorder, whose failures a
 * signal spy collects. Faults are made with file operations, a page limit or the sqlite3 command
 * line tool, which must be on the path. Results are read back through a second connection.
 */
#include "core/fakes.h"
#include "core/lanemodel.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One complete car in the order the lane expects. Tests count on the four events: three cars make
// twelve changes.
const LaneEvent kCar[]
    = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };

// The program without its window. The order of the members matters: the lane takes pointers to the
// table and the ticks, and the recorder to the lane and the history, so each is declared after
// what it uses and destroyed before it.
struct Program
{
    QDateTime now { QDate(2026, 12, 15), QTime(12, 0) };
    FakeTicks ticks;
    ProtocolTable table;
    LaneModel lane { &table, &ticks, 1000 };
    SqliteCarHistory history;
    std::unique_ptr<HistoryRecorder> recorder;
    std::unique_ptr<QSignalSpy> failures;

    explicit Program(const QString &file, int maxPages = 0,
        SqliteCarHistory::Sync sync = SqliteCarHistory::Sync::Full)
        : history(file, sync)
    {
        table.setUpHeader();
        lane.setWallClock([this] { return now; });
        // A short wait keeps the tests with a locked file quick. With deferred sync the history's
        // own timeout is left alone, since a test checks that it is 0.
        if (sync == SqliteCarHistory::Sync::Full) {
            history.setBusyTimeout(50);
        }
        history.setMaxPageCount(maxPages);
        recorder = std::make_unique<HistoryRecorder>(&lane, &history);
        // The spy must listen before restore() runs, because a bad file is already reported there.
        failures = std::make_unique<QSignalSpy>(recorder.get(), &HistoryRecorder::failed);
        recorder->restore();
    }
    // Each event is followed by 7 s, so a car takes 3 * 7000 = 21000 ms from Order to Leave. Only
    // the ticks move; the wall clock stays until a test sets now. A failed QVERIFY leaves this
    // helper but not the test that called it.
    void cars(int n)
    {
        for (int i = 0; i < n; ++i) {
            for (LaneEvent e : kCar) {
                QVERIFY(lane.trigger(e));
                ticks.advance(7000);
            }
        }
    }
    int finishedInGrid() const { return lane.finishedCars(); }
    // The error carried by the i-th failed signal, counted from 0; i must be below
    // failures->count().
    HistoryError failure(int i) const { return failures->at(i).at(0).value<HistoryError>(); }
};

// A history with some cars, closed properly.
void writeHistory(const QString &file, int cars)
{
    Program p(file);
    p.cars(cars);
}

// No bytes can mean an empty file as well as one that cannot be opened, so a caller that compares
// contents first checks that there are some.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts through a connection of its own, so only cars that were really committed are seen, even
// while a Program still has the file open. Gives -1 when the file cannot be opened, which matches
// no expected count. The file must hold a protocol, as the one found is used directly.
int storedCars(const QString &file)
{
    SqliteCarHistory reader(file);
    if (!reader.open()) {
        return -1;
    }
    return int(reader.carsOfProtocol(reader.currentProtocol(QDate(2026, 1, 1))->id).size());
}

} // namespace

class TestHistoryFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files, since all tests and data rows share one folder and none may find
    // another's history.
    int m_n = 0;

private slots:
    // Whatever is wrong with the file, timing goes on, the user is told why at once and at each
    // change, the grid and the backup keep every car, and a file that cannot be read stays as it
    // was.
    void badFileAtStart_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<HistoryProblem>("reason");
        QTest::newRow("not a database") << "text" << HistoryProblem::NotADatabase;
        QTest::newRow("truncated") << "truncated" << HistoryProblem::Corrupt;
        QTest::newRow("read-only") << "readonly" << HistoryProblem::ReadOnly;
        QTest::newRow("newer version") << "newer" << HistoryProblem::NewerVersion;
        QTest::newRow("another program's database") << "foreign" << HistoryProblem::ForeignFile;
    }
    void badFileAtStart()
    {
        QFETCH(QString, fault);
        QFETCH(HistoryProblem, reason);
        const QString file = m_dir.filePath(QStringLiteral("bad-%1.sqlite").arg(++m_n));
        if (fault == "text") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Nr.\tStart\t\tErreichen\r\n").repeated(200));
        } else if (fault == "foreign") {
            // Makes a sound SQLite database whose only table is not one of the history's, so that
            // it can be refused only for what it holds.
            QProcess::execute(QStringLiteral("sqlite3"),
                { file, QStringLiteral("CREATE TABLE kunden (name TEXT);") });
        } else {
            writeHistory(file, 2);
            if (fault == "truncated") {
                QFile f(file);
                // Half the file is left: the start still looks like a database, but pages it
                // refers to are gone. That is why Corrupt is expected here and NotADatabase for
                // the text file.
                QVERIFY(f.resize(f.size() / 2));
            } else if (fault == "readonly") {
                QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
            } else if (fault == "newer") {
                // One above the version this program knows. The exit code is checked, because
                // without the change the file would be a good history and the row would test
                // nothing.
                QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"),
                             { file,
                                 QStringLiteral("PRAGMA user_version = %1;")
                                     .arg(SqliteCarHistory::kSchemaVersion + 1) }),
                    0);
            }
        }
        // Taken before the Program opens the file, to show at the end that not a byte was changed.
        const QByteArray before = contents(file);
        QVERIFY(!before.isEmpty());

        Program p(file);
        // Reported by restore() in the constructor, before any car.
        QCOMPARE(p.failures->count(), 1);
        QVERIFY2(p.failure(0).problem == reason, qPrintable(describe(p.failure(0))));
        QVERIFY(!p.recorder->available());
        p.cars(3);
        QCOMPARE(p.finishedInGrid(), 3);
        // Told again at each change.
        QCOMPARE(p.failures->count(), 13);
        // One failure at the start and one for each of 3 * 4 events make 13, so index 12 is the
        // last. It must give the same reason as the first.
        QVERIFY2(p.failure(12) == p.failure(0), qPrintable(describe(p.failure(12))));
        // The history is unusable, so the backup is written from the table and has to hold all
        // three cars.
        const QString backup = m_dir.filePath(QStringLiteral("backup-%1.txt").arg(m_n));
        QCOMPARE(SaveProtocol(p.table, backup).result, SaveResult::Saved);
        QCOMPARE(ReadProtocolFile(backup).cells.rowCount(), size_t(3));
        // Gives the owner write access again after the read-only row. This changes permissions
        // only, so the comparison below still holds.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(contents(file), before);
    }

    // A history of the first version (no car names the car it follows) is brought up to date
    // in place and keeps every car.
    void firstVersionIsUpgraded()
    {
        const QString file = m_dir.filePath(QStringLiteral("v1-%1.sqlite").arg(++m_n));
        writeHistory(file, 2);
        // Turns a present history back into a first version by taking away the later columns and
        // setting the version to 1. The index goes first, since SQLite refuses to drop a column
        // that an index still uses. A column added to the schema later has to be dropped here too.
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"),
                     { file,
                         QStringLiteral(
                             "DROP INDEX cars_days; ALTER TABLE cars DROP COLUMN after_id; "
                             "ALTER TABLE cars DROP COLUMN state; "
                             "ALTER TABLE cars DROP COLUMN business_day; "
                             "ALTER TABLE cars DROP COLUMN time1_target_ms; "
                             "ALTER TABLE cars DROP COLUMN time2_target_ms; "
                             "ALTER TABLE cars DROP COLUMN removal_reason; "
                             "ALTER TABLE cars DROP COLUMN removal_note; "
                             "ALTER TABLE cars DROP COLUMN removed_at; "
                             "PRAGMA user_version = 1;") }),
            0);
        {
            // The inner block closes the program before the file is looked at. Three rows are the
            // header and the two cars restored from the old file.
            Program p(file);
            QCOMPARE(p.failures->count(), 0);
            QCOMPARE(p.table.rowCountWithHeader(), 3);
            p.cars(1);
        }
        QCOMPARE(storedCars(file), 3);
        // Asks the command line tool for the version, so the check does not depend on the
        // history's own code.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), { file, QStringLiteral("PRAGMA user_version;") });
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(sqlite.readAllStandardOutput().trimmed().toInt(), SqliteCarHistory::kSchemaVersion);
    }

    void missingOrEmptyFileStartsAFreshHistory_data()
    {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }
    void missingOrEmptyFileStartsAFreshHistory()
    {
        QFETCH(bool, emptyFile);
        const QString file = m_dir.filePath(QStringLiteral("fresh-%1.sqlite").arg(++m_n));
        if (emptyFile) {
            QFile f(file);
            // Opening for writing is enough to create a file of zero bytes.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Program p(file);
        p.cars(2);
        QCOMPARE(p.failures->count(), 0);
        QCOMPARE(storedCars(file), 2);
    }

    // The history, its log and its shared-memory file are the user's alone, also when an
    // earlier version left them readable by others.
    void filesAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("new history") << false;
        QTest::newRow("left readable by an earlier version") << true;
    }
    void filesAreTheUsersAlone()
    {
        QFETCH(bool, earlier);
        const QString file = m_dir.filePath(QStringLiteral("private-%1.sqlite").arg(++m_n));
        if (earlier) {
            writeHistory(file, 1);
            QVERIFY(QFile::setPermissions(file,
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // Has to stay alive during the checks: SQLite removes the -wal and -shm files when the
        // last connection closes. The car makes sure that something has been written.
        Program p(file);
        p.cars(1);
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The empty suffix stands for the database file itself.
        for (const char *suffix : { "", "-wal", "-shm" }) {
            const QString name = file + QLatin1String(suffix);
            QVERIFY2(QFileInfo::exists(name), suffix);
            QCOMPARE(int(QFile::permissions(name) & others), 0);
        }
    }

    // Another program that holds the history's write lock holds back no event: the window's
    // store does not wait for the lock, every event is timed and kept with its moment, and all
    // of it is stored as soon as the lock is gone, without waiting for another event.
    void aLockHoldsBackNoEvent()
    {
        const QString file = m_dir.filePath(QStringLiteral("locked-%1.sqlite").arg(++m_n));
        Program p(file, 0, SqliteCarHistory::Sync::Deferred);
        // Guards the condition of this test: with a timeout above 0 each event would wait for the
        // lock.
        QCOMPARE(p.history.busyTimeout(), 0);
        p.cars(1);
        QProcess locker;
        locker.start(QStringLiteral("sqlite3"), { file });
        QVERIFY(locker.waitForStarted());
        // The answer to the SELECT shows that the lock is really held. Without waiting for it, the
        // cars below could be stored before the other process has it.
        locker.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
        QVERIFY(locker.waitForReadyRead(5000));
        QCOMPARE(locker.readAllStandardOutput().trimmed(), QByteArray("held"));
        QSignalSpy committed(p.recorder.get(), &HistoryRecorder::committed);
        // The order times expected later: 12:00:00 for the car before the lock, then 12:01:30,
        // 12:03:00 and 12:04:30 for those during it.
        QList<QDateTime> ordered { p.now };
        for (int car = 0; car < 3; ++car) {
            p.now = p.now.addSecs(90);
            ordered << p.now;
            p.cars(1);
        }
        // Nothing was stored under the lock, yet the grid has all four cars.
        QCOMPARE(committed.count(), 0);
        QCOMPARE(p.finishedInGrid(), 4);
        locker.write("ROLLBACK;\n.quit\n");
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(5000));
        // Runs the event loop until the waiting cars are stored. No event is triggered after the
        // lock is gone, so the recorder has to try again by itself.
        QTRY_COMPARE(storedCars(file), 4);
        QVERIFY(p.recorder->available());
        SqliteCarHistory reader(file);
        QVERIFY(reader.open());
        QList<QDateTime> stored;
        for (const CarRecord &c :
            reader.carsOfProtocol(reader.currentProtocol(QDate(2026, 1, 1))->id)) {
            stored << c.orderedAt.toLocalTime();
            // Three steps of 7000 ms. Neither the times nor the order moments may be shifted by
            // the late storing.
            QCOMPARE(c.totalMs, qint64(21000));
        }
        QCOMPARE(stored, ordered);
    }

    // Faults that come and go while the program runs: once they are gone, the history catches
    // up with every car measured meanwhile.
    void faultWhileRunning_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<HistoryProblem>("reason");
        QTest::newRow("locked by another process") << "locked" << HistoryProblem::Locked;
        QTest::newRow("full disk") << "full" << HistoryProblem::DiskFull;
        QTest::newRow("file deleted") << "deleted" << HistoryProblem::FileMissing;
    }
    void faultWhileRunning()
    {
        QFETCH(QString, fault);
        QFETCH(HistoryProblem, reason);
        const QString file = m_dir.filePath(QStringLiteral("run-%1.sqlite").arg(++m_n));
        // Held by a pointer so that the test can destroy it, and so close the history, before the
        // cars are counted at the end.
        auto p = std::make_unique<Program>(file);
        p->cars(2);
        QCOMPARE(p->failures->count(), 0);
        QSignalSpy recovered(p->recorder.get(), &HistoryRecorder::recovered);

        QProcess locker;
        if (fault == "locked") {
            locker.start(QStringLiteral("sqlite3"), { file });
            QVERIFY(locker.waitForStarted());
            locker.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
            QVERIFY(locker.waitForReadyRead(5000));
            QCOMPARE(locker.readAllStandardOutput().trimmed(), QByteArray("held"));
        } else if (fault == "full") {
            // Bounded to its present size, the file fills up within a few dozen cars.
            QVERIFY(p->history.setMaxPageCount(1));
        } else {
            // On Unix an open file can still be written after its name is gone, so writing alone
            // would not fail. The expected FileMissing shows that the recorder notices it
            // nevertheless.
            QVERIFY(QFile::remove(file));
        }
        // A lock or a missing file is expected to show with the first car, a full file only after
        // several. The bound of 80 ends the loop if no failure comes.
        for (int i = 0; i < 80 && p->failures->isEmpty(); ++i) {
            p->cars(1);
        }
        QVERIFY(!p->failures->isEmpty());
        const HistoryError told = p->failure(p->failures->count() - 1);
        QVERIFY2(told.problem == reason, qPrintable(describe(told)));
        // Two more cars during the fault, so that there is something to catch up with beyond the
        // car that failed.
        p->cars(2);
        const int measured = p->finishedInGrid();

        if (fault == "locked") {
            locker.write("ROLLBACK;\n.quit\n");
            locker.closeWriteChannel();
            QVERIFY(locker.waitForFinished(5000));
        } else if (fault == "full") {
            QVERIFY(p->history.setMaxPageCount(0));
        }
        // The fault is gone, and the next car's events lead to the catching up. It is announced
        // once, not for each of the four events. For the deleted file nothing was undone above, so
        // the history has to make the file anew.
        p->cars(1);
        QCOMPARE(recovered.count(), 1);
        QVERIFY(p->recorder->available());
        p.reset();
        // All cars from before, during and after the fault. If the first car in the loop fails,
        // that is 2 + 1 + 2 = 5 measured and 6 stored.
        QCOMPARE(storedCars(file), measured + 1);
    }
};

// Needs no display, but still gives the tests an application object, whose event loop the retries
// after a lock depend on.
QTEST_GUILESS_MAIN(TestHistoryFaults)
#include "tst_historyfaults.moc"
