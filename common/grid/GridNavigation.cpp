#include "GridNavigation.h"

#include "ColumnGrid.h"

namespace {

bool takesCursor(TAdvColumnGrid &grid, int col)
{
    const TGridColumn &c = grid.Columns(col);
    return !c.fixed() && !c.readOnly() && grid.col() == col && grid.editorOpen();
}

// Puts the cursor on col of the current row, as the grid would when told to make it current:
// a fixed column is never made current.
void visit(TAdvColumnGrid &grid, int col)
{
    if (!grid.Columns(col).fixed())
        grid.setCurrentCell(col, grid.row());
}

} // namespace

void MoveToEditableColumn(TAdvColumnGrid &grid, int start)
{
    const int last = grid.columnCount() - 1;
    if (!grid.isVisible() || start > last || start < 0)
        return;
    const int previous = grid.col();

    // Whether any column of the row can take the cursor is found out by visiting them.
    bool any = false;
    for (int c = 0; c <= last && !any; ++c) {
        visit(grid, c);
        any = takesCursor(grid, c);
    }
    if (!any) {
        grid.setCurrentCell(previous, grid.row());
        return;
    }

    int i = start;
    visit(grid, i);
    while (!takesCursor(grid, i)) {
        if (i != last) {
            ++i;
            visit(grid, i);
            continue;
        }
        // The row is exhausted: continue on the next row, making one when this is the last
        // row before the footer.
        const int row = grid.row();
        if (row == grid.lastLineRow())
            grid.insertRow(grid.footerRow());
        for (int c = 0; c <= last; ++c) {
            if (!grid.Columns(c).fixed()) {
                grid.setCurrentCell(c, row);
                break;
            }
        }
        MoveToFirstWritableColumn(grid);
        grid.setCurrentCell(grid.col(), grid.row() + 1);
        return;
    }
    grid.setCurrentCell(i, grid.row());
}

void MoveToFirstWritableColumn(TAdvColumnGrid &grid)
{
    for (int c = qMax(0, grid.col()); c < grid.columnCount(); ++c) {
        if (!grid.Columns(c).readOnly()) {
            grid.setCurrentCell(c, grid.row());
            return;
        }
    }
}
