// Services that change data (32 new bill and re-save, 34, 35) failed at every statement in
// turn, as SQLite's own tests fail the n-th I/O: after each failure the tables are exactly as
// before or exactly as after, and one retry stores or books once. On a server the same run
// goes through a proxy that cuts the real connection at the n-th statement.

#include "BillServices.h"
#include "DefaultBillTemplate.h"
#include "FaultyDb.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "PgWireProxy.h"
#include "ReportHex.h"
#include "TemplateStore.h"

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

/// What the tables hold after the scenario ran once without a fault.
QStringList reference(const QString &name)
{
    HostTestDb::Fixture f;
    if (!f.error.isEmpty() || !prepare(f))
        return {QStringLiteral("<fixture failed>")};
    const Scenario s = scenario(name, f.coord);
    QVariant answer;
    QString messages;
    if (!HostTestDb::callService(f.coord, s.service, s.params, &answer, &messages))
        return {QStringLiteral("<reference run failed: %1>").arg(messages)};
    return snapshot(f.path);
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

void TstServiceFaults::cutEveryStatement()
{
    if (!HostTestDb::onServer())
        QSKIP("needs a PostgreSQL server (WHTHBSD_TEST_PG_URL)");
    QFETCH(QString, name);
    QFETCH(bool, loseAnswer);
    const QStringList after = reference(name);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVERIFY(prepare(f));
    const QStringList before = snapshot(f.path);

    const QUrl server(HostTestDb::target(f.path));
    PgWireProxy::Options options;
    options.upstreamPort = server.port(5432);
    PgWireProxy proxy(options);
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    HostSettings settings = HostTestDb::settings(f.path);
    settings.databasePath =
            QString::fromStdString(proxy.proxied(HostTestDb::target(f.path).toStdString()));
    auto *coord = new HostCoordinator(settings);
    const auto release = qScopeGuard([coord] { coord->release(); });
    QVERIFY2(coord->isOpen(), qPrintable(coord->openError()));
    const Scenario s = scenario(name, coord);

    for (int n = 1;; ++n) {
        QVERIFY2(n < 500, "the service never got through");
        proxy.armCut(n, std::string(),
                     loseAnswer ? PgWireProxy::Cut::LoseAnswer : PgWireProxy::Cut::Before);
        QVariant answer;
        QString messages;
        const bool ok = HostTestDb::callService(coord, s.service, s.params, &answer, &messages);
        proxy.disarm();
        const QStringList now = snapshot(f.path);
        if (!proxy.cutDone()) {
            QVERIFY2(ok, qPrintable(messages));
            QCOMPARE(now, after);
            break;
        }
        QVERIFY2(!ok, qPrintable(QStringLiteral("statement %1 was cut, yet the service answered "
                                                "ok")
                                         .arg(n)));
        QVERIFY(!messages.isEmpty());
        if (now == before)
            continue;
        QVERIFY2(loseAnswer, qPrintable(QStringLiteral("cut at %1 left changes").arg(n)));
        QCOMPARE(now, after);
        QVariant again;
        const bool retried = HostTestDb::callService(coord, s.service, s.params, &again, &messages);
        QCOMPARE(snapshot(f.path), after);
        if (name == u"save")
            QVERIFY2(retried, qPrintable(messages));
        break;
    }
}

QTEST_GUILESS_MAIN(TstServiceFaults)
#include "tst_servicefaults.moc"
