#pragma once
// The data grid of the detail query: a read-only table over a RecordSet with titles that
// sort when clicked (several columns with Ctrl), frozen leading columns, a yellow footer
// row with a record count, its column layout kept in the configuration file, and the
// query and filter conditions composed in the condition builder.

#include "ColumnEh.h"
#include "QueryCondition.h"
#include "RecordGrouping.h"

#include <QList>
#include <QTableView>

class QHeaderView;

class DBGridFooter;
class DBGridModel;
class QMenu;
class QMimeData;
class RecordSet;

class TAdvCustomDBGridEh : public QTableView
{
    Q_OBJECT
public:
    explicit TAdvCustomDBGridEh(QWidget *parent = nullptr);

    // Data and columns
    void setDataSet(RecordSet *set);
    RecordSet *DataSet() const;
    DBGridModel *gridModel() const { return m_model; }
    void setColumns(const QList<TColumnEh> &columns);
    int columnsCount() const;
    const TColumnEh &Columns(int i) const;
    /// Replaces column i and shows it as it now says (visibility, width, title, footer).
    void setColumn(int i, const TColumnEh &column);
    void setColumnVisible(int i, bool visible);
    int columnOfField(const QString &fieldName) const;
    /// The leading columns that stay in place when the grid scrolls sideways.
    int FrozenCols() const { return m_frozenCols; }
    void setFrozenCols(int n);
    /// Title text colour (white on the green titles; black while printing).
    void setTitleFontColour(int colour);
    DBGridFooter *footer() const { return m_footer; }
    /// The text the footer shows under column col.
    QString footerText(int col) const;

    // Conditions
    /// The query-mode expressions last confirmed in the builder.
    QList<ConditionRow> QueryConditions;
    /// The filter-mode expressions last confirmed in the builder.
    QList<ConditionRow> FilterConditions;
    /// The field list the builder offers: the dataset's fields with labels and Tags.
    QList<QueryField> queryFields() const;

    /// Lets the user compose a query condition. OK: condition := the text, trimmed, the
    /// expressions are kept, true. Cancel: false, nothing kept. Errors pass to the caller.
    bool QueryCondition(QString &condition, const QString &caption, const QString &aliases,
                        const QString &helpText, const QString &fieldMap);
    /// Lets the user compose a filter and applies it to the dataset. Cancel: false. An error
    /// is shown (caption "错误") and gives false.
    bool FilterData(const QString &caption, const QString &helpText, bool visibleOnly);
    /// The conditions in force as readable lines (CR LF), rangeText first when given.
    QString ConditionText(const QString &rangeText) const;
    /// The same text for given expression lists.
    static QString ConditionText(const QString &rangeText, const QList<ConditionRow> &query,
                                 const QList<ConditionRow> &filter);
    /// The exclusion a "部分不等于" filter adds: " and (" field "<>'" value "'" ... ")" with
    /// one term per distinct value of field among the rows set shows; empty when none.
    /// Throws ModuleError when set has no such field.
    static QString ExclusionText(const RecordSet &set, const QString &field);
    /// Filters set by condition, with the exclusion of the values excludeFilter (when not
    /// blank) finds among all its records, as the filter dialog's OK applies them.
    /// Throws ModuleError for a text that does not parse or a field set does not have.
    static void ApplyFilter(RecordSet &set, const QString &condition, const QString &excludeFilter,
                            const QString &excludeField);

    /// The column chooser, shown modally; answers its modal result.
    int ChooseColumns();
    void LoadLayout(const QString &fileName, const QString &section, const QString &path);
    /// Throws ModuleError when the configuration file cannot be written.
    void SaveLayout(const QString &fileName, const QString &section, const QString &path);

    // Sorting and the count footer
    /// Sorts the dataset by the marked titles, in marking order. Throws ModuleError when a
    /// marked column's field is not in the dataset.
    void ApplySortMarkers();
    void ClearSortMarkers();
    void UpdateCountFooter();
    /// Said after the count in the footer (a result that is not complete); empty for none.
    void setCountNote(const QString &note) { m_countNote = note; }
    /// While set, a title click says this instead of sorting (the rows are still arriving).
    void setSortRefusal(const QString &text) { m_sortRefusal = text; }
    /// Sets a title's sort marker as a click would (Ctrl: added to the marking), then
    /// reacts to the changed marking.
    void setSortMarker(int col, SortMarker marker, bool addToMarking = false);
    /// The marked columns in the order they were marked.
    QList<int> sortMarkedColumns() const { return m_markOrder; }

    // Grouping. A level names a field: a column hidden later stays grouped (the group bar
    // still lists it and takes it off).
    /// What a dragged column title carries: the column's field name.
    static QString columnMimeType() { return QStringLiteral("application/x-whthbsd-gridcolumn"); }
    QMimeData *columnMimeData(int col) const;
    QList<GroupLevel> groupLevels() const;
    void setGroupLevels(const QList<GroupLevel> &levels);
    /// Groups by field too (after the levels there are), or changes its date grain.
    void addGroupLevel(const QString &field, DateGrain grain = DateGrain::None);
    void removeGroupLevel(const QString &field);
    GroupOrder groupOrder() const;
    void setGroupOrder(GroupOrder order);
    /// What the groups total: a number field, or lines when empty (DBGridModel).
    void setGroupMeasure(const QString &field);
    QString groupMeasure() const;
    void expandAllGroups();
    void collapseAllGroups();
    /// Folds or unfolds the group shown on a row; false when the row shows a record.
    bool setRowExpanded(int row, bool expanded);
    /// True when the field's values are dates ("yyyy-MM-dd" or "yyyyMMdd" texts, or dates).
    bool isDateField(const QString &field) const;
    /// The menu of a column title: group by it (by day, week or month for dates), ungroup,
    /// fold and order the groups. The caller owns it.
    QMenu *titleMenu(int col, QWidget *parent);
    /// The first level's groups as a chart draws them, in their order.
    QList<GroupSummary> firstLevelGroups() const;
    /// Filters the rows to the first-level group of that key, on top of the filter the
    /// rows had; false when no such group is shown. clearGroupFilter() takes it off again.
    bool filterToGroup(const QString &key);
    void clearGroupFilter();
    /// The filter condition that keeps the first-level group of that key; empty when none.
    QString groupCondition(const QString &key) const;
    /// Where a group line's label is drawn in view (the grid or its frozen columns): its
    /// cell and the empty cells to its right. Empty for a record's row.
    QRect groupLabelRect(const QTableView *view, int row) const;

Q_SIGNALS:
    /// The grouping's levels or order changed.
    void groupingChanged();
    /// The groups were made again or reordered: firstLevelGroups() has news.
    void groupsChanged();
    /// The sort marking changed and the grid does not sort by itself.
    void OnSortMarkingChanged();

protected:
    /// The dataset opened or closed: markers go, the count is renewed.
    virtual void LinkActive(bool active);
    virtual void SortMarkingChanged();

    bool m_autoSorted = false;
    bool m_showSumCount = false;

    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildFrozenView();
    void loadGroupMeasure(const QString &fileName, const QString &section, const QString &folder);
    /// Group labels longer than their cell, run on over the empty cells beside them.
    void paintGroupLabels(QTableView *view, const QRect &dirty);
    void wireSignals();
    /// The user dragged a title's edge: the column keeps its new width.
    void columnResized(int col, int size);
    void titleClick(int col);
    void applyColumn(int i);
    void placeFooter();
    void updateFrozenView();
    void applyTitleStyle();

    // The base class lays out while it is constructed, before these exist.
    DBGridModel *m_model = nullptr;
    DBGridFooter *m_footer = nullptr;
    QTableView *m_frozenView = nullptr;
    RecordSet *m_set = nullptr;
    int m_frozenCols = 0;
    int m_titleColour;
    QList<int> m_markOrder;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_syncingWidth = false;
    // A title pressed, which a move past the drag distance drags to the group bar.
    int m_dragCol = -1;
    QPoint m_dragStart;
    struct GroupFilter
    {
        bool active = false;
        bool filtered = false;
        QString filter;
    } m_groupFilter;
    void titleMenuRequested(QHeaderView *header, const QPoint &pos);
    void rowClicked(const QModelIndex &index);
    QString m_countNote;
    QString m_sortRefusal;
};
