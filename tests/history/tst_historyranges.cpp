#include "history/sqlitecarhistory.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

const QDate kDay(2026, 12, 14);

CarRecord carAt(const QDateTime &orderedAt, qint64 totalMs)
{
    CarRecord c;
    c.numberText = QStringLiteral("1");
    c.orderedAt = orderedAt;
    c.time1Ms = totalMs / 4;
    c.time2Ms = CarRecord::kNotMeasured;
    c.totalMs = totalMs;
    c.targetMs = 150000;
    return c;
}

HistoryChange writes(std::vector<CarRecord> cars, const QDate &newDay = {})
{
    HistoryChange change;
    if (newDay.isValid()) {
        ProtocolTransition t;
        t.day = newDay;
        t.at = QDateTime(newDay, QTime(5, 55));
        change.transitions.push_back(t);
    }
    for (CarRecord &car : cars) {
        change.writes.push_back({ std::move(car), true });
    }
    return change;
}

// One line a car, sorted: the range query promises no order.
QStringList texts(const std::vector<CarTimes> &cars)
{
    QStringList lines;
    for (const CarTimes &c : cars) {
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c.day.toString(Qt::ISODate),
                         QTime(0, 0).addSecs(c.secondOfDay).toString(QStringLiteral("HH:mm:ss")))
                     .arg(c.time1Ms)
                     .arg(c.time2Ms)
                     .arg(c.totalMs);
    }
    lines.sort();
    return lines;
}

// Three protocols: the day before (archived), the day (archived; a car ordered after midnight,
// a deleted one) and the day after (current).
struct ThreeDays
{
    QTemporaryDir dir;
    SqliteCarHistory history { dir.filePath(QStringLiteral("history.sqlite")) };
    qint64 current = 0;

    ThreeDays()
    {
        QVERIFY(history.open());
        QVERIFY(history.currentProtocol(kDay.addDays(-1)));
        QVERIFY(history.apply(writes({ carAt(QDateTime(kDay.addDays(-1), QTime(10, 0)), 60000),
            carAt(QDateTime(kDay.addDays(-1), QTime(23, 50)), 61000) })));
        const auto day = history.apply(writes({ carAt(QDateTime(kDay, QTime(8, 0)), 120000),
            carAt(QDateTime(kDay.addDays(1), QTime(0, 10)), 130000),
            carAt(QDateTime(kDay, QTime(9, 0)), 999000) }, kDay));
        QVERIFY(day);
        HistoryChange erase;
        erase.erasedIds = { day->insertedIds.at(2) };
        QVERIFY(history.apply(erase));
        const auto next = history.apply(
            writes({ carAt(QDateTime(kDay.addDays(1), QTime(9, 0)), 90000) }, kDay.addDays(1)));
        QVERIFY(next);
        current = next->current.id;
        // A file being loaded on the day: staged, never adopted, so not a protocol of it.
        bool staged = false;
        QVERIFY(history.stageProtocol(kDay, [&staged](HistoryChange::Write &write) {
            write = { carAt(QDateTime(kDay, QTime(12, 0)), 70000), true };
            return !std::exchange(staged, true);
        }));
    }
};

} // namespace

class TestHistoryRanges : public QObject
{
    Q_OBJECT

private slots:
    void carsOfARangeOfDays_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("exceptCurrent");
        QTest::addColumn<QStringList>("expected");
        const QString before = QStringLiteral("2026-12-13 10:00:00 15000 -1 60000");
        const QString late = QStringLiteral("2026-12-13 23:50:00 15250 -1 61000");
        const QString morning = QStringLiteral("2026-12-14 08:00:00 30000 -1 120000");
        const QString afterMidnight = QStringLiteral("2026-12-14 00:10:00 32500 -1 130000");
        const QString next = QStringLiteral("2026-12-15 09:00:00 22500 -1 90000");

        QTest::newRow("one day: after midnight counts for it, deleted left out")
            << kDay << kDay << false << QStringList { afterMidnight, morning };
        QTest::newRow("the day before alone")
            << kDay.addDays(-1) << kDay.addDays(-1) << false << QStringList { before, late };
        QTest::newRow("all three days") << kDay.addDays(-1) << kDay.addDays(1) << false
                                        << QStringList { before, late, afterMidnight, morning, next };
        QTest::newRow("the protocol on screen left out")
            << kDay.addDays(-1) << kDay.addDays(1) << true
            << QStringList { before, late, afterMidnight, morning };
        QTest::newRow("days without a protocol")
            << kDay.addDays(2) << kDay.addDays(9) << false << QStringList {};
    }

    void carsOfARangeOfDays()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, exceptCurrent);
        QFETCH(QStringList, expected);
        ThreeDays h;
        const qint64 except = exceptCurrent ? h.current : 0;
        const std::vector<CarTimes> times = h.history.timesBetween(from, to, except);
        QCOMPARE(texts(times), expected);

        // What the full records of the same cars give.
        std::vector<CarRecord> cars = h.history.carsBetween(from, to);
        cars.erase(std::remove_if(cars.begin(), cars.end(),
                       [except](const CarRecord &c) { return c.protocolId == except; }),
            cars.end());
        QCOMPARE(texts(times), texts(TimesOf(cars)));
    }

    // The archive counts a car within its target as its row is: by whole seconds, so a car
    // at 2:30.9 against 2:30 (not red) is within. Current and archived protocols alike.
    void theArchiveCountsWithinTheTargetAsTheRedRows_data()
    {
        QTest::addColumn<qint64>("totalMs");
        QTest::addColumn<bool>("within");
        QTest::newRow("exactly at the target") << qint64(150000) << true;
        QTest::newRow("a fraction of a second over") << qint64(150900) << true;
        QTest::newRow("a second over") << qint64(151000) << false;
        QTest::newRow("well within") << qint64(60000) << true;
    }

    void theArchiveCountsWithinTheTargetAsTheRedRows()
    {
        QFETCH(qint64, totalMs);
        QFETCH(bool, within);
        QTemporaryDir dir;
        SqliteCarHistory history(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(history.open());
        QVERIFY(history.currentProtocol(kDay));
        QVERIFY(history.apply(writes({ carAt(QDateTime(kDay, QTime(12, 0)), totalMs),
            carAt(QDateTime(kDay, QTime(12, 5)), 151000) })));
        const double share = within ? 0.5 : 0.0;
        QCOMPARE(history.protocols(kDay, kDay).at(0).shareWithinTarget, share);

        QVERIFY(history.apply(writes({}, kDay.addDays(1))));
        const std::vector<ProtocolSummary> archived = history.protocols(kDay, kDay);
        QCOMPARE(archived.size(), size_t(1));
        QCOMPARE(archived[0].protocol.state, ProtocolInfo::State::Archived);
        QCOMPARE(archived[0].shareWithinTarget, share);
    }

    // A file of the version before gets the index of the range query, keeping its cars.
    void theVersionBeforeIsUpgraded()
    {
        ThreeDays h;
        h.history.close();
        const QString file = h.history.fileName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "downgrade");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("DROP INDEX cars_figures")));
            QVERIFY(q.exec(QStringLiteral("UPDATE protocols SET within_target = 0 WHERE state = 1")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1")
                               .arg(SqliteCarHistory::kSchemaVersion - 1)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("downgrade"));

        SqliteCarHistory reopened(file);
        QVERIFY(reopened.open());
        QCOMPARE(texts(reopened.timesBetween(kDay, kDay, 0)).size(), qsizetype(2));
        // The archived protocols' cars within their target are counted again.
        for (const ProtocolSummary &s : reopened.protocols(kDay.addDays(-1), kDay)) {
            QCOMPARE(s.shareWithinTarget, 1.0);
        }
        reopened.close();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
            QCOMPARE(q.value(0).toInt(), SqliteCarHistory::kSchemaVersion);
            QVERIFY(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT c.total_ms FROM protocols p "
                                          "JOIN cars c ON c.protocol_id = p.id WHERE p.day = "
                                          "'2026-12-14' AND c.deleted = 0")));
            QStringList plan;
            while (q.next()) {
                plan << q.value(3).toString();
            }
            QVERIFY2(plan.join(' ').contains(QStringLiteral("COVERING INDEX cars_figures")),
                qPrintable(plan.join(" | ")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

QTEST_GUILESS_MAIN(TestHistoryRanges)
#include "tst_historyranges.moc"
