#pragma once
// A bill line and the ordered collection that owns the lines of the bill on show.
// Grid row r shows item r - 1; the collection never has gaps.

#include <QString>
#include <memory>
#include <vector>

/// One line of a return-and-loss bill. Texts start empty and numbers at 0.
struct TTransferRecord
{
    QString f_spbm;    ///< goods code
    QString f_sphh;    ///< article number
    QString f_spmc;    ///< goods name
    QString f_sptm;    ///< barcode
    QString f_spcd;    ///< place of origin
    QString f_ggxh;    ///< size and model (规格型号)
    QString f_bzjldw;  ///< standard unit: unit of the total and of loose units
    int f_xskz = 0;    ///< sales control; 1 = quantities must be whole numbers
    QString f_djh;     ///< bill number
    int f_dnxh = 0;    ///< line number, 0-based position in the bill
    QString f_zdrq;    ///< making date yyyymmdd
    QString f_qrrq;    ///< confirmation date
    QString f_zdrbm;   ///< maker code
    QString f_zdrmc;   ///< maker name
    QString f_qrrbm;   ///< confirmer code
    QString f_qrrmc;   ///< confirmer name
    int f_jldwlx = 0;  ///< unit type: 0 = standard unit, else a pack unit of the barcode
    QString f_jldw;    ///< unit of the line
    double f_dwbl = 0; ///< pack ratio: standard units per f_jldw (1 when f_jldwlx is 0)
    double f_bssl = 0; ///< line total in standard units
    QString f_scrq;    ///< production date, never filled by the entry screen
    double f_sl = 0;   ///< tax rate as a fraction
    int f_ywxh = 0;    ///< business line number of a loaded line; 0 when none was loaded
    QString f_zyyybm;  ///< reason code
    QString f_yyzjf;   ///< reason mnemonic
    QString f_yynl;    ///< reason text
    double f_kcsl = 0; ///< stock at the source location found by the last stock check
};

/// The lines of a bill, addressed by 0-based index. Items are owned here: references
/// stay valid until their item is deleted or the collection cleared.
class TTransferRecords
{
public:
    TTransferRecords() = default;
    TTransferRecords(const TTransferRecords &) = delete;
    TTransferRecords &operator=(const TTransferRecords &) = delete;

    /// Appends a new empty item and answers it.
    TTransferRecord &Add();
    /// Inserts a new empty item at index (0..Count()); the items from index move up.
    TTransferRecord &Insert(int index);
    int Count() const { return int(m_items.size()); }
    /// The item at index; throws ModuleError when index is out of range.
    TTransferRecord &Items(int index);
    const TTransferRecord &Items(int index) const;
    /// Frees the item at index; the items after it move down. Throws when out of range.
    void Delete(int index);
    void Clear() { m_items.clear(); }

private:
    void checkIndex(int index, int count) const;

    std::vector<std::unique_ptr<TTransferRecord>> m_items;
};
