/*
 * Turns one column's "v,w" layout entry into visibility and width, and back.
 */
#include "ColumnGridLayout.h"

ColumnLayoutValue ParseColumnLayoutValue(const QString &value)
{
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    const QString v = comma < 0 ? QString() : value.left(comma);
    const QString w = comma < 0 ? value : value.mid(comma + 1);
    ColumnLayoutValue result;
    result.visible = v == QLatin1String("1");
    bool ok = false;
    const int width = w.toInt(&ok);
    // Example: "1,abc" reads as visible with width 0, and "0,-5" as hidden with width 0.
    result.width = ok && width > 0 ? width : 0;
    return result;
}

QString FormatColumnLayoutValue(bool visible, int width)
{
    // Example: visible with width 80 gives "1,80", which parses back to the same values.
    return (visible ? QStringLiteral("1,") : QStringLiteral("0,")) + QString::number(width);
}
