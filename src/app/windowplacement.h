#pragma once

class QWidget;

// Where the program's windows open: on a screen, fitting it, and the secondary windows beside
// the main window. The rules themselves are LayoutRules'; this applies them to real windows.
namespace WindowPlacement {

// The main window at its first show: where its stored bounds put it, moved and shrunk onto the
// screen that holds most of it.
void FitOnScreen(QWidget *window);
// A secondary window each time it is shown: beside the anchor (the main window), on its screen,
// no larger than that screen allows.
void PlaceBeside(QWidget *window, const QWidget *anchor);

} // namespace WindowPlacement
