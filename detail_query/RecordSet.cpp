/*
 * Holds a query result in memory as one column per field, and shows a list of record numbers
 * (m_rows) that a filter and a sort make from it. open() lines the packet's columns up with the
 * designed fields and fills derived fields; append() adds later parts at the end; rebuild() makes
 * m_rows again from m_filter and m_sortKeys. m_generation changes only when other records are
 * opened or the set closes. m_shown changes each time m_rows is replaced or reordered, and
 * sumText() uses it to tell when its running totals are stale. Views learn of changes through
 * rowsReset(), or through rowsAboutToBeAppended()/rowsAppended() when rows only grow at the end.
 */
#include "RecordSet.h"

#include "ModuleError.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// The decimals are the '0' and '#' characters that directly follow the first '.': "0.00" gives 2
// and "#,##0.0#" gives 2. A format with no '.' gives 0 decimals, and an empty format gives up to
// 15 significant digits.
QString formatNumber(double v, const QString &format)
{
    const int dot = int(format.indexOf(QLatin1Char('.')));
    if (format.isEmpty())
        return QString::number(v, 'g', 15);
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < format.size() && (format.at(i) == QLatin1Char('0') ||
                                                    format.at(i) == QLatin1Char('#'));
             ++i)
            ++decimals;
    // A value that rounds to zero is set to exactly zero so its sign is lost: with 2 decimals the
    // limit is 0.005, so -0.004 prints "0.00".
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0.0; // no "-0.00"
    return QString::number(v, 'f', decimals);
}
} // namespace

namespace {
// A year of lines is a million small records: freed, their memory stays with the allocator
// unless it is asked to hand it back.
void giveBackMemory()
{
#ifdef __GLIBC__
    // Only glibc has this call; on other platforms freeing the records is all that happens.
    malloc_trim(0);
#endif
}
} // namespace

RecordSet::RecordSet(QObject *parent)
    : QObject(parent)
{
}

void RecordSet::setFieldDefs(const QList<RecordField> &fields)
{
    m_fields = fields;
    // open() keeps only this many leading fields as designed; any field after them comes from a
    // packet.
    m_designed = int(fields.size());
    // Makes every cached footer total start over.
    ++m_shown;
}

QList<FieldDef> RecordSet::fieldDefs() const
{
    QList<FieldDef> out;
    out.reserve(m_fields.size());
    for (const RecordField &f : m_fields)
        out.append(FieldDef{f.name, f.type, f.size});
    return out;
}

int RecordSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordSet::setDisplayFormat(const QString &field, const QString &format)
{
    const int i = fieldIndex(field);
    if (i >= 0)
        m_fields[i].displayFormat = format;
    if (m_active)
        Q_EMIT rowsReset();
}

void RecordSet::open(const DataPacket &packet)
{
    // Copies the packet, then turns its rows into columns.
    open(ColumnPacket::fromRows(DataPacket(packet)));
}

void RecordSet::open(DataPacket &&packet)
{
    open(ColumnPacket::fromRows(std::move(packet)));
}

void RecordSet::open(ColumnPacket &&packet)
{
    // The designed fields take their packet columns over (nothing is copied); a packet
    // column not designed follows them; a designed field the packet lacks reads null.
    QList<RecordField> fields = m_fields.mid(0, m_designed > 0 ? m_designed : m_fields.size());
    std::vector<PacketColumn> columns;
    columns.reserve(size_t(qMax(fields.size(), packet.fields.size())));
    // Marks packet columns already used, so a second field of the same name cannot take a column
    // that was moved out, and no used column is added again as an extra field.
    std::vector<char> taken(size_t(packet.fields.size()), 0);
    for (const RecordField &f : std::as_const(fields)) {
        PacketColumn column;
        column.type = f.type;
        const int c = packet.fieldIndex(f.name);
        // A derived field's packet column is marked used but not read; its column stays empty
        // until it is filled further down.
        if (c >= 0 && f.derive) {
            taken[size_t(c)] = 1; // worked out here, whatever the host sent
        } else if (c >= 0 && !taken[size_t(c)]) {
            taken[size_t(c)] = 1;
            column = std::move(packet.columns[size_t(c)]);
        }
        columns.push_back(std::move(column));
    }
    for (qsizetype c = 0; c < packet.fields.size(); ++c) {
        if (taken[size_t(c)])
            continue;
        const FieldDef &d = packet.fields.at(c);
        // An extra field is labelled with its own name, has tag 0, is visible and has no display
        // format and no derivation.
        fields.append(RecordField{d.name, d.type, d.size, d.name, 0, true, {}});
        columns.push_back(std::move(packet.columns[size_t(c)]));
    }
    m_fields = fields;
    m_columns = std::move(columns);
    m_textIds = {};
    m_count = packet.recordCount;
    // Derivations run only after m_columns and m_count are set, because they read the other fields
    // through *this.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).derive)
            m_columns[size_t(i)] = derivedColumn(i, 0, m_count);
    ++m_generation;
    ++m_shown;
    // Leaves the caller's packet empty rather than holding columns that were moved out.
    packet = ColumnPacket();
    m_active = true;
    m_cursor = 0;
    // A fresh result comes unfiltered and in the host's order, as a new recordset does.
    m_filter.clear();
    m_filtered = false;
    m_sort.clear();
    m_sortKeys.clear();
    rebuild();
    Q_EMIT activeChanged(true);
    Q_EMIT rowsReset();
}

void RecordSet::append(ColumnPacket &&part)
{
    // On a closed set, the first part opens the result, with all that open() resets.
    if (!m_active) {
        open(std::move(part));
        return;
    }
    const qsizetype count = part.recordCount;
    // An empty part changes nothing and emits no signal.
    if (count == 0)
        return;
    const qsizetype held = m_count;
    // Each field keeps its text-matching state from one part to the next, until endAppend() or the
    // next open/close.
    m_textIds.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        RecordField &f = m_fields[qsizetype(i)];
        // Derived fields read the new records of other fields, which exist only after this loop.
        if (f.derive)
            continue; // once the fields it reads hold the part
        const int c = part.fieldIndex(f.name);
        PacketColumn column;
        if (c >= 0) {
            column = std::move(part.columns[size_t(c)]);
        } else {
            column.type = m_columns[i].type;
            column.reset(count);
        }
        m_columns[i].append(std::move(column), held, count, m_textIds[i]);
        // A field of the packet's own takes the type its values need, as open() gives it.
        if (qsizetype(i) >= m_designed)
            f.type = m_columns[i].type;
    }
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_fields.at(qsizetype(i)).derive)
            m_columns[i].append(derivedColumn(int(i), held, count), held, count, m_textIds[i]);
    part = ColumnPacket();
    m_count = held + count;
    // With a filter or a sort the new records may belong anywhere among the rows, so the rows are
    // built again and views reset.
    if (m_filtered || !m_sortKeys.isEmpty()) {
        rebuild();
        Q_EMIT rowsReset();
        return;
    }
    // Unfiltered and unsorted, m_rows is 0..held-1, so first equals held. With 1000 held and a
    // part of 500, the signal says rows 1000 to 1499, which map to records 1000 to 1499. m_shown
    // is not changed, so sumText() only adds the new rows.
    const int first = int(m_rows.size());
    Q_EMIT rowsAboutToBeAppended(first, first + int(count) - 1);
    for (qsizetype r = held; r < m_count; ++r)
        m_rows.append(int(r));
    Q_EMIT rowsAppended();
}

PacketColumn RecordSet::derivedColumn(int field, qsizetype first, qsizetype count) const
{
    PacketColumn out;
    out.type = m_fields.at(field).type;
    // The column starts as count nulls of the field's type, and the derivation fills in what it
    // can.
    out.reset(count);
    m_fields.at(field).derive(*this, first, out);
    return out;
}

void RecordSet::endAppend()
{
    m_textIds = {};
}

RecordSet::~RecordSet()
{
    // The columns are freed before the trim so their memory can be handed back.
    m_columns = {};
    m_rows = {};
    giveBackMemory();
}

void RecordSet::close()
{
    // activeChanged is emitted only for a real change from open to closed; rowsReset always is.
    const bool was = m_active;
    m_textIds = {};
    m_columns = {};
    m_count = 0;
    ++m_generation;
    ++m_shown;
    m_rows = {};
    giveBackMemory();
    m_active = false;
    m_cursor = 0;
    if (was)
        Q_EMIT activeChanged(false);
    Q_EMIT rowsReset();
}

QVariant RecordSet::value(int row, int field) const
{
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    // row is a position among the rows on show, and m_rows maps it to the record index.
    return m_columns[size_t(field)].value(m_rows.at(row));
}

QString RecordSet::displayText(int row, int field) const
{
    const QVariant v = value(row, field);
    // An out-of-range cell and a null both show as empty text.
    if (!v.isValid() || v.isNull())
        return {};
    const RecordField &f = m_fields.at(field);
    // Only Float fields use the display format; integers use plain QVariant text.
    if (f.type == FieldType::Float)
        return formatNumber(v.toDouble(), f.displayFormat);
    if (f.type == FieldType::DateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

QString RecordSet::formatValue(double value, const QString &displayFormat)
{
    return formatNumber(value, displayFormat);
}

QString RecordSet::sumText(int field) const
{
    if (!m_active || field < 0 || field >= m_fields.size())
        return {};
    const RecordField &f = m_fields.at(field);
    if (f.type != FieldType::Float && f.type != FieldType::Integer && f.type != FieldType::LargeInt)
        return {};
    const PacketColumn &c = m_columns[size_t(field)];
    // Sized lazily, one Total per column, the first time a total is asked for.
    if (m_totals.size() != m_columns.size())
        m_totals.assign(m_columns.size(), Total());
    // Added in the same order as a sum over all rows: the same total to the last bit.
    Total &t = m_totals[size_t(field)];
    // The cache is kept only while m_shown is unchanged and no rows were dropped; otherwise the
    // sum starts again from row 0. A default Total has a shown value that fails this check, so its
    // first use always starts over.
    if (t.shown != m_shown || t.rows > m_rows.size())
        t = Total{m_shown, 0, 0};
    // Adds only the rows not yet counted: after 1000 rows are summed and 500 are appended, this
    // adds rows 1000 to 1499.
    for (; t.rows < m_rows.size(); ++t.rows)
        t.sum += c.number(m_rows.at(t.rows));
    return numberText(field, t.sum);
}

QString RecordSet::numberText(int field, double value) const
{
    if (field < 0 || field >= m_fields.size())
        return {};
    const RecordField &f = m_fields.at(field);
    return f.type == FieldType::Float ? formatNumber(value, f.displayFormat)
                                      : QString::number(qint64(std::llround(value)));
}

void RecordSet::setFilter(const QString &text)
{
    m_filter = text;
    // While filtering is off, the text is only stored, to be applied when setFiltered(true) is
    // called.
    if (!m_filtered)
        return;
    try {
        rebuild();
    } catch (...) {
        m_filtered = false;
        rebuild();
        Q_EMIT rowsReset();
        throw;
    }
    Q_EMIT rowsReset();
}

void RecordSet::setFiltered(bool on)
{
    // Makes no change and emits no signal when the state is already the same.
    if (m_filtered == on)
        return;
    m_filtered = on;
    try {
        rebuild();
    } catch (...) {
        m_filtered = false;
        rebuild();
        Q_EMIT rowsReset();
        throw;
    }
    Q_EMIT rowsReset();
}

void RecordSet::forEachMatching(const QString &filterText,
                                const std::function<void(int)> &visit) const
{
    if (!m_active)
        return;
    const QList<FieldDef> defs = fieldDefs();
    // Compiled from the current fields and can throw; m_rows, m_cursor and the stored filter are
    // not touched.
    const RecordFilter filter = RecordFilter::compile(filterText, defs);
    if (m_sortKeys.isEmpty()) {
        // In record order: each record is visited while it is at hand.
        for (int i = 0; i < m_count; ++i)
            if (filter.matches(m_columns, i))
                visit(i);
        return;
    }
    // When sorted, every match has to be collected first so SortRows can order them with the
    // current sort text.
    QVector<int> rows = filter.select(m_columns, m_count);
    SortRows(rows, m_columns, m_count, defs, ParseSortText(m_sort, defs));
    for (int i : rows)
        visit(i);
}

namespace {
// The condition compiled once for each verdict of the excluding term on a record: true (its
// value is not excluded), false or, for a null, unknown; and the LIKE that finds them.
struct ExcludingFilters
{
    RecordFilter like;
    RecordFilter kept;
    RecordFilter gone;
    RecordFilter unknown;
};

struct ExcludingScan
{
    QVector<int> matched;   ///< the records the LIKE finds
    QVector<int> rows;      ///< shown, whatever the excluding term lists
    QVector<int> nullsKept; ///< shown only if nothing is excluded at all
};

/// Reads the records once. With handOn the records found are handed to found in record
/// order while they are at hand.
ExcludingScan scanExcluding(const std::vector<PacketColumn> &columns, qsizetype count, int field,
                            const ExcludingFilters &f, bool handOn,
                            const std::function<void(int)> &found)
{
    ExcludingScan scan;
    const PacketColumn &values = columns[size_t(field)];
    // Each non-null record in the LIKE's list has an excluded value, so the term is false for it
    // and gone decides whether it shows; any other non-null value is not excluded and kept
    // decides. A null makes the term unknown; a null that fails under unknown but passes under
    // true waits in nullsKept. Both lists fill in record order, which the later std::merge relies
    // on.
    for (int i = 0; i < count; ++i) {
        if (values.isNull(i)) {
            if (f.unknown.matches(columns, i))
                scan.rows.append(i);
            else if (f.kept.matches(columns, i))
                scan.nullsKept.append(i);
            continue;
        }
        if (f.like.matches(columns, i)) {
            scan.matched.append(i);
            if (handOn)
                found(i);
            if (f.gone.matches(columns, i))
                scan.rows.append(i);
        } else if (f.kept.matches(columns, i)) {
            scan.rows.append(i);
        }
    }
    return scan;
}
} // namespace

bool RecordSet::setExcludingFilter(const QString &condition, const QString &likeText, int field,
                                   const std::function<void(int)> &found,
                                   const std::function<QString()> &excluded)
{
    const QString cond = condition.trimmed();
    // Only texts: the excluding term compares the text LIKE reads.
    if (!m_active || cond.isEmpty() || field < 0 || field >= m_fields.size() ||
        m_fields.at(field).type != FieldType::String ||
        m_columns[size_t(field)].type != FieldType::String)
        return false;
    const QList<FieldDef> defs = fieldDefs();
    ExcludingFilters filters;
    try {
        filters.like = RecordFilter::compile(likeText, defs);
        // The condition is compiled three times with the excluding term replaced by a constant
        // true, false or null, so one pass can judge each record without the list of values.
        filters.kept = RecordFilter::compile(cond + QStringLiteral(" and (1=1)"), defs);
        filters.gone = RecordFilter::compile(cond + QStringLiteral(" and (1=0)"), defs);
        filters.unknown = RecordFilter::compile(cond + QStringLiteral(" and (NULL=NULL)"), defs);
    } catch (const ModuleError &) {
        return false; // the caller's own filtering reports it
    }
    // The trick works only when likeText is a LIKE on this same field.
    if (!filters.like.isLikeOn(field))
        return false;
    const bool sorted = !m_sortKeys.isEmpty();
    // Without a sort, found is called during the scan in record order; with a sort, the matches
    // are sorted first and then passed to found.
    ExcludingScan scan = scanExcluding(m_columns, m_count, field, filters, !sorted, found);
    if (sorted) {
        SortRows(scan.matched, m_columns, m_count, defs, ParseSortText(m_sort, defs));
        for (int i : scan.matched)
            found(i);
    }
    // excluded() is called only after every found call.
    const QString x = excluded();
    if (x.isEmpty() != scan.matched.isEmpty()) {
        // Not the excluding term this reckoned with: filter with the text itself.
        m_filtered = false;
        setFilter(cond + x);
        setFiltered(true);
        return true;
    }
    QVector<int> rows = std::move(scan.rows);
    // When nothing matched, the text adds no term, so the nulls the bare condition keeps are shown
    // as well.
    if (scan.matched.isEmpty() && !scan.nullsKept.isEmpty()) {
        QVector<int> all;
        all.reserve(rows.size() + scan.nullsKept.size());
        std::merge(rows.begin(), rows.end(), scan.nullsKept.begin(), scan.nullsKept.end(),
                   std::back_inserter(all));
        rows = std::move(all);
    }
    m_filter = cond + x;
    m_filtered = true;
    // No compiled filter is held for this text; the rows were picked by the scan.
    m_compiled = RecordFilter();
    m_rows = std::move(rows);
    // Makes stale any totals cached for the earlier rows.
    ++m_shown;
    m_cursor = 0;
    if (!m_sortKeys.isEmpty()) {
        // Sort keys are parsed again from the text against the current fields, as rebuild() does.
        m_sortKeys = ParseSortText(m_sort, defs);
        SortRows(m_rows, m_columns, m_count, defs, m_sortKeys);
    }
    Q_EMIT rowsReset();
    return true;
}

QVariant RecordSet::recordValue(int index, int field) const
{
    if (index < 0 || index >= m_count || field < 0 || field >= m_fields.size())
        return {};
    // index is a record index, so the filter and sort have no effect here.
    return m_columns[size_t(field)].value(index);
}

void RecordSet::setSort(const QString &text)
{
    // Parsed before anything changes, so bad text throws and leaves the old sort in place.
    const QList<SortKey> keys = ParseSortText(text, fieldDefs()); // throws, order kept
    m_sort = text;
    m_sortKeys = keys;
    rebuild();
    Q_EMIT rowsReset();
}

void RecordSet::rebuild()
{
    m_cursor = 0;
    ++m_shown;
    if (!m_active) {
        m_rows.clear();
        return;
    }
    // When the filter text is blank, all records show even with filtering on; compile errors go to
    // the caller.
    if (m_filtered && !m_filter.trimmed().isEmpty()) {
        m_compiled = RecordFilter::compile(m_filter, fieldDefs());
        m_rows = m_compiled.select(m_columns, m_count);
    } else {
        m_compiled = RecordFilter();
        // Record order: row i shows record i.
        m_rows.resize(m_count);
        for (int i = 0; i < m_rows.size(); ++i)
            m_rows[i] = i;
    }
    if (!m_sortKeys.isEmpty()) {
        // Keys were checked against the fields when set; a reopened result may differ.
        m_sortKeys = ParseSortText(m_sort, fieldDefs());
        SortRows(m_rows, m_columns, m_count, fieldDefs(), m_sortKeys);
    }
}

void RecordSet::next()
{
    // Stops at recordCount(), the position where eof() is true.
    if (m_cursor < recordCount())
        ++m_cursor;
}

void RecordSet::setRecNo(int row)
{
    // Clamped to 0..recordCount(), so a row past the end puts the cursor at eof.
    m_cursor = qBound(0, row, recordCount());
}

QVariant RecordSet::fieldValue(const QString &name) const
{
    const int f = fieldIndex(name);
    // An unknown name throws ModuleError before the cursor is checked.
    if (f < 0)
        throw ModuleError(QStringLiteral("没有字段“%1”").arg(name));
    if (eof())
        throw ModuleError(QStringLiteral("没有当前记录"));
    return value(m_cursor, f);
}

QString RecordSet::fieldText(const QString &name) const
{
    const QVariant v = fieldValue(name);
    return (!v.isValid() || v.isNull()) ? QString() : v.toString();
}
