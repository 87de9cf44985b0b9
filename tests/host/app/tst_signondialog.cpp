// The sign-on dialog, driven with keys and clicks over the fixture database: a wrong password
// is told and cleared, the right one signs on, and an operator without a password sets one,
// typed twice alike, before signing on.

#include "HostDb.h"
#include "HostTestDb.h"
#include "IdleLock.h"
#include "OperatorPasswords.h"
#include "SignOn.h"
#include "SignOnDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

QLineEdit *box(QWidget *dialog, const char *name, int index = 0)
{
    const auto boxes = dialog->findChildren<QLineEdit *>(QLatin1String(name));
    return boxes.value(index);
}

void pressOk(QWidget *dialog)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QTest::mouseClick(ok, Qt::LeftButton);
}

QString message(QWidget *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("message"))->text();
}

} // namespace

class TstSignOnDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrongThenRightPassword();
    void waitAfterWrongPasswordsKeepsDrawing();
    void firstPasswordTypedTwice();
    void idleLockAsksTheSameOperator();
};

void TstSignOnDialog::wrongThenRightPassword()
{
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QString error;
    auto db = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(db, qPrintable(error));
    SignOn signOn(*db, HostTrace());
    QVERIFY(signOn.setFirstPassword(QStringLiteral("001"), "pw-001", &error));

    SignOnDialog d(signOn, QStringLiteral("001"));
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("操作员登录"));
    QCOMPARE(box(&d, "code")->text(), QStringLiteral("001"));
    QTest::keyClicks(box(&d, "password"), QStringLiteral("pw-002"));
    pressOk(&d);
    QVERIFY(d.isVisible());
    QCOMPARE(message(&d), QStringLiteral("操作员编码或密码不对"));
    QVERIFY(box(&d, "password")->text().isEmpty());
    QTest::keyClicks(box(&d, "password"), QStringLiteral("pw-001"));
    QTest::keyClick(box(&d, "password"), Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.signedOn(), QStringLiteral("001"));
}

// The growing wait after wrong passwords: the dialog says why it waits, goes on drawing,
// and what is typed meanwhile does not become the start of the next attempt.
void TstSignOnDialog::waitAfterWrongPasswordsKeepsDrawing()
{
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QString error;
    auto db = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(db, qPrintable(error));
    SignOn signOn(*db, HostTrace());
    QVERIFY(signOn.setFirstPassword(QStringLiteral("001"), "pw-001", &error));
    SignOnDialog d(signOn, QStringLiteral("001"));
    d.show();
    for (int i = 0; i < SignOn::kFreeFailures; ++i) {
        QTest::keyClicks(box(&d, "password"), QStringLiteral("wrong"));
        pressOk(&d);
    }
    QString during;
    bool enabledDuring = true;
    QTimer::singleShot(200, this, [&] {
        during = message(&d);
        enabledDuring = d.isEnabled();
        QTest::keyClicks(box(&d, "password"), QStringLiteral("typed-while-waiting"));
    });
    QTest::keyClicks(box(&d, "password"), QStringLiteral("wrong"));
    pressOk(&d);
    QCOMPARE(during, QStringLiteral("密码错误次数过多，请等待 1 秒…"));
    QVERIFY(!enabledDuring);
    QVERIFY(d.isEnabled());
    QCOMPARE(message(&d), QStringLiteral("操作员编码或密码不对"));
    QVERIFY(box(&d, "password")->text().isEmpty());
}

void TstSignOnDialog::firstPasswordTypedTwice()
{
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QString error;
    auto db = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(db, qPrintable(error));
    SignOn signOn(*db, HostTrace());
    SignOnDialog d(signOn, QString());
    d.show();
    QTest::keyClicks(box(&d, "code"), QStringLiteral("002"));

    // The question of the new password opens modal: answered as it opens, first with two
    // different texts, then twice alike.
    QStringList told;
    QTimer::singleShot(0, this, [&] {
        QWidget *ask = QApplication::activeModalWidget();
        QVERIFY(ask && ask != &d);
        told << ask->windowTitle();
        QTest::keyClicks(box(ask, "password", 0), QStringLiteral("Neu-1"));
        QTest::keyClicks(box(ask, "password", 1), QStringLiteral("Neu-2"));
        pressOk(ask);
        told << message(ask);
        QTest::keyClicks(box(ask, "password", 0), QStringLiteral("Neu-1"));
        QTest::keyClicks(box(ask, "password", 1), QStringLiteral("Neu-1"));
        pressOk(ask);
    });
    pressOk(&d);
    QCOMPARE(told,
             QStringList({QStringLiteral("设置密码"), QStringLiteral("两次输入的密码不一致")}));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.signedOn(), QStringLiteral("002"));
    const QString stored =
            HostTestDb::scalar(f.path, QStringLiteral("select f_kl from tbzyda where f_zybm='002'"))
                    .toString();
    QVERIFY(OperatorPasswords::verify(stored, "Neu-1"));
}

void TstSignOnDialog::idleLockAsksTheSameOperator()
{
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QString error;
    auto db = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(db, qPrintable(error));
    SignOn signOn(*db, HostTrace());
    QVERIFY(signOn.setFirstPassword(QStringLiteral("001"), "pw-001", &error));
    QVERIFY(signOn.setFirstPassword(QStringLiteral("002"), "pw-002", &error));

    QWidget screens;
    screens.show();
    QStringList seen;
    IdleLock lock(5, [&] {
        SignOnDialog d(signOn, QStringLiteral("001"), &screens);
        d.lockTo(QStringLiteral("001"));
        QTimer::singleShot(0, &d, [&] {
            // Neither another operator's password, nor Escape, nor another code lets go.
            QVERIFY(box(&d, "code")->isReadOnly());
            QTest::keyClicks(box(&d, "password"), QStringLiteral("pw-002"));
            pressOk(&d);
            seen << message(&d);
            QTest::keyClick(&d, Qt::Key_Escape);
            seen << (d.isVisible() ? QStringLiteral("still locked") : QStringLiteral("gone"));
            QTest::keyClicks(box(&d, "password"), QStringLiteral("pw-001"));
            pressOk(&d);
        });
        seen << (d.exec() == QDialog::Accepted ? d.signedOn() : QStringLiteral("rejected"));
    });
    QVERIFY(lock.running());
    lock.expire();
    QCOMPARE(seen, (QStringList{QStringLiteral("操作员编码或密码不对"),
                                QStringLiteral("still locked"), QStringLiteral("001")}));
    QVERIFY(screens.isVisible());
    QVERIFY(lock.running()); // counting again
    QVERIFY(!IdleLock(0, [] {}).running());
}

QTEST_MAIN(TstSignOnDialog)
#include "tst_signondialog.moc"
