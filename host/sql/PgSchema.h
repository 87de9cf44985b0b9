#pragma once
// The reference host's tables and indexes on PostgreSQL: the same tables as on SQLite.
//
// Text columns use the "C" collation, and every index on text columns has a twin over
// lower() of those columns. The dialect translator turns a comparison of a column with a
// text literal (=, <>, LIKE) into one of lower(column) with the literal in lower case, so
// typed text matches without regard to ASCII case as on SQLite's NOCASE columns, and an
// equality or prefix LIKE still reads an index (with "C", a btree serves LIKE 'abc%').
//
// A month's bill lines (tbYYYYMM_thbsdcb) have no twins: a save writes up to thousands of
// lines at once, and their two lower() indexes made that insert over half as slow again.
// The translator writes comparisons of their columns for the plain btrees instead.

#include <QSet>
#include <QString>

namespace PgSchema {

/// The schema's DDL for PostgreSQL (monthly tables excepted), and that of month yyyymm.
QString schemaDdl();
QString monthDdl(const QString &yyyymm);
/// The trigram index of the name lookups, where the server lets the user create pg_trgm;
/// a block that never fails.
QString trigramDdl();

/// The stock table's fill factor, leaving room for its rows' new versions; and the block
/// that sets it where it differs.
inline constexpr int kStockFillFactor = 70;
QString stockFillDdl();
/// The triggers that refuse changing or deleting a row of the bills' history.
QString historyTriggerDdl();
/// A select of (line table, value column) for every month's line table that lacks the
/// column.
QString missingValueColumnsSql();

/// Lower-case names of the text columns (a name is text in every table that has it).
const QSet<QString> &textColumnNames();
/// Those of them with the "C" collation in every table, where lower() folds ASCII letters
/// only.
const QSet<QString> &cTextColumnNames();
/// Lower-case names of table's text columns; empty for a table that is not the host's.
/// Monthly tables are known by their month's name.
QSet<QString> textColumnsOf(const QString &table);
/// Lower-case names of table's columns that are not null (every column of a primary key is
/// not null too); empty for a table that is not the host's. Monthly tables are known by
/// their month's name (tb202406_thbsdcb).
QSet<QString> notNullColumns(const QString &table);

/// Whether name (any case) is a month's bill-line table, tbYYYYMM_thbsdcb.
bool isMonthLineTable(const QString &name);

/// How a number column's values read as text, for LIKE on it.
enum class NumberKind { None, Integer, Float };
/// Integer or Float for a lower-case column name that is a number of that kind in every
/// table that has it; None otherwise (text, mixed or unknown).
NumberKind numberColumn(const QString &lowerName);

} // namespace PgSchema
