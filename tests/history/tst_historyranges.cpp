/*
 * Checks that a car history kept in SQLite hands out the right cars for a span of business days
 * and judges them as the core's rules do. carAt makes a car, writes wraps cars into a change, and
 * ThreeDays applies such changes in order to fill a history. The tests read it back through
 * timesBetween, carsBetween and protocols, and texts turns cars into sorted lines to compare. One
 * test sets the file back to an older schema by plain SQL and opens it again. Tests share no
 * state: a new temporary directory holds the file of each data row.
 */
#include "core/figurerules.h"
#include "figurecases.h"
#include "history/sqlitecarhistory.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

// The expected rows and the query plan's SQL spell out dates around this day as text, so they must
// change along with it.
const QDate kDay(2026, 12, 14);

// The state follows from the total: kNotMeasured gives a car still in the lane, anything else a
// served one. Time 2 stays unmeasured, so a mix-up of the two times would show in the compared
// lines.
CarRecord carAt(const QDateTime &orderedAt, qint64 totalMs)
{
    CarRecord c;
    c.numberText = QStringLiteral("1");
    c.orderedAt = orderedAt;
    c.time1Ms = totalMs / 4;
    c.time2Ms = CarRecord::kNotMeasured;
    c.totalMs = totalMs;
    c.targetMs = 150000;
    c.state = totalMs == CarRecord::kNotMeasured ? CarState::InLane : CarState::Served;
    // With 0 here, an order at 00:10 on the 15th belongs to the 15th, as the expected rows have
    // it.
    c.businessDay = FigureRules::BusinessDay(orderedAt, 0);
    return c;
}

// Without newDay (a default QDate is invalid) the cars go to the current protocol. With one, the
// same change also starts that day's protocol at 05:55, and the cars go there.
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
        // The first arg call fills %1 and %2 in one go, the later ones the lowest number left. A
        // secondOfDay of 600 reads 00:10:00.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c.day.toString(Qt::ISODate),
                         QTime(0, 0).addSecs(c.secondOfDay).toString(QStringLiteral("HH:mm:ss")))
                     .arg(c.time1Ms)
                     .arg(c.time2Ms)
                     .arg(c.totalMs);
    }
    // ISO dates and padded times come first in a line, so text order is order of time, and
    // expected lists must be written in that order.
    lines.sort();
    return lines;
}

// Three protocols: the day before (archived), the day (archived; a car ordered after midnight,
// a deleted one) and the day after (current). Each car belongs to the business day of its order,
// whatever protocol it sits in.
struct ThreeDays
{
    // Declared before the history: its path is needed to construct that, and the directory is
    // removed only after the history is destroyed.
    QTemporaryDir dir;
    SqliteCarHistory history { dir.filePath(QStringLiteral("history.sqlite")) };
    qint64 current = 0;

    ThreeDays()
    {
        QVERIFY(history.open());
        // The first change brings no transition, so this protocol is the one its two cars go to.
        QVERIFY(history.currentProtocol(kDay.addDays(-1)));
        QVERIFY(history.apply(writes({ carAt(QDateTime(kDay.addDays(-1), QTime(10, 0)), 60000),
            carAt(QDateTime(kDay.addDays(-1), QTime(23, 50)), 61000) })));
        const auto day = history.apply(writes({ carAt(QDateTime(kDay, QTime(8, 0)), 120000),
            carAt(QDateTime(kDay.addDays(1), QTime(0, 10)), 130000),
            carAt(QDateTime(kDay, QTime(9, 0)), 999000) }, kDay));
        QVERIFY(day);
        HistoryChange erase;
        // Index 2 is the third car written, 09:00 with 999000 ms. That total is in no expected
        // row, so erasing the wrong car would show.
        erase.erasedIds = { day->insertedIds.at(2) };
        QVERIFY(history.apply(erase));
        const auto next = history.apply(
            writes({ carAt(QDateTime(kDay.addDays(1), QTime(9, 0)), 90000) }, kDay.addDays(1)));
        QVERIFY(next);
        // Kept for the row that leaves out the protocol on screen.
        current = next->current.id;
        // A file being loaded on the day: staged, never adopted, so not a protocol of it.
        bool staged = false;
        QVERIFY(history.stageProtocol(kDay, [&staged](HistoryChange::Write &write) {
            write = { carAt(QDateTime(kDay, QTime(12, 0)), 70000), true };
            // exchange returns the old value: the first call gives true and hands over one car,
            // the second gives false and ends the stage. Its 70000 ms must turn up in no result.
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
        // Durations as they count: whole seconds (Zeit 1 is a quarter of the total here).
        const QString before = QStringLiteral("2026-12-13 10:00:00 15000 -1 60000");
        // Fractions are cut, not rounded: 61000 / 4 is 15250 and counts as 15000, and 32500 below
        // counts as 32000.
        const QString late = QStringLiteral("2026-12-13 23:50:00 15000 -1 61000");
        const QString morning = QStringLiteral("2026-12-14 08:00:00 30000 -1 120000");
        const QString afterMidnight = QStringLiteral("2026-12-15 00:10:00 32000 -1 130000");
        const QString next = QStringLiteral("2026-12-15 09:00:00 22000 -1 90000");

        QTest::newRow("one day: deleted left out, after midnight counts for the next")
            << kDay << kDay << false << QStringList { morning };
        QTest::newRow("the day after: its cars and the one after midnight in the protocol before")
            << kDay.addDays(1) << kDay.addDays(1) << false << QStringList { afterMidnight, next };
        QTest::newRow("the day before alone")
            << kDay.addDays(-1) << kDay.addDays(-1) << false << QStringList { before, late };
        QTest::newRow("all three days") << kDay.addDays(-1) << kDay.addDays(1) << false
                                        << QStringList { before, late, morning, afterMidnight, next };
        // Only the 09:00 car of the 15th goes. The one at 00:10 has the same business day but sits
        // in the protocol before, and the exception goes by protocol.
        QTest::newRow("the protocol on screen left out")
            << kDay.addDays(-1) << kDay.addDays(1) << true
            << QStringList { before, late, morning, afterMidnight };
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
        // 0 stands for no exception.
        const qint64 except = exceptCurrent ? h.current : 0;
        const std::vector<CarTimes> times = h.history.timesBetween(from, to, except);
        QCOMPARE(texts(times), expected);

        // What the full records of the same cars give.
        std::vector<CarRecord> cars = h.history.carsBetween(from, to);
        // carsBetween takes no protocol to leave out, so its cars are filtered here by the same
        // id.
        cars.erase(std::remove_if(cars.begin(), cars.end(),
                       [except](const CarRecord &c) { return c.protocolId == except; }),
            cars.end());
        QCOMPARE(texts(times), texts(TimesOf(cars)));
    }

    // The history's SQL counts a car and tells whether it was within its target as the rule in
    // the core does (the same table of cases), for the protocol on screen and the archived one,
    // and the range query gives the figures the same cars.
    void theSqlCountsAsTheRule_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < FigureCases().size(); ++i) {
            // The table carries just the index; the test looks the case up again by it.
            QTest::newRow(FigureCases()[i].name) << int(i);
        }
    }

    void theSqlCountsAsTheRule()
    {
        QFETCH(int, index);
        const FigureCase &c = FigureCases()[size_t(index)];
        QTemporaryDir dir;
        SqliteCarHistory history(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(history.open());
        QVERIFY(history.currentProtocol(kDay));
        CarRecord car = carAt(QDateTime(kDay, QTime(12, 0)), c.totalMs);
        // Replaces the state carAt derived from the total, since a case may pair any state with
        // any total.
        car.state = c.state;
        car.targetMs = c.targetMs;
        const auto written = history.apply(writes({ car }));
        QVERIFY(written);
        if (c.deleted) {
            HistoryChange erase;
            erase.erasedIds = { written->insertedIds.at(0) };
            if (c.removal != RemovalReason::None) {
                // An empty note, and a removal time of 1 ms. A case without a reason is erased
                // without this entry.
                erase.removals = { { written->insertedIds.at(0), { c.removal, {}, 1 } } };
            }
            QVERIFY(history.apply(erase));
        }
        const int counted = c.counts ? 1 : 0;
        // 1.0 for a counted car within its target, 0.0 for one beyond it, and -1.0 when no car
        // counts, so that no share differs from a share of nought.
        const double share = c.counts && c.within ? 1.0 : (c.counts ? 0.0 : -1.0);
        // The current protocol must come first: the second pass archives it in the same history
        // and expects the same figures.
        for (bool archived : { false, true }) {
            if (archived) {
                // A second car keeps the protocol from being dropped as empty.
                QVERIFY(history.apply(
                    writes({ carAt(QDateTime(kDay, QTime(13, 0)), CarRecord::kNotMeasured) })));
                // A transition without cars archives the day's protocol. The new one lies a day
                // later, so the query for kDay still finds one. The unmeasured car added above
                // changes neither the count nor the times.
                QVERIFY(history.apply(writes({}, kDay.addDays(1))));
            }
            const std::vector<ProtocolSummary> list = history.protocols(kDay, kDay);
            QCOMPARE(list.size(), size_t(1));
            QCOMPARE(list[0].finishedCars, counted);
            QCOMPARE(list[0].shareWithinTarget, share);
            const std::vector<CarTimes> times = history.timesBetween(kDay, kDay, 0);
            // The range query also returns a car left out for a reason, marked with it. A case
            // that neither counts nor has a reason (leftOut below 0) gives no entry.
            QCOMPARE(int(times.size()), counted + (c.leftOut >= 0 ? 1 : 0));
            if (c.counts) {
                QCOMPARE(times[0].totalMs, FigureRules::CountedMs(c.totalMs));
            }
            if (!times.empty()) {
                QCOMPARE(int(times[0].leftOut), c.leftOut);
            }
        }
    }

    // A file of the version before gets each car's state and business day (the local day of its
    // order, as days began at midnight then) and the figures' index, keeping its cars.
    void theVersionBeforeIsUpgraded()
    {
        ThreeDays h;
        const QStringList all = texts(h.history.timesBetween(kDay.addDays(-1), kDay.addDays(1), 0));
        // Two cars of the 13th, one of the 14th and two of the 15th; the erased and the staged one
        // are missing.
        QCOMPARE(all.size(), qsizetype(5));
        h.history.close();
        const QString file = h.history.fileName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "downgrade");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The order matters: SQLite refuses to drop a column that an index still uses, so
            // cars_days goes first. The version number makes the next open see an older file.
            for (const char *sql : { "DROP INDEX cars_days",
                     "ALTER TABLE cars DROP COLUMN state",
                     "ALTER TABLE cars DROP COLUMN business_day",
                     "ALTER TABLE cars DROP COLUMN time1_target_ms",
                     "ALTER TABLE cars DROP COLUMN time2_target_ms",
                     "ALTER TABLE cars DROP COLUMN removal_reason",
                     "ALTER TABLE cars DROP COLUMN removal_note",
                     "ALTER TABLE cars DROP COLUMN removed_at",
                     "CREATE INDEX cars_figures ON cars (protocol_id, deleted, id, ordered_at, "
                     "time1_ms, time2_ms, total_ms, target_ms)",
                     "PRAGMA user_version = 3" }) {
                QVERIFY2(q.exec(QString::fromLatin1(sql)), sql);
            }
        }
        // Qt wants no connection or query object left when a connection is removed, which is why
        // both live in the block above.
        QSqlDatabase::removeDatabase(QStringLiteral("downgrade"));

        SqliteCarHistory reopened(file);
        QVERIFY(reopened.open());
        QCOMPARE(texts(reopened.timesBetween(kDay.addDays(-1), kDay.addDays(1), 0)), all);
        // Only the 08:00 car: the upgrade must work out the 15th for the one ordered at 00:10,
        // though its protocol is of the 14th.
        QCOMPARE(texts(reopened.timesBetween(kDay, kDay, 0)).size(), qsizetype(1));
        for (const ProtocolSummary &s : reopened.protocols(kDay.addDays(-1), kDay)) {
            // The totals that count reach 130000 ms at most against a target of 150000. The erased
            // car's 999000 would pull the 14th down to two of three.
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
            QVERIFY(q.exec(QStringLiteral(
                "EXPLAIN QUERY PLAN SELECT c.total_ms FROM cars c WHERE c.business_day "
                "BETWEEN '2026-12-14' AND '2026-12-14' AND c.deleted = 0")));
            QStringList plan;
            while (q.next()) {
                // Column 3 of a query plan row holds its readable detail.
                plan << q.value(3).toString();
            }
            // Covering means SQLite answers from the index without reading the table, so the index
            // must hold every column the query names: total_ms, business_day and deleted.
            QVERIFY2(plan.join(' ').contains(QStringLiteral("COVERING INDEX cars_days")),
                qPrintable(plan.join(" | ")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

// Runs on a QCoreApplication, without a display. The moc include is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(TestHistoryRanges)
#include "tst_historyranges.moc"
