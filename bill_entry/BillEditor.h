#pragma once
// The bill a screen holds, without a window: its lines and the rules they keep while the
// entry screen edits them (quantities, the line check, the scan merge, the stock decision)
// and the stamps every bill screen puts on them before a save. The screen shows the lines
// and tells the clerk what a rule answered.

#include "BillColumns.h"
#include "BillLines.h"
#include "DataPacket.h"

#include <QString>
#include <functional>
#include <optional>

/// Why the line check refused a line.
struct LineRefusal
{
    enum Kind {
        BadNumber,
        OverLimit,
        StockUnread,
        StockShort,
        NotWhole,
        Zero,
        Negative,
        GoodsState,
        NoReason
    };

    Kind kind = BadNumber;
    int line = -1;   ///< 0-based line of the bill
    int column = -1; ///< the grid column (BillCol) the cursor goes back to; -1 stays
    QString message;

    /// Told as an error ("错误") rather than a warning ("警告").
    bool isError() const { return kind == BadNumber || kind == StockUnread || kind == StockShort; }
};

/// A line's quantity as the whole and loose cells show it.
struct QuantityTexts
{
    QString whole;
    QString loose;
};

/// A line's units as the grid shows them: the pack beside the whole packs, the standard
/// unit beside the loose units. A line counted in the standard unit has no pack.
struct UnitTexts
{
    QString pack;
    QString loose;
};

/// The goods a line takes, as a lookup or a scan found them.
struct LineGoods
{
    QString code;
    QString articleNo;
    QString name;
    QString origin;
    QString model;
    QString barcode;
    QString unit; ///< the standard unit
    int salesControl = 0;
    int barcodeSeq = 0; ///< 0 for the standard unit's barcode, else a pack's
    QString packUnit;
    double packRatio = 0;
    double taxRate = 0;       ///< percent
    double outputTaxRate = 0; ///< percent; 0 when the goods have none
};

/// What every line of a bill carries of the save that stores it.
struct LineStamp
{
    QString billNo;
    QString date; ///< making date yyyymmdd
    QString makerCode;
    QString makerName; ///< cut to the bill's eight bytes on a whole character
    /// The confirmation date, when the save stamps one (a re-save of a stored bill).
    std::optional<QString> confirmDate;
};

class BillEditor
{
public:
    /// The stock of a goods item at a location; nothing when it could not be read, the
    /// query having told why.
    using StockQuery =
            std::function<std::optional<double>(const QString &location, const QString &code)>;
    /// Whether a goods item may go on a return-and-loss bill; false with the reason in error.
    using GoodsStateQuery = std::function<bool(const QString &code, QString &error)>;

    BillEditor() = default;
    BillEditor(const BillEditor &) = delete;
    BillEditor &operator=(const BillEditor &) = delete;

    TTransferRecords &lines() { return m_lines; }
    const TTransferRecords &lines() const { return m_lines; }

    /// Decimals of the quantity format and the most one line may hold.
    void setRules(int decimals, int limit);
    int decimals() const { return m_decimals; }
    void setStockQuery(StockQuery query) { m_stock = std::move(query); }
    void setGoodsStateQuery(GoodsStateQuery query) { m_goodsState = std::move(query); }

    // ---- quantities
    /// A quantity character in its ASCII form: a Chinese input method in full-width mode
    /// types "３", "．" and "－" for the number the clerk means. Others stay as they are.
    static QChar asciiQuantityChar(QChar ch);
    /// A quantity cell: blank is 0, anything else must be a finite number.
    static std::optional<double> cellNumber(const QString &text);
    /// A quantity in the quantity format, halves away from zero ("2.68").
    QString formatQty(double v) const;
    /// The line's total in standard units from its whole and loose cells, each rounded to
    /// the format first; nothing when a cell is not a number.
    std::optional<double> lineTotal(int line, const QString &whole, const QString &loose) const;
    /// A total as the line's cells show it: whole packs and the loose rest when the line's
    /// unit is a pack, else no packs.
    QuantityTexts split(int line, double total) const;

    /// Puts goods on a line: its unit and ratio are those of the barcode found (the
    /// standard unit and 1 for the unit's own), its tax rate on a new line the output rate
    /// where the goods have one, else the goods' rate.
    static void setGoods(TTransferRecord &r, const LineGoods &goods, bool newLine);
    /// The units a line shows beside its quantities.
    static UnitTexts units(const TTransferRecord &r);
    /// Reads the line's stock at the source location into f_kcsl (0 when it could not be
    /// read), so that it shows as soon as the goods are on the line.
    void readStock(int line);

    // ---- the line check
    /// Checks the line as its cells give it, in the order the clerk is told: a number, the
    /// limit, the stock (kept in f_kcsl), whole numbers, zero, negative, the goods state
    /// (not asked again for stateChecked, which a scan has just checked). The total goes
    /// into f_bssl once it passed the whole-number check.
    std::optional<LineRefusal> checkLine(int line, const QString &whole, const QString &loose,
                                         const QString &stateChecked = QString());
    /// The stock decision: the stock at the source location must cover quantity; it is kept
    /// in the line's f_kcsl when it does.
    std::optional<LineRefusal> checkStock(int line, double quantity);
    /// When a reason is required: the first line that has none.
    std::optional<LineRefusal> checkReasons() const;

    // ---- scanning
    /// The line a scan of the goods joins: the first of the same goods, or -1 for a new one.
    int lineOf(const QString &goodsCode) const;
    /// The line's total after one more of the scanned unit: any barcode of the goods counts,
    /// a pack barcode (barcodeSeq not 0) adding its pack, the unit barcode one.
    std::optional<double> totalAfterScan(int line, const QString &whole, const QString &loose,
                                         int barcodeSeq, double packRatio) const;
    /// A new line's first scan: one of the line's unit.
    double firstScanTotal(int line) const;

    // ---- saving
    /// Stamps every line with the bill number, its position, the making date, the maker
    /// and, when given, the confirmation date.
    void stamp(const LineStamp &s);
    /// The time of saving a bill goes with: the one it went with before when it was sent
    /// unchanged and no answer came (the host then knows it), else empty.
    QString resendTime(const DataPacket &bill) const;
    /// The bill went to the host with time; it counts as sent until stored.
    void noteSent(const DataPacket &bill, const QString &time);
    /// The host stored the bill: the next one is another, sent with a time of its own.
    void noteStored();
    /// The time of saving (hhmmss) from the host's yyyymmddhhmmss; nothing from any other text.
    static std::optional<QString> timeOfSaving(const QString &serverDateTime);

private:
    TTransferRecords m_lines;
    int m_decimals = 0;
    int m_limit = 0;
    StockQuery m_stock;
    GoodsStateQuery m_goodsState;
    DataPacket m_sentBill;
    QString m_sentTime;
};
