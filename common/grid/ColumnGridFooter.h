#pragma once
// The footer row of the column grid: a strip under the table that does not scroll
// vertically and follows the table's columns horizontally.

#include <QWidget>

class ColumnGridModel;
class QTableView;

/// Paints the model's footer texts (the column sums) aligned with the view's columns.
class ColumnGridFooter : public QWidget
{
    Q_OBJECT
public:
    ColumnGridFooter(ColumnGridModel *model, QTableView *view, QWidget *parent);

    int colour() const { return m_colour; }
    void setColour(int c);
    int lineColour() const { return m_lineColour; }
    void setLineColour(int c);
    /// The strip's rectangle of a column, in the strip's coordinates (empty when hidden).
    QRect columnRect(int col) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColumnGridModel *m_model;
    QTableView *m_view;
    int m_colour;
    int m_lineColour;
};
