#pragma once
// The windows a report opens: its preview and the message of a fault. The engine itself lays
// out, paints and exports without any window; screens print and preview through these.

#include "ReportTemplate.h"

#include <QStringList>

#include <functional>
#include <memory>

class QProgressDialog;
class QString;
class QWidget;
class TReportEngine;

/// A print or PDF of more pages than this shows its progress, with 取消.
inline constexpr int kPagesWithProgress = 200;
/// Pages the preview counts before it opens; the rest it counts while it is open.
inline constexpr int kPagesCountedBeforeOpening = 50;

/// While it lives, the engine's prints and PDFs show their progress in a window over parent
/// once they pass kPagesWithProgress pages; 取消 there stops them.
class ReportProgress
{
public:
    ReportProgress(TReportEngine &engine, QWidget *parent, const QString &label);
    ~ReportProgress();
    ReportProgress(const ReportProgress &) = delete;
    ReportProgress &operator=(const ReportProgress &) = delete;

private:
    TReportEngine &m_engine;
    std::unique_ptr<QProgressDialog> m_dialog;
};

/// Prepares the report as the preview shows it: the first pages counted (a short report
/// whole), the rest left to the preview. False with the engine's errorText() on a fault.
bool prepareForPreview(TReportEngine &engine);

/// Says that the report is too large for the memory it may use, for what was asked
/// ("预览", "打印", "导出").
void showReportTooLarge(QWidget *parent, const QString &what);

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
    /// When set, asked (Yes/No) before the preview prints or exports, "%1" standing for
    /// 打印 or 导出; No stops it. For a report of rows that are not all there.
    QString caution;
};

/// A list whose columns are sized from their contents, laid out again for the page chosen in
/// the preview's page set-up rather than having its items scaled across: the definition for
/// that page.
using ReportRelayout = std::function<ReportTemplate(const ReportPageSetup &page)>;

/// Prepares the report and opens its preview through the prompt seam, showing one whole
/// page. A fault is shown in a message box and answers false.
bool showReportPreview(TReportEngine &engine, QWidget *parent,
                       const ReportDesignHandler &design = {},
                       const ReportDataExport &dataExport = {},
                       const ReportRelayout &relayout = {});

/// direct: print on the default printer with no dialog; otherwise open the preview. A fault,
/// no printer installed among them, is shown in a message box and answers false.
bool printReport(TReportEngine &engine, QWidget *parent, bool direct,
                 const ReportDesignHandler &design = {});
