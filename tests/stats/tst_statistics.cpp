#include "core/figurerules.h"
#include "protocol/protocoltable.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/figurestable.h"
#include "stats/shifts.h"
#include "stats/statistics.h"

#include "core/timebase.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Statistics;

namespace {

constexpr qint64 kTarget = 150000;

CarRecord car(qint64 totalMs, qint64 time1Ms = CarRecord::kNotMeasured,
    qint64 time2Ms = CarRecord::kNotMeasured, const QDateTime &orderedAt = {})
{
    CarRecord c;
    c.totalMs = totalMs;
    c.time1Ms = time1Ms;
    c.time2Ms = time2Ms;
    c.targetMs = kTarget;
    c.orderedAt = orderedAt;
    c.state = CarState::Served;
    c.businessDay = orderedAt.date();
    return c;
}

CarRecord orderedAt(const QDate &day, const QTime &time, qint64 totalMs = 60000)
{
    CarRecord c = car(totalMs, 0, totalMs, QDateTime(day, time));
    c.day = day;
    return c;
}

// count, mean, median, p90, longest
using Expected = QList<qint64>;

Expected figuresList(const DurationFigures &f)
{
    return { f.count, f.meanMs, f.medianMs, f.p90Ms, f.longestMs };
}

// The figures are worked out over what they read of each car.
Summary summaryOf(const std::vector<CarRecord> &cars)
{
    return Summarize(TimesOf(cars), Dayparts::Defaults(), kTarget);
}

GroupFigures figuresOf(const std::vector<CarRecord> &cars)
{
    return summaryOf(cars).overall;
}

// Two days, the second with three cars: 1:00 at 06:10, 2:00 and 3:00 at 12:xx.
std::vector<CarRecord> twoDays()
{
    const QDate day(2026, 12, 14);
    return { orderedAt(day, QTime(9, 0), 90000), orderedAt(day.addDays(1), QTime(6, 10), 60000),
        orderedAt(day.addDays(1), QTime(12, 5), 120000),
        orderedAt(day.addDays(1), QTime(12, 50), 180000) };
}

// One line a car, so that a difference shows which car and which value.
QStringList texts(const std::vector<CarTimes> &cars)
{
    QStringList lines;
    for (const CarTimes &c : cars) {
        lines << QStringLiteral("%1 %2s %3 %4 %5 target %6")
                     .arg(c.day.toString(Qt::ISODate))
                     .arg(c.secondOfDay)
                     .arg(c.time1Ms)
                     .arg(c.time2Ms)
                     .arg(c.totalMs)
                     .arg(c.targetMs);
    }
    return lines;
}

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    // Each row worked by hand; the target is 2:30.
    void totalFigures_data()
    {
        QTest::addColumn<QList<qint64>>("totals");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<int>("within");

        QTest::newRow("no car") << QList<qint64> {} << Expected { 0, 0, 0, 0, 0 } << 0;
        QTest::newRow("one car") << QList<qint64> { 100000 }
                                 << Expected { 1, 100000, 100000, 100000, 100000 } << 1;
        // 60, 120, 180 s: p90 is rank ceil(2.7) = 3.
        QTest::newRow("odd count") << QList<qint64> { 60000, 180000, 120000 }
                                   << Expected { 3, 120000, 120000, 180000, 180000 } << 2;
        // 30, 60, 90, 150 s: median (60 + 90) / 2; p90 rank ceil(3.6) = 4; 150 s is within.
        QTest::newRow("even count") << QList<qint64> { 90000, 30000, 150000, 60000 }
                                    << Expected { 4, 82500, 75000, 150000, 150000 } << 4;
        // 120 four times and 200: mean 680 / 5 = 136; p90 rank ceil(4.5) = 5.
        QTest::newRow("ties") << QList<qint64> { 120000, 120000, 200000, 120000, 120000 }
                              << Expected { 5, 136000, 120000, 200000, 200000 } << 4;
        QTest::newRow("ten cars, p90 is the ninth")
            << QList<qint64> { 100000, 90000, 80000, 70000, 60000, 50000, 40000, 30000, 20000,
                   10000 }
            << Expected { 10, 55000, 55000, 90000, 100000 } << 10;
        QTest::newRow("eleven cars, p90 is the tenth")
            << QList<qint64> { 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000,
                   100000, 110000 }
            << Expected { 11, 60000, 60000, 100000, 110000 } << 11;
        QTest::newRow("exactly at the target")
            << QList<qint64> { 150000 } << Expected { 1, 150000, 150000, 150000, 150000 } << 1;
        // The row reads 2:30 and is not red; the car counts as 2:30.
        QTest::newRow("under a second over the target")
            << QList<qint64> { 150999 } << Expected { 1, 150000, 150000, 150000, 150000 } << 1;
        QTest::newRow("a whole second over the target")
            << QList<qint64> { 151000 } << Expected { 1, 151000, 151000, 151000, 151000 } << 0;
        // As their rows read them, so that the mean of a printout is the mean of its times.
        QTest::newRow("each duration counts by its whole seconds")
            << QList<qint64> { 1999, 3001 } << Expected { 2, 2000, 2000, 3000, 3000 } << 2;
    }

    void totalFigures()
    {
        QFETCH(QList<qint64>, totals);
        QFETCH(Expected, expected);
        QFETCH(int, within);
        std::vector<CarRecord> cars;
        for (qint64 t : totals) {
            cars.push_back(car(t));
        }
        const GroupFigures g = figuresOf(cars);
        QCOMPARE(figuresList(g.of(Measure::Total)), expected);
        QCOMPARE(g.finishedCars, int(totals.size()));
        QCOMPARE(g.withinTarget, within);
        QCOMPARE(g.shareWithinTarget(), totals.isEmpty() ? 0.0 : double(within) / totals.size());
    }

    // (Zeit 1, Zeit 2, Gesamtzeit) in seconds: (30, 90, 120), (60, 30, 90), (45, 45, 90) and a
    // car at the window with Zeit 1 of 15 s.
    void eachDurationHasItsOwnFigures()
    {
        std::vector<CarRecord> cars { car(120000, 30000, 90000), car(90000, 60000, 30000),
            car(90000, 45000, 45000), car(CarRecord::kNotMeasured, 15000) };
        const GroupFigures g = figuresOf(cars);
        // The car still at the window is no served car: not even its Zeit 1 counts.
        QCOMPARE(figuresList(g.of(Measure::Time1)), (Expected { 3, 45000, 45000, 60000, 60000 }));
        QCOMPARE(figuresList(g.of(Measure::Time2)), (Expected { 3, 55000, 45000, 90000, 90000 }));
        QCOMPARE(figuresList(g.of(Measure::Total)), (Expected { 3, 100000, 90000, 120000, 120000 }));
        QCOMPARE(g.finishedCars, 3);
        QCOMPARE(g.withinTarget, 3);
        QCOMPARE(MeasureName(Measure::Time1), QStringLiteral("Zeit 1"));
        QCOMPARE(MeasureName(Measure::Time2), QStringLiteral("Zeit 2"));
        QCOMPARE(MeasureName(Measure::Total), QStringLiteral("Gesamtzeit"));
    }

    // The share within the target agrees with the protocol's red rows wherever they can meet.
    void withinTargetAgreesWithTheRedRows_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("total");
        for (const char *target : { "1:00", "2:30", "5:00" }) {
            for (qint64 total : { 0, 59999, 60000, 60999, 61000, 149999, 150000, 150999, 151000,
                     299000, 300000, 300999, 301000, 605000 }) {
                QTest::addRow("%lld against %s", total, target) << QString::fromLatin1(target)
                                                                 << total;
            }
        }
    }

    void withinTargetAgreesWithTheRedRows()
    {
        QFETCH(QString, target);
        QFETCH(qint64, total);
        ProtocolTable table;
        table.setUpHeader();
        table.setTargetCaption(target);
        table.setCell(ProtocolTable::ColTotal, 1, FormatDuration(DurationMs(total)));
        QCOMPARE(WithinTarget(total, qint64(ParseDuration(target)) * 1000), !table.rowIsRed(1));
    }

    void perHourAndAcrossMidnight()
    {
        const QDate day(2026, 12, 14);
        const QDate next = day.addDays(1);
        // The last two ordered in the same protocol after midnight.
        std::vector<CarRecord> cars { orderedAt(day, QTime(11, 59, 59), 100000),
            orderedAt(day, QTime(12, 0, 0), 200000), orderedAt(day, QTime(23, 59, 30), 120000),
            orderedAt(day, QTime(0, 0, 10), 60000) };
        cars[3].orderedAt = QDateTime(next, QTime(0, 0, 10));
        cars[3].businessDay = next;

        const Summary summary = summaryOf(cars);
        const auto &hours = summary.hours;
        QCOMPARE(hours[11].finishedCars, 1);
        QCOMPARE(hours[12].finishedCars, 1);
        QCOMPARE(hours[12].withinTarget, 0);
        QCOMPARE(hours[23].finishedCars, 1);
        QCOMPARE(hours[0].finishedCars, 1);
        QCOMPARE(hours[0].of(Measure::Total).meanMs, 60000);
        int all = 0;
        for (const GroupFigures &h : hours) {
            all += h.finishedCars;
        }
        QCOMPARE(all, 4);

        // Each car counts for the business day of its order: the one after midnight for the next
        // day, whatever protocol it sat in; both night cars for the night.
        const auto &days = summary.days;
        QCOMPARE(days.size(), size_t(2));
        QCOMPARE(days[0].day, day);
        QCOMPARE(days[0].figures.finishedCars, 3);
        QCOMPARE(days[1].day, next);
        QCOMPARE(days[1].figures.finishedCars, 1);
        const auto &parts = summary.dayparts;
        QCOMPARE(parts.size(), size_t(5));
        QCOMPARE(parts[1].finishedCars, 2); // Mittag: 11:59:59 and 12:00
        QCOMPARE(parts[4].finishedCars, 2); // Nacht: 23:59:30 and 00:00:10
        QCOMPARE(parts[4].of(Measure::Total).meanMs, 90000);

        // A site whose business day begins at 1:00 counts the car of 00:00:10 for the day
        // before, in its hour of the clock.
        cars[3].businessDay = FigureRules::BusinessDay(cars[3].orderedAt, 60);
        const Summary late = summaryOf(cars);
        QCOMPARE(late.days.size(), size_t(1));
        QCOMPARE(late.days[0].figures.finishedCars, 4);
        QCOMPARE(late.hours[0].finishedCars, 1);
    }

    void daypartBoundaries_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("part");
        const auto row = [](const char *name, QTime time, const char *part) {
            QTest::newRow(name) << time << QString::fromUtf8(part);
        };
        row("midnight", QTime(0, 0), "Nacht");
        row("05:59", QTime(5, 59, 59), "Nacht");
        row("06:00", QTime(6, 0), "Frühstück");
        row("10:29", QTime(10, 29, 59), "Frühstück");
        row("10:30", QTime(10, 30), "Mittag");
        row("14:00", QTime(14, 0), "Nachmittag");
        row("16:59", QTime(16, 59), "Nachmittag");
        row("17:00", QTime(17, 0), "Abend");
        row("20:59", QTime(20, 59, 59), "Abend");
        row("21:00", QTime(21, 0), "Nacht");
        row("23:59", QTime(23, 59, 59), "Nacht");
    }

    void daypartBoundaries()
    {
        QFETCH(QTime, time);
        QFETCH(QString, part);
        const Dayparts parts = Dayparts::Defaults();
        QCOMPARE(parts.parts()[size_t(parts.indexAt(time))].name, part);
    }

    void daypartsChosenByTheUser()
    {
        using Part = Dayparts::Part;
        const Dayparts halves = Dayparts::From({ { "Vormittag", 0 }, { "Nachmittag", 720 } });
        QCOMPARE(halves.size(), 2);
        QCOMPARE(halves.indexAt(QTime(0, 0)), 0);
        QCOMPARE(halves.indexAt(QTime(11, 59)), 0);
        QCOMPARE(halves.indexAt(QTime(12, 0)), 1);
        QCOMPARE(halves.indexAt(QTime(23, 59)), 1);
        QCOMPARE(halves.rangeText(1), QStringLiteral("12:00–00:00"));
        QCOMPARE(Dayparts::Defaults().rangeText(4), QStringLiteral("21:00–06:00"));

        QCOMPARE(Dayparts::From({ { "A", 600 }, { "B", 600 } }), Dayparts::Defaults());
        QCOMPARE(Dayparts::From({ { "A", 600 }, { "B", 300 } }), Dayparts::Defaults());
        QCOMPARE(Dayparts::From({ { "A", 600 }, { " ", 700 } }), Dayparts::Defaults());
        QCOMPARE(Dayparts::From({ { "A", 1440 } }), Dayparts::Defaults());
        QCOMPARE(Dayparts::From(std::vector<Part> {}), Dayparts::Defaults());
    }

    void daypartsAreStored()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("lanetimer.conf"), QSettings::IniFormat);
        QCOMPARE(Dayparts::Read(settings), Dayparts::Defaults());

        // Früh with targets of its own, Spät with the site's.
        const Dayparts chosen = Dayparts::From(
            { { "Früh", 5 * 60 + 15, 210000, 0, 60000 }, { "Spät", 15 * 60 } });
        chosen.write(settings);
        settings.sync();
        QSettings reread(dir.filePath("lanetimer.conf"), QSettings::IniFormat);
        QCOMPARE(Dayparts::Read(reread), chosen);
        QCOMPARE(Dayparts::Read(reread).targets(),
            (std::vector<DaypartTargets> { { 5 * 60 + 15, 210000, 0, 60000 }, { 15 * 60 } }));
        QCOMPARE(chosen.label(0), QStringLiteral("Früh 05:15–15:00, Ziel 3:30"));
        QCOMPARE(chosen.label(1), QStringLiteral("Spät 15:00–05:15"));
        // Parts without targets of their own give the lane none: the site's hold all day.
        QVERIFY(Dayparts::Defaults().targets().empty());
        reread.setValue("Dayparts/1/Target", "lang");
        QCOMPARE(Dayparts::Read(reread).parts().front().targetMs, qint64(0));

        // A start that is not a clock time makes the stored parts unusable as a whole.
        reread.setValue("Dayparts/2/Start", "25:99");
        QCOMPARE(Dayparts::Read(reread), Dayparts::Defaults());
    }

    void histogramOfTotals()
    {
        // Bins of 30 s, at most six: the last one holds everything from 2:30 on.
        const std::vector<CarRecord> cars { car(10000), car(29999), car(30000), car(150000),
            car(151000), car(400000), car(CarRecord::kNotMeasured, 5000) };
        const auto bins = TotalTimeHistogram(TimesOf(cars), 30000, 6);
        QCOMPARE(bins.size(), size_t(6));
        QCOMPARE(bins[0].within, 2);
        QCOMPARE(bins[1].within, 1);
        QCOMPARE(bins[2].within + bins[2].over, 0);
        QCOMPARE(bins[5].fromMs, 150000);
        QCOMPARE(bins[5].within, 1);
        QCOMPARE(bins[5].over, 2);
        QVERIFY(TotalTimeHistogram({}, 30000, 6).empty());
        QCOMPARE(TotalTimeHistogram(TimesOf({ car(5000) }), 30000, 6).size(), size_t(1));
    }

    void carsFromTheProtocol()
    {
        ProtocolTable table;
        table.setUpHeader();
        table.setTargetCaption(QStringLiteral("2:30"));
        const QList<QStringList> rows {
            { "1", "23:58:00", "23:59:00", "23:59:30", "1:00", "0:30", "1:30" },
            { "2", "00:01:00", "00:02:00", "00:03:40", "1:00", "1:40", "2:40" },
            { "", "", "", "", "", "", "" },
            { "4", "2:03:27 PM", "", "", "", "", "" },
        };
        table.setRowCountWithHeader(int(rows.size()) + 1);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < 7; ++c) {
                table.setCell(c, r + 1, rows[r][c]);
            }
        }
        const QDate today(2026, 12, 15);
        const std::vector<CarRecord> cars = CarsFromProtocol(table, today);
        QCOMPARE(cars.size(), size_t(3));
        QCOMPARE(cars[0].day, today.addDays(-1));
        QCOMPARE(cars[0].orderedAt, QDateTime(today.addDays(-1), QTime(23, 58)));
        QCOMPARE(cars[0].totalMs, 90000);
        QCOMPARE(cars[0].time2Ms, 30000);
        QCOMPARE(cars[1].day, today);
        QCOMPARE(cars[1].orderedAt.time().hour(), 0);
        QCOMPARE(cars[1].totalMs, 160000);
        QCOMPARE(cars[1].targetMs, 150000);
        QCOMPARE(cars[2].number, 4);
        QCOMPARE(cars[2].orderedAt.time(), QTime(14, 3, 27));
        QVERIFY(!cars[2].finished());
        QCOMPARE(cars[2].time1Ms, CarRecord::kNotMeasured);

        const GroupFigures g = figuresOf(cars);
        QCOMPARE(g.finishedCars, 2);
        QCOMPARE(g.withinTarget, 1);

        // The figures' own reading of the rows gives what they would read of the full records.
        QCOMPARE(texts(TimesFromProtocol(table, today)), texts(TimesOf(cars)));
        QCOMPARE(TimesFromProtocol(table, today)[0].secondOfDay, 23 * 3600 + 58 * 60);

        const ProtocolCarSource source(&table, [today] { return today; });
        QCOMPARE(source.cars(today, today).size(), size_t(2));
        QCOMPARE(source.cars(today.addDays(-1), today).size(), size_t(3));
        QCOMPARE(source.cars(today.addDays(1), today.addDays(2)).size(), size_t(0));
        for (const auto &[from, to] : { std::pair(today, today), std::pair(today.addDays(-1), today),
                 std::pair(today.addDays(1), today.addDays(2)) }) {
            QCOMPARE(texts(source.timesQuery(from, to)()), texts(TimesOf(source.cars(from, to))));
        }
    }

    // A row the lane timed is read as its values, not from its texts: its business day (not the
    // day its clock time suggests), its exact durations by their whole seconds, and a car still
    // in the lane counts in no figure. A row with only its texts beside it is read from them.
    void carsFromTheProtocolsValues()
    {
        ProtocolTable table;
        table.setUpHeader();
        table.setRowCountWithHeader(4);
        const QStringList texts { "1", "00:30:00", "00:31:00", "00:32:30", "1:00", "1:30", "2:30" };
        for (int r = 1; r <= 3; ++r) {
            for (int c = 0; c < 7; ++c) {
                table.setCell(c, r, texts[c]);
            }
        }
        const QDate today(2026, 12, 15);
        CarValues served;
        served.state = CarState::Served;
        served.orderedAtMs = QDateTime(today, QTime(0, 30)).toMSecsSinceEpoch();
        served.businessDay = today.addDays(-1);
        served.time1Ms = 60900;
        served.time2Ms = 90900;
        served.totalMs = 151800;
        served.targetMs = 150000;
        table.setCar(1, served);
        CarValues inLane = served;
        inLane.state = CarState::InLane;
        inLane.time2Ms = inLane.totalMs = CarValues::kNotMeasured;
        table.setCar(2, inLane);

        const std::vector<CarRecord> cars = CarsFromProtocol(table, today);
        QCOMPARE(cars.size(), size_t(3));
        QCOMPARE(cars[0].day, today.addDays(-1));
        QCOMPARE(cars[0].totalMs, qint64(151000));
        QCOMPARE(cars[0].time1Ms, qint64(60000));
        QCOMPARE(cars[1].state, CarState::InLane);
        QVERIFY(!cars[1].finished());
        QCOMPARE(cars[2].day, today);
        QCOMPARE(cars[2].totalMs, qint64(150000));
        const std::vector<CarTimes> times = TimesFromProtocol(table, today);
        QCOMPARE(times.size(), size_t(2));
        QCOMPARE(figuresOf(cars).withinTarget, 1);
    }

    void shiftsAreStored()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("lanetimer.conf"), QSettings::IniFormat);
        QCOMPARE(Shifts::Read(settings), Shifts::Defaults());
        QCOMPARE(Shifts::Defaults().label(2), QStringLiteral("Nachtschicht 22:00–06:00"));
        QCOMPARE(Shifts::Defaults().lengthMinutes(2), 8 * 60);

        const Shifts chosen = Shifts::From({ { "Tag", 7 * 60 }, { "Abend", 15 * 60 + 30 } });
        chosen.write(settings);
        settings.sync();
        QSettings reread(dir.filePath("lanetimer.conf"), QSettings::IniFormat);
        QCOMPARE(Shifts::Read(reread), chosen);
        QCOMPARE(chosen.indexAt(6 * 60 + 59), 1);
        QCOMPARE(chosen.lengthMinutes(1), 15 * 60 + 30);
        QCOMPARE(Shifts::From({ { "Rund um die Uhr", 0 } }).lengthMinutes(0), 24 * 60);
        // Shifts that cannot form a day, or a start that is no clock time: the defaults.
        QCOMPARE(Shifts::From({ { "A", 600 }, { "B", 600 } }), Shifts::Defaults());
        QCOMPARE(Shifts::From({ { "", 600 } }), Shifts::Defaults());
        reread.setValue("Shifts/1/Start", "14.00");
        QCOMPARE(Shifts::Read(reread), Shifts::Defaults());
    }

    void figuresTable()
    {
        const std::vector<CarRecord> cars = twoDays();
        const Dayparts parts = Dayparts::Defaults();
        const Summary summary = Summarize(TimesOf(cars), parts, kTarget);
        QCOMPARE(summary.overall.finishedCars, 4);
        QCOMPARE(HoursWithCars(summary.hours).first, 6);
        QCOMPARE(HoursWithCars(summary.hours).last, 12);
        QCOMPARE(HoursWithCars({}).last, -1);
        QCOMPARE(ShareText(2.0 / 3.0), QStringLiteral("66,7 %"));

        FiguresTable table;
        QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setSummary(summary, parts);
        // Overall, five dayparts, hours 6 to 12, two days.
        QCOMPARE(table.rowCount(), 1 + 5 + 7 + 2);
        const auto cell = [&table](int row, int column) {
            return table.data(table.index(row, column)).toString();
        };
        QCOMPARE(table.headerData(0, Qt::Vertical).toString(), QStringLiteral("Gesamt"));
        QCOMPARE(cell(0, FiguresTable::ColCars), QStringLiteral("4"));
        QCOMPARE(cell(0, FiguresTable::ColShare), QStringLiteral("75,0 %"));
        QCOMPARE(cell(0, FiguresTable::ColMean), QStringLiteral("1:52"));
        QCOMPARE(cell(0, FiguresTable::ColMedian), QStringLiteral("1:45"));
        QCOMPARE(cell(0, FiguresTable::ColP90), QStringLiteral("3:00"));
        QCOMPARE(table.headerData(2, Qt::Vertical).toString(), QStringLiteral("Mittag 10:30–14:00"));
        QCOMPARE(cell(2, FiguresTable::ColMean), QStringLiteral("2:30"));
        QCOMPARE(table.headerData(6, Qt::Vertical).toString(), QStringLiteral("06–07 Uhr"));
        QCOMPARE(cell(7, FiguresTable::ColCars), QStringLiteral("0"));
        QCOMPARE(cell(7, FiguresTable::ColMean), QStringLiteral("–"));
        QCOMPARE(cell(7, FiguresTable::ColShare), QStringLiteral("–"));
        QCOMPARE(table.data(table.index(14, 0), FiguresTable::RowKindRole).toInt(),
            int(FiguresTable::RowKind::Day));
        QCOMPARE(cell(14, FiguresTable::ColCars), QStringLiteral("3"));

        // Zeit 1 of these cars is 0:00 throughout.
        table.setMeasure(Measure::Time1);
        QCOMPARE(cell(0, FiguresTable::ColMean), QStringLiteral("0:00"));
        QCOMPARE(cell(0, FiguresTable::ColCars), QStringLiteral("4"));

        // The shifts' rows follow the dayparts': 9:00, 6:10, 12:05 and 12:50 are all Früh.
        const Shifts shifts = Shifts::Defaults();
        table.setMeasure(Measure::Total);
        table.setSummary(Summarize(TimesOf(cars), parts, &shifts, kTarget), parts, &shifts);
        QCOMPARE(table.rowCount(), 1 + 5 + 3 + 7 + 2);
        QCOMPARE(table.headerData(6, Qt::Vertical).toString(),
            QStringLiteral("Frühschicht 06:00–14:00"));
        QCOMPARE(table.data(table.index(6, 0), FiguresTable::RowKindRole).toInt(),
            int(FiguresTable::RowKind::Shift));
        QCOMPARE(cell(6, FiguresTable::ColCars), QStringLiteral("4"));
        QCOMPARE(cell(6, FiguresTable::ColShare), QStringLiteral("75,0 %"));
        QCOMPARE(cell(7, FiguresTable::ColCars), QStringLiteral("0"));
    }

    void shiftsRanked_data()
    {
        // The totals of each shift's cars (the target is 2:30): Mo Früh, Mo Spät, Mo Nacht (its
        // cars after midnight), Di Früh; the order expected, best first, as "day index".
        QTest::addColumn<QList<QList<qint64>>>("totals");
        QTest::addColumn<QStringList>("ranked");
        QTest::newRow("by share within the goal") << QList<QList<qint64>> { { 60000, 200000 },
            { 60000, 60000 }, { 200000 }, {} } << QStringList { "14 1", "14 0", "14 2" };
        QTest::newRow("a tie in share goes to the shorter mean") << QList<QList<qint64>> {
            { 120000 }, { 60000, 90000 }, { 200000, 60000, 60000, 60000 }, { 140000 }
        } << QStringList { "14 1", "14 0", "15 0", "14 2" };
        QTest::newRow("2 of 3 ties with 4 of 6, the shorter mean first") << QList<QList<qint64>> {
            { 90000, 90000, 200000 }, { 61000, 61000, 61000, 61000, 200000, 200000 }, {}, {}
        } << QStringList { "14 1", "14 0" };
        QTest::newRow("no served car: nothing ranked")
            << QList<QList<qint64>> { {}, {}, {}, {} } << QStringList {};
    }

    // The shifts of a span are ranked as the week's report names its best and worst: one shift
    // of one day each, a night shift with its cars after midnight.
    void shiftsRanked()
    {
        QFETCH(QList<QList<qint64>>, totals);
        QFETCH(QStringList, ranked);
        const QDate monday(2026, 12, 14);
        const QDateTime starts[] = { QDateTime(monday, QTime(7, 0)),
            QDateTime(monday, QTime(15, 0)), QDateTime(monday.addDays(1), QTime(1, 0)),
            QDateTime(monday.addDays(1), QTime(8, 0)) };
        std::vector<CarRecord> cars;
        for (int shift = 0; shift < totals.size(); ++shift) {
            for (int i = 0; i < totals[shift].size(); ++i) {
                const QDateTime at = starts[shift].addSecs(60 * i);
                cars.push_back(orderedAt(at.date(), at.time(), totals[shift][i]));
            }
        }
        const QDateTime later(monday.addDays(7), QTime(12, 0));
        QStringList order;
        for (const ShiftFigures &f :
            RankShifts(TimesOf(cars), Shifts::Defaults(), 0, monday, monday.addDays(6), later)) {
            order << QStringLiteral("%1 %2").arg(f.day.day()).arg(f.index);
        }
        QCOMPARE(order, ranked);
    }

    // A shift still running when the report is written is left out, and so is a shift that
    // began before the span.
    void shiftsRankedOnlyWhenEndedAndInTheSpan()
    {
        const QDate sunday(2026, 12, 20);
        const std::vector<CarRecord> cars { orderedAt(sunday, QTime(23, 0)),
            orderedAt(sunday.addDays(1), QTime(0, 30)), orderedAt(sunday, QTime(7, 0)),
            orderedAt(sunday.addDays(-6), QTime(0, 30)) };
        const QDate monday = sunday.addDays(-6);
        const auto rankedAt = [&](const QDateTime &now) {
            QStringList order;
            for (const ShiftFigures &f :
                RankShifts(TimesOf(cars), Shifts::Defaults(), 0, monday, sunday, now)) {
                order << QStringLiteral("%1 %2 %3")
                             .arg(f.day.day())
                             .arg(f.index)
                             .arg(f.figures.finishedCars);
            }
            return order;
        };
        QCOMPARE(rankedAt(QDateTime(sunday.addDays(1), QTime(0, 1))), QStringList { "20 0 1" });
        QCOMPARE(rankedAt(QDateTime(sunday.addDays(1), QTime(6, 0))),
            (QStringList { "20 0 1", "20 2 2" }));
    }

    // The cars the figures leave out change none of them: they are counted apart, by why, in
    // their day and hour, and a day with too many of them is "auffällig".
    void leftOutCarsAreCountedApart()
    {
        const QDate second(2026, 12, 15);
        std::vector<CarRecord> cars = twoDays();
        CarRecord quick = orderedAt(second, QTime(12, 20), 9000);
        quick.state = CarState::Implausible;
        CarRecord gone = orderedAt(second, QTime(13, 30));
        gone.state = CarState::DrivenOff;
        gone.totalMs = CarRecord::kNotMeasured;
        CarRecord removed = orderedAt(second, QTime(12, 40));
        removed.deleted = true;
        removed.removalReason = RemovalReason::TestVehicle;
        // Neither is a car the user left out: a row cleared, a car still in the lane.
        CarRecord cleared = orderedAt(second, QTime(12, 41));
        cleared.deleted = true;
        CarRecord inLane = orderedAt(second, QTime(12, 42));
        inLane.state = CarState::InLane;
        inLane.totalMs = CarRecord::kNotMeasured;
        cars.insert(cars.end(), { quick, gone, removed, cleared, inLane });

        const Summary with = summaryOf(cars);
        const Summary without = summaryOf(twoDays());
        QCOMPARE(with.overall.finishedCars, without.overall.finishedCars);
        QCOMPARE(figuresList(with.overall.of(Measure::Total)),
            figuresList(without.overall.of(Measure::Total)));
        QCOMPARE(with.histogram.size(), without.histogram.size());
        FigureRules::LeftOutCounts expected;
        expected.byReason = { 1, 1, 0, 1 };
        QCOMPARE(with.overall.leftOut, expected);
        QCOMPARE(with.days.size(), size_t(2));
        QCOMPARE(with.days[0].figures.leftOut.total(), 0);
        QCOMPARE(with.days[1].figures.leftOut, expected);
        QCOMPARE(with.hours[12].leftOut.total(), 2);
        QCOMPARE(with.hours[12].finishedCars, 2);
        // An hour with no car served but one left out is shown.
        QCOMPARE(HoursWithCars(with.hours).last, 13);

        FiguresTable table;
        table.setSummary(with, Dayparts::Defaults());
        const auto leftOut = [&table](int row) {
            return table.data(table.index(row, FiguresTable::ColLeftOut)).toString();
        };
        // 3 of 7 cars: the whole and its second day are conspicuous, an hour is never judged.
        QCOMPARE(leftOut(0),
            QStringLiteral("3 (auffällig): 1 unplausibel, 1 ohne Bedienung, 1 entfernt"));
        QCOMPARE(table.headerData(12, Qt::Vertical).toString(), QStringLiteral("12–13 Uhr"));
        QCOMPARE(leftOut(12), QStringLiteral("2: 1 unplausibel, 1 entfernt"));
        QCOMPARE(leftOut(table.rowCount() - 2), QString());
        QVERIFY(leftOut(table.rowCount() - 1).startsWith(QStringLiteral("3 (auffällig)")));
        table.setConspicuousShare(0.5);
        QCOMPARE(leftOut(0), QStringLiteral("3: 1 unplausibel, 1 ohne Bedienung, 1 entfernt"));
    }

    // Enough cars for the figures to be worked out on two threads: the cars of twoDays() 6,000
    // times each have their figures, with 6,000 times the counts, in every group.
    void manyCarsHaveTheFiguresOfFew()
    {
        constexpr int kTimes = 6000;
        const std::vector<CarRecord> few = twoDays();
        std::vector<CarRecord> many;
        for (int i = 0; i < kTimes; ++i) {
            many.insert(many.end(), few.begin(), few.end());
        }
        const Summary expected = summaryOf(few);
        const Summary actual = summaryOf(many);
        const auto scaled = [](const GroupFigures &g, int times) {
            QList<qint64> values { qint64(g.finishedCars) * times, qint64(g.withinTarget) * times };
            for (const DurationFigures &f : g.durations) {
                values << qint64(f.count) * times << f.meanMs << f.medianMs << f.p90Ms << f.longestMs;
            }
            return values;
        };
        QCOMPARE(scaled(actual.overall, 1), scaled(expected.overall, kTimes));
        for (int h = 0; h < kHoursPerDay; ++h) {
            QCOMPARE(scaled(actual.hours[size_t(h)], 1), scaled(expected.hours[size_t(h)], kTimes));
        }
        QCOMPARE(actual.dayparts.size(), expected.dayparts.size());
        for (size_t p = 0; p < expected.dayparts.size(); ++p) {
            QCOMPARE(scaled(actual.dayparts[p], 1), scaled(expected.dayparts[p], kTimes));
        }
        QCOMPARE(actual.days.size(), size_t(2));
        for (size_t d = 0; d < expected.days.size(); ++d) {
            QCOMPARE(actual.days[d].day, expected.days[d].day);
            QCOMPARE(scaled(actual.days[d].figures, 1), scaled(expected.days[d].figures, kTimes));
        }
    }
};

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
