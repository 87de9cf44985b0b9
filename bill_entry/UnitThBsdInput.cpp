/*
 * Runs a grid-based bill entry screen in which each grid row after the header is one record of
 * Lines, the row after the last line takes new goods, and a footer row closes the grid. Grid hooks
 * send keys, edit permission and cell changes to the handlers here. Goods and reasons are picked
 * from LookupEngine lists while a PickScope holds the grid, and tool buttons pressed during a pick
 * are queued through runButton and run by runAfterPick. In scan mode an event filter gathers
 * scanner bursts, and scanCode adds them with m_quiet collecting refusal reasons instead of
 * message boxes. Saving runs readyToSave, timeOfSaving, saveThroughHost, printing and then
 * ClearBill.
 */
#include "UnitThBsdInput.h"

#include "BillData.h"
#include "ColorRef.h"
#include "ColumnGrid.h"
#include "ColumnGridModel.h"
#include "CommonRoutines.h"
#include "EntrySql.h"
#include "GridNavigation.h"
#include "HostContext.h"
#include "LookupSqlText.h"
#include "Prompt.h"
#include "UnitChooseFields.h"
#include "UnitDreamClass.h"
#include "UnitHint.h"
#include "VclControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {
const QString kWarning = QStringLiteral("警告");
const QString kError = QStringLiteral("错误");
const QString kBadInput = QStringLiteral("录入的数据有误!");
// Keys under the form's ini section that keep scan mode, the reason-required option and the
// full-association box from one opening to the next.
const QString kScanModeKey = QStringLiteral("ScanMode");
const QString kReasonRequiredKey = QStringLiteral("ReasonRequired");
const QString kAllDreamKey = QStringLiteral("AllDream");
/// The row of a scan that was not taken (a light red).
constexpr int kRefusedScanColour = 0x00C0C0FF;

/// The goods a lookup found, as a line takes them.
LineGoods lineGoods(const TGoodsInfo &g)
{
    // Carries the goods' identity, units, pack ratio and tax rates only; price fields such as
    // RetailPrice stay on PickedGoods, where pickedGoodsAllowed reads them.
    return {.code = g.Code,
            .articleNo = g.ArticleNo,
            .name = g.Name,
            .origin = g.Origin,
            .model = g.Model,
            .barcode = g.Barcode,
            .unit = g.Unit,
            .salesControl = g.SalesControl,
            .barcodeSeq = g.BarcodeSeq,
            .packUnit = g.PackUnit,
            .packRatio = g.PackRatio,
            .taxRate = g.TaxRate,
            .outputTaxRate = g.OutputTaxRate};
}

/// The lookup a goods column searches with.
GoodsLookup::Mode goodsLookupMode(int col)
{
    // Any other column, the goods code column among them, searches by code.
    switch (col) {
    case BillCol::ArticleNo:
        return GoodsLookup::ByArticleNo;
    case BillCol::Barcode:
        return GoodsLookup::ByBarcode;
    case BillCol::GoodsName:
        return GoodsLookup::ByName;
    default:
        return GoodsLookup::ByCode;
    }
}
} // namespace

TfrmWhThBsdInput::TfrmWhThBsdInput(QWidget *owner)
    : TBillForm(owner, QStringLiteral("退货报损单录入"))
{
    // Only the key-down and select-cell hooks run through guarded; the key-press and can-edit
    // hooks call straight through. runAfterPick comes after the handler because an Enter that
    // starts a pick returns here only once WaitForList is over and PickScope has cleared
    // m_pickWaiting.
    sgdInput->setKeyDownHook([this](int &key, Qt::KeyboardModifiers m) {
        guarded(this, [&] { sgdInputKeyDown(key, m); });
        // A tool button pressed while a pick waited acts now that the pick is over.
        runAfterPick();
    });
    sgdInput->setKeyPressHook([this](QChar &ch) { sgdInputKeyPress(ch); });
    sgdInput->setCanEditHook(
            [this](int col, int row, bool def) { return sgdInputCanEditCell(col, row, def); });
    sgdInput->setSelectCellHook([this](int col, int row) {
        bool allow = false;
        // If the handler throws, allow stays false and the grid keeps its current cell.
        guarded(this, [&] { allow = sgdInputSelectCell(col, row); });
        return allow;
    });
    // The bill asks the form for stock and goods states, so both queries go through this form's
    // LookupEngine and host connection.
    Bill.setStockQuery([this](const QString &location, const QString &code) {
        return queryStock(location, code);
    });
    Bill.setGoodsStateQuery(
            [this](const QString &code, QString &error) { return goodsStateAllowed(code, error); });
    connect(btnInsert, &QToolButton::clicked, this,
            [this] { runButton(&TfrmWhThBsdInput::btnInsertClick); });
    connect(btnDelete, &QToolButton::clicked, this,
            [this] { runButton(&TfrmWhThBsdInput::btnDeleteClick); });
    connect(btnSaveBill, &QToolButton::clicked, this,
            [this] { runButton(&TfrmWhThBsdInput::btnSaveBillClick); });
    // The shared buttons wait for a pick as well: the column chooser reshapes the grid and
    // Exit takes the screen away under the pick.
    btnYy->disconnect(this);
    btnExit->disconnect(this);
    connect(btnYy, &QToolButton::clicked, this,
            [this] { runButton(&TfrmWhThBsdInput::btnOptionsClick); });
    connect(btnExit, &QToolButton::clicked, this,
            [this] { runButton(&TfrmWhThBsdInput::btnExitClick); });

    // Sits between pnlLeft and pnlRight (placed in PanelMainResize). It stays hidden until scan
    // mode is on or a note is shown.
    lblStatus = new QLabel(PnlInput);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(moduleFont());
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->hide();

    // A scanner's keys are told by their timing wherever they land in the grid.
    for (QObject *o : {static_cast<QObject *>(sgdInput), static_cast<QObject *>(sgdInput->view()),
                       static_cast<QObject *>(sgdInput->editor())})
        o->installEventFilter(this);
    // The clerk's choice is kept for the next opening, as the other options are.
    connect(CheckBDream, &QCheckBox::clicked, this, [this](bool on) {
        // Written at once on each click, not when the form closes.
        WriteIniText(kIniFileName, iniSection(), kAllDreamKey, QString(),
                     on ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

QString TfrmWhThBsdInput::helpText() const
{
    // BillData's output help comes first, followed by the shortcut list.
    return BillData::helpOutputs() + QStringLiteral("快捷键：\n"
                                                    "\n"
                                                    "    插  行: Ctrl+I\n"
                                                    "    删  行: Ctrl+D\n"
                                                    "    保  存: Ctrl+S\n"
                                                    "    选  项: F3\n"
                                                    "    退  出: ESC\n");
}

void TfrmWhThBsdInput::FormCreate()
{
    // If the common setup fails, no bill number is requested.
    if (!createCommon())
        return;
    QVariant params = BillData::newNumberParams(LoginInfo.Date);
    QVariant messages;
    // CallService writes its answer back into params, which is why params is read as the number
    // after a success. On failure CloseAtShow is set so the form closes when it is shown.
    if (HostContext::Coordinator.CallService(BillData::ServiceBillNumber, params, messages)) {
        edtdjh->setText(BillData::billNumberFromAnswer(params.toString(), LoginInfo.Date));
    } else {
        QString shown;
        ShowHostError(this, messages, QString(), shown);
        CloseAtShow = true;
    }
}

void TfrmWhThBsdInput::FormShow()
{
    TBillForm::FormShow();
    QString v;
    // A missing key reads as "0", and only an exact "1" after trimming turns the option on.
    ReadIniText(kIniFileName, iniSection(), kScanModeKey, v, QString(), QStringLiteral("0"));
    setScanMode(v.trimmed() == QLatin1String("1"));
    ReadIniText(kIniFileName, iniSection(), kReasonRequiredKey, v, QString(), QStringLiteral("0"));
    m_reasonRequired = v.trimmed() == QLatin1String("1");
    // The making date is the login date: read-only, and looking it once the theme is on.
    edtZdrq->setReadOnly(true);
    edtZdrq->setFocusPolicy(Qt::NoFocus);
    edtZdrq->setColour(ColorRef::BtnFace);
    edtZdrq->setFocusedColour(ColorRef::BtnFace);
}

void TfrmWhThBsdInput::PanelMainResize()
{
    TBillForm::PanelMainResize();
    // Example: pnlLeft at x 10 with width 200 gives left 215; with pnlRight at x 600 the label is
    // 600 - 5 - 215 = 380 wide. std::max keeps the width at zero when the panels crowd together.
    const int left = pnlLeft->x() + pnlLeft->width() + 5;
    lblStatus->setGeometry(left, pnlLeft->y(), std::max(0, pnlRight->x() - 5 - left),
                           pnlLeft->height());
}

void TfrmWhThBsdInput::btnOptionsClick()
{
    // The column chooser is built on the grid and gets two extra option boxes. They apply only
    // when the dialog ends with Yes, and each one is written to the ini only if it changed.
    TFrmChooseFields chooser(sgdInput);
    QCheckBox *scan = chooser.addOptionBox(QStringLiteral("扫描模式（扫一次加一个单位）"),
                                           QStringLiteral("chkScanMode"));
    scan->setChecked(m_scanMode);
    QCheckBox *reason =
            chooser.addOptionBox(QStringLiteral("原因必填"), QStringLiteral("chkReasonRequired"));
    reason->setChecked(m_reasonRequired);
    chooser.FormShow();
    if (ExecModal(&chooser) != ModalResult::Yes)
        return;
    if (scan->isChecked() != m_scanMode) {
        setScanMode(scan->isChecked());
        WriteIniText(kIniFileName, iniSection(), kScanModeKey, QString(),
                     m_scanMode ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (reason->isChecked() != m_reasonRequired) {
        m_reasonRequired = reason->isChecked();
        WriteIniText(kIniFileName, iniSection(), kReasonRequiredKey, QString(),
                     m_reasonRequired ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void TfrmWhThBsdInput::setScanMode(bool on)
{
    m_scanMode = on;
    // Any note and any half-gathered burst from before the switch are dropped, so keys typed
    // earlier cannot end up as a scanned code.
    m_noteRow = -1;
    m_burst.reset();
    lblStatus->setVisible(on);
    showStatus(on ? QStringLiteral("扫描模式") : QString(), false);
    if (!on)
        clearScanMark();
}

void TfrmWhThBsdInput::noteRow(int row, const QString &text, bool bad)
{
    // The note shows even outside scan mode. m_noteRow records which row it speaks of, so only
    // clearNote for that same row removes it.
    m_noteRow = row;
    lblStatus->setVisible(true);
    showStatus(text, bad);
}

void TfrmWhThBsdInput::clearNote(int row)
{
    // Does nothing when no note is shown. Callers pass m_noteRow itself to clear whatever note is
    // showing.
    if (m_noteRow < 0 || row != m_noteRow)
        return;
    m_noteRow = -1;
    lblStatus->setVisible(m_scanMode);
    showStatus(m_scanMode ? QStringLiteral("扫描模式") : QString(), false);
}

void TfrmWhThBsdInput::showStatus(const QString &text, bool bad)
{
    lblStatus->setText(text);
    // Refusals show in bold red and everything else in green.
    lblStatus->setStyleSheet(bad ? QStringLiteral("color: #C00000; font-weight: bold;")
                                 : QStringLiteral("color: #006000;"));
}

void TfrmWhThBsdInput::warn(const QString &text)
{
    tell(text, false);
}

void TfrmWhThBsdInput::tell(const QString &text, bool error)
{
    // m_quiet is set only while scanCode runs, so scan problems are collected as text instead of
    // opening message boxes.
    if (m_quiet) {
        // The first reason is the one that stopped the scan.
        if (m_quiet->isEmpty())
            *m_quiet = text;
        return;
    }
    if (error)
        ShowMessageBox(this, text, kError, MsgIcon::Error);
    else
        ShowMessageBox(this, text, kWarning, MsgIcon::Warning);
}

void TfrmWhThBsdInput::moveTo(int col)
{
    // Keeps the current row and changes only the column.
    sgdInput->setCurrentCell(col, sgdInput->row());
}

// ---- grid events ---------------------------------------------------------------------

void TfrmWhThBsdInput::sgdInputKeyPress(QChar &ch)
{
    const int col = sgdInput->col();
    const int row = sgdInput->row();
    // Right of the goods columns, a row with no goods code takes no typing; the key is dropped by
    // clearing ch.
    if (col >= BillCol::PackUnit && sgdInput->Cells(BillCol::GoodsCode, row).trimmed().isEmpty()) {
        ch = QChar();
        return;
    }
    if (col == BillCol::Whole || col == BillCol::Loose) {
        // The character is passed through BillEditor first, and only then filtered to digits,
        // point, minus, backspace and carriage return.
        ch = BillEditor::asciiQuantityChar(ch);
        // ASCII digits only: QChar::isDigit() would let "٣" and other scripts' digits in,
        // which no number conversion reads.
        const char16_t u = ch.unicode();
        const bool allowed =
                (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'\b' || u == u'\r';
        if (!allowed)
            ch = QChar();
    }
}

bool TfrmWhThBsdInput::sgdInputCanEditCell(int col, int row, bool gridDefault)
{
    // The header, the new-line row, the footer and hidden columns all keep the grid's own answer.
    if (row < 1 || row > Lines.Count() || !sgdInput->Columns(col).visible())
        return gridDefault;
    if (col == BillCol::PackUnit || col == BillCol::LooseUnit)
        return false;
    // The whole-pack column opens only when f_dwbl is above 1. This matches fillPickedGoods, which
    // moves to Whole only when PackRatio is above 1.
    if (col == BillCol::Whole)
        return Lines.Items(row - 1).f_dwbl > 1;
    return gridDefault;
}

void TfrmWhThBsdInput::sgdInputKeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    // Scanners set to end a code with a line feed instead of a carriage return, sent as a
    // line feed or as Ctrl+J.
    if (m_scanMode && (key == '\n' || (key == Qt::Key_J && (modifiers & Qt::ControlModifier))))
        key = Qt::Key_Return;
    // Left and Right start a cursor walk, which the next Enter only ends. Every other key is left
    // for the grid to handle.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        sgdInput->setCursorWalk(true);
        return;
    case Qt::Key_Down:
        downKey(key);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterKey(key);
        return;
    default:
        return;
    }
}

void TfrmWhThBsdInput::downKey(int &key)
{
    const int row = sgdInput->row();
    // Acts only on the last line row; elsewhere Down moves as the grid normally does.
    if (row != Lines.Count() || row < 1)
        return;
    // The key is consumed even when the line check fails, so the cursor stays on the line that
    // needs correcting.
    key = 0;
    if (!ValidateLine(row))
        return;
    // If the last line is also the grid's last row before the footer, a blank row is inserted
    // above the footer and the cursor stays where it is.
    if (row == sgdInput->lastLineRow()) {
        sgdInput->insertRow(sgdInput->footerRow());
        SetFooterColumns();
        return;
    }
    // Into the new-line row where the clerk can type: right of the goods columns typing is
    // refused there, so the cursor goes to the first cell as the screen's other moves do.
    const int col = sgdInput->col();
    // setCurrentCell can be refused through the select-cell hook, and nothing more is done in that
    // case.
    if (!sgdInput->setCurrentCell(col, row + 1) || col <= BillCol::GoodsName)
        return;
    MoveToEditableColumn(*sgdInput, 0);
}

void TfrmWhThBsdInput::enterKey(int &key)
{
    const int row = sgdInput->row();
    const int col = sgdInput->col();
    // The Enter that ends a cursor walk does nothing else.
    if (sgdInput->cursorWalk()) {
        sgdInput->setCursorWalk(false);
        key = 0;
        return;
    }
    // Only the new-line row scans. An inserted line still waiting for goods is left to a hand
    // pick.
    if (m_scanMode && (col == BillCol::GoodsCode || col == BillCol::Barcode) &&
        row == Lines.Count() + 1 && !InsertPending) {
        key = 0;
        scanBarcode(col);
        return;
    }
    // GoodsCode through GoodsName are the four goods columns, as the loops over them elsewhere
    // show.
    if (col <= BillCol::GoodsName) {
        // An unchanged goods cell lets the grid advance by itself.
        if (pickGoods(col))
            key = 0;
        return;
    }
    if (col == BillCol::ReasonCode || col == BillCol::ReasonMnemonic) {
        // On the new-line row the reason columns start no pick, and Enter goes to the grid.
        if (isLineRow(row) && !InsertPending) {
            key = 0;
            pickReason(col);
        }
        return;
    }
    key = 0;
    enterOtherColumn(row, col);
}

void TfrmWhThBsdInput::enterOtherColumn(int row, int col)
{
    // A cell that is not a number is reported once and keeps the cursor: the walk below
    // visits every column, and each visit would report it again.
    if (isLineRow(row) && !RecalcQuantities())
        return;
    if (m_scanMode && isLineRow(row) && !InsertPending &&
        (col == BillCol::Whole || col == BillCol::Loose)) {
        // A quantity typed by hand while scanning: checked, then back to where scans go.
        if (ValidateLine(row))
            moveToNewLine();
        sgdInput->setCursorWalk(false);
        return;
    }
    // Moves to the next editable column; at ReasonText, the last column handled here, the cursor
    // stays.
    if (col < BillCol::ReasonText)
        MoveToEditableColumn(*sgdInput, col + 1);
    sgdInput->setCursorWalk(false);
}

bool TfrmWhThBsdInput::sgdInputSelectCell(int col, int row)
{
    const int curRow = sgdInput->row();
    // Leaving a line row for another row checks that line first, and a refusal keeps the cursor in
    // place. m_ownMove skips the check for the form's own moves during scans and lookups.
    // isVisible and LookupEngine guard against selections made before the screen is ready.
    if (isVisible() && LookupEngine && row != curRow && isLineRow(curRow) && !m_ownMove) {
        if (!ValidateLine(curRow))
            return false;
    }
    ShowLineDetails(row);
    // A row below the new-line row is redirected. Example: with 3 lines, a click on row 6 lands on
    // row 4 at its first editable column. false is returned because the form has already moved the
    // cursor.
    if (row > Lines.Count() + 1) {
        const int newLine = Lines.Count() + 1;
        sgdInput->setCurrentCell(0, newLine);
        MoveToEditableColumn(*sgdInput, 0);
        return false;
    }
    // A change of column within the same line rewrites its quantities and refreshes the footer.
    if (isLineRow(row) && col != sgdInput->col()) {
        if (!RecalcQuantities())
            return false;
        sgdInput->recalcFooter();
    }
    return true;
}

// ---- lookups -------------------------------------------------------------------------

int TfrmWhThBsdInput::lookupTop() const
{
    // Places the list just below the current row, counting the header as row 0. Example: row
    // height 20, row 2 and grid y 40 give 20 * 3 + 40 = 100.
    return sgdInput->defaultRowHeight() * (sgdInput->row() + 1) + sgdInput->y();
}

int TfrmWhThBsdInput::columnsLeft(int lastColumn) const
{
    // Adds the widths of the visible columns 0 through lastColumn to the grid's x, which gives the
    // right edge of lastColumn.
    int left = sgdInput->x();
    for (int c = 0; c <= lastColumn; ++c) {
        if (sgdInput->Columns(c).visible())
            left += sgdInput->Columns(c).width();
    }
    return left;
}

QString TfrmWhThBsdInput::goodsExtraCondition(int col) const
{
    return EntrySql::GoodsCondition(DialectOf(LookupEngine->DatabaseType), col,
                                    sgdInput->Cells(BillCol::GoodsCode, sgdInput->row()).trimmed());
}

bool TfrmWhThBsdInput::goodsCellsUnchanged(int row) const
{
    // On the new-line row or while an insert is pending, the cells always count as changed, so a
    // lookup always runs there.
    if (!isLineRow(row) || InsertPending)
        return false;
    const TTransferRecord &r = Lines.Items(row - 1);
    return sgdInput->Cells(BillCol::GoodsCode, row).trimmed() == r.f_spbm &&
           sgdInput->Cells(BillCol::ArticleNo, row).trimmed() == r.f_sphh &&
           sgdInput->Cells(BillCol::Barcode, row).trimmed() == r.f_sptm &&
           sgdInput->Cells(BillCol::GoodsName, row).trimmed() == r.f_spmc;
}

void TfrmWhThBsdInput::showGoodsCells(int row, const TTransferRecord &r)
{
    sgdInput->setCell(BillCol::GoodsCode, row, r.f_spbm);
    sgdInput->setCell(BillCol::ArticleNo, row, r.f_sphh);
    sgdInput->setCell(BillCol::Barcode, row, r.f_sptm);
    sgdInput->setCell(BillCol::GoodsName, row, r.f_spmc);
}

void TfrmWhThBsdInput::showUnits(int row, const TTransferRecord &r)
{
    const UnitTexts units = BillEditor::units(r);
    sgdInput->setCell(BillCol::PackUnit, row, units.pack);
    sgdInput->setCell(BillCol::LooseUnit, row, units.loose);
}

bool TfrmWhThBsdInput::pickGoods(int col)
{
    const int row = sgdInput->row();
    // Returning false leaves Enter with the grid. true means the key was used here.
    if (goodsCellsUnchanged(row))
        return false;

    clearScanMark();
    // A new lookup answers for the row: what the status line said of the last one goes.
    clearNote(row);
    const PickScope scope(this);
    // Nothing of an earlier pick may stand for this one, whatever ends the lookup early.
    PickedGoods.clear();
    // Read at every pick, so a change to the box takes effect on the next lookup.
    LookupEngine->FullAssociation = CheckBDream->isChecked();
    LookupEngine->ShowGoodsList({.mode = goodsLookupMode(col),
                                 .panel = PnlInput,
                                 .left = columnsLeft(BillCol::GoodsCode),
                                 .top = lookupTop(),
                                 .searchText = sgdInput->Cells(col, row),
                                 .cancelFocus = sgdInput,
                                 .selectFocus = sgdInput,
                                 .extraCondition = goodsExtraCondition(col)},
                                PickedGoods);
    // LookupEngine is tested again because it can be gone once the list's wait ends.
    LookupEngine->WaitForList();
    if (!LookupEngine)
        return true;
    // Buttons run while the list waited may have moved, deleted or inserted rows, so the pick is
    // compared against the snapshot taken when it started.
    if (!scope.sameLine()) {
        dropPick(row);
        return true;
    }

    const bool newLine = row > Lines.Count() || InsertPending;
    // An empty code with a recorded miss keeps the text so it can be corrected. An empty code
    // without a miss, such as a cancelled list, fails in pickedGoodsAllowed and brings back the
    // row's cells.
    if (PickedGoods.Code.isEmpty() && LookupEngine->LastGoodsMiss != TDreamClass::GoodsMiss::None) {
        keepUnfound(row, col);
        return true;
    }
    if (!pickedGoodsAllowed(newLine)) {
        RestoreGoodsCells(col);
        return true;
    }
    fillPickedGoods(row, newLine);
    clearNote(row);
    return true;
}

void TfrmWhThBsdInput::keepUnfound(int row, int col)
{
    const QString text = sgdInput->Cells(col, row).trimmed();
    QString why;
    // Several matches get one shared message. Otherwise the message names the column that was
    // searched.
    if (LookupEngine->LastGoodsMiss == TDreamClass::GoodsMiss::SeveralFound) {
        why = QStringLiteral("有多个商品符合，请输入完整，或取消“商品完全联想”");
    } else {
        switch (col) {
        case BillCol::ArticleNo:
            why = QStringLiteral("无此商品货号");
            break;
        case BillCol::Barcode:
            why = QStringLiteral("无此商品条码");
            break;
        case BillCol::GoodsName:
            why = QStringLiteral("无此商品名称");
            break;
        default:
            why = QStringLiteral("无此商品编码");
            break;
        }
    }
    // The cursor is returned under m_ownMove, so the select hook does not check the line on the
    // way.
    if (sgdInput->row() != row || sgdInput->col() != col) {
        m_ownMove = true;
        sgdInput->setCurrentCell(col, row);
        m_ownMove = false;
    }
    sgdInput->refreshEditor();
    // The text stays to be corrected, selected so that typing anew replaces it.
    if (sgdInput->editorOpen())
        sgdInput->editor()->selectAll();
    noteRow(row, text + QStringLiteral("：") + why);
}

bool TfrmWhThBsdInput::pickedGoodsAllowed(bool newLine)
{
    // The checks run in this order: empty code, already on the bill, goods state, zero retail
    // price, bundle goods. Each one that shows a message stops the rest.
    if (PickedGoods.Code.isEmpty())
        return false;
    if (IsGoodsRecorded(PickedGoods.Code)) {
        // Refused on a line row too, without a word: the row keeps its own goods, and its
        // cells must not show goods it does not hold.
        if (newLine)
            warn(QStringLiteral("该商品已经记录，不允许重复录入!"));
        return false;
    }
    QString error;
    // The first failing state check leaves its message in error.
    if (!goodsStateAllowed(PickedGoods.Code, error)) {
        warn(error);
        return false;
    }
    if (PickedGoods.RetailPrice == 0) {
        warn(QStringLiteral("金额控制类商品，不允许录入!"));
        return false;
    }
    // Only a return of exactly 1 refuses the goods; any other value lets them pass.
    if (LookupEngine->IsBundleGoods(PickedGoods.Code) == 1) {
        warn(QStringLiteral("该商品为捆绑商品，不允许操作!"));
        return false;
    }
    return true;
}

void TfrmWhThBsdInput::fillPickedGoods(int row, bool newLine)
{
    TTransferRecord *r = nullptr;
    // There are three possible targets: the record waiting from an insert, a new record at the
    // end, or the row's own record. Handing over the pending record also ends the insert state, so
    // details show again.
    if (newLine) {
        if (InsertPending) {
            r = PendingLine;
            PendingLine = nullptr;
            InsertPending = false;
        } else {
            r = &Lines.Add();
        }
    } else {
        r = &Lines.Items(row - 1);
    }
    BillEditor::setGoods(*r, lineGoods(PickedGoods), newLine);
    // Shown at once, not only once the line is checked.
    Bill.readStock(row - 1);

    showUnits(row, *r);
    // The last reason picked, if there is one, is copied onto this line as well.
    if (!PickedReason.Code.isEmpty()) {
        r->f_zyyybm = PickedReason.Code;
        r->f_yyzjf = PickedReason.Mnemonic;
        r->f_yynl = PickedReason.Text;
        sgdInput->setCell(BillCol::ReasonCode, row, PickedReason.Code);
        sgdInput->setCell(BillCol::ReasonMnemonic, row, PickedReason.Mnemonic);
        sgdInput->setCell(BillCol::ReasonText, row, PickedReason.Text);
    }
    ShowLineDetails(row);
    sgdInput->refreshEditor();
    // Example: a pack ratio of 12 starts at the whole-pack column, and a ratio of 1 starts at the
    // loose column.
    MoveToEditableColumn(*sgdInput, PickedGoods.PackRatio > 1 ? BillCol::Whole : BillCol::Loose);
}

void TfrmWhThBsdInput::RestoreGoodsCells(int startColumn)
{
    // The cursor returns to the code column if the pick started there, and to the article number
    // column otherwise.
    MoveToEditableColumn(*sgdInput, startColumn == BillCol::GoodsCode ? BillCol::GoodsCode
                                                                      : BillCol::ArticleNo);
    const int row = sgdInput->row();
    if (isLineRow(row)) {
        // A line row shows its record's goods again, and any other row is blanked.
        showGoodsCells(row, Lines.Items(row - 1));
    } else {
        for (int c = BillCol::GoodsCode; c <= BillCol::GoodsName; ++c)
            sgdInput->setCell(c, row, QString());
    }
}

// Takes a snapshot of the row, line count, record address and insert state, for sameLine to
// compare against. While the scope lives, Enter does not advance the grid and buttons are queued;
// the destructor restores both on every return path.
TfrmWhThBsdInput::PickScope::PickScope(TfrmWhThBsdInput *form)
    : f(form)
    , row(form->sgdInput->row())
    , count(form->Lines.Count())
    , line(form->isLineRow(row) ? &form->Lines.Items(row - 1) : nullptr)
    , pending(form->InsertPending)
{
    f->sgdInput->setEnterAdvance(false);
    f->m_pickWaiting = true;
}

TfrmWhThBsdInput::PickScope::~PickScope()
{
    f->m_pickWaiting = false;
    f->sgdInput->setEnterAdvance(true);
}

bool TfrmWhThBsdInput::PickScope::sameLine() const
{
    const TTransferRecord *now = f->isLineRow(row) ? &f->Lines.Items(row - 1) : nullptr;
    // Comparing the record's address as well as the count catches a different record sitting at
    // the same index.
    return f->sgdInput->row() == row && f->Lines.Count() == count && now == line &&
           f->InsertPending == pending;
}

void TfrmWhThBsdInput::dropPick(int row)
{
    // The row no longer holds the line the pick was started for: the pick lands nowhere, and
    // the row shows its own goods again.
    PickedGoods.clear();
    // Rows below the new-line row are left as they are.
    if (isLineRow(row)) {
        showGoodsCells(row, Lines.Items(row - 1));
    } else if (row == Lines.Count() + 1) {
        for (int c = BillCol::GoodsCode; c <= BillCol::GoodsName; ++c)
            sgdInput->setCell(c, row, QString());
    }
}

void TfrmWhThBsdInput::runButton(void (TfrmWhThBsdInput::*handler)())
{
    // Only one handler waits at a time, and a second press replaces the first. Hiding the list
    // ends WaitForList, and the key-down hook then runs the queued handler.
    if (m_pickWaiting) {
        // A lookup list is open and its pick waits: close the list first (the pick ends
        // without a result) and act once the pick has ended, on the bill as it then is.
        m_afterPick = handler;
        if (LookupEngine && LookupEngine->ListView)
            LookupEngine->ListView->hide();
        sgdInput->setFocus();
        return;
    }
    guarded(this, [&] { (this->*handler)(); });
}

void TfrmWhThBsdInput::runAfterPick()
{
    if (m_pickWaiting || !m_afterPick)
        return;
    // The slot is cleared before the handler runs, so a handler that starts a new pick cannot run
    // itself again.
    const auto handler = std::exchange(m_afterPick, nullptr);
    guarded(this, [&] { (this->*handler)(); });
}

bool TfrmWhThBsdInput::IsGoodsRecorded(const QString &code) const
{
    // lineOf gives the index of the line holding the code, or a negative number if there is none.
    return Bill.lineOf(code) >= 0;
}

bool TfrmWhThBsdInput::goodsStateAllowed(const QString &code, QString &error)
{
    // Both operations must be allowed. Because of &&, the second check runs only after the first
    // passes, and error keeps the message of whichever one failed.
    return LookupEngine->CheckGoodsState(code, LoginInfo.ChainCode,
                                         {GoodsOperation::TransferOutReturn}, 0, QString(),
                                         QString(), error, false) &&
           LookupEngine->CheckGoodsState(code, LoginInfo.ChainCode,
                                         {GoodsOperation::TransferInReturn}, 0, QString(),
                                         QString(), error, false);
}

void TfrmWhThBsdInput::pickReason(int col)
{
    const int row = sgdInput->row();
    // The grid's Enter advance comes back however the pick ends, a failed query included.
    const PickScope scope(this);
    LookupEngine->ShowReasonList(col == BillCol::ReasonCode ? ReasonLookup::ByCode
                                                            : ReasonLookup::ByMnemonic,
                                 PnlInput, columnsLeft(col), lookupTop(), 0, 0, ColorRef::White,
                                 PickedReason, sgdInput->Cells(col, row), sgdInput, sgdInput);
    // The wait runs only if the engine is still there after the list was shown.
    if (LookupEngine)
        LookupEngine->WaitForList();
    if (!LookupEngine)
        return;
    if (!scope.sameLine()) {
        dropPick(row);
        return;
    }
    // A pick fills all three reason cells and moves on to the text. An empty pick clears them, and
    // when it started in the code column the cursor moves to the mnemonic column to search there.
    if (!PickedReason.Code.isEmpty()) {
        sgdInput->setCell(BillCol::ReasonCode, row, PickedReason.Code);
        sgdInput->setCell(BillCol::ReasonMnemonic, row, PickedReason.Mnemonic);
        sgdInput->setCell(BillCol::ReasonText, row, PickedReason.Text);
        moveTo(BillCol::ReasonText);
    } else {
        sgdInput->setCell(BillCol::ReasonCode, row, QString());
        sgdInput->setCell(BillCol::ReasonMnemonic, row, QString());
        sgdInput->setCell(BillCol::ReasonText, row, QString());
        if (col == BillCol::ReasonCode)
            moveTo(BillCol::ReasonMnemonic);
    }
}

// ---- scanning ------------------------------------------------------------------------

void TfrmWhThBsdInput::scanBarcode(int col)
{
    const int row = sgdInput->row();
    const QString code = sgdInput->Cells(col, row).trimmed();
    // An empty cell does nothing. Only the goods code column lets takeScan fall back to a lookup
    // by goods code.
    if (code.isEmpty())
        return;
    scanCode(code, row, col, col == BillCol::GoodsCode);
}

bool TfrmWhThBsdInput::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the grid, its view or its editor, and only in scan mode, are examined. A
    // key taken as part of a scan goes no further, and everything else reaches the base filter.
    if (m_scanMode && event->type() == QEvent::KeyPress &&
        (watched == sgdInput || watched == sgdInput->view() || watched == sgdInput->editor())) {
        bool taken = false;
        guarded(this, [&] { taken = scanKey(*static_cast<QKeyEvent *>(event)); });
        if (taken)
            return true;
    }
    return TBillForm::eventFilter(watched, event);
}

bool TfrmWhThBsdInput::scanKey(const QKeyEvent &key)
{
    const qint64 ms = qint64(key.timestamp());
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool ctrlJ = key.key() == Qt::Key_J && (mods & Qt::ControlModifier);
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == '\n' || ctrlJ) {
        // end returns a code only when the keys since the burst started make one. Otherwise the
        // Enter goes on to the grid.
        const std::optional<QString> code = m_burst.end(ms);
        if (!code)
            return false;
        // The cell the scanner typed into keeps what it held.
        const BurstCell cell = std::exchange(m_burstCell, BurstCell());
        // The cell is written back only if its row still exists, at or above the new-line row.
        if (sgdInput->isLineRow(cell.row) && cell.row <= Lines.Count() + 1) {
            sgdInput->setCell(cell.col, cell.row, cell.text);
            sgdInput->refreshEditor();
        }
        // Returning true eats the Enter, so the grid does not act on the scanner's keys.
        scanFromGrid(code->trimmed());
        return true;
    }
    const QString text = key.text();
    // A key held down repeats at a scanner's pace: it is the clerk's, never a scan.
    if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || text.size() != 1 ||
        !text.front().isPrint() || key.isAutoRepeat()) {
        m_burst.reset();
        return false;
    }
    // The filter sees the key before the grid does, so the cell text recorded at the burst's start
    // is the text from before the scanner's first character.
    if (m_burst.character(text.front(), ms))
        m_burstCell = {sgdInput->col(), sgdInput->row(),
                       sgdInput->Cells(sgdInput->col(), sgdInput->row())};
    return false;
}

void TfrmWhThBsdInput::scanFromGrid(const QString &code)
{
    const int row = sgdInput->row();
    const int col = sgdInput->col();
    // A scan while an insert is pending is refused with a beep and a note, and no line check runs.
    if (InsertPending) {
        // The inserted line waits for goods picked by hand; a scan is not put in its place.
        QApplication::beep();
        noteRow(row, code + QStringLiteral("：插入的行尚未录入商品，扫描未记入"));
        return;
    }
    if (row == Lines.Count() + 1) {
        // A burst in a goods column keeps that column, and elsewhere it counts from the code
        // column. codeCell is false, so the code is looked up as a barcode only.
        scanCode(code, row, col <= BillCol::GoodsName ? col : int(BillCol::GoodsCode), false);
        return;
    }
    // The clerk is in a line: the scan goes on the bill at the new-line row, and the cursor
    // comes back to the clerk's cell, whose line is checked when the clerk leaves it.
    moveToNewLine();
    scanCode(code, sgdInput->row(), BillCol::GoodsCode, false);
    m_ownMove = true;
    sgdInput->setCurrentCell(col, row);
    m_ownMove = false;
    sgdInput->refreshEditor();
    ShowLineDetails(row);
}

void TfrmWhThBsdInput::scanCode(const QString &code, int row, int col, bool codeCell)
{
    // The marked row from the last refusal gets its colour back before this scan marks anything
    // new.
    clearScanMark();
    // The row is empty again whatever the scan gives: the next scan types into a blank cell.
    for (int c = BillCol::GoodsCode; c <= BillCol::GoodsName; ++c)
        sgdInput->setCell(c, row, QString());
    sgdInput->refreshEditor();

    QString reason;
    QString done;
    // From here on, tell and tellRefusal store the first reason in reason, and queryStock logs
    // instead of showing. m_scanLineRow is set by takeScan only when the scan adds to an existing
    // line.
    m_quiet = &reason;
    m_scanLineRow = -1;
    try {
        done = takeScan(code, row, codeCell);
    } catch (const std::exception &e) {
        // A std::exception thrown during the scan becomes the reason, unless a reason was already
        // stored.
        if (reason.isEmpty())
            reason = errorText(e);
    }
    m_quiet = nullptr;
    // A refusal path that gave no message still gets a reason.
    if (reason.isEmpty() && done.isEmpty())
        reason = kBadInput;
    if (!reason.isEmpty())
        refuseScan(row, col, code, reason);
    else
        noteRow(m_scanLineRow > 0 ? m_scanLineRow : row, done, false);
}

QString TfrmWhThBsdInput::takeScan(const QString &code, int row, bool codeCell)
{
    TGoodsInfo goods;
    // A code typed by hand into the code cell that is no barcode is a goods code.
    if (!LookupEngine->FindGoodsByBarcode(code, goods) &&
        !(codeCell && LookupEngine->FindGoodsByCode(code, goods))) {
        tell(QStringLiteral("无此商品条码"), true);
        return QString();
    }
    // A barcode with a nonzero BarcodeSeq and goods that have a pack unit count one pack; any
    // other barcode counts one base unit.
    const QString unit =
            goods.BarcodeSeq != 0 && !goods.PackUnit.isEmpty() ? goods.PackUnit : goods.Unit;
    const int index = Bill.lineOf(goods.Code);
    if (index >= 0) {
        // The line's grid row is index + 1 because row 0 is the header.
        m_scanLineRow = index + 1;
        if (!addToLine(index, goods))
            return QString();
        // The message gives the row, the goods name, the unit counted and the line's new total
        // taken from f_bssl.
        return QStringLiteral("第%1行 %2 加1%3，合计%4")
                .arg(index + 1)
                .arg(goods.Name, unit, formatQty(Lines.Items(index).f_bssl));
    }
    // Set so that pickedGoodsAllowed and fillPickedGoods work on the scanned goods just as on
    // picked ones.
    PickedGoods = goods;
    if (!addScannedLine(row))
        return QString();
    return QStringLiteral("%1 %2 1%3").arg(goods.Code, goods.Name, unit);
}

bool TfrmWhThBsdInput::addScannedLine(int row)
{
    if (!pickedGoodsAllowed(true))
        return false;
    fillPickedGoods(row, true);
    // The new line's quantity comes from Bill.firstScanTotal and is shown split into whole and
    // loose.
    showTotal(row, Bill.firstScanTotal(row - 1));
    // m_stateChecked carries the goods code into Bill.checkLine for this one check and is cleared
    // right after.
    m_stateChecked = Lines.Items(row - 1).f_spbm;
    const bool valid = ValidateLine(row);
    m_stateChecked.clear();
    if (!valid) {
        // The record added at row - 1 is removed and the row blanked, so a refused scan leaves no
        // line behind.
        Lines.Delete(row - 1);
        for (int c = 0; c < BillCol::Count; ++c)
            sgdInput->setCell(c, row, QString());
        sgdInput->recalcFooter();
        return false;
    }
    sgdInput->recalcFooter();
    moveToNewLine();
    ShowLineDetails(row);
    return true;
}

bool TfrmWhThBsdInput::addToLine(int index, const TGoodsInfo &goods)
{
    const int lineRow = index + 1;
    TTransferRecord &r = Lines.Items(index);
    // The record and both quantity cells are copied, so a failed check can restore the line
    // exactly as it was before the scan.
    const TTransferRecord before = r;
    const QString whole = sgdInput->Cells(BillCol::Whole, lineRow);
    const QString loose = sgdInput->Cells(BillCol::Loose, lineRow);
    // Bill.totalAfterScan works out the new total from the cells as typed and the barcode's
    // sequence and pack ratio; no result means the cells cannot be read.
    const std::optional<double> total =
            Bill.totalAfterScan(index, whole, loose, goods.BarcodeSeq, goods.PackRatio);
    if (!total) {
        tell(kBadInput, true);
        return false;
    }
    showTotal(lineRow, *total);
    if (!ValidateLine(lineRow)) {
        r = before;
        sgdInput->setCell(BillCol::Whole, lineRow, whole);
        sgdInput->setCell(BillCol::Loose, lineRow, loose);
        return false;
    }
    sgdInput->recalcFooter();
    const int row = sgdInput->row();
    // Shown to the clerk; the new-line row stays on screen for the next scan.
    sgdInput->view()->scrollTo(sgdInput->model()->cellIndex(BillCol::Whole, lineRow));
    sgdInput->view()->scrollTo(sgdInput->model()->cellIndex(sgdInput->col(), row));
    sgdInput->refreshEditor();
    ShowLineDetails(lineRow);
    return true;
}

void TfrmWhThBsdInput::showTotal(int row, double total)
{
    // Bill.split turns the total into the whole and loose texts for that line.
    const QuantityTexts shown = Bill.split(row - 1, total);
    sgdInput->setCell(BillCol::Whole, row, shown.whole);
    sgdInput->setCell(BillCol::Loose, row, shown.loose);
}

void TfrmWhThBsdInput::refuseScan(int row, int col, const QString &code, const QString &reason)
{
    QApplication::beep();
    // The cursor goes to the scanned cell under m_ownMove, so no line is checked on the way.
    if (sgdInput->row() != row || sgdInput->col() != col) {
        m_ownMove = true;
        sgdInput->setCurrentCell(col, row);
        m_ownMove = false;
    }
    // The row's earlier colour is kept so that clearScanMark can restore it.
    m_markedRow = row;
    m_markedColour = sgdInput->rowColour(row);
    ColourRow(row, kRefusedScanColour);
    sgdInput->refreshEditor();
    ShowLineDetails(row);
    // Keys run together without their Enter make a long "code": its start says enough.
    const QString shown = code.size() > 30 ? code.left(30) + QStringLiteral("…") : code;
    // The reason speaks of the line the scan was to add to, or of the new-line row.
    noteRow(m_scanLineRow > 0 ? m_scanLineRow : row, shown + QStringLiteral("：") + reason);
}

void TfrmWhThBsdInput::clearScanMark()
{
    if (m_markedRow < 0)
        return;
    // The colour is restored only if the row is still above the footer, since deletes may have
    // moved the footer up past it.
    if (m_markedRow < sgdInput->footerRow())
        ColourRow(m_markedRow, m_markedColour);
    m_markedRow = -1;
}

void TfrmWhThBsdInput::moveToNewLine()
{
    const int next = Lines.Count() + 1;
    // m_ownMove covers every move below, so none of them triggers a line check. A blank row is
    // inserted above the footer when the new-line row does not exist yet.
    m_ownMove = true;
    if (next > sgdInput->lastLineRow()) {
        sgdInput->insertRow(sgdInput->footerRow());
        SetFooterColumns();
    }
    sgdInput->setCurrentCell(0, next);
    MoveToEditableColumn(*sgdInput, 0);
    m_ownMove = false;
    sgdInput->refreshEditor();
}

// ---- quantities and the line check ---------------------------------------------------

std::optional<double> TfrmWhThBsdInput::cellsTotal(int row) const
{
    // Bill.lineTotal reads both cells together against line row - 1, and gives no value when they
    // cannot be read.
    return Bill.lineTotal(row - 1, sgdInput->Cells(BillCol::Whole, row),
                          sgdInput->Cells(BillCol::Loose, row));
}

bool TfrmWhThBsdInput::RecalcQuantities()
{
    const int row = sgdInput->row();
    // Works on the current row only. A row without goods, or one that is not a line, passes
    // without any change.
    if (sgdInput->Cells(BillCol::GoodsCode, row).trimmed().isEmpty() || !isLineRow(row))
        return true;
    // Each filled cell must read as a number and is rewritten in formatQty's form; empty cells are
    // skipped.
    for (int c : {int(BillCol::Whole), int(BillCol::Loose)}) {
        const QString text = sgdInput->Cells(c, row).trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> v = BillEditor::cellNumber(text);
        if (!v) {
            tell(kBadInput, true);
            return false;
        }
        sgdInput->setCell(c, row, formatQty(*v));
    }
    const std::optional<double> t = cellsTotal(row);
    if (!t) {
        tell(kBadInput, true);
        return false;
    }
    // A zero total passes unchanged, and the cells are not re-split.
    if (*t == 0)
        return true;
    // edthjsl_ shows the new total only when it differs from the line's stored f_bssl.
    if (*t != Lines.Items(row - 1).f_bssl)
        edthjsl_->setText(formatQty(*t));
    showTotal(row, *t);
    sgdInput->refreshEditor();
    return true;
}

bool TfrmWhThBsdInput::ValidateLine(int row)
{
    // Fails on an empty bill and while an insert waits for goods, and callers take that as a
    // refusal.
    if (Lines.Count() == 0 || InsertPending)
        return false;
    // The new-line row checks the last line, so row Lines.Count() + 1 stands for Lines.Count().
    if (row > Lines.Count())
        row = Lines.Count();
    if (row < 1)
        return false;
    if (!RecalcQuantities())
        return false;
    TTransferRecord &r = Lines.Items(row - 1);
    // The reason cells are copied into the record first, so checkLine and a later save see what is
    // on screen.
    r.f_zyyybm = sgdInput->Cells(BillCol::ReasonCode, row).trimmed();
    r.f_yyzjf = sgdInput->Cells(BillCol::ReasonMnemonic, row).trimmed();
    r.f_yynl = sgdInput->Cells(BillCol::ReasonText, row).trimmed();
    sgdInput->setCell(BillCol::SourceLocation, row, BillData::kSourceLocation);
    sgdInput->setCell(BillCol::TargetLocation, row, BillData::kTargetLocation);

    const std::optional<LineRefusal> refused =
            Bill.checkLine(row - 1, sgdInput->Cells(BillCol::Whole, row),
                           sgdInput->Cells(BillCol::Loose, row), m_stateChecked);
    if (!refused) {
        // What the status line said of this line is mended now.
        if (!m_quiet)
            clearNote(row);
        return true;
    }
    tellRefusal(*refused);
    return false;
}

void TfrmWhThBsdInput::tellRefusal(const LineRefusal &refused)
{
    // An unread stock has had the host's own message; only a scan still needs a reason.
    if (refused.kind != LineRefusal::StockUnread || m_quiet)
        tell(refused.message, refused.isError());
    // A refusal that names a column puts the cursor there so it can be corrected.
    if (refused.column >= 0)
        moveTo(refused.column);
}

std::optional<double> TfrmWhThBsdInput::queryStock(const QString &location, const QString &code)
{
    const QString sql =
            EntrySql::Stock(DialectOf(LookupEngine->DatabaseType), location, QString(), code);
    QVariant packet;
    // On failure the host error goes to this form, or with no parent during a scan, and is then
    // logged; no value tells the bill the stock could not be read.
    if (!HostContext::Coordinator.OpenDataPacket(sql, packet)) {
        QString shown;
        ShowHostError(m_quiet ? nullptr : this, packet, QString(), shown);
        if (m_quiet)
            qWarning("stock query: %s", qPrintable(shown));
        return std::nullopt;
    }
    ClientDataSet stock;
    stock.loadFromVariant(packet);
    stock.first();
    // No stock row counts as zero stock.
    return stock.eof() ? 0 : stock.fieldFloat(QStringLiteral("f_sl"));
}

void TfrmWhThBsdInput::ShowLineDetails(int row)
{
    // While an insert waits for goods, the detail area stays empty.
    if (InsertPending) {
        ClearDetails();
        return;
    }
    TBillForm::ShowLineDetails(row);
    if (isLineRow(row))
        showUnits(row, Lines.Items(row - 1));
}

// ---- tool buttons --------------------------------------------------------------------

void TfrmWhThBsdInput::btnInsertClick()
{
    const int row = sgdInput->row();
    // The current line must pass its check first, so an empty bill cannot insert at all.
    if (!ValidateLine(row))
        return;
    // The grid row and the record go in at the same place. Example: on row 3, grid row 3 and
    // record index 2. PendingLine holds the record until fillPickedGoods fills it.
    sgdInput->insertRow(row);
    PendingLine = &Lines.Insert(row - 1);
    InsertPending = true;
    // Rows have moved: a message about one of them no longer points at it.
    clearNote(m_noteRow);
    ShowLineDetails(row);
    sgdInput->refreshEditor();
}

void TfrmWhThBsdInput::btnDeleteClick()
{
    const int r = sgdInput->row();
    if (r < 1)
        return;
    if (isLineRow(r)) {
        // With only header, one row and footer left, the row is blanked instead of removed so the
        // grid keeps a row to type in.
        if (sgdInput->rowCount() - 2 == 1) {
            for (int c = 0; c < BillCol::Count; ++c)
                sgdInput->setCell(c, r, QString());
            if (Lines.Count() > 0)
                Lines.Delete(r - 1);
        } else {
            Lines.Delete(r - 1);
            sgdInput->removeRow(r);
        }
        // Quantities are redone for whichever row is now current.
        RecalcQuantities();
    } else if (Lines.Count() > 0) {
        // The new-line row is removed only when lines exist.
        sgdInput->removeRow(r);
    }
    // Any pending insert ends here.
    PendingLine = nullptr;
    InsertPending = false;
    // Rows have moved: a message about one of them no longer points at it.
    clearNote(m_noteRow);
    sgdInput->recalcFooter();
    ShowLineDetails(sgdInput->row());
    sgdInput->refreshEditor();
}

void TfrmWhThBsdInput::btnSaveBillClick()
{
    if (!readyToSave())
        return;
    // closer deletes the hint on every return below. The QPointer becomes null if the hint is
    // destroyed elsewhere, so it is never deleted twice.
    auto *hint = new TFrmHint(this);
    QPointer<TFrmHint> hintGuard(hint);
    struct HintCloser
    {
        QPointer<TFrmHint> &h;
        ~HintCloser() { delete h.data(); }
    } closer{hintGuard};
    hint->Label1->setText(QStringLiteral("正在保存，请稍候..."));
    hint->show();
    hint->repaint();

    const QString billNo = edtdjh->text().trimmed();
    // The bill number, date and user are stamped onto the bill before it is copied into cdsPass.
    Bill.stamp({billNo, LoginInfo.Date, HostContext::UserCode, LoginInfo.UserName, std::nullopt});
    BillData::FillEntryPass(cdsPass, Lines, billNo);
    const DataPacket bill = cdsPass.data();
    QString time;
    if (!timeOfSaving(bill, *hint, time))
        return;
    // Records what was sent and when, for Bill.resendTime to use on a later attempt.
    Bill.noteSent(bill, time);
    QVariant params = BillData::saveParams(LoginInfo.Date, cdsPass.toVariant(), time);
    if (!saveThroughHost(params, hintGuard))
        return;

    Bill.noteStored();
    // The host holds the bill now: whatever printing does (a blank template name, a fault
    // while offering it), the screen goes on to the next bill, or Save would store it again.
    struct ResetAfterPrint
    {
        TfrmWhThBsdInput *f;
        // The destructor runs after offerPrint however it ends, an exception included.
        ~ResetAfterPrint()
        {
            f->ClearBill();
            f->clearNote(f->m_noteRow);
        }
    } reset{this};
    offerPrint();
}

bool TfrmWhThBsdInput::readyToSave()
{
    // An empty bill simply does not save, and no message is shown.
    if (Lines.Count() == 0)
        return false;
    const int row = sgdInput->row();
    // Only a current line row is checked here; the new-line row has nothing to check.
    if (row <= Lines.Count() && !ValidateLine(row))
        return false;
    if (m_reasonRequired) {
        if (const std::optional<LineRefusal> refused = Bill.checkReasons()) {
            warn(refused->message);
            // Refused lines are reported by record index, so the grid row is index + 1.
            sgdInput->setCurrentCell(refused->column, refused->line + 1);
            return false;
        }
    }
    if (edtZdrq->text().trimmed().isEmpty()) {
        warn(QStringLiteral("报损日期不能为空!"));
        return false;
    }
    if (edtdjh->text().trimmed().isEmpty()) {
        warn(QStringLiteral("单据号不能为空!"));
        edtdjh->setFocus();
        return false;
    }
    return true;
}

bool TfrmWhThBsdInput::timeOfSaving(const DataPacket &bill, TFrmHint &hint, QString &time)
{
    // A bill already sent may be stored even though no answer came: sent again unchanged it
    // keeps the first attempt's time, by which the host knows it and answers its number.
    time = Bill.resendTime(bill);
    if (!time.isEmpty())
        return true;
    QVariant now;
    // The hint is hidden before each error, so the message does not open behind it.
    if (!HostContext::Coordinator.GetServerDateTime(now)) {
        hint.hide();
        QString shown;
        ShowHostError(this, now, QStringLiteral("取系统当前时间时出错!"), shown);
        return false;
    }
    // BillEditor::timeOfSaving must accept the server's answer, and an unreadable answer is
    // treated as the same error.
    const std::optional<QString> stamp = BillEditor::timeOfSaving(now.toString());
    if (!stamp) {
        hint.hide();
        QString shown;
        ShowHostError(this, QVariantList(), QStringLiteral("取系统当前时间时出错!"), shown);
        return false;
    }
    time = *stamp;
    return true;
}

bool TfrmWhThBsdInput::FillPrintData()
{
    // The printout's header comes from the on-screen bill number and the login session.
    BillData::EntryHeader header{edtdjh->text().trimmed(), HostContext::UserCode,
                                 LoginInfo.UserName, LoginInfo.Date};
    return BillData::FillEntryPrint(cdsPrint, Lines, header);
}
