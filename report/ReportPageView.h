#pragma once
// The preview's page area: one page of the report at a time, drawn when it is shown and
// kept as one picture, so a report of any length costs the preview one page. It answers
// as Qt's print preview widget does (page, zoom mode, fit to the window or its width).

#include <QImage>
#include <QPrintPreviewWidget>
#include <QScrollArea>

class TReportEngine;

class ReportPageView : public QScrollArea
{
    Q_OBJECT
public:
    explicit ReportPageView(TReportEngine &engine, QWidget *parent = nullptr);

    /// The pages known so far (all of them once the engine has counted them).
    int pageCount() const;
    /// 1-based.
    int currentPage() const { return m_page; }
    /// Shows page (1-based; counts on to it when it is past the pages known).
    void setCurrentPage(int page);

    QPrintPreviewWidget::ZoomMode zoomMode() const { return m_zoomMode; }
    QPrintPreviewWidget::ViewMode viewMode() const { return QPrintPreviewWidget::SinglePageView; }
    /// Pixels per millimetre of paper.
    double zoom() const { return m_scale; }

    /// The report changed (texts, the page total, a mark): draw the page again.
    void updatePreview();
    void fitInView();
    void fitToWidth();
    void zoomIn(double factor = 1.25);
    void zoomOut(double factor = 1.25);

signals:
    /// The page shown or its size changed.
    void previewChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ReportPageCanvas;
    void relayout();
    void paintCanvas(QPainter &painter);

    TReportEngine &m_engine;
    QWidget *m_canvas = nullptr;
    int m_page = 1;
    QPrintPreviewWidget::ZoomMode m_zoomMode = QPrintPreviewWidget::FitInView;
    double m_scale = 2.0;
    QImage m_image; ///< the page as last drawn
    int m_imagePage = -1;
    QString m_fault; ///< shown instead of a page that could not be drawn
};
