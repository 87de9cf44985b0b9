#pragma once
// The bracketed place holders of report texts: [variable], [Dataset."field"], [Page#],
// [TotalPages] (also written [TotalPages#]), [Line#], the record number in the data band, and
// [SUM(Dataset."field")], the total of a field over all records of its dataset.

#include <QList>
#include <QString>

struct ReportToken
{
    enum class Kind { Literal, Variable, Field, Sum, PageNumber, TotalPages, LineNumber };
    Kind kind = Kind::Literal;
    QString text;    ///< Literal: the text; Variable: the name
    QString dataset; ///< Field, Sum: the dataset name as written
    QString field;   ///< Field, Sum: the field name as written

    bool operator==(const ReportToken &) const = default;
};

class ReportText
{
public:
    /// Splits a text into literal runs and place holders. A "[" without a closing "]" and an
    /// empty "[]" are literal text.
    static QList<ReportToken> parse(const QString &text);
    /// True when the text holds any place holder.
    static bool hasPlaceholders(const QString &text);
};
