#include "core/fakes.h"
#include "core/lanemodel.h"
#include "core/figurerules.h"
#include "history/backupmerge.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "commands/protocolcommands.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QDateTime>
#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <time.h>

namespace {

using Events = QList<LaneEvent>;
const LaneEvent O = LaneEvent::Order;
const LaneEvent D = LaneEvent::DriveOn;
const LaneEvent R = LaneEvent::ReachTill;
const LaneEvent L = LaneEvent::Leave;

// Passes everything on to the history, and keeps every change the recorder applied.
class RecordedHistory final : public CarHistory
{
public:
    explicit RecordedHistory(CarHistory *history)
        : m_history(history)
    {
    }
    std::vector<HistoryChange> applied;

    bool open() override { return m_history->open(); }
    bool isOpen() const override { return m_history->isOpen(); }
    QString storeId() const override { return m_history->storeId(); }
    HistoryError error() const override { return m_history->error(); }
    void setSite(const QString &site, const QString &lane) override
    {
        m_history->setSite(site, lane);
    }
    std::optional<ProtocolInfo> currentProtocol(const QDate &today) override
    {
        return m_history->currentProtocol(today);
    }
    std::optional<HistoryChangeResult> apply(const HistoryChange &change) override
    {
        applied.push_back(change);
        return m_history->apply(change);
    }
    std::vector<ProtocolSummary> protocols(const QDate &from, const QDate &to) override
    {
        return m_history->protocols(from, to);
    }
    bool hasProtocols() override { return m_history->hasProtocols(); }
    std::vector<CarRecord> carsOfProtocol(qint64 protocolId, bool withDeleted) override
    {
        return m_history->carsOfProtocol(protocolId, withDeleted);
    }
    std::vector<CarRecord> carsBetween(const QDate &from, const QDate &to) override
    {
        return m_history->carsBetween(from, to);
    }
    std::vector<CarTimes> timesBetween(
        const QDate &from, const QDate &to, qint64 exceptProtocolId) override
    {
        return m_history->timesBetween(from, to, exceptProtocolId);
    }
    bool readRows(qint64 protocolId, const std::function<void(const StoredRow &)> &each) override
    {
        return m_history->readRows(protocolId, each);
    }
    std::optional<StagedProtocol> stageProtocol(
        const QDate &day, const std::function<bool(HistoryChange::Write &)> &next) override
    {
        return m_history->stageProtocol(day, next);
    }
    bool discardStaged() override { return m_history->discardStaged(); }
    bool bringBack(qint64 carId) override { return m_history->bringBack(carId); }
    std::optional<ImportResult> importCars(
        const QDate &day, const std::vector<CarRecord> &cars) override
    {
        return m_history->importCars(day, cars);
    }
    std::optional<QDateTime> lastAppliedAt() override { return m_history->lastAppliedAt(); }
    std::vector<OutboxEntry> pendingOutbox(int limit) override
    {
        return m_history->pendingOutbox(limit);
    }
    bool acknowledgeOutbox(const std::vector<qint64> &entryIds) override
    {
        return m_history->acknowledgeOutbox(entryIds);
    }

private:
    CarHistory *m_history;
};

// One run of the program over a history file: table, lane, history and recorder.
struct Program
{
    QDateTime *now;
    FakeTicks ticks;
    ProtocolTable table;
    QAbstractItemModelTester tester { &table };
    LaneModel lane { &table, &ticks, 1000 };
    SqliteCarHistory history;
    RecordedHistory recorded { &history };
    std::unique_ptr<HistoryRecorder> recorder;
    int clockSeconds = 0;

    Program(const QString &file, QDateTime *clock)
        : now(clock)
        , history(file)
    {
        table.setUpHeader();
        lane.setWallClock([this] { return *now; });
        recorder = std::make_unique<HistoryRecorder>(&lane, &recorded);
    }
    void run(const Events &events, int stepMs = 10250)
    {
        for (LaneEvent e : events) {
            QVERIFY(lane.trigger(e));
            ticks.advance(stepMs);
            *now = now->addMSecs(stepMs);
        }
    }
    void finishedCars(int n)
    {
        for (int i = 0; i < n; ++i) {
            run({ O, D, R, L });
        }
    }
    // The rows of the grid; an empty protocol has none.
    QStringList rows() const
    {
        QStringList list;
        if (table.isEmptyProtocol()) {
            return list;
        }
        for (int r = 1; r < table.rowCountWithHeader(); ++r) {
            const ProtocolTable::Row cells = table.row(r);
            list << QStringList(cells.begin(), cells.end()).join('|');
        }
        return list;
    }
};

QStringList rowsOf(const std::vector<CarRecord> &cars)
{
    QStringList list;
    for (const CarRecord &c : cars) {
        list << QStringList { c.numberText, c.startText, c.reachText, c.leaveText, c.time1Text,
                    c.time2Text, c.totalText }
                    .join('|');
    }
    return list;
}

// A saved protocol of three cars whose numbers and totals the load puts right (7, 8, 9 become
// 1, 2, 3; " 1:05 " is trimmed).
QString savedProtocol(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n"
                   "7\t09:00:00\t09:00:30\t09:01:05\t0:30\t0:35\t 1:05 \t\r\n"
                   "8\t09:02:00\t09:02:30\t09:03:05\t0:30\t0:35\t1:05\t\r\n"
                   "9\t09:04:00\t09:04:30\t09:06:00\t0:30\t1:30\t2:00\t\r\n");
    }
    return path;
}

// The rows of the table in a saved file of three cars, as the grid shows them once loaded.
const QStringList kLoadedRows {
    "1|09:00:00|09:00:30|09:01:05|0:30|0:35|1:05",
    "2|09:02:00|09:02:30|09:03:05|0:30|0:35|1:05",
    "3|09:04:00|09:04:30|09:06:00|0:30|1:30|2:00",
};

// The number of cars in the file, whatever their protocol or state.
int carRowsInFile(const QString &file)
{
    const QString name = QStringLiteral("count-") + file;
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM cars")) && query.next()) {
                count = query.value(0).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// What another reader of the file sees as the current protocol.
QStringList storedCurrentRows(const QString &file)
{
    SqliteCarHistory reader(file);
    if (!reader.open()) {
        return { QStringLiteral("cannot open: ") + describe(reader.error()) };
    }
    const auto current = reader.currentProtocol(QDate(2000, 1, 1));
    return rowsOf(reader.carsOfProtocol(current->id));
}

} // namespace

class TestHistoryRecorder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QDateTime m_now;
    QString m_file;

private slots:
    void init()
    {
        m_now = QDateTime(QDate(2026, 12, 15), QTime(11, 30));
        static int n = 0;
        m_file = m_dir.filePath(QStringLiteral("history-%1.sqlite").arg(++n));
    }

    void everyEventIsStoredBeforeTheNext_data()
    {
        QTest::addColumn<Events>("events");
        QTest::newRow("one car") << Events { O, D, R, L };
        QTest::newRow("queue of three") << Events { O, D, O, D, R, O, D, L, R, L };
        QTest::newRow("full lane") << Events { O, D, O, D, O, D, R, O, L, R, D };
    }
    void everyEventIsStoredBeforeTheNext()
    {
        QFETCH(Events, events);
        Program p(m_file, &m_now);
        for (LaneEvent e : events) {
            p.run({ e });
            QCOMPARE(storedCurrentRows(m_file), p.rows());
        }
        QVERIFY(p.recorder->available());
    }

    void restartRestoresTheProtocol()
    {
        QStringList before;
        {
            Program p(m_file, &m_now);
            p.finishedCars(3);
            p.run({ O, D, O, D, R }); // two cars still in the lane
            before = p.rows();
        }
        Program p(m_file, &m_now);
        QCOMPARE(p.recorder->restore(), HistoryRecorder::Restore::Restored);
        QCOMPARE(p.rows(), before);
        // Their tracking ended: the lane is empty and the next car is number 6.
        QCOMPARE(p.lane.carsInLane(), 0);
        QVERIFY(p.lane.accepts(O));
        QVERIFY(!p.lane.accepts(L));
        p.run({ O });
        QCOMPARE(p.table.cell(ProtocolTable::ColNumber, 6), QStringLiteral("6"));
        QCOMPARE(storedCurrentRows(m_file), p.rows());
    }

    // The start reads the protocol off the window thread. Cars that order meanwhile are stored
    // at once, follow the restored rows in the grid, stay there once (the read may or may not
    // see them), and the lane goes on timing them; the history ends up as the grid.
    void carsDuringTheRestoreFollowTheRestoredRows_data()
    {
        QTest::addColumn<Events>("during");
        QTest::addColumn<Events>("after");
        QTest::addColumn<int>("carsInLane");
        QTest::newRow("nothing meanwhile") << Events {} << Events { O, D, R, L } << 0;
        QTest::newRow("one car in the lane") << Events { O, D } << Events { R, L } << 1;
        QTest::newRow("one car served, one ordered")
            << Events { O, D, R, L, O } << Events { D, R, L } << 1;
    }
    void carsDuringTheRestoreFollowTheRestoredRows()
    {
        QFETCH(Events, during);
        QFETCH(Events, after);
        QFETCH(int, carsInLane);
        QStringList before;
        {
            Program p(m_file, &m_now);
            p.finishedCars(3);
            p.run({ O, D }); // a car still in the lane at the crash
            before = p.rows();
        }
        Program p(m_file, &m_now);
        ProtocolLoader loader(&p.lane);
        QSemaphore gate;
        const QString file = m_file;
        bool backupRead = false;
        QCOMPARE(p.recorder->restoreInBackground(
                     loader,
                     [&gate, file]() -> std::unique_ptr<CarHistory> {
                         gate.acquire();
                         return std::make_unique<SqliteCarHistory>(file);
                     },
                     [&backupRead] {
                         backupRead = true;
                         return ProtocolLoader::Apply();
                     }),
            HistoryRecorder::Restore::Restored);
        QVERIFY(loader.isLoading());
        p.run(during);
        // What the cars meanwhile wrote is in the history before the read starts.
        gate.release();
        loader.waitForFinished();
        QVERIFY(!backupRead);
        QCOMPARE(p.lane.carsInLane(), carsInLane);
        const QStringList adopted = p.rows();
        QCOMPARE(adopted.mid(0, before.size()), before);
        QCOMPARE(adopted.size(), before.size() + during.count(O));
        QCOMPARE(storedCurrentRows(m_file), adopted);
        p.run(after);
        QCOMPARE(p.rows().size(), before.size() + (during + after).count(O));
        for (int r = before.size() + 1; r < p.table.rowCountWithHeader(); ++r) {
            QCOMPARE(p.table.cell(ProtocolTable::ColNumber, r), QString::number(r));
            QVERIFY(!ProtocolTable::isBlank(p.table.cell(ProtocolTable::ColTotal, r)));
        }
        QCOMPARE(storedCurrentRows(m_file), p.rows());
        QVERIFY(p.recorder->available());
    }

    // The backup is compared with the history at the start. One written after the history's
    // last commit holds what the history missed: cars served while another program held its
    // write lock, or a whole protocol whose first start ended before it was stored. Nothing
    // the user saw is lost, and the history ends up as the grid. An older backup is not read.
    void aNewerBackupIsNotLostToTheHistory_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rowsAfterRestart");
        QTest::newRow("cars served while the history was locked") << "locked" << 7;
        QTest::newRow("backup older than the last commit") << "older" << 4;
        QTest::newRow("first start ended before the backup was stored") << "first start" << 3;
    }
    void aNewerBackupIsNotLostToTheHistory()
    {
        QFETCH(QString, kind);
        QFETCH(int, rowsAfterRestart);
        const QString backup = m_dir.filePath(QStringLiteral("backup-%1.txt").arg(kind));
        QStringList shown;
        if (kind == QLatin1String("first start")) {
            // What a first start leaves when it ends while the backup is being read.
            SqliteCarHistory history(m_file);
            QVERIFY(history.open());
            QVERIFY(history.currentProtocol(m_now.date()));
            QVERIFY(QFile::copy(savedProtocol(m_dir), backup));
            shown = kLoadedRows;
        } else {
            Program p(m_file, &m_now);
            QCOMPARE(p.recorder->restore(), HistoryRecorder::Restore::Empty);
            p.finishedCars(3);
            p.run({ O, D }); // in the lane when the history stops being written
            const QStringList stored = p.rows();
            {
                const QString name = QStringLiteral("locker-") + kind;
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(m_file);
                QVERIFY(db.open());
                QSqlQuery lock(db);
                QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
                p.run({ R, L });
                p.finishedCars(2);
                p.run({ O, D }); // in the lane at the close
                QVERIFY(!p.recorder->available());
                QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
                lock.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("locker-") + kind);
            QCOMPARE(storedCurrentRows(m_file), stored);
            QCOMPARE(SaveProtocol(p.table, backup).result, SaveResult::Saved);
            shown = kind == QLatin1String("older") ? stored : p.rows();
            if (kind == QLatin1String("older")) {
                QFile file(backup);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(
                    QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
            }
        }
        Program p(m_file, &m_now);
        ProtocolLoader loader(&p.lane);
        const QString file = m_file;
        const HistoryRecorder::StoreFactory openStore = [file]() -> std::unique_ptr<CarHistory> {
            return std::make_unique<SqliteCarHistory>(file);
        };
        p.recorder->setBackupFile(backup);
        p.recorder->restoreInBackground(loader, openStore,
            ProtocolCommands::loadInBackground(
                p.lane, backup, {}, p.recorder->loadStaging(openStore)));
        loader.waitForFinished();
        QCOMPARE(p.rows().size(), rowsAfterRestart);
        // A blank cell read from the backup holds a single blank, drawn the same.
        const auto trimmed = [](QStringList rows) {
            for (QString &row : rows) {
                QStringList cells = row.split('|');
                for (QString &cell : cells) {
                    cell = cell.trimmed();
                }
                row = cells.join('|');
            }
            return rows;
        };
        QCOMPARE(trimmed(p.rows()), trimmed(shown));
        QCOMPARE(storedCurrentRows(m_file), p.rows());
        QVERIFY(p.recorder->available());
    }

    // The start finds a backup newer than the history exactly when no event was stored after
    // it was written, though an event's commit rewrites the history's moment only when that
    // answer would change. Times of the backup are set relative to the moment kept (-1: before
    // it, +1: after it), then the events run.
    void aBackupIsNewerOnlyWithoutAnEventAfterIt_data()
    {
        QTest::addColumn<int>("backupAt");
        QTest::addColumn<Events>("after");
        QTest::addColumn<bool>("newer");
        QTest::newRow("written after the last event") << 1 << Events {} << true;
        QTest::newRow("an event after it") << 1 << Events { O } << false;
        QTest::newRow("events after it") << 1 << Events { O, D, R, L, O } << false;
        QTest::newRow("written before the last event") << -1 << Events {} << false;
        QTest::newRow("and events after that") << -1 << Events { O, D, R, L } << false;
        QTest::newRow("none") << 0 << Events { O, D } << false;
    }
    void aBackupIsNewerOnlyWithoutAnEventAfterIt()
    {
        QFETCH(int, backupAt);
        QFETCH(Events, after);
        QFETCH(bool, newer);
        const QString backup = m_dir.filePath(QStringLiteral("newer-backup.txt"));
        QFile::remove(backup);
        Program p(m_file, &m_now);
        p.recorder->setBackupFile(backup);
        p.finishedCars(2);
        const std::optional<QDateTime> kept = p.history.lastAppliedAt();
        QVERIFY(kept);
        if (backupAt != 0) {
            QCOMPARE(SaveProtocol(p.table, backup).result, SaveResult::Saved);
            QFile file(backup);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(kept->addMSecs(backupAt), QFileDevice::FileModificationTime));
        }
        // The events come after the backup's time on the clock, as they would.
        while (QDateTime::currentMSecsSinceEpoch() <= kept->toMSecsSinceEpoch() + 1) {
            QThread::msleep(1);
        }
        p.run(after);
        const QFileInfo written(backup);
        const std::optional<QDateTime> applied = p.history.lastAppliedAt();
        QVERIFY(applied);
        QCOMPARE(written.exists() && written.lastModified() > *applied, newer);
    }

    // What a backup holds beyond the stored rows: matched by their times (numbers change with
    // a deletion), a stored car still in the lane completed by the backup, each stored row
    // standing for one backup row at most.
    void backupMerge_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("backup");
        QTest::addColumn<QString>("completed");
        QTest::addColumn<QString>("added");
        const QString a = "1|09:00:00|09:00:30|09:01:05|0:30|0:35|1:05";
        const QString b = "2|09:02:00|09:02:30|09:03:05|0:30|0:35|1:05";
        const QString bInLane = "2|09:02:00| | | | | ";
        const QString c = "3|09:04:00|09:04:30|09:06:00|0:30|1:30|2:00";
        QTest::newRow("the same") << QStringList { a, b } << QStringList { a, b } << "" << "";
        QTest::newRow("cars beyond") << QStringList { a } << QStringList { a, b, c } << "" << "1 2";
        QTest::newRow("a car in the lane beyond")
            << QStringList { a } << QStringList { a, bInLane } << "" << "1";
        QTest::newRow("the same car in the lane")
            << QStringList { a, bInLane } << QStringList { a, bInLane } << "" << "";
        QTest::newRow("renumbered after a deletion")
            << QStringList { b } << QStringList { QString(b).replace(0, 1, "1") } << "" << "";
        QTest::newRow("car in the lane completed")
            << QStringList { a, bInLane } << QStringList { a, b, c } << "1:1" << "2";
        QTest::newRow("two cars with the same times")
            << QStringList { a } << QStringList { a, QString(a).replace(0, 1, "2") } << ""
            << "1";
        QTest::newRow("deleted since: nothing") << QStringList { a, b } << QStringList { a } << ""
                                                << "";
        QTest::newRow("empty history") << QStringList {} << QStringList { a, b } << "" << "0 1";
    }
    void backupMerge()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, backup);
        QFETCH(QString, completed);
        QFETCH(QString, added);
        const auto cellsOf = [](const QStringList &rows) {
            ProtocolCells cells;
            for (const QString &row : rows) {
                const QStringList texts = row.split('|');
                ProtocolCells::RowCells r {};
                for (int col = 0; col < ProtocolTable::ColumnCount; ++col) {
                    r[size_t(col)] = cells.intern(col, texts.value(col));
                }
                cells.append(r);
            }
            return cells;
        };
        const BackupMerge merge = MergeBackup(cellsOf(stored), cellsOf(backup));
        QStringList pairs;
        for (const auto &[s, b] : merge.completed) {
            pairs << QStringLiteral("%1:%2").arg(s).arg(b);
        }
        QStringList rows;
        for (size_t r : merge.added) {
            rows << QString::number(r);
        }
        QCOMPARE(pairs.join(' '), completed);
        QCOMPARE(rows.join(' '), added);
    }

    // A history that cannot be read by the loader's own store: the backup instead.
    void anUnreadableRestoreFallsBackToTheBackup()
    {
        {
            Program p(m_file, &m_now);
            p.finishedCars(2);
        }
        Program p(m_file, &m_now);
        ProtocolLoader loader(&p.lane);
        bool backupRead = false;
        p.recorder->restoreInBackground(
            loader, [] { return std::unique_ptr<CarHistory>(); },
            [&backupRead] {
                backupRead = true;
                return ProtocolLoader::Apply();
            });
        loader.waitForFinished();
        QVERIFY(backupRead);
        QVERIFY(p.table.isEmptyProtocol());
    }

    // A loaded file's cars are stored off the window thread, in a protocol of their own that
    // becomes current in the adoption's one commit; that commit writes only the rows of the
    // cars that ordered during the read. Those cars were stored before the loaded ones, yet
    // follow them, in the history as in the grid, also after a restart.
    void aLoadIsStoredWhileItIsRead_data()
    {
        QTest::addColumn<Events>("during");
        QTest::addColumn<Events>("after");
        QTest::newRow("nothing during the read") << Events {} << Events { O, D, R, L };
        QTest::newRow("a car ordered during the read") << Events { O, D } << Events { R, L };
        QTest::newRow("a car served and one ordered")
            << Events { O, D, R, L, O } << Events { D, R, L };
    }
    void aLoadIsStoredWhileItIsRead()
    {
        QFETCH(Events, during);
        QFETCH(Events, after);
        QStringList rows;
        qint64 loadedId = 0;
        {
            Program p(m_file, &m_now);
            p.finishedCars(3);
            const qint64 first = p.recorder->currentProtocol().id;
            QSignalSpy archivedSpy(p.recorder.get(), &HistoryRecorder::protocolArchived);
            ProtocolLoader loader(&p.lane);
            QSemaphore gate;
            const QString file = m_file;
            const ProtocolCommands::LoadStaging staging
                = p.recorder->loadStaging([&gate, file]() -> std::unique_ptr<CarHistory> {
                      gate.acquire();
                      return std::make_unique<SqliteCarHistory>(file);
                  });
            QVERIFY(loader.start(
                ProtocolCommands::loadInBackground(p.lane, savedProtocol(m_dir), {}, staging)));
            p.run(during);
            const size_t appliedBefore = p.recorded.applied.size();
            gate.release();
            loader.waitForFinished();

            QCOMPARE(p.rows(), kLoadedRows + p.rows().mid(kLoadedRows.size()));
            QCOMPARE(p.rows().size(), kLoadedRows.size() + during.count(O));
            QCOMPARE(p.recorded.applied.size(), appliedBefore + 1);
            const HistoryChange &adoption = p.recorded.applied.back();
            QCOMPARE(int(adoption.transitions.size()), 1);
            QVERIFY(adoption.transitions[0].stagedId != 0);
            QCOMPARE(int(adoption.writes.size()), int(during.count(O)));
            for (const HistoryChange::Write &w : adoption.writes) {
                QVERIFY2(w.car.id != 0, "a loaded row written by the window");
            }
            loadedId = p.recorder->currentProtocol().id;
            QCOMPARE(loadedId, adoption.transitions[0].stagedId);
            QCOMPARE(archivedSpy.count(), 1);
            QCOMPARE(archivedSpy.at(0).at(0).toInt(), 3);
            QCOMPARE(p.history.carsOfProtocol(first).size(), size_t(3));
            QCOMPARE(storedCurrentRows(m_file), p.rows());

            p.run(after);
            rows = p.rows();
            QCOMPARE(storedCurrentRows(m_file), rows);
            // Every car served here joined the outbox once: three before, the rest as they
            // finished. The file's cars were loaded to be looked at: they belong to no day, so
            // neither the day's figures nor the chain count them.
            const int finished = during.count(L) + after.count(L);
            QCOMPARE(int(p.history.pendingOutbox(100).size()), 3 + finished);
            QCOMPARE(int(p.history.timesBetween(m_now.date(), m_now.date(), 0).size()),
                3 + finished);
            for (const CarRecord &car : p.history.carsOfProtocol(loadedId)) {
                const bool loaded = car.state == CarState::Loaded;
                QCOMPARE(loaded, !car.businessDay.isValid());
            }
        }
        Program p(m_file, &m_now);
        QCOMPARE(p.recorder->restore(), HistoryRecorder::Restore::Restored);
        QCOMPARE(p.recorder->currentProtocol().id, loadedId);
        QCOMPARE(p.rows(), rows);
    }

    // A loaded row ordered at its clock time on the protocol's day in the local zone, also on
    // the days the clocks change.
    void aLoadedRowIsOrderedOnTheProtocolsDay_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QDateTime>("ordered");
        const auto utc = [](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
        };
        QTest::newRow("winter") << QDate(2026, 12, 15) << "09:00:00" << utc(12, 15, 8, 0);
        QTest::newRow("summer") << QDate(2026, 7, 1) << "09:00:00" << utc(7, 1, 7, 0);
        QTest::newRow("before the clocks go forward")
            << QDate(2026, 3, 29) << "01:30:00" << utc(3, 29, 0, 30);
        QTest::newRow("after the clocks went forward")
            << QDate(2026, 3, 29) << "03:30:00" << utc(3, 29, 1, 30);
        QTest::newRow("after the clocks went back")
            << QDate(2026, 10, 25) << "09:00:00" << utc(10, 25, 8, 0);
    }
    void aLoadedRowIsOrderedOnTheProtocolsDay()
    {
        QFETCH(QDate, day);
        QFETCH(QString, start);
        QFETCH(QDateTime, ordered);
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto restoreZone = qScopeGuard([zone] {
            if (zone.isNull()) {
                qunsetenv("TZ");
            } else {
                qputenv("TZ", zone);
            }
            tzset();
        });
        m_now = QDateTime(day, QTime(12, 0));
        Program p(m_file, &m_now);
        p.recorder->restore();
        const QString path = m_dir.filePath(QStringLiteral("one.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray clock = start.toLatin1();
        file.write("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n1\t" + clock
            + "\t" + clock + "\t" + clock + "\t0:30\t0:35\t1:05\t\r\n");
        file.close();
        ProtocolLoader loader(&p.lane);
        const QString history = m_file;
        QVERIFY(loader.start(ProtocolCommands::loadInBackground(p.lane, path, {},
            p.recorder->loadStaging([history]() -> std::unique_ptr<CarHistory> {
                return std::make_unique<SqliteCarHistory>(history);
            }))));
        loader.waitForFinished();
        const std::vector<CarRecord> cars
            = p.history.carsOfProtocol(p.recorder->currentProtocol().id);
        QCOMPARE(int(cars.size()), 1);
        QCOMPARE(cars[0].startText, start);
        QCOMPARE(cars[0].orderedAt.toMSecsSinceEpoch(), ordered.toMSecsSinceEpoch());
    }

    // A load's cells are stored as the table shows them, whether the table keeps a cell as a
    // number or as a text.
    void aLoadedCellIsStoredAsShown_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << QByteArray("0") << "0";
        QTest::newRow("leading zero") << QByteArray("007") << "007";
        QTest::newRow("largest number") << QByteArray("2147483647") << "2147483647";
        QTest::newRow("beyond the numbers") << QByteArray("2147483648") << "2147483648";
        QTest::newRow("blanks around") << QByteArray(" 12 ") << " 12 ";
        QTest::newRow("umlaut") << QByteArray("Gr\xfcn") << QStringLiteral("Grün");
        QTest::newRow("euro") << QByteArray("5 \x80") << QStringLiteral("5 €");
    }
    void aLoadedCellIsStoredAsShown()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, shown);
        Program p(m_file, &m_now);
        p.recorder->restore();
        const QString path = m_dir.filePath(QStringLiteral("cells.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n1\t" + cell
            + "\t09:00:30\t" + cell + "\t0:30\t" + cell + "\t1:05\t\r\n");
        file.close();
        ProtocolLoader loader(&p.lane);
        const QString history = m_file;
        QVERIFY(loader.start(ProtocolCommands::loadInBackground(p.lane, path, {},
            p.recorder->loadStaging([history]() -> std::unique_ptr<CarHistory> {
                return std::make_unique<SqliteCarHistory>(history);
            }))));
        loader.waitForFinished();
        QCOMPARE(p.table.cell(ProtocolTable::ColStart, 1), shown);
        const std::vector<CarRecord> cars
            = p.history.carsOfProtocol(p.recorder->currentProtocol().id);
        QCOMPARE(int(cars.size()), 1);
        QCOMPARE(cars[0].numberText, QStringLiteral("1"));
        QCOMPARE(cars[0].startText, shown);
        QCOMPARE(cars[0].leaveText, shown);
        QCOMPARE(cars[0].time2Text, shown);
        QCOMPARE(cars[0].totalText, QStringLiteral("1:05"));
        QCOMPARE(storedCurrentRows(m_file), p.rows());
    }

    // A kill after the load's cars were stored, before they were adopted: the restart finds
    // the history as it was without the load (with the car that ordered meanwhile), and the
    // staged cars are gone from the file.
    void aLoadNeverAdoptedLeavesTheHistoryAsItWas()
    {
        QStringList rows;
        {
            Program p(m_file, &m_now);
            p.finishedCars(2);
            ProtocolLoader loader(&p.lane);
            QSemaphore gate;
            const QString file = m_file;
            QVERIFY(loader.start(ProtocolCommands::loadInBackground(p.lane, savedProtocol(m_dir),
                {}, p.recorder->loadStaging([&gate, file]() -> std::unique_ptr<CarHistory> {
                    gate.acquire();
                    return std::make_unique<SqliteCarHistory>(file);
                }))));
            p.run({ O });
            rows = p.rows();
            gate.release();
            // Waits for the stage to be written, and never adopts it.
            loader.abandon();
            QCOMPARE(carRowsInFile(m_file), 3 + 3);
            QCOMPARE(int(p.history.protocols(QDate(2026, 1, 1), QDate(2026, 12, 31)).size()), 1);
            QCOMPARE(int(p.history.carsBetween(QDate(2026, 1, 1), QDate(2026, 12, 31)).size()), 3);
            QCOMPARE(int(p.history.pendingOutbox(100).size()), 2);
        }
        Program p(m_file, &m_now);
        QCOMPARE(carRowsInFile(m_file), 3);
        QCOMPARE(p.recorder->restore(), HistoryRecorder::Restore::Restored);
        QCOMPARE(p.rows(), rows);
        const auto list = p.history.protocols(QDate(2026, 1, 1), QDate(2026, 12, 31));
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].protocol.state, ProtocolInfo::State::Current);
        QCOMPARE(list[0].cars, 3);
        QCOMPARE(int(p.history.pendingOutbox(100).size()), 2);
    }

    // A car left in the lane at the end keeps its partial row after the restart but is no
    // served car: the count and the average are those of the cars that left.
    void aCarLeftInTheLaneIsNoServedCar()
    {
        {
            Program p(m_file, &m_now);
            p.finishedCars(2);
            p.run({ O, D, R });
        }
        Program p(m_file, &m_now);
        QCOMPARE(p.recorder->restore(), HistoryRecorder::Restore::Restored);
        QCOMPARE(p.table.rowCountWithHeader(), 4);
        QCOMPARE(p.lane.carsTotal(), 3);
        QCOMPARE(p.lane.servedCars(), 2);
        QCOMPARE(p.lane.sumTotalTimeMs(), qint64(2 * 30000));
        QCOMPARE(p.lane.display().countText().trimmed(), QStringLiteral("2"));
        QCOMPARE(p.history.protocols(m_now.date(), m_now.date()).at(0).finishedCars, 2);
        QCOMPARE(int(p.history.timesBetween(m_now.date(), m_now.date(), 0).size()), 2);
        // The next car is number 4 and counts as the third served.
        p.run({ O, D, R, L });
        QCOMPARE(p.table.cell(ProtocolTable::ColNumber, 4), QStringLiteral("4"));
        QCOMPARE(p.lane.servedCars(), 3);
    }

    // A saved protocol added to a named day counts for that day, once: rows after midnight go to
    // the next day, an hour or more is over its target, a duplicate row and a second import add
    // nothing, and the table on screen is not touched.
    void anImportCountsForTheNamedDayOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("import.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Nr.\tStart\t\tErreichen\tVerlassen\tZeit 1\tZeit 2\tGesamtzeit\t\r\n"
                       "1\t23:50:00\t23:51:00\t23:52:00\t1:00\t1:00\t2:00\t\r\n"
                       "2\t23:58:00\t23:59:00\t00:00:30\t1:00\t1:30\t2:30\t\r\n"
                       "3\t00:10:00\t00:11:00\t01:11:05\t1:00\t60:05\t1:01:05\t\r\n"
                       "4\t00:10:00\t00:11:00\t01:11:05\t1:00\t60:05\t1:01:05\t\r\n"
                       "5\t00:20:00\t00:21:00\t \t1:00\t \t \t\r\n");
        }
        Program p(m_file, &m_now);
        p.finishedCars(1);
        const QStringList shown = p.rows();
        const QDate day(2026, 12, 10);
        const std::optional<ImportResult> first = p.recorder->importFile(path, day);
        QVERIFY(first);
        // The row without a total is no car of the file, as a load reads it.
        QCOMPARE(first->added, 3);
        QCOMPARE(first->alreadyHeld, 1);
        const std::optional<ImportResult> again = p.recorder->importFile(path, day);
        QVERIFY(again);
        QCOMPARE(again->added, 0);
        QCOMPARE(again->alreadyHeld, 4);
        QCOMPARE(again->protocolId, qint64(0));

        QCOMPARE(int(p.history.timesBetween(day, day, 0).size()), 2);
        const std::vector<CarTimes> next = p.history.timesBetween(day.addDays(1), day.addDays(1), 0);
        QCOMPARE(int(next.size()), 1);
        QCOMPARE(next[0].totalMs, qint64(3665000));
        QCOMPARE(next[0].secondOfDay, 10 * 60);
        QVERIFY(!FigureRules::WithinTarget(next[0].totalMs, next[0].targetMs));
        const std::vector<ProtocolSummary> archive = p.history.protocols(day, day);
        QCOMPARE(int(archive.size()), 1);
        QCOMPARE(archive[0].protocol.state, ProtocolInfo::State::Archived);
        QCOMPARE(archive[0].cars, 3);
        QCOMPARE(archive[0].finishedCars, 3);
        for (const CarRecord &car : p.history.carsOfProtocol(archive[0].protocol.id)) {
            QCOMPARE(car.state, CarState::Imported);
        }
        // The day's served car and the imported finished ones go to the chain.
        QCOMPARE(int(p.history.pendingOutbox(100).size()), 1 + 3);
        QCOMPARE(p.rows(), shown);
        bool unreadable = false;
        QVERIFY(!p.recorder->importFile(m_dir.filePath(QStringLiteral("missing.txt")), day,
            &unreadable));
        QVERIFY(unreadable);
    }

    void firstStartFindsAnEmptyHistory()
    {
        Program p(m_file, &m_now);
        QCOMPARE(p.recorder->restore(), HistoryRecorder::Restore::Empty);
        QVERIFY(p.table.isEmptyProtocol());
    }

    void measuredDurationsAreExact()
    {
        Program p(m_file, &m_now);
        p.run({ O, D }, 5000);
        p.run({ R }, 40250);
        p.run({ L }, 60100);
        const auto cars = p.history.carsOfProtocol(p.recorder->currentProtocol().id);
        QCOMPARE(cars.size(), size_t(1));
        QCOMPARE(cars[0].totalText, QStringLiteral("0:50"));
        QCOMPARE(cars[0].time1Ms, qint64(10000));
        QCOMPARE(cars[0].time2Ms, qint64(40250));
        QCOMPARE(cars[0].totalMs, qint64(50250));
        QCOMPARE(cars[0].targetMs, qint64(150000));
        QCOMPARE(cars[0].orderedAt, QDateTime(QDate(2026, 12, 15), QTime(11, 30)));
        QCOMPARE(cars[0].day, QDate(2026, 12, 15));
    }

    void commandsKeepWhatTheyReplace_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("archived");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QStringList>("currentTotals");
        QTest::newRow("Leeres Protokoll anfangen") << "new" << 4 << 0 << QStringList {};
        QTest::newRow("Gespeichertes Protokoll laden")
            << "load" << 4 << 0 << QStringList { "0:30", "0:30" };
        QTest::newRow("Zeile entfernen")
            << "erase" << 0 << 1 << QStringList { "0:30", "0:30", "" };
        QTest::newRow("Alle leere Zeilen entfernen")
            << "eraseEmpty" << 0 << 1 << QStringList { "0:30", "0:30", "0:30" };
    }
    void commandsKeepWhatTheyReplace()
    {
        QFETCH(QString, command);
        QFETCH(int, archived);
        QFETCH(int, deleted);
        QFETCH(QStringList, currentTotals);
        const QString saved = m_dir.filePath(QStringLiteral("two.txt"));
        {
            Program two(m_dir.filePath(QStringLiteral("other.sqlite")), &m_now);
            two.finishedCars(2);
            QCOMPARE(SaveProtocol(two.table, saved).result, SaveResult::Saved);
        }
        Program p(m_file, &m_now);
        p.finishedCars(3);
        p.run({ O }); // a car in the lane
        QSignalSpy archivedSpy(p.recorder.get(), &HistoryRecorder::protocolArchived);
        const qint64 first = p.recorder->currentProtocol().id;
        if (command == "new") {
            ProtocolCommands::startNewProtocol(p.lane);
        } else if (command == "load") {
            QCOMPARE(ProtocolCommands::loadProtocol(p.lane, saved), LoadResult::Loaded);
        } else if (command == "erase") {
            p.table.selectRow(2);
            ProtocolCommands::eraseCurrentRow(p.lane);
        } else {
            ProtocolCommands::eraseRowsWithoutTotal(p.lane);
        }
        QStringList totals;
        for (const CarRecord &c : p.history.carsOfProtocol(p.recorder->currentProtocol().id)) {
            totals << c.totalText;
        }
        QCOMPARE(totals, currentTotals);
        const auto all = p.history.carsOfProtocol(first, true);
        QCOMPARE(int(all.size()), 4);
        QCOMPARE(int(std::count_if(all.begin(), all.end(), [](const CarRecord &c) {
            return c.deleted;
        })),
            deleted);
        if (archived > 0) {
            QCOMPARE(archivedSpy.count(), 1);
            QCOMPARE(archivedSpy.at(0).at(0).toInt(), archived);
            const auto list = p.history.protocols(QDate(2026, 1, 1), QDate(2026, 12, 31));
            QCOMPARE(int(list.size()), 2);
            QCOMPARE(list[1].protocol.id, first);
            QCOMPARE(list[1].protocol.state, ProtocolInfo::State::Archived);
            QCOMPARE(list[1].cars, 4);
            QCOMPARE(list[1].finishedCars, 3);
        } else {
            QCOMPARE(archivedSpy.count(), 0);
            QCOMPARE(p.recorder->currentProtocol().id, first);
        }
        // Whatever the command did, the history shows the protocol as the grid does.
        QCOMPARE(storedCurrentRows(m_file), p.rows());
    }

    void aCommandIsStoredAsAWhole_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Zeile entfernen") << "erase";
        QTest::newRow("Alle leere Zeilen entfernen") << "eraseEmpty";
    }
    void aCommandIsStoredAsAWhole()
    {
        // Rows 1-3 and 5 finished, row 4 left open by a reset lane, rows 6 and 7 in the lane:
        // either command takes rows from the middle and from the lane, so it empties the lane
        // and closes up the numbers.
        QFETCH(QString, command);
        Program p(m_file, &m_now);
        p.finishedCars(3);
        p.run({ O });
        p.lane.resetLane(); // as at a restart
        p.lane.renumberProtocol();
        p.finishedCars(1);
        p.run({ O, D, O });
        QStringList stored;
        connect(p.recorder.get(), &HistoryRecorder::committed, this,
            [this, &stored] { stored << storedCurrentRows(m_file).join('\n'); });
        if (command == "erase") {
            p.table.selectRow(6);
            ProtocolCommands::eraseCurrentRow(p.lane);
        } else {
            ProtocolCommands::eraseRowsWithoutTotal(p.lane);
        }
        // A kill at any moment finds the protocol as it was before the command or as it is
        // after it, never half done (rows gone, numbers not closed up).
        QCOMPARE(stored, QStringList { p.rows().join('\n') });
    }

    void reopenBringsAnArchivedProtocolBack()
    {
        Program p(m_file, &m_now);
        p.finishedCars(3);
        const QStringList old = p.rows();
        const qint64 oldId = p.recorder->currentProtocol().id;
        ProtocolCommands::startNewProtocol(p.lane);
        p.finishedCars(1);
        const QStringList newer = p.rows();
        QSignalSpy reopenedSpy(p.recorder.get(), &HistoryRecorder::protocolReopened);
        QVERIFY(p.recorder->reopen(oldId));
        QCOMPARE(p.rows(), old);
        QCOMPARE(p.recorder->currentProtocol().id, oldId);
        QCOMPARE(reopenedSpy.count(), 1);
        const auto reopened = reopenedSpy.at(0).at(0).value<ProtocolInfo>();
        QCOMPARE(reopened.id, oldId);
        QCOMPARE(reopenedSpy.at(0).at(1).toInt(), 1);
        // The one it replaced is in the archive and comes back the same way.
        const auto list = p.history.protocols(QDate(2026, 1, 1), QDate(2026, 12, 31));
        QCOMPARE(int(list.size()), 2);
        QVERIFY(p.recorder->reopen(list[0].protocol.id == oldId ? list[1].protocol.id
                                                                 : list[0].protocol.id));
        QCOMPARE(p.rows(), newer);
        // The next car goes on after the reopened rows.
        p.finishedCars(1);
        QCOMPARE(p.table.rowCountWithHeader(), 3);
        QVERIFY(!p.recorder->reopen(999));
    }

    void dailyProtocol_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Events>("beforeMidnight");
        QTest::addColumn<int>("archived");
        QTest::addColumn<int>("carriedRows");
        QTest::newRow("off") << false << Events { O, D, R, L } << 0 << 0;
        QTest::newRow("on, lane empty") << true << Events { O, D, R, L } << 1 << 0;
        QTest::newRow("on, two cars in the lane")
            << true << Events { O, D, R, L, O, D, R, O, D } << 1 << 2;
    }
    void dailyProtocol()
    {
        QFETCH(bool, enabled);
        QFETCH(Events, beforeMidnight);
        QFETCH(int, archived);
        QFETCH(int, carriedRows);
        m_now = QDateTime(QDate(2026, 12, 15), QTime(23, 50));
        Program p(m_file, &m_now);
        DailyProtocolRule rule(&p.lane, [this] { return m_now.date(); });
        rule.setEnabled(enabled);
        p.run(beforeMidnight);
        QSignalSpy archivedSpy(p.recorder.get(), &HistoryRecorder::protocolArchived);
        m_now = QDateTime(QDate(2026, 12, 16), QTime(0, 5));
        // The next event: a car reaching the window, or a new car.
        const LaneEvent afterMidnight = p.lane.accepts(R) ? R : O;
        p.run({ afterMidnight });
        QCOMPARE(archivedSpy.count(), archived);
        if (!enabled) {
            QCOMPARE(p.table.rowCountWithHeader(), 3);
            return;
        }
        QCOMPARE(rule.protocolDay(), QDate(2026, 12, 16));
        QCOMPARE(p.recorder->currentProtocol().day, QDate(2026, 12, 16));
        // The carried cars and the one that just ordered.
        const int rows = carriedRows + 1;
        QCOMPARE(p.table.rowCountWithHeader() - 1, rows);
        // Carried cars are served to the end in the new protocol.
        while (p.lane.carsInLane() > 0) {
            p.run({ p.lane.accepts(L) ? L : (p.lane.accepts(R) ? R : D) });
        }
        for (int r = 1; r <= rows; ++r) {
            QCOMPARE(p.table.cell(ProtocolTable::ColNumber, r), QString::number(r));
            QVERIFY(!ProtocolTable::isBlank(p.table.cell(ProtocolTable::ColTotal, r)));
        }
        QCOMPARE(storedCurrentRows(m_file), p.rows());
        const auto list = p.history.protocols(QDate(2026, 12, 15), QDate(2026, 12, 15));
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].cars, 1);
        // Every car counts for the business day and hour of its order, whatever protocol holds
        // it: the carried cars ordered before midnight, the new car after.
        const std::vector<CarTimes> before
            = p.history.timesBetween(QDate(2026, 12, 15), QDate(2026, 12, 15), 0);
        QCOMPARE(int(before.size()), beforeMidnight.count(O));
        for (const CarTimes &car : before) {
            QCOMPARE(car.secondOfDay / 3600, 23);
        }
        QCOMPARE(int(p.history.timesBetween(QDate(2026, 12, 16), QDate(2026, 12, 16), 0).size()),
            afterMidnight == O ? 1 : 0);
    }

    void finishedCarsAndDeletionsGoToTheOutbox()
    {
        Program p(m_file, &m_now);
        p.finishedCars(2);
        p.run({ O, D });
        auto entries = p.history.pendingOutbox(10);
        QCOMPARE(int(entries.size()), 2);
        QCOMPARE(entries[0].kind, OutboxEntry::Kind::Finished);
        QCOMPARE(entries[0].car.number, 1);
        QCOMPARE(entries[1].car.totalMs, qint64(30750));
        QVERIFY(p.history.acknowledgeOutbox({ entries[0].id }));
        p.table.selectRow(2);
        ProtocolCommands::eraseCurrentRow(p.lane);
        entries = p.history.pendingOutbox(10);
        QCOMPARE(int(entries.size()), 2);
        QCOMPARE(entries[1].kind, OutboxEntry::Kind::Deleted);
        QVERIFY(entries[1].car.deleted);
        QCOMPARE(entries[1].car.id, entries[0].car.id);
    }

    // A car gone sooner than the shortest service is kept as an implausible one: stored with its
    // state and times, shown greyed, and left out of the day's figures; the chain gets it with its
    // state, to count it apart as well.
    void aCarTooQuickIsKeptButNotCounted()
    {
        Program p(m_file, &m_now);
        p.run({ O, D, R, L }, 3500);
        p.finishedCars(1);
        QCOMPARE(p.table.car(1).state, CarState::Implausible);
        QCOMPARE(p.table.data(p.table.index(0, 6), ProtocolTable::LeftOutRole).toBool(), true);
        QCOMPARE(p.table.data(p.table.index(1, 6), ProtocolTable::LeftOutRole).toBool(), false);
        const std::vector<CarRecord> stored
            = p.history.carsOfProtocol(p.recorder->currentProtocol().id);
        QCOMPARE(int(stored.size()), 2);
        QCOMPARE(stored[0].state, CarState::Implausible);
        QCOMPARE(stored[0].totalMs, qint64(10500));
        const auto entries = p.history.pendingOutbox(10);
        QCOMPARE(int(entries.size()), 2);
        QCOMPARE(entries[0].car.state, CarState::Implausible);
        QCOMPARE(entries[1].car.state, CarState::Served);
        QCOMPARE(entries[1].car.totalMs, qint64(30750));
        const std::vector<CarTimes> day = p.history.timesBetween(m_now.date(), m_now.date(), 0);
        QCOMPARE(int(day.size()), 2);
        QCOMPARE(day[0].leftOutReason(), FigureRules::LeftOutReason::Implausible);
        QCOMPARE(day[1].totalMs, qint64(30000));
        // The lane's own count shows every car that left, as the protocol does.
        QCOMPARE(p.lane.servedCars(), 2);
    }

    // Every car the figures leave out is kept with what became of it, and the day's figures,
    // read from the history in SQL or from its records, count it apart by its reason. A removed
    // car comes back, counted again, in its place.
    void leftOutCarsAreKeptAndCountedApart()
    {
        Program p(m_file, &m_now);
        p.finishedCars(1);
        p.run({ O, D, R, L }, 3500);                        // 2: too quick
        p.run({ O, D, O, D });                              // 3 and 4 queue
        QVERIFY(p.lane.driveOff());                         // 3 drives off
        p.run({ R });
        QVERIFY(p.lane.pullForward());                      // 4 is sent on from the window
        p.run({ L });
        p.finishedCars(1);                                  // 5
        const QString note = QStringLiteral("<b>=1+1\tx</b>");
        p.table.selectRow(5);
        ProtocolCommands::eraseCurrentRow(p.lane, { RemovalReason::Other, note, 1234 });
        QCOMPARE(p.table.rowCountWithHeader(), 5);

        std::vector<CarRecord> stored
            = p.history.carsOfProtocol(p.recorder->currentProtocol().id, true);
        QCOMPARE(int(stored.size()), 5);
        QCOMPARE(stored[1].state, CarState::Implausible);
        QCOMPARE(stored[2].state, CarState::DrivenOff);
        QVERIFY(stored[2].totalText.isEmpty());
        QVERIFY(!stored[2].leaveText.isEmpty());
        QCOMPARE(stored[3].state, CarState::PulledForward);
        QVERIFY(stored[4].deleted);
        QCOMPARE(stored[4].removalReason, RemovalReason::Other);
        QCOMPARE(stored[4].removalNote, note);
        QCOMPARE(stored[4].removedAtMs, qint64(1234));
        // Every car that ended reaches the chain once, as it stands now, and the removal as a
        // correction with its reason.
        QStringList outbox;
        for (const OutboxEntry &e : p.history.pendingOutbox(20)) {
            outbox << QStringLiteral("%1%2 state %3 reason %4")
                          .arg(e.car.number)
                          .arg(e.kind == OutboxEntry::Kind::Deleted ? "-" : "+")
                          .arg(int(e.car.state))
                          .arg(int(e.car.removalReason));
        }
        QCOMPARE(outbox,
            QStringList({ "1+ state 1 reason 0", "2+ state 4 reason 0", "3+ state 5 reason 0",
                "4+ state 6 reason 0", "5+ state 1 reason 4", "5- state 1 reason 4" }));

        const Dayparts dayparts = Dayparts::Defaults();
        const Statistics::Summary sql = Statistics::Summarize(
            p.history.timesBetween(m_now.date(), m_now.date(), 0), dayparts, 150000);
        const Statistics::Summary records = Statistics::Summarize(
            TimesOf(p.history.carsBetween(m_now.date(), m_now.date())), dayparts, 150000);
        FigureRules::LeftOutCounts expected;
        expected.byReason = { 1, 1, 1, 1 };
        for (const Statistics::Summary *s : { &sql, &records }) {
            QCOMPARE(s->overall.finishedCars, 1);
            QCOMPARE(s->overall.leftOut, expected);
            QCOMPARE(s->days.size(), size_t(1));
            QCOMPARE(s->days[0].figures.leftOut, expected);
            QVERIFY(s->overall.isConspicuous(0.05));
        }
        QCOMPARE(Statistics::LeftOutText(sql.overall.leftOut),
            QStringLiteral("1 unplausibel, 1 ohne Bedienung, 1 vorgezogen, 1 entfernt"));

        QCOMPARE(p.recorder->bringBack(stored[4].id), HistoryRecorder::BringBack::BroughtBack);
        QCOMPARE(p.table.rowCountWithHeader(), 6);
        QCOMPARE(p.table.cell(ProtocolTable::ColNumber, 5), QStringLiteral("5"));
        QCOMPARE(p.table.cell(ProtocolTable::ColTotal, 5), stored[4].totalText);
        stored = p.history.carsOfProtocol(p.recorder->currentProtocol().id, true);
        QVERIFY(!stored[4].deleted);
        QCOMPARE(stored[4].removalReason, RemovalReason::None);
        const Statistics::Summary back = Statistics::Summarize(
            p.history.timesBetween(m_now.date(), m_now.date(), 0), dayparts, 150000);
        QCOMPARE(back.overall.finishedCars, 2);
        QCOMPARE(back.overall.leftOut.of(FigureRules::LeftOutReason::Removed), 0);
        QCOMPARE(p.history.pendingOutbox(20).back().kind, OutboxEntry::Kind::Finished);
        // A car that is no removed one does not come back twice.
        QCOMPARE(p.recorder->bringBack(stored[4].id), HistoryRecorder::BringBack::Failed);
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecorder)
#include "tst_historyrecorder.moc"
