/*
 * Feeds the grid's footer strip from the model. Each call reads the column's footer kind afresh,
 * so the text and alignment follow the model's current columns and counts without any copy of them
 * kept here.
 */
#include "DBGridFooter.h"

#include "ColorRef.h"
#include "DBGridModel.h"

DBGridFooter::DBGridFooter(DBGridModel *model, QTableView *view, QWidget *parent)
    : ColumnGridFooter(view, parent)
    , m_gridModel(model)
{
    setColour(ColorRef::Yellow);
    setLineColour(8421504); // grey 128
    setTextColour(Qt::black);
}

Qt::Alignment DBGridFooter::textAlignment(int col) const
{
    // A column index outside the model's columns falls back to left alignment and is never looked
    // up in the model.
    const bool total = col >= 0 && col < m_gridModel->columnCount() &&
                       m_gridModel->column(col).footerKind == FooterValueType::Sum;
    return total ? Qt::AlignRight : Qt::AlignLeft;
}

QString DBGridFooter::text(int col) const
{
    if (col < 0 || col >= m_gridModel->columnCount())
        return {};
    const TColumnEh &c = m_gridModel->column(col);
    switch (c.footerKind) {
    case FooterValueType::StaticText:
        return c.footerText;
    case FooterValueType::Count:
        return QString::number(m_gridModel->recordCount());
    case FooterValueType::Sum:
        return m_gridModel->sumText(col);
    case FooterValueType::None:
        break;
    }
    return {};
}
