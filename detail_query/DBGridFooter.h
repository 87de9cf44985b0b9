#pragma once
// The footer row of the data grid: the column grid's footer strip in yellow, showing each
// column's static text or the row count.

#include "ColumnGridFooter.h"

class DBGridModel;
class QTableView;

class DBGridFooter : public ColumnGridFooter
{
    Q_OBJECT
public:
    DBGridFooter(DBGridModel *model, QTableView *view, QWidget *parent);

    /// The text a column's footer shows: its static text, the row count or the column's total.
    QString text(int col) const override;

protected:
    /// Totals stand right, under the numbers they add up; other texts stand left.
    Qt::Alignment textAlignment(int col) const override;

private:
    DBGridModel *m_gridModel;
};
