#pragma once
// The detail query's statement read as the months it is made of: one select per month,
// joined with union all, ordered by the bill date. A bill lives in the month of its date,
// so each month's rows can be read on a connection of their own and handed on one month
// after another.

#include <QString>
#include <QStringList>

namespace MonthUnion {

/**
 * sql (in an engine's SQL) when it is "select * from (m1 union all m2 ...) alias order by
 * f_zdrq [asc|desc], ..." with each member reading the tables of one month (tbYYYYMM_...),
 * every member a month of its own: true with each member as a statement of its own (the
 * same select around it, the same order), in the order of the result, months ascending
 * (descending when the date is). False for any other statement, one month alone included.
 */
bool split(const QString &sql, QStringList *statements);

} // namespace MonthUnion
