/*
 * Checks the digit and LED widgets at three levels: pure geometry and pattern functions compared
 * with fixed numbers, setters compared through getters, signals and repaint counts, and finally
 * painted pixels. The table-driven tests take their rows from the slot of the same name ending in
 * _data, which Qt Test runs first. The pixel tests sample points that follow from the polygon and
 * pattern tables, so a change in geometry usually shows up in both places. No state is shared
 * between tests.
 */
#include "widgets/digitgeometry.h"
#include "widgets/led.h"
#include "widgets/sevensegmentdigit.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// Grabbing paints the widget off screen, so it need not be shown. RGB32 has no alpha channel,
// which lets pixelColor() be compared directly with opaque colours.
QImage render(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Turns a polygon into text so that a failing comparison prints the points. Their order counts:
// the same outline begun at another corner does not match.
QString polygonText(const QPolygon &p)
{
    QStringList points;
    for (const QPoint &pt : p) {
        points << QStringLiteral("(%1, %2)").arg(pt.x()).arg(pt.y());
    }
    return points.join(' ');
}

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Coordinates run from 0 to size minus 1, so a width of 145 ends at x = 144. With thickness 16
    // the centre lines of the bars lie 16 pixels inside the edges, and the gap of 1 pulls each tip
    // back from the joint: the top bar runs from 16 + 1 = 17 to 144 - 16 - 1 = 127. The middle bar
    // is centred on y = 192 / 2 = 96.
    void segmentPolygons_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("points");
        const QSize big(145, 193);
        using namespace DigitGeometry;
        QTest::newRow("top") << big << 16 << int(Top)
                             << "(17, 16) (33, 0) (111, 0) (127, 16) (111, 32) (33, 32)";
        QTest::newRow("middle") << big << 16 << int(Middle)
                                << "(17, 96) (33, 80) (111, 80) (127, 96) (111, 112) (33, 112)";
        QTest::newRow("bottom") << big << 16 << int(Bottom)
                                << "(17, 176) (33, 160) (111, 160) (127, 176) (111, 192) (33, 192)";
        QTest::newRow("upper left")
            << big << 16 << int(UpperLeft) << "(0, 33) (16, 17) (32, 33) (32, 79) (16, 95) (0, 79)";
        QTest::newRow("upper right")
            << big << 16 << int(UpperRight)
            << "(112, 33) (128, 17) (144, 33) (144, 79) (128, 95) (112, 79)";
        QTest::newRow("lower left") << big << 16 << int(LowerLeft)
                                    << "(0, 113) (16, 97) (32, 113) (32, 159) (16, 175) (0, 159)";
        QTest::newRow("lower right")
            << big << 16 << int(LowerRight)
            << "(112, 113) (128, 97) (144, 113) (144, 159) (128, 175) (112, 159)";
        // The mark is a right triangle in the bottom right corner. Its legs are 2 * thickness - 1
        // long: 31 here (144 - 113), and 3 at the default thickness of 2 (15 - 12).
        QTest::newRow("corner") << big << 16 << int(CornerMark)
                                << "(144, 192) (113, 192) (144, 161)";
        QTest::newRow("default top")
            << QSize(16, 32) << 2 << int(Top) << "(3, 2) (5, 0) (10, 0) (12, 2) (10, 4) (5, 4)";
        QTest::newRow("default corner")
            << QSize(16, 32) << 2 << int(CornerMark) << "(15, 31) (12, 31) (15, 28)";
    }
    void segmentPolygons()
    {
        QFETCH(QSize, size);
        QFETCH(int, thickness);
        QFETCH(int, segment);
        QFETCH(QString, points);
        const auto segments = DigitGeometry::Segments(size.width(), size.height(), thickness, 1);
        QCOMPARE(polygonText(segments[size_t(segment)]), points);
    }

    // The box keeps the proportions 145:193, is centred in the room and has its fractions cut off.
    // For 145 x 124 the width is 124 * 145 / 193 = 93, the left edge (145 - 93) / 2 = 26, and the
    // thickness shrinks along from 17 to 10. Spare height only moves the box: (400 - 193) / 2
    // gives 103.
    void fitDigit_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<int>("fittedThickness");
        QTest::newRow("design size is kept")
            << QSize(145, 193) << 17 << QRect(0, 0, 145, 193) << 17;
        QTest::newRow("low: narrowed and thinner")
            << QSize(145, 124) << 17 << QRect(26, 0, 93, 124) << 10;
        QTest::newRow("tall: centred, full width")
            << QSize(145, 400) << 17 << QRect(0, 103, 145, 193) << 17;
        QTest::newRow("maximized") << QSize(350, 632) << 41 << QRect(0, 83, 350, 465) << 41;
        // The box is 3 wide, so half of it allows a thickness of 1. Scaling 17 by 4 / 193 would
        // give 0, yet the result is expected to stay at 1, as it does with no room at all.
        QTest::newRow("tiny: thickness within half the box")
            << QSize(10, 4) << 17 << QRect(3, 0, 3, 4) << 1;
        QTest::newRow("no room") << QSize(0, 0) << 17 << QRect(0, 0, 0, 0) << 1;
    }
    void fitDigit()
    {
        QFETCH(QSize, room);
        QFETCH(int, thickness);
        QFETCH(QRect, box);
        QFETCH(int, fittedThickness);
        const DigitGeometry::DigitPlacement p = DigitGeometry::FitDigit(room, thickness);
        QCOMPARE(p.box, box);
        QCOMPARE(p.thickness, fittedThickness);
    }

    // Each bit stands for one segment. 8 is 127, all seven low bits; 0 is 125, the same without
    // the middle bar's bit, value 2. Bit 0x80 is in none of the patterns, as it belongs to the
    // corner mark.
    void digitPatterns()
    {
        const QList<int> expected { 125, 80, 55, 87, 90, 79, 111, 81, 127, 95 };
        for (int d = 0; d < 10; ++d) {
            QCOMPARE(int(DigitGeometry::kDigitPatterns[size_t(d)]), expected[d]);
        }
    }

    // A value outside 0 to 9 is stored as 0 and reported by overflowed(). It asks for a repaint
    // even when 0 was stored already, whereas setting the same valid value again does nothing.
    void digitValueRules_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("overflow");
        QTest::addColumn<int>("repaints");
        QTest::newRow("in range") << 0 << 7 << 7 << false << 1;
        QTest::newRow("equal does nothing") << 7 << 7 << 7 << false << 0;
        QTest::newRow("ten from zero") << 0 << 10 << 0 << true << 1;
        QTest::newRow("minus one from three") << 3 << -1 << 0 << true << 1;
    }
    void digitValueRules()
    {
        QFETCH(int, start);
        QFETCH(int, set);
        QFETCH(int, stored);
        QFETCH(bool, overflow);
        QFETCH(int, repaints);
        SevenSegmentDigit digit;
        digit.setValue(start);
        // The spy and the repaint count start only after the start value is set, so that its own
        // effects are not counted.
        QSignalSpy overflows(&digit, &SevenSegmentDigit::overflowed);
        const int before = digit.repaintRequests();
        digit.setValue(set);
        QCOMPARE(digit.value(), stored);
        QCOMPARE(int(digit.valueBinary()), int(DigitGeometry::kDigitPatterns[size_t(stored)]));
        QCOMPARE(overflows.count(), overflow ? 1 : 0);
        QCOMPARE(digit.repaintRequests() - before, repaints);
    }

    // The segment bits can be set apart from the value. The second setValue(4) equals the stored
    // value and returns early, so it must not put the pattern of 4 back over 0x80.
    void digitBinaryIsIndependent()
    {
        SevenSegmentDigit digit;
        digit.setValue(4);
        digit.setValueBinary(0x80);
        digit.setValue(4);
        QCOMPARE(int(digit.valueBinary()), 0x80);
        QCOMPARE(digit.value(), 4);
    }

    void digitThicknessAndSeparation()
    {
        SevenSegmentDigit digit;
        QCOMPARE(digit.size(), QSize(16, 32));
        QCOMPARE(digit.thickness(), 2);
        digit.resize(145, 193);
        // The limit is half the width, 145 / 2 = 72. A larger thickness is ignored, not clamped,
        // so the old 2 stays.
        digit.setThickness(73);
        QCOMPARE(digit.thickness(), 2);
        digit.setThickness(72);
        QCOMPARE(digit.thickness(), 72);
        const int before = digit.repaintRequests();
        // Unlike setValue(), setting an unchanged separation still asks for a repaint.
        digit.setSeparation(digit.separation());
        QCOMPARE(digit.repaintRequests(), before + 1);
    }

    void digitRendering()
    {
        SevenSegmentDigit digit;
        digit.resize(145, 193);
        digit.setThickness(16);
        digit.setColor(Qt::black);
        digit.setColorOn(QColor(255, 255, 0));
        digit.setColorOff(QColor(0, 0, 128));
        digit.setValue(1);
        QImage image = render(digit);
        // The sampled points are segment centres: the upper right bar spans x 112 to 144 and y 17
        // to 95, hence (128, 56). The point (72, 60) lies between the top bar, which ends at y =
        // 32, and the middle one, which starts at 80.
        QCOMPARE(image.pixelColor(128, 56), QColor(255, 255, 0)); // upper right, lit
        QCOMPARE(image.pixelColor(128, 136), QColor(255, 255, 0)); // lower right, lit
        QCOMPARE(image.pixelColor(72, 16), QColor(0, 0, 128)); // top, unlit
        QCOMPARE(image.pixelColor(72, 60), QColor(Qt::black)); // inside the digit
        QCOMPARE(image.pixelColor(33, 0), QColor(Qt::black)); // outline in the background colour

        // As on the main window: unlit segments vanish into the background.
        digit.setColorOff(Qt::black);
        image = render(digit);
        QCOMPARE(image.pixelColor(72, 16), QColor(Qt::black));
        QCOMPARE(image.pixelColor(140, 188), QColor(Qt::black)); // corner mark unlit
        // This replaces the pattern of 1 with the corner mark alone. The point (140, 188) lies
        // inside the mark's triangle and outside the neighbouring bars.
        digit.setValueBinary(0x80);
        image = render(digit);
        QCOMPARE(image.pixelColor(140, 188), QColor(255, 255, 0));
    }

    // The pattern functions give a palette index for each pixel, with 0 meaning not painted. Being
    // lit can change the index at the same place: (2, 5) of the rectangle is 4 when dark and 5
    // when lit.
    void ledPatterns_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("index");
        QTest::newRow("circle dark corner") << 0 << false << QPoint(0, 0) << 0;
        QTest::newRow("circle dark reflection") << 0 << false << QPoint(5, 4) << 4;
        QTest::newRow("circle lit spot") << 0 << true << QPoint(4, 4) << 6;
        QTest::newRow("circle lit rim") << 0 << true << QPoint(15, 5) << 1;
        QTest::newRow("rect dark top rim") << 1 << false << QPoint(7, 3) << 2;
        QTest::newRow("rect dark reflection") << 1 << false << QPoint(2, 5) << 4;
        QTest::newRow("rect lit highlight") << 1 << true << QPoint(2, 5) << 5;
        QTest::newRow("rect lit spot") << 1 << true << QPoint(3, 6) << 6;
        QTest::newRow("rect lit shade") << 1 << true << QPoint(14, 6) << 3;
        QTest::newRow("rect bottom rim") << 1 << true << QPoint(5, 12) << 1;
        QTest::newRow("rect empty row") << 1 << true << QPoint(5, 13) << 0;
    }
    void ledPatterns()
    {
        QFETCH(int, shape);
        QFETCH(bool, lit);
        QFETCH(QPoint, pixel);
        QFETCH(int, index);
        QCOMPARE(
            LedPatterns::PixelIndex(LedPatterns::Shape(shape), lit, pixel.x(), pixel.y()), index);
    }

    // Indexes 4 and 5 carry the LED's own colour, dark and bright; for cyan they are (0, 128, 128)
    // and (0, 255, 255). The bright entry of white is the grey 192, not 255.
    void ledPalettes()
    {
        QCOMPARE(QColor(LedPatterns::PaletteColor(LedPatterns::lkCyan, 4)), QColor(0, 128, 128));
        QCOMPARE(QColor(LedPatterns::PaletteColor(LedPatterns::lkCyan, 5)), QColor(0, 255, 255));
        QCOMPARE(QColor(LedPatterns::PaletteColor(LedPatterns::lkWhite, 5)), QColor(192, 192, 192));
        QCOMPARE(QColor(LedPatterns::PaletteColor(LedPatterns::lkRed, 2)), QColor(128, 128, 128));
        QCOMPARE(QColor(LedPatterns::PaletteColor(LedPatterns::lkBlue, 3)), QColor(0, 0, 0));
    }

    void ledRendering()
    {
        QWidget parent;
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(166, 202, 240));
        parent.setPalette(pal);
        // Without this the parent would not fill itself with the Window colour, and the checks for
        // unpainted LED pixels would have no known colour to find.
        parent.setAutoFillBackground(true);
        parent.resize(40, 40);
        Led led(&parent);
        led.setKind(LedPatterns::lkCyan);
        led.setShape(LedPatterns::lsRectangle);
        led.setGeometry(0, 0, 16, 12);
        led.setValue(true);
        const QImage image = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.pixelColor(1, 4), QColor(0, 128, 128));
        QCOMPARE(image.pixelColor(2, 5), QColor(0, 255, 255));
        QCOMPARE(image.pixelColor(3, 6), QColor(255, 255, 255));
        QCOMPARE(image.pixelColor(14, 7), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(0, 0), QColor(166, 202, 240)); // unpainted: the parent shows
        // A 12 px high LED cuts the pattern after row 11: the bottom rim is not there.
        QCOMPARE(image.pixelColor(5, 12), QColor(166, 202, 240));
    }

    // Linking a label writes the text for the current state at once. Later text changes reach the
    // label only through the state they belong to, so a new off text waits until the LED goes
    // dark. The signal is sent for real changes only, and an unlinked label keeps its last text.
    void ledValueAndLabel()
    {
        Led led;
        QLabel label(QStringLiteral("before"));
        QSignalSpy changes(&led, &Led::valueChanged);
        led.setValue(false);
        QCOMPARE(changes.count(), 0);
        led.setLabelOnText(QStringLiteral("an"));
        led.setLabelOffText(QStringLiteral("aus"));
        led.setValue(true);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(label.text(), QStringLiteral("before"));
        led.setLabelLinked(&label);
        QCOMPARE(label.text(), QStringLiteral("an"));
        led.setLabelOffText(QStringLiteral("dunkel"));
        QCOMPARE(label.text(), QStringLiteral("an"));
        led.setValue(false);
        QCOMPARE(label.text(), QStringLiteral("dunkel"));
        led.setValue(false);
        QCOMPARE(changes.count(), 2);
        led.setLabelLinked(nullptr);
        led.setValue(true);
        QCOMPARE(label.text(), QStringLiteral("dunkel"));
    }

    // The LED does not own the label, which may be deleted first. The link must then become null
    // by itself, or the next setValue() would write to freed memory.
    void ledForgetsADestroyedLabel()
    {
        Led led;
        auto *label = new QLabel;
        led.setLabelLinked(label);
        delete label;
        led.setValue(true);
        QCOMPARE(led.labelLinked(), nullptr);
    }
};

// Widgets need a QApplication, which this main creates. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
