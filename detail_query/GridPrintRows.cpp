/*
 * Adapts a RecordSet to ReportDataSource, with field types fixed once in the constructor: numbers
 * stay numbers, and every other field becomes text. Grouped, each report record is an entry of
 * m_lines.lines. An entry of zero or more is a record-set row, and a negative one is a group
 * stored as its bitwise complement. Ungrouped, report records are the set's rows one for one.
 */
#include "GridPrintRows.h"

#include "RecordSet.h"

GridPrintRows::GridPrintRows(const RecordSet &set, bool isGrouped, RowExport::GroupedLines grouped,
                             int labelField, bool onlyTotals)
    : m_set(set)
    , m_grouped(isGrouped)
    , m_lines(std::move(grouped))
    , m_labelField(labelField)
{
    for (int c = 0; c < set.fields().size(); ++c) {
        const RecordField &f = set.fields().at(c);
        // The label field is typed String even when its column holds numbers, so a group line's
        // key text fits under it.
        const bool number =
                (f.type == FieldType::Float || f.type == FieldType::Integer) && c != labelField;
        m_fields.append({f.name, number ? f.type : FieldType::String, 0});
    }
    if (m_grouped && onlyTotals)
        m_lines.lines.removeIf([](int line) { return line >= 0; });
}

int GridPrintRows::recordCount() const
{
    return m_grouped ? int(m_lines.lines.size()) : m_set.recordCount();
}

bool GridPrintRows::isGroupLine(int record) const
{
    return m_grouped && record >= 0 && record < m_lines.lines.size() &&
           m_lines.lines.at(record) < 0;
}

QVariant GridPrintRows::value(int record, int field) const
{
    if (field < 0 || field >= m_fields.size())
        return {};
    const FieldType type = m_fields.at(field).type;
    const int line = m_grouped ? m_lines.lines.at(record) : record;
    if (line < 0) {
        // ~line undoes the complement: -1 reads group 0 and -2 reads group 1.
        const RowExport::GroupedLines::Group &g = m_lines.groups.at(~line);
        if (field == m_labelField)
            return toFieldValue(g.label, type).value_or(QVariant());
        if (field == m_lines.sumField)
            return toFieldValue(QVariant(g.sum), type).value_or(QVariant());
        return {};
    }
    // Text fields take displayText, so the print shows what the grid shows rather than the raw
    // value.
    if (type == FieldType::String)
        return m_set.displayText(line, field);
    const QVariant v = m_set.value(line, field);
    if (!v.isValid() || v.isNull())
        return {};
    // An Integer value goes through toFieldValue, and a conversion it refuses prints as an empty
    // cell.
    return type == FieldType::Float
                   ? QVariant(v.toDouble())
                   : toFieldValue(QVariant(v.toLongLong()), type).value_or(QVariant());
}
