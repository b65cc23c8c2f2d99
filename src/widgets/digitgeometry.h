#pragma once

#include <QPolygon>

#include <array>

namespace DigitGeometry {

// Bits of the segment mask; the array index of a segment polygon is its bit number.
enum Segment { Top, Middle, Bottom, UpperLeft, UpperRight, LowerLeft, LowerRight, CornerMark };
constexpr int kSegments = 8;

constexpr std::array<quint8, 10> kDigitPatterns { 0x7D, 0x50, 0x37, 0x57, 0x5A, 0x4F, 0x6F, 0x51,
    0x7F, 0x5F };

// The eight polygons of a digit of the given size, segment thickness and separation.
std::array<QPolygon, kSegments> Segments(int width, int height, int thickness, int separation);

} // namespace DigitGeometry
