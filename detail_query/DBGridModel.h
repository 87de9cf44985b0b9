#pragma once
// The data grid's table model: a window onto the rows a RecordSet shows, one model column
// per grid column. Nothing is stored per cell, so a million rows cost no more than ten.

#include "ColumnEh.h"
#include "RecordGrouping.h"
#include "RowExport.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

class RecordSet;

class DBGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// Row backgrounds by the displayed record number (1-based): odd rows, even rows.
    static constexpr int kOddRowColour = 16762052;
    static constexpr int kEvenRowColour = 16768477;

    explicit DBGridModel(QObject *parent = nullptr);

    /// The records shown; nullptr shows none. The model follows its resets.
    void setRecordSet(RecordSet *set);

    void setColumns(const QList<TColumnEh> &columns);
    const QList<TColumnEh> &columns() const { return m_columns; }
    const TColumnEh &column(int i) const { return m_columns.at(i); }
    /// Changes a column; the view is told which parts changed.
    void updateColumn(int i, const TColumnEh &column);
    int columnOfField(const QString &fieldName) const; ///< ignores case; -1 when absent
    /// The total of a number column over the rows on show.
    QString sumText(int col) const;
    /// Records on show, whatever group lines the grid shows besides them.
    int recordCount() const;

    // Grouping: the rows on show under a line per group; the total is that of the first
    // column whose footer shows a total.
    void setGroupLevels(const QList<GroupLevel> &levels);
    /// Groups the rows on show again: for rows added to the record set without a reset
    /// (a result still coming in), once they are all there.
    void refreshGroups();
    const QList<GroupLevel> &groupLevels() const { return m_grouping.levels(); }
    bool grouped() const { return m_grouping.active(); }
    void setGroupOrder(GroupOrder order);
    /// What the groups total: a number field (by name), or lines when empty. Until it is
    /// set, the field of the first column whose footer shows a total.
    void setGroupMeasure(const QString &field);
    /// The field the groups total now, empty when they measure lines.
    QString groupMeasure() const;
    GroupOrder groupOrder() const { return m_grouping.order(); }
    const RecordGrouping &grouping() const { return m_grouping; }
    /// The group a grid row shows, or -1 for a record's row.
    int groupAt(int row) const;
    /// The row on show (RecordSet row) a grid row shows, or -1 for a group's row.
    int recordRow(int row) const;
    /// The grid row of a group; -1 when it is inside a folded one.
    int rowOfGroup(int group) const;
    void setGroupExpanded(int group, bool expanded);
    void setAllGroupsExpanded(bool expanded);
    /// The column a group line writes its key in: the first visible one.
    int groupLabelColumn() const;
    /// A group line's text: its key and line count (and its total while the total's column is
    /// hidden), indented by level, with a fold mark.
    QString groupLabel(int group, bool foldMark = true) const;
    /// The text a group line shows under a column (its label or its total).
    QString groupCellText(int group, int col) const;
    /// The number field the group totals add up, -1 when none (lines).
    int groupSumField() const;
    /// ", " label and total of a group whose total's column is hidden; empty otherwise.
    QString hiddenTotalText(int group) const;
    /// A group line as printed and exported: indented, the level's title, its key and count.
    QString groupTitleLabel(int group) const;
    /// The lines the grid shows, for a printed or exported copy, with the grand total.
    RowExport::GroupedLines groupedLines() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void footerChanged();
    /// The grouping's levels or order changed (not on a regroup of new rows).
    void groupingChanged();
    /// The groups were made again or reordered (new rows, filter, levels, order): what
    /// draws them reads firstLevel() again.
    void groupsChanged();

private:
    void resolveFields();
    void reset();
    void regroup();

    RecordSet *m_set = nullptr;
    QList<TColumnEh> m_columns;
    QList<int> m_fieldOf; ///< per column: the record set's field index, -1 when absent
    RecordGrouping m_grouping;
    std::optional<QString> m_measure; ///< unset: the first total's field
    bool m_groupsDirty = false;       ///< groupsChanged() is due at the end of the reset
    bool m_inserting = false;         ///< rows of a part are being added as grid lines
};
