#pragma once
// The statement of the detail query: the lines of every bill made between two dates, over
// the monthly bill tables of each month the range touches.

#include <QString>

namespace DetailQuerySql {

/// The select part for a database type ("SQLSERVER", "DB2", "ORACLE"), with the monthly
/// tables named "tb000000_...".
QString selectPart(const QString &databaseType);

/// The whole statement for begin and end dates (yyyymmdd) and the builder's condition
/// (empty: none), ordered by making date and bill number.
QString statement(const QString &databaseType, const QString &begin, const QString &end,
                  const QString &condition);

/// Why a date range cannot be searched, or the empty text when it can. startMonth is the
/// start month (yyyymm), today the login date (yyyymmdd).
QString rangeError(const QString &begin, const QString &end, const QString &startMonth,
                   const QString &today);

} // namespace DetailQuerySql
