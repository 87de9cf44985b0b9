#pragma once
// The detail query's rows written to a file as they are, not as pages: CSV (";" and a
// byte-order mark, quoted as RFC 4180 says), tab-separated text, an HTML table, or an Excel
// workbook of one data sheet (header frozen, an autofilter, codes as text, quantities as
// numbers in the grid's format; a new sheet only past Excel's row limit).

#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>
#include <optional>

class RecordSet;

namespace RowExport {

enum class Format { Xlsx, Csv, Text, Html };

struct FormatInfo
{
    Format format;
    QString filter; ///< the file dialog's filter
    QString suffix;
};

/// The formats, in the order a file dialog offers them.
const QList<FormatInfo> &formats();
std::optional<Format> formatForFilter(const QString &filter);
/// The filters joined for a file dialog.
QString dialogFilter();
/// The path with the format's extension added unless it already ends with it.
QString withSuffix(const QString &path, Format format);

/// A column written: its heading and the field of the record set it shows.
struct Column
{
    QString title;
    int field = -1;
};

/// Called every few thousand rows with the rows written and the rows to write; false stops
/// the export.
using Progress = std::function<bool(qint64 done, qint64 total)>;

enum class Result { Written, Cancelled, Failed };

/// A grouped grid's lines as it shows them: a line per group (its label under the first
/// column, its total under the columns of sumField) before its rows or groups, folded
/// groups without them, and a last line of the grand total.
struct GroupedLines
{
    struct Group
    {
        QString label;
        double sum = 0;
    };
    QVector<int> lines; ///< >= 0: a row on show; < 0: groups.at(~line)
    QList<Group> groups;
    int sumField = -1;
    Group total;

    /// The rows among the lines: those of folded groups are not.
    qint64 rowCount() const
    {
        return std::count_if(lines.cbegin(), lines.cend(), [](int line) { return line >= 0; });
    }
};

/// Rows a sheet holds, the heading included (Excel's limit).
inline constexpr qint64 kSheetRows = 1048576;

/// Writes the rows set shows (its filter and order) in the given columns, or, given
/// grouped, the lines it lists. A cancelled or failed export leaves no file behind; a
/// failure gives a readable *error.
Result write(const RecordSet &set, const QList<Column> &columns, Format format, const QString &path,
             const QString &title, const Progress &progress, QString *error,
             qint64 sheetRows = kSheetRows, const GroupedLines *grouped = nullptr);

} // namespace RowExport
