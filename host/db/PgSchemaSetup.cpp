#include "PgSchemaSetup.h"

#include "HostDb.h"
#include "HostSchema.h"

namespace PgSchema {

bool createSchema(HostDb &db, QString *error)
{
    // A database made before passwords were hashed has f_kl too narrow for the hash; it is
    // widened once (changing a column's type locks its table, so not on every start).
    return db.exec(schemaDdl() + trigramDdl() +
                           QStringLiteral(
                                   "do $kl$ begin\n"
                                   "  if exists (select 1 from information_schema.columns"
                                   " where table_schema=current_schema() and table_name='tbzyda'"
                                   " and column_name='f_kl' and character_maximum_length<128)"
                                   " then\n"
                                   "    alter table tbzyda alter column f_kl type varchar(128)"
                                   " collate \"C\";\n"
                                   "  end if;\n"
                                   "end $kl$;"),
                   error) &&
           addValueColumns(db, error);
}

bool addValueColumns(HostDb &db, QString *error)
{
    // Months made before the values were kept get them; their old lines read as null. Asked
    // first: an ALTER waits for every reader of the table, even when it has nothing to add.
    QList<QVariantList> missing;
    if (!db.query(missingValueColumnsSql(), {}, &missing, error))
        return false;
    QString alters;
    for (const QVariantList &m : std::as_const(missing))
        alters += QStringLiteral("alter table %1 add column if not exists %2 double precision;")
                          .arg(m.value(0).toString(), m.value(1).toString());
    return alters.isEmpty() || db.exec(alters, error);
}

bool upgradeSchema(HostDb &db, QString *error)
{
    QVariant history;
    if (!db.scalar(QStringLiteral("select count(*) from pg_catalog.pg_tables where"
                                  " schemaname=current_schema() and tablename='thbsd_history'"),
                   {}, &history, error))
        return false;
    if (history.toLongLong() == 0)
        return createSchema(db, error);
    return db.exec(stockFillDdl(), error) && addValueColumns(db, error);
}

bool createMonthTables(HostDb &db, const QString &yyyymm, QString *error)
{
    if (!HostSchema::isMonth(yyyymm)) {
        if (error)
            *error = QStringLiteral("年月格式不对: %1").arg(yyyymm);
        return false;
    }
    return db.exec(monthDdl(yyyymm), error) && addValueColumns(db, error);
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
