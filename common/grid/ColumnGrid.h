#pragma once
// The column grid the three bill screens type and show their lines in: a string grid with
// column objects, a fixed header and footer row, an always-open cell editor, can-edit and
// select-cell hooks, advance on Enter, a saved column layout and a column chooser.

#include "ColumnGridColumn.h"

#include <QList>
#include <QWidget>

#include <functional>

class ColumnGridFooter;
class ColumnGridModel;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QScrollBar;
class QTableView;

/// A string grid in grid rows and columns: row 0 is the fixed header row, rows
/// 1 .. fixedRows()-1 are further fixed rows, the last row is the footer row showing column
/// sums, the rows between are line rows. Cells(col, row) reads any of them.
///
/// The cursor (col(), row()) is always on a line row and a visible, non-fixed column. Every
/// move, by key, mouse or setCurrentCell(), first asks the select-cell hook; a refused move
/// keeps the cursor where the hook left it. On the current cell an editor is open whenever
/// the can-edit hook allows it; what is typed there is the cell's text at once.
///
/// Key handling: every key pressed in the grid or its editor goes first to the key-down
/// hook, which may consume it (key := 0); typed characters, Backspace and Enter then go to
/// the key-press hook, which may refuse them (ch := QChar()) or replace them. What remains
/// is the grid's own: Enter advances when enterAdvance() is on; Up, Down, PageUp, PageDown,
/// Home, End (Ctrl: first and last row) and Tab/Backtab move the cursor; Left and Right
/// move the caret, or the cursor when no editor is open or, in cursor-walk mode, when the
/// caret is at the start or end of the text or the whole text is selected (as it is on
/// entering a cell). Escape and unknown keys go to the parent.
class TAdvColumnGrid : public QWidget
{
    Q_OBJECT
public:
    /// Asked before the editor opens on a cell; gridDefault is the grid's own answer (the
    /// column is visible, not read-only, not fixed, and the row is a line row).
    using CanEditHook = std::function<bool(int col, int row, bool gridDefault)>;
    /// Asked before the cursor moves to (col, row); false refuses the move.
    using SelectCellHook = std::function<bool(int col, int row)>;
    /// Every key press; setting key to 0 consumes it.
    using KeyDownHook = std::function<void(int &key, Qt::KeyboardModifiers modifiers)>;
    /// Every typed character, Backspace ('\b') and Enter ('\r'); QChar() refuses it.
    using KeyPressHook = std::function<void(QChar &ch)>;
    /// A cell's text was changed by typing in the editor.
    using CellsChangedHook = std::function<void(int col, int row)>;

    static constexpr int kDefaultRowHeight = 19;

    explicit TAdvColumnGrid(QWidget *parent = nullptr, const QString &name = {});
    ~TAdvColumnGrid() override;

    // Columns.
    int columnCount() const;
    void setColumnCount(int n);
    TGridColumn &Columns(int i);
    const TGridColumn &Columns(int i) const;
    /// Appends a column and answers it.
    TGridColumn &addColumn(const QString &header, int width = TGridColumn::kDefaultWidth,
                           Qt::Alignment alignment = Qt::AlignLeft);

    // Rows.
    int rowCount() const;
    /// The count includes the fixed rows and the footer; line rows come and go above the
    /// footer. The cursor stays on its row number when that row still exists.
    void setRowCount(int n);
    int fixedRows() const;
    void setFixedRows(int n);
    int footerRow() const { return rowCount() - 1; }
    int firstLineRow() const { return fixedRows(); }
    int lastLineRow() const { return rowCount() - 2; }
    bool isLineRow(int row) const;
    /// Inserts an empty line row at `at` (footerRow(): appends one above the footer). The
    /// cursor keeps its row number, so it now stands on the row that was inserted there.
    void insertRow(int at);
    void removeRow(int r);
    int defaultRowHeight() const { return m_rowHeight; }
    void setDefaultRowHeight(int h);

    // Cursor.
    int row() const { return m_row; }
    int col() const { return m_col; }
    /// Moves the cursor through the select-cell hook. Answers whether the cursor is now on
    /// (col, row); a hidden or fixed column, or a row that is not a line row, is refused
    /// without asking the hook. Moving onto the current cell only reopens its editor.
    bool setCurrentCell(int col, int row);

    // Cells.
    QString Cells(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    /// Columns 0 .. texts.size()-1 of a line row at once, as setCell() on each would leave
    /// them: one repaint for the row instead of one per cell.
    void setRowCells(int row, const QStringList &texts);
    /// Background of every cell of a line row (ColorRef).
    void ColourRow(int row, int colourRef);
    int rowColour(int row) const;

    // Footer.
    void setFooterSumColumns(const QList<int> &columns);
    QList<int> footerSumColumns() const;
    /// Adds the sum columns up again; they are also kept up to date as cells change.
    void recalcFooter();
    double footerSum(int col) const;
    /// The real-number display format, "%.2f" by default.
    QString floatFormat() const;
    void setFloatFormat(const QString &format);

    // Colours (ColorRef values), as the colour theme sets them.
    int colour() const;
    void setColour(int c);
    int fixedColour() const;
    void setFixedColour(int c);
    int fixedFontColour() const;
    void setFixedFontColour(int c);
    int gridLineColour() const { return m_lineColour; }
    void setGridLineColour(int c);
    int footerColour() const;
    void setFooterColour(int c);
    /// Background of the current cell when no editor covers it.
    void setSelectionColour(int c);

    // Editing.
    bool editorOpen() const;
    QLineEdit *editor() const { return m_editor; }
    /// Asks the can-edit hook again for the current cell and opens or closes the editor.
    void refreshEditor();
    /// Read when Enter reaches the grid, after the key-down hook: a hook that makes a pick
    /// and switches the advance back on before it returns consumes the Enter itself.
    bool enterAdvance() const { return m_enterAdvance; }
    void setEnterAdvance(bool on) { m_enterAdvance = on; }
    bool cursorWalk() const { return m_cursorWalk; }
    void setCursorWalk(bool on) { m_cursorWalk = on; }

    // Hooks; an empty hook gives the grid's own answer.
    void setCanEditHook(CanEditHook hook) { m_canEdit = std::move(hook); }
    void setSelectCellHook(SelectCellHook hook) { m_selectCell = std::move(hook); }
    void setKeyDownHook(KeyDownHook hook) { m_keyDown = std::move(hook); }
    void setKeyPressHook(KeyPressHook hook) { m_keyPress = std::move(hook); }
    void setCellsChangedHook(CellsChangedHook hook) { m_cellsChanged = std::move(hook); }

    // Column layout in the configuration file: one key per column (its header without
    // markup), value "v,w".
    /// True when the file held an entry for at least one column.
    bool LoadColumnLayout(const QString &fileName, const QString &section);
    void SaveColumnLayout(const QString &fileName, const QString &section) const;
    /// Shows the column chooser (TFrmChooseFields) through the prompt seam; answers its
    /// modal result (6 when the choice was applied).
    int ChooseColumns();

    // For screens placing pop-ups and for tests.
    ColumnGridModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    ColumnGridFooter *footer() const { return m_footer; }
    /// A cell's rectangle in the grid's own coordinates (empty when not on screen).
    QRect cellRect(int col, int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class KeyOutcome { Consumed, ToEditor, ToParent };
    void setUpView();
    void setUpHeaders();
    /// The footer, the scroll bar under it and the cell editor.
    void buildParts();
    void connectModel();
    void connectScrolling();

    /// What becomes of a key typed into the view or the editor.
    KeyOutcome processKey(QKeyEvent *event);
    /// True when the key moves the cursor up, down, to an end or to the next cell, done.
    bool moveForKey(int key, Qt::KeyboardModifiers mods);
    /// Left (step -1) or right: moves the cursor, or the editor's own cursor inside its text.
    KeyOutcome arrowAcross(int step, bool ctrl);
    /// True when the editor's cursor cannot go further the way of step (or all is selected).
    bool editorAtEdge(int step) const;
    /// Gives a key to the editor or the parent, as processKey() decides.
    void routeKey(QKeyEvent *ke);
    void passComposedText(QInputMethodEvent *im);
    bool filterViewportEvent(QEvent *event);
    void clickCell(const QPoint &at);
    KeyOutcome typeText(const QString &text);
    bool isSelectableColumn(int col) const;
    int nextColumn(int from, int step) const;
    bool moveBy(int colStep, int rowStep);
    bool moveToNextCell(bool wrap, int step);
    bool gridCanEdit(int col, int row) const;
    void syncViewCurrent();
    void openOrCloseEditor(bool reload);
    void placeEditor();
    void setEditorText(const QString &text);
    void applyColumn(int col);
    void applyAllColumns();
    void applyStyle();
    void clampCursor();
    void updateHeaderHeight();
    int visibleLineRows() const;

    ColumnGridModel *m_model;
    QTableView *m_view;
    ColumnGridFooter *m_footer;
    QScrollBar *m_hScroll;
    QLineEdit *m_editor;
    int m_row = 1;
    int m_col = 0;
    int m_rowHeight = kDefaultRowHeight;
    int m_lineColour;
    int m_selectionColour;
    bool m_enterAdvance = true;
    bool m_cursorWalk = false;
    bool m_editorOpen = false;
    bool m_settingEditor = false;
    bool m_applyingColumn = false;
    CanEditHook m_canEdit;
    SelectCellHook m_selectCell;
    KeyDownHook m_keyDown;
    KeyPressHook m_keyPress;
    CellsChangedHook m_cellsChanged;
};
