/*
 * Runs whole loads of generated cars through the store: a callback hands over one car at a time
 * until it returns false, the staged protocol is then adopted by a transition, and the outcome is
 * checked. Since a car's values follow from its number alone, the expected car can be built again
 * after the load instead of being kept. One test compares the stored cars, their ids and the
 * outbox; the other counts the commits reported as flushed.
 */
#include "history/sqlitecarhistory.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

const QDate kDay(2026, 12, 16);

// The n-th car of a load: every third one finished, every fifth one without a day or an order
// moment, a text beyond ASCII now and then.
CarRecord loadedCar(int n)
{
    CarRecord c;
    c.numberText = QString::number(n);
    // The start text and the order moment move on by the same 7 seconds a car. Car 4500 is 31500
    // seconds after 06:00:00, so it starts at 14:45:00 and even the longest load stays within the
    // day.
    c.startText = QTime(6, 0).addSecs(n * 7).toString(QStringLiteral("HH:mm:ss"));
    c.reachText = n % 7 == 0 ? QStringLiteral("Überholt") : QStringLiteral("09:00:00");
    c.leaveText = QString();
    const bool finished = n % 3 == 0;
    c.time1Text = QStringLiteral("0:40");
    c.time2Text = finished ? QStringLiteral("1:00") : QString();
    c.totalText = finished ? QStringLiteral("1:40") : QString();
    if (n % 5 != 0) {
        c.orderedAt = QDateTime(kDay, QTime(6, 0), Qt::UTC).addSecs(n * 7);
        // Odd numbers fall on the day after kDay, so one load mixes two business days.
        c.businessDay = kDay.addDays(n % 2);
    }
    c.time1Ms = 40000 + n;
    c.time2Ms = finished ? 60000 + n : CarRecord::kNotMeasured;
    // The total is the sum of both times: car 3 has 40003 + 60003 = 100006 ms.
    c.totalMs = finished ? 100000 + 2 * n : CarRecord::kNotMeasured;
    c.targetMs = 150000;
    c.time1TargetMs = n % 4 == 0 ? 60000 : 0;
    c.state = finished ? CarState::Served : CarState::InLane;
    return c;
}

// One string for a whole car, so that a failed comparison prints both cars in full. The order
// moment is compared as milliseconds since the epoch, which does not depend on the time zone it is
// held in. The id is left out, since a generated car has none to compare; the test checks it
// apart.
QString line(const CarRecord &c)
{
    return QStringList { c.numberText, c.startText, c.reachText, c.leaveText, c.time1Text,
        c.time2Text, c.totalText,
        c.orderedAt.isValid() ? QString::number(c.orderedAt.toMSecsSinceEpoch()) : "-",
        c.businessDay.toString(Qt::ISODate), QString::number(c.time1Ms),
        QString::number(c.time2Ms), QString::number(c.totalMs), QString::number(c.targetMs),
        QString::number(c.time1TargetMs), QString::number(c.time2TargetMs),
        QString::number(int(c.state)) }
        .join('|');
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    // A load's cars are stored several to a statement and in several transactions: each car
    // keeps every value and its place, the ids handed back are the stored cars' in their order,
    // and the finished ones join the outbox once the load is adopted.
    void aStagedLoadKeepsEveryCar_data()
    {
        QTest::addColumn<int>("cars");
        QTest::newRow("one") << 1;
        // 16 and 17 lie on either side of a full statement, 35 is two full ones and 3 cars over,
        // and 2021 is 126 full ones and 5 over.
        QTest::newRow("one statement's worth") << 16;
        QTest::newRow("one more") << 17;
        QTest::newRow("two statements and some") << 35;
        QTest::newRow("beyond one transaction") << 2021;
    }
    void aStagedLoadKeepsEveryCar()
    {
        QFETCH(int, cars);
        QTemporaryDir dir;
        SqliteCarHistory history(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(history.open());
        QVERIFY(history.currentProtocol(kDay));
        int next = 0;
        const std::optional<StagedProtocol> staged
            = history.stageProtocol(kDay, [&next, cars](HistoryChange::Write &write) {
                  if (next == cars) {
                      return false;
                  }
                  ++next;
                  // The counter is raised first, so the cars are numbered from 1. The flag is true
                  // for the same numbers that loadedCar() makes finished.
                  write = { loadedCar(next), next % 3 == 0 };
                  return true;
              });
        QVERIFY2(staged, qPrintable(describe(history.error())));
        QCOMPARE(int(staged->carIds.size()), cars);

        HistoryChange adoption;
        ProtocolTransition t;
        t.stagedId = staged->id;
        t.day = kDay;
        t.at = QDateTime(kDay, QTime(12, 0));
        adoption.transitions.push_back(t);
        QVERIFY2(history.apply(adoption), qPrintable(describe(history.error())));

        const std::vector<CarRecord> stored = history.carsOfProtocol(staged->id);
        QCOMPARE(int(stored.size()), cars);
        std::vector<qint64> finishedIds;
        for (int i = 0; i < cars; ++i) {
            QCOMPARE(line(stored[size_t(i)]), line(loadedCar(i + 1)));
            QCOMPARE(stored[size_t(i)].id, staged->carIds[size_t(i)]);
            // The index starts at 0 and the cars at 1, so index 2 is car 3, the first finished
            // one.
            if ((i + 1) % 3 == 0) {
                finishedIds.push_back(stored[size_t(i)].id);
            }
        }
        std::vector<qint64> outboxIds;
        // Asks for one entry more than there are cars, so the request itself does not limit the
        // answer to the expected number.
        for (const OutboxEntry &e : history.pendingOutbox(cars + 1)) {
            outboxIds.push_back(e.car.id);
        }
        QCOMPARE(outboxIds, finishedIds);
    }

    // A load's batches reach the disk with the adoption's commit, whose flush covers everything
    // logged before it, not one flush a batch.
    void aStagedLoadIsFlushedWithItsAdoption()
    {
        QTemporaryDir dir;
        SqliteCarHistory history(
            dir.filePath(QStringLiteral("history.sqlite")), SqliteCarHistory::Sync::Deferred);
        // Atomic, so that the sum holds whichever thread calls the observer.
        std::atomic<int> flushed { 0 };
        history.setFlushObserver([&flushed](int commits) { flushed += commits; });
        QVERIFY(history.open());
        QVERIFY(history.currentProtocol(kDay));
        int next = 0;
        const std::optional<StagedProtocol> staged
            = history.stageProtocol(kDay, [&next](HistoryChange::Write &write) {
                  if (next == 4500) {
                      return false;
                  }
                  // No car is flagged here; only the number of flushes matters.
                  write = { loadedCar(++next), false };
                  return true;
              });
        QVERIFY2(staged, qPrintable(describe(history.error())));
        HistoryChange adoption;
        ProtocolTransition t;
        t.stagedId = staged->id;
        t.day = kDay;
        t.at = QDateTime(kDay, QTime(12, 0));
        adoption.transitions.push_back(t);
        QVERIFY2(history.apply(adoption), qPrintable(describe(history.error())));
        // Closed before the sum is read, so that what closing flushes is counted too.
        history.close();
        QCOMPARE(flushed.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
