#pragma once
// Routines on plain texts that the windowless libraries share with the screens: numbers
// read from text, and the union of a statement over the monthly tables. None keeps state.

#include <QString>
#include <QStringList>

/// Blanks around the number allowed, "." as decimal separator, no group separators;
/// infinities and NaN are not numbers. value is left alone when the text does not convert.
bool TextToInt64(const QString &text, qint64 &value);
bool TextToFloat(const QString &text, double &value);
bool IsIntegerText(const QString &text);
bool IsFloatText(const QString &text);
/// The months (yyyymm) from latest back to earliest; throws ModuleError on a text that is
/// not a month.
void ListMonths(const QString &earliest, const QString &latest, QStringList &list);
/// tmpl once per month from earliest to latest, "tb000000" naming that month's tables,
/// joined by " Union " (distinct) or " Union All ".
void UnionMonthlySql(const QString &tmpl, const QString &earliest, const QString &latest,
                     QString &result, bool distinct);
