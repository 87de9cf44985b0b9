#pragma once
// What the confirmation and browsing screens share: stepping through saved bills with the
// host's service 31, loading one bill with service 33 into the line records and the grid,
// and the bill-number prompt. Neither screen lets a line be changed.

#include "UnitBillForm.h"

#include <QPointer>
#include <functional>

class TBillBrowseForm : public TBillForm
{
    Q_OBJECT
public:
    TBillBrowseForm(QWidget *owner, const QString &caption, BillScreen kind);

    /// Loads a bill by number and shows it; true when the host answered and the lines are
    /// shown. CurrentBillNo is left to the caller.
    bool LoadBill(const QString &billNo);

    void ToolButton2Click(); ///< first
    void ToolButton4Click(); ///< previous
    void ToolButton5Click(); ///< next
    void ToolButton7Click(); ///< last
    void btnFPNOClick();     ///< the bill-number prompt

    /// The date whose year and month go with every step and load request.
    QString MonthDate;
    /// The number of the bill on show.
    QString CurrentBillNo;

    /// The fields of the line packet of a loaded bill.
    static QList<FieldDef> loadedLineFields();

protected:
    /// The host's selection of bills: " and f_zt='0' " (unconfirmed) or all.
    virtual QString statusFilter() const = 0;
    /// Confirmation date, confirmer code and name of a loaded line.
    virtual void setConfirmer(TTransferRecord &r) = 0;
    /// Runs after the lines of a loaded bill are in the records (the status label).
    virtual void afterLoad() {}

    /// The creation steps, with the opening request for the last bill in place of a new
    /// number.
    void FormCreate() override;
    /// Rebuilds the line packet from the line records (confirmation and save).
    void fillPassFromLines(bool withConfirmer);
    /// The frame of a save or a confirmation: nothing without lines; store runs under the
    /// busy hint "正在保存，请稍候..." (and may free it before a message) and tells whether the
    /// host stored the bill; then the print is offered and the bill cleared. True when the
    /// bill was stored and the screen may go on to the next.
    bool storeBill(const std::function<bool(QPointer<TFrmHint> &hint)> &store);

    /// Service 31 with an array; false after the host's messages were shown.
    bool askBillNumber(const QVariantList &params, QString &answer);
    /// The host's answer to a bill-number request as a number; asked says which request
    /// ("取上一张单据号") for the message thrown when the answer is none.
    static qint64 answeredNumber(const QString &answer, const QString &asked);

private:
    /// The version of the bill on show as the host answered it with the lines (empty from a
    /// host that does not tell it); sent back with a save, so that the host can refuse to
    /// overwrite a bill changed since.
    QString m_loadedVersion;

    void step(int direction, const QString &endMessage);
    /// The line records from the loaded line packet, and the version it names.
    void readLoadedLines();
    /// The loaded lines in the grid, and the header boxes from the first.
    void showLoadedLines();
    void fillRow(int row, const TTransferRecord &r);
};
