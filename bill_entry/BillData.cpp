#include "BillData.h"

#include "ClientDataSet.h"
#include "UnitSet.h"

namespace BillData {
namespace {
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
    return QVariantList{QStringLiteral("-1"), makingDate.left(8), QString(), QString(), QVariant()};
}

QString billNumberFromAnswer(const QString &answer, const QString &makingDate)
{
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
    return d.mid(0, 4) + QLatin1Char('-') + d.mid(4, 2) + QLatin1Char('-') + d.mid(6, 2);
}

void FillEntryPass(ClientDataSet &cds, const TTransferRecords &lines, const QString &billNo)
{
    cds.close();
    cds.createDataSet(entryPassFields());
    for (int i = 0; i < lines.Count(); ++i) {
        const TTransferRecord &r = lines.Items(i);
        cds.append();
        setGoodsFields(cds, r);
        cds.setField(QStringLiteral("f_djh"), billNo);
        cds.setField(QStringLiteral("f_Dnxh"), r.f_dnxh);
        cds.setField(QStringLiteral("f_zdrq"), r.f_zdrq);
        cds.setField(QStringLiteral("f_zdrbm"), r.f_zdrbm);
        cds.setField(QStringLiteral("f_zdrmc"), r.f_zdrmc);
        cds.setField(QStringLiteral("f_jldwlx"), r.f_jldwlx);
        cds.setField(QStringLiteral("f_jldw"), r.f_jldw);
        cds.setField(QStringLiteral("f_dwbl"), r.f_dwbl);
        cds.setField(QStringLiteral("f_zysl"), r.f_bssl);
        cds.setField(QStringLiteral("f_sl"), r.f_sl * 100);
        cds.setField(QStringLiteral("f_zyyybm"), r.f_zyyybm);
        cds.setField(QStringLiteral("f_yyzjf"), r.f_yyzjf);
        cds.setField(QStringLiteral("f_yynl"), r.f_yynl);
        cds.setField(QStringLiteral("f_scrq"), r.f_scrq);
        cds.setField(QStringLiteral("f_cwbm"), kSourceLocation);
        cds.setField(QStringLiteral("f_mbcwbm"), kTargetLocation);
        cds.post();
    }
}

bool FillEntryPrint(ClientDataSet &cds, const TTransferRecords &lines, const EntryHeader &h)
{
    if (lines.Count() == 0)
        return false;
    cds.close();
    cds.createDataSet(printFields());
    for (int i = 0; i < lines.Count(); ++i) {
        const TTransferRecord &r = lines.Items(i);
        cds.append();
        setGoodsFields(cds, r);
        cds.setField(QStringLiteral("f_djh"), r.f_djh);
        cds.setField(QStringLiteral("f_zdrq"), displayDate(h.date));
        cds.setField(QStringLiteral("f_zdrbm"), h.userCode);
        cds.setField(QStringLiteral("f_zdrmc"), h.userName);
        cds.setField(QStringLiteral("f_jldw"), r.f_jldw);
        cds.setField(QStringLiteral("f_dwbl"), r.f_dwbl);
        cds.setField(QStringLiteral("f_sl"), r.f_sl * 100);
        cds.setField(QStringLiteral("f_cwbm"), kSourceLocation);
        cds.setField(QStringLiteral("f_qrrq"), QString());
        cds.setField(QStringLiteral("f_qrrbm"), QString());
        cds.setField(QStringLiteral("f_qrrmc"), QString());
        cds.setField(QStringLiteral("f_bssl"), r.f_bssl);
        cds.setField(QStringLiteral("f_mbcwbm"), kTargetLocation);
        cds.post();
    }
    return true;
}
} // namespace BillData
