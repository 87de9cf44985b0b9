/*
 * Draws the report designer's page and turns mouse and key input into edits on ReportDesignModel.
 * All geometry stays in millimetres in the model's template; toPixels maps band-relative mm to
 * widget pixels from the zoom, the page rectangle and each band's top as given by the model.
 * Painting walks the bands in order: tint, gutter label, each item through ReportItemPainter, the
 * marks that do not print, then the selection. A mouse drag is held locally in m_pressBox and
 * m_dragBox and shown through shownItem. Only on release does it reach the model, as one
 * setItemBox call. Repaints follow the model's changed and selectionChanged signals.
 */
#include "ReportDesignCanvas.h"

#include "ReportDesignModel.h"
#include "ReportItemPainter.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QtMath>

namespace {
// A background tint per band type, so the kinds of band can be told apart on the page; any other
// value gets white.
QColor bandTint(ReportBandType type)
{
    switch (type) {
    case ReportBandType::ReportTitle:
        return QColor(0xfd, 0xf3, 0xe1);
    case ReportBandType::PageHeader:
    case ReportBandType::PageFooter:
        return QColor(0xe8, 0xf1, 0xfb);
    case ReportBandType::ColumnHeader:
    case ReportBandType::ColumnFooter:
        return QColor(0xee, 0xf7, 0xea);
    case ReportBandType::MasterData:
        return QColor(0xfb, 0xec, 0xec);
    case ReportBandType::ReportSummary:
        return QColor(0xf1, 0xed, 0xf8);
    }
    return Qt::white;
}
} // namespace

void ReportDesignCanvas::setCaptions(const QHash<QString, QString> &captions)
{
    m_captions = captions;
    update();
}

QString ReportDesignCanvas::shownText(const QString &text) const
{
    // A text with no '[' holds no placeholder and comes back as it is.
    if (!text.contains(u'['))
        return text;
    // [name], [Dataset."field"] or [Dataset.field]; the built-in ones have names of their own.
    static const QRegularExpression placeholder(
            QStringLiteral("\\[(?:\\w+\\.)?\"?([^\\[\\]\"]+)\"?\\]"));
    QString out;
    qsizetype at = 0;
    // Each match is replaced by its caption in brackets, and the text between matches is copied
    // unchanged; at marks where the last match ended. With the caption 商品编码 for f_spbm,
    // "编码：[Cdsprint."f_Spbm"]" becomes "编码：[商品编码]".
    for (auto m = placeholder.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        const QString name = hit.captured(1).trimmed();
        // Captions are looked up by the lower-cased name. The three built-in names get their fixed
        // caption only when no caption is set for them.
        QString caption = m_captions.value(name.toLower());
        if (caption.isEmpty() && name.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0)
            caption = QStringLiteral("页码");
        else if (caption.isEmpty() &&
                 name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
            caption = QStringLiteral("总页数");
        else if (caption.isEmpty() &&
                 name.compare(QLatin1String("Line#"), Qt::CaseInsensitive) == 0)
            caption = QStringLiteral("行号");
        out += QStringView(text).mid(at, hit.capturedStart() - at);
        // A name with no caption keeps its whole placeholder as written, dataset and quotes
        // included.
        out += caption.isEmpty() ? hit.captured(0) : u'[' + caption + u']';
        at = hit.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// The comparison ignores case, so a band named "masterdata" also shows its type's caption.
QString ReportDesignCanvas::shownBandName(const QString &name, int type)
{
    const auto t = ReportBandType(type);
    return name.compare(ReportTemplate::bandTypeName(t), Qt::CaseInsensitive) == 0
                   ? ReportTemplate::bandCaption(t)
                   : name;
}

ReportDesignCanvas::ReportDesignCanvas(ReportDesignModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas"));
    // StrongFocus lets the canvas receive the arrow and Delete keys. The opaque-paint attribute
    // matches paintPaper, which fills the whole widget first.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A template change can alter the page size or band heights, so the fixed size is recomputed
    // before the repaint; a selection change only repaints.
    connect(m_model, &ReportDesignModel::changed, this, [this] {
        updateSize();
        update();
    });
    connect(m_model, &ReportDesignModel::selectionChanged, this, qOverload<>(&QWidget::update));
    updateSize();
}

void ReportDesignCanvas::setZoom(double pixelsPerMm)
{
    // A zero or negative zoom is ignored, and the previous zoom stays.
    if (pixelsPerMm <= 0)
        return;
    m_zoom = pixelsPerMm;
    updateSize();
    update();
}

QSize ReportDesignCanvas::sizeHint() const
{
    const ReportPageSetup &p = m_model->reportTemplate().page;
    // Adds the 120 px gutter and a 12 px border on each side. At the default 3 px/mm, a 210 × 297
    // mm page gives 120+24+630 = 774 by 24+891 = 915 px.
    return QSize(kGutter + 2 * kBorder + qCeil(p.width * m_zoom),
                 2 * kBorder + qCeil(p.height * m_zoom));
}

void ReportDesignCanvas::updateSize()
{
    // Pins the widget to its size hint, so layouts cannot stretch or squeeze it.
    setFixedSize(sizeHint());
}

QRectF ReportDesignCanvas::pageRect() const
{
    const ReportPageSetup &p = m_model->reportTemplate().page;
    return QRectF(kGutter + kBorder, kBorder, p.width * m_zoom, p.height * m_zoom);
}

// mm is relative to the band's corner inside the left margin; bandTop already includes the top
// margin. At zoom 3, with margin 15 and band top 12, the point (10, 2) mm maps to x = 132+75 = 207
// and y = 12+42 = 54 px.
QRectF ReportDesignCanvas::toPixels(int band, const QRectF &mm) const
{
    const QRectF page = pageRect();
    const double left = m_model->reportTemplate().page.marginLeft;
    const double top = m_model->bandTop(band);
    return QRectF(page.x() + (left + mm.x()) * m_zoom, page.y() + (top + mm.y()) * m_zoom,
                  mm.width() * m_zoom, mm.height() * m_zoom);
}

QRectF ReportDesignCanvas::handleRect(const QRectF &itemPixels) const
{
    // An 8 × 8 px square centred on the item's bottom-right corner, so three quarters of it lie
    // outside the item box.
    return QRectF(itemPixels.bottomRight() - QPointF(4, 4), QSizeF(8, 8));
}

void ReportDesignCanvas::hitTest(const QPointF &pos, int *band, int *item) const
{
    *band = -1;
    *item = -1;
    const ReportTemplate &t = m_model->reportTemplate();
    const double width = t.page.contentRect().width();
    // The selected item's resize handle first: it may stick out of its box.
    if (const ReportItem *cur = m_model->currentItem()) {
        const QRectF px = toPixels(m_model->selectedBand(), ReportDesignModel::itemBox(*cur));
        if (handleRect(px).contains(pos)) {
            *band = m_model->selectedBand();
            *item = m_model->selectedItem();
            return;
        }
    }
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF bandPx = toPixels(b, QRectF(0, 0, width, t.bands.at(b).height));
        const QList<ReportItem> &items = t.bands.at(b).items;
        // Items are searched from last to first, the reverse of painting order, so the one drawn
        // on top wins. Each box grows by 2 px on every side, so thin lines and small items can be
        // hit.
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            const QRectF px =
                    toPixels(b, ReportDesignModel::itemBox(items.at(i))).adjusted(-2, -2, 2, 2);
            if (px.contains(pos)) {
                *band = b;
                *item = i;
                return;
            }
        }
        // A point inside a band but on no item selects the band alone. The loop keeps going, so a
        // later band or item under the same point overrides this result.
        if (bandPx.contains(pos))
            *band = b;
    }
}

void ReportDesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPaper(painter);
    const ReportTemplate &t = m_model->reportTemplate();
    for (int b = 0; b < t.bands.size(); ++b) {
        paintBand(painter, b);
        paintBandLabel(painter, b);
        painter.save();
        // Items are clipped to the paper, so nothing spills into the gutter or border; the band
        // fill and label are drawn before the clip is set.
        painter.setClipRect(pageRect());
        for (int i = 0; i < t.bands.at(b).items.size(); ++i) {
            paintItem(painter, b, i);
            paintItemMarks(painter, b, i);
        }
        paintSelection(painter, b);
        painter.restore();
    }
    // The focus frame shows when the arrow and Delete keys will reach the canvas.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x1a, 0x73, 0xe8), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ReportDesignCanvas::paintPaper(QPainter &painter) const
{
    painter.fillRect(rect(), QColor(0x9a, 0xa0, 0xa6));
    const QRectF page = pageRect();
    // A dark rectangle offset by 3 px under the white page serves as its shadow.
    painter.fillRect(page.translated(3, 3), QColor(0x70, 0x70, 0x70));
    painter.fillRect(page, Qt::white);
    painter.fillRect(QRectF(0, 0, kGutter, height()), QColor(0xf0, 0xf0, 0xf0));
    const QRectF content = m_model->reportTemplate().page.contentRect();
    painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DotLine));
    // The dotted rectangle marks the content area inside the margins.
    painter.drawRect(QRectF(page.x() + content.x() * m_zoom, page.y() + content.y() * m_zoom,
                            content.width() * m_zoom, content.height() * m_zoom));
}

QRectF ReportDesignCanvas::bandPixels(int band) const
{
    const ReportTemplate &t = m_model->reportTemplate();
    return toPixels(band, QRectF(0, 0, t.page.contentRect().width(), t.bands.at(band).height));
}

void ReportDesignCanvas::paintBand(QPainter &painter, int b) const
{
    const ReportBand &band = m_model->reportTemplate().bands.at(b);
    const QRectF px = bandPixels(b);
    painter.fillRect(px, bandTint(band.type));
    // A hidden band keeps its tint, with a diagonal hatch drawn over it.
    if (!band.visible)
        painter.fillRect(px, QBrush(QColor(0xc0, 0xc0, 0xc0), Qt::BDiagPattern));
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    painter.drawLine(px.bottomLeft(), px.bottomRight());
}

void ReportDesignCanvas::paintBandLabel(QPainter &painter, int b) const
{
    const ReportBand &band = m_model->reportTemplate().bands.at(b);
    const QRectF px = bandPixels(b);
    // The label is highlighted only when the band itself is selected, not one of its items.
    const bool chosen = b == m_model->selectedBand() && m_model->selectedItem() < 0;
    const QRectF label(4, px.y(), kGutter - 8, px.height());
    painter.fillRect(label, chosen ? QColor(0xcc, 0xdd, 0xf5) : bandTint(band.type));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    painter.setFont(labelFont);
    // The height goes on a second line where the band leaves room for one.
    const QFontMetricsF fm(labelFont);
    QString caption = fm.elidedText(shownBandName(band.name, int(band.type)), Qt::ElideRight,
                                    label.width() - 4);
    // The second line only appears when the band's pixel height fits two lines plus 2 px, so a
    // thin band at low zoom shows just its name.
    if (px.height() >= 2 * fm.lineSpacing() + 2)
        caption += QStringLiteral("\n%1 mm").arg(band.height);
    painter.save();
    painter.setClipRect(label);
    painter.drawText(label.adjusted(3, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, caption);
    painter.restore();
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawLine(QPointF(4, px.bottom()), QPointF(kGutter - 4, px.bottom()));
}

ReportItem ReportDesignCanvas::shownItem(int band, int item) const
{
    ReportItem it = m_model->reportTemplate().bands.at(band).items.at(item);
    // Only the selected item is replaced, and only while a drag is under way; the model's copy
    // stays as it was until release. A line is shifted rather than reshaped. During a resize,
    // m_dragBox keeps the press position's top-left, so a line is drawn unchanged until release.
    if (m_drag == Drag::None || band != m_model->selectedBand() || item != m_model->selectedItem())
        return it;
    // Where the drag would put it.
    if (it.kind == ReportItem::Kind::Line)
        it.line.translate(m_dragBox.topLeft() - ReportDesignModel::itemBox(it).topLeft());
    else
        it.rect = m_dragBox;
    return it;
}

void ReportDesignCanvas::paintItem(QPainter &painter, int band, int item) const
{
    // The page area in pixels and the zoom as the scale; the 1 px minimum pen keeps hairlines
    // visible on screen.
    ReportPageScale scale;
    scale.area = pageRect();
    scale.scale = m_zoom;
    scale.dpiY = painter.device()->logicalDpiY();
    scale.minPenWidth = 1; // a hairline stays in sight
    const double height = m_model->reportTemplate().bands.at(band).height;
    // The band is placed by its top-left inside the margins in mm, with the band's own height
    // passed for both height values.
    const ReportPlacedBand placed{
            QPointF(m_model->reportTemplate().page.marginLeft, m_model->bandTop(band)), height,
            height};
    const ReportItem it = shownItem(band, item);
    // The text goes through shownText, so the page shows captions in place of placeholders while
    // the item keeps its text.
    ReportItemPainter::paint(painter, scale, it, placed, shownText(it.text));
}

void ReportDesignCanvas::paintItemMarks(QPainter &painter, int band, int item) const
{
    const ReportItem it = shownItem(band, item);
    const QRectF r = toPixels(band, ReportDesignModel::itemBox(it));
    const QPen faint(QColor(0xc8, 0xc8, 0xc8), 1, Qt::DotLine);
    painter.setBrush(Qt::NoBrush);
    switch (it.kind) {
    case ReportItem::Kind::Line:
        if (it.lineWidth <= 0) { // prints nothing, but can still be found and moved
            painter.setPen(faint);
            painter.drawLine(toPixels(band, QRectF(it.line.p1(), QSizeF())).topLeft(),
                             toPixels(band, QRectF(it.line.p2(), QSizeF())).topLeft());
        }
        break;
    case ReportItem::Kind::Rect:
        // A rectangle with neither pen nor fill would be invisible, so it gets a dotted outline.
        if (it.lineWidth <= 0 && !it.fill.isValid()) {
            painter.setPen(faint);
            painter.drawRect(r);
        }
        break;
    case ReportItem::Kind::Image:
        // Image bytes that QImage cannot decode, empty ones included, show as a dashed box
        // labelled 图片.
        if (QImage::fromData(it.image).isNull()) {
            painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            painter.drawRect(r);
            painter.drawText(r, Qt::AlignCenter, QStringLiteral("图片"));
        }
        break;
    case ReportItem::Kind::Text:
        if (it.frame == 0 || it.lineWidth <= 0) { // where a text without a frame ends
            painter.setPen(faint);
            painter.drawRect(r);
        }
        break;
    }
}

void ReportDesignCanvas::paintSelection(QPainter &painter, int band) const
{
    // Nothing is drawn when only a band, or nothing, is selected.
    if (band != m_model->selectedBand() || m_model->selectedItem() < 0)
        return;
    const ReportItem *it = m_model->currentItem();
    if (!it)
        return;
    // During a drag the outline follows m_dragBox, so the new box shows even for a line, whose
    // drawn copy does not change while resizing.
    const QRectF r =
            toPixels(band, m_drag == Drag::None ? ReportDesignModel::itemBox(*it) : m_dragBox);
    painter.setPen(QPen(QColor(0x1a, 0x73, 0xe8), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(-1, -1, 1, 1));
    painter.fillRect(handleRect(r), QColor(0x1a, 0x73, 0xe8));
}

void ReportDesignCanvas::mousePressEvent(QMouseEvent *event)
{
    // Any button takes focus, but only the left button selects or starts a drag.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    int band = -1, item = -1;
    hitTest(event->position(), &band, &item);
    // onHandle is decided before select(), because the handle belongs to the item selected before
    // this press. currentItem() cannot be null here: item is valid and equals the selected item.
    const bool onHandle =
            item >= 0 && band == m_model->selectedBand() && item == m_model->selectedItem() &&
            handleRect(toPixels(band, ReportDesignModel::itemBox(*m_model->currentItem())))
                    .contains(event->position());
    m_model->select(band, item);
    m_drag = Drag::None;
    // A drag starts whenever an item is selected after the press; with only a band or nothing
    // selected, m_drag stays None.
    if (const ReportItem *it = m_model->currentItem()) {
        m_drag = onHandle ? Drag::Resize : Drag::Move;
        m_pressPos = event->position();
        m_pressBox = ReportDesignModel::itemBox(*it);
        m_dragBox = m_pressBox;
    }
}

void ReportDesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None)
        return;
    // The pixel offset divided by the zoom gives mm: 30 px at zoom 3 is 10 mm. A move shifts the
    // press box. A resize adds the offset to its size, which may go negative until release.
    const QPointF d = (event->position() - m_pressPos) / m_zoom;
    if (m_drag == Drag::Move)
        m_dragBox = m_pressBox.translated(d);
    else
        m_dragBox = QRectF(m_pressBox.topLeft(), m_pressBox.size() + QSizeF(d.x(), d.y()));
    update();
}

void ReportDesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None)
        return;
    const Drag drag = m_drag;
    m_drag = Drag::None;
    const QPointF d = event->position() - m_pressPos;
    // A press that moved less than 2 px on both axes counts as a click: nothing goes to the model
    // and no undo step is made.
    if (qAbs(d.x()) < 2 && qAbs(d.y()) < 2) { // a click, not a drag
        update();
        return;
    }
    QRectF box = m_dragBox;
    if (drag == Drag::Resize)
        box = QRectF(m_pressBox.topLeft(), box.size()).normalized();
    // The whole drag reaches the model as one setItemBox call, so it becomes a single undo step.
    m_model->setItemBox(m_model->selectedBand(), m_model->selectedItem(), box);
    update();
}

void ReportDesignCanvas::keyPressEvent(QKeyEvent *event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Delete:
        m_model->removeSelected();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift with an arrow resizes by one grid step, and a plain arrow moves by one; any other key
    // goes on to QWidget.
    if (event->modifiers() & Qt::ShiftModifier)
        m_model->resizeSelected(dx, dy);
    else
        m_model->nudgeSelected(dx, dy);
}
