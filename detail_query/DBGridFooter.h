#pragma once
// The footer row of the data grid: a yellow strip under the table that follows the
// table's columns horizontally and does not scroll vertically.

#include <QWidget>

class DBGridModel;
class QTableView;

class DBGridFooter : public QWidget
{
    Q_OBJECT
public:
    DBGridFooter(DBGridModel *model, QTableView *view, QWidget *parent);

    /// The text a column's footer shows: its static text, or the row count.
    QString text(int col) const;
    /// The strip's rectangle of a column, in the strip's coordinates (empty when hidden).
    QRect columnRect(int col) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DBGridModel *m_model;
    QTableView *m_view;
};
