/*
 * Browses saved bills of any status with the stepping shared through TBillBrowseForm. It adds a
 * status label, filled from the first loaded line, and two boxes with the selected line's
 * confirmer and confirmation date. CreateForBill can also open it as a dialog on one bill. Saving
 * sends the lines back through the host with the current operator stamped; a refused or failing
 * save puts the lines back as loaded, and a stored one leaves the header cleared. Preview and
 * print fill cdsPrint with the stored values plus the reason fields.
 */
#include "UnitThBsdSearch.h"

#include "BillData.h"
#include "ColorRef.h"
#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "HostContext.h"
#include "Prompt.h"
#include "UnitHint.h"

#include <QPointer>
#include <QToolButton>
#include <vector>

TfrmWhThBsdSearch::TfrmWhThBsdSearch(QWidget *owner)
    : TBillBrowseForm(owner, QStringLiteral("退货报损单查询"), BillScreen::Browse)
{
    // The status label takes the left edge of the right panel, so the bill-number label and box
    // move right and the panel widens to keep them in view.
    lbZt = new TLabel(QString(), pnlRight, QStringLiteral("lbZt"));
    lbZt->setFontColour(255); // red
    lbZt->setGeometry(4, 7, 60, 18);
    pnlRight->findChild<TLabel *>(QStringLiteral("lblDjh"))->setGeometry(64, 7, 50, 18);
    pnlRight->setFixedWidth(300);
    edtdjh->move(114, 4);
    EdtQrr_ = addDetailBox(PanelB, QStringLiteral("EdtQrr_"), QStringLiteral("确认人:"), 830, 4);
    EdtQrrq_ =
            addDetailBox(PanelB, QStringLiteral("EdtQrrq_"), QStringLiteral("确认日期:"), 830, 32);
    connect(btnSaveBill, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnSaveBillClick(); }); });
    connect(ToolButton6, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { ToolButton6Click(); }); });
    connect(ToolButton8, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { ToolButton8Click(); }); });
}

TfrmWhThBsdSearch *TfrmWhThBsdSearch::CreateForBill(QWidget *owner, const QString &makingDate,
                                                    const QString &billNo, const QString &userCode)
{
    auto *form = new TfrmWhThBsdSearch(owner);
    form->create();
    form->setWindowFlags(Qt::Dialog);
    form->setPanelFollowsForm(true);
    form->resize(744, 470);
    // UserCode is shared host state, so the caller's code becomes the operator for whatever reads
    // it after this, not only this dialog.
    HostContext::UserCode = userCode;
    form->MonthDate = makingDate;
    form->CurrentBillNo = billNo;
    // Only a bill that loads gets its footer columns; otherwise the form is marked to close as
    // soon as it is shown.
    guarded(form, [&] {
        if (form->LoadBill(form->CurrentBillNo))
            form->SetFooterColumns();
        else
            form->CloseAtShow = true;
    });
    return form;
}

QString TfrmWhThBsdSearch::helpText() const
{
    QString help = BillData::helpOutputs();
    // The two reason fields this screen prints are listed just before the page-number line of the
    // shared help.
    help.insert(help.lastIndexOf(QStringLiteral("    页   码")),
                QStringLiteral("    原因编码  : [Cdsprint.\"f_zxyybm\"] 原因名称  : "
                               "[Cdsprint.\"f_yynl\"]\n"));
    return help + QStringLiteral("快捷键：\n"
                                 "\n"
                                 "    选  项: F3\n"
                                 "    退  出: ESC\n");
}

void TfrmWhThBsdSearch::afterLoad()
{
    cdsPass.first();
    // The status comes from the first line's f_zt: "1" reads as confirmed, and any other value or
    // an empty packet reads as unconfirmed.
    const bool confirmed = !cdsPass.eof() && cdsPass.fieldText(QStringLiteral("f_zt")) == "1";
    lbZt->setText(confirmed ? QStringLiteral("已确认") : QStringLiteral("未确认"));
}

void TfrmWhThBsdSearch::ShowLineDetails(int row)
{
    TBillBrowseForm::ShowLineDetails(row);
    // Grid rows count from 1, so row n shows line n-1; any row outside 1..Count clears both boxes.
    if (row < 1 || row > Lines.Count()) {
        EdtQrr_->clear();
        EdtQrrq_->clear();
        return;
    }
    EdtQrrq_->setText(Lines.Items(row - 1).f_qrrq);
    EdtQrr_->setText(Lines.Items(row - 1).f_qrrmc);
}

void TfrmWhThBsdSearch::btnSaveBillClick()
{
    // Nothing on show, nothing to store (as on the entry screen).
    const bool saved = storeBill([this](QPointer<TFrmHint> &hint) {
        // A refused save must leave the bill as it was loaded: the stamps below are put back.
        std::vector<TTransferRecord> loaded;
        // The snapshot is taken before the stamp and the rebuild change anything. restore stops at
        // the shorter of the two counts and then refreshes the detail boxes for the current row.
        loaded.reserve(size_t(Lines.Count()));
        for (int i = 0; i < Lines.Count(); ++i)
            loaded.push_back(Lines.Items(i));
        const auto restore = [&] {
            for (int i = 0; i < Lines.Count() && size_t(i) < loaded.size(); ++i)
                Lines.Items(i) = loaded[size_t(i)];
            ShowLineDetails(sgdInput->row());
        };

        // The bill keeps the day it was made on; only the one saving it is new.
        const QString made = Lines.Count() > 0 ? Lines.Items(0).f_zdrq : LoginInfo.Date;
        Bill.stamp({edtdjh->text().trimmed(), made, HostContext::UserCode, LoginInfo.UserName,
                    LoginInfo.Date});
        bool stored = false;
        try {
            fillPassFromLines(false);
            QVariant params = QVariantList{LoginInfo.Date, cdsPass.toVariant(), QVariant(),
                                           QVariant(), QVariant()};
            stored = saveThroughHost(params, hint);
        } catch (...) {
            // An exception restores the lines as well and is passed on unchanged.
            restore();
            throw;
        }
        if (!stored)
            restore();
        return stored;
    });
    if (!saved)
        return;
    // The grid is empty now: the header must not go on describing the bill.
    lbZt->clear();
    edtZdrq->clear();
    edtdjh->clear();
    edtzdr->clear();
}

void TfrmWhThBsdSearch::ToolButton6Click()
{
    PrintBill(false);
}

void TfrmWhThBsdSearch::ToolButton8Click()
{
    PrintBill(true);
}

bool TfrmWhThBsdSearch::FillPrintData()
{
    if (Lines.Count() == 0)
        return false;
    QList<FieldDef> fields = BillData::printFields();
    fields.append({QStringLiteral("f_zxyybm"), FieldType::String, 20});
    fields.append({QStringLiteral("f_yynl"), FieldType::String, 60});
    cdsPrint.close();
    cdsPrint.createDataSet(fields);
    for (int i = 0; i < Lines.Count(); ++i) {
        const TTransferRecord &r = Lines.Items(i);
        cdsPrint.append();
        BillData::setStoredPrintFields(cdsPrint, r);
        // Unlike the confirmation screen, dates and confirmer are printed as the lines hold them,
        // without displayDate formatting.
        cdsPrint.setField(QStringLiteral("f_Zdrq"), r.f_zdrq);
        cdsPrint.setField(QStringLiteral("f_qrrbm"), r.f_qrrbm);
        cdsPrint.setField(QStringLiteral("f_qrrmc"), r.f_qrrmc);
        cdsPrint.setField(QStringLiteral("f_qrrq"), r.f_qrrq);
        // The line's f_zyyybm goes out under the print name f_zxyybm that the help text lists.
        cdsPrint.setField(QStringLiteral("f_zxyybm"), r.f_zyyybm);
        cdsPrint.setField(QStringLiteral("f_yynl"), r.f_yynl);
        cdsPrint.post();
    }
    return true;
}
