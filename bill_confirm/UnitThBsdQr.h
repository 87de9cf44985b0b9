#pragma once
// The confirmation screen "退货报损单确认": unconfirmed bills stepped through one by one,
// confirmed through the host's service 34 and printed on request.

#include "UnitBillBrowse.h"

class TfrmWhThBsdQr : public TBillBrowseForm
{
    Q_OBJECT
public:
    explicit TfrmWhThBsdQr(QWidget *owner);

    QString iniSection() const override { return QStringLiteral("WhThBsdQr"); }
    QString helpText() const override;

    /// Confirms the bill on show.
    void btnSaveBillClick();

protected:
    QString statusFilter() const override { return QStringLiteral(" and f_zt='0' "); }
    void setConfirmer(TTransferRecord &r) override;
    bool FillPrintData() override;
};
