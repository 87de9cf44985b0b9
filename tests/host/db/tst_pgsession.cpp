// The host's server session as a server configured by someone else would give it: quoting
// that must stay safe, waits that must end, a server out of reach, the server's errors as
// the clerk reads them, and LIKE on number columns as on SQLite.

#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostTestDb.h"
#include "PgDb.h"
#include "PgTestServer.h"

#include <QProcess>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <cstdio>

namespace {

bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QStringList messagesOf(const QVariant &v)
{
    QStringList out;
    for (const QVariant &m : v.toList())
        out << m.toString();
    return out;
}

/// The rows of a statement run as the module runs its lookups, or the messages.
bool openPacket(HostCoordinator *c, const QString &sql, DataPacket *packet, QString *messages)
{
    QVariantList args{sql, QVariant()};
    const bool ok = isTrue(c->invoke(DispId::OpenDataPacket, args));
    if (ok)
        *packet = DataPacket::fromVariant(args.at(1));
    else
        *messages = messagesOf(args.at(1)).join(u'\n');
    return ok;
}

QString databaseName(const QString &url)
{
    return QUrl(url).path().mid(1);
}

/// The child's part: holds the date's numbering lock inside an open transaction as a
/// saving host does, says so, and stops itself as a hung host would.
int holdDateLock(const char *url, const char *date)
{
    PgDb db;
    QString error;
    if (!db.open(QString::fromUtf8(url), &error) || !db.exec(QStringLiteral("begin"), &error) ||
        !db.lockKey(QStringLiteral("thbsd-date:") + QLatin1String(date), &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    std::raise(SIGSTOP);
    return db.exec(QStringLiteral("commit"), &error) ? 0 : 2;
}

} // namespace

class TstPgSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void backslashQuotesStayText_data();
    void backslashQuotesStayText();
    void waitForAStoppedHostEnds_data();
    void waitForAStoppedHostEnds();
    void serverOutOfReachIsNotAMissingMonth();
    void serverErrorsInChinese_data();
    void serverErrorsInChinese();
    void likeOnNumbersAsOnSqlite_data();
    void likeOnNumbersAsOnSqlite();
    void waitBoundsOnlyWhereTheUrlHasNone();

private:
    int billCount();

    std::unique_ptr<HostTestDb::Fixture> m_db;
};

void TstPgSession::init()
{
    m_db = std::make_unique<HostTestDb::Fixture>();
    QVERIFY2(m_db->error.isEmpty(), qPrintable(m_db->error));
}

void TstPgSession::cleanup()
{
    m_db.reset();
}

int TstPgSession::billCount()
{
    return HostTestDb::scalar(m_db->path, QStringLiteral("select count(*) from tb202401_thbsdzb"))
            .toInt();
}

void TstPgSession::backslashQuotesStayText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("or 1=1") << QStringLiteral("zz\\' or 1=1 --");
    QTest::newRow("a statement inside") << QStringLiteral("zz\\' || (select 1/0)::text || 1 --");
}

// A database set to read backslashes as escapes: a name typed by the clerk, its quotes
// doubled as the module does, is still only a name.
void TstPgSession::backslashQuotesStayText()
{
    if (!HostTestDb::onServer())
        QSKIP("WHTHBSD_TEST_PG_URL is not set");
    QFETCH(QString, name);
    const QString url = HostTestDb::target(m_db->path);
    QString error;
    QVERIFY2(
            HostTestDb::exec(m_db->path,
                             QStringLiteral("alter database %1 set standard_conforming_strings=off")
                                     .arg(databaseName(url)),
                             &error),
            qPrintable(error));
    HostCoordinator *c = HostTestDb::open(m_db->path);
    QVERIFY2(c->isOpen(), qPrintable(c->openError()));
    QString doubled = name;
    doubled.replace(u'\'', QStringLiteral("''"));
    for (const QString &sql :
         {QStringLiteral("select f_spbm, f_spmc from tbspda where f_spmc like '%1%'"),
          QStringLiteral("select f_yybm from tbYyda where f_yymc = '%1'"),
          QStringLiteral("select count(*) n from tbkbsp where f_spbm = '%1'")}) {
        DataPacket p;
        QString messages;
        QVERIFY2(openPacket(c, sql.arg(doubled), &p, &messages), qPrintable(messages));
        QVERIFY2(p.records.isEmpty() || p.records.first().first().toInt() == 0,
                 qPrintable(sql.arg(doubled)));
    }
    c->release();
}

void TstPgSession::waitForAStoppedHostEnds_data()
{
    QTest::addColumn<bool>("resume");
    QTest::newRow("stopped host resumed") << true;
    QTest::newRow("stopped host killed") << false;
}

// Another host stopped while it holds the date's numbering lock: this host's save ends with
// a message instead of waiting, stores nothing, and goes through once the other is gone.
void TstPgSession::waitForAStoppedHostEnds()
{
    if (!HostTestDb::onServer())
        QSKIP("WHTHBSD_TEST_PG_URL is not set");
    QFETCH(bool, resume);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--hold-date-lock"), HostTestDb::target(m_db->path),
                 QStringLiteral("20240115")});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForReadyRead(60000), qPrintable(child.readAllStandardError()));
    QCOMPARE(child.readLine().trimmed(), QByteArray("locked"));

    HostSettings s = HostTestDb::settings(m_db->path);
    s.serverLimits.lockTimeoutMs = 1500;
    s.serverLimits.idleInTransactionMs = 0; // the child's transaction stays for the test
    auto *c = new HostCoordinator(s);
    QVERIFY2(c->isOpen(), qPrintable(c->openError()));
    const int before = billCount();
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QString(), QStringLiteral("010101"), 1);
    const QVariantList params{QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")};
    QVariant answer;
    QString messages;
    QVERIFY(!HostTestDb::callService(c, 32, params, &answer, &messages));
    QVERIFY2(messages.contains(QStringLiteral("另一台电脑正在保存")), qPrintable(messages));
    QCOMPARE(billCount(), before);

    if (resume)
        ::kill(pid_t(child.processId()), SIGCONT);
    else
        child.kill();
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(HostTestDb::callService(c, 32, params, &answer, &messages), qPrintable(messages));
    QCOMPARE(billCount(), before + 1);
    c->release();
}

// While the server cannot be reached every service says so, not that the month's tables are
// missing.
void TstPgSession::serverOutOfReachIsNotAMissingMonth()
{
    if (!HostTestDb::onServer())
        QSKIP("WHTHBSD_TEST_PG_URL is not set");
    const QString name = databaseName(HostTestDb::target(m_db->path));
    auto admin = HostDb::open(PgTestServer::url(), {}, nullptr);
    QVERIFY(admin);
    QString error;
    QVERIFY2(admin->exec(QStringLiteral("alter database %1 allow_connections false;"
                                        "select pg_terminate_backend(pid) from pg_stat_activity"
                                        " where datname='%1' and pid<>pg_backend_pid()")
                                 .arg(name),
                         &error),
             qPrintable(error));
    for (int call = 0; call < 2; ++call) {
        QVariant answer;
        QString messages;
        QVERIFY(!HostTestDb::callService(m_db->coord, 31,
                                         {-1, QStringLiteral("20240115"), QString(), QString()},
                                         &answer, &messages));
        QVERIFY2(!messages.contains(QStringLiteral("单据表不存在")), qPrintable(messages));
        QVERIFY2(messages.contains(QStringLiteral("数据库服务器")), qPrintable(messages));
    }
    QVERIFY(admin->exec(QStringLiteral("alter database %1 allow_connections true").arg(name),
                        &error));
}

void TstPgSession::serverErrorsInChinese_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("traced");
    QTest::newRow("number out of range") << "select f_spbm from tbspda where f_xsdj > 1e400"
                                         << "数值超出范围"
                                         << "out of range";
    QTest::newRow("text for a number") << "select f_spbm from tbspda where f_xsdj = 'abc'"
                                       << "输入的值格式不对"
                                       << "invalid input syntax";
    QTest::newRow("no such column") << "select f_nothing from tbspda"
                                    << "SQL 语句中的列不存在"
                                    << "does not exist";
    QTest::newRow("no such table") << "select * from tbnothing"
                                   << "SQL 语句中的表不存在"
                                   << "does not exist";
}

// The clerk reads a short Chinese message; the server's words go to the trace.
void TstPgSession::serverErrorsInChinese()
{
    if (!HostTestDb::onServer())
        QSKIP("WHTHBSD_TEST_PG_URL is not set");
    QFETCH(QString, sql);
    QFETCH(QString, says);
    QFETCH(QString, traced);
    HostSettings s = HostTestDb::settings(m_db->path);
    s.tracePath = m_db->filePath(QStringLiteral("trace.log"));
    auto *c = new HostCoordinator(s);
    DataPacket p;
    QString messages;
    QVERIFY(!openPacket(c, sql, &p, &messages));
    c->release();
    QVERIFY2(messages.contains(says), qPrintable(messages));
    static const QRegularExpression latinWord(QStringLiteral("[a-z]{4,}"));
    // The first line is the clerk's; the statement follows it.
    QVERIFY2(!messages.section(u'\n', 0, 0).contains(latinWord), qPrintable(messages));
    QFile f(s.tracePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(f.readAll()).contains(traced));
}

void TstPgSession::likeOnNumbersAsOnSqlite_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("rows"); // bill number/line number, in order
    // The fixture's quantities 4, 2, 3, 1, 9 read as "4.0" ... on SQLite.
    QTest::newRow("报损数量 部分等于 0") << "( b.f_bssl LIKE '%0%' )"
                                         << "202401050001/0 202401050001/1 202401050002/0 "
                                            "202401100001/0 202401100001/1";
    QTest::newRow("报损数量 左等于 4") << "( b.f_bssl LIKE '4%' )"
                                       << "202401050001/0";
    QTest::newRow("报损数量 部分不等于 .0") << "( b.f_bssl NOT LIKE '%.0%' )"
                                            << "";
    QTest::newRow("单内序号 部分等于 1") << "( b.f_dnxh LIKE '%1%' )"
                                         << "202401050001/1 202401100001/1";
    QTest::newRow("单内序号 部分不等于 1 and 报损数量 左等于 9")
            << "( f_dnxh NOT LIKE '%1%' ) OR ( f_bssl LIKE '9%' )"
            << "202401050001/0 202401050002/0 202401100001/0 202401100001/1";
}

// The detail query's LIKE conditions on number columns find the same rows on both back ends.
void TstPgSession::likeOnNumbersAsOnSqlite()
{
    QFETCH(QString, condition);
    QFETCH(QString, rows);
    DataPacket p;
    QString messages;
    QVERIFY2(openPacket(m_db->coord,
                        QStringLiteral("select b.f_djh, b.f_dnxh from tb202401_thbsdcb b where %1 "
                                       "order by b.f_djh, b.f_dnxh")
                                .arg(condition),
                        &p, &messages),
             qPrintable(messages));
    QStringList got;
    for (const PacketRecord &r : p.records)
        got << r.at(0).toString() + u'/' + r.at(1).toString();
    QCOMPARE(got.join(u' '), rows);
}

// The host's bounds go into the connection unless the URL sets its own; the settings the
// host's statements rely on always do.
void TstPgSession::waitBoundsOnlyWhereTheUrlHasNone()
{
    const auto params = [](const QString &url) {
        QHash<QByteArray, QByteArray> h;
        for (const auto &[k, v] : PgDb::connectionParameters(url, ServerLimits()))
            h.insert(k, v);
        return h;
    };
    const auto plain = params(QStringLiteral("postgresql://db/store"));
    QCOMPARE(plain.value("keepalives"), QByteArray("1"));
    QCOMPARE(plain.value("keepalives_idle"), QByteArray("30"));
    QCOMPARE(plain.value("tcp_user_timeout"), QByteArray("60000"));
    QCOMPARE(plain.value("connect_timeout"), QByteArray("10"));
    for (const char *set : {"-c lock_timeout=10000", "-c statement_timeout=60000",
                            "-c idle_in_transaction_session_timeout=60000",
                            "-c standard_conforming_strings=on", "-c search_path=public"})
        QVERIFY2(plain.value("options").contains(set), plain.value("options").constData());

    const auto own = params(QStringLiteral(
            "postgresql://db/store?keepalives_idle=5&options=-c%20lock_timeout%3D3s%20-c%20"
            "standard_conforming_strings%3Doff"));
    QCOMPARE(own.value("keepalives_idle"), QByteArray());
    QVERIFY(!own.value("options").contains("lock_timeout=10000"));
    // The URL's own options come first: the host's quoting setting is the one that holds.
    QVERIFY(own.value("options").lastIndexOf("standard_conforming_strings=on") >
            own.value("options").lastIndexOf("standard_conforming_strings=off"));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--hold-date-lock") == 0)
        return holdDateLock(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TstPgSession t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pgsession.moc"
