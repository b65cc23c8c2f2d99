#include "windowplacement.h"

#include "layoutrules.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The frame around the client area; nothing while the window system has not framed the window.
QMargins frameMargins(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle()) {
        return handle->frameMargins();
    }
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
        frame.right() - client.right(), frame.bottom() - client.bottom());
}

QRect availableAround(const QRect &frame, const QWidget *window)
{
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = window->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : frame;
}

void applyFrame(QWidget *window, const QRect &frame, const QMargins &margins)
{
    if (margins.isNull()) {
        // A frame not known yet (an X11 window manager frames a window once it is shown): the
        // window is placed by its frame's corner, so that the title bar goes where asked; the
        // caller fits it once more when the frame is known.
        window->resize(frame.size());
        window->move(frame.topLeft());
        return;
    }
    const QRect client = frame.marginsRemoved(margins);
    if (client != window->geometry()) {
        window->setGeometry(client);
    }
}

} // namespace

namespace WindowPlacement {

void FitOnScreen(QWidget *window)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return;
    }
    const QMargins margins = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    // The minimum stays: on a screen of just the minimum's width the side borders go beyond its
    // right edge, the title bar and the left edge stay on it.
    const QRect fitted = LayoutRules::FitFrameOnScreen(
        frame, window->minimumSize().grownBy(margins), availableAround(frame, window));
    // A window that fits keeps its bounds exactly as they were stored.
    if (fitted != frame) {
        applyFrame(window, fitted, margins);
    }
}

void PlaceBeside(QWidget *window, const QWidget *anchor)
{
    // A window not framed yet gets the frame its anchor has: the same window system frames both.
    QMargins margins = frameMargins(window);
    if (margins.isNull() && !window->isVisible()) {
        margins = frameMargins(anchor);
    }
    const QRect anchorFrame = anchor->frameGeometry();
    const QSize size = window->size().expandedTo(window->minimumSizeHint()).grownBy(margins);
    const QSize minimum = window->minimumSize().grownBy(margins);
    applyFrame(window,
        LayoutRules::FrameBeside(size, minimum, anchorFrame, availableAround(anchorFrame, anchor)),
        margins);
}

} // namespace WindowPlacement
