#pragma once
// Moving the cursor of a column grid to the next cell that can be typed into.

class TAdvColumnGrid;

/// Moves the cursor of the current row to the first column from start on that can take it
/// (not fixed, not read-only, and its editor opens). When no column from start on can, the
/// cursor goes to the first writable column of the next row; on the last row before the
/// footer an empty row is appended above the footer first. Does nothing when the grid is
/// not on screen or start is beyond the last column; when no column of the row can take
/// the cursor at all, the cursor stays where it was.
void MoveToEditableColumn(TAdvColumnGrid &grid, int start);

/// Makes current the first column, from the current one rightwards, that is not read-only.
void MoveToFirstWritableColumn(TAdvColumnGrid &grid);
