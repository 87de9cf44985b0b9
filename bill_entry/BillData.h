#pragma once
// The data the bill screens share: fixed storage locations, the line and print datasets'
// field lists, and the parameter arrays of the host's business services.

#include "DataPacket.h"

#include <QHash>
#include <QString>
#include <QVariant>

class ClientDataSet;
class TTransferRecords;
struct TTransferRecord;

namespace BillData {
inline const QString kSourceLocation = QStringLiteral("RQC");
inline const QString kTargetLocation = QStringLiteral("RDA");
inline const QString kReportName = QStringLiteral("退货报损单");

inline constexpr int ServiceBillNumber = 31;
inline constexpr int ServiceSaveBill = 32;
inline constexpr int ServiceLoadBill = 33;
inline constexpr int ServiceConfirmBill = 34;

/// Fields of the line packet the entry screen sends with service 32.
QList<FieldDef> entryPassFields();
/// Fields of the print dataset of the entry and confirmation screens.
QList<FieldDef> printFields();

/// Service 31, new bill number for a making date (yyyymmdd).
QVariant newNumberParams(const QString &makingDate);
/// The bill number from service 31's answer: four characters are a sequence number after
/// the making date, anything else is the whole number.
QString billNumberFromAnswer(const QString &answer, const QString &makingDate);
/// Service 32, save: making date, the line packet, the time of saving (hhmmss).
QVariant saveParams(const QString &makingDate, const QVariant &packet, const QString &time);

/// A line's tax rate (a fraction) as the percent a line packet carries, rounded so that a
/// rate loaded as percent and divided by 100 goes back as the same number.
double TaxPercent(double fraction);

/// Sets the goods values every line dataset carries: f_spbm ... f_bzjldw.
void setGoodsFields(ClientDataSet &cds, const TTransferRecord &r);
/// Sets what a printed line of a stored bill shows alike on every screen: the goods, the
/// bill and its maker, the unit, the quantity, the tax rate as percent and the locations.
/// The making date and the confirmer are the screen's to set.
void setStoredPrintFields(ClientDataSet &cds, const TTransferRecord &r);

/// The report outputs listed by the help pop-up of every bill screen.
/// Chinese names of the print dataset's fields and the bill's report variables, by
/// lower-case name, for the report designer.
QHash<QString, QString> printCaptions();
QString helpOutputs();

/// yyyymmdd written yyyy-mm-dd.
QString displayDate(const QString &yyyymmdd);

struct EntryHeader
{
    QString billNo;   ///< the bill number box, trimmed
    QString userCode; ///< maker code
    QString userName; ///< maker name
    QString date;     ///< making date yyyymmdd
};

/// Refills the line packet from the line records, one record per line in order.
void FillEntryPass(ClientDataSet &cdsPass, const TTransferRecords &lines, const QString &billNo);
/// Whether two line packets carry the same bill: the same fields and values, whatever bill
/// number each names.
bool SameBill(const DataPacket &a, const DataPacket &b);
/// Refills the print dataset from the line records of the entry screen; false when there
/// are no lines.
bool FillEntryPrint(ClientDataSet &cdsPrint, const TTransferRecords &lines,
                    const EntryHeader &header);
} // namespace BillData
