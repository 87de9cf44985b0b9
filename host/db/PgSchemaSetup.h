#pragma once
// The server's tables made and looked for over a connection; what they are is PgSchema's.

#include "PgSchema.h"

class HostDb;

namespace PgSchema {

/// Creates every table and index that does not exist yet (monthly tables excepted); run
/// again on an existing database it adds what a later version of the schema brought.
bool createSchema(HostDb &db, QString *error);
/// Adds the value columns to every month's line table made without them.
bool addValueColumns(HostDb &db, QString *error);
/// What a host does to a database it opens: the tables a later schema added, and the value
/// columns of old months.
bool upgradeSchema(HostDb &db, QString *error);
/// Creates the stock, bill header and bill line tables of month yyyymm and their indexes.
bool createMonthTables(HostDb &db, const QString &yyyymm, QString *error);
/// Whether the bill header and line tables of month yyyymm exist, in *exists; false with
/// *error when the server could not be asked.
bool monthTablesExist(HostDb &db, const QString &yyyymm, bool *exists, QString *error);

} // namespace PgSchema
