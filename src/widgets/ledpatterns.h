#pragma once

#include <QRgb>

#include <array>

namespace LedPatterns {

enum Kind { lkRed, lkGreen, lkYellow, lkCyan, lkMagenta, lkBlue, lkWhite };
enum Shape { lsCircle, lsRectangle };
constexpr int kSize = 16;

// Palette index 0..6 of pixel (x, y); 0 means the pixel is left unpainted.
int PixelIndex(Shape shape, bool lit, int x, int y);
// The colour of palette index 1..6 for a kind.
QRgb PaletteColor(Kind kind, int index);

} // namespace LedPatterns
