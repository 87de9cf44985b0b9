/*
 * Hosts one embedded screen. The module's widget is found among the page's direct children,
 * skipping the page's own notify control. Every resize of the page sends the new height and width
 * to that widget as a Resize host message.
 */
#include "ScreenPage.h"

#include "HostMessages.h"
#include "NotifyControl.h"

#include <QCoreApplication>
#include <QResizeEvent>

ScreenPage::ScreenPage(ScreenKind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_notify(new NotifyControl(this))
{
    setObjectName(QStringLiteral("ScreenPage"));
}

QWidget *ScreenPage::screen() const
{
    // The module parents its screen to this page; the notify control is ours.
    const auto kids = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids) {
        // A visible child is preferred. A hidden one is returned only when no child is visible, so
        // screenClosed() can still find it and report it hidden.
        if (w != m_notify && !w->testAttribute(Qt::WA_WState_Hidden))
            return w;
    }
    for (QWidget *w : kids) {
        if (w != m_notify)
            return w;
    }
    return nullptr;
}

bool ScreenPage::screenClosed() const
{
    const QWidget *s = screen();
    return !s || s->isHidden();
}

void ScreenPage::sendResize()
{
    QWidget *s = screen();
    if (!s)
        return;
    HostMessageEvent msg(HostMessage::Resize, height(), width());
    ++m_resizeMessages;
    QCoreApplication::sendEvent(s, &msg);
}

void ScreenPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    sendResize();
}
