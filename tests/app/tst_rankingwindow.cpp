#include "app/mainwindow.h"
#include "app/rankingwindow.h"
#include "core/fakes.h"
#include "history/sqlitecarhistory.h"
#include "serial/simulatedserialdevice.h"
#include "stats/rankingtable.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

// The site's cars as the program reads them for its figures: from a history file, with a
// connection of the reading thread.
class HistoryFileCars final : public CarSource
{
public:
    explicit HistoryFileCars(const QString &file)
        : m_file(file)
    {
    }
    std::vector<CarRecord> cars(const QDate &from, const QDate &to) const override
    {
        SqliteCarHistory reader(m_file);
        return reader.open() ? reader.carsBetween(from, to) : std::vector<CarRecord>();
    }
    TimesQuery timesQuery(const QDate &from, const QDate &to) const override
    {
        return [file = m_file, from, to] {
            SqliteCarHistory reader(file);
            return reader.open() ? reader.timesBetween(from, to, 0) : std::vector<CarTimes>();
        };
    }

private:
    QString m_file;
};

CarRecord car(qint64 protocolId, const QDate &day, int hour, int n, qint64 totalMs,
    CarState state = CarState::Served)
{
    CarRecord c;
    c.protocolId = protocolId;
    c.day = day;
    c.businessDay = day;
    c.number = n;
    c.orderedAt = QDateTime(day, QTime(hour, n % 60));
    c.startText = c.orderedAt.time().toString(QStringLiteral("HH:mm:ss"));
    c.time1Ms = totalMs / 2;
    c.time2Ms = totalMs - totalMs / 2;
    c.totalMs = totalMs;
    c.targetMs = 150000;
    c.state = state;
    return c;
}

QStringList names(const RankingTable *table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        out << table->data(table->index(row, RankingTable::ColName)).toString();
    }
    return out;
}

} // namespace

class TestRankingWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ranksTheSitesOwnDays();
    void keyAndMenuOpenIt();

private:
    QTemporaryDir m_dir;
    QString m_history;
};

// A week of the site in its car history: Monday quick at breakfast, Tuesday slow at lunch,
// Wednesday quick in the evening but with two of six cars too quick to be cars; Thursday
// nothing; one car the Monday after.
void TestRankingWindow::initTestCase()
{
    m_history = m_dir.filePath(QStringLiteral("history.sqlite"));
    SqliteCarHistory history(m_history, SqliteCarHistory::Sync::Deferred);
    QVERIFY2(history.open(), qPrintable(describe(history.error())));
    const QDate monday(2026, 12, 7);
    const auto protocol = history.currentProtocol(monday);
    QVERIFY(protocol);
    HistoryChange change;
    int n = 0;
    const auto add = [&](const QDate &day, int hour, qint64 totalMs, CarState state) {
        change.writes.push_back({ car(protocol->id, day, hour, ++n, totalMs, state), true });
    };
    for (int i = 0; i < 10; ++i) {
        add(monday, 8, 60000, CarState::Served);
        add(monday.addDays(1), 12, 200000, CarState::Served);
    }
    for (int i = 0; i < 4; ++i) {
        add(monday.addDays(2), 18, 100000, CarState::Served);
    }
    for (int i = 0; i < 2; ++i) {
        add(monday.addDays(2), 18, 9000, CarState::Implausible);
    }
    add(monday.addDays(7), 12, 30000, CarState::Served);
    QVERIFY2(history.apply(change), qPrintable(describe(history.error())));
}

// The same rule as the chain's, over the site's days, dayparts and shifts, read from a real history.
void TestRankingWindow::ranksTheSitesOwnDays()
{
    HistoryFileCars source(m_history);
    const QDate wednesday(2026, 12, 9);
    RankingWindow window(
        &source, [] { return qint64(150000); }, QString(), [wednesday] { return wednesday; });
    QSignalSpy shown(&window, &RankingWindow::rankingShown);
    window.show();
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY(!window.showsChain());
    QCOMPARE(window.span(), Ranking::Span::Week);
    QCOMPARE(window.range().from, QDate(2026, 12, 7));
    QCOMPARE(names(window.days()),
        QStringList({ "Mo. 07.12.2026", "Di. 08.12.2026", "Mi. 09.12.2026" }));
    const Ranking::Group &wed = window.days()->groups()[2];
    QVERIFY(wed.conspicuous);
    QCOMPARE(wed.cars, 4);
    QCOMPARE(wed.withinTarget, 1.0);
    QCOMPARE(names(window.dayparts()), QStringList({ "Frühstück", "Mittag", "Abend" }));
    QCOMPARE(window.dayparts()->groups()[1].withinTarget, 0.0);
    // The early shift has breakfast and lunch, half of it within the goal; the late one is all
    // within it but rests on too few cars, and goes last.
    QCOMPARE(names(window.shifts()), QStringList({ "Frühschicht", "Spätschicht" }));
    QCOMPARE(window.shifts()->groups()[0].withinTarget, 0.5);
    QVERIFY(window.shifts()->groups()[1].conspicuous);
    QCOMPARE(window.message(), QString());
    auto *headline = window.findChild<QLabel *>(QStringLiteral("Headline"));
    QCOMPARE(headline->text(), QStringLiteral("Diese Filiale – Woche 50/2026 (07.12.–13.12.2026)"));

    // A span without a car says so.
    window.setSpan(Ranking::Span::Month, QDate(2026, 11, 20));
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(window.days()->rowCount(), 0);
    QCOMPARE(window.dayparts()->rowCount(), 0);
    QCOMPARE(window.message(), QStringLiteral("Keine Fahrzeuge in diesem Zeitraum."));

    // A day: its dayparts ranked; the month holds the Monday after too.
    window.setSpan(Ranking::Span::Day, QDate(2026, 12, 8));
    QTRY_VERIFY(!window.busy());
    QCOMPARE(names(window.days()), QStringList({ "Di. 08.12.2026" }));
    QCOMPARE(names(window.dayparts()), QStringList({ "Mittag" }));
    window.setSpan(Ranking::Span::Month, QDate(2026, 12, 31));
    QTRY_VERIFY(!window.busy());
    QCOMPARE(window.days()->rowCount(), 4);
    QCOMPARE(window.days()->groups()[0].name, QStringLiteral("Mo. 14.12.2026"));
}

void TestRankingWindow::keyAndMenuOpenIt()
{
    QTemporaryDir dir;
    FakeTicks ticks(10000);
    SettingsStore store(dir.filePath(QStringLiteral("lanetimer.conf")),
        dir.filePath(QStringLiteral("lanetimer.key")));
    MainWindow form(&ticks, 10000,
        AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path()), &store,
        noDevice);
    form.waitForProtocol();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.rankingWindow());
    QTest::keyClick(&form, Qt::Key_F9);
    QVERIFY(form.rankingWindow());
    QVERIFY(QTest::qWaitForWindowExposed(form.rankingWindow()));
    QCOMPARE(form.rankingWindow()->windowTitle(), QStringLiteral("Filialvergleich"));
    QVERIFY(!form.rankingWindow()->showsChain());
    form.rankingWindow()->close();
    auto *menu = form.findChild<QMenu *>(QStringLiteral("PopupMenuProtokol"));
    auto *item = form.findChild<QAction *>(QStringLiteral("rankingMenuItem"));
    QVERIFY(menu->actions().contains(item));
    item->trigger();
    QVERIFY(form.rankingWindow()->isVisible());
    QTRY_VERIFY(!form.rankingWindow()->busy());
}

QTEST_MAIN(TestRankingWindow)
#include "tst_rankingwindow.moc"
