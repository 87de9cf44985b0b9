#pragma once
// The rows of a prepared report as a table, and that table written as text, CSV (";"),
// HTML or an Excel workbook: the data exports of the preview.

#include <QList>
#include <QString>
#include <QStringList>

class TReportEngine;

namespace ReportTableExport {

/// The report's table: first the column headings (the column header band's texts, left to
/// right), then per data record the texts of the data band's items as printed. Empty when
/// the report has no data band or is not prepared.
QList<QStringList> table(const TReportEngine &engine);

/// The formats, chosen by the file's suffix: txt (tab-separated), csv (";"), html, xlsx.
/// False with a readable *error when the suffix is unknown or the file cannot be written.
bool write(const QString &path, const QList<QStringList> &table, const QString &title,
           QString *error);

} // namespace ReportTableExport
