#include "ColumnGridFooter.h"

#include "ColorRef.h"
#include "ColumnGridModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

ColumnGridFooter::ColumnGridFooter(ColumnGridModel *model, QTableView *view, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_view(view)
    , m_colour(ColorRef::BtnFace)
    , m_lineColour(12632256) // silver, the grid's design line colour
{
    setObjectName(QStringLiteral("footer"));
    setFocusPolicy(Qt::NoFocus);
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
    if (col < 0 || col >= m_model->columnCount() || header->isSectionHidden(col))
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
    const int viewRight = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x() +
                          m_view->viewport()->width();
    p.setClipRect(QRect(0, 0, viewRight, height()));
    for (int col = 0; col < m_model->columnCount(); ++col) {
        const QRect r = columnRect(col);
        if (r.isEmpty())
            continue;
        p.setPen(line);
        p.drawLine(r.right(), 0, r.right(), height() - 1);
        const QString text = m_model->footerText(col);
        if (text.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(2, 1, -3, 0),
                   int(m_model->column(col).alignment() | Qt::AlignVCenter), text);
    }
}
