#pragma once
// The preview window of a prepared report: the standard print preview (zoom, page set-up,
// print) opening at one whole page, plus export to PDF and to a page image.

#include <QPrintPreviewDialog>

class QAction;
class QPrintPreviewWidget;
class TReportEngine;

class ReportPreviewDialog : public QPrintPreviewDialog
{
    Q_OBJECT
public:
    /// printer must already carry the report's page (TReportEngine::configurePrinter).
    ReportPreviewDialog(TReportEngine &engine, QPrinter *printer, QWidget *parent = nullptr);

    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    QAction *exportPdfAction() const { return m_exportPdf; }
    QAction *exportImageAction() const { return m_exportImage; }

private:
    void exportPdf();
    void exportImage();
    QString askFileName(const QString &caption, const QString &filter, const QString &suffix);

    TReportEngine &m_engine;
    QPrintPreviewWidget *m_preview = nullptr;
    QAction *m_exportPdf = nullptr;
    QAction *m_exportImage = nullptr;
};
