// The sign-on dialog, driven with keys and clicks over the fixture database: a wrong password
// is told and cleared, the right one signs on, and an operator without a password sets one,
// typed twice alike, before signing on. The lock says who locked and is not cancelled; the
// sign-on after a sign-off asks before its 取消 ends the program.

#include "HostDb.h"
#include "HostSignOn.h"
#include "HostTestDb.h"
#include "IdleLock.h"
#include "OperatorPasswords.h"
#include "ScriptedPrompter.h"
#include "SignOn.h"
#include "SignOnDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <unistd.h>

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

QPushButton *button(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

/// The fixture with passwords pw-001 and pw-002 for its two operators.
struct PasswordsSet
{
    PasswordsSet()
    {
        if (!f.error.isEmpty()) {
            error = f.error;
            return;
        }
        db = HostDb::open(HostTestDb::target(f.path), {}, &error);
        if (!db)
            return;
        SignOn signOn(*db, HostTrace());
        if (!signOn.setFirstPassword(QStringLiteral("001"), "pw-001", &error) ||
            !signOn.setFirstPassword(QStringLiteral("002"), "pw-002", &error))
            return;
        error.clear();
    }
    HostTestDb::Fixture f;
    std::unique_ptr<HostDb> db;
    QString error = QStringLiteral("not made");
};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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
    void lockOffersAnotherOperator();
    void unlockFromDescriptor_data();
    void unlockFromDescriptor();
    void cancelAfterSignOffAsksFirst();
    void cancelAtStartEndsUnasked();
    void spentInputAfterSignOffAsksOnScreen();
    void serverSignOnThroughTheHost();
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
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    SignOn signOn(*p.db, HostTrace());

    QWidget screens;
    screens.show();
    QStringList seen;
    IdleLock lock(300, [&] {
        SignOnDialog d(signOn, QStringLiteral("001"), &screens);
        d.lockTo(QStringLiteral("001"), QStringLiteral("张三"));
        QTimer::singleShot(0, &d, [&] {
            // It says who locked and whose password opens it; the code is fixed and looks
            // it, and there is no 取消.
            auto *notice = d.findChild<QLabel *>(QStringLiteral("notice"));
            QVERIFY(notice && notice->isVisible());
            seen << notice->text();
            QLineEdit *code = box(&d, "code");
            QVERIFY(code->isReadOnly());
            QCOMPARE(code->focusPolicy(), Qt::NoFocus);
            QCOMPARE(code->palette().color(QPalette::Base),
                     code->palette().color(QPalette::Window));
            QVERIFY(!button(&d, QDialogButtonBox::Cancel));
            // Neither another operator's password, nor Escape, nor another code lets go.
            QTest::keyClicks(box(&d, "password"), QStringLiteral("pw-002"));
            pressOk(&d);
            seen << message(&d);
            QTest::keyClick(&d, Qt::Key_Escape);
            seen << (d.isVisible() ? QStringLiteral("still locked") : QStringLiteral("gone"));
            QTest::keyClicks(box(&d, "password"), QStringLiteral("pw-001"));
            pressOk(&d);
        });
        seen << (d.exec() == QDialog::Accepted ? d.signedOn() : QStringLiteral("rejected"));
        seen << d.windowTitle();
    });
    QVERIFY(lock.running());
    lock.expire();
    QCOMPARE(seen,
             (QStringList{QStringLiteral("屏幕已锁定，操作员 001 张三 的画面保持原样。"
                                         "请输入操作员 001 的密码解锁；其他操作员请按"
                                         "“切换操作员”(先关闭所有画面)。"),
                          QStringLiteral("操作员编码或密码不对"), QStringLiteral("still locked"),
                          QStringLiteral("001"), QStringLiteral("已锁定 — 操作员登录")}));
    QVERIFY(screens.isVisible());
    QVERIFY(lock.running()); // counting again
    QCOMPARE(lock.unlocks(), 1);
    QVERIFY(!IdleLock(0, [] {}).running());
}

// 切换操作员 at the lock: the host's unlock answers so (the screens then close through their
// questions), and the trace tells the lock and who left, never a password.
void TstSignOnDialog::lockOffersAnotherOperator()
{
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    HostOptions o;
    o.userCode = QStringLiteral("001");
    o.userName = QStringLiteral("张三");
    o.traceFile = p.f.filePath(QStringLiteral("lock.log"));
    QWidget screens;
    screens.show();
    QTimer::singleShot(0, this, [&] {
        QWidget *d = QApplication::activeModalWidget();
        QVERIFY(d);
        QTest::keyClicks(box(d, "password"), QStringLiteral("pw-002"));
        pressOk(d);
        auto *other = d->findChild<QPushButton *>(QStringLiteral("switchOperator"));
        QVERIFY(other && other->isVisible());
        QCOMPARE(other->text(), QStringLiteral("切换操作员"));
        QTest::mouseClick(other, Qt::LeftButton);
    });
    const HostSignOn::Unlock r =
            HostSignOn::unlock(o, HostTestDb::target(p.f.path), &screens, false);
    QCOMPARE(int(r), int(HostSignOn::Unlock::SwitchOperator));
    const QString trace = readAll(o.traceFile);
    QVERIFY2(trace.contains(QStringLiteral("idle lock: operator 001 locked")), qPrintable(trace));
    QVERIFY(trace.contains(QStringLiteral("sign-on refused: operator 001")));
    QVERIFY(trace.contains(QStringLiteral("idle lock: operator 001 left for another")));
    QVERIFY(!trace.contains(QStringLiteral("unlocked")));
    QVERIFY(!trace.contains(QStringLiteral("pw-00")));
}

void TstSignOnDialog::unlockFromDescriptor_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("refusals");
    QTest::newRow("right") << QByteArray("pw-001\n") << int(HostSignOn::Unlock::Unlocked) << 0;
    QTest::newRow("another's, then right")
            << QByteArray("pw-002\npw-001\nleft over\n") << int(HostSignOn::Unlock::Unlocked) << 1;
    QTest::newRow("input ends") << QByteArray("pw-002\n") << int(HostSignOn::Unlock::NoPassword)
                                << 1;
}

// A host signed on from a descriptor unlocks from it: the next line each try, the lines
// after the right one left for the next lock; at the end of the input, with nobody to ask,
// the lock cannot end.
void TstSignOnDialog::unlockFromDescriptor()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, result);
    QFETCH(int, refusals);
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    QCOMPARE(::write(fds[1], lines.constData(), size_t(lines.size())), ssize_t(lines.size()));
    ::close(fds[1]);
    HostOptions o;
    o.userCode = QStringLiteral("001");
    o.passwordFd = fds[0];
    o.traceFile = p.f.filePath(QStringLiteral("lock.log"));
    QWidget screens;
    const HostSignOn::Unlock r =
            HostSignOn::unlock(o, HostTestDb::target(p.f.path), &screens, true);
    QByteArray rest(64, '\0');
    rest.truncate(std::max<ssize_t>(0, ::read(fds[0], rest.data(), size_t(rest.size()))));
    ::close(fds[0]);
    QCOMPARE(int(r), result);
    const QString trace = readAll(o.traceFile);
    QCOMPARE(trace.count(QStringLiteral("sign-on refused: operator 001")), refusals);
    QCOMPARE(trace.contains(QStringLiteral("idle lock: operator 001 unlocked")),
             result == int(HostSignOn::Unlock::Unlocked));
    QCOMPARE(rest, lines.contains("left over") ? QByteArray("left over\n") : QByteArray());
}

// After 注销/切换操作员 nobody is signed on: 取消 (or Escape) asks whether to end the program;
// 否 keeps the dialog, 是 ends it with exit code 0 rather than as a refused sign-on.
void TstSignOnDialog::cancelAfterSignOffAsksFirst()
{
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    ScriptedPrompter prompts;
    prompts.answer(ModalResult::No);
    prompts.answer(ModalResult::Yes);
    HostOptions o;
    o.userCode = QStringLiteral("001");
    o.settingsFile = p.f.filePath(QStringLiteral("host.ini"));
    QStringList seen;
    QTimer::singleShot(0, this, [&] {
        QWidget *d = QApplication::activeModalWidget();
        QVERIFY(d);
        auto *notice = d->findChild<QLabel *>(QStringLiteral("notice"));
        QVERIFY(notice && notice->isVisible());
        seen << notice->text();
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
        seen << (d->isVisible() ? QStringLiteral("still asking") : QStringLiteral("gone"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    const std::optional<int> rc =
            HostSignOn::signOn(&o, HostTestDb::target(p.f.path), false, QStringLiteral("001"));
    QCOMPARE(seen, (QStringList{QStringLiteral("操作员 001 已注销。请登录，或按“取消”退出程序。"),
                                QStringLiteral("still asking")}));
    QCOMPARE(prompts.texts(),
             QStringList(2, QStringLiteral("没有操作员登录就不能使用本程序。要退出程序吗？")));
    QCOMPARE(prompts.last().caption, QStringLiteral("提问"));
    QCOMPARE(prompts.last().buttons, mbYes | mbNo);
    QCOMPARE(rc, std::optional<int>(0));
}

// The first sign-on's 取消 ends the program at once, as before: nothing was open yet.
void TstSignOnDialog::cancelAtStartEndsUnasked()
{
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    ScriptedPrompter prompts;
    HostOptions o;
    o.userCode = QStringLiteral("001");
    o.settingsFile = p.f.filePath(QStringLiteral("host.ini"));
    bool noticeShown = true;
    QTimer::singleShot(0, this, [&] {
        QWidget *d = QApplication::activeModalWidget();
        QVERIFY(d);
        noticeShown = d->findChild<QLabel *>(QStringLiteral("notice"))->isVisible();
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    const std::optional<int> rc = HostSignOn::signOn(&o, HostTestDb::target(p.f.path), false);
    QVERIFY(!noticeShown);
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(rc, std::optional<int>(HostSignOn::ExitSignOn));
}

// A program signed on from its input and then signed off (切换操作员 at a lock) finds the
// input spent: with a screen someone there signs on in the dialog, as at the unlock; without
// one the program ends as before.
void TstSignOnDialog::spentInputAfterSignOffAsksOnScreen()
{
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    for (const bool headless : {true, false}) {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        ::close(fds[1]);
        HostOptions o;
        o.userCode = QStringLiteral("001");
        o.passwordFd = fds[0];
        o.settingsFile = p.f.filePath(QStringLiteral("host.ini"));
        QString asked;
        if (!headless) {
            QTimer::singleShot(0, this, [&] {
                QWidget *d = QApplication::activeModalWidget();
                QVERIFY(d);
                asked = d->findChild<QLabel *>(QStringLiteral("notice"))->text();
                box(d, "code")->setText(QStringLiteral("002"));
                QTest::keyClicks(box(d, "password"), QStringLiteral("pw-002"));
                pressOk(d);
            });
        }
        const std::optional<int> rc = HostSignOn::signOn(&o, HostTestDb::target(p.f.path), headless,
                                                         QStringLiteral("001"));
        ::close(fds[0]);
        if (headless) {
            QCOMPARE(rc, std::optional<int>(HostSignOn::ExitSignOn));
            continue;
        }
        QCOMPARE(rc, std::nullopt);
        QCOMPARE(asked, QStringLiteral("操作员 001 已注销。请登录，或按“取消”退出程序。"));
        QCOMPARE(o.userCode, QStringLiteral("002"));
        QCOMPARE(o.userName, QStringLiteral("李四"));
    }
}

// sign-on=server reaches every question of the host: the sign-on and the unlock ask the
// server for the mapped role's password (the host's own hash of the operator is not
// consulted), and --set-password is refused, the server keeping the passwords.
void TstSignOnDialog::serverSignOnThroughTheHost()
{
    if (!HostTestDb::onServer())
        QSKIP("server authentication needs a PostgreSQL server (WHTHBSD_TEST_PG_URL)");
    PasswordsSet p;
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    const QString role = QStringLiteral("whthbsd_desk_%1").arg(QCoreApplication::applicationPid());
    const auto dropRole = qScopeGuard([&] {
        QString ignored;
        HostTestDb::exec(p.f.path, QStringLiteral("drop role if exists ") + role, &ignored);
    });
    QString error;
    QVERIFY2(HostTestDb::makeRole(p.f.path, role, QStringLiteral("Rolle-pw-1"), true, &error) &&
                     HostTestDb::exec(
                             p.f.path,
                             QStringLiteral("insert into tbzyjs values ('001','%1')").arg(role),
                             &error),
             qPrintable(error));
    const QString path = HostTestDb::target(p.f.path);
    const auto withInput = [](const QByteArray &lines) {
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        if (::write(fds[1], lines.constData(), size_t(lines.size())) != lines.size())
            return -1;
        ::close(fds[1]);
        return fds[0];
    };
    HostOptions o;
    o.userCode = QStringLiteral("001");
    o.signOnMode = QStringLiteral("server");
    o.traceFile = p.f.filePath(QStringLiteral("server.log"));
    o.passwordFd = withInput("pw-001\n");
    QCOMPARE(HostSignOn::signOn(&o, path, true), std::optional<int>(HostSignOn::ExitSignOn));
    ::close(o.passwordFd);
    o.passwordFd = withInput("Rolle-pw-1\nRolle-pw-1\n");
    QCOMPARE(HostSignOn::signOn(&o, path, true), std::nullopt);
    QCOMPARE(o.userName, QStringLiteral("张三"));
    QWidget screens;
    QCOMPARE(int(HostSignOn::unlock(o, path, &screens, true)), int(HostSignOn::Unlock::Unlocked));
    ::close(o.passwordFd);
    o.passwordFd = -1;
    o.setPasswordFor = QStringLiteral("001");
    QCOMPARE(HostSignOn::setPassword(o, path), HostSignOn::ExitSignOn);
    QVERIFY(OperatorPasswords::verify(
            HostTestDb::scalar(p.f.path,
                               QStringLiteral("select f_kl from tbzyda where f_zybm='001'"))
                    .toString(),
            "pw-001"));
    const QString trace = readAll(o.traceFile);
    QVERIFY2(trace.contains(QStringLiteral("signed on as server role ") + role), qPrintable(trace));
    QVERIFY(!trace.contains(QStringLiteral("Rolle-pw")));
}

QTEST_MAIN(TstSignOnDialog)
#include "tst_signondialog.moc"
