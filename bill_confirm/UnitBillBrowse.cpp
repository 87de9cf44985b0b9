/*
 * Shows saved bills one at a time, read-only, and steps through them by asking the host for bill
 * numbers. LoadBill rebuilds cdsPass with loadedLineFields, fills it from the host's answer, reads
 * each record into Lines through LoadedFields and writes the lines into the grid. For a save,
 * fillPassFromLines rebuilds cdsPass from Lines with the same fields and storeBill runs the store
 * under a busy hint, then offers a print. MonthDate and CurrentBillNo drive every host query;
 * CurrentBillNo only changes after a bill has loaded.
 */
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
#include <algorithm>
#include <iterator>
#include <memory>

namespace {
// Sent to the bill-number service as the first parameter; Previous and Next also send the current
// bill number.
enum Direction { Last = 0, First = 1, Previous = 2, Next = 3 };
// The byte width both person names are cut to when read.
constexpr int kNameBytes = 8;

// A string field of the given width in the line packet.
FieldDef text(const char *name, int size)
{
    return {QString::fromLatin1(name), FieldType::String, size};
}

/// The busy hint around one host call, freed whichever way the call ends.
struct BusyHint
{
    // Repainting straight after show draws the hint before the host call blocks the event loop.
    explicit BusyHint(QWidget *owner, const QString &text = {})
        : hint(new TFrmHint(owner))
    {
        if (!text.isEmpty())
            hint->Label1->setText(text);
        hint->show();
        hint->repaint();
    }
    ~BusyHint() { free(); }
    // The QPointer goes null once the hint is destroyed, so a later free, or the destructor after
    // an explicit free, deletes a null pointer and does nothing.
    void free() { delete hint.data(); }
    QPointer<TFrmHint> hint;
};

/// The fields of a loaded bill's line packet. Each is looked up by name once, where it is
/// first read, so that a packet without it fails at the same point as before.
class LoadedFields
{
public:
    // The order must match the names table in at(); FieldCount sizes both that table and m_index.
    enum Field {
        Spbm,
        Sphh,
        Spmc,
        Sptm,
        Spcd,
        Ggxh,
        Bzjldw,
        Djh,
        Dnxh,
        Zdrq,
        Zdrbm,
        Zdrmc,
        Jldwlx,
        Jldw,
        Dwbl,
        Bssl,
        Zyyybm,
        Yyzjf,
        Yynl,
        Qrrq,
        Qrrbm,
        Qrrmc,
        FieldCount
    };

    // The three optional fields are looked up now and may be -1; the required ones start at -1 and
    // are looked up on first use.
    explicit LoadedFields(const ClientDataSet &cds)
        : m_cds(cds)
        , m_tax(cds.fieldIndex(QStringLiteral("f_sl")))
        , m_made(cds.fieldIndex(QStringLiteral("f_scrq")))
        , m_business(cds.fieldIndex(QStringLiteral("f_ywxh")))
    {
        std::fill(std::begin(m_index), std::end(m_index), -1);
    }

    /// The current record into a line record.
    void read(TTransferRecord &r)
    {
        // The call order decides which missing required field raises the error first.
        r.f_spbm = text(Spbm);
        r.f_sphh = text(Sphh);
        r.f_spmc = text(Spmc);
        r.f_sptm = text(Sptm);
        r.f_spcd = text(Spcd);
        r.f_ggxh = text(Ggxh);
        r.f_bzjldw = text(Bzjldw);
        r.f_djh = text(Djh);
        r.f_dnxh = int(m_cds.fieldInt(at(Dnxh)));
        r.f_zdrq = text(Zdrq);
        r.f_zdrbm = text(Zdrbm);
        // The names are eight bytes wide in the bill, whatever the packet holds.
        r.f_zdrmc = ClientDataSet::cutToGbkBytes(text(Zdrmc), kNameBytes);
        r.f_jldwlx = int(m_cds.fieldInt(at(Jldwlx)));
        r.f_jldw = text(Jldw);
        r.f_dwbl = m_cds.fieldFloat(at(Dwbl));
        r.f_bssl = m_cds.fieldFloat(at(Bssl));
        r.f_zyyybm = text(Zyyybm);
        r.f_yyzjf = text(Yyzjf);
        r.f_yynl = text(Yynl);
        r.f_qrrq = text(Qrrq);
        r.f_qrrbm = text(Qrrbm);
        r.f_qrrmc = ClientDataSet::cutToGbkBytes(text(Qrrmc), kNameBytes);
        readOptional(r);
    }

private:
    // Caches each required field's index. A field the packet lacks is asked for through field(),
    // which raises the missing field's message, so read stops there.
    int at(Field f)
    {
        static const char *const names[FieldCount] = {
                "f_Spbm",   "f_Sphh", "f_Spmc",  "f_sptm", "f_Spcd",   "f_ggxh",
                "f_bzjldw", "f_Djh",  "f_Dnxh",  "f_zdrq", "f_zdrbm",  "f_zdrmc",
                "f_Jldwlx", "f_Jldw", "f_Dwbl",  "f_Bssl", "f_zyyybm", "f_yyzjf",
                "f_yynl",   "f_qrrq", "f_qrrbm", "f_qrrmc"};
        if (m_index[f] < 0) {
            const QString name = QString::fromLatin1(names[f]);
            m_index[f] = m_cds.fieldIndex(name);
            if (m_index[f] < 0)
                m_cds.field(name); // throws the missing field's message
        }
        return m_index[f];
    }
    QString text(Field f) { return m_cds.fieldText(at(f)); }

    /// What a host may leave out: read when it sends them.
    void readOptional(TTransferRecord &r) const
    {
        if (m_tax >= 0)
            r.f_sl = m_cds.fieldFloat(m_tax) / 100;
        if (m_made >= 0)
            r.f_scrq = m_cds.fieldText(m_made);
        if (m_business >= 0)
            r.f_ywxh = int(m_cds.fieldInt(m_business));
    }

    const ClientDataSet &m_cds;
    int m_index[FieldCount];
    const int m_tax;
    const int m_made;
    const int m_business;
};

/// The start of a host answer fit to quote in a message: up to the first character that
/// cannot be shown (a packet's binary header), at most 32 characters.
QString quotedAnswer(const QString &s)
{
    // Counts printable characters up to 32; "12" plus a control byte gives "12…", a 40-character
    // printable answer its first 32 and "…", and a short printable answer is returned whole.
    qsizetype n = 0;
    while (n < s.size() && n < 32 && s.at(n).isPrint())
        ++n;
    return n < s.size() ? s.left(n) + QStringLiteral("…") : s;
}
} // namespace

// The grid refuses every edit and ignores keys; selecting a cell shows that row's details. The
// selection and every toolbar handler run inside guarded with this form.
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

// The one layout of cdsPass, used both when a bill is loaded and when it is refilled for a save.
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
            {QStringLiteral("f_bssl"), FieldType::Float, 0},
            // Carried through a save unchanged; a host that does not send them gets the
            // defaults, as before.
            {QStringLiteral("f_sl"), FieldType::Float, 0},
            text("f_scrq", 8),
            {QStringLiteral("f_ywxh"), FieldType::Integer, 0},
            text("f_bbh", 40)};
}

// The first bill's number is asked for with the login date and the status filter. If there is no
// number, or the bill will not load, the form closes as it is shown.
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

// The service replaces the parameter list with its answer in p. On failure the host's messages are
// shown and answer is left untouched.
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

// Raises ModuleError naming the asked action and at most 32 printable characters of the answer, so
// a binary packet never lands in the message.
qint64 TBillBrowseForm::answeredNumber(const QString &answer, const QString &asked)
{
    bool ok = false;
    const qint64 v = answer.trimmed().toLongLong(&ok);
    if (!ok)
        throw ModuleError(QStringLiteral("%1时宿主返回的 '%2' 不是有效的整数值")
                                  .arg(asked, quotedAnswer(answer)));
    return v;
}

// Previous and Next send the current number and treat an answer of -1 as no further bill, showing
// endMessage; First and Last send no number, and their answer is loaded without a check. Only the
// first six characters of MonthDate go to the host.
void TBillBrowseForm::step(int direction, const QString &endMessage)
{
    const bool relative = direction == Previous || direction == Next;
    QString s;
    if (!askBillNumber({direction, MonthDate.left(6),
                        relative ? QVariant(CurrentBillNo) : QVariant(), statusFilter(),
                        QVariant()},
                       s))
        return;
    if (relative &&
        answeredNumber(s, direction == Previous ? QStringLiteral("取上一张单据号")
                                                : QStringLiteral("取下一张单据号")) == -1) {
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

// From nine characters on, characters nine to twelve are read as a number and the input is rebuilt
// as its first eight characters plus what ZeroFill makes of that number at width 4; anything past
// the twelfth character is dropped. An empty input, or one equal to the current number, loads
// nothing.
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

// With more than one unit per pack the total is split by SplitWholeLoose, and a failed split
// leaves the row's old whole and loose cells. With one unit or fewer everything is loose: a total
// of 7 shows whole 0 and loose 7.
void TBillBrowseForm::fillRow(int row, const TTransferRecord &r)
{
    // Whole and loose stay as they are when the quantity does not split.
    QString whole = sgdInput->Cells(BillCol::Whole, row);
    QString loose = sgdInput->Cells(BillCol::Loose, row);
    if (r.f_dwbl > 1) {
        double w = 0;
        double l = r.f_bssl;
        if (SplitWholeLoose(w, l, r.f_dwbl)) {
            whole = formatQty(w);
            loose = formatQty(l);
        }
    } else {
        whole = formatQty(0);
        loose = formatQty(r.f_bssl);
    }
    QStringList cells(BillCol::Count);
    cells[BillCol::GoodsCode] = r.f_spbm;
    cells[BillCol::ArticleNo] = r.f_sphh;
    cells[BillCol::Barcode] = r.f_sptm;
    cells[BillCol::GoodsName] = r.f_spmc;
    cells[BillCol::PackUnit] = r.f_jldw;
    cells[BillCol::Whole] = whole;
    cells[BillCol::LooseUnit] = r.f_bzjldw;
    cells[BillCol::Loose] = loose;
    cells[BillCol::Total] = formatQty(r.f_bssl);
    cells[BillCol::SourceLocation] = BillData::kSourceLocation;
    cells[BillCol::TargetLocation] = BillData::kTargetLocation;
    cells[BillCol::ReasonCode] = r.f_zyyybm;
    cells[BillCol::ReasonMnemonic] = r.f_yyzjf;
    cells[BillCol::ReasonText] = r.f_yynl;
    sgdInput->setRowCells(row, cells);
}

// cdsPass is rebuilt empty first, so a failed call leaves no stale lines in it. The hint goes
// before any message box. Errors thrown while reading, such as a missing field, are caught and
// shown, and the result stays false. Whatever the outcome, the footer, the cursor on row 0 and the
// details of row 1 are reset.
bool TBillBrowseForm::LoadBill(const QString &billNo)
{
    bool result = false;
    cdsPass.close();
    cdsPass.createDataSet(loadedLineFields());
    std::unique_ptr<BusyHint> hint;
    try {
        hint = std::make_unique<BusyHint>(this);
        // Month, bill number and two empty parameters; on success params holds the packet.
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
            readLoadedLines();
            showLoadedLines();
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

// The version comes from the first record, trimmed; it stays empty when the packet has no f_bbh or
// no records, and fillPassFromLines then sends none. Each record becomes one line, with its
// confirmer set after reading.
void TBillBrowseForm::readLoadedLines()
{
    Lines.Clear();
    LoadedFields fields(cdsPass);
    const int version = cdsPass.fieldIndex(QStringLiteral("f_bbh"));
    m_loadedVersion.clear();
    cdsPass.first();
    if (version >= 0 && !cdsPass.eof())
        m_loadedVersion = cdsPass.fieldText(version).trimmed();
    for (cdsPass.first(); !cdsPass.eof(); cdsPass.next()) {
        TTransferRecord &r = Lines.Add();
        fields.read(r);
        setConfirmer(r);
    }
}

void TBillBrowseForm::showLoadedLines()
{
    // Lines fill rows 1 to n, and the first line also fills the header edits. With 20 lines and 15
    // rows, 20 ≥ 13, so the grid grows to 23 rows.
    const int n = Lines.Count();
    // One empty row stays between the last line and the footer. The rows are added in one
    // step: one at a time, the view lays itself out again for each.
    if (n >= sgdInput->rowCount() - 2)
        sgdInput->setRowCount(n + 3);
    for (int row = 1; row <= n; ++row) {
        const TTransferRecord &r = Lines.Items(row - 1);
        if (row == 1) {
            edtZdrq->setText(BillData::displayDate(r.f_zdrq));
            edtdjh->setText(r.f_djh);
            edtzdr->setText(r.f_zdrmc);
        }
        fillRow(row, r);
    }
}

// An empty bill stores nothing. The busy hint lives only while store runs and is handed to it by
// reference, so store can free it before showing a message. The bill is cleared only when both the
// store and the print offer succeed.
bool TBillBrowseForm::storeBill(const std::function<bool(QPointer<TFrmHint> &hint)> &store)
{
    if (Lines.Count() == 0)
        return false;
    {
        BusyHint busy(this, QStringLiteral("正在保存，请稍候..."));
        if (!store(busy.hint))
            return false;
    }
    if (!offerPrint())
        return false;
    ClearBill(false);
    return true;
}

// Every record takes the bill number from the edit box, not from its line, and the two fixed
// locations. Confirmer fields are written only when asked for; f_ywxh only when positive and f_bbh
// only when a version was loaded, otherwise the new record keeps its defaults.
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
        cdsPass.setField(QStringLiteral("f_sl"), BillData::TaxPercent(r.f_sl));
        cdsPass.setField(QStringLiteral("f_scrq"), r.f_scrq);
        if (r.f_ywxh > 0)
            cdsPass.setField(QStringLiteral("f_ywxh"), r.f_ywxh);
        if (!m_loadedVersion.isEmpty())
            cdsPass.setField(QStringLiteral("f_bbh"), m_loadedVersion);
        cdsPass.post();
    }
}
