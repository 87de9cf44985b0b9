/*
 * Wraps the report engine, which needs no window, in the windows a screen uses: a progress dialog
 * hooked into the engine's progress callback, the preview dialog and error boxes.
 * showReportPreview counts the first pages through prepareForPreview before the preview opens;
 * printReport either goes to the preview or prints directly while a ReportProgress is alive.
 * Running out of memory in either path is caught and reported as a report too large.
 */
#include "ReportWindows.h"

#include "Prompt.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <new>

namespace {
// Shows the engine's own fault text and answers false, so a caller can return its result directly.
bool showFault(const TReportEngine &engine, QWidget *parent)
{
    ShowMessageBox(parent, engine.errorText(), QStringLiteral("错误"), MsgIcon::Error);
    return false;
}
} // namespace

ReportProgress::ReportProgress(TReportEngine &engine, QWidget *parent, const QString &label)
    : m_engine(engine)
{
    // The callback captures this, so it must not outlive the object; the destructor clears it.
    // Answering true lets the engine go on, false stops it.
    m_engine.setProgress([this, parent, label](int done, int total) {
        // Up to kPagesWithProgress pages nothing is shown and the job is never stopped here; a
        // 150-page print stays silent.
        if (total <= kPagesWithProgress)
            return true;
        // Created on the first call past the threshold and kept for the later ones; auto reset and
        // auto close are off so reaching the maximum does not hide it.
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, total,
                                                         parent);
            m_dialog->setObjectName(QStringLiteral("dlgReportProgress"));
            m_dialog->setWindowTitle(label);
            m_dialog->setWindowModality(Qt::WindowModal);
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoReset(false);
            m_dialog->setAutoClose(false);
        }
        // A negative done means the pages are still being counted, total being the count so far;
        // the range 0..0 makes the bar a busy indicator.
        if (done < 0) {
            // Still counting the pages: no end known yet.
            m_dialog->setRange(0, 0);
            m_dialog->setLabelText(QStringLiteral("正在计算页数，已 %1 页").arg(total));
        } else {
            m_dialog->setRange(0, total);
            m_dialog->setValue(done);
            m_dialog->setLabelText(
                    QStringLiteral("%1 第 %2 页/共 %3 页").arg(label).arg(done).arg(total));
        }
        // Lets the dialog paint and its cancel button be pressed while the engine runs on this
        // thread.
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    });
}

ReportProgress::~ReportProgress()
{
    // Clears the callback before m_dialog is destroyed, so the engine cannot call into an object
    // that is gone.
    m_engine.setProgress({});
}

bool prepareForPreview(TReportEngine &engine)
{
    if (!engine.prepareFirstPage())
        return false;
    // A short report is counted whole; a long one opens on its first page and the preview
    // counts the rest while it is open.
    while (engine.pageCount() <= kPagesCountedBeforeOpening && !engine.countPages(0)) {
    }
    return true;
}

void showReportTooLarge(QWidget *parent, const QString &what)
{
    ShowMessageBox(parent, QStringLiteral("报表太大，内存不足，无法%1。").arg(what),
                   QStringLiteral("错误"), MsgIcon::Error);
}

bool showReportPreview(TReportEngine &engine, QWidget *parent, const ReportDesignHandler &design,
                       const ReportDataExport &dataExport, const ReportRelayout &relayout)
{
    try {
        if (!prepareForPreview(engine))
            return showFault(engine, parent);
        ReportPreviewDialog dialog(engine, parent, design, dataExport, relayout);
        ExecModal(&dialog);
    } catch (const std::bad_alloc &) {
        // The highlight is cleared on the failing path as on the normal one, so the engine does
        // not keep the preview's highlight.
        engine.setHighlight(std::nullopt);
        showReportTooLarge(parent, QStringLiteral("预览"));
        return false;
    }
    engine.setHighlight(std::nullopt);
    return true;
}

bool printReport(TReportEngine &engine, QWidget *parent, bool direct,
                 const ReportDesignHandler &design)
{
    if (!direct)
        return showReportPreview(engine, parent, design);
    try {
        // Scoped inside the try, so the callback is removed before any message box below and also
        // when bad_alloc unwinds.
        ReportProgress progress(engine, parent, QStringLiteral("正在打印"));
        if (!engine.printToDefaultPrinter()) {
            // A cancel from the progress dialog ends quietly, with no fault message.
            if (engine.wasCancelled())
                return false;
            return showFault(engine, parent);
        }
    } catch (const std::bad_alloc &) {
        showReportTooLarge(parent, QStringLiteral("打印"));
        return false;
    }
    return true;
}
