#pragma once
// The body shared by the four entry points.

#include "HostContext.h"
#include "QuilmarMIS_TLB.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QWidget>

/// The operator's code from a length-prefixed short string of GBK bytes.
inline QString shortStringToText(const unsigned char *s)
{
    if (!s)
        return {};
    const QByteArray bytes(reinterpret_cast<const char *>(s + 1), s[0]);
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? gbk.decode(bytes) : QString::fromLatin1(bytes);
}

/// Stores the host context, creates the screen inside parentControl, sizes and shows it.
/// Every error is handled inside the screen; the created screen is returned for tests.
template<typename Form>
Form *OpenScreen(QWidget *appWindow, QWidget *notifyControl, const unsigned char *userCode,
                 QWidget *parentControl, ICoorDisp *coordinator)
{
    HostContext::HostAppHandle = appWindow;
    HostContext::OwnerWindow = nullptr;
    HostContext::HostNotifyControl = notifyControl;
    HostContext::Coordinator = CoorDisp(coordinator);
    HostContext::UserCode = shortStringToText(userCode);

    auto *form = new Form(parentControl);
    form->create();
    form->embedIn(parentControl);
    const int h = parentControl ? parentControl->height() : 0;
    const int w = parentControl ? parentControl->width() : 0;
    form->PanelMain->resize(form->PanelMain->width(), h);
    form->PanelMain->resize(w, h);
    form->show();
    return form;
}
