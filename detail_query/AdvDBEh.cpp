/*
 * A table view over a DBGridModel fed by a RecordSet. A second view on the same model and
 * selection model lies over the left columns to keep them in place, and a footer widget fills a
 * bottom viewport margin. Header clicks set sort markers whose order is kept in m_markOrder. The
 * markers either sort the set or are announced by a signal. Dragging a title or choosing from the
 * title menu sets group levels on the model. Group rows fold on click or key, and labels too wide
 * for their cell are painted across the empty cells after them. Layouts round-trip through ini
 * texts. Filters come from a condition dialog, and a group filter first saves the filter it
 * replaces in m_groupFilter.
 */
#include "AdvDBEh.h"

#include "ColorRef.h"
#include "CommonRoutines.h"
#include "DBGridFooter.h"
#include "DBGridModel.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "RecordSet.h"
#include "TextSet.h"
#include "UnitChooseDBFields.h"
#include "UnitQuerySet.h"

#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <QDate>

#include <functional>
#include <memory>

namespace {
// Also the bottom viewport margin that updateGeometries reserves, so placeFooter can put the
// footer exactly into that gap under the rows.
constexpr int kFooterHeight = 20;
// Both views use this fixed height, so their rows stay level while their vertical scrollbars
// follow each other.
constexpr int kRowHeight = 20;
const QString kCrLf = QStringLiteral("\r\n");

// The expression rows as readable lines: "    label:condition value", relation word + CR LF.
QString rowsText(const QList<ConditionRow> &rows)
{
    QString r;
    // Even indexes are condition rows and odd ones hold only the relation word. For rows {A, and,
    // B} this gives "    A…" then "and" plus CR LF, then "    B…". The last condition has no line
    // end of its own, so callers add one.
    for (int i = 0; i < rows.size(); ++i) {
        const ConditionRow &row = rows.at(i);
        if (i % 2 == 0)
            r += QStringLiteral("    ") + row.caption + QLatin1Char(':') + row.condition +
                 row.value;
        else
            r += row.relation + kCrLf;
    }
    return r;
}

QString layoutFolder(const QString &path)
{
    // A path given with or without a trailing backslash yields the same folder text for the ini
    // routines.
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

/// The frozen columns' view, which draws the group labels over it as the grid does.
class FrozenColumnsView : public QTableView
{
public:
    using QTableView::QTableView;
    // Set by the grid to paint the group labels. It runs after the base drawing so the labels lie
    // on top of the cells.
    std::function<void(QTableView *, const QRect &)> afterPaint;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        if (afterPaint)
            afterPaint(this, event->rect());
    }
};
} // namespace

TAdvCustomDBGridEh::TAdvCustomDBGridEh(QWidget *parent)
    : QTableView(parent)
    , m_model(new DBGridModel(this))
    , m_titleColour(ColorRef::White)
{
    setObjectName(QStringLiteral("dgdView"));
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // Header mouse events pass through eventFilter first, so a title dragged far enough starts a
    // group drag instead of a click.
    horizontalHeader()->viewport()->installEventFilter(this);

    // The frozen view must exist before the footer is made and the signals are wired, because
    // wireSignals connects to its header and scrollbar and applyTitleStyle styles its header.
    buildFrozenView();
    m_footer = new DBGridFooter(m_model, this, this);
    m_footer->setFixedHeight(kFooterHeight);
    wireSignals();
    applyTitleStyle();
}

void TAdvCustomDBGridEh::buildFrozenView()
{
    auto *frozen = new FrozenColumnsView(this);
    frozen->afterPaint = [this](QTableView *view, const QRect &dirty) {
        paintGroupLabels(view, dirty);
    };
    m_frozenView = frozen;
    m_frozenView->setObjectName(QStringLiteral("frozenColumns"));
    m_frozenView->setModel(m_model);
    // Sharing the selection model keeps the selected row the same in both views without any
    // copying.
    m_frozenView->setSelectionModel(selectionModel());
    m_frozenView->setFocusPolicy(Qt::NoFocus);
    m_frozenView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozenView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_frozenView->verticalHeader()->hide();
    m_frozenView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_frozenView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozenView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozenView->horizontalHeader()->setSectionsClickable(true);
    m_frozenView->horizontalHeader()->viewport()->installEventFilter(this);
    // Its own scrollbars stay hidden. Its vertical position follows the grid's through the
    // scrollbar connections made in wireSignals.
    m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozenView->setVerticalScrollMode(verticalScrollMode());
    m_frozenView->setWordWrap(false);
    // Stays hidden until updateFrozenView finds at least one frozen, shown column with a positive
    // width.
    m_frozenView->hide();
    // Puts the grid's viewport below the frozen view in stacking order, so the overlay is drawn
    // over the scrolled columns.
    viewport()->stackUnder(m_frozenView);
}

void TAdvCustomDBGridEh::wireSignals()
{
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TAdvCustomDBGridEh::titleClick);
    connect(m_frozenView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TAdvCustomDBGridEh::titleClick);
    // Widths dragged in the main header are written back into the column definitions. The frozen
    // header is Fixed and takes its widths from those definitions.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int size) { columnResized(col, size); });
    // The frozen columns lie over the grid's own: their double clicks are the grid's.
    connect(m_frozenView, &QAbstractItemView::doubleClicked, this,
            &QAbstractItemView::doubleClicked);
    // The footer's cells follow the columns, so it is repainted on every sideways scroll.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    // The two views scroll together both ways. setValue emits nothing when the value is unchanged,
    // so the pair does not loop.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozenView->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_frozenView->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_model, &DBGridModel::footerChanged, m_footer, qOverload<>(&QWidget::update));
    // The dataset's current record is the grid's current row (the screen reads it).
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_set || !current.isValid())
                    return;
                // A group's row has no record: the cursor stays where it was.
                if (const int row = m_model->recordRow(current.row()); row >= 0)
                    m_set->setRecNo(row);
            });
    connect(m_model, &DBGridModel::groupingChanged, this, &TAdvCustomDBGridEh::groupingChanged);
    connect(m_model, &DBGridModel::groupsChanged, this, &TAdvCustomDBGridEh::groupsChanged);
    // Both headers get the same title menu. The lambda passes along which header was clicked, so
    // the column is read at that header's own position.
    for (QHeaderView *h : {horizontalHeader(), m_frozenView->horizontalHeader()}) {
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(h, &QWidget::customContextMenuRequested, this,
                [this, h](const QPoint &pos) { titleMenuRequested(h, pos); });
    }
    connect(this, &QAbstractItemView::clicked, this, &TAdvCustomDBGridEh::rowClicked);
    connect(m_frozenView, &QAbstractItemView::clicked, this, &TAdvCustomDBGridEh::rowClicked);
    connect(m_model, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
}

void TAdvCustomDBGridEh::columnResized(int col, int size)
{
    // m_syncingWidth is set while applyColumn sets widths itself, so those resizes are not taken
    // for user drags. Sizes of 0 or less are not stored, so a column keeps its designed width.
    if (m_syncingWidth || col < 0 || col >= columnsCount() || size <= 0)
        return;
    TColumnEh c = m_model->column(col);
    if (c.width == size)
        return;
    c.width = size; // the user dragged it: SaveLayout keeps it
    m_model->updateColumn(col, c);
    // Only a frozen column changes the overlay's width and placement.
    if (col < m_frozenCols)
        updateFrozenView();
    m_footer->update();
}

// ---- data and columns ---------------------------------------------------------------

void TAdvCustomDBGridEh::setDataSet(RecordSet *set)
{
    // Removes every connection from the old set to this grid before switching, so an old set's
    // activeChanged no longer reaches LinkActive.
    if (m_set)
        disconnect(m_set, nullptr, this, nullptr);
    m_set = set;
    m_model->setRecordSet(set);
    if (m_set)
        connect(m_set, &RecordSet::activeChanged, this, &TAdvCustomDBGridEh::LinkActive);
}

RecordSet *TAdvCustomDBGridEh::DataSet() const
{
    return m_set;
}

void TAdvCustomDBGridEh::setColumns(const QList<TColumnEh> &columns)
{
    // The marking order is rebuilt from the new columns in index order, because markers that come
    // with the columns carry no click order.
    m_markOrder.clear();
    m_model->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i) {
        applyColumn(i);
        if (columns.at(i).sortMarker != SortMarker::smNoneEh)
            m_markOrder.append(i);
    }
    updateFrozenView();
}

int TAdvCustomDBGridEh::columnsCount() const
{
    return m_model->columnCount();
}

const TColumnEh &TAdvCustomDBGridEh::Columns(int i) const
{
    return m_model->column(i);
}

void TAdvCustomDBGridEh::setColumn(int i, const TColumnEh &column)
{
    if (i < 0 || i >= columnsCount())
        return;
    m_model->updateColumn(i, column);
    // m_markOrder keeps the order in which columns got their markers, and ApplySortMarkers sorts
    // in that order. A column that already had a marker keeps its place when it gets a new one.
    if (column.sortMarker == SortMarker::smNoneEh)
        m_markOrder.removeAll(i);
    else if (!m_markOrder.contains(i))
        m_markOrder.append(i);
    applyColumn(i);
    if (i < m_frozenCols)
        updateFrozenView();
}

void TAdvCustomDBGridEh::setColumnVisible(int i, bool visible)
{
    if (i < 0 || i >= columnsCount())
        return;
    TColumnEh c = Columns(i);
    c.visible = visible;
    setColumn(i, c);
}

int TAdvCustomDBGridEh::columnOfField(const QString &fieldName) const
{
    return m_model->columnOfField(fieldName);
}

void TAdvCustomDBGridEh::applyColumn(int i)
{
    const TColumnEh &c = m_model->column(i);
    m_syncingWidth = true;
    setColumnHidden(i, !c.visible);
    // A width of 0 or less leaves the view's current width for the column.
    if (c.width > 0)
        QTableView::setColumnWidth(i, c.width);
    m_syncingWidth = false;
    if (m_footer)
        m_footer->update();
}

void TAdvCustomDBGridEh::setFrozenCols(int n)
{
    // Negative counts become 0. A count above the number of columns is cut down in
    // updateFrozenView.
    m_frozenCols = qMax(0, n);
    updateFrozenView();
}

void TAdvCustomDBGridEh::updateFrozenView()
{
    // The frozen columns are a second view over the same model laid over the left edge;
    // the main view still has them, scrolled away underneath.
    if (!m_frozenView)
        return;
    // Example: with 2 frozen columns, where column 0 is shown at 80 and column 1 is hidden, only
    // column 0 shows in the overlay and the overlay is 80 wide. If all frozen columns are hidden
    // the width is 0 and the overlay is hidden.
    const int n = qMin(m_frozenCols, columnsCount());
    int width = 0;
    for (int i = 0; i < columnsCount(); ++i) {
        const bool shown = i < n && Columns(i).visible;
        m_frozenView->setColumnHidden(i, !shown);
        if (shown) {
            m_frozenView->setColumnWidth(i, Columns(i).width);
            width += Columns(i).width;
        }
    }
    m_frozenView->setVisible(width > 0);
    if (width > 0) {
        m_frozenView->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
        // Placed just right of the vertical header and inside the frame, tall enough for the
        // titles and rows. The footer under the rows is left uncovered.
        m_frozenView->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                                  viewport()->height() + horizontalHeader()->height());
    }
}

void TAdvCustomDBGridEh::setTitleFontColour(int colour)
{
    m_titleColour = colour;
    applyTitleStyle();
}

void TAdvCustomDBGridEh::applyTitleStyle()
{
    // The title background is always the fixed green, and only the text colour follows
    // m_titleColour. Both headers get the same sheet, so frozen titles look like the others.
    const QString style = QStringLiteral("QHeaderView::section { background-color: %1; color: %2; "
                                         "border: 1px solid #c0c0c0; padding: 1px; }")
                                  .arg(ColorRef::toQColor(ColorRef::Green).name(),
                                       ColorRef::toQColor(m_titleColour).name());
    horizontalHeader()->setStyleSheet(style);
    if (m_frozenView)
        m_frozenView->horizontalHeader()->setStyleSheet(style);
}

QString TAdvCustomDBGridEh::footerText(int col) const
{
    return m_footer->text(col);
}

void TAdvCustomDBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The footer is placed before the overlay is laid out again for the new size.
    placeFooter();
    updateFrozenView();
}

void TAdvCustomDBGridEh::updateGeometries()
{
    QTableView::updateGeometries();
    // The base sets the margins for the headers; keep room for the footer under the rows.
    const QMargins m = viewportMargins();
    // Set only when it differs, so an unchanged margin is not set again on every geometry pass.
    if (m.bottom() != kFooterHeight)
        setViewportMargins(m.left(), m.top(), m.right(), kFooterHeight);
    placeFooter();
    updateFrozenView();
}

void TAdvCustomDBGridEh::placeFooter()
{
    if (!m_footer)
        return;
    const QRect vp = viewport()->geometry();
    // Spans from the left frame edge, under the vertical header, to the viewport's right edge,
    // directly below the area the rows use.
    m_footer->setGeometry(frameWidth(), vp.bottom() + 1, vp.right() + 1 - frameWidth(),
                          kFooterHeight);
    m_footer->update();
}

void TAdvCustomDBGridEh::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // Columns under the frozen ones are not scrolled into view sideways.
    if (index.column() >= m_frozenCols)
        QTableView::scrollTo(index, hint);
}

bool TAdvCustomDBGridEh::eventFilter(QObject *watched, QEvent *event)
{
    // Only the viewports of the two headers are handled. Every other watched object falls through
    // to the base filter.
    QHeaderView *header = watched == horizontalHeader()->viewport() ? horizontalHeader()
                          : watched == m_frozenView->horizontalHeader()->viewport()
                                  ? m_frozenView->horizontalHeader()
                                  : nullptr;
    if (header && event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(event);
        m_pressModifiers = m->modifiers();
        // A drag can only start from a left press on a column. The modifiers are kept for
        // titleClick, which runs on the later click signal, so Ctrl+click adds a sort column.
        m_dragCol = m->button() == Qt::LeftButton ? header->logicalIndexAt(m->position().toPoint())
                                                  : -1;
        m_dragStart = m->position().toPoint();
    } else if (header && event->type() == QEvent::MouseButtonRelease) {
        m_dragCol = -1;
    } else if (header && event->type() == QEvent::MouseMove && m_dragCol >= 0) {
        const auto *m = static_cast<QMouseEvent *>(event);
        // Movement shorter than the platform's drag distance stays a click, so sorting clicks are
        // not turned into drags.
        if ((m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - m_dragStart).manhattanLength() >=
                    QApplication::startDragDistance()) {
            // A title dragged away groups by its column where it is dropped (the group bar).
            const int col = m_dragCol;
            // Cleared before exec, which runs its own event loop, so further moves during the drag
            // cannot start a second one.
            m_dragCol = -1;
            auto *drag = new QDrag(this);
            drag->setMimeData(columnMimeData(col));
            drag->exec(Qt::CopyAction);
            // Returning true keeps the header from also processing this move.
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void TAdvCustomDBGridEh::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // Drawn after the base pass so that overflowing labels cover the cells beside them.
    paintGroupLabels(this, event->rect());
}

QRect TAdvCustomDBGridEh::groupLabelRect(const QTableView *view, int row) const
{
    // A row that is not a group row, or a hidden label column, gives an empty rectangle, and no
    // label runs across.
    const int group = m_model->groupAt(row);
    const int label = m_model->groupLabelColumn();
    if (group < 0 || view->isColumnHidden(label))
        return {};
    // The label's cell and the empty cells after it, up to the first one with a text.
    int last = label;
    // Example: the label is in column 1, this group has no text in columns 2 and 3, and column 4
    // holds a total. The run then spans columns 1 to 3. Hidden or zero-width columns are passed
    // over without ending the run.
    for (int c = label + 1; c < m_model->columnCount(); ++c) {
        if (view->isColumnHidden(c) || view->columnWidth(c) <= 0)
            continue;
        if (!m_model->groupCellText(group, c).isEmpty())
            break;
        last = c;
    }
    // The label is the first column shown: where it stands unscrolled when it is frozen.
    const int left = label < m_frozenCols ? 0 : view->columnViewportPosition(label);
    // At least the label cell's own width, even when the run's last column lies further left on
    // screen than the label's start.
    const int right = std::max(view->columnViewportPosition(last) + view->columnWidth(last),
                               left + view->columnWidth(label));
    return QRect(left, view->rowViewportPosition(row), right - left, view->rowHeight(row));
}

void TAdvCustomDBGridEh::paintGroupLabels(QTableView *view, const QRect &dirty)
{
    if (!m_model->grouped() || m_model->rowCount() == 0)
        return;
    // rowAt gives -1 outside the rows. An area starting above the first row starts at row 0, and
    // one ending below the last row ends at the last row.
    const int first = std::max(0, view->rowAt(dirty.top()));
    int last = view->rowAt(dirty.bottom());
    if (last < 0)
        last = m_model->rowCount() - 1;
    const int label = m_model->groupLabelColumn();
    QPainter p(view->viewport());
    QFont bold = view->font();
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetrics metrics(bold);
    // One margin serves both the fit test and the text rectangle, so a label judged to fit is
    // never elided.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = first; row <= last; ++row) {
        const int group = m_model->groupAt(row);
        if (group < 0)
            continue;
        const QString text = m_model->groupCellText(group, label);
        const int cell = view->columnWidth(label);
        // A label that fits its cell is drawn by the cell itself (which gives its grid line a
        // pixel).
        if (metrics.horizontalAdvance(text) + 2 * margin <= cell - (view->showGrid() ? 2 : 0))
            continue;
        // The frozen columns' view draws as far as the grid's run reaches: its own edge cuts
        // the text where the grid's cells, under it and beside it, go on with it.
        QRect run = groupLabelRect(view == m_frozenView ? this : view, row);
        // For the frozen view the run is measured across the grid's columns, then moved to this
        // view's own row position so the text lines up with the row.
        run.moveTop(view->rowViewportPosition(row));
        // A run no wider than its cell has nothing to spill over, so the cell's own drawing is
        // left.
        if (run.width() <= cell)
            continue;
        const QModelIndex at = m_model->index(row, label);
        // A selected group row gets the highlight colours, so the painted run matches the rest of
        // the selected row.
        const bool selected = view->selectionModel() && view->selectionModel()->isSelected(at);
        const QPalette::ColorGroup cg = view->hasFocus() ? QPalette::Active : QPalette::Inactive;
        // Over the cells' own drawing and the lines between them; the run's own right and
        // bottom lines stay.
        p.fillRect(run.adjusted(0, 0, -1, -1),
                   selected ? view->palette().brush(cg, QPalette::Highlight)
                            : QBrush(m_model->data(at, Qt::BackgroundRole).value<QColor>()));
        p.setPen(view->palette().color(cg, selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect = run.adjusted(margin, 0, -margin, -1);
        // A label still longer than the whole run is cut with an ellipsis at its right end.
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

// ---- sorting and counting -----------------------------------------------------------

void TAdvCustomDBGridEh::titleClick(int col)
{
    if (col < 0 || col >= columnsCount())
        return;
    // First click sorts descending, the next ones switch the direction; Ctrl adds the
    // column to the marking instead of starting a new one.
    const SortMarker next = Columns(col).sortMarker == SortMarker::smDownEh ? SortMarker::smUpEh
                                                                            : SortMarker::smDownEh;
    // Read and then cleared, so a later click that came without a filtered press does not inherit
    // Ctrl.
    const bool add = m_pressModifiers.testFlag(Qt::ControlModifier);
    m_pressModifiers = Qt::NoModifier;
    // A non-empty m_sortRefusal blocks sorting: its text is shown and no marker changes.
    if (!m_sortRefusal.isEmpty()) {
        ShowMessageBox(this, m_sortRefusal, QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    guarded(this, [&] { setSortMarker(col, next, add); });
}

void TAdvCustomDBGridEh::setSortMarker(int col, SortMarker marker, bool addToMarking)
{
    if (col < 0 || col >= columnsCount())
        return;
    if (!addToMarking) {
        // Iterates over a copy because entries are removed from m_markOrder inside the loop. The
        // clicked column keeps its entry and so keeps its position in the order.
        for (int i : QList<int>(m_markOrder)) {
            if (i == col)
                continue;
            TColumnEh c = Columns(i);
            c.sortMarker = SortMarker::smNoneEh;
            m_model->updateColumn(i, c);
            m_markOrder.removeAll(i);
        }
    }
    TColumnEh c = Columns(col);
    c.sortMarker = marker;
    setColumn(col, c);
    SortMarkingChanged();
}

void TAdvCustomDBGridEh::SortMarkingChanged()
{
    // With m_autoSorted the grid sorts the record set itself. Otherwise the owner gets the signal
    // and decides how to sort.
    if (m_autoSorted)
        ApplySortMarkers();
    else
        Q_EMIT OnSortMarkingChanged();
}

void TAdvCustomDBGridEh::ApplySortMarkers()
{
    // There is nothing to sort on an inactive or empty set, or when no column is marked.
    if (!m_set || !m_set->active() || m_set->recordCount() == 0 || m_markOrder.isEmpty())
        return;
    QString s;
    // Example: QTY marked down and then NAME marked up give "QTY DESC,NAME ASC,", and chop removes
    // the last comma.
    for (int i : m_markOrder) {
        const TColumnEh &c = Columns(i);
        s += c.fieldName + (c.sortMarker == SortMarker::smUpEh ? QStringLiteral(" ASC,")
                                                               : QStringLiteral(" DESC,"));
    }
    s.chop(1);
    // Set to empty first, so the set sees a change even when s equals its current sort text.
    m_set->setSort(QString());
    m_set->setSort(s);
}

void TAdvCustomDBGridEh::ClearSortMarkers()
{
    // Markers are cleared through the model only, so neither the set's sort nor the marking signal
    // is touched.
    for (int i = 0; i < columnsCount(); ++i) {
        if (Columns(i).sortMarker == SortMarker::smNoneEh)
            continue;
        TColumnEh c = Columns(i);
        c.sortMarker = SortMarker::smNoneEh;
        m_model->updateColumn(i, c);
    }
    m_markOrder.clear();
}

void TAdvCustomDBGridEh::LinkActive(bool)
{
    // A result that changes its active state drops the markers, since its order no longer follows
    // them. It also drops the saved group filter.
    ClearSortMarkers();
    m_groupFilter = {}; // a new result comes unfiltered
    if (m_showSumCount)
        UpdateCountFooter();
}

void TAdvCustomDBGridEh::UpdateCountFooter()
{
    if (!m_set || !m_set->active())
        return;
    const int n = m_set->recordCount();
    for (int i = 0; i < columnsCount(); ++i) {
        // First pass: static footers that contain the total word lose their text. A column that
        // gets no count this time then keeps no stale count.
        const TColumnEh &c = Columns(i);
        if (c.footerKind == FooterValueType::StaticText &&
            c.footerText.contains(QStringLiteral("合计"))) {
            TColumnEh cleared = c;
            cleared.footerText.clear();
            m_model->updateColumn(i, cleared);
        }
    }
    // The count goes into the first visible column. A Sum column there is passed over to the next
    // one. A column with any other footer kind ends the search with nothing written. Example: A
    // (Sum) and B (None) put the count of n records, plus m_countNote, under B.
    for (int i = 0; i < columnsCount(); ++i) {
        if (!Columns(i).visible)
            continue;
        TColumnEh c = Columns(i);
        // A total stays under its own column; the count goes to the next one.
        if (c.footerKind == FooterValueType::Sum)
            continue;
        if (c.footerKind == FooterValueType::StaticText || c.footerKind == FooterValueType::None) {
            c.footerKind = FooterValueType::StaticText;
            c.footerText = QStringLiteral("合计:") + QString::number(n) + QStringLiteral("条") +
                           m_countNote;
            m_model->updateColumn(i, c);
        }
        break;
    }
}

// ---- grouping -----------------------------------------------------------------------

QMimeData *TAdvCustomDBGridEh::columnMimeData(int col) const
{
    auto *data = new QMimeData;
    // An out-of-range column still yields mime data, but with no field name in it.
    if (col >= 0 && col < columnsCount())
        data->setData(columnMimeType(), Columns(col).fieldName.toUtf8());
    return data;
}

QList<GroupLevel> TAdvCustomDBGridEh::groupLevels() const
{
    return m_model->groupLevels();
}

void TAdvCustomDBGridEh::setGroupLevels(const QList<GroupLevel> &levels)
{
    m_model->setGroupLevels(levels);
}

void TAdvCustomDBGridEh::addGroupLevel(const QString &field, DateGrain grain)
{
    // A field that is already grouped, with names compared case-insensitively, only changes its
    // grain and keeps its level position.
    QList<GroupLevel> levels = groupLevels();
    for (GroupLevel &l : levels)
        if (l.field.compare(field, Qt::CaseInsensitive) == 0) {
            l.grain = grain;
            setGroupLevels(levels);
            return;
        }
    levels.append({field, grain});
    setGroupLevels(levels);
}

void TAdvCustomDBGridEh::removeGroupLevel(const QString &field)
{
    QList<GroupLevel> levels = groupLevels();
    levels.removeIf(
            [&](const GroupLevel &l) { return l.field.compare(field, Qt::CaseInsensitive) == 0; });
    setGroupLevels(levels);
}

GroupOrder TAdvCustomDBGridEh::groupOrder() const
{
    return m_model->groupOrder();
}

void TAdvCustomDBGridEh::setGroupOrder(GroupOrder order)
{
    m_model->setGroupOrder(order);
}

void TAdvCustomDBGridEh::setGroupMeasure(const QString &field)
{
    m_model->setGroupMeasure(field);
}

QString TAdvCustomDBGridEh::groupMeasure() const
{
    return m_model->groupMeasure();
}

void TAdvCustomDBGridEh::expandAllGroups()
{
    m_model->setAllGroupsExpanded(true);
}

void TAdvCustomDBGridEh::collapseAllGroups()
{
    m_model->setAllGroupsExpanded(false);
}

bool TAdvCustomDBGridEh::setRowExpanded(int row, bool expanded)
{
    const int group = m_model->groupAt(row);
    if (group < 0)
        return false;
    // The current column is kept. Without a current index it falls back to column 0.
    const int col = qMax(0, currentIndex().column());
    m_model->setGroupExpanded(group, expanded);
    // The folded or unfolded group stays the current row.
    const int at = m_model->rowOfGroup(group);
    if (at >= 0) {
        setCurrentIndex(m_model->index(at, col));
        scrollTo(m_model->index(at, col));
    }
    return true;
}

void TAdvCustomDBGridEh::rowClicked(const QModelIndex &index)
{
    const int group = index.isValid() ? m_model->groupAt(index.row()) : -1;
    // A click on a group row toggles its fold state. Clicks on record rows only move the current
    // row.
    if (group >= 0)
        setRowExpanded(index.row(), !m_model->grouping().nodes()[size_t(group)].expanded);
}

void TAdvCustomDBGridEh::keyPressEvent(QKeyEvent *event)
{
    const int row = currentIndex().row();
    const int group = m_model->groupAt(row);
    // On a group row without modifiers, Plus and Right unfold, and Minus and Left fold. Other keys
    // and other rows go to the base view.
    if (group >= 0 && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Right:
            setRowExpanded(row, true);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Left:
            setRowExpanded(row, false);
            return;
        default:
            break;
        }
    }
    // The keypad's + and - carry the keypad modifier.
    if (group >= 0 && event->modifiers() == Qt::KeypadModifier &&
        (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
        setRowExpanded(row, event->key() == Qt::Key_Plus);
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TAdvCustomDBGridEh::isDateField(const QString &field) const
{
    // A DateTime field is a date. A string field counts as one only when each of its first 16
    // texts reads as a day. An empty text column is not a date.
    const int f = m_set ? m_set->fieldIndex(field) : -1;
    if (f < 0)
        return false;
    if (m_set->fields().at(f).type == FieldType::DateTime)
        return true;
    const PacketColumn *c = m_set->column(f);
    if (!c || m_set->fields().at(f).type != FieldType::String || c->texts.isEmpty())
        return false;
    // A few of its texts tell: a date column holds nothing else.
    for (qsizetype i = 0; i < qMin<qsizetype>(c->texts.size(), 16); ++i)
        if (RecordGrouping::dateKey(c->texts.at(i), DateGrain::Day).isEmpty())
            return false;
    return true;
}

QMenu *TAdvCustomDBGridEh::titleMenu(int col, QWidget *parent)
{
    // Returned even for an invalid column, so the caller can always exec and delete it.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mnuTitle"));
    if (col < 0 || col >= columnsCount())
        return menu;
    const QString field = Columns(col).fieldName;
    const QList<GroupLevel> levels = groupLevels();
    const auto level = std::find_if(levels.cbegin(), levels.cend(), [&](const GroupLevel &l) {
        return l.field.compare(field, Qt::CaseInsensitive) == 0;
    });
    const bool grouped = level != levels.cend();
    // Each action runs its slot through guarded. The slots hold copies of field, so they still
    // work after this function has returned.
    const auto add = [&](const QString &text, const char *name, auto slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, slot] { guarded(this, slot); });
        return a;
    };
    if (isDateField(field)) {
        const struct
        {
            const char *text;
            const char *name;
            DateGrain grain;
        } grains[] = {{"按日分组", "actGroupDay", DateGrain::Day},
                      {"按周分组", "actGroupWeek", DateGrain::Week},
                      {"按月分组", "actGroupMonth", DateGrain::Month}};
        for (const auto &g : grains) {
            QAction *a = add(QString::fromUtf8(g.text), g.name,
                             [this, field, grain = g.grain] { addGroupLevel(field, grain); });
            a->setCheckable(true);
            // level is dereferenced only when grouped is true. The checked item shows the grain
            // the field is grouped by now.
            a->setChecked(grouped && level->grain == g.grain);
        }
    } else {
        // A non-date field that is already grouped has nothing to add, so its item is disabled.
        add(QStringLiteral("按此列分组"), "actGroupBy", [this, field] {
            addGroupLevel(field);
        })->setEnabled(!grouped);
    }
    add(QStringLiteral("取消分组"), "actUngroup", [this, field] {
        removeGroupLevel(field);
    })->setEnabled(grouped);
    // The fold and order items appear only while some field is grouped.
    if (levels.isEmpty())
        return menu;
    menu->addSeparator();
    add(QStringLiteral("展开全部"), "actExpandAll", [this] { expandAllGroups(); });
    add(QStringLiteral("折叠全部"), "actCollapseAll", [this] { collapseAllGroups(); });
    menu->addSeparator();
    // An exclusive group, so exactly one of the two order items is checked.
    auto *order = new QActionGroup(menu);
    QAction *byKey = add(QStringLiteral("分组按名称排序"), "actOrderByKey",
                         [this] { setGroupOrder(GroupOrder::ByKey); });
    QAction *bySum = add(QStringLiteral("分组按数量排序"), "actOrderBySum",
                         [this] { setGroupOrder(GroupOrder::BySum); });
    for (QAction *a : {byKey, bySum}) {
        a->setCheckable(true);
        order->addAction(a);
    }
    (groupOrder() == GroupOrder::BySum ? bySum : byKey)->setChecked(true);
    return menu;
}

void TAdvCustomDBGridEh::titleMenuRequested(QHeaderView *header, const QPoint &pos)
{
    const int col = header->logicalIndexAt(pos);
    if (col < 0)
        return;
    // Owned here and deleted when exec returns.
    std::unique_ptr<QMenu> menu(titleMenu(col, this));
    menu->exec(header->viewport()->mapToGlobal(pos));
}

QList<GroupSummary> TAdvCustomDBGridEh::firstLevelGroups() const
{
    return m_model->grouping().firstLevel();
}

QString TAdvCustomDBGridEh::groupCondition(const QString &key) const
{
    const RecordGrouping &g = m_model->grouping();
    // Only the first grouping level becomes a condition. The key is matched against the text of
    // its root groups.
    if (!m_set || g.builtLevels().isEmpty())
        return {};
    for (const int root : g.roots()) {
        if (g.keyText(root) != key)
            continue;
        const int field = g.builtField(0);
        const RecordField &f = m_set->fields().at(field);
        const QString name = f.name;
        // A root whose key is 0 is the group of null values here.
        if (g.nodes()[size_t(root)].key == 0)
            return name + QStringLiteral(" IS NULL");
        const QString range = g.keyRange(root);
        // A range "from|to" on a string column becomes a half-open range: at least from, and below
        // the day after to. Both are written as yyyyMMdd when the column's first text has no '-',
        // and as yyyy-MM-dd otherwise.
        if (!range.isEmpty() && f.type == FieldType::String) {
            // The days covered, written as the column writes its dates.
            const PacketColumn *c = m_set->column(field);
            const bool compact =
                    c && !c->texts.isEmpty() && !c->texts.first().contains(QLatin1Char('-'));
            QStringList days = range.split(QLatin1Char('|'));
            QDate last = QDate::fromString(days.at(1), QStringLiteral("yyyy-MM-dd")).addDays(1);
            const QString format =
                    compact ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd");
            const QString from =
                    QDate::fromString(days.at(0), QStringLiteral("yyyy-MM-dd")).toString(format);
            return QStringLiteral("( %1 >= '%2' ) And ( %1 < '%3' )")
                    .arg(name, from, last.toString(format));
        }
        // Numeric keys are written bare. Other keys are quoted with single quotes doubled, so key
        // a'b gives 'a''b'.
        if (IsNumericField(f.type))
            return QStringLiteral("%1 = %2").arg(name, key);
        return QStringLiteral("%1 = '%2'")
                .arg(name, QString(key).replace(QLatin1Char('\''), QStringLiteral("''")));
    }
    return {};
}

bool TAdvCustomDBGridEh::filterToGroup(const QString &key)
{
    const QString condition = groupCondition(key);
    if (condition.isEmpty())
        return false;
    // The filter in force before the first group filter is saved once. Each later group filter
    // replaces only the group part and is combined with that saved filter, not with earlier
    // groups.
    if (!m_groupFilter.active)
        m_groupFilter = {true, m_set->filtered(), m_set->filter()};
    const QString base = m_groupFilter.filtered ? m_groupFilter.filter.trimmed() : QString();
    ApplyFilter(*m_set,
                base.isEmpty() ? condition
                               : QStringLiteral("( ") + base + QStringLiteral(" ) And ( ") +
                                         condition + QStringLiteral(" )"),
                {}, {});
    if (m_showSumCount)
        UpdateCountFooter();
    return true;
}

void TAdvCustomDBGridEh::clearGroupFilter()
{
    if (!m_groupFilter.active || !m_set)
        return;
    // Restores exactly the saved filter text and on/off state, including a filter that existed but
    // was switched off.
    const GroupFilter was = m_groupFilter;
    m_groupFilter = {};
    m_set->setFiltered(false);
    m_set->setFilter(was.filter);
    m_set->setFiltered(was.filtered);
    if (m_showSumCount)
        UpdateCountFooter();
}

// ---- layout -------------------------------------------------------------------------

namespace {
// What the groups total, kept with the grouping: a field's name, or this for lines.
const QString kGroupMeasureKey = QStringLiteral("GroupMeasure");
// Written when the groups count lines rather than total a field.
const QString kLinesMeasure = QStringLiteral("lines");
} // namespace

void TAdvCustomDBGridEh::LoadLayout(const QString &fileName, const QString &section,
                                    const QString &path)
{
    const QString folder = layoutFolder(path);
    for (int i = 0; i < columnsCount(); ++i) {
        TColumnEh c = Columns(i);
        QString value;
        // Unsaved, a column stays as designed (shown or hidden).
        ReadIniText(fileName, section, c.fieldName, value, folder,
                    c.visible ? QStringLiteral("1,0") : QStringLiteral("0,0"));
        // The value is "visible,width", so "1,120" gives a shown column 120 wide. A text without a
        // comma is read as a width only, and with no visible part the column ends up hidden.
        const int comma = int(value.indexOf(QLatin1Char(',')));
        const QString v = comma >= 0 ? value.left(comma) : QString();
        const QString w = comma >= 0 ? value.mid(comma + 1) : value;
        // Tag 1 hides a column whatever the file says.
        c.visible = c.tag != 1 && v == QLatin1String("1");
        qint64 width = 0;
        // A width below 1 would lose the column for good; such a value keeps the design.
        if (w != QLatin1String("0") && IsIntegerText(w.trimmed()) &&
            TextToInt64(w.trimmed(), width) && width > 0 && width <= 100000)
            c.width = int(width);
        setColumn(i, c);
    }
    // The grouping: "field[:day|week|month],..." and the groups' order.
    QString groups;
    ReadIniText(fileName, section, QStringLiteral("GroupBy"), groups, folder, QString());
    QList<GroupLevel> levels;
    // Example: "DATE:month,NAME" groups by DATE per month, then by NAME with the grain
    // grainFromName gives an empty text. Names take the grid's own spelling.
    for (const QString &item : groups.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        // A field this grid does not show any more is not grouped by.
        if (columnOfField(parts.first()) < 0)
            continue;
        levels.append({Columns(columnOfField(parts.first())).fieldName,
                       RecordGrouping::grainFromName(parts.value(1))});
    }
    QString order;
    ReadIniText(fileName, section, QStringLiteral("GroupOrder"), order, folder, QString());
    // Any text but "sum", an empty one included, orders the groups by key.
    setGroupOrder(order.trimmed() == QLatin1String("sum") ? GroupOrder::BySum : GroupOrder::ByKey);
    loadGroupMeasure(fileName, section, folder);
    setGroupLevels(levels);
}

void TAdvCustomDBGridEh::loadGroupMeasure(const QString &fileName, const QString &section,
                                          const QString &folder)
{
    // Unsaved, the groups total what they always did.
    QString measure;
    ReadIniText(fileName, section, kGroupMeasureKey, measure, folder, QString());
    measure = measure.trimmed();
    // "lines" means count lines. A saved field the grid no longer has, or no saved value, leaves
    // the measure as it was.
    if (measure == kLinesMeasure)
        setGroupMeasure(QString());
    else if (const int col = columnOfField(measure); !measure.isEmpty() && col >= 0)
        setGroupMeasure(Columns(col).fieldName);
}

void TAdvCustomDBGridEh::SaveLayout(const QString &fileName, const QString &section,
                                    const QString &path)
{
    const QString folder = layoutFolder(path);
    for (int i = 0; i < columnsCount(); ++i) {
        const TColumnEh &c = Columns(i);
        // Widths are saved for hidden columns too, so a column shown again gets its width back.
        WriteIniText(fileName, section, c.fieldName, folder,
                     (c.visible ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char(',') +
                             QString::number(c.width));
    }
    QStringList groups;
    for (const GroupLevel &l : groupLevels()) {
        const QString grain = RecordGrouping::grainName(l.grain);
        groups << (grain.isEmpty() ? l.field : l.field + QLatin1Char(':') + grain);
    }
    const QString order =
            groupOrder() == GroupOrder::BySum ? QStringLiteral("sum") : QStringLiteral("key");
    // A grid never grouped leaves the file as it was.
    QString kept;
    ReadIniText(fileName, section, QStringLiteral("GroupBy"), kept, folder, QString());
    if (groups.isEmpty() && kept.isEmpty())
        return;
    WriteIniText(fileName, section, QStringLiteral("GroupBy"), folder,
                 groups.join(QLatin1Char(',')));
    WriteIniText(fileName, section, QStringLiteral("GroupOrder"), folder, order);
    const QString measure = groupMeasure();
    // An empty measure is written as the lines word, which loadGroupMeasure reads back as empty.
    WriteIniText(fileName, section, kGroupMeasureKey, folder,
                 measure.isEmpty() ? kLinesMeasure : measure);
}

int TAdvCustomDBGridEh::ChooseColumns()
{
    TFrmChooseDBFields chooser(this);
    chooser.FormShow();
    return ExecModal(&chooser);
}

// ---- conditions ---------------------------------------------------------------------

QList<QueryField> TAdvCustomDBGridEh::queryFields() const
{
    QList<QueryField> out;
    if (!m_set)
        return out;
    // Offers the set's designed fields, with their labels, tags and visibility, to the condition
    // builder.
    for (const RecordField &f : m_set->designedFields())
        out.append(QueryField{f.name, f.label, f.type, f.tag, f.visible});
    return out;
}

bool TAdvCustomDBGridEh::QueryCondition(QString &condition, const QString &caption,
                                        const QString &aliases, const QString &helpText,
                                        const QString &fieldMap)
{
    // Cleared first, so a cancelled dialog leaves an empty condition along with the false result.
    condition.clear();
    std::unique_ptr<TFrmQuerySet> builder(TFrmQuerySet::CreateForQuery(
            caption, aliases, helpText, QueryConditions, fieldMap, this));
    builder->DataSet = queryFields();
    if (ExecModal(builder.get()) != ModalResult::OK)
        return false;
    // Conditions are kept only on OK, so the next dialog opens with the last accepted ones.
    QueryConditions = builder->Conditions();
    condition = builder->SqlText().trimmed();
    return true;
}

bool TAdvCustomDBGridEh::FilterData(const QString &caption, const QString &helpText,
                                    bool visibleOnly)
{
    // A failure in the dialog, a missing set, or a failing filter is shown in a box and returned
    // as false.
    try {
        std::unique_ptr<TFrmQuerySet> builder(TFrmQuerySet::CreateForFilter(
                caption, QString(), helpText, FilterConditions, visibleOnly, this));
        builder->DataSet = queryFields();
        if (ExecModal(builder.get()) != ModalResult::OK)
            return false;
        FilterConditions = builder->Conditions();
        if (!m_set)
            throw ModuleError(QStringLiteral("没有可过滤的数据"));

        // A filter chosen here replaces one to a group as well.
        m_groupFilter = {};
        ApplyFilter(*m_set, builder->SqlText(), builder->ExcludeFilter, builder->ExcludeField);
        return true;
    } catch (const std::exception &e) {
        ShowMessageBox(this, errorText(e), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
}

namespace {
// The terms " and " field "<>'" value "'" for each value not seen before; null is skipped.
class Exclusion
{
public:
    explicit Exclusion(const QString &field)
        : m_field(field)
    {
    }
    void add(const QVariant &v)
    {
        // A null never matches LIKE, so it cannot come here; skip it all the same.
        if (!v.isValid() || v.isNull())
            return;
        // The text the filter compares the record's value as, or the term would miss it.
        QString text = v.typeId() == QMetaType::QString
                               ? *static_cast<const QString *>(v.constData())
                               : FilterValueText(v);
        // Many lines share a value: each value is excluded once, so the text grows with
        // the distinct values, not with the lines.
        if (!m_seen.insert(text))
            return;
        if (!m_x.isEmpty())
            m_x += QStringLiteral(" and ");
        // Quotes are doubled only after the seen check, so the set holds the raw texts.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        m_x += m_field + QStringLiteral("<>'") + text + QLatin1Char('\'');
    }
    QString text() const
    {
        // Example for field F with values a and b: " and (F<>'a' and F<>'b')". With no values the
        // text is empty and the condition stays as it is.
        return m_x.isEmpty() ? QString() : QStringLiteral(" and (") + m_x + QLatin1Char(')');
    }

private:
    QString m_field;
    TextSet m_seen;
    QString m_x;
};

int exclusionField(const RecordSet &set, const QString &field)
{
    // Only the part after the last dot is looked up, so "T.NAME" uses field NAME. The terms keep
    // the full name as given.
    const QString bare = field.mid(field.lastIndexOf(QLatin1Char('.')) + 1);
    const int f = set.fieldIndex(bare);
    if (f < 0)
        throw ModuleError(QStringLiteral("没有字段“%1”").arg(bare));
    return f;
}
} // namespace

QString TAdvCustomDBGridEh::ExclusionText(const RecordSet &set, const QString &field)
{
    const int f = exclusionField(set, field);
    Exclusion x(field);
    // Walks every record of the set, whatever filter it has.
    for (int r = 0; r < set.recordCount(); ++r)
        x.add(set.value(r, f));
    return x.text();
}

void TAdvCustomDBGridEh::ApplyFilter(RecordSet &set, const QString &condition,
                                     const QString &excludeFilter, const QString &excludeField)
{
    // "部分不等于": one inequality for every value the LIKE form finds, in the order the
    // LIKE form would show the records.
    const QString exclude = excludeFilter.trimmed();
    if (!exclude.isEmpty()) {
        const int f = exclusionField(set, excludeField);
        Exclusion terms(excludeField);
        // setExcludingFilter may match and filter in one pass. It calls back for each match and
        // asks for the terms at the end. A false result sends the work to the two-pass path below.
        if (set.setExcludingFilter(
                    condition, exclude, f, [&](int i) { terms.add(set.recordValue(i, f)); },
                    [&] { return terms.text(); }))
            return;
        // Without the one-pass form: walk the LIKE matches, then filter with the text.
        Exclusion all(excludeField);
        set.forEachMatching(exclude, [&](int i) { all.add(set.recordValue(i, f)); });
        set.setFilter(condition.trimmed() + all.text());
        set.setFiltered(true);
        return;
    }
    // Already filtering, the new text applies at once, without showing every record first.
    set.setFilter(condition.trimmed());
    set.setFiltered(true);
}

QString TAdvCustomDBGridEh::ConditionText(const QString &rangeText) const
{
    return ConditionText(rangeText, QueryConditions, FilterConditions);
}

QString TAdvCustomDBGridEh::ConditionText(const QString &rangeText,
                                          const QList<ConditionRow> &query,
                                          const QList<ConditionRow> &filter)
{
    QString r;
    if (!query.isEmpty()) {
        // With query rows, the range text, if any, comes first and is joined to them by the "and"
        // word. Without rows, the range stands alone.
        r = QStringLiteral("查询条件:") + kCrLf;
        if (!rangeText.isEmpty())
            r += QStringLiteral("    ") + rangeText + QStringLiteral("并且") + kCrLf;
        r += rowsText(query) + kCrLf;
    } else if (!rangeText.isEmpty()) {
        r = QStringLiteral("查询条件:") + kCrLf + QStringLiteral("    ") + rangeText + kCrLf;
    }
    // The filter rows follow the query part and end without a final line break.
    if (!filter.isEmpty())
        r += QStringLiteral("过滤条件:") + kCrLf + rowsText(filter);
    return r;
}
