#pragma once
// The value of one column's entry in the saved grid layout: "v,w", v "1" for a visible
// column, w its width in pixels.

#include <QString>

struct ColumnLayoutValue
{
    bool visible = true;
    /// The width to take; 0 when the entry gives none (the column keeps its width).
    int width = 0;
};

/// Reads "v,w". Without a comma the whole value is w and v is empty (hidden): "1" reads as
/// hidden with width 1, as the layout has always been read. A width that is not a whole
/// number, is 0 or is negative is not taken.
ColumnLayoutValue ParseColumnLayoutValue(const QString &value);
QString FormatColumnLayoutValue(bool visible, int width);
