#include "ClientDataSet.h"

#include "ModuleError.h"

#include <QDateTime>
#include <QHash>
#include <QStringEncoder>

#include <cmath>

namespace {

// GBK bytes of one character (one code point, a surrogate pair together). A character GBK
// cannot encode would be sent as "?", so it counts as one byte; the text itself keeps the
// character, since replacing it here would lose what the user typed.
int gbkWidth(QStringView ch)
{
    if (ch.size() == 1 && ch.front().unicode() < 0x80)
        return 1;
    // Opening the converter costs far more than a lookup, and cutting runs per typed cell.
    thread_local QHash<char32_t, int> widths;
    const char32_t code = ch.size() == 2 ? QChar::surrogateToUcs4(ch.at(0), ch.at(1))
                                         : char32_t(ch.front().unicode());
    const auto known = widths.constFind(code);
    if (known != widths.constEnd())
        return known.value();
    QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(ch);
    const int width = (encoder.hasError() || bytes.isEmpty()) ? 1 : int(bytes.size());
    widths.insert(code, width);
    return width;
}

/// Whether v is already held as a field of this type stores its values.
bool heldAs(const QVariant &v, FieldType type)
{
    const int id = v.typeId();
    switch (type) {
    case FieldType::String:
        return id == QMetaType::QString;
    case FieldType::Integer:
        return id == QMetaType::Int;
    case FieldType::LargeInt:
        return id == QMetaType::LongLong;
    case FieldType::Float:
        return id == QMetaType::Double;
    case FieldType::Boolean:
        return id == QMetaType::Bool;
    case FieldType::DateTime:
        return false;
    }
    return false;
}

int charLength(const QString &text, qsizetype i)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return 2;
    return 1;
}

} // namespace

QString ClientDataSet::cutToGbkBytes(const QString &text, int maxBytes)
{
    // No character takes more than two GBK bytes, nor more bytes than its UTF-16 units.
    if (text.size() * 2 <= qsizetype(maxBytes))
        return text;
    // Codes, dates and numbers are ASCII: a byte a character.
    if (text.size() <= qsizetype(maxBytes) && QtPrivate::isAscii(QStringView(text)))
        return text;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const int n = charLength(text, i);
        used += gbkWidth(QStringView(text).mid(i, n));
        if (used > maxBytes)
            return text.left(i);
        i += n;
    }
    return text;
}

int ClientDataSet::gbkByteLength(const QString &text)
{
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const int n = charLength(text, i);
        used += gbkWidth(QStringView(text).mid(i, n));
        i += n;
    }
    return used;
}

void ClientDataSet::close()
{
    m_packet = DataPacket();
    m_active = false;
    m_cursor = 0;
    m_appending = false;
}

void ClientDataSet::createDataSet(const QList<FieldDef> &fields)
{
    // A select may name a column twice (the goods detail query does); the first one answers
    // by name, as on the databases the statements were written for.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.trimmed().isEmpty())
            throw ModuleError(QStringLiteral("第 %1 个字段没有名称").arg(i + 1));
    }
    m_packet = DataPacket();
    m_packet.fields = fields;
    m_active = true;
    m_cursor = 0;
    m_appending = false;
}

void ClientDataSet::emptyDataSet()
{
    m_packet.records.clear();
    m_cursor = 0;
    m_appending = false;
}

int ClientDataSet::fieldIndex(const QString &name) const
{
    return m_packet.fieldIndex(name);
}

void ClientDataSet::setData(const DataPacket &packet)
{
    // Checked and converted into a copy first, so a bad packet leaves the dataset as it was.
    // Texts longer than their width are kept: what the host sends is not cut on the way in.
    DataPacket loaded;
    loaded.fields = packet.fields;
    loaded.records.reserve(packet.records.size());
    ClientDataSet check;
    check.createDataSet(packet.fields);
    for (int r = 0; r < packet.records.size(); ++r) {
        const PacketRecord &rec = packet.records.at(r);
        if (rec.size() != packet.fields.size())
            throw ModuleError(QStringLiteral("数据包第 %1 条记录有 %2 个值, 应有 %3 个")
                                      .arg(r + 1)
                                      .arg(rec.size())
                                      .arg(packet.fields.size()));
        PacketRecord out;
        out.reserve(rec.size());
        for (int c = 0; c < rec.size(); ++c) {
            const std::optional<QVariant> v = toFieldValue(rec.at(c), packet.fields.at(c).type);
            if (!v)
                throw ModuleError(QStringLiteral("数据包第 %1 条记录字段 %2 的值 \"%3\" 不是%4")
                                          .arg(r + 1)
                                          .arg(packet.fields.at(c).name, rec.at(c).toString(),
                                               fieldTypeName(packet.fields.at(c).type)));
            out.append(*v);
        }
        loaded.records.append(std::move(out));
    }
    m_packet = std::move(loaded);
    m_active = true;
    m_cursor = 0;
    m_appending = false;
}

void ClientDataSet::loadFromVariant(const QVariant &v)
{
    setData(DataPacket::fromVariant(v));
}

DataPacket ClientDataSet::data() const
{
    // An appended record lives in the record list from append() on, so it is already part of
    // the packet: reading the data posts it as the original dataset would.
    return m_packet;
}

int ClientDataSet::recordCount() const
{
    return int(m_packet.records.size());
}

void ClientDataSet::first()
{
    m_appending = false;
    m_cursor = 0;
}

void ClientDataSet::next()
{
    m_appending = false;
    if (m_cursor < recordCount())
        ++m_cursor;
}

bool ClientDataSet::eof() const
{
    return m_cursor >= recordCount();
}

void ClientDataSet::setRecNo(int index)
{
    if (index < 0 || index > recordCount())
        throw ModuleError(
                QStringLiteral("记录号 %1 超出范围 (共 %2 条)").arg(index).arg(recordCount()));
    m_appending = false;
    m_cursor = index;
}

void ClientDataSet::append()
{
    if (!m_active)
        throw ModuleError(QStringLiteral("数据集没有打开, 不能追加记录"));
    // An append still open is posted first, as a second Append does in the original.
    PacketRecord rec;
    rec.resize(m_packet.fields.size());
    m_packet.records.append(rec);
    m_cursor = recordCount() - 1;
    m_appending = true;
}

void ClientDataSet::appendRecord(PacketRecord values)
{
    if (!m_active)
        throw ModuleError(QStringLiteral("数据集没有打开, 不能追加记录"));
    if (values.size() != m_packet.fields.size())
        throw ModuleError(QStringLiteral("记录有 %1 个值, 应有 %2 个")
                                  .arg(values.size())
                                  .arg(m_packet.fields.size()));
    QVariant *v = values.data();
    for (int i = 0; i < int(values.size()); ++i) {
        if (v[i].isValid())
            v[i] = coerce(i, v[i]);
    }
    m_packet.records.append(std::move(values));
    m_cursor = recordCount() - 1;
    m_appending = false;
}

void ClientDataSet::post()
{
    m_appending = false;
}

QVariant ClientDataSet::coerce(int fieldIdx, const QVariant &value) const
{
    const FieldDef &f = m_packet.fields.at(fieldIdx);
    // Filling many records mostly hands over values of the field's own type.
    if (heldAs(value, f.type)) {
        if (f.type == FieldType::String && f.size > 0)
            return cutToGbkBytes(*static_cast<const QString *>(value.constData()), f.size);
        return value;
    }
    const std::optional<QVariant> v = toFieldValue(value, f.type);
    if (!v)
        throw ModuleError(QStringLiteral("字段 %1 的值 \"%2\" 不是%3")
                                  .arg(f.name, value.toString(), fieldTypeName(f.type)));
    if (f.type == FieldType::String && f.size > 0 && v->isValid())
        return cutToGbkBytes(v->toString(), f.size);
    return *v;
}

const PacketRecord &ClientDataSet::current() const
{
    if (!m_active)
        throw ModuleError(QStringLiteral("数据集没有打开"));
    if (m_cursor < 0 || m_cursor >= recordCount())
        throw ModuleError(QStringLiteral("数据集没有当前记录"));
    return m_packet.records.at(m_cursor);
}

PacketRecord &ClientDataSet::current()
{
    if (!m_active)
        throw ModuleError(QStringLiteral("数据集没有打开"));
    if (m_cursor < 0 || m_cursor >= recordCount())
        throw ModuleError(QStringLiteral("数据集没有当前记录"));
    return m_packet.records[m_cursor];
}

namespace {

int requireField(const ClientDataSet &ds, const QString &name)
{
    const int idx = ds.fieldIndex(name);
    if (idx < 0)
        throw ModuleError(QStringLiteral("字段 %1 不存在").arg(name));
    return idx;
}

} // namespace

void ClientDataSet::setField(const QString &name, const QVariant &value)
{
    const int idx = requireField(*this, name);
    const QVariant v = coerce(idx, value);
    current()[idx] = v;
}

void ClientDataSet::setField(int index, const QVariant &value)
{
    if (index < 0 || index >= m_packet.fields.size())
        throw ModuleError(QStringLiteral("字段序号 %1 不存在").arg(index));
    const QVariant v = coerce(index, value);
    current()[index] = v;
}

namespace {

QString textOf(const QVariant &v)
{
    if (!v.isValid())
        return QString();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

double floatOf(const QVariant &v, const QString &name)
{
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return *static_cast<const double *>(v.constData());
    const std::optional<QVariant> d = toFieldValue(v, FieldType::Float);
    if (!d)
        throw ModuleError(QStringLiteral("字段 %1 的值 \"%2\" 不是数字").arg(name, v.toString()));
    // Empty text reads as 0, like an empty quantity cell.
    return d->isValid() ? d->toDouble() : 0.0;
}

qint64 intOf(const QVariant &v, const QString &name)
{
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Int)
        return *static_cast<const int *>(v.constData());
    if (const std::optional<QVariant> n = toFieldValue(v, FieldType::LargeInt))
        return n->isValid() ? n->toLongLong() : 0;
    // A fraction reads rounded half away from zero, as the original's AsInteger on a real.
    const std::optional<QVariant> d = toFieldValue(v, FieldType::Float);
    if (d && d->isValid()) {
        const double x = std::round(d->toDouble());
        if (x >= -9223372036854775808.0 && x < 9223372036854775808.0)
            return qint64(x);
    }
    throw ModuleError(QStringLiteral("字段 %1 的值 \"%2\" 不是整数").arg(name, v.toString()));
}

} // namespace

QVariant ClientDataSet::field(const QString &name) const
{
    const int idx = requireField(*this, name);
    return current().at(idx);
}

QString ClientDataSet::fieldText(const QString &name) const
{
    return textOf(field(name));
}

double ClientDataSet::fieldFloat(const QString &name) const
{
    return floatOf(field(name), name);
}

qint64 ClientDataSet::fieldInt(const QString &name) const
{
    return intOf(field(name), name);
}

QVariant ClientDataSet::field(int index) const
{
    if (index < 0 || index >= m_packet.fields.size())
        throw ModuleError(QStringLiteral("字段序号 %1 不存在").arg(index));
    return current().at(index);
}

QString ClientDataSet::fieldText(int index) const
{
    return textOf(field(index));
}

double ClientDataSet::fieldFloat(int index) const
{
    const QVariant v = field(index);
    return floatOf(v, m_packet.fields.at(index).name);
}

qint64 ClientDataSet::fieldInt(int index) const
{
    const QVariant v = field(index);
    return intOf(v, m_packet.fields.at(index).name);
}

bool ClientDataSet::isNull(const QString &name) const
{
    return !field(name).isValid();
}

bool ClientDataSet::locate(const QString &name, const QVariant &value, bool caseInsensitive)
{
    const int idx = requireField(*this, name);
    const FieldDef &f = m_packet.fields.at(idx);
    const std::optional<QVariant> wanted = toFieldValue(value, f.type);
    if (!wanted)
        return false;
    for (int r = 0; r < recordCount(); ++r) {
        const QVariant &have = m_packet.records.at(r).at(idx);
        bool same = false;
        if (!wanted->isValid() || !have.isValid())
            same = wanted->isValid() == have.isValid();
        else if (f.type == FieldType::String)
            same = have.toString().compare(wanted->toString(), caseInsensitive
                                                                       ? Qt::CaseInsensitive
                                                                       : Qt::CaseSensitive) == 0;
        else
            same = have == *wanted;
        if (same) {
            m_appending = false;
            m_cursor = r;
            return true;
        }
    }
    return false;
}
