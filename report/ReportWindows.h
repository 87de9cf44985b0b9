#pragma once
// The windows a report opens: its preview and the message of a fault. The engine itself lays
// out, paints and exports without any window; screens print and preview through these.

#include <functional>

class QWidget;
class TReportEngine;

/// Offered by the preview as its design button when set; called with the preview window as
/// parent.
using ReportDesignHandler = std::function<void(QWidget *preview)>;

/// Prepares the report and opens its preview through the prompt seam, showing one whole
/// page. A fault is shown in a message box and answers false.
bool showReportPreview(TReportEngine &engine, QWidget *parent,
                       const ReportDesignHandler &design = {});

/// direct: print on the default printer with no dialog; otherwise open the preview. A fault,
/// no printer installed among them, is shown in a message box and answers false.
bool printReport(TReportEngine &engine, QWidget *parent, bool direct,
                 const ReportDesignHandler &design = {});
