/*
 * A scroll area shows one report page on a canvas widget sized to the paper at the current scale,
 * plus a grey border. The canvas paints through the view's paintCanvas. paintCanvas renders the
 * page into a cached QImage and reuses it until the page or the canvas size changes. Setting
 * m_imagePage to -1 forces a redraw. relayout derives the scale from the zoom mode and the
 * viewport. Resizing the window reapplies it for fit modes, and every size or page change emits
 * previewChanged.
 */
#include "ReportPageView.h"

#include "ReportEngine.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <new>

namespace {
// Grey around the page, as paper on a desk.
constexpr int kBorder = 12;
// Bounds on the scale, in pixels per millimetre of paper, applied to every zoom mode.
constexpr double kMinScale = 0.2;
constexpr double kMaxScale = 40.0;
} // namespace

// The canvas only forwards painting to the view, which owns the page image and scale.
class ReportPageCanvas : public QWidget
{
public:
    explicit ReportPageCanvas(ReportPageView *view)
        : QWidget(view)
        , m_view(view)
    {
        // paintCanvas fills every pixel, with grey and then the white paper, so Qt need not erase
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_view->paintCanvas(painter);
    }

private:
    ReportPageView *m_view;
};

ReportPageView::ReportPageView(TReportEngine &engine, QWidget *parent)
    : QScrollArea(parent)
    , m_engine(engine)
{
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
    // The canvas keeps the size relayout gives it, so scroll bars appear when the page is larger
    // than the viewport.
    setWidgetResizable(false);
    m_canvas = new ReportPageCanvas(this);
    m_canvas->setObjectName(QStringLiteral("pageCanvas"));
    setWidget(m_canvas);
    relayout();
}

int ReportPageView::pageCount() const
{
    return m_engine.pageCount();
}

void ReportPageView::setCurrentPage(int page)
{
    // A page past those counted is counted to first; that keeps only where pages begin.
    if (page > m_engine.pageCount() && !m_engine.pagesCounted())
        (void)m_engine.pageLayout(page - 1);
    // When the engine has not yet reached the requested page, the clamp falls back to the last
    // page known.
    page = qBound(1, page, qMax(1, m_engine.pageCount()));
    if (page == m_page)
        return;
    m_page = page;
    // Invalidates the cached image so the next paint renders the new page, and the view starts at
    // the top of it.
    m_imagePage = -1;
    verticalScrollBar()->setValue(0);
    m_canvas->update();
    emit previewChanged();
}

void ReportPageView::updatePreview()
{
    // The page total may have shrunk since the last draw, so the current page is clamped again.
    m_page = qBound(1, m_page, qMax(1, m_engine.pageCount()));
    m_imagePage = -1;
    relayout();
    m_canvas->update();
    emit previewChanged();
}

void ReportPageView::fitInView()
{
    m_zoomMode = QPrintPreviewWidget::FitInView;
    relayout();
}

void ReportPageView::fitToWidth()
{
    m_zoomMode = QPrintPreviewWidget::FitToWidth;
    relayout();
}

void ReportPageView::zoomIn(double factor)
{
    m_zoomMode = QPrintPreviewWidget::CustomZoom;
    // Any zoom step leaves the fit modes. For example, 2.0 × 1.25 gives 2.5 pixels per mm, capped
    // at kMaxScale.
    m_scale = qBound(kMinScale, m_scale * factor, kMaxScale);
    relayout();
}

void ReportPageView::zoomOut(double factor)
{
    // With the default factor this multiplies the scale by 0.8.
    zoomIn(1.0 / factor);
}

void ReportPageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A custom zoom keeps its scale, and the scroll bars absorb the new window size.
    if (m_zoomMode != QPrintPreviewWidget::CustomZoom)
        relayout();
}

void ReportPageView::relayout()
{
    const QSizeF paper = m_engine.pageSize();
    // With no page size there is nothing to scale, and the canvas keeps its old size.
    if (paper.width() <= 0 || paper.height() <= 0)
        return;
    const QSize room = viewport()->size() - QSize(2 * kBorder, 2 * kBorder);
    if (m_zoomMode == QPrintPreviewWidget::FitInView)
        m_scale = qMin(room.width() / paper.width(), room.height() / paper.height());
    else if (m_zoomMode == QPrintPreviewWidget::FitToWidth)
        m_scale = (room.width() - verticalScrollBar()->sizeHint().width()) / paper.width();
    m_scale = qBound(kMinScale, m_scale, kMaxScale);
    const QSize size(qRound(paper.width() * m_scale) + 2 * kBorder,
                     qRound(paper.height() * m_scale) + 2 * kBorder);
    // The cache is invalidated and the signal sent only on a real size change, so repeated resizes
    // at the same size cost nothing.
    if (size != m_canvas->size()) {
        m_canvas->resize(size);
        m_imagePage = -1;
        emit previewChanged();
    }
}

void ReportPageView::paintCanvas(QPainter &painter)
{
    const QRect all = m_canvas->rect();
    painter.fillRect(all, palette().color(QPalette::Dark));
    const QRect paper = all.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    painter.fillRect(paper, Qt::white);
    // A page change or a new canvas size, from zoom or resize, means the cached image no longer
    // fits.
    if (m_imagePage != m_page || m_image.size() != paper.size()) {
        m_image = QImage();
        m_fault.clear();
        try {
            // Drawn at the screen's size of the page, fonts sized for it.
            QImage image(paper.size(), QImage::Format_RGB32);
            // Qt gives a null image when it cannot allocate one, so that case joins the
            // out-of-memory path.
            if (image.isNull())
                throw std::bad_alloc();
            // Scale is pixels per millimetre, so times 1000 gives dots per metre. For example, 4
            // pixels per mm gives 4000, about 101.6 dpi.
            const int dotsPerMetre = qRound(m_scale * 1000);
            image.setDotsPerMeterX(dotsPerMetre);
            image.setDotsPerMeterY(dotsPerMetre);
            image.fill(Qt::white);
            QPainter pagePainter(&image);
            m_engine.paintPage(pagePainter, m_page - 1, QRectF(), true);
            pagePainter.end();
            m_image = image;
        } catch (const std::bad_alloc &) {
            m_fault = QStringLiteral("报表太大，内存不足，无法显示这一页。");
        }
        // This is recorded even after a failure, so a page that could not be drawn is not retried
        // on every paint. The message stays until the page or size changes.
        m_imagePage = m_page;
    }
    if (!m_image.isNull())
        painter.drawImage(paper.topLeft(), m_image);
    else if (!m_fault.isEmpty())
        painter.drawText(paper, Qt::AlignCenter | Qt::TextWordWrap, m_fault);
}
