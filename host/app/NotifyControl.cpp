/*
 * Hidden receiver of the ScreenClosing host message: each one increments the count, runs the
 * callback if one is set and is consumed, while any other event goes on to QWidget.
 */
#include "NotifyControl.h"

#include "HostMessages.h"

NotifyControl::NotifyControl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NotifyControl"));
    hide();
}

bool NotifyControl::event(QEvent *e)
{
    if (HostMessageEvent::from(e, HostMessage::ScreenClosing)) {
        ++m_closingCount;
        if (m_onClosing)
            m_onClosing();
        e->accept();
        return true;
    }
    return QWidget::event(e);
}
