/*
 * Routes every prompt through one Prompter: each public call fills a PromptRequest and passes it
 * to prompter().ask, which uses the installed prompter if there is one, otherwise a
 * DefaultPrompter built on first use. The default prompter turns each request kind into a real
 * dialog: a QMessageBox for system boxes, the themed dialogs from FlatDialog for flat messages,
 * inputs and choices, or exec of the given dialog. setPrompter only stores the pointer, so an
 * installed prompter must stay alive until it is replaced or reset with nullptr.
 */
#include "Prompt.h"

#include "FlatDialog.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {
// None, and any value the switch does not list, falls through to NoIcon.
QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int showMessageBox(const PromptRequest &r)
{
    struct Kind
    {
        int flag;
        QMessageBox::StandardButton standard;
        int result;
    };
    // The rows follow the MsgDlgBtn bit order, so buttons are added in that order. QMessageBox has
    // no standard All button, so NoButton marks that row and a custom "&All" button with the Yes
    // role stands in for it.
    static const Kind kinds[] = {
            {mbYes, QMessageBox::Yes, ModalResult::Yes},
            {mbNo, QMessageBox::No, ModalResult::No},
            {mbOK, QMessageBox::Ok, ModalResult::OK},
            {mbCancel, QMessageBox::Cancel, ModalResult::Cancel},
            {mbAbort, QMessageBox::Abort, ModalResult::Abort},
            {mbRetry, QMessageBox::Retry, ModalResult::Retry},
            {mbIgnore, QMessageBox::Ignore, ModalResult::Ignore},
            {mbAll, QMessageBox::NoButton, ModalResult::All},
            {mbNoToAll, QMessageBox::NoToAll, ModalResult::NoToAll},
            {mbYesToAll, QMessageBox::YesToAll, ModalResult::YesToAll},
            {mbHelp, QMessageBox::Help, ModalResult::Help},
    };
    QMessageBox box(boxIcon(r.icon), r.caption, r.text, QMessageBox::NoButton, r.owner);
    box.setTextFormat(Qt::PlainText);
    // Maps each added button back to its modal result, because clickedButton answers a button
    // pointer rather than a code.
    QHash<QAbstractButton *, int> results;
    for (const Kind &k : kinds) {
        if (!(r.buttons & k.flag))
            continue;
        QAbstractButton *b = k.standard == QMessageBox::NoButton
                                     ? box.addButton(QStringLiteral("&All"), QMessageBox::YesRole)
                                     : box.addButton(k.standard);
        results.insert(b, k.result);
    }
    // If buttons has no flag from the table (0, say), an OK button is added so the box can still
    // be answered.
    if (results.isEmpty())
        results.insert(box.addButton(QMessageBox::Ok), ModalResult::OK);
    box.exec();
    // Closed without a button (no escape button among several): as the system, Cancel.
    return results.value(box.clickedButton(), ModalResult::Cancel);
}

class DefaultPrompter : public Prompter
{
public:
    PromptAnswer ask(const PromptRequest &r) override
    {
        PromptAnswer a;
        switch (r.kind) {
        case PromptRequest::Kind::MessageBox:
            a.result = showMessageBox(r);
            break;
        case PromptRequest::Kind::FlatMessage: {
            // The Create* builders hand the dialog to the caller; the unique_ptr deletes it once
            // exec returns.
            std::unique_ptr<TMessageForm> dlg(
                    CreateFlatMessageDialog(r.text, r.dlgType, r.buttons));
            // Each coordinate applies on its own: pos (-1, 200) keeps the centred x and moves the
            // dialog only to y 200.
            if (r.pos.x() >= 0)
                dlg->move(r.pos.x(), dlg->y());
            if (r.pos.y() >= 0)
                dlg->move(dlg->x(), r.pos.y());
            a.result = dlg->exec();
            break;
        }
        case PromptRequest::Kind::Input: {
            std::unique_ptr<TMessageForm> dlg(
                    CreateFlatInputDialog(r.caption, r.text, r.value, r.passwordChar));
            a.result = dlg->exec();
            // The value is taken whatever exec answered; the result tells whether it counts.
            a.value = dlg->value();
            break;
        }
        case PromptRequest::Kind::Choose: {
            std::unique_ptr<TMessageForm> dlg(
                    CreateFlatChooseDialog(r.caption, r.text, r.items, r.style));
            a.result = dlg->exec();
            a.value = dlg->value();
            // Nothing chosen (an empty list): the caller's choice stays.
            if (a.value.isEmpty() && r.style != 1)
                a.value = r.value;
            break;
        }
        case PromptRequest::Kind::Modal:
            // A null dialog is not shown and answers None.
            a.result = r.dialog ? r.dialog->exec() : ModalResult::None;
            break;
        }
        return a;
    }
};

DefaultPrompter &defaultPrompter()
{
    static DefaultPrompter p;
    return p;
}

Prompter *s_current = nullptr;
} // namespace

Prompter &prompter()
{
    // Resolved on every call, so a prompter installed between two prompts takes effect at once.
    return s_current ? *s_current : defaultPrompter();
}

void setPrompter(Prompter *p)
{
    s_current = p;
}

int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, MsgIcon icon,
                   MsgDlgButtons buttons)
{
    PromptRequest r;
    r.kind = PromptRequest::Kind::MessageBox;
    r.owner = owner;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    return prompter().ask(r).result;
}

int ExecModal(QDialog *dialog)
{
    PromptRequest r;
    r.kind = PromptRequest::Kind::Modal;
    r.dialog = dialog;
    if (dialog) {
        r.owner = dialog->parentWidget();
        r.caption = dialog->windowTitle();
    }
    return prompter().ask(r).result;
}

void showHandlerError(QWidget *owner, const QString &message)
{
    // Called from a catch block at an event handler's edge: nothing may escape from here.
    try {
        ShowMessageBox(owner, message, QStringLiteral("错误"), MsgIcon::Error, mbOK);
    } catch (...) {
    }
}

QString unknownErrorText()
{
    return QStringLiteral("未知错误！");
}
