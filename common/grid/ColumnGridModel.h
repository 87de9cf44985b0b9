#pragma once
// The data behind a TAdvColumnGrid: columns, the text of every line row, row colours, the
// extra fixed rows under the header and the footer sums. No widget is needed to use it.

#include "ColumnGridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

/// Table model of the column grid. The model's rows are the grid's line rows only: grid row
/// r (fixedRows() <= r < footerRow()) is model row r - fixedRows(). Grid row 0 is the
/// header (the horizontal header data), grid rows 1 .. fixedRows()-1 are further fixed rows
/// shown under it, and the last grid row is the footer. Methods named with "grid" or taking
/// a gridRow speak in grid rows; the QAbstractItemModel interface speaks in model rows.
class ColumnGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ColumnGridModel(QObject *parent = nullptr);
    ~ColumnGridModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Columns.
    void setGridColumnCount(int n);
    TGridColumn &column(int i) { return *m_columns.at(std::size_t(i)); }
    const TGridColumn &column(int i) const { return *m_columns.at(std::size_t(i)); }

    // Rows, in grid terms.
    int fixedRows() const { return m_fixedRows; }
    /// At least 1 (the header). Extra fixed rows are cut from the top line rows.
    void setFixedRows(int n);
    int gridRowCount() const { return m_fixedRows + int(m_rows.size()) + 1; }
    /// Header, footer and line rows; never fewer than the fixed rows plus the footer.
    void setGridRowCount(int n);
    int footerRow() const { return gridRowCount() - 1; }
    bool isLineRow(int gridRow) const { return gridRow >= m_fixedRows && gridRow < footerRow(); }
    QModelIndex cellIndex(int col, int gridRow) const;
    int gridRowOf(const QModelIndex &index) const { return index.row() + m_fixedRows; }

    /// The text of any cell, fixed rows and footer included (the footer shows its sums).
    QString cell(int col, int gridRow) const;
    /// Sets a line-row or fixed-row cell; the footer takes texts only in columns without a
    /// sum. Answers whether the text changed.
    bool setCell(int col, int gridRow, const QString &text);
    /// The texts of columns 0 .. texts.size()-1 of a line row at once, as setCell() would
    /// leave them, with one change signal for the row. Answers whether any text changed.
    bool setLineCells(int gridRow, const QStringList &texts);
    /// Inserts an empty line row at gridRow (footerRow() appends one above the footer).
    void insertGridRow(int gridRow);
    void removeGridRow(int gridRow);

    /// Background of every cell of a line row (ColorRef); TGridColumn::kNoColour clears it.
    void colourRow(int gridRow, int colour);
    int rowColour(int gridRow) const;
    /// The background a line cell is drawn with: row colour, else column colour, else the
    /// grid's colour; fixed columns use the fixed colour.
    int cellColour(int col, int gridRow) const;

    // Footer.
    void setSumColumns(const QList<int> &columns);
    QList<int> sumColumns() const { return m_sumColumns; }
    /// Adds up the sum columns again from every line row.
    void recalcSums();
    double sum(int col) const;
    /// What the footer shows in a column: its sum in the real-number format, or its text.
    QString footerText(int col) const;
    /// A printf-style real format of the form "%.Nf" (default "%.2f"); others are refused.
    bool setFloatFormat(const QString &format);
    QString floatFormat() const { return m_floatFormat; }
    QString formatFloat(double v) const;
    /// A cell's text as a number for the sums: blank or not a number counts 0.
    static double cellNumber(const QString &text);

    // Colours (ColorRef values).
    int colour() const { return m_colour; }
    void setColour(int c);
    int fixedColour() const { return m_fixedColour; }
    void setFixedColour(int c);
    int fixedFontColour() const { return m_fixedFontColour; }
    void setFixedFontColour(int c);

Q_SIGNALS:
    /// Width, visibility, read-only or fixed setting of a column changed.
    void columnChanged(int column);
    /// A footer sum or text may show differently.
    void footerChanged();

private:
    friend class TGridColumn;
    void columnSettingsChanged(int column);
    void headerChanged(int column);
    void cellLookChanged(int column);
    bool isSumColumn(int col) const { return m_sumColumns.contains(col); }
    void addToSums(const QStringList &cells, double sign);

    struct Row
    {
        QStringList cells; ///< empty until a cell is set; shorter lists mean blank cells
        int colour = TGridColumn::kNoColour;
    };

    std::vector<std::unique_ptr<TGridColumn>> m_columns;
    QVector<Row> m_rows;
    int m_fixedRows = 1;
    QVector<QStringList> m_fixedTexts; ///< grid rows 1 .. fixedRows-1
    QStringList m_footerTexts;
    QList<int> m_sumColumns;
    QVector<double> m_sums;
    QString m_floatFormat = QStringLiteral("%.2f");
    int m_floatDecimals = 2;
    int m_colour;
    int m_fixedColour;
    int m_fixedFontColour;
};
