#pragma once
// The statements of the goods business-state check (mode 0).

#include "LookupSqlText.h"

#include <QString>

namespace GoodsStateSql {

/// The length of a level-1 department code (f_len).
QString DeptCodeLength(DbDialect d);
/// The control rows of one goods item for a department, chosen by the unit type: "02" and
/// "11" the department's own row, "10" any row of the goods, otherwise the own row and the
/// rows of the department's classes, own row first.
QString Control(const QString &unitType, const QString &department, const QString &goods);
/// Any control row at all: tells an empty control table from a goods item not listed.
QString AnyControlRow(DbDialect d);

} // namespace GoodsStateSql
