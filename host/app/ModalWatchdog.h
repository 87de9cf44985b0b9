#pragma once
// Headless runs have nobody to answer a dialog: this closes any modal window that opens
// and keeps what it said, so that a screenshot run reports it instead of hanging.

#include <QObject>
#include <QStringList>
#include <QTimer>

class ModalWatchdog : public QObject
{
    Q_OBJECT
public:
    explicit ModalWatchdog(QObject *parent = nullptr);

    void start(int intervalMs = 50);
    void stop();
    /// "caption: text" of every modal window closed so far.
    QStringList closed() const { return m_closed; }
    /// Closes the modal window on top now, if there is one; answers whether it did.
    bool closeActiveModal();

private:
    QTimer m_timer;
    QStringList m_closed;
};
