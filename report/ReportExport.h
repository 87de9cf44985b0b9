#pragma once
// The preview's exports: a prepared report written as text, CSV, HTML, RTF, page images
// (BMP, JPEG), PDF, an Excel workbook, WMF, EMF or SVG. Each holds what the pages hold:
// titles, conditions, rows, footers, totals and page texts.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TReportEngine;

namespace ReportExport {

enum class Format { Text, Csv, Html, Rtf, Bmp, Jpeg, Pdf, Xlsx, Wmf, Emf, Svg };

struct FormatInfo
{
    Format format;
    QString filter; ///< the file dialog's filter, e.g. "CSV 文件 (*.csv)"
    QString suffix; ///< without the dot
    bool perPage;   ///< one file per page
};

/// Every format, in the order the export dialog offers them.
const QList<FormatInfo> &formats();
const FormatInfo &info(Format format);
/// The filters joined for a file dialog.
QString dialogFilter();
std::optional<Format> formatForFilter(const QString &filter);
std::optional<Format> formatForSuffix(const QString &suffix);
/// The path with the format's extension added unless it already ends with it.
QString withSuffix(const QString &path, Format format);
/// The files a per-page format writes for pageCount pages: the name itself for one page,
/// "name-1.ext", "name-2.ext", ... for more.
QStringList pageFiles(const QString &path, int pageCount);

/// Writes the prepared report (prepares it first). *written lists the files. False with a
/// readable *error when a file cannot be written.
bool write(TReportEngine &engine, Format format, const QString &path, QStringList *written,
           QString *error);

/// The metafile writers (ReportMetafile.cpp): one page as a vector picture.
bool writeEmf(const TReportEngine &engine, int page, const QString &path, QString *error);
bool writeWmf(const TReportEngine &engine, int page, const QString &path, QString *error);

} // namespace ReportExport
