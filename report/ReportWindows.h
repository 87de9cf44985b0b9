#pragma once
// The windows a report opens: its preview and the message of a fault. The engine itself lays
// out, paints and exports without any window; screens print and preview through these.

#include <QStringList>

#include <functional>

class QWidget;
class TReportEngine;

/// Offered by the preview as its design button when set; called with the preview window as
/// parent.
using ReportDesignHandler = std::function<void(QWidget *preview)>;

/// Exports the preview's 导出 offers before its own, written by the screen from its rows
/// rather than from the pages: the file dialog's filters, and the writer, called with the
/// preview as parent, the filter chosen and the path typed. It shows its own messages.
struct ReportDataExport
{
    QStringList filters;
    std::function<void(QWidget *preview, const QString &filter, const QString &path)> write;
};

/// Prepares the report and opens its preview through the prompt seam, showing one whole
/// page. A fault is shown in a message box and answers false.
bool showReportPreview(TReportEngine &engine, QWidget *parent,
                       const ReportDesignHandler &design = {},
                       const ReportDataExport &dataExport = {});

/// direct: print on the default printer with no dialog; otherwise open the preview. A fault,
/// no printer installed among them, is shown in a message box and answers false.
bool printReport(TReportEngine &engine, QWidget *parent, bool direct,
                 const ReportDesignHandler &design = {});
