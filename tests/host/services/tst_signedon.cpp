// The services record the operator signed on at the host, whoever a packet names, and
// refuse an operator without the service's right, changing nothing.

#include "DefaultBillTemplate.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "ReportHex.h"

#include <QtTest>

using HostTestDb::callService;

namespace {

DataPacket loaded(HostCoordinator *c, const QString &billNo)
{
    QVariant answer;
    QString messages;
    if (!callService(c, 33, {QStringLiteral("202401"), billNo}, &answer, &messages))
        return DataPacket();
    auto p = DataPacket::decode(answer.toByteArray());
    return p ? *p : DataPacket();
}

/// A new bill whose packet names operator 002 as its maker.
QVariantList saveNaming002()
{
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010101"), 2);
    for (PacketRecord &r : p.records) {
        r[p.fieldIndex(QStringLiteral("f_zdrbm"))] = QStringLiteral("002");
        r[p.fieldIndex(QStringLiteral("f_zdrmc"))] = QStringLiteral("李四");
    }
    return {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")};
}

/// The confirmation of bill 202401050001 whose packet names operator 002 as confirmer.
QVariantList confirmNaming002(HostCoordinator *c)
{
    DataPacket bill = loaded(c, QStringLiteral("202401050001"));
    for (PacketRecord &r : bill.records) {
        r[bill.fieldIndex(QStringLiteral("f_qrrbm"))] = QStringLiteral("002");
        r[bill.fieldIndex(QStringLiteral("f_qrrmc"))] = QStringLiteral("李四");
    }
    return {QStringLiteral("20240115"), bill.toVariant(), QStringLiteral("102030")};
}

QString changes(const QString &path)
{
    QStringList out;
    for (const char *sql : {"select count(*) from tb202401_thbsdzb",
                            "select count(*) from tb202401_thbsdzb where f_zt='1'",
                            "select count(*) from tbreport", "select sum(f_sl) from tbcwsp"})
        out << HostTestDb::scalar(path, QString::fromLatin1(sql)).toString();
    return out.join(u'|');
}

} // namespace

class TstSignedOn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void packetNamingAnotherOperatorRecordsTheSignedOn();
    void missingRightRefuses_data();
    void missingRightRefuses();
};

void TstSignedOn::packetNamingAnotherOperatorRecordsTheSignedOn()
{
    HostTestDb::Fixture f; // 001 张三 signed on
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QVariant answer;
    QString messages;
    QVERIFY2(callService(f.coord, 32, saveNaming002(), &answer, &messages), qPrintable(messages));
    QVERIFY2(callService(f.coord, 34, confirmNaming002(f.coord), &answer, &messages),
             qPrintable(messages));
    QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_zdrbm||'/'||f_zdrmc from "
                                                       "tb202401_thbsdzb where f_djh="
                                                       "'202401150001'"))
                     .toString(),
             QStringLiteral("001/张三"));
    QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_qrrbm||'/'||f_qrrmc from "
                                                       "tb202401_thbsdzb where f_djh="
                                                       "'202401050001'"))
                     .toString(),
             QStringLiteral("001/张三"));
}

void TstSignedOn::missingRightRefuses_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("message");
    QTest::newRow("save") << 32 << "9020"
                          << "操作员 002 没有退货报损单录入权限(权限码 9020)";
    QTest::newRow("confirm") << 34 << "9021"
                             << "操作员 002 没有退货报损单确认权限(权限码 9021)";
    QTest::newRow("template") << 35 << "9010"
                              << "操作员 002 没有保存报表模板的权限(9010)";
}

void TstSignedOn::missingRightRefuses()
{
    QFETCH(int, service);
    QFETCH(QString, right);
    QFETCH(QString, message);
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    // 002 holds every right of the host but the one taken away.
    QString error;
    QVERIFY2(HostTestDb::exec(f.path,
                              QStringLiteral("insert into tbzyqx values ('002','9010');"
                                             "delete from tbzyqx where f_zybm='002' and "
                                             "f_qxbm='%1';")
                                      .arg(right),
                              &error),
             qPrintable(error));
    HostSettings s = HostTestDb::settings(f.path);
    s.operatorCode = QStringLiteral("002");
    auto *host = new HostCoordinator(s);
    const auto release = qScopeGuard([host] { host->release(); });
    const QVariantList params =
            service == 32 ? saveNaming002()
            : service == 34
                    ? confirmNaming002(host)
                    : QVariantList{QStringLiteral("退货报损单"), QStringLiteral("新格式"),
                                   encodeHexReport(DefaultBillTemplate()), QStringLiteral("002")};
    const QString before = changes(f.path);
    QVariant answer;
    QString messages;
    QVERIFY(!callService(host, service, params, &answer, &messages));
    QCOMPARE(messages, message);
    QCOMPARE(changes(f.path), before);
    // Granted again, the same call goes through.
    QVERIFY(HostTestDb::exec(
            f.path, QStringLiteral("insert into tbzyqx values ('002','%1')").arg(right), &error));
    QVERIFY2(callService(host, service, params, &answer, &messages), qPrintable(messages));
    QVERIFY(changes(f.path) != before);
}

QTEST_GUILESS_MAIN(TstSignedOn)
#include "tst_signedon.moc"
