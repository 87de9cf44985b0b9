// The detail query's long reads on a reader server while saves stay on the main one. With
// WHTHBSD_TEST_PG_RIG (a running scripts/pg-failover-rig.sh) the reader is the rig's hot
// standby: the query reads there, a save goes to the primary and shows in the query once
// the standby has replayed it. With WHTHBSD_TEST_PG_URL alone, a reader that cannot be
// reached leaves the query to the main server.

#include "DemoServer.h"
#include "DetailQuerySql.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "PgDb.h"
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

/// The year the demo's bills span, as the detail query asks for it.
QString yearStatement()
{
    return DetailQuerySql::statement(QStringLiteral("SQLSERVER"), QStringLiteral("20230201"),
                                     QStringLiteral("20240131"), QString());
}

/// Rows of a recordset read in parts (on the reader); -1 when it fails.
int streamedRows(HostCoordinator *c, const QString &sql)
{
    QVariantList begin{sql, QVariant()};
    if (!isTrue(c->invoke(DispId::BeginRecordset, begin)))
        return -1;
    int rows = 0;
    for (QDeadlineTimer giveUp(60000); !giveUp.hasExpired();) {
        QVariantList args{begin.at(1), QVariant(), false};
        if (!isTrue(c->invoke(DispId::FetchRecordset, args)))
            return -1;
        if (args.at(1).isValid())
            rows += int(DataPacket::decode(args.at(1).toByteArray())->records.size());
        else if (!args.at(2).toBool())
            QThread::yieldCurrentThread();
        if (args.at(2).toBool())
            return rows;
    }
    return -1;
}

/// Rows of the same statement answered whole (on the main connection); -1 when it fails.
int wholeRows(HostCoordinator *c, const QString &sql)
{
    QVariantList args{sql, QVariant()};
    if (!isTrue(c->invoke(DispId::OpenRecordset, args)))
        return -1;
    return int(DataPacket::decode(args.at(1).toByteArray())->records.size());
}

QVariant scalarOn(const QString &url, const QString &sql)
{
    PgDb db;
    QVariant v;
    QString error;
    if (!db.open(url, &error) || !db.scalar(sql, {}, &v, &error))
        return QStringLiteral("<error: %1>").arg(error);
    return v;
}

/// url with its database name replaced (a URL of the rig lists two hosts, which QUrl does
/// not read).
QString withDatabase(const QString &url, const QString &name)
{
    const qsizetype path = url.indexOf(u'/', url.indexOf(QLatin1String("://")) + 3);
    const qsizetype query = url.indexOf(u'?', path);
    return url.left(path + 1) + name + (query < 0 ? QString() : url.mid(query));
}

} // namespace

class TstStandbyReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void readerOpensOnTheStandby();
    void queryReadsTheStandbyWhileSavesGoToThePrimary();
    void remoteApplyLeavesNoLag();
    void unreachableReaderFallsBack();

private:
    HostCoordinator *open(const QString &main, const QString &reader);
    /// Saves a bill of lines lines on the coordinator; false with the messages.
    bool saveBill(HostCoordinator *c, int lines, QString *messages);
    /// Waits until the standby has replayed everything the primary wrote so far.
    bool standbyCaughtUp();
    QString trace() const;

    QTemporaryDir m_dir;
    QString m_admin;   ///< a database on the server(s) to create the test's own from
    QString m_main;    ///< the test's database on the primary
    QString m_standby; ///< the same on the standby; empty without the rig
    QString m_goods;
    HostCoordinator *m_coord = nullptr;
    int m_saved = 0;
};

void TstStandbyReader::initTestCase()
{
    const QString rig = qEnvironmentVariable("WHTHBSD_TEST_PG_RIG");
    QString error;
    const QString name = QStringLiteral("reader_%1").arg(QCoreApplication::applicationPid());
    if (!rig.isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("bash"),
                {QFINDTESTDATA("../../../scripts/pg-failover-rig.sh"), QStringLiteral("url"), rig});
        QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        m_admin = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        PgDb standby;
        if (!standby.open(
                    QString(m_admin).replace(QLatin1String("read-write"), QLatin1String("standby")),
                    &error))
            QSKIP("the rig has no standby (after a failover: rejoin the old primary)");
        PgDb admin;
        QVERIFY2(admin.open(m_admin, &error) &&
                         admin.exec(QStringLiteral("create database %1").arg(name), &error),
                 qPrintable(error));
        m_main = withDatabase(m_admin, name);
        m_standby = QString(m_main).replace(QLatin1String("read-write"), QLatin1String("standby"));
    } else if (!PgTestServer::url().isEmpty()) {
        m_main = PgTestServer::createDatabase(&error);
        QVERIFY2(!m_main.isEmpty(), qPrintable(error));
    } else {
        QSKIP("neither WHTHBSD_TEST_PG_RIG nor WHTHBSD_TEST_PG_URL is set");
    }
    // A year of bills, a hundred lines a month.
    DemoOptions demo;
    demo.goodsCount = 300;
    demo.billMonths = 12;
    demo.monthsBack = 12;
    demo.linesPerMonth = 100;
    demo.openMonth = QStringLiteral("202401");
    demo.today = QStringLiteral("20240115");
    QVERIFY2(DemoServer::build(m_main, demo, &error), qPrintable(error));
    m_goods = scalarOn(m_main, QStringLiteral("select min(f_spbm) from tbcwsp where f_cwbm='RQC'"
                                              " and f_ID=''"))
                      .toString();
    if (!m_standby.isEmpty())
        QVERIFY(standbyCaughtUp());
}

void TstStandbyReader::cleanupTestCase()
{
    if (m_main.isEmpty())
        return;
    if (m_standby.isEmpty()) {
        PgTestServer::dropDatabase(m_main);
        return;
    }
    PgDb admin;
    QString error;
    if (admin.open(m_admin, &error))
        admin.exec(QStringLiteral("drop database if exists reader_%1 with (force)")
                           .arg(QCoreApplication::applicationPid()),
                   &error);
}

void TstStandbyReader::cleanup()
{
    if (m_coord)
        m_coord->release();
    m_coord = nullptr;
}

HostCoordinator *TstStandbyReader::open(const QString &main, const QString &reader)
{
    HostSettings s;
    s.databasePath = main;
    s.readerPath = reader;
    s.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0));
    s.operatorCode = QStringLiteral("0001"); // a demo operator: holds the right to save
    s.tracePath = m_dir.filePath(QStringLiteral("trace.txt"));
    QFile::remove(s.tracePath);
    m_coord = new HostCoordinator(s);
    return m_coord;
}

bool TstStandbyReader::saveBill(HostCoordinator *c, int lines, QString *messages)
{
    DataPacket p = HostTestDb::entryPacket();
    for (int i = 0; i < lines; ++i)
        HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), m_goods, 1 + i);
    const QString time = QTime(11, 0).addSecs(++m_saved).toString(QStringLiteral("hhmmss"));
    QVariant answer;
    return HostTestDb::callService(c, 32, {QStringLiteral("20240115"), p.toVariant(), time},
                                   &answer, messages);
}

bool TstStandbyReader::standbyCaughtUp()
{
    const QString written =
            scalarOn(m_main, QStringLiteral("select pg_current_wal_lsn()::text")).toString();
    PgDb standby;
    QString error;
    if (!standby.open(m_standby, &error))
        return false;
    for (QDeadlineTimer giveUp(30000); !giveUp.hasExpired(); QThread::msleep(20)) {
        QVariant done;
        if (standby.scalar(QStringLiteral("select (pg_last_wal_replay_lsn() >= '%1'::pg_lsn)::int")
                                   .arg(written),
                           {}, &done, &error) &&
            done.toInt() == 1)
            return true;
    }
    return false;
}

QString TstStandbyReader::trace() const
{
    QFile f(m_dir.filePath(QStringLiteral("trace.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TstStandbyReader::readerOpensOnTheStandby()
{
    if (m_standby.isEmpty())
        QSKIP("WHTHBSD_TEST_PG_RIG is not set");
    QString error;
    auto db = HostDb::open(m_main, {}, &error, ServerLimits(), m_standby);
    QVERIFY2(db, qPrintable(error));
    auto reader = db->readerOpener()(&error);
    QVERIFY2(reader, qPrintable(error));
    QVariant recovering;
    QVERIFY2(db->scalar(QStringLiteral("select pg_is_in_recovery()::int"), {}, &recovering, &error),
             qPrintable(error));
    QCOMPARE(recovering.toInt(), 0);
    QVERIFY2(reader->scalar(QStringLiteral("select pg_is_in_recovery()::int"), {}, &recovering,
                            &error),
             qPrintable(error));
    QCOMPARE(recovering.toInt(), 1);
}

// With the standby's replay held, a save is stored on the primary (a lookup sees it) and
// the query, reading the standby, does not show it until the replay goes on.
void TstStandbyReader::queryReadsTheStandbyWhileSavesGoToThePrimary()
{
    if (m_standby.isEmpty())
        QSKIP("WHTHBSD_TEST_PG_RIG is not set");
    HostCoordinator *c = open(m_main, m_standby);
    QVERIFY(c->isOpen());
    const QString year = yearStatement();
    const int before = wholeRows(c, year);
    QVERIFY(before > 1000);
    QCOMPARE(streamedRows(c, year), before);

    QCOMPARE(scalarOn(m_standby, QStringLiteral("select pg_wal_replay_pause()::text")),
             QVariant(QString()));
    const auto resume = qScopeGuard(
            [this] { scalarOn(m_standby, QStringLiteral("select pg_wal_replay_resume()::text")); });
    QString messages;
    QVERIFY2(saveBill(c, 5, &messages), qPrintable(messages));
    QCOMPARE(wholeRows(c, year), before + 5);
    QCOMPARE(streamedRows(c, year), before);

    scalarOn(m_standby, QStringLiteral("select pg_wal_replay_resume()::text"));
    QVERIFY(standbyCaughtUp());
    QCOMPARE(streamedRows(c, year), before + 5);
}

// A commit that waits for the standby to apply it (remote_apply) is in the next query.
void TstStandbyReader::remoteApplyLeavesNoLag()
{
    if (m_standby.isEmpty())
        QSKIP("WHTHBSD_TEST_PG_RIG is not set");
    HostCoordinator *c = open(
            m_main + QStringLiteral("&options=-csynchronous_commit%3Dremote_apply"), m_standby);
    QVERIFY(c->isOpen());
    const QString year = yearStatement();
    const int before = streamedRows(c, year);
    QVERIFY(before > 1000);
    QString messages;
    QVERIFY2(saveBill(c, 3, &messages), qPrintable(messages));
    QCOMPARE(streamedRows(c, year), before + 3);
}

void TstStandbyReader::unreachableReaderFallsBack()
{
    if (m_main.isEmpty())
        QSKIP("no server");
    // Nothing listens on port 1; the password must not reach the trace, and the main URL
    // is told as it is, its escapes included.
    const QString main = m_main + (m_main.contains(u'?') ? u'&' : u'?') +
                         QStringLiteral("options=-cstatement_timeout%3D60000");
    HostCoordinator *c = open(main, QStringLiteral("postgresql://clerk:s3cret-pw@127.0.0.1:1/x"));
    QVERIFY(c->isOpen());
    const QString year = yearStatement();
    const int whole = wholeRows(c, year);
    QVERIFY(whole > 1000);
    QCOMPARE(streamedRows(c, year), whole);
    QCOMPARE(streamedRows(c, year), whole); // the reader left alone: no second attempt
    const QString lines = trace();
    QCOMPARE(lines.count(QStringLiteral("not reached, reading from")), 1);
    QVERIFY2(!lines.contains(QStringLiteral("s3cret-pw")), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("statement_timeout%3D60000 for 30 s")),
             qPrintable(lines));
}

QTEST_GUILESS_MAIN(TstStandbyReader)
#include "tst_standbyreader.moc"
