#pragma once
// The statements the entry screen sends itself: the stock condition of its goods lookups
// and the stock check at a storage location.

#include "LookupSqlText.h"

#include <QString>

namespace EntrySql {

/// The extra condition of a goods lookup started from grid column col (0 code, 1 article
/// number, 2 barcode, 3 name): goods recorded at the source location "RQC" without an id,
/// narrowed by the code prefix for the code search.
QString GoodsCondition(DbDialect d, int col, const QString &codePrefix);

/// The tbcwsp rows of one goods item at a location for an id.
QString Stock(DbDialect d, const QString &location, const QString &id, const QString &code);

} // namespace EntrySql
