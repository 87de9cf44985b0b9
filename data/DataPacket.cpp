#include "DataPacket.h"

#include "ModuleError.h"
#include "PacketColumns.h"
#include "TextSet.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

// Layout, all numbers little-endian:
//   "WDP" | u8 version | u32 field count | u32 record count
//   per field:  u32 name length | name (UTF-8) | u8 type | i32 size
// Version 2 (written now), column by column:
//   per field: presence bits, one per record, low bit first (ceil(records / 8) bytes, unused
//     bits 0), then for the records present:
//     String: u32 count of distinct texts | each as u32 length + UTF-8 | u8 index width
//       (1, 2 or 4) | one index per record present: a text repeated down the column is sent
//       once and decodes to one shared string
//     Integer i32 | LargeInt i64 | Float IEEE-754 binary64 | Boolean u8 (0/1) |
//     DateTime u8 kind (0 local, 1 UTC, 2 offset) + i64 ms since the epoch + i32 offset
// Version 1 (still read), record by record:
//   per record, per field: u8 flag (0 null, 1 value) then, for a value, as above with
//     String u32 length + UTF-8
// Every length and count is checked against the bytes left before anything is allocated, so
// a damaged packet is refused instead of read short or allowed to claim gigabytes.

namespace {

constexpr char Magic[3] = {'W', 'D', 'P'};
constexpr quint8 Version = 2;
constexpr quint8 RowVersion = 1;
constexpr int FieldHeaderMin = 4 + 1 + 4;

enum DateKind : quint8 { LocalKind = 0, UtcKind = 1, OffsetKind = 2 };

bool knownType(quint8 t)
{
    switch (FieldType(t)) {
    case FieldType::String:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Boolean:
    case FieldType::LargeInt:
    case FieldType::DateTime:
        return true;
    }
    return false;
}

bool isIntegral(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isText(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

QString textOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

std::optional<qint64> wholeNumber(const QVariant &v, qint64 lo, qint64 hi)
{
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isIntegral(v)) {
        const int id = v.metaType().id();
        if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(hi))
                return std::nullopt;
            return qint64(u);
        }
        const qint64 n = v.toLongLong();
        if (n < lo || n > hi)
            return std::nullopt;
        return n;
    }
    double d = 0;
    if (isFloating(v)) {
        d = v.toDouble();
    } else if (isText(v)) {
        const QString t = textOf(v).trimmed();
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return (n < lo || n > hi) ? std::nullopt : std::optional<qint64>(n);
        d = t.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // A fraction is refused rather than rounded: a quantity must not change silently.
    // 2^63 is exactly representable, so the upper bound test is strict.
    if (!std::isfinite(d) || d != std::trunc(d) || d < double(lo) || d >= 9223372036854775808.0 ||
        d > double(hi))
        return std::nullopt;
    return qint64(d);
}

std::optional<QDateTime> dateTimeOf(const QVariant &v)
{
    const int id = v.metaType().id();
    if (id == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    if (id == QMetaType::QDate) {
        const QDate d = v.toDate();
        return d.isValid() ? std::optional<QDateTime>(d.startOfDay()) : std::nullopt;
    }
    if (!isText(v))
        return std::nullopt;
    const QString t = textOf(v).trimmed();
    for (const char *format :
         {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz",
          "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-dd", "yyyyMMddhhmmss", "yyyyMMdd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return d.startOfDay();
    return std::nullopt;
}

// Where in the packet a read happens; turned into text only when the read fails, since
// decoding a large packet must not build a message per value.
struct Where
{
    const char *label = nullptr;    ///< UTF-8: the item read, or a suffix to the field number
    qint64 number = 0;              ///< 1-based field or record number, 0 for the header
    const QString *field = nullptr; ///< set for a record's value: the field's name

    QString text() const
    {
        if (field)
            return QStringLiteral("第 %1 条记录字段 %2").arg(number).arg(*field);
        const QString item = QString::fromUtf8(label ? label : "");
        if (number > 0)
            return QStringLiteral("第 %1 个字段").arg(number) + item;
        return item;
    }
};

class Writer
{
public:
    template<typename T> void number(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        m_bytes.append(raw, sizeof(T));
    }
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        number<quint32>(quint32(utf8.size()));
        m_bytes.append(utf8);
    }
    void raw(const char *data, int n) { m_bytes.append(data, n); }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }
    qint64 left() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return left() == 0; }
    const QString &error() const { return m_error; }
    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    template<typename T> bool number(T &out, const Where &what)
    {
        if (left() < qint64(sizeof(T)))
            return fail(QStringLiteral("%1在第 %2 字节处被截断").arg(what.text()).arg(m_pos));
        out = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }
    /// n bytes the caller has found there (n <= left()); moves past them.
    const char *skip(qint64 n)
    {
        const char *p = m_bytes.constData() + m_pos;
        m_pos += n;
        return p;
    }
    bool raw(QByteArrayView &out, qint64 n, const Where &what)
    {
        if (n > left())
            return fail(QStringLiteral("%1的长度 %2 超出数据末尾 (第 %3 字节处, 剩余 %4 字节)")
                                .arg(what.text())
                                .arg(n)
                                .arg(m_pos)
                                .arg(left()));
        out = QByteArrayView(m_bytes.constData() + m_pos, n);
        m_pos += n;
        return true;
    }
    bool text(QString &out, const Where &what)
    {
        quint32 n = 0;
        QByteArrayView view;
        if (!number(n, what) || !raw(view, n, what))
            return false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = decoder.decode(view);
        if (decoder.hasError())
            return fail(QStringLiteral("%1不是有效的 UTF-8 文本").arg(what.text()));
        return true;
    }

private:
    const QByteArray &m_bytes;
    qint64 m_pos = 0;
    QString m_error;
};

/// A date and time: its kind, milliseconds since the epoch and offset from UTC.
bool readDateTime(Reader &r, QVariant &out, const Where &where)
{
    quint8 kind = 0;
    qint64 ms = 0;
    qint32 offset = 0;
    if (!r.number(kind, where) || !r.number(ms, where) || !r.number(offset, where))
        return false;
    QDateTime dt;
    if (kind == LocalKind && offset == 0)
        dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    else if (kind == UtcKind && offset == 0)
        dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    else if (kind == OffsetKind && offset >= -14 * 3600 && offset <= 14 * 3600)
        dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
    else
        return r.fail(
                QStringLiteral("%1的时间类别 %2/%3 无效").arg(where.text()).arg(kind).arg(offset));
    if (!dt.isValid() || dt.toMSecsSinceEpoch() != ms)
        return r.fail(QStringLiteral("%1的时间值 %2 超出范围").arg(where.text()).arg(ms));
    out = dt;
    return true;
}

bool readValue(Reader &r, FieldType type, QVariant &out, const Where &where)
{
    switch (type) {
    case FieldType::String: {
        QString s;
        if (!r.text(s, where))
            return false;
        out = s;
        return true;
    }
    case FieldType::Integer: {
        qint32 n = 0;
        if (!r.number(n, where))
            return false;
        out = int(n);
        return true;
    }
    case FieldType::LargeInt: {
        qint64 n = 0;
        if (!r.number(n, where))
            return false;
        out = n;
        return true;
    }
    case FieldType::Float: {
        quint64 bits = 0;
        if (!r.number(bits, where))
            return false;
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        out = d;
        return true;
    }
    case FieldType::Boolean: {
        quint8 b = 0;
        if (!r.number(b, where))
            return false;
        if (b > 1)
            return r.fail(QStringLiteral("%1的逻辑值 %2 无效").arg(where.text()).arg(b));
        out = b == 1;
        return true;
    }
    case FieldType::DateTime:
        return readDateTime(r, out, where);
    }
    return r.fail(QStringLiteral("%1的类型未知").arg(where.text()));
}

/// The QVariant type a field's values are held as.
int storedType(FieldType t)
{
    switch (t) {
    case FieldType::String:
        return QMetaType::QString;
    case FieldType::Integer:
        return QMetaType::Int;
    case FieldType::LargeInt:
        return QMetaType::LongLong;
    case FieldType::Float:
        return QMetaType::Double;
    case FieldType::Boolean:
        return QMetaType::Bool;
    case FieldType::DateTime:
        return QMetaType::QDateTime;
    }
    return QMetaType::UnknownType;
}

/// Where decoded values go: records of variants (DataPacket) or columns (ColumnPacket).
class RowSink
{
public:
    explicit RowSink(DataPacket *packet)
        : m_packet(packet)
    {
    }
    void start(quint32 records)
    {
        m_packet->records = QList<PacketRecord>(records, PacketRecord(m_packet->fields.size()));
    }
    void value(quint32 record, qsizetype column, QVariant &&v)
    {
        m_packet->records[record][column] = std::move(v);
    }
    void texts(qsizetype, QList<QString> &&texts)
    {
        // One variant per distinct text: every record showing it shares the one string.
        m_texts.clear();
        m_texts.reserve(texts.size());
        for (QString &t : texts)
            m_texts.append(QVariant(std::move(t)));
    }
    void text(quint32 record, qsizetype column, quint32 k)
    {
        m_packet->records[record][column] = m_texts.at(k);
    }

private:
    DataPacket *m_packet;
    QList<QVariant> m_texts;
};

class ColumnSink
{
public:
    explicit ColumnSink(ColumnPacket *packet)
        : m_packet(packet)
    {
    }
    void start(quint32 records)
    {
        m_packet->recordCount = records;
        m_packet->columns.resize(size_t(m_packet->fields.size()));
        m_seen.resize(size_t(m_packet->fields.size()));
        for (qsizetype c = 0; c < m_packet->fields.size(); ++c) {
            PacketColumn &col = m_packet->columns[size_t(c)];
            col.type = m_packet->fields.at(c).type;
            col.reset(records);
        }
    }
    void value(quint32 record, qsizetype column, QVariant &&v)
    {
        PacketColumn &col = m_packet->columns[size_t(column)];
        if (col.type != FieldType::String) {
            col.set(record, std::move(v));
            return;
        }
        // Texts written record by record (the older layout): each kept once all the same.
        auto &seen = m_seen[size_t(column)];
        QString t = v.metaType().id() == QMetaType::QString
                            ? *static_cast<const QString *>(v.constData())
                            : textOf(v);
        auto [it, added] = seen.try_emplace(std::move(t), quint32(col.texts.size() + 1));
        if (added)
            col.texts.append(it->first);
        col.index.set(record, it->second);
    }
    void texts(qsizetype column, QList<QString> &&texts)
    {
        PacketColumn &col = m_packet->columns[size_t(column)];
        col.index.fit(quint32(texts.size()));
        col.texts = std::move(texts);
    }
    void text(quint32 record, qsizetype column, quint32 k)
    {
        m_packet->columns[size_t(column)].index.set(record, k + 1);
    }
    void real(quint32 record, qsizetype column, double d)
    {
        m_packet->columns[size_t(column)].setReal(record, d);
    }
    void integer(quint32 record, qsizetype column, qint64 n)
    {
        m_packet->columns[size_t(column)].setInteger(record, n);
    }

private:
    ColumnPacket *m_packet;
    std::vector<std::unordered_map<QString, quint32, TextSet::Hash>> m_seen;
};

/// A column's presence bits: which records hold a value.
class PresenceBits
{
public:
    explicit PresenceBits(QByteArrayView bits)
        : m_bits(bits)
    {
        // Eight bytes at a time: without a popcount instruction each count is a call.
        qsizetype i = 0;
        for (; i + 8 <= m_bits.size(); i += 8) {
            quint64 w = 0;
            std::memcpy(&w, m_bits.data() + i, 8);
            m_count += std::popcount(w);
        }
        for (; i < m_bits.size(); ++i)
            m_count += std::popcount(quint8(m_bits[i]));
    }
    bool has(quint32 record) const { return (quint8(m_bits[record / 8]) >> (record % 8)) & 1; }
    /// How many records hold a value.
    qint64 count() const { return m_count; }

private:
    QByteArrayView m_bits;
    qint64 m_count = 0;
};

/// The values of a column that is not text, one per record present.
/// The numbers of a column of type T (as the packet holds them), straight to a sink that
/// takes them without a QVariant: a long result holds millions.
template<typename T, typename Sink>
bool readColumnNumbers(Reader &r, quint32 recordCount, qsizetype c, const FieldDef &f,
                       const PresenceBits &bits, Sink &sink)
{
    const auto put = [&](quint32 i, T n) {
        if constexpr (std::is_same_v<T, quint64>) {
            double d = 0;
            std::memcpy(&d, &n, sizeof d);
            sink.real(i, c, d);
        } else {
            sink.integer(i, c, qint64(n));
        }
    };
    if (bits.count() * qint64(sizeof(T)) <= r.left()) {
        const char *p = r.skip(bits.count() * qint64(sizeof(T)));
        for (quint32 i = 0; i < recordCount; ++i) {
            if (bits.has(i)) {
                put(i, qFromLittleEndian<T>(p));
                p += sizeof(T);
            }
        }
        return true;
    }
    // Cut short: read value by value, to say which record it ends in.
    for (quint32 i = 0; i < recordCount; ++i) {
        if (!bits.has(i))
            continue;
        T n{};
        if (!r.number(n, Where{nullptr, qint64(i) + 1, &f.name}))
            return false;
        put(i, n);
    }
    return true;
}

template<typename Sink>
bool readColumnValues(Reader &r, quint32 recordCount, qsizetype c, const FieldDef &f,
                      const PresenceBits &bits, Sink &sink)
{
    if constexpr (requires { sink.real(0u, c, 0.0); }) {
        switch (f.type) {
        case FieldType::Float:
            return readColumnNumbers<quint64>(r, recordCount, c, f, bits, sink);
        case FieldType::Integer:
            return readColumnNumbers<qint32>(r, recordCount, c, f, bits, sink);
        case FieldType::LargeInt:
            return readColumnNumbers<qint64>(r, recordCount, c, f, bits, sink);
        default:
            break;
        }
    }
    for (quint32 i = 0; i < recordCount; ++i) {
        if (!bits.has(i))
            continue;
        QVariant v;
        if (!readValue(r, f.type, v, Where{nullptr, qint64(i) + 1, &f.name}))
            return false;
        sink.value(i, c, std::move(v));
    }
    return true;
}

/// A text column's distinct texts, no more of them than records present.
bool readColumnTexts(Reader &r, qint64 present, const Where &column, QList<QString> &texts)
{
    quint32 count = 0;
    if (!r.number(count, column))
        return false;
    // Each text takes at least its length; none is needed without a value.
    if (count > quint64(present) || qint64(count) * 4 > r.left())
        return r.fail(QStringLiteral("%1的文本数 %2 无效").arg(column.text()).arg(count));
    texts.reserve(count);
    for (quint32 k = 0; k < count; ++k) {
        QString t;
        if (!r.text(t, column))
            return false;
        texts.append(std::move(t));
    }
    return true;
}

/// A text column's width of text numbers and its number per record present, each below
/// count.
template<typename Sink>
bool readTextNumbers(Reader &r, quint32 recordCount, qsizetype c, const FieldDef &f,
                     const PresenceBits &bits, quint32 count, Sink &sink)
{
    const Where column{"的数据", qint64(c) + 1};
    quint8 width = 0;
    if (!r.number(width, column))
        return false;
    if (width != 1 && width != 2 && width != 4)
        return r.fail(QStringLiteral("%1的序号宽度 %2 无效").arg(column.text()).arg(width));
    if (bits.count() * width > r.left())
        return r.fail(QStringLiteral("%1的序号超出数据末尾").arg(column.text()));
    const char *p = r.skip(bits.count() * width);
    for (quint32 i = 0; i < recordCount; ++i) {
        if (!bits.has(i))
            continue;
        const quint32 k = width == 1   ? quint8(*p)
                          : width == 2 ? qFromLittleEndian<quint16>(p)
                                       : qFromLittleEndian<quint32>(p);
        p += width;
        if (k >= count) {
            const Where where{nullptr, qint64(i) + 1, &f.name};
            return r.fail(
                    QStringLiteral("%1的文本序号 %2 超出 %3").arg(where.text()).arg(k).arg(count));
        }
        sink.text(i, c, k);
    }
    return true;
}

/// The records of a column-wise packet, whose fields are read already.
template<typename Sink>
bool readColumns(Reader &r, quint32 recordCount, const QList<FieldDef> &fields, Sink &sink)
{
    const qsizetype fieldCount = fields.size();
    const qint64 bitmap = (qint64(recordCount) + 7) / 8;
    if (fieldCount * bitmap > r.left())
        return r.fail(QStringLiteral("记录数 %1 超出数据长度").arg(recordCount));
    sink.start(recordCount);
    for (qsizetype c = 0; c < fieldCount; ++c) {
        const FieldDef &f = fields.at(c);
        const Where column{"的数据", qint64(c) + 1};
        QByteArrayView raw;
        if (!r.raw(raw, bitmap, column))
            return false;
        if (recordCount % 8 != 0 && (quint8(raw.back()) >> (recordCount % 8)) != 0)
            return r.fail(QStringLiteral("%1的空值标志超出记录数").arg(column.text()));
        const PresenceBits bits(raw);
        if (f.type != FieldType::String) {
            if (!readColumnValues(r, recordCount, c, f, bits, sink))
                return false;
            continue;
        }
        QList<QString> texts;
        if (!readColumnTexts(r, bits.count(), column, texts))
            return false;
        const auto count = quint32(texts.size());
        sink.texts(c, std::move(texts));
        if (!readTextNumbers(r, recordCount, c, f, bits, count, sink))
            return false;
    }
    return true;
}

/// The records of a record-wise packet (the older layout), whose fields are read already.
template<typename Sink>
bool readRows(Reader &r, quint32 recordCount, const QList<FieldDef> &fields, Sink &sink)
{
    sink.start(recordCount);
    for (quint32 i = 0; i < recordCount; ++i) {
        for (qsizetype c = 0; c < fields.size(); ++c) {
            const FieldDef &f = fields.at(c);
            const Where where{nullptr, qint64(i) + 1, &f.name};
            quint8 flag = 0;
            if (!r.number(flag, where))
                return false;
            if (flag == 0)
                continue;
            if (flag != 1)
                return r.fail(QStringLiteral("%1的空值标志 %2 无效").arg(where.text()).arg(flag));
            QVariant v;
            if (!readValue(r, f.type, v, where))
                return false;
            sink.value(i, c, std::move(v));
        }
    }
    return true;
}

/// The magic, version, fields and record count; false with the reason in r.
bool readHeader(Reader &r, quint8 *version, QList<FieldDef> *fields, quint32 *recordCount)
{
    QByteArrayView magic;
    if (!r.raw(magic, sizeof Magic, Where{"标记"}))
        return false;
    if (magic != QByteArrayView(Magic, sizeof Magic))
        return r.fail(QStringLiteral("开头不是数据包标记 WDP"));
    quint32 fieldCount = 0;
    if (!r.number(*version, Where{"版本"}))
        return false;
    if (*version != Version && *version != RowVersion)
        return r.fail(QStringLiteral("不认识的版本 %1").arg(*version));
    if (!r.number(fieldCount, Where{"字段数"}) || !r.number(*recordCount, Where{"记录数"}))
        return false;
    // Each field header and each value flag takes at least one byte: counts that the bytes
    // left cannot hold are refused before any list is sized by them.
    if (quint64(fieldCount) * FieldHeaderMin > quint64(r.left()))
        return r.fail(QStringLiteral("字段数 %1 超出数据长度").arg(fieldCount));
    if (fieldCount == 0 && *recordCount != 0)
        return r.fail(QStringLiteral("没有字段却有 %1 条记录").arg(*recordCount));

    fields->reserve(fieldCount);
    for (quint32 i = 0; i < fieldCount; ++i) {
        FieldDef f;
        quint8 type = 0;
        qint32 size = 0;
        const Where where{nullptr, qint64(i) + 1};
        if (!r.text(f.name, Where{"的名称", qint64(i) + 1}) || !r.number(type, where) ||
            !r.number(size, where))
            return false;
        if (!knownType(type))
            return r.fail(
                    QStringLiteral("%1 (%2) 的类型 %3 未知").arg(where.text(), f.name).arg(type));
        if (size < 0)
            return r.fail(
                    QStringLiteral("%1 (%2) 的宽度 %3 无效").arg(where.text(), f.name).arg(size));
        f.type = FieldType(type);
        f.size = size;
        fields->append(f);
    }
    // A value takes at least a byte by rows; by columns a null takes one bit of its column.
    const quint64 least = *version == RowVersion ? quint64(*recordCount) * fieldCount
                                                 : (quint64(*recordCount) + 7) / 8 * fieldCount;
    if (least > quint64(r.left()))
        return r.fail(QStringLiteral("记录数 %1 超出数据长度").arg(*recordCount));
    return true;
}

/// The records after the header, in either layout, and nothing after them.
template<typename Sink>
bool readBody(Reader &r, quint8 version, quint32 recordCount, const QList<FieldDef> &fields,
              Sink &sink)
{
    const bool ok = version == Version ? readColumns(r, recordCount, fields, sink)
                                       : readRows(r, recordCount, fields, sink);
    if (!ok)
        return false;
    if (!r.atEnd())
        return r.fail(QStringLiteral("数据包末尾多出 %1 字节").arg(r.left()));
    return true;
}

std::optional<QVariant> textValue(const QVariant &value)
{
    if (isText(value))
        return QVariant(textOf(value));
    if (value.metaType().id() == QMetaType::QDateTime)
        return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (value.metaType().id() == QMetaType::QDate)
        return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    if (value.canConvert<QString>())
        return QVariant(value.toString());
    return std::nullopt;
}

std::optional<QVariant> realValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return QVariant(value.toBool() ? 1.0 : 0.0);
    if (isIntegral(value) || isFloating(value))
        return QVariant(value.toDouble());
    if (!isText(value))
        return std::nullopt;
    bool ok = false;
    const double d = textOf(value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return QVariant(d);
}

std::optional<QVariant> booleanValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return QVariant(value.toBool());
    if (isIntegral(value))
        return QVariant(value.toLongLong() != 0);
    if (!isText(value))
        return std::nullopt;
    const QString t = textOf(value).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return QVariant(true);
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return QVariant(false);
    return std::nullopt;
}

} // namespace

std::optional<QVariant> toFieldValue(const QVariant &value, FieldType type)
{
    if (!value.isValid())
        return QVariant();
    if (type != FieldType::String && isText(value) && textOf(value).trimmed().isEmpty())
        return QVariant();
    switch (type) {
    case FieldType::String:
        return textValue(value);
    case FieldType::Integer:
        if (const auto n = wholeNumber(value, std::numeric_limits<qint32>::min(),
                                       std::numeric_limits<qint32>::max()))
            return QVariant(int(*n));
        return std::nullopt;
    case FieldType::LargeInt:
        if (const auto n = wholeNumber(value, std::numeric_limits<qint64>::min(),
                                       std::numeric_limits<qint64>::max()))
            return QVariant(qint64(*n));
        return std::nullopt;
    case FieldType::Float:
        return realValue(value);
    case FieldType::Boolean:
        return booleanValue(value);
    case FieldType::DateTime:
        if (const auto dt = dateTimeOf(value))
            return QVariant(*dt);
        return std::nullopt;
    }
    return std::nullopt;
}

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("文本");
    case FieldType::Integer:
        return QStringLiteral("整数");
    case FieldType::Float:
        return QStringLiteral("实数");
    case FieldType::Boolean:
        return QStringLiteral("逻辑值");
    case FieldType::LargeInt:
        return QStringLiteral("长整数");
    case FieldType::DateTime:
        return QStringLiteral("日期时间");
    }
    return QStringLiteral("未知类型 %1").arg(int(type));
}

int DataPacket::fieldIndex(const QString &name) const
{
    // Case folds one character to one, so a name of another length is passed over cheaply.
    for (int i = 0; i < fields.size(); ++i) {
        const QString &field = fields.at(i).name;
        if (field.size() == name.size() && field.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

void checkRecordWidths(const QList<FieldDef> &fields, const QList<PacketRecord> &records)
{
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (records.at(r).size() != fields.size())
            throw ModuleError(QStringLiteral("第 %1 条记录有 %2 个值, 应有 %3 个")
                                      .arg(r + 1)
                                      .arg(records.at(r).size())
                                      .arg(fields.size()));
    }
}

/// The QVariant type each field's values are held as.
std::vector<int> storedTypes(const QList<FieldDef> &fields)
{
    std::vector<int> own(size_t(fields.size()));
    for (qsizetype c = 0; c < fields.size(); ++c)
        own[size_t(c)] = storedType(fields.at(c).type);
    return own;
}

/// given as field f stores it: given itself when it is held so already (own is the type
/// it is held as), else converted into *converted; throws when it cannot be.
inline const QVariant *asStored(const QVariant &given, const FieldDef &f, int own, qsizetype record,
                                std::optional<QVariant> &converted)
{
    // A value already held as its field stores it needs no conversion.
    if (given.data_ptr().type().id() == own &&
        !(f.type == FieldType::DateTime && !given.toDateTime().isValid()))
        return &given;
    converted = toFieldValue(given, f.type);
    if (!converted)
        throw ModuleError(QStringLiteral("第 %1 条记录字段 %2 的值 \"%3\" 不是%4")
                                  .arg(record + 1)
                                  .arg(f.name, given.toString(), fieldTypeName(f.type)));
    return &*converted;
}

/// A value, not null and not a text, held as its field stores it.
inline void writeNonText(PacketWriter &w, int c, FieldType type, const QVariant &v)
{
    switch (type) {
    case FieldType::String:
        break;
    case FieldType::Integer:
        w.integer(c, *static_cast<const int *>(v.constData()));
        break;
    case FieldType::LargeInt:
        w.largeInt(c, *static_cast<const qlonglong *>(v.constData()));
        break;
    case FieldType::Float:
        w.real(c, *static_cast<const double *>(v.constData()));
        break;
    case FieldType::Boolean:
        w.boolean(c, *static_cast<const bool *>(v.constData()));
        break;
    case FieldType::DateTime:
        w.dateTime(c, v.toDateTime());
        break;
    }
}

/// The text last written to each column, where it is a record's own: records live until
/// the end, so the same characters mean the same text (a copy shares them) and need no
/// encoding or look-up.
class LastTexts
{
public:
    explicit LastTexts(int width)
        : m_text(size_t(width), nullptr)
        , m_size(size_t(width), -1)
    {
    }
    /// Writes t to column c; own says t is a record's own, not a converted copy.
    void write(PacketWriter &w, int c, const QString &t, bool own)
    {
        const size_t k = size_t(c);
        if (own && t.constData() == m_text[k] && t.size() == m_size[k] && w.repeatText(c))
            return;
        w.text(c, t);
        m_text[k] = own ? t.constData() : nullptr;
        m_size[k] = t.size();
    }

private:
    std::vector<const QChar *> m_text;
    std::vector<qsizetype> m_size;
};

} // namespace

QByteArray DataPacket::encode() const
{
    if (fields.isEmpty() && !records.isEmpty())
        throw ModuleError(QStringLiteral("数据包没有字段却有 %1 条记录").arg(records.size()));
    PacketWriter w(fields);
    checkRecordWidths(fields, records);
    // Record by record: each record is one block of memory, read once.
    const int width = int(fields.size());
    const std::vector<int> own = storedTypes(fields);
    LastTexts lastTexts(width);
    for (qsizetype r = 0; r < records.size(); ++r) {
        const PacketRecord &record = records.at(r);
        for (int c = 0; c < width; ++c) {
            const QVariant &given = record.at(c);
            if (!given.isValid()) {
                w.null(c);
                continue;
            }
            const FieldDef &f = fields.at(c);
            std::optional<QVariant> converted;
            const QVariant *v = asStored(given, f, own[size_t(c)], r, converted);
            if (!v->isValid())
                w.null(c);
            else if (f.type == FieldType::String)
                lastTexts.write(w, c, *static_cast<const QString *>(v->constData()), v == &given);
            else
                writeNonText(w, c, f.type, *v);
        }
    }
    return w.finish();
}

std::optional<DataPacket> DataPacket::decode(const QByteArray &bytes, QString *error)
{
    return decodeUpTo(bytes, false, nullptr, error);
}

std::optional<DataPacket> DataPacket::decodeHeader(const QByteArray &bytes, qint64 *records,
                                                   QString *error)
{
    return decodeUpTo(bytes, true, records, error);
}

std::optional<DataPacket> DataPacket::decodeUpTo(const QByteArray &bytes, bool headerOnly,
                                                 qint64 *records, QString *error)
{
    Reader r(bytes);
    DataPacket packet;
    quint8 version = 0;
    quint32 recordCount = 0;
    bool ok = readHeader(r, &version, &packet.fields, &recordCount);
    if (ok && records)
        *records = recordCount;
    if (ok && !headerOnly) {
        RowSink sink(&packet);
        ok = readBody(r, version, recordCount, packet.fields, sink);
    }
    if (!ok) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return packet;
}

std::optional<ColumnPacket> ColumnPacket::decode(const QByteArray &bytes, QString *error)
{
    Reader r(bytes);
    ColumnPacket packet;
    quint8 version = 0;
    quint32 recordCount = 0;
    ColumnSink sink(&packet);
    if (!readHeader(r, &version, &packet.fields, &recordCount) ||
        !readBody(r, version, recordCount, packet.fields, sink)) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return packet;
}

namespace {
// A packet decoded from a coordinator variant; ModuleError when it holds no packet or a
// damaged one.
template<typename Packet> Packet packetFromVariant(const QVariant &v)
{
    if (!v.isValid())
        throw ModuleError(QStringLiteral("没有收到数据包"));
    if (v.metaType().id() != QMetaType::QByteArray)
        throw ModuleError(QStringLiteral("收到的不是数据包 (%1)")
                                  .arg(QString::fromLatin1(v.metaType().name())));
    QString why;
    std::optional<Packet> packet = Packet::decode(v.toByteArray(), &why);
    if (!packet)
        throw ModuleError(QStringLiteral("数据包已损坏: ") + why);
    return std::move(*packet);
}
} // namespace

ColumnPacket ColumnPacket::fromVariant(const QVariant &v)
{
    return packetFromVariant<ColumnPacket>(v);
}

ColumnPacket ColumnPacket::fromRows(DataPacket &&packet)
{
    ColumnPacket out;
    out.fields = packet.fields;
    ColumnSink sink(&out);
    sink.start(quint32(packet.records.size()));
    QList<PacketRecord> records = std::move(packet.records);
    for (qsizetype i = 0; i < records.size(); ++i) {
        PacketRecord &r = records[i];
        for (qsizetype c = 0; c < out.fields.size() && c < r.size(); ++c) {
            QVariant &v = r[c];
            if (v.isValid() && !v.isNull())
                sink.value(quint32(i), c, std::move(v));
        }
        r = PacketRecord(); // each record freed once its values are in the columns
    }
    return out;
}

DataPacket DataPacket::fromVariant(const QVariant &v)
{
    return packetFromVariant<DataPacket>(v);
}

namespace {

/// True when QString::fromUtf8 reads the bytes back to the same bytes: well-formed UTF-8
/// that does not start with a byte order mark (the decoder drops one).
bool sameThroughQString(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    if (bytes.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p < end) {
        while (end - p >= 8) {
            quint64 eight = 0;
            std::memcpy(&eight, p, 8);
            if (eight & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        quint32 cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

/// Bytes appended a few at a time. QByteArray::append is a general insert (aliasing,
/// sharing) and the writer appends one to eight bytes per value.
class ByteRun
{
public:
    const char *data() const { return m_bytes.get(); }
    qsizetype size() const { return qsizetype(m_used); }
    void append(const char *p, size_t n)
    {
        // An empty view may have no bytes at all, and memcpy takes no null.
        if (n == 0)
            return;
        if (m_capacity - m_used < n)
            grow(n);
        std::memcpy(m_bytes.get() + m_used, p, n);
        m_used += n;
    }
    QByteArrayView view() const { return QByteArrayView(data(), size()); }

private:
    void grow(size_t n)
    {
        const size_t capacity = std::max<size_t>({m_capacity * 2, m_used + n, 256});
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_used)
            std::memcpy(bytes.get(), m_bytes.get(), m_used);
        m_bytes = std::move(bytes);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_bytes;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

/// The distinct texts of a column in first-seen order, laid out as the packet sends them
/// (u32 length + UTF-8 each), with an open-addressing index over those bytes.
class Utf8Texts
{
public:
    quint32 size() const { return quint32(m_offsets.size()); }
    QByteArrayView entries() const { return m_entries.view(); }
    QByteArrayView at(quint32 k) const
    {
        const qsizetype at = m_offsets[k];
        return QByteArrayView(m_entries.data() + at + 4,
                              qFromLittleEndian<quint32>(m_entries.data() + at));
    }

    /// The text's number, adding it when new.
    quint32 add(QByteArrayView utf8)
    {
        if (m_offsets.size() * 2 >= m_slots.size())
            grow();
        const size_t h = qHash(utf8);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const quint32 slot = m_slots[i];
            if (slot == 0) {
                const quint32 k = size();
                m_slots[i] = k + 1;
                m_hashes.push_back(h);
                m_offsets.push_back(m_entries.size());
                char len[4];
                qToLittleEndian(quint32(utf8.size()), len);
                m_entries.append(len, 4);
                m_entries.append(utf8.data(), size_t(utf8.size()));
                return k;
            }
            if (m_hashes[slot - 1] == h && at(slot - 1) == utf8)
                return slot - 1;
        }
    }
    void clear() { *this = Utf8Texts(); }

private:
    void grow()
    {
        std::vector<quint32> table(std::max<size_t>(16, m_slots.size() * 2), 0);
        const size_t mask = table.size() - 1;
        for (quint32 k = 0; k < size(); ++k) {
            size_t i = m_hashes[k] & mask;
            while (table[i] != 0)
                i = (i + 1) & mask;
            table[i] = k + 1;
        }
        m_slots = std::move(table);
    }

    ByteRun m_entries;
    std::vector<qsizetype> m_offsets;
    std::vector<size_t> m_hashes;
    std::vector<quint32> m_slots; ///< text number + 1, 0 for a free slot
};

struct WriterColumn
{
    FieldDef field;
    qint64 count = 0;
    std::vector<quint8> present;
    ByteRun values; ///< every type but String
    Utf8Texts texts;
    /// String: the text number of each value present, as wide as the packet sends it now
    /// (widened when the texts outgrow it), so most columns take a byte per value.
    ByteRun indexes;
    quint8 width = 1;
    quint32 last = 0;
    bool haveLast = false;

    void mark(bool has)
    {
        if (count % 8 == 0)
            present.push_back(0);
        if (has)
            present.back() |= quint8(1u << (count % 8));
        ++count;
    }
    template<typename T> void number(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        values.append(raw, sizeof(T));
    }
    void index(quint32 k)
    {
        const quint8 need = texts.size() <= 0x100 ? 1 : texts.size() <= 0x10000 ? 2 : 4;
        if (need != width)
            widen(need);
        char raw[4];
        if (width == 1)
            raw[0] = char(quint8(k));
        else if (width == 2)
            qToLittleEndian(quint16(k), raw);
        else
            qToLittleEndian(k, raw);
        indexes.append(raw, width);
        last = k;
        haveLast = true;
    }
    void widen(quint8 to)
    {
        const qsizetype n = indexes.size() / width;
        ByteRun wider;
        const char *from = indexes.data();
        for (qsizetype i = 0; i < n; ++i) {
            const quint32 k =
                    width == 1 ? quint8(from[i]) : qFromLittleEndian<quint16>(from + 2 * i);
            char raw[4];
            if (to == 2)
                qToLittleEndian(quint16(k), raw);
            else
                qToLittleEndian(k, raw);
            wider.append(raw, to);
        }
        indexes = std::move(wider);
        width = to;
    }
    qsizetype bytes() const
    {
        if (field.type != FieldType::String)
            return qsizetype(present.size()) + values.size();
        return qsizetype(present.size()) + 4 + texts.entries().size() + 1 + indexes.size();
    }
};

} // namespace

struct PacketWriter::Impl
{
    QList<FieldDef> fields;
    std::vector<WriterColumn> columns;
    int cursor = 0;
    QByteArray scratch;

    WriterColumn &column(int c, FieldType type)
    {
        if (c < 0 || c >= int(columns.size()))
            throw ModuleError(QStringLiteral("数据包没有第 %1 个字段").arg(c + 1));
        WriterColumn &col = columns[size_t(c)];
        if (col.field.type != type)
            throw ModuleError(QStringLiteral("字段 %1 是%2, 不能写入%3")
                                      .arg(col.field.name, fieldTypeName(col.field.type),
                                           fieldTypeName(type)));
        return col;
    }
    /// checked: the bytes are known to read back the same through QString.
    void utf8(int c, QByteArrayView bytes, bool checked)
    {
        WriterColumn &col = column(c, FieldType::String);
        // Rows come grouped (by bill, by date): most texts equal the one above, which was
        // checked when it was added.
        if (col.haveLast && col.texts.at(col.last) == bytes) {
            col.mark(true);
            col.index(col.last);
            return;
        }
        if (!checked && !sameThroughQString(bytes)) {
            utf8(c, QString::fromUtf8(bytes).toUtf8(), true);
            return;
        }
        col.mark(true);
        col.index(col.texts.add(bytes));
    }
};

namespace {

void checkField(const FieldDef &f)
{
    if (!knownType(quint8(f.type)))
        throw ModuleError(QStringLiteral("字段 %1 的类型 %2 未知").arg(f.name).arg(int(f.type)));
    if (f.size < 0)
        throw ModuleError(QStringLiteral("字段 %1 的宽度 %2 无效").arg(f.name).arg(f.size));
}

} // namespace

PacketWriter::PacketWriter(const QList<FieldDef> &fields)
    : d(std::make_unique<Impl>())
{
    for (const FieldDef &f : fields)
        checkField(f);
    d->fields = fields;
    d->columns.resize(size_t(fields.size()));
    for (qsizetype c = 0; c < fields.size(); ++c)
        d->columns[size_t(c)].field = fields.at(c);
}

PacketWriter::~PacketWriter() = default;

const QList<FieldDef> &PacketWriter::fields() const
{
    return d->fields;
}

void PacketWriter::setField(int column, const FieldDef &field)
{
    checkField(field);
    if (column < 0 || column >= int(d->columns.size()))
        throw ModuleError(QStringLiteral("数据包没有第 %1 个字段").arg(column + 1));
    WriterColumn &col = d->columns[size_t(column)];
    if (col.count != 0)
        throw ModuleError(QStringLiteral("字段 %1 已有数据, 不能再改").arg(col.field.name));
    col.field = field;
    d->fields[column] = field;
}

qint64 PacketWriter::count(int column) const
{
    return d->columns.at(size_t(column)).count;
}

int PacketWriter::next()
{
    if (d->columns.empty())
        throw ModuleError(QStringLiteral("数据包没有字段"));
    const int c = d->cursor;
    d->cursor = (c + 1) % int(d->columns.size());
    return c;
}

void PacketWriter::null(int column)
{
    if (column < 0 || column >= int(d->columns.size()))
        throw ModuleError(QStringLiteral("数据包没有第 %1 个字段").arg(column + 1));
    d->columns[size_t(column)].mark(false);
}

void PacketWriter::text(int column, QByteArrayView utf8)
{
    d->utf8(column, utf8, false);
}

void PacketWriter::text(int column, const QString &s)
{
    // Encoded into one buffer kept for the writer's life: no allocation per value.
    QByteArray &buf = d->scratch;
    if (buf.size() < s.size() * 3)
        buf.resize(std::max<qsizetype>(s.size() * 3, 256));
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char *end = utf8.appendToBuffer(buf.data(), s);
    d->utf8(column, QByteArrayView(buf.constData(), end - buf.constData()), true);
}

bool PacketWriter::repeatText(int column)
{
    WriterColumn &col = d->column(column, FieldType::String);
    if (!col.haveLast)
        return false;
    col.mark(true);
    col.index(col.last);
    return true;
}

void PacketWriter::integer(int column, qint32 value)
{
    WriterColumn &col = d->column(column, FieldType::Integer);
    col.mark(true);
    col.number<qint32>(value);
}

void PacketWriter::largeInt(int column, qint64 value)
{
    WriterColumn &col = d->column(column, FieldType::LargeInt);
    col.mark(true);
    col.number<qint64>(value);
}

void PacketWriter::real(int column, double value)
{
    WriterColumn &col = d->column(column, FieldType::Float);
    col.mark(true);
    col.number<quint64>(std::bit_cast<quint64>(value));
}

void PacketWriter::boolean(int column, bool value)
{
    WriterColumn &col = d->column(column, FieldType::Boolean);
    col.mark(true);
    col.number<quint8>(value ? 1 : 0);
}

void PacketWriter::dateTime(int column, const QDateTime &value)
{
    WriterColumn &col = d->column(column, FieldType::DateTime);
    col.mark(true);
    quint8 kind = OffsetKind;
    if (value.timeSpec() == Qt::LocalTime)
        kind = LocalKind;
    else if (value.timeSpec() == Qt::UTC)
        kind = UtcKind;
    col.number<quint8>(kind);
    col.number<qint64>(value.toMSecsSinceEpoch());
    col.number<qint32>(kind == OffsetKind ? value.offsetFromUtc() : 0);
}

QByteArray PacketWriter::finish()
{
    const qint64 n = d->columns.empty() ? 0 : d->columns.front().count;
    for (const WriterColumn &col : d->columns) {
        if (col.count != n)
            throw ModuleError(QStringLiteral("字段 %1 有 %2 个值, 应有 %3 个")
                                      .arg(col.field.name)
                                      .arg(col.count)
                                      .arg(n));
    }
    Writer w;
    w.raw(Magic, sizeof Magic);
    w.number<quint8>(Version);
    w.number<quint32>(quint32(d->fields.size()));
    w.number<quint32>(quint32(n));
    for (const FieldDef &f : std::as_const(d->fields)) {
        w.text(f.name);
        w.number<quint8>(quint8(f.type));
        w.number<qint32>(f.size);
    }
    QByteArray out = w.take();
    qsizetype total = out.size();
    for (const WriterColumn &col : d->columns)
        total += col.bytes();
    out.reserve(total);
    // Each column is let go once copied, so the packet is never held twice over.
    for (WriterColumn &col : d->columns) {
        out.append(reinterpret_cast<const char *>(col.present.data()),
                   qsizetype(col.present.size()));
        col.present = {};
        if (col.field.type != FieldType::String) {
            out.append(col.values.view());
            col.values = ByteRun();
            continue;
        }
        char count[4];
        qToLittleEndian(col.texts.size(), count);
        out.append(count, 4);
        out.append(col.texts.entries());
        col.texts.clear();
        out.append(char(col.width));
        out.append(col.indexes.view());
        col.indexes = ByteRun();
    }
    d = std::make_unique<Impl>();
    return out;
}
