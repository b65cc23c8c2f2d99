#pragma once

#include <QPixmap>

// Every picture of the program is drawn here, so nothing is borrowed from elsewhere.
namespace Artwork {

enum class Glyph {
    Help,
    Settings,
    Info,
    Save,
    Load,
    Spreadsheet,
    Document,
    WebPage,
    Print,
    NewProtocol,
    Statistics
};

QPixmap ToolbarGlyph(Glyph glyph, int size = 24);
// The restaurant's logo for the header strip, 81 x 73.
QPixmap Logo();
// The car of the lane picture, 100 x 40, transparent around it.
QPixmap Car();
// The picture of the information box.
QPixmap InfoPicture();
// The window icon.
QPixmap AppIcon(int size = 64);

} // namespace Artwork
