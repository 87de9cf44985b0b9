#include "PgSchemaSetup.h"

#include "HostDb.h"
#include "HostSchema.h"

namespace PgSchema {

bool createSchema(HostDb &db, QString *error)
{
    // A database made before passwords were hashed has f_kl too narrow for the hash; it is
    // widened once (changing a column's type locks its table, so not on every start).
    return db.exec(
            schemaDdl() + trigramDdl() +
                    QStringLiteral("do $kl$ begin\n"
                                   "  if exists (select 1 from information_schema.columns"
                                   " where table_schema=current_schema() and table_name='tbzyda'"
                                   " and column_name='f_kl' and character_maximum_length<128)"
                                   " then\n"
                                   "    alter table tbzyda alter column f_kl type varchar(128)"
                                   " collate \"C\";\n"
                                   "  end if;\n"
                                   "end $kl$;"),
            error);
}

bool createMonthTables(HostDb &db, const QString &yyyymm, QString *error)
{
    if (!HostSchema::isMonth(yyyymm)) {
        if (error)
            *error = QStringLiteral("年月格式不对: %1").arg(yyyymm);
        return false;
    }
    return db.exec(monthDdl(yyyymm), error);
}

bool monthTablesExist(HostDb &db, const QString &yyyymm, bool *exists, QString *error)
{
    *exists = false;
    if (!HostSchema::isMonth(yyyymm))
        return true;
    QVariant n;
    if (!db.scalar(QStringLiteral("select count(*) from pg_catalog.pg_tables"
                                  " where schemaname=current_schema() and tablename in (?,?)"),
                   {HostSchema::headerTable(yyyymm), HostSchema::lineTable(yyyymm)}, &n, error))
        return false;
    *exists = n.toLongLong() == 2;
    return true;
}

} // namespace PgSchema
