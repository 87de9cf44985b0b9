#include "ReportWindows.h"

#include "Prompt.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"

namespace {
bool showFault(const TReportEngine &engine, QWidget *parent)
{
    ShowMessageBox(parent, engine.errorText(), QStringLiteral("错误"), MsgIcon::Error);
    return false;
}
} // namespace

bool showReportPreview(TReportEngine &engine, QWidget *parent, const ReportDesignHandler &design,
                       const ReportDataExport &dataExport)
{
    if (!engine.prepare())
        return showFault(engine, parent);
    ReportPreviewDialog dialog(engine, parent, design, dataExport);
    ExecModal(&dialog);
    engine.setHighlight(std::nullopt);
    return true;
}

bool printReport(TReportEngine &engine, QWidget *parent, bool direct,
                 const ReportDesignHandler &design)
{
    if (!direct)
        return showReportPreview(engine, parent, design);
    if (!engine.printToDefaultPrinter())
        return showFault(engine, parent);
    return true;
}
