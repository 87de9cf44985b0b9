#pragma once
// Sizes a top-level window for the screen it opens on, so that a large dialog never hangs
// over the edge of a small screen.

#include <QSize>

class QScreen;
class QWidget;

/// The screen a window opens on: its parent's, else the one under the mouse, else the
/// primary one.
QScreen *openingScreen(const QWidget *window);

/// Gives window its preferred size, or less where the available area of its opening screen
/// is smaller (room kept for the window frame), and places it there: centred over its
/// parent, else on the screen, and wholly inside it.
void fitToScreen(QWidget *window, QSize preferred);
