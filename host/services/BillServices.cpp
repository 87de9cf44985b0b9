#include "BillServices.h"

#include "BillHistory.h"
#include "ClientDataSet.h"
#include "HostDb.h"
#include "HostSchema.h"
#include "PacketColumns.h"
#include "QuantityMath.h"

#include <QCryptographicHash>
#include <QDate>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

namespace {

const QString kUnconfirmedFilter = QStringLiteral("and f_zt='0'");
/// Times a lost commit answer is settled before the clerk is told it is not known.
constexpr int kSettleRounds = 3;
// Quantities are compared with this slack so that 0.1 + 0.2 covers 0.3.
constexpr double kQtyEpsilon = 1e-9;

QString text(const QVariant &v)
{
    return v.isValid() ? v.toString() : QString();
}

bool isDate(const QString &s)
{
    return s.size() == 8 && QDate::fromString(s, QStringLiteral("yyyyMMdd")).isValid();
}

/// Reads one record of a packet by field name (case ignored) or position; missing fields
/// read as null.
class RecordReader
{
public:
    RecordReader(const ColumnPacket &p, qsizetype row)
        : m_p(p)
        , m_row(row)
    {
    }
    QVariant value(const char *name) const { return value(m_p.fieldIndex(QLatin1String(name))); }
    QVariant value(int i) const
    {
        const PacketColumn *c = column(i);
        return c ? c->value(m_row) : QVariant();
    }
    QString str(const char *name) const { return str(m_p.fieldIndex(QLatin1String(name))); }
    QString str(int i) const
    {
        const PacketColumn *c = column(i);
        if (!c)
            return QString();
        if (c->type == FieldType::String) {
            const QString *t = c->text(m_row);
            return t ? *t : QString();
        }
        return text(c->value(m_row));
    }
    /// A numeric field; a text that is no number is an error, null is fallback.
    bool number(int i, const char *name, double fallback, double *out, QStringList *errors) const
    {
        const QVariant v = value(i);
        if (v.typeId() == QMetaType::Double) {
            const double d = *static_cast<const double *>(v.constData());
            if (std::isfinite(d)) {
                *out = d;
                return true;
            }
        }
        if (!v.isValid() || v.isNull() ||
            (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())) {
            *out = fallback;
            return true;
        }
        bool ok = false;
        const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok)
                                                          : v.toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            errors->append(QStringLiteral("第 %1 行 %2 的值不是数字: %3")
                                   .arg(m_row + 1)
                                   .arg(QLatin1String(name), v.toString()));
            return false;
        }
        *out = d;
        return true;
    }

private:
    const PacketColumn *column(int i) const
    {
        return i >= 0 && size_t(i) < m_p.columns.size() ? &m_p.columns[size_t(i)] : nullptr;
    }

    const ColumnPacket &m_p;
    qsizetype m_row;
};

/// Where a line packet keeps what a save reads, looked up once for all its lines.
struct LinePositions
{
    explicit LinePositions(const ColumnPacket &p)
    {
        const auto at = [&p](const char *name) {
            return p.fieldIndex(QLatin1String(name));
        };
        spbm = at("f_spbm");
        sphh = at("f_sphh");
        sptm = at("f_sptm");
        spcd = at("f_spcd");
        ggxh = at("f_ggxh");
        bzjldw = at("f_bzjldw");
        // The entry screen's packet carries the total as f_zysl, the browsing one as f_bssl.
        qtyName = at("f_zysl") >= 0 ? "f_zysl" : "f_bssl";
        qty = at(qtyName);
        dwbl = at("f_dwbl");
        sl = at("f_sl");
        jldwlx = at("f_jldwlx");
        jldw = at("f_jldw");
        cwbm = at("f_cwbm");
        mbcwbm = at("f_mbcwbm");
        zyyybm = at("f_zyyybm");
        yyzjf = at("f_yyzjf");
        yynl = at("f_yynl");
        scrq = at("f_scrq");
        ywxh = at("f_ywxh");
    }
    int spbm, sphh, sptm, spcd, ggxh, bzjldw, qty, dwbl, sl, jldwlx, jldw, cwbm, mbcwbm, zyyybm,
            yyzjf, yynl, scrq, ywxh;
    const char *qtyName;
};

/// A packet's values as UTF-8 for binding: each distinct text of a text column is
/// encoded once, however many lines repeat it.
class Utf8Values
{
public:
    explicit Utf8Values(const ColumnPacket &p)
        : m_p(p)
        , m_cache(p.columns.size() * 2)
    {
    }
    /// Column i of the record as text, trimmed when asked; the empty text for a null or a
    /// missing field. The bytes stay valid as long as this object.
    QByteArrayView text(int i, qsizetype row, bool trimmed)
    {
        if (i < 0 || size_t(i) >= m_p.columns.size())
            return {};
        const PacketColumn &c = m_p.columns[size_t(i)];
        if (c.type != FieldType::String) {
            const QString t = ::text(c.value(row));
            return m_other.emplace_back((trimmed ? t.trimmed() : t).toUtf8());
        }
        const quint32 id = c.textId(row);
        if (id == 0)
            return {};
        std::vector<std::optional<QByteArray>> &cache = m_cache[size_t(i) * 2 + (trimmed ? 1 : 0)];
        if (cache.empty())
            cache.resize(size_t(c.texts.size()) + 1);
        std::optional<QByteArray> &bytes = cache[id];
        if (!bytes) {
            const QString &t = c.texts.at(qsizetype(id) - 1);
            bytes = (trimmed ? t.trimmed() : t).toUtf8();
        }
        return *bytes;
    }

private:
    const ColumnPacket &m_p;
    std::vector<std::vector<std::optional<QByteArray>>> m_cache;
    std::deque<QByteArray> m_other;
};

/// Whether a value bound for a line and one read back from the database mean the same, as
/// texts or numbers, whatever type the engine gave back.
bool sameValue(const BoundValue &mine, const QVariant &theirs)
{
    switch (mine.kind) {
    case BoundValue::Kind::Integer:
        return double(mine.integer) == theirs.toDouble();
    case BoundValue::Kind::Real:
        return mine.real == theirs.toDouble();
    case BoundValue::Kind::Text:
        return QString::fromUtf8(mine.text) == text(theirs);
    case BoundValue::Kind::Null:
        break;
    }
    return text(theirs).isEmpty();
}

/// One line of a save's packet as its columns are bound: the fields read as numbers, and
/// the ones checked, read once in the order their messages are given.
struct LineRead
{
    const LinePositions &at;
    Utf8Values &utf8;
    int row;
    QByteArrayView code, source, target;
    double qty = 0, ratio = 1, tax = 0, unitKind = 0, business = 0;

    BoundValue text(int column) const { return BoundValue::ofText(utf8.text(column, row, false)); }
};

const QByteArray kSource("RQC"), kTarget("RDA");

/// A text column of the line as the packet holds it.
template<int LinePositions::*Column> BoundValue textAt(const LineRead &l)
{
    return l.text(l.at.*Column);
}

/// A column of the line table as a save binds it: its name, what the clerk calls it, and
/// its value for a line.
struct LineColumn
{
    const char *name;
    const char *label;
    BoundValue (*value)(const LineRead &);
};

/// The line table's columns in the order a save binds them: the insert's columns and
/// placeholders, a resend's comparison and the lines' values all come from here.
constexpr std::array<LineColumn, 20> kLine{{
        // The bill number is settled inside the transaction.
        {"f_djh", "单据号",
         [](const LineRead &) {
             return BoundValue();
         }},
        {"f_dnxh", "行号",
         [](const LineRead &l) {
             return BoundValue::ofInteger(l.row);
         }},
        {"f_spbm", "商品编码",
         [](const LineRead &l) {
             return BoundValue::ofText(l.code);
         }},
        {"f_sphh", "商品货号", textAt<&LinePositions::sphh>},
        {"f_sptm", "商品条码", textAt<&LinePositions::sptm>},
        {"f_spcd", "产地", textAt<&LinePositions::spcd>},
        {"f_ggxh", "规格型号", textAt<&LinePositions::ggxh>},
        {"f_bzjldw", "零头单位", textAt<&LinePositions::bzjldw>},
        {"f_jldwlx", "计量单位类型",
         [](const LineRead &l) {
             return BoundValue::ofInteger(std::llround(l.unitKind));
         }},
        {"f_jldw", "整件单位", textAt<&LinePositions::jldw>},
        {"f_dwbl", "包装比例",
         [](const LineRead &l) {
             return BoundValue::ofReal(l.ratio);
         }},
        {"f_bssl", "数量",
         [](const LineRead &l) {
             return BoundValue::ofReal(l.qty);
         }},
        {"f_sl", "税率",
         [](const LineRead &l) {
             return BoundValue::ofReal(l.tax);
         }},
        {"f_ycwbm", "原储位编码",
         [](const LineRead &l) {
             return BoundValue::ofText(l.source.isEmpty() ? QByteArrayView(kSource) : l.source);
         }},
        {"f_mbcwbm", "目标储位编码",
         [](const LineRead &l) {
             return BoundValue::ofText(l.target.isEmpty() ? QByteArrayView(kTarget) : l.target);
         }},
        {"f_yybm", "原因编码", textAt<&LinePositions::zyyybm>},
        {"f_yyzjf", "原因助记符", textAt<&LinePositions::yyzjf>},
        {"f_yynl", "原因名称", textAt<&LinePositions::yynl>},
        {"f_scrq", "生产日期", textAt<&LinePositions::scrq>},
        // A loaded bill keeps its own business line numbers.
        {"f_ywxh", "业务序号",
         [](const LineRead &l) {
             return BoundValue::ofInteger(l.business >= 1 ? std::llround(l.business) : l.row + 1);
         }},
}};
constexpr int kLineWidth = int(kLine.size());

constexpr int lineColumn(std::string_view name)
{
    for (int k = 0; k < kLineWidth; ++k) {
        if (name == kLine[size_t(k)].name)
            return k;
    }
    return -1;
}
constexpr int kCodeAt = lineColumn("f_spbm");
constexpr int kQtyAt = lineColumn("f_bssl");
/// A stored line: the bound columns, then its retail price and value.
constexpr int kStoredWidth = kLineWidth + 2;

/// The line table's column names from column from on, each with prefix, comma-separated.
QString lineColumnList(int from, QLatin1StringView prefix = {})
{
    QString list;
    for (int k = from; k < kLineWidth; ++k) {
        if (k > from)
            list += u',';
        list += prefix;
        list += QLatin1String(kLine[size_t(k)].name);
    }
    return list;
}

/// Why a text cannot go into a column of width characters (0: no limit), or the empty text.
/// A NUL would be cut off by the server's client library while SQLite keeps it, and a text
/// longer than its column is refused by the server while SQLite stores it whole: both are
/// refused here, before either engine sees them, so that both keep the same bills.
QString refusedText(QByteArrayView utf8, int width, const char *column, const char *label)
{
    // Named only when refused: every text of every line passes here.
    const auto name = [&] {
        return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(label), QLatin1String(column));
    };
    if (!utf8.isEmpty() && std::memchr(utf8.data(), 0, size_t(utf8.size())))
        return QStringLiteral("%1 含有空字符 (NUL),不能保存").arg(name());
    // A character is at least one byte: only a text of more bytes than the width can be long.
    if (width > 0 && utf8.size() > width) {
        qsizetype chars = 0;
        for (const char b : utf8)
            chars += (uchar(b) & 0xC0) != 0x80 ? 1 : 0;
        if (chars > width)
            return QStringLiteral("%1 太长,最多 %2 个字符").arg(name()).arg(width);
    }
    return QString();
}

QString refusedText(const QString &value, const QString &table, const char *column,
                    const char *label)
{
    return refusedText(value.toUtf8(), HostSchema::textWidth(table, QLatin1String(column)), column,
                       label);
}

/// The lines of a save's packet as bound for the line table, kLineWidth values a line with
/// the bill number's place left empty; what is wrong with them goes to *errors. The texts
/// bound are utf8's.
void readLines(const ColumnPacket &packet, Utf8Values &utf8, std::vector<BoundValue> *lines,
               QStringList *errors)
{
    static const std::array<int, kLineWidth> textWidths = [] {
        std::array<int, kLineWidth> w{};
        for (int k = 0; k < kLineWidth; ++k)
            w[size_t(k)] = HostSchema::textWidth(QStringLiteral("tb000000_thbsdcb"),
                                                 QLatin1String(kLine[size_t(k)].name));
        return w;
    }();
    const LinePositions at(packet);
    lines->reserve(size_t(packet.recordCount) * kLineWidth);
    for (int row = 0; row < packet.recordCount; ++row) {
        const RecordReader r(packet, row);
        LineRead line{at, utf8, row, utf8.text(at.spbm, row, true), {}, {}};
        if (line.code.isEmpty())
            errors->append(QStringLiteral("第 %1 行没有商品编码").arg(row + 1));
        if (r.number(at.qty, at.qtyName, 0, &line.qty, errors) && line.qty < 0)
            errors->append(QStringLiteral("第 %1 行的数量不能为负数").arg(row + 1));
        r.number(at.dwbl, "f_dwbl", 1, &line.ratio, errors);
        r.number(at.sl, "f_sl", 0, &line.tax, errors);
        r.number(at.jldwlx, "f_jldwlx", 0, &line.unitKind, errors);
        line.source = utf8.text(at.cwbm, row, true);
        line.target = utf8.text(at.mbcwbm, row, true);
        r.number(at.ywxh, "f_ywxh", 0, &line.business, errors);
        for (const LineColumn &column : kLine)
            lines->push_back(column.value(line));
        const BoundValue *values = lines->data() + lines->size() - kLineWidth;
        for (int k = 1; k < kLineWidth; ++k) {
            if (values[k].kind != BoundValue::Kind::Text)
                continue;
            const QString why = refusedText(values[k].text, textWidths[size_t(k)],
                                            kLine[size_t(k)].name, kLine[size_t(k)].label);
            if (!why.isEmpty())
                errors->append(QStringLiteral("第 %1 行 %2").arg(row + 1).arg(why));
        }
    }
}

/// What a loaded bill's version is computed from: its header and lines as stored, read in
/// one statement (the goods name, at 2, belongs to the goods, not to the bill). The first
/// columns are those of the loaded-bill packet, in its order.
QString billRowsSql(const QString &month)
{
    return QStringLiteral(
                   "select "
                   "cb.f_spbm,cb.f_sphh,coalesce(sp.f_spmc,''),cb.f_sptm,cb.f_spcd,cb.f_ggxh,"
                   "cb.f_bzjldw,zb.f_djh,cb.f_dnxh,zb.f_zdrq,zb.f_zdrbm,zb.f_zdrmc,zb.f_qrrbm,"
                   "zb.f_qrrmc,zb.f_qrrq,cb.f_jldwlx,cb.f_jldw,cb.f_dwbl,cb.f_yybm,cb.f_yyzjf,"
                   "cb.f_yynl,cb.f_ycwbm,cb.f_mbcwbm,zb.f_zt,cb.f_bssl,cb.f_sl,cb.f_scrq,"
                   "cb.f_ywxh,zb.f_bssj,zb.f_qrsj"
                   " from %1 zb join %2 cb on cb.f_djh=zb.f_djh"
                   " left join tbspda sp on sp.f_spbm=cb.f_spbm"
                   " where zb.f_djh=? order by cb.f_dnxh")
            .arg(HostSchema::headerTable(month), HostSchema::lineTable(month));
}

/// The version of a bill: a digest of what billRowsSql() read. Any save of the bill, or
/// confirming it, changes it; one engine gives the same values the same way each time.
QString billVersion(const QList<QVariantList> &rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QVariantList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i == 2)
                continue;
            const QVariant &v = row.at(i);
            QByteArray item;
            if (!v.isValid() || v.isNull())
                item = "\x01";
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                item = QByteArray::number(v.toDouble(), 'g', 17);
            else
                item = v.toString().toUtf8();
            hash.addData(item);
            hash.addData(QByteArrayView("\x00", 1));
        }
        hash.addData(QByteArrayView("\x02", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString dbError(const QString &error)
{
    return QStringLiteral("数据库操作出错: ") + error;
}

/// Why a service cannot work on month's bills: the database could not be asked (its own
/// message, such as the server being out of reach), or the tables are not there.
std::optional<QString> monthRefusal(HostDb &db, const QString &month, bool carryForwardHint)
{
    bool exists = false;
    QString error;
    if (!db.monthTablesExist(month, &exists, &error))
        return error;
    if (exists)
        return std::nullopt;
    return carryForwardHint ? QStringLiteral("%1 月份的单据表不存在,请先结转").arg(month)
                            : QStringLiteral("%1 月份的单据表不存在").arg(month);
}

/// How a service on a month's bills takes the date it is given.
struct DateRule
{
    const char *badDate;   ///< the refusal of a date that does not read, "%1" the date
    bool wholeDate;        ///< a whole yyyymmdd date, not only its month
    bool carryForwardHint; ///< tables not there yet are made by the carry-forward
};
constexpr DateRule kNumberDate{"取单据号的日期参数不对: %1", false, true};
constexpr DateRule kSaveDate{"保存单据的日期参数不对: %1", true, true};
constexpr DateRule kConfirmDate{"确认单据的日期参数不对: %1", false, false};

/// The checks every service on a month's bills opens with: its date reads as rule asks, and
/// the tables of the date's month are there. Why not, or nothing.
std::optional<QString> dateRefusal(HostDb &db, const QString &date, const DateRule &rule)
{
    const QString month = date.left(6);
    if (rule.wholeDate ? !isDate(date) : !HostSchema::isMonth(month))
        return QString::fromUtf8(rule.badDate).arg(date);
    return monthRefusal(db, month, rule.carryForwardHint);
}

/// The bills of a month's header table just before or after a number, or its first or last
/// (direction 0 last, 1 first, 2 previous, 3 next): %1 the table, %2 the status clause.
QString neighbourSql(int direction)
{
    switch (direction) {
    case 0:
        return QStringLiteral("select max(f_djh) from %1 where 1=1%2");
    case 1:
        return QStringLiteral("select min(f_djh) from %1 where 1=1%2");
    case 2:
        return QStringLiteral("select max(f_djh) from %1 where f_djh<?%2");
    default:
        return QStringLiteral("select min(f_djh) from %1 where f_djh>?%2");
    }
}

/// A confirmation's moves, summed per goods, source and target; an empty location is the
/// default one. The same text serves every statement of the confirmation.
QString movesSql(const QString &lineTable)
{
    return QStringLiteral("(select f_spbm,case when f_ycwbm='' then 'RQC' else f_ycwbm end src,"
                          "case when f_mbcwbm='' then 'RDA' else f_mbcwbm end dst,"
                          "sum(f_bssl) qty from %1 where f_djh=?"
                          " group by f_spbm,case when f_ycwbm='' then 'RQC' else f_ycwbm end,"
                          "case when f_mbcwbm='' then 'RDA' else f_mbcwbm end"
                          " having sum(f_bssl)>%2)")
            .arg(lineTable)
            .arg(kQtyEpsilon);
}

/// A quantity for a message: up to four decimals, no trailing zeros.
QString qtyText(double v)
{
    QString s = QString::number(v, 'f', 4);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    return s;
}

/// Why the stock rows a confirmation takes from (rows as BillServices::lockStock reads them)
/// do not hold its moves, or nothing. Moves from one stock row add up before they are
/// compared with it.
std::optional<QString> shortStock(const QList<QVariantList> &rows)
{
    QHash<QString, double> taken;
    for (const QVariantList &m : rows) {
        const double qty = m.at(2).toDouble();
        const double have = m.at(5).toDouble();
        double &sum = taken[text(m.at(3)) + u'\x1f' + text(m.at(4))];
        sum += qty;
        if (have + kQtyEpsilon < sum)
            return QStringLiteral("商品(%1)在储位%2的库存不足,当前库存为%3,需要%4")
                    .arg(text(m.at(0)), text(m.at(1)), qtyText(have - (sum - qty)), qtyText(qty));
    }
    return std::nullopt;
}

bool readPacket(const QVariant &v, ColumnPacket *p, QStringList *errors)
{
    if (v.typeId() != QMetaType::QByteArray) {
        errors->append(QStringLiteral("服务参数中没有单据数据包"));
        return false;
    }
    QString why;
    // Read column by column: a long bill's repeated texts are held once, not per line.
    auto decoded = ColumnPacket::decode(v.toByteArray(), &why);
    if (!decoded) {
        errors->append(QStringLiteral("单据数据包无法读取: ") + why);
        return false;
    }
    *p = std::move(*decoded);
    return true;
}

/// What a service that takes a bill reads first: the date, checked by its rule, and the
/// bill's packet, read and holding lines. On a refusal, why (the messages to answer).
struct BillRequest
{
    QString date;
    ColumnPacket packet;
};
std::optional<QStringList> readBillRequest(HostDb &db, const QVariantList &p, const DateRule &rule,
                                           const QString &noLines, BillRequest *request)
{
    request->date = text(p.value(0)).trimmed();
    if (const auto refusal = dateRefusal(db, request->date, rule))
        return QStringList{*refusal};
    QStringList errors;
    if (!readPacket(p.value(1), &request->packet, &errors))
        return errors;
    if (request->packet.recordCount == 0)
        return QStringList{noLines};
    return std::nullopt;
}

/// The goods' cost price (of goods "sp") by the store's purchase cost method (system
/// parameter jjcbhsff). The host keeps one purchase price per goods item, the last one: a
/// method that needs more (an average, batches) values nothing.
QString costPrice()
{
    return QStringLiteral("case (select max(trim(f_Csz)) from tbSysMsg"
                          " where lower(f_Csmc)='jjcbhsff') when '1' then sp.f_zhjj end");
}

} // namespace

QList<FieldDef> BillServices::loadedBillFields()
{
    using T = FieldType;
    return {
            {QStringLiteral("f_spbm"), T::String, 20},
            {QStringLiteral("f_sphh"), T::String, 20},
            {QStringLiteral("f_spmc"), T::String, 60},
            {QStringLiteral("f_sptm"), T::String, 20},
            {QStringLiteral("f_spcd"), T::String, 12},
            {QStringLiteral("f_ggxh"), T::String, 20},
            {QStringLiteral("f_bzjldw"), T::String, 20},
            {QStringLiteral("f_djh"), T::String, 12},
            {QStringLiteral("f_Dnxh"), T::Integer, 0},
            {QStringLiteral("f_zdrq"), T::String, 8},
            {QStringLiteral("f_zdrbm"), T::String, 8},
            {QStringLiteral("f_zdrmc"), T::String, 8},
            {QStringLiteral("f_qrrbm"), T::String, 8},
            {QStringLiteral("f_qrrmc"), T::String, 8},
            {QStringLiteral("f_qrrq"), T::String, 8},
            {QStringLiteral("f_jldwlx"), T::Integer, 0},
            {QStringLiteral("f_jldw"), T::String, 20},
            {QStringLiteral("f_dwbl"), T::Float, 0},
            {QStringLiteral("f_zyyybm"), T::String, 20},
            {QStringLiteral("f_yyzjf"), T::String, 20},
            {QStringLiteral("f_yynl"), T::String, 30},
            {QStringLiteral("f_cwbm"), T::String, 10},
            {QStringLiteral("f_mbcwbm"), T::String, 10},
            {QStringLiteral("f_zt"), T::String, 1},
            {QStringLiteral("f_bssl"), T::Float, 0},
            // What a re-save writes back unchanged: tax rate in percent, production date,
            // business line number; and the version of the bill it was loaded at, which the
            // re-save sends back (checked when present).
            {QStringLiteral("f_sl"), T::Float, 0},
            {QStringLiteral("f_scrq"), T::String, 8},
            {QStringLiteral("f_ywxh"), T::Integer, 0},
            {QStringLiteral("f_bbh"), T::String, 40},
    };
}

BillServices::BillServices(HostDb &db, std::function<QDateTime()> clock)
    : m_db(db)
    , m_clock(std::move(clock))
{
}

void BillServices::setFourEyes(bool on)
{
    m_fourEyes = on;
}

ServiceAnswer BillServices::refuse(const QString &message) const
{
    return ServiceAnswer{false, QVariant(), {message}};
}

ServiceAnswer BillServices::call(int service, const QVariant &params)
{
    if (params.typeId() != QMetaType::QVariantList)
        return refuse(QStringLiteral("业务服务 %1 的参数应为数组").arg(service));
    const QVariantList p = params.toList();
    // A NUL would end the text on the server and not in SQLite: a number or date with one
    // could name another bill on one engine than on the other.
    for (const QVariant &v : p) {
        if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(0)))
            return refuse(QStringLiteral("业务服务 %1 的参数含有空字符 (NUL)").arg(service));
    }
    // Services 32 and 34 run their transactions again after a lost race themselves.
    switch (service) {
    case 31:
        return billNumber(p);
    case 32:
        return saveBill(p);
    case 33:
        return loadBill(p);
    case 34:
        return confirmBill(p);
    default:
        return refuse(QStringLiteral("没有业务服务 %1").arg(service));
    }
}

ServiceAnswer BillServices::inTransaction(const Body &body, const Settling &settling)
{
    ServiceAnswer answer;
    QString error;
    bool bodyFailed = false;
    const bool ok = m_db.transaction(
            [&](QString *e) {
                answer = ServiceAnswer();
                return body(&answer, e);
            },
            &error, &bodyFailed);
    if (ok || (bodyFailed && (answer.ok || !answer.messages.isEmpty())))
        return answer;
    if (m_db.lastCommitUnconfirmed())
        return unreplicated(answer, error, settling);
    if (m_db.lastCommitUnknown())
        return settle(body, settling);
    return refuse(dbError(error));
}

ServiceAnswer BillServices::settle(const Body &body, const Settling &settling)
{
    // Each round connects again (waiting out a failover) and reads under the change's locks,
    // which a session still committing it holds until it ends.
    for (int round = 1; round <= kSettleRounds; ++round) {
        trace(QStringLiteral("%1: the commit's answer was lost, settling (round %2)")
                      .arg(settling.what)
                      .arg(round));
        ServiceAnswer answer;
        QString error;
        bool bodyFailed = false;
        bool checked = false; // known not stored when the body ran
        const bool ok = m_db.transaction(
                [&](QString *e) {
                    answer = ServiceAnswer();
                    checked = false;
                    if (settling.stored(&answer, e) || !e->isEmpty())
                        return false;
                    checked = true;
                    return body(&answer, e);
                },
                &error, &bodyFailed);
        if (ok || (bodyFailed && (answer.ok || !answer.messages.isEmpty()))) {
            trace(QStringLiteral("%1: settled, %2")
                          .arg(settling.what,
                               !checked    ? QStringLiteral("the first attempt stored it")
                               : answer.ok ? QStringLiteral("it was not stored and is stored now")
                                           : QStringLiteral("it was not stored; refused: ") +
                                                     answer.messages.join(QStringLiteral(" | "))));
            return answer;
        }
        if (m_db.lastCommitUnconfirmed())
            return unreplicated(answer, error, settling);
        if (m_db.lastCommitUnknown())
            continue;
        if (checked) {
            trace(QStringLiteral("%1: settled, not stored: %2").arg(settling.what, error));
            return ServiceAnswer{false, QVariant(), {dbError(error), settling.notDone}};
        }
        trace(QStringLiteral("%1: not settled: %2").arg(settling.what, error));
        break;
    }
    return refuse(settling.unknown);
}

ServiceAnswer BillServices::unreplicated(const ServiceAnswer &made, const QString &warning,
                                         const Settling &settling) const
{
    // The change is on the server under its number: the clerk is told so, and that the
    // standby has not confirmed it.
    trace(QStringLiteral("%1: made, not confirmed by the standby").arg(settling.what));
    return ServiceAnswer{
            true, made.answer, {settling.done.arg(made.subject), warning}, made.subject};
}

bool BillServices::findBill(const QString &month, const QString &billNo, BillFound *found,
                            QString *error) const
{
    *found = BillFound{month, false, {}, {}};
    if (billExists(month, billNo, &found->status, error, &found->made, &found->maker)) {
        found->exists = true;
        return true;
    }
    if (!error->isEmpty())
        return false;
    const QString own = billNo.left(6);
    bool ownTables = false;
    if (own == month || !HostSchema::isMonth(own))
        return true;
    if (!m_db.monthTablesExist(own, &ownTables, error))
        return false;
    if (ownTables && billExists(own, billNo, &found->status, error, &found->made, &found->maker)) {
        found->month = own;
        found->exists = true;
    }
    return error->isEmpty();
}

bool BillServices::billExists(const QString &month, const QString &billNo, QString *status,
                              QString *error, QString *made, QString *maker) const
{
    QList<QVariantList> rows;
    if (!m_db.query(QStringLiteral("select f_zt,f_zdrq,f_zdrbm from %1 where f_djh=?")
                            .arg(HostSchema::headerTable(month)),
                    {billNo}, &rows, error)) {
        // Callers tell "no such bill" from a failure by the error text.
        if (error->isEmpty())
            *error = QStringLiteral("无法读取单据 %1 的状态").arg(billNo);
        return false;
    }
    if (rows.isEmpty())
        return false;
    *status = text(rows.first().value(0));
    if (made)
        *made = text(rows.first().value(1));
    if (maker)
        *maker = text(rows.first().value(2)).trimmed();
    return true;
}

bool BillServices::nextNumber(const QString &date, QString *number, QString *error) const
{
    QVariant max;
    if (!m_db.scalar(QStringLiteral("select max(cast(substr(f_djh,9,4) as integer)) from %1"
                                    " where f_djh>=? and f_djh<=? and length(f_djh)=12"
                                    " and %2")
                             .arg(HostSchema::headerTable(date.left(6)),
                                  m_db.fourDigits(QStringLiteral("substr(f_djh,9,4)"))),
                     {date + QStringLiteral("0000"), date + QStringLiteral("9999")}, &max, error))
        return false;
    const qlonglong seq = max.isValid() ? max.toLongLong() + 1 : 1;
    if (seq > 9999) {
        *error = QStringLiteral("%1 的单据号已经用完").arg(date);
        return false;
    }
    *number = date + QStringLiteral("%1").arg(seq, 4, 10, QLatin1Char('0'));
    return true;
}

ServiceAnswer BillServices::billNumber(const QVariantList &p)
{
    bool okDir = false;
    const int direction = text(p.value(0)).trimmed().toInt(&okDir);
    if (!okDir || direction < -1 || direction > 3)
        return refuse(QStringLiteral("取单据号的方向参数不对: %1").arg(text(p.value(0))));
    const QString date = text(p.value(1)).trimmed();
    const QString month = date.left(6);
    if (const auto refusal = dateRefusal(m_db, date, kNumberDate))
        return refuse(*refusal);

    QString error;
    if (direction == -1) {
        if (!isDate(date))
            return refuse(QStringLiteral("取新单据号的日期参数不对: %1").arg(date));
        QString number;
        if (!nextNumber(date, &number, &error))
            return refuse(error);
        return ServiceAnswer{true, number, {}};
    }

    // The filter is SQL text from the peer: only the module's two texts are understood, and
    // each is mapped to a fixed clause of ours.
    const QString filter = text(p.value(3)).simplified();
    QString clause;
    if (filter == kUnconfirmedFilter)
        clause = QStringLiteral(" and f_zt='0'");
    else if (!filter.isEmpty())
        return refuse(QStringLiteral("不支持的单据状态条件: %1").arg(text(p.value(3))));

    QVariantList args;
    if (direction == 2 || direction == 3)
        args.append(text(p.value(2)).trimmed());
    QVariant found;
    if (!m_db.scalar(neighbourSql(direction).arg(HostSchema::headerTable(month), clause), args,
                     &found, &error))
        return refuse(dbError(error));
    if (found.isValid())
        return ServiceAnswer{true, found.toString(), {}};
    // Past either end of previous and next is "-1"; a first or last bill of a month without
    // one is the empty text, which loads as an empty bill. "-1" itself is no bill number:
    // typed at a prompt it is not found like any other.
    return ServiceAnswer{
            true, direction == 2 || direction == 3 ? QStringLiteral("-1") : QString(), {}};
}

BillServices::SaveKind BillServices::saveKind(const DataPacket &packet, const QString &time)
{
    // The entry screen's line packet carries the quantity as f_zysl; a loaded bill's as
    // f_bssl. Anything that brings a time, or the entry layout, is a new bill.
    if (!time.isEmpty() || packet.fieldIndex(QStringLiteral("f_zysl")) >= 0)
        return SaveKind::NewBill;
    return SaveKind::Resave;
}

bool BillServices::findResend(const QString &month, const QString &date, const QString &maker,
                              const QString &time, const std::vector<BoundValue> &lines, int width,
                              QString *number, QString *error) const
{
    const qsizetype lineCount = qsizetype(lines.size()) / width;
    // A line here holds the bill number first, then the stored columns in this order.
    auto sameLines = [&](const QList<QVariantList> &stored) {
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const BoundValue *mine = lines.data() + i * width;
            const QVariantList &theirs = stored.at(i);
            for (int k = 1; k < width; ++k) {
                if (!sameValue(mine[k], theirs.value(k - 1)))
                    return false;
            }
        }
        return true;
    };
    const QString header = HostSchema::headerTable(month);
    const QString table = HostSchema::lineTable(month);
    // Bills of this maker stamped with this date and time, each with its first line, which
    // tells most other bills apart without reading all of theirs: one statement for all.
    QList<QVariantList> firsts;
    if (!m_db.query(QStringLiteral("select zb.f_djh,%3 from %1 zb join %2 cb"
                                   " on cb.f_djh=zb.f_djh where zb.f_zdrq=? and zb.f_zdrbm=? and"
                                   " zb.f_bssj=? and cb.f_dnxh=(select min(c.f_dnxh) from %2 c"
                                   " where c.f_djh=zb.f_djh) order by zb.f_djh")
                            .arg(header, table, lineColumnList(1, QLatin1StringView("cb."))),
                    {date, maker, time}, &firsts, error))
        return false;
    const QString columns = QStringLiteral("select %1 from %2 where f_djh=? order by f_dnxh")
                                    .arg(lineColumnList(1), QStringLiteral("%1"));
    for (const QVariantList &first : std::as_const(firsts)) {
        if (!sameLines({first.mid(1)}))
            continue;
        const QString billNo = text(first.first());
        QList<QVariantList> stored;
        if (!m_db.query(columns.arg(table), {billNo}, &stored, error))
            return false;
        if (stored.size() == lineCount && sameLines(stored)) {
            *number = billNo;
            return true;
        }
    }
    return false;
}

void BillServices::setOperator(const QString &code, const QString &name)
{
    m_operatorCode = code.trimmed();
    m_operatorName = name.trimmed();
}

void BillServices::recordOperator(QString *code, QString *name) const
{
    if (m_operatorCode.isEmpty())
        return;
    // The name column is narrower than the operators' one: cut as the screens cut it, to
    // its width in GBK bytes on a whole character.
    const int width = HostSchema::textWidth(HostSchema::headerTable(QStringLiteral("000000")),
                                            QStringLiteral("f_zdrmc"));
    *code = m_operatorCode;
    *name = ClientDataSet::cutToGbkBytes(m_operatorName, width);
}

ServiceAnswer BillServices::saveBill(const QVariantList &p)
{
    BillRequest request;
    if (const auto refusal = readBillRequest(m_db, p, kSaveDate,
                                             QStringLiteral("单据没有明细,不能保存"), &request))
        return ServiceAnswer{false, QVariant(), *refusal};
    const QString &date = request.date;
    const QString month = date.left(6);
    const ColumnPacket &packet = request.packet;
    QStringList errors;
    const QString time = text(p.value(2)).trimmed();
    DataPacket layout;
    layout.fields = packet.fields;
    const SaveKind kind = saveKind(layout, time);
    // A new bill without its time of saving could not be told from a resend, and must
    // never fall back to replacing the bill under the number it proposes.
    if (kind == SaveKind::NewBill &&
        (time.size() != 6 || !QTime::fromString(time, QStringLiteral("hhmmss")).isValid()))
        return refuse(QStringLiteral("新单据的保存时间不对: '%1',单据没有保存").arg(time));

    // Every line is read and checked before the database is touched. Each line keeps a
    // first place for the bill number, which is settled later.
    Utf8Values utf8(packet);
    std::vector<BoundValue> lines;
    readLines(packet, utf8, &lines, &errors);
    if (!errors.isEmpty())
        return ServiceAnswer{false, QVariant(), errors};

    const RecordReader first(packet, 0);
    const QString proposed = first.str("f_djh").trimmed();
    QString maker = first.str("f_zdrbm");
    QString makerName = first.str("f_zdrmc");
    const QString header = HostSchema::headerTable(QStringLiteral("000000"));
    for (const QString &why : {refusedText(proposed, header, "f_djh", "单据号"),
                               refusedText(maker, header, "f_zdrbm", "制单人编码"),
                               refusedText(makerName, header, "f_zdrmc", "制单人")}) {
        if (!why.isEmpty())
            errors.append(why);
    }
    if (!errors.isEmpty())
        return ServiceAnswer{false, QVariant(), errors};
    recordOperator(&maker, &makerName);
    // The version of the bill the browsing screen loaded; none from a screen or host that
    // does not carry it.
    const QString loadedVersion = first.str("f_bbh").trimmed();
    const QString saveTime =
            kind == SaveKind::NewBill ? time : m_clock().toString(QStringLiteral("hhmmss"));
    const BillToSave bill{kind,     month, date,      time,         saveTime,
                          proposed, maker, makerName, loadedVersion};
    return inTransaction([&](ServiceAnswer *answer,
                             QString *error) { return storeBill(bill, lines, answer, error); },
                         saveSettling(bill, lines));
}

BillServices::Settling BillServices::saveSettling(const BillToSave &bill,
                                                  const std::vector<BoundValue> &lines) const
{
    const bool fresh = bill.kind == SaveKind::NewBill;
    return Settling{
            fresh ? QStringLiteral("save of a new bill of %1 at %2").arg(bill.date, bill.saveTime)
                  : QStringLiteral("save of bill %1").arg(bill.proposed),
            QStringLiteral("单据 %1 已保存"), QStringLiteral("单据没有保存"),
            fresh ? QStringLiteral("保存时与数据库服务器的连接中断,服务器一直没有恢复,还不知道"
                                   "这张单据是否已经保存。请在服务器恢复后再按一次保存:已保存的"
                                   "单据不会重复保存,会告诉您它的单据号")
                  : QStringLiteral("保存时与数据库服务器的连接中断,服务器一直没有恢复,还不知道"
                                   "单据 %1 是否已经保存。请在服务器恢复后重新打开该单据核对")
                            .arg(bill.proposed),
            [this, &bill, &lines](ServiceAnswer *answer, QString *error) {
                return saveStored(bill, lines, answer, error);
            }};
}

bool BillServices::saveStored(const BillToSave &bill, const std::vector<BoundValue> &lines,
                              ServiceAnswer *answer, QString *error) const
{
    if (!m_db.lockKey(QStringLiteral("thbsd-date:") + bill.date, error) ||
        (!bill.proposed.isEmpty() &&
         !m_db.lockKey(QStringLiteral("thbsd-bill:") + bill.proposed, error)))
        return false;
    // A save stamps its bill with its maker and time: the bill so stamped with these lines
    // is this save's. A re-saved bill keeps its place and making date.
    const bool replaces = bill.kind == SaveKind::Resave && !bill.proposed.isEmpty();
    BillFound found{bill.month, false, {}, bill.date};
    if (replaces && (!findBill(bill.month, bill.proposed, &found, error) || !found.exists))
        return false;
    QString number;
    if (!findResend(found.month, isDate(found.made) ? found.made : bill.date, bill.maker,
                    bill.saveTime, lines, kLineWidth, &number, error) ||
        (replaces && number != bill.proposed))
        return false;
    *answer = ServiceAnswer{true, number, {}, number};
    return true;
}

bool BillServices::refused(ServiceAnswer *answer, const QString &message) const
{
    *answer = refuse(message);
    return false;
}

bool BillServices::storeBill(const BillToSave &bill, std::vector<BoundValue> &lines,
                             ServiceAnswer *answer, QString *error)
{
    // Hosts on a server take numbers of one date, and change one bill, one at a time; a
    // resend is looked for under the same lock, so two copies of one save store one bill.
    if (!m_db.lockKey(QStringLiteral("thbsd-date:") + bill.date, error) ||
        (!bill.proposed.isEmpty() &&
         !m_db.lockKey(QStringLiteral("thbsd-bill:") + bill.proposed, error)))
        return false;
    if (bill.kind == SaveKind::NewBill) {
        // A save whose answer was lost comes again with the first attempt's time: the bill
        // it stored is answered instead of storing it twice.
        QString stored;
        const bool resent = findResend(bill.month, bill.date, bill.maker, bill.time, lines,
                                       kLineWidth, &stored, error);
        if (!error->isEmpty())
            return false;
        if (resent) {
            *answer = ServiceAnswer{true, stored, {}, stored};
            return false; // nothing to store
        }
    }
    BillPlace place{bill.proposed, bill.month, bill.date};
    if (bill.kind == SaveKind::NewBill || bill.proposed.isEmpty()) {
        if (!settleNumber(bill, &place.number, answer, error))
            return false;
    } else if (!replaceStored(bill, &place, answer, error)) {
        return false;
    }
    if ((!place.recorded && !recordHistory(32, place.month, place.number, false, error)) ||
        !insertBill(bill, place, lines, error))
        return false;
    *answer = ServiceAnswer{
            true, place.number != bill.proposed ? place.number : QString(), {}, place.number};
    return true;
}

bool BillServices::settleNumber(const BillToSave &bill, QString *number, ServiceAnswer *answer,
                                QString *error) const
{
    // The number shown at opening is not reserved: keep it only while it is still free.
    // A new bill never replaces the one that holds it.
    const QString &proposed = bill.proposed;
    QString status;
    const bool exists = !proposed.isEmpty() && billExists(bill.month, proposed, &status, error);
    if (!error->isEmpty())
        return false;
    if (proposed.isEmpty() || exists || !proposed.startsWith(bill.date)) {
        if (!nextNumber(bill.date, number, error))
            return refused(answer, *error);
    }
    return true;
}

bool BillServices::replaceStored(const BillToSave &bill, BillPlace *place, ServiceAnswer *answer,
                                 QString *error)
{
    const QString &proposed = bill.proposed;
    BillFound stored;
    if (!findBill(bill.month, proposed, &stored, error))
        return false;
    place->month = stored.month;
    if (!stored.exists)
        return true;
    if (stored.status == u"1")
        return refused(answer, QStringLiteral("单据 %1 已经确认,不能再修改").arg(proposed));
    // Read under the bill's lock: a save that came in between is seen here.
    if (!bill.loadedVersion.isEmpty()) {
        QList<QVariantList> rows;
        if (!m_db.query(billRowsSql(place->month), {proposed}, &rows, error))
            return false;
        if (billVersion(rows) != bill.loadedVersion)
            return refused(answer, QStringLiteral("单据 %1 在您打开后已被他人修改,本次没有保存,"
                                                  "请重新打开该单据")
                                           .arg(proposed));
    }
    if (!recordHistory(32, place->month, proposed, true, error))
        return false;
    place->recorded = true;
    const QString zb = HostSchema::headerTable(place->month);
    const QString cb = HostSchema::lineTable(place->month);
    if (!m_db.query(QStringLiteral("delete from %1 where f_djh=?").arg(cb), {proposed}, nullptr,
                    error) ||
        !m_db.query(QStringLiteral("delete from %1 where f_djh=?").arg(zb), {proposed}, nullptr,
                    error))
        return false;
    // A replaced bill keeps the date it was made on.
    if (isDate(stored.made))
        place->made = stored.made;
    return true;
}

bool BillServices::insertBill(const BillToSave &bill, const BillPlace &place,
                              std::vector<BoundValue> &lines, QString *error)
{
    if (!m_db.query(QStringLiteral("insert into %1 (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_zt,f_bssj)"
                                   " values (?,?,?,?,'0',?)")
                            .arg(HostSchema::headerTable(place.month)),
                    {place.number, place.made, bill.maker, bill.makerName, bill.saveTime}, nullptr,
                    error))
        return false;
    static const QString insertLine =
            QStringLiteral("insert into %1 (%2,f_lsdj,f_lsje) values (%3)")
                    .arg(QStringLiteral("%1"), lineColumnList(0),
                         QStringLiteral("?,").repeated(kStoredWidth - 1) + u'?');
    // Without any price the values stay null: a column of nothing but nulls would be bound
    // without the type the server needs.
    static const QString unvalued =
            QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(QStringLiteral("%1"), lineColumnList(0),
                         QStringLiteral("?,").repeated(kLineWidth - 1) + u'?');
    const QByteArray numberUtf8 = place.number.toUtf8();
    for (size_t i = 0; i < lines.size(); i += size_t(kLineWidth))
        lines[i] = BoundValue::ofText(numberUtf8);
    const QString table = HostSchema::lineTable(place.month);
    std::vector<BoundValue> stored;
    if (!withRetailValues(lines, &stored, error))
        return false;
    return stored.empty() ? m_db.execRows(unvalued.arg(table), lines, kLineWidth, error)
                          : m_db.execRows(insertLine.arg(table), stored, kStoredWidth, error);
}

ServiceAnswer BillServices::loadBill(const QVariantList &p)
{
    const QString month = text(p.value(0)).trimmed().left(6);
    const QString billNo = text(p.value(1)).trimmed();
    if (!HostSchema::isMonth(month))
        return refuse(QStringLiteral("读取单据的年月参数不对: %1").arg(text(p.value(0))));
    DataPacket packet;
    packet.fields = loadedBillFields();
    // The empty text is what service 31 answers for "no first or last bill": an empty bill,
    // not an error.
    if (billNo.isEmpty())
        return ServiceAnswer{true, packet.toVariant(), {}};
    if (const auto refusal = monthRefusal(m_db, month, false))
        return refuse(*refusal);
    BillFound found;
    QString error;
    if (!findBill(month, billNo, &found, &error))
        return refuse(dbError(error));
    if (!found.exists)
        return refuse(QStringLiteral("没有找到单据 %1").arg(billNo));
    const QString target = found.month;
    QList<QVariantList> rows;
    const QString sql = billRowsSql(target);
    if (!m_db.query(sql, {billNo}, &rows, &error))
        return refuse(dbError(error));
    const QString version = billVersion(rows);
    const int versionField = packet.fieldIndex(QStringLiteral("f_bbh"));
    for (const QVariantList &row : std::as_const(rows)) {
        PacketRecord rec;
        for (int i = 0; i < packet.fields.size(); ++i) {
            if (i == versionField) {
                rec.append(version);
                continue;
            }
            const QVariant &v = row.at(i);
            switch (packet.fields.at(i).type) {
            case FieldType::Integer:
                rec.append(v.isValid() ? QVariant(int(v.toLongLong())) : QVariant());
                break;
            case FieldType::Float:
                rec.append(v.isValid() ? QVariant(v.toDouble()) : QVariant());
                break;
            default:
                rec.append(v.isValid() ? QVariant(v.toString()) : QVariant());
                break;
            }
        }
        packet.records.append(rec);
    }
    return ServiceAnswer{true, packet.toVariant(), {}};
}

ServiceAnswer BillServices::confirmBill(const QVariantList &p)
{
    BillToConfirm bill;
    if (std::optional<ServiceAnswer> refusal = readConfirmation(p, &bill))
        return *refusal;
    const Settling settling{
            QStringLiteral("confirmation of bill %1").arg(bill.billNo),
            QStringLiteral("单据 %1 已确认"), QStringLiteral("单据 %1 没有确认").arg(bill.billNo),
            QStringLiteral("确认时与数据库服务器的连接中断,服务器一直没有恢复,还不知道单据 %1 "
                           "是否已经确认。请在服务器恢复后重新打开该单据查看它的状态")
                    .arg(bill.billNo),
            [&](ServiceAnswer *answer, QString *error) {
                return confirmationStored(bill, answer, error);
            }};
    return inTransaction([&](ServiceAnswer *answer,
                             QString *error) { return confirmStored(bill, answer, error); },
                         settling);
}

bool BillServices::confirmationStored(const BillToConfirm &bill, ServiceAnswer *answer,
                                      QString *error) const
{
    const QString &billNo = bill.billNo;
    if (!m_db.lockKey(QStringLiteral("thbsd-bill:") + billNo, error))
        return false;
    BillFound found;
    if (!findBill(bill.month, billNo, &found, error) || !found.exists || found.status != u"1")
        return false;
    // Confirmed by this confirmation: its confirmer, date and time.
    QList<QVariantList> rows;
    if (!m_db.query(QStringLiteral("select f_qrrq,f_qrrbm,f_qrsj from %1 where f_djh=?")
                            .arg(HostSchema::headerTable(found.month)),
                    {billNo}, &rows, error) ||
        rows.isEmpty())
        return false;
    const QVariantList &row = rows.first();
    if (text(row.value(0)) != bill.date || text(row.value(1)) != bill.confirmer ||
        text(row.value(2)) != bill.time)
        return false;
    QString after;
    if (!resumePoint(bill.month, billNo, &after, error))
        return false;
    *answer = ServiceAnswer{true, after, {}, billNo};
    return true;
}

std::optional<ServiceAnswer> BillServices::readConfirmation(const QVariantList &p,
                                                            BillToConfirm *bill) const
{
    BillRequest request;
    if (const auto refusal = readBillRequest(m_db, p, kConfirmDate,
                                             QStringLiteral("没有要确认的单据"), &request))
        return ServiceAnswer{false, QVariant(), *refusal};
    const QString &date = request.date;
    bill->month = date.left(6);
    const ColumnPacket &packet = request.packet;
    QStringList errors;
    const RecordReader first(packet, 0);
    bill->billNo = first.str("f_djh").trimmed();
    if (bill->billNo.isEmpty())
        return refuse(QStringLiteral("没有要确认的单据号"));
    const QDateTime now = m_clock();
    bill->date = first.str("f_qrrq").trimmed();
    if (!isDate(bill->date))
        bill->date = isDate(date) ? date : now.toString(QStringLiteral("yyyyMMdd"));
    bill->time = text(p.value(2)).trimmed();
    if (bill->time.isEmpty())
        bill->time = now.toString(QStringLiteral("hhmmss"));
    bill->confirmer = first.str("f_qrrbm");
    bill->confirmerName = first.str("f_qrrmc");
    const QString header = HostSchema::headerTable(QStringLiteral("000000"));
    for (const QString &why : {refusedText(bill->confirmer, header, "f_qrrbm", "确认人编码"),
                               refusedText(bill->confirmerName, header, "f_qrrmc", "确认人")}) {
        if (!why.isEmpty())
            errors.append(why);
    }
    if (!errors.isEmpty())
        return ServiceAnswer{false, QVariant(), errors};
    recordOperator(&bill->confirmer, &bill->confirmerName);
    return std::nullopt;
}

bool BillServices::confirmStored(const BillToConfirm &bill, ServiceAnswer *answer, QString *error)
{
    const QString &billNo = bill.billNo;
    // A bill is confirmed, or changed, by one host at a time.
    if (!m_db.lockKey(QStringLiteral("thbsd-bill:") + billNo, error))
        return false;
    BillFound found;
    if (!findBill(bill.month, billNo, &found, error))
        return false;
    if (!found.exists)
        return refused(answer, QStringLiteral("没有找到单据 %1").arg(billNo));
    if (found.status == u"1")
        return refused(answer, QStringLiteral("单据 %1 已经确认,不能重复确认").arg(billNo));
    if (m_fourEyes && !m_operatorCode.isEmpty() &&
        QString::compare(found.maker, m_operatorCode, Qt::CaseInsensitive) == 0)
        return refused(answer, QStringLiteral("此单据由您本人制单，须由他人确认"));
    const QString lines = HostSchema::lineTable(found.month);
    const QString moves = movesSql(lines);
    QList<QVariantList> rows;
    if (!lockStock(moves, billNo, &rows, error))
        return false;
    const qlonglong moveCount = rows.isEmpty() ? -1 : rows.first().value(6).toLongLong();
    if (rows.size() != moveCount && !explainMissingStock(moves, lines, billNo, answer, error))
        return false;
    if (const std::optional<QString> shortage = shortStock(rows))
        return refused(answer, *shortage);
    if (!recordHistory(34, found.month, billNo, true, error) ||
        (!rows.isEmpty() && !moveStock(moves, billNo, error)) ||
        !valueLines(found.month, billNo, "f_zydj", "f_zyje", costPrice(), error))
        return false;
    if (!m_db.query(QStringLiteral("update %1 set f_zt='1',f_qrrq=?,f_qrrbm=?,f_qrrmc=?,f_qrsj=?"
                                   " where f_djh=?")
                            .arg(HostSchema::headerTable(found.month)),
                    {bill.date, bill.confirmer, bill.confirmerName, bill.time, billNo}, nullptr,
                    error))
        return false;
    QString after;
    if (!resumePoint(bill.month, billNo, &after, error))
        return false;
    *answer = ServiceAnswer{true, after, {}, billNo};
    return true;
}

bool BillServices::lockStock(const QString &moves, const QString &billNo, QList<QVariantList> *rows,
                             QString *error) const
{
    // Each move with the stock row it takes from, locked in goods order so that two
    // confirmations never wait for each other in a circle; and how many moves there are,
    // so that one without a stock row is seen.
    const QString ownLocks = m_db.lockRows().isEmpty() ? QString() : m_db.lockRows() + " of s";
    return m_db.query(QStringLiteral("select m.f_spbm,m.src,m.qty,s.f_cwbm,s.f_spbm,s.f_sl,"
                                     "(select count(*) from %1 n) from %1 m join tbcwsp s"
                                     " on s.f_cwbm=m.src and s.f_ID='' and s.f_spbm=m.f_spbm"
                                     " order by s.f_spbm,s.f_cwbm,m.dst")
                                      .arg(moves) +
                              ownLocks,
                      {billNo, billNo}, rows, error);
}

bool BillServices::explainMissingStock(const QString &moves, const QString &lines,
                                       const QString &billNo, ServiceAnswer *answer,
                                       QString *error) const
{
    // A move without stock to take from, or none at all: say which.
    QList<QVariantList> all;
    if (!m_db.query(QStringLiteral("select m.f_spbm,m.src,m.qty,s.f_cwbm from %1 m"
                                   " left join tbcwsp s on s.f_cwbm=m.src and s.f_ID=''"
                                   " and s.f_spbm=m.f_spbm order by m.f_spbm,m.src,m.dst")
                            .arg(moves),
                    {billNo}, &all, error))
        return false;
    for (const QVariantList &m : std::as_const(all)) {
        if (!m.at(3).isValid())
            return refused(answer,
                           QStringLiteral("商品(%1)在储位%2的库存不足,当前库存为0,需要%3")
                                   .arg(text(m.at(0)), text(m.at(1)), qtyText(m.at(2).toDouble())));
    }
    if (!all.isEmpty())
        return true;
    QVariant lineCount;
    if (!m_db.scalar(QStringLiteral("select count(*) from %1 where f_djh=?").arg(lines), {billNo},
                     &lineCount, error))
        return false;
    if (lineCount.toLongLong() == 0)
        return refused(answer, QStringLiteral("单据 %1 没有明细,不能确认").arg(billNo));
    return true;
}

bool BillServices::moveStock(const QString &moves, const QString &billNo, QString *error) const
{
    // Grouped by the stock row itself: each row is taken from, or added to, once by all its
    // moves. A target location without a row for the goods gets one.
    return m_db.query(QStringLiteral("update tbcwsp set f_sl=tbcwsp.f_sl-u.qty from"
                                     " (select s.f_cwbm cw,s.f_spbm sp,sum(m.qty) qty from %1 m"
                                     " join tbcwsp s on s.f_cwbm=m.src and s.f_ID=''"
                                     " and s.f_spbm=m.f_spbm group by s.f_cwbm,s.f_spbm) u"
                                     " where tbcwsp.f_cwbm=u.cw and tbcwsp.f_ID=''"
                                     " and tbcwsp.f_spbm=u.sp")
                              .arg(moves),
                      {billNo}, nullptr, error) &&
           m_db.query(QStringLiteral("update tbcwsp set f_sl=tbcwsp.f_sl+u.qty from"
                                     " (select d.f_cwbm cw,d.f_spbm sp,sum(m.qty) qty from %1 m"
                                     " join tbcwsp d on d.f_cwbm=m.dst and d.f_ID=''"
                                     " and d.f_spbm=m.f_spbm group by d.f_cwbm,d.f_spbm) u"
                                     " where tbcwsp.f_cwbm=u.cw and tbcwsp.f_ID=''"
                                     " and tbcwsp.f_spbm=u.sp")
                              .arg(moves),
                      {billNo}, nullptr, error) &&
           m_db.query(QStringLiteral("insert into tbcwsp (f_cwbm,f_ID,f_spbm,f_sphh,f_spmc,f_sl)"
                                     " select m.dst,'',s.f_spbm,max(s.f_sphh),max(s.f_spmc),"
                                     "sum(m.qty) from %1 m join tbcwsp s on s.f_cwbm=m.src and"
                                     " s.f_ID='' and s.f_spbm=m.f_spbm where not exists (select 1"
                                     " from tbcwsp d where d.f_cwbm=m.dst and d.f_ID=''"
                                     " and d.f_spbm=m.f_spbm) group by m.dst,s.f_spbm"
                                     " on conflict (f_cwbm,f_ID,f_spbm)"
                                     " do update set f_sl=tbcwsp.f_sl+excluded.f_sl")
                              .arg(moves),
                      {billNo}, nullptr, error);
}

bool BillServices::resumePoint(const QString &month, const QString &billNo, QString *after,
                               QString *error) const
{
    // The screen asks for the next unconfirmed bill after this answer. Later bills come
    // first; when none is left after it, the nearest earlier one is reached by answering
    // the number just before it (or the empty text, which every number follows).
    const QString table = HostSchema::headerTable(month);
    const QString earlier =
            QStringLiteral("(select max(f_djh) from %1 where f_djh<? and f_zt='0')").arg(table);
    QList<QVariantList> rows;
    if (!m_db.query(QStringLiteral("select (select min(f_djh) from %1 where f_djh>? and f_zt='0'),"
                                   "%2,(select max(f_djh) from %1 where f_djh<%2)")
                            .arg(table, earlier),
                    {billNo, billNo, billNo}, &rows, error))
        return false;
    const QVariantList r = rows.value(0);
    *after = billNo;
    if (r.value(0).isValid() || !r.value(1).isValid())
        return true;
    *after = r.value(2).isValid() ? r.value(2).toString() : QString();
    return true;
}

bool BillServices::valueLines(const QString &month, const QString &billNo, const char *priceColumn,
                              const char *valueColumn, const QString &priceExpr,
                              QString *error) const
{
    // One statement for all lines, each reading its goods through the key; a line whose
    // goods are gone keeps no value (null).
    const QString table = HostSchema::lineTable(month);
    const QString price = m_db.money(priceExpr, QStringLiteral("1"));
    return m_db.query(QStringLiteral("update %1 set (%2,%3)=(select %4,%5 from tbspda sp"
                                     " where sp.f_spbm=%1.f_spbm) where f_djh=?")
                              .arg(table, QLatin1String(priceColumn), QLatin1String(valueColumn),
                                   price, m_db.money(price, table + QStringLiteral(".f_bssl"))),
                      {billNo}, nullptr, error);
}

bool BillServices::recordHistory(int service, const QString &month, const QString &billNo,
                                 bool stored, QString *error) const
{
    const QString time = m_clock().toString(QStringLiteral("yyyyMMddHHmmss"));
    return BillHistory::record(m_db, {billNo, service, m_operatorCode, time, month, stored}, error);
}

bool BillServices::withRetailValues(const std::vector<BoundValue> &lines,
                                    std::vector<BoundValue> *stored, QString *error) const
{
    // The prices of the moment, whatever the packet says: one key lookup a line.
    std::vector<BoundValue> codes;
    codes.reserve(lines.size() / kLineWidth);
    for (size_t i = kCodeAt; i < lines.size(); i += kLineWidth)
        codes.push_back(lines[i]);
    std::vector<double> prices;
    if (!m_db.realOfEach(QStringLiteral("tbspda"), QStringLiteral("f_spbm"),
                         QStringLiteral("f_xsdj"), codes, &prices, error))
        return false;
    if (std::all_of(prices.begin(), prices.end(), [](double p) { return std::isnan(p); }))
        return true;
    stored->reserve(lines.size() / kLineWidth * kStoredWidth);
    for (size_t i = 0, at = 0; i < lines.size(); i += kLineWidth, ++at) {
        stored->insert(stored->end(), lines.begin() + qsizetype(i),
                       lines.begin() + qsizetype(i + kLineWidth));
        const double unit = ProductRounded(2, prices[at], 1);
        const double value = ProductRounded(2, unit, lines[i + kQtyAt].real);
        stored->push_back(std::isnan(unit) ? BoundValue() : BoundValue::ofReal(unit));
        stored->push_back(std::isnan(value) ? BoundValue() : BoundValue::ofReal(value));
    }
    return true;
}
