#pragma once
// The result records of the goods and reason lookups, owned by the screen. An empty Code
// means that nothing was chosen.

#include "LookupSet.h"

#include <QString>

class ClientDataSet;

struct TGoodsInfo
{
    QString Code;                 ///< f_spbm
    QString ArticleNo;            ///< f_sphh
    QString Name;                 ///< f_spmc
    int BatchFlag = 0;            ///< f_phhs
    int SubCodeFlag = 0;          ///< f_zmqy
    QString Origin;               ///< f_spcd
    QString Model;                ///< f_ggxh, size or model
    double TaxRate = 0;           ///< f_sl
    double OutputTaxRate = 0;     ///< f_xxsl
    QString Unit;                 ///< f_jldw
    QString ManufacturerCode;     ///< f_sccsbm
    int ShelfLife = 0;            ///< f_bzq
    double RetailPrice = 0;       ///< f_xsdj
    double MemberPrice = 0;       ///< f_hyj
    double LastPurchasePrice = 0; ///< f_zhjj
    double MinPrice = 0;          ///< f_zdsj
    double MaxPrice = 0;          ///< f_zgsj
    double MaxStock = 0;          ///< f_zgkc
    double MinStock = 0;          ///< f_zdkc
    QString CreatedDate;          ///< f_jdrq
    int SalesControl = 0;         ///< f_xskz
    int GoodsLevel = 0;           ///< f_jb
    QString Barcode;              ///< f_sptm
    int BarcodeSeq = 0;           ///< f_xh
    QString PackUnit;             ///< f_jldw_, the pack's unit
    double PackRatio = 0;         ///< f_dwbl, units per pack
    double PackPrice = 0;         ///< f_xsdj_
    QString SubCode;              ///< f_zmbm
    QString SubCodeName;          ///< f_zmmc
    QString SubCodeSpec;          ///< f_zmgg
    QString Category;             ///< f_spfl

    void clear() { *this = TGoodsInfo(); }
};

struct TReasonInfo
{
    QString Code;     ///< f_yybm
    QString Mnemonic; ///< f_zjf
    QString Text;     ///< f_yymc

    void clear() { *this = TReasonInfo(); }
};

/// Kinds of business a goods item may take part in (members 0 to 55).
using TGoodsOperations = LookupSet<56>;
namespace GoodsOperation {
inline constexpr int TransferOutReturn = 16; ///< needs f_yxxsth = 1
inline constexpr int TransferInReturn = 18;  ///< needs f_yxjhth = 1
} // namespace GoodsOperation

/// Writes the current record of a goods detail query into info, then applies the pack
/// rule: a pack ratio above 1 keeps the pack's sequence, unit, ratio and price; otherwise
/// the unit is emptied, the ratio is 1 and the price 0. The sub-code fields are read only
/// when withSubCode is set (the re-read by code has none). Throws ModuleError when the
/// dataset has no current record or lacks a field.
void WriteGoodsRecord(const ClientDataSet &ds, TGoodsInfo &info, bool withSubCode);

/// A number as the lists show it: two decimals, halves away from zero.
QString FormatTwoDecimals(double value);
