/*
 * A single-selection, read-only, unsorted QTreeWidget shown as a flat list, whose column widths
 * are counted in widths of the letter "a". It passes key presses, left double-clicks, focus loss
 * and visibility changes on as signals. keyDown is emitted before the base class sees a key, and
 * Return, Enter and Escape stop there.
 */
#include "DreamListView.h"

#include "ColorRef.h"
#include "ModuleFont.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

DreamListView::DreamListView(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setFont(songtiPointFont(9));
    resize(250, 150);
}

int DreamListView::unit() const
{
    // Example: when "a" is 7 pixels wide, a column of 10 units in setColumns is 70 pixels.
    return fontMetrics().horizontalAdvance(QStringLiteral("a"));
}

void DreamListView::setColumns(const QList<Column> &columns)
{
    // clear also removes the existing rows, so the list is empty after its columns change.
    clear();
    QStringList captions;
    for (const Column &c : columns)
        captions << c.caption;
    setColumnCount(int(columns.size()));
    setHeaderLabels(captions);
    const int u = unit();
    for (int i = 0; i < columns.size(); ++i)
        header()->resizeSection(i, columns[i].units * u);
}

void DreamListView::setColour(int colourRef)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorRef::toQColor(colourRef));
    setPalette(pal);
}

QTreeWidgetItem *DreamListView::selectedRow() const
{
    const QList<QTreeWidgetItem *> rows = selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

void DreamListView::setVisible(bool visible)
{
    // The state before the call is compared with the new one, so visibilityChanged fires only when
    // the visibility actually changes.
    const bool was = !isHidden();
    QTreeWidget::setVisible(visible);
    if (was != visible)
        Q_EMIT visibilityChanged(visible);
}

void DreamListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool own = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    // The engine may hide the list or drop it while it handles the key.
    QPointer<DreamListView> self(this);
    Q_EMIT keyDown(key);
    if (own) {
        event->accept();
        return;
    }
    if (self)
        QTreeWidget::keyPressEvent(event);
}

void DreamListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPointer<DreamListView> self(this);
    // The base class runs first. The signal then goes out only for the left button and only while
    // the list still exists.
    QTreeWidget::mouseDoubleClickEvent(event);
    if (self && event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}

void DreamListView::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    // Switching to another application or opening a menu is not leaving the list.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Every other reason, such as Tab or a click on another widget, counts as leaving the list.
    Q_EMIT exited();
}
