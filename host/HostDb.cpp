#include "HostDb.h"

#include "HostSchema.h"
#include "PgDb.h"
#include "SqlDialect.h"
#include "SqliteHostDb.h"

std::unique_ptr<HostDb> HostDb::open(const QString &target,
                                     std::function<void(const QString &)> trace, QString *error)
{
    if (PgDb::isUrl(target)) {
        auto db = std::make_unique<PgDb>();
        db->setTrace(std::move(trace));
        if (!db->open(target, error))
            return nullptr;
        return db;
    }
    auto db = std::make_unique<SqliteHostDb>();
    if (!db->open(target, false, error))
        return nullptr;
    return db;
}

bool SqliteHostDb::translate(const QString &sql, QString *out, QString *error) const
{
    return SqlDialect::translate(sql, out, error);
}

bool SqliteHostDb::createSchema(QString *error)
{
    return HostSchema::createSchema(m_db.handle(), error);
}

bool SqliteHostDb::createMonthTables(const QString &yyyymm, QString *error)
{
    return HostSchema::createMonthTables(m_db.handle(), yyyymm, error);
}

bool SqliteHostDb::monthTablesExist(const QString &yyyymm)
{
    return HostSchema::monthTablesExist(m_db.handle(), yyyymm);
}
