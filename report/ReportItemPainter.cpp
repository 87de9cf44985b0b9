/*
 * Draws one template item on a QPainter in device pixels. ReportPageScale maps page millimetres to
 * pixels, and ReportPlacedBand gives the band's origin and the height it grew to. grownRect
 * stretches items that touch the band's bottom, and paint picks the drawing by the item's kind.
 * fitLine and paintRun put a label on one line, shrinking or shortening it. The text painters save
 * and restore the painter, so their clip and font do not carry over to later items.
 */
#include "ReportItemPainter.h"

#include "ReportFonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

QRectF ReportPageScale::rectPx(const QRectF &mm) const
{
    // For example, area at (50, 20), scale 4 and mm (10, 5, 30, 8) give (90, 40, 120, 32).
    return QRectF(area.x() + px(mm.x()), area.y() + px(mm.y()), px(mm.width()), px(mm.height()));
}

QPen ReportPageScale::pen(const ReportItem &item) const
{
    const double width = px(item.lineWidth);
    // For example, a 0.1 mm line at scale 4 is 0.4 pixels, and a screen's minPenWidth of 1 raises
    // it to 1.
    QPen p(item.color, minPenWidth > 0 ? qMax(minPenWidth, width) : width);
    p.setCapStyle(Qt::SquareCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

namespace {

void paintLine(QPainter &painter, const ReportPageScale &s, const ReportItem &it,
               const ReportPlacedBand &b)
{
    // Qt would draw a width-0 pen as a one-pixel cosmetic line, so a line without width is
    // skipped.
    if (it.lineWidth <= 0)
        return;
    QLineF line = it.line;
    const double grow = b.placedHeight - b.height;
    // Only endpoints at the band's bottom, within 0.05 mm of rounding, follow its growth. In a
    // band of 8 mm placed at 14 mm, an end at y = 8 moves to 14, while one at y = 4 stays.
    if (grow > 0 && line.y1() >= b.height - 0.05)
        line.setP1(line.p1() + QPointF(0, grow));
    if (grow > 0 && line.y2() >= b.height - 0.05)
        line.setP2(line.p2() + QPointF(0, grow));
    painter.setPen(s.pen(it));
    painter.drawLine(QLineF(s.pointPx(line.p1() + b.origin), s.pointPx(line.p2() + b.origin)));
}

void paintRect(QPainter &painter, const ReportPageScale &s, const ReportItem &it,
               const ReportPlacedBand &b)
{
    const QRectF r = s.rectPx(
            ReportItemPainter::grownRect(it.rect, b.height, b.placedHeight).translated(b.origin));
    painter.setPen(it.lineWidth > 0 ? s.pen(it) : QPen(Qt::NoPen));
    painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
    painter.drawRect(r);
    // The brush is cleared so that later drawing with this painter does not inherit the fill.
    painter.setBrush(Qt::NoBrush);
}

void paintImage(QPainter &painter, const ReportPageScale &s, const ReportItem &it,
                const ReportPlacedBand &b)
{
    const QRectF r = s.rectPx(it.rect.translated(b.origin));
    // The picture is decoded from its bytes on every paint. Unreadable data gives a null image and
    // nothing is drawn.
    const QImage picture = QImage::fromData(it.image);
    if (picture.isNull() || r.isEmpty())
        return;
    // Kept in proportion and centred in its box.
    QSizeF fit = QSizeF(picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
    QRectF box(QPointF(), fit);
    box.moveCenter(r.center());
    painter.drawImage(box, picture);
}

void paintFrame(QPainter &painter, const ReportPageScale &s, const ReportItem &it, const QRectF &r)
{
    if (!(it.frame && it.lineWidth > 0))
        return;
    painter.setPen(s.pen(it));
    if (it.frame & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (it.frame & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (it.frame & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (it.frame & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

/// A number wider than its box, cut off at one side, reads as another number: it is drawn
/// whole in a smaller font, or as "###" where even that would not hold it. Texts are left
/// as they are.
QString fitNumber(QPainter &painter, const ReportPageScale &s, const ReportItem &it,
                  const QString &text, qreal width)
{
    const qreal needed = QFontMetricsF(painter.font()).horizontalAdvance(text);
    bool number = false;
    // Thousands separators are removed first, so "1,234.5" counts as a number.
    QString(text).remove(QLatin1Char(',')).trimmed().toDouble(&number);
    if (it.wordWrap || !number || needed <= width)
        return text;
    const qreal scale = width / needed;
    // For example, a box 60 pixels wide with a text needing 80 gives 0.75, and the font becomes
    // 0.75 × 0.98 of its size. Needing 120 gives 0.5, and "###" is drawn instead.
    if (scale < 0.6)
        return QStringLiteral("###");
    // This changes the painter's font, which paintText's save and restore limit to this item.
    painter.setFont(
            ReportFonts::font(it.font, s.px(it.font.size * 25.4 / 72) * scale * 0.98, s.dpiY));
    return text;
}

void paintText(QPainter &painter, const ReportPageScale &s, const ReportItem &it,
               const ReportPlacedBand &b, const QString &text, bool highlighted)
{
    const QRectF r = s.rectPx(
            ReportItemPainter::grownRect(it.rect, b.height, b.placedHeight).translated(b.origin));
    if (it.fill.isValid())
        painter.fillRect(r, it.fill);
    // The translucent yellow is laid over the item's own fill, so both stay visible.
    if (highlighted)
        painter.fillRect(r, QColor(255, 230, 0, 160));
    if (!text.isEmpty()) {
        painter.save();
        // Intersecting with the current clip keeps text inside both the item's box and any clip
        // already set.
        painter.setClipRect(r, Qt::IntersectClip);
        painter.setFont(ReportFonts::font(it.font, s.px(it.font.size * 25.4 / 72), s.dpiY));
        painter.setPen(it.color);
        // Padding is taken only from the left and right.
        const QRectF inner = r.adjusted(s.px(it.padding), 0, -s.px(it.padding), 0);
        const int flags = int(it.align) | (it.wordWrap ? Qt::TextWordWrap : 0);
        painter.drawText(inner, flags, fitNumber(painter, s, it, text, inner.width()));
        painter.restore();
    }
    // The frame is drawn after restore, outside the clip, so the outer half of its pen is not cut
    // off.
    paintFrame(painter, s, it, r);
}

} // namespace

namespace ReportItemPainter {

QRectF grownRect(const QRectF &rect, double bandHeight, double placedHeight)
{
    QRectF r = rect;
    // For example, a band of 8 mm placed at 14 mm moves a box ending at 8 mm to 14 mm. A box
    // ending at 6 mm keeps its size.
    if (placedHeight > bandHeight && r.bottom() >= bandHeight - 0.05)
        r.setBottom(r.bottom() + placedHeight - bandHeight);
    return r;
}

FittedLine fitLine(const ReportFontStyle &font, const QString &text, double width)
{
    // Below three quarters of its size a label reads worse than one shortened.
    constexpr double kMinScale = 0.75;
    // A printer's glyphs come out a little wider or narrower than measured.
    constexpr double kSlack = 0.97;
    const double needed = ReportFonts::textWidth(font, text);
    // For example, a width of 30 mm allows 29.1 mm. A text needing 25 mm is drawn at full size. A
    // zero or negative width also leaves the text at full size.
    if (width <= 0 || needed <= width * kSlack)
        return {text, 1};
    // A text needing 35 mm gets a scale of 0.83. One needing 50 mm would get 0.58, below the
    // minimum, so it is elided at three quarters of its size.
    const double scale = width * kSlack / needed;
    if (scale >= kMinScale)
        return {text, scale};
    ReportFontStyle smaller = font;
    smaller.size *= kMinScale;
    return {ReportFonts::elidedText(smaller, text, width * kSlack), kMinScale};
}

void paintRun(QPainter &painter, const ReportPageScale &s, const ReportItem &it,
              const ReportPlacedBand &b, const QRectF &run, const QString &text, bool highlighted)
{
    const QRectF r = s.rectPx(grownRect(run, b.height, b.placedHeight).translated(b.origin));
    if (it.fill.isValid())
        painter.fillRect(r, it.fill);
    if (highlighted)
        painter.fillRect(r, QColor(255, 230, 0, 160));
    // The run's width in millimetres, less the padding on both sides, is the room the label gets.
    const FittedLine line = fitLine(it.font, text, run.width() - 2 * it.padding);
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.setFont(
            ReportFonts::font(it.font, s.px(it.font.size * 25.4 / 72) * line.scale, s.dpiY));
    painter.setPen(it.color);
    const QRectF inner = r.adjusted(s.px(it.padding), 0, -s.px(it.padding), 0);
    // A label reads from the left whatever the column's own alignment.
    painter.drawText(inner, int(Qt::AlignLeft | (it.align & Qt::AlignVertical_Mask)), line.text);
    painter.restore();
    // A single frame surrounds the whole widened run rather than each item it covers.
    paintFrame(painter, s, it, r);
}

void paint(QPainter &painter, const ReportPageScale &scale, const ReportItem &item,
           const ReportPlacedBand &band, const QString &text, bool highlighted)
{
    switch (item.kind) {
    case ReportItem::Kind::Line:
        paintLine(painter, scale, item, band);
        break;
    case ReportItem::Kind::Rect:
        paintRect(painter, scale, item, band);
        break;
    case ReportItem::Kind::Image:
        paintImage(painter, scale, item, band);
        break;
    case ReportItem::Kind::Text:
        paintText(painter, scale, item, band, text, highlighted);
        break;
    }
}

} // namespace ReportItemPainter
