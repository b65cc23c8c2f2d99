/*
 * Checks how SQLite's failures reach the user as a problem and a detail, first on the translating
 * function alone and then on real files. The file tests provoke a failure, a file of plain text, a
 * lock held by a second connection or a duplicate key, and look at the error the connection keeps.
 * That error is state: a later failure replaces it, while a rollback has to leave it as it was.
 */
#include "history/sqliteconnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSqliteConnection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // What SQLite answered, as the problem the user is told: by its code (primary or extended),
    // or by its message where the code is a generic one.
    void problemOfAnAnswer_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<HistoryProblem>("problem");
        QTest::newRow("busy") << SQLITE_BUSY << "database is locked" << HistoryProblem::Locked;
        // An extended code carries its primary code in the lowest byte: SQLITE_BUSY_SNAPSHOT is
        // 517, that is 2 * 256 + 5, and 5 is SQLITE_BUSY.
        QTest::newRow("busy, extended") << SQLITE_BUSY_SNAPSHOT << "" << HistoryProblem::Locked;
        QTest::newRow("locked table") << SQLITE_LOCKED << "" << HistoryProblem::Locked;
        // SQLITE_ERROR says nothing about the cause, so here the message has to decide.
        QTest::newRow("locked, told in words")
            << SQLITE_ERROR << "database table is locked" << HistoryProblem::Locked;
        QTest::newRow("full") << SQLITE_FULL << "" << HistoryProblem::DiskFull;
        // The message outweighs the code here: an I/O error that speaks of a full disk counts as a
        // full disk.
        QTest::newRow("full, told in words")
            << SQLITE_IOERR << "database or disk is full" << HistoryProblem::DiskFull;
        QTest::newRow("read-only") << SQLITE_READONLY << "" << HistoryProblem::ReadOnly;
        QTest::newRow("read-only, extended")
            << SQLITE_READONLY_DBMOVED << "" << HistoryProblem::ReadOnly;
        QTest::newRow("no permission") << SQLITE_PERM << "" << HistoryProblem::ReadOnly;
        QTest::newRow("not a database") << SQLITE_NOTADB << "" << HistoryProblem::NotADatabase;
        QTest::newRow("corrupt") << SQLITE_CORRUPT << "" << HistoryProblem::Corrupt;
        QTest::newRow("malformed, told in words")
            << SQLITE_ERROR << "database disk image is malformed" << HistoryProblem::Corrupt;
        QTest::newRow("cannot open")
            << SQLITE_CANTOPEN << "unable to open database file" << HistoryProblem::CannotOpen;
        QTest::newRow("anything else")
            << SQLITE_CONSTRAINT << "UNIQUE constraint failed" << HistoryProblem::Failed;
    }
    void problemOfAnAnswer()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(HistoryProblem, problem);
        const HistoryError error = historyErrorOf(code, message);
        QVERIFY2(error.problem == problem, qPrintable(describe(error)));
        // SQLite's own words are kept unchanged beside the problem, an empty message included.
        QCOMPARE(error.detail, message);
    }

    // A file that is no database shows itself at the first read, which answers nothing.
    void aFileThatIsNoDatabase()
    {
        const QString file = m_dir.filePath(QStringLiteral("text.sqlite"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 500 lines of 11 bytes make 5500 bytes, well beyond SQLite's 100-byte file header, so the
        // file is refused for its content and not taken for an empty database.
        f.write(QByteArray("Nr.\tStart\r\n").repeated(500));
        f.close();
        SqliteConnection db;
        // SQLite does not read the header on opening, so this succeeds for a text file as well.
        QVERIFY(db.open(file, 0));
        QCOMPARE(db.number("PRAGMA user_version"), std::nullopt);
        QVERIFY2(
            db.error().problem == HistoryProblem::NotADatabase, qPrintable(describe(db.error())));
        QVERIFY(!db.busy());
    }

    // Another connection's lock fails a write at once without a wait, as busy; a problem the
    // store finds itself is never one.
    void anotherConnectionsLockIsBusy()
    {
        const QString file = m_dir.filePath(QStringLiteral("locked.sqlite"));
        SqliteConnection holder;
        QVERIFY(holder.open(file, 0));
        QVERIFY(holder.run("CREATE TABLE t (x INTEGER)"));
        // EXCLUSIVE takes the lock at once, without a write of its own, and holds it until the
        // rollback below.
        QVERIFY(holder.run("BEGIN EXCLUSIVE"));
        SqliteConnection other;
        QVERIFY(other.open(file, 0));
        QVERIFY(!other.run("INSERT INTO t VALUES (1)"));
        QVERIFY2(
            other.error().problem == HistoryProblem::Locked, qPrintable(describe(other.error())));
        QVERIFY(other.busy());
        // failWith() returns false and puts its own problem in place of the lock error, so busy()
        // has to turn false although the lock is still held.
        QVERIFY(!other.failWith(HistoryProblem::NotOpen));
        QVERIFY(!other.busy());
        QVERIFY(holder.run("ROLLBACK"));
        QVERIFY2(other.run("INSERT INTO t VALUES (1)"), qPrintable(describe(other.error())));
        QCOMPARE(other.number("SELECT count(*) FROM t"), std::optional<qint64>(1));
    }

    // A rollback keeps the failure that led to it.
    void aRollbackKeepsTheFailure()
    {
        SqliteConnection db;
        QVERIFY(db.open(m_dir.filePath(QStringLiteral("rollback.sqlite")), 0));
        QVERIFY(db.run("CREATE TABLE t (x INTEGER PRIMARY KEY)"));
        QVERIFY(db.run("BEGIN IMMEDIATE"));
        QVERIFY(db.run("INSERT INTO t VALUES (1)"));
        // The duplicate key undoes only this statement; the transaction stays open with the first
        // row in it, which leaves something for the rollback to undo.
        QVERIFY(!db.run("INSERT INTO t VALUES (1)"));
        // A copy taken before the rollback, to compare with what the connection reports after it.
        const HistoryError failure = db.error();
        QVERIFY(failure.problem == HistoryProblem::Failed);
        db.rollback();
        QVERIFY(db.error() == failure);
        // The first row is gone too, while the table, made before BEGIN, is still there to be
        // counted.
        QCOMPARE(db.number("SELECT count(*) FROM t"), std::optional<qint64>(0));
    }
};

QTEST_GUILESS_MAIN(TestSqliteConnection)
#include "tst_sqliteconnection.moc"
