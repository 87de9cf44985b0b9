/*
 * Turns a prepared report into rows of cell texts and writes those rows in one of four formats
 * picked by the file suffix. table() pairs the column header band's text items with the data
 * band's text items by their left-to-right order, so heading k and cell k share a column. It then
 * reads one row per placement of the data band on each page. write() sends xlsx to libxlsxwriter
 * and builds txt, csv and html in memory. Those three are stored through writeBytes() behind a
 * UTF-8 byte-order mark.
 */
#include "ReportTableExport.h"

#include "CsvField.h"
#include "ReportEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <xlsxwriter.h>

namespace ReportTableExport {
namespace {
/// Item indexes of a band, left to right.
QList<int> byPosition(const ReportBand &band)
{
    // Only text items take part, so lines, rects and images never become columns.
    QList<int> order;
    for (int i = 0; i < band.items.size(); ++i) {
        if (band.items.at(i).kind == ReportItem::Kind::Text)
            order.append(i);
    }
    // A stable sort keeps two items with the same x in definition order, so the column order stays
    // the same from one export to the next.
    std::stable_sort(order.begin(), order.end(), [&band](int a, int b) {
        return band.items.at(a).rect.x() < band.items.at(b).rect.x();
    });
    return order;
}

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // export leaves an earlier file at that path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

bool writeXlsx(const QString &path, const QList<QStringList> &rows, const QString &title,
               QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    // workbook_new only records the path; most write faults surface at workbook_close below.
    lxw_workbook *book = workbook_new(file.constData());
    if (!book) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    // Sheet names may not hold []:*?/\ and are at most 31 characters.
    QString name = title;
    name.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    const QByteArray sheetName = name.left(31).toUtf8();
    // With no usable title left after cleaning, nullptr lets libxlsxwriter choose its default
    // sheet name.
    lxw_worksheet *sheet =
            workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    // Rows may differ in length; each row writes just its own cells.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString &text = rows.at(r).at(c);
            bool number = false;
            // Row 0 is always written as text because it holds the headings when a column header
            // band exists. For later rows: "12" and "3.5" become numbers, "0" and "0.25" become
            // numbers, and "007" stays the string "007".
            const double v = text.toDouble(&number);
            // Codes with leading zeros stay text; quantities become numbers.
            if (r > 0 && number &&
                !(text.size() > 1 && text.startsWith(QLatin1Char('0')) &&
                  !text.startsWith(QLatin1String("0."))))
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(),
                                       nullptr);
        }
    }
    // workbook_close writes the file and frees the book on every path, so book must not be used
    // after this line.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        *error = QStringLiteral("无法写入文件 %1: %2")
                         .arg(path, QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    return true;
}
} // namespace

QList<QStringList> table(const TReportEngine &engine)
{
    // The table needs both a data band and prepared pages; without either the caller gets no rows
    // at all, not even headings.
    const ReportTemplate &t = engine.reportTemplate();
    const int dataBand = t.bandIndex(ReportBandType::MasterData);
    if (dataBand < 0 || !engine.isPrepared())
        return {};
    QList<QStringList> rows;
    const int headerBand = t.bandIndex(ReportBandType::ColumnHeader);
    if (headerBand >= 0) {
        QStringList headings;
        for (int i : byPosition(t.bands.at(headerBand)))
            headings << t.bands.at(headerBand).items.at(i).text;
        rows.append(headings);
    }
    // The data band's cell order is computed once and reused for every record.
    const QList<int> cells = byPosition(t.bands.at(dataBand));
    for (int page = 0; page < engine.pageCount(); ++page) {
        // Each placement of the data band on a page is one record. p is the placement's index on
        // that page, and i is the item's index within the band, which is what itemText expects.
        const ReportPageLayout layout = engine.pageLayout(page);
        const QList<ReportPlacement> &placements = layout.placements;
        for (int p = 0; p < placements.size(); ++p) {
            if (placements.at(p).band != dataBand)
                continue;
            QStringList row;
            for (int i : cells)
                row << engine.itemText(page, p, i);
            rows.append(row);
        }
    }
    return rows;
}

bool write(const QString &path, const QList<QStringList> &rows, const QString &title,
           QString *error)
{
    // The suffix is lower-cased, so "Report.CSV" and "report.csv" pick the same format.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return writeXlsx(path, rows, title, error);
    QString out;
    if (suffix == QLatin1String("txt")) {
        for (const QStringList &r : rows)
            out += r.join(QLatin1Char('\t')) + QLatin1String("\r\n");
    } else if (suffix == QLatin1String("csv")) {
        for (const QStringList &r : rows) {
            QStringList fields;
            for (const QString &f : r)
                fields << csvField(f);
            // Fields are joined with ";" after csvField has processed each one.
            out += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
        }
    } else if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
              title.toHtmlEscaped() + QStringLiteral("</title></head><body>\n<h1>") +
              title.toHtmlEscaped() + QStringLiteral("</h1>\n<table border=\"1\">\n");
        for (int r = 0; r < rows.size(); ++r) {
            // The first row gets th cells as the heading row, every other row gets td.
            const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
            out += QStringLiteral("<tr>");
            for (const QString &f : rows.at(r))
                out += QLatin1Char('<') + cell + QLatin1Char('>') + f.toHtmlEscaped() +
                       QLatin1String("</") + cell + QLatin1Char('>');
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("</table>\n</body></html>\n");
    } else {
        *error = QStringLiteral("不支持的导出格式: %1").arg(suffix);
        return false;
    }
    // A byte-order mark lets spreadsheet programs read the Chinese text as UTF-8.
    return writeBytes(path, QByteArray("\xEF\xBB\xBF") + out.toUtf8(), error);
}

} // namespace ReportTableExport
