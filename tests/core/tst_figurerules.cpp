/*
 * Checks the shared rules that turn cars into figures: which cars count, what day and shift they
 * fall in, how duration texts are read, and the mean, median and p90 of their times. QtTest runs a
 * `_data` slot before the slot of the same name and then calls that slot once per row, so column
 * names and types must match the QFETCH lines. Most tests compare one rule with fixed expected
 * values. The minute of the day and the figures of many durations are instead compared with a
 * slower, plainer calculation made in the test.
 */
#include "core/figurerules.h"
#include "figurecases.h"

#include <QtTest>

#include <functional>
#include <map>
#include <ctime>

// The rules every figure is made by: the cases here are those the history's SQL is tested with.
class TestFigureRules : public QObject
{
    Q_OBJECT

private slots:
    void carsCountAndAreWithin_data();
    void carsCountAndAreWithin();
    void businessDay_data();
    void businessDay();
    void shiftAt_data();
    void shiftAt();
    void durationFromText_data();
    void durationFromText();
    void figuresOfDurations_data();
    void figuresOfDurations();
    void figuresOfManyDurationsAsSorted_data();
    void figuresOfManyDurationsAsSorted();
    void implausible_data();
    void implausible();
    void minuteOfDay_data();
    void minuteOfDay();
    void leftOutShare_data();
    void leftOutShare();
};

void TestFigureRules::minuteOfDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Berlin, summer time begins and ends") << QByteArray("Europe/Berlin");
    QTest::newRow("Kathmandu, a quarter hour off") << QByteArray("Asia/Kathmandu");
    QTest::newRow("Lord Howe, half an hour of summer time") << QByteArray("Australia/Lord_Howe");
}

// The local minute of a moment, as the dayparts take it, is the clock's, also on the days the
// clock is put forward or back, and whichever order the moments come in.
void TestFigureRules::minuteOfDay()
{
    QFETCH(QByteArray, zone);
    // TZ belongs to the whole process, so the value found here is kept and put back at the end;
    // otherwise later tests would run in this row's zone.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // Makes the C library read TZ again, since a changed variable alone need not reach its local
    // time functions.
    tzset();
    QCOMPARE(FigureRules::MinuteOfDay(CarValues::kNoMoment), -1);
    // Berlin changes its clock on 29 March and 25 October, Lord Howe on 5 April and 4 October.
    // Every zone is run over all four days, so ordinary days are covered as well.
    const QList<QDate> days { QDate(2026, 3, 29), QDate(2026, 4, 5), QDate(2026, 10, 4),
        QDate(2026, 10, 25) };
    int checked = 0;
    for (const QDate &day : days) {
        // Starting at noon UTC the day before, 420 steps of 7:13 reach 50 hours and 23 minutes on,
        // past the end of the day in question in these zones.
        const qint64 from = QDateTime(day.addDays(-1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        for (const bool backwards : { false, true }) {
            for (int i = 0; i < 420; ++i) {
                // The odd 13 seconds keep the moments from falling on whole minutes. Running the
                // same moments backwards shows that an answer does not depend on the one asked for
                // before it.
                const qint64 ms = from + qint64(backwards ? 419 - i : i) * (7 * 60 + 13) * 1000;
                const int expected
                    = QDateTime::fromMSecsSinceEpoch(ms).time().msecsSinceStartOfDay() / 60000;
                QCOMPARE(FigureRules::MinuteOfDay(ms), expected);
                ++checked;
            }
        }
    }
    // 4 days × 2 directions × 420 moments; the count proves that the loops really ran.
    QCOMPARE(checked, 3360);
    // A null value means TZ was not set at all, which is not the same as set but empty, so it is
    // removed again rather than set to nothing.
    before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
    tzset();
}

void TestFigureRules::implausible_data()
{
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<qint64>("minimumMs");
    QTest::addColumn<bool>("implausible");
    QTest::newRow("14.9 s under 15 s") << qint64(14900) << qint64(15000) << true;
    // The limit itself is still plausible: only a time strictly below the minimum is flagged.
    QTest::newRow("15.0 s at 15 s") << qint64(15000) << qint64(15000) << false;
    QTest::newRow("0 s") << qint64(0) << qint64(15000) << true;
    // A minimum of 0 switches the rule off, so even one second passes.
    QTest::newRow("rule off") << qint64(1000) << qint64(0) << false;
    // A missing time is no short time: the marker for it must not be compared with the minimum as
    // if it were a duration.
    QTest::newRow("not measured") << CarRecord::kNotMeasured << qint64(15000) << false;
}

void TestFigureRules::implausible()
{
    QFETCH(qint64, totalMs);
    QFETCH(qint64, minimumMs);
    QFETCH(bool, implausible);
    QCOMPARE(FigureRules::IsImplausible(totalMs, minimumMs), implausible);
}

void TestFigureRules::leftOutShare_data()
{
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<int>("counted");
    QTest::addColumn<double>("share");
    QTest::addColumn<bool>("conspicuous");
    // Against the share a manager allows by default, 5 %.
    QTest::newRow("none left out") << 0 << 10 << 0.0 << false;
    // With nothing left out and nothing counted the share is 0, not the result of a division by
    // zero.
    QTest::newRow("no cars at all") << 0 << 0 << 0.0 << false;
    // The share is taken of left out and counted cars together: 1 / (1 + 19) = 0.05. Equal to the
    // allowed share is not yet conspicuous.
    QTest::newRow("one in twenty is 5 %, not more") << 1 << 19 << 0.05 << false;
    QTest::newRow("one in three") << 1 << 2 << 1.0 / 3.0 << true;
    QTest::newRow("every car left out") << 2 << 0 << 1.0 << true;
}

void TestFigureRules::leftOutShare()
{
    QFETCH(int, leftOut);
    QFETCH(int, counted);
    QFETCH(double, share);
    QFETCH(bool, conspicuous);
    FigureRules::LeftOutCounts counts;
    for (int i = 0; i < leftOut; ++i) {
        // Goes through the reasons in turn, so the share has to add up the cars of different
        // reasons.
        counts.add(FigureRules::LeftOutReason(i % FigureRules::kLeftOutReasons));
    }
    QCOMPARE(counts.share(counted), share);
    QCOMPARE(counts.isConspicuous(counted, FigureSettings().conspicuousShare), conspicuous);
}

void TestFigureRules::carsCountAndAreWithin_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < FigureCases().size(); ++i) {
        // The row carries only the index, so the case type needs no registration with Qt's
        // meta-type system, and the case's name labels a failure.
        QTest::newRow(FigureCases()[i].name) << int(i);
    }
}

void TestFigureRules::carsCountAndAreWithin()
{
    QFETCH(int, index);
    const FigureCase &c = FigureCases()[size_t(index)];
    CarRecord car;
    car.state = c.state;
    car.deleted = c.deleted;
    car.totalMs = c.totalMs;
    car.targetMs = c.targetMs;
    car.removalReason = c.removal;
    QCOMPARE(FigureRules::CountsInFigures(car), c.counts);
    const auto leftOut = FigureRules::LeftOutReasonOf(car);
    // -1 stands for a car that is not left out, as a reason's own number cannot be negative here.
    QCOMPARE(leftOut ? int(*leftOut) : -1, c.leftOut);
    // Being within the target is asked only of cars that count; for the others the case's value is
    // not looked at.
    if (c.counts) {
        QCOMPARE(FigureRules::WithinTarget(c.totalMs, c.targetMs), c.within);
    }
}

void TestFigureRules::businessDay_data()
{
    QTest::addColumn<QDateTime>("orderedAt");
    QTest::addColumn<int>("dayStartMinute");
    QTest::addColumn<QDate>("day");
    const QDate d(2026, 12, 13);
    QTest::newRow("midday") << QDateTime(d, QTime(12, 0)) << 0 << d;
    QTest::newRow("23:58 stays on its day") << QDateTime(d, QTime(23, 58)) << 0 << d;
    QTest::newRow("00:00 is the next day") << QDateTime(d.addDays(1), QTime(0, 0)) << 0
                                           << d.addDays(1);
    // 1:30 is minute 90, before the day's start at minute 180, so the car still belongs to the day
    // before.
    QTest::newRow("01:30 with a day from 3:00") << QDateTime(d.addDays(1), QTime(1, 30)) << 180
                                                << d;
    QTest::newRow("03:00 with a day from 3:00") << QDateTime(d.addDays(1), QTime(3, 0)) << 180
                                                << d.addDays(1);
    // One second before the start is still the old day, while 3:00 sharp in the row above is the
    // new one.
    QTest::newRow("02:59:59 with a day from 3:00")
        << QDateTime(d.addDays(1), QTime(2, 59, 59)) << 180 << d;
    QTest::newRow("across new year") << QDateTime(QDate(2027, 1, 1), QTime(0, 30)) << 60
                                     << QDate(2026, 12, 31);
    // An invalid moment gives an invalid date rather than some day counted from nothing.
    QTest::newRow("no moment") << QDateTime() << 0 << QDate();
}

void TestFigureRules::businessDay()
{
    QFETCH(QDateTime, orderedAt);
    QFETCH(int, dayStartMinute);
    QFETCH(QDate, day);
    QCOMPARE(FigureRules::BusinessDay(orderedAt, dayStartMinute), day);
}

void TestFigureRules::shiftAt_data()
{
    // The car's clock time; its business day follows from it by the business day's start.
    QTest::addColumn<QDateTime>("orderedAt");
    QTest::addColumn<int>("dayStartMinute");
    QTest::addColumn<int>("index");
    // The business day on which the shift began, which can differ both from the car's own business
    // day and from the calendar date in startedOn.
    QTest::addColumn<QDate>("shiftDay");
    QTest::addColumn<QDate>("startedOn");
    // Früh 6:00, Spät 14:00, Nacht 22:00 (to 6:00).
    const QDate fri(2026, 12, 18);
    const QDate sat = fri.addDays(1);
    const QDate thu = fri.addDays(-1);
    QTest::newRow("Früh at its start") << QDateTime(fri, QTime(6, 0)) << 0 << 0 << fri << fri;
    QTest::newRow("Früh's last second")
        << QDateTime(fri, QTime(13, 59, 59)) << 0 << 0 << fri << fri;
    QTest::newRow("Spät at its start") << QDateTime(fri, QTime(14, 0)) << 0 << 1 << fri << fri;
    QTest::newRow("Nacht before midnight") << QDateTime(fri, QTime(23, 30)) << 0 << 2 << fri << fri;
    // The car's business day is already Saturday, but the shift began on Friday at 22:00, so both
    // dates go back to Friday.
    QTest::newRow("Nacht after midnight, day from 0:00")
        << QDateTime(sat, QTime(1, 30)) << 0 << 2 << fri << fri;
    QTest::newRow("Nacht at 5:59, day from 0:00")
        << QDateTime(sat, QTime(5, 59)) << 0 << 2 << fri << fri;
    QTest::newRow("Nacht before the day's start at 3:00")
        << QDateTime(sat, QTime(2, 59)) << 180 << 2 << fri << fri;
    QTest::newRow("Nacht after the day's start at 3:00")
        << QDateTime(sat, QTime(3, 0)) << 180 << 2 << fri << fri;
    QTest::newRow("Früh with a day from 3:00")
        << QDateTime(sat, QTime(6, 0)) << 180 << 0 << sat << sat;
    // The two dates part here: the shift starts on Saturday at 6:00 by the calendar, but with a
    // day from 8:00 that moment still belongs to Friday's business day.
    QTest::newRow("day's start inside Früh, at 8:00")
        << QDateTime(sat, QTime(7, 0)) << 480 << 0 << fri << sat;
    QTest::newRow("first minute of the year") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << 0 << 2
                                              << QDate(2026, 12, 31) << QDate(2026, 12, 31);
    QTest::newRow("Nacht of the night before, seen at 0:10 of a day from 0:00")
        << QDateTime(fri, QTime(0, 10)) << 0 << 2 << thu << thu;
}

void TestFigureRules::shiftAt()
{
    QFETCH(QDateTime, orderedAt);
    QFETCH(int, dayStartMinute);
    QFETCH(int, index);
    QFETCH(QDate, shiftDay);
    QFETCH(QDate, startedOn);
    // Starts in minutes of the day, ascending. No ends are given: a shift lasts until the next
    // start, and the last one runs over midnight to the first.
    const std::vector<int> starts { 6 * 60, 14 * 60, 22 * 60 };
    const QDate businessDay = FigureRules::BusinessDay(orderedAt, dayStartMinute);
    // ShiftAt takes the second of the day, whereas the starts and the day's start are in minutes.
    const int second = orderedAt.time().msecsSinceStartOfDay() / 1000;
    const FigureRules::ShiftKey key
        = FigureRules::ShiftAt(starts, businessDay, second, dayStartMinute);
    QCOMPARE(key.index, index);
    QCOMPARE(key.day, shiftDay);
    QCOMPARE(key.startedOn, startedOn);
}

void TestFigureRules::durationFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    constexpr qint64 kNone = CarRecord::kNotMeasured;
    QTest::newRow("m:ss") << "2:30" << qint64(150000);
    QTest::newRow("blanks around") << " 1:05 " << qint64(65000);
    // In m:ss the minutes may go past 59: 61 × 60 + 5 = 3665 seconds, the same as 1:01:05 in the
    // next row.
    QTest::newRow("an hour as minutes") << "61:05" << qint64(3665000);
    QTest::newRow("an hour as h:mm:ss") << "1:01:05" << qint64(3665000);
    QTest::newRow("blank") << " " << kNone;
    QTest::newRow("empty") << "" << kNone;
    // Text that does not fit is answered with the not-measured marker, never with a guess: a
    // number without a colon could be minutes or seconds.
    QTest::newRow("seconds alone") << "45" << kNone;
    QTest::newRow("one-digit seconds") << "2:3" << kNone;
    QTest::newRow("seconds over 59") << "2:60" << kNone;
    QTest::newRow("negative") << "0:-5" << kNone;
    QTest::newRow("text after it") << "2:30x" << kNone;
    QTest::newRow("four fields") << "1:01:05:00" << kNone;
}

void TestFigureRules::durationFromText()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QCOMPARE(FigureRules::DurationFromText(text), ms);
}

void TestFigureRules::figuresOfDurations_data()
{
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("mean");
    QTest::addColumn<qint64>("median");
    QTest::addColumn<qint64>("p90");
    // Without values the figures are 0, not the not-measured marker.
    QTest::newRow("none") << QList<qint64> {} << 0 << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("odd count") << QList<qint64> { 3000, 1000, 2000 } << 3 << qint64(2000)
                               << qint64(2000) << qint64(3000);
    // Sorted, the values are 1000, 2001, 3000, 4000. The mean is 10001 / 4 = 2500.25 and the
    // median (2001 + 3000) / 2 = 2500.5, both cut to 2500. The p90 rank is 3.6 rounded up to 4,
    // the last value.
    QTest::newRow("even count, mean of the middle two, truncated")
        << QList<qint64> { 1000, 2001, 4000, 3000 } << 4 << qint64(2500) << qint64(2500)
        << qint64(4000);
    QTest::newRow("p90 by nearest rank of ten")
        << QList<qint64> { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 } << 10 << qint64(55)
        << qint64(55) << qint64(90);
    // The marker enters neither the count nor the mean, so one value remains and is all three
    // figures.
    QTest::newRow("not measured left out")
        << QList<qint64> { CarRecord::kNotMeasured, 5000 } << 1 << qint64(5000) << qint64(5000)
        << qint64(5000);
    // The sorted values are three times 1000, twice 2000 and 9000. The middle two are the last
    // 1000 and the first 2000, giving 1500, so a median from counted values must look across two
    // entries.
    QTest::newRow("repeated values, middle two across a run")
        << QList<qint64> { 2000, 9000, 1000, 2000, 1000, 1000 } << 6 << qint64(2666) << qint64(1500)
        << qint64(9000);
}

void TestFigureRules::figuresOfDurations()
{
    QFETCH(QList<qint64>, values);
    QFETCH(int, count);
    QFETCH(qint64, mean);
    QFETCH(qint64, median);
    QFETCH(qint64, p90);
    std::vector<qint64> v(values.begin(), values.end());
    // The same figures from each value with its number of cars, in no particular order.
    std::map<qint64, qint64, std::greater<>> cars;
    // The not-measured marker is counted like any other value here, so FiguresOfCounted has to
    // leave it out by itself.
    for (qint64 value : values) {
        ++cars[value];
    }
    std::vector<FigureRules::CountedDuration> counted;
    for (const auto &[ms, n] : cars) {
        counted.push_back({ ms, n });
    }
    // Both ways of handing over the same cars must give identical figures, hence one set of
    // expected values for the two.
    for (const FigureRules::DurationFigures &f :
        { FigureRules::FiguresOfDurations(v), FigureRules::FiguresOfCounted(counted) }) {
        QCOMPARE(f.count, count);
        QCOMPARE(f.meanMs, mean);
        QCOMPARE(f.medianMs, median);
        QCOMPARE(f.p90Ms, p90);
    }
}

// Many values take a counting path of their own (whole seconds, a narrow spread) beside the
// selection; both must give the ranks of the values sorted.
void TestFigureRules::figuresOfManyDurationsAsSorted_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("spread");
    QTest::newRow("a day, whole seconds, odd") << 1371 << qint64(1000) << qint64(600);
    QTest::newRow("a day, whole seconds, even") << 1370 << qint64(1000) << qint64(600);
    QTest::newRow("just enough to count, negative and all equal") << 256 << qint64(-1000)
                                                                  << qint64(1);
    QTest::newRow("spread too wide to count") << 400 << qint64(1000) << qint64(100000);
    QTest::newRow("milliseconds") << 5001 << qint64(1) << qint64(900000);
    QTest::newRow("a year") << 500000 << qint64(1000) << qint64(3600);
}

void TestFigureRules::figuresOfManyDurationsAsSorted()
{
    QFETCH(int, count);
    QFETCH(qint64, step);
    QFETCH(qint64, spread);
    // A fixed seed gives the same values in every run, so a failure can be repeated. The unsigned
    // arithmetic below wraps at 32 bits, which is well defined.
    quint32 seed = 7;
    std::vector<qint64> values(static_cast<size_t>(count));
    for (qint64 &v : values) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the lowest 8 bits, which repeat soonest in a generator of this kind. A spread of
        // 600 with a step of 1000 gives whole seconds from 30000 to 629000 ms.
        v = 30000 + qint64((seed >> 8) % quint32(spread)) * step;
    }
    std::vector<qint64> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const qint64 median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    const FigureRules::DurationFigures f = FigureRules::FiguresOfDurations(values);
    QCOMPARE(f.count, count);
    QCOMPARE(f.medianMs, median);
    // Nearest rank in whole numbers: (9n + 9) / 10 is 0.9 n rounded up, and 1 is taken off for the
    // index. For n = 1371 that is 12348 / 10 = 1234, so index 1233.
    QCOMPARE(f.p90Ms, sorted[size_t((9 * n + 9) / 10 - 1)]);
    QCOMPARE(f.longestMs, sorted.back());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFigureRules)
#include "tst_figurerules.moc"
