#include "UnitBillBrowse.h"

#include "BillData.h"
#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "FlatDialog.h"
#include "GridNavigation.h"
#include "GridRoutines.h"
#include "HostContext.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "UnitHint.h"

#include <QPointer>
#include <QToolButton>
#include <memory>

namespace {
enum Direction { Last = 0, First = 1, Previous = 2, Next = 3 };
constexpr int kNameBytes = 8;

FieldDef text(const char *name, int size)
{
    return {QString::fromLatin1(name), FieldType::String, size};
}

/// The busy hint around one host call, freed whichever way the call ends.
struct BusyHint
{
    explicit BusyHint(QWidget *owner, const QString &text = {})
        : hint(new TFrmHint(owner))
    {
        if (!text.isEmpty())
            hint->Label1->setText(text);
        hint->show();
        hint->repaint();
    }
    ~BusyHint() { free(); }
    void free() { delete hint.data(); }
    QPointer<TFrmHint> hint;
};

qint64 toInt64(const QString &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    if (!ok)
        throw ModuleError(QStringLiteral("'%1' 不是有效的整数值").arg(s));
    return v;
}
} // namespace

TBillBrowseForm::TBillBrowseForm(QWidget *owner, const QString &caption, BillScreen kind)
    : TBillForm(owner, caption, kind)
{
    // Lines are shown, never typed.
    sgdInput->setCanEditHook([](int, int, bool) { return false; });
    sgdInput->setKeyDownHook([](int &, Qt::KeyboardModifiers) {});
    sgdInput->setSelectCellHook([this](int, int row) {
        guarded(this, [&] { ShowLineDetails(row); });
        return true;
    });
    const auto connectStep = [this](QToolButton *b, void (TBillBrowseForm::*handler)()) {
        connect(b, &QToolButton::clicked, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    connectStep(ToolButton2, &TBillBrowseForm::ToolButton2Click);
    connectStep(ToolButton4, &TBillBrowseForm::ToolButton4Click);
    connectStep(ToolButton5, &TBillBrowseForm::ToolButton5Click);
    connectStep(ToolButton7, &TBillBrowseForm::ToolButton7Click);
    connectStep(btnFPNO, &TBillBrowseForm::btnFPNOClick);
}

QList<FieldDef> TBillBrowseForm::loadedLineFields()
{
    // f_djh is 12 wide in both screens: a shorter field would cut the number that the
    // browsing screen sends back when it saves, and the host would store a second bill.
    return {text("f_spbm", 20),
            text("f_sphh", 20),
            text("f_spmc", 60),
            text("f_sptm", 20),
            text("f_spcd", 12),
            text("f_ggxh", 20),
            text("f_bzjldw", 20),
            text("f_djh", 12),
            {QStringLiteral("f_Dnxh"), FieldType::Integer, 0},
            text("f_zdrq", 8),
            text("f_zdrbm", 8),
            text("f_zdrmc", 8),
            text("f_qrrbm", 8),
            text("f_qrrmc", 8),
            text("f_qrrq", 8),
            {QStringLiteral("f_jldwlx"), FieldType::Integer, 0},
            text("f_jldw", 20),
            {QStringLiteral("f_dwbl"), FieldType::Float, 0},
            text("f_zyyybm", 20),
            text("f_yyzjf", 20),
            text("f_yynl", 30),
            text("f_cwbm", 10),
            text("f_mbcwbm", 10),
            text("f_zt", 1),
            {QStringLiteral("f_bssl"), FieldType::Float, 0}};
}

void TBillBrowseForm::FormCreate()
{
    if (!createCommon())
        return;
    QString answer;
    if (!askBillNumber({QStringLiteral("0"), LoginInfo.Date, QString(), statusFilter(), QVariant()},
                       answer)) {
        CloseAtShow = true;
        return;
    }
    edtdjh->setText(answer);
    CurrentBillNo = edtdjh->text().trimmed();
    MonthDate = LoginInfo.Date;
    if (!LoadBill(edtdjh->text().trimmed()))
        CloseAtShow = true;
}

bool TBillBrowseForm::askBillNumber(const QVariantList &params, QString &answer)
{
    QVariant p = params;
    QVariant messages;
    if (!HostContext::Coordinator.CallService(BillData::ServiceBillNumber, p, messages)) {
        QString shown;
        ShowHostError(this, messages, QString(), shown);
        return false;
    }
    answer = p.toString();
    return true;
}

void TBillBrowseForm::step(int direction, const QString &endMessage)
{
    const bool relative = direction == Previous || direction == Next;
    QString s;
    if (!askBillNumber({direction, MonthDate.left(6),
                        relative ? QVariant(CurrentBillNo) : QVariant(), statusFilter(),
                        QVariant()},
                       s))
        return;
    if (relative && toInt64(s) == -1) {
        ShowMessageBox(this, endMessage, QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    if (LoadBill(s))
        CurrentBillNo = s;
}

void TBillBrowseForm::ToolButton2Click()
{
    step(First, QString());
}

void TBillBrowseForm::ToolButton4Click()
{
    step(Previous, QStringLiteral("已是首张收货单!"));
}

void TBillBrowseForm::ToolButton5Click()
{
    step(Next, QStringLiteral("已是末张收货单!"));
}

void TBillBrowseForm::ToolButton7Click()
{
    step(Last, QString());
}

void TBillBrowseForm::btnFPNOClick()
{
    QString t;
    FlatInputBox(QStringLiteral("输入"), QStringLiteral("请输入收货单号:"), CurrentBillNo, t);
    if (t.size() >= 9) {
        bool ok = false;
        const qint64 n = t.mid(8, 4).toLongLong(&ok);
        if (ok) {
            QString seq;
            ZeroFill(4, true, seq, n);
            t = t.left(8) + seq;
        }
    }
    if (t.trimmed().isEmpty() || t == CurrentBillNo)
        return;
    if (LoadBill(t))
        CurrentBillNo = t;
}

void TBillBrowseForm::fillRow(int row, const TTransferRecord &r)
{
    sgdInput->setCell(BillCol::GoodsCode, row, r.f_spbm);
    sgdInput->setCell(BillCol::ArticleNo, row, r.f_sphh);
    sgdInput->setCell(BillCol::Barcode, row, r.f_sptm);
    sgdInput->setCell(BillCol::GoodsName, row, r.f_spmc);
    sgdInput->setCell(BillCol::PackUnit, row, r.f_jldw);
    sgdInput->setCell(BillCol::LooseUnit, row, r.f_bzjldw);
    if (r.f_dwbl > 1) {
        double whole = 0;
        double loose = r.f_bssl;
        if (SplitWholeLoose(whole, loose, r.f_dwbl)) {
            sgdInput->setCell(BillCol::Whole, row, formatQty(whole));
            sgdInput->setCell(BillCol::Loose, row, formatQty(loose));
        }
    } else {
        sgdInput->setCell(BillCol::Whole, row, formatQty(0));
        sgdInput->setCell(BillCol::Loose, row, formatQty(r.f_bssl));
    }
    sgdInput->setCell(BillCol::Total, row, formatQty(r.f_bssl));
    sgdInput->setCell(BillCol::SourceLocation, row, BillData::kSourceLocation);
    sgdInput->setCell(BillCol::TargetLocation, row, BillData::kTargetLocation);
    sgdInput->setCell(BillCol::ReasonCode, row, r.f_zyyybm);
    sgdInput->setCell(BillCol::ReasonMnemonic, row, r.f_yyzjf);
    sgdInput->setCell(BillCol::ReasonText, row, r.f_yynl);
}

bool TBillBrowseForm::LoadBill(const QString &billNo)
{
    bool result = false;
    cdsPass.close();
    cdsPass.createDataSet(loadedLineFields());
    std::unique_ptr<BusyHint> hint;
    try {
        hint = std::make_unique<BusyHint>(this);
        QVariant params = QVariantList{MonthDate.left(6), billNo, QVariant(), QVariant()};
        QVariant messages;
        if (!HostContext::Coordinator.CallService(BillData::ServiceLoadBill, params, messages)) {
            hint.reset();
            QString shown;
            ShowHostError(this, messages, QString(), shown);
        } else {
            cdsPass.loadFromVariant(params);
            ClearBill(false);
            afterLoad();
            Lines.Clear();
            for (cdsPass.first(); !cdsPass.eof(); cdsPass.next()) {
                TTransferRecord &r = Lines.Add();
                r.f_spbm = cdsPass.fieldText(QStringLiteral("f_Spbm"));
                r.f_sphh = cdsPass.fieldText(QStringLiteral("f_Sphh"));
                r.f_spmc = cdsPass.fieldText(QStringLiteral("f_Spmc"));
                r.f_sptm = cdsPass.fieldText(QStringLiteral("f_sptm"));
                r.f_spcd = cdsPass.fieldText(QStringLiteral("f_Spcd"));
                r.f_ggxh = cdsPass.fieldText(QStringLiteral("f_ggxh"));
                r.f_bzjldw = cdsPass.fieldText(QStringLiteral("f_bzjldw"));
                r.f_djh = cdsPass.fieldText(QStringLiteral("f_Djh"));
                r.f_dnxh = int(cdsPass.fieldInt(QStringLiteral("f_Dnxh")));
                r.f_zdrq = cdsPass.fieldText(QStringLiteral("f_zdrq"));
                r.f_zdrbm = cdsPass.fieldText(QStringLiteral("f_zdrbm"));
                // The names are eight bytes wide in the bill, whatever the packet holds.
                r.f_zdrmc = ClientDataSet::cutToGbkBytes(
                        cdsPass.fieldText(QStringLiteral("f_zdrmc")), kNameBytes);
                r.f_jldwlx = int(cdsPass.fieldInt(QStringLiteral("f_Jldwlx")));
                r.f_jldw = cdsPass.fieldText(QStringLiteral("f_Jldw"));
                r.f_dwbl = cdsPass.fieldFloat(QStringLiteral("f_Dwbl"));
                r.f_bssl = cdsPass.fieldFloat(QStringLiteral("f_Bssl"));
                r.f_zyyybm = cdsPass.fieldText(QStringLiteral("f_zyyybm"));
                r.f_yyzjf = cdsPass.fieldText(QStringLiteral("f_yyzjf"));
                r.f_yynl = cdsPass.fieldText(QStringLiteral("f_yynl"));
                r.f_qrrq = cdsPass.fieldText(QStringLiteral("f_qrrq"));
                r.f_qrrbm = cdsPass.fieldText(QStringLiteral("f_qrrbm"));
                r.f_qrrmc = ClientDataSet::cutToGbkBytes(
                        cdsPass.fieldText(QStringLiteral("f_qrrmc")), kNameBytes);
                setConfirmer(r);
            }
            const int n = Lines.Count();
            for (int row = 1; row <= n; ++row) {
                if (n >= sgdInput->rowCount() - 2)
                    sgdInput->insertRow(sgdInput->footerRow());
                const TTransferRecord &r = Lines.Items(row - 1);
                if (row == 1) {
                    edtZdrq->setText(BillData::displayDate(LoginInfo.Date));
                    edtdjh->setText(r.f_djh);
                    edtzdr->setText(r.f_zdrmc);
                }
                fillRow(row, r);
            }
            hint.reset();
            result = true;
        }
    } catch (const std::exception &e) {
        hint.reset();
        ShowMessageBox(this, errorText(e), QStringLiteral("错误"), MsgIcon::Error);
    }
    SetFooterColumns();
    sgdInput->setCurrentCell(0, 1);
    MoveToEditableColumn(*sgdInput, 0);
    ShowLineDetails(1);
    return result;
}

void TBillBrowseForm::fillPassFromLines(bool withConfirmer)
{
    cdsPass.close();
    cdsPass.createDataSet(loadedLineFields());
    const QString billNo = edtdjh->text().trimmed();
    for (int i = 0; i < Lines.Count(); ++i) {
        const TTransferRecord &r = Lines.Items(i);
        cdsPass.append();
        cdsPass.setField(QStringLiteral("f_Spbm"), r.f_spbm);
        cdsPass.setField(QStringLiteral("f_Sphh"), r.f_sphh);
        cdsPass.setField(QStringLiteral("f_Spmc"), r.f_spmc);
        cdsPass.setField(QStringLiteral("f_sptm"), r.f_sptm);
        cdsPass.setField(QStringLiteral("f_Spcd"), r.f_spcd);
        cdsPass.setField(QStringLiteral("f_ggxh"), r.f_ggxh);
        cdsPass.setField(QStringLiteral("f_bzjldw"), r.f_bzjldw);
        cdsPass.setField(QStringLiteral("f_Djh"), billNo);
        cdsPass.setField(QStringLiteral("f_Dnxh"), r.f_dnxh);
        cdsPass.setField(QStringLiteral("f_Zdrq"), r.f_zdrq);
        cdsPass.setField(QStringLiteral("f_Zdrbm"), r.f_zdrbm);
        cdsPass.setField(QStringLiteral("f_Zdrmc"), r.f_zdrmc);
        if (withConfirmer) {
            cdsPass.setField(QStringLiteral("f_qrrq"), r.f_qrrq);
            cdsPass.setField(QStringLiteral("f_qrrbm"), r.f_qrrbm);
            cdsPass.setField(QStringLiteral("f_qrrmc"), r.f_qrrmc);
        }
        cdsPass.setField(QStringLiteral("f_Jldwlx"), r.f_jldwlx);
        cdsPass.setField(QStringLiteral("f_Jldw"), r.f_jldw);
        cdsPass.setField(QStringLiteral("f_Dwbl"), r.f_dwbl);
        cdsPass.setField(QStringLiteral("f_bssl"), r.f_bssl);
        cdsPass.setField(QStringLiteral("f_zyyybm"), r.f_zyyybm);
        cdsPass.setField(QStringLiteral("f_yyzjf"), r.f_yyzjf);
        cdsPass.setField(QStringLiteral("f_yynl"), r.f_yynl);
        cdsPass.setField(QStringLiteral("f_cwbm"), BillData::kSourceLocation);
        cdsPass.setField(QStringLiteral("f_Mbcwbm"), BillData::kTargetLocation);
        cdsPass.post();
    }
}
