#pragma once
// The sign-on of the host program before its window opens, and --set-password.

#include "HostOptions.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace HostSignOn {

/// Exit code of a refused or abandoned sign-on, and of a database that cannot be read (as
/// the program's own).
inline constexpr int ExitSignOn = 7;
inline constexpr int ExitDatabase = 4;

/// Signs an operator on at the database dbPath: with the password read from o->passwordFd
/// (an operator without one gets it as the first), else through the sign-on dialog, which
/// remembers the code (never the password) in the host's settings file. Without a display
/// the password must come from a descriptor. On success o->userCode is the operator signed
/// on and nothing is answered; else the exit code. signedOff: the operator who has just
/// signed off (注销/切换操作员), whose successor's dialog asks before a 取消 ends the program
/// (then with exit code 0).
std::optional<int> signOn(HostOptions *o, const QString &dbPath, bool headless,
                          const QString &signedOff = QString());

/// How an idle host's lock ended.
enum class Unlock {
    Unlocked,       ///< the same operator gave the password: the screens go on as they were
    SwitchOperator, ///< 切换操作员: the screens are to close, another operator signs on
    NoPassword,     ///< the password's descriptor ended and nobody can be asked
};

/// Asks the password of o.userCode again over parent until it is given, or another operator
/// is asked for; the screens stay open meanwhile. A host signed on from a descriptor reads
/// the unlock's password there too, the next line each try.
Unlock unlock(const HostOptions &o, const QString &dbPath, QWidget *parent, bool headless);

/// --set-password: the new password of o.setPasswordFor, asked twice. Unless no operator
/// has a password yet, o.userCode signs on first and must be that operator or hold the
/// host's administration right. Answers the exit code.
int setPassword(const HostOptions &o, const QString &dbPath);

} // namespace HostSignOn
