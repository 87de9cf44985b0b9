/*
 * Presents a RecordSet as a read-only flat table, optionally split into collapsible groups. Each
 * column is mapped to a field index in m_fieldOf, a list kept parallel to m_columns. When grouping
 * is active, the view's rows are m_grouping.lines(): a non-negative entry is a record row, and a
 * negative entry is the bitwise complement of a group node index. Anything that changes groups
 * does so between beginResetModel and endResetModel and marks m_groupsDirty. The modelReset
 * handler then emits groupsChanged once the view already has the new rows.
 */
#include "DBGridModel.h"

#include "ColorRef.h"
#include "RecordSet.h"

#include <QColor>
#include <QFont>

#include <algorithm>

DBGridModel::DBGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // Told once the grid has its new rows, so that a reader may look at them too.
    connect(this, &QAbstractItemModel::modelReset, this, [this] {
        // A reset that left the groups untouched, such as appended rows being re-shown, stays
        // silent here.
        if (!m_groupsDirty)
            return;
        m_groupsDirty = false;
        Q_EMIT groupsChanged();
    });
}

void DBGridModel::setRecordSet(RecordSet *set)
{
    if (m_set == set)
        return;
    beginResetModel();
    // Cuts every connection from the old set so that its later signals cannot reset or insert into
    // this model.
    if (m_set)
        disconnect(m_set, nullptr, this, nullptr);
    m_set = set;
    if (m_set) {
        connect(m_set, &RecordSet::rowsReset, this, &DBGridModel::reset);
        // Rows of a result arriving in parts are added where they are, not shown anew.
        // A grouped grid's lines are not the records: its groups are made again once the
        // result is whole (refreshGroups()), not part by part.
        connect(m_set, &RecordSet::rowsAboutToBeAppended, this, [this](int first, int last) {
            // When grouped, appended records are not inserted and the view's line count stays put
            // until refreshGroups(). The flag tells rowsAppended whether a beginInsertRows is open
            // to be closed.
            m_inserting = !m_grouping.active();
            if (m_inserting)
                beginInsertRows(QModelIndex(), first, last);
        });
        connect(m_set, &RecordSet::rowsAppended, this, [this] {
            if (m_inserting)
                endInsertRows();
            m_inserting = false;
            // Counts and totals in the footer change with every part that arrives, grouped or not.
            Q_EMIT footerChanged();
        });
    }
    // Field indices depend on the new set, so they are resolved again inside the same reset.
    resolveFields();
    endResetModel();
}

void DBGridModel::reset()
{
    beginResetModel();
    // Fields are resolved before regrouping because groupSumField() reads m_fieldOf.
    resolveFields();
    regroup();
    endResetModel();
}

void DBGridModel::regroup()
{
    // Clearing groups that existed still counts as a change, so groupsChanged will fire after the
    // reset.
    const bool had = !m_grouping.nodes().empty();
    if (!m_grouping.active() || !m_set || !m_set->active()) {
        m_grouping.clear();
        m_groupsDirty = m_groupsDirty || had;
        return;
    }
    // The sum field is set before build() so the node sums are made from it.
    m_grouping.setSumField(groupSumField());
    m_grouping.build(*m_set);
    m_groupsDirty = true;
}

void DBGridModel::refreshGroups()
{
    if (!m_grouping.active())
        return;
    beginResetModel();
    regroup();
    endResetModel();
}

int DBGridModel::groupSumField() const
{
    // An explicit measure wins. An empty one means no sum (-1) and does not fall back to the first
    // resolvable Sum column.
    if (m_measure)
        return m_measure->isEmpty() || !m_set ? -1 : m_set->fieldIndex(*m_measure);
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).footerKind == FooterValueType::Sum && m_fieldOf.value(i, -1) >= 0)
            return m_fieldOf.at(i);
    return -1;
}

void DBGridModel::setGroupLevels(const QList<GroupLevel> &levels)
{
    // Equal levels cause no reset and no groupingChanged.
    if (levels == m_grouping.levels())
        return;
    beginResetModel();
    m_grouping.setLevels(levels);
    regroup();
    endResetModel();
    Q_EMIT groupingChanged();
}

void DBGridModel::setGroupOrder(GroupOrder order)
{
    if (order == m_grouping.order())
        return;
    beginResetModel();
    m_grouping.setOrder(order);
    // An order change only re-sorts the existing nodes rather than rebuilding from the records,
    // but the lines still change, so the groups are marked dirty.
    m_grouping.sort();
    m_groupsDirty = true;
    endResetModel();
    Q_EMIT groupingChanged();
}

void DBGridModel::setGroupMeasure(const QString &field)
{
    // The comparison is case-insensitive, like columnOfField(). An unset measure differs from an
    // empty one, so the first call with "" still goes through.
    if (m_measure && m_measure->compare(field, Qt::CaseInsensitive) == 0)
        return;
    beginResetModel();
    m_measure = field;
    regroup();
    endResetModel();
    Q_EMIT groupingChanged();
}

QString DBGridModel::groupMeasure() const
{
    if (m_measure)
        return *m_measure;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).footerKind == FooterValueType::Sum && m_fieldOf.value(i, -1) >= 0)
            return m_columns.at(i).fieldName;
    return {};
}

int DBGridModel::recordCount() const
{
    // With no set, or an inactive one, the count is 0.
    return m_set && m_set->active() ? m_set->recordCount() : 0;
}

int DBGridModel::groupAt(int row) const
{
    if (!m_grouping.active() || row < 0 || row >= m_grouping.lines().size())
        return -1;
    const int line = m_grouping.lines().at(row);
    return line < 0 ? ~line : -1;
}

int DBGridModel::recordRow(int row) const
{
    // Ungrouped, the view row and the record row are the same.
    if (!m_grouping.active())
        return row;
    if (row < 0 || row >= m_grouping.lines().size())
        return -1;
    const int line = m_grouping.lines().at(row);
    return line >= 0 ? line : -1;
}

int DBGridModel::rowOfGroup(int group) const
{
    const QVector<int> &lines = m_grouping.lines();
    // A linear search for the complement. The result is -1 when no current line shows that group.
    const auto it = std::find(lines.cbegin(), lines.cend(), ~group);
    return it == lines.cend() ? -1 : int(it - lines.cbegin());
}

void DBGridModel::setGroupExpanded(int group, bool expanded)
{
    // An index out of range, or a state that would not change, costs no reset.
    if (group < 0 || group >= int(m_grouping.nodes().size()) ||
        m_grouping.nodes()[size_t(group)].expanded == expanded)
        return;
    beginResetModel();
    m_grouping.setExpanded(group, expanded);
    endResetModel();
}

void DBGridModel::setAllGroupsExpanded(bool expanded)
{
    beginResetModel();
    m_grouping.setAllExpanded(expanded);
    endResetModel();
}

int DBGridModel::groupLabelColumn() const
{
    // The label goes in the first column that is visible and has width, or in column 0 if none is.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).visible && m_columns.at(i).width > 0)
            return i;
    return 0;
}

QString DBGridModel::groupLabel(int group, bool foldMark) const
{
    const RecordGrouping::Node &g = m_grouping.nodes()[size_t(group)];
    // Ideographic spaces: the grid's cells keep them where they draw plain ones narrow.
    QString text(g.level, QChar(0x3000));
    if (foldMark)
        text += g.expanded ? QStringLiteral("▼ ") : QStringLiteral("▶ ");
    return text + m_grouping.keyText(group) + QStringLiteral(" (") + QString::number(g.count) +
           QStringLiteral("条") + hiddenTotalText(group) + QStringLiteral(")");
}

QString DBGridModel::hiddenTotalText(int group) const
{
    // A total has no column to stand under while its column is hidden: the label says it.
    const int field = m_grouping.sumField();
    if (field < 0 || !m_set)
        return {};
    // If any visible column with width shows the sum field, the total stands under it and the
    // label adds nothing.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_fieldOf.at(i) == field && m_columns.at(i).visible && m_columns.at(i).width > 0)
            return {};
    return QStringLiteral(", ") + m_set->fields().at(field).label + u' ' +
           m_set->numberText(field, m_grouping.nodes()[size_t(group)].sum);
}

QString DBGridModel::groupTitleLabel(int group) const
{
    const RecordGrouping::Node &g = m_grouping.nodes()[size_t(group)];
    // The level's grouping field is titled after the grid column showing it if there is one,
    // otherwise after the field's label. Bars become spaces because this text is a single line.
    const int field = m_grouping.builtField(g.level);
    const int col = columnOfField(m_set->fields().at(field).name);
    QString title = col >= 0 ? m_columns.at(col).title : m_set->fields().at(field).label;
    title.replace(QLatin1Char('|'), QLatin1Char(' '));
    // Export indents two plain spaces per level instead of the grid's ideographic spaces.
    return QString(g.level * 2, QLatin1Char(' ')) + title + QStringLiteral(": ") +
           m_grouping.keyText(group) + QStringLiteral(" (") + QString::number(g.count) +
           QStringLiteral("条") + hiddenTotalText(group) + QStringLiteral(")");
}

RowExport::GroupedLines DBGridModel::groupedLines() const
{
    RowExport::GroupedLines out;
    if (!m_grouping.active() || !m_set)
        return out;
    out.sumField = m_grouping.sumField();
    const QVector<int> &lines = m_grouping.lines();
    out.lines.reserve(lines.size());
    for (const int line : lines) {
        if (line >= 0) {
            out.lines.append(line);
            continue;
        }
        // Exported group lines point into out.groups, not into the node list. The first group met
        // becomes ~0 = -1, the next ~1 = -2, so the groups follow line order.
        out.groups.append({groupTitleLabel(~line), m_grouping.nodes()[size_t(~line)].sum});
        out.lines.append(~int(out.groups.size() - 1));
    }
    double total = 0;
    // Only top-level nodes are added up for the grand total.
    for (const int root : m_grouping.roots())
        total += m_grouping.nodes()[size_t(root)].sum;
    out.total = {QStringLiteral("总计 (") + QString::number(recordCount()) + QStringLiteral("条)"),
                 total};
    return out;
}

QString DBGridModel::groupCellText(int group, int col) const
{
    // The label column shows the label and the sum field's column shows the node's total. Every
    // other cell of a group row stays blank.
    if (col == groupLabelColumn())
        return groupLabel(group);
    if (col >= 0 && col < m_columns.size() && m_fieldOf.at(col) == m_grouping.sumField() &&
        m_grouping.sumField() >= 0)
        return m_set->numberText(m_grouping.sumField(), m_grouping.nodes()[size_t(group)].sum);
    return {};
}

void DBGridModel::setColumns(const QList<TColumnEh> &columns)
{
    beginResetModel();
    m_columns = columns;
    // Columns may point at other fields now, so the fields, and then the groups that depend on
    // them, are made again.
    resolveFields();
    regroup();
    endResetModel();
    Q_EMIT footerChanged();
}

void DBGridModel::updateColumn(int i, const TColumnEh &column)
{
    if (i < 0 || i >= m_columns.size())
        return;
    const TColumnEh old = m_columns.at(i);
    m_columns[i] = column;
    // A new field changes only this column's cells, so a dataChanged on the column suffices and no
    // reset is needed.
    if (old.fieldName.compare(column.fieldName, Qt::CaseInsensitive) != 0) {
        resolveFields();
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, i), index(rowCount() - 1, i), {Qt::DisplayRole});
    }
    // The header repaints only when what headerData() draws has changed.
    if (old.title != column.title || old.sortMarker != column.sortMarker ||
        old.alignment != column.alignment)
        Q_EMIT headerDataChanged(Qt::Horizontal, i, i);
    if (old.footerText != column.footerText || old.footerKind != column.footerKind)
        Q_EMIT footerChanged();
}

int DBGridModel::columnOfField(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString DBGridModel::sumText(int col) const
{
    if (!m_set || col < 0 || col >= m_fieldOf.size())
        return {};
    return m_set->sumText(m_fieldOf.at(col));
}

void DBGridModel::resolveFields()
{
    m_fieldOf.clear();
    // m_fieldOf always has one entry per column, and without a set every entry is -1.
    for (const TColumnEh &c : m_columns)
        m_fieldOf.append(m_set ? m_set->fieldIndex(c.fieldName) : -1);
}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children, and nothing shows until the set is active.
    if (parent.isValid() || !m_set || !m_set->active())
        return 0;
    if (m_grouping.active())
        return int(m_grouping.lines().size());
    return m_set->recordCount();
}

int DBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_set || index.row() >= rowCount() ||
        index.column() >= m_columns.size())
        return {};
    // Group rows are drawn shaded and bold. Their tooltip is the label without indentation.
    if (const int group = groupAt(index.row()); group >= 0) {
        switch (role) {
        case Qt::DisplayRole:
            return groupCellText(group, index.column());
        case Qt::BackgroundRole:
            return QColor(0xE8, 0xE8, 0xE0);
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case Qt::ToolTipRole:
            return groupLabel(group, false).trimmed();
        case Qt::TextAlignmentRole:
            // The label column stays left-aligned even when its own column aligns right.
            return int((index.column() == groupLabelColumn()
                                ? Qt::AlignLeft
                                : m_columns.at(index.column()).alignment) |
                       Qt::AlignVCenter);
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        // recordRow() turns the view row into the set's row, which is the same when ungrouped.
        return m_set->displayText(recordRow(index.row()), m_fieldOf.at(index.column()));
    case Qt::BackgroundRole:
        // Rows are counted from 1 here: view row 0 gives 1, so it takes kOddRowColour.
        return ColorRef::toQColor((index.row() + 1) % 2 == 1 ? kOddRowColour : kEvenRowColour);
    case Qt::TextAlignmentRole:
        return int(m_columns.at(index.column()).alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {}; // the row indicator column carries no numbers
    if (section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TColumnEh &c = m_columns.at(section);
    if (role == Qt::DisplayRole) {
        QString title = c.title;
        // A bar in the title starts a new line of a multi-line header.
        title.replace(QLatin1Char('|'), QLatin1Char('\n'));
        switch (c.sortMarker) {
        case SortMarker::smUpEh:
            return title + QStringLiteral(" ▲");
        case SortMarker::smDownEh:
            return title + QStringLiteral(" ▼");
        case SortMarker::smNoneEh:
            break;
        }
        return title;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // read-only grid
}
