#pragma once
// An in-memory dataset: a field list, records, a cursor, and packets in and out.
// Field names match without regard to case. Text fields keep at most their byte width in
// GBK, cut on whole characters.

#include "DataPacket.h"

#include <QStringList>

class ClientDataSet
{
public:
    ClientDataSet() = default;
    explicit ClientDataSet(const QList<FieldDef> &fields) { createDataSet(fields); }

    // Structure
    void close(); ///< drops fields and records
    /// Opens empty with this field list; throws ModuleError on a blank or repeated name
    /// (names compared without regard to case).
    void createDataSet(const QList<FieldDef> &fields);
    void emptyDataSet(); ///< keeps the fields, drops the records
    bool active() const { return m_active; }
    const QList<FieldDef> &fields() const { return m_packet.fields; }
    int fieldIndex(const QString &name) const; ///< -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Packets
    /// Replaces structure and records, cursor on first. Values are converted to their field's
    /// type; texts are kept whole even past their width. Throws ModuleError on duplicate field
    /// names, a record of the wrong width or a value that does not convert, and then leaves
    /// the dataset as it was.
    void setData(const DataPacket &packet);
    void loadFromVariant(const QVariant &v); ///< throws ModuleError on a damaged packet
    DataPacket data() const;                 ///< posts a pending append first
    QVariant toVariant() const { return data().toVariant(); }

    // Records and cursor
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void next();
    bool eof() const;
    int recNo() const { return m_cursor; } ///< 0-based; equals recordCount() at eof
    void setRecNo(int index);

    // Editing: append() starts a new record at the end, setField() fills the current
    // record (the one being appended, or the one under the cursor), post() ends the append.
    void append();
    void post();
    /// Appends and posts a record given whole, values in field order (invalid for null),
    /// each converted as setField() converts it; the cursor goes to it. Throws ModuleError
    /// on a record of the wrong width or a value that does not convert, and then appends
    /// nothing.
    void appendRecord(PacketRecord values);
    /// Room for this many records, for a fill of a known size.
    void reserve(int records) { m_packet.records.reserve(records); }
    void setField(const QString &name, const QVariant &value); ///< throws on an unknown field
    /// The same by the field's position (fieldIndex()), for filling many records.
    void setField(int index, const QVariant &value);

    // Reading the current record; an unknown field or no current record throws ModuleError.
    QVariant field(const QString &name) const;
    QString fieldText(const QString &name) const; ///< null reads as the empty text
    double fieldFloat(const QString &name) const; ///< null reads as 0; text must be a number
    /// Null reads as 0; text must be a number; a fraction reads rounded half away from zero.
    qint64 fieldInt(const QString &name) const;
    bool isNull(const QString &name) const;
    /// The same by the field's position (fieldIndex()), for reading many records; an index
    /// out of range throws ModuleError.
    QVariant field(int index) const;
    QString fieldText(int index) const;
    double fieldFloat(int index) const;
    qint64 fieldInt(int index) const;

    /// Moves the cursor to the first record whose field equals value (text compared without
    /// regard to case); returns false and leaves the cursor when none does.
    bool locate(const QString &name, const QVariant &value, bool caseInsensitive = true);

    /// Cuts text to at most maxBytes GBK bytes on a whole character.
    static QString cutToGbkBytes(const QString &text, int maxBytes);
    /// Length of text in GBK bytes (a character GBK cannot encode counts as one "?" byte).
    static int gbkByteLength(const QString &text);

private:
    QVariant coerce(int fieldIdx, const QVariant &value) const;
    const PacketRecord &current() const;
    PacketRecord &current();

    DataPacket m_packet;
    bool m_active = false;
    int m_cursor = 0;
    bool m_appending = false;
};
