#pragma once
// Signing an operator on at the host: the code and password checked against tbzyda, a
// growing wait after repeated wrong passwords, and the first password of an operator who
// has none. Typed passwords are never stored, traced or told; f_kl holds the hash only.

#include "HostTrace.h"
#include "ServerLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

class HostDb;

class SignOn
{
public:
    enum class Result {
        SignedOn,
        Refused,       ///< unknown code or wrong password, told alike
        NeedsPassword, ///< the operator has none yet: setFirstPassword, then sign on
        Failed,        ///< the database did not answer
    };
    struct Outcome
    {
        Result result = Result::Failed;
        QString message; ///< what the operator is told; empty on success
        QString name;    ///< f_zymc of the operator signed on
    };
    /// The wall clock of the trace and a wait of so many milliseconds: tests pass their own.
    struct Timing
    {
        std::function<QDateTime()> now = [] {
            return QDateTime::currentDateTime();
        };
        std::function<void(int ms)> sleep;
    };
    /// Wrong passwords answered at once; each further one waits first 1 s, 2 s, 4 s ...
    static constexpr int kFreeFailures = 3;
    static constexpr int kMaxWaitMs = 30000;

    SignOn(HostDb &db, HostTrace trace);
    SignOn(HostDb &db, HostTrace trace, Timing timing);

    /// Checks code and password; password is wiped. After kFreeFailures wrong attempts for
    /// a code, each refusal waits before it answers (waitAfter).
    Outcome check(const QString &code, QByteArray password);
    /// Sets the password of an operator who has none yet (the first sign-on); refused when
    /// one was set meanwhile. password is wiped.
    bool setFirstPassword(const QString &code, QByteArray password, QString *error);
    /// Replaces the operator's password whatever it was (an administrator's act).
    bool setPassword(const QString &code, QByteArray password, QString *error);
    /// True when no operator has a password yet (a new database).
    bool noPasswordSet(bool *none, QString *error);
    /// Server authentication: check() connects to url's server as the database role that
    /// tbzyjs maps the operator to, and the server checks the password; f_kl is not read
    /// and no password is set here. Rights stay the host's (tbzyqx).
    void checkOnServer(const QString &url, const ServerLimits &limits);
    bool checksOnServer() const { return !m_serverUrl.isEmpty(); }
    /// Waits with sleep instead of blocking the thread (a window keeps drawing meanwhile);
    /// a wait the caller passed in its Timing is kept.
    void waitWith(std::function<void(int ms)> sleep);
    /// The wait in milliseconds after the n-th wrong password of a code in a row.
    static int waitAfter(int failures);

private:
    bool storeHash(const QString &code, QByteArray &password, bool onlyIfEmpty, QString *error);
    Outcome checkWithServer(const QString &code, QByteArray &password);
    void refuse(const QString &code);

    HostDb &m_db;
    HostTrace m_trace;
    Timing m_timing;
    QHash<QString, int> m_failures;
    bool m_blockingSleep = false;
    QString m_serverUrl;
    ServerLimits m_limits;
};
