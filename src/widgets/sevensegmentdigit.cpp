/*
 * Keeps a segment mask and paints it as eight polygons scaled to the widget. setValue looks the
 * mask up from a digit, while setValueBinary sets it directly and leaves the stored digit alone.
 * Changes that affect the picture pass through requestRepaint, which counts them and schedules a
 * paint.
 */
#include "sevensegmentdigit.h"

#include "digitgeometry.h"

#include <QPaintEvent>
#include <QPainter>

SevenSegmentDigit::SevenSegmentDigit(QWidget *parent)
    : QWidget(parent)
{
    resize(16, 32);
    // Qt no longer clears the background first, so paintEvent must fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SevenSegmentDigit::requestRepaint()
{
    ++m_repaintRequests;
    update();
}

void SevenSegmentDigit::setValue(int value)
{
    if (value == m_value) {
        return;
    }
    if (value < 0 || value > 9) {
        m_value = 0;
        // Sent before the mask is looked up: for 12, a directly connected slot finds value() at 0
        // but the previous mask.
        emit overflowed(this);
    } else {
        m_value = value;
    }
    m_valueBinary = DigitGeometry::kDigitPatterns[size_t(m_value)];
    emit valueChanged();
    requestRepaint();
}

void SevenSegmentDigit::setValueBinary(int mask)
{
    // Only the low eight bits count, one for each polygon.
    const auto bits = static_cast<quint8>(mask);
    if (bits == m_valueBinary) {
        return;
    }
    m_valueBinary = bits;
    emit valueChanged();
    requestRepaint();
}

void SevenSegmentDigit::setColorOn(const QColor &color)
{
    if (color != m_colorOn) {
        m_colorOn = color;
        requestRepaint();
    }
}

void SevenSegmentDigit::setColorOff(const QColor &color)
{
    if (color != m_colorOff) {
        m_colorOff = color;
        requestRepaint();
    }
}

void SevenSegmentDigit::setColor(const QColor &color)
{
    if (color != m_color) {
        m_color = color;
        requestRepaint();
    }
}

void SevenSegmentDigit::setBorderStyle(BorderStyle style)
{
    if (style != m_borderStyle) {
        m_borderStyle = style;
        requestRepaint();
    }
}

void SevenSegmentDigit::setThickness(int thickness)
{
    // Checked against the current size, so resize first: at the initial 16 x 32 a thickness of 8
    // is accepted and 9 is ignored.
    if (thickness > width() / 2 || thickness > height() / 2) {
        return;
    }
    m_thickness = thickness;
    requestRepaint();
}

void SevenSegmentDigit::setSeparation(int separation)
{
    m_separation = separation;
    requestRepaint();
}

void SevenSegmentDigit::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
    // The outline in the background colour keeps a one-pixel gap around every segment.
    painter.setPen(QPen(m_color, 0));
    const auto segments = DigitGeometry::Segments(width(), height(), m_thickness, m_separation);
    for (int bit = 0; bit < DigitGeometry::kSegments; ++bit) {
        // The bit number is also the polygon's index: mask 0x02 lights only Middle.
        painter.setBrush((m_valueBinary >> bit) & 1 ? m_colorOn : m_colorOff);
        painter.drawPolygon(segments[size_t(bit)]);
    }
}
