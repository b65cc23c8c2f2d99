/*
 * Checks how groups of cars are ranked and how a ranking reaches a table. Small factories build
 * either finished groups or single car times. The groups go straight into Ranking::Rank, while the
 * car times first pass through Statistics::Summarize and are split by day or daypart. Rank
 * reorders its vector in place and fills in each group's rank and conspicuous flag, so positions
 * in the vector mean something different before and after the call. The date ranges a ranking
 * covers are tested on their own, and the last test reads ranked groups back through the item
 * model.
 */
#include "stats/dayparts.h"
#include "stats/ranking.h"
#include "stats/rankingtable.h"
#include "stats/statistics.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QTest>

namespace {

// "name cars within% meanS [left]": a group as the table below writes it.
Ranking::Group group(const QString &fields)
{
    // Splitting at spaces means a name given here cannot contain one. Missing fields read as empty
    // and become 0, so the fifth field may be dropped. "A 2 100 20 1" gives 2 cars, a share of
    // 1.0, a mean of 20000 ms, a p90 of 40000 ms and one implausible car.
    const QStringList f = fields.split(QLatin1Char(' '));
    Ranking::Group g;
    g.name = f.value(0);
    g.cars = f.value(1).toLongLong();
    g.withinTarget = f.value(2).toDouble() / 100.0;
    g.meanMs = f.value(3).toDouble() * 1000.0;
    g.p90Ms = qint64(g.meanMs) * 2;
    g.leftOut.byReason[size_t(FigureRules::LeftOutReason::Implausible)] = f.value(4).toInt();
    return g;
}

// Whole seconds as the history hands them over.
CarTimes car(const QDate &day, int hour, qint64 totalS, qint64 targetS = 150)
{
    CarTimes t;
    t.day = day;
    t.secondOfDay = hour * 3600;
    // Half the total for each part, so the two parts add up to totalMs: 61 s gives 30500 + 30500 =
    // 61000 ms.
    t.time1Ms = totalS * 500;
    t.time2Ms = totalS * 500;
    t.totalMs = totalS * 1000;
    t.targetMs = targetS * 1000;
    return t;
}

} // namespace

// QtTest runs the private slots as tests; a slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row.
class TestRanking : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void rangeOf_data();
    void rangeOf();
    void daysAndDaypartsOfASummary();
    void tableShowsNamesAsText();
};

// The one order of every ranking, with the share that makes a group "auffällig" at 5 %.
void TestRanking::rule_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("order");
    // Names here must be in alphabetical order, because rule() sorts what it collects before
    // comparing.
    QTest::addColumn<QStringList>("conspicuous");

    QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
    QTest::newRow("higher share first, whatever the mean")
        << QStringList { "A 10 50 60", "B 10 80 90" } << QStringList { "B", "A" } << QStringList();
    QTest::newRow("same share: shorter mean first")
        << QStringList { "A 10 80 90", "B 10 80 60" } << QStringList { "B", "A" } << QStringList();
    // The share is taken of all cars, counted and left out: 1 of 2 + 1 is 33 %, above the 5 %
    // limit.
    QTest::newRow("too many left out: last, however quick") << QStringList { "A 2 100 20 1",
        "B 10 50 200" } << QStringList { "B", "A" } << QStringList { "A" };
    // 1 of 19 + 1 is exactly 5 %, so the limit itself must still pass.
    QTest::newRow("exactly the share is not too many") << QStringList { "A 19 90 60 1",
        "B 10 50 200" } << QStringList { "A", "B" } << QStringList();
    // A and B each have 1 of 3 left out and fall behind C despite its share of 10 %; between them,
    // B's 100 % beats A's 50 %.
    QTest::newRow("among the conspicuous the figures decide")
        << QStringList { "A 2 50 20 1", "B 2 100 90 1", "C 10 10 300" }
        << QStringList { "C", "B", "A" } << QStringList { "A", "B" };
    QTest::newRow("only left-out cars: last") << QStringList { "A 0 0 0 2", "B 10 0 400" }
                                              << QStringList { "B", "A" } << QStringList { "A" };
    // C has fewer cars but the same share and mean, so the number of cars must not break a tie.
    QTest::newRow("a tie keeps the order given")
        << QStringList { "B 10 80 60", "A 10 80 60", "C 5 80 60" } << QStringList { "B", "A", "C" }
        << QStringList();
}

void TestRanking::rule()
{
    QFETCH(QStringList, groups);
    QFETCH(QStringList, order);
    QFETCH(QStringList, conspicuous);
    std::vector<Ranking::Group> ranked;
    for (const QString &fields : groups) {
        ranked.push_back(group(fields));
    }
    Ranking::Rank(ranked, 0.05);
    QStringList names;
    QStringList marked;
    for (size_t i = 0; i < ranked.size(); ++i) {
        names << ranked[i].name;
        // Ranks are positions counted from 1; tied groups get different ranks too.
        QCOMPARE(ranked[i].rank, int(i) + 1);
        if (ranked[i].conspicuous) {
            marked << ranked[i].name;
        }
    }
    QCOMPARE(names, order);
    // Collected in ranked order, for example B before A, while the expected list is alphabetical.
    marked.sort();
    QCOMPARE(marked, conspicuous);
}

void TestRanking::rangeOf_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("before");

    using S = Ranking::Span;
    QTest::newRow("a day") << int(S::Day) << QDate(2026, 12, 8) << QDate(2026, 12, 8)
                           << QDate(2026, 12, 8) << QDate(2026, 12, 7);
    QTest::newRow("week of a Tuesday") << int(S::Week) << QDate(2026, 12, 8) << QDate(2026, 12, 7)
                                       << QDate(2026, 12, 13) << QDate(2026, 12, 1);
    // Weeks run from Monday to Sunday, so a Sunday belongs to the Monday six days earlier.
    QTest::newRow("week of its Sunday") << int(S::Week) << QDate(2026, 12, 13) << QDate(2026, 12, 7)
                                        << QDate(2026, 12, 13) << QDate(2026, 12, 6);
    QTest::newRow("week across the year's end")
        << int(S::Week) << QDate(2026, 12, 31) << QDate(2026, 12, 28) << QDate(2027, 1, 3)
        << QDate(2026, 12, 24);
    // A step of a month keeps the day of the month: 8 December goes to 8 November.
    QTest::newRow("month") << int(S::Month) << QDate(2026, 12, 8) << QDate(2026, 12, 1)
                           << QDate(2026, 12, 31) << QDate(2026, 11, 8);
    // February has no 31st, so the step stops at its last day. The way back need not return to the
    // 31st, which is why rangeOf() compares whole ranges after it.
    QTest::newRow("the month before the 31st of March ends on the 29th of February")
        << int(S::Month) << QDate(2028, 3, 31) << QDate(2028, 3, 1) << QDate(2028, 3, 31)
        << QDate(2028, 2, 29);
}

void TestRanking::rangeOf()
{
    QFETCH(int, span);
    QFETCH(QDate, day);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, before);
    const Ranking::DayRange range = Ranking::RangeOf(Ranking::Span(span), day);
    QCOMPARE(range.from, from);
    QCOMPARE(range.to, to);
    QCOMPARE(Ranking::StepSpan(Ranking::Span(span), day, -1), before);
    // A step back and forth lands in the same span again.
    QCOMPARE(
        Ranking::RangeOf(Ranking::Span(span), Ranking::StepSpan(Ranking::Span(span), before, 1)),
        range);
}

// The days and dayparts of the statistics, each a group with the figures the statistics show;
// a day with only left-out cars is one of them too.
void TestRanking::daysAndDaypartsOfASummary()
{
    const QDate monday(2026, 12, 7);
    // Against the target of 150 s, Monday has one car within (100 s) and one over (200 s): share
    // 0.5, mean 150 s, p90 200 s. Both of Tuesday's cars are within.
    std::vector<CarTimes> cars { car(monday, 8, 100), car(monday, 12, 200),
        car(monday.addDays(1), 12, 60), car(monday.addDays(1), 12, 61) };
    CarTimes implausible = car(monday.addDays(3), 12, 5);
    // With no total the car adds nothing to the durations; it shows only in the left-out counts.
    implausible.totalMs = CarTimes::kNotMeasured;
    implausible.leftOut = qint8(FigureRules::LeftOutReason::Implausible);
    cars.push_back(implausible);
    const Dayparts dayparts = Dayparts::Defaults();
    const Statistics::Summary summary = Statistics::Summarize(cars, dayparts, 150000);

    std::vector<Ranking::Group> days = Ranking::DaysOf(summary);
    // Monday, Tuesday and Thursday; Wednesday has no car and so no group.
    QCOMPARE(days.size(), size_t(3));
    QCOMPARE(days[0].name, QStringLiteral("Mo. 07.12.2026"));
    QCOMPARE(days[0].cars, 2);
    QCOMPARE(days[0].withinTarget, 0.5);
    QCOMPARE(days[0].meanMs, 150000.0);
    QCOMPARE(days[0].p90Ms, 200000);
    // Tuesday leads with 100 % against Monday's 50 %. Thursday has 1 of 1 left out, which puts it
    // last and marks it.
    Ranking::Rank(days, 0.05);
    QCOMPARE(days[0].name, QStringLiteral("Di. 08.12.2026"));
    QCOMPARE(days[2].name, QStringLiteral("Do. 10.12.2026"));
    QVERIFY(days[2].conspicuous);

    std::vector<Ranking::Group> parts = Ranking::DaypartsOf(summary, dayparts);
    // Only the dayparts that had cars become groups: 8:00 falls in the first, 12:00 in the second.
    QCOMPARE(parts.size(), size_t(2));
    QCOMPARE(parts[0].name, QStringLiteral("Frühstück"));
    QCOMPARE(parts[1].name, QStringLiteral("Mittag"));
    // The cars of 200, 60 and 61 s; the implausible one is counted apart.
    QCOMPARE(parts[1].cars, 3);
    QCOMPARE(parts[1].leftOut.total(), 1);
}

void TestRanking::tableShowsNamesAsText()
{
    RankingTable table(QStringLiteral("Filiale"));
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<Ranking::Group> groups { group("x 20 75 95"), group("y 0 0 0 3"),
        group("z 19 50 100 1") };
    // Set afterwards because group() would split this name at its spaces, and before Rank()
    // because the indices refer to the order written above.
    groups[0].name = QStringLiteral("<b>Köln</b> & \"Süd\"");
    groups[1].name = QStringLiteral("=1+1");
    groups[2].own = true;
    // The order becomes x, z, y: z has exactly 5 % left out and keeps its place by share, y has
    // nothing but left-out cars.
    Ranking::Rank(groups, 0.05);
    table.setGroups(groups);

    const auto text
        = [&table](int row, int column) { return table.data(table.index(row, column)).toString(); };
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(text(0, RankingTable::ColName), QStringLiteral("<b>Köln</b> & \"Süd\""));
    QCOMPARE(text(0, RankingTable::ColShare), QStringLiteral("75,0 %"));
    QCOMPARE(text(0, RankingTable::ColMean), QStringLiteral("1:35"));
    QCOMPARE(text(0, RankingTable::ColP90), QStringLiteral("3:10"));
    // No car left out gives an empty cell, not a 0.
    QCOMPARE(text(0, RankingTable::ColLeftOut), QString());
    QCOMPARE(text(1, RankingTable::ColRank), QStringLiteral("2"));
    QCOMPARE(text(1, RankingTable::ColLeftOut), QStringLiteral("1 (5,0 %)"));
    // The own group was third when flagged and is now in row 1, so the flag has to move with its
    // group.
    QVERIFY(table.data(table.index(1, 0), RankingTable::OwnRole).toBool());
    QVERIFY(table.data(table.index(1, 0), Qt::FontRole).value<QFont>().bold());
    QVERIFY(!table.data(table.index(0, 0), RankingTable::OwnRole).toBool());
    // A site with only left-out cars: no times to tell, and too many left out.
    QCOMPARE(text(2, RankingTable::ColName), QStringLiteral("=1+1"));
    QCOMPARE(text(2, RankingTable::ColMean), QStringLiteral("–"));
    QCOMPARE(text(2, RankingTable::ColLeftOut), QStringLiteral("3 (100,0 %), auffällig"));
    QCOMPARE(table.headerData(RankingTable::ColName, Qt::Horizontal).toString(),
        QStringLiteral("Filiale"));
}

QTEST_GUILESS_MAIN(TestRanking)
#include "tst_ranking.moc"
