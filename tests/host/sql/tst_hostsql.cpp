// The statements the module sends, in every dialect's text, run through the coordinator
// against the fixture database; and the query plans of the lookups.

#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostTestDb.h"
#include "SqlDialect.h"
#include "SqliteDb.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The goods lookups' derived tables and extra conditions, as the module builds them.
const QString D1 = QStringLiteral(
        "(select * from tbsptm  where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 and "
        "f_dwbl=1 and f_spbm not in(select f_spbm from tbsptm  where f_zjdw=1 )) ");
// D1 keeps f_zjdw=1 rows, plus f_zjdw=0, f_dwbl=1 rows only for goods without an f_zjdw=1 row. D2
// drops that exclusion, so goods with both kinds of row appear twice. The barcode rows below use
// distinct to fold such repeats.
const QString D2 = QStringLiteral(
        "(select * from tbsptm  where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 and "
        "f_dwbl=1 ) ");

// xCode, xArticle and xName restrict da to goods with a tbcwsp row at location 'RQC' with f_Id
// empty. t is spliced unescaped as a prefix of the like pattern, so an empty t gives like '%' and
// keeps every goods item at RQC.
QString xCode(const QString &t)
{
    return QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where "
                          "f_cwbm='RQC' and f_Id=''  and f_spbm like '") +
           t + QStringLiteral("%')");
}
QString xArticle(const QString &t)
{
    return QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where "
                          "f_cwbm='RQC' and f_Id=''  and f_sphh like '") +
           t + QStringLiteral("%')");
}
QString xName(const QString &t)
{
    return QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where "
                          "f_cwbm='RQC' and f_Id=''  and f_spmc like '") +
           t + QStringLiteral("%')");
}
// The barcode form filters tm rather than da and applies no prefix: any goods at RQC qualifies.
const QString xBarcode = QStringLiteral(
        " and tm.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
        "f_Id='' )");

// Top 1 inside the derived table with order by f_Dwbl desc picks the barcode row with the largest
// pack among D1's rows. The outer top 1 returns one goods row. f_sptm is selected twice; the
// packet names the second f_sptm_1, which a row below reads. x is appended after the where clause.
QString detailSqlServer(const QString &code, const QString &x)
{
    return QStringLiteral(
                   "Select top 1 "
                   "da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull(cs.f_csmc,'') "
                   "f_csmc,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da."
                   "f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da."
                   "f_spfl,da.f_jb,da.f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                   "f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,isnull(tm.f_ggxh,'') "
                   "f_zmgg,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
                   "f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda da "
                   "left join tbcsda cs on da.f_sccsbm=cs.f_csbm left join (Select Top 1 "
                   "a.*,zm.f_zmmc,zm.f_ggxh f_zmgg from ") +
           D1 +
           QStringLiteral(" a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                          "a.f_spbm=zm.f_spbm where a.f_spbm ='") +
           code +
           QStringLiteral(
                   "'  order by f_Dwbl desc ) tm on da.f_spbm=tm.f_spbm  where da.f_spbm ='") +
           code + QStringLiteral("' ") + x;
}

// Same lookup with fetch first 1 rows only in place of top. The outer select has no row limit, and
// the tm columns come right after f_csmc, so the column order differs from the SQL Server text.
QString detailDb2(const QString &code, const QString &x)
{
    return QStringLiteral(
                   "Select "
                   "da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull(cs.f_csmc,'') "
                   "f_csmc,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                   "f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,isnull(tm.f_ggxh,'') "
                   "f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da."
                   "f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da."
                   "f_spfl,da.f_jb,da.f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) "
                   "f_xh,isnull(tm.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) "
                   "f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda da left join tbcsda cs on "
                   "da.f_sccsbm=cs.f_csbm left join (Select a.*,zm.f_zmmc,zm.f_ggxh f_zmgg from ") +
           D1 +
           QStringLiteral(" a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                          "a.f_spbm=zm.f_spbm where a.f_spbm ='") +
           code +
           QStringLiteral("'  order by f_Dwbl desc fetch first 1 rows only) tm on "
                          "da.f_spbm=tm.f_spbm where da.f_spbm ='") +
           code + QStringLiteral("' ") + x;
}

// %1 puts top 1 in the SQL Server form only. %2 only changes the blanks inside the join condition,
// and the DB2 form ends in fetch first 1 row only. Because tm.f_sptm<>'' sits in the join, goods
// without a barcode still give a row, with isnull defaults such as f_dwbl 1.
QString acceptance(const QString &code, bool db2)
{
    return QStringLiteral(
                   "Select %1da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_ggxh,da."
                   "f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da."
                   "f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da."
                   "f_jb,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
                   "f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda da "
                   "left join (select * from tbsptm  where f_zjdw=1 union select * from tbsptm  "
                   "where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select f_spbm from tbsptm  where "
                   "f_zjdw=1 )) tm on (da.f_spbm=tm.f_spbm %2 and tm.f_sptm<>'')  where da.f_spbm "
                   "='")
                   .arg(db2 ? QString() : QStringLiteral("top 1 "),
                        db2 ? QStringLiteral(" ") : QStringLiteral("  ")) +
           code + (db2 ? QStringLiteral("' fetch first 1 row only") : QStringLiteral("'"));
}

// Built from pieces that the two dialects arrange differently. DB2 puts the sub-code columns
// before the body columns; SQL Server puts them after. The inner query takes tbsptm rows with a
// non-empty barcode ordered by f_Dwbl ascending, so the first row is the smallest pack.
QString singleDetail(const QString &code, bool db2)
{
    const QString head = QStringLiteral(
            "da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull(cs.f_csmc,'') f_csmc,");
    const QString sub = QStringLiteral(
            "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') f_zmbm,isnull(tm.f_zmmc,'') "
            "f_zmmc,isnull(tm.f_ggxh,'') f_zmgg,");
    const QString body = QStringLiteral(
            "da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da."
            "f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,"
            "da.f_mj,");
    const QString tail = QStringLiteral(
            "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
            "f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda da left "
            "join tbcsda cs on da.f_sccsbm=cs.f_csbm left join (Select ");
    const QString inner =
            QStringLiteral("a.*,zm.f_zmmc,zm.f_ggxh f_zmgg from tbsptm a left join tbzmda "
                           "zm  on a.f_zmbm=zm.f_zmbm and a.f_spbm=zm.f_spbm where "
                           "a.f_spbm ='") +
            code + QStringLiteral("' and a.f_sptm<>''  order by f_Dwbl");
    if (db2)
        return QStringLiteral("Select ") + head + sub + body + tail + inner +
               QStringLiteral(" fetch first 1 rows only) tm on da.f_spbm=tm.f_spbm where "
                              "da.f_spbm ='") +
               code + QStringLiteral("' ");
    // The SQL Server form limits the inner query with Top 1 at its head, where DB2 adds fetch
    // first at its end.
    return QStringLiteral("Select top 1 ") + head + body + sub + tail + QStringLiteral("Top 1 ") +
           inner + QStringLiteral(") tm on da.f_spbm=tm.f_spbm  where da.f_spbm ='") + code +
           QStringLiteral("'");
}

// Two branches joined by union all. f_bmlx=1 rows are control rows of the department itself;
// f_bmlx=0 rows belong to department classes that tbdjbmfldz maps the department to. Ordering by
// f_bmlx descending puts the department's own row first. For 0101 and 010101 the first value is 1;
// for 010103 only a class row exists, giving 0.
QString controlQuery(const QString &dept, const QString &goods)
{
    const QString cols = QStringLiteral(
            "kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,f_yxsfdp,"
            "f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
            "kz.f_jyztbm=jyzt.f_jyztbm and ");
    return QStringLiteral("select ") + cols + QStringLiteral("kz.f_bmlx=1 and kz.f_bmbm='") + dept +
           QStringLiteral("' and kz.f_spbm='") + goods + QStringLiteral("'") +
           QStringLiteral(" union all") + QStringLiteral(" select ") + cols +
           QStringLiteral("kz.f_bmlx=0 and kz.f_bmbm in ") +
           QStringLiteral("(select f_bmflbm from tbdjbmfldz where f_dzbm='") + dept +
           QStringLiteral("') and kz.f_spbm='") + goods + QStringLiteral("' order by f_bmlx Desc");
}

// The detail query of the bill lines, expanded over two months as the module does.
QString detailQuery(const QString &b, const QString &e, const QString &condition)
{
    // Header and line tables are written with the placeholder month tb000000, replaced per month
    // below.
    const QString s = QStringLiteral(
            " Select cb.*, case when f_zt='0' then '未确认' else '确认' end f_zt , f_zdrq "
            ",zb.f_zdrbm ,zb.f_zdrmc ,f_qrrq ,zb.f_qrrbm ,zb.f_qrrmc , Isnull(yy.f_yymc,'') "
            "f_yymc,spda.f_spmc   From  tb000000_thbsdzb zb  Left join tb000000_thbsdcb cb on "
            "cb.f_djh=zb.f_djh  Left Join tbSpda Spda On cb.f_Spbm=Spda.f_Spbm  Left Join tbyyda "
            "yy on cb.f_yybm=yy.f_yybm ");
    // Dates are compared as text, both ends inclusive. For example, 20240105 to 20240105 keeps
    // only bills made that day.
    const QString w = QStringLiteral(" where zb.f_zdrq>='") + b +
                      QStringLiteral("' and zb.f_zdrq<='") + e + QStringLiteral("' ");
    // Wrapping the condition in brackets keeps an "or" inside it from escaping the date range. An
    // empty condition adds nothing.
    const QString c = condition.isEmpty() ? QString() : QStringLiteral("and (") + condition + u')';
    QString q1 = s + w + c;
    QStringList parts;
    // replace works in place, so each month starts from a copy of q1. It swaps every tb000000,
    // both the header and the line table, for that month's tables.
    for (const QString &m : {QStringLiteral("202312"), QStringLiteral("202401")})
        parts.append(QString(q1).replace(QStringLiteral("tb000000"), QStringLiteral("tb") + m));
    // union all keeps every line of both months, and the outer order by f_zdrq,f_djh sorts across
    // them.
    return QStringLiteral("select * from (") + parts.join(QStringLiteral(" Union All ")) +
           QStringLiteral(") stemp order by f_zdrq,f_djh");
}

} // namespace

class TstHostSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void statements_data();
    void statements();
    void lookupPlans_data();
    void lookupPlans();
    void lineTableConditions_data();
    void lineTableConditions();
    void lineTablePlans_data();
    void lineTablePlans();
    void codePrefixEstimate();

private:
    // m_dir, m_path and m_coord are set up once in initTestCase and shared by every test function
    // and row. Rows therefore see the same database, and the temporary directory is removed with
    // the object.
    QTemporaryDir m_dir;
    QString m_path;
    HostCoordinator *m_coord = nullptr;
};

// One database for the whole run, created with HostTestDb::create's fixture data that all expected
// values below depend on.
void TstHostSql::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("host.db"));
    QString error;
    QVERIFY2(HostTestDb::create(m_path, &error), qPrintable(error));
    m_coord = HostTestDb::open(m_path);
    QVERIFY2(m_coord->isOpen(), qPrintable(m_coord->openError()));
}

// m_coord stays null if initTestCase failed before opening, so it is released only when set.
void TstHostSql::cleanupTestCase()
{
    if (m_coord)
        m_coord->release();
}

void TstHostSql::statements_data()
{
    QTest::addColumn<QString>("sql");
    // column names the packet field whose values are compared. It must exist in the result, or the
    // row fails.
    QTest::addColumn<QString>("column");
    // The column's values in result order, joined by ","; "#n": n rows, whatever values.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ordered"); ///< false: the statement fixes no order

    // The goods-by-name forms end inside the like pattern, so each row appends the typed name and
    // "%'" to close it.
    const QString goodsMode1 = QStringLiteral(
            "Select distinct top 1000 f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,"
            "' ' f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' f_sptm  from tbspda da left join tbcsda cs on "
            "da.f_sccsbm=cs.f_csbm where f_spmc Like '%");
    // The DB2 forms drop top 1000, and each row adds fetch first 1000 row only at its end.
    const QString goodsMode1Db2 = QStringLiteral(
            "Select distinct f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' "
            "f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
            "da.f_sccsbm=cs.f_csbm where f_spmc Like '%");
    const QString mode2Head = QStringLiteral(
            "Select distinct top 1000 f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,"
            "f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda "
            "cs on da.f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh ");
    const QString mode2HeadDb2 = QStringLiteral(
            "Select distinct f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,"
            "' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda  da left join tbcsda cs on "
            "da.f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh ");
    const QString mode3 = QStringLiteral(
            "Select distinct top 1000 tm.f_spbm,tm.f_sptm,tm.f_zmbm,isnull(zm.f_zmmc,'') "
            "f_zmmc,isnull(zm.f_ggxh,'') f_zmgg,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da."
            "f_xsdj  from ");
    const QString mode3Tail = QStringLiteral(
            " tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and tm.f_zmbm=zm.f_zmbm,tbspda da "
            "where tm.f_spbm=da.f_spbm ");
    const QString mode3Db2 =
            QStringLiteral("Select distinct tm.f_spbm,tm.f_sptm,tm.f_zmbm,zm.f_zmmc,zm.f_ggxh "
                           "f_zmgg,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from ");
    const QString levelRows = QStringLiteral(
            "Select distinct f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,da.f_mj,f_xsdj "
            "from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where da.f_jb=");

    // Login information and stock (3.2, 3.3).
    QTest::newRow("system parameters")
            << "Select f_csmc,f_Csz from tbSysMsg Where f_Csmc='dqny' or f_Csmc='lxckkc' "
            << "f_Csz"
            << "202401,0" << false;
    // The sum runs over the month's stock rows. isnull turns the null sum of no rows into 0, as
    // the goods-without-rows case checks.
    QTest::newRow("stock over all stores")
            << "Select isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-f_xssl-f_ycsl-f_bcsl-"
               "f_shsl-f_phsl),0) f_sl from tb202401_ckslyhj where f_ckbm like '%' and "
               "f_spbm='010101'"
            << "f_sl"
            << "13" << true;
    QTest::newRow("stock of one store prefix")
            << "Select isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-f_xssl-f_ycsl-f_bcsl-"
               "f_shsl-f_phsl),0) f_sl from tb202401_ckslyhj where f_ckbm like '01%' and "
               "f_spbm='010101'"
            << "f_sl"
            << "12" << true;
    QTest::newRow("stock of goods without rows")
            << "Select isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-f_xssl-f_ycsl-f_bcsl-"
               "f_shsl-f_phsl),0) f_sl from tb202401_ckslyhj where f_ckbm like '%' and "
               "f_spbm='0201'"
            << "f_sl"
            << "0" << true;

    // Goods lookups (3.3) with the entry grid's extra conditions (4.3).
    QTest::newRow("name, SQL Server") << goodsMode1 + "可%' " + xName("") + " order by f_spmc"
                                      << "f_spbm"
                                      << "010101" << true;
    // An empty name gives like '%%', listing every goods item at RQC.
    QTest::newRow("empty name lists goods at RQC")
            << goodsMode1 + "%' " + xName("") + " order by f_spmc"
            << "f_spbm"
            << "010101,010102" << true;
    QTest::newRow("name, DB2") << goodsMode1Db2 + "碧%' " + xName("") +
                                          " order by f_spmc fetch first 1000 row only"
                               << "f_spbm"
                               << "010102" << true;
    // xName applies its prefix to f_spmc, not to the code. No name starts with 0101, so nothing
    // comes back.
    QTest::newRow("name with code filter of a line row")
            << goodsMode1 + "%' " + xName("0101") + " order by f_spmc"
            << "f_spbm"
            << "" << true;
    QTest::newRow("article number exact")
            << mode2Head + "= 'KL-01' " + xArticle("") + " order by f_sphh"
            << "f_spbm"
            << "010101" << true;
    // Lower-case 'kl%' finds upper-case KL-01 and KL-02: like is expected to ignore case on every
    // engine.
    QTest::newRow("article number prefix ignores case")
            << mode2Head + "Like 'kl%' " + xArticle("") + " order by f_sphh"
            << "f_sphh"
            << "KL-01,KL-02" << true;
    QTest::newRow("article number, DB2") << mode2HeadDb2 + "= 'KL-02' " + xArticle("") +
                                                    " order by f_sphh fetch first 1000 row only"
                                         << "f_spbm"
                                         << "010102" << true;
    QTest::newRow("article number goods outside RQC")
            << mode2Head + "= 'aj-9' " + xArticle("") + " order by f_sphh"
            << "f_spbm"
            << "" << true;
    // D2 can list a goods item twice, but distinct leaves each barcode once.
    QTest::newRow("barcode, SQL Server") << mode3 + D2 + mode3Tail + " and tm.f_sptm Like '690%' " +
                                                    xBarcode + " order by tm.f_sptm"
                                         << "f_sptm"
                                         << "6901,6903" << true;
    QTest::newRow("barcode sub-code name")
            << mode3 + D2 + mode3Tail + " and tm.f_sptm Like '6901%' " + xBarcode +
                       " order by tm.f_sptm"
            << "f_zmmc"
            << "红色" << true;
    QTest::newRow("barcode with pack filter")
            << mode3 + D2 + mode3Tail + " and tm.f_dwbl=1 and tm.f_sptm Like '69%' " + xBarcode +
                       " order by tm.f_sptm"
            << "f_sptm"
            << "6901,6903" << true;
    QTest::newRow("barcode, DB2") << mode3Db2 + D1 + mode3Tail + " and tm.f_sptm Like '69%' " +
                                             xBarcode +
                                             " order by tm.f_sptm fetch first 1000 row only"
                                  << "f_sptm"
                                  << "6901,6903" << true;
    QTest::newRow("smallest level under a prefix")
            << "Select min(f_jb) as m_jb from tbspda da where f_spbm Like '01%' " + xCode("01")
            << "m_jb"
            << "3" << true;
    QTest::newRow("smallest level without condition")
            << QStringLiteral("Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0%' ")
            << "m_jb"
            << "1" << true;
    // min over no rows is null. statements reports an invalid value as <null>.
    QTest::newRow("no match gives a null level")
            << "Select min(f_jb) as m_jb from tbspda da where f_spbm Like '9%' " + xCode("9")
            << "m_jb"
            << "<null>" << true;
    QTest::newRow("rows of a level")
            << levelRows + "3 and f_spbm Like '01%' " + xCode("01") + " order by f_spbm"
            << "f_spbm"
            << "010101,010102" << true;
    QTest::newRow("detail, SQL Server, largest pack of D1")
            << detailSqlServer("010101", xCode("010101")) << "f_sptm"
            << "6901" << true;
    QTest::newRow("detail, SQL Server, sub-code")
            << detailSqlServer("010101", xCode("010101")) << "f_zmmc"
            << "红色" << true;
    // The second f_sptm column comes back under the name f_sptm_1.
    QTest::newRow("detail, SQL Server, repeated name")
            << detailSqlServer("010101", xCode("010101")) << "f_sptm_1"
            << "6901" << true;
    QTest::newRow("detail, DB2") << detailDb2("010102", xCode("010102")) << "f_sptm"
                                 << "6903" << true;
    // 010103 has no RQC row, so xCode removes it and the lookup returns nothing.
    QTest::newRow("detail of goods outside RQC")
            << detailSqlServer("010103", xCode("010103")) << "f_spbm"
            << "" << true;
    QTest::newRow("acceptance, SQL Server") << acceptance("010101", false) << "f_jldw_"
                                            << "瓶" << true;
    QTest::newRow("acceptance, DB2") << acceptance("010102", true) << "f_sptm"
                                     << "6903" << true;
    // No barcode joins, so isnull supplies f_dwbl 1.
    QTest::newRow("acceptance without barcode") << acceptance("010103", false) << "f_dwbl"
                                                << "1" << true;
    // Goods with several barcodes appear once per barcode, hence 010101 twice.
    QTest::newRow("drill-down rows, barcode mode")
            << "Select distinct da.f_spbm,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_spcd,da.f_mj,da."
               "f_xsdj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
               "f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnull(zm.f_ggxh,'') f_zmgg from tbspda da  "
               "left join tbsptm tm on da.f_spbm=tm.f_spbm  left join tbzmda zm on "
               "tm.f_spbm=zm.f_spbm and tm.f_zmbm=zm.f_zmbm   where da.f_jb=3 and da.f_spbm Like "
               "'0101%' order by da.f_spbm"
            << "f_spbm"
            << "010101,010101,010102,010103" << true;
    QTest::newRow("drill-down rows, other modes")
            << "Select distinct f_spbm,f_spmc,isnull(cs.f_csmc,'') "
               "f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,f_spcd,da.f_mj,f_xsdj from tbspda da left join "
               "tbcsda cs on da.f_sccsbm=cs.f_csbm where da.f_jb=2 and f_spbm Like '0%' order by "
               "f_spbm"
            << "f_spbm"
            << "0101,0201" << true;
    QTest::newRow("drill-down detail by barcode")
            << "Select "
               "da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_ggxh,da.f_sl,da.f_xxsl,"
               "da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,"
               "da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,tm.f_sptm,tm.f_"
               "zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnull(zm.f_ggxh,'') f_zmgg,tm.f_xh,tm.f_jldw "
               "f_jldw_,tm.f_dwbl,da.f_xsdj f_xsdj_ from tbspda da ,tbsptm tm left join tbzmda zm "
               "on tm.f_spbm=zm.f_spbm and zm.f_zmbm=tm.f_zmbm where da.f_spbm=tm.f_spbm  and "
               "tm.f_sptm ='6902'"
            << "f_jldw_"
            << "箱" << true;
    QTest::newRow("drill-down detail, smallest pack, SQL Server")
            << singleDetail("010101", false) << "f_sptm"
            << "6901" << true;
    QTest::newRow("drill-down detail, smallest pack, DB2")
            << singleDetail("010101", true) << "f_dwbl"
            << "1" << true;

    // Business state (3.4).
    QTest::newRow("department code length")
            << "select top 1 len(f_bmbm) f_len from tbbmda where f_jb=1"
            << "f_len"
            << "2" << true;
    QTest::newRow("department code length, DB2")
            << "select len(f_bmbm) f_len from tbbmda where f_jb=1 fetch first 1 row only"
            << "f_len"
            << "2" << true;
    // len ignores trailing blanks only: 'ab  ' gives 2.
    QTest::newRow("len drops trailing blanks") << "select len('ab  ') n, len(' a') m"
                                               << "n"
                                               << "2" << true;
    QTest::newRow("control of a chain store")
            << " select kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,f_yxsfdp,"
               "f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
               "kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=1 and kz.f_bmbm='0101' and "
               "kz.f_spbm='010102'"
            << "f_yxxsth"
            << "0" << true;
    QTest::newRow("control ignoring the department")
            << " select kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,f_yxsfdp,"
               "f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
               "kz.f_jyztbm=jyzt.f_jyztbm and kz.f_spbm='010101'"
            << "f_jyztbm"
            << "0001" << true;
    QTest::newRow("own department row first") << controlQuery("0101", "010101") << "f_bmlx"
                                              << "1" << true;
    QTest::newRow("department class row") << controlQuery("0101", "010103") << "f_bmlx"
                                          << "0" << true;
    QTest::newRow("no control row") << controlQuery("0101", "0201") << "f_bmlx"
                                    << "" << true;
    // "#1" checks only that one row came back, since any control row will do.
    QTest::newRow("control table not empty")
            << "select top 1 f_spbm from tblsdkz kz,tbspjyztda jyzt where "
               "kz.f_jyztbm=jyzt.f_jyztbm "
            << "f_spbm"
            << "#1" << false;

    // Reasons and bundles (3.5).
    QTest::newRow("reasons by code") << "Select f_yybm,f_zjf,f_yymc from tbYyda where "
                                        "f_yybm<'9000' and f_yybm Like '%'"
                                     << "f_yybm"
                                     << "01,02" << false;
    QTest::newRow("reasons by mnemonic in lower case")
            << "Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and  f_zjf Like 'p%'"
            << "f_yymc"
            << "破损" << false;
    // f_yybm<'9000' compares text, so codes from 9000 up are never listed.
    QTest::newRow("reason 9000 and above never offered")
            << "Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and f_yybm Like '9%'"
            << "f_yybm"
            << "" << false;
    QTest::newRow("bundle goods") << "Select f_spbm from tbkbsp Where f_spbm='0201'"
                                  << "f_spbm"
                                  << "0201" << false;
    QTest::newRow("not a bundle") << "Select f_spbm from tbkbsp Where f_spbm='010101'"
                                  << "f_spbm"
                                  << "" << false;

    // Stock check (4.3).
    QTest::newRow("stock at RQC") << "select * from tbcwsp where f_cwbm='RQC' and f_ID='' and "
                                     "f_spbm='010101' "
                                  << "f_sl"
                                  << "10" << true;
    QTest::newRow("no stock row") << "select * from tbcwsp where f_cwbm='RQC' and f_ID='' and "
                                     "f_spbm='010103' "
                                  << "f_sl"
                                  << "" << true;

    // Detail query (6.1) over 202312 and 202401.
    QTest::newRow("detail query, all lines")
            << detailQuery("20231201", "20240131", QString()) << "f_djh"
            << "202312280001,202401050001,202401050001,202401050002,202401100001,202401100001"
            << true;
    QTest::newRow("detail query, status text")
            << detailQuery("20240105", "20240105", QString()) << "f_zt"
            << "未确认,未确认,确认" << true;
    QTest::newRow("detail query, reason and goods names")
            << detailQuery("20240110", "20240110", QString()) << "f_yymc"
            << "破损,系统调整" << false;
    QTest::newRow("detail query, condition on header and lines")
            << detailQuery("20231201", "20240131",
                           QStringLiteral("zb.f_zt='1' and cb.f_spbm like '0201%'"))
            << "f_spmc"
            << "牙刷" << true;
    // The condition names f_zdrmc without an alias. Two lines must still match, checked through
    // their f_dnxh values.
    QTest::newRow("detail query, unaliased header field")
            << detailQuery("20231201", "20240131", QStringLiteral("f_zdrmc='李四'")) << "f_dnxh"
            << "0,1" << false;
    // Conditions may name line fields with the cb alias, as the detail query gives them.
    QTest::newRow("detail query, source location")
            << detailQuery("20240110", "20240110", QStringLiteral("cb.f_ycwbm='RQC'")) << "f_ycwbm"
            << "RQC,RQC" << true;

    // Oracle forms.
    QTest::newRow("Oracle nvl and fetch first")
            << "Select nvl(f_yymc,'') f_yymc from tbYyda order by f_yybm fetch first 2 rows only"
            << "f_yymc"
            << "破损,过期" << true;
}

void TstHostSql::statements()
{
    QFETCH(QString, sql);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    QFETCH(bool, ordered);

    // invoke fills the second element. On failure it holds a list of messages; on success it holds
    // the encoded data packet.
    QVariantList args{sql, QVariant()};
    const QVariant ok = m_coord->invoke(DispId::OpenDataPacket, args);
    QStringList messages;
    for (const QVariant &m : args.at(1).toList())
        messages.append(m.toString());
    QVERIFY2(ok.toBool(), qPrintable(messages.join(u'\n')));
    // decode gives an empty result when the bytes are not a packet, which QVERIFY catches.
    const auto packet = DataPacket::decode(args.at(1).toByteArray());
    QVERIFY(packet);
    const int col = packet->fieldIndex(column);
    QVERIFY2(col >= 0, qPrintable(QStringLiteral("no field ") + column));
    // "#n" compares only the number of rows.
    if (expected.startsWith(u'#')) {
        QCOMPARE(packet->records.size(), expected.mid(1).toInt());
        return;
    }
    QStringList values;
    for (const PacketRecord &r : packet->records) {
        const QVariant &v = r.at(col);
        // A null field arrives as an invalid QVariant and is written <null>, so nulls differ from
        // empty text.
        values.append(!v.isValid() ? QStringLiteral("<null>") : v.toString());
    }
    // Splitting an empty string would give one empty value, so an empty expected is taken as no
    // rows.
    QStringList want = expected.isEmpty() ? QStringList() : expected.split(u',');
    // Where the statement fixes no order, both lists are sorted so only their contents are
    // compared.
    if (!ordered) {
        values.sort();
        want.sort();
    }
    QCOMPARE(values, want);
}

void TstHostSql::lookupPlans_data()
{
    // Each lookup must reach its table through an index: a SCAN of it would read every row.
    QTest::addColumn<QString>("sql");
    // Matched against the plan's wording, so an aliased table is named by its alias, as the plans
    // print it.
    QTest::addColumn<QString>("table"); ///< the table (or alias) that must not be scanned
    QTest::addColumn<QString>("need");  ///< a step the plan must hold, when not empty

    QTest::newRow("code prefix level")
            << "Select min(f_jb) as m_jb from tbspda da where f_spbm Like '01%' " + xCode("01")
            << "da"
            << "";
    QTest::newRow("code prefix rows")
            << "Select distinct f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,da.f_mj,f_xsdj "
               "from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where da.f_jb=3 and "
               "f_spbm Like '01%' " +
                       xCode("01") + " order by f_spbm"
            << "da"
            << "";
    QTest::newRow("article number exact")
            << "Select distinct top 1000 f_spbm,f_sphh from tbspda da where da.f_mj=1 and f_sphh "
               "= 'KL-01' " +
                       xArticle("") + " order by f_sphh"
            << "da"
            << "";
    QTest::newRow("article number prefix")
            << "Select distinct top 1000 f_spbm,f_sphh from tbspda da where da.f_mj=1 and f_sphh "
               "Like 'KL%' " +
                       xArticle("") + " order by f_sphh"
            << "da"
            << "";
    QTest::newRow("name at RQC by prefix")
            << "select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and "
               "f_spmc like '可%'"
            << "tbcwsp"
            << "";
    QTest::newRow("barcode prefix in the table")
            << QStringLiteral("select f_spbm from tbsptm where f_sptm like '690%'") << "tbsptm"
            << "";
    QTest::newRow("barcode lookup reaches goods by code")
            << "Select distinct top 1000 tm.f_spbm,tm.f_sptm,da.f_spmc from " + D2 +
                       " tm,tbspda da where tm.f_spbm=da.f_spbm  and tm.f_sptm Like '690%' " +
                       xBarcode + " order by tm.f_sptm"
            << "da"
            << "";
    QTest::newRow("barcode lookup reaches barcodes by barcode")
            << "Select distinct top 1000 tm.f_spbm,tm.f_sptm,da.f_spmc from " + D2 +
                       " tm,tbspda da where tm.f_spbm=da.f_spbm  and tm.f_sptm Like '690%' " +
                       xBarcode + " order by tm.f_sptm"
            << "tbsptm"
            << "";
    // Besides not scanning tbsptm, the plan must use ix_sptm_spbm on both f_spbm and f_zjdw.
    QTest::newRow("goods detail reaches barcodes by code")
            << detailSqlServer("010101", xCode("010101")) << "tbsptm"
            << "SEARCH tbsptm USING INDEX ix_sptm_spbm (f_spbm=? AND f_zjdw=?)";
    QTest::newRow("stock at a location")
            << "select * from tbcwsp where f_cwbm='RQC' and f_ID='' and f_spbm='010101' "
            << "tbcwsp"
            << "";
    QTest::newRow("monthly stock")
            << "Select isnull(sum(f_qcsl),0) f_sl from tb202401_ckslyhj where f_ckbm like '%' "
               "and f_spbm='010101'"
            << "tb202401_ckslyhj"
            << "";
    QTest::newRow("reason by mnemonic")
            << "Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and  f_zjf Like 'P%'"
            << "tbYyda"
            << "";
    QTest::newRow("business control") << controlQuery("0101", "010101") << "kz"
                                      << "";
    QTest::newRow("bundle") << "Select f_spbm from tbkbsp Where f_spbm='0201'"
                            << "tbkbsp"
                            << "";
    QTest::newRow("detail query by making date")
            << detailQuery("20240105", "20240110", QString()) << "zb"
            << "";
}

void TstHostSql::lookupPlans()
{
    QFETCH(QString, sql);
    QFETCH(QString, table);
    QFETCH(QString, need);
    // On a server the plan comes from the server itself. Otherwise the statement is translated and
    // planned by SQLite on the same file.
    if (HostTestDb::onServer()) {
        // With sequential scans priced out, a table the plan still scans has no index the
        // lookup could use.
        QString translated, plan, error;
        QVERIFY2(HostTestDb::serverPlan(m_path, sql, QStringLiteral("set enable_seqscan=off"),
                                        &translated, &plan, &error),
                 qPrintable(error));
        qInfo().noquote() << QTest::currentDataTag() << ":" << translated << "\n" << plan;
        // An optional word before the name matches both "Seq Scan on tbspda da" and a bare name.
        // \b keeps tbsptm from matching a longer name. The name is lower-cased as it appears in
        // the server's plan.
        const QRegularExpression scan(
                QStringLiteral("Seq Scan on (\\w+ )?%1\\b").arg(table.toLower()));
        QVERIFY2(!scan.match(plan).hasMatch(), qPrintable(plan));
        return;
    }
    QString translated, error;
    SqliteDb db;
    QVERIFY2(db.open(m_path, false, &error), qPrintable(error));
    // Translated as the coordinator translates.
    const auto notNull = [&db](const QString &t, const QString &c) {
        return db.columnNotNull(t, c);
    };
    QVERIFY2(SqlDialect::translate(sql, &translated, &error, notNull), qPrintable(error));
    // Statistics of a handful of rows (which the host gathers when it closes) rightly favour
    // scans: without them the plans show what the indexes allow.
    QVERIFY2(db.exec(QStringLiteral("drop table if exists sqlite_stat1; analyze sqlite_schema"),
                     &error),
             qPrintable(error));
    QList<QVariantList> rows;
    QVERIFY2(db.query(QStringLiteral("explain query plan ") + translated, {}, &rows, &error),
             qPrintable(error));
    QStringList plan;
    // The last column of each explain query plan row is the readable step.
    for (const QVariantList &r : rows)
        plan.append(r.last().toString());
    qInfo().noquote() << QTest::currentDataTag() << ":" << plan.join(QStringLiteral(" / "));
    for (const QString &step : plan) {
        // "SCAN da" is matched either as a whole step or followed by a blank, so a table whose
        // name merely starts with the same letters is not taken for it.
        QVERIFY2(!step.startsWith(QStringLiteral("SCAN ") + table + u' ') &&
                         step != QStringLiteral("SCAN ") + table,
                 qPrintable(plan.join(u'\n')));
    }
    // need must equal one step exactly, index name and columns included.
    if (!need.isEmpty())
        QVERIFY2(plan.contains(need), qPrintable(plan.join(u'\n')));
}

// Conditions on a month's bill lines, as the detail query puts them, find the same lines
// whatever the case of the letters typed, on every engine.
void TstHostSql::lineTableConditions_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ordered");

    // Every row wraps its condition in the detail query over 202312 and 202401, so the line tables
    // of both months are searched.
    const auto bills = [](const char *condition) {
        return detailQuery(QStringLiteral("20231201"), QStringLiteral("20240131"),
                           QString::fromUtf8(condition));
    };
    // Lower-case 'kl-01' must match lines stored as KL-01.
    QTest::newRow("= with letters") << bills("cb.f_sphh = 'kl-01'") << "f_djh"
                                    << "202401050001,202401050002,202401100001" << true;
    // = is not a prefix match: 'Kl-0' matches no line.
    QTest::newRow("= with letters, none") << bills("cb.f_sphh = 'Kl-0'") << "f_djh"
                                          << "" << true;
    QTest::newRow("prefix like with letters")
            << bills("cb.f_sphh like 'kL%'") << "f_djh"
            << "202401050001,202401050001,202401050002,202401100001,202401100001" << true;
    QTest::newRow("like with letters after a wildcard") << bills("cb.f_sphh like '%s1'") << "f_djh"
                                                        << "202312280001" << true;
    QTest::newRow("prefix like of digits") << bills("cb.f_djh like '2024010500%'") << "f_djh"
                                           << "202401050001,202401050001,202401050002" << true;
    QTest::newRow("= of digits") << bills("cb.f_spbm = '010102'") << "f_djh"
                                 << "202401050001,202401100001" << true;
    // <> must exclude lines whose mnemonic is ps in any case.
    QTest::newRow("<> with letters") << bills("cb.f_yyzjf <> 'ps'") << "f_djh"
                                     << "202312280001,202401050001,202401100001" << true;
}

void TstHostSql::lineTableConditions()
{
    // Runs statements on these rows, so the data columns must carry the same names and types as
    // statements_data.
    statements();
}

// Each comparison of a bill line's text column with a literal reads an index of the line
// table, whether the literal has letters or not.
void TstHostSql::lineTablePlans_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("need");

    const QString from = QStringLiteral("select f_djh from tb202401_thbsdcb cb where ");
    QTest::newRow("goods code = with letters") << from + "cb.f_spbm = 'Ab01'"
                                               << "cb"
                                               << "";
    QTest::newRow("goods code prefix with letters") << from + "cb.f_spbm like 'aB%'"
                                                    << "cb"
                                                    << "";
    QTest::newRow("goods code prefix of digits") << from + "cb.f_spbm like '0101%'"
                                                 << "cb"
                                                 << "";
    QTest::newRow("bill number prefix") << from + "cb.f_djh like '2024010500%'"
                                        << "cb"
                                        << "";
}

void TstHostSql::lineTablePlans()
{
    // The no-scan check comes first. Only a passing row on a server goes on to the index-condition
    // check.
    lookupPlans();
    if (QTest::currentTestFailed() || !HostTestDb::onServer())
        return;
    // Nor a whole index read through: the condition bounds the index scan.
    QFETCH(QString, sql);
    QString translated, plan, error;
    QVERIFY2(HostTestDb::serverPlan(m_path, sql, QStringLiteral("set enable_seqscan=off"),
                                    &translated, &plan, &error),
             qPrintable(error));
    // "Index Cond: " shows the literal bounds the index read rather than the whole index being
    // read.
    QVERIFY2(plan.contains(QLatin1String("Index Cond: ")), qPrintable(plan));
}

// The server must see how many goods a code prefix holds: taken for a few, the lookup probed
// the storage locations once per goods item. 100 000 goods in classes of 500 (0.5 %, less than
// a default histogram bucket), as the code lookup asks for one class.
void TstHostSql::codePrefixEstimate()
{
    // SQLite has no histogram statistics to test, so this runs only against a server.
    if (!HostTestDb::onServer())
        QSKIP("the server's planner only");
    HostTestDb::Fixture f;
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
    QString error;
    // Codes are '03', then the class i/500 in five digits, then i%500 in three digits. That gives
    // 200 classes of 500 goods, each with one RQC row in tbcwsp. analyze gathers the statistics
    // under test. Prefix 0300017 picks class 17, i from 8500 to 8999: exactly 500 rows.
    QVERIFY2(HostTestDb::exec(
                     f.path,
                     QStringLiteral(
                             "insert into tbspda(f_spbm,f_spmc,f_jb,f_mj) select '03' || "
                             "lpad((i/500)::text,5,'0') || lpad((i%500)::text,3,'0'),'',3,1 "
                             "from generate_series(0,99999) i;"
                             "insert into tbcwsp(f_cwbm,f_ID,f_spbm,f_sphh,f_spmc,f_sl) select "
                             "'RQC','',f_spbm,'','',1 from tbspda where f_spbm like '03%';"
                             "analyze tbspda; analyze tbcwsp"),
                     &error),
             qPrintable(error));
    QString translated, plan;
    QVERIFY2(HostTestDb::serverPlan(
                     f.path,
                     "Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0300017%' " +
                             xCode("0300017"),
                     QString(), &translated, &plan, &error),
             qPrintable(error));
    // Each table's read under the prefix, expected within a factor 3 of its 500 rows.
    static const QRegularExpression read(QStringLiteral("on (tbspda|tbcwsp)\\b.*rows=(\\d+)"));
    QStringList tables;
    for (auto m = read.globalMatch(plan); m.hasNext();) {
        const auto r = m.next();
        const int estimate = r.captured(2).toInt();
        QVERIFY2(estimate >= 500 / 3 && estimate <= 500 * 3, qPrintable(translated + u'\n' + plan));
        tables << r.captured(1);
    }
    tables.removeDuplicates();
    tables.sort();
    // Both tables must have been read, so neither check is skipped by a plan that omits one.
    QCOMPARE(tables, (QStringList{"tbcwsp", "tbspda"}));
}

QTEST_GUILESS_MAIN(TstHostSql)
#include "tst_hostsql.moc"
