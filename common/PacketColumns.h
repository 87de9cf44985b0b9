#pragma once
// A packet's values held column by column, as a large result is kept on screen: a text
// column holds each distinct text once and a small index per record, so a year of bill
// lines takes a few bytes per value instead of a variant each.

#include "DataPacket.h"

#include <optional>
#include <vector>

class PacketColumn
{
public:
    FieldType type = FieldType::String;

    /// The value of a record; an invalid QVariant for a null (or a record past the end).
    QVariant value(qsizetype record) const
    {
        if (type == FieldType::String) {
            const QString *t = text(record);
            return t ? QVariant(*t) : QVariant();
        }
        return record < qsizetype(values.size()) ? values[size_t(record)] : QVariant();
    }
    /// The text of a record of a text column in place; nullptr for a null.
    const QString *text(qsizetype record) const
    {
        if (record >= qsizetype(index.size()) || index[size_t(record)] == 0)
            return nullptr;
        return &texts.at(qsizetype(index[size_t(record)]) - 1);
    }
    bool isNull(qsizetype record) const
    {
        if (type == FieldType::String)
            return record >= qsizetype(index.size()) || index[size_t(record)] == 0;
        if (record >= qsizetype(values.size()))
            return true;
        const QVariant &v = values[size_t(record)];
        return !v.isValid() || v.isNull();
    }
    /// String: 1 + the position of the record's text in texts; 0 for a null.
    quint32 textId(qsizetype record) const
    {
        return record < qsizetype(index.size()) ? index[size_t(record)] : 0;
    }

    QList<QString> texts;         ///< String: the distinct texts
    std::vector<quint32> index;   ///< String: per record, see textId()
    std::vector<QVariant> values; ///< other types: per record, invalid for a null
};

struct ColumnPacket
{
    QList<FieldDef> fields;
    qsizetype recordCount = 0;
    std::vector<PacketColumn> columns; ///< one per field

    /// Index of a field, names matched without regard to case; -1 when absent.
    int fieldIndex(const QString &name) const
    {
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    /// Decodes bytes made by DataPacket::encode() (every version it reads) straight into
    /// columns; damaged input gives nullopt and the reason in *error, as DataPacket::decode.
    static std::optional<ColumnPacket> decode(const QByteArray &bytes, QString *error = nullptr);
    /// Reads a coordinator variant; throws ModuleError as DataPacket::fromVariant does.
    static ColumnPacket fromVariant(const QVariant &v);
    /// The records of a row-wise packet, taken over; equal texts in a column are kept once.
    static ColumnPacket fromRows(DataPacket &&packet);
};
