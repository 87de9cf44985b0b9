#pragma once
// The sign-on at the host's start: operator code and password, and for an operator who has
// no password yet the new one, typed twice.

#include <QDialog>

class QLabel;
class QLineEdit;
class SignOn;

class SignOnDialog : public QDialog
{
    Q_OBJECT

public:
    /// code: the code offered (--user, else the one signed on last).
    SignOnDialog(SignOn &signOn, const QString &code, QWidget *parent = nullptr);

    /// The dialog's answer when the operator chose 切换操作员 at a lock.
    static constexpr int SwitchOperator = 2;

    /// The unlock of an idle host: says who locked it, the code is fixed and shown so, and
    /// instead of cancelling there is 切换操作员 (the screens close, another signs on).
    void lockTo(const QString &code, const QString &name = QString());
    /// The sign-on after code signed off: 取消 asks whether to end the program instead of
    /// ending it unasked; 否 keeps the dialog.
    void afterSignOff(const QString &code);

    /// The operator signed on, once accepted.
    const QString &signedOn() const { return m_signedOn; }
    /// Their name (f_zymc).
    const QString &signedOnName() const { return m_signedOnName; }

    /// Escape and closing the window do not leave a lock; after a sign-off they ask first.
    void reject() override;

private:
    void tryAccept();
    void waitResponsive(int ms);
    /// Asks the first password of code twice and stores it; false when cancelled or refused.
    bool setFirstPassword(const QString &code);

    SignOn &m_signOn;
    enum class Mode { Start, AfterSignOff, Locked };

    QLabel *m_notice;
    QLineEdit *m_code;
    QLineEdit *m_password;
    QLabel *m_message;
    QString m_signedOn;
    QString m_signedOnName;
    Mode m_mode = Mode::Start;
};
