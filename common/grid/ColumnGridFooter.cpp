/*
 * Paints the footer strip under the table. Column positions come from the view's horizontal
 * header, so the strip follows the table's column widths, order and scrolling. Each paint fills
 * the background, draws a divider at each visible column's right edge, then draws each column's
 * text. A left-aligned text may run on over empty cells to its right, and any text is shrunk or
 * shown as "###" rather than cut off. Texts come from the grid model's footer texts, or from a
 * subclass's text() and textAlignment() when it is built without a model.
 */
#include "ColumnGridFooter.h"

#include "ColorRef.h"
#include "ColumnGridModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

// m_model stays null until the delegated constructor returns, and it is set here only afterwards.
ColumnGridFooter::ColumnGridFooter(ColumnGridModel *model, QTableView *view, QWidget *parent)
    : ColumnGridFooter(view, parent)
{
    m_model = model;
}

ColumnGridFooter::ColumnGridFooter(QTableView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_colour(ColorRef::BtnFace)
    , m_lineColour(12632256) // silver, the grid's design line colour
{
    setObjectName(QStringLiteral("footer"));
    setFocusPolicy(Qt::NoFocus);
}

// With no grid model this counts the view's own model's columns, or 0 when the view has no model.
int ColumnGridFooter::columnCount() const
{
    if (m_model)
        return m_model->columnCount();
    return m_view->model() ? m_view->model()->columnCount() : 0;
}

QString ColumnGridFooter::text(int col) const
{
    return m_model ? m_model->footerText(col) : QString();
}

Qt::Alignment ColumnGridFooter::textAlignment(int col) const
{
    return m_model ? m_model->column(col).alignment() : Qt::AlignLeft;
}

void ColumnGridFooter::setColour(int c)
{
    m_colour = c;
    update();
}

void ColumnGridFooter::setLineColour(int c)
{
    m_lineColour = c;
    update();
}

QRect ColumnGridFooter::columnRect(int col) const
{
    const QHeaderView *header = m_view->horizontalHeader();
    if (col < 0 || col >= columnCount() || header->isSectionHidden(col))
        return {};
    // Columns scroll with the table's viewport, whose left edge may sit right of ours.
    const int origin = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    return QRect(origin + header->sectionViewportPosition(col), 0, header->sectionSize(col),
                 height());
}

void ColumnGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ColorRef::toQColor(m_colour));
    const QColor line = ColorRef::toQColor(m_lineColour);
    p.setPen(line);
    p.drawLine(0, 0, width() - 1, 0);
    // Clipping at the viewport's right edge keeps columns scrolled past the table's visible area
    // from being drawn beyond it.
    const int viewRight = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x() +
                          m_view->viewport()->width();
    p.setClipRect(QRect(0, 0, viewRight, height()));
    const QColor textColour =
            m_textColour.isValid() ? m_textColour : palette().color(QPalette::WindowText);
    // All dividers are drawn first, so that the background fill of a run-on text in the second
    // pass can cover them.
    for (int col = 0; col < columnCount(); ++col) {
        const QRect r = columnRect(col);
        if (r.isEmpty())
            continue;
        p.setPen(line);
        p.drawLine(r.right(), 0, r.right(), height() - 1);
    }
    for (int col = 0; col < columnCount(); ++col) {
        const QString t = text(col);
        const QRect r = textRect(col);
        if (t.isEmpty() || r.isEmpty())
            continue;
        // A text running on over empty cells hides their dividing lines, as a sheet does.
        if (r.width() > columnRect(col).width())
            p.fillRect(r.adjusted(0, 1, -1, 0), ColorRef::toQColor(m_colour));
        p.setPen(textColour);
        // The 2 px left and 3 px right insets are the 5 px that textRect() adds to a text's width.
        const QRect box = r.adjusted(2, 1, -3, 0);
        // save and restore keep a shrunk font from carrying over to the next column.
        p.save();
        QFont used;
        const QString shown = fitText(p.font(), t, box.width(), &used);
        p.setFont(used);
        p.drawText(box, int(textAlignment(col) | Qt::AlignVCenter), shown);
        p.restore();
    }
}

QString ColumnGridFooter::fitText(const QFont &font, const QString &t, int width, QFont *used)
{
    // A total cut off at its left would read as a smaller number: a smaller font first,
    // then "###" as a sheet shows a number its column cannot hold.
    *used = font;
    if (QFontMetrics(font).horizontalAdvance(t) <= width)
        return t;
    QFont f = font;
    // Example: a 9 pt font is tried at 8.5, 8.0 and so on down to 6.0, in half-point steps, before
    // giving up.
    for (qreal size = f.pointSizeF() - 0.5; size >= 6; size -= 0.5) {
        f.setPointSizeF(size);
        if (QFontMetrics(f).horizontalAdvance(t) <= width) {
            *used = f;
            return t;
        }
    }
    return QStringLiteral("###");
}

QRect ColumnGridFooter::textRect(int col) const
{
    QRect r = columnRect(col);
    const QString t = r.isEmpty() ? QString() : text(col);
    // Only left-aligned texts run on to the right; right-aligned and centred texts keep to their
    // own cell.
    if (t.isEmpty() || (textAlignment(col) & Qt::AlignHorizontal_Mask) != Qt::AlignLeft)
        return r;
    const int needed = fontMetrics().horizontalAdvance(t) + 5;
    const QHeaderView *header = m_view->horizontalHeader();
    // Neighbours are walked in screen order, skipping hidden ones, and the walk stops at the first
    // one with its own text or once the rectangle is wide enough. Example: needed 100 in a 64 px
    // cell, next cell empty and 64 px wide, gives 128 px, and the walk stops.
    for (int v = header->visualIndex(col) + 1; r.width() < needed && v < header->count(); ++v) {
        const int next = header->logicalIndex(v);
        if (next < 0 || next >= columnCount() || header->isSectionHidden(next))
            continue;
        if (!text(next).isEmpty())
            break;
        r = r.united(columnRect(next));
    }
    return r;
}
