/*
 * Describes the detail query's result fields as a list of RecordField values, then builds grid
 * columns and DataPackets of result lines from that same list. GridUnderTest connects a RecordSet
 * to a TAdvDBGridEh using those fields and columns, and lets a test read one field's display texts
 * across all records. gridColumns() and lines() both call resultFields(). Moving or inserting a
 * field there therefore changes the column titles, and also the record slots that lines() fills by
 * fixed index.
 */
#pragma once
// The detail query's result fields and grid columns, and a few result lines, for the grid
// and chooser tests.

#include "AdvDBGridEh.h"
#include "RecordSet.h"

#include <QStringList>

namespace gridfixture {

inline QList<RecordField> resultFields()
{
    using T = FieldType;
    // Each field takes its name as Latin-1 and its label as UTF-8, because the labels are Chinese.
    // The sixth member is always true and the last is left empty.
    const auto f = [](const char *name, T type, int size, const char *label, int tag) {
        return RecordField{
                QString::fromLatin1(name), type, size, QString::fromUtf8(label), tag, true, {}};
    };
    // The order of this list matters. lines() writes by position: 0 is f_djh, 1 is f_dnxh, 3 is
    // f_spmc and 11 is f_bssl. Inserting a field before f_bssl would shift where the quantity
    // lands.
    return {f("f_djh", T::String, 12, "报损单号", 2),
            f("f_dnxh", T::Integer, 0, "单内序号", 2),
            f("f_spbm", T::String, 15, "商品编码", 2),
            f("f_spmc", T::String, 30, "商品名称", 3),
            f("f_zdrq", T::String, 8, "制单日期", 1),
            f("f_zdrbm", T::String, 8, "制单人编码", 1),
            f("f_zdrmc", T::String, 8, "制单人名称", 0),
            f("f_qrrq", T::String, 8, "确认日期", 0),
            f("f_qrrbm", T::String, 8, "确认人编码", 0),
            f("f_qrrmc", T::String, 8, "确认人名称", 0),
            f("f_zt", T::String, 10, "确认状态", 1),
            f("f_bssl", T::Float, 0, "报损数量", 2),
            f("f_ycwbm", T::String, 10, "源储位编码", 2),
            f("f_mbcwbm", T::String, 10, "目标储位编码", 2),
            f("f_yybm", T::String, 12, "原因编码", 2),
            f("f_yymc", T::String, 20, "原因名称", 4),
            f("f_ywxh", T::Integer, 0, "移位序号", 2)};
}

/// The grid's columns in their screen order; every one 80 wide, Tag 0.
inline QList<TColumnEh> gridColumns()
{
    // These are 14 of the 17 fields. f_yybm, f_yymc and f_ywxh get no column, and f_bssl comes
    // fifth on screen although it is twelfth in the field list.
    const QStringList names{"f_djh",   "f_dnxh",   "f_spbm",  "f_spmc", "f_bssl",
                            "f_ycwbm", "f_mbcwbm", "f_zt",    "f_zdrq", "f_zdrbm",
                            "f_zdrmc", "f_qrrq",   "f_qrrbm", "f_qrrmc"};
    QList<TColumnEh> cols;
    const QList<RecordField> fields = resultFields();
    for (const QString &n : names) {
        TColumnEh c;
        c.fieldName = n;
        // The scan has no break, so for a duplicated name the last match wins. A name with no
        // matching field keeps whatever title a default TColumnEh has.
        for (const RecordField &f : fields)
            if (f.name == n)
                c.title = f.label;
        c.width = 80;
        cols.append(c);
    }
    return cols;
}

/// Result lines: bill number, line number, goods name, quantity; the rest left null.
inline DataPacket lines(const QList<std::tuple<QString, int, QVariant, double>> &rows)
{
    DataPacket p;
    // The packet's field definitions follow resultFields() in order, so every record slot index
    // matches a field index.
    for (const RecordField &f : resultFields())
        p.fields.append(FieldDef{f.name, f.type, f.size});
    for (const auto &[djh, dnxh, spmc, bssl] : rows) {
        // The record is sized to the field count, 17. Only the four slots written below get
        // values.
        PacketRecord r(p.fields.size());
        r[0] = djh;
        r[1] = dnxh;
        r[3] = spmc;
        r[11] = bssl;
        p.records.append(r);
    }
    return p;
}

inline DataPacket sixLines()
{
    // Six lines across four bill numbers. The fourth has a null goods name, the sixth a name
    // containing a single quote, and the second a fractional quantity. The quantities sum to 32.5
    // (5 + 12.5 + 1 + 7 + 5 + 2).
    return lines({{"0001", 1, QStringLiteral("可乐330"), 5},
                  {"0001", 2, QStringLiteral("可乐500"), 12.5},
                  {"0002", 1, QStringLiteral("雪碧"), 1},
                  {"0003", 1, QVariant(), 7},
                  {"0003", 2, QStringLiteral("芬达"), 5},
                  {"0004", 1, QStringLiteral("O'Brien"), 2}});
}

/// A grid over a result set, as the detail query screen sets it up.
struct GridUnderTest
{
    RecordSet set;
    TAdvDBGridEh grid;

    GridUnderTest()
    {
        // The set gets its field definitions before the grid is pointed at it; the columns are
        // given after.
        set.setFieldDefs(resultFields());
        grid.setDataSet(&set);
        grid.setColumns(gridColumns());
        grid.setAutoSorted(true);
        grid.setShowSumCount(true);
        grid.resize(900, 400);
    }
    // Returns one display text per record of the set, in the set's record order, for the named
    // field.
    QStringList column(const QString &field)
    {
        QStringList out;
        const int f = set.fieldIndex(field);
        for (int r = 0; r < set.recordCount(); ++r)
            out << set.displayText(r, f);
        return out;
    }
};

} // namespace gridfixture
