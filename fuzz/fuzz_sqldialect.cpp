// The SQLite translator: no crash, and its answer keeps the statement's literals, comments,
// separators and quoted names.

#include "DialectCheck.h"
#include "SqlDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString in = fuzz::text(data, size);
    // Columns whose name has an even length stand for NOT NULL ones, so both rewrites run.
    const auto notNull = [](const QString &, const QString &column) {
        return column.size() % 2 == 0;
    };
    QString out, error;
    if (SqlDialect::translate(in, &out, &error, notNull))
        fuzz::checkTranslation(in, out, false);
    return 0;
}
