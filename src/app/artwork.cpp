/*
 * Paints the program's pictures with QPainter and hands each back as a QPixmap, so no image files
 * are loaded. The toolbar glyphs and the window icon are laid out on fixed grids of 24 and 64
 * units and scaled to the size asked for, while the logo, the car and the information picture have
 * fixed pixel sizes. The helpers in the unnamed namespace do the shared work: a cleared pixmap, a
 * page with a cut corner, and centred bold text. Nothing is cached, so each call paints its
 * picture anew.
 */
#include "artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace Artwork {
namespace {

// A new QPixmap holds undefined pixels, so it has to be filled before anything is painted on it;
// what the drawing leaves free then stays see-through.
QPixmap transparentPixmap(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// The upper right corner is cut off by 30 % of the width, measured both across and down so that
// the cut runs at 45 degrees. For the 18 unit wide page of the glyphs that is 5.4 units: from
// (15.6, 1) to (21, 6.4). Pen and brush stay changed on the painter, so callers set their own
// before drawing on the page.
void sheet(QPainter &p, const QRectF &r, const QColor &fill)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(fill);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - r.width() * 0.3, r.top());
    path.lineTo(r.right(), r.top() + r.width() * 0.3);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
}

// The size is in the painter's own units and grows with its scale: 17 in a glyph of 48 pixels
// comes out 34 pixels high. A fraction is cut off, and font and pen stay set on the painter
// afterwards.
void letter(QPainter &p, const QRectF &r, const QString &text, const QColor &color, qreal size)
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(int(size));
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

QPixmap ToolbarGlyph(Glyph glyph, int size)
{
    QPixmap pm = transparentPixmap(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the coordinates are those of a 24 x 24 grid, whatever the size. The divisor
    // must be a floating point number: 16 / 24 in integers would be a scale of 0.
    p.scale(size / 24.0, size / 24.0);
    const QRectF full(1, 1, 22, 22);
    // There is no default branch: a glyph added to the enum without a case here comes out as an
    // empty, transparent pixmap.
    switch (glyph) {
    case Glyph::Help:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(full);
        letter(p, full, QStringLiteral("?"), Qt::white, 17);
        break;
    case Glyph::Settings: {
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(QColor(150, 150, 160));
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            // Each tooth is drawn upright above the centre and turned by a further 45 degrees.
            // Without save and restore, the moves and turns would add up from tooth to tooth.
            p.save();
            p.translate(12, 12);
            p.rotate(i * 45);
            p.drawRect(QRectF(-2.5, -11, 5, 6));
            p.restore();
        }
        // Painted after the teeth to cover their inner ends: they reach from 5 to 11 units off the
        // centre, the disc to 7.5, so 3.5 units stick out.
        p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case Glyph::Info:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 140, 70));
        p.drawEllipse(full);
        letter(p, full, QStringLiteral("i"), Qt::white, 17);
        break;
    case Glyph::Save:
        p.setPen(QPen(QColor(20, 40, 90), 1));
        p.setBrush(QColor(50, 90, 170));
        p.drawRoundedRect(QRectF(2, 2, 20, 20), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 3, 12, 7));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(6, 14, 12, 7));
        break;
    case Glyph::Load: {
        p.setPen(QPen(QColor(120, 90, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(2, 6, 20, 15));
        p.drawRect(QRectF(2, 4, 8, 3));
        p.setBrush(QColor(255, 225, 120));
        // The open front lies over the back already drawn. Its upper edge is shifted 3 units to
        // the right of its lower one, which makes it look tilted.
        QPolygonF lid({ QPointF(5, 10), QPointF(23, 10), QPointF(20, 21), QPointF(2, 21) });
        p.drawPolygon(lid);
        break;
    }
    case Glyph::Spreadsheet:
        sheet(p, QRectF(3, 1, 18, 22), Qt::white);
        p.setPen(QPen(QColor(30, 130, 60), 1));
        // Rows at 8, 12, 16 and 20; the first lies below the cut corner, which ends at 6.4.
        for (int y = 8; y <= 20; y += 4) {
            p.drawLine(QPointF(5, y), QPointF(19, y));
        }
        p.drawLine(QPointF(10, 6), QPointF(10, 21));
        p.drawLine(QPointF(15, 6), QPointF(15, 21));
        break;
    case Glyph::Document:
        sheet(p, QRectF(3, 1, 18, 22), Qt::white);
        letter(p, QRectF(3, 6, 18, 16), QStringLiteral("W"), QColor(30, 70, 170), 13);
        break;
    case Glyph::WebPage:
        p.setPen(QPen(QColor(20, 80, 160), 1.5));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(full);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(7, 1, 10, 22));
        p.drawLine(QPointF(1, 12), QPointF(23, 12));
        // These two lines lie 5.5 units off the middle, where the circle of radius 11 is about 9.5
        // units wide to each side, so ends 9 units out stay inside it.
        p.drawLine(QPointF(3, 6.5), QPointF(21, 6.5));
        p.drawLine(QPointF(3, 17.5), QPointF(21, 17.5));
        break;
    case Glyph::Print:
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 2, 12, 8));
        // The order matters: the body hides the lower edge of the paper going in, and the sheet
        // coming out is then laid over the body.
        p.setBrush(QColor(120, 120, 130));
        p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 15, 12, 7));
        break;
    case Glyph::NewProtocol:
        sheet(p, QRectF(3, 1, 18, 22), Qt::white);
        p.setPen(QPen(QColor(220, 160, 0), 2));
        p.drawLine(QPointF(12, 9), QPointF(12, 19));
        p.drawLine(QPointF(7, 14), QPointF(17, 14));
        break;
    case Glyph::Statistics:
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(QColor(60, 160, 60));
        // The bars stand on a common base at 22 (12 + 10, 5 + 17, 9 + 13); a new height needs its
        // top moved along.
        p.drawRect(QRectF(3, 12, 5, 10));
        p.setBrush(QColor(220, 40, 40));
        p.drawRect(QRectF(10, 5, 5, 17));
        p.setBrush(QColor(60, 160, 60));
        p.drawRect(QRectF(17, 9, 5, 13));
        p.setPen(QPen(QColor(220, 40, 40), 1.5, Qt::DashLine));
        p.drawLine(QPointF(1, 10), QPointF(23, 10));
        break;
    }
    return pm;
}

QPixmap Logo()
{
    QPixmap pm = transparentPixmap(81, 73);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 20, 20), 2));
    p.setBrush(QColor(255, 200, 40));
    p.drawEllipse(QRectF(6, 2, 69, 69));
    QPainterPath v;
    // The letter is symmetric about x = 40.5, the centre of the disc and of the 81 pixel wide
    // picture.
    v.moveTo(20, 16);
    v.lineTo(32, 16);
    v.lineTo(40.5, 46);
    v.lineTo(49, 16);
    v.lineTo(61, 16);
    v.lineTo(46, 58);
    v.lineTo(35, 58);
    v.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 20));
    p.drawPath(v);
    return pm;
}

QPixmap Car()
{
    QPixmap pm = transparentPixmap(100, 40);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(4, 30);
    body.lineTo(4, 20);
    body.quadTo(6, 16, 16, 15);
    body.lineTo(28, 14);
    body.lineTo(38, 4);
    body.lineTo(68, 4);
    body.lineTo(80, 14);
    body.quadTo(95, 15, 96, 22);
    body.lineTo(96, 30);
    body.closeSubpath();
    p.setPen(QPen(QColor(90, 10, 10), 1.5));
    p.setBrush(QColor(205, 30, 30));
    p.drawPath(body);
    p.setBrush(QColor(190, 225, 250));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawPolygon(QPolygonF({ QPointF(32, 14), QPointF(40, 7), QPointF(51, 7), QPointF(51, 14) }));
    p.drawPolygon(QPolygonF({ QPointF(55, 14), QPointF(55, 7), QPointF(66, 7), QPointF(75, 14) }));
    p.setBrush(QColor(30, 30, 30));
    // The wheels come after the body so that they cover its lower edge at 30; with centre 31 and
    // radius 8 they end at 39, just inside the 40 pixels.
    p.drawEllipse(QPointF(24, 31), 8, 8);
    p.drawEllipse(QPointF(76, 31), 8, 8);
    p.setBrush(QColor(180, 180, 180));
    p.drawEllipse(QPointF(24, 31), 3.5, 3.5);
    p.drawEllipse(QPointF(76, 31), 3.5, 3.5);
    p.setBrush(QColor(255, 240, 150));
    p.drawRect(QRectF(91, 19, 4, 4));
    return pm;
}

QPixmap InfoPicture()
{
    // Filled opaque at once, so the transparent helper is not needed. The 73 pixel high logo ends
    // at 77, above the text that starts at 80.
    QPixmap pm(120, 120);
    pm.fill(QColor(20, 20, 20));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(20, 4, Logo());
    letter(p, QRectF(0, 80, 120, 36), QStringLiteral("2:30"), QColor(0, 255, 255), 22);
    return pm;
}

QPixmap AppIcon(int size)
{
    QPixmap pm = transparentPixmap(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    letter(p, QRectF(2, 2, 60, 60), QStringLiteral("2:30"), QColor(255, 255, 0), 26);
    return pm;
}

} // namespace Artwork
