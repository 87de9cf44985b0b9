/*
 * Builds the operator sign-on form and checks each attempt through SignOn. A code that needs a
 * password opens a nested dialog that asks for it twice. SignOn is given a wait callback, so its
 * delays run in a local event loop while the dialog is disabled. lockTo and afterSignOff set the
 * mode that reject() consults. lockTo also replaces the cancel button with 切换操作员, whose result is
 * SwitchOperator.
 */
#include "SignOnDialog.h"

#include "OperatorPasswords.h"
#include "Prompt.h"
#include "SignOn.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

QLineEdit *passwordBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setObjectName(QStringLiteral("password"));
    return box;
}

/// OK and cancel buttons captioned 确定 and 取消 under a form.
QDialogButtonBox *buttons(QDialog *dialog)
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Only rejected is connected here; each caller connects accepted itself, because the sign-on
    // and the first-password dialog check their input differently.
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLabel *messageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("message"));
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    label->setWordWrap(true);
    return label;
}

} // namespace

SignOnDialog::SignOnDialog(SignOn &signOn, const QString &code, QWidget *parent)
    : QDialog(parent)
    , m_signOn(signOn)
    , m_notice(new QLabel(this))
    , m_code(new QLineEdit(code, this))
    , m_password(passwordBox(this))
    , m_message(messageLabel(this))
{
    setWindowTitle(QStringLiteral("操作员登录"));
    m_code->setObjectName(QStringLiteral("code"));
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_notice->hide();
    auto *form = new QFormLayout(this);
    form->addRow(m_notice);
    form->addRow(QStringLiteral("操作员编码:"), m_code);
    form->addRow(QStringLiteral("密码:"), m_password);
    form->addRow(m_message);
    QDialogButtonBox *box = buttons(this);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &SignOnDialog::tryAccept);
    (code.isEmpty() ? m_code : m_password)->setFocus();
    // SignOn's waits are routed through waitResponsive, so they run in an event loop on this
    // dialog instead of blocking it.
    m_signOn.waitWith([this](int ms) { waitResponsive(ms); });
}

void SignOnDialog::waitResponsive(int ms)
{
    // A frozen dialog looks like a hung program: it keeps drawing, says why it waits, and
    // what is typed meanwhile goes nowhere rather than into the next attempt.
    m_message->setText(QStringLiteral("密码错误次数过多，请等待 %1 秒…").arg((ms + 999) / 1000));
    setEnabled(false);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The loop returns when the single-shot timer fires; the timer is bound to the loop, so it
    // goes away with the loop.
    loop.exec();
    setEnabled(true);
}

void SignOnDialog::lockTo(const QString &code, const QString &name)
{
    m_mode = Mode::Locked;
    setWindowTitle(QStringLiteral("已锁定 — 操作员登录"));
    // A blank name shows just the code; code A1 with name " Admin " shows "A1 Admin".
    const QString who = name.trimmed().isEmpty() ? code : code + QLatin1Char(' ') + name.trimmed();
    m_notice->setText(QStringLiteral("屏幕已锁定，操作员 %1 的画面保持原样。请输入操作员 %2 "
                                     "的密码解锁；其他操作员请按“切换操作员”(先关闭所有画面)。")
                              .arg(who, code));
    m_notice->show();
    m_code->setText(code);
    m_code->setReadOnly(true);
    m_code->setFocusPolicy(Qt::NoFocus);
    // A fixed code must not look like a box to type in: drawn on the dialog's own colour.
    QPalette fixed = m_code->palette();
    fixed.setColor(QPalette::Base, fixed.color(QPalette::Window));
    m_code->setPalette(fixed);
    auto *box = findChild<QDialogButtonBox *>();
    // Gone rather than hidden: the box shows its buttons again when it lays them out.
    QPushButton *cancel = box->button(QDialogButtonBox::Cancel);
    box->removeButton(cancel);
    // removeButton only takes the button out of the box, so it is deleted here.
    delete cancel;
    QPushButton *other = box->addButton(QStringLiteral("切换操作员"), QDialogButtonBox::ActionRole);
    other->setObjectName(QStringLiteral("switchOperator"));
    // Not auto-default, so pressing Enter in the password box still triggers OK rather than
    // switching operator.
    other->setAutoDefault(false);
    // done() with SwitchOperator bypasses reject(), so the lock's refusal to be cancelled does not
    // stop it.
    connect(other, &QPushButton::clicked, this, [this] { done(SwitchOperator); });
    m_password->setFocus();
}

void SignOnDialog::afterSignOff(const QString &code)
{
    m_mode = Mode::AfterSignOff;
    m_notice->setText(QStringLiteral("操作员 %1 已注销。请登录，或按“取消”退出程序。").arg(code));
    m_notice->show();
}

void SignOnDialog::reject()
{
    switch (m_mode) {
    case Mode::Locked:
        // Escape and closing the window do not leave a lock.
        return;
    case Mode::AfterSignOff:
        // A clerk who changes their mind about switching must not lose the program unasked.
        if (ShowMessageBox(this, QStringLiteral("没有操作员登录就不能使用本程序。要退出程序吗？"),
                           QStringLiteral("提问"), MsgIcon::Question,
                           mbYes | mbNo) != ModalResult::Yes) {
            (m_code->text().trimmed().isEmpty() ? m_code : m_password)->setFocus();
            return;
        }
        break;
    case Mode::Start:
        break;
    }
    QDialog::reject();
}

void SignOnDialog::tryAccept()
{
    const QString code = m_code->text().trimmed();
    // The box is cleared before the check, so every attempt leaves it empty, and the byte copy is
    // passed to OperatorPasswords::wipe straight after the check.
    QByteArray typed = m_password->text().toUtf8();
    m_password->clear();
    const SignOn::Outcome out = m_signOn.check(code, typed);
    OperatorPasswords::wipe(typed);
    if (out.result == SignOn::Result::SignedOn ||
        (out.result == SignOn::Result::NeedsPassword && setFirstPassword(code))) {
        m_signedOn = code;
        m_signedOnName = out.name;
        accept();
        return;
    }
    if (out.result != SignOn::Result::NeedsPassword)
        m_message->setText(out.message);
    m_password->setFocus();
}

bool SignOnDialog::setFirstPassword(const QString &code)
{
    // A stack dialog parented to this one; its widgets are its children and are destroyed when the
    // method returns.
    QDialog ask(this);
    ask.setWindowTitle(QStringLiteral("设置密码"));
    auto *form = new QFormLayout(&ask);
    form->addRow(new QLabel(QStringLiteral("操作员 %1 还没有密码，请设置密码。").arg(code), &ask));
    QLineEdit *first = passwordBox(&ask);
    QLineEdit *second = passwordBox(&ask);
    form->addRow(QStringLiteral("新密码:"), first);
    form->addRow(QStringLiteral("再输入一次:"), second);
    QLabel *message = messageLabel(&ask);
    form->addRow(message);
    QDialogButtonBox *box = buttons(&ask);
    form->addRow(box);
    // Capturing by reference is valid because exec() runs to the end before these locals go out of
    // scope.
    connect(box, &QDialogButtonBox::accepted, &ask, [&] {
        QString error;
        // Mismatched entries never reach SignOn. Any failed try clears both boxes and shows the
        // error.
        if (first->text() != second->text())
            error = QStringLiteral("两次输入的密码不一致");
        else if (m_signOn.setFirstPassword(code, first->text().toUtf8(), &error))
            return ask.accept();
        first->clear();
        second->clear();
        message->setText(error);
        first->setFocus();
    });
    return ask.exec() == QDialog::Accepted;
}
