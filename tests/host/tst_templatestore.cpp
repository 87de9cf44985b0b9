// Service 35 stores report templates through the coordinator, for operators with right 9010.

#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "TemplateStore.h"

#include <QtTest>

using HostTestDb::callService;

// Each test opens its own HostTestDb fixture and checks service 35's effect by querying tbreport
// in the database file directly.
class TstTemplateStore : public QObject
{
    Q_OBJECT

private:
    // Counts tbreport rows matching a where clause that is appended to the query text exactly as
    // given.
    static qint64 count(const HostTestDb::Fixture &f, const QString &where)
    {
        return HostTestDb::scalar(f.path,
                                  QStringLiteral("select count(*) from tbreport where ") + where)
                .toLongLong();
    }

private Q_SLOTS:
    // Operator 001 is granted right 9010 first. The name " 宽版 " is stored and answered trimmed,
    // and the hex "7b7d" is stored upper-cased as 7B7D. The report's rows then number 2, so the
    // fixture's single template already holds number 1 and the new one is numbered 2, after it.
    void storesANewTemplateLast()
    {
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        HostTestDb::scalar(f.path, QStringLiteral("insert into tbzyqx values ('001','9010')"));
        QVariant answer;
        QString messages;
        QVERIFY2(callService(f.coord, 35,
                             {QStringLiteral("退货报损单"), QStringLiteral(" 宽版 "),
                              QStringLiteral("7b7d"), QStringLiteral("001")},
                             &answer, &messages),
                 qPrintable(messages));
        QCOMPARE(answer.toString(), QStringLiteral("宽版"));
        QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_reportinfo||'/'||f_xh from "
                                                           "tbreport where f_reportname='宽版'"))
                         .toString(),
                 QStringLiteral("7B7D/2"));
        QCOMPARE(count(f, QStringLiteral("f_bbmc='退货报损单'")), qint64(2));
    }

    // An existing template 'Wide' at number 5 is saved again as 'WIDE'. Afterwards only one row
    // matches case-insensitively, and it keeps number 5 while taking the new spelling and the new
    // definition.
    void replacesATemplateWhoseNameDiffersInCase()
    {
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        HostTestDb::scalar(
                f.path, QStringLiteral("insert into tbreport values ('退货报损单',5,'Wide','00')"));
        HostTestDb::scalar(f.path, QStringLiteral("insert into tbzyqx values ('001','9010')"));
        QVariant answer;
        QString messages;
        QVERIFY2(callService(f.coord, 35,
                             {QStringLiteral("退货报损单"), QStringLiteral("WIDE"),
                              QStringLiteral("7B7D"), QStringLiteral("001")},
                             &answer, &messages),
                 qPrintable(messages));
        QCOMPARE(count(f, QStringLiteral("lower(f_reportname)='wide'")), qint64(1));
        QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_reportname||'/'||f_xh||'/'||"
                                                           "f_reportinfo from tbreport where "
                                                           "lower(f_reportname)='wide'"))
                         .toString(),
                 QStringLiteral("WIDE/5/7B7D"));
    }

    // granted says whether operator 001 receives right 9010 before the call; params are passed to
    // service 35 unchanged, and message is the exact text expected back.
    void refuses_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("message");
        const QString report = QStringLiteral("退货报损单");
        QTest::newRow("no right") << false
                                  << QVariantList{report, QStringLiteral("新格式"),
                                                  QStringLiteral("7B7D"), QStringLiteral("001")}
                                  << "操作员 001 没有保存报表模板的权限(9010)";
        // The right belongs to 001, but the request names 002, so it is refused for 002.
        QTest::newRow("other operator's right")
                << true
                << QVariantList{report, QStringLiteral("新格式"), QStringLiteral("7B7D"),
                                QStringLiteral("002")}
                << "操作员 002 没有保存报表模板的权限(9010)";
        QTest::newRow("blank name") << true
                                    << QVariantList{report, QStringLiteral("  "),
                                                    QStringLiteral("7B7D"), QStringLiteral("001")}
                                    << "报表模板名称不能为空";
        QTest::newRow("not hexadecimal")
                << true
                << QVariantList{report, QStringLiteral("新格式"), QStringLiteral("7B7G"),
                                QStringLiteral("001")}
                << "报表定义应为十六进制文本";
        // An odd count of hex digits gets the same message as a non-hex character.
        QTest::newRow("odd digits") << true
                                    << QVariantList{report, QStringLiteral("新格式"),
                                                    QStringLiteral("7B7"), QStringLiteral("001")}
                                    << "报表定义应为十六进制文本";
        // With only two parameters, the service reports that it needs four.
        QTest::newRow("too few elements") << true << QVariantList{report, QStringLiteral("新格式")}
                                          << "业务服务 35 需要 4 个参数";
    }
    // Every row must fail with exactly its message and leave tbreport as the fixture made it.
    void refuses()
    {
        QFETCH(bool, granted);
        QFETCH(QVariantList, params);
        QFETCH(QString, message);
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        if (granted)
            HostTestDb::scalar(f.path, QStringLiteral("insert into tbzyqx values ('001','9010')"));
        QVariant answer;
        QString messages;
        QVERIFY(!callService(f.coord, 35, params, &answer, &messages));
        QCOMPARE(messages, message);
        QCOMPARE(count(f, QStringLiteral("1=1")), qint64(1)); // nothing stored
    }
};

QTEST_GUILESS_MAIN(TstTemplateStore)
#include "tst_templatestore.moc"
