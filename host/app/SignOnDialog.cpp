#include "SignOnDialog.h"

#include "OperatorPasswords.h"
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
    , m_code(new QLineEdit(code, this))
    , m_password(passwordBox(this))
    , m_message(messageLabel(this))
{
    setWindowTitle(QStringLiteral("操作员登录"));
    m_code->setObjectName(QStringLiteral("code"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("操作员编码:"), m_code);
    form->addRow(QStringLiteral("密码:"), m_password);
    form->addRow(m_message);
    QDialogButtonBox *box = buttons(this);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &SignOnDialog::tryAccept);
    (code.isEmpty() ? m_code : m_password)->setFocus();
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
    loop.exec();
    setEnabled(true);
}

void SignOnDialog::lockTo(const QString &code)
{
    setWindowTitle(QStringLiteral("已锁定 — 操作员登录"));
    m_code->setText(code);
    m_code->setReadOnly(true);
    findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->hide();
    m_password->setFocus();
}

void SignOnDialog::reject()
{
    if (!m_code->isReadOnly())
        QDialog::reject();
}

void SignOnDialog::tryAccept()
{
    const QString code = m_code->text().trimmed();
    QByteArray typed = m_password->text().toUtf8();
    m_password->clear();
    const SignOn::Outcome out = m_signOn.check(code, typed);
    OperatorPasswords::wipe(typed);
    if (out.result == SignOn::Result::SignedOn ||
        (out.result == SignOn::Result::NeedsPassword && setFirstPassword(code))) {
        m_signedOn = code;
        accept();
        return;
    }
    if (out.result != SignOn::Result::NeedsPassword)
        m_message->setText(out.message);
    m_password->setFocus();
}

bool SignOnDialog::setFirstPassword(const QString &code)
{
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
    connect(box, &QDialogButtonBox::accepted, &ask, [&] {
        QString error;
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
