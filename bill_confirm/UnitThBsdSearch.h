#pragma once
// The browsing screen "退货报损单查询": saved bills of every status stepped through with
// their status and confirmer, previewed, printed and saved again.

#include "UnitBillBrowse.h"

class TfrmWhThBsdSearch : public TBillBrowseForm
{
    Q_OBJECT
public:
    explicit TfrmWhThBsdSearch(QWidget *owner);

    /// The browsing screen opened on one bill, as a dialog: creation runs in full, then the
    /// bill of makingDate (yyyymmdd) and billNo is loaded.
    static TfrmWhThBsdSearch *CreateForBill(QWidget *owner, const QString &makingDate,
                                            const QString &billNo, const QString &userCode);

    QString iniSection() const override { return QStringLiteral("WhThBsdSearch"); }
    QString helpText() const override;
    void ShowLineDetails(int row) override;

    void btnSaveBillClick();
    void ToolButton6Click(); ///< preview
    void ToolButton8Click(); ///< print

    TLabel *lbZt = nullptr;
    TFlatEdit *EdtQrr_ = nullptr;
    TFlatEdit *EdtQrrq_ = nullptr;

protected:
    QString statusFilter() const override { return QString(); }
    void setConfirmer(TTransferRecord &) override {}
    void afterLoad() override;
    bool FillPrintData() override;
};
