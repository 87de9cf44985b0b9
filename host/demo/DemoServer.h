#pragma once
// Demo data on a PostgreSQL server: the demo generator builds the database in a temporary
// SQLite file, and every table is loaded into the server with COPY.

#include "DemoData.h"

#include <QString>

class PgDb;

namespace DemoServer {

/// Fills the (empty) server database at url with the schema and the demo data.
bool build(const QString &url, const DemoOptions &options, QString *error,
           DemoSummary *summary = nullptr);

/// Copies every table of the SQLite file at path into db, creating the schema and the
/// monthly tables first; one transaction, then the tables are analysed.
bool copyFromSqlite(const QString &path, PgDb &db, QString *error);

/// True when the server database already holds the host's schema.
bool hasSchema(PgDb &db);

} // namespace DemoServer
