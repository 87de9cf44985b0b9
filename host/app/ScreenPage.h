#pragma once
// One tab of the host: the parent control a screen is embedded in, with its own notify
// control. Resizing the page tells the screen through message 1026.

#include <QPointer>
#include <QWidget>

#include "ModuleLoader.h"

class NotifyControl;

class ScreenPage : public QWidget
{
    Q_OBJECT
public:
    ScreenPage(ScreenKind kind, QWidget *parent = nullptr);

    ScreenKind kind() const { return m_kind; }
    NotifyControl *notifyControl() const { return m_notify; }
    /// The screen the module embedded here, or nullptr (none yet, or already gone).
    QWidget *screen() const;
    /// True when the screen has closed (hidden by its close) or is gone.
    bool screenClosed() const;
    /// Number of 1026 messages sent so far.
    int resizeMessages() const { return m_resizeMessages; }
    /// Sends 1026 with the page's current height and width to the screen.
    void sendResize();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    ScreenKind m_kind;
    NotifyControl *m_notify;
    int m_resizeMessages = 0;
};
