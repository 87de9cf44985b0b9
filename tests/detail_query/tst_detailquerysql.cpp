// The detail query's statement, built and run on the reference host over the fixture.

#include "ClientDataSet.h"
#include "DetailQuerySql.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"

#include <QTemporaryDir>
#include <QTest>

class TestDetailQuerySql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The SQL Server select part is compared whole, spacing included; the DB2 form is checked only
    // for not using Isnull.
    void selectPartAsTheSystemWritesIt()
    {
        QCOMPARE(DetailQuerySql::selectPart(QStringLiteral("SQLSERVER")),
                 QStringLiteral(" Select cb.*, case when f_zt='0' then '未确认' else '确认' end "
                                "f_zt , f_zdrq ,zb.f_zdrbm ,zb.f_zdrmc ,f_qrrq ,zb.f_qrrbm "
                                ",zb.f_qrrmc , Isnull(yy.f_yymc,'') f_yymc,spda.f_spmc   From  "
                                "tb000000_thbsdzb zb  Left join tb000000_thbsdcb cb on "
                                "cb.f_djh=zb.f_djh  Left Join tbSpda Spda On "
                                "cb.f_Spbm=Spda.f_Spbm  Left Join tbyyda yy on "
                                "cb.f_yybm=yy.f_yybm "));
        QVERIFY(!DetailQuerySql::selectPart(QStringLiteral("DB2"))
                         .contains(QStringLiteral("Isnull")));
    }

    void monthsAndCondition()
    {
        // A range inside a single month reads one month's tables, so no Union All is expected, and
        // an empty condition adds no "and (" clause.
        const QString one =
                DetailQuerySql::statement(QStringLiteral("SQLSERVER"), QStringLiteral("20240101"),
                                          QStringLiteral("20240115"), QString());
        QVERIFY(!one.contains(QStringLiteral("Union All")));
        QVERIFY(!one.contains(QStringLiteral("and (")));
        // Every statement wraps its month selects in an outer select aliased stemp, so the
        // ordering applies across all months at once.
        QVERIFY(one.startsWith(QStringLiteral("select * from ( Select cb.*")));
        QVERIFY(one.endsWith(QStringLiteral(") stemp order by f_zdrq,f_djh")));
        QVERIFY(one.contains(
                QStringLiteral(" where zb.f_zdrq>='20240101' and zb.f_zdrq<='20240115' ")));

        // This range covers three months, so three month tables are read, joined by two Union All.
        const QString three = DetailQuerySql::statement(
                QStringLiteral("SQLSERVER"), QStringLiteral("20231201"), QStringLiteral("20240210"),
                QStringLiteral("( cb.f_spbm = '1001' )"));
        QCOMPARE(three.count(QStringLiteral(" Union All ")), 2);
        const qsizetype dec = three.indexOf(QStringLiteral("tb202312_thbsdzb"));
        const qsizetype jan = three.indexOf(QStringLiteral("tb202401_thbsdzb"));
        const qsizetype feb = three.indexOf(QStringLiteral("tb202402_thbsdzb"));
        // dec > 0 rules out a match at the very start, and the three indexes must rise, so the
        // months run in ascending order.
        QVERIFY(dec > 0 && dec < jan && jan < feb);
        // The condition is added once per month select, wrapped in another pair of parentheses, so
        // the given "( … )" text appears as "and ((…))" three times.
        QCOMPARE(three.count(QStringLiteral("and (( cb.f_spbm = '1001' ))")), 3);
    }

    // Each row gives a begin and end against the fixed start month and current date passed in
    // rangeErrors; an empty expected error means the range is accepted.
    void rangeErrors_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("error");
        QTest::newRow("before the start month") << "20231130"
                                                << "20240110"
                                                << "报损年月不能小于启用年月!";
        QTest::newRow("after today") << "20240101"
                                     << "20240116"
                                     << "报损结束日期不能大于当前日期!";
        QTest::newRow("reversed") << "20240110"
                                  << "20240105"
                                  << "报损起始日期不能大于结束入账日期!";
        // The begin may fall on the start month itself and the end on the current date; both
        // bounds are inclusive.
        QTest::newRow("fine") << "20231201"
                              << "20240115"
                              << "";
    }
    void rangeErrors()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, error);
        // The third argument is the start month as yyyyMM and the fourth the current date as
        // yyyyMMdd, matching the row texts.
        QCOMPARE(DetailQuerySql::rangeError(begin, end, QStringLiteral("202312"),
                                            QStringLiteral("20240115")),
                 error);
    }

    void runsOnTheHost_data()
    {
        QTest::addColumn<QString>("dialect");
        QTest::newRow("SQLSERVER") << "SQLSERVER";
        QTest::newRow("DB2") << "DB2";
        QTest::newRow("ORACLE") << "ORACLE";
    }
    // Each dialect's statement runs against the same SQLite fixture, so the dialect texts must all
    // be accepted by the host.
    void runsOnTheHost()
    {
        QFETCH(QString, dialect);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("host.sqlite3"));
        QString error;
        QVERIFY2(HostTestDb::create(path, &error), qPrintable(error));
        // The coordinator is built from the fixture settings with the dialect under test.
        HostCoordinator *c = new HostCoordinator(HostTestDb::settings(path, dialect));
        QVariantList args{DetailQuerySql::statement(dialect, QStringLiteral("20231201"),
                                                    QStringLiteral("20240115"), QString()),
                          QVariant()};
        // OpenRecordset writes back into args: slot 1 holds the recordset on success, or error
        // lines shown by QVERIFY2 on failure.
        const bool ok = c->invoke(DispId::OpenRecordset, args).toBool();
        QVERIFY2(ok, qPrintable(args.value(1).toStringList().join('\n')));
        ClientDataSet ds;
        ds.loadFromVariant(args.value(1));
        // Six rows in all across the December and January tables of the range.
        QCOMPARE(ds.recordCount(), 6);
        // The order by f_zdrq,f_djh puts the December bill first and the first January bill at
        // record 1.
        ds.first();
        QCOMPARE(ds.fieldText(QStringLiteral("f_djh")), QStringLiteral("202312280001"));
        QCOMPARE(ds.fieldText(QStringLiteral("f_zt")), QStringLiteral("确认"));
        QCOMPARE(ds.fieldText(QStringLiteral("f_spmc")), QStringLiteral("牙刷"));
        QCOMPARE(ds.fieldText(QStringLiteral("f_yymc")), QStringLiteral("过期"));
        ds.setRecNo(1);
        QCOMPARE(ds.fieldText(QStringLiteral("f_djh")), QStringLiteral("202401050001"));
        QCOMPARE(ds.fieldText(QStringLiteral("f_zt")), QStringLiteral("未确认"));
        QCOMPARE(ds.fieldFloat(QStringLiteral("f_bssl")), 4.0);
        QCOMPARE(ds.fieldText(QStringLiteral("f_ycwbm")), QStringLiteral("RQC"));
        c->release();
    }
};

// The statement and host tests need no widgets, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestDetailQuerySql)
#include "tst_detailquerysql.moc"
