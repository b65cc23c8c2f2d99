#pragma once

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

class QFontMetrics;

// How the main window's parts share the room they get, without any widget: a test measures
// them with the fonts the desktop has.
namespace LayoutRules {

// The font, shrunk in whole pixels when needed, in which the text fits the width; never below
// 6 px. The clock panel's text then shows whole in every locale.
QFont FitFontToWidth(const QFont &font, const QString &text, int width);

// Column widths: each at least its design width and wide enough for its header text (plus the
// cell padding); room beyond that is shared out in proportion to those widths.
QVector<int> ColumnWidths(const QVector<int> &designWidths, const QStringList &headers,
    const QFontMetrics &headerMetrics, int padding, int available);

// The queue panel keeps its design width up to the design window width and grows in proportion
// beyond it.
int QueuePanelWidth(int windowWidth);

// A place on the lane strip: its design x while the strip has its design width, the same
// proportion of a wider strip.
int LaneStripX(int designX, int stripWidth);

// Where a window's client area goes so that its frame (title bar included) starts at the point.
QRect ClientGeometryForFrameAt(
    const QPoint &frameTopLeft, const QSize &clientSize, const QMargins &frameMargins);

// A window's frame moved and, where it must, shrunk so that it lies on the screen's available
// area; never below the minimum frame. A screen smaller than the minimum keeps the frame's top
// left corner (the title bar) on it.
QRect FitFrameOnScreen(const QRect &frame, const QSize &minimumFrame, const QRect &available);

// Where a window's frame of that size goes: right of the anchor's frame when it fits there, else
// left of it, else over it at its top left; shrunk to the available area and on it in any case.
QRect FrameBeside(const QSize &frame, const QSize &minimumFrame, const QRect &anchorFrame,
    const QRect &available);

constexpr int kDesignWindowWidth = 800;
constexpr int kDesignQueuePanelWidth = 256;
constexpr int kDesignLaneStripWidth = kDesignWindowWidth - kDesignQueuePanelWidth;

} // namespace LayoutRules
