/*
 * Confirms the saved bills that statusFilter selects as unconfirmed, one at a time. Inside
 * storeBill, every line is stamped with the operator signed on now. The line packet is then
 * rebuilt with those stamps and sent with the host's time to the confirm service. The bill number
 * the host answers is where the next unconfirmed bill is asked from, and that bill is then loaded.
 * Printing takes the confirmer and date from the current login, not from the lines.
 */
#include "UnitThBsdQr.h"

#include "BillData.h"
#include "CommonRoutines.h"
#include "HostContext.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "UnitHint.h"

#include <QPointer>
#include <QToolButton>

TfrmWhThBsdQr::TfrmWhThBsdQr(QWidget *owner)
    : TBillBrowseForm(owner, QStringLiteral("退货报损单确认"), BillScreen::Confirm)
{
    connect(btnSaveBill, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnSaveBillClick(); }); });
}

QString TfrmWhThBsdQr::helpText() const
{
    QString help = BillData::helpOutputs();
    help += QStringLiteral("快捷键：\n"
                           "\n"
                           "    确  认: Ctrl+S\n"
                           "    选  项: F3\n"
                           "    退  出: ESC\n");
    return help;
}

void TfrmWhThBsdQr::setConfirmer(TTransferRecord &r)
{
    // The one who confirms is the operator signed on now, whatever the packet says.
    r.f_qrrq = LoginInfo.Date;
    r.f_qrrbm = HostContext::UserCode;
    // Cut to 8 GBK bytes, the width the name fields have in the field lists BillData declares.
    r.f_qrrmc = ClientDataSet::cutToGbkBytes(LoginInfo.UserName, 8);
}

void TfrmWhThBsdQr::btnSaveBillClick()
{
    QString answer;
    const bool confirmed = storeBill([&](QPointer<TFrmHint> &hint) {
        for (int i = 0; i < Lines.Count(); ++i)
            setConfirmer(Lines.Items(i));
        fillPassFromLines(true);

        QVariant now;
        if (!HostContext::Coordinator.GetServerDateTime(now)) {
            hint->hide();
            QString shown;
            ShowHostError(this, now, QStringLiteral("取系统当前时间时出错!"), shown);
            return false;
        }
        // The service writes its answer back into params, which is why the list is a named
        // variable and is read again after a success.
        QVariant params = QVariantList{MonthDate, cdsPass.toVariant(), now.toString().mid(8, 6),
                                       QVariant(), QVariant()};
        QVariant messages;
        if (!HostContext::Coordinator.CallService(BillData::ServiceConfirmBill, params, messages)) {
            delete hint.data();
            QString shown;
            ShowHostError(this, messages, QString(), shown);
            return false;
        }
        answer = params.toString();
        if (hint)
            hint->hide();
        showHostNote(messages);
        return true;
    });
    if (!confirmed)
        return;
    QString next;
    // The answer of the confirmation is the bill the next one is asked after, under the same
    // unconfirmed filter.
    if (!askBillNumber({3, MonthDate.left(6), answer, statusFilter(), QVariant()}, next))
        return;
    // An answer of -1 closes the screen. Any other answer is loaded, and CurrentBillNo moves only
    // once that load succeeded.
    if (answeredNumber(next, QStringLiteral("确认后取下一张单据号")) == -1) {
        close();
        return;
    }
    if (LoadBill(next))
        CurrentBillNo = next;
}

bool TfrmWhThBsdQr::FillPrintData()
{
    if (Lines.Count() == 0)
        return false;
    cdsPrint.close();
    cdsPrint.createDataSet(BillData::printFields());
    for (int i = 0; i < Lines.Count(); ++i) {
        const TTransferRecord &r = Lines.Items(i);
        cdsPrint.append();
        BillData::setStoredPrintFields(cdsPrint, r);
        // Printed while confirming: the confirmer is the clerk, today.
        cdsPrint.setField(QStringLiteral("f_Zdrq"), BillData::displayDate(r.f_zdrq));
        cdsPrint.setField(QStringLiteral("f_qrrbm"), HostContext::UserCode);
        cdsPrint.setField(QStringLiteral("f_qrrmc"), LoginInfo.UserName);
        cdsPrint.setField(QStringLiteral("f_qrrq"), BillData::displayDate(LoginInfo.Date));
        cdsPrint.post();
    }
    return true;
}
