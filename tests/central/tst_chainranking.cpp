/*
 * Checks the ranking of a chain's sites against a real PostgreSQL server, from the plain read up
 * to the ranking window and the board. The first step starts the server, builds the schema and
 * sends twelve cars through real forwarders; the tests after it read those cars and add none, so
 * their expected places and figures all follow from that one set. The same settings helper serves
 * the forwarders, the direct reads and the windows, and tests spoil single fields of its result to
 * provoke a fault. Reads by a window finish in the background, so the tests wait on its busy state
 * or its signal before they compare.
 */
#include "app/apppaths.h"
#include "app/centralcommand.h"
#include "app/mainwindow.h"
#include "app/rankingwindow.h"
#include "app/storedsettings.h"
#include "board/boardjson.h"
#include "board/boardmodel.h"
#include "central/centralcars.h"
#include "central/centralschema.h"
#include "central/chainranking.h"
#include "central/forwarder.h"
#include "central/outbox.h"
#include "core/fakes.h"
#include "postgresserver.h"
#include "testconnection.h"
#include "serial/simulatedserialdevice.h"
#include "stats/rankingtable.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kSitePassword = QStringLiteral("s1te-pw");
const QString kReportPassword = QStringLiteral("rep0rt-pw");
const QString kMarkup = QStringLiteral("<b>Köln</b> & \"Süd\"");
const QString kFormula = QStringLiteral("=1+1");
const ForwardingTiming kQuick { 20, 200, 20, 10000, 100 };


// Splits the total so that both parts add up to it again even when it is odd: 60001 gives 30000
// and 30001. The target is fixed at 150000, so the total passed in alone decides whether a car
// counts as within it.
CarRecord makeCar(int n, const QDate &day, qint64 totalMs, CarState state = CarState::Served)
{
    CarRecord car;
    car.protocolId = 1;
    car.day = day;
    car.businessDay = day;
    car.number = n;
    // The modulo keeps minute and second valid for larger numbers; car 4 orders at 00:04:04.
    car.orderedAt = QDateTime(day, QTime(0, n % 60, n % 60));
    car.startText = car.orderedAt.time().toString(QStringLiteral("HH:mm:ss"));
    car.reachText = car.startText;
    car.leaveText = car.startText;
    car.time1Ms = totalMs / 2;
    car.time2Ms = totalMs - totalMs / 2;
    car.totalMs = totalMs;
    car.targetMs = 150000;
    car.state = state;
    return car;
}

// The window gets a simulated device set to fail on opening, so its cars come from the simulation
// buttons alone.
std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto device = std::make_unique<serial::SimulatedSerialDevice>();
    device->failOpenWith(2);
    return device;
}

// Marks the own site with " *", so one list comparison checks names, order and the own flag
// together.
QStringList siteNames(const std::vector<Ranking::Group> &sites)
{
    QStringList names;
    for (const Ranking::Group &site : sites) {
        names << site.name + (site.own ? QStringLiteral(" *") : QString());
    }
    return names;
}

// A program of a site with its settings in a folder of its own.
struct Site
{
    // Members are built in this order and destroyed in reverse: the paths need the folder, the
    // store needs both paths, and the window, which holds pointers to the ticks and the store,
    // must go before them. The folder is removed last.
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("lanetimer.conf"));
    QString key = dir.filePath(QStringLiteral("lanetimer.key"));
    FakeTicks ticks { 10000 };
    SettingsStore store { ini, key };
    std::unique_ptr<MainWindow> form;

    explicit Site(const CentralSettings &central)
    {
        // Written before the window is built, because the file is the way these settings reach it;
        // the password is sealed with the key file of the same folder.
        if (!CentralSettingsStore(ini, CentralCommand::passwordSeal(key)).write(central)) {
            qWarning("central settings not written");
        }
        form = std::make_unique<MainWindow>(&ticks, 10000,
            AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path()),
            &store, noDevice);
        form->waitForProtocol();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            qWarning("the site's window did not show");
        }
    }
    // A car through the simulation buttons.
    void serveCar()
    {
        for (const char *button : { "B1", "Bno1", "B2", "B3" }) {
            QTest::mouseClick(
                form->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
            // The fake clock moves 7000 after each of the four clicks, so 21000 lie between a
            // car's first and last click without any real waiting.
            ticks.advance(7000);
        }
    }
};

} // namespace

// The chain's sites ranked in the program, by the chain report's figures and rule, read from a
// real PostgreSQL server on a thread of its own.
class TestChainRanking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsWhatTheReportRanks();
    void windowRanksTheChain();
    void faultsAreSaid_data();
    void faultsAreSaid();
    void timingGoesOnWhileTheCentreIsSilent();
    void boardShowsThePlaceToday();

private:
    CentralSettings settings(const QString &site, bool reportLogin = true) const;

    // Null until initTestCase() has run; settings() dereferences it and must not be called
    // earlier.
    std::unique_ptr<PostgresServer> m_server;
    QString m_database = QStringLiteral("kette");
    // Taken once, so the cars sent and the spans the tests ask for name the same day even if a run
    // crosses midnight.
    QDate m_today = QDate::currentDate();
};

// The forwarding login is the same for whatever site name is passed. Without the report login its
// two fields stay at their defaults, which is how a test gets a site that may send but not read.
// The host is a directory, which libpq takes as the place of a Unix socket.
CentralSettings TestChainRanking::settings(const QString &site, bool reportLogin) const
{
    CentralSettings s;
    s.host = m_server->socketDir();
    s.port = m_server->port();
    s.database = m_database;
    s.user = QStringLiteral("site_user");
    s.password = kSitePassword;
    s.site = site;
    s.lane = QStringLiteral("Linie 1");
    if (reportLogin) {
        s.reportUser = QStringLiteral("report_user");
        s.reportPassword = kReportPassword;
    }
    return s;
}

// Three sites served cars today: Nord all within the target, the site with markup in its name
// half of them, the one named like a formula none; a fourth site's login exists but sent nothing.
void TestChainRanking::initTestCase()
{
    m_server = std::make_unique<PostgresServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    CentralSettings admin;
    admin.host = m_server->socketDir();
    admin.port = m_server->port();
    admin.database = QStringLiteral("postgres");
    admin.user = PostgresServer::superuser();
    admin.password = PostgresServer::superuserPassword();
    {
        TestConnection server(admin);
        // A database has to be created from a session in another one, here "postgres". The name
        // goes in unquoted and PostgreSQL folds it to lower case, so it must be lower case for
        // later connections to find it.
        QVERIFY(server.exec(QStringLiteral("CREATE DATABASE ") + m_database));
    }
    admin.database = m_database;
    TestConnection db(admin);
    QString error;
    // Has to precede the statements below, which need the lanetimer tables and roles in place.
    QVERIFY2(
        CentralSchema::migrate(db.db(), CentralSchema::kLatestVersion, &error), qPrintable(error));
    QVERIFY(db.exec(QStringLiteral("UPDATE lanetimer.accepted_days SET days_back = 36500")));
    // CREATE USER takes no bound parameters, so the password is put into the text and must not
    // contain a single quote.
    QVERIFY(db.exec(QStringLiteral("CREATE USER site_user PASSWORD '%1' IN ROLE lanetimer_site")
                        .arg(kSitePassword)));
    QVERIFY(db.exec(QStringLiteral("CREATE USER report_user PASSWORD '%1' IN ROLE lanetimer_report")
                        .arg(kReportPassword)));
    // One login is allowed to send for all three sites. The names are bound as values, since one
    // of them contains quotes and markup.
    for (const QString &site : { QStringLiteral("Nord"), kMarkup, kFormula }) {
        QSqlQuery allow(db.db());
        allow.prepare(QStringLiteral(
            "INSERT INTO lanetimer.site_logins (login, site) VALUES ('site_user', ?)"));
        allow.addBindValue(site);
        QVERIFY2(allow.exec(), qPrintable(allow.lastError().text()));
    }

    MemoryOutbox north;
    MemoryOutbox markup;
    MemoryOutbox formula;
    // Against the target of 150000 Nord has 4 of 4 cars within it. The markup site alternates
    // 100000 and 200000, giving 2 of 4 and a mean of 150000. The formula site has 0 of 4.
    for (int i = 1; i <= 4; ++i) {
        north.enqueueCar(i, makeCar(i, m_today, 60000));
        markup.enqueueCar(i, makeCar(i, m_today, i % 2 ? 100000 : 200000));
        formula.enqueueCar(i, makeCar(i, m_today, 180000));
    }
    // Declared after the outboxes, so the forwarders are destroyed first and never hold a pointer
    // to one that is gone.
    CentralForwarder f1(&north, kQuick);
    CentralForwarder f2(&markup, kQuick);
    CentralForwarder f3(&formula, kQuick);
    f1.setSettings(settings(QStringLiteral("Nord")));
    f2.setSettings(settings(kMarkup));
    f3.setSettings(settings(kFormula));
    for (Outbox *outbox : { static_cast<Outbox *>(&north), static_cast<Outbox *>(&markup),
             static_cast<Outbox *>(&formula) }) {
        // The tests may start only when nothing is pending any more; a car still on its way would
        // change shares and places.
        QTRY_COMPARE_WITH_TIMEOUT(outbox->pendingCount(), 0, 60000);
    }
}

void TestChainRanking::cleanupTestCase()
{
    m_server.reset();
}

void TestChainRanking::readsWhatTheReportRanks()
{
    const ChainRanking ranking = ReadChainRanking(settings(kMarkup), m_today, m_today, 0.05);
    QCOMPARE(ranking.problem, CentralProblem::None);
    // The shares 1.0, 0.5 and 0 set this order, and the star shows that only the site named in the
    // settings is marked as own.
    QCOMPARE(siteNames(ranking.sites), QStringList({ "Nord", kMarkup + " *", kFormula }));
    QCOMPARE(ranking.ownPlace(), 2);
    QCOMPARE(ranking.sites[1].cars, 4);
    QCOMPARE(ranking.sites[1].withinTarget, 0.5);
    QCOMPARE(ranking.sites[1].meanMs, 150000.0);
    // Sorted, the totals are 100000, 100000, 200000, 200000, so the 90th percentile falls among
    // the upper two.
    QCOMPARE(ranking.sites[1].p90Ms, 200000);
    // The very groups and order of the chain report.
    TestConnection reader(settings(kMarkup).forReport());
    const auto report = loadChainReport(reader.db(), m_today, m_today);
    QVERIFY(report);
    // Compares whole groups, so the figures and the order have to agree with the report, not just
    // the names.
    QCOMPARE(SitesOf(*report, kMarkup), ranking.sites);

    // A span without cars, and a site that sent none in it.
    const ChainRanking empty
        = ReadChainRanking(settings(kMarkup), QDate(2020, 1, 1), QDate(2020, 1, 31), 0.05);
    QCOMPARE(empty.problem, CentralProblem::None);
    QVERIFY(empty.sites.empty());
    const ChainRanking absent
        = ReadChainRanking(settings(QStringLiteral("Süd")), m_today, m_today, 0.05);
    QCOMPARE(absent.sites.size(), size_t(3));
    // Places count from 1, and 0 means the site is not among those ranked. "Süd" also occurs
    // inside the markup site's name, so the names must be compared whole.
    QCOMPARE(absent.ownPlace(), 0);
}

void TestChainRanking::windowRanksTheChain()
{
    RankingWindow window(nullptr, {}, QString(), [this] { return m_today; });
    window.setCentralSettings(settings(kMarkup));
    QVERIFY(window.showsChain());
    window.setSpan(Ranking::Span::Day, m_today);
    QSignalSpy shown(&window, &RankingWindow::rankingShown);
    window.show();
    QVERIFY(window.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
    // Settings, span and showing the window together lead to one announced ranking.
    QCOMPARE(shown.size(), 1);
    RankingTable *sites = window.sites();
    QCOMPARE(sites->rowCount(), 3);
    // Rows count from 0 in order of rank, so row 1 is second place.
    QCOMPARE(sites->data(sites->index(1, RankingTable::ColName)).toString(), kMarkup);
    QVERIFY(sites->data(sites->index(1, 0), RankingTable::OwnRole).toBool());
    QCOMPARE(sites->data(sites->index(2, RankingTable::ColName)).toString(), kFormula);
    // The site's name is shown as it is, not as markup.
    auto *headline = window.findChild<QLabel *>(QStringLiteral("Headline"));
    QCOMPARE(headline->textFormat(), Qt::PlainText);
    QVERIFY2(headline->text().endsWith(kMarkup + QStringLiteral(": Platz 2 von 3")),
        qPrintable(headline->text()));
    QCOMPARE(window.message(), QString());

    // A span without cars.
    window.setSpan(Ranking::Span::Month, QDate(2020, 2, 10));
    // Relies on the window being busy as soon as the span is set; otherwise the wait would end at
    // once and the old rows would be compared.
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
    QCOMPARE(sites->rowCount(), 0);
    QCOMPARE(window.message(), QStringLiteral("Keine Fahrzeuge in diesem Zeitraum."));

    // This site sent no car in the span: the others are ranked, and it says so.
    window.setCentralSettings(settings(QStringLiteral("Süd <i>neu</i>")));
    // Two changes follow each other on a visible window. The three rows expected below belong to
    // the last one; a result for the earlier empty month must not remain.
    window.setSpan(Ranking::Span::Week, m_today);
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
    QCOMPARE(sites->rowCount(), 3);
    QCOMPARE(window.message(),
        QStringLiteral("Diese Filiale (Süd <i>neu</i>) hat in diesem Zeitraum keine Fahrzeuge in "
                       "der Zentrale."));
    auto *message = window.findChild<QLabel *>(QStringLiteral("Message"));
    QCOMPARE(message->textFormat(), Qt::PlainText);
}

void TestChainRanking::faultsAreSaid_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("words");
    QTest::newRow("no server at that place")
        << "unreachable" << int(CentralProblem::Unreachable) << "nicht erreichbar";
    QTest::newRow("wrong password")
        << "password" << int(CentralProblem::PasswordRefused) << "Passwort abgelehnt";
    QTest::newRow("the site's own login may not read")
        << "site login" << int(CentralProblem::AccessDenied) << "Anmeldung für Auswertungen";
}

void TestChainRanking::faultsAreSaid()
{
    QFETCH(QString, fault);
    QFETCH(int, problem);
    QFETCH(QString, words);
    CentralSettings s = settings(QStringLiteral("Nord"), fault != "site login");
    if (fault == "unreachable") {
        // A socket directory that does not exist makes the connection fail without any network
        // wait.
        s.host = m_server->socketDir() + QStringLiteral("/nowhere");
    } else if (fault == "password") {
        // Only the report password is spoiled, so the refusal has to come from the report login
        // and not from the site's own.
        s.reportPassword = QStringLiteral("falsch");
    }
    const ChainRanking ranking = ReadChainRanking(s, m_today, m_today, 0.05);
    QCOMPARE(int(ranking.problem), problem);
    QVERIFY(ranking.sites.empty());

    RankingWindow window(nullptr, {}, QString(), [this] { return m_today; });
    window.setCentralSettings(s);
    QSignalSpy shown(&window, &RankingWindow::rankingShown);
    window.show();
    // The signal comes after a failed read too, so it can be waited for here.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
    // The direct read and the window's own read must arrive at the same problem. The check for the
    // words below then keeps a wrong text from passing merely because both sides share it.
    QCOMPARE(window.message(), RankingWindow::ProblemText(ranking));
    QVERIFY2(window.message().contains(words), qPrintable(window.message()));
    QCOMPARE(window.sites()->rowCount(), 0);
}

// A server that takes the connection and never answers: the window waits on its own thread,
// the lane goes on timing, and the window says the centre is not reachable once libpq gives up.
void TestChainRanking::timingGoesOnWhileTheCentreIsSilent()
{
    QTcpServer silent;
    // Without a port given, a free one is chosen. The system completes the connection by itself,
    // and nothing here ever writes to it.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    CentralSettings central = settings(QStringLiteral("Nord"));
    central.host = QStringLiteral("127.0.0.1");
    central.port = silent.serverPort();
    Site site(central);
    site.form->showRanking();
    RankingWindow *window = site.form->rankingWindow();
    QVERIFY(window);
    QVERIFY(window->showsChain());
    QVERIFY(window->busy());
    site.serveCar();
    site.serveCar();
    QCOMPARE(site.form->station()->lane()->servedCars(), 2);
    // Still busy after both cars: they were timed during the wait, not after it.
    QVERIFY(window->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 30000);
    QVERIFY2(window->message().contains(QStringLiteral("nicht erreichbar")),
        qPrintable(window->message()));
}

void TestChainRanking::boardShowsThePlaceToday()
{
    Site site(settings(kFormula));
    BoardModel *board = site.form->board();
    QCOMPARE(board->state().chainPlace, 0);
    // Asked for once the board is watched.
    site.form->showBoard();
    // The formula site has no car within the target and so comes third of three. This site's own
    // lane has timed nothing; the place comes from the cars sent at the start.
    QTRY_COMPARE_WITH_TIMEOUT(board->state().chainPlace, 3, 30000);
    QCOMPARE(board->state().chainSites, 3);
    QVERIFY(BoardJson(board->state()).contains(R"("chainPlace":{"place":3,"sites":3})"));

    // Without a central database the board shows none.
    QVERIFY(site.form->changeCentralSettings(CentralSettings()));
    // Checked without waiting: emptying the settings has to clear the place at once, and the JSON
    // then holds null instead of a place of 0.
    QCOMPARE(board->state().chainPlace, 0);
    QVERIFY(BoardJson(board->state()).contains(R"("chainPlace":null)"));
}

QTEST_MAIN(TestChainRanking)
#include "tst_chainranking.moc"
