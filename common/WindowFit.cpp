/*
 * Picks the screen a window opens on and fits the window into that screen's available area. The
 * frame constants stand for the window manager's border and title bar: they are taken off the room
 * before the size is bounded, and added back to get the outer size used for centring and clamping.
 */
#include "WindowFit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {
// The frame a window manager adds: borders and the title bar, generously.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;
} // namespace

QScreen *openingScreen(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget())
        if (QScreen *s = parent->window()->screen())
            return s;
    if (QScreen *s = QGuiApplication::screenAt(QCursor::pos()))
        return s;
    return QGuiApplication::primaryScreen();
}

void fitToScreen(QWidget *window, QSize preferred)
{
    QScreen *screen = openingScreen(window);
    if (!screen) {
        window->resize(preferred);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize room(area.width() - kFrameWidth, area.height() - kFrameHeight);
    // The minimum size wins over the screen, so on a very small screen the window can still be
    // larger than the room.
    const QSize size = preferred.boundedTo(room).expandedTo(window->minimumSize());
    window->setScreen(screen);
    window->resize(size);
    const QSize outer(size.width() + kFrameWidth, size.height() + kFrameHeight);
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QPoint centre = parent && parent->isVisible() && area.intersects(parent->frameGeometry())
                                  ? parent->frameGeometry().center()
                                  : area.center();
    QPoint topLeft(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    topLeft.setX(
            qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - outer.width())));
    topLeft.setY(
            qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - outer.height())));
    window->move(topLeft);
}
