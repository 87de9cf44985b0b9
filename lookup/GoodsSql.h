#pragma once
// The statements of the goods lookups and of the stock quantity. Typed and chosen texts
// are passed raw and quoted here; the caller's extra condition is SQL and goes in as given.

#include "LookupSqlText.h"

#include <QString>

namespace GoodsSql {

/// The caller's extra condition when it is not blank after trimming (kept untrimmed),
/// otherwise nothing.
QString Extra(const QString &extraCondition);

/// The two system parameters a goods lookup starts from: "dqny" and "lxckkc".
QString SystemParameters();

/// Mode 1: goods whose name contains text.
QString ByName(DbDialect d, const QString &text, const QString &extraCondition);
/// Mode 2, first try: goods whose article number is text.
QString ByArticleExact(DbDialect d, const QString &text, const QString &extraCondition);
/// Mode 2, when the first try does not give exactly one row: article numbers beginning
/// with text.
QString ByArticlePrefix(DbDialect d, const QString &text, const QString &extraCondition);
/// Mode 3: barcodes beginning with text. The pack filter only exists in the SQL Server text.
QString ByBarcode(DbDialect d, const QString &text, const QString &extraCondition, bool packFilter);
/// Mode 0: the smallest level (m_jb) of the goods codes beginning with text.
QString CodeMinLevel(DbDialect d, const QString &text, const QString &extraCondition);
/// Mode 0: the rows of one level under the code prefix text.
QString CodeLevelRows(DbDialect d, int level, const QString &text, const QString &extraCondition);
/// One goods item in detail, with the barcode of its largest pack.
QString Detail(DbDialect d, const QString &code, const QString &extraCondition);
/// The chosen row re-read by code when it is accepted from the list.
QString Reread(DbDialect d, const QString &code);
/// One level of the classification tree under code (drill-down); mode 3 lists barcodes.
QString DrillRows(DbDialect d, int mode, int level, const QString &code);
/// The single row of a drill-down level in detail, by barcode (mode 3).
QString DrillDetailByBarcode(DbDialect d, const QString &barcode);
/// The single row of a drill-down level in detail, by code, with its smallest pack.
QString DrillDetail(DbDialect d, const QString &code);
/// Stock of one goods item over the stores whose code begins with storePrefix, in the
/// stock table of month (yyyymm).
QString StockQty(DbDialect d, const QString &month, const QString &storePrefix,
                 const QString &code);

} // namespace GoodsSql
