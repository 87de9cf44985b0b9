/*
 * Writes the rows on show, or a grouped grid's lines followed by its grand total, to an Excel
 * workbook, CSV, tab-separated text or an HTML table. write() checks the path with PathGuard,
 * wraps the set and grouping in Lines, then calls writeXlsx() or writeText(). The text formats
 * build each line with TextLines into a TextSink, whose QSaveFile shows up on disk only when
 * committed. The workbook is written by libxlsxwriter in constant-memory mode into a ".part" file
 * that is renamed once it is complete. Both report progress every kProgressStep lines, and a
 * progress callback that returns false cancels the write and leaves no file behind.
 */
#include "RowExport.h"

#include "CsvField.h"
#include "PathGuard.h"
#include "RecordSet.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>

namespace RowExport {
namespace {

// With 10000 lines, progress is called at 4096 and 8192 and then once with 10000 after the file is
// complete.
constexpr qint64 kProgressStep = 4096;
// The UTF-8 byte order mark, put before CSV and text output so readers detect UTF-8.
const QByteArray kBom("\xEF\xBB\xBF");

bool isNumber(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Integer || type == FieldType::LargeInt;
}

QString oneLine(QString text)
{
    // Text with no line break or tab is returned unchanged, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar ch) {
            return ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t');
        }))
        return text;
    // "\r\n" is replaced first so a Windows line end gives one space, not two.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" "))
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Text formats go through a buffer written in large pieces into a file that appears only
// when complete.
class TextSink
{
public:
    explicit TextSink(const QString &path)
        : m_file(path)
    {
    }
    bool open() { return m_file.open(QIODevice::WriteOnly); }
    /// Text collects in a string converted and written in pieces of about a megabyte.
    QString &text() { return m_text; }
    // Text is converted to UTF-8 once 2^19 characters have collected, and bytes are written once
    // 2^20 have collected.
    void add(const QString &text)
    {
        m_text += text;
        pieceDone();
    }
    void pieceDone()
    {
        if (m_text.size() >= (1 << 19))
            convert();
    }
    // The bytes go straight to the buffer, ahead of any unconverted text; this is safe only while
    // text() is empty, as it is for the BOM at the start.
    void addBytes(const QByteArray &bytes) { m_buffer += bytes; }
    bool commit()
    {
        convert();
        flush();
        // If any write fell short, commit is not attempted and QSaveFile discards the file.
        return m_ok && m_file.commit();
    }
    void cancel() { m_file.cancelWriting(); }

private:
    void convert()
    {
        m_buffer += m_text.toUtf8();
        m_text.clear();
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        // After a failed write, later buffers are dropped instead of written.
        if (m_ok && m_file.write(m_buffer) != m_buffer.size())
            m_ok = false;
        m_buffer.clear();
    }
    QSaveFile m_file;
    QString m_text;
    QByteArray m_buffer;
    bool m_ok = true;
};

// The lines written: the rows on show, or a grouped grid's lines and its grand total.
class Lines
{
public:
    Lines(const RecordSet &set, const GroupedLines *grouped)
        : m_set(set)
        , m_grouped(grouped)
    {
    }
    // Grouped output has one line more than the grid: the grand total.
    qint64 count() const { return m_grouped ? m_grouped->lines.size() + 1 : m_set.recordCount(); }
    /// The group of line k, nullptr for a row.
    const GroupedLines::Group *group(qint64 k) const
    {
        if (!m_grouped)
            return nullptr;
        if (k == m_grouped->lines.size())
            return &m_grouped->total;
        const int line = m_grouped->lines.at(k);
        // Negative entries encode a group index as its bitwise complement: -1 gives group 0 and -3
        // gives group 2.
        return line < 0 ? &m_grouped->groups.at(~line) : nullptr;
    }
    int row(qint64 k) const { return m_grouped ? m_grouped->lines.at(k) : int(k); }
    /// A group line's cell: the label in the first column, the total under its field's.
    QString groupCell(const GroupedLines::Group &g, int column, int field) const
    {
        if (column == 0)
            return g.label;
        // The group's sum appears only under the field the grouping totals; other columns are left
        // empty.
        return field >= 0 && field == m_grouped->sumField ? m_set.numberText(field, g.sum)
                                                          : QString();
    }
    bool grouped() const { return m_grouped; }
    bool isSum(int field) const { return m_grouped && field >= 0 && field == m_grouped->sumField; }

private:
    const RecordSet &m_set;
    const GroupedLines *m_grouped;
};

void writeTextHead(TextSink &out, const QList<Column> &columns, Format format, const QString &title,
                   bool grouped)
{
    // The td.n class right-aligns number cells, and tr.g (bold) is added only for grouped output.
    if (format == Format::Html) {
        out.add(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                title.toHtmlEscaped() +
                QStringLiteral("</title>\n<style>table{border-collapse:collapse}"
                               "th,td{border:1px solid #000;padding:1px 4px}"
                               "td.n{text-align:right}") +
                (grouped ? QStringLiteral("tr.g{font-weight:bold}") : QString()) +
                QStringLiteral("</style></head><body>\n<table>\n<tr>"));
        for (const Column &c : columns)
            out.add(QStringLiteral("<th>") + c.title.toHtmlEscaped() + QStringLiteral("</th>"));
        out.add(QStringLiteral("</tr>\n"));
        return;
    }
    out.addBytes(kBom);
    QStringList heads;
    for (const Column &c : columns)
        heads << (format == Format::Csv ? csvField(c.title) : oneLine(c.title));
    // CSV uses ';' and text uses tab; both end lines with CRLF.
    out.add(heads.join(format == Format::Csv ? QLatin1Char(';') : QLatin1Char('\t')) +
            QLatin1String("\r\n"));
}

// A line of a text format as the rows and the group lines write it.
class TextLines
{
public:
    TextLines(const RecordSet &set, const QList<Column> &columns, Format format, const Lines &lines)
        : m_set(set)
        , m_columns(columns)
        , m_format(format)
        , m_lines(lines)
    {
        // Records which columns hold numbers; only HTML uses this, to right-align them.
        for (const Column &c : columns)
            m_numeric << (c.field >= 0 && isNumber(set.fields().at(c.field).type));
    }
    /// Line r, its end of line included.
    void append(QString &line, qint64 r) const
    {
        const GroupedLines::Group *group = m_lines.group(r);
        const int row = group ? -1 : m_lines.row(r);
        if (m_format == Format::Html)
            line += group ? QLatin1String("<tr class=\"g\">") : QLatin1String("<tr>");
        for (int i = 0; i < m_columns.size(); ++i) {
            const QString text = group ? m_lines.groupCell(*group, i, m_columns.at(i).field)
                                       : cell(row, m_columns.at(i));
            appendCell(line, i, text);
        }
        line += m_format == Format::Html ? QLatin1String("</tr>\n") : QLatin1String("\r\n");
    }

private:
    QString cell(int row, const Column &c) const
    {
        return c.field >= 0 ? m_set.displayText(row, c.field) : QString();
    }
    void appendCell(QString &line, int i, const QString &text) const
    {
        switch (m_format) {
        case Format::Csv:
            if (i > 0)
                line += QLatin1Char(';');
            line += csvField(text);
            break;
        case Format::Text:
            if (i > 0)
                line += QLatin1Char('\t');
            line += oneLine(text);
            break;
        default:
            line += m_numeric.at(i) ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>");
            // Escaped first, so the added <br> tags are not escaped.
            line += text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
            line += QLatin1String("</td>");
            break;
        }
    }

    const RecordSet &m_set;
    const QList<Column> &m_columns;
    const Format m_format;
    const Lines &m_lines;
    QList<bool> m_numeric;
};

Result writeText(const RecordSet &set, const QList<Column> &columns, Format format,
                 const QString &path, const QString &title, const Progress &progress,
                 QString *error, const Lines &lines)
{
    TextSink out(path);
    if (!out.open()) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return Result::Failed;
    }
    const qint64 total = lines.count();
    writeTextHead(out, columns, format, title, lines.grouped());
    const TextLines text(set, columns, format, lines);
    // Lines are written straight into the sink's pending text, and pieceDone() converts it in
    // pieces.
    QString &line = out.text();
    for (int r = 0; r < total; ++r) {
        text.append(line, r);
        out.pieceDone();
        if (progress && (r + 1) % kProgressStep == 0 && !progress(r + 1, total)) {
            // Cancelling discards the QSaveFile, so no partial file appears.
            out.cancel();
            return Result::Cancelled;
        }
    }
    if (format == Format::Html)
        out.add(QStringLiteral("</table>\n</body></html>\n"));
    if (!out.commit()) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return Result::Failed;
    }
    if (progress)
        progress(total, total);
    return Result::Written;
}

// Excel's widths are in characters of its default font; a Chinese character takes two.
int displayWidth(const QString &text)
{
    int w = 0;
    // Code points from U+2E80 up, which include the CJK ranges, count as two: "合计ab" measures 6.
    for (const QChar ch : text)
        w += ch.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

/// The number format of a number field's cells: its display format, else Excel's own.
QString numberFormatCode(const RecordField &f)
{
    // A display format is used as the Excel number format; without one, Float uses "General" and
    // integers use "0".
    return !f.displayFormat.isEmpty()   ? f.displayFormat
           : f.type == FieldType::Float ? QStringLiteral("General")
                                        : QStringLiteral("0");
}

// The lines on the sheets of a workbook: a cell format per column, widths read from the
// first rows, and group lines in bold.
class XlsxSheets
{
public:
    XlsxSheets(lxw_workbook *book, const RecordSet &set, const QList<Column> &columns,
               const Lines &lines)
        : m_book(book)
        , m_set(set)
        , m_columns(columns)
        , m_lines(lines)
        , m_lastCol(int(columns.size()) - 1)
    {
        // The order matters: measureColumns() needs the kinds and starting widths, and
        // addGroupFormats() needs the kinds and formats.
        addColumnFormats();
        measureColumns();
        addGroupFormats();
    }
    /// Every line, on a new sheet each perSheet lines; false when progress stopped it.
    bool write(qint64 sheetRows, const Progress &progress);

private:
    enum class Kind { None, Text, Number };
    void addColumnFormats();
    void measureColumns();
    void addGroupFormats();
    lxw_worksheet *addSheet(int sheetNo, qint64 rows);
    void writeGroup(lxw_worksheet *sheet, lxw_row_t row, const GroupedLines::Group &g);
    void writeRow(lxw_worksheet *sheet, lxw_row_t row, int r);

    lxw_workbook *m_book;
    const RecordSet &m_set;
    const QList<Column> &m_columns;
    const Lines &m_lines;
    const int m_lastCol;
    lxw_format *m_heading = nullptr;
    lxw_format *m_text = nullptr;
    lxw_format *m_groupLabel = nullptr;
    QList<lxw_format *> m_formats;
    QList<Kind> m_kinds;
    QList<int> m_widths;
    QHash<lxw_format *, lxw_format *> m_groupNumbers;
};

void XlsxSheets::addColumnFormats()
{
    m_heading = workbook_add_format(m_book);
    format_set_bold(m_heading);
    format_set_bg_color(m_heading, 0xE6E6E6);
    format_set_border(m_heading, LXW_BORDER_THIN);
    m_text = workbook_add_format(m_book);
    // "@" is Excel's Text format, so strings are not read back as numbers or dates.
    format_set_num_format(m_text, "@");
    QHash<QString, lxw_format *> numberFormats;
    for (const Column &c : m_columns) {
        // Each width starts from the heading's width plus 2, and is never under 8.
        m_widths << qMax(8, displayWidth(c.title) + 2);
        if (c.field < 0) {
            m_formats << nullptr;
            m_kinds << Kind::None;
            continue;
        }
        const RecordField &f = m_set.fields().at(c.field);
        if (!isNumber(f.type)) {
            m_formats << m_text;
            m_kinds << Kind::Text;
            continue;
        }
        const QString code = numberFormatCode(f);
        // Columns with the same number format code share one format object.
        lxw_format *&fmt = numberFormats[code];
        if (!fmt) {
            fmt = workbook_add_format(m_book);
            format_set_num_format(fmt, code.toUtf8().constData());
        }
        m_formats << fmt;
        m_kinds << Kind::Number;
    }
}

void XlsxSheets::measureColumns()
{
    // Widths from the first rows: enough to read them, without a pass over all of them.
    const qint64 total = m_lines.count();
    // At most the first 200 lines, skipping group lines; addSheet() caps the result at 60.
    for (int r = 0; r < qMin<qint64>(total, 200); ++r) {
        if (m_lines.group(r))
            continue;
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_kinds.at(i) != Kind::None)
                m_widths[i] = qMax(
                        m_widths.at(i),
                        displayWidth(m_set.displayText(m_lines.row(r), m_columns.at(i).field)) + 2);
    }
}

void XlsxSheets::addGroupFormats()
{
    // Group lines in bold: the label as text, the totals in their column's number format.
    m_groupLabel = workbook_add_format(m_book);
    format_set_bold(m_groupLabel);
    for (int i = 0; i < m_columns.size(); ++i) {
        // One bold format is made for each distinct column format used under the sum field.
        if (m_kinds.at(i) != Kind::Number || !m_lines.isSum(m_columns.at(i).field) ||
            m_groupNumbers.contains(m_formats.at(i)))
            continue;
        lxw_format *bold = workbook_add_format(m_book);
        format_set_bold(bold);
        const RecordField &f = m_set.fields().at(m_columns.at(i).field);
        format_set_num_format(bold, numberFormatCode(f).toUtf8().constData());
        m_groupNumbers.insert(m_formats.at(i), bold);
    }
}

lxw_worksheet *XlsxSheets::addSheet(int sheetNo, qint64 rows)
{
    const QString name =
            sheetNo == 1 ? QStringLiteral("数据") : QStringLiteral("数据%1").arg(sheetNo);
    lxw_worksheet *sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
    for (int i = 0; i <= m_lastCol; ++i)
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), qMin(60, m_widths.at(i)), nullptr);
    // Keeps the heading row in view, and puts the autofilter over the heading and the rows data
    // lines below it.
    worksheet_freeze_panes(sheet, 1, 0);
    if (m_lastCol >= 0)
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(m_lastCol));
    for (int i = 0; i <= m_lastCol; ++i)
        worksheet_write_string(sheet, 0, lxw_col_t(i), m_columns.at(i).title.toUtf8().constData(),
                               m_heading);
    return sheet;
}

void XlsxSheets::writeGroup(lxw_worksheet *sheet, lxw_row_t row, const GroupedLines::Group &g)
{
    if (m_lastCol >= 0)
        worksheet_write_string(sheet, row, 0, g.label.toUtf8().constData(), m_groupLabel);
    // Totals start from column 1 because column 0 holds the label.
    for (int i = 1; i <= m_lastCol; ++i)
        if (m_kinds.at(i) == Kind::Number && m_lines.isSum(m_columns.at(i).field))
            worksheet_write_number(sheet, row, lxw_col_t(i), g.sum,
                                   m_groupNumbers.value(m_formats.at(i)));
}

void XlsxSheets::writeRow(lxw_worksheet *sheet, lxw_row_t row, int r)
{
    for (int i = 0; i <= m_lastCol; ++i) {
        if (m_kinds.at(i) == Kind::None)
            continue;
        const int field = m_columns.at(i).field;
        // Numbers are written from the raw value so Excel applies the cell format; a null leaves
        // the cell empty.
        if (m_kinds.at(i) == Kind::Number) {
            const QVariant v = m_set.value(r, field);
            if (v.isValid() && !v.isNull())
                worksheet_write_number(sheet, row, lxw_col_t(i), v.toDouble(), m_formats.at(i));
            continue;
        }
        const QString s = m_set.displayText(r, field);
        if (!s.isEmpty())
            worksheet_write_string(sheet, row, lxw_col_t(i), s.toUtf8().constData(), m_text);
    }
}

bool XlsxSheets::write(qint64 sheetRows, const Progress &progress)
{
    const qint64 total = m_lines.count();
    // One row of each sheet is the heading: a sheetRows of 1048576 gives 1048575 lines per sheet,
    // so 2500000 lines fill sheets of 1048575, 1048575 and 402850.
    const qint64 perSheet = qMax<qint64>(2, sheetRows) - 1;
    qint64 written = 0;
    int sheetNo = 0;
    // A do-while, so an export with no lines still writes one sheet with its heading.
    do {
        const qint64 rows = qMin(perSheet, total - written);
        lxw_worksheet *sheet = addSheet(++sheetNo, rows);
        for (qint64 k = 0; k < rows; ++k, ++written) {
            const lxw_row_t row = lxw_row_t(k + 1);
            if (const GroupedLines::Group *g = m_lines.group(written))
                writeGroup(sheet, row, *g);
            else
                writeRow(sheet, row, m_lines.row(written));
            if (progress && (written + 1) % kProgressStep == 0 && !progress(written + 1, total))
                return false;
        }
    } while (written < total);
    return true;
}

Result writeXlsx(const RecordSet &set, const QList<Column> &columns, const QString &path,
                 const Progress &progress, QString *error, qint64 sheetRows, const Lines &lines)
{
    // Rows go to disk as they are written: memory stays flat however many there are.
    lxw_workbook_options options{};
    // Constant-memory mode means rows must be written in order, which write() does.
    options.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path + QStringLiteral(".part"));
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    if (!book) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return Result::Failed;
    }
    const QString part = QFile::decodeName(file);
    if (!XlsxSheets(book, set, columns, lines).write(sheetRows, progress)) {
        // The workbook is still closed to free it, and then its partial file is removed.
        workbook_close(book);
        QFile::remove(part);
        return Result::Cancelled;
    }
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(part);
        *error = QStringLiteral("无法写入文件 %1: %2")
                         .arg(path, QString::fromUtf8(lxw_strerror(rc)));
        return Result::Failed;
    }
    // QFile::rename does not overwrite, so any old file is removed first.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return Result::Failed;
    }
    if (progress)
        progress(lines.count(), lines.count());
    return Result::Written;
}
} // namespace

const QList<FormatInfo> &formats()
{
    // The filter strings are the keys formatForFilter() matches exactly, and this order is the
    // order shown in the dialog.
    static const QList<FormatInfo> list = {
            {Format::Xlsx, QStringLiteral("Excel 数据表 (*.xlsx)"), QStringLiteral("xlsx")},
            {Format::Csv, QStringLiteral("CSV 数据 (*.csv)"), QStringLiteral("csv")},
            {Format::Text, QStringLiteral("文本数据 (*.txt)"), QStringLiteral("txt")},
            {Format::Html, QStringLiteral("网页数据表 (*.html)"), QStringLiteral("html")},
    };
    return list;
}

std::optional<Format> formatForFilter(const QString &filter)
{
    for (const FormatInfo &i : formats())
        if (i.filter == filter)
            return i.format;
    return std::nullopt;
}

QString dialogFilter()
{
    QStringList filters;
    for (const FormatInfo &i : formats())
        filters << i.filter;
    return filters.join(QLatin1String(";;"));
}

QString withSuffix(const QString &path, Format format)
{
    QString suffix;
    for (const FormatInfo &i : formats())
        if (i.format == format)
            suffix = i.suffix;
    const QString given = QFileInfo(path).suffix().toLower();
    // The suffix is compared without case, and ".htm" is accepted for HTML; anything else gets the
    // suffix added, so "out.txt" saved as CSV becomes "out.txt.csv".
    if (given == suffix || (format == Format::Html && given == QLatin1String("htm")))
        return path;
    return path + QLatin1Char('.') + suffix;
}

Result write(const RecordSet &set, const QList<Column> &columns, Format format, const QString &path,
             const QString &title, const Progress &progress, QString *error, qint64 sheetRows,
             const GroupedLines *grouped)
{
    QString fault;
    // Callers may pass no error string; the message then goes to a local and is dropped.
    if (!error)
        error = &fault;
    // A refused path fails with the refusal as the error, before any file is opened.
    if (const QString why = PathGuard::refusal(path); !why.isEmpty()) {
        *error = why;
        return Result::Failed;
    }
    const Lines lines(set, grouped);
    if (format == Format::Xlsx)
        return writeXlsx(set, columns, path, progress, error, sheetRows, lines);
    return writeText(set, columns, format, path, title, progress, error, lines);
}

} // namespace RowExport
