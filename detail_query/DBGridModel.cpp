#include "DBGridModel.h"

#include "ColorRef.h"
#include "RecordSet.h"

DBGridModel::DBGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DBGridModel::setRecordSet(RecordSet *set)
{
    if (m_set == set)
        return;
    beginResetModel();
    if (m_set)
        disconnect(m_set, nullptr, this, nullptr);
    m_set = set;
    if (m_set) {
        connect(m_set, &RecordSet::rowsReset, this, &DBGridModel::reset);
        // Rows of a result arriving in parts are added where they are, not shown anew.
        connect(m_set, &RecordSet::rowsAboutToBeAppended, this,
                [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
        connect(m_set, &RecordSet::rowsAppended, this, [this] {
            endInsertRows();
            Q_EMIT footerChanged();
        });
    }
    resolveFields();
    endResetModel();
}

void DBGridModel::reset()
{
    beginResetModel();
    resolveFields();
    endResetModel();
}

void DBGridModel::setColumns(const QList<TColumnEh> &columns)
{
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
    Q_EMIT footerChanged();
}

void DBGridModel::updateColumn(int i, const TColumnEh &column)
{
    if (i < 0 || i >= m_columns.size())
        return;
    const TColumnEh old = m_columns.at(i);
    m_columns[i] = column;
    if (old.fieldName.compare(column.fieldName, Qt::CaseInsensitive) != 0) {
        resolveFields();
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, i), index(rowCount() - 1, i), {Qt::DisplayRole});
    }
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
    for (const TColumnEh &c : m_columns)
        m_fieldOf.append(m_set ? m_set->fieldIndex(c.fieldName) : -1);
}

int DBGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_set || !m_set->active())
        return 0;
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
    switch (role) {
    case Qt::DisplayRole:
        return m_set->displayText(index.row(), m_fieldOf.at(index.column()));
    case Qt::BackgroundRole:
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
