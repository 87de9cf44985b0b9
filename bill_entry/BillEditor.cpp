/*
 * Implements the entry screen's bill rules over the lines it owns: reading and formatting
 * quantities, putting goods on lines, the ordered line check, merging scans and stamping lines for
 * a save. cellNumber turns cell text into numbers and lineTotal rounds them to m_decimals and
 * combines them through the line's pack ratio; checkLine and totalAfterScan both build on it.
 * Stock and goods state come only from the two injected queries, so setStockQuery and
 * setGoodsStateQuery must be called before readStock, checkStock or checkLine. noteSent,
 * resendTime and noteStored share m_sentBill and m_sentTime, so an unanswered save goes out again
 * with its first time of saving.
 */
#include "BillEditor.h"

#include "BillData.h"
#include "ClientDataSet.h"
#include "QuantityMath.h"

#include <algorithm>
#include <cmath>

namespace {
// Used only for the BadNumber refusal, whose column -1 leaves the cursor where it is.
const QString kBadInput = QStringLiteral("录入的数据有误!");
/// The bill holds eight bytes of a name.
constexpr int kNameBytes = 8;

LineRefusal refusal(LineRefusal::Kind kind, int line, int column, const QString &message)
{
    return LineRefusal{kind, line, column, message};
}
} // namespace

// decimals drives every rounding in formatQty and lineTotal. limit is compared with a line's total
// in standard units.
void BillEditor::setRules(int decimals, int limit)
{
    m_decimals = decimals;
    m_limit = limit;
}

QChar BillEditor::asciiQuantityChar(QChar ch)
{
    const char16_t u = ch.unicode();
    // Full-width digits map by their offset: U+FF13 minus U+FF10 is 3, which gives '3'.
    if (u >= u'\uFF10' && u <= u'\uFF19')
        return QChar(u'0' + (u - u'\uFF10'));
    if (u == u'\uFF0E')
        return QChar(u'.');
    if (u == u'\uFF0D')
        return QChar(u'-');
    return ch;
}

std::optional<double> BillEditor::cellNumber(const QString &text)
{
    QString t = text.trimmed();
    // Text pasted into a cell skips the key filter: full-width forms still mean the number.
    for (QChar &c : t)
        c = asciiQuantityChar(c);
    // A cell that is blank after trimming counts as 0 rather than being refused, so an empty loose
    // cell beside a whole count passes.
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A parse that yields infinity or NaN is refused the same way as one that fails.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString BillEditor::formatQty(double v) const
{
    // Halves of the value as typed go up: 2.675 shows 2.68, not the binary 2.67.
    return FormatRounded(m_decimals, v);
}

std::optional<double> BillEditor::lineTotal(int line, const QString &whole,
                                            const QString &loose) const
{
    const TTransferRecord &r = m_lines.Items(line);
    const std::optional<double> w = cellNumber(whole);
    const std::optional<double> l = cellNumber(loose);
    if (!w || !l)
        return std::nullopt;
    // Each cell is rounded to the format before the two are combined, so the total uses the values
    // the cells show once reformatted. Items throws ModuleError for a line out of range.
    return TotalQuantity(r.f_dwbl, RoundHalfUp(m_decimals, *w), RoundHalfUp(m_decimals, *l));
}

QuantityTexts BillEditor::split(int line, double total) const
{
    const double ratio = m_lines.Items(line).f_dwbl;
    // The negated test also catches a ratio of 0 or NaN. Such a line shows "0" whole packs and the
    // whole total as loose units.
    if (!(ratio > 1))
        return {formatQty(0), formatQty(total)};
    double whole = 0;
    double loose = total;
    // SplitWholeLoose splits the total in place into whole packs and a loose rest by the line's
    // ratio.
    SplitWholeLoose(whole, loose, ratio);
    return {formatQty(whole), formatQty(loose)};
}

void BillEditor::setGoods(TTransferRecord &r, const LineGoods &goods, bool newLine)
{
    r.f_spbm = goods.code;
    r.f_sphh = goods.articleNo;
    r.f_spmc = goods.name;
    r.f_spcd = goods.origin;
    r.f_ggxh = goods.model;
    r.f_sptm = goods.barcode;
    r.f_xskz = goods.salesControl;
    r.f_bzjldw = goods.unit;
    r.f_jldwlx = goods.barcodeSeq;
    // A standard-unit barcode always sets ratio 1, so only a pack barcode can bring a different
    // f_dwbl.
    if (goods.barcodeSeq == 0) {
        r.f_jldw = goods.unit;
        r.f_dwbl = 1;
    } else {
        r.f_jldw = goods.packUnit;
        r.f_dwbl = goods.packRatio;
    }
    // Rates arrive as percent. A new line with output rate 13 and rate 9 gets f_sl 0.13, while an
    // existing line always takes the goods' rate.
    if (newLine)
        r.f_sl = (goods.outputTaxRate != 0 ? goods.outputTaxRate : goods.taxRate) / 100;
    else
        r.f_sl = goods.taxRate / 100;
}

UnitTexts BillEditor::units(const TTransferRecord &r)
{
    // A ratio of 1 or less shows no pack text beside the whole cell.
    if (r.f_dwbl > 1)
        return {r.f_jldw, r.f_bzjldw};
    return {QString(), r.f_bzjldw};
}

void BillEditor::readStock(int line)
{
    TTransferRecord &r = m_lines.Items(line);
    const std::optional<double> stock = m_stock(BillData::kSourceLocation, r.f_spbm);
    // An unreadable stock shows as 0 here, whereas checkStock refuses the line instead.
    r.f_kcsl = stock.value_or(0);
}

std::optional<LineRefusal> BillEditor::checkReasons() const
{
    for (int i = 0; i < m_lines.Count(); ++i) {
        // A reason that is only whitespace counts as missing. The message numbers lines from 1.
        if (m_lines.Items(i).f_zyyybm.trimmed().isEmpty())
            return refusal(LineRefusal::NoReason, i, BillCol::ReasonCode,
                           QStringLiteral("第%1行没有填写原因").arg(i + 1));
    }
    return std::nullopt;
}

std::optional<LineRefusal> BillEditor::checkLine(int line, const QString &whole,
                                                 const QString &loose, const QString &stateChecked)
{
    TTransferRecord &r = m_lines.Items(line);
    const std::optional<double> total = lineTotal(line, whole, loose);
    if (!total)
        return refusal(LineRefusal::BadNumber, line, -1, kBadInput);
    const double t = *total;
    // A pack line sends the cursor to the whole cell, any other line to the loose cell.
    const int qtyColumn = r.f_dwbl > 1 ? BillCol::Whole : BillCol::Loose;
    if (t > m_limit)
        return refusal(LineRefusal::OverLimit, line, qtyColumn,
                       QStringLiteral("报损数量不能大于%1!").arg(m_limit));
    // The stock check runs before the whole-number check. A refusal at this point or earlier
    // leaves f_bssl unchanged.
    if (std::optional<LineRefusal> stockRefused = checkStock(line, t))
        return stockRefused;
    // Uses a tolerance of 0.005: a total of 3.004 passes, while 3.01 is refused.
    if (r.f_xskz == 1 && std::fabs(t - std::trunc(t)) > 0.005)
        return refusal(LineRefusal::NotWhole, line, qtyColumn,
                       QStringLiteral("合计数量不能为小数，请重新输入"));
    // f_bssl is written before the zero and negative checks, so a refused total of 0 or below is
    // still kept on the line.
    r.f_bssl = t;
    if (t == 0)
        return refusal(LineRefusal::Zero, line, BillCol::Loose,
                       QStringLiteral("报损数量不能为零!"));
    if (t < 0)
        return refusal(LineRefusal::Negative, line, BillCol::Loose,
                       QStringLiteral("不允许报损数量为负!"));
    // An empty stateChecked never skips the query; only the code a scan has just checked does.
    if (!stateChecked.isEmpty() && stateChecked == r.f_spbm)
        return std::nullopt;
    QString error;
    if (!m_goodsState(r.f_spbm, error))
        return refusal(LineRefusal::GoodsState, line, BillCol::GoodsCode, error);
    return std::nullopt;
}

std::optional<LineRefusal> BillEditor::checkStock(int line, double quantity)
{
    TTransferRecord &r = m_lines.Items(line);
    const std::optional<double> stock = m_stock(BillData::kSourceLocation, r.f_spbm);
    if (!stock)
        return refusal(LineRefusal::StockUnread, line, -1, QStringLiteral("取库存时出错!"));
    // Equal stock passes. When stock is short, f_kcsl keeps its earlier value.
    if (*stock >= quantity) {
        r.f_kcsl = *stock;
        return std::nullopt;
    }
    return refusal(LineRefusal::StockShort, line, -1,
                   QStringLiteral("商品(") + r.f_spbm +
                           QStringLiteral(")报损数量超过了当前库存,当前库存为") +
                           formatQty(*stock));
}

int BillEditor::lineOf(const QString &goodsCode) const
{
    // Linear search. With duplicate goods the first line wins.
    for (int i = 0; i < m_lines.Count(); ++i) {
        if (m_lines.Items(i).f_spbm == goodsCode)
            return i;
    }
    return -1;
}

std::optional<double> BillEditor::totalAfterScan(int line, const QString &whole,
                                                 const QString &loose, int barcodeSeq,
                                                 double packRatio) const
{
    const std::optional<double> total = lineTotal(line, whole, loose);
    if (!total)
        return std::nullopt;
    // The scan's own barcode decides the step, not the line's f_dwbl: a pack barcode with ratio 12
    // adds 12 standard units and a unit barcode adds 1.
    return *total + (barcodeSeq != 0 ? packRatio : 1);
}

double BillEditor::firstScanTotal(int line) const
{
    const double ratio = m_lines.Items(line).f_dwbl;
    // A ratio of 12 gives 12. A ratio of 1, 0 or NaN gives 1.
    return ratio > 1 ? ratio : 1;
}

void BillEditor::stamp(const LineStamp &s)
{
    // The maker name is cut once and shared by every line.
    const QString maker = ClientDataSet::cutToGbkBytes(s.makerName, kNameBytes);
    for (int i = 0; i < m_lines.Count(); ++i) {
        TTransferRecord &r = m_lines.Items(i);
        r.f_djh = s.billNo;
        // Lines are renumbered by their current position, so after inserts and deletes they run
        // from 0 to Count() - 1.
        r.f_dnxh = i;
        r.f_zdrq = s.date;
        // Without a confirmation date each line keeps whatever f_qrrq it already had.
        if (s.confirmDate)
            r.f_qrrq = *s.confirmDate;
        r.f_zdrbm = s.makerCode;
        r.f_zdrmc = maker;
    }
}

QString BillEditor::resendTime(const DataPacket &bill) const
{
    // What makes a resend the same bill: its lines and header stamps, not the number, which
    // the host's answer may have changed.
    if (!m_sentTime.isEmpty() && BillData::SameBill(bill, m_sentBill))
        return m_sentTime;
    // An empty m_sentTime means nothing is awaiting an answer.
    return QString();
}

void BillEditor::noteSent(const DataPacket &bill, const QString &time)
{
    // Replaces any earlier unanswered bill; only the latest one sent is remembered.
    m_sentBill = bill;
    m_sentTime = time;
}

void BillEditor::noteStored()
{
    m_sentBill = DataPacket();
    m_sentTime.clear();
}

std::optional<QString> BillEditor::timeOfSaving(const QString &serverDateTime)
{
    // Without a full yyyymmddhhmmss the bill would go out with no time of saving.
    const bool full = serverDateTime.size() == 14 &&
                      std::all_of(serverDateTime.cbegin(), serverDateTime.cend(),
                                  [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!full)
        return std::nullopt;
    // Characters 8 to 13: eight date digits followed by "143012" give "143012".
    return serverDateTime.mid(8, 6);
}
