#include "DBGridFooter.h"

#include "ColorRef.h"
#include "DBGridModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

DBGridFooter::DBGridFooter(DBGridModel *model, QTableView *view, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_view(view)
{
    setObjectName(QStringLiteral("footer"));
    setFocusPolicy(Qt::NoFocus);
}

QString DBGridFooter::text(int col) const
{
    if (col < 0 || col >= m_model->columnCount())
        return {};
    const TColumnEh &c = m_model->column(col);
    switch (c.footerKind) {
    case FooterValueType::StaticText:
        return c.footerText;
    case FooterValueType::Count:
        return QString::number(m_model->rowCount());
    case FooterValueType::None:
        break;
    }
    return {};
}

QRect DBGridFooter::columnRect(int col) const
{
    const QHeaderView *header = m_view->horizontalHeader();
    if (col < 0 || col >= m_model->columnCount() || header->isSectionHidden(col))
        return {};
    const int origin = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    return QRect(origin + header->sectionViewportPosition(col), 0, header->sectionSize(col),
                 height());
}

void DBGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ColorRef::toQColor(ColorRef::Yellow));
    const QColor line(128, 128, 128);
    p.setPen(line);
    p.drawLine(0, 0, width() - 1, 0);
    for (int col = 0; col < m_model->columnCount(); ++col) {
        const QRect r = columnRect(col);
        if (r.isEmpty())
            continue;
        p.setPen(line);
        p.drawLine(r.right(), 0, r.right(), height() - 1);
        const QString t = text(col);
        if (t.isEmpty())
            continue;
        p.setPen(Qt::black);
        p.drawText(r.adjusted(2, 1, -3, 0), int(Qt::AlignLeft | Qt::AlignVCenter), t);
    }
}
