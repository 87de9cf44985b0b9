// Signing operators on at the host over the fixture database (SQLite, or PostgreSQL with
// WHTHBSD_TEST_PG_URL): passwords kept as hashes, a growing wait after wrong ones, and the
// first password of an operator who has none.

#include "HostDb.h"
#include "HostTestDb.h"
#include "OperatorPasswords.h"
#include "PgDb.h"
#include "SignOn.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

namespace {

/// A fixture database, a connection to it and a sign-on whose waits are only recorded.
struct Desk
{
    HostTestDb::Fixture fixture;
    std::unique_ptr<HostDb> db;
    QList<int> waits;
    std::unique_ptr<SignOn> signOn;

    Desk()
    {
        QString error;
        db = HostDb::open(HostTestDb::target(fixture.path), {}, &error);
        SignOn::Timing timing;
        timing.now = [] {
            return QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30));
        };
        timing.sleep = [this](int ms) {
            waits << ms;
        };
        signOn = std::make_unique<SignOn>(*db, HostTrace(trace()), timing);
    }
    QString trace() const { return fixture.filePath(QStringLiteral("trace.log")); }
    QString storedHash(const QString &code) const
    {
        return HostTestDb::scalar(
                       fixture.path,
                       QStringLiteral("select f_kl from tbzyda where f_zybm='%1'").arg(code))
                .toString();
    }
};

} // namespace

class TestSignOn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hashVerifiesOnlyItsPassword();
    void rightPasswordSignsOn();
    void wrongPasswordsWaitLongerAndLonger();
    void emptyPasswordMustBeSetFirst();
    void noPasswordSetOnNewDatabase();
    void narrowPasswordColumnWidened();
    void serverChecksTheMappedRole();
};

void TestSignOn::hashVerifiesOnlyItsPassword()
{
    QString error;
    const QString h = OperatorPasswords::hash("秘密-123", &error);
    QVERIFY2(h.startsWith(QLatin1String("$argon2id$")), qPrintable(h + error));
    QVERIFY(h.size() <= OperatorPasswords::kHashWidth);
    QVERIFY(!h.contains(QStringLiteral("秘密")));
    QVERIFY(OperatorPasswords::verify(h, "秘密-123"));
    QVERIFY(!OperatorPasswords::verify(h, "秘密-124"));
    QVERIFY(!OperatorPasswords::verify(QString(), QByteArray()));
    QVERIFY(!OperatorPasswords::verify(QStringLiteral("秘密-123"), "秘密-123"));
    QVERIFY(OperatorPasswords::needsPassword(QStringLiteral("  ")));
    QVERIFY(!OperatorPasswords::refusal(QByteArray()).isEmpty());
    // Two hashes of one password differ (salted) and both verify.
    const QString again = OperatorPasswords::hash("秘密-123", &error);
    QVERIFY(again != h);
    QVERIFY(OperatorPasswords::verify(again, "秘密-123"));
}

void TestSignOn::rightPasswordSignsOn()
{
    Desk d;
    QVERIFY2(d.fixture.error.isEmpty() && d.db, qPrintable(d.fixture.error));
    QString error;
    QVERIFY2(d.signOn->setFirstPassword(QStringLiteral("001"), "pw-001", &error),
             qPrintable(error));
    const SignOn::Outcome o = d.signOn->check(QStringLiteral("001"), "pw-001");
    QCOMPARE(o.result, SignOn::Result::SignedOn);
    QCOMPARE(o.name, QStringLiteral("张三"));
    QVERIFY(d.storedHash(QStringLiteral("001")).startsWith(QLatin1String("$argon2id$")));
    // The other operator's empty password did not come along, and no clear text is kept.
    QCOMPARE(d.signOn->check(QStringLiteral("002"), "pw-001").result,
             SignOn::Result::NeedsPassword);
    QCOMPARE(HostTestDb::scalar(d.fixture.path,
                                QStringLiteral("select count(*) from tbzyda where f_kl like "
                                               "'%pw-001%'"))
                     .toInt(),
             0);
}

void TestSignOn::wrongPasswordsWaitLongerAndLonger()
{
    Desk d;
    QVERIFY2(d.fixture.error.isEmpty() && d.db, qPrintable(d.fixture.error));
    QString error;
    QVERIFY(d.signOn->setFirstPassword(QStringLiteral("001"), "right-one", &error));
    // Three wrong ones are answered at once, then 1 s, 2 s, 4 s; an unknown code counts alike.
    for (int i = 0; i < 6; ++i) {
        const SignOn::Outcome o = d.signOn->check(QStringLiteral("001"), "typed-wrong");
        QCOMPARE(o.result, SignOn::Result::Refused);
        QCOMPARE(o.message, QStringLiteral("操作员编码或密码不对"));
    }
    QCOMPARE(d.waits, (QList<int>{1000, 2000, 4000}));
    QCOMPARE(d.signOn->check(QStringLiteral("999"), "typed-wrong").result, SignOn::Result::Refused);
    QCOMPARE(d.waits.size(), 3);
    QCOMPARE(SignOn::waitAfter(40), SignOn::kMaxWaitMs);
    // The right one signs on; the count starts again.
    QCOMPARE(d.signOn->check(QStringLiteral("001"), "right-one").result, SignOn::Result::SignedOn);
    for (int i = 0; i < 4; ++i)
        d.signOn->check(QStringLiteral("001"), "typed-wrong");
    QCOMPARE(d.waits, (QList<int>{1000, 2000, 4000, 1000}));

    QFile trace(d.trace());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray lines = trace.readAll();
    QVERIFY(lines.contains("sign-on refused: operator 001 at 2024-01-15T10:20:30, failure 6"));
    QVERIFY(lines.contains("sign-on refused: operator 999"));
    QVERIFY(!lines.contains("typed-wrong"));
    QVERIFY(!lines.contains("right-one"));
}

void TestSignOn::emptyPasswordMustBeSetFirst()
{
    Desk d;
    QVERIFY2(d.fixture.error.isEmpty() && d.db, qPrintable(d.fixture.error));
    const SignOn::Outcome o = d.signOn->check(QStringLiteral("002"), "anything");
    QCOMPARE(o.result, SignOn::Result::NeedsPassword);
    QVERIFY(o.message.contains(QStringLiteral("002")));
    QString error;
    QVERIFY(!d.signOn->setFirstPassword(QStringLiteral("002"), QByteArray(), &error));
    QVERIFY(d.signOn->setFirstPassword(QStringLiteral("002"), "first", &error));
    // Once set, the first-password way is closed: only the one who knows it signs on.
    QVERIFY(!d.signOn->setFirstPassword(QStringLiteral("002"), "second", &error));
    QVERIFY(error.contains(QStringLiteral("已经设置了密码")));
    QCOMPARE(d.signOn->check(QStringLiteral("002"), "second").result, SignOn::Result::Refused);
    QCOMPARE(d.signOn->check(QStringLiteral("002"), "first").result, SignOn::Result::SignedOn);
    // An administrator's replacement takes effect.
    QVERIFY(d.signOn->setPassword(QStringLiteral("002"), "third", &error));
    QCOMPARE(d.signOn->check(QStringLiteral("002"), "third").result, SignOn::Result::SignedOn);
}

void TestSignOn::noPasswordSetOnNewDatabase()
{
    Desk d;
    QVERIFY2(d.fixture.error.isEmpty() && d.db, qPrintable(d.fixture.error));
    bool none = false;
    QString error;
    QVERIFY(d.signOn->noPasswordSet(&none, &error));
    QVERIFY(none);
    QVERIFY(d.signOn->setFirstPassword(QStringLiteral("001"), "pw", &error));
    QVERIFY(d.signOn->noPasswordSet(&none, &error));
    QVERIFY(!none);
}

// A server database made when f_kl held 20 characters takes the hash after the host's
// schema set-up at start.
void TestSignOn::narrowPasswordColumnWidened()
{
    Desk d;
    QVERIFY2(d.fixture.error.isEmpty() && d.db, qPrintable(d.fixture.error));
    QString error;
    if (HostTestDb::onServer())
        QVERIFY2(HostTestDb::exec(d.fixture.path,
                                  QStringLiteral("alter table tbzyda alter column f_kl type "
                                                 "varchar(20)"),
                                  &error),
                 qPrintable(error));
    QVERIFY2(d.db->createSchema(&error), qPrintable(error));
    QVERIFY2(d.db->createSchema(&error), qPrintable(error));
    QVERIFY2(d.signOn->setFirstPassword(QStringLiteral("001"), "pw", &error), qPrintable(error));
    QCOMPARE(d.signOn->check(QStringLiteral("001"), "pw").result, SignOn::Result::SignedOn);
}

// sign-on=server: the server checks the password of the database role tbzyjs maps the
// operator to; the host stores nothing. A role the server lets in unasked (the test
// server trusts local connections) proves nothing and is refused.
void TestSignOn::serverChecksTheMappedRole()
{
    if (!HostTestDb::onServer())
        QSKIP("server authentication needs a PostgreSQL server (WHTHBSD_TEST_PG_URL)");
    Desk d;
    QVERIFY2(d.fixture.error.isEmpty() && d.db, qPrintable(d.fixture.error));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString checked = QStringLiteral("whthbsd_clerk_") + pid;
    const QString trusted = QStringLiteral("whthbsd_trusted_") + pid;
    QString error;
    const auto dropRoles = qScopeGuard([&] {
        QString ignored;
        HostTestDb::exec(d.fixture.path,
                         QStringLiteral("drop role if exists %1; drop role if exists %2")
                                 .arg(checked, trusted),
                         &ignored);
    });
    QVERIFY2(HostTestDb::makeRole(d.fixture.path, checked, QStringLiteral("Rolle-pw-1"), true,
                                  &error) &&
                     HostTestDb::makeRole(d.fixture.path, trusted, QStringLiteral("Rolle-pw-2"),
                                          false, &error) &&
                     HostTestDb::exec(d.fixture.path,
                                      QStringLiteral("insert into tbzyjs values ('001','%1'),"
                                                     "('002','%2');"
                                                     "insert into tbzyda (f_zybm,f_zymc) values "
                                                     "('003','王五');")
                                              .arg(checked, trusted),
                                      &error),
             qPrintable(error));
    const QString url = HostTestDb::target(d.fixture.path);
    d.signOn->checkOnServer(url, {});

    struct Case
    {
        const char *code;
        QByteArray password;
        SignOn::Result result;
        QString message;
    };
    const QString wrong = QStringLiteral("操作员编码或密码不对");
    const Case cases[] = {
            {"999", "Rolle-pw-1", SignOn::Result::Refused, wrong},
            {"003", "Rolle-pw-1", SignOn::Result::Refused,
             QStringLiteral("操作员 003 没有对应的数据库角色 (tbzyjs)，不能用服务器认证登录")},
            {"002", "anything", SignOn::Result::Refused,
             QStringLiteral("数据库服务器没有要求角色 %1 的密码 (pg_hba.conf 应为 "
                            "scram-sha-256)，不能用服务器认证登录")
                     .arg(trusted)},
            {"001", "", SignOn::Result::Refused, wrong},
    };
    for (const Case &c : cases) {
        const SignOn::Outcome o = d.signOn->check(QLatin1String(c.code), c.password);
        QCOMPARE(o.result, c.result);
        QCOMPARE(o.message, c.message);
    }
    QCOMPARE(d.waits, QList<int>());
    // Wrong passwords wait as the host's own do; the right one signs on, named as in tbzyda.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(d.signOn->check(QStringLiteral("001"), "Rolle-pw-2").result,
                 SignOn::Result::Refused);
    QCOMPARE(d.waits, (QList<int>{1000, 2000}));
    const SignOn::Outcome in = d.signOn->check(QStringLiteral("001"), "Rolle-pw-1");
    QCOMPARE(in.result, SignOn::Result::SignedOn);
    QCOMPARE(in.name, QStringLiteral("张三"));
    d.signOn->check(QStringLiteral("001"), "Rolle-pw-2");
    QCOMPARE(d.waits.size(), 2);

    // Nothing is kept or set by the host: the server owns the passwords.
    QVERIFY(!d.signOn->setFirstPassword(QStringLiteral("003"), "new-one", &error));
    QVERIFY2(error.contains(QStringLiteral("数据库服务器")), qPrintable(error));
    for (const char *code : {"001", "002", "003"})
        QVERIFY(d.storedHash(QLatin1String(code)).isEmpty());
    QFile trace(d.trace());
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray lines = trace.readAll();
    QVERIFY(lines.contains("sign-on: operator 001 signed on as server role " + checked.toUtf8()));
    QVERIFY(!lines.contains("Rolle-pw"));

    // No server to ask: a failure of the database, not a wrong password.
    SignOn away(*d.db, HostTrace());
    away.checkOnServer(QStringLiteral("postgresql://nobody@127.0.0.1:1/none"), {});
    const SignOn::Outcome down = away.check(QStringLiteral("001"), "Rolle-pw-1");
    QCOMPARE(down.result, SignOn::Result::Failed);
    QVERIFY2(down.message.startsWith(QStringLiteral("无法在数据库服务器上检查密码")),
             qPrintable(down.message));
}

QTEST_GUILESS_MAIN(TestSignOn)
#include "tst_signon.moc"
