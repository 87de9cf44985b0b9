/*
 * Builds the three texts of the goods business-state check: the level-1 department code length,
 * the control rows of one goods item joined to tbspjyztda by f_jyztbm, and a probe for any control
 * row at all. Only the length and probe texts differ by dialect; the control text depends on the
 * unit type alone.
 */
#include "GoodsStateSql.h"

namespace GoodsStateSql {

QString DeptCodeLength(DbDialect d)
{
    switch (d) {
    case DbDialect::SqlServer:
        return QStringLiteral("select top 1 len(f_bmbm) f_len from tbbmda where f_jb=1");
    case DbDialect::Db2:
        return QStringLiteral("select len(f_bmbm) f_len from tbbmda where f_jb=1 fetch first 1 "
                              "row only");
    case DbDialect::Oracle:
        // Oracle has no LEN; trailing blanks are dropped as LEN drops them.
        return QStringLiteral("select length(rtrim(f_bmbm)) f_len from tbbmda where f_jb=1 "
                              "fetch first 1 row only");
    }
    // Reached only for a dialect value outside the three cases, and the empty text is then
    // returned to the caller.
    return {};
}

QString Control(const QString &unitType, const QString &department, const QString &goods)
{
    // Department and goods are escaped; the unit type is only compared and is never spliced into
    // the text.
    const QString dept = SqlEscape(department);
    const QString code = SqlEscape(goods);
    if (unitType == QLatin1String("02") || unitType == QLatin1String("11"))
        return QStringLiteral(" select kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,"
                              "f_yxdp,f_yxsfdp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda "
                              "jyzt where kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=1 and "
                              "kz.f_bmbm='") +
               dept + QStringLiteral("' and kz.f_spbm='") + code + QStringLiteral("'");
    // The department is ignored here, so control rows of every department match the goods item, in
    // no set order.
    if (unitType == QLatin1String("10"))
        return QStringLiteral(" select kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,"
                              "f_yxdp,f_yxsfdp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,tbspjyztda "
                              "jyzt where kz.f_jyztbm=jyzt.f_jyztbm and kz.f_spbm='") +
               code + QStringLiteral("'");
    // The own row (f_bmlx=1) and the rows of the classes mapped to the department in tbdjbmfldz
    // (f_bmlx=0) are joined with union all, and order by f_bmlx Desc puts the own row first. Only
    // this text also returns f_bmlx.
    return QStringLiteral("select kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,"
                          "f_yxzp,f_yxdp,f_yxsfdp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,"
                          "tbspjyztda jyzt where kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=1 and "
                          "kz.f_bmbm='") +
           dept + QStringLiteral("' and kz.f_spbm='") + code + QStringLiteral("'") +
           QStringLiteral(" union all") +
           QStringLiteral(" select kz.f_bmlx,kz.f_jyztbm,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,"
                          "f_yxps,f_yxzp,f_yxdp,f_yxsfdp,f_yxzl,f_zykz,f_thtj from tblsdkz kz,"
                          "tbspjyztda jyzt where kz.f_jyztbm=jyzt.f_jyztbm and kz.f_bmlx=0 and "
                          "kz.f_bmbm in ") +
           QStringLiteral("(select f_bmflbm from tbdjbmfldz where f_dzbm='") + dept +
           QStringLiteral("') and kz.f_spbm='") + code + QStringLiteral("' order by f_bmlx Desc");
}

QString AnyControlRow(DbDialect d)
{
    // The same join without any goods filter, limited to one row.
    if (d == DbDialect::SqlServer)
        return QStringLiteral("select top 1 f_spbm from tblsdkz kz,tbspjyztda jyzt where "
                              "kz.f_jyztbm=jyzt.f_jyztbm ");
    return QStringLiteral("select f_spbm from tblsdkz kz,tbspjyztda jyzt where "
                          "kz.f_jyztbm=jyzt.f_jyztbm fetch first 1 row only");
}

} // namespace GoodsStateSql
