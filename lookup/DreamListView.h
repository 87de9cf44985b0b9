#pragma once
// The pop-up list of the lookups: a read-only report list with whole-row selection. It
// reports keys, double clicks, focus loss and showing/hiding to the engine that owns it.

#include <QTreeWidget>

class DreamListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit DreamListView(QWidget *parent = nullptr);

    /// One column: its caption and its width in units.
    struct Column
    {
        QString caption;
        int units = 0;
    };
    /// Width of one unit: the width of "a" in the list's font.
    int unit() const;
    /// Replaces the columns; widths are in units.
    void setColumns(const QList<Column> &columns);
    /// Background colour, as a ColorRef int.
    void setColour(int colourRef);
    /// The row shown at index, or nullptr.
    QTreeWidgetItem *row(int index) const { return topLevelItem(index); }
    int rowCount() const { return topLevelItemCount(); }
    /// The selected row, or nullptr when none is selected.
    QTreeWidgetItem *selectedRow() const;

    void setVisible(bool visible) override;

Q_SIGNALS:
    /// A key went down; Enter and Escape get no standard handling afterwards.
    void keyDown(int key);
    void doubleClicked();
    /// The list lost the focus to another control of the application.
    void exited();
    void visibilityChanged(bool visible);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
