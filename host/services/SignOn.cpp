/*
 * Signs operators on, either by checking an Argon2id-style hash held in tbzyda.f_kl or, in server
 * mode, by asking a PostgreSQL server to log in as the operator's mapped role from tbzyjs. check()
 * and checkWithServer() wipe the typed password on every return path. Each refusal goes through
 * refuse(), which counts consecutive failures per trimmed code in m_failures and sleeps for a
 * growing time from waitAfter(). storeHash() serves both password setters: it hashes the password,
 * updates the row, then rereads it to confirm. Timing lets the clock and the sleep be injected.
 */
#include "SignOn.h"

#include "HostDb.h"
#include "OperatorPasswords.h"
#include "PgDb.h"

#include <QThread>
#include <utility>

SignOn::SignOn(HostDb &db, HostTrace trace)
    : SignOn(db, std::move(trace), Timing())
{
}

SignOn::SignOn(HostDb &db, HostTrace trace, Timing timing)
    : m_db(db)
    , m_trace(std::move(trace))
    , m_timing(std::move(timing))
{
    // With no sleep supplied, the thread blocks in msleep, and m_blockingSleep records that this
    // default may later be replaced by waitWith().
    if (!m_timing.sleep) {
        m_blockingSleep = true;
        m_timing.sleep = [](int ms) {
            QThread::msleep(static_cast<unsigned long>(ms));
        };
    }
}

void SignOn::waitWith(std::function<void(int ms)> sleep)
{
    // A sleep the caller injected through Timing wins, so waitWith() changes only the built-in
    // blocking one.
    if (m_blockingSleep)
        m_timing.sleep = std::move(sleep);
}

int SignOn::waitAfter(int failures)
{
    // The first 3 failures (kFreeFailures) answer at once.
    if (failures <= kFreeFailures)
        return 0;
    // The exponent is capped at 15 so the shift cannot overflow int: 1000 << 15 is 32,768,000.
    const int doublings = std::min(failures - kFreeFailures - 1, 15);
    // Failure 4 waits 1000 ms, failure 5 waits 2000 ms and failure 8 waits 16000 ms; from failure
    // 9 on, 1000 << 5 is 32000, which the min cuts to 30000.
    return std::min(1000 << doublings, kMaxWaitMs);
}

void SignOn::checkOnServer(const QString &url, const ServerLimits &limits)
{
    // A non-empty url is what switches checksOnServer() on for every later check and password set.
    m_serverUrl = url;
    m_limits = limits;
}

SignOn::Outcome SignOn::checkWithServer(const QString &c, QByteArray &password)
{
    QList<QVariantList> rows;
    QString error;
    if (!m_db.query(QStringLiteral("select z.f_zymc,j.f_js from tbzyda z left join tbzyjs j on "
                                   "j.f_zybm=z.f_zybm where z.f_zybm=?"),
                    {c}, &rows, &error)) {
        OperatorPasswords::wipe(password);
        return {Result::Failed, QStringLiteral("读取操作员时出错: ") + error, {}};
    }
    const QString role = rows.isEmpty() ? QString() : rows.first().value(1).toString().trimmed();
    // A known operator with no mapped role counts as a failure and sleeps like one, but gets its
    // own message.
    if (!rows.isEmpty() && role.isEmpty()) {
        OperatorPasswords::wipe(password);
        refuse(c);
        return {Result::Refused,
                QStringLiteral("操作员 %1 没有对应的数据库角色 (tbzyjs)，不能用服务器认证登录")
                        .arg(c),
                {}};
    }
    // An unknown code is refused without contacting the server.
    const PgDb::RoleCheck answer =
            rows.isEmpty() ? PgDb::RoleCheck::Refused
                           : PgDb::checkRolePassword(m_serverUrl, m_limits, role, password, &error);
    OperatorPasswords::wipe(password);
    switch (answer) {
    case PgDb::RoleCheck::Accepted:
        // A success clears the code's failure count, so the next wrong password starts again at
        // failure 1.
        m_failures.remove(c);
        m_trace.write(
                QStringLiteral("sign-on: operator %1 signed on as server role %2").arg(c, role));
        return {Result::SignedOn, QString(), rows.first().value(0).toString()};
    case PgDb::RoleCheck::Refused:
        refuse(c);
        return {Result::Refused, QStringLiteral("操作员编码或密码不对"), {}};
    case PgDb::RoleCheck::NotAsked:
        // A server that lets the role in without its password has checked nothing.
        m_trace.write(QStringLiteral("sign-on refused: operator %1, the server did not ask the "
                                     "password of role %2")
                              .arg(c, role));
        return {Result::Refused,
                QStringLiteral("数据库服务器没有要求角色 %1 的密码 (pg_hba.conf 应为 "
                               "scram-sha-256)，不能用服务器认证登录")
                        .arg(role),
                {}};
    // When the server cannot be reached, the answer is Failed and no failure is counted against
    // the code.
    case PgDb::RoleCheck::Unreachable:
        break;
    }
    m_trace.write(
            QStringLiteral("sign-on: the server could not check operator %1: %2").arg(c, error));
    return {Result::Failed, QStringLiteral("无法在数据库服务器上检查密码: ") + error, {}};
}

SignOn::Outcome SignOn::check(const QString &code, QByteArray password)
{
    const QString c = code.trimmed();
    if (checksOnServer())
        return checkWithServer(c, password);
    QList<QVariantList> rows;
    QString error;
    // Local mode reads the stored hash; the code was trimmed first, so " 001 " and "001" share one
    // row and one failure count.
    if (!m_db.query(QStringLiteral("select f_zymc,f_kl from tbzyda where f_zybm=?"), {c}, &rows,
                    &error)) {
        OperatorPasswords::wipe(password);
        return {Result::Failed, QStringLiteral("读取操作员时出错: ") + error, {}};
    }
    const QString stored = rows.isEmpty() ? QString() : rows.first().value(1).toString();
    // The operator exists but has no password yet, so setFirstPassword() must come before any
    // sign-on.
    if (!rows.isEmpty() && OperatorPasswords::needsPassword(stored)) {
        OperatorPasswords::wipe(password);
        return {Result::NeedsPassword, QStringLiteral("操作员 %1 还没有密码，请先设置密码").arg(c),
                rows.first().value(0).toString()};
    }
    // An unknown code takes as long to refuse as a wrong password: the time tells no codes.
    static const QString unknown = OperatorPasswords::hash("-", &error);
    // An unknown code is verified against the hash of "-", and the trailing !rows.isEmpty() keeps
    // that match from ever signing anyone on.
    const bool ok = OperatorPasswords::verify(rows.isEmpty() ? unknown : stored, password) &&
                    !rows.isEmpty();
    OperatorPasswords::wipe(password);
    if (!ok) {
        refuse(c);
        return {Result::Refused, QStringLiteral("操作员编码或密码不对"), {}};
    }
    m_failures.remove(c);
    m_trace.write(QStringLiteral("sign-on: operator %1 signed on").arg(c));
    return {Result::SignedOn, QString(), rows.first().value(0).toString()};
}

void SignOn::refuse(const QString &code)
{
    // The count grows for every refusal of this code until a success removes it; the sleep below
    // runs before the caller gets its answer.
    const int n = ++m_failures[code];
    // The typed text is never written: the code, the time and the count tell an attack.
    m_trace.write(QStringLiteral("sign-on refused: operator %1 at %2, failure %3")
                          .arg(code, m_timing.now().toString(Qt::ISODate))
                          .arg(n));
    if (const int ms = waitAfter(n))
        m_timing.sleep(ms);
}

bool SignOn::setFirstPassword(const QString &code, QByteArray password, QString *error)
{
    return storeHash(code, password, true, error);
}

bool SignOn::setPassword(const QString &code, QByteArray password, QString *error)
{
    return storeHash(code, password, false, error);
}

bool SignOn::storeHash(const QString &code, QByteArray &password, bool onlyIfEmpty, QString *error)
{
    const QString c = code.trimmed();
    if (checksOnServer()) {
        // In server mode the server manages passwords, so the password is refused and wiped.
        OperatorPasswords::wipe(password);
        *error = QStringLiteral("服务器认证时密码由数据库服务器管理 (ALTER ROLE ... PASSWORD)，"
                                "宿主不设置密码");
        return false;
    }
    // The password policy lives in OperatorPasswords::refusal(); a non-empty reason stops the set
    // before any hashing.
    if (const QString why = OperatorPasswords::refusal(password); !why.isEmpty()) {
        OperatorPasswords::wipe(password);
        *error = why;
        return false;
    }
    const QString hashed = OperatorPasswords::hash(password, error);
    OperatorPasswords::wipe(password);
    if (hashed.isEmpty())
        return false;
    // For a first password, the update matches only a null or blank f_kl, so a password set
    // meanwhile is left untouched.
    const QString sql = onlyIfEmpty ? QStringLiteral("update tbzyda set f_kl=? where f_zybm=? and "
                                                     "(f_kl is null or trim(f_kl)='')")
                                    : QStringLiteral("update tbzyda set f_kl=? where f_zybm=?");
    if (!m_db.query(sql, {hashed, c}, nullptr, error))
        return false;
    QVariant stored;
    // An update that matched no row still succeeds, so this count of rows now holding the new hash
    // is what tells an unknown operator, or one already set, from a real store.
    if (!m_db.scalar(QStringLiteral("select count(*) from tbzyda where f_zybm=? and f_kl=?"),
                     {c, hashed}, &stored, error))
        return false;
    if (stored.toLongLong() == 0) {
        *error = onlyIfEmpty ? QStringLiteral("操作员 %1 不存在或已经设置了密码").arg(c)
                             : QStringLiteral("操作员 %1 不存在").arg(c);
        return false;
    }
    m_trace.write(QStringLiteral("password set: operator %1 at %2")
                          .arg(c, m_timing.now().toString(Qt::ISODate)));
    return true;
}

bool SignOn::noPasswordSet(bool *none, QString *error)
{
    QVariant n;
    // Blank and null f_kl count alike as no password. *none is written only when the query
    // succeeds.
    if (!m_db.scalar(QStringLiteral("select count(*) from tbzyda where f_kl is not null and "
                                    "trim(f_kl)<>''"),
                     {}, &n, error))
        return false;
    *none = n.toLongLong() == 0;
    return true;
}
