/*
 * Checks the conversions between milliseconds, minute:second text, seconds, dates and clock times.
 * FormatDuration() takes milliseconds but ParseDuration() returns seconds, so the two meet in
 * roundTrip() only after a division by 1000. Negative durations carry a sign on each non-zero
 * part, which lets the parser add the parts up again. Unreadable text raises no error: the part
 * that fails counts as 0 and the other part still stands.
 */
#include "core/timebase.h"

#include <QTest>

class TestTimebase : public QObject
{
    Q_OBJECT

private slots:
    void formatDuration_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0:00";
        QTest::newRow("below a second") << 999 << "0:00";
        QTest::newRow("five seconds") << 5000 << "0:05";
        QTest::newRow("ten seconds") << 10000 << "0:10";
        QTest::newRow("truncated") << 59999 << "0:59";
        QTest::newRow("a minute") << 60000 << "1:00";
        QTest::newRow("target") << 150000 << "2:30";
        QTest::newRow("two digit minutes") << 5999999 << "99:59";
        QTest::newRow("hundred minutes") << 6000000 << "100:00";
        // Division truncates towards zero, so -500 ms has no whole second and shows no sign.
        QTest::newRow("negative below a second") << -500 << "0:00";
        // The sign sits on the seconds because the minutes are 0. The padding zero is absent for
        // negative seconds: -5, not -05.
        QTest::newRow("negative seconds") << -5000 << "0:-5";
        QTest::newRow("negative ten seconds") << -10000 << "0:-10";
        QTest::newRow("negative minute") << -60000 << "-1:00";
        QTest::newRow("negative both") << -65000 << "-1:-5";
        // 2147483 whole seconds are 35791 * 60 + 23. INT_MIN gives the same figures negated, so
        // the code must not negate its input, which would overflow.
        QTest::newRow("largest") << INT_MAX << "35791:23";
        QTest::newRow("smallest") << INT_MIN << "-35791:-23";
    }
    void formatDuration()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(FormatDuration(ms), text);
    }

    void parseDuration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("target") << "2:30" << 150;
        QTest::newRow("leading zero") << "0:05" << 5;
        QTest::newRow("long minutes") << "125:00" << 7500;
        // Text without a colon is read as seconds alone.
        QTest::newRow("no colon") << "45" << 45;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("no minutes") << ":30" << 30;
        QTest::newRow("no seconds") << "2:" << 120;
        QTest::newRow("bad minutes") << "x:30" << 30;
        QTest::newRow("bad seconds") << "2:3x" << 120;
        // Blanks are skipped before a number but spoil it after one, so the seconds become 0 and 2
        // * 60 remains.
        QTest::newRow("trailing blank") << "2:30 " << 120;
        QTest::newRow("leading blanks") << " 2: 30" << 150;
        QTest::newRow("negative") << "-1:-5" << -65;
        // The split is at the first colon; "2:3" is then no number and counts as 0.
        QTest::newRow("two colons") << "1:2:3" << 60;
        // Hexadecimal is accepted with the prefixes $, x, X, 0x and 0X: 1E is 30, and 60 + 30 =
        // 90.
        QTest::newRow("dollar hex") << "1:$1E" << 90;
        QTest::newRow("x hex") << "1:x1e" << 90;
        QTest::newRow("X hex") << "1:X1E" << 90;
        QTest::newRow("0x hex") << "1:0x1E" << 90;
        QTest::newRow("0X hex") << "0X10" << 16;
        QTest::newRow("prefix only") << "1:$" << 60;
        QTest::newRow("plus sign") << "+2:+3" << 123;
        QTest::newRow("sign only") << "1:-" << 60;
        QTest::newRow("twelve characters") << "1:000000000007" << 67;
        // Only the first twelve characters of a part are read. Here they are all zeros, and the 7
        // in thirteenth place is lost.
        QTest::newRow("thirteenth ignored") << "1:0000000000007" << 60;
        QTest::newRow("window without colon") << "0000000000007" << 0;
        QTest::newRow("int max seconds") << "2147483647" << INT_MAX;
        QTest::newRow("int min seconds") << "-2147483648" << INT_MIN;
        // A value outside the int range counts as 0 rather than wrapping, and the same holds for
        // hexadecimal.
        QTest::newRow("beyond int max") << "1:2147483648" << 60;
        QTest::newRow("hex beyond int max") << "1:$80000000" << 60;
        QTest::newRow("internal blank") << "1:3 0" << 60;
        // The multiplication by 60, unlike the reading of a part, does wrap at 32 bits: 2400000000
        // becomes -1894967296.
        QTest::newRow("minutes wrap") << "40000000:00" << int(quint32(40000000u * 60u));
    }
    void parseDuration()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(ParseDuration(text), seconds);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("ms");
        // All values are whole seconds. -65000 becomes "-1:-5" and is read back as -60 - 5 = -65.
        for (int ms : { 0, 5000, 59000, 150000, 6000000, -5000, -65000, -600000, 123456000 }) {
            QTest::addRow("%d", ms) << ms;
        }
    }
    void roundTrip()
    {
        QFETCH(int, ms);
        QCOMPARE(ParseDuration(FormatDuration(ms)), ms / 1000);
    }

    void durationAcrossTheWrap()
    {
        // The tick counter is 32 bits wide and wraps to 0. There are 256 ticks up to the wrap and
        // 256 after it, so the difference is 512, and -512 with the arguments swapped.
        const Tick before = 0xFFFFFF00u;
        const Tick after = 0x00000100u;
        QCOMPARE(DurationBetween(before, after), 512);
        QCOMPARE(DurationBetween(after, before), -512);
        // Starts 5000 ticks before the wrap and ends 5000 after it, 10000 ms in all.
        QCOMPARE(
            FormatDuration(DurationBetween(0xFFFFFFFFu - 4999u, 5000u)), QStringLiteral("0:10"));
    }

    void dateStamp()
    {
        QCOMPARE(DateStamp(QDate(2005, 6, 19)), QStringLiteral("2005-06-19"));
        QCOMPARE(DateStamp(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
        // Without an argument only the length is checked: four digits, two, two and two hyphens.
        QCOMPARE(DateStamp().size(), 10);
    }

    void clockTimeHasNoZone_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("German") << "de_DE"
                                << "14:05:09";
        QTest::newRow("C") << "C"
                           << "14:05:09";
    }
    void clockTimeHasNoZone()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(ClockTimeText(QTime(14, 5, 9), QLocale(locale)), text);
    }

    void clockTimeKeepsDayPeriod()
    {
        const QString text
            = ClockTimeText(QTime(14, 5, 9), QLocale(QLocale::English, QLocale::UnitedStates));
        // Start and end are checked apart, so the test does not depend on which kind of space the
        // locale data puts before PM.
        QVERIFY2(text.startsWith(QStringLiteral("2:05:09")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("PM")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestTimebase)
#include "tst_timebase.moc"
