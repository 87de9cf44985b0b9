// The PostgreSQL translator: no crash, and its answer keeps the statement's literals (folded
// where it compares without case), comments, separators and quoted names.

#include "DialectCheck.h"
#include "PgDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString in = fuzz::text(data, size);
    QString out, error;
    if (PgDialect::translate(in, &out, &error))
        fuzz::checkTranslation(in, out, true);
    return 0;
}
