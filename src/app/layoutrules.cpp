/*
 * Computes fonts, column widths and window rectangles from plain numbers, without touching a
 * widget. FrameBeside() chooses a side and leaves the final fit to FitFrameOnScreen(); the other
 * functions stand alone.
 */
#include "layoutrules.h"

#include <QFontMetrics>

namespace LayoutRules {

QFont FitFontToWidth(const QFont &font, const QString &text, int width)
{
    QFont fitted = font;
    // pixelSize() is -1 for a font set in points; its line height then serves as the starting
    // size.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    fitted.setPixelSize(pixels);
    // Stops at 6 pixels even if the text is still too wide.
    while (pixels > 6 && QFontMetrics(fitted).horizontalAdvance(text) > width) {
        fitted.setPixelSize(--pixels);
    }
    return fitted;
}

QVector<int> ColumnWidths(const QVector<int> &designWidths, const QStringList &headers,
    const QFontMetrics &headerMetrics, int padding, int available)
{
    QVector<int> widths = designWidths;
    int sum = 0;
    for (int c = 0; c < widths.size(); ++c) {
        if (c < headers.size()) {
            widths[c] = qMax(widths[c], headerMetrics.horizontalAdvance(headers[c]) + padding);
        }
        sum += widths[c];
    }
    const int extra = available - sum;
    // Without spare room the widths go back as they are, even if wider than available. An empty
    // list has sum 0 and leaves here too, so last() below has an element.
    if (extra <= 0 || sum <= 0) {
        return widths;
    }
    // Shared in proportion; what the truncation leaves goes to the last column.
    int given = 0;
    for (int c = 0; c < widths.size(); ++c) {
        // Widths 100, 50, 50 with 305 available leave 105 to share: 52, 26 and 26, and the missing
        // 1 makes the last column 77. The 64-bit product cannot overflow.
        const int share = int(qint64(extra) * widths[c] / sum);
        widths[c] += share;
        given += share;
    }
    widths.last() += extra - given;
    return widths;
}

int QueuePanelWidth(int windowWidth)
{
    if (windowWidth <= kDesignWindowWidth) {
        return kDesignQueuePanelWidth;
    }
    // Multiplied before dividing, since the integer quotient alone would drop the fraction of the
    // scale.
    return kDesignQueuePanelWidth * windowWidth / kDesignWindowWidth;
}

int LaneStripX(int designX, int stripWidth)
{
    if (stripWidth <= kDesignLaneStripWidth) {
        return designX;
    }
    return designX * stripWidth / kDesignLaneStripWidth;
}

QRect ClientGeometryForFrameAt(
    const QPoint &frameTopLeft, const QSize &clientSize, const QMargins &frameMargins)
{
    return QRect(frameTopLeft + QPoint(frameMargins.left(), frameMargins.top()), clientSize);
}

QRect FitFrameOnScreen(const QRect &frame, const QSize &minimumFrame, const QRect &available)
{
    // The minimum is applied last and wins over the screen size.
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimumFrame);
    QRect fitted(frame.topLeft(), size);
    // Right and bottom first, then left and top: a frame wider than the screen keeps its left
    // edge and its title bar on it.
    if (fitted.right() > available.right()) {
        fitted.moveRight(available.right());
    }
    if (fitted.bottom() > available.bottom()) {
        fitted.moveBottom(available.bottom());
    }
    if (fitted.left() < available.left()) {
        fitted.moveLeft(available.left());
    }
    if (fitted.top() < available.top()) {
        fitted.moveTop(available.top());
    }
    return fitted;
}

QRect FrameBeside(
    const QSize &frame, const QSize &minimumFrame, const QRect &anchorFrame, const QRect &available)
{
    const QSize size = frame.boundedTo(available.size()).expandedTo(minimumFrame);
    QPoint topLeft = anchorFrame.topLeft();
    // right() is the last pixel inside: an anchor ending at 799 and a width of 400 reach 1199,
    // starting at 800. If neither side has room, the frame starts at the anchor's corner and
    // overlaps it.
    if (anchorFrame.right() + size.width() <= available.right()) {
        topLeft.setX(anchorFrame.right() + 1);
    } else if (anchorFrame.left() - size.width() >= available.left()) {
        topLeft.setX(anchorFrame.left() - size.width());
    }
    return FitFrameOnScreen(QRect(topLeft, size), minimumFrame, available);
}

} // namespace LayoutRules
