/*
 * Builds the SQL texts of the goods lookups as plain strings, one function per lookup step, most
 * of them choosing between a SQL Server text with top n and a DB2-style text with fetch first that
 * fx rewrites for Oracle. Typed or chosen values go through SqlEscape, and the caller's extra
 * condition goes through Extra, before they are spliced in. The pack subqueries D1 and D2 are
 * shared by the barcode, detail and reread texts. Only the fixed parts of a text pass through fx;
 * values and the extra condition are appended after it, so they are never rewritten for Oracle.
 */
#include "GoodsSql.h"

#include <QRegularExpression>

namespace GoodsSql {
namespace {

// Pack rows: the base pack of each goods item, or its single-unit row when it has none.
const QString D1 = QStringLiteral(
        "(select * from tbsptm  where f_zjdw=1 union select * from tbsptm  where f_zjdw=0 and "
        "f_dwbl=1 and f_spbm not in(select f_spbm from tbsptm  where f_zjdw=1 )) ");
// Pack rows: base packs and every single-unit row.
const QString D2 = QStringLiteral("(select * from tbsptm  where f_zjdw=1 union select * from "
                                  "tbsptm  where f_zjdw=0 and f_dwbl=1 ) ");

// Oracle takes the DB2 texts with NVL for isnull, and tests a barcode for being non-empty
// without comparing it with '' (which Oracle holds as null, so "<>''" never holds there).
QString fx(DbDialect d, const QString &fixedText)
{
    // Every dialect but Oracle gets the text back unchanged, so the SQL Server and DB2 texts keep
    // isnull and <>'' exactly as written.
    if (d != DbDialect::Oracle)
        return fixedText;
    // Matches a table-qualified barcode column compared with '' and captures the column, so
    // "a.f_sptm<>''" becomes "length(trim(a.f_sptm))>0"; a bare f_sptm without a prefix is not
    // matched. Being static, it is compiled only once.
    static const QRegularExpression notEmpty(QStringLiteral("(\\w+\\.f_sptm)<>''"));
    QString t = fixedText;
    // A plain text replace: "isnull(tm.f_xh,0)" becomes "nvl(tm.f_xh,0)". It applies to every
    // "isnull(" in the fixed text handed in.
    t.replace(QStringLiteral("isnull("), QStringLiteral("nvl("));
    t.replace(notEmpty, QStringLiteral("length(trim(\\1))>0"));
    return t;
}

// Only SQL Server takes the top n texts; DB2 and Oracle share the fetch first texts.
bool isSqlServer(DbDialect d)
{
    return d == DbDialect::SqlServer;
}

} // namespace

QString Extra(const QString &extraCondition)
{
    // A blank or all-space condition gives an empty string, and any other is returned as given,
    // leading spaces included. It lands after the match and before any order by, so it has to
    // continue the where clause.
    return extraCondition.trimmed().isEmpty() ? QString() : extraCondition;
}

QString SystemParameters()
{
    // The same text on every dialect: the tbSysMsg rows of the two parameter names, with their
    // values in f_Csz.
    return QStringLiteral(
            "Select f_csmc,f_Csz from tbSysMsg Where f_Csmc='dqny' or f_Csmc='lxckkc' ");
}

// Contains-match on f_spmc with the escaped text between two % wildcards, so an empty text matches
// every name, capped at 1000 rows. The SQL Server text puts the blank f_sptm column last, while
// the other text puts it before the blank f_zm columns, so read these columns by name.
QString ByName(DbDialect d, const QString &text, const QString &extraCondition)
{
    const QString t = SqlEscape(text);
    const QString x = Extra(extraCondition);
    if (isSqlServer(d))
        return QStringLiteral("Select distinct top 1000 f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,"
                              "f_ggxh,da.f_mj,f_xsdj,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' "
                              "f_sptm  from tbspda da left join tbcsda cs on "
                              "da.f_sccsbm=cs.f_csbm where f_spmc Like '%") +
               t + QStringLiteral("%' ") + x + QStringLiteral(" order by f_spmc");
    // The 1000-row limit is appended after fx, because the fetch first clause needs no rewriting.
    return fx(d, QStringLiteral("Select distinct f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_ggxh,"
                                "da.f_mj,f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg "
                                "from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm "
                                "where f_spmc Like '%")) +
           t + QStringLiteral("%' ") + x +
           QStringLiteral(" order by f_spmc fetch first 1000 row only");
}

// Exact match on f_sphh, limited to goods with da.f_mj=1, sorted by f_sphh and capped at 1000
// rows; the column list is the same as in ByArticlePrefix.
QString ByArticleExact(DbDialect d, const QString &text, const QString &extraCondition)
{
    const QString t = SqlEscape(text);
    const QString x = Extra(extraCondition);
    if (isSqlServer(d))
        return QStringLiteral("Select distinct top 1000 f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,"
                              "f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,"
                              "' ' f_zmgg from tbspda da left join tbcsda cs on "
                              "da.f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh = '") +
               t + QStringLiteral("' ") + x + QStringLiteral(" order by f_sphh");
    return fx(d, QStringLiteral("Select distinct f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,"
                                "f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' "
                                "f_zmgg from tbspda  da left join tbcsda cs on "
                                "da.f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh = '")) +
           t + QStringLiteral("' ") + x +
           QStringLiteral(" order by f_sphh fetch first 1000 row only");
}

// Same columns and filter as ByArticleExact, but with only a trailing %, so text AB matches AB,
// AB1 and ABC but not XAB.
QString ByArticlePrefix(DbDialect d, const QString &text, const QString &extraCondition)
{
    const QString t = SqlEscape(text);
    const QString x = Extra(extraCondition);
    if (isSqlServer(d))
        return QStringLiteral("Select distinct top 1000 f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,"
                              "f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,"
                              "' ' f_zmgg from tbspda da left join tbcsda cs on "
                              "da.f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh Like '") +
               t + QStringLiteral("%' ") + x + QStringLiteral(" order by f_sphh");
    return fx(d, QStringLiteral("Select distinct f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,f_zmqy,"
                                "f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' "
                                "f_zmgg from tbspda da  left join tbcsda cs on "
                                "da.f_sccsbm=cs.f_csbm where da.f_mj=1 and f_sphh Like '")) +
           t + QStringLiteral("%' ") + x +
           QStringLiteral(" order by f_sphh fetch first 1000 row only");
}

// Barcode prefix match over tbsptm pack rows, left-joined to tbzmda on both f_spbm and f_zmbm,
// with tbspda joined in the where clause. SQL Server reads D2, the base packs plus all single-unit
// rows, and can narrow that to tm.f_dwbl=1. The other dialects read D1, the base pack or the
// single-unit row only when no base pack exists, and ignore packFilter.
QString ByBarcode(DbDialect d, const QString &text, const QString &extraCondition, bool packFilter)
{
    const QString t = SqlEscape(text);
    const QString x = Extra(extraCondition);
    if (isSqlServer(d)) {
        // Empty when packFilter is false, so the where clause goes straight on to the barcode
        // match.
        const QString p = packFilter ? QStringLiteral(" and tm.f_dwbl=1") : QString();
        // isnull keeps the tbzmda columns as '' when the left join finds no tbzmda row; the other
        // text leaves them null.
        return QStringLiteral("Select distinct top 1000 tm.f_spbm,tm.f_sptm,tm.f_zmbm,"
                              "isnull(zm.f_zmmc,'') f_zmmc,isnull(zm.f_ggxh,'') f_zmgg,"
                              "da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from ") +
               D2 +
               QStringLiteral(" tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and "
                              "tm.f_zmbm=zm.f_zmbm,tbspda da where tm.f_spbm=da.f_spbm ") +
               p + QStringLiteral(" and tm.f_sptm Like '") + t + QStringLiteral("%' ") + x +
               QStringLiteral(" order by tm.f_sptm");
    }
    return fx(d, QStringLiteral("Select distinct tm.f_spbm,tm.f_sptm,tm.f_zmbm,zm.f_zmmc,"
                                "zm.f_ggxh f_zmgg,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,da.f_mj,"
                                "da.f_xsdj  from ") +
                         D1 +
                         QStringLiteral(" tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and "
                                        "tm.f_zmbm=zm.f_zmbm,tbspda da where "
                                        "tm.f_spbm=da.f_spbm  and tm.f_sptm Like '")) +
           t + QStringLiteral("%' ") + x +
           QStringLiteral(" order by tm.f_sptm fetch first 1000 row only");
}

// The dialect is not used, so one text without a limit serves all. The minimum f_jb over codes
// starting with text comes back as m_jb, and it is null when nothing matches.
QString CodeMinLevel(DbDialect, const QString &text, const QString &extraCondition)
{
    return QStringLiteral("Select min(f_jb) as m_jb from tbspda da where f_spbm Like '") +
           SqlEscape(text) + QStringLiteral("%' ") + Extra(extraCondition);
}

// The level goes in as a bare number and the code as a Like prefix, so level 2 gives da.f_jb=2
// followed by the prefix match. There is no row limit on any dialect.
QString CodeLevelRows(DbDialect, int level, const QString &text, const QString &extraCondition)
{
    return QStringLiteral("Select distinct f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,"
                          "da.f_mj,f_xsdj from tbspda da left join tbcsda cs on "
                          "da.f_sccsbm=cs.f_csbm where da.f_jb=") +
           QString::number(level) + QStringLiteral(" and f_spbm Like '") + SqlEscape(text) +
           QStringLiteral("%' ") + Extra(extraCondition) + QStringLiteral(" order by f_spbm");
}

// One goods item by exact code, with the manufacturer name, and the D1 pack row of the highest
// f_Dwbl joined as tm. The pack subquery is left-joined, so a goods item without pack rows still
// comes back, with '' barcode and naming fields, f_xh 0 and f_dwbl 1 from the isnull defaults.
QString Detail(DbDialect d, const QString &code, const QString &extraCondition)
{
    const QString c = SqlEscape(code);
    const QString x = Extra(extraCondition);
    // SQL Server limits both the subquery and the outer query to one row with top 1; the other
    // text limits only the subquery, with fetch first inside its parentheses.
    if (isSqlServer(d))
        return QStringLiteral(
                       "Select top 1 da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                       "isnull(cs.f_csmc,'') f_csmc,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,"
                       "da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,"
                       "da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,"
                       "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') f_zmbm,"
                       "isnull(tm.f_zmmc,'') f_zmmc,isnull(tm.f_ggxh,'') f_zmgg,"
                       "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,"
                       "isnull(tm.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,"
                       "isnull(da.f_xsdj,0) f_xsdj_ from tbspda da left join tbcsda cs on "
                       "da.f_sccsbm=cs.f_csbm left join (Select Top 1 "
                       "a.*,zm.f_zmmc,zm.f_ggxh f_zmgg from ") +
               D1 +
               QStringLiteral(" a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                              "a.f_spbm=zm.f_spbm where a.f_spbm ='") +
               c +
               QStringLiteral("'  order by f_Dwbl desc ) tm on da.f_spbm=tm.f_spbm  where "
                              "da.f_spbm ='") +
               c + QStringLiteral("' ") + x;
    // The text is cut around the code twice. Both fixed pieces pass through fx, so every isnull
    // becomes nvl on Oracle, while the code itself is spliced in between them.
    return fx(d, QStringLiteral(
                         "Select da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                         "isnull(cs.f_csmc,'') f_csmc,isnull(tm.f_sptm,'') f_sptm,"
                         "isnull(tm.f_zmbm,'') f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,"
                         "isnull(tm.f_ggxh,'') f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,"
                         "da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,"
                         "da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,"
                         "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,"
                         "isnull(tm.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,"
                         "isnull(da.f_xsdj,0) f_xsdj_ from tbspda da left join tbcsda cs on "
                         "da.f_sccsbm=cs.f_csbm left join (Select a.*,zm.f_zmmc,zm.f_ggxh "
                         "f_zmgg from ") +
                         D1 +
                         QStringLiteral(" a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                                        "a.f_spbm=zm.f_spbm where a.f_spbm ='")) +
           c +
           fx(d, QStringLiteral("'  order by f_Dwbl desc fetch first 1 rows only) tm on "
                                "da.f_spbm=tm.f_spbm where da.f_spbm ='")) +
           c + QStringLiteral("' ") + x;
}

// Re-reads a chosen goods item by exact code, without the extra condition. The join to D1 also
// requires a non-empty barcode; when no pack row qualifies, the goods item still comes back with
// the isnull defaults. The outer limit of one row keeps whichever joined row comes first, as there
// is no order by.
QString Reread(DbDialect d, const QString &code)
{
    const QString c = SqlEscape(code);
    if (isSqlServer(d))
        return QStringLiteral(
                       "Select top 1 da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                       "da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,"
                       "da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,"
                       "da.f_xskz,da.f_spfl,da.f_mj,da.f_jb,isnull(tm.f_sptm,'') f_sptm,"
                       "isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') f_jldw_,"
                       "isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda da "
                       "left join ") +
               D1.trimmed() +
               QStringLiteral(" tm on (da.f_spbm=tm.f_spbm   and tm.f_sptm<>'')  where "
                              "da.f_spbm ='") +
               c + QStringLiteral("'");
    // The <>'' test sits inside the fx piece, so Oracle gets length(trim(tm.f_sptm))>0 here.
    return fx(d, QStringLiteral(
                         "Select da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                         "da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,da.f_xsdj,"
                         "da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,da.f_zdkc,da.f_jdrq,"
                         "da.f_xskz,da.f_spfl,da.f_mj,da.f_jb,isnull(tm.f_sptm,'') f_sptm,"
                         "isnull(tm.f_xh,0) f_xh,isnull(tm.f_jldw,'') f_jldw_,"
                         "isnull(tm.f_dwbl,1) f_dwbl,isnull(da.f_xsdj,0) f_xsdj_ from tbspda da "
                         "left join ") +
                         D1.trimmed() +
                         QStringLiteral(" tm on (da.f_spbm=tm.f_spbm  and tm.f_sptm<>'')  "
                                        "where da.f_spbm ='")) +
           c + QStringLiteral("' fetch first 1 row only");
}

// No dialect branch and no row limit; only the Oracle rewrite applies. Mode 3 lists every tbsptm
// row of each goods item of that level under the code prefix, with its tbzmda names, so a goods
// item with several barcodes gives several rows, and one without any gives a single row with ''
// barcode. Every other mode lists the goods rows with the manufacturer name.
QString DrillRows(DbDialect d, int mode, int level, const QString &code)
{
    const QString c = SqlEscape(code);
    if (mode == 3)
        return fx(d, QStringLiteral("Select distinct da.f_spbm,da.f_spmc,f_phhs,f_zmqy,da.f_ggxh,"
                                    "da.f_spcd,da.f_mj,da.f_xsdj,isnull(tm.f_sptm,'') f_sptm,"
                                    "isnull(tm.f_zmbm,'') f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,"
                                    "isnull(zm.f_ggxh,'') f_zmgg from tbspda da  left join "
                                    "tbsptm tm on da.f_spbm=tm.f_spbm  left join tbzmda zm on "
                                    "tm.f_spbm=zm.f_spbm and tm.f_zmbm=zm.f_zmbm   where "
                                    "da.f_jb=")) +
               QString::number(level) + QStringLiteral(" and da.f_spbm Like '") + c +
               QStringLiteral("%' order by da.f_spbm");
    return fx(d, QStringLiteral("Select distinct f_spbm,f_spmc,isnull(cs.f_csmc,'') f_csmc,"
                                "f_phhs,f_zmqy,f_sphh,f_ggxh,f_spcd,da.f_mj,f_xsdj from tbspda "
                                "da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where "
                                "da.f_jb=")) +
           QString::number(level) + QStringLiteral(" and f_spbm Like '") + c +
           QStringLiteral("%' order by f_spbm");
}

QString DrillDetailByBarcode(DbDialect d, const QString &barcode)
{
    // Exact barcode match. tbspda is joined through the where clause and tbzmda by a left join, so
    // only the tbzmda names get isnull defaults, and a barcode with no tbsptm row gives no row at
    // all.
    return fx(d, QStringLiteral("Select da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                                "da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,da.f_sccsbm,da.f_bzq,"
                                "da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,da.f_zgkc,"
                                "da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,"
                                "tm.f_sptm,tm.f_zmbm,isnull(zm.f_zmmc,'') f_zmmc,"
                                "isnull(zm.f_ggxh,'') f_zmgg,tm.f_xh,tm.f_jldw f_jldw_,"
                                "tm.f_dwbl,da.f_xsdj f_xsdj_ from tbspda da ,tbsptm tm left "
                                "join tbzmda zm on tm.f_spbm=zm.f_spbm and zm.f_zmbm=tm.f_zmbm "
                                "where da.f_spbm=tm.f_spbm ")) +
           QStringLiteral(" and tm.f_sptm ='") + SqlEscape(barcode) + QStringLiteral("'");
}

// Like Detail, but the pack row comes straight from tbsptm, must have a non-empty barcode and is
// the one with the lowest f_Dwbl, because the order is ascending; no extra condition is applied.
QString DrillDetail(DbDialect d, const QString &code)
{
    const QString c = SqlEscape(code);
    if (isSqlServer(d))
        return QStringLiteral(
                       "Select top 1 da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                       "isnull(cs.f_csmc,'') f_csmc,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,"
                       "da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,"
                       "da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,"
                       "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_zmbm,'') f_zmbm,"
                       "isnull(tm.f_zmmc,'') f_zmmc,isnull(tm.f_ggxh,'') f_zmgg,"
                       "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,"
                       "isnull(tm.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,"
                       "isnull(da.f_xsdj,0) f_xsdj_ from tbspda da left join tbcsda cs on "
                       "da.f_sccsbm=cs.f_csbm left join (Select Top 1 "
                       "a.*,zm.f_zmmc,zm.f_ggxh f_zmgg from tbsptm a left join tbzmda zm  on "
                       "a.f_zmbm=zm.f_zmbm and a.f_spbm=zm.f_spbm where a.f_spbm ='") +
               c +
               QStringLiteral("' and a.f_sptm<>''  order by f_Dwbl) tm on "
                              "da.f_spbm=tm.f_spbm  where da.f_spbm ='") +
               c + QStringLiteral("'");
    // The second fx piece carries the a.f_sptm<>'' test, so Oracle gets length(trim(a.f_sptm))>0
    // inside the subquery.
    return fx(d, QStringLiteral(
                         "Select da.f_spbm,da.f_spmc,da.f_sphh,da.f_spcd,f_phhs,f_zmqy,"
                         "isnull(cs.f_csmc,'') f_csmc,isnull(tm.f_sptm,'') f_sptm,"
                         "isnull(tm.f_zmbm,'') f_zmbm,isnull(tm.f_zmmc,'') f_zmmc,"
                         "isnull(tm.f_ggxh,'') f_zmgg,da.f_ggxh,da.f_sl,da.f_xxsl,da.f_jldw,"
                         "da.f_sccsbm,da.f_bzq,da.f_xsdj,da.f_hyj,da.f_zhjj,da.f_zdsj,da.f_zgsj,"
                         "da.f_zgkc,da.f_zdkc,da.f_jdrq,da.f_xskz,da.f_spfl,da.f_jb,da.f_mj,"
                         "isnull(tm.f_sptm,'') f_sptm,isnull(tm.f_xh,0) f_xh,"
                         "isnull(tm.f_jldw,'') f_jldw_,isnull(tm.f_dwbl,1) f_dwbl,"
                         "isnull(da.f_xsdj,0) f_xsdj_ from tbspda da left join tbcsda cs on "
                         "da.f_sccsbm=cs.f_csbm left join (Select a.*,zm.f_zmmc,zm.f_ggxh "
                         "f_zmgg from tbsptm a left join tbzmda zm  on a.f_zmbm=zm.f_zmbm and "
                         "a.f_spbm=zm.f_spbm where a.f_spbm ='")) +
           c +
           fx(d, QStringLiteral("' and a.f_sptm<>''  order by f_Dwbl fetch first 1 rows only) "
                                "tm on da.f_spbm=tm.f_spbm where da.f_spbm ='")) +
           c + QStringLiteral("' ");
}

// Six columns added and five subtracted, summed over every store whose code begins with
// storePrefix; isnull, which becomes nvl on Oracle, turns the null sum of no rows into 0. month
// goes in unquoted as part of the table name, between tb and _ckslyhj.
QString StockQty(DbDialect d, const QString &month, const QString &storePrefix, const QString &code)
{
    return fx(d, QStringLiteral("Select isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-"
                                "f_xssl-f_ycsl-f_bcsl-f_shsl-f_phsl),0) f_sl from tb")) +
           month + QStringLiteral("_ckslyhj where f_ckbm like '") + SqlEscape(storePrefix) +
           QStringLiteral("%' and f_spbm='") + SqlEscape(code) + QStringLiteral("'");
}

} // namespace GoodsSql
