#pragma once
// Number display formats of report texts: "0.00", "0.##", "#,##0.00", and up to three
// sections "positive;negative;zero" with text in quotes passed through.

#include <QString>

class ReportNumberFormat
{
public:
    /// Formats value with pattern; halves round away from zero. An empty pattern gives the
    /// shortest text (at most 15 significant digits), like an unformatted field.
    static QString format(double value, const QString &pattern);
    /// Text of a value with no display format.
    static QString plain(double value);
};
