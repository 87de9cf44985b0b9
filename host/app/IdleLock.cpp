/*
 * Runs a one-shot timer that any key, mouse button, mouse move or wheel event in the application
 * restarts. When it fires, expire runs the unlock callback synchronously, and the callback's
 * return ends the lock. While it runs, m_locked keeps input from restarting the timer and turns
 * away a second expire.
 */
#include "IdleLock.h"

#include <QCoreApplication>
#include <QEvent>

IdleLock::IdleLock(int seconds, std::function<void()> unlock, QObject *parent)
    : QObject(parent)
    , m_unlock(std::move(unlock))
{
    // With seconds <= 0 no filter is installed and the interval stays 0, which the interval checks
    // below read as "never lock".
    if (seconds <= 0)
        return;
    m_timer.setSingleShot(true);
    m_timer.setInterval(seconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &IdleLock::expire);
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
}

void IdleLock::expire()
{
    if (m_locked)
        return;
    m_locked = true;
    m_timer.stop();
    // Blocks until the lock is over; the timer restarts only afterwards, so the next full interval
    // counts from the unlock.
    m_unlock();
    m_locked = false;
    ++m_unlocks;
    if (m_timer.interval() > 0)
        m_timer.start();
    Q_EMIT unlocked();
}

bool IdleLock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // Typing into the unlock question does not count as work on the screens.
        if (!m_locked && m_timer.interval() > 0)
            m_timer.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
