#pragma once
// The grid's rows as the printed list reads them, straight from the screen's record set:
// no second copy of a large result is made before printing.

#include "ReportDataSource.h"
#include "RowExport.h"

#include <QVector>

class RecordSet;

class GridPrintRows final : public ReportDataSource
{
public:
    /// The rows set shows (its filter and order), or, given grouped, the lines it lists: a
    /// group's line holds its label under labelField and its total under the sum field.
    /// With onlyTotals a grouped list keeps its group lines alone. set must outlive this and
    /// stay unchanged while a report reads it.
    GridPrintRows(const RecordSet &set, bool isGrouped, RowExport::GroupedLines grouped,
                  int labelField, bool onlyTotals);

    const QList<FieldDef> &fields() const override { return m_fields; }
    int recordCount() const override;
    /// Numbers as numbers (the report applies the grid's format), every other field as the
    /// grid shows it.
    QVariant value(int record, int field) const override;
    bool isGroupLine(int record) const override;

private:
    const RecordSet &m_set;
    QList<FieldDef> m_fields;
    bool m_grouped = false;
    RowExport::GroupedLines m_lines;
    int m_labelField = -1;
};
