#include "SqliteHostDb.h"

#include "HostSchema.h"
#include "SqlDialect.h"

bool SqliteHostDb::translate(const QString &sql, QString *out, QString *error) const
{
    return m_translations.translate(
            sql, out, error,
            [this](const QString &text, QString *translated, QString *why, bool *usedSchema) {
                // Null guards can be left out of rewrites on columns the schema declares
                // NOT NULL; such a translation holds only for the schema of the moment.
                const auto notNull = [this, usedSchema](const QString &table,
                                                        const QString &column) {
                    *usedSchema = true;
                    return m_db.columnNotNull(table, column);
                };
                return SqlDialect::translate(text, translated, why, notNull);
            });
}

bool SqliteHostDb::createSchema(QString *error)
{
    return HostSchema::createSchema(m_db.handle(), error);
}

bool SqliteHostDb::createMonthTables(const QString &yyyymm, QString *error)
{
    return HostSchema::createMonthTables(m_db.handle(), yyyymm, error);
}

bool SqliteHostDb::monthTablesExist(const QString &yyyymm, bool *exists, QString *error)
{
    *exists = false;
    if (!HostSchema::isMonth(yyyymm))
        return true;
    QVariant n;
    if (!m_db.scalar(QStringLiteral("select count(*) from sqlite_master where type='table'"
                                    " and name in (?,?)"),
                     {HostSchema::headerTable(yyyymm), HostSchema::lineTable(yyyymm)}, &n, error))
        return false;
    *exists = n.toLongLong() == 2;
    return true;
}

HostDb::ReaderOpener SqliteHostDb::readerOpener() const
{
    const QString path = m_db.fileName();
    if (path.isEmpty())
        return {};
    return [path](QString *error) -> std::unique_ptr<HostDb> {
        auto reader = std::make_unique<SqliteHostDb>();
        if (!reader->openReadOnly(path, error))
            return nullptr;
        return reader;
    };
}
