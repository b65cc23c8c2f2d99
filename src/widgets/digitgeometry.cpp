/*
 * Computes the outlines of a digit's segments and the box a digit gets inside a given room.
 * Segments derives its polygons from a few shared measures, so neighbouring segments keep the same
 * gap at any size. FitDigit keeps the design proportions and returns a thickness that fits the
 * box.
 */
#include "digitgeometry.h"

namespace DigitGeometry {

std::array<QPolygon, kSegments> Segments(int width, int height, int thickness, int separation)
{
    const int W = width - 1;
    const int H = height - 1;
    const int T = thickness;
    const int S = separation;
    const int M = H / 2;

    auto horizontal = [&](int y0) {
        return QPolygon({ QPoint(S + T, y0 + T), QPoint(2 * T + S, y0), QPoint(W - 2 * T - S, y0),
            QPoint(W - T - S, y0 + T), QPoint(W - 2 * T - S, y0 + 2 * T),
            QPoint(2 * T + S, y0 + 2 * T) });
    };
    // The pointed ends lie the separation away from the centre lines of the bars above and below:
    // the upper pair runs from T + S to M - S.
    auto vertical = [&](int x0, int y0) {
        return QPolygon({ QPoint(x0, y0 + 2 * T + S), QPoint(x0 + T, y0 + T + S),
            QPoint(x0 + 2 * T, y0 + 2 * T + S), QPoint(x0 + 2 * T, y0 + M - T - S),
            QPoint(x0 + T, y0 + M - S), QPoint(x0, y0 + M - T - S) });
    };

    std::array<QPolygon, kSegments> s;
    s[Top] = horizontal(0);
    // Centred on M: with height 193 and thickness 17, M is 96 and the bar spans 79 to 113.
    s[Middle] = horizontal(M - T);
    s[Bottom] = horizontal(H - 2 * T);
    s[UpperLeft] = vertical(0, 0);
    s[UpperRight] = vertical(W - 2 * T, 0);
    s[LowerLeft] = vertical(0, M - T);
    s[LowerRight] = vertical(W - 2 * T, M - T);
    s[CornerMark] = QPolygon({ QPoint(W, H), QPoint(W - 2 * T + S, H), QPoint(W, H - 2 * T + S) });
    return s;
}

DigitPlacement FitDigit(const QSize &room, int thickness)
{
    const int w = qMax(0, room.width());
    const int h = qMax(0, room.height());
    int boxWidth = w;
    int boxHeight = h;
    // Cross-multiplied in 64 bits to avoid rounding and overflow. A 200 x 193 room is too wide, so
    // the box becomes 145 x 193.
    if (qint64(w) * kDesignDigitHeight > qint64(h) * kDesignDigitWidth) {
        boxWidth = int(qint64(h) * kDesignDigitWidth / kDesignDigitHeight);
    } else {
        boxHeight = int(qint64(w) * kDesignDigitHeight / kDesignDigitWidth);
    }
    // Thickness 17 in that room becomes 17 * 145 / 200 = 12. The test avoids dividing by a zero
    // width.
    int scaled = w > 0 ? int(qint64(thickness) * boxWidth / w) : thickness;
    // The digit refuses a thickness over half its width or height and would keep an old one.
    scaled = qMin(scaled, qMin(boxWidth, boxHeight) / 2);
    return { QRect((w - boxWidth) / 2, (h - boxHeight) / 2, boxWidth, boxHeight), qMax(1, scaled) };
}

} // namespace DigitGeometry
