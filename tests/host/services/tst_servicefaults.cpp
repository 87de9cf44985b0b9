// Services that change data (32 new bill and re-save, 34, 35) failed at every statement in
// turn, as SQLite's own tests fail the n-th I/O: after each failure the tables are exactly as
// before or exactly as after, and one retry stores or books once. On a server the same run
// goes through a proxy that cuts the real connection at the n-th statement.

#include "BillServices.h"
#include "DefaultBillTemplate.h"
#include "FaultyDb.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "PgDb.h"
#include "PgWireProxy.h"
#include "ReportHex.h"
#include "TemplateStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

namespace {

const QDateTime kNow(QDate(2024, 1, 15), QTime(10, 20, 30));

struct Scenario
{
    int service = 0;
    QVariantList params;
};

DataPacket loaded(HostCoordinator *c, const QString &billNo)
{
    QVariant answer;
    QString messages;
    if (!HostTestDb::callService(c, 33, {QStringLiteral("202401"), billNo}, &answer, &messages))
        return DataPacket();
    auto p = DataPacket::decode(answer.toByteArray());
    return p ? *p : DataPacket();
}

/// The parameters of one service run; bills are read from the fixture where a screen
/// would have loaded them.
Scenario scenario(const QString &name, HostCoordinator *c)
{
    if (name == u"save") {
        DataPacket p = HostTestDb::entryPacket();
        // Numbered as taken: 202401150001 is free, so the bill keeps it.
        for (int i = 0; i < 5; ++i)
            HostTestDb::addEntryLine(p, QStringLiteral("202401150001"),
                                     i % 2 ? QStringLiteral("010102") : QStringLiteral("010101"),
                                     i + 1);
        return {32, {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")}};
    }
    if (name == u"resave") {
        DataPacket bill = loaded(c, QStringLiteral("202401050001"));
        bill.records[0][bill.fieldIndex(QStringLiteral("f_bssl"))] = 7.0;
        bill.records.append(bill.records.at(1));
        bill.records.last()[bill.fieldIndex(QStringLiteral("f_bssl"))] = 1.0;
        return {32, {QStringLiteral("20240115"), bill.toVariant()}};
    }
    if (name == u"confirm") {
        DataPacket bill = loaded(c, QStringLiteral("202401050001"));
        for (PacketRecord &r : bill.records) {
            r[bill.fieldIndex(QStringLiteral("f_qrrq"))] = QStringLiteral("20240115");
            r[bill.fieldIndex(QStringLiteral("f_qrrbm"))] = QStringLiteral("002");
            r[bill.fieldIndex(QStringLiteral("f_qrrmc"))] = QStringLiteral("李四");
        }
        return {34, {QStringLiteral("20240115"), bill.toVariant(), QStringLiteral("102030")}};
    }
    return {TemplateStore::Service,
            {QStringLiteral("退货报损单"), QStringLiteral("新格式"),
             encodeHexReport(DefaultBillTemplate()), QStringLiteral("001")}};
}

/// Every row of every table a service may change, as sorted texts.
QStringList snapshot(const QString &path)
{
    QString error;
    auto db = HostDb::open(HostTestDb::target(path), {}, &error);
    if (!db)
        return {QStringLiteral("<open failed: %1>").arg(error)};
    QStringList out;
    for (const char *table : {"tb202401_thbsdzb", "tb202401_thbsdcb", "tb202312_thbsdzb",
                              "tb202312_thbsdcb", "tbcwsp", "tbreport"}) {
        QList<QVariantList> rows;
        if (!db->query(QStringLiteral("select * from %1").arg(QLatin1String(table)), {}, &rows,
                       &error))
            return {QStringLiteral("<%1: %2>").arg(QLatin1String(table), error)};
        for (const QVariantList &r : std::as_const(rows)) {
            QStringList cells{QLatin1String(table)};
            for (const QVariant &v : r)
                cells.append(v.isValid() ? v.toString() : QStringLiteral("<null>"));
            out.append(cells.join(u'|'));
        }
    }
    out.sort();
    return out;
}

bool prepare(const HostTestDb::Fixture &f)
{
    QString error;
    // The template scenario's operator may store templates.
    return HostTestDb::exec(f.path, QStringLiteral("insert into tbzyqx values ('001','9010')"),
                            &error);
}

/// What the tables hold after the scenario ran once without a fault; its answer to *answer.
QStringList reference(const QString &name, QVariant *answer = nullptr)
{
    HostTestDb::Fixture f;
    if (!f.error.isEmpty() || !prepare(f))
        return {QStringLiteral("<fixture failed>")};
    const Scenario s = scenario(name, f.coord);
    QVariant given;
    QString messages;
    if (!HostTestDb::callService(f.coord, s.service, s.params, &given, &messages))
        return {QStringLiteral("<reference run failed: %1>").arg(messages)};
    if (answer)
        *answer = given;
    return snapshot(f.path);
}

/// The service's answer when it settled a lost commit answer: a save of a new bill and a
/// re-save answer the bill's number, as a resend does; a confirmation what it would have.
QVariant settledAnswer(const QString &name, const QVariant &plain)
{
    if (name == u"save")
        return QStringLiteral("202401150001");
    if (name == u"resave")
        return QStringLiteral("202401050001");
    return plain;
}

/// What the clerk reads beside a change the standby has not confirmed.
QString madeText(const QString &name)
{
    return name == u"save"     ? QStringLiteral("单据 202401150001 已保存")
           : name == u"resave" ? QStringLiteral("单据 202401050001 已保存")
                               : QStringLiteral("单据 202401050001 已确认");
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TstServiceFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failEveryCall_data();
    void failEveryCall();
    void cutEveryStatement_data();
    void cutEveryStatement();
    void lostCommitAnswerSettled_data();
    void lostCommitAnswerSettled();
    void outOfReachLeavesTheOutcomeOpen_data();
    void outOfReachLeavesTheOutcomeOpen();
    void unconfirmedCommitAnswersTheChange_data();
    void unconfirmedCommitAnswersTheChange();
    void unsatisfiableStandbyIsNotPlainlySaved_data();
    void unsatisfiableStandbyIsNotPlainlySaved();
};

void TstServiceFaults::failEveryCall_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loseCommit");
    for (const char *name : {"save", "resave", "confirm", "template"}) {
        QTest::addRow("%s fails", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s loses its commit's answer", name) << QString::fromLatin1(name) << true;
    }
}

void TstServiceFaults::failEveryCall()
{
    QFETCH(QString, name);
    QFETCH(bool, loseCommit);
    const QStringList after = reference(name);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVERIFY(prepare(f));
    const Scenario s = scenario(name, f.coord);
    const QStringList before = snapshot(f.path);
    QVERIFY(before != after);

    QString error;
    auto inner = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(inner, qPrintable(error));
    FaultyDb db(std::move(inner));
    BillServices bills(db, [] { return kNow; });
    bills.setOperator(QStringLiteral("001"), QStringLiteral("张三"));
    TemplateStore templates(db, QStringLiteral("001"));
    const auto run = [&] {
        return s.service == TemplateStore::Service ? templates.store(s.params)
                                                   : bills.call(s.service, s.params);
    };

    for (int n = 1;; ++n) {
        QVERIFY2(n < 500, "the service never got through");
        db.failAt(n, loseCommit ? FaultyDb::Mode::LoseCommitAnswer : FaultyDb::Mode::Fail);
        const ServiceAnswer a = run();
        const QStringList now = snapshot(f.path);
        if (!db.failed()) {
            QVERIFY2(a.ok, qPrintable(a.messages.join(u'\n')));
            QCOMPARE(now, after);
            break;
        }
        if (loseCommit && s.service != TemplateStore::Service) {
            // The commit was made and its answer lost: the service reads what is stored and
            // answers as the change it made, which is there once.
            QVERIFY2(a.ok, qPrintable(a.messages.join(u'\n')));
            QVERIFY(a.messages.isEmpty());
            QCOMPARE(now, after);
            break;
        }
        QVERIFY2(!a.ok,
                 qPrintable(QStringLiteral("call %1 failed, yet the service answered ok").arg(n)));
        QVERIFY(!a.messages.isEmpty());
        if (now == before)
            continue;
        QVERIFY2(loseCommit, qPrintable(QStringLiteral("failed call %1 left changes").arg(n)));
        QCOMPARE(now, after);
        // The clerk tries again: nothing is stored or booked a second time.
        db.failAt(0);
        const ServiceAnswer again = run();
        QCOMPARE(snapshot(f.path), after);
        if (name == u"save") // answered as the bill it stored
            QVERIFY2(again.ok, qPrintable(again.messages.join(u'\n')));
        break;
    }
}

void TstServiceFaults::cutEveryStatement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loseAnswer");
    for (const char *name : {"save", "resave", "confirm", "template"}) {
        QTest::addRow("%s cut before a statement", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s loses a statement's answer", name) << QString::fromLatin1(name) << true;
    }
}

namespace {
/// What a service did with its connection cut (or an answer lost) at its n-th statement,
/// on a fixture of its own.
struct CutRun
{
    bool cut = false; ///< the service had an n-th statement to cut
    bool ok = false;
    QString messages;
    QStringList before, now;
    QStringList retried; ///< the tables after the clerk pressed again, when it failed
    bool retriedOk = false;
};

CutRun runCut(const QString &name, int n, bool loseAnswer)
{
    CutRun r;
    HostTestDb::Fixture f;
    if (!f.error.isEmpty() || !prepare(f))
        return r;
    r.before = snapshot(f.path);
    const QUrl server(HostTestDb::target(f.path));
    PgWireProxy::Options options;
    options.upstreamPort = server.port(5432);
    PgWireProxy proxy(options);
    std::string why;
    if (!proxy.start(&why))
        return r;
    HostSettings settings = HostTestDb::settings(f.path);
    settings.databasePath =
            QString::fromStdString(proxy.proxied(HostTestDb::target(f.path).toStdString()));
    auto *coord = new HostCoordinator(settings);
    const auto release = qScopeGuard([coord] { coord->release(); });
    const Scenario s = scenario(name, coord);
    proxy.armCut(n, std::string(),
                 loseAnswer ? PgWireProxy::Cut::LoseAnswer : PgWireProxy::Cut::Before);
    QVariant answer;
    r.ok = HostTestDb::callService(coord, s.service, s.params, &answer, &r.messages);
    proxy.disarm();
    r.cut = proxy.cutDone();
    r.now = snapshot(f.path);
    if (!r.ok) {
        QVariant again;
        QString messages;
        r.retriedOk = HostTestDb::callService(coord, s.service, s.params, &again, &messages);
        r.retried = snapshot(f.path);
    }
    return r;
}
} // namespace

void TstServiceFaults::cutEveryStatement()
{
    if (!HostTestDb::onServer())
        QSKIP("needs a PostgreSQL server (WHTHBSD_TEST_PG_URL)");
    QFETCH(QString, name);
    QFETCH(bool, loseAnswer);
    const QStringList after = reference(name);
    bool cutUnseen = false; // some cut inside the transaction cost the clerk nothing
    for (int n = 1;; ++n) {
        QVERIFY2(n < 100, "the service never got through");
        const CutRun r = runCut(name, n, loseAnswer);
        QVERIFY2(!r.before.isEmpty(), "fixture failed");
        if (r.ok) {
            // A connection lost before the commit is run again on a new one, one whose commit
            // or its answer was lost is settled: either way the change is made once.
            QCOMPARE(r.now, after);
            if (!r.cut)
                break; // past the last statement
            cutUnseen = true;
            continue;
        }
        // A cut before a statement of a bill service costs the clerk no error (a template's
        // store whose commit went unanswered is not settled).
        QVERIFY2(loseAnswer || name == u"template",
                 qPrintable(QStringLiteral("cut before statement %1: %2").arg(n).arg(r.messages)));
        // What cannot be run again or settled fails whole: nothing, or the change made once,
        // and the clerk's second try stores or books nothing twice.
        QVERIFY(r.cut);
        QVERIFY(!r.messages.isEmpty());
        QVERIFY2(r.now == r.before || r.now == after,
                 qPrintable(QStringLiteral("cut at %1 left part of the change").arg(n)));
        QCOMPARE(r.retried, after);
        if (name == u"save")
            QVERIFY2(r.retriedOk, qPrintable(r.messages));
    }
    QVERIFY(cutUnseen);
}

void TstServiceFaults::lostCommitAnswerSettled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loseAnswer");
    for (const char *name : {"save", "resave", "confirm"}) {
        QTest::addRow("%s, the commit made and its answer lost", name)
                << QString::fromLatin1(name) << true;
        QTest::addRow("%s, the commit cut off before the server", name)
                << QString::fromLatin1(name) << false;
    }
}

// The connection breaks once the commit has gone out: the service connects again, finds out
// whether its change is stored, and runs it again only when it is not. The clerk is told the
// change was made, the bill is stored (and the stock moved) once, and the trace tells how it
// was settled.
void TstServiceFaults::lostCommitAnswerSettled()
{
    if (!HostTestDb::onServer())
        QSKIP("needs a PostgreSQL server (WHTHBSD_TEST_PG_URL)");
    QFETCH(QString, name);
    QFETCH(bool, loseAnswer);
    QVariant plain;
    const QStringList after = reference(name, &plain);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVERIFY(prepare(f));
    PgWireProxy::Options options;
    options.upstreamPort = QUrl(HostTestDb::target(f.path)).port(5432);
    PgWireProxy proxy(options);
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    HostSettings settings = HostTestDb::settings(f.path);
    settings.databasePath =
            QString::fromStdString(proxy.proxied(HostTestDb::target(f.path).toStdString()));
    settings.tracePath = f.filePath(QStringLiteral("trace.txt"));
    auto *coord = new HostCoordinator(settings);
    const auto release = qScopeGuard([coord] { coord->release(); });
    QVERIFY2(coord->isOpen(), qPrintable(coord->openError()));
    const Scenario s = scenario(name, coord);

    proxy.armCut(1, "commit", loseAnswer ? PgWireProxy::Cut::LoseAnswer : PgWireProxy::Cut::Before);
    QVariant answer;
    QString messages;
    const bool ok = HostTestDb::callService(coord, s.service, s.params, &answer, &messages);
    proxy.disarm();
    QVERIFY(proxy.cutDone());
    QVERIFY2(ok, qPrintable(messages));
    QCOMPARE(messages, QString());
    QCOMPARE(snapshot(f.path), after);
    QCOMPARE(answer, loseAnswer ? settledAnswer(name, plain) : plain);
    const QString trace = readAll(settings.tracePath);
    QVERIFY2(trace.contains(loseAnswer ? QLatin1String("settled, the first attempt stored it")
                                       : QLatin1String("settled, it was not stored and is "
                                                       "stored now")),
             qPrintable(trace));
}

void TstServiceFaults::outOfReachLeavesTheOutcomeOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("later");
    QTest::newRow("save") << "save"
                          << "还不知道这张单据是否已经保存" << QString();
    QTest::newRow("resave")
            << "resave"
            << "还不知道单据 202401050001 是否已经保存"
            << "单据 202401050001 在您打开后已被他人修改,本次没有保存,请重新打开该单据";
    QTest::newRow("confirm") << "confirm"
                             << "还不知道单据 202401050001 是否已经确认"
                             << "单据 202401050001 已经确认,不能重复确认";
}

// The commit's answer is lost and the server stays out of reach: the clerk is told plainly
// that the outcome is not known yet and how to check it, never that it failed. Once the
// server is back, saving the new bill again answers its number without a second copy; the
// bill shows what was done.
void TstServiceFaults::outOfReachLeavesTheOutcomeOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, told);
    QFETCH(QString, later);
    const QStringList after = reference(name);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVERIFY(prepare(f));
    const Scenario s = scenario(name, f.coord);
    QString error;
    auto inner = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(inner, qPrintable(error));
    FaultyDb db(std::move(inner));
    BillServices bills(db, [] { return kNow; });
    bills.setOperator(QStringLiteral("001"), QStringLiteral("张三"));
    QStringList trace;
    bills.setTrace([&trace](const QString &line) { trace << line; });
    db.failAt(1, FaultyDb::Mode::LoseCommitAnswer);
    db.outOfReachAfterLoss();
    const ServiceAnswer a = bills.call(s.service, s.params);
    QVERIFY(!a.ok);
    QCOMPARE(a.messages.size(), 1);
    QVERIFY2(a.messages.first().contains(told), qPrintable(a.messages.first()));
    QVERIFY(!a.messages.first().contains(QLatin1String("数据库操作出错")));
    QVERIFY2(trace.join(u'\n').contains(QLatin1String("not settled")),
             qPrintable(trace.join(u'\n')));
    QCOMPARE(snapshot(f.path), after);

    db.failAt(0);
    const ServiceAnswer again = bills.call(s.service, s.params);
    QCOMPARE(snapshot(f.path), after);
    if (later.isEmpty()) {
        QVERIFY2(again.ok, qPrintable(again.messages.join(u'\n')));
        QCOMPARE(again.answer, QVariant(QStringLiteral("202401150001")));
    } else {
        QVERIFY(!again.ok);
        QCOMPARE(again.messages, QStringList{later});
    }
}

void TstServiceFaults::unconfirmedCommitAnswersTheChange_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"save", "resave", "confirm"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The server made the commit but its standby did not confirm it: the change is stored and
// answered as made, under its number, with the warning beside it, never as a failure.
void TstServiceFaults::unconfirmedCommitAnswersTheChange()
{
    QFETCH(QString, name);
    QVariant plain;
    const QStringList after = reference(name, &plain);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVERIFY(prepare(f));
    const Scenario s = scenario(name, f.coord);
    QString error;
    auto inner = HostDb::open(HostTestDb::target(f.path), {}, &error);
    QVERIFY2(inner, qPrintable(error));
    FaultyDb db(std::move(inner));
    BillServices bills(db, [] { return kNow; });
    bills.setOperator(QStringLiteral("001"), QStringLiteral("张三"));
    db.failAt(1, FaultyDb::Mode::UnconfirmedCommit);
    const ServiceAnswer a = bills.call(s.service, s.params);
    QVERIFY(db.failed());
    QVERIFY2(a.ok, qPrintable(a.messages.join(u'\n')));
    QCOMPARE(a.answer, plain);
    QCOMPARE(a.messages,
             (QStringList{madeText(name),
                          QStringLiteral("injected: the standby has not confirmed it")}));
    QCOMPARE(snapshot(f.path), after);
}

void TstServiceFaults::unsatisfiableStandbyIsNotPlainlySaved_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"save", "confirm"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A synchronous standby that is named but never there: the save waits no longer than the
// commit's bound, and the clerk is told the bill is stored under its number and that the
// standby has not confirmed it, through the coordinator's messages beside the answer.
void TstServiceFaults::unsatisfiableStandbyIsNotPlainlySaved()
{
    if (!HostTestDb::onServer())
        QSKIP("needs a PostgreSQL server (WHTHBSD_TEST_PG_URL)");
    QFETCH(QString, name);
    QVariant plain;
    const QStringList after = reference(name, &plain);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVERIFY(prepare(f));
    QString error;
    const QString database = QUrl(HostTestDb::target(f.path)).path().mid(1);
    const auto alter = [&f, &error](const QString &sql) {
        return HostTestDb::exec(f.path, sql, &error);
    };
    if (!alter(QStringLiteral("alter system set synchronous_standby_names = 'nosuch_standby'")))
        QSKIP("the test server's user cannot change its settings");
    const auto restore = qScopeGuard([&] {
        alter(QStringLiteral("alter system reset synchronous_standby_names"));
        alter(QStringLiteral("select pg_reload_conf()"));
    });
    QVERIFY2(alter(QStringLiteral("select pg_reload_conf()")), qPrintable(error));
    // The test server commits without waiting; this database's sessions wait for the standby.
    QVERIFY2(alter(QStringLiteral("alter database \"%1\" set synchronous_commit = on")
                           .arg(database)),
             qPrintable(error));
    QTest::qWait(500); // every process reads the settings again
    HostSettings settings = HostTestDb::settings(f.path);
    settings.serverLimits.commitWaitMs = 800;
    auto *coord = new HostCoordinator(settings);
    const auto release = qScopeGuard([coord] { coord->release(); });
    QVERIFY2(coord->isOpen(), qPrintable(coord->openError()));
    const Scenario s = scenario(name, coord);
    QElapsedTimer took;
    took.start();
    QVariant answer;
    QString messages;
    const bool ok = HostTestDb::callService(coord, s.service, s.params, &answer, &messages);
    const qint64 ms = took.elapsed();
    QVERIFY2(ok, qPrintable(messages));
    QVERIFY2(ms >= 700 && ms < 10000, qPrintable(QString::number(ms)));
    QCOMPARE(answer, plain);
    QCOMPARE(messages, madeText(name) + u'\n' +
                               PgDb::clerkMessage(QString::fromLatin1(PgDb::UnconfirmedState)));
    QCOMPARE(snapshot(f.path), after);
}

QTEST_GUILESS_MAIN(TstServiceFaults)
#include "tst_servicefaults.moc"
