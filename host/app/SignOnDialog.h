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

    /// The unlock of an idle host: the code is fixed and there is no cancelling.
    void lockTo(const QString &code);

    /// The operator signed on, once accepted.
    const QString &signedOn() const { return m_signedOn; }

    /// Escape and closing the window do not leave a lock.
    void reject() override;

private:
    void tryAccept();
    void waitResponsive(int ms);
    /// Asks the first password of code twice and stores it; false when cancelled or refused.
    bool setFirstPassword(const QString &code);

    SignOn &m_signOn;
    QLineEdit *m_code;
    QLineEdit *m_password;
    QLabel *m_message;
    QString m_signedOn;
};
