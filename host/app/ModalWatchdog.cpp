/*
 * Polls on a timer for the application's active modal widget, records its caption and text, and
 * dismisses it; closeActiveModal can also be called directly between polls.
 */
#include "ModalWatchdog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>

ModalWatchdog::ModalWatchdog(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { closeActiveModal(); });
}

void ModalWatchdog::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void ModalWatchdog::stop()
{
    m_timer.stop();
}

bool ModalWatchdog::closeActiveModal()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        return false;
    QString text;
    // A message box gives its text directly; any other modal widget is read from its non-empty
    // labels, joined by spaces.
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        text = box->text();
    } else {
        // A dialog of our own kind: collect its labels.
        QStringList parts;
        const auto labels = w->findChildren<QLabel *>();
        for (const QLabel *l : labels) {
            if (!l->text().isEmpty())
                parts << l->text();
        }
        text = parts.join(QLatin1Char(' '));
    }
    m_closed << w->windowTitle() + QStringLiteral(": ") + text;
    // A QDialog is rejected, as if cancelled; any other modal widget is simply closed.
    if (auto *dlg = qobject_cast<QDialog *>(w))
        dlg->reject();
    else
        w->close();
    return true;
}
