#pragma once
// A packet's values held column by column, as a large result is kept on screen: a text
// column holds each distinct text once and a small index per record, so a year of bill
// lines takes a few bytes per value instead of a variant each.

#include "DataPacket.h"

#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

/// A text column's text number per record, each as wide as the column's count of texts
/// needs (one byte for a few hundred texts, two for a few thousand, four beyond).
class TextIndex
{
public:
    size_t size() const { return m_size; }
    void clear()
    {
        m_bytes = {};
        m_size = 0;
        m_width = 1;
    }
    /// n records, all 0.
    void assign(size_t n)
    {
        m_bytes.assign(n * m_width, 0);
        m_size = n;
    }
    quint32 operator[](size_t i) const
    {
        switch (m_width) {
        case 1:
            return m_bytes[i];
        case 2: {
            quint16 v;
            std::memcpy(&v, m_bytes.data() + 2 * i, 2);
            return v;
        }
        default: {
            quint32 v;
            std::memcpy(&v, m_bytes.data() + 4 * i, 4);
            return v;
        }
        }
    }
    void set(size_t i, quint32 v)
    {
        if (v > limit())
            widen(v);
        switch (m_width) {
        case 1:
            m_bytes[i] = quint8(v);
            break;
        case 2: {
            const auto w = quint16(v);
            std::memcpy(m_bytes.data() + 2 * i, &w, 2);
            break;
        }
        default:
            std::memcpy(m_bytes.data() + 4 * i, &v, 4);
            break;
        }
    }
    /// Grows to n records, the new ones 0.
    void grow(size_t n)
    {
        m_bytes.resize(n * m_width, 0);
        m_size = n;
    }
    /// Widens once, ahead, for numbers up to highest.
    void fit(quint32 highest)
    {
        if (highest > limit())
            widen(highest);
    }

private:
    quint32 limit() const { return m_width == 1 ? 0xFFu : m_width == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
    void widen(quint32 v)
    {
        TextIndex wider;
        wider.m_width = v <= 0xFFFFu ? 2 : 4;
        wider.assign(m_size);
        for (size_t i = 0; i < m_size; ++i)
            wider.set(i, (*this)[i]);
        *this = std::move(wider);
    }

    std::vector<quint8> m_bytes;
    size_t m_size = 0;
    quint8 m_width = 1;
};

/// The number of each text of a text column, found by the text: for matching the texts of a
/// later part of a result with those held. Open addressing over a short hash of each text,
/// the texts themselves kept by the column: a part's texts are looked up by the ten
/// thousand, and a general hash table spent more on each than the rest of taking a part.
class TextIds
{
public:
    size_t size() const { return m_count; }
    /// Room for n texts in all without growing.
    void reserve(size_t n)
    {
        if (n * 2 >= m_slots.size())
            rehash(n);
    }
    /// The number (1-based, as in texts) of t, or 0; h is hashOf(t).
    quint32 find(const QList<QString> &texts, const QString &t, quint64 h) const
    {
        if (m_slots.empty())
            return 0;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const Slot &s = m_slots[i];
            if (s.id == 0)
                return 0;
            if (s.hash == quint32(h >> 32) && texts.at(qsizetype(s.id) - 1) == t)
                return s.id;
        }
    }
    /// Adds text number id (not there yet) with hash h.
    void insert(quint32 id, quint64 h)
    {
        reserve(m_count + 1);
        place(Slot{id, quint32(h >> 32), quint32(h)});
        ++m_count;
    }
    static quint64 hashOf(const QString &t)
    {
        const auto *p = reinterpret_cast<const char *>(t.utf16());
        size_t n = size_t(t.size()) * 2;
        quint64 h = 0x9E3779B97F4A7C15ull ^ (quint64(n) * 0xFF51AFD7ED558CCDull);
        const auto mix = [&h](quint64 w) {
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        };
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        if (n) {
            quint64 w = 0;
            std::memcpy(&w, p, n);
            mix(w);
        }
        h *= 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    }

private:
    struct Slot
    {
        quint32 id = 0; ///< 0: empty
        quint32 hash = 0;
        quint32 low = 0; ///< the hash's low half: the slot to start from
    };
    void place(const Slot &s)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = s.low & mask;
        while (m_slots[i].id != 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
    void rehash(size_t n)
    {
        size_t size = 16;
        while (size < n * 2 + 2)
            size *= 2;
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(size, Slot());
        for (const Slot &s : old)
            if (s.id != 0)
                place(s);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

class PacketColumn
{
public:
    FieldType type = FieldType::String;

    /// Makes room for records values, all null.
    void reset(qsizetype records)
    {
        index.clear();
        m_numbers.clear();
        m_integers.clear();
        m_other.clear();
        m_present.clear();
        switch (type) {
        case FieldType::String:
            index.assign(size_t(records));
            return;
        case FieldType::Float:
            m_numbers.assign(size_t(records), 0.0);
            break;
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Boolean:
            m_integers.assign(size_t(records), 0);
            break;
        case FieldType::DateTime:
            m_other.assign(size_t(records), QVariant());
            break;
        }
        m_present.assign(size_t(records), false);
    }
    /// Sets the value of a record of a Float column.
    void setReal(size_t record, double d)
    {
        if (type != FieldType::Float || record >= m_present.size())
            return;
        m_present[record] = true;
        m_numbers[record] = d;
    }
    /// Sets the value of a record of an Integer or LargeInt column.
    void setInteger(size_t record, qint64 n)
    {
        if ((type != FieldType::Integer && type != FieldType::LargeInt) ||
            record >= m_present.size())
            return;
        m_present[record] = true;
        m_integers[record] = n;
    }
    /// Sets the value of a record of a column that is not text; v is of the column's type.
    void set(qsizetype record, QVariant &&v)
    {
        const size_t r = size_t(record);
        if (type == FieldType::String || r >= m_present.size() || !v.isValid() || v.isNull())
            return;
        m_present[r] = true;
        switch (type) {
        case FieldType::Float:
            m_numbers[r] = v.toDouble();
            break;
        case FieldType::Integer:
        case FieldType::LargeInt:
            m_integers[r] = v.toLongLong();
            break;
        case FieldType::Boolean:
            m_integers[r] = v.toBool() ? 1 : 0;
            break;
        default:
            m_other[r] = std::move(v);
            break;
        }
    }

    /// The value of a record, as its field's type stores it (Integer as int, LargeInt as
    /// qint64, ...); an invalid QVariant for a null (or a record past the end).
    QVariant value(qsizetype record) const
    {
        if (type == FieldType::String) {
            const QString *t = text(record);
            return t ? QVariant(*t) : QVariant();
        }
        if (isNull(record))
            return {};
        const size_t r = size_t(record);
        switch (type) {
        case FieldType::Float:
            return QVariant(m_numbers[r]);
        case FieldType::Integer:
            return QVariant(int(m_integers[r]));
        case FieldType::LargeInt:
            return QVariant(qint64(m_integers[r]));
        case FieldType::Boolean:
            return QVariant(m_integers[r] != 0);
        default:
            return m_other[r];
        }
    }
    /// A value of a column that is not text as a number (0 for a null).
    double number(qsizetype record) const
    {
        if (isNull(record))
            return 0;
        const size_t r = size_t(record);
        switch (type) {
        case FieldType::Float:
            return m_numbers[r];
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Boolean:
            return double(m_integers[r]);
        default:
            return value(record).toDouble();
        }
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
        return record >= qsizetype(m_present.size()) || !m_present[size_t(record)];
    }
    /// String: 1 + the position of the record's text in texts; 0 for a null.
    quint32 textId(qsizetype record) const
    {
        return record < qsizetype(index.size()) ? index[size_t(record)] : 0;
    }

    QList<QString> texts; ///< String: the distinct texts
    TextIndex index;      ///< String: per record, see textId()

    /// True when no record holds a value.
    bool allNull() const
    {
        if (type == FieldType::String)
            return texts.isEmpty();
        return std::find(m_present.begin(), m_present.end(), true) == m_present.end();
    }

    /// Adds the count records of part (the same field, from a later part of a result) after
    /// the held records of this column. A part typed wider than this column (a result typed
    /// by its values: whole numbers, then a fraction) widens it: whole numbers to LargeInt or
    /// Float, numbers to text; a column of nulls only takes the other's type. ids holds the
    /// text numbers of this column's texts, kept by the caller from one part to the next.
    void append(PacketColumn &&part, qsizetype held, qsizetype count, TextIds &ids)
    {
        if (part.type != type)
            matchTypes(part, held, count, ids);
        if (type == FieldType::String)
            appendTexts(std::move(part), size_t(held), size_t(count), ids);
        else
            appendValues(std::move(part), size_t(held), size_t(count));
    }

private:
    /// Brings this column and part to one type, as append() tells.
    void matchTypes(PacketColumn &part, qsizetype held, qsizetype count, TextIds &ids)
    {
        if (part.allNull()) {
            part = PacketColumn();
            part.type = type;
            part.reset(count);
        } else if (held == 0 || allNull()) {
            type = part.type;
            reset(held);
            ids = TextIds();
        } else {
            const FieldType wider = widerOf(type, part.type);
            if (wider != type)
                convert(wider, held);
            if (wider != part.type)
                part.convert(wider, count);
        }
    }
    /// A text column's part: each of its texts matched with those held or added to them,
    /// then its records' text numbers renumbered to this column's.
    void appendTexts(PacketColumn &&part, size_t at, size_t n, TextIds &ids)
    {
        ids.reserve(size_t(texts.size() + part.texts.size()));
        for (qsizetype i = qsizetype(ids.size()); i < texts.size(); ++i)
            ids.insert(quint32(i + 1), TextIds::hashOf(texts.at(i)));
        std::vector<quint32> map(size_t(part.texts.size()) + 1, 0);
        for (qsizetype i = 0; i < part.texts.size(); ++i) {
            const quint64 h = TextIds::hashOf(part.texts.at(i));
            quint32 id = ids.find(texts, part.texts.at(i), h);
            if (id == 0) {
                texts.append(std::move(part.texts[i]));
                id = quint32(texts.size());
                ids.insert(id, h);
            }
            map[size_t(i) + 1] = id;
        }
        index.grow(at + n);
        index.fit(quint32(texts.size()));
        for (size_t r = 0; r < n; ++r)
            if (const quint32 id = map[part.index[r]])
                index.set(at + r, id);
    }
    /// The part of a column that is not text: its values and presence moved after ours.
    void appendValues(PacketColumn &&part, size_t at, size_t n)
    {
        switch (type) {
        case FieldType::Float:
            moveAfter(m_numbers, at, part.m_numbers, n);
            break;
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Boolean:
            moveAfter(m_integers, at, part.m_integers, n);
            break;
        default:
            moveAfter(m_other, at, part.m_other, n);
            break;
        }
        m_present.resize(at);
        part.m_present.resize(n);
        m_present.insert(m_present.end(), part.m_present.begin(), part.m_present.end());
    }
    /// The first n of theirs, moved after the first at of mine.
    template<typename T>
    static void moveAfter(std::vector<T> &mine, size_t at, std::vector<T> &theirs, size_t n)
    {
        mine.resize(at);
        theirs.resize(n);
        mine.insert(mine.end(), std::make_move_iterator(theirs.begin()),
                    std::make_move_iterator(theirs.end()));
    }

    static FieldType widerOf(FieldType a, FieldType b)
    {
        const auto whole = [](FieldType t) {
            return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Boolean;
        };
        if (whole(a) && whole(b))
            return a == FieldType::LargeInt || b == FieldType::LargeInt ? FieldType::LargeInt
                                                                        : FieldType::Integer;
        if ((whole(a) || a == FieldType::Float) && (whole(b) || b == FieldType::Float))
            return FieldType::Float;
        return FieldType::String;
    }
    /// The first records values again as type to (a wider one: widerOf()).
    void convert(FieldType to, qsizetype records)
    {
        PacketColumn c;
        c.type = to;
        c.reset(records);
        QHash<QString, quint32> ids;
        for (qsizetype r = 0; r < records; ++r) {
            QVariant v = value(r);
            if (!v.isValid())
                continue;
            if (to != FieldType::String) {
                c.set(r, std::move(v));
                continue;
            }
            const QString t = v.typeId() == QMetaType::Double
                                      ? QString::number(v.toDouble(), 'g', 15)
                                      : v.toString();
            auto found = ids.constFind(t);
            if (found == ids.constEnd()) {
                c.texts.append(t);
                found = ids.insert(t, quint32(c.texts.size()));
            }
            c.index.set(size_t(r), found.value());
        }
        *this = std::move(c);
    }

    // Numbers are held as numbers, not as variants: a quarter of the memory.
    std::vector<double> m_numbers;  ///< Float
    std::vector<qint64> m_integers; ///< Integer, LargeInt, Boolean
    std::vector<QVariant> m_other;  ///< DateTime
    std::vector<bool> m_present;    ///< not text: the record has a value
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
