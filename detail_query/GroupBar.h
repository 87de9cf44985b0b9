#pragma once
// The bar above the data grid that groups it: a column title dropped on it groups by that
// column (after the levels already there); each level shows as a button that takes it off;
// the groups fold and unfold all at once, order by key or by their total, and total a
// number column or count lines.

#include <QFrame>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class TAdvCustomDBGridEh;

class TGroupBar : public QFrame
{
    Q_OBJECT
public:
    TGroupBar(TAdvCustomDBGridEh *grid, QWidget *parent);

    /// The button of a grouping level (objectName "btnGroup_" + field), nullptr when none.
    QPushButton *levelButton(const QString &field) const;
    /// Offers every column to group by, hidden ones too.
    QPushButton *btnAddLevel = nullptr;
    QPushButton *btnExpandAll = nullptr;
    QPushButton *btnCollapseAll = nullptr;
    QComboBox *cbOrder = nullptr;
    /// What the groups total: a column whose footer totals it, or 行数 (lines).
    QComboBox *cbMeasure = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    void fillLevelMenu();
    QComboBox *buildMeasureBox();
    void fillMeasures();
    /// Groups by a field not grouped by yet: a date column by month.
    void addLevel(const QString &field);

    TAdvCustomDBGridEh *m_grid;
    QHBoxLayout *m_levels = nullptr;
    QLabel *m_hint = nullptr;
};
