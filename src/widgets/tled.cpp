/*
 * Paints a lamp from the pattern functions in LedPatterns and writes its caption to a linked
 * label. State, kind and shape decide the pixels; state and the two texts decide the caption.
 * Setting a value again has no effect, so OnChange reports real changes only.
 */
#include "tled.h"

#include <QPainter>

TLed::TLed(QWidget *parent)
    : QWidget(parent)
{
    resize(16, 16);
}

void TLed::setValue(bool value)
{
    if (value == m_value) {
        return;
    }
    m_value = value;
    update();
    updateLabel();
    // Comes last, when the new value is stored and the caption already matches it.
    emit OnChange(this);
}

void TLed::setKind(int kind)
{
    // Kinds run from lkRed (0) to lkWhite (6); a 7 is ignored and the present kind stays.
    if (kind != m_kind && kind >= LedPatterns::lkRed && kind <= LedPatterns::lkWhite) {
        m_kind = Kind(kind);
        update();
    }
}

void TLed::setShape(int shape)
{
    if (shape != m_shape && (shape == LedPatterns::lsCircle || shape == LedPatterns::lsRectangle)) {
        m_shape = Shape(shape);
        update();
    }
}

void TLed::setLabelLinked(QLabel *label)
{
    if (label == m_label) {
        return;
    }
    m_label = label;
    // A newly linked label gets its caption at once, without waiting for the next change.
    updateLabel();
}

void TLed::setLabelOnText(const QString &text)
{
    if (text != m_labelOnText) {
        m_labelOnText = text;
        updateLabel();
    }
}

void TLed::setLabelOffText(const QString &text)
{
    if (text != m_labelOffText) {
        m_labelOffText = text;
        updateLabel();
    }
}

void TLed::updateLabel()
{
    if (m_label) {
        m_label->setText(m_value ? m_labelOnText : m_labelOffText);
    }
}

void TLed::paintEvent(QPaintEvent *)
{
    // The pattern is drawn at a fixed 16 x 16 from the top left corner and does not scale with the
    // widget.
    QPainter painter(this);
    for (int y = 0; y < LedPatterns::kSize; ++y) {
        for (int x = 0; x < LedPatterns::kSize; ++x) {
            const int index = LedPatterns::PixelIndex(m_shape, m_value, x, y);
            if (index != 0) {
                painter.setPen(QColor(LedPatterns::PaletteColor(m_kind, index)));
                painter.drawPoint(x, y);
            }
        }
    }
}
