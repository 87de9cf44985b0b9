// The lookup statements, byte for byte per mode and dialect, each also run through the
// reference host's coordinator against the fixture with the rows it must give.

#include "LookupFixture.h"

#include "ClientDataSet.h"
#include "CoorDisp.h"
#include "GoodsSql.h"
#include "GoodsStateSql.h"
#include "ReasonSql.h"

#include <QTest>

namespace {
// The extra conditions the entry grid passes on its new-line row (goods code cell empty).
const QString XN = QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp "
                                  "where f_cwbm='RQC' and f_Id=''  and f_spmc like '%')");
// Same filter as XN, but the subquery's like test is on f_sphh, to go with the article-number
// lookups. A like '%' pattern matches any non-null value. So the condition keeps goods that have a
// tbcwsp row with f_cwbm='RQC' and an empty f_Id. The doubled space before "and" is part of the
// expected text.
const QString XA = QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp "
                                  "where f_cwbm='RQC' and f_Id=''  and f_sphh like '%')");
// The barcode statements read goods through the alias tm, so this filter names tm.f_spbm. It
// carries no like test. It ends with a space before the closing bracket, and the expected barcode
// texts reproduce that byte for byte.
const QString XB = QStringLiteral(" and tm.f_spbm in(select distinct f_spbm f_spbm from tbcwsp "
                                  "where f_cwbm='RQC' and f_Id='' )");
// Filter used by the code-level minimum; its like test is on f_spbm. In "min level 01" it narrows
// the codes under 01 to goods with an RQC row. That is why that query answers 3: the level-2 codes
// 0101 and 0102 that "level rows" returns are not among them.
const QString X0 = QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp "
                                  "where f_cwbm='RQC' and f_Id=''  and f_spbm like '%')");
} // namespace

// Each statements row pins a builder's output to an exact text. It then runs that text through the
// fixture's coordinator for the row's dialect and checks the first column of what comes back. The
// other slots check quote escaping, an embedded NUL, blank extra conditions and dialect-name
// parsing without comparing whole statements.
class TestLookupSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One fixture serves every slot and every data row, so no row may change its data. QTest calls
    // this before the first test function.
    void initTestCase() { m_fixture = std::make_unique<LookupFixture>(); }
    // Destroys the fixture when the last test function has finished, while the test object is
    // still alive.
    void cleanupTestCase() { m_fixture.reset(); }

    // QTest pairs this with statements() through the _data suffix and runs statements() once per
    // row added there.
    void statements_data();
    // Compares the built text first and executes it only when the text matches.
    void statements();
    // Feeds typed text and its expected in-literal form to escapeDoublesQuotesOnly().
    void escapeDoublesQuotesOnly_data();
    // Calls SqlEscape directly, with no statement and no database.
    void escapeDoublesQuotesOnly();
    // Has no data rows; it checks a built statement for a NUL character and then executes it.
    void typedNulDoesNotCutTheStatement();
    // Checks GoodsSql::Extra on its own, and checks that ByName treats an all-blank extra as if
    // none were given.
    void blankExtraConditionIsLeftOut();
    // Checks DialectOf on the three known names, on a lower-case padded name, on an unknown name
    // and on an empty string.
    void unknownDatabaseTypeUsesSqlServerTexts();

private:
    // Null before initTestCase and after cleanupTestCase. statements() and
    // typedNulDoesNotCutTheStatement dereference it, so they rely on QTest running initTestCase
    // first.
    std::unique_ptr<LookupFixture> m_fixture;
};

// Rows come in three blocks, for SQL Server, DB2 and Oracle, each built with the matching
// DbDialect. Builders that take no dialect (SystemParameters, ReasonSql, GoodsStateSql::Control)
// give the same text in every block. Their rows differ only in the coordinator that runs them.
void TestLookupSql::statements_data()
{
    // The database-type string handed to the fixture to choose a coordinator, such as "SQLSERVER".
    // It is not a DbDialect value.
    QTest::addColumn<QString>("dialect");
    // Built while the table is being filled, so statements() only compares and executes text.
    QTest::addColumn<QString>("built");
    // The exact expected text, including doubled spaces, letter case and trailing blanks. The long
    // literals are split mid-word only to fit the page; adjacent u"" literals join into one
    // string.
    QTest::addColumn<QString>("expected");
    // First column of every row; "*" alone: exactly one row, whichever.
    QTest::addColumn<QStringList>("rows");
    // False only for statements with no order by (system parameters, reasons, bundle). There the
    // database decides the row order, so statements() sorts both lists before comparing them.
    QTest::addColumn<bool>("ordered");

    // SystemParameters takes no dialect and reads two named tbSysMsg rows joined by an or. The
    // trailing space after the last literal belongs to the expected text.
    QTest::newRow("params ss")
            << QStringLiteral("SQLSERVER") << GoodsSql::SystemParameters()
            << QString::fromUtf16(
                       u"Select f_csmc,f_Csz from tbSysMsg Where f_Csmc='dqny' or f_Csmc='lxckkc' ")
            << QStringList{QStringLiteral("dqny"), QStringLiteral("lxckkc")} << false;
    // The typed quote is doubled ('%O''Brien%'), so the name stays inside one literal, and the
    // name search wraps the text in % on both sides. SQL Server puts top 1000 right after distinct
    // and lists the blank columns as f_zmbm, f_zmmc, f_zmgg, then f_sptm. Only 010201 matches.
    QTest::newRow("name O'Brien ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByName(DbDialect::SqlServer, QStringLiteral("O'Brien"), XN)
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' '"
                                  u" f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' f_sptm  from tbspda da left "
                                  u"join tbcsda cs on da.f_scc"
                                  u"sbm=cs.f_csbm where f_spmc Like '%O''Brien%'  and da.f_spbm "
                                  u"in(select distinct f_spbm f_"
                                  u"spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_spmc "
                                  u"like '%') order by f_spmc")
            << QStringList{QStringLiteral("010201")} << true;
    // The typed % is not escaped, because the escape only doubles quotes. So '%50%%' still means
    // "contains 50", and the only match is 020101.
    QTest::newRow("name 50% ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByName(DbDialect::SqlServer, QStringLiteral("50%"), XN)
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' '"
                                  u" f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' f_sptm  from tbspda da left "
                                  u"join tbcsda cs on da.f_scc"
                                  u"sbm=cs.f_csbm where f_spmc Like '%50%%'  and da.f_spbm "
                                  u"in(select distinct f_spbm f_spbm "
                                  u"from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_spmc like "
                                  u"'%') order by f_spmc")
            << QStringList{QStringLiteral("020101")} << true;
    // With an empty extra, nothing sits between the space after the literal and " order by", which
    // leaves two spaces. Chinese text passes into the literal unchanged and finds 010101.
    QTest::newRow("name 可乐 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByName(DbDialect::SqlServer, QStringLiteral("可乐"), QString())
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' '"
                                  u" f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' f_sptm  from tbspda da left "
                                  u"join tbcsda cs on da.f_scc"
                                  u"sbm=cs.f_csbm where f_spmc Like '%可乐%'  order by f_spmc")
            << QStringList{QStringLiteral("010101")} << true;
    // The exact article search puts da.f_mj=1 in front of f_sphh = 'KL-001', so only goods with
    // f_mj equal to 1 qualify. It selects f_sphh second and orders by it. One goods, 010101,
    // compares equal.
    QTest::newRow("article exact KL-001 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByArticleExact(DbDialect::SqlServer, QStringLiteral("KL-001"), XA)
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_x"
                                  u"sdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da "
                                  u"left join tbcsda cs on da"
                                  u".f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh = 'KL-001'  and "
                                  u"da.f_spbm in(select disti"
                                  u"nct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  "
                                  u"and f_sphh like '%') order"
                                  u" by f_sphh")
            << QStringList{QStringLiteral("010101")} << true;
    // Equality against a doubled quote with no extra: 'O''B-1' finds 010201. So the escaped
    // literal compares equal to the stored text that contains one quote.
    QTest::newRow("article exact O'B-1 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByArticleExact(DbDialect::SqlServer, QStringLiteral("O'B-1"), QString())
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_x"
                                  u"sdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da "
                                  u"left join tbcsda cs on da"
                                  u".f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh = 'O''B-1'  "
                                  u"order by f_sphh")
            << QStringList{QStringLiteral("010201")} << true;
    // The prefix form uses Like 'KL-001%' and returns 010101 and 010102, one row more than the
    // exact form. A second f_mj=1 goods has an article that starts with KL-001 without being equal
    // to it, and it sorts after 010101 by f_sphh.
    QTest::newRow("article prefix KL-001 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByArticlePrefix(DbDialect::SqlServer, QStringLiteral("KL-001"), XA)
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_x"
                                  u"sdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da "
                                  u"left join tbcsda cs on da"
                                  u".f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh Like 'KL-001%'  "
                                  u"and da.f_spbm in(select d"
                                  u"istinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
                                  u"f_Id=''  and f_sphh like '%') o"
                                  u"rder by f_sphh")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010102")} << true;
    // A prefix that ends in a quote: 'O''%' matches articles that start with O' and returns
    // 010201, the same goods as the exact O'B-1 row.
    QTest::newRow("article prefix O' ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByArticlePrefix(DbDialect::SqlServer, QStringLiteral("O'"), XA)
            << QString::fromUtf16(u"Select distinct top 1000 "
                                  u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_x"
                                  u"sdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da "
                                  u"left join tbcsda cs on da"
                                  u".f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh Like 'O''%'  "
                                  u"and da.f_spbm in(select dist"
                                  u"inct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  "
                                  u"and f_sphh like '%') orde"
                                  u"r by f_sphh")
            << QStringList{QStringLiteral("010201")} << true;
    // SQL Server's barcode source is a union of tbsptm rows with f_zjdw=1 and rows with f_zjdw=0
    // and f_dwbl=1, with no not-in guard. 010201 comes back twice: it has a matching row in each
    // branch, and the two differ in some selected column, so distinct keeps both. The DB2 and
    // Oracle texts add the guard and return it once. Only this dialect wraps the zm columns in
    // isnull.
    QTest::newRow("barcode 6902 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByBarcode(DbDialect::SqlServer, QStringLiteral("6902"), XB, false)
            << QString::fromUtf16(
                       u"Select distinct top 1000 "
                       u"tm.f_spbm,tm.f_sptm,tm.f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnul"
                       u"l(zm.f_ggxh,'') "
                       u"f_zmgg,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select"
                       u" * from tbsptm  where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 "
                       u"and f_dwbl=1 )"
                       u"  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and "
                       u"tm.f_zmbm=zm.f_zmbm,tbspda da where "
                       u"tm.f_spbm=da.f_spbm  and tm.f_sptm Like '6902%'  and tm.f_spbm in(select "
                       u"distinct f_spbm"
                       u" f_spbm from tbcwsp where f_cwbm='RQC' and f_Id='' ) order by tm.f_sptm")
            << QStringList{QStringLiteral("010201"), QStringLiteral("010201")} << true;
    // 69' becomes '69''%'. No barcode starts with 69', so the row list is empty. The statement
    // must still run without error, or statements() fails on the coordinator's messages.
    QTest::newRow("barcode 69' ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByBarcode(DbDialect::SqlServer, QStringLiteral("69'"), XB, false)
            << QString::fromUtf16(
                       u"Select distinct top 1000 "
                       u"tm.f_spbm,tm.f_sptm,tm.f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnul"
                       u"l(zm.f_ggxh,'') "
                       u"f_zmgg,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select"
                       u" * from tbsptm  where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 "
                       u"and f_dwbl=1 )"
                       u"  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and "
                       u"tm.f_zmbm=zm.f_zmbm,tbspda da where "
                       u"tm.f_spbm=da.f_spbm  and tm.f_sptm Like '69''%'  and tm.f_spbm in(select "
                       u"distinct f_spbm"
                       u" f_spbm from tbcwsp where f_cwbm='RQC' and f_Id='' ) order by tm.f_sptm")
            << QStringList{} << true;
    // A true last argument adds tm.f_dwbl=1 in front of the Like. No extra is given, so there is
    // no RQC filter. Five rows start with 690, and 010201 appears twice for the same reason as in
    // "barcode 6902 ss".
    QTest::newRow("barcode pack filter ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::ByBarcode(DbDialect::SqlServer, QStringLiteral("690"), QString(), true)
            << QString::fromUtf16(
                       u"Select distinct top 1000 "
                       u"tm.f_spbm,tm.f_sptm,tm.f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnul"
                       u"l(zm.f_ggxh,'') "
                       u"f_zmgg,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select"
                       u" * from tbsptm  where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 "
                       u"and f_dwbl=1 )"
                       u"  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and "
                       u"tm.f_zmbm=zm.f_zmbm,tbspda da where "
                       u"tm.f_spbm=da.f_spbm  and tm.f_dwbl=1 and tm.f_sptm Like '690%'  order by "
                       u"tm.f_sptm")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010103"),
                           QStringLiteral("010201"), QStringLiteral("010201"),
                           QStringLiteral("020101")}
            << true;
    // CodeMinLevel selects min(f_jb) over the codes that start with the typed text, narrowed here
    // by X0. The aggregate always returns one row, and its value, 3, is compared as text.
    QTest::newRow("min level 01 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::CodeMinLevel(DbDialect::SqlServer, QStringLiteral("01"), X0)
            << QString::fromUtf16(u"Select min(f_jb) as m_jb from tbspda da where f_spbm Like "
                                  u"'01%'  and da.f_spbm in(select"
                                  u" distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
                                  u"f_Id=''  and f_spbm like '%')")
            << QStringList{QStringLiteral("3")} << true;
    // No code starts with 0'1, yet min() still returns one row holding NULL. statements() reads
    // that value through QVariant::toString, which gives an empty string. Hence the expected list
    // is {""} and not an empty list.
    QTest::newRow("min level 0'1 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::CodeMinLevel(DbDialect::SqlServer, QStringLiteral("0'1"), QString())
            << QString::fromUtf16(
                       u"Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0''1%' ")
            << QStringList{QStringLiteral("")} << true;
    // CodeLevelRows turns its number into da.f_jb=2 and its prefix into Like '01%'. It has no row
    // limit in any dialect and the same text in all three. It returns the two level-2 codes under
    // 01 in code order.
    QTest::newRow("level rows ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::CodeLevelRows(DbDialect::SqlServer, 2, QStringLiteral("01"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,da.f_mj,f_xsdj from "
                       u"tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where da.f_jb=2 "
                       u"and f_spbm Like '"
                       u"01%'  order by f_spbm")
            << QStringList{QStringLiteral("0101"), QStringLiteral("0102")} << true;
    // Detail keeps one row with Top 1 both outside and inside the derived tm. tm takes the union
    // of tbsptm rows for the code, joins tbzmda and orders by f_Dwbl desc, so the barcode joined
    // in is the one with the largest f_Dwbl. f_sptm is selected twice. The isnull defaults (f_xh
    // 0, f_dwbl 1) fill in when no barcode row joins.
    QTest::newRow("detail 010102 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::Detail(DbDialect::SqlServer, QStringLiteral("010102"), QString())
            << QString::fromUtf16(u"Select top 1 "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull("
                                  u"cs.f_csmc,'') "
                                  u"f_csmc,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_"
                                  u"bzq,da.f_xsdj,da.f_hyj,da."
                                  u"f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_"
                                  u"xskz,da.f_spfl,da.f_jb,da."
                                  u"f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                                  u"f_zmbm,isnull(tm.f_zmmc,'') f_zmmc"
                                  u",isnull(tm.f_ggxh,'') f_zmgg,isnull(tm.f_sptm,'') "
                                  u"f_sptm,isnull(tm.f_xh,0) f_xh,isnull(t"
                                  u"m.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) "
                                  u"f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda "
                                  u"da left join tbcsda cs on da.f_sccsbm=cs.f_csbm left join "
                                  u"(Select Top 1 a.*,zm.f_zmmc,zm"
                                  u".f_ggxh f_zmgg from (select * from tbsptm  where f_zjdw=1 "
                                  u"union select * from tbsptm  wh"
                                  u"ere f_zjdw=0 and f_dwbl=1 and f_spbm not in(select f_spbm from "
                                  u"tbsptm  where f_zjdw=1 ))"
                                  u"  a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                                  u"a.f_spbm=zm.f_spbm where a.f_spbm ='0"
                                  u"10102'  order by f_Dwbl desc ) tm on da.f_spbm=tm.f_spbm  "
                                  u"where da.f_spbm ='010102' ")
            << QStringList{QStringLiteral("010102")} << true;
    // The quoted code is doubled in both the inner and the outer where. No goods has that code, so
    // nothing comes back.
    QTest::newRow("detail 0'1 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::Detail(DbDialect::SqlServer, QStringLiteral("0'1"), QString())
            << QString::fromUtf16(u"Select top 1 "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull("
                                  u"cs.f_csmc,'') "
                                  u"f_csmc,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_"
                                  u"bzq,da.f_xsdj,da.f_hyj,da."
                                  u"f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_"
                                  u"xskz,da.f_spfl,da.f_jb,da."
                                  u"f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                                  u"f_zmbm,isnull(tm.f_zmmc,'') f_zmmc"
                                  u",isnull(tm.f_ggxh,'') f_zmgg,isnull(tm.f_sptm,'') "
                                  u"f_sptm,isnull(tm.f_xh,0) f_xh,isnull(t"
                                  u"m.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) "
                                  u"f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda "
                                  u"da left join tbcsda cs on da.f_sccsbm=cs.f_csbm left join "
                                  u"(Select Top 1 a.*,zm.f_zmmc,zm"
                                  u".f_ggxh f_zmgg from (select * from tbsptm  where f_zjdw=1 "
                                  u"union select * from tbsptm  wh"
                                  u"ere f_zjdw=0 and f_dwbl=1 and f_spbm not in(select f_spbm from "
                                  u"tbsptm  where f_zjdw=1 ))"
                                  u"  a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                                  u"a.f_spbm=zm.f_spbm where a.f_spbm ='0"
                                  u"''1'  order by f_Dwbl desc ) tm on da.f_spbm=tm.f_spbm  where "
                                  u"da.f_spbm ='0''1' ")
            << QStringList{} << true;
    // Reread joins the accepted code to its union barcode rows, with tm.f_sptm<>'' inside the join
    // condition. Because it is a left join, a goods with only empty barcodes still returns its
    // tbspda columns, with the isnull defaults. Top 1 keeps one row. This dialect has three spaces
    // before "and tm.f_sptm"; the others have two.
    QTest::newRow("reread 010101 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::Reread(DbDialect::SqlServer, QStringLiteral("010101"))
            << QString::fromUtf16(u"Select top 1 "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_"
                                  u"ggxh,da.f_sl,da."
                                  u"f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_"
                                  u"zhjj,da.f_zdsj,da.f_zgsj,d"
                                  u"a.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da.f_"
                                  u"jb,isnull(tm.f_sptm,'') f_"
                                  u"sptm,isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
                                  u"f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnu"
                                  u"ll(da.f_xsdj,0) f_xsdj_ from tbspda da left join (select * "
                                  u"from tbsptm  where f_zjdw=1 u"
                                  u"nion select * from tbsptm  where f_zjdw=0 and f_dwbl=1 and "
                                  u"f_spbm not in(select f_spbm f"
                                  u"rom tbsptm  where f_zjdw=1 )) tm on (da.f_spbm=tm.f_spbm   and "
                                  u"tm.f_sptm<>'')  where da."
                                  u"f_spbm ='010101'")
            << QStringList{QStringLiteral("010101")} << true;
    // The code is doubled in the one literal; no goods matches, so the list is empty.
    QTest::newRow("reread 0'1 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::Reread(DbDialect::SqlServer, QStringLiteral("0'1"))
            << QString::fromUtf16(u"Select top 1 "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_"
                                  u"ggxh,da.f_sl,da."
                                  u"f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_"
                                  u"zhjj,da.f_zdsj,da.f_zgsj,d"
                                  u"a.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da.f_"
                                  u"jb,isnull(tm.f_sptm,'') f_"
                                  u"sptm,isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
                                  u"f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnu"
                                  u"ll(da.f_xsdj,0) f_xsdj_ from tbspda da left join (select * "
                                  u"from tbsptm  where f_zjdw=1 u"
                                  u"nion select * from tbsptm  where f_zjdw=0 and f_dwbl=1 and "
                                  u"f_spbm not in(select f_spbm f"
                                  u"rom tbsptm  where f_zjdw=1 )) tm on (da.f_spbm=tm.f_spbm   and "
                                  u"tm.f_sptm<>'')  where da."
                                  u"f_spbm ='0''1'")
            << QStringList{} << true;
    // DrillRows with 1 as first argument lists class rows, and its second argument becomes
    // da.f_jb=2. Unlike CodeLevelRows, it wraps f_csmc in isnull, adds f_spcd and has a single
    // space before order by. It returns 0101 and 0102.
    QTest::newRow("drill rows ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::DrillRows(DbDialect::SqlServer, 1, 2, QStringLiteral("01"))
            << QString::fromUtf16(u"Select distinct f_spbm,f_spmc,isnull(cs.f_csmc,'') "
                                  u"f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,f_"
                                  u"spcd,da.f_mj,f_xsdj from tbspda da left join tbcsda cs on "
                                  u"da.f_sccsbm=cs.f_csbm where da"
                                  u".f_jb=2 and f_spbm Like '01%' order by f_spbm")
            << QStringList{QStringLiteral("0101"), QStringLiteral("0102")} << true;
    // With 3 as first argument, the drill rows left-join tbsptm and tbzmda, so each goods gives
    // one row per barcode row. 010101 appears twice and 010102 and 010103 once each. The left
    // joins keep goods that have no barcode row.
    QTest::newRow("drill rows barcode ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::DrillRows(DbDialect::SqlServer, 3, 3, QStringLiteral("0101"))
            << QString::fromUtf16(
                       u"Select distinct "
                       u"da.f_spbm,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_spcd,da.f_mj,da.f_xsdj,"
                       u"isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                       u"f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnu"
                       u"ll(zm.f_ggxh,'') f_zmgg from tbspda da  left join tbsptm tm on "
                       u"da.f_spbm=tm.f_spbm  left"
                       u" join tbzmda zm on tm.f_spbm=zm.f_spbm and tm.f_zmbm=zm.f_zmbm   where "
                       u"da.f_jb=3 and da."
                       u"f_spbm Like '0101%' order by da.f_spbm")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010101"),
                           QStringLiteral("010102"), QStringLiteral("010103")}
            << true;
    // DrillDetailByBarcode finds goods by equality on tm.f_sptm, through a comma join of tbspda
    // with tbsptm. It has no Top or fetch clause and no isnull on the tm columns, since tm rows
    // are inner-joined. 6902002 belongs to 010201.
    QTest::newRow("drill detail barcode ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::DrillDetailByBarcode(DbDialect::SqlServer, QStringLiteral("6902002"))
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_ggxh,da.f_sl,"
                       u"da.f_xxsl"
                       u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da."
                       u"f_zgsj,da.f_zg"
                       u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,tm.f_sptm,tm.f_"
                       u"zmbm,isnull(zm"
                       u".f_zmmc,'') f_zmmc,isnull(zm.f_ggxh,'') f_zmgg,tm.f_xh,tm.f_jldw "
                       u"f_jldw_,tm.f_dwbl,da.f_"
                       u"xsdj f_xsdj_ from tbspda da ,tbsptm tm left join tbzmda zm on "
                       u"tm.f_spbm=zm.f_spbm and zm"
                       u".f_zmbm=tm.f_zmbm where da.f_spbm=tm.f_spbm  and tm.f_sptm ='6902002'")
            << QStringList{QStringLiteral("010201")} << true;
    // DrillDetail reads tbsptm directly rather than the union. It filters a.f_sptm<>'' and orders
    // by f_Dwbl ascending, so it takes the barcode with the smallest f_Dwbl, where Detail takes
    // the largest.
    QTest::newRow("drill detail ss")
            << QStringLiteral("SQLSERVER")
            << GoodsSql::DrillDetail(DbDialect::SqlServer, QStringLiteral("020101"))
            << QString::fromUtf16(u"Select top 1 "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull("
                                  u"cs.f_csmc,'') "
                                  u"f_csmc,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_"
                                  u"bzq,da.f_xsdj,da.f_hyj,da."
                                  u"f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_"
                                  u"xskz,da.f_spfl,da.f_jb,da."
                                  u"f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                                  u"f_zmbm,isnull(tm.f_zmmc,'') f_zmmc"
                                  u",isnull(tm.f_ggxh,'') f_zmgg,isnull(tm.f_sptm,'') "
                                  u"f_sptm,isnull(tm.f_xh,0) f_xh,isnull(t"
                                  u"m.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) "
                                  u"f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda "
                                  u"da left join tbcsda cs on da.f_sccsbm=cs.f_csbm left join "
                                  u"(Select Top 1 a.*,zm.f_zmmc,zm"
                                  u".f_ggxh f_zmgg from tbsptm a left join tbzmda zm  on "
                                  u"a.f_zmbm=zm.f_zmbm and a.f_spbm=zm."
                                  u"f_spbm where a.f_spbm ='020101' and a.f_sptm<>''  order by "
                                  u"f_Dwbl) tm on da.f_spbm=tm.f_"
                                  u"spbm  where da.f_spbm ='020101'")
            << QStringList{QStringLiteral("020101")} << true;
    // StockQty builds the table name from the period (tb202401_ckslyhj). The empty location prefix
    // gives like '%', which covers every non-null f_ckbm. The sum adds six columns and subtracts
    // five, and isnull turns a sum over no rows into 0. The row name has a double space because
    // the location is empty. The fixture gives 10.
    QTest::newRow("stock  ss") << QStringLiteral("SQLSERVER")
                               << GoodsSql::StockQty(DbDialect::SqlServer, QStringLiteral("202401"),
                                                     QStringLiteral(""), QStringLiteral("010102"))
                               << QString::fromUtf16(u"Select "
                                                     u"isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_"
                                                     u"sysl+f_pssl-f_xssl-f_ycsl-f_bcsl-f_shsl-"
                                                     u"f_phsl),0) f_sl from tb202401_ckslyhj where "
                                                     u"f_ckbm like '%' and f_spbm='010102'")
                               << QStringList{QStringLiteral("10")} << true;
    // Location 0'2 becomes like '0''2%'. No stock row matches, the sum over nothing is NULL and
    // isnull returns 0. So the expected value is "0", not an empty list.
    QTest::newRow("stock 0'2 ss") << QStringLiteral("SQLSERVER")
                                  << GoodsSql::StockQty(
                                             DbDialect::SqlServer, QStringLiteral("202401"),
                                             QStringLiteral("0'2"), QStringLiteral("010102"))
                                  << QString::fromUtf16(
                                             u"Select "
                                             u"isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_"
                                             u"pssl-f_xssl-f_ycsl-f_bcsl-f_shsl-"
                                             u"f_phsl),0) f_sl from tb202401_ckslyhj where f_ckbm "
                                             u"like '0''2%' and f_spbm='010102'")
                                  << QStringList{QStringLiteral("0")} << true;
    // Reasons takes no dialect. With 0 as first argument, the prefix test goes on f_yybm, next to
    // the fixed f_yybm<'9000' bound. There is no order by, so the four codes are compared after
    // sorting.
    QTest::newRow("reasons code ss")
            << QStringLiteral("SQLSERVER") << ReasonSql::Reasons(0, QStringLiteral("0"))
            << QString::fromUtf16(u"Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                                  u"f_yybm Like '0%'")
            << QStringList{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0102"),
                           QStringLiteral("0201")}
            << false;
    // With 1 as first argument, the prefix test moves to f_zjf, preceded by two spaces. O' is
    // doubled and matches reason 0201 only.
    QTest::newRow("reasons mnemonic ss")
            << QStringLiteral("SQLSERVER") << ReasonSql::Reasons(1, QStringLiteral("O'"))
            << QString::fromUtf16(u"Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                                  u" f_zjf Like 'O''%'")
            << QStringList{QStringLiteral("0201")} << false;
    // Bundle checks an exact code on tbkbsp. 020101 has two rows there, and both come back because
    // the statement has no distinct.
    QTest::newRow("bundle ss") << QStringLiteral("SQLSERVER")
                               << ReasonSql::Bundle(QStringLiteral("020101"))
                               << QString::fromUtf16(
                                          u"Select f_spbm from tbkbsp Where f_spbm='020101'")
                               << QStringList{QStringLiteral("020101"), QStringLiteral("020101")}
                               << false;
    // DeptCodeLength reads the length of one level-1 f_bmbm, which is 2 in the fixture. SQL Server
    // puts top 1 before the column list.
    QTest::newRow("dept length ss")
            << QStringLiteral("SQLSERVER") << GoodsStateSql::DeptCodeLength(DbDialect::SqlServer)
            << QString::fromUtf16(u"select top 1 len(f_bmbm) f_len from tbbmda where f_jb=1")
            << QStringList{QStringLiteral("2")} << true;
    // Only existence matters: top 1 over the join of tblsdkz and tbspjyztda, and the "*" marker
    // accepts any single row. The statement ends in a space.
    QTest::newRow("any control row ss")
            << QStringLiteral("SQLSERVER") << GoodsStateSql::AnyControlRow(DbDialect::SqlServer)
            << QString::fromUtf16(u"select top 1 f_spbm from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm ")
            << QStringList{QStringLiteral("*")} << true;
    // Control with "02" adds f_bmlx=1 and the department code to the goods code. The text starts
    // with a space. 010101 gives 0001 in the first column, f_jyztbm.
    QTest::newRow("control 02 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsStateSql::Control(QStringLiteral("02"), QStringLiteral("01"),
                                      QStringLiteral("010101"))
            << QString::fromUtf16(u" select "
                                  u"kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_"
                                  u"yxdp,f_yxsfdp,f_yxzl"
                                  u",f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_"
                                  u"bmlx=1 and kz.f_bmbm='01' and kz.f_spbm='010101'")
            << QStringList{QStringLiteral("0001")} << true;
    // With "10" the department test is dropped and only the goods code filters. 020101 also gives
    // 0001.
    QTest::newRow("control 10 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsStateSql::Control(QStringLiteral("10"), QStringLiteral("01"),
                                      QStringLiteral("020101"))
            << QString::fromUtf16(u" select "
                                  u"kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_"
                                  u"yxdp,f_yxsfdp,f_yxzl"
                                  u",f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_"
                                  u"spbm='020101'")
            << QStringList{QStringLiteral("0001")} << true;
    // "00" unions the f_bmlx=1 row for the department with f_bmlx=0 rows whose f_bmbm is mapped to
    // it in tbdjbmfldz, and selects f_bmlx first. order by f_bmlx Desc puts 1 before 0, so the
    // first column reads "1","0" rather than a state code.
    QTest::newRow("control 00 ss")
            << QStringLiteral("SQLSERVER")
            << GoodsStateSql::Control(QStringLiteral("00"), QStringLiteral("01"),
                                      QStringLiteral("010101"))
            << QString::fromUtf16(u"select "
                                  u"kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_"
                                  u"yxzp,f_yxdp,f_yxsf"
                                  u"dp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm "
                                  u"and kz.f_bmlx=1 and kz.f_bmbm='01' and kz.f_spbm='010101' "
                                  u"union all select kz.f_bmlx,kz."
                                  u"f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,"
                                  u"f_yxsfdp,f_yxzl,f_zykz,f_t"
                                  u"htj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                                  u"kz.f_bmbm in (select f_bmflbm from tbdjbmfldz where "
                                  u"f_dzbm='01') and kz.f_spbm='010101' "
                                  u"order by f_bmlx Desc")
            << QStringList{QStringLiteral("1"), QStringLiteral("0")} << true;
    // The department and goods codes are doubled in all four places they appear; no control row
    // matches.
    QTest::newRow("control quote ss")
            << QStringLiteral("SQLSERVER")
            << GoodsStateSql::Control(QStringLiteral("00"), QStringLiteral("0'1"),
                                      QStringLiteral("0'1"))
            << QString::fromUtf16(u"select "
                                  u"kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_"
                                  u"yxzp,f_yxdp,f_yxsf"
                                  u"dp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm "
                                  u"and kz.f_bmlx=1 and kz.f_bmbm='0''1' and kz.f_spbm='0''1' "
                                  u"union all select kz.f_bmlx,kz."
                                  u"f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,"
                                  u"f_yxsfdp,f_yxzl,f_zykz,f_t"
                                  u"htj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                                  u"kz.f_bmbm in (select f_bmflbm from tbdjbmfldz where "
                                  u"f_dzbm='0''1') and kz.f_spbm='0''1' "
                                  u"order by f_bmlx Desc")
            << QStringList{} << true;
    // DB2 block: the same SystemParameters text, now executed through the DB2 coordinator.
    QTest::newRow("params db2")
            << QStringLiteral("DB2") << GoodsSql::SystemParameters()
            << QString::fromUtf16(
                       u"Select f_csmc,f_Csz from tbSysMsg Where f_Csmc='dqny' or f_Csmc='lxckkc' ")
            << QStringList{QStringLiteral("dqny"), QStringLiteral("lxckkc")} << false;
    // DB2 drops top and appends fetch first 1000 row only after the order by. Its blank columns
    // list f_sptm first, then f_zmbm, f_zmmc, f_zmgg.
    QTest::newRow("name O'Brien db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByName(DbDialect::Db2, QStringLiteral("O'Brien"), XN)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,'"
                       u" ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
                       u"da.f_sccsbm=cs.f_c"
                       u"sbm where f_spmc Like '%O''Brien%'  and da.f_spbm in(select distinct "
                       u"f_spbm f_spbm from "
                       u"tbcwsp where f_cwbm='RQC' and f_Id=''  and f_spmc like '%') order by "
                       u"f_spmc fetch first "
                       u"1000 row only")
            << QStringList{QStringLiteral("010201")} << true;
    // Same unescaped % as in the SQL Server block, with DB2's trailing fetch clause; the match is
    // 020101.
    QTest::newRow("name 50% db2")
            << QStringLiteral("DB2") << GoodsSql::ByName(DbDialect::Db2, QStringLiteral("50%"), XN)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,'"
                       u" ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
                       u"da.f_sccsbm=cs.f_c"
                       u"sbm where f_spmc Like '%50%%'  and da.f_spbm in(select distinct f_spbm "
                       u"f_spbm from tbcws"
                       u"p where f_cwbm='RQC' and f_Id=''  and f_spmc like '%') order by f_spmc "
                       u"fetch first 1000 "
                       u"row only")
            << QStringList{QStringLiteral("020101")} << true;
    // With no extra the fetch clause follows order by directly; the Chinese prefix search finds
    // 010101.
    QTest::newRow("name 可乐 db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByName(DbDialect::Db2, QStringLiteral("可乐"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,'"
                       u" ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
                       u"da.f_sccsbm=cs.f_c"
                       u"sbm where f_spmc Like '%可乐%'  order by f_spmc fetch first 1000 row only")
            << QStringList{QStringLiteral("010101")} << true;
    // The DB2 exact-article text has two spaces between tbspda and da, while the prefix form has
    // them after da. The test pins both spellings.
    QTest::newRow("article exact KL-001 db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByArticleExact(DbDialect::Db2, QStringLiteral("KL-001"), XA)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda  da left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh = 'KL-001'  and da.f_spbm "
                       u"in(select distinct f_sp"
                       u"bm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_sphh like "
                       u"'%') order by f_sp"
                       u"hh fetch first 1000 row only")
            << QStringList{QStringLiteral("010101")} << true;
    // Doubled quote in equality, no extra, DB2 fetch clause; 010201.
    QTest::newRow("article exact O'B-1 db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByArticleExact(DbDialect::Db2, QStringLiteral("O'B-1"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda  da left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh = 'O''B-1'  order by f_sphh fetch "
                       u"first 1000 row "
                       u"only")
            << QStringList{QStringLiteral("010201")} << true;
    // DB2 prefix form: "tbspda da  left join". Same two goods as in SQL Server, in f_sphh order.
    QTest::newRow("article prefix KL-001 db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByArticlePrefix(DbDialect::Db2, QStringLiteral("KL-001"), XA)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da  left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh Like 'KL-001%'  and da.f_spbm "
                       u"in(select distinct "
                       u"f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_sphh like "
                       u"'%') order by "
                       u"f_sphh fetch first 1000 row only")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010102")} << true;
    // Quote-only prefix 'O''%' under DB2; 010201.
    QTest::newRow("article prefix O' db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByArticlePrefix(DbDialect::Db2, QStringLiteral("O'"), XA)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da  left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh Like 'O''%'  and da.f_spbm "
                       u"in(select distinct f_s"
                       u"pbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_sphh like "
                       u"'%') order by f_s"
                       u"phh fetch first 1000 row only")
            << QStringList{QStringLiteral("010201")} << true;
    // The DB2 barcode union adds "and f_spbm not in(select f_spbm from tbsptm where f_zjdw=1)". So
    // a goods with an f_zjdw=1 row contributes no f_zjdw=0 row, and 010201 comes back once here
    // against twice in SQL Server. The zm columns are not wrapped in isnull.
    QTest::newRow("barcode 6902 db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByBarcode(DbDialect::Db2, QStringLiteral("6902"), XB, false)
            << QString::fromUtf16(
                       u"Select distinct tm.f_spbm,tm.f_sptm,tm.f_zmbm,zm.f_zmmc,zm.f_ggxh "
                       u"f_zmgg,da.f_spmc,f_phh"
                       u"s,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select * from tbsptm  where "
                       u"f_zjdw=1 union s"
                       u"elect * from tbsptm  where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select "
                       u"f_spbm from tb"
                       u"sptm  where f_zjdw=1 ))  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm "
                       u"and tm.f_zmbm=zm."
                       u"f_zmbm,tbspda da where tm.f_spbm=da.f_spbm  and tm.f_sptm Like '6902%'  "
                       u"and tm.f_spbm in"
                       u"(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id='' "
                       u") order by tm."
                       u"f_sptm fetch first 1000 row only")
            << QStringList{QStringLiteral("010201")} << true;
    // 69' doubled under DB2; the list must be empty.
    QTest::newRow("barcode 69' db2")
            << QStringLiteral("DB2")
            << GoodsSql::ByBarcode(DbDialect::Db2, QStringLiteral("69'"), XB, false)
            << QString::fromUtf16(
                       u"Select distinct tm.f_spbm,tm.f_sptm,tm.f_zmbm,zm.f_zmmc,zm.f_ggxh "
                       u"f_zmgg,da.f_spmc,f_phh"
                       u"s,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select * from tbsptm  where "
                       u"f_zjdw=1 union s"
                       u"elect * from tbsptm  where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select "
                       u"f_spbm from tb"
                       u"sptm  where f_zjdw=1 ))  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm "
                       u"and tm.f_zmbm=zm."
                       u"f_zmbm,tbspda da where tm.f_spbm=da.f_spbm  and tm.f_sptm Like '69''%'  "
                       u"and tm.f_spbm in"
                       u"(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id='' "
                       u") order by tm."
                       u"f_sptm fetch first 1000 row only")
            << QStringList{} << true;
    // Same text as the SQL Server row, since CodeMinLevel adds no dialect clause; the answer is
    // again 3.
    QTest::newRow("min level 01 db2")
            << QStringLiteral("DB2")
            << GoodsSql::CodeMinLevel(DbDialect::Db2, QStringLiteral("01"), X0)
            << QString::fromUtf16(u"Select min(f_jb) as m_jb from tbspda da where f_spbm Like "
                                  u"'01%'  and da.f_spbm in(select"
                                  u" distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
                                  u"f_Id=''  and f_spbm like '%')")
            << QStringList{QStringLiteral("3")} << true;
    // The NULL minimum is read back as "", as in the SQL Server block.
    QTest::newRow("min level 0'1 db2")
            << QStringLiteral("DB2")
            << GoodsSql::CodeMinLevel(DbDialect::Db2, QStringLiteral("0'1"), QString())
            << QString::fromUtf16(
                       u"Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0''1%' ")
            << QStringList{QStringLiteral("")} << true;
    // Identical to the SQL Server text; the two class codes under 01.
    QTest::newRow("level rows db2")
            << QStringLiteral("DB2")
            << GoodsSql::CodeLevelRows(DbDialect::Db2, 2, QStringLiteral("01"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,da.f_mj,f_xsdj from "
                       u"tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where da.f_jb=2 "
                       u"and f_spbm Like '"
                       u"01%'  order by f_spbm")
            << QStringList{QStringLiteral("0101"), QStringLiteral("0102")} << true;
    // DB2's Detail has no outer limit; only the derived tm carries fetch first 1 rows only. The
    // barcode columns come straight after f_csmc, and isnull is used as in SQL Server.
    QTest::newRow("detail 010102 db2")
            << QStringLiteral("DB2")
            << GoodsSql::Detail(DbDialect::Db2, QStringLiteral("010102"), QString())
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull(cs.f_csmc,'')"
                       u" f_csmc"
                       u",isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                       u"f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,isn"
                       u"ull(tm.f_ggxh,'') "
                       u"f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f"
                       u"_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_"
                       u"jdrq,da.f_xskz,da."
                       u"f_spfl,da.f_jb,da.f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) "
                       u"f_xh,isnull(tm.f_jl"
                       u"dw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ "
                       u"from tbspda da lef"
                       u"t join tbcsda cs on da.f_sccsbm=cs.f_csbm left join (Select "
                       u"a.*,zm.f_zmmc,zm.f_ggxh f_zm"
                       u"gg from (select * from tbsptm  where f_zjdw=1 union select * from tbsptm  "
                       u"where f_zjdw=0"
                       u" and f_dwbl=1 and f_spbm not in(select f_spbm from tbsptm  where f_zjdw=1 "
                       u"))  a left joi"
                       u"n tbzmda zm  on a.f_zmbm=zm.f_zmbm and a.f_spbm=zm.f_spbm where a.f_spbm "
                       u"='010102'  orde"
                       u"r by f_Dwbl desc fetch first 1 rows only) tm on da.f_spbm=tm.f_spbm where "
                       u"da.f_spbm ='01"
                       u"0102' ")
            << QStringList{QStringLiteral("010102")} << true;
    // Doubled code in both wheres; empty result.
    QTest::newRow("detail 0'1 db2")
            << QStringLiteral("DB2")
            << GoodsSql::Detail(DbDialect::Db2, QStringLiteral("0'1"), QString())
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull(cs.f_csmc,'')"
                       u" f_csmc"
                       u",isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                       u"f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,isn"
                       u"ull(tm.f_ggxh,'') "
                       u"f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f"
                       u"_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_"
                       u"jdrq,da.f_xskz,da."
                       u"f_spfl,da.f_jb,da.f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) "
                       u"f_xh,isnull(tm.f_jl"
                       u"dw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ "
                       u"from tbspda da lef"
                       u"t join tbcsda cs on da.f_sccsbm=cs.f_csbm left join (Select "
                       u"a.*,zm.f_zmmc,zm.f_ggxh f_zm"
                       u"gg from (select * from tbsptm  where f_zjdw=1 union select * from tbsptm  "
                       u"where f_zjdw=0"
                       u" and f_dwbl=1 and f_spbm not in(select f_spbm from tbsptm  where f_zjdw=1 "
                       u"))  a left joi"
                       u"n tbzmda zm  on a.f_zmbm=zm.f_zmbm and a.f_spbm=zm.f_spbm where a.f_spbm "
                       u"='0''1'  order "
                       u"by f_Dwbl desc fetch first 1 rows only) tm on da.f_spbm=tm.f_spbm where "
                       u"da.f_spbm ='0''1"
                       u"' ")
            << QStringList{} << true;
    // The DB2 reread ends in fetch first 1 row only (singular), where the DB2 Detail uses rows. It
    // has two spaces before "and tm.f_sptm<>''".
    QTest::newRow("reread 010101 db2")
            << QStringLiteral("DB2") << GoodsSql::Reread(DbDialect::Db2, QStringLiteral("010101"))
            << QString::fromUtf16(u"Select "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_"
                                  u"ggxh,da.f_sl,da.f_xxsl"
                                  u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,"
                                  u"da.f_zdsj,da.f_zgsj,da.f_zg"
                                  u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da.f_jb,"
                                  u"isnull(tm.f_sptm,'') f_sptm,i"
                                  u"snull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
                                  u"f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da."
                                  u"f_xsdj,0) f_xsdj_ from tbspda da left join (select * from "
                                  u"tbsptm  where f_zjdw=1 union s"
                                  u"elect * from tbsptm  where f_zjdw=0 and f_dwbl=1 and f_spbm "
                                  u"not in(select f_spbm from tb"
                                  u"sptm  where f_zjdw=1 )) tm on (da.f_spbm=tm.f_spbm  and "
                                  u"tm.f_sptm<>'')  where da.f_spbm "
                                  u"='010101' fetch first 1 row only")
            << QStringList{QStringLiteral("010101")} << true;
    // Doubled code in the reread; empty result.
    QTest::newRow("reread 0'1 db2")
            << QStringLiteral("DB2") << GoodsSql::Reread(DbDialect::Db2, QStringLiteral("0'1"))
            << QString::fromUtf16(u"Select "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_"
                                  u"ggxh,da.f_sl,da.f_xxsl"
                                  u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,"
                                  u"da.f_zdsj,da.f_zgsj,da.f_zg"
                                  u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da.f_jb,"
                                  u"isnull(tm.f_sptm,'') f_sptm,i"
                                  u"snull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') "
                                  u"f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da."
                                  u"f_xsdj,0) f_xsdj_ from tbspda da left join (select * from "
                                  u"tbsptm  where f_zjdw=1 union s"
                                  u"elect * from tbsptm  where f_zjdw=0 and f_dwbl=1 and f_spbm "
                                  u"not in(select f_spbm from tb"
                                  u"sptm  where f_zjdw=1 )) tm on (da.f_spbm=tm.f_spbm  and "
                                  u"tm.f_sptm<>'')  where da.f_spbm "
                                  u"='0''1' fetch first 1 row only")
            << QStringList{} << true;
    // Text identical to the SQL Server drill rows, isnull included.
    QTest::newRow("drill rows db2")
            << QStringLiteral("DB2")
            << GoodsSql::DrillRows(DbDialect::Db2, 1, 2, QStringLiteral("01"))
            << QString::fromUtf16(u"Select distinct f_spbm,f_spmc,isnull(cs.f_csmc,'') "
                                  u"f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,f_"
                                  u"spcd,da.f_mj,f_xsdj from tbspda da left join tbcsda cs on "
                                  u"da.f_sccsbm=cs.f_csbm where da"
                                  u".f_jb=2 and f_spbm Like '01%' order by f_spbm")
            << QStringList{QStringLiteral("0101"), QStringLiteral("0102")} << true;
    // Text identical to the SQL Server form; 010101 twice for its two barcode rows.
    QTest::newRow("drill rows barcode db2")
            << QStringLiteral("DB2")
            << GoodsSql::DrillRows(DbDialect::Db2, 3, 3, QStringLiteral("0101"))
            << QString::fromUtf16(
                       u"Select distinct "
                       u"da.f_spbm,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_spcd,da.f_mj,da.f_xsdj,"
                       u"isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                       u"f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,isnu"
                       u"ll(zm.f_ggxh,'') f_zmgg from tbspda da  left join tbsptm tm on "
                       u"da.f_spbm=tm.f_spbm  left"
                       u" join tbzmda zm on tm.f_spbm=zm.f_spbm and tm.f_zmbm=zm.f_zmbm   where "
                       u"da.f_jb=3 and da."
                       u"f_spbm Like '0101%' order by da.f_spbm")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010101"),
                           QStringLiteral("010102"), QStringLiteral("010103")}
            << true;
    // Text identical to the SQL Server form; 6902002 gives 010201.
    QTest::newRow("drill detail barcode db2")
            << QStringLiteral("DB2")
            << GoodsSql::DrillDetailByBarcode(DbDialect::Db2, QStringLiteral("6902002"))
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_ggxh,da.f_sl,"
                       u"da.f_xxsl"
                       u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da."
                       u"f_zgsj,da.f_zg"
                       u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,tm.f_sptm,tm.f_"
                       u"zmbm,isnull(zm"
                       u".f_zmmc,'') f_zmmc,isnull(zm.f_ggxh,'') f_zmgg,tm.f_xh,tm.f_jldw "
                       u"f_jldw_,tm.f_dwbl,da.f_"
                       u"xsdj f_xsdj_ from tbspda da ,tbsptm tm left join tbzmda zm on "
                       u"tm.f_spbm=zm.f_spbm and zm"
                       u".f_zmbm=tm.f_zmbm where da.f_spbm=tm.f_spbm  and tm.f_sptm ='6902002'")
            << QStringList{QStringLiteral("010201")} << true;
    // DB2 drill detail: the derived tm orders by f_Dwbl ascending and ends in fetch first 1 rows
    // only; the outer select has no limit.
    QTest::newRow("drill detail db2")
            << QStringLiteral("DB2")
            << GoodsSql::DrillDetail(DbDialect::Db2, QStringLiteral("020101"))
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,isnull(cs.f_csmc,'')"
                       u" f_csmc"
                       u",isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') "
                       u"f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,isn"
                       u"ull(tm.f_ggxh,'') "
                       u"f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f"
                       u"_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_"
                       u"jdrq,da.f_xskz,da."
                       u"f_spfl,da.f_jb,da.f_mj,isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) "
                       u"f_xh,isnull(tm.f_jl"
                       u"dw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ "
                       u"from tbspda da lef"
                       u"t join tbcsda cs on da.f_sccsbm=cs.f_csbm left join (Select "
                       u"a.*,zm.f_zmmc,zm.f_ggxh f_zm"
                       u"gg from tbsptm a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                       u"a.f_spbm=zm.f_spbm where"
                       u" a.f_spbm ='020101' and a.f_sptm<>''  order by f_Dwbl fetch first 1 rows "
                       u"only) tm on da."
                       u"f_spbm=tm.f_spbm where da.f_spbm ='020101' ")
            << QStringList{QStringLiteral("020101")} << true;
    // Same StockQty text as SQL Server, isnull included; 10 for 010102 over all locations.
    QTest::newRow("stock  db2") << QStringLiteral("DB2")
                                << GoodsSql::StockQty(DbDialect::Db2, QStringLiteral("202401"),
                                                      QStringLiteral(""), QStringLiteral("010102"))
                                << QString::fromUtf16(u"Select "
                                                      u"isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_"
                                                      u"sysl+f_pssl-f_xssl-f_ycsl-f_bcsl-f_shsl-"
                                                      u"f_phsl),0) f_sl from tb202401_ckslyhj "
                                                      u"where f_ckbm like '%' and f_spbm='010102'")
                                << QStringList{QStringLiteral("10")} << true;
    // No matching location, so the isnull default gives "0".
    QTest::newRow("stock 0'2 db2")
            << QStringLiteral("DB2")
            << GoodsSql::StockQty(DbDialect::Db2, QStringLiteral("202401"), QStringLiteral("0'2"),
                                  QStringLiteral("010102"))
            << QString::fromUtf16(u"Select "
                                  u"isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-f_xssl-f_"
                                  u"ycsl-f_bcsl-f_shsl-"
                                  u"f_phsl),0) f_sl from tb202401_ckslyhj where f_ckbm like "
                                  u"'0''2%' and f_spbm='010102'")
            << QStringList{QStringLiteral("0")} << true;
    // ReasonSql texts do not vary by dialect; the same four codes after sorting.
    QTest::newRow("reasons code db2")
            << QStringLiteral("DB2") << ReasonSql::Reasons(0, QStringLiteral("0"))
            << QString::fromUtf16(u"Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                                  u"f_yybm Like '0%'")
            << QStringList{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0102"),
                           QStringLiteral("0201")}
            << false;
    // Mnemonic prefix O' under DB2; 0201.
    QTest::newRow("reasons mnemonic db2")
            << QStringLiteral("DB2") << ReasonSql::Reasons(1, QStringLiteral("O'"))
            << QString::fromUtf16(u"Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                                  u" f_zjf Like 'O''%'")
            << QStringList{QStringLiteral("0201")} << false;
    // Two tbkbsp rows for 020101, unordered.
    QTest::newRow("bundle db2") << QStringLiteral("DB2")
                                << ReasonSql::Bundle(QStringLiteral("020101"))
                                << QString::fromUtf16(
                                           u"Select f_spbm from tbkbsp Where f_spbm='020101'")
                                << QStringList{QStringLiteral("020101"), QStringLiteral("020101")}
                                << false;
    // DB2 keeps len but moves the row limit to a trailing fetch first 1 row only.
    QTest::newRow("dept length db2")
            << QStringLiteral("DB2") << GoodsStateSql::DeptCodeLength(DbDialect::Db2)
            << QString::fromUtf16(
                       u"select len(f_bmbm) f_len from tbbmda where f_jb=1 fetch first 1 row only")
            << QStringList{QStringLiteral("2")} << true;
    // Existence check with DB2's fetch clause; any single row passes.
    QTest::newRow("any control row db2")
            << QStringLiteral("DB2") << GoodsStateSql::AnyControlRow(DbDialect::Db2)
            << QString::fromUtf16(u"select f_spbm from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm fetch firs"
                                  u"t 1 row only")
            << QStringList{QStringLiteral("*")} << true;
    // Same Control text as in every dialect; 0001.
    QTest::newRow("control 02 db2")
            << QStringLiteral("DB2")
            << GoodsStateSql::Control(QStringLiteral("02"), QStringLiteral("01"),
                                      QStringLiteral("010101"))
            << QString::fromUtf16(u" select "
                                  u"kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_"
                                  u"yxdp,f_yxsfdp,f_yxzl"
                                  u",f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_"
                                  u"bmlx=1 and kz.f_bmbm='01' and kz.f_spbm='010101'")
            << QStringList{QStringLiteral("0001")} << true;
    // Goods-only control row; 0001.
    QTest::newRow("control 10 db2")
            << QStringLiteral("DB2")
            << GoodsStateSql::Control(QStringLiteral("10"), QStringLiteral("01"),
                                      QStringLiteral("020101"))
            << QString::fromUtf16(u" select "
                                  u"kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_"
                                  u"yxdp,f_yxsfdp,f_yxzl"
                                  u",f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_"
                                  u"spbm='020101'")
            << QStringList{QStringLiteral("0001")} << true;
    // The union form again gives "1" then "0".
    QTest::newRow("control 00 db2")
            << QStringLiteral("DB2")
            << GoodsStateSql::Control(QStringLiteral("00"), QStringLiteral("01"),
                                      QStringLiteral("010101"))
            << QString::fromUtf16(u"select "
                                  u"kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_"
                                  u"yxzp,f_yxdp,f_yxsf"
                                  u"dp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm "
                                  u"and kz.f_bmlx=1 and kz.f_bmbm='01' and kz.f_spbm='010101' "
                                  u"union all select kz.f_bmlx,kz."
                                  u"f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,"
                                  u"f_yxsfdp,f_yxzl,f_zykz,f_t"
                                  u"htj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                                  u"kz.f_bmbm in (select f_bmflbm from tbdjbmfldz where "
                                  u"f_dzbm='01') and kz.f_spbm='010101' "
                                  u"order by f_bmlx Desc")
            << QStringList{QStringLiteral("1"), QStringLiteral("0")} << true;
    // Fully doubled codes, empty result.
    QTest::newRow("control quote db2")
            << QStringLiteral("DB2")
            << GoodsStateSql::Control(QStringLiteral("00"), QStringLiteral("0'1"),
                                      QStringLiteral("0'1"))
            << QString::fromUtf16(u"select "
                                  u"kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_"
                                  u"yxzp,f_yxdp,f_yxsf"
                                  u"dp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm "
                                  u"and kz.f_bmlx=1 and kz.f_bmbm='0''1' and kz.f_spbm='0''1' "
                                  u"union all select kz.f_bmlx,kz."
                                  u"f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,"
                                  u"f_yxsfdp,f_yxzl,f_zykz,f_t"
                                  u"htj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                                  u"kz.f_bmbm in (select f_bmflbm from tbdjbmfldz where "
                                  u"f_dzbm='0''1') and kz.f_spbm='0''1' "
                                  u"order by f_bmlx Desc")
            << QStringList{} << true;
    // Oracle block: it shares DB2's fetch first syntax and uses nvl where the others use isnull.
    QTest::newRow("params ora")
            << QStringLiteral("ORACLE") << GoodsSql::SystemParameters()
            << QString::fromUtf16(
                       u"Select f_csmc,f_Csz from tbSysMsg Where f_Csmc='dqny' or f_Csmc='lxckkc' ")
            << QStringList{QStringLiteral("dqny"), QStringLiteral("lxckkc")} << false;
    // Same text as DB2's name search; 010201.
    QTest::newRow("name O'Brien ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByName(DbDialect::Oracle, QStringLiteral("O'Brien"), XN)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,'"
                       u" ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
                       u"da.f_sccsbm=cs.f_c"
                       u"sbm where f_spmc Like '%O''Brien%'  and da.f_spbm in(select distinct "
                       u"f_spbm f_spbm from "
                       u"tbcwsp where f_cwbm='RQC' and f_Id=''  and f_spmc like '%') order by "
                       u"f_spmc fetch first "
                       u"1000 row only")
            << QStringList{QStringLiteral("010201")} << true;
    // Unescaped % under Oracle; 020101.
    QTest::newRow("name 50% ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByName(DbDialect::Oracle, QStringLiteral("50%"), XN)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,'"
                       u" ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
                       u"da.f_sccsbm=cs.f_c"
                       u"sbm where f_spmc Like '%50%%'  and da.f_spbm in(select distinct f_spbm "
                       u"f_spbm from tbcws"
                       u"p where f_cwbm='RQC' and f_Id=''  and f_spmc like '%') order by f_spmc "
                       u"fetch first 1000 "
                       u"row only")
            << QStringList{QStringLiteral("020101")} << true;
    // Chinese name, no extra; 010101.
    QTest::newRow("name 可乐 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByName(DbDialect::Oracle, QStringLiteral("可乐"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,'"
                       u" ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da left join tbcsda cs on "
                       u"da.f_sccsbm=cs.f_c"
                       u"sbm where f_spmc Like '%可乐%'  order by f_spmc fetch first 1000 row only")
            << QStringList{QStringLiteral("010101")} << true;
    // Same two-space "tbspda  da" spelling as DB2's exact search.
    QTest::newRow("article exact KL-001 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByArticleExact(DbDialect::Oracle, QStringLiteral("KL-001"), XA)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda  da left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh = 'KL-001'  and da.f_spbm "
                       u"in(select distinct f_sp"
                       u"bm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_sphh like "
                       u"'%') order by f_sp"
                       u"hh fetch first 1000 row only")
            << QStringList{QStringLiteral("010101")} << true;
    // Doubled quote in equality; 010201.
    QTest::newRow("article exact O'B-1 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByArticleExact(DbDialect::Oracle, QStringLiteral("O'B-1"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda  da left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh = 'O''B-1'  order by f_sphh fetch "
                       u"first 1000 row "
                       u"only")
            << QStringList{QStringLiteral("010201")} << true;
    // Prefix form; the same two goods as in the other dialects.
    QTest::newRow("article prefix KL-001 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByArticlePrefix(DbDialect::Oracle, QStringLiteral("KL-001"), XA)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da  left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh Like 'KL-001%'  and da.f_spbm "
                       u"in(select distinct "
                       u"f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_sphh like "
                       u"'%') order by "
                       u"f_sphh fetch first 1000 row only")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010102")} << true;
    // Quote-only prefix; 010201.
    QTest::newRow("article prefix O' ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByArticlePrefix(DbDialect::Oracle, QStringLiteral("O'"), XA)
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f"
                       u"_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg from tbspda da  left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm where da.f_mj=1 and f_sphh Like 'O''%'  and da.f_spbm "
                       u"in(select distinct f_s"
                       u"pbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id=''  and f_sphh like "
                       u"'%') order by f_s"
                       u"phh fetch first 1000 row only")
            << QStringList{QStringLiteral("010201")} << true;
    // Same guarded union as DB2, so 010201 appears once.
    QTest::newRow("barcode 6902 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByBarcode(DbDialect::Oracle, QStringLiteral("6902"), XB, false)
            << QString::fromUtf16(
                       u"Select distinct tm.f_spbm,tm.f_sptm,tm.f_zmbm,zm.f_zmmc,zm.f_ggxh "
                       u"f_zmgg,da.f_spmc,f_phh"
                       u"s,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select * from tbsptm  where "
                       u"f_zjdw=1 union s"
                       u"elect * from tbsptm  where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select "
                       u"f_spbm from tb"
                       u"sptm  where f_zjdw=1 ))  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm "
                       u"and tm.f_zmbm=zm."
                       u"f_zmbm,tbspda da where tm.f_spbm=da.f_spbm  and tm.f_sptm Like '6902%'  "
                       u"and tm.f_spbm in"
                       u"(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id='' "
                       u") order by tm."
                       u"f_sptm fetch first 1000 row only")
            << QStringList{QStringLiteral("010201")} << true;
    // Doubled quote, empty list.
    QTest::newRow("barcode 69' ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::ByBarcode(DbDialect::Oracle, QStringLiteral("69'"), XB, false)
            << QString::fromUtf16(
                       u"Select distinct tm.f_spbm,tm.f_sptm,tm.f_zmbm,zm.f_zmmc,zm.f_ggxh "
                       u"f_zmgg,da.f_spmc,f_phh"
                       u"s,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from (select * from tbsptm  where "
                       u"f_zjdw=1 union s"
                       u"elect * from tbsptm  where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select "
                       u"f_spbm from tb"
                       u"sptm  where f_zjdw=1 ))  tm left join tbzmda zm on tm.f_spbm=zm.f_spbm "
                       u"and tm.f_zmbm=zm."
                       u"f_zmbm,tbspda da where tm.f_spbm=da.f_spbm  and tm.f_sptm Like '69''%'  "
                       u"and tm.f_spbm in"
                       u"(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and f_Id='' "
                       u") order by tm."
                       u"f_sptm fetch first 1000 row only")
            << QStringList{} << true;
    // Dialect-free CodeMinLevel text; 3.
    QTest::newRow("min level 01 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::CodeMinLevel(DbDialect::Oracle, QStringLiteral("01"), X0)
            << QString::fromUtf16(u"Select min(f_jb) as m_jb from tbspda da where f_spbm Like "
                                  u"'01%'  and da.f_spbm in(select"
                                  u" distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
                                  u"f_Id=''  and f_spbm like '%')")
            << QStringList{QStringLiteral("3")} << true;
    // NULL minimum read back as "".
    QTest::newRow("min level 0'1 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::CodeMinLevel(DbDialect::Oracle, QStringLiteral("0'1"), QString())
            << QString::fromUtf16(
                       u"Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0''1%' ")
            << QStringList{QStringLiteral("")} << true;
    // Same CodeLevelRows text as the other dialects.
    QTest::newRow("level rows ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::CodeLevelRows(DbDialect::Oracle, 2, QStringLiteral("01"), QString())
            << QString::fromUtf16(
                       u"Select distinct "
                       u"f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,da.f_mj,f_xsdj from "
                       u"tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where da.f_jb=2 "
                       u"and f_spbm Like '"
                       u"01%'  order by f_spbm")
            << QStringList{QStringLiteral("0101"), QStringLiteral("0102")} << true;
    // Oracle's Detail replaces every isnull with nvl, including nvl(cs.f_csmc,''). Otherwise it
    // follows the DB2 column order and inner fetch clause.
    QTest::newRow("detail 010102 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::Detail(DbDialect::Oracle, QStringLiteral("010102"), QString())
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,nvl(cs.f_csmc,'') "
                       u"f_csmc,nv"
                       u"l(tm.f_sptm,'') f_sptm,nvl(tm.f_zmbm,'') f_zmbm,nvl(tm.f_zmmc,'') "
                       u"f_zmmc,nvl(tm.f_ggxh,'"
                       u"') "
                       u"f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_"
                       u"xsdj,da.f_hyj,"
                       u"da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da."
                       u"f_spfl,da.f_jb,"
                       u"da.f_mj,nvl(tm.f_sptm,'') f_sptm,nvl(tm.f_xh,0) f_xh,nvl(tm.f_jldw,'') "
                       u"f_jldw_,nvl(tm.f_"
                       u"dwbl,1) f_dwbl,nvl(da.f_xsdj,0) f_xsdj_ from tbspda da left join tbcsda "
                       u"cs on da.f_sccsb"
                       u"m=cs.f_csbm left join (Select a.*,zm.f_zmmc,zm.f_ggxh f_zmgg from (select "
                       u"* from tbsptm "
                       u" where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 and f_dwbl=1 "
                       u"and f_spbm not i"
                       u"n(select f_spbm from tbsptm  where f_zjdw=1 ))  a left join tbzmda zm  on "
                       u"a.f_zmbm=zm.f_"
                       u"zmbm and a.f_spbm=zm.f_spbm where a.f_spbm ='010102'  order by f_Dwbl "
                       u"desc fetch first 1"
                       u" rows only) tm on da.f_spbm=tm.f_spbm where da.f_spbm ='010102' ")
            << QStringList{QStringLiteral("010102")} << true;
    // Doubled code under Oracle; empty result.
    QTest::newRow("detail 0'1 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::Detail(DbDialect::Oracle, QStringLiteral("0'1"), QString())
            << QString::fromUtf16(u"Select "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,nvl(cs.f_"
                                  u"csmc,'') f_csmc,nv"
                                  u"l(tm.f_sptm,'') f_sptm,nvl(tm.f_zmbm,'') "
                                  u"f_zmbm,nvl(tm.f_zmmc,'') f_zmmc,nvl(tm.f_ggxh,'"
                                  u"') "
                                  u"f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_"
                                  u"bzq,da.f_xsdj,da.f_hyj,"
                                  u"da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da."
                                  u"f_xskz,da.f_spfl,da.f_jb,"
                                  u"da.f_mj,nvl(tm.f_sptm,'') f_sptm,nvl(tm.f_xh,0) "
                                  u"f_xh,nvl(tm.f_jldw,'') f_jldw_,nvl(tm.f_"
                                  u"dwbl,1) f_dwbl,nvl(da.f_xsdj,0) f_xsdj_ from tbspda da left "
                                  u"join tbcsda cs on da.f_sccsb"
                                  u"m=cs.f_csbm left join (Select a.*,zm.f_zmmc,zm.f_ggxh f_zmgg "
                                  u"from (select * from tbsptm "
                                  u" where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 and "
                                  u"f_dwbl=1 and f_spbm not i"
                                  u"n(select f_spbm from tbsptm  where f_zjdw=1 ))  a left join "
                                  u"tbzmda zm  on a.f_zmbm=zm.f_"
                                  u"zmbm and a.f_spbm=zm.f_spbm where a.f_spbm ='0''1'  order by "
                                  u"f_Dwbl desc fetch first 1 r"
                                  u"ows only) tm on da.f_spbm=tm.f_spbm where da.f_spbm ='0''1' ")
            << QStringList{} << true;
    // In Oracle an empty string literal is null, so comparing with '' never holds. This text tests
    // length(trim(tm.f_sptm))>0 instead, which keeps only barcodes with a non-blank value.
    QTest::newRow("reread 010101 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::Reread(DbDialect::Oracle, QStringLiteral("010101"))
            << QString::fromUtf16(u"Select "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_"
                                  u"ggxh,da.f_sl,da.f_xxsl"
                                  u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,"
                                  u"da.f_zdsj,da.f_zgsj,da.f_zg"
                                  u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da.f_jb,nvl("
                                  u"tm.f_sptm,'') f_sptm,nvl("
                                  u"tm.f_xh,0) f_xh,nvl(tm.f_jldw,'') f_jldw_,nvl(tm.f_dwbl,1) "
                                  u"f_dwbl,nvl(da.f_xsdj,0) f_xsd"
                                  u"j_ from tbspda da left join (select * from tbsptm  where "
                                  u"f_zjdw=1 union select * from tb"
                                  u"sptm  where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select "
                                  u"f_spbm from tbsptm  where f_z"
                                  u"jdw=1 )) tm on (da.f_spbm=tm.f_spbm  and "
                                  u"length(trim(tm.f_sptm))>0)  where da.f_spbm ='0"
                                  u"10101' fetch first 1 row only")
            << QStringList{QStringLiteral("010101")} << true;
    // Doubled code in the Oracle reread; empty result.
    QTest::newRow("reread 0'1 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::Reread(DbDialect::Oracle, QStringLiteral("0'1"))
            << QString::fromUtf16(u"Select "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_"
                                  u"ggxh,da.f_sl,da.f_xxsl"
                                  u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,"
                                  u"da.f_zdsj,da.f_zgsj,da.f_zg"
                                  u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_mj,da.f_jb,nvl("
                                  u"tm.f_sptm,'') f_sptm,nvl("
                                  u"tm.f_xh,0) f_xh,nvl(tm.f_jldw,'') f_jldw_,nvl(tm.f_dwbl,1) "
                                  u"f_dwbl,nvl(da.f_xsdj,0) f_xsd"
                                  u"j_ from tbspda da left join (select * from tbsptm  where "
                                  u"f_zjdw=1 union select * from tb"
                                  u"sptm  where f_zjdw=0 and f_dwbl=1 and f_spbm not in(select "
                                  u"f_spbm from tbsptm  where f_z"
                                  u"jdw=1 )) tm on (da.f_spbm=tm.f_spbm  and "
                                  u"length(trim(tm.f_sptm))>0)  where da.f_spbm ='0"
                                  u"''1' fetch first 1 row only")
            << QStringList{} << true;
    // Oracle drill rows with nvl on f_csmc; 0101 and 0102.
    QTest::newRow("drill rows ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::DrillRows(DbDialect::Oracle, 1, 2, QStringLiteral("01"))
            << QString::fromUtf16(u"Select distinct f_spbm,f_spmc,nvl(cs.f_csmc,'') "
                                  u"f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,f_spc"
                                  u"d,da.f_mj,f_xsdj from tbspda da left join tbcsda cs on "
                                  u"da.f_sccsbm=cs.f_csbm where da.f_"
                                  u"jb=2 and f_spbm Like '01%' order by f_spbm")
            << QStringList{QStringLiteral("0101"), QStringLiteral("0102")} << true;
    // Every isnull is replaced by nvl; still one row per barcode row, so 010101 appears twice.
    QTest::newRow("drill rows barcode ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::DrillRows(DbDialect::Oracle, 3, 3, QStringLiteral("0101"))
            << QString::fromUtf16(
                       u"Select distinct "
                       u"da.f_spbm,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_spcd,da.f_mj,da.f_xsdj,"
                       u"nvl(tm.f_sptm,'') f_sptm,nvl(tm.f_zmbm,'') f_zmbm,nvl(zm.f_zmmc,'') "
                       u"f_zmmc,nvl(zm.f_ggxh"
                       u",'') f_zmgg from tbspda da  left join tbsptm tm on da.f_spbm=tm.f_spbm  "
                       u"left join tbzmda"
                       u" zm on tm.f_spbm=zm.f_spbm and tm.f_zmbm=zm.f_zmbm   where da.f_jb=3 and "
                       u"da.f_spbm Like "
                       u"'0101%' order by da.f_spbm")
            << QStringList{QStringLiteral("010101"), QStringLiteral("010101"),
                           QStringLiteral("010102"), QStringLiteral("010103")}
            << true;
    // Oracle form of the barcode drill detail; only the zm columns use nvl.
    QTest::newRow("drill detail barcode ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::DrillDetailByBarcode(DbDialect::Oracle, QStringLiteral("6902002"))
            << QString::fromUtf16(
                       u"Select "
                       u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,da.f_ggxh,da.f_sl,"
                       u"da.f_xxsl"
                       u",da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da."
                       u"f_zgsj,da.f_zg"
                       u"kc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,tm.f_sptm,tm.f_"
                       u"zmbm,nvl(zm.f_"
                       u"zmmc,'') f_zmmc,nvl(zm.f_ggxh,'') f_zmgg,tm.f_xh,tm.f_jldw "
                       u"f_jldw_,tm.f_dwbl,da.f_xsdj f"
                       u"_xsdj_ from tbspda da ,tbsptm tm left join tbzmda zm on "
                       u"tm.f_spbm=zm.f_spbm and zm.f_zmb"
                       u"m=tm.f_zmbm where da.f_spbm=tm.f_spbm  and tm.f_sptm ='6902002'")
            << QStringList{QStringLiteral("010201")} << true;
    // The derived tm filters length(trim(a.f_sptm))>0 rather than <>'' for the same empty-string
    // reason as the Oracle reread. It still orders by f_Dwbl ascending.
    QTest::newRow("drill detail ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::DrillDetail(DbDialect::Oracle, QStringLiteral("020101"))
            << QString::fromUtf16(u"Select "
                                  u"da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,nvl(cs.f_"
                                  u"csmc,'') f_csmc,nv"
                                  u"l(tm.f_sptm,'') f_sptm,nvl(tm.f_zmbm,'') "
                                  u"f_zmbm,nvl(tm.f_zmmc,'') f_zmmc,nvl(tm.f_ggxh,'"
                                  u"') "
                                  u"f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_"
                                  u"bzq,da.f_xsdj,da.f_hyj,"
                                  u"da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,da."
                                  u"f_xskz,da.f_spfl,da.f_jb,"
                                  u"da.f_mj,nvl(tm.f_sptm,'') f_sptm,nvl(tm.f_xh,0) "
                                  u"f_xh,nvl(tm.f_jldw,'') f_jldw_,nvl(tm.f_"
                                  u"dwbl,1) f_dwbl,nvl(da.f_xsdj,0) f_xsdj_ from tbspda da left "
                                  u"join tbcsda cs on da.f_sccsb"
                                  u"m=cs.f_csbm left join (Select a.*,zm.f_zmmc,zm.f_ggxh f_zmgg "
                                  u"from tbsptm a left join tbz"
                                  u"mda zm  on a.f_zmbm=zm.f_zmbm and a.f_spbm=zm.f_spbm where "
                                  u"a.f_spbm ='020101' and length"
                                  u"(trim(a.f_sptm))>0  order by f_Dwbl fetch first 1 rows only) "
                                  u"tm on da.f_spbm=tm.f_spbm w"
                                  u"here da.f_spbm ='020101' ")
            << QStringList{QStringLiteral("020101")} << true;
    // nvl(sum(...),0) plays the part of isnull; 10.
    QTest::newRow("stock  ora") << QStringLiteral("ORACLE")
                                << GoodsSql::StockQty(DbDialect::Oracle, QStringLiteral("202401"),
                                                      QStringLiteral(""), QStringLiteral("010102"))
                                << QString::fromUtf16(u"Select "
                                                      u"nvl(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+"
                                                      u"f_pssl-f_xssl-f_ycsl-f_bcsl-f_shsl-f_p"
                                                      u"hsl),0) f_sl from tb202401_ckslyhj where "
                                                      u"f_ckbm like '%' and f_spbm='010102'")
                                << QStringList{QStringLiteral("10")} << true;
    // The empty sum becomes "0" through nvl.
    QTest::newRow("stock 0'2 ora")
            << QStringLiteral("ORACLE")
            << GoodsSql::StockQty(DbDialect::Oracle, QStringLiteral("202401"),
                                  QStringLiteral("0'2"), QStringLiteral("010102"))
            << QString::fromUtf16(u"Select "
                                  u"nvl(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-f_xssl-f_"
                                  u"ycsl-f_bcsl-f_shsl-f_p"
                                  u"hsl),0) f_sl from tb202401_ckslyhj where f_ckbm like '0''2%' "
                                  u"and f_spbm='010102'")
            << QStringList{QStringLiteral("0")} << true;
    // Same reason text as the other dialects.
    QTest::newRow("reasons code ora")
            << QStringLiteral("ORACLE") << ReasonSql::Reasons(0, QStringLiteral("0"))
            << QString::fromUtf16(u"Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                                  u"f_yybm Like '0%'")
            << QStringList{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0102"),
                           QStringLiteral("0201")}
            << false;
    // Mnemonic prefix; 0201.
    QTest::newRow("reasons mnemonic ora")
            << QStringLiteral("ORACLE") << ReasonSql::Reasons(1, QStringLiteral("O'"))
            << QString::fromUtf16(u"Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                                  u" f_zjf Like 'O''%'")
            << QStringList{QStringLiteral("0201")} << false;
    // Two tbkbsp rows for 020101.
    QTest::newRow("bundle ora") << QStringLiteral("ORACLE")
                                << ReasonSql::Bundle(QStringLiteral("020101"))
                                << QString::fromUtf16(
                                           u"Select f_spbm from tbkbsp Where f_spbm='020101'")
                                << QStringList{QStringLiteral("020101"), QStringLiteral("020101")}
                                << false;
    // Oracle's length counts trailing blanks while SQL Server's len ignores them, so the text
    // strips them with rtrim first. The expected length is 2.
    QTest::newRow("dept length ora")
            << QStringLiteral("ORACLE") << GoodsStateSql::DeptCodeLength(DbDialect::Oracle)
            << QString::fromUtf16(u"select length(rtrim(f_bmbm)) f_len from tbbmda where f_jb=1 "
                                  u"fetch first 1 row only")
            << QStringList{QStringLiteral("2")} << true;
    // Existence check with the fetch clause.
    QTest::newRow("any control row ora")
            << QStringLiteral("ORACLE") << GoodsStateSql::AnyControlRow(DbDialect::Oracle)
            << QString::fromUtf16(u"select f_spbm from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm fetch firs"
                                  u"t 1 row only")
            << QStringList{QStringLiteral("*")} << true;
    // Department-specific control row; 0001.
    QTest::newRow("control 02 ora")
            << QStringLiteral("ORACLE")
            << GoodsStateSql::Control(QStringLiteral("02"), QStringLiteral("01"),
                                      QStringLiteral("010101"))
            << QString::fromUtf16(u" select "
                                  u"kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_"
                                  u"yxdp,f_yxsfdp,f_yxzl"
                                  u",f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_"
                                  u"bmlx=1 and kz.f_bmbm='01' and kz.f_spbm='010101'")
            << QStringList{QStringLiteral("0001")} << true;
    // Goods-only control row; 0001.
    QTest::newRow("control 10 ora")
            << QStringLiteral("ORACLE")
            << GoodsStateSql::Control(QStringLiteral("10"), QStringLiteral("01"),
                                      QStringLiteral("020101"))
            << QString::fromUtf16(u" select "
                                  u"kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_"
                                  u"yxdp,f_yxsfdp,f_yxzl"
                                  u",f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_"
                                  u"spbm='020101'")
            << QStringList{QStringLiteral("0001")} << true;
    // The union form gives "1" then "0".
    QTest::newRow("control 00 ora")
            << QStringLiteral("ORACLE")
            << GoodsStateSql::Control(QStringLiteral("00"), QStringLiteral("01"),
                                      QStringLiteral("010101"))
            << QString::fromUtf16(u"select "
                                  u"kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_"
                                  u"yxzp,f_yxdp,f_yxsf"
                                  u"dp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm "
                                  u"and kz.f_bmlx=1 and kz.f_bmbm='01' and kz.f_spbm='010101' "
                                  u"union all select kz.f_bmlx,kz."
                                  u"f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,"
                                  u"f_yxsfdp,f_yxzl,f_zykz,f_t"
                                  u"htj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                                  u"kz.f_bmbm in (select f_bmflbm from tbdjbmfldz where "
                                  u"f_dzbm='01') and kz.f_spbm='010101' "
                                  u"order by f_bmlx Desc")
            << QStringList{QStringLiteral("1"), QStringLiteral("0")} << true;
    // Fully doubled codes; empty result.
    QTest::newRow("control quote ora")
            << QStringLiteral("ORACLE")
            << GoodsStateSql::Control(QStringLiteral("00"), QStringLiteral("0'1"),
                                      QStringLiteral("0'1"))
            << QString::fromUtf16(u"select "
                                  u"kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_"
                                  u"yxzp,f_yxdp,f_yxsf"
                                  u"dp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm "
                                  u"and kz.f_bmlx=1 and kz.f_bmbm='0''1' and kz.f_spbm='0''1' "
                                  u"union all select kz.f_bmlx,kz."
                                  u"f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,f_yxdp,"
                                  u"f_yxsfdp,f_yxzl,f_zykz,f_t"
                                  u"htj from tblsdkz kz,tbspjyztda jyzt where "
                                  u"kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                                  u"kz.f_bmbm in (select f_bmflbm from tbdjbmfldz where "
                                  u"f_dzbm='0''1') and kz.f_spbm='0''1' "
                                  u"order by f_bmlx Desc")
            << QStringList{} << true;
}

// Runs per data row. It pins the text first, then executes it and checks the first column of the
// rows it returns.
void TestLookupSql::statements()
{
    QFETCH(QString, dialect);
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QFETCH(QStringList, rows);
    QFETCH(bool, ordered);

    // The text is compared before execution, so a wrong statement fails with a diff of the two
    // texts and is never sent.
    QCOMPARE(built, expected);

    // The coordinator is chosen by the row's dialect string, so the DB2 and Oracle texts run
    // through their own coordinators rather than the SQL Server one.
    CoorDisp coordinator(m_fixture->coordinator(dialect));
    QVariant packet;
    // A false result means the statement failed. packet then carries the error messages as a
    // string list, which QFAIL prints one per line.
    const bool ok = coordinator.OpenDataPacket(built, packet);
    if (!ok)
        QFAIL(qPrintable(packet.toStringList().join(QLatin1Char('\n'))));
    // Only the records are used; field names and types are not checked here.
    const DataPacket p = DataPacket::fromVariant(packet);
    QStringList got;
    // Only column 0 of each record is checked. toString turns a NULL into "", which is what the
    // "min level 0'1" rows expect.
    for (const PacketRecord &r : p.records)
        got << r.value(0).toString();
    // The "*" marker checks the count only and skips the value comparison.
    if (rows == QStringList{QStringLiteral("*")}) {
        QCOMPARE(got.size(), 1);
        return;
    }
    // Unordered rows are compared as sorted lists, so duplicates still count: bundle expects
    // 020101 twice, not once.
    if (!ordered) {
        got.sort();
        rows.sort();
    }
    // For ordered rows the database's order must match the expected list exactly, including
    // duplicates.
    QCOMPARE(got, rows);
}

// Each row pairs typed text with the exact text expected inside the quotes.
void TestLookupSql::escapeDoublesQuotesOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inLiteral");
    QTest::newRow("plain") << QStringLiteral("0101") << QStringLiteral("0101");
    // One quote becomes two.
    QTest::newRow("one quote") << QStringLiteral("O'Brien") << QStringLiteral("O''Brien");
    // Two quotes become four, so the doubling is applied per character and not once per text.
    QTest::newRow("quotes only") << QStringLiteral("''") << QStringLiteral("''''");
    // A text that tries to close the literal early gets each of its five quotes doubled, so it
    // stays one literal.
    QTest::newRow("closing attempt")
            << QStringLiteral("x' or '1'='1") << QStringLiteral("x'' or ''1''=''1");
    // % and _ come through unchanged, so in a Like they still act as wildcards, as the "name 50%"
    // rows show.
    QTest::newRow("wildcards stay") << QStringLiteral("50%_") << QStringLiteral("50%_");
    // Non-ASCII characters come through unchanged.
    QTest::newRow("chinese") << QStringLiteral("可乐") << QStringLiteral("可乐");
}

// Checks the escape function alone, with no statement around it.
void TestLookupSql::escapeDoublesQuotesOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, inLiteral);
    QCOMPARE(SqlEscape(typed), inLiteral);
}

// A NUL that slipped into a typed text (pasted) ended the statement inside its literal:
// the clerk saw "unterminated quoted string" instead of the goods.
void TestLookupSql::typedNulDoesNotCutTheStatement()
{
    // Builds the two Chinese characters with a NUL between them, as a pasted text might carry.
    const QString typed = QStringLiteral("可") + QChar(0) + QStringLiteral("乐");
    const QString sql = GoodsSql::ByName(DbDialect::SqlServer, typed, QString());
    // The built statement must contain no NUL at all.
    QVERIFY(!sql.contains(QChar(0)));
    // Runs through the SQL Server coordinator, which would otherwise read the literal only up to
    // the NUL.
    CoorDisp coordinator(m_fixture->coordinator(QStringLiteral("SQLSERVER")));
    QVariant packet;
    // On failure the coordinator's messages are printed.
    QVERIFY2(coordinator.OpenDataPacket(sql, packet),
             qPrintable(packet.toStringList().join(QLatin1Char('\n'))));
    // The statement must find exactly the goods named 可乐, so the NUL may neither cut nor widen the
    // match.
    const DataPacket p = DataPacket::fromVariant(packet);
    QCOMPARE(p.records.size(), 1);
    // Reads f_spmc by field name, since ByName selects f_spbm first.
    QCOMPARE(p.records.first().value(p.fieldIndex(QStringLiteral("f_spmc"))).toString(),
             QStringLiteral("可乐"));
}

// Checks blank handling in Extra itself and in a builder that uses it.
void TestLookupSql::blankExtraConditionIsLeftOut()
{
    // Blank after trimming: nothing; otherwise inserted untrimmed.
    QCOMPARE(GoodsSql::Extra(QStringLiteral("   ")), QString());
    // Leading and trailing spaces of a non-blank extra survive, which the expected statement texts
    // rely on for their doubled spaces.
    QCOMPARE(GoodsSql::Extra(QStringLiteral(" and 1=1 ")), QStringLiteral(" and 1=1 "));
    // A spaces-only extra yields the same statement as an empty one, so no stray blanks end up
    // before order by.
    QCOMPARE(GoodsSql::ByName(DbDialect::SqlServer, QStringLiteral("a"), QStringLiteral("  ")),
             GoodsSql::ByName(DbDialect::SqlServer, QStringLiteral("a"), QString()));
}

// DialectOf maps a database-type string to a DbDialect, with SQL Server as the fallback.
void TestLookupSql::unknownDatabaseTypeUsesSqlServerTexts()
{
    QCOMPARE(DialectOf(QStringLiteral("SQLSERVER")), DbDialect::SqlServer);
    QCOMPARE(DialectOf(QStringLiteral("DB2")), DbDialect::Db2);
    QCOMPARE(DialectOf(QStringLiteral("ORACLE")), DbDialect::Oracle);
    // A lower-case name with a trailing space still maps to Oracle, so the match ignores case and
    // surrounding blanks.
    QCOMPARE(DialectOf(QStringLiteral("oracle ")), DbDialect::Oracle);
    // An unknown type falls back to SQL Server and its statement texts.
    QCOMPARE(DialectOf(QStringLiteral("MYSQL")), DbDialect::SqlServer);
    // An empty string falls back the same way.
    QCOMPARE(DialectOf(QString()), DbDialect::SqlServer);
}

// These tests need no widgets, so QTest runs them without a GUI application.
QTEST_GUILESS_MAIN(TestLookupSql)
#include "tst_lookup_sql.moc"
