#pragma once
// Data packets: the contents of an in-memory dataset (fields and records) as exchanged
// between the module and the host coordinator inside a QVariant.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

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
