// The car history: the cost of storing one event, the size of a large history, and the time to
// restore the current protocol at start.
#include "core/lanemodel.h"
#include "core/timebase.h"
#include "history/historyrecorder.h"
#include "history/sqlitecarhistory.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A clock that moves only through advance(), so the lane's durations do not depend on how fast the
// benchmark runs.
class SteppingTicks final : public TickSource
{
public:
    Tick now() const override { return m_now; }
    void advance(DurationMs ms) { m_now += Tick(ms); }

private:
    Tick m_now = 1000;
};

// Day 0 of the generated histories. historyOf(100, ...) fills days 0 to 99, so a benchmark that
// starts at kStart.addDays(100) runs on the day after the last stored protocol.
const QDateTime kStart(QDate(2026, 1, 1), QTime(11, 0));

// The figures agree with each other: the till is reached 40 s after the order and left 60 s later,
// and 40120 + 60230 = 100350 ms. The texts drop the fractions of a second.
CarRecord finishedCar(int number, const QDateTime &at)
{
    CarRecord c;
    c.numberText = QString::number(number);
    c.startText = at.time().toString(QStringLiteral("HH:mm:ss"));
    c.reachText = at.addSecs(40).time().toString(QStringLiteral("HH:mm:ss"));
    c.leaveText = at.addSecs(100).time().toString(QStringLiteral("HH:mm:ss"));
    c.time1Text = QStringLiteral("0:40");
    c.time2Text = QStringLiteral("1:00");
    c.totalText = QStringLiteral("1:40");
    c.orderedAt = at;
    c.time1Ms = 40120;
    c.time2Ms = 60230;
    c.totalMs = 100350;
    c.targetMs = 150000;
    return c;
}

// A history of `protocols` days of `perProtocol` cars each, the last one current. Built once
// per size and kept in the temporary folder for the other benchmarks.
QString historyOf(int protocols, int perProtocol)
{
    // Static, so the folder lasts until the process ends and a later benchmark of the same size
    // finds the file. Benchmarks that store events must work on a copy, or the next one would
    // start from a changed history.
    static QTemporaryDir dir;
    const QString file
        = dir.filePath(QStringLiteral("history-%1x%2.sqlite").arg(protocols).arg(perProtocol));
    // An existing file is taken as complete; nothing checks its contents.
    if (QFileInfo::exists(file)) {
        return file;
    }
    SqliteCarHistory history(file, SqliteCarHistory::Sync::Deferred);
    history.open();
    // Called for its effect, not its result: the first day brings no transition below, so its cars
    // go into the protocol this call sets up.
    history.currentProtocol(kStart.date());
    for (int p = 0; p < protocols; ++p) {
        const QDateTime day = kStart.addDays(p);
        HistoryChange change;
        // Each day after the first starts a new protocol, so 100 protocols take 99 transitions.
        if (p > 0) {
            ProtocolTransition t;
            t.day = day.date();
            t.at = day;
            change.transitions.push_back(t);
        }
        for (int n = 1; n <= perProtocol; ++n) {
            // Orders are 30 s apart: 1,000 cars span 30,000 s, from 11:00 to 19:20, so a day's
            // cars do not run past midnight.
            change.writes.push_back({ finishedCar(n, day.addSecs(n * 30)), true });
        }
        history.apply(change);
    }
    // The central database took every car already.
    for (;;) {
        // Acknowledging a batch is what lets the next call return later entries; the loop ends
        // when none are pending.
        const auto batch = history.pendingOutbox(10000);
        if (batch.empty()) {
            break;
        }
        std::vector<qint64> ids;
        for (const OutboxEntry &e : batch) {
            ids.push_back(e.id);
        }
        history.acknowledgeOutbox(ids);
    }
    // The local history is destroyed on return, before a caller copies the file. Callers copy this
    // one file and no log beside it, so all the cars must have reached it by then.
    return file;
}

// Takes the samples by value because it sorts them; the caller's order is kept. There must be at
// least one sample. With 3,000 samples the median is element 1500 and the 99th percentile element
// 2970 of the sorted list.
void reportDistribution(benchmark::State &state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}

// One lane event stored through the recorder, with 100,000 cars in the history. Argument:
// 1 syncs the log at each commit (what the program does), 0 does not.
void BM_CommitOneEvent(benchmark::State &state)
{
    const QString source = historyOf(100, 1000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("h.sqlite"));
    QFile::copy(source, file);
    SqliteCarHistory history(
        file, state.range(0) ? SqliteCarHistory::Sync::Full : SqliteCarHistory::Sync::Deferred);
    SteppingTicks ticks;
    ProtocolTable table;
    table.setUpHeader();
    LaneModel lane(&table, &ticks, 1000);
    QDateTime now = kStart.addDays(100);
    // The lane reads the variable by reference, so moving `now` forward in the loop moves its wall
    // clock.
    lane.setWallClock([&now] { return now; });
    HistoryRecorder recorder(&lane, &history);
    // Restoring comes before the loop, so the first timed event does not pay for reading the
    // current protocol.
    recorder.restore();
    std::vector<double> ms;
    const LaneEvent cycle[]
        = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
    int step = 0;
    for (auto _ : state) {
        const LaneEvent e = cycle[step++ % 4];
        // Ticks and wall clock advance by the same 9 s, which keeps durations and times of day in
        // step. 4,000 events take 10 hours of lane time, from 11:00 to 21:00, so the day does not
        // change during the run.
        ticks.advance(9000);
        now = now.addMSecs(9000);
        const auto begin = std::chrono::steady_clock::now();
        // The recorder stores the event while trigger() runs, so timing this call includes the
        // commit.
        lane.trigger(e);
        const auto end = std::chrono::steady_clock::now();
        // DriveOn changes no cell: nothing to store.
        if (e != LaneEvent::DriveOn) {
            ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        }
    }
    reportDistribution(state, ms);
}

// From the start of an event's commit to the flush that makes it durable (what a power cut can
// lose), with 100,000 cars in the history and a checkpoint every 500 commits on its own thread;
// and the most commits that waited for a flush at once. Argument: events a second.
void BM_CommitToFlush(benchmark::State &state)
{
    const QString source = historyOf(100, 1000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("h.sqlite"));
    QFile::copy(source, file);
    using Clock = std::chrono::steady_clock;
    // Guards the queue, the samples and the maximum, which the flush observer and the committing
    // thread share.
    std::mutex mutex;
    std::deque<Clock::time_point> unflushed;
    std::vector<double> ms;
    size_t mostUnflushed = 0;
    SqliteCarHistory history(file, SqliteCarHistory::Sync::Deferred);
    // A flush covers the oldest waiting commits, so starts are taken from the front. A flush of
    // three commits gives three samples with one end time and three different starts. The check
    // for an empty queue covers a flush that reports more commits than were announced.
    history.setFlushObserver([&](int commits) {
        // Read before taking the lock, so that waiting for the mutex does not count as flush time.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < commits && !unflushed.empty(); ++i) {
            ms.push_back(std::chrono::duration<double, std::milli>(now - unflushed.front()).count());
            unflushed.pop_front();
        }
    });
    SteppingTicks ticks;
    ProtocolTable table;
    table.setUpHeader();
    LaneModel lane(&table, &ticks, 1000);
    QDateTime now = kStart.addDays(100);
    lane.setWallClock([&now] { return now; });
    HistoryRecorder recorder(&lane, &history);
    // Connected before restore(), so that a commit made while restoring would be queued too. A
    // commit missing from the queue would pair later flushes with the wrong start.
    QObject::connect(&recorder, &HistoryRecorder::aboutToCommit, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        unflushed.push_back(Clock::now());
        mostUnflushed = std::max(mostUnflushed, unflushed.size());
    });
    recorder.restore();
    const LaneEvent cycle[]
        = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
    // 20 events a second give a pause of 50,000 µs, 200 give 5,000 µs. The time spent in trigger()
    // comes on top, so the real rate is a little lower, and one event in four stores nothing.
    const auto pause = std::chrono::microseconds(1000000 / state.range(0));
    int step = 0;
    for (auto _ : state) {
        ticks.advance(9000);
        now = now.addMSecs(9000);
        lane.trigger(cycle[step++ % 4]);
        std::this_thread::sleep_for(pause);
    }
    // Closed before the figures are read, so that the last flushes can still be counted. Of 1,500
    // events 1,125 store something, which is the number to hold "flushed" against.
    history.close();
    std::lock_guard<std::mutex> lock(mutex);
    state.counters["flushed"] = double(ms.size());
    state.counters["most_unflushed"] = double(mostUnflushed);
    reportDistribution(state, ms);
}

// One event while another program holds the history's write lock: what the window thread
// spends on it (the program's store does not wait for the lock).
void BM_EventWhileLocked(benchmark::State &state)
{
    const QString source = historyOf(100, 1000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("h.sqlite"));
    QFile::copy(source, file);
    SqliteCarHistory history(file, SqliteCarHistory::Sync::Deferred);
    SteppingTicks ticks;
    ProtocolTable table;
    table.setUpHeader();
    LaneModel lane(&table, &ticks, 1000);
    QDateTime now = kStart.addDays(100);
    lane.setWallClock([&now] { return now; });
    HistoryRecorder recorder(&lane, &history);
    recorder.restore();
    {
        // The lock is taken on a connection of its own and after restore(), so it meets the events
        // and not the setup. The block ends the life of the handle and the query, because Qt wants
        // none left when the connection is removed. The transaction itself stays open on the named
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    std::vector<double> ms;
    const LaneEvent cycle[]
        = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
    int step = 0;
    for (auto _ : state) {
        const LaneEvent e = cycle[step++ % 4];
        ticks.advance(9000);
        now = now.addMSecs(9000);
        const auto begin = std::chrono::steady_clock::now();
        lane.trigger(e);
        const auto end = std::chrono::steady_clock::now();
        if (e != LaneEvent::DriveOn) {
            ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        }
    }
    // Closing the connection rolls its open transaction back and frees the lock. It must come
    // before removeDatabase().
    QSqlDatabase::database(QStringLiteral("locker")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    state.counters["events_per_s"] = 1000.0 / ms[ms.size() / 2];
    reportDistribution(state, ms);
}

// One event's commit with 100,000 or 1,000,000 cars in the history, events 10 ms apart, as the
// program stores them (flushed by the history's own thread), against SQLite alone with the
// same pragmas on a copy of the same file: the same car's row inserted at its order, updated at
// the till and when it leaves, then with its outbox entry, each event one transaction.
// Arguments: cars in the history, 0 = lanetimer, 1 = SQLite alone, 2 = SQLite alone with a
// thread that flushes the log after each commit, as the program's history does (the same
// durability).
void BM_EventCommit(benchmark::State &state)
{
    // The histories hold 1,000 cars a protocol: 100,000 cars are 100 protocols, 1,000,000 are
    // 1,000.
    const int protocols = int(state.range(0) / 1000);
    const QString source = historyOf(protocols, 1000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("h.sqlite"));
    QFile::copy(source, file);
    std::vector<double> ms;
    const auto pause = std::chrono::milliseconds(10);
    QDateTime now = kStart.addDays(protocols);
    if (state.range(1) == 0) {
        SqliteCarHistory history(file, SqliteCarHistory::Sync::Deferred);
        SteppingTicks ticks;
        ProtocolTable table;
        table.setUpHeader();
        LaneModel lane(&table, &ticks, 1000);
        lane.setWallClock([&now] { return now; });
        HistoryRecorder recorder(&lane, &history);
        recorder.restore();
        // As the program runs: a backup beside the history, written before these events.
        const QString backup = dir.filePath(QStringLiteral("backup.txt"));
        SaveProtocol(table, backup);
        recorder.setBackupFile(backup);
        const LaneEvent cycle[]
            = { LaneEvent::Order, LaneEvent::DriveOn, LaneEvent::ReachTill, LaneEvent::Leave };
        int step = 0;
        for (auto _ : state) {
            const LaneEvent e = cycle[step++ % 4];
            ticks.advance(9000);
            now = now.addMSecs(9000);
            const auto begin = std::chrono::steady_clock::now();
            lane.trigger(e);
            const auto end = std::chrono::steady_clock::now();
            if (e != LaneEvent::DriveOn) {
                ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
            }
            // The pause lies outside the timed section and also follows DriveOn, which keeps the
            // events evenly spaced.
            std::this_thread::sleep_for(pause);
        }
        reportDistribution(state, ms);
        return;
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // With a write-ahead log and synchronous = NORMAL a commit does not wait for the disk, and
    // without automatic checkpoints none falls into a timed commit. The flusher below depends on
    // the log file this mode creates.
    sqlite3_exec(db,
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *protocol = nullptr;
    // The newest protocol in state 0 receives the inserted cars. Its id is copied out before the
    // statement is finalized.
    sqlite3_prepare_v2(db, "SELECT id FROM protocols WHERE state = 0 ORDER BY id DESC LIMIT 1", -1,
        &protocol, nullptr);
    sqlite3_step(protocol);
    const qint64 protocolId = sqlite3_column_int64(protocol, 0);
    sqlite3_finalize(protocol);
    const char *columns = "nr, start, reach, leave, time1, time2, total, ordered_at, time1_ms, "
                          "time2_ms, total_ms, target_ms, state, business_day, time1_target_ms, "
                          "time2_target_ms";
    sqlite3_stmt *statements[5] = {};
    // Both row statements number their parameters alike: ?1 to ?16 are the columns in the order
    // listed above, and ?17 is the protocol for the insert but the car for the update. One block
    // of binds therefore serves both; a new column has to be added to the list, to both statements
    // and to the binds.
    const QByteArray sql[5] = {
        QByteArray("INSERT INTO cars (protocol_id, deleted, ") + columns
            + ") VALUES (?17, 0, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
              "?16)",
        QByteArray("UPDATE cars SET (") + columns
            + ") = (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) WHERE "
              "id = ?17",
        "INSERT INTO outbox (car_id, kind) VALUES (?, 0)",
        "BEGIN IMMEDIATE",
        "COMMIT",
    };
    for (int i = 0; i < 5; ++i) {
        // Prepared once, ahead of the loop, so parsing SQL is not part of an event's time. The
        // flag tells SQLite that the statements will be kept and reused.
        sqlite3_prepare_v3(db, sql[i].constData(), -1, SQLITE_PREPARE_PERSISTENT, &statements[i],
            nullptr);
    }
    sqlite3_stmt *const insert = statements[0];
    sqlite3_stmt *const update = statements[1];
    sqlite3_stmt *const outbox = statements[2];
    // The reset makes the statement ready for its next run and ends its hold on the transaction.
    // Bindings survive it.
    const auto run = [](sqlite3_stmt *statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    };
    // Guards `commits` and `stop`, the state shared with the flusher thread.
    std::mutex mutex;
    std::condition_variable wake;
    int commits = 0;
    bool stop = false;
    std::thread flusher;
    if (state.range(1) == 2) {
        flusher = std::thread([&] {
            const QByteArray log = QFile::encodeName(file + QStringLiteral("-wal"));
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // The predicate also catches a commit announced before the thread began to
                    // wait. After a stop, commits still counted are flushed once more before the
                    // thread returns.
                    wake.wait(lock, [&] { return stop || commits > 0; });
                    if (stop && commits == 0) {
                        return;
                    }
                    // One flush covers all commits counted so far. Clearing the count before the
                    // flush matters: a commit that arrives meanwhile raises it again and gets a
                    // flush of its own.
                    commits = 0;
                }
                // Runs without the lock, so a slow disk does not hold up the thread that commits.
                const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ::fdatasync(fd);
                    ::close(fd);
                }
            }
        });
    }
    int step = 0;
    qint64 car = 0;
    for (auto _ : state) {
        // The steps match the lane's cycle: 0 order, 1 drive on, 2 reach till, 3 leave.
        const int e = step++ % 4;
        now = now.addMSecs(9000);
        // Driving on stores nothing, so there is no sample, but the pause keeps the same rhythm as
        // the lane's run.
        if (e == 1) {
            std::this_thread::sleep_for(pause);
            continue;
        }
        // The texts are made before the clock starts, so formatting is not measured. They must
        // live until the row has run, because SQLITE_STATIC makes SQLite use the caller's memory
        // instead of a copy.
        const QByteArray clock = now.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
        const QByteArray number = QByteArray::number(step / 4 + 1);
        const QByteArray day = now.date().toString(Qt::ISODate).toLatin1();
        const auto begin = std::chrono::steady_clock::now();
        sqlite3_stmt *row = e == 0 ? insert : update;
        sqlite3_bind_text(row, 1, number.constData(), int(number.size()), SQLITE_STATIC);
        sqlite3_bind_text(row, 2, clock.constData(), int(clock.size()), SQLITE_STATIC);
        // A time not reached yet is stored as an empty text, not as NULL; 8 is the length of
        // "HH:mm:ss".
        sqlite3_bind_text(row, 3, e >= 2 ? clock.constData() : "", e >= 2 ? 8 : 0, SQLITE_STATIC);
        sqlite3_bind_text(row, 4, e == 3 ? clock.constData() : "", e == 3 ? 8 : 0, SQLITE_STATIC);
        sqlite3_bind_text(row, 5, e >= 2 ? "0:40" : "", e >= 2 ? 4 : 0, SQLITE_STATIC);
        sqlite3_bind_text(row, 6, e == 3 ? "1:00" : "", e == 3 ? 4 : 0, SQLITE_STATIC);
        sqlite3_bind_text(row, 7, e == 3 ? "1:40" : "", e == 3 ? 4 : 0, SQLITE_STATIC);
        sqlite3_bind_int64(row, 8, now.toMSecsSinceEpoch());
        // Unlike the texts, a duration that is not known yet is NULL: the first is set from the
        // till on, the other two when the car leaves.
        e >= 2 ? sqlite3_bind_int64(row, 9, 40120) : sqlite3_bind_null(row, 9);
        e == 3 ? sqlite3_bind_int64(row, 10, 60230) : sqlite3_bind_null(row, 10);
        e == 3 ? sqlite3_bind_int64(row, 11, 100350) : sqlite3_bind_null(row, 11);
        sqlite3_bind_int64(row, 12, 150000);
        sqlite3_bind_int64(row, 13, e == 3 ? 1 : 0);
        sqlite3_bind_text(row, 14, day.constData(), int(day.size()), SQLITE_STATIC);
        sqlite3_bind_int64(row, 15, 0);
        sqlite3_bind_int64(row, 16, 0);
        sqlite3_bind_int64(row, 17, e == 0 ? protocolId : car);
        // BEGIN IMMEDIATE takes the write lock at once, instead of at the first write.
        run(statements[3]);
        run(row);
        if (e == 0) {
            // Kept across iterations: the updates at steps 2 and 3 and the outbox entry refer to
            // the row inserted at step 0.
            car = sqlite3_last_insert_rowid(db);
        }
        if (e == 3) {
            // The entry goes into the same transaction as the car's last update, so either both
            // are stored or neither is.
            sqlite3_bind_int64(outbox, 1, car);
            run(outbox);
        }
        run(statements[4]);
        // The thread is joinable only in mode 2. The sample includes handing the commit over, but
        // not the flush itself.
        if (flusher.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++commits;
            }
            wake.notify_one();
        }
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        std::this_thread::sleep_for(pause);
    }
    // The thread must be joined before the mutex and the counters it uses go out of scope;
    // destroying a joinable std::thread would end the program.
    if (flusher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_one();
        flusher.join();
    }
    // sqlite3_close() refuses to close a connection that still has unfinalized statements.
    for (sqlite3_stmt *statement : statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    reportDistribution(state, ms);
}

// Size of a history of 1,000,000 cars (1,000 protocols of 1,000), and the time a start takes
// to put its current protocol of 1,000 rows into the grid.
void BM_RestoreFromMillionCars(benchmark::State &state)
{
    // Works on the shared file itself, without a copy, since this benchmark triggers no lane
    // events.
    const QString file = historyOf(1000, 1000);
    state.counters["file_MB"] = double(QFileInfo(file).size()) / 1e6;
    std::vector<double> ms;
    for (auto _ : state) {
        SteppingTicks ticks;
        ProtocolTable table;
        table.setUpHeader();
        LaneModel lane(&table, &ticks, 1000);
        SqliteCarHistory history(file);
        const auto begin = std::chrono::steady_clock::now();
        // Days 0 to 999 are filled, so this start happens on the day after the last protocol.
        lane.setWallClock([] { return kStart.addDays(1000); });
        HistoryRecorder recorder(&lane, &history);
        recorder.restore();
        const auto end = std::chrono::steady_clock::now();
        // 1,000 cars and the header row. Without this check a restore that brought nothing back
        // would look very fast.
        if (table.rowCountWithHeader() != 1001) {
            state.SkipWithError("the current protocol did not come back");
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    reportDistribution(state, ms);
}

} // namespace

// The iteration count is fixed here and below. Otherwise the library would call the function
// several times to find one, copying the large history at each call.
BENCHMARK(BM_CommitOneEvent)->Arg(1)->Arg(0)->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventCommit)
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Args({ 100000, 2 })
    ->Args({ 1000000, 0 })
    ->Args({ 1000000, 1 })
    ->Args({ 1000000, 2 })
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);
// The pauses set the length of the run: 1,500 events take at least 75 s at 20 a second and 7.5 s
// at 200.
BENCHMARK(BM_CommitToFlush)->Arg(20)->Arg(200)->Iterations(1500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventWhileLocked)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreFromMillionCars)->Iterations(20)->Unit(benchmark::kMillisecond);

// A main of its own instead of BENCHMARK_MAIN(), because Qt's SQL drivers are plugins and need an
// application object that lives as long as the benchmarks run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
