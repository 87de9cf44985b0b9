#pragma once
// Drives the next real modal dialog from inside its own event loop, for the few tests that
// must see a real dialog answer keys. Should act fail before it ends the dialog, the dialog
// is rejected so that the test fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

inline void whenModal(std::function<void(QWidget *)> act)
{
    QTimer::singleShot(0, qApp, [act] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            whenModal(act);
            return;
        }
        act(w);
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    });
}
