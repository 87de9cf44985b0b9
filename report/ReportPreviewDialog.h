#pragma once
// The preview window of a prepared report: the standard print preview (zoom, page set-up,
// print) opening at one whole page, plus export to PDF, to a page image and of the data
// rows as text, CSV, HTML or an Excel workbook.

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
    QAction *exportDataAction() const { return m_exportData; }
    /// nullptr when the engine has no design handler.
    QAction *designAction() const { return m_design; }

private:
    void exportPdf();
    void exportImage();
    void exportData();
    QString askFileName(const QString &caption, const QString &filter, const QString &suffix);

    TReportEngine &m_engine;
    QPrintPreviewWidget *m_preview = nullptr;
    QAction *m_exportPdf = nullptr;
    QAction *m_exportImage = nullptr;
    QAction *m_exportData = nullptr;
    QAction *m_design = nullptr;
};
