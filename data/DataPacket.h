#pragma once
// Data packets: the contents of an in-memory dataset (fields and records) as exchanged
// between the module and the host coordinator inside a QVariant.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QDateTime;

enum class FieldType : quint8 {
    String = 1,  ///< text; size is its width in GBK bytes
    Integer = 2, ///< 32-bit signed
    Float = 3,   ///< 64-bit floating point
    Boolean = 4,
    LargeInt = 5, ///< 64-bit signed
    DateTime = 6,
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; ///< byte width of a String field, 0 for the other types

    bool operator==(const FieldDef &) const = default;
};

/// A value as a field of this type stores it: String as QString, Integer as int, LargeInt as
/// qint64, Float as double, Boolean as bool, DateTime as QDateTime; null (an invalid QVariant)
/// stays null and empty text becomes null in a non-text field. nullopt when the value does not
/// convert (text that is no number, a fraction for an integer, a number out of range, ...).
std::optional<QVariant> toFieldValue(const QVariant &value, FieldType type);
/// A short name of the type for messages.
QString fieldTypeName(FieldType type);

/// One record: one value per field; a null value is an invalid QVariant, distinct from
/// the empty text.
using PacketRecord = QList<QVariant>;

class DataPacket
{
public:
    QList<FieldDef> fields;
    QList<PacketRecord> records;

    /// Index of a field, names matched without regard to case; -1 when absent.
    int fieldIndex(const QString &name) const;

    /// Versioned binary encoding ("WDP" magic, version, fields, records). Values are written
    /// as their field's type; throws ModuleError when a record has the wrong number of values
    /// or a value does not convert, rather than sending something else than was given.
    QByteArray encode() const;
    /// Decodes bytes made by encode(); damaged or truncated input gives nullopt and a
    /// readable reason in *error, never a partial packet.
    static std::optional<DataPacket> decode(const QByteArray &bytes, QString *error = nullptr);
    /// The fields only, and the record count in *records, without reading the records: for
    /// describing a packet (a trace line) at no cost in its size.
    static std::optional<DataPacket> decodeHeader(const QByteArray &bytes, qint64 *records,
                                                  QString *error = nullptr);

    /// The packet as the coordinator carries it: a QVariant holding the encoded bytes.
    QVariant toVariant() const { return QVariant(encode()); }
    /// Reads a packet from a coordinator variant; throws ModuleError when the variant holds
    /// no packet or damaged bytes.
    static DataPacket fromVariant(const QVariant &v);

    bool operator==(const DataPacket &) const = default;

private:
    static std::optional<DataPacket> decodeUpTo(const QByteArray &bytes, bool headerOnly,
                                                qint64 *records, QString *error);
};

/**
 * Writes the bytes DataPacket::encode() gives, value by value, without holding a record or a
 * QVariant: each column grows its own buffer, and a text column keeps each distinct text once,
 * looked up by its UTF-8 bytes. Values go either cell by cell (add...: the next field of the
 * current record, record after record) or into a named column (the column's values in record
 * order); every column must end with the same number of values. A value of another type than
 * its field, or an unknown field type, throws ModuleError.
 */
class PacketWriter
{
public:
    explicit PacketWriter(const QList<FieldDef> &fields);
    ~PacketWriter();
    PacketWriter(const PacketWriter &) = delete;
    PacketWriter &operator=(const PacketWriter &) = delete;

    const QList<FieldDef> &fields() const;
    /// Redefines a field whose column holds no value yet (a type known only from its values).
    void setField(int column, const FieldDef &field);
    /// Values written to a column so far.
    qint64 count(int column) const;

    void null(int column);
    /// UTF-8 bytes; bytes that are not valid UTF-8 are kept as QString::fromUtf8 reads them.
    void text(int column, QByteArrayView utf8);
    void text(int column, const QByteArray &utf8) { text(column, QByteArrayView(utf8)); }
    void text(int column, const QString &s);
    /// The column's last text once more (a null between them aside); false, writing
    /// nothing, when the column holds no text yet.
    bool repeatText(int column);
    void integer(int column, qint32 value);
    void largeInt(int column, qint64 value);
    void real(int column, double value);
    void boolean(int column, bool value);
    void dateTime(int column, const QDateTime &value);

    void addNull() { null(next()); }
    void addText(QByteArrayView utf8) { text(next(), utf8); }
    void addText(const QByteArray &utf8) { text(next(), QByteArrayView(utf8)); }
    void addText(const QString &s) { text(next(), s); }
    void addInteger(qint32 value) { integer(next(), value); }
    void addLargeInt(qint64 value) { largeInt(next(), value); }
    void addReal(double value) { real(next(), value); }
    void addBoolean(bool value) { boolean(next(), value); }
    void addDateTime(const QDateTime &value) { dateTime(next(), value); }

    /// The packet's bytes; the writer is empty afterwards. Throws ModuleError when the
    /// columns hold different numbers of values.
    QByteArray finish();

private:
    int next();
    struct Impl;
    std::unique_ptr<Impl> d;
};
