#pragma once

#include <QPolygon>
#include <QRect>
#include <QSize>

#include <array>

namespace DigitGeometry {

// Bits of the segment mask; the array index of a segment polygon is its bit number.
enum Segment { Top, Middle, Bottom, UpperLeft, UpperRight, LowerLeft, LowerRight, CornerMark };
constexpr int kSegments = 8;

constexpr std::array<quint8, 10> kDigitPatterns { 0x7D, 0x50, 0x37, 0x57, 0x5A, 0x4F, 0x6F, 0x51,
    0x7F, 0x5F };

// The eight polygons of a digit of the given size, segment thickness and separation.
std::array<QPolygon, kSegments> Segments(int width, int height, int thickness, int separation);

// The proportions of a digit at the window's design size (145 x 193 px with segments 17 px
// thick). A digit squashed below them turns 0 and 8 into blocks.
constexpr int kDesignDigitWidth = 145;
constexpr int kDesignDigitHeight = 193;

struct DigitPlacement
{
    QRect box;
    int thickness;
};
// The largest box of the design proportions inside the room, centred, with the thickness meant
// for the room's full width scaled down as the box is narrowed (at least 1).
DigitPlacement FitDigit(const QSize &room, int thickness);

} // namespace DigitGeometry
