/*
 * Wraps a QTableView over a ColumnGridModel into a string grid with a footer row, its own
 * horizontal scroll bar and one QLineEdit that floats over the current cell. The grid keeps its
 * own cursor (m_col, m_row) in grid rows and mirrors it into the view's selection. The editor
 * shows only where the column allows it and the optional can-edit hook agrees. Every key sent to
 * the view, the editor or the grid itself goes through processKey, which runs the key-down and
 * key-press hooks and then moves the cursor, feeds the editor or forwards a copy to the parent.
 * Changes to rows, columns or cells clamp the cursor and then open or close the editor.
 */
#include "ColumnGrid.h"

#include "ColorRef.h"
#include "ColumnGridFooter.h"
#include "ColumnGridLayout.h"
#include "ColumnGridModel.h"
#include "CommonRoutines.h"
#include "Prompt.h"
#include "UnitChooseFields.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kSilver = 12632256;
constexpr int kHighlight = 14120960; // the system highlight, RGB(0,120,215)

QString cssColour(int ref)
{
    return ColorRef::toQColor(ref).name();
}
} // namespace

TAdvColumnGrid::TAdvColumnGrid(QWidget *parent, const QString &name)
    : QWidget(parent)
    , m_model(new ColumnGridModel(this))
    , m_view(new QTableView(this))
    , m_lineColour(kSilver)
    , m_selectionColour(kHighlight)
{
    if (!name.isEmpty())
        setObjectName(name);
    // The order matters: buildParts creates the footer, scroll bar and editor that the event
    // filters and connections below refer to.
    setUpView();
    setUpHeaders();
    buildParts();

    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_view);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_editor->installEventFilter(this);

    connectModel();
    connectScrolling();
    // Typing in the editor writes straight into the model at the cursor. The change hook runs only
    // when the model reports a real change.
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_settingEditor || !m_editorOpen)
            return;
        const int col = m_col;
        const int row = m_row;
        if (m_model->setCell(col, row, text) && m_cellsChanged)
            m_cellsChanged(col, row);
    });

    updateHeaderHeight();
    applyStyle();
    setRowCount(3);
}

void TAdvColumnGrid::setUpView()
{
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setModel(m_model);
    // The view never edits by itself; all editing goes through m_editor.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab is left to processKey, which moves between cells itself.
    m_view->setTabKeyNavigation(false);
    m_view->setAutoScroll(false);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    // The view's own horizontal bar stays hidden; m_hScroll mirrors it below the footer, so the
    // footer sits between the rows and the bar.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
}

void TAdvColumnGrid::setUpHeaders()
{
    QHeaderView *vh = m_view->verticalHeader();
    vh->hide();
    vh->setMinimumSectionSize(1);
    vh->setSectionResizeMode(QHeaderView::Fixed);
    vh->setDefaultSectionSize(m_rowHeight);
    QHeaderView *hh = m_view->horizontalHeader();
    // A zero minimum lets a column be 0 pixels wide; nextColumn skips such columns.
    hh->setMinimumSectionSize(0);
    hh->setSectionsClickable(false);
    hh->setHighlightSections(false);
    hh->setSectionsMovable(false);
    hh->setStretchLastSection(false);
    hh->setDefaultSectionSize(TGridColumn::kDefaultWidth);
}

void TAdvColumnGrid::buildParts()
{
    m_footer = new ColumnGridFooter(m_model, m_view, this);
    m_footer->setFixedHeight(m_rowHeight);
    m_hScroll = new QScrollBar(Qt::Horizontal, this);
    m_hScroll->setObjectName(QStringLiteral("hscroll"));
    m_hScroll->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_hScroll);

    // As a child of the viewport the editor shares visualRect's coordinates and is clipped to the
    // cell area.
    m_editor = new QLineEdit(m_view->viewport());
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setFrame(false);
    m_editor->hide();
}

void TAdvColumnGrid::connectModel()
{
    // A changed column is re-applied to the header and may no longer be selectable or editable, so
    // the cursor and editor follow it without reloading the editor's text.
    connect(m_model, &ColumnGridModel::columnChanged, this, [this](int column) {
        applyColumn(column);
        clampCursor();
        openOrCloseEditor(false);
    });
    connect(m_model, &ColumnGridModel::footerChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                // A section the user drags is stored as the column's width, except during
                // applyColumn's own resize.
                if (!m_applyingColumn && logical >= 0 && logical < columnCount())
                    Columns(logical).setWidth(size);
                m_footer->update();
                placeEditor();
            });
}

void TAdvColumnGrid::connectScrolling()
{
    QScrollBar *inner = m_view->horizontalScrollBar();
    // The outer bar takes its range, steps and visibility from the hidden inner one, and shows
    // only when there is something to scroll.
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        m_hScroll->setRange(min, max);
        m_hScroll->setPageStep(inner->pageStep());
        m_hScroll->setSingleStep(inner->singleStep());
        m_hScroll->setVisible(max > min);
    });
    connect(inner, &QScrollBar::valueChanged, this, [this](int v) {
        m_hScroll->setValue(v);
        m_footer->update();
        placeEditor();
    });
    // The two bars are linked both ways; setting a slider to the value it already has emits
    // nothing, so the loop stops.
    connect(m_hScroll, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { placeEditor(); });
}

TAdvColumnGrid::~TAdvColumnGrid()
{
    // The editor and view die with us; no filter must see their last events.
    m_editor->removeEventFilter(this);
    m_view->viewport()->removeEventFilter(this);
    m_view->removeEventFilter(this);
}

// ---- columns -------------------------------------------------------------------------

int TAdvColumnGrid::columnCount() const
{
    return m_model->columnCount();
}

void TAdvColumnGrid::setColumnCount(int n)
{
    m_model->setGridColumnCount(n);
    // Every column is re-applied after the count changes, so new sections take their column's
    // width and visibility.
    applyAllColumns();
    clampCursor();
    openOrCloseEditor(false);
}

TGridColumn &TAdvColumnGrid::Columns(int i)
{
    return m_model->column(i);
}

const TGridColumn &TAdvColumnGrid::Columns(int i) const
{
    return m_model->column(i);
}

TGridColumn &TAdvColumnGrid::addColumn(const QString &header, int width, Qt::Alignment alignment)
{
    setColumnCount(columnCount() + 1);
    TGridColumn &c = Columns(columnCount() - 1);
    c.setHeader(header);
    c.setWidth(width);
    c.setAlignment(alignment);
    return c;
}

void TAdvColumnGrid::applyColumn(int col)
{
    if (col < 0 || col >= columnCount())
        return;
    const TGridColumn &c = Columns(col);
    QHeaderView *hh = m_view->horizontalHeader();
    // While this flag is set the sectionResized handler does not write the size back into the
    // column.
    m_applyingColumn = true;
    // A hidden section keeps the size given to it for when it shows again.
    hh->resizeSection(col, c.width());
    hh->setSectionHidden(col, !c.visible());
    m_applyingColumn = false;
    m_footer->update();
    placeEditor();
}

void TAdvColumnGrid::applyAllColumns()
{
    for (int c = 0; c < columnCount(); ++c)
        applyColumn(c);
}

// ---- rows ----------------------------------------------------------------------------

int TAdvColumnGrid::rowCount() const
{
    return m_model->gridRowCount();
}

void TAdvColumnGrid::setRowCount(int n)
{
    m_model->setGridRowCount(n);
    clampCursor();
    openOrCloseEditor(false);
}

int TAdvColumnGrid::fixedRows() const
{
    return m_model->fixedRows();
}

void TAdvColumnGrid::setFixedRows(int n)
{
    m_model->setFixedRows(n);
    updateHeaderHeight();
    clampCursor();
    openOrCloseEditor(true);
}

bool TAdvColumnGrid::isLineRow(int row) const
{
    return m_model->isLineRow(row);
}

void TAdvColumnGrid::insertRow(int at)
{
    // Accepted positions run from firstLineRow() to footerRow() inclusive; others are ignored.
    if (at < firstLineRow() || at > footerRow())
        return;
    m_model->insertGridRow(at);
    clampCursor();
    // The editor's text is reloaded only when the insertion is at or above the cursor row, where
    // the cell it shows may have moved.
    openOrCloseEditor(at <= m_row);
}

void TAdvColumnGrid::removeRow(int r)
{
    if (!isLineRow(r))
        return;
    m_model->removeGridRow(r);
    clampCursor();
    // As with insertRow, the editor's text is reloaded only when the removed row was at or above
    // the cursor.
    openOrCloseEditor(r <= m_row);
}

void TAdvColumnGrid::setDefaultRowHeight(int h)
{
    // Non-positive heights are refused; a zero height would divide by zero in visibleLineRows.
    if (h <= 0 || h == m_rowHeight)
        return;
    m_rowHeight = h;
    m_view->verticalHeader()->setDefaultSectionSize(h);
    m_footer->setFixedHeight(h);
    updateHeaderHeight();
    placeEditor();
}

void TAdvColumnGrid::updateHeaderHeight()
{
    // The horizontal header stands in for all fixed rows: with 20-pixel rows and two fixed rows it
    // is 40 pixels high.
    m_view->horizontalHeader()->setFixedHeight(m_rowHeight * fixedRows());
}

int TAdvColumnGrid::visibleLineRows() const
{
    // This is the page step, at least 1 so that Page Up and Page Down move; a 95-pixel viewport
    // with 20-pixel rows gives 4.
    return qMax(1, m_view->viewport()->height() / m_rowHeight);
}

void TAdvColumnGrid::clampCursor()
{
    // Rows and columns that went away take the cursor with them, without asking the
    // select-cell hook, as when a string grid shrinks under its cursor.
    m_row = qBound(firstLineRow(), m_row, qMax(firstLineRow(), lastLineRow()));
    if (!isSelectableColumn(m_col)) {
        // An unusable cursor column moves right to the next usable one, else left; if neither
        // exists the column stays as it is.
        int c = nextColumn(m_col, 1);
        if (c < 0)
            c = nextColumn(m_col, -1);
        if (c >= 0)
            m_col = c;
    }
    syncViewCurrent();
}

// ---- cursor --------------------------------------------------------------------------

bool TAdvColumnGrid::isSelectableColumn(int col) const
{
    return col >= 0 && col < columnCount() && Columns(col).visible() && !Columns(col).fixed();
}

int TAdvColumnGrid::nextColumn(int from, int step) const
{
    // Starts beside from and walks in steps of step, skipping hidden, fixed and zero-width
    // columns. from may be -1 or columnCount() to search from either end; -1 means nothing was
    // found.
    for (int c = from + step; c >= 0 && c < columnCount(); c += step) {
        if (isSelectableColumn(c) && Columns(c).width() > 0)
            return c;
    }
    return -1;
}

bool TAdvColumnGrid::setCurrentCell(int col, int row)
{
    if (!isLineRow(row) || !isSelectableColumn(col))
        return false;
    // Choosing the current cell again does not call the select-cell hook; it only opens the editor
    // if it was closed.
    if (col == m_col && row == m_row) {
        if (!m_editorOpen)
            openOrCloseEditor(true);
        syncViewCurrent();
        return true;
    }
    if (m_selectCell && !m_selectCell(col, row))
        return col == m_col && row == m_row;
    // The hook may have changed the rows or columns under us.
    if (!isLineRow(row) || !isSelectableColumn(col))
        return false;
    m_col = col;
    m_row = row;
    syncViewCurrent();
    // The editor opens on the new cell's text with all of it selected.
    openOrCloseEditor(true);
    return true;
}

void TAdvColumnGrid::syncViewCurrent()
{
    const QModelIndex idx = m_model->cellIndex(m_col, m_row);
    // An index the model cannot map leaves the view's current index untouched.
    if (!idx.isValid())
        return;
    m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(idx);
}

bool TAdvColumnGrid::moveBy(int colStep, int rowStep)
{
    // A column step goes to the next usable column that way and does not wrap. A row step is
    // clamped to the line rows: with line rows 1 to 10 and the cursor on 8, a step of 5 lands on
    // 10.
    if (colStep != 0) {
        const int c = nextColumn(m_col, colStep);
        return c >= 0 && setCurrentCell(c, m_row);
    }
    const int r = qBound(firstLineRow(), m_row + rowStep, lastLineRow());
    // When clamping leaves the row unchanged the result is false and the hook is not called.
    return r != m_row && setCurrentCell(m_col, r);
}

bool TAdvColumnGrid::moveToNextCell(bool wrap, int step)
{
    // Past the last usable column, a forward step goes to the first usable column of the next row,
    // and a backward one to the last of the previous row, but only with wrap set and when that row
    // is a line row.
    const int c = nextColumn(m_col, step);
    if (c >= 0)
        return setCurrentCell(c, m_row);
    const int r = m_row + step;
    if (!wrap || !isLineRow(r))
        return false;
    const int first = step > 0 ? nextColumn(-1, 1) : nextColumn(columnCount(), -1);
    return first >= 0 && setCurrentCell(first, r);
}

// ---- cells ---------------------------------------------------------------------------

QString TAdvColumnGrid::Cells(int col, int row) const
{
    return m_model->cell(col, row);
}

void TAdvColumnGrid::setCell(int col, int row, const QString &text)
{
    // The editor is refreshed only when the model reports a change, so the user's cursor and
    // selection survive writes of the same text.
    if (m_model->setCell(col, row, text) && col == m_col && row == m_row && m_editorOpen)
        setEditorText(text);
}

void TAdvColumnGrid::setRowCells(int row, const QStringList &texts)
{
    // The editor's text is replaced only if the cursor's cell is among the texts given and its
    // value actually changed.
    const bool onEditor = row == m_row && m_editorOpen && m_col < texts.size();
    const QString before = onEditor ? Cells(m_col, row) : QString();
    if (m_model->setLineCells(row, texts) && onEditor && Cells(m_col, row) != before)
        setEditorText(Cells(m_col, row));
}

void TAdvColumnGrid::ColourRow(int row, int colourRef)
{
    m_model->colourRow(row, colourRef);
    // placeEditor re-reads the cell colour, so the editor's background follows the new row colour.
    if (row == m_row)
        placeEditor();
}

int TAdvColumnGrid::rowColour(int row) const
{
    return m_model->rowColour(row);
}

// ---- footer --------------------------------------------------------------------------

void TAdvColumnGrid::setFooterSumColumns(const QList<int> &columns)
{
    m_model->setSumColumns(columns);
}

QList<int> TAdvColumnGrid::footerSumColumns() const
{
    return m_model->sumColumns();
}

void TAdvColumnGrid::recalcFooter()
{
    m_model->recalcSums();
}

double TAdvColumnGrid::footerSum(int col) const
{
    return m_model->sum(col);
}

QString TAdvColumnGrid::floatFormat() const
{
    return m_model->floatFormat();
}

void TAdvColumnGrid::setFloatFormat(const QString &format)
{
    m_model->setFloatFormat(format);
}

// ---- colours -------------------------------------------------------------------------

int TAdvColumnGrid::colour() const
{
    return m_model->colour();
}

void TAdvColumnGrid::setColour(int c)
{
    m_model->setColour(c);
    applyStyle();
}

int TAdvColumnGrid::fixedColour() const
{
    return m_model->fixedColour();
}

void TAdvColumnGrid::setFixedColour(int c)
{
    m_model->setFixedColour(c);
    applyStyle();
}

int TAdvColumnGrid::fixedFontColour() const
{
    return m_model->fixedFontColour();
}

void TAdvColumnGrid::setFixedFontColour(int c)
{
    m_model->setFixedFontColour(c);
    applyStyle();
}

void TAdvColumnGrid::setGridLineColour(int c)
{
    m_lineColour = c;
    m_footer->setLineColour(c);
    applyStyle();
}

int TAdvColumnGrid::footerColour() const
{
    return m_footer->colour();
}

void TAdvColumnGrid::setFooterColour(int c)
{
    m_footer->setColour(c);
}

void TAdvColumnGrid::setSelectionColour(int c)
{
    m_selectionColour = c;
    applyStyle();
}

void TAdvColumnGrid::applyStyle()
{
    // Selected text is drawn in white, and header sections use the grid line colour for their
    // right and bottom borders.
    m_view->setStyleSheet(QStringLiteral("QTableView { background-color: %1; gridline-color: %2;"
                                         " selection-background-color: %3; selection-color: %4; }"
                                         " QHeaderView::section { background-color: %5; color: %6;"
                                         " border: none; border-right: 1px solid %2;"
                                         " border-bottom: 1px solid %2; padding: 0px 2px; }")
                                  .arg(cssColour(colour()), cssColour(m_lineColour),
                                       cssColour(m_selectionColour), cssColour(ColorRef::White),
                                       cssColour(fixedColour()), cssColour(fixedFontColour())));
}

// ---- editor --------------------------------------------------------------------------

bool TAdvColumnGrid::editorOpen() const
{
    return m_editorOpen;
}

bool TAdvColumnGrid::gridCanEdit(int col, int row) const
{
    // The grid's own rule is a visible column that is neither read-only nor fixed, on a line row;
    // the can-edit hook gets this answer as its starting point.
    if (!isLineRow(row) || col < 0 || col >= columnCount())
        return false;
    const TGridColumn &c = Columns(col);
    return c.visible() && !c.readOnly() && !c.fixed();
}

void TAdvColumnGrid::refreshEditor()
{
    openOrCloseEditor(false);
}

void TAdvColumnGrid::openOrCloseEditor(bool reload)
{
    bool allow = false;
    if (isLineRow(m_row) && isSelectableColumn(m_col)) {
        const bool own = gridCanEdit(m_col, m_row);
        // When the can-edit hook is set, its answer decides.
        allow = m_canEdit ? m_canEdit(m_col, m_row, own) : own;
    }
    // Focus goes into the editor only if the grid already had it, so opening during a programmatic
    // change does not take the focus from another widget.
    const bool focusInside = m_view->hasFocus() || m_editor->hasFocus();
    if (allow) {
        // Without reload, an editor that is already open keeps what the user typed.
        if (!m_editorOpen || reload) {
            setEditorText(Cells(m_col, m_row));
            m_editor->selectAll();
        }
        m_editorOpen = true;
        placeEditor();
        m_editor->show();
        if (focusInside)
            m_editor->setFocus();
    } else {
        // Focus is read before hiding, since hiding a focused widget moves the focus elsewhere;
        // the view then takes it back so keys keep reaching the grid.
        const bool editorFocused = m_editor->hasFocus();
        m_editorOpen = false;
        m_editor->hide();
        if (editorFocused)
            m_view->setFocus();
    }
}

void TAdvColumnGrid::placeEditor()
{
    // A closed editor is not moved; openOrCloseEditor places it when it opens.
    if (!m_editorOpen)
        return;
    const QModelIndex idx = m_model->cellIndex(m_col, m_row);
    // The right and bottom pixel are the grid line.
    m_editor->setGeometry(m_view->visualRect(idx).adjusted(0, 0, -1, -1));
    QPalette pal = m_editor->palette();
    // The editor takes the model's colour for that cell so it matches the row it sits in.
    pal.setColor(QPalette::Base, ColorRef::toQColor(m_model->cellColour(m_col, m_row)));
    m_editor->setPalette(pal);
    const Qt::Alignment a = Columns(m_col).alignment();
    m_editor->setAlignment(a | Qt::AlignVCenter);
}

void TAdvColumnGrid::setEditorText(const QString &text)
{
    // The flag stops the textChanged handler from writing this text back to the model and firing
    // the change hook.
    m_settingEditor = true;
    m_editor->setText(text);
    m_settingEditor = false;
}

// ---- keys and mouse ------------------------------------------------------------------

TAdvColumnGrid::KeyOutcome TAdvColumnGrid::typeText(const QString &text)
{
    // Each character goes through the key-press hook, which may change it or set it to null to
    // drop it.
    QString accepted;
    for (QChar ch : text) {
        if (m_keyPress)
            m_keyPress(ch);
        if (!ch.isNull())
            accepted += ch;
    }
    // With no editor open, or every character dropped, the typed text is swallowed.
    if (!m_editorOpen || accepted.isEmpty())
        return KeyOutcome::Consumed;
    // Unchanged text lets the editor handle the original key event; changed text is inserted here
    // instead and the event is consumed.
    if (accepted == text)
        return KeyOutcome::ToEditor;
    m_editor->insert(accepted);
    return KeyOutcome::Consumed;
}

bool TAdvColumnGrid::moveForKey(int key, Qt::KeyboardModifiers mods)
{
    // Each navigation key returns true even when the move was refused, so none of them reaches the
    // editor or the parent.
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up:
        moveBy(0, -1);
        return true;
    case Qt::Key_Down:
        moveBy(0, 1);
        return true;
    case Qt::Key_PageUp:
        moveBy(0, -visibleLineRows());
        return true;
    case Qt::Key_PageDown:
        moveBy(0, visibleLineRows());
        return true;
    case Qt::Key_Home:
        if (ctrl)
            setCurrentCell(m_col, firstLineRow());
        else if (const int c = nextColumn(-1, 1); c >= 0)
            setCurrentCell(c, m_row);
        return true;
    case Qt::Key_End:
        if (ctrl)
            setCurrentCell(m_col, lastLineRow());
        else if (const int c = nextColumn(columnCount(), -1); c >= 0)
            setCurrentCell(c, m_row);
        return true;
    case Qt::Key_Tab:
        moveToNextCell(true, (mods & Qt::ShiftModifier) ? -1 : 1);
        return true;
    // Qt reports Shift+Tab as Key_Backtab, so this also moves backwards with wrapping.
    case Qt::Key_Backtab:
        moveToNextCell(true, -1);
        return true;
    default:
        return false;
    }
}

TAdvColumnGrid::KeyOutcome TAdvColumnGrid::arrowAcross(int step, bool ctrl)
{
    // With the editor closed, Left and Right move the cursor.
    if (!m_editorOpen) {
        moveBy(step, 0);
        return KeyOutcome::Consumed;
    }
    // With cursor walking on, an arrow leaves the editor only at the edge of its text and without
    // Ctrl; otherwise the editor moves its own text cursor.
    if (m_cursorWalk && !ctrl && editorAtEdge(step)) {
        moveBy(step, 0);
        return KeyOutcome::Consumed;
    }
    return KeyOutcome::ToEditor;
}

bool TAdvColumnGrid::editorAtEdge(int step) const
{
    const QString text = m_editor->text();
    // A full selection counts as an edge either way; otherwise nothing may be selected and the
    // text cursor must be at the start for Left or the end for Right. In "abc" with the cursor at
    // 3, Right counts as the edge and Left does not.
    const bool all = m_editor->hasSelectedText() && m_editor->selectedText().size() == text.size();
    const bool none = !m_editor->hasSelectedText();
    const int pos = m_editor->cursorPosition();
    return all || (none && (step < 0 ? pos == 0 : pos == text.size()));
}

TAdvColumnGrid::KeyOutcome TAdvColumnGrid::processKey(QKeyEvent *event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (m_keyDown) {
        // The hook may set key to 0 to swallow the key; otherwise the key it leaves is the one
        // processed below.
        m_keyDown(key, mods);
        if (key == 0)
            return KeyOutcome::Consumed;
    }
    if (moveForKey(key, mods))
        return KeyOutcome::Consumed;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter is offered to the key-press hook as a carriage return; setting it to null cancels
        // the move to the next cell.
        QChar ch(u'\r');
        if (m_keyPress)
            m_keyPress(ch);
        if (!ch.isNull() && m_enterAdvance)
            moveToNextCell(true, 1);
        return KeyOutcome::Consumed;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        return arrowAcross(key == Qt::Key_Left ? -1 : 1, mods & Qt::ControlModifier);
    case Qt::Key_Backspace: {
        QChar ch(u'\b');
        if (m_keyPress)
            m_keyPress(ch);
        return !ch.isNull() && m_editorOpen ? KeyOutcome::ToEditor : KeyOutcome::Consumed;
    }
    case Qt::Key_Escape:
        // Escape does not reach the editor; it goes to the parent.
        return KeyOutcome::ToParent;
    case Qt::Key_Delete:
        return m_editorOpen ? KeyOutcome::ToEditor : KeyOutcome::Consumed;
    default:
        break;
    }
    // Keys with Ctrl, Alt or Meta skip the key-press hook; the editor gets them when it is open,
    // the parent otherwise.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return m_editorOpen ? KeyOutcome::ToEditor : KeyOutcome::ToParent;
    const QString text = event->text();
    // Only printable text goes through typeText; other keys fall to the editor or the parent.
    if (!text.isEmpty() && text.front().isPrint())
        return typeText(text);
    return m_editorOpen ? KeyOutcome::ToEditor : KeyOutcome::ToParent;
}

bool TAdvColumnGrid::event(QEvent *event)
{
    // Keys sent to the grid itself (Tab included, which would otherwise move the focus) take
    // the same way as those typed into its view or editor.
    if (event->type() == QEvent::KeyPress)
        return eventFilter(m_view, event);
    return QWidget::event(event);
}

bool TAdvColumnGrid::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Committed input-method text is filtered in place, and the event then goes on to the editor.
    if (watched == m_editor && type == QEvent::InputMethod) {
        passComposedText(static_cast<QInputMethodEvent *>(event));
        return false;
    }
    // Key presses to the view or editor are swallowed here and dispatched again by routeKey.
    if (type == QEvent::KeyPress && (watched == m_editor || watched == m_view)) {
        routeKey(static_cast<QKeyEvent *>(event));
        return true;
    }
    if (watched == m_view && type == QEvent::FocusIn) {
        // Focus given to the view passes on to the open editor, so tabbing into the grid lands in
        // the cell.
        if (m_editorOpen)
            m_editor->setFocus();
        return false;
    }
    if (watched == m_view->viewport())
        return filterViewportEvent(event);
    if (watched == m_view && type == QEvent::Resize)
        m_footer->update();
    return QWidget::eventFilter(watched, event);
}

void TAdvColumnGrid::passComposedText(QInputMethodEvent *im)
{
    // Text composed by an input method passes the key-press hook character by character.
    if (im->commitString().isEmpty() || !m_keyPress)
        return;
    QString accepted;
    for (QChar ch : im->commitString()) {
        m_keyPress(ch);
        if (!ch.isNull())
            accepted += ch;
    }
    // The replacement range is kept, so the filtered text still replaces the same span.
    im->setCommitString(accepted, im->replacementStart(), im->replacementLength());
}

void TAdvColumnGrid::routeKey(QKeyEvent *ke)
{
    KeyOutcome outcome = processKey(ke);
    if (outcome == KeyOutcome::ToEditor && m_editorOpen) {
        ke->accept();
        // Straight to the editor's handler: through the application the event would
        // climb back to the view when the editor ignores it.
        static_cast<QObject *>(m_editor)->event(ke);
        // A key the editor ignores goes on to the parent.
        outcome = ke->isAccepted() ? KeyOutcome::Consumed : KeyOutcome::ToParent;
    } else if (outcome == KeyOutcome::ToEditor) {
        outcome = KeyOutcome::ToParent;
    }
    if (outcome == KeyOutcome::ToParent && parentWidget()) {
        // A copy is sent because the original is still being delivered; the original is accepted
        // below in every case.
        QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->nativeScanCode(),
                       ke->nativeVirtualKey(), ke->nativeModifiers(), ke->text(),
                       ke->isAutoRepeat(), ke->count());
        QCoreApplication::sendEvent(parentWidget(), &copy);
    }
    // Accepting stops the original from propagating to the grid's ancestors as well.
    ke->accept();
}

bool TAdvColumnGrid::filterViewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            clickCell(me->position().toPoint());
        // Presses and double clicks select the cell themselves; presses, releases and moves are
        // swallowed so the view does not start its own selection or drag.
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return true;
    case QEvent::Resize:
        m_footer->update();
        placeEditor();
        return false;
    default:
        return false;
    }
}

void TAdvColumnGrid::clickCell(const QPoint &at)
{
    const QModelIndex idx = m_view->indexAt(at);
    // gridRowOf turns the view's row into a grid row; a click outside every cell only moves the
    // focus.
    if (idx.isValid())
        setCurrentCell(idx.column(), m_model->gridRowOf(idx));
    if (m_editorOpen)
        m_editor->setFocus(Qt::MouseFocusReason);
    else
        m_view->setFocus(Qt::MouseFocusReason);
}

QRect TAdvColumnGrid::cellRect(int col, int row) const
{
    if (col < 0 || col >= columnCount() || row < 0 || row >= rowCount())
        return {};
    // The footer row is measured on the footer, fixed rows in the horizontal header and line rows
    // in the view; each result is in the grid's own coordinates.
    if (row == footerRow()) {
        const QRect r = m_footer->columnRect(col);
        return r.isEmpty() ? r : r.translated(m_footer->pos());
    }
    if (row < fixedRows()) {
        const QHeaderView *hh = m_view->horizontalHeader();
        if (hh->isSectionHidden(col))
            return {};
        const QPoint origin = m_view->viewport()->mapTo(this, QPoint(0, 0));
        // Fixed row n sits n row heights below the header's top: with 20-pixel rows, row 1 is 20
        // pixels down.
        const int top = hh->mapTo(this, QPoint(0, 0)).y() + row * m_rowHeight;
        return QRect(origin.x() + hh->sectionViewportPosition(col), top, hh->sectionSize(col),
                     m_rowHeight);
    }
    // The whole cell, its grid lines included, as the header and the footer measure it.
    const QModelIndex idx = m_model->cellIndex(col, row);
    // A cell in a hidden row or column gives an empty rect.
    if (m_view->visualRect(idx).isEmpty())
        return {};
    const QRect r(m_view->columnViewportPosition(col), m_view->rowViewportPosition(idx.row()),
                  m_view->columnWidth(col), m_view->rowHeight(idx.row()));
    return QRect(m_view->viewport()->mapTo(this, r.topLeft()), r.size());
}

// ---- layout and chooser --------------------------------------------------------------

bool TAdvColumnGrid::LoadColumnLayout(const QString &fileName, const QString &section)
{
    // A value no entry can have tells a missing entry from one that is there.
    static const QString kMissing = QStringLiteral("\x01");
    bool found = false;
    for (int i = 0; i < columnCount(); ++i) {
        TGridColumn &c = Columns(i);
        QString value;
        // Each column's entry is keyed by its header with the markup stripped, so a renamed header
        // does not find its saved layout.
        ReadIniText(fileName, section, StripHeaderMarkup(c.header()), value, QString(), kMissing);
        if (value == kMissing)
            value = QStringLiteral("1,0");
        else
            found = true;
        // Columns hidden from the start keep their state whatever the file says, though their
        // entry still counts as found.
        if (c.hiddenFromStart())
            continue;
        const ColumnLayoutValue entry = ParseColumnLayoutValue(value);
        c.setVisible(entry.visible);
        if (entry.width != 0)
            c.setWidth(entry.width);
    }
    // True when at least one column had an entry in the section.
    return found;
}

void TAdvColumnGrid::SaveColumnLayout(const QString &fileName, const QString &section) const
{
    for (int i = 0; i < columnCount(); ++i) {
        const TGridColumn &c = Columns(i);
        // Every column is written, hidden ones included, so a later load restores their visibility
        // too.
        WriteIniText(fileName, section, StripHeaderMarkup(c.header()), QString(),
                     FormatColumnLayoutValue(c.visible(), c.width()));
    }
}

int TAdvColumnGrid::ChooseColumns()
{
    TFrmChooseFields chooser(this);
    chooser.FormShow();
    // Returns the chooser's modal result.
    return ExecModal(&chooser);
}
