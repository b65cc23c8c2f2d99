#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

// Colours, fonts and sizes of the main window's design, shared by its layout and its display.
namespace WidgetStyle {

constexpr int kDesignLeft = 292;
constexpr int kDesignTop = 153;
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;
constexpr int kPanelTopHeight = 257;
constexpr int kHeaderHeight = 73;
inline const QColor kSkyBlue { 166, 202, 240 };
inline const QColor kSilver { 192, 192, 192 };
inline const QColor kLime { 0, 255, 0 };
inline const QColor kAqua { 0, 255, 255 };

// "MS Sans Serif" is not on a Linux desktop, and the face it falls back to is much wider: the
// headers and captions of the design would not fit. The Arial-metric face the package installs is
// the nearest in width; fonts that are there are not touched.
inline void substituteDesignFonts()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("Liberation Sans"), QStringLiteral("Arial") });
}

inline QFont makeFont(const QString &family, int pixelSize, bool bold)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

inline void setColors(QWidget *w, const QColor &text, const QColor &background)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Window, background);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Only a changed colour touches the palette, so the 300 ms tick repaints nothing needlessly.
inline void setTextColor(QWidget *w, const QColor &text)
{
    if (w->palette().color(QPalette::WindowText) != text) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, text);
        w->setPalette(pal);
    }
}

inline QFrame *blackPanel(QWidget *parent, QFrame::Shadow shadow = QFrame::Plain)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(shadow == QFrame::Plain ? QFrame::NoFrame : QFrame::Panel);
    panel->setFrameShadow(shadow);
    setColors(panel, kSilver, Qt::black);
    return panel;
}

// Password fields show every character as "*", whatever bullet the desktop style prefers.
inline void maskWithStars(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

} // namespace WidgetStyle
