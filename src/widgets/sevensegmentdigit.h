/*
 * Declares a digit display that can be driven by a number or by a raw segment mask. The mask is
 * what gets painted; the number is kept beside it and sets the mask through a pattern table.
 * Colours, thickness and separation shape the drawing and can be changed at run time.
 */
#pragma once

#include <QColor>
#include <QWidget>

// One seven-segment digit, scaled to the widget's size.
class SevenSegmentDigit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int valueBinary READ valueBinary WRITE setValueBinary NOTIFY valueChanged)
    Q_PROPERTY(QColor colorOn READ colorOn WRITE setColorOn)
    Q_PROPERTY(QColor colorOff READ colorOff WRITE setColorOff)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(int thickness READ thickness WRITE setThickness)
    Q_PROPERTY(int separation READ separation WRITE setSeparation)

public:
    enum BorderStyle { NoBorder, SingleBorder };
    Q_ENUM(BorderStyle)

    explicit SevenSegmentDigit(QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Values outside 0..9 are stored as 0 and reported through overflowed.
    void setValue(int value);
    // The mask now shown, with bits numbered as in DigitGeometry::Segment.
    quint8 valueBinary() const { return m_valueBinary; }
    // Does not change value(), since a free mask need not stand for a digit.
    void setValueBinary(int mask);
    QColor colorOn() const { return m_colorOn; }
    void setColorOn(const QColor &color);
    QColor colorOff() const { return m_colorOff; }
    void setColorOff(const QColor &color);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    int thickness() const { return m_thickness; }
    // Ignored when wider than half the digit's width or height.
    void setThickness(int thickness);
    int separation() const { return m_separation; }
    void setSeparation(int separation);

    QSize sizeHint() const override { return QSize(16, 32); }
    // How often the digit asked to be repainted; the live display must not redraw needlessly.
    int repaintRequests() const { return m_repaintRequests; }

signals:
    // Shared by value and valueBinary; it carries no argument, so a receiver reads back the
    // property it needs.
    void valueChanged();
    // Comes before the valueChanged of the same call.
    void overflowed(SevenSegmentDigit *sender);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Setters call this instead of update(), or the repaint count would miss them.
    void requestRepaint();

    int m_value = 0;
    // Equal to the pattern for 0, so it agrees with the initial m_value before any setter runs.
    quint8 m_valueBinary = 0x7D;
    BorderStyle m_borderStyle = SingleBorder;
    // The same as the background by default, so unlit segments cannot be seen.
    QColor m_colorOff = Qt::black;
    QColor m_colorOn = Qt::yellow;
    // Fills the background and also outlines the segments.
    QColor m_color = Qt::black;
    int m_separation = 1;
    int m_thickness = 2;
    int m_repaintRequests = 0;
};
