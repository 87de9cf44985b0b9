#pragma once
// The data grid's table model: a window onto the rows a RecordSet shows, one model column
// per grid column. Nothing is stored per cell, so a million rows cost no more than ten.

#include "ColumnEh.h"

#include <QAbstractTableModel>
#include <QList>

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
    RecordSet *recordSet() const { return m_set; }

    void setColumns(const QList<TColumnEh> &columns);
    const QList<TColumnEh> &columns() const { return m_columns; }
    const TColumnEh &column(int i) const { return m_columns.at(i); }
    /// Changes a column; the view is told which parts changed.
    void updateColumn(int i, const TColumnEh &column);
    int columnOfField(const QString &fieldName) const; ///< ignores case; -1 when absent
    /// The total of a number column over the rows on show.
    QString sumText(int col) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void footerChanged();

private:
    void resolveFields();
    void reset();

    RecordSet *m_set = nullptr;
    QList<TColumnEh> m_columns;
    QList<int> m_fieldOf; ///< per column: the record set's field index, -1 when absent
};
