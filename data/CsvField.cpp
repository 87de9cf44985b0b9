/*
 * Wraps a text as a CSV field only when it holds a semicolon, quote, CR or LF, and otherwise
 * returns it unchanged.
 */
#include "CsvField.h"

#include <algorithm>

QString csvField(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar ch) {
            return ch == QLatin1Char(';') || ch == QLatin1Char('"') || ch == QLatin1Char('\n') ||
                   ch == QLatin1Char('\r');
        }))
        return text;
    // Example: the text a"b becomes "a""b", with the inner quote doubled inside the outer pair.
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}
