/*
 * Signs an operator on at start, unlocks the host after an idle lock, and sets operator passwords,
 * each against a newly opened HostDb. A password comes from a file descriptor (--password-stdin or
 * --password-fd), a terminal prompt, or a SignOnDialog. SignOn checks it on the host, or on the
 * PostgreSQL server when the sign-on mode is server. Password buffers are handed to
 * OperatorPasswords::wipe once checked. signOn answers nullopt when the program should go on, or
 * else the exit code to end with.
 */
#include "HostSignOn.h"

#include "HostDb.h"
#include "HostRights.h"
#include "HostStartup.h"
#include "OperatorPasswords.h"
#include "PasswordInput.h"
#include "PgDb.h"
#include "SignOn.h"
#include "SignOnDialog.h"
#include "SqliteHostDb.h"

#include <QSettings>
#include <cstdio>

namespace HostSignOn {

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "whthbsd-host: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

int refuse(const QString &text)
{
    say(text);
    // Every sign-on refusal in this namespace ends with the same exit code after printing its
    // reason.
    return ExitSignOn;
}

int unreadable(const QString &dbPath, const QString &error)
{
    const QString shown = PgDb::isUrl(dbPath) ? PgDb::redacted(dbPath) : dbPath;
    // An error that already contains the path is printed as it is; otherwise it is prefixed with
    // the path, redacted when it is a URL.
    say(error.contains(dbPath) ? error : QStringLiteral("无法打开数据库 %1: %2").arg(shown, error));
    return ExitDatabase;
}

std::unique_ptr<HostDb> openDb(const HostOptions &o, const QString &dbPath, QString *error)
{
    const HostTrace trace(o.traceFile);
    // The trace is copied into the line callback, and the server limits come from the same
    // HostStartup settings that chooseChecker uses.
    return HostDb::open(
            dbPath, [trace](const QString &line) { trace.write(line); }, error,
            HostStartup::settings(o, dbPath).serverLimits);
}

/// Who checks the password: the host against f_kl, or the server as the mapped role.
void chooseChecker(SignOn &signOn, const HostOptions &o, const QString &dbPath)
{
    // Without server mode, SignOn keeps its host check.
    if (o.serverSignOn())
        signOn.checkOnServer(dbPath, HostStartup::settings(o, dbPath).serverLimits);
}

/// Signs code on with a password read from fd (ask: from the terminal or standard input);
/// an operator who has none gets it as the first. The refusal, or the empty text and the
/// operator's name in *name; *ended: there was no line to read.
QString signOnWith(SignOn &signOn, const QString &code, int fd, QString *name = nullptr,
                   bool *ended = nullptr)
{
    QByteArray password;
    const bool read =
            fd >= 0 ? PasswordInput::readLine(fd, &password)
                    : PasswordInput::ask(
                              QStringLiteral("操作员 %1 的密码: ").arg(code).toUtf8().constData(),
                              &password);
    // ended tells an exhausted input apart from a wrong password, because both return a message.
    if (ended)
        *ended = !read;
    if (!read)
        return QStringLiteral("没有读到操作员 %1 的登录密码").arg(code);
    const SignOn::Outcome out = signOn.check(code, password);
    if (name)
        *name = out.name;
    QString why = out.result == SignOn::Result::SignedOn ? QString() : out.message;
    // A missing password is not a refusal: the typed one becomes the first password, and why is
    // left empty unless setting it fails.
    if (out.result == SignOn::Result::NeedsPassword) {
        why.clear();
        if (signOn.setFirstPassword(code, password, &why))
            say(QStringLiteral("操作员 %1 首次登录，密码已设置").arg(code));
    }
    OperatorPasswords::wipe(password);
    return why;
}

} // namespace

std::optional<int> signOn(HostOptions *o, const QString &dbPath, bool headless,
                          const QString &signedOff)
{
    // Refused before the database is opened: without a display there is neither a dialog nor a
    // descriptor to read from.
    if (o->passwordFd < 0 && headless)
        return refuse(QStringLiteral("没有显示器时请用 --password-stdin 或 --password-fd "
                                     "提供操作员 %1 的登录密码")
                              .arg(o->userCode));
    QString error;
    const std::unique_ptr<HostDb> db = openDb(*o, dbPath, &error);
    // Nobody signs on to a database that cannot be read: told as the program tells it.
    if (!db)
        return unreadable(dbPath, error);
    SignOn signOn(*db, HostTrace(o->traceFile));
    chooseChecker(signOn, *o, dbPath);
    bool none = false;
    // A failed read of the operators ends sign-on with the database exit code before any password
    // is read.
    if (!signOn.noPasswordSet(&none, &error))
        return unreadable(dbPath, error);
    if (o->passwordFd >= 0) {
        bool ended = false;
        // Success returns straight away, without the dialog or the lastUser write below.
        const QString why = signOnWith(signOn, o->userCode, o->passwordFd, &o->userName, &ended);
        if (why.isEmpty())
            return std::nullopt;
        // The program in use on a screen, its input spent: someone there signs on instead,
        // as at the unlock.
        if (!ended || signedOff.isEmpty() || headless)
            return refuse(why);
    }
    // An explicit code wins; otherwise the one signed on last is offered, falling back to the
    // default code.
    const QString offered = o->userGiven || o->lastUser.isEmpty() ? o->userCode : o->lastUser;
    SignOnDialog dialog(signOn, offered);
    if (!signedOff.isEmpty())
        dialog.afterSignOff(signedOff);
    if (dialog.exec() != QDialog::Accepted)
        return signedOff.isEmpty() ? refuse(QStringLiteral("登录已取消")) : 0;
    o->userCode = dialog.signedOn();
    o->userName = dialog.signedOnName();
    // Remembered so the next start can offer this code.
    QSettings(o->settingsFile, QSettings::IniFormat)
            .setValue(QStringLiteral("lastUser"), o->userCode);
    return std::nullopt;
}

Unlock unlock(const HostOptions &o, const QString &dbPath, QWidget *parent, bool headless)
{
    const HostTrace trace(o.traceFile);
    trace.write(QStringLiteral("idle lock: operator %1 locked").arg(o.userCode));
    QString error;
    const std::unique_ptr<HostDb> db = openDb(o, dbPath, &error);
    if (!db) {
        // Without the database the screens can do nothing either: the lock stays.
        say(QStringLiteral("解除锁定时无法打开数据库: ") + error);
    }
    SqliteHostDb closed;
    // With no database, a default SqliteHostDb is given to SignOn instead, so the dialog can still
    // open.
    SignOn signOn(db ? *db : static_cast<HostDb &>(closed), trace);
    chooseChecker(signOn, o, dbPath);
    if (o.passwordFd >= 0) {
        // A script unlocks as it signed on; a wrong line is refused with the growing wait.
        QByteArray password;
        // Wrong lines are checked one after another until one signs on or the input ends; a
        // headless host then gives up, and any other host falls back to the dialog.
        while (PasswordInput::readLine(o.passwordFd, &password)) {
            const SignOn::Outcome out = signOn.check(o.userCode, password);
            OperatorPasswords::wipe(password);
            if (out.result == SignOn::Result::SignedOn) {
                trace.write(QStringLiteral("idle lock: operator %1 unlocked").arg(o.userCode));
                return Unlock::Unlocked;
            }
        }
        if (headless) {
            say(QStringLiteral("没有读到操作员 %1 的解锁密码").arg(o.userCode));
            return Unlock::NoPassword;
        }
    }
    SignOnDialog dialog(signOn, o.userCode, parent);
    dialog.lockTo(o.userCode, o.userName);
    // Only Accepted and SwitchOperator leave the loop; any other result reopens the dialog, so the
    // lock cannot be dismissed.
    for (;;) {
        switch (dialog.exec()) {
        case QDialog::Accepted:
            trace.write(QStringLiteral("idle lock: operator %1 unlocked").arg(o.userCode));
            return Unlock::Unlocked;
        case SignOnDialog::SwitchOperator:
            trace.write(QStringLiteral("idle lock: operator %1 left for another").arg(o.userCode));
            return Unlock::SwitchOperator;
        default:
            break;
        }
    }
}

int setPassword(const HostOptions &o, const QString &dbPath)
{
    QString error;
    // The server keeps the roles' passwords: ALTER ROLE there, not here.
    if (o.serverSignOn())
        return refuse(QStringLiteral("服务器认证 (sign-on=server) 时密码由数据库服务器管理，"
                                     "请在服务器上用 ALTER ROLE ... PASSWORD 修改"));
    const std::unique_ptr<HostDb> db = openDb(o, dbPath, &error);
    if (!db)
        return refuse(QStringLiteral("无法打开数据库: ") + error);
    SignOn signOn(*db, HostTrace(o.traceFile));
    bool none = false;
    if (!signOn.noPasswordSet(&none, &error))
        return refuse(QStringLiteral("读取操作员时出错: ") + error);
    const QString code = o.userCode.trimmed();
    // While no operator has a password, anyone may set one; otherwise the --user operator must
    // first sign on.
    if (!none) {
        if (const QString why = signOnWith(signOn, code, o.passwordFd); !why.isEmpty())
            return refuse(why);
        // Setting one's own password needs no right. An empty error means holds found no right
        // rather than failing to read.
        if (code != o.setPasswordFor &&
            !HostRights::holds(*db, code, HostRights::kAdministration, &error))
            return refuse(error.isEmpty() ? QStringLiteral("操作员 %1 没有宿主管理权限(权限码 "
                                                           "%2)，不能设置其他操作员的密码")
                                                    .arg(code, HostRights::kAdministration)
                                          : error);
    }
    QByteArray first, second;
    if (!PasswordInput::ask(
                QStringLiteral("操作员 %1 的新密码: ").arg(o.setPasswordFor).toUtf8().constData(),
                &first) ||
        !PasswordInput::ask("再输入一次: ", &second))
        return refuse(QStringLiteral("没有读到新密码"));
    const bool same = first == second;
    // The second copy is wiped as soon as it has been compared; on a mismatch the first is wiped
    // too and nothing is stored.
    OperatorPasswords::wipe(second);
    if (!same) {
        OperatorPasswords::wipe(first);
        return refuse(QStringLiteral("两次输入的密码不一致，密码没有改变"));
    }
    const bool ok = signOn.setPassword(o.setPasswordFor, first, &error);
    OperatorPasswords::wipe(first);
    if (!ok)
        return refuse(error);
    std::printf("操作员 %s 的密码已设置\n", o.setPasswordFor.toUtf8().constData());
    return 0;
}

} // namespace HostSignOn
