/*
 * Reads integers and finite decimals from trimmed text, walks yyyymm month texts back through the
 * calendar, and repeats a statement once per month. UnionMonthlySql depends on ListMonths for the
 * months and then puts them in ascending order. Only ListMonths throws. The converters report
 * failure by returning false and leave their target as it was.
 */
#include "TextRoutines.h"

#include "ModuleError.h"

#include <cmath>

bool TextToInt64(const QString &text, qint64 &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool TextToFloat(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "inf" and "nan" convert, but no quantity or price may be either.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool IsIntegerText(const QString &text)
{
    qint64 v = 0;
    return TextToInt64(text, v);
}

bool IsFloatText(const QString &text)
{
    double v = 0;
    return TextToFloat(text, v);
}

void ListMonths(const QString &earliest, const QString &latest, QStringList &list)
{
    list.clear();
    QString m = latest;
    // Compares the texts rather than dates, which works while both are six digits: latest "202403"
    // with earliest "202401" gives 202403, 202402, 202401. An earliest later than latest gives an
    // empty list.
    while (m.compare(earliest) >= 0) {
        list.append(m);
        bool yearOk = false;
        bool monthOk = false;
        const int year = m.left(4).toInt(&yearOk);
        const int month = m.mid(4, 2).toInt(&monthOk);
        if (!yearOk || !monthOk || m.size() < 6 || month < 1 || month > 12 || year < 1)
            throw ModuleError(QStringLiteral("'%1' 不是有效的月份").arg(m));
        // Stop at the first month of year 1 rather than walk on into invalid dates.
        if (year == 1 && month == 1)
            break;
        const int prevYear = month == 1 ? year - 1 : year;
        const int prevMonth = month == 1 ? 12 : month - 1;
        m = QStringLiteral("%1%2")
                    .arg(prevYear, 4, 10, QChar(u'0'))
                    .arg(prevMonth, 2, 10, QChar(u'0'));
    }
}

void UnionMonthlySql(const QString &tmpl, const QString &earliest, const QString &latest,
                     QString &result, bool distinct)
{
    QStringList months;
    ListMonths(earliest, latest, months);
    // ListMonths yields the newest month first, so sorting makes the union run from the earliest
    // month to the latest.
    months.sort();
    const QString joiner = distinct ? QStringLiteral(" Union ") : QStringLiteral(" Union All ");
    QString sql;
    for (qsizetype i = 0; i < months.size(); ++i) {
        if (i > 0)
            sql += joiner;
        QString part = tmpl;
        // Every occurrence is replaced, so a template that names several monthly tables gets the
        // same month in each of them.
        part.replace(QStringLiteral("tb000000"), QStringLiteral("tb") + months.at(i));
        sql += part;
    }
    result = sql;
}
