#include "LookupSqlText.h"

DbDialect DialectOf(const QString &databaseType)
{
    const QString t = databaseType.trimmed().toUpper();
    if (t == QLatin1String("DB2"))
        return DbDialect::Db2;
    if (t == QLatin1String("ORACLE"))
        return DbDialect::Oracle;
    return DbDialect::SqlServer;
}

QString SqlEscape(const QString &text)
{
    QString out = text;
    // A NUL would end the statement on the server inside the literal ("unterminated quoted
    // string"); typed text never means one.
    out.remove(QChar(0));
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}
