/*
 * Checks how a history file is judged before anything is written into it, and how an empty one
 * becomes usable. The table-driven test makes a good file, changes it through a separate
 * connection or cuts it short, then opens it afresh and compares the answer and the connection's
 * error with the row. The other test follows the order the calls need: open, inspect, bring up to
 * date from the version found, then read the id.
 */
#include "history/historyschema.h"
#include "history/sqliteconnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestHistorySchema : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use, so that the files in the shared folder get different names:
    // h-1.sqlite, then h-2.sqlite.
    int m_n = 0;

    // A file of the present version with its tables, through a connection of its own.
    QString madeFile()
    {
        const QString file = m_dir.filePath(QStringLiteral("h-%1.sqlite").arg(++m_n));
        SqliteConnection db;
        // QVERIFY returns without a value, so it cannot stand in a function that returns a string;
        // a failure is printed instead.
        if (!db.open(file, 0) || !HistorySchema::bringUpToDate(db, 0)) {
            qWarning("%s", qPrintable(describe(db.error())));
        }
        return file;
    }

private slots:
    // What a file is, as found before anything is written into it: the version to bring up to
    // date from, or why it is refused.
    void inspect_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("version");
        QTest::addColumn<HistoryProblem>("problem");
        QTest::newRow("ours") << QByteArray() << HistorySchema::kVersion << HistoryProblem::None;
        QTest::newRow("an earlier version")
            << QByteArray("PRAGMA user_version = 3") << 3 << HistoryProblem::None;
        QTest::newRow("a newer version") << QByteArray("PRAGMA user_version = ")
                + QByteArray::number(HistorySchema::kVersion + 1)
                                         << -1 << HistoryProblem::NewerVersion;
        QTest::newRow("another program's mark")
            << QByteArray("PRAGMA application_id = 7") << -1 << HistoryProblem::ForeignFile;
        // Only the version is reset; the tables stay. Version 0 is accepted for a file without
        // tables, as the empty-file test shows, but not for this one.
        QTest::newRow("another program's tables, no version")
            << QByteArray("PRAGMA user_version = 0") << -1 << HistoryProblem::ForeignFile;
        QTest::newRow("cut off") << QByteArray("truncate") << -1 << HistoryProblem::Corrupt;
    }
    void inspect()
    {
        QFETCH(QByteArray, change);
        QFETCH(int, version);
        QFETCH(HistoryProblem, problem);
        const QString file = madeFile();
        if (change == "truncate") {
            QFile f(file);
            QVERIFY(f.resize(f.size() / 2));
        } else if (!change.isEmpty()) {
            SqliteConnection other;
            QVERIFY(other.open(file, 0));
            QVERIFY(other.run(change.constData()));
        }
        SqliteConnection db;
        // Opening has to succeed for the halved and the foreign files too: the refusal is expected
        // from inspect().
        QVERIFY(db.open(file, 0));
        const std::optional<int> found = HistorySchema::inspect(db, file);
        // An empty answer becomes -1, which is how the rows write a refusal.
        QCOMPARE(found.value_or(-1), version);
        QVERIFY2(db.error().problem == problem, qPrintable(describe(db.error())));
    }

    // An empty file gets the tables, its version and its mark in one go, and an id of its own.
    void anEmptyFileBecomesAHistory()
    {
        const QString file = m_dir.filePath(QStringLiteral("empty.sqlite"));
        SqliteConnection db;
        QVERIFY(db.open(file, 0));
        QCOMPARE(HistorySchema::inspect(db, file), std::optional<int>(0));
        QVERIFY(HistorySchema::bringUpToDate(db, 0));
        QCOMPARE(db.number("PRAGMA user_version"), std::optional<qint64>(HistorySchema::kVersion));
        QCOMPARE(db.number("PRAGMA application_id"),
            std::optional<qint64>(HistorySchema::kApplicationId));
        const std::optional<QString> id = HistorySchema::storeId(db);
        QVERIFY(id && !id->isEmpty());
        SqliteConnection another;
        QVERIFY(another.open(madeFile(), 0));
        const std::optional<QString> anotherId = HistorySchema::storeId(another);
        QVERIFY(anotherId && *anotherId != *id);
    }
};

QTEST_GUILESS_MAIN(TestHistorySchema)
#include "tst_historyschema.moc"
