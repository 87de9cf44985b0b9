/*
 * Keeps a column grid's contents in a table model whose rows are only the line rows. The header,
 * the extra fixed rows and the footer are held beside them in m_columns, m_fixedTexts and
 * m_footerTexts, and cell() and setCell() route a grid row to whichever store holds it. Running
 * totals in m_sums are kept for the sum columns by adding each changed cell's difference, and
 * recalcSums() rebuilds them from every line row. Line-cell changes are reported as dataChanged,
 * fixed-row changes as headerDataChanged, and anything the footer shows as footerChanged.
 */
#include "ColumnGridModel.h"

#include "ColorRef.h"
#include "GridRoutines.h"

#include <QBrush>
#include <QRegularExpression>

#include <cmath>

ColumnGridModel::ColumnGridModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_colour(ColorRef::White)
    , m_fixedColour(ColorRef::BtnFace)
    , m_fixedFontColour(ColorRef::Black)
{
}

ColumnGridModel::~ColumnGridModel() = default;

int ColumnGridModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows, so any valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ColumnGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ColumnGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int col = index.column();
    // With fixedRows() 2, model row 0 is grid row 2.
    const int gridRow = gridRowOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(col, gridRow);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column(col).alignment() | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return QBrush(ColorRef::toQColor(cellColour(col, gridRow)));
    case Qt::ForegroundRole:
        // Only fixed columns get a text colour; other columns return nothing, so the view keeps
        // its default foreground.
        if (column(col).fixed())
            return QBrush(ColorRef::toQColor(m_fixedFontColour));
        return {};
    default:
        return {};
    }
}

bool ColumnGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Writes go through setCell, so sums and signals follow the same path as direct grid edits;
    // true is returned even when the text was already the same.
    if (role != Qt::EditRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setCell(index.column(), gridRowOf(index), value.toString());
    return true;
}

QVariant ColumnGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: {
        // The header shows the grid's fixed rows one under the other.
        QStringList lines{StripHeaderMarkup(column(section).header())};
        // With fixedRows 3, a section shows three lines: the stripped header, then grid rows 1 and
        // 2 of that column.
        for (int r = 1; r < m_fixedRows; ++r)
            lines << cell(section, r);
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

Qt::ItemFlags ColumnGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable a view opens no editor, but setData still works when called directly.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ColumnGridModel::setGridColumnCount(int n)
{
    n = qMax(0, n);
    const int old = columnCount();
    if (n > old) {
        beginInsertColumns({}, old, n - 1);
        for (int i = old; i < n; ++i)
            m_columns.push_back(std::unique_ptr<TGridColumn>(new TGridColumn(this, i)));
        // m_sums keeps one entry per column, so m_sums[c] in addToSums and setCell stays in range.
        m_sums.resize(n);
        endInsertColumns();
    } else if (n < old) {
        beginRemoveColumns({}, n, old - 1);
        m_columns.resize(std::size_t(n));
        // Longer line rows are cut; shorter lists are left alone, since missing entries read as
        // blank.
        for (Row &row : m_rows) {
            if (row.cells.size() > n)
                row.cells.resize(n);
        }
        m_sums.resize(n);
        // Sum columns that no longer exist are dropped; the totals of the remaining columns are
        // unaffected.
        m_sumColumns.removeIf([n](int c) { return c >= n; });
        endRemoveColumns();
        Q_EMIT footerChanged();
    }
}

void ColumnGridModel::setFixedRows(int n)
{
    // Clamped to 1 because grid row 0 is always the header.
    n = qMax(1, n);
    if (n == m_fixedRows)
        return;
    // The rows that become fixed (or stop being fixed) are the top line rows, as when a
    // string grid changes its fixed-row count; their texts move with them.
    while (m_fixedRows < n) {
        QStringList texts;
        if (!m_rows.isEmpty()) {
            beginRemoveRows({}, 0, 0);
            addToSums(m_rows.front().cells, -1.0);
            texts = m_rows.front().cells;
            m_rows.removeFirst();
            ++m_fixedRows;
            endRemoveRows();
        } else {
            ++m_fixedRows;
        }
        m_fixedTexts.append(texts);
    }
    while (m_fixedRows > n) {
        // Shrinking turns the last fixed row back into the first line row, uncoloured, and its
        // numbers rejoin the sums.
        const QStringList texts = m_fixedTexts.takeLast();
        beginInsertRows({}, 0, 0);
        --m_fixedRows;
        m_rows.prepend(Row{texts, TGridColumn::kNoColour});
        addToSums(texts, 1.0);
        endInsertRows();
    }
    // Header lines are built from the fixed rows, so every section's header data may have changed.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
    Q_EMIT footerChanged();
}

void ColumnGridModel::setGridRowCount(int n)
{
    // n counts the header, the fixed rows and the footer: n 10 with fixedRows 2 leaves 7 line
    // rows, and too small an n leaves 0.
    const int lines = qMax(0, n - m_fixedRows - 1);
    const int old = int(m_rows.size());
    if (lines > old) {
        beginInsertRows({}, old, lines - 1);
        // New rows are empty and add nothing, so the sums and footer need no update.
        m_rows.resize(lines);
        endInsertRows();
    } else if (lines < old) {
        beginRemoveRows({}, lines, old - 1);
        // Clearing a long bill leaves few rows: summing those is cheaper than taking every
        // removed row out, and leaves no rounding behind.
        const bool fewerLeft = lines < old - lines;
        if (!fewerLeft) {
            for (int r = lines; r < old; ++r)
                addToSums(m_rows.at(r).cells, -1.0);
        }
        m_rows.resize(lines);
        endRemoveRows();
        // recalcSums emits footerChanged itself.
        if (fewerLeft)
            recalcSums();
        else
            Q_EMIT footerChanged();
    }
}

QModelIndex ColumnGridModel::cellIndex(int col, int gridRow) const
{
    // Only line rows have model indexes; the header, fixed rows and footer give an invalid index.
    if (!isLineRow(gridRow) || col < 0 || col >= columnCount())
        return {};
    return index(gridRow - m_fixedRows, col);
}

QString ColumnGridModel::cell(int col, int gridRow) const
{
    if (col < 0 || col >= columnCount() || gridRow < 0 || gridRow >= gridRowCount())
        return {};
    // Grid row 0 is the header, rows 1 to fixedRows-1 come from m_fixedTexts, the last row is the
    // footer and the rest are line rows. value(col) gives an empty text for lists that are too
    // short.
    if (gridRow == 0)
        return column(col).header();
    if (gridRow < m_fixedRows)
        return m_fixedTexts.at(gridRow - 1).value(col);
    if (gridRow == footerRow())
        return footerText(col);
    return m_rows.at(gridRow - m_fixedRows).cells.value(col);
}

bool ColumnGridModel::setCell(int col, int gridRow, const QString &text)
{
    if (col < 0 || col >= columnCount() || gridRow < 0 || gridRow >= gridRowCount())
        return false;
    // The answer says whether the header differed; setHeader is called either way.
    if (gridRow == 0) {
        const bool differs = column(col).header() != text;
        column(col).setHeader(text);
        return differs;
    }
    QStringList *cells = nullptr;
    if (gridRow < m_fixedRows) {
        cells = &m_fixedTexts[gridRow - 1];
    } else if (gridRow == footerRow()) {
        // A sum column's footer shows its total and takes no text.
        if (isSumColumn(col))
            return false;
        cells = &m_footerTexts;
    } else {
        cells = &m_rows[gridRow - m_fixedRows].cells;
    }
    // Comparing through value() makes an empty text on a short list count as unchanged, so nothing
    // is padded or signalled.
    if (cells->value(col) == text)
        return false;
    if (cells->size() <= col)
        cells->resize(col + 1);
    const QString old = (*cells)[col];
    (*cells)[col] = text;

    if (gridRow < m_fixedRows) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    } else if (gridRow == footerRow()) {
        Q_EMIT footerChanged();
    } else {
        const QModelIndex i = index(gridRow - m_fixedRows, col);
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        if (isSumColumn(col)) {
            // Only the difference is applied: changing "2.5" to "4" adds 1.5 to the column's
            // total.
            m_sums[col] += cellNumber(text) - cellNumber(old);
            Q_EMIT footerChanged();
        }
    }
    return true;
}

bool ColumnGridModel::setLineCells(int gridRow, const QStringList &texts)
{
    if (!isLineRow(gridRow))
        return false;
    // Texts beyond the last column are ignored; columns past texts.size() keep their cells.
    const int n = qMin(int(texts.size()), columnCount());
    QStringList &cells = m_rows[gridRow - m_fixedRows].cells;
    int first = -1;
    int last = -1;
    bool sums = false;
    for (int col = 0; col < n; ++col) {
        const QString &text = texts.at(col);
        if (cells.value(col) == text)
            continue;
        if (cells.size() <= col)
            cells.resize(col + 1);
        if (isSumColumn(col)) {
            // The difference is read from the cell before it is overwritten on the following line.
            m_sums[col] += cellNumber(text) - cellNumber(cells.at(col));
            sums = true;
        }
        cells[col] = text;
        if (first < 0)
            first = col;
        last = col;
    }
    if (first < 0)
        return false;
    const int r = gridRow - m_fixedRows;
    // One signal spans the first to last changed column, including any unchanged columns between
    // them.
    Q_EMIT dataChanged(index(r, first), index(r, last), {Qt::DisplayRole, Qt::EditRole});
    if (sums)
        Q_EMIT footerChanged();
    return true;
}

void ColumnGridModel::insertGridRow(int gridRow)
{
    // A gridRow at or above the fixed rows inserts at model row 0; footerRow() or beyond appends.
    // An empty row changes no sum.
    const int at = qBound(0, gridRow - m_fixedRows, int(m_rows.size()));
    beginInsertRows({}, at, at);
    m_rows.insert(at, Row{});
    endInsertRows();
}

void ColumnGridModel::removeGridRow(int gridRow)
{
    if (!isLineRow(gridRow))
        return;
    const int at = gridRow - m_fixedRows;
    beginRemoveRows({}, at, at);
    // Subtracted before removeAt, while the cells can still be read.
    addToSums(m_rows.at(at).cells, -1.0);
    m_rows.removeAt(at);
    endRemoveRows();
    Q_EMIT footerChanged();
}

void ColumnGridModel::colourRow(int gridRow, int colour)
{
    if (!isLineRow(gridRow))
        return;
    Row &row = m_rows[gridRow - m_fixedRows];
    if (row.colour == colour)
        return;
    row.colour = colour;
    if (columnCount() > 0) {
        const int r = gridRow - m_fixedRows;
        Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1), {Qt::BackgroundRole});
    }
}

int ColumnGridModel::rowColour(int gridRow) const
{
    if (!isLineRow(gridRow))
        return TGridColumn::kNoColour;
    return m_rows.at(gridRow - m_fixedRows).colour;
}

int ColumnGridModel::cellColour(int col, int gridRow) const
{
    // Order of precedence: a fixed column's colour, then the row colour, then the column colour,
    // then the grid colour. A coloured row still shows the fixed colour in fixed columns.
    if (col >= 0 && col < columnCount() && column(col).fixed())
        return m_fixedColour;
    const int own = rowColour(gridRow);
    if (own != TGridColumn::kNoColour)
        return own;
    if (col >= 0 && col < columnCount() && column(col).colour() != TGridColumn::kNoColour)
        return column(col).colour();
    return m_colour;
}

void ColumnGridModel::setSumColumns(const QList<int> &columns)
{
    // Out-of-range and repeated column numbers are dropped, and the given order is kept.
    m_sumColumns.clear();
    for (int c : columns) {
        if (c >= 0 && c < columnCount() && !m_sumColumns.contains(c))
            m_sumColumns.append(c);
    }
    recalcSums();
}

void ColumnGridModel::recalcSums()
{
    // fill() resizes to columnCount and zeroes every entry; non-sum entries stay 0.
    m_sums.fill(0.0, columnCount());
    for (const Row &row : std::as_const(m_rows))
        addToSums(row.cells, 1.0);
    Q_EMIT footerChanged();
}

void ColumnGridModel::addToSums(const QStringList &cells, double sign)
{
    for (int c : std::as_const(m_sumColumns))
        m_sums[c] += sign * cellNumber(cells.value(c));
}

double ColumnGridModel::sum(int col) const
{
    // Non-sum columns answer 0 whatever m_sums holds.
    if (!isSumColumn(col))
        return 0.0;
    return m_sums.value(col);
}

QString ColumnGridModel::footerText(int col) const
{
    if (isSumColumn(col))
        return formatFloat(m_sums.value(col));
    return m_footerTexts.value(col);
}

bool ColumnGridModel::setFloatFormat(const QString &format)
{
    // Accepts "%f" (6 decimals) or "%.Nf" with one or two digits, so "%.3f" gives 3. "%.f" and
    // "%5.2f" are refused. Only the decimal count affects formatting.
    static const QRegularExpression pattern(QStringLiteral("^%(?:\\.(\\d{1,2}))?f$"));
    const QRegularExpressionMatch m = pattern.match(format);
    if (!m.hasMatch())
        return false;
    m_floatFormat = format;
    m_floatDecimals = m.captured(1).isEmpty() ? 6 : m.captured(1).toInt();
    Q_EMIT footerChanged();
    return true;
}

QString ColumnGridModel::formatFloat(double v) const
{
    // Sums kept by adding and taking away differences carry tiny remainders; below half of
    // the last shown digit they are a zero, not a "-0.00". Halves of the decimal sum go
    // up, as every quantity shown does (2.675 shows 2.68).
    if (std::fabs(v) < 0.5 * std::pow(10.0, -m_floatDecimals))
        v = 0.0;
    // With 2 decimals, 0.004 and -0.004 are set to 0 before formatting, while 0.005 is kept.
    return FormatRounded(m_floatDecimals, v);
}

double ColumnGridModel::cellNumber(const QString &text)
{
    // Most cells hold a plain decimal such as "12.50": read it without the general parser.
    // With at most 15 digits both the digits and the power of ten are exact doubles, so
    // their quotient is the correctly rounded value, as the parser gives.
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    qint64 digits = 0;
    int count = 0;
    int decimals = -1;
    // The loop stops after reading a 16th digit, which sends the text to the parser.
    for (; i < t.size() && count <= 15; ++i) {
        const char16_t c = t.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            digits = digits * 10 + (c - u'0');
            ++count;
            if (decimals >= 0)
                ++decimals;
        } else if (c == u'.' && decimals < 0 && count > 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    // The fast path needs the whole text read, 1 to 15 digits and no trailing point. "12.50" gives
    // 1250 / 1e2 = 12.5, and "7" (decimals -1) gives 7 / 1e0. "1." and "1e3" go to the parser.
    if (i == t.size() && count > 0 && count <= 15 && decimals != 0) {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double v = double(digits) / kPowers[decimals < 0 ? 0 : decimals];
        return t.startsWith(QLatin1Char('-')) ? -v : v;
    }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // A parse failure, infinity or NaN counts as 0, so one bad cell cannot spoil a sum.
    return ok && std::isfinite(v) ? v : 0.0;
}

void ColumnGridModel::setColour(int c)
{
    if (m_colour == c)
        return;
    m_colour = c;
    // Repaints every cell's background; an empty model emits nothing, since its corner indexes
    // would be invalid.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::BackgroundRole});
}

void ColumnGridModel::setFixedColour(int c)
{
    if (m_fixedColour == c)
        return;
    m_fixedColour = c;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::BackgroundRole});
}

void ColumnGridModel::setFixedFontColour(int c)
{
    if (m_fixedFontColour == c)
        return;
    m_fixedFontColour = c;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::ForegroundRole});
}

void ColumnGridModel::columnSettingsChanged(int column)
{
    Q_EMIT columnChanged(column);
}

void ColumnGridModel::headerChanged(int column)
{
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void ColumnGridModel::cellLookChanged(int column)
{
    // Repaints one column's background, text colour and alignment, and refreshes the footer.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column),
                           {Qt::BackgroundRole, Qt::ForegroundRole, Qt::TextAlignmentRole});
    Q_EMIT footerChanged();
}
