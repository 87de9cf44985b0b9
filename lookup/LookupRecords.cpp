/*
 * Copies the current record of a goods detail query into a TGoodsInfo and formats numbers for the
 * lists with two decimals. WriteGoodsRecord reads each field by name, so the dataset must already
 * stand on the wanted record. FormatTwoDecimals takes one of two rounding paths, depending on the
 * size of the value.
 */
#include "LookupRecords.h"

#include "ClientDataSet.h"
#include "GridRoutines.h"

#include <cmath>

void WriteGoodsRecord(const ClientDataSet &ds, TGoodsInfo &info, bool withSubCode)
{
    info.Code = ds.fieldText(QStringLiteral("f_spbm"));
    info.ArticleNo = ds.fieldText(QStringLiteral("f_sphh"));
    info.Name = ds.fieldText(QStringLiteral("f_spmc"));
    info.BatchFlag = int(ds.fieldInt(QStringLiteral("f_phhs")));
    info.SubCodeFlag = int(ds.fieldInt(QStringLiteral("f_zmqy")));
    info.Origin = ds.fieldText(QStringLiteral("f_spcd"));
    info.Model = ds.fieldText(QStringLiteral("f_ggxh"));
    info.TaxRate = ds.fieldFloat(QStringLiteral("f_sl"));
    info.OutputTaxRate = ds.fieldFloat(QStringLiteral("f_xxsl"));
    info.Unit = ds.fieldText(QStringLiteral("f_jldw"));
    info.ManufacturerCode = ds.fieldText(QStringLiteral("f_sccsbm"));
    info.ShelfLife = int(ds.fieldInt(QStringLiteral("f_bzq")));
    info.RetailPrice = ds.fieldFloat(QStringLiteral("f_xsdj"));
    info.MemberPrice = ds.fieldFloat(QStringLiteral("f_hyj"));
    info.LastPurchasePrice = ds.fieldFloat(QStringLiteral("f_zhjj"));
    info.MinPrice = ds.fieldFloat(QStringLiteral("f_zdsj"));
    info.MaxPrice = ds.fieldFloat(QStringLiteral("f_zgsj"));
    info.MaxStock = ds.fieldFloat(QStringLiteral("f_zgkc"));
    info.MinStock = ds.fieldFloat(QStringLiteral("f_zdkc"));
    info.CreatedDate = ds.fieldText(QStringLiteral("f_jdrq"));
    info.SalesControl = int(ds.fieldInt(QStringLiteral("f_xskz")));
    info.GoodsLevel = int(ds.fieldInt(QStringLiteral("f_jb")));
    info.Barcode = ds.fieldText(QStringLiteral("f_sptm"));
    info.Category = ds.fieldText(QStringLiteral("f_spfl"));
    // Without withSubCode, the three sub-code fields keep whatever info already held.
    if (withSubCode) {
        info.SubCode = ds.fieldText(QStringLiteral("f_zmbm"));
        info.SubCodeName = ds.fieldText(QStringLiteral("f_zmmc"));
        info.SubCodeSpec = ds.fieldText(QStringLiteral("f_zmgg"));
    }
    // The ratio chooses the pack fields: a ratio of 12 keeps f_jldw_, 12 and f_xsdj_, while a
    // ratio of 1, 0 or below gives an empty unit, a ratio of 1 and a price of 0.
    const double ratio = ds.fieldFloat(QStringLiteral("f_dwbl"));
    info.BarcodeSeq = int(ds.fieldInt(QStringLiteral("f_xh")));
    if (ratio > 1) {
        info.PackUnit = ds.fieldText(QStringLiteral("f_jldw_"));
        info.PackRatio = ratio;
        info.PackPrice = ds.fieldFloat(QStringLiteral("f_xsdj_"));
    } else {
        info.PackUnit.clear();
        info.PackRatio = 1;
        info.PackPrice = 0;
    }
}

QString FormatTwoDecimals(double value)
{
    // Below 10^12 the rounded decimal survives the trip through a double, so it is written
    // as rounded, without reading it back (a list formats two numbers a row).
    if (std::fabs(value) < 1e12)
        return FormatRounded(2, value);
    // From 10^12 in size upward, RoundHalfUp rounds the value to two places and QString::number
    // then writes it fixed with two decimals.
    const double r = RoundHalfUp(2, value);
    // No "-0.00" for a value that rounds to nothing.
    return QString::number(r == 0 ? 0.0 : r, 'f', 2);
}
