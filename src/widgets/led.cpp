/*
 * Draws a small lamp pixel by pixel from the shared LED patterns and drives an optional linked
 * label. Setters ignore a value that changes nothing; those for the lamp's look schedule a
 * repaint, and those for the label go through updateLabel. A value change does both and then emits
 * valueChanged.
 */
#include "led.h"

#include <QPainter>

Led::Led(QWidget *parent)
    : QWidget(parent)
{
    resize(16, 16);
}

void Led::setValue(bool value)
{
    if (value == m_value) {
        return;
    }
    m_value = value;
    update();
    // The caption is renewed before the signal, so a directly connected slot already sees the new
    // text.
    updateLabel();
    emit valueChanged(this);
}

void Led::setKind(int kind)
{
    // Numbers outside the enum are dropped and the old kind stays, so the cast below yields a
    // named kind.
    if (kind != m_kind && kind >= LedPatterns::lkRed && kind <= LedPatterns::lkWhite) {
        m_kind = Kind(kind);
        update();
    }
}

void Led::setShape(int shape)
{
    if (shape != m_shape && (shape == LedPatterns::lsCircle || shape == LedPatterns::lsRectangle)) {
        m_shape = Shape(shape);
        update();
    }
}

void Led::setLabelLinked(QLabel *label)
{
    if (label == m_label) {
        return;
    }
    m_label = label;
    updateLabel();
}

void Led::setLabelOnText(const QString &text)
{
    if (text != m_labelOnText) {
        m_labelOnText = text;
        updateLabel();
    }
}

void Led::setLabelOffText(const QString &text)
{
    if (text != m_labelOffText) {
        m_labelOffText = text;
        updateLabel();
    }
}

void Led::updateLabel()
{
    if (m_label) {
        m_label->setText(m_value ? m_labelOnText : m_labelOffText);
    }
}

void Led::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int y = 0; y < LedPatterns::kSize; ++y) {
        for (int x = 0; x < LedPatterns::kSize; ++x) {
            const int index = LedPatterns::PixelIndex(m_shape, m_value, x, y);
            // Index 0 leaves the parent's background showing.
            if (index != 0) {
                painter.setPen(QColor(LedPatterns::PaletteColor(m_kind, index)));
                painter.drawPoint(x, y);
            }
        }
    }
}
