#pragma once
// The reference host's tables and indexes.
//
// Every text column is COLLATE NOCASE, as on the case-insensitive SQL Server databases the
// module was written for: equality and LIKE ignore ASCII case, and a prefix LIKE can use an
// index only when the column and its index carry NOCASE. Joins between code columns thus
// compare with one collation and keep their indexes usable.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace HostSchema {

/// The DDL as written for both engines: $T<n> a text column of n characters, $F a real,
/// $I an integer, tb000000 the month of the monthly tables; each engine expands it.
const char *schemaTemplate();
const char *monthTemplate();

/// The width in characters of a text column as the templates declare it ($T<n> or
/// varchar(n)); 0 for a column without one. Monthly tables are named with tb000000
/// ("tb000000_thbsdcb"); names are compared without regard to case.
int textWidth(const QString &table, const QString &column);

/// Creates every table, index and trigger that does not exist yet (monthly tables excepted),
/// and adds the value columns to the months' line tables made without them.
bool createSchema(sqlite3 *db, QString *error);

/// Creates the stock, bill header and bill line tables of month yyyymm (six digits) and
/// their indexes; existing ones are kept.
bool createMonthTables(sqlite3 *db, const QString &yyyymm, QString *error);

/// The line tables' value columns, null until a save or a confirmation sets them.
const QStringList &valueColumns();
/// A select of (line table, value column) for every month's line table that lacks the
/// column, on SQLite.
QString missingValueColumnsSql();
/// Adds the value columns to every month's line table made without them.
bool addValueColumns(sqlite3 *db, QString *error);

/// True when yyyymm is six digits naming a month 01 to 12.
bool isMonth(const QString &yyyymm);

/// True when the bill header and line tables of month yyyymm exist.
bool monthTablesExist(sqlite3 *db, const QString &yyyymm);

/// The month after yyyymm ("202312" -> "202401"); the empty text for an invalid month.
QString nextMonth(const QString &yyyymm);

/// Table names of a month: tbYYYYMM_thbsdzb (bill headers), _thbsdcb (lines), _ckslyhj.
QString headerTable(const QString &yyyymm);
QString lineTable(const QString &yyyymm);
QString stockTable(const QString &yyyymm);

} // namespace HostSchema
