// The chain's central database on this machine: ingest rate through the forwarder, a site's
// backlog drained from its real history outbox beside the server's own ingest and COPY of the
// same rows (the rollup's triggers included), and the cross-site report of a day, a month and a
// year with 51,000,000 cars in the server (generated only when a report benchmark runs). The
// server is made by initdb in /tmp and removed at the end (or by its watchdog if this program
// dies).
#include "central/centralbatch.h"
#include "central/centralcars.h"
#include "central/centralconnection.h"
#include "central/centralschema.h"
#include "central/forwarder.h"
#include "central/outbox.h"
#include "history/sqlitecarhistory.h"
#include "postgresserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

PostgresServer *g_server = nullptr;
const QString kDatabase = QStringLiteral("chain");
// The generated chain: 2,000 sites, one lane each, 1,500 cars a day each (3,000,000 a day), the
// 17 days from 2026-03-01: 51,000,000 cars. A month's or a year's rollup of a site's hour holds
// as many seconds as a full month's would (the service times fill their few hundred seconds).
// LANETIMER_BENCH_SITES and LANETIMER_BENCH_DAYS make a smaller chain, to try the benchmark out.
const qint64 kSites = qEnvironmentVariableIntValue("LANETIMER_BENCH_SITES") > 0
    ? qEnvironmentVariableIntValue("LANETIMER_BENCH_SITES")
    : 2000;
constexpr qint64 kCarsPerSite = 1500;
const int kDays = qEnvironmentVariableIntValue("LANETIMER_BENCH_DAYS") > 0
    ? qEnvironmentVariableIntValue("LANETIMER_BENCH_DAYS")
    : 17;
// The days inserted through the car table's triggers (as the ingest keeps the rollup); the rest
// go in with the triggers off and get their rollup in one statement afterwards (LANETIMER_BENCH_
// TRIGGER_DAYS, all of them by default).
const int kDaysThroughTriggers = qEnvironmentVariableIsSet("LANETIMER_BENCH_TRIGGER_DAYS")
    ? qEnvironmentVariableIntValue("LANETIMER_BENCH_TRIGGER_DAYS")
    : kDays;
const QDate kFirstDay(2026, 3, 1);

CentralSettings settingsFor(const QString &user, const QString &password)
{
    CentralSettings s;
    s.host = g_server->socketDir();
    s.port = g_server->port();
    s.database = kDatabase;
    s.user = user;
    s.password = password;
    s.site = QStringLiteral("Messfiliale");
    s.lane = QStringLiteral("Linie 1");
    return s;
}

CentralSettings adminSettings(const QString &database = kDatabase)
{
    CentralSettings s
        = settingsFor(PostgresServer::superuser(), PostgresServer::superuserPassword());
    s.database = database;
    return s;
}

bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

bool createChainDatabase()
{
    {
        QSqlDatabase db = openCentralDatabase(adminSettings(QStringLiteral("postgres")), "setup0");
        if (!exec(db, QStringLiteral("CREATE DATABASE ") + kDatabase)) {
            return false;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("setup0");
    bool made = false;
    {
        QSqlDatabase db = openCentralDatabase(adminSettings(), "setup");
        QString error;
        // LANETIMER_BENCH_SCHEMA=5: the ingest without the rollup, to see what keeping it costs.
        const int schema = qEnvironmentVariableIntValue("LANETIMER_BENCH_SCHEMA") > 0
            ? qEnvironmentVariableIntValue("LANETIMER_BENCH_SCHEMA")
            : CentralSchema::kLatestVersion;
        if (!CentralSchema::migrate(db, schema, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        made = exec(db,
            QStringLiteral(
                "CREATE USER site_user PASSWORD 'site' IN ROLE lanetimer_site; "
                "INSERT INTO lanetimer.site_logins VALUES ('site_user', 'Messfiliale'); "
                "CREATE USER report_user PASSWORD 'report' IN ROLE lanetimer_report; "
                "SELECT lanetimer.ensure_month(d::date) "
                "FROM generate_series('2026-01-01'::date, '2026-05-31'::date, '1 month') d"));
        db.close();
    }
    QSqlDatabase::removeDatabase("setup");
    return made;
}

void printValue(QSqlDatabase &db, const char *label, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql) && query.next()) {
        std::fprintf(stderr, "%s: %s\n", label, qPrintable(query.value(0).toString()));
    } else {
        std::fprintf(stderr, "%s: %s\n", label, qPrintable(query.lastError().text()));
    }
}

// The cars the reports read, made once, when the first report benchmark runs, a day to a
// statement.
bool prepareChain()
{
    static int prepared = 0;
    if (prepared != 0) {
        return prepared > 0;
    }
    prepared = -1;
    QSqlDatabase db = openCentralDatabase(adminSettings(), "setup");
    bool made = exec(db, QStringLiteral("SET statement_timeout = 0"));
    // Service times of 40 s to about 6 min, skewed towards the short end; orders spread over
    // 06:00 to 22:00.
    const QString insertDay = QStringLiteral(
        "INSERT INTO lanetimer.cars (site, lane, day, car_id, protocol_id, number, start_text, "
        "  reach_text, leave_text, ordered_at, time1_ms, time2_ms, total_ms, target_ms) "
        "SELECT 'Filiale ' || lpad((g %% %1)::text, 4, '0'), 'Linie 1', day, g, 1, "
        "       (g / %1) %% %2 + 1, '12:00:00', '12:01:00', '12:02:00', "
        "       day + make_interval(secs => 21600 + (g * 7919) %% 57600), t / 2, t - t / 2, t, "
        "       150000 "
        "FROM (SELECT g, '%3'::date AS day, "
        "             40000 + ((g * 2654435761) %% 1000) * ((g * 40503) %% 320) AS t "
        "      FROM generate_series(%4::bigint, %5::bigint) g) s");
    QElapsedTimer timer;
    for (int d = 0; made && d < kDays; ++d) {
        if (d == kDaysThroughTriggers) {
            made = exec(db, QStringLiteral("SET session_replication_role = replica"));
            timer.start();
        } else if (d == 0) {
            timer.start();
        }
        const qint64 first = d * kSites * kCarsPerSite;
        QString sql = insertDay;
        sql.replace(QStringLiteral("%%"), QStringLiteral("%"));
        made = made
            && exec(db,
                sql.arg(kSites)
                    .arg(kCarsPerSite)
                    .arg(kFirstDay.addDays(d).toString(Qt::ISODate))
                    .arg(first)
                    .arg(first + kSites * kCarsPerSite - 1));
        std::fprintf(stderr, "day %d: %.1f s\n", d + 1, timer.elapsed() / 1000.0);
        if (d + 1 == kDaysThroughTriggers) {
            const double s = timer.elapsed() / 1000.0;
            std::fprintf(stderr,
                "%d days (%lld cars) through the triggers in %.1f s: %.0f cars/s\n",
                kDaysThroughTriggers, kDaysThroughTriggers * kSites * kCarsPerSite, s,
                kDaysThroughTriggers * kSites * kCarsPerSite / s);
        }
    }
    if (made && kDaysThroughTriggers < kDays) {
        const double s = timer.elapsed() / 1000.0;
        const qint64 rest = (kDays - kDaysThroughTriggers) * kSites * kCarsPerSite;
        std::fprintf(
            stderr, "%lld cars without triggers in %.1f s: %.0f cars/s\n", rest, s, rest / s);
        timer.start();
        QSqlQuery statement(db);
        made = exec(db, QStringLiteral("SET session_replication_role = origin"))
            && statement.exec(
                QStringLiteral(
                    "SELECT lanetimer.rollup_statement(format('SELECT 1 AS delta, c.* FROM "
                    "lanetimer.cars c WHERE day >= %L', '%1'::date))")
                    .arg(kFirstDay.addDays(kDaysThroughTriggers).toString(Qt::ISODate)))
            && statement.next() && exec(db, statement.value(0).toString());
        std::fprintf(stderr, "their rollup in one statement: %.1f s\n", timer.elapsed() / 1000.0);
    }
    timer.start();
    made = made && exec(db, QStringLiteral("VACUUM ANALYZE lanetimer.cars"))
        && exec(db, QStringLiteral("VACUUM ANALYZE lanetimer.rollup"));
    std::fprintf(stderr, "VACUUM ANALYZE: %.1f s\n", timer.elapsed() / 1000.0);
    printValue(db, "cars", QStringLiteral("SELECT count(*) FROM lanetimer.cars"));
    printValue(db, "database",
        QStringLiteral("SELECT pg_size_pretty(pg_database_size(current_database()))"));
    printValue(db, "cars: table, indexes",
        QStringLiteral(
            "SELECT pg_size_pretty(sum(pg_table_size(relid))) || ', ' || "
            "pg_size_pretty(sum(pg_indexes_size(relid))) || ' (' || "
            "round(sum(pg_total_relation_size(relid)) / (SELECT count(*) FROM "
            "lanetimer.cars)) || ' bytes a car)' FROM pg_partition_tree('lanetimer.cars')"));
    printValue(db, "cars indexes",
        QStringLiteral("SELECT string_agg(i.indexrelid::regclass || ' ' || "
                       "pg_size_pretty(pg_relation_size(i.indexrelid)), ', ') FROM pg_index i "
                       "WHERE i.indrelid = 'lanetimer.cars_2026_03'::regclass"));
    printValue(db, "rollup: table, indexes",
        QStringLiteral("SELECT pg_size_pretty(pg_table_size('lanetimer.rollup')) || ', ' || "
                       "pg_size_pretty(pg_indexes_size('lanetimer.rollup'))"));
    printValue(db, "rollup cells by grain",
        QStringLiteral("SELECT string_agg(months || ' month(s): ' || n, ', ') FROM (SELECT months, "
                       "count(*) AS n FROM lanetimer.rollup GROUP BY months) g"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("setup");
    prepared = made ? 1 : -1;
    return made;
}

CarRecord benchCar(qint64 n)
{
    CarRecord car;
    car.id = n;
    car.protocolId = 7;
    car.day = QDate(2026, 5, 1).addDays(int(n / 20000));
    car.number = int(n % 1500) + 1;
    car.orderedAt = QDateTime(car.day, QTime(6, 0).addSecs(int(n % 57600)));
    car.startText = car.orderedAt.time().toString(QStringLiteral("HH:mm:ss"));
    car.reachText = car.startText;
    car.leaveText = car.startText;
    // Service times spread over four minutes, as a lane's are: each batch touches as many of
    // the rollup's cells as a real one.
    car.time1Ms = 60000;
    car.time2Ms = 30000 + (n * 7919) % 240000;
    car.totalMs = car.time1Ms + car.time2Ms;
    car.targetMs = 150000;
    return car;
}

// Cars per second from a full outbox to an empty one, through the forwarding thread.
void BM_Ingest(benchmark::State &state)
{
    const int batch = int(state.range(0));
    constexpr int kCars = 20000;
    // Car ids start at 1, as in a history.
    static qint64 nextCar = 1;
    ForwardingTiming timing;
    timing.batchSize = batch;
    timing.idlePollMs = 1;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryOutbox outbox;
        // One installation for every round: the lane is held by the first one that sends.
        static const QString installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
        outbox.setInstallation(installation);
        for (int i = 0; i < kCars; ++i) {
            const qint64 n = nextCar++;
            outbox.enqueueCar(n, benchCar(n));
        }
        CentralForwarder forwarder(&outbox, timing);
        state.ResumeTiming();
        forwarder.setSettings(settingsFor(QStringLiteral("site_user"), QStringLiteral("site")));
        while (outbox.pendingCount() > 0) {
            QThread::usleep(200);
        }
        state.PauseTiming();
        forwarder.stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCars);
}

// A site's history with `cars` finished cars waiting in its outbox, in a folder of its own.
struct Backlog
{
    QTemporaryDir dir;
    QString file;
    std::vector<OutboxEntry> entries;

    explicit Backlog(int cars)
        : file(dir.filePath(QStringLiteral("history.sqlite")))
    {
        SqliteCarHistory history(file);
        history.open();
        const auto protocol = history.currentProtocol(QDate(2026, 5, 1));
        HistoryChange change;
        for (int i = 0; i < cars; ++i) {
            CarRecord car = benchCar(i);
            // One protocol, one day: the cars ordered over its opening hours.
            car.id = 0;
            car.day = protocol->day;
            car.orderedAt = QDateTime(car.day, QTime(6, 0).addSecs(i % 57600));
            car.protocolId = protocol->id;
            car.numberText = QString::number(car.number);
            change.writes.push_back({ car, true });
        }
        history.apply(change);
        entries = history.pendingOutbox(cars);
    }
};

QString nextLane()
{
    static int lane = 0;
    // Lanes of their own: "Linie 1" is held by the ingest benchmark's installation.
    return QStringLiteral("Rückstau %1").arg(++lane);
}

// A backlog of `range(0)` cars from the real history outbox to the centre, through the
// forwarding thread as the program runs it (batches of 500).
void BM_Drain(benchmark::State &state)
{
    const int cars = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto backlog = std::make_unique<Backlog>(cars);
        const QString file = backlog->file;
        HistoryOutbox outbox([file] {
            return std::make_unique<SqliteCarHistory>(file, SqliteCarHistory::Sync::Deferred);
        });
        SqliteCarHistory watch(file);
        watch.open();
        CentralForwarder forwarder(&outbox);
        CentralSettings settings = settingsFor(QStringLiteral("site_user"), QStringLiteral("site"));
        settings.lane = nextLane();
        state.ResumeTiming();
        forwarder.setSettings(settings);
        while (watch.outboxCount(1) > 0) {
            QThread::msleep(2);
        }
        state.PauseTiming();
        forwarder.stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cars);
}

// The same rows handed to the ingest function directly, 500 to a transaction, as the sender
// hands them (with its installation's identity).
void BM_IngestDirect(benchmark::State &state)
{
    const int cars = int(state.range(0));
    QSqlDatabase db = openCentralDatabase(
        settingsFor(QStringLiteral("site_user"), QStringLiteral("site")), "direct");
    for (auto _ : state) {
        state.PauseTiming();
        const Backlog backlog(cars);
        const QString lane = nextLane();
        std::vector<QString> documents;
        for (size_t i = 0; i < backlog.entries.size(); i += 500) {
            const std::vector<OutboxEntry> batch(backlog.entries.begin() + qsizetype(i),
                backlog.entries.begin() + qsizetype(std::min(i + 500, backlog.entries.size())));
            documents.push_back(QString::fromUtf8(centralBatchDocument(batch)));
        }
        state.ResumeTiming();
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "SELECT lanetimer.ingest_cars(CAST(? AS uuid), ?, ?, CAST(? AS jsonb))"));
        const QString installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const QString &document : documents) {
            db.transaction();
            query.addBindValue(installation);
            query.addBindValue(QStringLiteral("Messfiliale"));
            query.addBindValue(lane);
            query.addBindValue(document);
            if (!query.exec()) {
                state.SkipWithError(qPrintable(query.lastError().text()));
            }
            query.finish();
            db.commit();
        }
    }
    state.SetItemsProcessed(state.iterations() * cars);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("direct");
}

QString csvText(const QString &text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\""))
        + QLatin1Char('"');
}

// The same rows by the server's own COPY from a file, as the administrator: the floor.
void BM_Copy(benchmark::State &state)
{
    const int cars = int(state.range(0));
    QSqlDatabase db = openCentralDatabase(adminSettings(), "copy");
    for (auto _ : state) {
        state.PauseTiming();
        const Backlog backlog(cars);
        const QString lane = nextLane();
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("lanetimer-copy.csv"));
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            for (const OutboxEntry &e : backlog.entries) {
                const CarRecord &c = e.car;
                file.write(QStringLiteral("Messfiliale,%1,%2,%3,%4,%5,%6,%7,%8,%9,")
                               .arg(csvText(lane), c.day.toString(Qt::ISODate))
                               .arg(c.id)
                               .arg(c.protocolId)
                               .arg(c.number)
                               .arg(csvText(c.startText), csvText(c.reachText),
                                   csvText(c.leaveText),
                                   c.orderedAt.toString(Qt::ISODateWithMs))
                               .toUtf8()
                    + QStringLiteral("%1,%2,%3,%4,false\n")
                          .arg(c.time1Ms)
                          .arg(c.time2Ms)
                          .arg(c.totalMs)
                          .arg(c.targetMs)
                          .toUtf8());
            }
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        state.ResumeTiming();
        if (!exec(db,
                QStringLiteral("COPY lanetimer.cars (site, lane, day, car_id, protocol_id, number, "
                               "start_text, reach_text, leave_text, ordered_at, time1_ms, "
                               "time2_ms, total_ms, target_ms, removed) FROM '%1' WITH (FORMAT csv)")
                    .arg(path))) {
            state.SkipWithError("COPY failed");
        }
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cars);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("copy");
}

void report(benchmark::State &state, const QDate &from, const QDate &to)
{
    if (!prepareChain()) {
        state.SkipWithError("no chain");
        return;
    }
    QSqlDatabase db = openCentralDatabase(
        settingsFor(QStringLiteral("report_user"), QStringLiteral("report")), "report");
    exec(db, QStringLiteral("SET statement_timeout = 0"));
    qint64 cars = 0;
    for (auto _ : state) {
        QString error;
        const auto result = loadChainReport(db, from, to, &error);
        if (!result) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        cars = 0;
        for (const SiteFigures &site : result->ranking) {
            cars += site.figures.count;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["cars"] = double(cars);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("report");
}

// A day of the chain: 3,000,000 cars, read from the cars.
void BM_ReportDay(benchmark::State &state)
{
    report(state, QDate(2026, 3, 10), QDate(2026, 3, 10));
}

// The month, from the rollup.
void BM_ReportMonth(benchmark::State &state)
{
    report(state, QDate(2026, 3, 1), QDate(2026, 3, 31));
}

// The year, from the rollup.
void BM_ReportYear(benchmark::State &state)
{
    report(state, QDate(2026, 1, 1), QDate(2026, 12, 31));
}

// The month but its last day, which is no whole month: every car read.
void BM_ReportMonthFromCars(benchmark::State &state)
{
    report(state, QDate(2026, 3, 1), QDate(2026, 3, 30));
}

void BM_CarsOfDay(benchmark::State &state)
{
    if (!prepareChain()) {
        state.SkipWithError("no chain");
        return;
    }
    QSqlDatabase db = openCentralDatabase(
        settingsFor(QStringLiteral("report_user"), QStringLiteral("report")), "cars");
    size_t n = 0;
    for (auto _ : state) {
        const auto cars = fetchCentralCars(db, QDate(2026, 3, 10), QDate(2026, 3, 10));
        n = cars ? cars->size() : 0;
    }
    state.counters["cars"] = double(n);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("cars");
}

} // namespace

BENCHMARK(BM_Ingest)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Drain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IngestDirect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Copy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReportDay)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportMonth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportYear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportMonthFromCars)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CarsOfDay)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Durable like a production server (the tests' servers skip the flushes).
    PostgresServer server(QStringLiteral("/tmp"));
    if (!server.start({ QStringLiteral("fsync = on"), QStringLiteral("synchronous_commit = on"),
            QStringLiteral("full_page_writes = on"), QStringLiteral("shared_buffers = 1GB"),
            QStringLiteral("work_mem = 256MB"), QStringLiteral("maintenance_work_mem = 512MB"),
            QStringLiteral("max_wal_size = 8GB"),
            QStringLiteral("max_parallel_workers_per_gather = 2") })) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(server.errorText()), qPrintable(server.log()));
        return 1;
    }
    g_server = &server;
    if (!createChainDatabase()) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
