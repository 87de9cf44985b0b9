#pragma once
// What the engine reads of a dataset: its fields and the value of a record's field by
// position. A screen hands over its own rows through one of these instead of copying them
// into a ClientDataSet first; the engine wraps a ClientDataSet in one itself.

#include "DataPacket.h"

#include <QList>
#include <QVariant>

class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;
    virtual const QList<FieldDef> &fields() const = 0;
    virtual int recordCount() const = 0;
    /// The value as printed through the field's display format; invalid for null.
    virtual QVariant value(int record, int field) const = 0;
    /// The record shown by texts outside the data band; -1 for none.
    virtual int currentRecord() const { return -1; }
    /// A line that heads a group of records rather than being one (a grouped list's group
    /// line): its run-over items stand on one line over the empty items beside them.
    virtual bool isGroupLine(int /*record*/) const { return false; }
};
