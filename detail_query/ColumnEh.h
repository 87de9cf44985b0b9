#pragma once
// One column of the data grid: the field it shows and how.

#include <QString>
#include <Qt>

/// What a column's footer shows.
enum class FooterValueType { None, StaticText, Count, Sum };

/// The sort marker of a column title; "up" sorts ascending, "down" descending.
enum class SortMarker { smNoneEh, smDownEh, smUpEh };

struct TColumnEh
{
    QString fieldName;
    QString title; ///< may hold "|" or line breaks for a multi-line title
    int width = 64;
    bool visible = true;
    int tag = 0; ///< 1: never shown; other than 0: not offered in the column chooser
    Qt::Alignment alignment = Qt::AlignLeft;
    FooterValueType footerKind = FooterValueType::None;
    QString footerText;
    SortMarker sortMarker = SortMarker::smNoneEh;
};
