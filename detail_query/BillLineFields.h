#pragma once
// The fields of the detail query's lines beyond those the statement names: the values of a
// line in money, which the line tables hold since the host keeps them (older lines and older
// months have none), and the mark of a bill its maker confirmed himself, worked out here.

#include <QString>
#include <QStringList>

class PacketColumn;
class RecordSet;

namespace BillLineFields {

inline const QString RetailPrice = QStringLiteral("f_lsdj");
inline const QString RetailValue = QStringLiteral("f_lsje");
inline const QString CostPrice = QStringLiteral("f_zydj");
inline const QString CostValue = QStringLiteral("f_zyje");
inline const QString Quantity = QStringLiteral("f_bssl");
/// 本人确认: "是", "否", or null for a bill not confirmed.
inline const QString SelfConfirmed = QStringLiteral("f_brqr");
inline const QString Yes = QStringLiteral("是");
inline const QString No = QStringLiteral("否");
/// Money shows with two decimals.
inline const QString MoneyFormat = QStringLiteral("0.00");

/// The money fields, in the grid's order.
inline QStringList moneyFields()
{
    return {RetailPrice, RetailValue, CostPrice, CostValue};
}

/// Writes 本人确认 of set's records first onwards into out (a text column, all null): "是"
/// when the bill's maker code (f_zdrbm) is its confirmer code (f_qrrbm), "否" when another
/// confirmed it, null while its status (f_zt) reads "未确认". Codes compare without the
/// blanks around them. Nothing when set lacks one of the three fields.
void deriveSelfConfirmed(const RecordSet &set, qsizetype first, PacketColumn &out);

} // namespace BillLineFields
