/*
 * Follows cars from a site's outbox through CentralForwarder into a real PostgreSQL server, and on
 * into the chain's report, its files, the command line and the windows. initTestCase starts the
 * server and makes a site login and a report login; createDatabase then gives tests databases of
 * their own on it. Tests fill an outbox, hand the forwarder its settings, wait until the outbox is
 * drained, and read the rows back through a separate connection. Helpers compute the same rows,
 * rollup cells and report groups a second way, so that two independent results are compared.
 */
#include "app/apppaths.h"
#include "app/centralcommand.h"
#include "app/mainwindow.h"
#include "app/statisticswindow.h"
#include "app/storedsettings.h"
#include "central/centralbatch.h"
#include "central/centralcarsource.h"
#include "central/centralcars.h"
#include "central/centralconnection.h"
#include "central/centralschema.h"
#include "central/centralsettings.h"
#include "central/chainreportwriter.h"
#include "central/forwarder.h"
#include "central/outbox.h"
#include "central/pastcars.h"
#include "export/builtinengines.h"
#include "export/workbookdigest.h"
#include "history/sqlitecarhistory.h"
#include "core/fakes.h"
#include "figurecases.h"
#include "history/historyrecorder.h"
#include "postgresserver.h"
#include "testconnection.h"
#include "serial/simulatedserialdevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <memory>

namespace {

// initTestCase creates the two logins with these passwords, and siteSettings and reportSettings
// hand the same ones to the code under test. They have to stay in step, or connections fail as
// refused passwords.
const QString kSitePassword = QStringLiteral("s1te-pw");
const QString kReportPassword = QStringLiteral("rep0rt-pw");

// Fast retries, so that a test waits for what happens and not for the production back-off.
const ForwardingTiming kQuick { 20, 200, 20, 10000, 100 };


CarRecord makeCar(int n, const QDate &day, qint64 totalMs, qint64 targetMs = 150000, int hour = 12)
{
    // Minute and second of the order both come from n % 60, so car 61 ordered at the same 12:01:01
    // as car 1; tests tell cars apart by id, not by time. The second time is the total less the
    // first, so odd totals still add up: 61001 gives 30500 and 30501. The three time texts are all
    // the order time, since the tests do not depend on them being different.
    CarRecord car;
    car.protocolId = 1;
    car.day = day;
    car.number = n;
    car.orderedAt = QDateTime(day, QTime(hour, n % 60, n % 60));
    car.startText = car.orderedAt.time().toString(QStringLiteral("HH:mm:ss"));
    car.reachText = car.startText;
    car.leaveText = car.startText;
    car.time1Ms = totalMs / 2;
    car.time2Ms = totalMs - totalMs / 2;
    car.totalMs = totalMs;
    car.targetMs = targetMs;
    // A total of kNotMeasured is how callers ask for a car that is still in the lane. Any other
    // total makes a served car; a test that needs another state, such as driven off, sets it on
    // the result afterwards.
    car.state = totalMs == CarRecord::kNotMeasured ? CarState::InLane : CarState::Served;
    car.businessDay = day;
    return car;
}

// What a site expects at the centre: one line per car that was not removed.
struct Expected
{
    QStringList lines;

    void add(const QString &site, const QString &lane, qint64 carId, qint64 totalMs)
    {
        // The same layout as the line built in centralRows' SQL: site, lane, car id and total with
        // bars between them. A change to one has to be made in the other, or the checksums differ
        // although the rows agree.
        lines.append(QStringLiteral("%1|%2|%3|%4").arg(site, lane).arg(carId).arg(totalMs));
    }
    qint64 count() const { return lines.size(); }
    QString checksum() const
    {
        // Lines may be added in another order than the server returns them, so both sides sort by
        // character code; the SQL does it with COLLATE "C". A language's order could place the
        // bars and digits differently. By code, car 10 comes before car 1, because after the
        // common "1" the digit 0 sorts before the bar.
        QStringList sorted = lines;
        std::sort(sorted.begin(), sorted.end());
        return QString::fromLatin1(QCryptographicHash::hash(
            sorted.join(QLatin1Char(',')).toUtf8(), QCryptographicHash::Md5)
                                       .toHex());
    }
};

// Count and checksum of the rows at the centre, made the same way as Expected's.
QPair<qint64, QString> centralRows(TestConnection &admin)
{
    // With no live rows string_agg gives NULL, and the coalesce turns that into the checksum of no
    // text, which is what an Expected without lines gives too. A car without a total makes its
    // whole line NULL: count(*) still counts it, but the checksum leaves it out. A failed query
    // returns a count of 0 with no checksum, which equals no Expected, so it cannot pass for an
    // empty table.
    QSqlQuery query(admin.db());
    if (!query.exec(QStringLiteral(
            "SELECT count(*), coalesce(md5(string_agg(line, ',' ORDER BY line COLLATE \"C\")), "
            "md5('')) FROM (SELECT site || '|' || lane || '|' || car_id || '|' || total_ms AS line "
            "FROM lanetimer.cars WHERE NOT removed) t"))
        || !query.next()) {
        qWarning() << query.lastError().text();
        return {};
    }
    return { query.value(0).toLongLong(), query.value(1).toString() };
}

// Answers the question about the past as told, and notes each time it was asked.
class FixedAnswer final : public PastQuestion
{
public:
    explicit FixedAnswer(bool answer)
        : m_answer(answer)
    {
    }
    bool sendPast(int cars) override
    {
        asked.append(cars);
        return m_answer;
    }
    QList<int> asked;

private:
    bool m_answer;
};

// Stores finished cars (and one still in the lane) in the history's current protocol.
std::vector<qint64> storeCars(SqliteCarHistory &history, const QDate &day, int finished)
{
    const auto protocol = history.currentProtocol(day);
    if (!protocol) {
        return {};
    }
    HistoryChange change;
    // Runs one past the number of finished cars. The extra car has no total and is written as not
    // finished, so storeCars with 5 stores six cars and returns six ids. Only the finished ones
    // are expected in the outbox or in the count of past cars.
    for (int i = 1; i <= finished + 1; ++i) {
        CarRecord car = makeCar(i, day, i > finished ? CarRecord::kNotMeasured : 10000 * i);
        car.protocolId = protocol->id;
        change.writes.push_back({ car, i <= finished });
    }
    const auto result = history.apply(change);
    // An empty vector stands for a failure; callers notice it by comparing the number of ids with
    // what they stored.
    return result ? result->insertedIds : std::vector<qint64>();
}

// No cars of this site: what the statistics show comes from the centre.
class MemoryCarSource final : public CarSource
{
public:
    std::vector<CarRecord> cars(const QDate &, const QDate &) const override { return {}; }
};

// Cells of the rollup (a site's, lane's and hour's cars at one second, of one month or year)
// that differ from what the live cars at the centre add up to, and rows whose number of cars or
// of cars within the target differ; 0 when the rollup is right. `cells` receives the number of
// cells with cars.
int rollupMismatches(TestConnection &admin, int *cells = nullptr)
{
    if (cells) {
        *cells = admin
                     .value(QStringLiteral("SELECT count(*) FROM lanetimer.rollup, "
                                           "unnest(counts) n WHERE n <> 0"))
                     .toInt();
    }
    // Each live car is crossed with 1 and 12, so it lands in a month's and a year's row: 61500 ms
    // on 2 March 2026 counts at second 61 in the periods starting 2026-03-01 and 2026-01-01. A car
    // without an order time goes to hour -1. The FULL JOIN keeps cells found on one side alone,
    // and IS DISTINCT FROM counts such a NULL as a difference, where a plain <> would drop it.
    const QVariant mismatches = admin.value(QStringLiteral(
        "WITH expected AS ("
        "  SELECT g.months, CASE g.months WHEN 1 THEN date_trunc('month', day) "
        "         ELSE date_trunc('year', day) END::date AS period, site, lane, "
        "         coalesce(extract(hour FROM ordered_at), -1)::smallint AS hour, "
        "         (total_ms / 1000)::integer AS second, count(*)::integer AS cars, "
        "         count(*) FILTER (WHERE lanetimer.within_target(total_ms, target_ms))::integer "
        "           AS within "
        "  FROM lanetimer.cars CROSS JOIN (VALUES (1), (12)) g(months) "
        "  WHERE NOT removed AND total_ms IS NOT NULL GROUP BY 1, 2, 3, 4, 5, 6), "
        "kept AS (SELECT r.months, r.period, r.site, r.lane, r.hour, h.second, h.cars "
        "         FROM lanetimer.rollup r, unnest(r.seconds, r.counts) h(second, cars) "
        "         WHERE h.cars <> 0), "
        "expected_rows AS (SELECT months, period, site, lane, hour, sum(cars)::integer AS cars, "
        "                  sum(within)::integer AS within FROM expected GROUP BY 1, 2, 3, 4, 5), "
        "kept_rows AS (SELECT months, period, site, lane, hour, cars, within "
        "              FROM lanetimer.rollup WHERE cars <> 0 OR within <> 0) "
        "SELECT (SELECT count(*) FROM expected e FULL JOIN kept k "
        "        USING (months, period, site, lane, hour, second) "
        "        WHERE e.cars IS DISTINCT FROM k.cars) "
        "     + (SELECT count(*) FROM expected_rows e FULL JOIN kept_rows k "
        "        USING (months, period, site, lane, hour) "
        "        WHERE (e.cars, e.within) IS DISTINCT FROM (k.cars, k.within))"));
    if (!mismatches.isValid()) {
        // Zero means that the rollup is right, so a query that failed must not come back as zero.
        // The callers compare with 0, and -1 makes them fail.
        return -1;
    }
    // to_regclass gives NULL for a table that does not exist, where naming the table in a query
    // would be an error. On a schema without the table for left-out cars the served cars' result
    // stands alone.
    if (!admin.value(QStringLiteral("SELECT to_regclass('lanetimer.left_out_rollup') IS NOT NULL"))
             .toBool()) {
        return mismatches.toInt();
    }
    // The left-out cars by reason, the same way.
    const QVariant leftOut = admin.value(QStringLiteral(
        "WITH expected AS ("
        "  SELECT g.months, CASE g.months WHEN 1 THEN date_trunc('month', day) "
        "         ELSE date_trunc('year', day) END::date AS period, site, lane, "
        "         coalesce(extract(hour FROM ordered_at), -1)::smallint AS hour, "
        "         left_out AS reason, count(*)::integer AS cars "
        "  FROM lanetimer.cars CROSS JOIN (VALUES (1), (12)) g(months) "
        "  WHERE left_out IS NOT NULL GROUP BY 1, 2, 3, 4, 5, 6), "
        "kept AS (SELECT months, period, site, lane, hour, reason, cars "
        "         FROM lanetimer.left_out_rollup WHERE cars <> 0) "
        "SELECT count(*) FROM expected e FULL JOIN kept k "
        "USING (months, period, site, lane, hour, reason) WHERE e.cars IS DISTINCT FROM k.cars"));
    return leftOut.isValid() ? mismatches.toInt() + leftOut.toInt() : -1;
}

// A car as the site sends it when it ended left out of the figures, or was removed.
CarRecord leftOutCar(int n, const QDate &day, CarState state, qint64 totalMs = 9000, int hour = 12)
{
    // makeCar picks the state from the total, in the lane or served, so the wanted state is set
    // after it. The total stays as given: a car that is too quick or pulled forward keeps its
    // time, and one that drove off is passed kNotMeasured.
    CarRecord car = makeCar(n, day, totalMs, 150000, hour);
    car.state = state;
    return car;
}

CarRecord removedCar(const CarRecord &car, RemovalReason reason, const QString &note = {})
{
    // Works on a copy that keeps the measured values, so the removal carries them along, and the
    // test can still send the original again to bring the car back.
    CarRecord removed = car;
    removed.deleted = true;
    removed.removalReason = reason;
    removed.removalNote = note;
    return removed;
}

// Every group of a report as a line, to compare two reports as a whole.
QStringList reportLines(const ChainReport &report)
{
    // The two reports being compared reach their averages by different sums, so the last bits of a
    // double may differ. Fixed decimals take that out and still show a real difference: six for
    // the mean in milliseconds, nine for the share within the target.
    const auto line = [](const QString &group, const CarFigures &f) {
        return QStringLiteral("%1: %2 cars, mean %3, median %4, p90 %5, within %6")
            .arg(group)
            .arg(f.count)
            .arg(f.meanMs, 0, 'f', 6)
            .arg(f.medianMs, 0, 'f', 1)
            .arg(f.p90Ms)
            .arg(f.withinTarget, 0, 'f', 9);
    };
    const auto left = [](const FigureRules::LeftOutCounts &c) {
        return QStringLiteral(", left out %1/%2/%3/%4")
            .arg(c.byReason[0])
            .arg(c.byReason[1])
            .arg(c.byReason[2])
            .arg(c.byReason[3]);
    };
    // The groups are written in the order the report holds them, so comparing two lists also
    // compares the sorting, the ranks and the marks of conspicuous sites, not just the figures.
    QStringList lines;
    for (const LaneFigures &l : report.lanes) {
        lines.append(line(l.site + QLatin1Char('/') + l.lane, l.figures) + left(l.leftOut));
    }
    for (const SiteFigures &s : report.ranking) {
        lines.append(line(QStringLiteral("%1. %2").arg(s.rank).arg(s.site), s.figures)
            + left(s.leftOut) + (s.conspicuous ? QStringLiteral(", conspicuous") : QString()));
    }
    for (const HourFigures &h : report.hours) {
        lines.append(line(QStringLiteral("%1 h").arg(h.hour), h.figures) + left(h.leftOut));
    }
    for (const HourFigures &h : report.siteHours) {
        lines.append(
            line(QStringLiteral("%1 %2 h").arg(h.site).arg(h.hour), h.figures) + left(h.leftOut));
    }
    return lines;
}

// The report's groups computed straight from the cars with PostgreSQL's own percentiles, the
// way the report was made before it had a rollup: what the rollup must give exactly. The
// left-out cars are counted beside the served ones.
std::optional<ChainReport> exactReport(TestConnection &reader, const QDate &from, const QDate &to)
{
    QSqlQuery query(reader.db());
    // Times are cut to whole seconds before anything is computed: 61999 / 1000 * 1000 gives 61000.
    // percentile_cont may lie between two cars, as a median does, while percentile_disc gives the
    // time of a real car. The aggregates are filtered to served cars, but the outer WHERE lets
    // left-out ones through as well, so a group that has nothing but left-out cars still gets a
    // row; the coalesce turns its missing averages into 0.
    query.prepare(QStringLiteral(
        "SELECT site, lane, extract(hour FROM ordered_at)::int, "
        "       GROUPING(site, lane, extract(hour FROM ordered_at)::int), count(*) FILTER (WHERE s), "
        "       coalesce(avg(total_ms / 1000 * 1000) FILTER (WHERE s), 0)::float8, "
        "       coalesce(percentile_cont(0.5) WITHIN GROUP (ORDER BY total_ms / 1000 * 1000) "
        "           FILTER (WHERE s), 0), "
        "       coalesce(percentile_disc(0.9) WITHIN GROUP (ORDER BY total_ms / 1000 * 1000) "
        "           FILTER (WHERE s), 0), "
        "       coalesce(avg(CASE WHEN lanetimer.within_target(total_ms, target_ms) THEN 1.0 "
        "           ELSE 0.0 END) FILTER (WHERE s), 0)::float8, "
        "       count(*) FILTER (WHERE left_out = 0), count(*) FILTER (WHERE left_out = 1), "
        "       count(*) FILTER (WHERE left_out = 2), count(*) FILTER (WHERE left_out = 3) "
        "FROM (SELECT *, NOT removed AND total_ms IS NOT NULL AS s FROM lanetimer.cars "
        "      WHERE day BETWEEN ? AND ?) c WHERE s OR left_out IS NOT NULL "
        "GROUP BY GROUPING SETS ((site, lane), (site), (extract(hour FROM ordered_at)::int), "
        "                        (site, extract(hour FROM ordered_at)::int))"));
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        qWarning() << query.lastError().text();
        return std::nullopt;
    }
    ChainReport report;
    while (query.next()) {
        const CarFigures f { query.value(4).toLongLong(), query.value(5).toDouble(),
            query.value(6).toDouble(), query.value(7).toLongLong(), query.value(8).toDouble() };
        FigureRules::LeftOutCounts left;
        for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
            left.byReason[size_t(r)] = query.value(9 + r).toInt();
        }
        const QString site = query.value(0).toString();
        const int hour = query.value(2).toInt();
        // GROUPING sets a bit for each column a row is not grouped by: 4 for the site, 2 for the
        // lane, 1 for the hour. So 0b001 is site and lane, 0b011 the site alone, 0b110 the hour
        // alone and 0b010 site and hour. The groups cannot be told apart by NULLs instead, because
        // the hour itself can be NULL.
        switch (query.value(3).toInt()) {
        case 0b001:
            report.lanes.append({ site, query.value(1).toString(), f, left });
            break;
        case 0b011:
            report.ranking.append({ 0, site, f, left });
            break;
        case 0b110:
            // Cars without an order time form a group whose hour is NULL. toInt() would read it as
            // 0 and show it as midnight, so the group is passed over here and among the hours per
            // site. The cars still count for their lane and site.
            if (!query.value(2).isNull()) {
                report.hours.append({ QString(), hour, f, left });
            }
            break;
        case 0b010:
            if (!query.value(2).isNull()) {
                report.siteHours.append({ site, hour, f, left });
            }
            break;
        }
    }
    // The query promises no order of rows, and the sites were added with rank 0. This puts the
    // groups in the report's order, which reportLines needs for comparing line by line.
    OrderChainReport(report);
    return report;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls init() before each test
// and each row of its data. One server serves them all, so what a test does to the server as a
// whole, such as stopping it, reaches the tests after it; databases are where they are kept apart.
class TestCentral : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void settingsRoundTrip();
    void settingsComplete_data();
    void settingsComplete();
    void statusText_data();
    void statusText();
    void refusedCarsInStatus_data();
    void refusedCarsInStatus();

    void migrationsAreVersionedAndRepeatable();
    void rolesMayOnlyDoTheirPart_data();
    void rolesMayOnlyDoTheirPart();
    void partitionsFollowTheMonths();
    void namesAreStoredAsTheyAre();
    void batchDocumentOfEveryKind();
    void siteMayNotWriteImpossibleCars_data();
    void siteMayNotWriteImpossibleCars();
    void poisonedCarsNeverBlock();
    void withinTargetByWholeSeconds_data();
    void withinTargetByWholeSeconds();
    void siteRuleHoldsAtTheCentre_data();
    void siteRuleHoldsAtTheCentre();
    void removalHidesTheCar();
    void resentBatchChangesNothing();
    void idleSenderGivesItsConnectionBack();
    void historyOutboxDrains();
    void outboxFillsOnlyWithCentral();
    void pastIsOfferedOnce_data();
    void pastIsOfferedOnce();

    void serverStopsMidBatch();
    void unreachableThenBack();
    void passwordRefused();
    void olderSchema();
    void loginSendsForItsOwnSitesOnly();
    void threeSitesAtOnce();
    void oneInstallationPerLane();
    void renamedLaneKeepsItsCars();
    void rollupFollowsEveryChange();
    void rollupReportEqualsTheCars_data();
    void rollupReportEqualsTheCars();
    void migrationFillsTheRollup();

    void reportFigures();
    void reportRanksLeftOutSitesLast();
    void reportFilesEscapeNames();
    void chainWorkbookKeepsItsBytes_data();
    void chainWorkbookKeepsItsBytes();
    void reportCommand_data();
    void reportCommand();
    void tlsProblemsAreNamed_data();
    void tlsProblemsAreNamed();
    void commandLineOverTls();

    void windowForwardsCommittedCars();
    void windowSetUpLaterOffersItsPast();
    void statisticsOfAllSites();

private:
    CentralSettings adminSettings(const QString &database = QStringLiteral("postgres")) const;
    CentralSettings siteSettings(const QString &database, const QString &site,
        const QString &lane = QStringLiteral("Linie 1")) const;
    CentralSettings reportSettings(const QString &database) const;
    // Lets the site login hand in `site`'s cars, where the schema knows site logins.
    void allowSite(const QString &database, const QString &site) const;
    // A new database with the schema up to `version`.
    QString createDatabase(int version = CentralSchema::kLatestVersion);
    bool waitUntilDrained(CentralForwarder &forwarder, Outbox &outbox, int timeoutMs = 60000);
    // A chain of three lanes over two years, with removals and changes, for the rollup's tests.
    QString createGeneratedChain();
    // A second server, reached over TCP with TLS, started when first asked for.
    PostgresServer *tlsServer();
    CentralSettings tlsSettings(const QString &host) const;

    std::unique_ptr<PostgresServer> m_server;
    std::unique_ptr<PostgresServer> m_tlsServer;
    // Numbers the databases, chain_1, chain_2 and so on, since names have to be different within
    // the one server.
    int m_databases = 0;
};

CentralSettings TestCentral::adminSettings(const QString &database) const
{
    CentralSettings s;
    // The host is the directory of the server's socket, which libpq takes as a local connection
    // because it begins with a slash. Site and lane are filled with placeholders; the
    // administrator's connection does not need them, and siteSettings replaces them.
    s.host = m_server->socketDir();
    s.port = m_server->port();
    s.database = database;
    s.user = PostgresServer::superuser();
    s.password = PostgresServer::superuserPassword();
    s.site = QStringLiteral("Verwaltung");
    s.lane = QStringLiteral("-");
    return s;
}

CentralSettings TestCentral::siteSettings(
    const QString &database, const QString &site, const QString &lane) const
{
    // Making settings is not free of effects: this opens a connection and enters the site for the
    // login. The database has to be reachable when siteSettings is called, so a test that stops
    // the server fetches its settings first. A test that wants the site refused changes the site
    // in the settings afterwards.
    allowSite(database, site);
    CentralSettings s = adminSettings(database);
    s.user = QStringLiteral("site_user");
    s.password = kSitePassword;
    s.site = site;
    s.lane = lane;
    return s;
}

void TestCentral::allowSite(const QString &database, const QString &site) const
{
    TestConnection admin(adminSettings(database));
    // Older schemas have no table of logins and their sites, and a test that starts with one gets
    // nothing entered here. It has to call allowSite again after the migration, as olderSchema
    // does. A site that is already entered is left alone by ON CONFLICT, so the many calls for one
    // site do no harm.
    if (!admin.value(QStringLiteral("SELECT to_regclass('lanetimer.site_logins') IS NOT NULL"))
             .toBool()) {
        return;
    }
    QSqlQuery query(admin.db());
    query.prepare(QStringLiteral(
        "INSERT INTO lanetimer.site_logins (login, site) VALUES ('site_user', ?) "
        "ON CONFLICT DO NOTHING"));
    query.addBindValue(site);
    if (!query.exec()) {
        qWarning() << query.lastError().text();
    }
}

CentralSettings TestCentral::reportSettings(const QString &database) const
{
    CentralSettings s = adminSettings(database);
    s.user = QStringLiteral("report_user");
    s.password = kReportPassword;
    return s;
}

QString TestCentral::createDatabase(int version)
{
    const QString name = QStringLiteral("chain_%1").arg(++m_databases);
    {
        TestConnection admin(adminSettings());
        // A database name cannot be bound as a parameter, so it is joined into the statement; it
        // is made of a fixed word and a number. The connection to the server's own database ends
        // with this block, and the migration runs on a second one to the new database. An empty
        // name returned means that one of the steps failed.
        if (!admin.exec(QStringLiteral("CREATE DATABASE ") + name)) {
            return QString();
        }
    }
    TestConnection admin(adminSettings(name));
    QString error;
    if (!CentralSchema::migrate(admin.db(), version, &error)) {
        qWarning() << error;
        return QString();
    }
    // The tests' cars have fixed days; a site's server accepts days around today only.
    if (version >= 4
        && !admin.exec(QStringLiteral(
            "UPDATE lanetimer.accepted_days SET days_back = 36500, days_ahead = 3650"))) {
        return QString();
    }
    return name;
}

bool TestCentral::waitUntilDrained(CentralForwarder &forwarder, Outbox &outbox, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Both conditions are needed: the outbox can be empty before the forwarder's text has
        // caught up, and callers go on to check one or the other. The text must match exactly, so
        // this never succeeds while refused cars are mentioned behind it; poisonedCarsNeverBlock
        // waits for its own text instead.
        if (outbox.pendingCount() == 0
            && forwarder.statusText() == QStringLiteral("Zentrale: verbunden")) {
            return true;
        }
        // Waits with the event loop running, so that signals and timers of this thread are handled
        // in the meantime; a plain sleep would hold them up.
        QTest::qWait(10);
    }
    qWarning() << "still" << outbox.pendingCount() << "waiting:" << forwarder.statusText();
    return false;
}

void TestCentral::initTestCase()
{
    m_server = std::make_unique<PostgresServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    // The roles belong to the whole server; the first migration makes them.
    const QString first = createDatabase();
    QVERIFY(!first.isEmpty());
    TestConnection admin(adminSettings(first));
    // IN ROLE gives the login the rights of a role, and the first migration had to make that role.
    // Logins hold for the whole server like roles do, so the databases created later are used with
    // the same two.
    QVERIFY(admin.exec(QStringLiteral("CREATE USER site_user PASSWORD '%1' IN ROLE lanetimer_site")
                           .arg(kSitePassword)));
    QVERIFY(
        admin.exec(QStringLiteral("CREATE USER report_user PASSWORD '%1' IN ROLE lanetimer_report")
                       .arg(kReportPassword)));
}

void TestCentral::init()
{
    // A test that failed while the server was down leaves it down.
    if (m_server && !m_server->isRunning()) {
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
    }
}

void TestCentral::cleanupTestCase()
{
    m_server.reset();
    m_tlsServer.reset();
}

void TestCentral::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("lanetimer.conf"));
    // A stand-in for the data-protection service: reversible, and plainly not the password.
    const PasswordSeal seal { [](const QString &p) -> std::optional<QString> {
                                 return QStringLiteral("sealed:")
                                     + QString::fromLatin1(p.toUtf8().toBase64());
                             },
        [](const QString &s) -> std::optional<QString> {
            // An empty text unseals to an empty password and is no failure. A text without the
            // mark "sealed:" gives nullopt, which the store has to tell apart from it; mid(7) then
            // skips exactly that mark.
            if (s.isEmpty()) {
                return QString();
            }
            if (!s.startsWith(QStringLiteral("sealed:"))) {
                return std::nullopt;
            }
            return QString::fromUtf8(QByteArray::fromBase64(s.mid(7).toLatin1()));
        } };
    CentralSettings written;
    // The values carry quotes, an apostrophe, blanks, umlauts and angle brackets, since these are
    // what a settings file has to escape. Reading back has to give an equal object, field by
    // field.
    written.host = QStringLiteral("zentrale.example");
    written.port = 6543;
    written.database = QStringLiteral("kette");
    written.user = QStringLiteral("filiale_17");
    written.password = QStringLiteral("geheim \"123\"");
    written.sslMode = QStringLiteral("verify-full");
    written.caCertificate = QStringLiteral("/etc/kette/O'Brien ca.crt");
    written.site = QStringLiteral("Köln <Hbf> \"Süd\"");
    written.lane = QStringLiteral("Linie 2");
    const CentralSettingsStore store(ini, seal);
    QVERIFY(store.write(written));
    QCOMPARE(store.read(), written);

    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("geheim"));

    // A password sealed by someone else is dropped; an unknown TLS mode keeps the default.
    QSettings raw(ini, QSettings::IniFormat);
    raw.setValue(QStringLiteral("Central/Password"), QStringLiteral("not sealed"));
    raw.setValue(QStringLiteral("Central/SslMode"), QStringLiteral("require;host=evil"));
    // Writes the two changed values to the file, so that the store reads them and not what it
    // wrote before. The site is checked as well: a value that cannot be used must not take the
    // others with it.
    raw.sync();
    const CentralSettings read = store.read();
    QCOMPARE(read.password, QString());
    QCOMPARE(read.sslMode, QStringLiteral("require"));
    QCOMPARE(read.site, written.site);
}

void TestCentral::settingsComplete_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("complete");
    QTest::newRow("all set") << QString() << true;
    QTest::newRow("no host") << "host" << false;
    QTest::newRow("no database") << "database" << false;
    QTest::newRow("no user") << "user" << false;
    QTest::newRow("no site") << "site" << false;
    QTest::newRow("blank lane") << "lane" << false;
    QTest::newRow("no password (from the user's .pgpass)") << "password" << true;
}

void TestCentral::settingsComplete()
{
    QFETCH(QString, field);
    QFETCH(bool, complete);
    CentralSettings s;
    s.host = QStringLiteral("h");
    s.database = QStringLiteral("d");
    s.user = QStringLiteral("u");
    s.password = QStringLiteral("p");
    s.site = QStringLiteral("s");
    s.lane = QStringLiteral("l");
    // The two arrays belong together by position, so a field added to one needs its name at the
    // same place in the other. The named field is emptied, except the lane, which gets two blanks
    // to show that blanks alone do not count as a name. The first row names no field and leaves
    // the settings complete.
    QString *fields[] = { &s.host, &s.database, &s.user, &s.site, &s.lane, &s.password };
    const char *names[] = { "host", "database", "user", "site", "lane", "password" };
    for (int i = 0; i < 6; ++i) {
        if (field == QLatin1String(names[i])) {
            *fields[i] = field == QLatin1String("lane") ? QStringLiteral("  ") : QString();
        }
    }
    QCOMPARE(s.isComplete(), complete);
}

void TestCentral::statusText_data()
{
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("text");
    // Without a central database the text is empty, even with cars pending. With no problem the
    // count takes the place of "verbunden"; with a problem it is added after a comma, and left
    // away at 0. The singular has its own wording, "1 Fahrzeug wartet".
    QTest::newRow("not configured")
        << int(CentralProblem::NotConfigured) << 5 << 0 << QString() << QString();
    QTest::newRow("connected") << int(CentralProblem::None) << 0 << 0 << QString()
                               << "Zentrale: verbunden";
    QTest::newRow("waiting") << int(CentralProblem::None) << 37 << 0 << QString()
                             << "Zentrale: 37 Fahrzeuge warten";
    QTest::newRow("one waiting") << int(CentralProblem::None) << 1 << 0 << QString()
                                 << "Zentrale: 1 Fahrzeug wartet";
    QTest::newRow("unreachable") << int(CentralProblem::Unreachable) << 37 << 0 << QString()
                                 << "Zentrale: Server nicht erreichbar, 37 Fahrzeuge warten";
    QTest::newRow("password") << int(CentralProblem::PasswordRefused) << 0 << 0 << QString()
                              << "Zentrale: Passwort abgelehnt";
    QTest::newRow("denied") << int(CentralProblem::AccessDenied) << 2 << 0 << QString()
                            << "Zentrale: Zugriff verweigert, 2 Fahrzeuge warten";
    // For this problem the detail holds the version that is needed, and the version field the one
    // that was found. In the next row the detail is the server's error text, of which only the
    // first line may reach the status bar.
    QTest::newRow("schema") << int(CentralProblem::SchemaTooOld) << 0 << 1 << "2"
                            << "Zentrale: Datenbankschema zu alt (Version 1, benötigt 2)";
    QTest::newRow("other") << int(CentralProblem::Failed) << 0 << 0 << "disk full\nDETAIL: x"
                           << "Zentrale: Fehler: disk full";
}

void TestCentral::statusText()
{
    QFETCH(int, problem);
    QFETCH(int, pending);
    QFETCH(int, version);
    QFETCH(QString, detail);
    QFETCH(QString, text);
    QCOMPARE(centralStatusText({ CentralProblem(problem), pending, version, detail }), text);
}

void TestCentral::refusedCarsInStatus_data()
{
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << int(CentralProblem::None) << 1
                         << "Zentrale: verbunden; 1 Fahrzeug abgelehnt (unmögliche Werte)";
    QTest::newRow("two, unreachable now")
        << int(CentralProblem::Unreachable) << 2
        << "Zentrale: Server nicht erreichbar, 3 Fahrzeuge warten; 2 Fahrzeuge abgelehnt "
           "(unmögliche Werte)";
    QTest::newRow("not configured") << int(CentralProblem::NotConfigured) << 2 << QString();
}

void TestCentral::refusedCarsInStatus()
{
    QFETCH(int, problem);
    QFETCH(int, refused);
    QFETCH(QString, text);
    // Three cars wait in the rows with a problem, so the row with two refused cars shows both
    // numbers side by side and proves that they are not mixed up. Refused cars are named after a
    // semicolon, behind the state itself.
    const int pending = problem == int(CentralProblem::None) ? 0 : 3;
    QCOMPARE(centralStatusText({ CentralProblem(problem), pending, 0, QString(), refused,
                 QStringLiteral("unmögliche Werte") }),
        text);
}

void TestCentral::migrationsAreVersionedAndRepeatable()
{
    const QString name = createDatabase(1);
    QVERIFY(!name.isEmpty());
    TestConnection admin(adminSettings(name));
    QCOMPARE(CentralSchema::version(admin.db()), 1);
    QString error;
    QVERIFY2(CentralSchema::migrate(admin.db(), CentralSchema::kLatestVersion, &error),
        qPrintable(error));
    QCOMPARE(CentralSchema::version(admin.db()), CentralSchema::kLatestVersion);
    QVERIFY2(CentralSchema::migrate(admin.db(), CentralSchema::kLatestVersion, &error),
        qPrintable(error));
    // The table holds one row per version. The migration ran from 1 to the latest and then once
    // more with nothing left to do; a step applied twice would show as an extra row.
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.schema_version")).toInt(),
        CentralSchema::kLatestVersion);

    // A database without the schema reads as version 0.
    TestConnection bare(adminSettings());
    QCOMPARE(CentralSchema::version(bare.db()), 0);
}

void TestCentral::rolesMayOnlyDoTheirPart_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowed");
    // The rows that must fail change a single thing in this statement: the site 'A', which the
    // login is allowed, to 'Z', which it is not, or the function's name. The refusal then comes
    // from that change and not from a fault in the rest of the call.
    const QString ingest
        = QStringLiteral("SELECT lanetimer.ingest_cars('A', 'B', "
                         "'[{\"day\":\"2026-03-01\",\"car_id\":1,\"total_ms\":5,\"target_ms\":9}]')");
    QTest::newRow("site hands cars in") << "site" << ingest << true;
    QTest::newRow("site may not hand in another site's cars")
        << "site" << QString(ingest).replace(QStringLiteral("'A', 'B'"), QStringLiteral("'Z', 'B'"))
        << false;
    QTest::newRow("site may not go round the check")
        << "site" << QString(ingest).replace(QStringLiteral("ingest_cars('A'"),
                         QStringLiteral("ingest_cars_unchecked('Z'"))
        << false;
    QTest::newRow("site may not name its own sites")
        << "site" << "INSERT INTO lanetimer.site_logins VALUES (session_user, 'Z')" << false;
    QTest::newRow("site reads the version") << "site"
                                            << "SELECT * FROM lanetimer.schema_version" << true;
    QTest::newRow("site may not read cars") << "site"
                                            << "SELECT * FROM lanetimer.cars" << false;
    QTest::newRow("site may not insert directly")
        << "site"
        << "INSERT INTO lanetimer.cars (site, lane, day, car_id) VALUES ('a','b','2026-03-01',9)"
        << false;
    QTest::newRow("site may not delete") << "site"
                                         << "DELETE FROM lanetimer.cars" << false;
    QTest::newRow("site may not make partitions")
        << "site"
        << "SELECT lanetimer.ensure_month('2030-01-01')" << false;
    QTest::newRow("report reads cars") << "report"
                                       << "SELECT count(*) FROM lanetimer.cars" << true;
    QTest::newRow("report may not hand cars in") << "report" << ingest << false;
    QTest::newRow("report may not update") << "report"
                                           << "UPDATE lanetimer.cars SET total_ms = 0" << false;
    QTest::newRow("site may not make temporary tables")
        << "site" << "CREATE TEMP TABLE t (x integer)" << false;
    QTest::newRow("report may not make temporary tables")
        << "report" << "CREATE TEMP TABLE t (x integer)" << false;
    QTest::newRow("site may not widen the accepted days")
        << "site" << "UPDATE lanetimer.accepted_days SET days_back = 100000" << false;
    QTest::newRow("site may not call the checks' parts")
        << "site" << "SELECT lanetimer.check_cars('[]')" << false;
    QTest::newRow("report reads the rollup") << "report"
                                             << "SELECT count(*) FROM lanetimer.rollup" << true;
    QTest::newRow("site may not read the rollup")
        << "site"
        << "SELECT count(*) FROM lanetimer.rollup" << false;
    QTest::newRow("report may not change the rollup")
        << "report"
        << "UPDATE lanetimer.rollup SET cars = 0" << false;
    QTest::newRow("site may not write the rollup through its statement")
        << "site"
        << "SELECT lanetimer.rollup_statement('SELECT 1')" << false;
}

void TestCentral::rolesMayOnlyDoTheirPart()
{
    QFETCH(QString, user);
    QFETCH(QString, sql);
    QFETCH(bool, allowed);
    // Each row gets a new database, so a statement that is allowed and changes something cannot
    // help or disturb the next one.
    const QString name = createDatabase();
    TestConnection connection(user == QLatin1String("site") ? siteSettings(name, QStringLiteral("A"))
                                                        : reportSettings(name));
    QVERIFY2(connection.db().isOpen(), qPrintable(connection.db().lastError().text()));
    QSqlQuery query(connection.db());
    QCOMPARE(query.exec(sql), allowed);
    if (!allowed) {
        // A statement also fails when a table is missing or a word is misspelt. The refusal counts
        // only when it is recognised as missing rights.
        QCOMPARE(classifyCentralError(query.lastError()), CentralProblem::AccessDenied);
    }
}

void TestCentral::partitionsFollowTheMonths()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    // The last day of January, the first and last of February and a day almost two years on. A
    // partition is expected for the three months that have cars and for none of the months between
    // them.
    outbox.enqueueCar(1, makeCar(1, QDate(2026, 1, 31), 1000));
    outbox.enqueueCar(2, makeCar(2, QDate(2026, 2, 1), 2000));
    outbox.enqueueCar(3, makeCar(3, QDate(2026, 2, 28), 3000));
    outbox.enqueueCar(4, makeCar(4, QDate(2027, 12, 31), 4000));
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Nord")));
    QVERIFY(waitUntilDrained(forwarder, outbox));

    TestConnection admin(adminSettings(name));
    QSqlQuery query(admin.db());
    // tableoid names the partition a row is really stored in, so the count shows where each car
    // went. The LEFT JOIN would also list a partition without cars, as "=0", and so reveal one
    // that was made too many.
    QVERIFY(query.exec(QStringLiteral(
        "SELECT c.relname, count(k.*) FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
        "LEFT JOIN lanetimer.cars k ON k.tableoid = c.oid "
        "WHERE i.inhparent = 'lanetimer.cars'::regclass AND c.relkind = 'r' "
        "GROUP BY c.relname ORDER BY c.relname")));
    QStringList partitions;
    while (query.next()) {
        partitions.append(query.value(0).toString() + QLatin1Char('=') + query.value(1).toString());
    }
    QCOMPARE(partitions, QStringList({ "cars_2026_01=1", "cars_2026_02=2", "cars_2027_12=1" }));
    // A one-day report reads one partition through the report index.
    QVERIFY(query.exec(QStringLiteral("EXPLAIN SELECT count(*) FROM lanetimer.cars WHERE day >= "
                                      "'2026-02-01' AND day <= '2026-02-01'")));
    QString plan;
    while (query.next()) {
        plan += query.value(0).toString() + QLatin1Char('\n');
    }
    QVERIFY2(plan.contains(QLatin1String("cars_2026_02"))
            && !plan.contains(QLatin1String("cars_2026_01")),
        qPrintable(plan));
}

void TestCentral::namesAreStoredAsTheyAre()
{
    const QString name = createDatabase();
    const QStringList sites { QStringLiteral("O'Brien's \"Drive\"; DROP TABLE lanetimer.cars; --"),
        QStringLiteral("<script>alert('x')</script> & Söhne"), QStringLiteral("東京 Ginza Щука ١٢"),
        QStringLiteral("=SUM(A1)") };
    // A forwarder keeps a plain pointer to its outbox. The outboxes are held through unique_ptr,
    // so they stay where they are when the vector grows, and they are declared before the
    // forwarders, so that they are destroyed after them.
    std::vector<std::unique_ptr<MemoryOutbox>> outboxes;
    std::vector<std::unique_ptr<CentralForwarder>> forwarders;
    for (const QString &site : sites) {
        outboxes.push_back(std::make_unique<MemoryOutbox>());
        CarRecord car = makeCar(1, QDate(2026, 5, 4), 90000);
        car.startText = site; // any text cell goes through unchanged as well
        outboxes.back()->enqueueCar(1, car);
        forwarders.push_back(std::make_unique<CentralForwarder>(outboxes.back().get(), kQuick));
        forwarders.back()->setSettings(siteSettings(name, site, site + QStringLiteral(" Linie")));
    }
    for (int i = 0; i < sites.size(); ++i) {
        QVERIFY(waitUntilDrained(*forwarders[i], *outboxes[i]));
    }
    TestConnection reader(reportSettings(name));
    const auto cars = fetchCentralCars(reader.db(), QDate(2026, 5, 4), QDate(2026, 5, 4));
    QVERIFY(cars);
    QStringList stored;
    for (const CarRecord &car : *cars) {
        // The lane and the start text were made from the site's name, so comparing the three
        // fields of one car shows that none was changed and that they still belong to the same
        // car. The names are collected and sorted further down, as the order of the fetched cars
        // does not matter here.
        QCOMPARE(car.lane, car.site + QStringLiteral(" Linie"));
        QCOMPARE(car.startText, car.site);
        stored.append(car.site);
    }
    QStringList expected = sites;
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, expected);
}

// The bytes the ingest reads: a served car's are what a centre of every version knows; a car
// left out goes as a removed one with its reason, which an older centre ignores.
void TestCentral::batchDocumentOfEveryKind()
{
    const QDate day(2026, 3, 2);
    std::vector<OutboxEntry> batch(3);
    batch[0].id = 1;
    batch[0].car = makeCar(1, day, 61500);
    // The car's id in the site's history is different from the id of its outbox entry. The
    // document has to carry 11, 12 and 13 as car_id, not the 1, 2 and 3 by which the entries are
    // acknowledged.
    batch[0].car.id = 11;
    batch[1].id = 2;
    batch[1].car = leftOutCar(2, day, CarState::PulledForward, 90000);
    batch[1].car.id = 12;
    batch[2].id = 3;
    batch[2].kind = OutboxEntry::Kind::Deleted;
    batch[2].car = removedCar(makeCar(3, day, 70000), RemovalReason::Other, QStringLiteral("\"<b>\""));
    batch[2].car.id = 13;
    // Each arg() fills the lowest marker that is left, wherever it occurs, so %2 becomes the car's
    // number and also the minutes and seconds of its times. The zero written in front of it makes
    // this right for numbers below 10 only. The halves come from makeCar: 61500 gives 30750 twice.
    const QString head = QStringLiteral(
        "{\"day\":\"2026-03-02\",\"car_id\":%1,\"protocol_id\":1,\"number\":%2,"
        "\"start_text\":\"12:0%2:0%2\",\"reach_text\":\"12:0%2:0%2\",\"leave_text\":\"12:0%2:0%2\","
        "\"ordered_at\":\"2026-03-02T12:0%2:0%2.000\",\"time1_ms\":%3,\"time2_ms\":%4,"
        "\"total_ms\":%5,\"target_ms\":150000,");
    // The texts are compared as a whole, so the order of the keys counts too. The second car was
    // queued as an ordinary car, yet goes out as removed with reason 2 because it was pulled
    // forward. The third has reason 3, and with it the removal's own reason and the note with its
    // quotes escaped.
    const QString expected = QLatin1Char('[')
        + head.arg(11).arg(1).arg(30750).arg(30750).arg(61500) + QStringLiteral("\"removed\":false},")
        + head.arg(12).arg(2).arg(45000).arg(45000).arg(90000)
        + QStringLiteral("\"removed\":true,\"left_out\":2},")
        + head.arg(13).arg(3).arg(35000).arg(35000).arg(70000)
        + QStringLiteral("\"removed\":true,\"left_out\":3,\"removal_reason\":4,"
                         "\"removal_note\":\"\\\"<b>\\\"\"}]");
    QCOMPARE(QString::fromUtf8(centralBatchDocument(batch)), expected);
}

void TestCentral::siteMayNotWriteImpossibleCars_data()
{
    QTest::addColumn<QString>("car");
    QTest::addColumn<QString>("code");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The fields of a row come after the usual ones, and jsonb keeps the last value of a key that
    // occurs twice. So ",\"total_ms\":-1" replaces the 5000 in front of it, and a row has to name
    // only what is different.
    const auto car = [&today](const QString &fields) {
        return QStringLiteral("{\"day\":\"%1\",\"car_id\":1,\"total_ms\":5000,\"target_ms\":150000%2}")
            .arg(today, fields);
    };
    QTest::newRow("today") << car(QString()) << QString();
    // Days that cannot be accepted are refused with 22008, PostgreSQL's code for a date out of
    // range, and other impossible values with 22023, its code for an invalid parameter value. An
    // empty code marks the rows that must be accepted.
    QTest::newRow("year 1") << car(QStringLiteral(",\"day\":\"0001-01-01\"")) << "22008";
    QTest::newRow("year 2999") << car(QStringLiteral(",\"day\":\"2999-07-01\"")) << "22008";
    QTest::newRow("infinity") << car(QStringLiteral(",\"day\":\"infinity\"")) << "22008";
    QTest::newRow("negative total") << car(QStringLiteral(",\"total_ms\":-99999999")) << "22023";
    // A day has 86400000 ms, so this is the smallest total that is too long.
    QTest::newRow("total over a day") << car(QStringLiteral(",\"total_ms\":86400001")) << "22023";
    QTest::newRow("negative first time") << car(QStringLiteral(",\"time1_ms\":-1")) << "22023";
    QTest::newRow("no target") << car(QStringLiteral(",\"target_ms\":null")) << "22023";
    QTest::newRow("no car id") << car(QStringLiteral(",\"car_id\":0")) << "22023";
    QTest::newRow("ordered days after its protocol's day")
        << car(QStringLiteral(",\"day\":\"%1\",\"ordered_at\":\"%2T12:00:00\"")
                   .arg(QDate::currentDate().addDays(-3).toString(Qt::ISODate), today))
        << QString();
    QTest::newRow("ordered a week before its day")
        << car(QStringLiteral(",\"ordered_at\":\"%1T12:00:00\"")
                   .arg(QDate::currentDate().addDays(-7).toString(Qt::ISODate)))
        << "22023";
}

void TestCentral::siteMayNotWriteImpossibleCars()
{
    QFETCH(QString, car);
    QFETCH(QString, code);
    const QString name = createDatabase();
    TestConnection admin(adminSettings(name));
    // createDatabase widened the accepted days for the tests with fixed days. Here the limits
    // themselves are tested, so the defaults come back, and the cars are dated from today.
    QVERIFY(admin.exec(QStringLiteral(
        "UPDATE lanetimer.accepted_days SET days_back = DEFAULT, days_ahead = DEFAULT")));
    const QString partitions = QStringLiteral(
        "SELECT count(*) FROM pg_inherits WHERE inhparent = 'lanetimer.cars'::regclass");
    TestConnection site(siteSettings(name, QStringLiteral("Tor")));
    QSqlQuery query(site.db());
    query.prepare(QStringLiteral("SELECT lanetimer.ingest_cars('Tor', 'Linie 1', ?::jsonb)"));
    // Goes straight to the database's function with the site's login, without the forwarder, so
    // the checks are shown to hold for whoever calls it and not just for what the program would
    // send.
    query.addBindValue(QStringLiteral("[%1]").arg(car));
    QCOMPARE(query.exec(), code.isEmpty());
    // After a query that succeeded the native code is empty, the same as the empty code of the
    // accepted rows, so one comparison serves both kinds.
    QCOMPARE(query.lastError().nativeErrorCode(), code);
    QCOMPARE(isRefusedCar(query.lastError()), !code.isEmpty());
    // A refused day makes no partition.
    QCOMPARE(admin.value(partitions).toInt(), code.isEmpty() ? 1 : 0);
}

// Cells the server cannot store and cars it refuses: each is stored in a form it takes or set
// aside with its reason, and every other car arrives.
void TestCentral::poisonedCarsNeverBlock()
{
    const QString name = createDatabase();
    TestConnection admin(adminSettings(name));
    QVERIFY(admin.exec(QStringLiteral(
        "UPDATE lanetimer.accepted_days SET days_back = DEFAULT, days_ahead = DEFAULT")));
    const QDate today = QDate::currentDate();
    MemoryOutbox outbox;
    // PostgreSQL text cannot hold a zero character, and half of a surrogate pair has no valid
    // UTF-8 form. The complete pair below is ordinary text outside the basic plane and has to
    // arrive unchanged, which shows that not every surrogate is replaced.
    const QString nul = QStringLiteral("12:00") + QChar(0) + QStringLiteral("01");
    const QString halfPair = QStringLiteral("12:00") + QChar(0xD800) + QStringLiteral("02");
    const QString pair = QStringLiteral("Linie ") + QString::fromUtf8("\xF0\x9F\x9A\x97");
    const QString huge(100000, QLatin1Char('x'));
    // Twelve cars: four with an unusual cell, two that the server refuses, number 8 for its day
    // and number 11 for its negative total, and ordinary ones around them. The ids expected at the
    // centre are therefore 1 to 12 without 8 and 11.
    for (int i = 1; i <= 12; ++i) {
        CarRecord car = makeCar(i, today, 60000 + i);
        switch (i) {
        case 3: car.startText = nul; break;
        case 4: car.reachText = halfPair; break;
        case 5: car.leaveText = huge; break;
        case 6: car.startText = pair; break;
        case 8: car.day = car.businessDay = QDate(2999, 7, 1); break;
        case 11: car.totalMs = -99999999; break;
        default: break;
        }
        outbox.enqueueCar(i, car);
    }
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Gift")));
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(),
        QStringLiteral("Zentrale: verbunden; 2 Fahrzeuge abgelehnt (unmögliche Werte)"), 30000);
    // The refused cars do not stay pending either. Left in the outbox they would be sent again
    // with each batch and hold up the cars behind them.
    QCOMPARE(outbox.pendingCount(), 0);
    QCOMPARE(admin.value(QStringLiteral("SELECT string_agg(car_id::text, ',' ORDER BY car_id) "
                                        "FROM lanetimer.cars"))
                 .toString(),
        QStringLiteral("1,2,3,4,5,6,7,9,10,12"));
    const auto text = [&admin](const char *column, int car) {
        return admin
            .value(QStringLiteral("SELECT %1 FROM lanetimer.cars WHERE car_id = %2")
                       .arg(QLatin1String(column))
                       .arg(car))
            .toString();
    };
    // A character that cannot be stored is replaced by U+FFFD, so the rest of the text keeps its
    // length and place. The text of 100000 characters is cut to 1000 with an ellipsis after them.
    QCOMPARE(text("start_text", 3), QStringLiteral("12:00\uFFFD01"));
    QCOMPARE(text("reach_text", 4), QStringLiteral("12:00\uFFFD02"));
    QCOMPARE(text("leave_text", 5), QString(1000, QLatin1Char('x')) + QChar(0x2026));
    QCOMPARE(text("start_text", 6), pair);
}

void TestCentral::withinTargetByWholeSeconds_data()
{
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<qint64>("targetMs");
    QTest::addColumn<bool>("within");
    // The served cars of the one table of cases the site's rule and its SQL are tested with.
    for (const FigureCase &c : FigureCases()) {
        // Cases that do not count have no share within the target, so they are left to
        // siteRuleHoldsAtTheCentre, which goes through the whole table.
        if (c.counts) {
            QTest::newRow(c.name) << c.totalMs << c.targetMs << c.within;
        }
    }
}

void TestCentral::withinTargetByWholeSeconds()
{
    QFETCH(qint64, totalMs);
    QFETCH(qint64, targetMs);
    QFETCH(bool, within);
    static QString name;
    // The database is made for the first row and kept for the others, since creating and migrating
    // one per case would take long. The rows therefore share their cars, and each one looks only
    // at its own lane in the report.
    if (name.isEmpty()) {
        name = createDatabase();
    }
    TestConnection reader(reportSettings(name));
    QSqlQuery query(reader.db());
    query.prepare(QStringLiteral("SELECT lanetimer.within_target(?, ?)"));
    query.addBindValue(totalMs);
    query.addBindValue(targetMs);
    QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
    QCOMPARE(query.value(0).toBool(), within);

    // The report counts by the same rule: one car on a lane of its own.
    static int lane = 0;
    // A new lane for each row also because each row has a new outbox: a lane belongs to the
    // installation that sent for it first, and another outbox would be turned away, as
    // oneInstallationPerLane shows.
    const QString laneName = QStringLiteral("Fall %1").arg(++lane);
    const QDate day(2026, 4, 20);
    MemoryOutbox outbox;
    outbox.enqueueCar(1, makeCar(1, day, totalMs, targetMs));
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Regel"), laneName));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    const auto report = loadChainReport(reader.db(), day, day);
    QVERIFY(report);
    const auto it = std::find_if(report->lanes.cbegin(), report->lanes.cend(),
        [&laneName](const LaneFigures &l) { return l.lane == laneName; });
    QVERIFY(it != report->lanes.cend());
    QCOMPARE(it->figures.withinTarget, within ? 1.0 : 0.0);
    // And its time counts by its whole seconds, as at the site.
    QCOMPARE(it->figures.meanMs, double(totalMs / 1000 * 1000));
    QCOMPARE(it->figures.p90Ms, totalMs / 1000 * 1000);

    // The month comes from the rollup, which counts by the same rule.
    const auto month = loadChainReport(reader.db(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    QVERIFY(month);
    const auto fromRollup = std::find_if(month->lanes.cbegin(), month->lanes.cend(),
        [&laneName](const LaneFigures &l) { return l.lane == laneName; });
    QVERIFY(fromRollup != month->lanes.cend());
    QCOMPARE(fromRollup->figures.withinTarget, within ? 1.0 : 0.0);
    QCOMPARE(fromRollup->figures.medianMs, double(totalMs / 1000 * 1000));
}

void TestCentral::siteRuleHoldsAtTheCentre_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < FigureCases().size(); ++i) {
        QTest::newRow(FigureCases()[i].name) << int(i);
    }
}

// What the site counts the centre counts, and what it leaves out the centre counts apart by the
// same reason: in a day's report (the cars), in its month's (the rollup), and in the cars handed
// to windows that look across sites. One car of the table of cases on a lane of its own.
void TestCentral::siteRuleHoldsAtTheCentre()
{
    QFETCH(int, index);
    const FigureCase &c = FigureCases()[size_t(index)];
    static QString name;
    if (name.isEmpty()) {
        name = createDatabase();
    }
    const QString laneName = QStringLiteral("Fall %1").arg(index);
    const QDate day(2026, 4, 21);
    CarRecord car = makeCar(1, day, c.totalMs, c.targetMs);
    car.state = c.state;
    MemoryOutbox outbox;
    // A removed case goes in as a removal with its reason, any other as an ordinary car, even when
    // its state leaves it out. In that second case it is up to the sending side to say why the car
    // does not count.
    if (c.deleted) {
        outbox.enqueueRemoval(1, removedCar(car, c.removal, QStringLiteral("Grund")));
    } else {
        outbox.enqueueCar(1, car);
    }
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Regel"), laneName));
    QVERIFY(waitUntilDrained(forwarder, outbox));

    TestConnection reader(reportSettings(name));
    // Two rounds with the same expectations: first the day alone, which is read from the cars,
    // then the whole of April, which is read from the rollup. Both have to count the car alike.
    for (const QDate &from : { day, QDate(2026, 4, 1) }) {
        const auto report = loadChainReport(reader.db(), from, from == day ? day : QDate(2026, 4, 30));
        QVERIFY(report);
        const auto it = std::find_if(report->lanes.cbegin(), report->lanes.cend(),
            [&laneName](const LaneFigures &l) { return l.lane == laneName; });
        // A lane that is missing from the report counts as 0, because a car that neither counts
        // nor is left out gives its lane no row at all. When a left-out car is expected, the
        // comparison of the totals fails first if the lane is missing, and the test ends there
        // before the iterator is used below.
        QCOMPARE(it != report->lanes.cend() ? it->figures.count : 0, c.counts ? 1 : 0);
        QCOMPARE(it != report->lanes.cend() ? it->leftOut.total() : 0, c.leftOut >= 0 ? 1 : 0);
        if (c.leftOut >= 0) {
            QCOMPARE(it->leftOut.of(FigureRules::LeftOutReason(c.leftOut)), 1);
        }
    }
    const auto cars = fetchCentralCars(reader.db(), day, day);
    QVERIFY(cars);
    const auto fetched = std::find_if(cars->cbegin(), cars->cend(),
        [&laneName](const CarRecord &r) { return r.lane == laneName; });
    // The cars handed out include the left-out ones with their reason, so that a window can count
    // them apart. The rule is then applied to the fetched car itself, which proves that state,
    // removal and reason survived the way through the database. A reason of -1 stands for none, as
    // in the table of cases.
    QCOMPARE(fetched != cars->cend(), c.counts || c.leftOut >= 0);
    if (fetched != cars->cend()) {
        QCOMPARE(FigureRules::CountsInFigures(*fetched), c.counts);
        const auto reason = FigureRules::LeftOutReasonOf(*fetched);
        QCOMPARE(reason ? int(*reason) : -1, c.leftOut);
        QCOMPARE(fetched->removalReason, c.removal);
    }
}

void TestCentral::removalHidesTheCar()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    const QDate day(2026, 6, 1);
    outbox.enqueueCar(1, makeCar(1, day, 60000));
    outbox.enqueueCar(2, makeCar(2, day, 70000));
    // Removed in the same batch as it was sent, and one removed in a later batch.
    outbox.enqueueRemoval(1, makeCar(1, day, 60000));
    // The forwarder is made after car 1 was queued and removed again, so both entries are waiting
    // when it first reads the outbox, and the removal has to win within one batch. Car 2 arrives
    // alive first and is removed by a later batch.
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Süd")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    outbox.enqueueCar(3, makeCar(3, day, 80000));
    outbox.enqueueRemoval(2, makeCar(2, day, 70000));
    forwarder.wake();
    QVERIFY(waitUntilDrained(forwarder, outbox));

    TestConnection reader(reportSettings(name));
    const auto cars = fetchCentralCars(reader.db(), day, day);
    QVERIFY(cars);
    // Car 1 and car 2 are hidden, and only the third with its 80 seconds is left for a reader. The
    // rows of the hidden two still add up to 60000 + 70000 ms at the centre.
    QCOMPARE(cars->size(), 1);
    QCOMPARE(cars->first().totalMs, 80000);
    // The removal keeps the car's measured values at the centre.
    TestConnection admin(adminSettings(name));
    QCOMPARE(admin.value(QStringLiteral("SELECT sum(total_ms) FROM lanetimer.cars WHERE removed"))
                 .toLongLong(),
        130000);
}

namespace {

// Loses the first acknowledgement, as when the site goes down right after the server commits.
class ForgetfulOutbox final : public Outbox
{
public:
    MemoryOutbox inner;
    int lost = 0;

    std::vector<OutboxEntry> pending(int limit) override { return inner.pending(limit); }
    bool acknowledge(const std::vector<qint64> &ids) override
    {
        // The first call answers false without passing the ids on, so the entries stay pending
        // although the server has stored them, and the forwarder has to send the same batch once
        // more. Calls after that go through. The test fills the inner outbox directly.
        if (lost++ == 0) {
            return false;
        }
        return inner.acknowledge(ids);
    }
    int pendingCount() override { return inner.pendingCount(); }
    QString installation() override { return inner.installation(); }
};

} // namespace

void TestCentral::resentBatchChangesNothing()
{
    const QString name = createDatabase();
    ForgetfulOutbox outbox;
    Expected expected;
    for (int i = 1; i <= 250; ++i) {
        outbox.inner.enqueueCar(i, makeCar(i, QDate(2026, 7, 1), 1000 * i));
        expected.add(QStringLiteral("West"), QStringLiteral("Linie 1"), i, 1000 * i);
    }
    CentralForwarder forwarder(&outbox, kQuick);
    // Both spies are set up before the settings start the sending. Connected later, they could
    // miss the first text or the first batch and the counts below would not hold.
    QSignalSpy committed(&forwarder, &CentralForwarder::batchCommitted);
    QSignalSpy texts(&forwarder, &CentralForwarder::statusChanged);
    forwarder.setSettings(siteSettings(name, QStringLiteral("West")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    // 250 cars in batches of 100, the first one sent twice.
    QCOMPARE(committed.size(), 4);
    // Connected, the cars are on their way; the lost acknowledgement is said next.
    QVERIFY(texts.size() >= 2);
    QCOMPARE(texts.at(0).first().toString(), QStringLiteral("Zentrale: 250 Fahrzeuge warten"));
    QCOMPARE(texts.at(1).first().toString(),
        QStringLiteral(
            "Zentrale: Fehler: lokale Historie nicht beschreibbar, 250 Fahrzeuge warten"));
    TestConnection admin(adminSettings(name));
    // Sending twice must leave one row per car: a duplicate would change the count, and a changed
    // value the checksum.
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
}

void TestCentral::idleSenderGivesItsConnectionBack()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    outbox.enqueueCar(1, makeCar(1, QDate(2026, 7, 2), 1000));
    ForwardingTiming timing = kQuick;
    // The only timing that differs from the other tests: the connection is given up after 100 ms
    // without work, so that the test does not have to wait for it.
    timing.idleDisconnectMs = 100;
    CentralForwarder forwarder(&outbox, timing);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Ruhe")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    TestConnection admin(adminSettings(name));
    // Counts the site login's sessions in this database. The login is shared by the whole server,
    // so without the database's name a session from elsewhere could be counted too; the
    // administrator's own connection has another user.
    const QString sessions = QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE usename = 'site_user' AND datname = '%1'")
                                 .arg(name);
    QTRY_COMPARE_WITH_TIMEOUT(admin.value(sessions).toInt(), 0, 30000);
    // Giving the connection back is no problem, so the text must not change to unreachable.
    QCOMPARE(forwarder.statusText(), QStringLiteral("Zentrale: verbunden"));

    // The next car opens a connection again.
    outbox.enqueueCar(2, makeCar(2, QDate(2026, 7, 2), 2000));
    forwarder.wake();
    QTRY_COMPARE_WITH_TIMEOUT(
        admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), 2, 30000);
    QCOMPARE(outbox.pendingCount(), 0);
}

void TestCentral::historyOutboxDrains()
{
    const QString name = createDatabase();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    // The site's history: three finished cars, one of them deleted again, one still in the lane.
    SqliteCarHistory history(file);
    QVERIFY2(history.open(), qPrintable(describe(history.error())));
    const QDate day(2026, 3, 14);
    const auto protocol = history.currentProtocol(day);
    QVERIFY(protocol);
    HistoryChange change;
    for (int i = 1; i <= 4; ++i) {
        CarRecord car = makeCar(i, day, i == 4 ? CarRecord::kNotMeasured : 30000 * i);
        car.protocolId = protocol->id;
        // The second value says whether the car is finished. The fourth is still in the lane and
        // stays out of the outbox, which therefore holds four entries: three finished cars and the
        // deletion of the second.
        change.writes.push_back({ car, i != 4 });
    }
    const auto result = history.apply(change);
    QVERIFY2(result, qPrintable(describe(history.error())));
    HistoryChange erase;
    erase.erasedIds.push_back(result->insertedIds[1]);
    QVERIFY(history.apply(erase));
    QCOMPARE(history.pendingOutbox(100).size(), size_t(4));

    // The outbox gets a way to open the history, not the open history itself. It is read on the
    // sender's thread, and a Qt database connection may be used only in the thread that created
    // it.
    HistoryOutbox outbox([file] { return std::make_unique<SqliteCarHistory>(file); });
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Bahnhof")));
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(), QStringLiteral("Zentrale: verbunden"), 30000);
    // The sender is stopped before the history is looked at from here, so that nothing is still
    // being written to the file while the test reads it.
    forwarder.stop();
    QCOMPARE(history.pendingOutbox(100).size(), size_t(0));

    Expected expected;
    // The first and third car, with 30000 * 1 and 30000 * 3 ms under the ids the history gave
    // them. The second is not among the live rows but is still at the centre, marked as removed.
    expected.add(
        QStringLiteral("Bahnhof"), QStringLiteral("Linie 1"), result->insertedIds[0], 30000);
    expected.add(
        QStringLiteral("Bahnhof"), QStringLiteral("Linie 1"), result->insertedIds[2], 90000);
    TestConnection admin(adminSettings(name));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
    QCOMPARE(
        admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars WHERE removed")).toInt(),
        1);
}

void TestCentral::outboxFillsOnlyWithCentral()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    SqliteCarHistory history(file);
    QVERIFY2(history.open(), qPrintable(describe(history.error())));
    QVERIFY(history.setForwarding(false));
    const QDate day(2026, 3, 15);
    // Three ids for two finished cars and one in the lane. Neither they nor the deletion that
    // follows may leave an entry, since without a centre the outbox would grow and never be
    // emptied.
    const auto before = storeCars(history, day, 2);
    QCOMPARE(before.size(), size_t(3));
    HistoryChange erase;
    erase.erasedIds.push_back(before[0]);
    QVERIFY(history.apply(erase));
    QCOMPARE(history.outboxCount(100), 0);
    // The switch is the store's: another connection to it obeys as well.
    SqliteCarHistory other(file);
    QVERIFY(other.open());
    QVERIFY(other.setForwarding(true));
    storeCars(history, day, 1);
    QCOMPARE(history.outboxCount(100), 1);
    QCOMPARE(history.pendingOutbox(100).size(), size_t(1));
    // The past: the one car kept from before (the other was deleted), and the one now sent.
    QCOMPARE(history.pastCarCount(), 1);
}

void TestCentral::pastIsOfferedOnce_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("atCentre");
    // Five past cars, moved into the outbox two at a time; one car after the set-up.
    QTest::newRow("send the past") << true << 6;
    QTest::newRow("keep the past") << false << 1;
}

void TestCentral::pastIsOfferedOnce()
{
    QFETCH(bool, answer);
    QFETCH(int, atCentre);
    const QString name = createDatabase();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    SqliteCarHistory history(file);
    QVERIFY2(history.open(), qPrintable(describe(history.error())));
    QVERIFY(history.setForwarding(false));
    const QDate day(2026, 3, 16);
    QCOMPARE(storeCars(history, day, 5).size(), size_t(6));

    // Set up now: asked once, with the count of cars kept from before.
    QVERIFY(history.setForwarding(true));
    FixedAnswer question(answer);
    // The answer is true only the first time, when the question was really put. Saying yes does
    // not yet fill the outbox, as the check of the pending entries shows: the past is moved there
    // later, in parts, while the forwarder runs.
    QVERIFY(offerPast(history, question));
    QCOMPARE(question.asked, QList<int>({ 5 }));
    QVERIFY(!offerPast(history, question));
    QCOMPARE(question.asked.size(), 1);
    QCOMPARE(history.pendingOutbox(100).size(), size_t(0));
    storeCars(history, day.addDays(1), 1);

    HistoryOutbox outbox([file] { return std::make_unique<SqliteCarHistory>(file); });
    ForwardingTiming timing = kQuick;
    // Five cars from before are moved in parts of two, so it takes three rounds, the last with a
    // single car. The test would miss cars if the moving ended after a first part or at one that
    // is not full.
    timing.pastPart = 2;
    CentralForwarder forwarder(&outbox, timing);
    QSignalSpy texts(&forwarder, &CentralForwarder::statusChanged);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Vorher")));
    // The outbox is read on the sender's thread only: wait for what it says.
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(), QStringLiteral("Zentrale: verbunden"), 30000);
    forwarder.stop();
    QCOMPARE(history.outboxCount(100), 0);
    // The count said at the start held the whole past.
    QCOMPARE(texts.first().first().toString(),
        centralStatusText({ CentralProblem::None, atCentre, 0, QString() }));
    TestConnection admin(adminSettings(name));
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), atCentre);
    // Asked once for good: a history opened again does not ask either.
    SqliteCarHistory again(file);
    QVERIFY(again.open());
    QVERIFY(!offerPast(again, question));
}

void TestCentral::serverStopsMidBatch()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    Expected expected;
    for (int i = 1; i <= 500; ++i) {
        // The day runs from 1 to 28, which exists in every month, so the 500 cars spread over
        // August within one partition.
        outbox.enqueueCar(i, makeCar(i, QDate(2026, 8, 1 + i % 28), 500 * i));
        expected.add(QStringLiteral("Ost"), QStringLiteral("Linie 1"), i, 500 * i);
    }
    CentralForwarder forwarder(&outbox, kQuick);
    {
        // Hold the first batch inside the server: the table is locked until the server stops.
        TestConnection blocker(adminSettings(name));
        // The lock lasts as long as the transaction stays open, so the forwarder's batch waits
        // inside the server at a point the test can rely on. Without it the batch would be stored
        // too fast to be interrupted.
        QVERIFY(blocker.exec(QStringLiteral("BEGIN")));
        QVERIFY(blocker.exec(QStringLiteral("LOCK TABLE lanetimer.cars IN ACCESS EXCLUSIVE MODE")));
        forwarder.setSettings(siteSettings(name, QStringLiteral("Ost")));
        // A connection of its own, outside the blocking transaction, so that each query sees the
        // sessions as they are at that moment. Once the site's session waits for a lock, the batch
        // has reached the server.
        TestConnection watcher(adminSettings(name));
        QTRY_COMPARE_WITH_TIMEOUT(
            watcher
                .value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = "
                                      "'site_user' AND wait_event_type = 'Lock'"))
                .toInt(),
            1, 30000);

        // The live display goes on meanwhile: this thread's timers keep firing.
        int ticks = 0;
        QTimer display;
        // A timer of 1 ms on this thread has to fire at least five times while the batch hangs in
        // the server. If sending ran on this thread, the wait would hold the timer up too.
        connect(&display, &QTimer::timeout, [&ticks] { ++ticks; });
        display.start(1);
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(outbox.pendingCount(), 500);

        QVERIFY2(m_server->stop(true), qPrintable(m_server->errorText()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(),
        QStringLiteral("Zentrale: Server nicht erreichbar, 500 Fahrzeuge warten"), 30000);
    // The batch was never committed, so not one of the 500 entries may be gone. After the restart
    // they are sent from the start, and the checksum shows that none is missing and none is there
    // twice.
    QCOMPARE(outbox.pendingCount(), 500);
    QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    TestConnection admin(adminSettings(name));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
}

void TestCentral::unreachableThenBack()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    Expected expected;
    // Fetched while the server still runs, because siteSettings enters the site in the database.
    // The forwarder is then started against a server that is already down.
    const CentralSettings settings = siteSettings(name, QStringLiteral("Mitte"));
    QVERIFY(m_server->stop());
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(settings);
    // A site offline for days keeps collecting.
    for (int i = 1; i <= 37; ++i) {
        outbox.enqueueCar(i, makeCar(i, QDate(2026, 9, 1).addDays(i % 3), 1000 + i));
        expected.add(QStringLiteral("Mitte"), QStringLiteral("Linie 1"), i, 1000 + i);
    }
    forwarder.wake();
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(),
        QStringLiteral("Zentrale: Server nicht erreichbar, 37 Fahrzeuge warten"), 30000);
    QCOMPARE(forwarder.status().problem, CentralProblem::Unreachable);
    QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    TestConnection admin(adminSettings(name));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
}

void TestCentral::passwordRefused()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    outbox.enqueueCar(1, makeCar(1, QDate(2026, 10, 1), 1000));
    outbox.enqueueCar(2, makeCar(2, QDate(2026, 10, 1), 2000));
    CentralSettings wrong = siteSettings(name, QStringLiteral("Hafen"));
    wrong.password = QStringLiteral("falsch");
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(wrong);
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(),
        QStringLiteral("Zentrale: Passwort abgelehnt, 2 Fahrzeuge warten"), 30000);
    QCOMPARE(outbox.pendingCount(), 2);

    // New settings alone have to bring the forwarder out of the refusal: there is no wake() here
    // and no new forwarder. Both cars were kept while the password was wrong.
    forwarder.setSettings(siteSettings(name, QStringLiteral("Hafen")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    TestConnection admin(adminSettings(name));
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), 2);
}

void TestCentral::loginSendsForItsOwnSitesOnly()
{
    const QString name = createDatabase();
    MemoryOutbox outbox;
    Expected expected;
    for (int i = 1; i <= 3; ++i) {
        outbox.enqueueCar(i, makeCar(i, QDate(2026, 11, 3), 5000 * i));
        expected.add(QStringLiteral("Fremd"), QStringLiteral("Linie 1"), i, 5000 * i);
    }
    CentralSettings settings = siteSettings(name, QStringLiteral("Eigen"));
    // siteSettings has allowed the login to send for "Eigen". Changing the site afterwards leaves
    // "Fremd" without that permission, while user and password stay right, so the refusal can come
    // from nothing but the site.
    settings.site = QStringLiteral("Fremd");
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(settings);
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(),
        QStringLiteral("Zentrale: Zugriff verweigert, 3 Fahrzeuge warten"), 30000);
    QCOMPARE(outbox.pendingCount(), 3);
    TestConnection admin(adminSettings(name));
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), 0);

    allowSite(name, QStringLiteral("Fremd"));
    // Nobody tells the forwarder that the site was entered for its login. It has to find out by
    // trying again on its own.
    QVERIFY(waitUntilDrained(forwarder, outbox));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
}

void TestCentral::olderSchema()
{
    const QString name = createDatabase(1);
    MemoryOutbox outbox;
    Expected expected;
    for (int i = 1; i <= 5; ++i) {
        outbox.enqueueCar(i, makeCar(i, QDate(2026, 11, 2), 4000 * i));
        expected.add(QStringLiteral("Altstadt"), QStringLiteral("Linie 1"), i, 4000 * i);
    }
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Altstadt")));
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.statusText(),
        QStringLiteral(
            "Zentrale: Datenbankschema zu alt (Version 1, benötigt 2), 5 Fahrzeuge warten"),
        30000);
    QCOMPARE(outbox.pendingCount(), 5);

    TestConnection admin(adminSettings(name));
    QVERIFY(CentralSchema::migrate(admin.db()));
    // When the settings were made the old schema had no table of logins, so nothing was entered.
    // The migration creates the table, and without this second call the cars would then be refused
    // for missing rights.
    allowSite(name, QStringLiteral("Altstadt"));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
}

void TestCentral::threeSitesAtOnce()
{
    const QString name = createDatabase();
    const QStringList sites { QStringLiteral("Alpha"), QStringLiteral("Beta"),
        QStringLiteral("Gamma") };
    std::vector<std::unique_ptr<MemoryOutbox>> outboxes;
    std::vector<std::unique_ptr<CentralForwarder>> forwarders;
    Expected expected;
    for (const QString &site : sites) {
        outboxes.push_back(std::make_unique<MemoryOutbox>());
        forwarders.push_back(std::make_unique<CentralForwarder>(outboxes.back().get(), kQuick));
        // The forwarders start with empty outboxes, so that cars are added while they are sending.
        // Three of them write into the same two partitions at once.
        forwarders.back()->setSettings(siteSettings(name, site));
    }
    // The sites serve cars while they send, over a month's end (a partition each side), and
    // each removes some of its cars again.
    for (int i = 1; i <= 1500; ++i) {
        for (int s = 0; s < sites.size(); ++s) {
            const CarRecord car
                = makeCar(i, QDate(2026, 12, 31).addDays(i % 2), 1000 + i * (s + 1));
            outboxes[s]->enqueueCar(i, car);
            // Every hundredth car is removed right after it was added, 15 for each site. They are
            // missing from the expected lines but not from the table: the last check finds all 3 *
            // 1500 rows, removed ones included.
            if (i % 100 == 0) {
                outboxes[s]->enqueueRemoval(i, car);
            } else {
                expected.add(sites[s], QStringLiteral("Linie 1"), i, car.totalMs);
            }
        }
        // Now and then the senders are woken and the event loop gets a moment, so that the cars go
        // out in several batches at points that differ from run to run.
        if (i % 250 == 0) {
            for (auto &forwarder : forwarders) {
                forwarder->wake();
            }
            QTest::qWait(1);
        }
    }
    for (int s = 0; s < sites.size(); ++s) {
        QVERIFY(waitUntilDrained(*forwarders[s], *outboxes[s]));
    }
    TestConnection admin(adminSettings(name));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), 4500);
}

// Two programs set to the same site and lane: the first holds the lane, the second is refused
// and says so, the centre notes it, and no car of the first is overwritten.
void TestCentral::oneInstallationPerLane()
{
    const QString name = createDatabase();
    const QDate day(2026, 6, 10);
    MemoryOutbox first;
    for (int i = 1; i <= 3; ++i) {
        first.enqueueCar(i, makeCar(i, day, 10000 * i));
    }
    CentralForwarder f1(&first, kQuick);
    f1.setSettings(siteSettings(name, QStringLiteral("Doppel")));
    QVERIFY(waitUntilDrained(f1, first));

    MemoryOutbox second;
    // Car 1 exists at the centre with 10000 ms. If the second program were let in, its 99000 would
    // overwrite that value, since site, lane, day and id are the same. The check further down
    // therefore compares the totals and not just the number of cars.
    second.enqueueCar(1, makeCar(1, day, 99000));
    second.enqueueCar(4, makeCar(4, day, 40000));
    CentralForwarder f2(&second, kQuick);
    f2.setSettings(siteSettings(name, QStringLiteral("Doppel")));
    QTRY_COMPARE_WITH_TIMEOUT(f2.statusText(),
        QStringLiteral("Zentrale: Linie gehört einer anderen Installation, 2 Fahrzeuge warten"),
        30000);
    QCOMPARE(second.pendingCount(), 2);
    TestConnection admin(adminSettings(name));
    QCOMPARE(admin.value(QStringLiteral("SELECT string_agg(car_id || '=' || total_ms, ',' ORDER "
                                        "BY car_id) FROM lanetimer.cars"))
                 .toString(),
        QStringLiteral("1=10000,2=20000,3=30000"));
    // The conflict is kept with the installation that was refused, not the one that holds the
    // lane, so that the centre can tell which program is set up wrongly.
    QCOMPARE(admin.value(QStringLiteral("SELECT installation::text || ' ' || site || ' ' || lane "
                                        "FROM lanetimer.lane_conflicts"))
                 .toString(),
        second.installation() + QStringLiteral(" Doppel Linie 1"));
    f2.stop();

    // The first installation started again is the same one and goes on.
    MemoryOutbox again;
    // A new outbox would be an installation of its own and be refused like the second. Taking over
    // the first one's id stands for the same program after a restart.
    again.setInstallation(first.installation());
    again.enqueueCar(4, makeCar(4, day, 40000));
    CentralForwarder f3(&again, kQuick);
    f3.setSettings(siteSettings(name, QStringLiteral("Doppel")));
    QVERIFY(waitUntilDrained(f3, again));
    QCOMPARE(admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), 4);

    // A program from before installations were named may not send for a lane held by one.
    TestConnection site(siteSettings(name, QStringLiteral("Doppel")));
    QSqlQuery query(site.db());
    // The call without an installation's id, as older programs make it. It works for a lane that
    // nobody holds, as the tests of the rights use it, but not for this one.
    QVERIFY(!query.exec(QStringLiteral(
        "SELECT lanetimer.ingest_cars('Doppel', 'Linie 1', '[{\"day\":\"2026-06-10\",\"car_id\":"
        "1,\"total_ms\":1,\"target_ms\":1}]')")));
    QCOMPARE(classifyCentralError(query.lastError()), CentralProblem::AccessDenied);
}

// A site renamed in the settings: what was sent stays where it is, and a correction that was
// waiting at the rename reaches the car there.
void TestCentral::renamedLaneKeepsItsCars()
{
    const QString name = createDatabase();
    const QDate day(2026, 6, 11);
    MemoryOutbox outbox;
    outbox.enqueueCar(1, makeCar(1, day, 10000));
    outbox.enqueueCar(2, makeCar(2, day, 20000));
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Alt")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    // Stopped before the corrections are queued, so that they are surely still waiting when the
    // name changes. A running sender could deliver them under the old name, and the test would
    // prove nothing.
    forwarder.stop();

    outbox.enqueueRemoval(1, makeCar(1, day, 10000));
    outbox.enqueueCar(2, makeCar(2, day, 22000));
    outbox.enqueueCar(3, makeCar(3, day, 30000));
    forwarder.setSettings(
        siteSettings(name, QStringLiteral("Neu \"Süd\""), QStringLiteral("Linie 2")));
    QVERIFY(waitUntilDrained(forwarder, outbox));

    TestConnection admin(adminSettings(name));
    // Cars 1 and 2 keep the name they were first sent with, one now removed and the other
    // corrected to 22000. Only car 3, never sent before, gets the new name. Written under the new
    // name, the corrections would leave the old rows wrong and add two more.
    QCOMPARE(admin.value(QStringLiteral(
                             "SELECT string_agg(concat_ws('/', site, lane, car_id, total_ms, "
                             "removed), ',' ORDER BY car_id) FROM lanetimer.cars"))
                 .toString(),
        QStringLiteral("Alt/Linie 1/1/10000/t,Alt/Linie 1/2/22000/f,"
                       "Neu \"Süd\"/Linie 2/3/30000/f"));
    QCOMPARE(admin.value(QStringLiteral("SELECT count(DISTINCT installation) || ' ' || count(*) "
                                        "FROM lanetimer.lanes"))
                 .toString(),
        QStringLiteral("1 2"));
    // The report sees the live cars under the names they were sent with.
    TestConnection reader(reportSettings(name));
    const auto report = loadChainReport(reader.db(), day, day);
    QVERIFY(report);
    QCOMPARE(report->ranking.size(), 2);
}

QString TestCentral::createGeneratedChain()
{
    const QString name = createDatabase();
    if (name.isEmpty()) {
        return name;
    }
    // Days across a year's end and month ends, every hour of a day, seconds that repeat, targets
    // that differ, cars still in the lane; then some removed and some changed.
    const QDate days[]
        = { QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 31), QDate(2026, 2, 1),
              QDate(2026, 2, 28), QDate(2026, 3, 15), QDate(2026, 12, 31), QDate(2027, 1, 2) };
    const QStringList sites { QStringLiteral("Nord"), QStringLiteral("Süd") };
    std::vector<std::unique_ptr<MemoryOutbox>> outboxes;
    std::vector<std::unique_ptr<CentralForwarder>> forwarders;
    // A fixed start value gives the same numbers in each run, so a failure can be repeated. The
    // generator relies on quint32 wrapping around, which is defined for unsigned numbers. The
    // shift drops the lowest eight bits, since the low bits of such a generator repeat after a
    // short while.
    quint32 seed = 20261217;
    const auto next = [&seed](quint32 range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int lane = 0; lane < 3; ++lane) {
        auto outbox = std::make_unique<MemoryOutbox>();
        qint64 id = 0;
        for (const QDate &day : days) {
            for (int i = 0; i < 40; ++i) {
                // The last of each day's 40 cars is still in the lane. The others take 30000 to
                // 89999 ms against targets of 60, 60.5 or 61 seconds, so many lie close to the
                // target, where counting in milliseconds and in whole seconds would differ.
                const qint64 total = i == 39 ? CarRecord::kNotMeasured
                                             : 30000 + qint64(next(60)) * 1000 + next(1000);
                CarRecord car
                    = makeCar(int(++id), day, total, 60000 + 500 * next(3), int(next(24)));
                // The kind follows from the id, and the first test that fits wins: 143, divisible
                // by 11 and 13, is implausible. The car is queued in this state before the next
                // steps remove or change it, so left-out cars are removed and changed as well.
                if (id % 11 == 0) {
                    car.state = CarState::Implausible;
                } else if (id % 13 == 0) {
                    car.state = CarState::DrivenOff;
                    car.totalMs = CarRecord::kNotMeasured;
                } else if (id % 17 == 0) {
                    car.state = CarState::PulledForward;
                }
                outbox->enqueueCar(id, car);
                // Of the cars divisible by 7 the even ones are removed with a reason, such as 14,
                // and the odd ones without, such as 7. A car like 35 is removed and not also
                // corrected, because the second branch is an else.
                if (id % 7 == 0) {
                    // Every other removal with a reason.
                    outbox->enqueueRemoval(
                        id, id % 2 == 0 ? removedCar(car, RemovalReason::Mismeasured) : car);
                } else if (id % 5 == 0 && total != CarRecord::kNotMeasured) {
                    // Adding 61 seconds moves the car to another cell of the rollup, and the new
                    // target can change whether it is within. The highest value is 89999 + 61000 =
                    // 150999 ms, which still meets 150000 when whole seconds are compared.
                    car.totalMs = total + 61000;
                    car.targetMs = 150000;
                    outbox->enqueueCar(id, car);
                }
            }
        }
        forwarders.push_back(std::make_unique<CentralForwarder>(outbox.get(), kQuick));
        // Lanes 0, 1 and 2 become Nord with "Linie 1" and "Linie 2", and Süd with "Linie 1". The
        // report thus has a site that sums up two lanes and a lane name that occurs at both sites.
        forwarders.back()->setSettings(
            siteSettings(name, sites[lane / 2], QStringLiteral("Linie %1").arg(lane % 2 + 1)));
        // Moving the unique_ptr leaves the outbox itself where it is, so the pointer that the
        // forwarder was given stays valid.
        outboxes.push_back(std::move(outbox));
    }
    for (size_t i = 0; i < outboxes.size(); ++i) {
        if (!waitUntilDrained(*forwarders[i], *outboxes[i])) {
            return QString();
        }
    }
    return name;
}

// The rollup is the sum of the live cars after every way a car can change at the centre.
void TestCentral::rollupFollowsEveryChange()
{
    const QString name = createDatabase();
    const QDate day(2026, 5, 31);
    MemoryOutbox outbox;
    for (int i = 1; i <= 6; ++i) {
        // Cars 1 to 3 fall on the last day of May and 4 to 6 on the first of June; odd ones take
        // 61 seconds, even ones 60. That gives two cells in each month, and since the year's two
        // cells take up both months, six in all.
        outbox.enqueueCar(i, makeCar(i, i <= 3 ? day : day.addDays(1), 60000 + 1000 * (i % 2)));
    }
    // Left out: too quick, driven off, pulled forward; and a served car to be removed.
    const CarRecord quick = leftOutCar(8, day, CarState::Implausible);
    const CarRecord drivenOff = leftOutCar(9, day.addDays(1), CarState::DrivenOff,
        CarRecord::kNotMeasured);
    outbox.enqueueCar(8, quick);
    outbox.enqueueCar(9, drivenOff);
    outbox.enqueueCar(10, leftOutCar(10, day, CarState::PulledForward, 90000, 13));
    outbox.enqueueCar(11, makeCar(11, day, 61000));
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Ost")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    TestConnection admin(adminSettings(name));
    int cells = 0;
    QCOMPARE(rollupMismatches(admin, &cells), 0);
    // Two seconds in each of two months, and the same two in their year: the left-out cars are
    // in none of them.
    QCOMPARE(cells, 6);
    const QString leftOutByReason = QStringLiteral(
        "SELECT string_agg(reason || ':' || cars, ',' ORDER BY reason) FROM (SELECT reason, "
        "sum(cars) AS cars FROM lanetimer.left_out_rollup WHERE months = 12 GROUP BY reason "
        "HAVING sum(cars) <> 0) r");
    QCOMPARE(admin.value(leftOutByReason).toString(), QStringLiteral("0:1,1:1,2:1"));

    // Sent again, removed, changed (a new second and no longer within), a left-out car and a
    // served one removed with a reason, in one batch.
    outbox.enqueueCar(1, makeCar(1, day, 60000));
    // Without a reason the removal takes the car out of the served ones but adds nothing to those
    // left out. Cars 8 and 11 are removed with a reason and count as reason 3; car 8 leaves reason
    // 0 for it.
    outbox.enqueueRemoval(2, makeCar(2, day, 61000));
    outbox.enqueueCar(3, makeCar(3, day, 200000));
    outbox.enqueueRemoval(8, removedCar(quick, RemovalReason::TestVehicle));
    outbox.enqueueRemoval(11, removedCar(makeCar(11, day, 61000), RemovalReason::Duplicate));
    forwarder.wake();
    QVERIFY(waitUntilDrained(forwarder, outbox));
    QCOMPARE(rollupMismatches(admin), 0);
    // Cars 1, 3, 4, 5 and 6 are left. Car 3 now takes 200 seconds against a target of 150, so four
    // of the five are within.
    QCOMPARE(admin
                 .value(QStringLiteral("SELECT sum(cars) || '/' || sum(within) FROM "
                                       "lanetimer.rollup WHERE months = 1"))
                 .toString(),
        QStringLiteral("5/4"));
    QCOMPARE(admin.value(leftOutByReason).toString(), QStringLiteral("1:1,2:1,3:2"));

    // A removed car sent again as it was does not come back; one that is changed after a
    // removal counts again, and one brought back at its site counts again too.
    outbox.enqueueRemoval(2, makeCar(2, day, 61000));
    // Changes a car to a second that no other car has, so its old cell has to go down and a new
    // one appear. Car 11 was removed as a duplicate and comes back as served: reason 3 falls from
    // two cars to one.
    outbox.enqueueCar(4, makeCar(4, day.addDays(1), 1000));
    outbox.enqueueCar(11, makeCar(11, day, 61000));
    forwarder.wake();
    QVERIFY(waitUntilDrained(forwarder, outbox));
    QCOMPARE(rollupMismatches(admin), 0);
    QCOMPARE(admin.value(leftOutByReason).toString(), QStringLiteral("1:1,2:1,3:1"));

    // Corrections to cars sent under the lane's earlier name reach them there.
    forwarder.stop();
    outbox.enqueueRemoval(5, makeCar(5, day.addDays(1), 61000));
    outbox.enqueueRemoval(9, removedCar(drivenOff, RemovalReason::Other, QStringLiteral("Bus")));
    outbox.enqueueCar(6, makeCar(6, day.addDays(1), 90000));
    outbox.enqueueCar(7, makeCar(7, day.addDays(1), 95000));
    forwarder.setSettings(siteSettings(name, QStringLiteral("Ost"), QStringLiteral("Linie 9")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    // Only car 7 is new and goes to "Linie 9". The corrections to 5, 6 and 9 change rows under the
    // old lane, and their rollup rows have to change there too, which the comparison after this
    // checks.
    QCOMPARE(admin
                 .value(QStringLiteral("SELECT count(*) FROM lanetimer.cars WHERE lane = "
                                       "'Linie 9'"))
                 .toInt(),
        1);
    QCOMPARE(rollupMismatches(admin), 0);
    QCOMPARE(admin.value(leftOutByReason).toString(), QStringLiteral("2:1,3:2"));

    // The administrator's own changes: cars deleted, a day's cars marked removed.
    QVERIFY(admin.exec(QStringLiteral("DELETE FROM lanetimer.cars WHERE car_id IN (6, 10)")));
    QVERIFY(admin.exec(
        QStringLiteral("UPDATE lanetimer.cars SET removed = true WHERE day = '2026-05-31'")));
    QCOMPARE(rollupMismatches(admin, &cells), 0);
    // Car 10, the one pulled forward, and car 6 are deleted, and the rest of 31 May is marked
    // removed. That leaves cars 4 and 7, both of 1 June. Only the year's rows are summed,
    // otherwise each car would count twice.
    QCOMPARE(admin.value(QStringLiteral("SELECT sum(cars) FROM lanetimer.rollup WHERE months = 12"))
                 .toInt(),
        2);

    // A month dropped as the README says: its cars taken out in one statement first.
    QVERIFY(admin.exec(QStringLiteral(
        "DO $$ BEGIN EXECUTE lanetimer.rollup_statement('SELECT -1 AS delta, c.* FROM "
        "lanetimer.cars_2026_06 c'); END $$")));
    QVERIFY(admin.exec(QStringLiteral("DROP TABLE lanetimer.cars_2026_06")));
    QCOMPARE(rollupMismatches(admin), 0);
    QCOMPARE(admin.value(QStringLiteral("SELECT sum(cars) FROM lanetimer.rollup")).toInt(), 0);
    QCOMPARE(admin.value(leftOutByReason).toString(), QStringLiteral("3:1"));
}

void TestCentral::rollupReportEqualsTheCars_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("a day (the cars)") << QDate(2026, 1, 31) << QDate(2026, 1, 31);
    QTest::newRow("part of a month (the cars)") << QDate(2026, 2, 2) << QDate(2026, 3, 20);
    QTest::newRow("a month") << QDate(2026, 1, 1) << QDate(2026, 1, 31);
    QTest::newRow("February, to its last day") << QDate(2026, 2, 1) << QDate(2026, 2, 28);
    QTest::newRow("a year") << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    // The range is taken apart: 31 December 2025 and 1 to 15 March are read from the cars, January
    // and February as whole months from the rollup. The next row has single days on both sides of
    // the whole year 2026, and the one after it whole months on both sides.
    QTest::newRow("days, months, days") << QDate(2025, 12, 31) << QDate(2026, 3, 15);
    QTest::newRow("days, a year, days") << QDate(2025, 12, 31) << QDate(2027, 1, 2);
    QTest::newRow("months, a year, months") << QDate(2025, 12, 1) << QDate(2027, 1, 31);
    QTest::newRow("nothing in it") << QDate(2026, 6, 1) << QDate(2026, 11, 30);
}

// Whole months and years read from the rollup give exactly what the cars give.
void TestCentral::rollupReportEqualsTheCars()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    static QString name;
    if (name.isEmpty()) {
        name = createGeneratedChain();
    }
    QVERIFY(!name.isEmpty());
    {
        TestConnection admin(adminSettings(name));
        int cells = 0;
        QCOMPARE(rollupMismatches(admin, &cells), 0);
        // An empty rollup would agree with an empty table of cars. The lower bound makes sure that
        // the comparison has something to compare.
        QVERIFY(cells > 500);
    }
    TestConnection reader(reportSettings(name));
    QString error;
    const auto report = loadChainReport(reader.db(), from, to, &error);
    QVERIFY2(report, qPrintable(error));
    const auto exact = exactReport(reader, from, to);
    QVERIFY(exact);
    QCOMPARE(reportLines(*report), reportLines(*exact));
    // Only the row with nothing in it begins in June, so for it the report has to be empty, and
    // for the others it must not be. Two empty reports would agree in the line above without
    // proving anything.
    QCOMPARE(report->lanes.isEmpty(), from.month() == 6);
}

// A chain that sent its cars before the rollup existed gets it filled by the migration.
void TestCentral::migrationFillsTheRollup()
{
    // Stops one version before the rollup, so the cars arrive while nothing keeps count of them.
    // The migration later has to work out the same numbers from the stored rows that would
    // otherwise have grown with each batch.
    const QString name = createDatabase(CentralSchema::kRollupVersion - 1);
    const QDate day(2026, 8, 14);
    MemoryOutbox outbox;
    for (int i = 1; i <= 30; ++i) {
        // i % 3 * 10 is worked out from the left and gives 0, 10 or 20 days, so the cars fall on
        // 14 and 24 August and 3 September. Hours 8 to 12 and eleven different times spread them
        // over many cells.
        outbox.enqueueCar(
            i, makeCar(i, day.addDays(i % 3 * 10), 40000 + 7000 * (i % 11), 90000, 8 + i % 5));
    }
    outbox.enqueueRemoval(3, makeCar(3, day.addDays(0), 61000));
    outbox.enqueueCar(31, makeCar(31, day, CarRecord::kNotMeasured));
    // A centre from before the reasons takes a left-out car as a removed one.
    outbox.enqueueCar(32, leftOutCar(32, day, CarState::PulledForward, 70000));
    CentralForwarder forwarder(&outbox, kQuick);
    forwarder.setSettings(siteSettings(name, QStringLiteral("Alt")));
    QVERIFY(waitUntilDrained(forwarder, outbox));
    forwarder.stop();

    TestConnection admin(adminSettings(name));
    QString error;
    QVERIFY2(CentralSchema::migrate(admin.db(), CentralSchema::kLatestVersion, &error),
        qPrintable(error));
    int cells = 0;
    QCOMPARE(rollupMismatches(admin, &cells), 0);
    QVERIFY(cells > 20);
    TestConnection reader(reportSettings(name));
    const auto report = loadChainReport(reader.db(), QDate(2026, 8, 1), QDate(2026, 9, 30));
    QVERIFY(report);
    QCOMPARE(report->ranking.size(), 1);
    // Thirty cars less the removed third one. Car 31 has no total and does not count, and car 32
    // was stored as removed by a schema that did not keep its reason, so the report cannot show it
    // among those left out.
    QCOMPARE(report->ranking.first().figures.count, 29);
    QCOMPARE(report->ranking.first().leftOut.total(), 0);
    QCOMPARE(reportLines(*report),
        reportLines(*exactReport(reader, QDate(2026, 8, 1), QDate(2026, 9, 30))));
}

void TestCentral::reportFigures()
{
    const QString name = createDatabase();
    const QDate day(2026, 4, 7);
    MemoryOutbox north;
    MemoryOutbox south;
    // North, lane 1: 10, 20, 30, 40 s (target 25 s) at 11 h; lane 2: 100 s at 12 h.
    // South: 5 s and 15 s at 11 h, one car the day after (outside a one-day range), one removed.
    const qint64 laneOne[] = { 40000, 10000, 30000, 20000 };
    for (int i = 0; i < 4; ++i) {
        north.enqueueCar(i + 1, makeCar(i + 1, day, laneOne[i], 25000, 11));
    }
    MemoryOutbox northTwo;
    northTwo.enqueueCar(1, makeCar(1, day, 100000, 25000, 12));
    south.enqueueCar(1, makeCar(1, day, 5000, 25000, 11));
    south.enqueueCar(2, makeCar(2, day, 15000, 25000, 11));
    south.enqueueCar(3, makeCar(3, day.addDays(1), 99000, 25000, 11));
    south.enqueueCar(4, makeCar(4, day, 500000, 25000, 11));
    south.enqueueRemoval(4, makeCar(4, day, 500000, 25000, 11));
    CentralForwarder f1(&north, kQuick);
    CentralForwarder f2(&northTwo, kQuick);
    CentralForwarder f3(&south, kQuick);
    f1.setSettings(siteSettings(name, QStringLiteral("Nord"), QStringLiteral("Linie 1")));
    f2.setSettings(siteSettings(name, QStringLiteral("Nord"), QStringLiteral("Linie 2")));
    f3.setSettings(siteSettings(name, QStringLiteral("Süd"), QStringLiteral("Linie 1")));
    QVERIFY(waitUntilDrained(f1, north));
    QVERIFY(waitUntilDrained(f2, northTwo));
    QVERIFY(waitUntilDrained(f3, south));

    TestConnection reader(reportSettings(name));
    QString error;
    const auto report = loadChainReport(reader.db(), day, day, &error);
    QVERIFY2(report, qPrintable(error));
    QCOMPARE(report->lanes.size(), 3);
    // The times 10, 20, 30 and 40 seconds were sent in mixed order. Their mean is 100 / 4 = 25,
    // the median lies halfway between 20 and 30, and two of the four meet the target of 25
    // seconds.
    const CarFigures &n1 = report->lanes[0].figures;
    QCOMPARE(report->lanes[0].lane, QStringLiteral("Linie 1"));
    QCOMPARE(n1.count, 4);
    QCOMPARE(n1.meanMs, 25000.0);
    QCOMPARE(n1.medianMs, 25000.0);
    QCOMPARE(n1.p90Ms, 40000); // nearest rank: the 4th of 4
    QCOMPARE(n1.withinTarget, 0.5);
    QCOMPARE(report->lanes[2].site, QStringLiteral("Süd"));
    QCOMPARE(report->lanes[2].figures.count, 2);

    QCOMPARE(report->ranking.size(), 2);
    QCOMPARE(report->ranking[0].site, QStringLiteral("Süd"));
    QCOMPARE(report->ranking[0].rank, 1);
    QCOMPARE(report->ranking[0].figures.withinTarget, 1.0);
    // Nord as a whole is worked out from its five cars, 10, 20, 30, 40 and 100 seconds, not from
    // its two lanes' figures. The median is the third of them, 30, and two of five are within the
    // target. Averaging the lanes' medians of 25 and 100 would give 62.5.
    QCOMPARE(report->ranking[1].figures.count, 5);
    QCOMPARE(report->ranking[1].figures.medianMs, 30000.0);
    QCOMPARE(report->ranking[1].figures.withinTarget, 0.4);

    QCOMPARE(report->hours.size(), 2);
    QCOMPARE(report->hours[0].hour, 11);
    // Four cars of Nord and two of Süd. The removed car was ordered in the same hour and must not
    // show up as a seventh.
    QCOMPARE(report->hours[0].figures.count, 6);
    QCOMPARE(report->hours[1].hour, 12);
    QCOMPARE(report->hours[1].figures.p90Ms, 100000);
    QCOMPARE(report->siteHours.size(), 3);

    // Across the two days the later car counts too.
    const auto twoDays = loadChainReport(reader.db(), day, day.addDays(1));
    QVERIFY(twoDays);
    // Five cars of Nord and three of Süd. The order of the two sites is left open by adding them
    // up.
    QCOMPARE(twoDays->ranking[1].figures.count + twoDays->ranking[0].figures.count, 8);
    // The cars behind the figures, for windows that look across sites.
    const auto cars = fetchCentralCars(reader.db(), day, day.addDays(1));
    QVERIFY(cars);
    QCOMPARE(cars->size(), 8);
}

// The sites' left-out cars in the report: counted per site, lane and hour, by reason, and a site
// that leaves out more than the share ("auffällig") ranks after every other one, however quick
// its served cars were. The user's own words for a removal reach the page as text.
void TestCentral::reportRanksLeftOutSitesLast()
{
    const QString name = createDatabase();
    const QDate day(2026, 4, 8);
    const QString note = QStringLiteral("<b>Kunde</b> & \"Probe\" =1+1");
    // Schnell: two cars of 20 s, a third removed with the user's words: 1 of 3 left out.
    MemoryOutbox quick;
    quick.enqueueCar(1, makeCar(1, day, 20000));
    quick.enqueueCar(2, makeCar(2, day, 20000));
    quick.enqueueRemoval(3, removedCar(makeCar(3, day, 25000), RemovalReason::Other, note));
    // Genau: 19 cars of 60 s and one too quick at 13 h: 5 %, not more than the share.
    MemoryOutbox exact;
    for (int i = 1; i <= 19; ++i) {
        exact.enqueueCar(i, makeCar(i, day, 60000));
    }
    // One of 20 cars is exactly 5 %, and the limit is passed only by more than the share. This car
    // is also put in an hour of its own, for the check that an hour without served cars still
    // appears.
    exact.enqueueCar(20, leftOutCar(20, day, CarState::Implausible, 9000, 13));
    // Langsam: two cars over the target, and one driven off the day after.
    MemoryOutbox slow;
    slow.enqueueCar(1, makeCar(1, day, 200000));
    slow.enqueueCar(2, makeCar(2, day, 200000));
    slow.enqueueCar(3, leftOutCar(3, day.addDays(1), CarState::DrivenOff, CarRecord::kNotMeasured));
    CentralForwarder f1(&quick, kQuick);
    CentralForwarder f2(&exact, kQuick);
    CentralForwarder f3(&slow, kQuick);
    f1.setSettings(siteSettings(name, QStringLiteral("Schnell")));
    f2.setSettings(siteSettings(name, QStringLiteral("Genau")));
    f3.setSettings(siteSettings(name, QStringLiteral("Langsam")));
    QVERIFY(waitUntilDrained(f1, quick));
    QVERIFY(waitUntilDrained(f2, exact));
    QVERIFY(waitUntilDrained(f3, slow));

    TestConnection reader(reportSettings(name));
    QString error;
    const auto report = loadChainReport(reader.db(), day, day, &error);
    QVERIFY2(report, qPrintable(error));
    const auto ranking = [](const ChainReport &r) {
        QStringList sites;
        for (const SiteFigures &s : r.ranking) {
            sites << s.site + (s.conspicuous ? QStringLiteral(" (auffällig)") : QString());
        }
        return sites;
    };
    // By service time alone Schnell with its 20 seconds would come first. With 1 of 3 cars left
    // out it is marked and goes behind Langsam, whose 200 seconds are over the target.
    QCOMPARE(ranking(*report),
        QStringList({ "Genau", "Langsam", "Schnell (auffällig)" }));
    QCOMPARE(report->ranking[0].leftOut.of(FigureRules::LeftOutReason::Implausible), 1);
    QCOMPARE(report->ranking[0].figures.count, 19);
    QCOMPARE(report->ranking[2].leftOut.of(FigureRules::LeftOutReason::Removed), 1);
    QCOMPARE(report->ranking[2].figures.count, 2);
    // The hour of the implausible car has no served car, and shows it all the same.
    QCOMPARE(report->hours.size(), 2);
    QCOMPARE(report->hours[1].hour, 13);
    QCOMPARE(report->hours[1].figures.count, 0);
    QCOMPARE(report->hours[1].leftOut.total(), 1);
    QCOMPARE(report->removals.size(), 1);
    QCOMPARE(report->removals[0].note, note);

    // Over both days Langsam leaves out one car of three as well; the conspicuous sites keep
    // the order of their service times among themselves.
    const auto twoDays = loadChainReport(reader.db(), day, day.addDays(1));
    QVERIFY(twoDays);
    // On the second day Langsam has a car that drove off, so it leaves out 1 of 3 as well. Genau
    // is then the only site that is not marked, and the other two follow in the order of their
    // times.
    QCOMPARE(ranking(*twoDays),
        QStringList({ "Genau", "Schnell (auffällig)", "Langsam (auffällig)" }));
    // A manager who allows half of the cars ranks by the service times alone.
    const auto lenient = loadChainReport(reader.db(), day, day.addDays(1), &error, 0.5);
    QVERIFY(lenient);
    QCOMPARE(ranking(*lenient), QStringList({ "Schnell", "Genau", "Langsam" }));

    const QString html = chainReportHtml(*report);
    // The note has to stand in the page as text, so its brackets, quotes and ampersand must be
    // written as entities; the next check makes sure that the raw form is nowhere on the page.
    QVERIFY(html.contains(QStringLiteral(
        "<td class=\"name\">Sonstiges: &lt;b&gt;Kunde&lt;/b&gt; &amp; &quot;Probe&quot; =1+1</td>"
        "<td>1</td>")));
    QVERIFY(!html.contains(QStringLiteral("<b>Kunde")));
    QVERIFY(html.contains(QStringLiteral(
        "<td class=\"name\">1 (1 entfernt)</td><td>33,3 %</td><td class=\"name\">auffällig</td>")));
    QVERIFY(html.contains(QStringLiteral("<td class=\"name\">1 (1 unplausibel)</td><td>5,0 %</td>"
                                         "<td class=\"name\"></td>")));
    QVERIFY(html.contains(QStringLiteral("<tr><td>13–14 Uhr</td><td>0</td><td>–</td>")));
    QVERIFY(html.contains(QStringLiteral("mehr als 5,0 % ihrer Fahrzeuge")));
    QCOMPARE(html.count(QStringLiteral("<th>Nicht gezählt</th>")), 3);

    QTemporaryDir dir;
    QStringList written;
    QVERIFY2(writeChainReport(*report, dir.path(), &written, &error), qPrintable(error));
    WorkbookContents book;
    QVERIFY(ReadWorkbook(written[1], &book));
    // The ranking sheet: Schnell third, its left-out car and the mark after its figures.
    QVERIFY(book.cells.contains(std::make_tuple(4, 2, QStringLiteral("Schnell"), false)));
    QVERIFY(book.cells.contains(std::make_tuple(4, 8, QStringLiteral("1"), true)));
    QVERIFY(book.cells.contains(std::make_tuple(4, 12, QStringLiteral("1"), true)));
    QVERIFY(book.cells.contains(std::make_tuple(4, 14, QStringLiteral("auffällig"), false)));
}

void TestCentral::reportFilesEscapeNames()
{
    ChainReport report;
    report.from = QDate(2026, 4, 1);
    report.to = QDate(2026, 4, 30);
    const QString evil = QStringLiteral("<b>\"Bob's\" & Co</b> 東京");
    // Three cars, mean 61000, median 60500, 90th percentile 90000 and two thirds within the
    // target. The page shows 1:01 for both the mean and the median, as 60.5 seconds are rounded
    // up, then 1:30 and 66,7 %.
    const CarFigures f { 3, 61000, 60500, 90000, 2.0 / 3.0 };
    report.lanes.append({ evil, QStringLiteral("=1+1"), f });
    report.ranking.append({ 1, evil, f });
    report.ranking.append({ 2, QStringLiteral("=1+1"), f });
    report.hours.append({ QString(), 7, f });
    report.siteHours.append({ evil, 7, f });

    const QString html = chainReportHtml(report);
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;&quot;Bob's&quot; &amp; Co&lt;/b&gt; 東京")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    QVERIFY(html.contains(
        QStringLiteral("<td>3</td><td>1:01</td><td>1:01</td><td>1:30</td><td>66,7 %</td>")));
    QVERIFY(html.contains(QStringLiteral("Filialvergleich 01.04.2026 – 30.04.2026")));

    QTemporaryDir dir;
    QStringList written;
    QString error;
    QVERIFY2(writeChainReport(report, dir.path(), &written, &error), qPrintable(error));
    // The list names the page first and the workbook second; the code further down relies on that
    // when it opens the second entry.
    QCOMPARE(written,
        QStringList({ dir.filePath("Filialvergleich_2026-04-01_2026-04-30.html"),
            dir.filePath("Filialvergleich_2026-04-01_2026-04-30.xlsx") }));
    for (const QString &path : written) {
        // The files name sites and their figures, so neither the group nor others may read them.
        // Masking the permissions with those two bits has to leave nothing.
        QCOMPARE(
            QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
    WorkbookContents book;
    QVERIFY(ReadWorkbook(written[1], &book));
    // The ranking sheet comes first; names are text cells, never formulas.
    QVERIFY(book.cells.contains(std::make_tuple(2, 2, evil, false)));
    QVERIFY(book.cells.contains(std::make_tuple(3, 2, QStringLiteral("=1+1"), false)));

    // A second run keeps the first files.
    QStringList again;
    QVERIFY(writeChainReport(report, dir.path(), &again, &error));
    // The name is taken, so the second run adds "_2" before the extension instead of writing over
    // the report that is already there.
    QCOMPARE(again.first(), dir.filePath("Filialvergleich_2026-04-01_2026-04-30_2.html"));
}

// The chain's workbook, part by part, as it has been written since the report came; its numbers
// are the same under a German locale, whose printf writes a decimal comma.
void TestCentral::chainWorkbookKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C") << QByteArray("C.UTF-8");
    QTest::newRow("German") << QByteArray("de_DE.UTF-8");
}

void TestCentral::chainWorkbookKeepsItsBytes()
{
    QFETCH(QByteArray, locale);
    ChainReport report;
    report.from = QDate(2026, 4, 1);
    report.to = QDate(2026, 4, 30);
    const CarFigures f { 3, 61000, 60500, 90000, 2.0 / 3.0 };
    FigureRules::LeftOutCounts leftOut;
    leftOut.add(FigureRules::LeftOutReason(0));
    report.ranking.append({ 1, QStringLiteral("Nord"), f, leftOut, true });
    report.ranking.append({ 2, QStringLiteral("Süd"), f });
    report.lanes.append({ QStringLiteral("Nord"), QStringLiteral("1"), f, leftOut });
    report.hours.append({ QString(), 7, f });
    report.siteHours.append({ QStringLiteral("Süd"), 12, f });
    RemovalFigures removal;
    removal.site = QStringLiteral("Nord");
    removal.note = QStringLiteral("Testfahrt");
    removal.cars = 2;
    report.removals.append(removal);

    // setlocale returns a pointer into storage that its next call may overwrite, so the name is
    // copied into a QByteArray before the locale is changed.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    QVERIFY2(std::setlocale(LC_ALL, locale.constData()),
        "no locale de_DE.UTF-8 (scripts/deps.sh test generates it)");
    QTemporaryDir dir;
    QString error;
    const bool written = writeChainWorkbook(report, dir.filePath("chain.xlsx"), &error);
    // Put back before the result is checked: a failing QVERIFY2 leaves the function at once and
    // would hand the changed locale on to the tests that follow. That is why the result is kept in
    // a variable first.
    std::setlocale(LC_ALL, previous.constData());
    QVERIFY2(written, qPrintable(error));
    QFile file(dir.filePath("chain.xlsx"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One value for the whole content of the workbook, so any change to a cell, a format or the
    // order of the sheets shows here. It may be replaced only when the workbook is meant to look
    // different.
    QCOMPARE(WorkbookDigest(file.readAll()), QByteArray("e27e80c522028073"));
}

void TestCentral::reportCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("schema");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("files");
    const int kLatest = CentralSchema::kLatestVersion;
    // The exit code is 0 for success, 1 when the centre cannot be used and 2 when the arguments
    // are wrong. A report writes two files, the page and the workbook; any failure has to leave
    // the folder empty.
    QTest::newRow("one day") << QStringList { "--report", "--from", "2026-02-03" } << kLatest << 0
                             << QString() << 2;
    QTest::newRow("a month") << QStringList { "--report", "--from", "2026-02-01", "--to",
        "2026-02-28" } << kLatest << 0
                             << QString() << 2;
    QTest::newRow("range backwards")
        << QStringList { "--report", "--from", "2026-02-03", "--to", "2026-02-01" } << kLatest << 2
        << "Zeitraum ungültig" << 0;
    QTest::newRow("not a date") << QStringList { "--report", "--from", "3.2.2026" } << kLatest << 2
                                << "Zeitraum ungültig" << 0;
    QTest::newRow("older schema") << QStringList { "--report", "--from", "2026-02-03" } << 3 << 1
                                  << "Zentrale: Datenbankschema zu alt (Version 3, benötigt 4)"
                                  << 0;
    QTest::newRow("wrong user") << QStringList { "--report", "--from", "2026-02-03", "--user",
        "nobody_here" } << kLatest << 1
                                << "Zentrale: Passwort abgelehnt" << 0;
    QTest::newRow("both modes") << QStringList { "--report", "--central-migrate" } << kLatest << 2
                                << "Entweder" << 0;
    QTest::newRow("left-out share") << QStringList { "--report", "--from", "2026-02-03",
        "--left-out-share", "2,5" } << kLatest << 0
                                    << QString() << 2;
    QTest::newRow("left-out share no number")
        << QStringList { "--report", "--from", "2026-02-03", "--left-out-share", "viel" }
        << kLatest << 2 << "Anteil ungültig" << 0;
    QTest::newRow("migrate") << QStringList { "--central-migrate", "--user", "lanetimer_admin" }
                             << 1 << 0 << QString() << 0;
}

void TestCentral::reportCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, schema);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, files);
    const QString name = createDatabase(schema);
    // Only a database with the latest schema gets a car. For an older one the forwarder would keep
    // it waiting, and the rows with an older schema do not look at cars.
    if (schema == CentralSchema::kLatestVersion) {
        MemoryOutbox outbox;
        outbox.enqueueCar(1, makeCar(1, QDate(2026, 2, 3), 61000));
        CentralForwarder forwarder(&outbox, kQuick);
        forwarder.setSettings(siteSettings(name, QStringLiteral("Nord")));
        QVERIFY(waitUntilDrained(forwarder, outbox));
    }
    QTemporaryDir dir;
    // The administrator's password for the migration comes from libpq's environment.
    qputenv("PGPASSWORD", PostgresServer::superuserPassword().toUtf8());
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = CentralCommand::run(
        QStringList { "lanetimer" } + arguments + QStringList { "--out", dir.path() },
        reportSettings(name), outStream, errStream);
    // The variable belongs to the whole process. Left set, libpq would use it for any later
    // connection that brings no password of its own.
    qunsetenv("PGPASSWORD");
    QCOMPARE(code, exitCode);
    // Rows that expect no message have an empty one, which any text contains, so this line says
    // nothing about them; their exit code and files do.
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), files);
    if (files > 0) {
        // The command prints one line per file it wrote, and the first of them is the page, which
        // is opened by that path.
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), files);
        QFile page(out.section(QLatin1Char('\n'), 0, 0));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<td class=\"name\">Nord</td><td>1</td><td>1:01</td>"));
        const qsizetype share = arguments.indexOf(QStringLiteral("--left-out-share"));
        // The page names the share it was made with: 5,0 % by default and 2,5 % in the row that
        // gives one, written with a decimal comma as on the command line.
        QVERIFY(html.contains(QStringLiteral("mehr als %1 % ihrer")
                                  .arg(share < 0 ? QStringLiteral("5,0") : QStringLiteral("2,5"))
                                  .toUtf8()));
    }
    if (arguments.contains(QStringLiteral("--central-migrate")) && exitCode == 0) {
        QCOMPARE(out,
            QStringLiteral("Schema der Zentrale: Version %1\n").arg(CentralSchema::kLatestVersion));
        TestConnection admin(adminSettings(name));
        QCOMPARE(CentralSchema::version(admin.db()), CentralSchema::kLatestVersion);
    }
}

PostgresServer *TestCentral::tlsServer()
{
    if (!m_tlsServer) {
        m_tlsServer = std::make_unique<PostgresServer>();
        if (!m_tlsServer->startWithTls()) {
            qWarning() << m_tlsServer->errorText();
        }
    }
    // A server that failed to start is kept and not started again, so each further test gets
    // nullptr quickly and fails with its own check. The class keeps ownership; callers only borrow
    // the pointer.
    return m_tlsServer->isRunning() ? m_tlsServer.get() : nullptr;
}

CentralSettings TestCentral::tlsSettings(const QString &host) const
{
    CentralSettings s;
    s.host = host;
    // Reads the port of the second server, so tlsServer() has to be called before this. Site and
    // lane stay empty, which is enough for opening a connection directly.
    s.port = m_tlsServer->port();
    s.database = QStringLiteral("postgres");
    s.user = PostgresServer::superuser();
    s.password = PostgresServer::superuserPassword();
    return s;
}

void TestCentral::tlsProblemsAreNamed_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("serverTls");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("text");
    const int none = int(CentralProblem::None);
    const int rejected = int(CentralProblem::CertificateRejected);
    const QString rejectedText = QStringLiteral("Zentrale: Zertifikat des Servers nicht bestätigt");
    QTest::newRow("verified") << "verify-full" << "chain" << "localhost" << true << none
                              << QString();
    QTest::newRow("CA checked, any name")
        << "verify-ca" << "chain" << "127.0.0.1" << true << none << QString();
    QTest::newRow("require takes any certificate")
        << "require" << QString() << "localhost" << true << none << QString();
    QTest::newRow("another CA") << "verify-full" << "other" << "localhost" << true << rejected
                                << rejectedText;
    // libpq checks the certificate in the mode "require" as soon as it is given a CA file, so the
    // wrong CA is noticed here although the row without one accepts any certificate.
    QTest::newRow("require with a CA checks it")
        << "require" << "other" << "localhost" << true << rejected << rejectedText;
    QTest::newRow("another host name")
        << "verify-full" << "chain" << "127.0.0.1" << true << rejected << rejectedText;
    QTest::newRow("CA file missing")
        << "verify-full" << "missing" << "localhost" << true
        << int(CentralProblem::CaCertificateMissing)
        << "Zentrale: CA-Zertifikat nicht lesbar (/nonexistent/kette ca.crt)";
    QTest::newRow("server without TLS")
        << "require" << QString() << "localhost" << false << int(CentralProblem::TlsUnavailable)
        << "Zentrale: Server bietet keine Verschlüsselung (TLS) an";
}

void TestCentral::tlsProblemsAreNamed()
{
    QFETCH(QString, mode);
    QFETCH(QString, ca);
    QFETCH(QString, host);
    QFETCH(bool, serverTls);
    QFETCH(int, problem);
    QFETCH(QString, text);
    PostgresServer *server = tlsServer();
    QVERIFY(server);
    CentralSettings settings = tlsSettings(host);
    settings.sslMode = mode;
    settings.caCertificate = ca == QLatin1String("chain") ? server->caFile()
        : ca == QLatin1String("other")                     ? server->otherCaFile()
        : ca == QLatin1String("missing") ? QStringLiteral("/nonexistent/kette ca.crt")
                                         : QString();
    {
        // The administrator connects through the socket, where libpq uses no TLS, so the switch
        // can be worked whatever state the last row left. ALTER SYSTEM outlasts the connection,
        // which is why each row sets the value it needs.
        CentralSettings local = tlsSettings(server->socketDir());
        TestConnection admin(local);
        QVERIFY(admin.exec(QStringLiteral("ALTER SYSTEM SET ssl = %1")
                               .arg(serverTls ? QStringLiteral("on") : QStringLiteral("off"))));
        QVERIFY(admin.exec(QStringLiteral("SELECT pg_reload_conf()")));
    }
    // The server takes the changed setting a moment after it was told.
    const auto attempt = [&settings] {
        // Each attempt opens a new connection, because a changed setting applies only to
        // connections made after the reload. The connection is closed again when the lambda
        // returns, so the attempts do not pile up.
        TestConnection connection(settings);
        if (connection.db().isOpen()) {
            return CentralStatus { CentralProblem::None, 0, 0, QString() };
        }
        const QSqlError error = connection.db().lastError();
        return CentralStatus { classifyCentralError(error), 0, 0, error.text() };
    };
    QTRY_COMPARE_WITH_TIMEOUT(int(attempt().problem), problem, 10000);
    if (problem != int(CentralProblem::None)) {
        // Needs the problem to be settled first: before the reload took effect the text could
        // still be that of the previous row. Rows without a problem have no text to compare.
        QCOMPARE(centralStatusText(attempt()), text);
    }
}

void TestCentral::commandLineOverTls()
{
    PostgresServer *server = tlsServer();
    QVERIFY(server);
    {
        TestConnection admin(tlsSettings(server->socketDir()));
        QVERIFY(admin.exec(QStringLiteral("ALTER SYSTEM SET ssl = on")));
        QVERIFY(admin.exec(QStringLiteral("SELECT pg_reload_conf()")));
        admin.exec(QStringLiteral("CREATE DATABASE kette_tls"));
    }
    const QStringList over { "--host", "localhost", "--port", QString::number(server->port()),
        "--database", "kette_tls", "--user", PostgresServer::superuser() };
    const auto run = [](const QStringList &arguments, QString *out, QString *err) {
        // The password reaches the command through the environment, as there is none in the empty
        // settings or among the arguments. It is set for the one run and taken away again before
        // the result is returned.
        qputenv("PGPASSWORD", PostgresServer::superuserPassword().toUtf8());
        QTextStream outStream(out);
        QTextStream errStream(err);
        const int code = CentralCommand::run(
            QStringList { "lanetimer" } + arguments, CentralSettings(), outStream, errStream);
        qunsetenv("PGPASSWORD");
        return code;
    };
    QString out;
    QString err;
    // A CA given on the command line verifies the server, and refuses one it did not sign.
    QTRY_COMPARE_WITH_TIMEOUT(
        run(QStringList { "--central-migrate", "--ca-cert", server->otherCaFile() } + over, &out,
            &err),
        1, 10000);
    QVERIFY2(err.startsWith(QStringLiteral("Zentrale: Zertifikat des Servers nicht bestätigt")),
        qPrintable(err));
    // The refused run left its message here. Cleared, the next comparison sees just what the
    // successful run printed.
    out.clear();
    err.clear();
    QCOMPARE(run(QStringList { "--central-migrate", "--ca-cert", server->caFile() } + over, &out,
                 &err),
        0);
    QCOMPARE(out,
        QStringLiteral("Schema der Zentrale: Version %1\n").arg(CentralSchema::kLatestVersion));
    out.clear();
    // An unknown mode is a mistake in the arguments and ends with 2. No host is given here, so an
    // answer of 1 would mean that the command had tried to connect before it checked them.
    QCOMPARE(run({ "--central-migrate", "--ssl-mode", "sometimes" }, &out, &err), 2);
    QCOMPARE(run({ "--help" }, &out, &err), 0);
    for (const char *option : { "--report", "--central-migrate", "--port", "--ssl-mode",
             "--ca-cert", "--help" }) {
        QVERIFY2(out.contains(QLatin1String(option)), option);
    }
}

// The program as a site runs it: the central settings in its settings file, every stored event
// woken into the forwarder, the state in the status bar.
void TestCentral::windowForwardsCommittedCars()
{
    const QString name = createDatabase();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("lanetimer.conf"));
    const QString key = dir.filePath(QStringLiteral("lanetimer.key"));
    const AppPaths paths
        = AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path());
    // The window asks this for its serial device and gets one that refuses to open, so the test
    // needs no hardware; the cars come from the buttons instead.
    const auto noDevice = [] {
        auto device = std::make_unique<serial::SimulatedSerialDevice>();
        device->failOpenWith(2);
        return std::unique_ptr<serial::SerialDevice>(std::move(device));
    };
    FakeTicks ticks(10000);
    SettingsStore store(ini, key);
    {
        // First without any central settings: there must be no forwarder and no entry in the
        // status bar. The block closes this window before the next one opens the same settings and
        // history files.
        MainWindow form(&ticks, 10000, paths, &store, noDevice);
        QVERIFY(!form.station()->centralForwarder());
        QVERIFY(!form.centralStatus());
    }

    const QString site = QStringLiteral("Zürich \"Süd\" <b>東京</b>");
    QVERIFY(CentralSettingsStore(ini, CentralCommand::passwordSeal(key))
                .write(siteSettings(name, site)));
    MainWindow form(&ticks, 10000, paths, &store, noDevice);
    QVERIFY(form.station()->centralForwarder());
    const auto car = [&form, &ticks] {
        // One car's whole way through the lane by the buttons of the window, with 7 seconds after
        // each click. The clock is the test's own, so the times are exact and nobody has to wait.
        for (const char *button : { "B1", "Bno1", "B2", "B3" }) {
            QTest::mouseClick(
                form.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
            ticks.advance(7000);
        }
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        form.centralStatus()->text(), QStringLiteral("Zentrale: verbunden"), 30000);
    car();
    car();
    const QString count = QStringLiteral("SELECT count(*) FROM lanetimer.cars");
    {
        TestConnection admin(adminSettings(name));
        QTRY_COMPARE_WITH_TIMEOUT(admin.value(count).toInt(), 2, 30000);
    }

    // Cut off, the site goes on serving and counts what waits; back, it drains.
    QVERIFY2(m_server->stop(), qPrintable(m_server->errorText()));
    car();
    car();
    car();
    QTRY_COMPARE_WITH_TIMEOUT(form.centralStatus()->text(),
        QStringLiteral("Zentrale: Server nicht erreichbar, 3 Fahrzeuge warten"), 30000);
    // The header and five cars. The three served while the server was away are in the table like
    // the others, so the display does not depend on the centre.
    QCOMPARE(form.station()->table()->rowCountWithHeader(), 6);
    QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(
        form.centralStatus()->text(), QStringLiteral("Zentrale: verbunden"), 60000);

    Expected expected;
    const QDate today = QDate::currentDate();
    // The ids and totals are taken from the site's own history, because the test does not choose
    // them. The centre then has to hold exactly these five cars, including the three that had to
    // wait, under the site's name with its quotes and foreign letters.
    for (const CarRecord &c :
        form.station()->historyRecorder()->history()->carsBetween(today, today)) {
        expected.add(site, QStringLiteral("Linie 1"), c.id, c.totalMs);
    }
    QCOMPARE(expected.count(), 5);
    TestConnection admin(adminSettings(name));
    QCOMPARE(centralRows(admin), qMakePair(expected.count(), expected.checksum()));
}

// A site that has served cars for a while gets a central database: its outbox was empty till
// then, and it is asked once whether the cars from before go too.
void TestCentral::windowSetUpLaterOffersItsPast()
{
    const QString name = createDatabase();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("lanetimer.conf"));
    const QString key = dir.filePath(QStringLiteral("lanetimer.key"));
    const AppPaths paths
        = AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path());
    const auto noDevice = [] {
        auto device = std::make_unique<serial::SimulatedSerialDevice>();
        device->failOpenWith(2);
        return std::unique_ptr<serial::SerialDevice>(std::move(device));
    };
    FakeTicks ticks(10000);
    SettingsStore store(ini, key);
    MainWindow form(&ticks, 10000, paths, &store, noDevice);
    FixedAnswer question(true);
    // Answers in place of a dialog, which would stop the test until somebody clicked. The list of
    // counts it keeps shows how often it was asked.
    form.setPastQuestion(&question);
    const auto car = [&form, &ticks] {
        for (const char *button : { "B1", "Bno1", "B2", "B3" }) {
            QTest::mouseClick(
                form.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
            ticks.advance(7000);
        }
    };
    car();
    car();
    // A second connection to the file the window writes to, to see from outside that the two cars
    // are stored but nothing waits for a centre that was never set up.
    SqliteCarHistory reader(paths.historyFile);
    QVERIFY2(reader.open(), qPrintable(describe(reader.error())));
    QCOMPARE(reader.outboxCount(100), 0);

    QVERIFY(form.changeCentralSettings(siteSettings(name, QStringLiteral("Später"))));
    QCOMPARE(question.asked, QList<int>({ 2 }));
    car();
    TestConnection admin(adminSettings(name));
    // The two cars from before, since the answer was yes, and the one served after the set-up.
    // With the past kept at home it would be 1.
    QTRY_COMPARE_WITH_TIMEOUT(
        admin.value(QStringLiteral("SELECT count(*) FROM lanetimer.cars")).toInt(), 3, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(
        form.centralStatus()->text(), QStringLiteral("Zentrale: verbunden"), 30000);
}

void TestCentral::statisticsOfAllSites()
{
    const QString name = createDatabase();
    const QDate day(2026, 5, 6);
    MemoryOutbox north;
    MemoryOutbox south;
    north.enqueueCar(1, makeCar(1, day, 10000));
    north.enqueueCar(2, makeCar(2, day, 20000));
    south.enqueueCar(1, makeCar(1, day, 30000));
    south.enqueueCar(2, makeCar(2, day.addDays(1), 40000));
    CentralForwarder f1(&north, kQuick);
    CentralForwarder f2(&south, kQuick);
    f1.setSettings(siteSettings(name, QStringLiteral("Nord")));
    f2.setSettings(siteSettings(name, QStringLiteral("Süd")));
    QVERIFY(waitUntilDrained(f1, north));
    QVERIFY(waitUntilDrained(f2, south));

    // The site's login may not read; the report login may.
    CentralSettings settings = siteSettings(name, QStringLiteral("Nord"));
    CentralCarSource source(settings);
    // Refused rights give an empty list and not an error, so lastProblem() is what tells a denied
    // login from a day without cars. After a successful read it is empty again, as checked further
    // down.
    QCOMPARE(source.cars(day, day).size(), size_t(0));
    QCOMPARE(source.lastProblem(), QStringLiteral("Zentrale: Zugriff verweigert"));
    settings.reportUser = QStringLiteral("report_user");
    settings.reportPassword = kReportPassword;
    source.setSettings(settings);

    MemoryCarSource local;
    // The last argument tells the window which day it is, so it opens on the fixed day of the cars
    // whenever the test runs. The local source has no cars: any that are shown later must have
    // come from the centre.
    StatisticsWindow window(
        &local, [] { return qint64(150000); }, QString(), nullptr, [day] { return day; });
    window.show();
    QTRY_VERIFY(!window.busy());
    QCOMPARE(window.summary().overall.finishedCars, 0);
    auto *choice = window.findChild<QComboBox *>(QStringLiteral("Source"));
    QVERIFY(!choice->isVisible());
    window.setAllSitesSource(&source);
    QVERIFY(choice->isVisible());
    // Watches before the choice is changed, so that the new summary cannot arrive unnoticed. The
    // window loads in the background, which is why the test waits for the signal and not just for
    // the click.
    QSignalSpy shown(&window, &StatisticsWindow::summaryShown);
    choice->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
    QVERIFY(window.showsAllSites());
    // Two cars of Nord and one of Süd. The fourth was served the day after, outside the day shown.
    QCOMPARE(window.summary().overall.finishedCars, 3);
    QCOMPARE(source.lastProblem(), QString());

    // The report command of a site reads with the same login.
    QTemporaryDir dir;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QCOMPARE(CentralCommand::run({ "lanetimer", "--report", "--from", day.toString(Qt::ISODate),
                                     "--out", dir.path() },
                 settings, outStream, errStream),
        0);

    // Without a central database the choice goes, and the site's own cars are shown again.
    window.setAllSitesSource(nullptr);
    QVERIFY(!choice->isVisible());
    QVERIFY(!window.showsAllSites());
}

// With a QApplication: two of the tests drive windows.
QTEST_MAIN(TestCentral)
#include "tst_central.moc"
