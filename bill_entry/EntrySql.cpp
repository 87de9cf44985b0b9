#include "EntrySql.h"

namespace EntrySql {
namespace {

// Oracle holds '' as null, so "f_Id=''" never holds there: an empty id is one whose
// trimmed length is nothing (null on Oracle, 0 where '' is a text of its own).
QString emptyId(DbDialect d, const char *column)
{
    const QString c = QString::fromLatin1(column);
    return d == DbDialect::Oracle
                   ? QStringLiteral("coalesce(length(trim(") + c + QStringLiteral(")),0)=0")
                   : c + QStringLiteral("=''");
}

QString idIs(DbDialect d, const char *column, const QString &id)
{
    if (id.isEmpty())
        return emptyId(d, column);
    return QString::fromLatin1(column) + QStringLiteral("='") + SqlEscape(id) + QStringLiteral("'");
}

} // namespace

QString GoodsCondition(DbDialect d, int col, const QString &codePrefix)
{
    const QString recorded =
            QStringLiteral("select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and ") +
            emptyId(d, "f_Id");
    // The code search narrows by the code typed. The article number and name searches only
    // ask for stock at the source location: narrowing them by the code cell would hide every
    // match when goods on a line are replaced by article number or name.
    const QString t = col == 0 ? SqlEscape(codePrefix) : QString();
    switch (col) {
    case 0:
        return QStringLiteral(" and da.f_spbm in(") + recorded +
               QStringLiteral("  and f_spbm like '") + t + QStringLiteral("%')");
    case 1:
        return QStringLiteral(" and da.f_spbm in(") + recorded +
               QStringLiteral("  and f_sphh like '") + t + QStringLiteral("%')");
    case 2:
        return QStringLiteral(" and tm.f_spbm in(") + recorded + QStringLiteral(" )");
    default:
        return QStringLiteral(" and da.f_spbm in(") + recorded +
               QStringLiteral("  and f_spmc like '") + t + QStringLiteral("%')");
    }
}

QString Stock(DbDialect d, const QString &location, const QString &id, const QString &code)
{
    return QStringLiteral("select * from tbcwsp where f_cwbm='") + SqlEscape(location) +
           QStringLiteral("' and ") + idIs(d, "f_ID", id) + QStringLiteral(" and f_spbm='") +
           SqlEscape(code) + QStringLiteral("' ");
}

} // namespace EntrySql
