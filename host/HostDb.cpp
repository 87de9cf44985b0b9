/*
 * Opens the host database from one target string: a target PgDb recognises as a URL opens a
 * PostgreSQL connection that gets the trace callback, and anything else opens as a SQLite file.
 * For SQLite, statements are translated by SqlDialect with the open database answering which
 * columns are NOT NULL, and creating or checking the schema and month tables goes to HostSchema on
 * the raw handle.
 */
#include "HostDb.h"

#include "HostSchema.h"
#include "PgDb.h"
#include "SqlDialect.h"
#include "SqliteHostDb.h"

// Returns null when opening fails, with the reason left in error by the open call; only the
// PostgreSQL connection receives trace.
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
    // Null guards can be left out of rewrites on columns the schema declares NOT NULL.
    const auto notNull = [this](const QString &table, const QString &column) {
        // Each question goes to the open database, so the answer follows the schema of the file
        // actually opened.
        return m_db.columnNotNull(table, column);
    };
    return SqlDialect::translate(sql, out, error, notNull);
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
