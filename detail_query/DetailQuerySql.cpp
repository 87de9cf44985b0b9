/*
 * Builds the detail query's SQL by joining text. selectPart gives the joined select for a database
 * type. statement adds the date range and the builder's condition, has UnionMonthlySql repeat that
 * over the months from begin to end, and wraps the result in an outer select ordered by making
 * date and bill number. rangeError checks a range before any statement is built for it.
 */
#include "DetailQuerySql.h"

#include "TextRoutines.h"

namespace DetailQuerySql {

QString selectPart(const QString &databaseType)
{
    const QString sqlServer = QStringLiteral(
            " Select cb.*, case when f_zt='0' then '未确认' else '确认' end f_zt , f_zdrq "
            ",zb.f_zdrbm ,zb.f_zdrmc ,f_qrrq ,zb.f_qrrbm ,zb.f_qrrmc , Isnull(yy.f_yymc,'') "
            "f_yymc,spda.f_spmc   From  tb000000_thbsdzb zb  Left join tb000000_thbsdcb cb on "
            "cb.f_djh=zb.f_djh  Left Join tbSpda Spda On cb.f_Spbm=Spda.f_Spbm  Left Join "
            "tbyyda yy on cb.f_yybm=yy.f_yybm ");
    // The type is matched ignoring case, so "sqlserver" also keeps isnull; every other type,
    // unknown ones included, gets the coalesce form.
    if (databaseType.compare(QLatin1String("SQLSERVER"), Qt::CaseInsensitive) == 0)
        return sqlServer;
    // DB2 and Oracle have no isnull(); coalesce() gives the same column on both.
    QString other = sqlServer;
    // replace() matches exactly, so this literal must stay the same as the one in the text above,
    // or the other databases get isnull unchanged.
    other.replace(QStringLiteral("Isnull(yy.f_yymc,'')"), QStringLiteral("coalesce(yy.f_yymc,'')"));
    return other;
}

QString statement(const QString &databaseType, const QString &begin, const QString &end,
                  const QString &condition)
{
    // The dates are compared as text; fixed-width yyyymmdd strings order the same way the dates
    // do.
    const QString w = QStringLiteral(" where zb.f_zdrq>='") + begin +
                      QStringLiteral("' and zb.f_zdrq<='") + end + QStringLiteral("' ");
    // A blank condition adds nothing. Any other is bracketed, so an "or" inside it cannot escape
    // the date range.
    const QString c = condition.trimmed().isEmpty()
                              ? QString()
                              : QStringLiteral("and (") + condition + QStringLiteral(")");
    QString months;
    // left(6) gives the months: begin 20240115 and end 20240320 pass "202401" and "202403". The
    // union comes back through months.
    UnionMonthlySql(selectPart(databaseType) + w + c, begin.left(6), end.left(6), months, false);
    return QStringLiteral("select * from (") + months +
           QStringLiteral(") stemp order by f_zdrq,f_djh");
}

QString rangeError(const QString &begin, const QString &end, const QString &startMonth,
                   const QString &today)
{
    // The first failing check wins. Equal-width text compares as the dates do: begin 20231231
    // against start month 202401 compares "202312" < "202401" and fails.
    if (begin.left(6) < startMonth)
        return QStringLiteral("报损年月不能小于启用年月!");
    if (end > today)
        return QStringLiteral("报损结束日期不能大于当前日期!");
    if (begin > end)
        return QStringLiteral("报损起始日期不能大于结束入账日期!");
    return {};
}

} // namespace DetailQuerySql
