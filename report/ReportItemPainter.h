#pragma once
// One item of a band drawn as it prints. The engine's pages and the designer's canvas both
// draw their items here, so the designer shows what the printer will get.

#include "ReportTemplate.h"

#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

/// Millimetres of a page to device pixels: the page's top left at area's, scale pixels to
/// the millimetre.
struct ReportPageScale
{
    QRectF area;
    double scale = 1;
    int dpiY = 96;
    /// The thinnest pen drawn, in pixels; 0 draws every pen as wide as it is. A screen asks
    /// for 1 so that a hairline stays visible.
    double minPenWidth = 0;

    double px(double mm) const { return mm * scale; }
    QRectF rectPx(const QRectF &mm) const;
    QPointF pointPx(const QPointF &mm) const { return rectPx(QRectF(mm, QSizeF())).topLeft(); }
    QPen pen(const ReportItem &item) const;
};

/// A band where it is drawn: its top left on the page in millimetres, its own height and the
/// height it grew to (a stretching band's row).
struct ReportPlacedBand
{
    QPointF origin;
    double height = 0;
    double placedHeight = 0;
};

namespace ReportItemPainter {

/// An item's box in a band grown to placedHeight: items reaching the band's bottom grow along
/// (frames and wrapped texts of a row).
QRectF grownRect(const QRectF &rect, double bandHeight, double placedHeight);

/// Draws the item: a line, a rectangle, a picture, or a text item's fill, text and frame. text
/// is what a text item shows (its place holders already filled in); highlighted marks it as
/// the hit of a search.
void paint(QPainter &painter, const ReportPageScale &scale, const ReportItem &item,
           const ReportPlacedBand &band, const QString &text, bool highlighted = false);

/// A text put on one line width millimetres wide: drawn at scale times its font's size, and
/// shortened in its middle where even the smallest size allowed does not hold it.
struct FittedLine
{
    QString text;
    double scale = 1;
};
FittedLine fitLine(const ReportFontStyle &font, const QString &text, double width);

/// Draws a text that runs over (ReportItem::runOver) on one line in run, its box widened over
/// the empty items beside it (millimetres within the band), framed as one box.
void paintRun(QPainter &painter, const ReportPageScale &scale, const ReportItem &item,
              const ReportPlacedBand &band, const QRectF &run, const QString &text,
              bool highlighted = false);

} // namespace ReportItemPainter
