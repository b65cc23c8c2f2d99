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
    auto vertical = [&](int x0, int y0) {
        return QPolygon({ QPoint(x0, y0 + 2 * T + S), QPoint(x0 + T, y0 + T + S),
            QPoint(x0 + 2 * T, y0 + 2 * T + S), QPoint(x0 + 2 * T, y0 + M - T - S),
            QPoint(x0 + T, y0 + M - S), QPoint(x0, y0 + M - T - S) });
    };

    std::array<QPolygon, kSegments> s;
    s[Top] = horizontal(0);
    s[Middle] = horizontal(M - T);
    s[Bottom] = horizontal(H - 2 * T);
    s[UpperLeft] = vertical(0, 0);
    s[UpperRight] = vertical(W - 2 * T, 0);
    s[LowerLeft] = vertical(0, M - T);
    s[LowerRight] = vertical(W - 2 * T, M - T);
    s[CornerMark] = QPolygon({ QPoint(W, H), QPoint(W - 2 * T + S, H), QPoint(W, H - 2 * T + S) });
    return s;
}

} // namespace DigitGeometry
