/*
 * Declares the field lists of the bill's datasets and fills them from line records. The entry
 * packet and the print set are built from the small text, integer and real helpers. FillEntryPass
 * and FillEntryPrint recreate the set, look each field position up once and append whole records,
 * while setStoredPrintFields writes one print record field by field for the browse screens. Other
 * helpers build the host's request lists, turn a short answer into a full bill number, format
 * dates, convert tax fractions and compare two packets regardless of bill number.
 */
#include "BillData.h"

#include "BillLines.h"
#include "ClientDataSet.h"

#include <cmath>

namespace BillData {
namespace {
// Text fields default to 20 characters; integer and real fields carry no size.
FieldDef text(const char *name, int size = 20)
{
    return {QString::fromLatin1(name), FieldType::String, size};
}
FieldDef integer(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Integer, 0};
}
FieldDef real(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Float, 0};
}
} // namespace

QList<FieldDef> entryPassFields()
{
    // The entry packet declares 38 fields. FillEntryPass writes only some of them, such as f_zysl,
    // and leaves the rest as each new record starts out.
    return {text("f_spbm"),       text("f_sphh"),       text("f_spmc", 60),   text("f_sptm"),
            text("f_spcd", 12),   text("f_ggxh"),       text("f_bzjldw"),     text("f_djh", 12),
            integer("f_Dnxh"),    text("f_zdrq", 8),    text("f_zdrbm", 8),   text("f_zdrmc", 8),
            text("f_zrbmbm", 12), text("f_Zrbmmc", 60), text("f_zcbmbm", 12), text("f_zcbmmc", 60),
            integer("f_jldwlx"),  text("f_jldw"),       real("f_dwbl"),       real("f_zysl"),
            real("f_zydj"),       real("f_zyje"),       real("f_zysj"),       real("f_sl"),
            real("f_lsdj"),       real("f_lsje"),       text("f_zyyybm"),     text("f_yyzjf"),
            text("f_yynl", 30),   text("f_ddlx", 1),    text("f_ddh"),        integer("f_dddnxh"),
            text("f_scrq", 8),    text("f_thlx", 1),    text("f_cwbm", 10),   text("f_zpbz", 1),
            text("f_dhbm", 12),   text("f_mbcwbm", 10)};
}

QList<FieldDef> printFields()
{
    return {text("f_spbm"),      text("f_sphh"),     text("f_spmc", 60),  text("f_sptm"),
            text("f_spcd", 12),  text("f_ggxh"),     text("f_bzjldw"),    text("f_djh"),
            integer("f_Dnxh"),   text("f_zdrq", 12), text("f_zdrbm", 8),  text("f_zdrmc", 8),
            integer("f_jldwlx"), text("f_jldw"),     real("f_dwbl"),      real("f_sl"),
            text("f_cwbm", 10),  integer("f_ddnxh"), text("f_qrrq", 12),  text("f_qrrbm", 8),
            text("f_qrrmc", 8),  real("f_bssl"),     text("f_mbcwbm", 10)};
}

QVariant newNumberParams(const QString &makingDate)
{
    // makingDate is cut to its first 8 characters, the yyyymmdd part.
    return QVariantList{QStringLiteral("-1"), makingDate.left(8), QString(), QString(), QVariant()};
}

QString billNumberFromAnswer(const QString &answer, const QString &makingDate)
{
    // A 4-character answer is only the sequence part and is prefixed with the date: "0007" with
    // "yyyymmdd" gives "yyyymmdd0007". An answer of any other length is taken as the whole number.
    return answer.size() == 4 ? makingDate + answer : answer;
}

QVariant saveParams(const QString &makingDate, const QVariant &packet, const QString &time)
{
    return QVariantList{makingDate, packet, time, QVariant(), QVariant()};
}

void setGoodsFields(ClientDataSet &cds, const TTransferRecord &r)
{
    cds.setField(QStringLiteral("f_spbm"), r.f_spbm);
    cds.setField(QStringLiteral("f_sphh"), r.f_sphh);
    cds.setField(QStringLiteral("f_spmc"), r.f_spmc);
    cds.setField(QStringLiteral("f_sptm"), r.f_sptm);
    cds.setField(QStringLiteral("f_spcd"), r.f_spcd);
    cds.setField(QStringLiteral("f_ggxh"), r.f_ggxh);
    cds.setField(QStringLiteral("f_bzjldw"), r.f_bzjldw);
}

namespace {
// The printed packing reads "ratio, standard unit / pack unit": a line counted in the
// standard unit without a pack unit of its own would print a bare "1包/".
QString packUnit(const TTransferRecord &r)
{
    return r.f_jldw.trimmed().isEmpty() ? r.f_bzjldw : r.f_jldw;
}
} // namespace

void setStoredPrintFields(ClientDataSet &cds, const TTransferRecord &r)
{
    setGoodsFields(cds, r);
    cds.setField(QStringLiteral("f_Djh"), r.f_djh);
    cds.setField(QStringLiteral("f_Zdrbm"), r.f_zdrbm);
    cds.setField(QStringLiteral("f_Zdrmc"), r.f_zdrmc);
    cds.setField(QStringLiteral("f_Jldw"), packUnit(r));
    cds.setField(QStringLiteral("f_Dwbl"), r.f_dwbl);
    cds.setField(QStringLiteral("f_bssl"), r.f_bssl);
    // The tax is printed as a percentage by a plain multiply; TaxPercent's rounding is used only
    // for the entry packet.
    cds.setField(QStringLiteral("f_sl"), r.f_sl * 100);
    // Every print record gets the same location constants, not values from the line.
    cds.setField(QStringLiteral("f_cwbm"), kSourceLocation);
    cds.setField(QStringLiteral("f_mbcwbm"), kTargetLocation);
}

QHash<QString, QString> printCaptions()
{
    static const char *const kCaptions[][2] = {
            {"f_spbm", "商品编码"},       {"f_sphh", "商品货号"},       {"f_spmc", "商品名称"},
            {"f_sptm", "商品条码"},       {"f_spcd", "商品产地"},       {"f_ggxh", "规格型号"},
            {"f_bzjldw", "标准计量单位"}, {"f_djh", "单据号"},          {"f_dnxh", "单内序号"},
            {"f_zdrq", "制单日期"},       {"f_zdrbm", "制单人编码"},    {"f_zdrmc", "制单人名称"},
            {"f_jldwlx", "计量单位类型"}, {"f_jldw", "计量单位"},       {"f_dwbl", "包装率"},
            {"f_sl", "商品税率"},         {"f_cwbm", "原储位编码"},     {"f_ddnxh", "订单内序号"},
            {"f_qrrq", "确认日期"},       {"f_qrrbm", "确认人编码"},    {"f_qrrmc", "确认人名称"},
            {"f_bssl", "报损数量"},       {"f_mbcwbm", "目标储位编码"}, {"djh", "单据号"},
            {"zdrq", "制单日期"},         {"zdrbm", "制单人编码"},      {"zdrmc", "制单人名称"},
            {"qrrq", "确认日期"},         {"qrrbm", "确认人编码"},      {"qrrmc", "确认人名称"},
            {"numformat", "数量格式"},    {"hjhs", "合计行数"},         {"hjsl", "合计数量"},
    };
    QHash<QString, QString> out;
    for (const auto &c : kCaptions)
        out.insert(QLatin1String(c[0]), QString::fromUtf8(c[1]));
    return out;
}

QString helpOutputs()
{
    return QStringLiteral(
            "可输出项(报表名称为退货报损单)：\n"
            "\n"
            "    制单日期  : [zdrq]               制单人编码: [zdrbm]  \n"
            "    制单人名称: [zdrmc]              商品编码  : [Cdsprint.\"f_Spbm\"]\n"
            "    确认日期  : [qrrq]               确认人编码: [qrrbm]  \n"
            "    确认人名称: [qrrmc]              \n"
            "    商品货号  : [Cdsprint.\"f_Sphh\"]  商品条码  : [Cdsprint.\"f_Sptm\"] \n"
            "    商品名称  : [Cdsprint.\"f_Spmc\"]  商品产地  : [Cdsprint.\"f_Spcd\"]\n"
            "    规格型号  : [Cdsprint.\"f_ggxh\"]  商品税率  : [Cdsprint.\"f_sl\"]\n"
            "    计量单位  : [Cdsprint.\"f_Jldw\"]  包 装 率  : [Cdsprint.\"f_dwbl\"]\n"
            "    标准计量单位:[Cdsprint.\"f_bzJldw\"] 报损数量  : [Cdsprint.\"f_bssl\"]\n"
            "    页   码   : [Page#]          总计页码  : [TotalPages]\n"
            "\n");
}

QString displayDate(const QString &d)
{
    // Takes a yyyymmdd text and inserts dashes. A shorter text gives empty pieces, so six
    // characters give "yyyy-mm-".
    return d.mid(0, 4) + QLatin1Char('-') + d.mid(4, 2) + QLatin1Char('-') + d.mid(6, 2);
}

namespace {
/// A dataset's field positions, looked up once for a fill of many records.
class Positions
{
public:
    explicit Positions(const ClientDataSet &cds)
        : m_cds(cds)
    {
    }
    // A missing field is caught by Q_ASSERT, which acts only in debug builds.
    int operator()(const char *name) const
    {
        const int i = m_cds.fieldIndex(QString::fromLatin1(name));
        Q_ASSERT(i >= 0);
        return i;
    }

private:
    const ClientDataSet &m_cds;
};

struct GoodsPositions
{
    int spbm, sphh, spmc, sptm, spcd, ggxh, bzjldw;
    explicit GoodsPositions(const Positions &at)
        : spbm(at("f_spbm"))
        , sphh(at("f_sphh"))
        , spmc(at("f_spmc"))
        , sptm(at("f_sptm"))
        , spcd(at("f_spcd"))
        , ggxh(at("f_ggxh"))
        , bzjldw(at("f_bzjldw"))
    {
    }
    // record must point at a record at least as wide as the dataset these positions came from.
    void set(QVariant *record, const TTransferRecord &r) const
    {
        record[spbm] = r.f_spbm;
        record[sphh] = r.f_sphh;
        record[spmc] = r.f_spmc;
        record[sptm] = r.f_sptm;
        record[spcd] = r.f_spcd;
        record[ggxh] = r.f_ggxh;
        record[bzjldw] = r.f_bzjldw;
    }
};
} // namespace

void FillEntryPass(ClientDataSet &cds, const TTransferRecords &lines, const QString &billNo)
{
    // The dataset is recreated empty on every fill, so earlier records are dropped.
    cds.close();
    cds.createDataSet(entryPassFields());
    const Positions at(cds);
    const GoodsPositions goods(at);
    const int djh = at("f_djh"), dnxh = at("f_Dnxh"), zdrq = at("f_zdrq"), zdrbm = at("f_zdrbm"),
              zdrmc = at("f_zdrmc"), jldwlx = at("f_jldwlx"), jldw = at("f_jldw"),
              dwbl = at("f_dwbl"), zysl = at("f_zysl"), sl = at("f_sl"), zyyybm = at("f_zyyybm"),
              yyzjf = at("f_yyzjf"), yynl = at("f_yynl"), scrq = at("f_scrq"), cwbm = at("f_cwbm"),
              mbcwbm = at("f_mbcwbm");
    cds.reserve(lines.Count());
    const qsizetype width = cds.fields().size();
    // The bill number and both locations are made into QVariants once and copied into each record.
    const QVariant source(kSourceLocation), target(kTargetLocation), number(billNo);
    for (int i = 0; i < lines.Count(); ++i) {
        const TTransferRecord &r = lines.Items(i);
        // Appended whole: the same values as field by field, without a lookup per field.
        PacketRecord record(width);
        QVariant *v = record.data();
        goods.set(v, r);
        // Every line gets the bill number passed in, not its own f_djh.
        v[djh] = number;
        v[dnxh] = r.f_dnxh;
        v[zdrq] = r.f_zdrq;
        v[zdrbm] = r.f_zdrbm;
        v[zdrmc] = r.f_zdrmc;
        v[jldwlx] = r.f_jldwlx;
        v[jldw] = r.f_jldw;
        v[dwbl] = r.f_dwbl;
        // The packet's f_zysl is filled from the line's f_bssl, and f_sl becomes a percentage
        // through TaxPercent.
        v[zysl] = r.f_bssl;
        v[sl] = TaxPercent(r.f_sl);
        v[zyyybm] = r.f_zyyybm;
        v[yyzjf] = r.f_yyzjf;
        v[yynl] = r.f_yynl;
        v[scrq] = r.f_scrq;
        v[cwbm] = source;
        v[mbcwbm] = target;
        cds.appendRecord(std::move(record));
    }
}

// Converts a fraction to a percent at six decimals. 0.07 gives 7.000000000000001, times 1e6 is
// 7000000.000000001, which rounds to 7000000 and divides back to 7.
double TaxPercent(double fraction)
{
    // 0.07 * 100 is 7.000000000000001; six decimals are more than any rate has.
    return std::round(fraction * 100 * 1e6) / 1e6;
}

bool SameBill(const DataPacket &a, const DataPacket &b)
{
    // Different field lists or record counts are never the same bill.
    if (a.fields != b.fields || a.records.size() != b.records.size())
        return false;
    // The f_djh column is left out of the comparison, so packets that differ only in bill number
    // count as the same. Without that field the index is -1 and every column is compared.
    const int number = a.fieldIndex(QStringLiteral("f_djh"));
    // Values of one type compare as they would be sent: a null is no empty text.
    const auto same = [](const QVariant &x, const QVariant &y) {
        if (x.metaType() != y.metaType())
            return false;
        if (x.typeId() == QMetaType::Double)
            return x.toDouble() == y.toDouble();
        return x == y;
    };
    for (qsizetype r = 0; r < a.records.size(); ++r) {
        const PacketRecord &x = a.records.at(r);
        const PacketRecord &y = b.records.at(r);
        if (x.size() != y.size())
            return false;
        for (qsizetype c = 0; c < x.size(); ++c) {
            if (c != number && !same(x.at(c), y.at(c)))
                return false;
        }
    }
    return true;
}

bool FillEntryPrint(ClientDataSet &cds, const TTransferRecords &lines, const EntryHeader &h)
{
    // No lines means no print set: the dataset is left as it was and false is returned.
    if (lines.Count() == 0)
        return false;
    cds.close();
    cds.createDataSet(printFields());
    const Positions at(cds);
    const GoodsPositions goods(at);
    const int djh = at("f_djh"), zdrq = at("f_zdrq"), zdrbm = at("f_zdrbm"), zdrmc = at("f_zdrmc"),
              jldw = at("f_jldw"), dwbl = at("f_dwbl"), sl = at("f_sl"), cwbm = at("f_cwbm"),
              qrrq = at("f_qrrq"), qrrbm = at("f_qrrbm"), qrrmc = at("f_qrrmc"),
              bssl = at("f_bssl"), mbcwbm = at("f_mbcwbm");
    // The maker fields come from h, not the lines, and the date is formatted once for all records.
    const QString made = displayDate(h.date);
    const qsizetype width = cds.fields().size();
    for (int i = 0; i < lines.Count(); ++i) {
        const TTransferRecord &r = lines.Items(i);
        PacketRecord record(width);
        QVariant *v = record.data();
        goods.set(v, r);
        v[djh] = r.f_djh;
        v[zdrq] = made;
        v[zdrbm] = h.userCode;
        v[zdrmc] = h.userName;
        v[jldw] = packUnit(r);
        v[dwbl] = r.f_dwbl;
        v[sl] = r.f_sl * 100;
        v[cwbm] = kSourceLocation;
        // The confirmer fields are written as empty text, not left null.
        v[qrrq] = QString();
        v[qrrbm] = QString();
        v[qrrmc] = QString();
        v[bssl] = r.f_bssl;
        v[mbcwbm] = kTargetLocation;
        cds.appendRecord(std::move(record));
    }
    return true;
}
} // namespace BillData
