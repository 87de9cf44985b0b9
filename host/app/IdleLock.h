#pragma once
// Locks the host after so many seconds without a key or mouse event: the screens stay as
// they are, and the operator signed on unlocks it with the password.

#include <QObject>
#include <QTimer>
#include <functional>

class IdleLock : public QObject
{
    Q_OBJECT

public:
    /// unlock runs when the time is up and returns once the lock is over; seconds <= 0:
    /// never locks.
    IdleLock(int seconds, std::function<void()> unlock, QObject *parent = nullptr);

    /// The time ran out: runs unlock with the clock stopped, then starts it again.
    void expire();
    bool running() const { return m_timer.isActive(); }
    /// Locks that have ended so far.
    int unlocks() const { return m_unlocks; }

Q_SIGNALS:
    void unlocked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer m_timer;
    std::function<void()> m_unlock;
    bool m_locked = false;
    int m_unlocks = 0;
};
