/*
 * Turns a prepared report into files in several formats. Text, CSV, HTML, RTF and Excel output all
 * start from content(), which rebuilds each page as lines of cells from the engine's placed text
 * items. BMP, JPEG, SVG and metafile output draw each page through the engine into one file per
 * page, and PDF output is handed to the engine itself. write() is the entry point: it prepares the
 * engine, works out the file names, has PathGuard refuse any of them, and only then dispatches
 * through writeFormat(). The formats() table drives the save dialog's filters, the suffix rules
 * and whether a format writes one file per page.
 */
#include "ReportExport.h"

#include "CsvField.h"
#include "PathGuard.h"
#include "ReportEngine.h"
#include "ReportFonts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <xlsxwriter.h>

namespace ReportExport {
namespace {

// The pages as lines of cells: items of a placed band that share a top edge form a line;
// a line of several cells, or of framed cells, is a table row.
struct Cell
{
    // The item's output text, which may hold line breaks and is empty for an empty item.
    QString text;
    // The item's box from itemRect(), so it includes the growth of a stretching band.
    QRectF rect; // mm on the page
    Qt::Alignment align;
    ReportFontStyle font;
    // Set only when the engine reports a numeric value; Excel writes such a cell as a number with
    // format.
    QVariant value; // a number shown alone
    QString format;
    // True when the item has a frame and a positive line width; a single framed cell already makes
    // its line a table row.
    bool framed = false;
};

struct Line
{
    // The top edge of the first cell that opened the line; later cells join it within 0.3 mm.
    double top = 0;
    QList<Cell> cells;
    // One unframed cell is a line of its own, such as a title. Two cells, or one framed cell, form
    // a table row, even when every text is blank.
    bool isTable() const { return cells.size() > 1 || (cells.size() == 1 && cells.first().framed); }
};

using Page = QList<Line>;

// Builds the pages from the engine's page layouts, which are laid out again on demand. It needs a
// prepared engine, because pageCount() is 0 otherwise.
QList<Page> content(const TReportEngine &engine)
{
    QList<Page> pages;
    const ReportTemplate &t = engine.reportTemplate();
    for (int page = 0; page < engine.pageCount(); ++page) {
        Page lines;
        const ReportPageLayout layout = engine.pageLayout(page);
        const QList<ReportPlacement> &placements = layout.placements;
        // Lines are formed per placement, so items of two different bands never share a line even
        // at the same height.
        for (int p = 0; p < placements.size(); ++p) {
            const ReportBand &band = t.bands.at(placements.at(p).band);
            QList<Line> bandLines;
            for (int i = 0; i < band.items.size(); ++i) {
                const ReportItem &it = band.items.at(i);
                // Only text items become cells; lines, frames and pictures leave nothing in the
                // text formats.
                if (it.kind != ReportItem::Kind::Text)
                    continue;
                const ReportItemOutput out = engine.itemOutput(page, p, i);
                Cell c{out.text,   engine.itemRect(page, p, i),      it.align, it.font, out.value,
                       out.format, it.frame != 0 && it.lineWidth > 0};
                auto line = std::find_if(bandLines.begin(), bandLines.end(), [&](const Line &l) {
                    // Items whose tops differ by less than 0.3 mm count as one line. For example,
                    // tops at 40.0 and 40.2 merge, while 40.0 and 40.4 do not.
                    return qAbs(l.top - c.rect.top()) < 0.3;
                });
                if (line == bandLines.end()) {
                    bandLines.append(Line{c.rect.top(), {}});
                    line = bandLines.end() - 1;
                }
                line->cells.append(c);
            }
            for (Line &l : bandLines) {
                // The sort is stable, so cells with equal left edges keep their order within the
                // band.
                std::stable_sort(l.cells.begin(), l.cells.end(), [](const Cell &a, const Cell &b) {
                    return a.rect.left() < b.rect.left();
                });
                const bool empty = std::all_of(l.cells.cbegin(), l.cells.cend(), [](const Cell &c) {
                    return c.text.trimmed().isEmpty();
                });
                // A blank line is dropped unless it is a table row, so empty framed cells still
                // give a table its grid.
                if (!empty || l.isTable())
                    lines.append(l);
            }
        }
        // Sorts the page's lines by top, treating tops within 0.3 mm as equal. The stable sort
        // keeps band order for those lines.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Line &a, const Line &b) { return a.top < b.top - 0.3; });
        pages.append(lines);
    }
    return pages;
}

// CRLF is replaced before LF, so "a\r\nb" becomes "a b" with one space, not two.
QString oneLine(const QString &text)
{
    return QString(text)
            .replace(QLatin1String("\r\n"), QLatin1String(" "))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// QSaveFile writes to a temporary file and replaces path only on commit(), so a failed write
// leaves any earlier file as it was. A short write counts as a failure too.
bool saveBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

// The UTF-8 byte order mark, put before the text and CSV output.
const QByteArray kBom("\xEF\xBB\xBF");

// Pages are separated by a form feed and lines end in CRLF. Cells of a table row are joined by
// tabs, and cells of a line of its own by single spaces.
QByteArray textFile(const QList<Page> &pages)
{
    QString out;
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        for (const Line &l : pages.at(p)) {
            QStringList cells;
            for (const Cell &c : l.cells)
                cells << oneLine(c.text);
            out += cells.join(l.isTable() ? QLatin1Char('\t') : QLatin1Char(' ')) +
                   QLatin1String("\r\n");
        }
    }
    return kBom + out.toUtf8();
}

// Each line becomes one semicolon-separated record, with each cell quoted through csvField(). An
// empty record separates pages.
QByteArray csvFile(const QList<Page> &pages)
{
    QString out;
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += QLatin1String("\r\n");
        for (const Line &l : pages.at(p)) {
            QStringList cells;
            for (const Cell &c : l.cells)
                cells << csvField(c.text);
            out += cells.join(QLatin1Char(';')) + QLatin1String("\r\n");
        }
    }
    return kBom + out.toUtf8();
}

// Centre is tested before right, so an alignment holding both prints centred. Anything else,
// justify included, prints left.
QString cssAlign(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// A font size of 10.5 gives "font-size:10.5pt;", plus "font-weight:bold;" for bold. The family is
// set once for the whole body.
QString cssFont(const ReportFontStyle &f)
{
    return QStringLiteral("font-size:%1pt;%2")
            .arg(f.size)
            .arg(f.bold ? QStringLiteral("font-weight:bold;") : QString());
}

QByteArray htmlFile(const QList<Page> &pages, const ReportTemplate &t)
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                  t.name.toHtmlEscaped() +
                  QStringLiteral("</title>\n<style>body{font-family:SimSun,\"WenQuanYi Micro "
                                 "Hei\",sans-serif}.page{margin:0 0 10mm 0;page-break-after:"
                                 "always}table{border-collapse:collapse;table-layout:fixed}"
                                 "td{border:1px solid #000;padding:1px 3px;vertical-align:top}"
                                 "p{margin:1mm 0}</style></head><body>\n");
    // Each page becomes a div, and a consecutive run of table lines shares one table element.
    for (const Page &page : pages) {
        out += QStringLiteral("<div class=\"page\">\n");
        bool inTable = false;
        for (const Line &l : page) {
            // A table opens at the first table line and closes at the first line of its own that
            // follows it.
            if (l.isTable() != inTable) {
                out += l.isTable() ? QStringLiteral("<table>\n") : QStringLiteral("</table>\n");
                inTable = l.isTable();
            }
            if (l.isTable()) {
                out += QStringLiteral("<tr>");
                for (const Cell &c : l.cells)
                    out += QStringLiteral("<td style=\"width:%1mm;text-align:%2;%3\">%4</td>")
                                   .arg(c.rect.width(), 0, 'f', 1)
                                   .arg(cssAlign(c.align), cssFont(c.font),
                                        c.text.toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                       QLatin1String("<br>")));
                out += QStringLiteral("</tr>\n");
            } else {
                QStringList texts;
                for (const Cell &c : l.cells)
                    texts << c.text.toHtmlEscaped().replace(QLatin1Char('\n'),
                                                            QLatin1String("<br>"));
                // A line of its own is one paragraph taking its first cell's alignment and font;
                // its cells are joined by two non-breaking spaces.
                out += QStringLiteral("<p style=\"text-align:%1;%2\">%3</p>\n")
                               .arg(cssAlign(l.cells.first().align), cssFont(l.cells.first().font),
                                    texts.join(QLatin1String("&nbsp;&nbsp;")));
            }
        }
        // Closes a table that runs to the end of the page, so no table spans two page divs.
        if (inTable)
            out += QStringLiteral("</table>\n");
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body></html>\n");
    return out.toUtf8();
}

// RTF carries every character outside ASCII as \uN? (N a signed 16-bit number).
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    // Backslash and braces are escaped, and a line break becomes \line. Other characters below 32,
    // tab included, are dropped.
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u >= 32 && u < 127) {
            out += char(u);
        } else if (u >= 32) {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    return out;
}

// Converts millimetres to twips (1440 per inch). For example, 25.4 mm gives 1440 and 10 mm gives
// 567.
int twips(double mm)
{
    return qRound(mm * 1440.0 / 25.4);
}

QByteArray rtfFont(const ReportFontStyle &f)
{
    // A family whose name holds 黑 maps to font 1 in the font table, and any other family to font
    // 0. The size is in half-points, so 10.5 pt gives \fs21.
    return "\\f" + QByteArray(f.family.contains(QStringLiteral("黑")) ? "1" : "0") + "\\fs" +
           QByteArray::number(qRound(f.size * 2)) + (f.bold ? "\\b " : "\\b0 ");
}

QByteArray rtfAlign(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return "\\qc";
    if (a & Qt::AlignRight)
        return "\\qr";
    return "\\ql";
}

// A word processor breaks a cell's text at spaces and between Chinese characters, never
// inside a number or a code; and it must not break a line the page printed whole. This is the
// width a cell's text needs so that it breaks where the page breaks it, or nowhere.
double unbreakableWidth(const Cell &c)
{
    double widest = 0;
    for (const QString &line : c.text.split(QLatin1Char('\n'))) {
        const double whole = ReportFonts::textWidth(c.font, line);
        // A line the cell printed whole must stay whole, so its full width is the need.
        if (whole <= c.rect.width()) {
            widest = qMax(widest, whole);
            continue;
        }
        QString run;
        const auto flush = [&] {
            if (!run.isEmpty())
                widest = qMax(widest, ReportFonts::textWidth(c.font, run));
            run.clear();
        };
        for (const QChar ch : line) {
            if (ch.isSpace()) {
                flush();
            } else if (ch.unicode() >= 0x2E80) {
                flush();
                widest = qMax(widest, ReportFonts::textWidth(c.font, QString(ch)));
            } else {
                run += ch;
            }
        }
        flush();
    }
    return widest;
}

// The cell gap of the rows (\trgaph, twips on each side of a cell's text).
constexpr int kRtfCellGap = 40;
// A reader lays the text out in its own font, which may run wider than the one measured here.
constexpr double kRtfFontSlack = 1.15;
// Extra millimetres added to each column's need, on top of the font slack and the cell gaps.
constexpr double kRtfEdgeSlack = 0.5; // mm

// Table columns by their left edges over the whole document, each as wide as on the page or
// as its widest unbreakable text needs; the extra comes out of the columns with room to
// spare so the table keeps within the page. Answers each column's new left edge and width
// by its old left edge.
QHash<int, QPair<double, double>> rtfColumns(const QList<Page> &pages, double rightEdge)
{
    struct Column
    {
        double left = 0;
        double width = 0;
        double need = 0;
    };
    // Keyed by the left edge rounded to 0.1 mm, so 12.34 mm gives key 123. Cells from every page
    // that share a key share one column.
    QMap<int, Column> columns; // by the left edge in tenths of a millimetre
    for (const Page &page : pages)
        for (const Line &l : page) {
            if (!l.isTable())
                continue;
            for (const Cell &c : l.cells) {
                Column &col = columns[qRound(c.rect.left() * 10)];
                col.left = c.rect.left();
                col.width = qMax(col.width, c.rect.width());
                // A column needs its widest unbreakable text, widened by 15% for the reader's
                // font, plus both 40-twip gaps (about 1.41 mm) and the 0.5 mm edge slack.
                col.need = qMax(col.need, unbreakableWidth(c) * kRtfFontSlack +
                                                  2 * kRtfCellGap * 25.4 / 1440 + kRtfEdgeSlack);
            }
        }
    // A column ends where the next begins.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        // QMap keeps its keys sorted, so the next entry is the column to the right.
        const auto next = std::next(it);
        if (next != columns.end())
            it->width = qMin(it->width, next->left - it->left);
    }
    double total = 0;
    double slack = 0;
    // total is the width with every column given what it needs. slack is the room that columns
    // wider than their need could give up.
    for (const Column &c : columns) {
        total += qMax(c.width, c.need);
        slack += qMax(0.0, c.width - c.need);
    }
    const double start = columns.isEmpty() ? 0 : columns.first().left;
    // The overrun past the right edge, capped by the slack. It is zero or negative when everything
    // fits, and then no column shrinks.
    const double over = qMin(slack, total - (rightEdge - start));
    QHash<int, QPair<double, double>> out;
    double x = start;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        double w = qMax(it->width, it->need);
        // Columns give up room in proportion to their spare. For example, columns (width 30, need
        // 20) and (width 40, need 50) give total 80 and slack 10. With 75 mm available, over is 5,
        // so the first becomes 25 and the second stays 50.
        if (over > 0 && slack > 0)
            w -= over * qMax(0.0, it->width - it->need) / slack;
        out.insert(it.key(), {x, w});
        x += w;
    }
    return out;
}

using RtfColumns = QHash<int, QPair<double, double>>; // left edge (0.1 mm) to left and width

// The right edge of a cell: its column's, or the next column's left when it spans.
double rtfCellRight(const RtfColumns &columns, const Cell &c)
{
    // Looks the cell's column up by the same 0.1 mm key that rtfColumns used, with the same
    // rounding.
    const QPair<double, double> col = columns.value(qRound(c.rect.left() * 10));
    double right = col.first + col.second;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        if (qAbs(it.key() / 10.0 - c.rect.right()) < 0.15)
            right = qMax(right, it->first);
    return right;
}

// Paper size and margins in twips; a page wider than it is high is marked landscape.
QByteArray rtfPaper(const ReportPageSetup &s)
{
    return "\\paperw" + QByteArray::number(twips(s.width)) + "\\paperh" +
           QByteArray::number(twips(s.height)) + "\\margl" +
           QByteArray::number(twips(s.marginLeft)) + "\\margr" +
           QByteArray::number(twips(s.marginRight)) + "\\margt" +
           QByteArray::number(twips(s.marginTop)) + "\\margb" +
           QByteArray::number(twips(s.marginBottom)) + (s.width > s.height ? "\\landscape" : "") +
           "\n";
}

QByteArray rtfTableRow(const Line &l, const RtfColumns &columns, const ReportPageSetup &s)
{
    // The row starts at the new left of its first cell's column, given relative to the left
    // margin.
    const double left = columns.value(qRound(l.cells.first().rect.left() * 10)).first;
    double height = 0;
    for (const Cell &c : l.cells)
        height = qMax(height, c.rect.height());
    // At least as high as printed, so that a page holds the rows it printed.
    QByteArray out = "\\trowd\\trgaph" + QByteArray::number(kRtfCellGap) + "\\trrh" +
                     QByteArray::number(twips(height)) + "\\trleft" +
                     QByteArray::number(twips(left - s.marginLeft));
    for (const Cell &c : l.cells) {
        // Only framed cells get single borders, 10 twips wide, on all four sides.
        if (c.framed)
            out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                   "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        // Each \cellx gives the cell's right boundary relative to the left margin, so the cells
        // must be in left-to-right order, as content() sorts them.
        out += "\\cellx" + QByteArray::number(twips(rtfCellRight(columns, c) - s.marginLeft));
    }
    out += "\n";
    for (const Cell &c : l.cells)
        out += "\\pard\\intbl" + rtfAlign(c.align) + rtfFont(c.font) + rtfText(c.text) + "\\cell\n";
    out += "\\row\n";
    return out;
}

// A line of its own (title, conditions, page texts): its texts in one paragraph.
QByteArray rtfParagraph(const Line &l)
{
    QByteArray texts;
    for (const Cell &c : l.cells) {
        // Cells are joined by four spaces, and the first cell's alignment and font apply to the
        // whole paragraph.
        if (!texts.isEmpty())
            texts += "    ";
        texts += rtfText(c.text);
    }
    return "\\pard" + rtfAlign(l.cells.first().align) + rtfFont(l.cells.first().font) + texts +
           "\\par\n";
}

QByteArray rtfFile(const QList<Page> &pages, const ReportTemplate &t)
{
    const ReportPageSetup &s = t.page;
    // The columns are worked out once over all pages, so a column keeps one width throughout.
    // Their right limit is the page width less the right margin.
    const RtfColumns columns = rtfColumns(pages, s.width - s.marginRight);
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                     "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}{\\f1\\fnil\\fcharset134 SimHei;}}"
                     "\n";
    out += rtfPaper(s);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += "\\page\n";
        for (const Line &l : pages.at(p))
            out += l.isTable() ? rtfTableRow(l, columns, s) : rtfParagraph(l);
    }
    out += "}\n";
    return out;
}

// Excel: one sheet per page, as the pages are laid out. Table cells fall into columns by
// their left edges; a line of its own (title, conditions, page texts) spans the columns.
int displayWidth(const QString &text)
{
    // Counts a character from U+2E80 up as two units and any other as one, and returns the longest
    // line. For example, "合计12" gives 6.
    int w = 0;
    int longest = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            longest = qMax(longest, w);
            w = 0;
            continue;
        }
        w += ch.unicode() >= 0x2E80 ? 2 : 1;
    }
    return qMax(longest, w);
}

struct XlsxFormats
{
    lxw_workbook *book;
    QHash<QString, lxw_format *> cache;

    // Formats are cached by the key, so cells that look alike share one workbook format. The
    // number format is part of the key only for numeric cells.
    lxw_format *get(const Cell &c, bool number, bool table)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                    .arg(number ? c.format : QString())
                                    .arg(int(c.align & Qt::AlignHorizontal_Mask))
                                    .arg(c.font.bold)
                                    .arg(c.font.size)
                                    .arg(c.framed && table)
                                    .arg(number);
        if (auto *f = cache.value(key))
            return f;
        lxw_format *f = workbook_add_format(book);
        format_set_font_name(f, "SimSun");
        format_set_font_size(f, c.font.size);
        if (c.font.bold)
            format_set_bold(f);
        if (c.align & Qt::AlignHCenter)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (c.align & Qt::AlignRight)
            format_set_align(f, LXW_ALIGN_RIGHT);
        // Vertical centring is set by a separate call, alongside any horizontal alignment chosen
        // above.
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        // Borders are drawn only for framed cells inside table rows. A framed line of its own is
        // written through writeSpanningLine() with table false.
        if (c.framed && table)
            format_set_border(f, LXW_BORDER_THIN);
        // Numbers take the cell's display format, or General when it has none. Other cells are set
        // to "@", so the workbook keeps their text as typed.
        if (number)
            format_set_num_format(f,
                                  c.format.isEmpty() ? "General" : c.format.toUtf8().constData());
        else
            format_set_num_format(f, "@");
        cache.insert(key, f);
        return f;
    }
};

// The left edges of a page's table columns, left to right.
QList<double> columnLefts(const Page &page)
{
    // Left edges within 0.5 mm of one already kept merge into it, and the first one seen stands
    // for them all.
    QList<double> lefts;
    for (const Line &l : page)
        if (l.isTable())
            for (const Cell &c : l.cells)
                if (std::none_of(lefts.cbegin(), lefts.cend(),
                                 [&](double x) { return qAbs(x - c.rect.left()) < 0.5; }))
                    lefts << c.rect.left();
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

// Returns the index of the closest left edge; a tie keeps the earlier column. It returns 0 for an
// empty list.
int nearestColumn(const QList<double> &lefts, const Cell &c)
{
    int best = 0;
    for (int i = 0; i < lefts.size(); ++i)
        if (qAbs(lefts.at(i) - c.rect.left()) < qAbs(lefts.at(best) - c.rect.left()))
            best = i;
    return best;
}

// A line of its own, across every column.
void writeSpanningLine(lxw_worksheet *sheet, XlsxFormats &formats, const Line &l, lxw_row_t row,
                       int columns)
{
    QStringList texts;
    for (const Cell &c : l.cells)
        texts << c.text;
    // The texts are joined by four spaces and written with the first cell's format.
    const QByteArray text = texts.join(QLatin1String("    ")).toUtf8();
    lxw_format *f = formats.get(l.cells.first(), false, false);
    if (columns > 1)
        worksheet_merge_range(sheet, row, 0, row, lxw_col_t(columns - 1), text.constData(), f);
    else
        worksheet_write_string(sheet, row, 0, text.constData(), f);
    // Rows in fonts over 12 pt are given 1.6 times the size in points of height. For example, 16
    // pt gives 25.6.
    if (l.cells.first().font.size > 12)
        worksheet_set_row(sheet, row, l.cells.first().font.size * 1.6, nullptr);
}

// A table row's cells in their columns, numbers as numbers; widths grow with their texts.
void writeTableRow(lxw_worksheet *sheet, XlsxFormats &formats, const Line &l, lxw_row_t row,
                   const QList<double> &lefts, QList<int> &widths)
{
    for (const Cell &c : l.cells) {
        const int col = nearestColumn(lefts, c);
        // A cell that has a value is written as a number, so the sheet can total it. Any other
        // cell is written as its text.
        if (c.value.isValid()) {
            worksheet_write_number(sheet, row, lxw_col_t(col), c.value.toDouble(),
                                   formats.get(c, true, true));
        } else {
            worksheet_write_string(sheet, row, lxw_col_t(col), c.text.toUtf8().constData(),
                                   formats.get(c, false, true));
        }
        // Column widths are in characters, here the display width plus two.
        widths[col] = qMax(widths.at(col), displayWidth(c.text) + 2);
    }
}

void writeSheet(lxw_workbook *book, XlsxFormats &formats, const Page &page, int index)
{
    // One sheet per page, named for its page number counted from 1.
    const QByteArray sheetName = QStringLiteral("第%1页").arg(index + 1).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.constData());
    const QList<double> lefts = columnLefts(page);
    const int columns = qMax(1, int(lefts.size()));
    // Every page has at least one column, and widths start at 4 characters.
    QList<int> widths(columns, 4);
    // Each line of the page becomes the sheet row of the same index, counted from 0, so row gaps
    // do not appear.
    for (int r = 0; r < page.size(); ++r) {
        const Line &l = page.at(r);
        if (l.isTable())
            writeTableRow(sheet, formats, l, lxw_row_t(r), lefts, widths);
        else
            writeSpanningLine(sheet, formats, l, lxw_row_t(r), columns);
    }
    // Column widths are capped at 60 characters.
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qMin(60, widths.at(c)), nullptr);
}

bool xlsxFile(const QList<Page> &pages, const QString &path, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    // libxlsxwriter writes the workbook only in workbook_close(), so write errors surface there.
    lxw_workbook *book = workbook_new(file.constData());
    if (!book) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    XlsxFormats formats{book, {}};
    for (int p = 0; p < pages.size(); ++p)
        writeSheet(book, formats, pages.at(p), p);
    // With no pages, one default sheet is added so the workbook still has a sheet.
    if (pages.isEmpty())
        workbook_add_worksheet(book, nullptr);
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        *error = QStringLiteral("无法写入文件 %1: %2")
                         .arg(path, QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    return true;
}

// Page images print well at 300 dots per inch.
constexpr int kImageDpi = 300;

bool imageFiles(const TReportEngine &engine, const QStringList &files, const char *format,
                QString *error)
{
    for (int p = 0; p < files.size(); ++p) {
        // A page that is not known renders a null image, which is reported as a write failure.
        const QImage image = engine.renderPage(p, kImageDpi);
        QImageWriter writer(files.at(p), format);
        // JPEG is written at quality 92. The image is turned into RGB without alpha before
        // writing.
        if (qstrcmp(format, "jpeg") == 0)
            writer.setQuality(92);
        if (image.isNull() || !writer.write(image.convertToFormat(QImage::Format_RGB888))) {
            *error = QStringLiteral("无法写入文件 %1").arg(files.at(p));
            return false;
        }
    }
    return true;
}

bool svgFiles(const TReportEngine &engine, const QStringList &files, QString *error)
{
    const double w = engine.pageSize().width();
    const double h = engine.pageSize().height();
    for (int p = 0; p < files.size(); ++p) {
        QSvgGenerator svg;
        svg.setFileName(files.at(p));
        svg.setResolution(kImageDpi);
        // The page size in pixels at 300 dpi. For example, 210 mm gives qRound(2480.3) = 2480.
        const QSize size(qRound(TReportEngine::millimetresToPixels(w, kImageDpi)),
                         qRound(TReportEngine::millimetresToPixels(h, kImageDpi)));
        svg.setSize(size);
        // With the view box the same size as the canvas, painter units are pixels, the units
        // paintPage draws in.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(engine.reportTemplate().name);
        QPainter painter;
        if (!painter.begin(&svg)) {
            *error = QStringLiteral("无法写入文件 %1").arg(files.at(p));
            return false;
        }
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        engine.paintPage(painter, p, QRectF(QPointF(0, 0), size));
        painter.end();
        // An empty or missing file after end() is taken as a failed write.
        if (QFileInfo(files.at(p)).size() <= 0) {
            *error = QStringLiteral("无法写入文件 %1").arg(files.at(p));
            return false;
        }
    }
    return true;
}
} // namespace

const QList<FormatInfo> &formats()
{
    // The order here is the order of the save dialog's filters. The last field, true for BMP,
    // JPEG, WMF, EMF and SVG, marks formats that write one file per page.
    static const QList<FormatInfo> list = {
            {Format::Text, QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"), false},
            {Format::Csv, QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"), false},
            {Format::Html, QStringLiteral("网页 (*.html)"), QStringLiteral("html"), false},
            {Format::Rtf, QStringLiteral("RTF 文档 (*.rtf)"), QStringLiteral("rtf"), false},
            {Format::Bmp, QStringLiteral("BMP 图片 (*.bmp)"), QStringLiteral("bmp"), true},
            {Format::Jpeg, QStringLiteral("JPEG 图片 (*.jpg)"), QStringLiteral("jpg"), true},
            {Format::Pdf, QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"), false},
            {Format::Xlsx, QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"), false},
            {Format::Wmf, QStringLiteral("WMF 图元文件 (*.wmf)"), QStringLiteral("wmf"), true},
            {Format::Emf, QStringLiteral("EMF 图元文件 (*.emf)"), QStringLiteral("emf"), true},
            {Format::Svg, QStringLiteral("SVG 图形 (*.svg)"), QStringLiteral("svg"), true},
    };
    return list;
}

const FormatInfo &info(Format format)
{
    for (const FormatInfo &i : formats())
        if (i.format == format)
            return i;
    // An unknown format falls back to the first entry, the text format.
    return formats().first();
}

QString dialogFilter()
{
    QStringList filters;
    for (const FormatInfo &i : formats())
        filters << i.filter;
    // ";;" is the separator Qt's file dialogs use between filters.
    return filters.join(QLatin1String(";;"));
}

std::optional<Format> formatForFilter(const QString &filter)
{
    // The filter must match exactly, as the dialog returns it.
    for (const FormatInfo &i : formats())
        if (i.filter == filter)
            return i.format;
    return std::nullopt;
}

std::optional<Format> formatForSuffix(const QString &suffix)
{
    // Letter case is ignored, and "htm" and "jpeg" are taken as HTML and JPEG beside the table's
    // own suffixes.
    const QString s = suffix.toLower();
    if (s == QLatin1String("htm"))
        return Format::Html;
    if (s == QLatin1String("jpeg"))
        return Format::Jpeg;
    for (const FormatInfo &i : formats())
        if (i.suffix == s)
            return i.format;
    return std::nullopt;
}

QString withSuffix(const QString &path, Format format)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const std::optional<Format> given = formatForSuffix(suffix);
    // A path whose suffix already names the format is kept: "a.JPEG" stays for JPEG. Otherwise the
    // suffix is added, so "a.txt" becomes "a.txt.pdf" for PDF.
    if (given && *given == format)
        return path;
    return path + QLatin1Char('.') + info(format).suffix;
}

QStringList pageFiles(const QString &path, int pageCount)
{
    // Zero or one page keeps the path as given.
    if (pageCount <= 1)
        return {path};
    const QFileInfo fi(path);
    // completeBaseName drops only the last suffix, so "dir/r.v2.png" over 2 pages gives
    // "dir/r.v2-1.png" and "dir/r.v2-2.png".
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    QStringList files;
    for (int p = 1; p <= pageCount; ++p)
        files << QStringLiteral("%1-%2.%3").arg(base).arg(p).arg(fi.suffix());
    return files;
}

namespace {
bool metafileFiles(const TReportEngine &engine, const QStringList &files, Format format,
                   QString *error)
{
    bool ok = true;
    // Pages are written one by one through writeEmf or writeWmf, stopping at the first failure and
    // leaving its error.
    for (int p = 0; p < files.size() && ok; ++p)
        ok = format == Format::Emf ? writeEmf(engine, p, files.at(p), error)
                                   : writeWmf(engine, p, files.at(p), error);
    return ok;
}

// Writes the prepared report in one format: to path, or to files one page each.
bool writeFormat(TReportEngine &engine, Format format, const QString &path,
                 const QStringList &files, QString *error)
{
    switch (format) {
    case Format::Text:
        // The text-based formats each build content() from the prepared engine and save the bytes
        // through saveBytes().
        return saveBytes(path, textFile(content(engine)), error);
    case Format::Csv:
        return saveBytes(path, csvFile(content(engine)), error);
    case Format::Html:
        return saveBytes(path, htmlFile(content(engine), engine.reportTemplate()), error);
    case Format::Rtf:
        return saveBytes(path, rtfFile(content(engine), engine.reportTemplate()), error);
    case Format::Bmp:
        return imageFiles(engine, files, "bmp", error);
    case Format::Jpeg:
        return imageFiles(engine, files, "jpeg", error);
    case Format::Pdf:
        // PDF goes through the engine, which prepares again and draws every page; its error text
        // is passed on.
        if (engine.exportPdf(path))
            return true;
        *error = engine.errorText();
        return false;
    case Format::Xlsx:
        return xlsxFile(content(engine), path, error);
    case Format::Wmf:
    case Format::Emf:
        return metafileFiles(engine, files, format, error);
    case Format::Svg:
        return svgFiles(engine, files, error);
    }
    // Reached only for a value outside the enumeration.
    return false;
}
} // namespace

bool write(TReportEngine &engine, Format format, const QString &path, QStringList *written,
           QString *error)
{
    QString fault;
    // The caller may pass no error string; the message then goes to a local string and is dropped.
    if (!error)
        error = &fault;
    // Preparing first gives the page count that the per-page file names and content() depend on.
    if (!engine.prepare()) {
        *error = engine.errorText();
        return false;
    }
    const QStringList files =
            info(format).perPage ? pageFiles(path, engine.pageCount()) : QStringList{path};
    // Every target file is checked before any is written, so a refused name leaves nothing half
    // exported.
    for (const QString &file : files) {
        if (const QString why = PathGuard::refusal(file); !why.isEmpty()) {
            *error = why;
            return false;
        }
    }
    const bool ok = writeFormat(engine, format, path, files, error);
    // The list of written files is set only on success; it holds every page file, or the one path.
    if (ok && written)
        *written = files;
    return ok;
}

} // namespace ReportExport
