/*
 * Checks the display's digits, colours, count and average, along with the free functions that
 * compute layouts and convert colours. Tests with a _data slot are table-driven: Qt Test calls the
 * slot of the same name once for each row, and QFETCH must use the column's exact name and type.
 * Tests that need a display build a fresh one, so no state carries over from row to row. Colours
 * are packed as 0xBBGGRR, which makes 0x0000FF red and 0x00FFFF yellow.
 */
#include "core/livedisplay.h"

#include <QTest>

class TestLiveDisplay : public QObject
{
    Q_OBJECT

private slots:
    // Digits are two for minutes and two for seconds, so 65 s gives 0105. A tens digit of 0 is
    // dark grey whatever the phase; at 10 min it is 1 and takes the phase colour.
    void runningTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<uint>("leadColor");
        QTest::newRow("65 s") << 65000 << 1 << "0105" << 0x404040u;
        QTest::newRow("10 min") << 600000 << 1 << "1000" << 0x00FFFFu;
        QTest::newRow("99:59") << 5999999 << 2 << "9959" << 0x00FF00u;
        // From 100 minutes the tens digit is stored as 0 and turns dark grey.
        QTest::newRow("100 min") << 6000000 << 3 << "0000" << 0x404040u;
        // 7425 s is 123 min 45 s: the hundred is dropped and the minutes digit stays 3, hence
        // 0345.
        QTest::newRow("123:45") << 7425000 << 1 << "0345" << 0x404040u;
        QTest::newRow("negative") << -5000 << 1 << "0000" << 0x404040u;
    }
    void runningTime()
    {
        QFETCH(int, ms);
        QFETCH(int, phase);
        QFETCH(QString, digits);
        QFETCH(uint, leadColor);
        LiveDisplay display;
        // The phase comes before the time here and after it in recolour(), so both calls have to
        // settle the lead digit's colour.
        display.recolour(TimerPhase(phase));
        display.showRunningTime(ms);
        QString shown;
        // Relies on the Digit values 0 to 3 running from left to right.
        for (int d = 0; d < 4; ++d) {
            shown += QString::number(display.digitValue(LiveDisplay::Digit(d)));
        }
        QCOMPARE(shown, digits);
        QCOMPARE(display.digitColor(LiveDisplay::TensOfMinutes), BgrColor(leadColor));
    }

    void recolour_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<uint>("color");
        QTest::newRow("idle") << 0 << 0xC0C0C0u;
        QTest::newRow("running") << 1 << 0x00FFFFu;
        QTest::newRow("at window") << 2 << 0x00FF00u;
        QTest::newRow("over limit") << 3 << 0x0000FFu;
    }
    void recolour()
    {
        QFETCH(int, phase);
        QFETCH(uint, color);
        LiveDisplay display;
        // Ten minutes puts a 1 in the lead place; a 0 there would stay dark grey and fail the
        // comparison for each phase.
        display.showRunningTime(600000);
        display.recolour(TimerPhase(phase));
        for (auto d : { LiveDisplay::TensOfMinutes, LiveDisplay::Minutes,
                 LiveDisplay::TensOfSeconds, LiveDisplay::Seconds }) {
            QCOMPARE(display.digitColor(d), BgrColor(color));
        }
        QCOMPARE(display.colonColor(), BgrColor(color));
        QCOMPARE(display.leadDigitColor(1), BgrColor(color));
    }

    void startState()
    {
        LiveDisplay display;
        QCOMPARE(display.digitColor(LiveDisplay::TensOfMinutes), 0x404040u);
        QCOMPARE(display.digitColor(LiveDisplay::Seconds), 0xC0C0C0u);
        QCOMPARE(display.countText(), QStringLiteral(" 0"));
        QCOMPARE(display.averageText(), QStringLiteral("0:00 "));
        QCOMPARE(display.averageColor(), 0x00B000u);
    }

    void average_data()
    {
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("color");
        QTest::newRow("exactly the limit") << 300000 << 2 << "2:30 " << 0x00B000u;
        // 300002 / 2 = 150001 ms is over the limit and turns red, though the text, cut to whole
        // seconds, still reads 2:30.
        QTest::newRow("one ms over") << 300002 << 2 << "2:30 " << 0x0000FFu;
        QTest::newRow("well below") << 100000 << 1 << "1:40 " << 0x00B000u;
        // A count of zero or less gives empty text and must not be divided by; the colour is the
        // one startState() expects.
        QTest::newRow("no cars") << 100000 << 0 << "" << 0x00B000u;
        QTest::newRow("negative count") << 100000 << -1 << "" << 0x00B000u;
    }
    void average()
    {
        QFETCH(int, sum);
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(uint, color);
        LiveDisplay display;
        display.showAverage(sum, count, 150000);
        QCOMPARE(display.averageText(), text);
        QCOMPARE(display.averageColor(), BgrColor(color));
    }

    void layoutAtDesignSize()
    {
        const DigitAreaLayout layout = LayoutDigitArea(790, 221);
        QCOMPARE(layout.panelWidth, 173);
        QCOMPARE(layout.panelBorder, 14);
        QCOMPARE(layout.thickness, 17);
        QCOMPARE(layout.colonPointSize, 110);
        // Four panels take 4 * 173 = 692 of the 790 pixels, leaving 98 for the rest.
        QCOMPARE(790 - 4 * layout.panelWidth, 98);
    }

    void queueLineLayout()
    {
        QCOMPARE(LayoutQueueLine(203, 1).top, 0);
        QCOMPARE(LayoutQueueLine(203, 3).top, 80);
        QCOMPARE(LayoutQueueLine(203, 5).height, 40);
    }

    void colourPacking()
    {
        QCOMPARE(QColor(BgrToRgb(0x0000FF)), QColor(255, 0, 0));
        QCOMPARE(QColor(BgrToRgb(0xFFFF00)), QColor(0, 255, 255));
        QCOMPARE(QColor(BgrToRgb(0x00B000)), QColor(0, 176, 0));
    }
};

QTEST_GUILESS_MAIN(TestLiveDisplay)
#include "tst_livedisplay.moc"
