#include "ReportPreviewDialog.h"

#include "ReportTableExport.h"

#include "Prompt.h"
#include "ReportEngine.h"
#include "SafeFileDialog.h"

#include <QAction>
#include <QPrintPreviewWidget>
#include <QToolBar>

ReportPreviewDialog::ReportPreviewDialog(TReportEngine &engine, QPrinter *printer, QWidget *parent)
    : QPrintPreviewDialog(printer, parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("ReportPreview"));
    const QString name = engine.reportTemplate().name;
    setWindowTitle(name.isEmpty() ? QStringLiteral("打印预览")
                                  : name + QStringLiteral(" - 打印预览"));
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *target) { m_engine.renderTo(target); });
    m_preview = findChild<QPrintPreviewWidget *>();
    if (m_preview) {
        m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
        m_preview->fitInView();
    }
    m_exportPdf = new QAction(QStringLiteral("导出PDF"), this);
    m_exportPdf->setObjectName(QStringLiteral("actExportPdf"));
    m_exportImage = new QAction(QStringLiteral("导出图片"), this);
    m_exportImage->setObjectName(QStringLiteral("actExportImage"));
    connect(m_exportPdf, &QAction::triggered, this, &ReportPreviewDialog::exportPdf);
    connect(m_exportImage, &QAction::triggered, this, &ReportPreviewDialog::exportImage);
    m_exportData = new QAction(QStringLiteral("导出数据"), this);
    m_exportData->setObjectName(QStringLiteral("actExportData"));
    connect(m_exportData, &QAction::triggered, this, &ReportPreviewDialog::exportData);
    if (auto *bar = findChild<QToolBar *>()) {
        bar->addSeparator();
        bar->addAction(m_exportPdf);
        bar->addAction(m_exportImage);
        bar->addAction(m_exportData);
    }
    if (engine.designHandler()) {
        m_design = new QAction(QStringLiteral("设计"), this);
        m_design->setObjectName(QStringLiteral("actDesign"));
        connect(m_design, &QAction::triggered, this, [this] { m_engine.designHandler()(this); });
        if (auto *bar = findChild<QToolBar *>())
            bar->addAction(m_design);
    }
}

QString ReportPreviewDialog::askFileName(const QString &caption, const QString &filter,
                                         const QString &suffix)
{
    FileDialogRequest request;
    request.caption = caption;
    request.filter = filter;
    request.defaultSuffix = suffix;
    return AskSaveFileName(this, request).path;
}

void ReportPreviewDialog::exportPdf()
{
    const QString path = askFileName(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
                                     QStringLiteral("pdf"));
    if (!path.isEmpty() && !m_engine.exportPdf(path))
        ShowMessageBox(this, m_engine.errorText(), QStringLiteral("错误"), MsgIcon::Error);
}

void ReportPreviewDialog::exportImage()
{
    const QString path = askFileName(QStringLiteral("导出图片"), QStringLiteral("PNG 图片 (*.png)"),
                                     QStringLiteral("png"));
    const int page = m_preview ? qMax(0, m_preview->currentPage() - 1) : 0;
    if (!path.isEmpty() && !m_engine.exportPng(path, page))
        ShowMessageBox(this, m_engine.errorText(), QStringLiteral("错误"), MsgIcon::Error);
}

void ReportPreviewDialog::exportData()
{
    const QString path =
            askFileName(QStringLiteral("导出数据"),
                        QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv);;文本文件 (*.txt);;"
                                       "网页 (*.html)"),
                        QStringLiteral("xlsx"));
    if (path.isEmpty())
        return;
    QString error;
    if (!ReportTableExport::write(path, ReportTableExport::table(m_engine),
                                  m_engine.reportTemplate().name, &error))
        ShowMessageBox(this, error, QStringLiteral("错误"), MsgIcon::Error);
}
