/*
 * Checks that the guard holds back an interruption until it has lasted its set time, then passes
 * it on with the moment it began. One group of tests scripts the guard alone and compares the
 * words it lets through. The other drives a whole road, from line words through guard and decoder
 * to the lane, and compares the protocol rows. There a road with flickering must give the rows of
 * a clean one, and a guard with both times at zero must give the rows of a road without a guard.
 */
#include "core/barrierguard.h"
#include "core/timebase.h"
#include "fakes.h"
#include "protocol/protocoltable.h"

#include <QTest>

namespace {

// Writes each word as two hex digits, its moment in decimal and a star if it was held: word 0x20
// from tick 100, let through later, reads "20@100*".
QString texts(const std::vector<BarrierGuard::Release> &words)
{
    QStringList out;
    for (const BarrierGuard::Release &w : words) {
        out << QStringLiteral("%1@%2%3")
                   .arg(w.word, 2, 16, QLatin1Char('0'))
                   .arg(w.at)
                   .arg(w.held ? QStringLiteral("*") : QString());
    }
    return out.join(QLatin1Char(' '));
}

// Words: 0x20 the start barrier at the order point (DSR), 0x10 the stop barrier at the window
// (CTS), 0x40 the ring line.
const BarrierGuardSettings kTypical { 8000, 4000 };

// One lane behind the port: the guard, the decoder and the lane, the lane reading the moment of
// each change. A clean road and the same road with a flickering barrier must give the same rows.
struct Road
{
    // The order of these members matters: laneTicks points to ticks, and lane to table and
    // laneTicks, so each must be declared after what it uses.
    FakeTicks ticks { 0 };
    ProtocolTable table;
    HeldTicks laneTicks { &ticks };
    LaneModel lane { &table, &laneTicks, 0 };
    BarrierGuard guard;
    BarrierDecoder decoder;
    // The present state of both lines, kept so that a step can change one bit and leave the other
    // as it is.
    quint32 word = 0;
    const bool guarded;

    explicit Road(const BarrierGuardSettings &settings, bool guarded = true)
        : guarded(guarded)
    {
        table.setUpHeader();
        // Backdating makes the wall clock agree with the moment of the change. A rise at tick 1000
        // that is let through at 9000 must be written as 12:00:01, not 12:00:09.
        lane.setWallClock(laneTicks.backdating(
            [this] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)).addMSecs(ticks.now()); }));
        guard.setSettings(settings);
        // Starts guard and decoder from a known word with both lines free, so the first
        // interruption of a script is a rise.
        change(0);
    }

    void change(quint32 next)
    {
        word = next;
        // The guard may return no word, one or several for a single report; the decoder sees only
        // what it returns.
        if (guarded) {
            laneTicks.apply(guard.lineWord(word, ticks.now()), decoder, lane);
        } else {
            decoder.handleModemStatus(word, lane);
        }
    }
    // Time passes; what lasts its time is let through when it does, as the station's timer does.
    void wait(int ms)
    {
        const Tick end = ticks.now() + Tick(ms);
        // Stops at each due moment on the way instead of jumping to the end: with a rise at 1000
        // and a wait of 10000, the release runs at 9000 and the clock then goes on to 11000. A
        // moment due exactly at the end is included, so it comes before the next step. nextDue()
        // is asked again each round because a release changes it, and the loop relies on that to
        // finish.
        while (guarded && guard.nextDue() && DurationBetween(*guard.nextDue(), end) >= 0) {
            ticks.set(*guard.nextDue());
            laneTicks.apply(guard.releaseDue(ticks.now()), decoder, lane);
        }
        ticks.set(end);
    }
    // Ten interruptions of 5 to 50 ms in one second.
    void flicker(quint32 bit)
    {
        // Each pulse is followed by a pause that fills up 100 ms, so the whole takes exactly 1000
        // ms and can stand in for a "1000" step without shifting later times. It ends with the
        // line free.
        static const int kPulses[] = { 5, 12, 50, 20, 35, 8, 50, 27, 5, 44 };
        for (int pulse : kPulses) {
            change(word | bit);
            wait(pulse);
            change(word & ~bit);
            wait(100 - pulse);
        }
    }

    // Steps: S/s the start barrier interrupted/free, W/w the window's; S~/W~ a second of
    // flickering; a number the milliseconds that pass.
    void drive(const QString &steps)
    {
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool isNumber = false;
            const int ms = step.toInt(&isNumber);
            // The letter picks the line whatever its case; the case is looked at below to switch
            // it on or off. For a number the bit goes unused.
            const quint32 bit = step.front().toUpper() == QLatin1Char('S') ? BarrierDecoder::kDsrOn
                                                                          : BarrierDecoder::kCtsOn;
            if (isNumber) {
                wait(ms);
            } else if (step.endsWith(QLatin1Char('~'))) {
                flicker(bit);
            } else {
                change(step.front().isUpper() ? word | bit : word & ~bit);
            }
        }
    }

    QStringList rows() const
    {
        QStringList out;
        // Row 0 is the header. Blank rows are left out, so a road without a finished car gives an
        // empty list.
        for (int r = 1; r < table.rowCountWithHeader(); ++r) {
            if (!table.rowIsBlank(r)) {
                const ProtocolTable::Row cells = table.row(r);
                out << QStringList(cells.begin(), cells.end()).join(QLatin1Char('|'));
            }
        }
        return out;
    }
};

} // namespace

class TestBarrierGuard : public QObject
{
    Q_OBJECT

private slots:
    void words_data()
    {
        QTest::addColumn<int>("orderMs");
        QTest::addColumn<int>("windowMs");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("passed");
        // Steps: ms=word the port reports a word; ms? the guard's timer; x the port closes.
        QTest::newRow("off: every word as it came")
            << 0 << 0 << "0=20 5=20 6=00 7=40" << "20@0 20@5 00@6 40@7";
        QTest::newRow("a short interruption is dropped")
            << 8000 << 4000 << "0=00 100=20 150=00 9000?" << "00@0";
        // The rise at 100 is due at 8100 and still carries 100 when it is released at 9000. The
        // end at 20000 has nothing to wait for and passes without a star.
        QTest::newRow("a long one at its moment, its end at once")
            << 8000 << 4000 << "0=00 100=20 9000? 20000=00" << "00@0 20@100* 00@20000";
        // 8100 - 100 is exactly 8000. No timer step is needed: the report of the end first lets
        // the held rise out and then passes itself.
        QTest::newRow("exactly the set time counts")
            << 8000 << 4000 << "0=00 100=20 8100=00" << "00@0 20@100* 00@8100";
        QTest::newRow("a millisecond less does not")
            << 8000 << 4000 << "0=00 100=20 8099=00" << "00@0";
        QTest::newRow("the window has its own time")
            << 8000 << 4000 << "0=00 100=10 4099? 4100?" << "00@0 10@100*";
        // The window's rise has lasted its time at 4100, but the order point's older one is not
        // due until 8000. Letting 30 out first would turn the order of the changes round, so both
        // come at 8000, each with its own moment.
        QTest::newRow("words wait behind a held interruption, in their order")
            << 8000 << 4000 << "0=00 0=20 100=30 4100? 8000?" << "00@0 20@0* 30@100*";
        QTest::newRow("flickering before a car: the car from its own rise")
            << 8000 << 4000 << "0=00 10=20 30=00 45=20 90=00 100=20 8100?" << "00@0 20@100*";
        // A ring change has no set time of its own, yet it may not overtake the rise held since
        // tick 10, so both come out at 8010.
        QTest::newRow("the ring line waits too")
            << 8000 << 4000 << "0=00 10=20 20=60 8010?" << "00@0 20@10* 60@20*";
        QTest::newRow("a barrier without a set time passes at once")
            << 0 << 4000 << "0=00 10=20 20=00" << "00@0 20@10 00@20";
        QTest::newRow("and waits behind the other's held interruption")
            << 0 << 4000 << "0=00 10=10 20=30 4009? 4010?" << "00@0 10@10* 30@20*";
        // The order point's rise lasts only from 10 to 30 and is dropped. The window's rise at 20
        // must survive this, and its word loses the dropped bit: 10 instead of the reported 30.
        QTest::newRow("a dropped interruption leaves the other line's change")
            << 8000 << 4000 << "0=00 10=20 20=30 30=10 4020?" << "00@0 10@20*";
        // Closing forgets the rise from tick 10, so the time starts afresh with the one at 9500,
        // due at 17500.
        QTest::newRow("a rise held when the port closes is no car")
            << 8000 << 4000 << "0=00 10=20 x 9000? 9500=20 17499? 17500?" << "00@0 20@9500*";
    }
    void words()
    {
        QFETCH(int, orderMs);
        QFETCH(int, windowMs);
        QFETCH(QString, steps);
        QFETCH(QString, passed);
        BarrierGuard guard;
        guard.setSettings({ orderMs, windowMs });
        std::vector<BarrierGuard::Release> out;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            std::vector<BarrierGuard::Release> words;
            if (step == QLatin1String("x")) {
                guard.forgetHeld();
            } else if (step.endsWith(QLatin1Char('?'))) {
                words = guard.releaseDue(Tick(step.chopped(1).toUInt()));
            } else {
                const QStringList parts = step.split(QLatin1Char('='));
                words = guard.lineWord(parts[1].toUInt(nullptr, 16), Tick(parts[0].toUInt()));
            }
            // Gathers what all steps let through, so the comparison covers the order across the
            // whole script.
            out.insert(out.end(), words.begin(), words.end());
        }
        QCOMPARE(texts(out), passed);
    }

    void nextDueIsTheFirstHeldRiseToLast()
    {
        BarrierGuard guard;
        guard.setSettings(kTypical);
        guard.lineWord(0x00, 0);
        QCOMPARE(guard.nextDue(), std::nullopt);
        guard.lineWord(0x20, 100);
        QCOMPARE(guard.nextDue(), std::optional<Tick>(8100));
        guard.lineWord(0x30, 200);
        // 200 + 4000 comes before 100 + 8000, so the later rise is the first to last its time.
        QCOMPARE(guard.nextDue(), std::optional<Tick>(4200));
        // Near the counter's wrap the order still holds.
        BarrierGuard wrapping;
        wrapping.setSettings(kTypical);
        // Tick(-1000) is 4294966296, and 8000 later the counter has wrapped to 7000; the window's
        // rise at -500 is due at 3500. Plain comparison of the numbers would put these moments
        // before their own rises.
        wrapping.lineWord(0x20, Tick(-1000));
        wrapping.lineWord(0x30, Tick(-500));
        QCOMPARE(wrapping.nextDue(), std::optional<Tick>(3500));
        QCOMPARE(texts(wrapping.releaseDue(7000)),
            QStringLiteral("20@4294966296* 30@4294966796*"));
    }

    // The decoder's table of changes run through a guard that is off: the same events.
    void offGuardKeepsTheDecoding_data()
    {
        QTest::addColumn<int>("alg");
        QTest::addColumn<QString>("steps");
        QTest::newRow("one car") << 0 << "S 10000 s 20000 W 30000 w";
        QTest::newRow("next car while one is at the window")
            << 0 << "S 5000 s 10000 W 20000 S 4000 s 26000 w 3000 W 17000 w";
        // With algorithm 1 the second car's Order is not taken while the window is interrupted
        // too; it follows when the first car leaves and only the order point is on.
        QTest::newRow("both lines on, algorithm Aus") << 1 << "S 5000 s 10000 W 20000 S 4000 w 3000 s";
        QTest::newRow("flickering") << 0 << "S~ S 10000 s S~ W~ W 3000 w W~ 100 S 10000 s";
    }
    void offGuardKeepsTheDecoding()
    {
        QFETCH(int, alg);
        QFETCH(QString, steps);
        Road guarded({ 0, 0 }, true);
        Road plain({ 0, 0 }, false);
        guarded.decoder.setAlg(alg);
        plain.decoder.setAlg(alg);
        guarded.drive(steps);
        plain.drive(steps);
        // Without this, two empty lists would count as equal and the comparison would prove
        // nothing.
        QVERIFY(!plain.rows().isEmpty());
        QCOMPARE(guarded.rows(), plain.rows());
        QCOMPARE(guarded.decoder.lastModemStatus(), plain.decoder.lastModemStatus());
    }

    void flickeringMakesNoCar_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("rows");
        // Car number, ordered, at the window, gone, then the two times and their sum: S at 1000, W
        // at 32000 and w at 62000 give 0:31, 0:30 and 1:01.
        const QStringList oneCar { "1|12:00:01|12:00:32|12:01:02|0:31|0:30|1:01" };
        QTest::newRow("a clean car") << "1000 S 10000 s 21000 W 30000 w" << oneCar;
        QTest::newRow("flickering before, between and after")
            << "S~ S 10000 s S~ 19000 W~ W 30000 w W~" << oneCar;
        QTest::newRow("flickering alone")
            << "S~ W~ S~ S~ 60000 W~" << QStringList {};
        // The first car drives on and the second orders at the same tick, 11000; the free word
        // between them is what makes two cars. The window's two seconds of flickering then move
        // the second arrival to 54000, written as 12:00:54.
        QTest::newRow("two cars, the window flickering between them")
            << "1000 S 10000 s S 21000 W 8000 s 12000 w W~ W~ W 15000 w"
            << QStringList { "1|12:00:01|12:00:32|12:00:52|0:31|0:20|0:51",
                   "2|12:00:11|12:00:54|12:01:09|0:43|0:15|0:58" };
        // The second car's rise at 62000 is held until 70000, and the first car's leaving at 64000
        // waits behind it. Both must still be written with their own moments, 12:01:02 and
        // 12:01:04.
        QTest::newRow("a car leaves the window while the next one's order is held")
            << "1000 S 10000 s 21000 W 30000 S 2000 w 20000 s 5000 W 10000 w"
            << QStringList { "1|12:00:01|12:00:32|12:01:04|0:31|0:32|1:03",
                   "2|12:01:02|12:01:29|12:01:39|0:27|0:10|0:37" };
        QTest::newRow("a stop shorter than the set time is no car")
            << "1000 S 5000 s 21000 W 3000 w" << QStringList {};
    }
    // A flickering barrier with the guard on makes no car and costs no real car its times.
    void flickeringMakesNoCar()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, rows);
        Road road(kTypical);
        road.drive(steps);
        QCOMPARE(road.rows(), rows);
        // Also rules out a stray event that started a car without finishing it.
        QCOMPARE(road.lane.carsInLane(), 0);
        // Without the guard the same flickering spoils the rows.
        Road unguarded({ 0, 0 });
        unguarded.drive(steps);
        // A script without flickering may well give the same rows with the guard off, so only the
        // others must differ.
        if (steps.contains(QLatin1Char('~'))) {
            QVERIFY(unguarded.rows() != rows);
        }
    }
};

QTEST_GUILESS_MAIN(TestBarrierGuard)
#include "tst_barrierguard.moc"
