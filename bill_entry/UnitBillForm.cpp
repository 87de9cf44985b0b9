/*
 * Builds and runs the part shared by the entry, confirmation and browsing bill screens. The
 * constructor builds the tool bar, header boxes, line grid, detail panel and help window right
 * away. Data arrives later through createCommon: login information, colours, the saved column
 * layout and the report templates. A failed step sets CloseAtShow and returns false. FormShow and
 * PanelMainResize size the columns and panels, and FormClose saves the layout and the chosen
 * template. Grid row i shows line i-1 of Lines. PrintBill fills cdsPrint through the screen's own
 * FillPrintData and prints it with a template from CdsTemplate.
 */
#include "UnitBillForm.h"

#include "BillData.h"
#include "BillTemplateDesign.h"
#include "ColorRef.h"
#include "ColourTheme.h"
#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "GridNavigation.h"
#include "GridRoutines.h"
#include "HostContext.h"
#include "Prompt.h"
#include "ReportEngine.h"
#include "ReportHex.h"
#include "ReportWindows.h"
#include "UnitDreamClass.h"
#include "UnitHint.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {
// One grid column as designed: its title, alignment, whether it starts hidden, and sample text
// that sets its width on first use.
struct ColumnDesign
{
    const char *header;
    Qt::Alignment align;
    bool hidden;
    /// What the column usually holds, for its width on first use.
    const char *usual;
};

// Indexed by BillCol, so the order must match that enum. buildGrid adds columns in this order, and
// usualWidth and FormShow look columns up here by index. The three rows marked hidden start at
// width 0 and read-only.
const ColumnDesign kColumns[BillCol::Count] = {
        {"商品编码", Qt::AlignLeft, false, "0101010001"},
        {"商品货号", Qt::AlignLeft, false, "HH0021170"},
        {"商品条码", Qt::AlignLeft, false, "69200001481340"},
        {"商品名称", Qt::AlignLeft, false, "康师傅红烧牛肉面五连"},
        {"整件单位", Qt::AlignLeft, false, "箱"},
        {"整件数量", Qt::AlignRight, false, "99999.00"},
        {"零头单位", Qt::AlignLeft, false, "瓶"},
        {"零头数量", Qt::AlignRight, false, "99999.00"},
        {"合计数量", Qt::AlignRight, true, "99999.00"},
        {"原储位编码", Qt::AlignRight, true, "RQC"},
        {"目标储位编码", Qt::AlignRight, true, "RDA"},
        {"原因编码", Qt::AlignLeft, false, "0008"},
        {"原因助记符", Qt::AlignLeft, false, "ZH"},
        {"原因名称", Qt::AlignLeft, false, "超过保质期"},
};

// The height of the tool bar, of every tool button and of the print panel.
constexpr int kToolbarHeight = 35;

// A number with at most two decimals and no trailing zeros ("0.##").
QString formatUpToTwo(double v)
{
    // Fixed at two decimals, so any trailing zero lies after the point. The loop stops at the
    // point, so whole-number zeros survive: 10.00 becomes "10." and then "10", while 12.50 becomes
    // "12.5".
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // A small negative value such as -0.001 prints as "-0.00" and chops down to "-0", which is
    // shown as "0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}
constexpr int kTitleHeight = 35;
// The designed height of PanelB, which layoutDetailPanel only ever raises.
constexpr int kPanelBHeight = 89;
// The height of the date and bill-number panels; PanelMainResize also takes it from the grid's
// room.
constexpr int kHeaderPanelHeight = 31;
} // namespace

TBillForm::TBillForm(QWidget *owner, const QString &caption, BillScreen kind)
    : TFrmBase(owner)
    , m_kind(kind)
{
    setWindowTitle(caption);
    // Builds every control now, whatever the screen. The data waits for createCommon.
    buildControls(kind);
}

TBillForm::~TBillForm() = default;

// Appends a button at the end of the tool bar, which hideLastTool relies on. The int is cast to a
// QStyle standard pixmap. NoFocus keeps keyboard focus where it is when the button is clicked.
QToolButton *TBillForm::addToolButton(const QString &name, const QString &caption,
                                      const QString &hint, int icon)
{
    auto *b = new TToolButton(Toolbar, name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setFixedSize(49, kToolbarHeight);
    b->setFocusPolicy(Qt::NoFocus);
    Toolbar->addWidget(b);
    return b;
}

void TBillForm::addToolSeparator()
{
    Toolbar->addSeparator();
}

void TBillForm::buildControls(BillScreen kind)
{
    // The header creates PnlInput, the parent of the grid and the detail panel, so buildHeader
    // must run before buildGrid and buildDetailPanel.
    buildToolbar(kind);
    buildHeader();
    buildGrid();
    buildDetailPanel();
    buildHelpWindow();

    // Only the three buttons every screen shares are connected here; each click runs through
    // guarded().
    connect(btnYy, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnYyClick(); }); });
    connect(btnhand, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnhandClick(); }); });
    connect(btnExit, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { btnExitClick(); }); });
}

// Hides whatever was added last, so it must come right after the add it targets. The tool bar must
// not be empty.
void TBillForm::hideLastTool()
{
    Toolbar->actions().last()->setVisible(false);
}

// Hidden buttons are still created, so their pointers are set. btnloadindent and btnreset are
// created only on the entry screen and stay null on the other screens.
void TBillForm::buildToolbar(BillScreen kind)
{
    Toolbar = new TToolBar(PanelMain, QStringLiteral("Toolbar"));
    Toolbar->setIconSize(QSize(16, 16));
    Toolbar->setFixedHeight(kToolbarHeight);
    const bool entry = kind == BillScreen::Entry;

    btnInsert = addToolButton(QStringLiteral("btnInsert"), QStringLiteral("插  行"),
                              QStringLiteral("插入一行 Ctrl+I"), QStyle::SP_FileDialogNewFolder);
    if (!entry)
        hideLastTool();
    btnDelete = addToolButton(QStringLiteral("btnDelete"), QStringLiteral("删  行"),
                              QStringLiteral("删除一行 Ctrl+D"), QStyle::SP_TrashIcon);
    if (!entry)
        hideLastTool();
    if (entry) {
        addToolSeparator();
        btnloadindent = addToolButton(QStringLiteral("btnloadindent"), QStringLiteral("调订单"),
                                      QString(), QStyle::SP_FileDialogContentsView);
        hideLastTool();
    } else {
        // Confirmation and browsing get first, previous, next and last in place of the order
        // button.
        addStepButtons(kind);
    }
    // The same button confirms on the confirmation screen and saves on the other two.
    btnSaveBill = addToolButton(QStringLiteral("btnSaveBill"),
                                kind == BillScreen::Confirm ? QStringLiteral("确  认")
                                                            : QStringLiteral("保  存"),
                                QString(),
                                kind == BillScreen::Confirm ? QStyle::SP_DialogApplyButton
                                                            : QStyle::SP_DialogSaveButton);
    btnYy = addToolButton(QStringLiteral("btnYy"), QStringLiteral(" 选  项"), QString(),
                          QStyle::SP_FileDialogDetailedView);
    if (entry) {
        addToolSeparator();
        btnreset = addToolButton(QStringLiteral("btnreset"), QStringLiteral("重  置"), QString(),
                                 QStyle::SP_BrowserReload);
        hideLastTool();
        // The entry screen's bill-number button. The other screens create theirs in
        // addStepButtons.
        btnFPNO = addToolButton(QStringLiteral("btnFPNO"), QStringLiteral("单据号"), QString(),
                                QStyle::SP_FileDialogListView);
        hideLastTool();
    }
    // The template box sits between the options button and the help button.
    buildPrintPanel(kind);
    addToolSeparator();
    btnhand = addToolButton(QStringLiteral("btnhand"), QStringLiteral("助  手"), QString(),
                            QStyle::SP_MessageBoxQuestion);
    btnExit = addToolButton(QStringLiteral("btnExit"), QStringLiteral("退  出"), QString(),
                            QStyle::SP_DialogCloseButton);
}

void TBillForm::addStepButtons(BillScreen kind)
{
    ToolButton2 = addToolButton(QStringLiteral("ToolButton2"), QStringLiteral("首  张"), QString(),
                                QStyle::SP_MediaSkipBackward);
    ToolButton4 = addToolButton(QStringLiteral("ToolButton4"), QStringLiteral("前一张"), QString(),
                                QStyle::SP_MediaSeekBackward);
    ToolButton5 = addToolButton(QStringLiteral("ToolButton5"), QStringLiteral("下一张"), QString(),
                                QStyle::SP_MediaSeekForward);
    ToolButton7 = addToolButton(QStringLiteral("ToolButton7"), QStringLiteral("末   张"), QString(),
                                QStyle::SP_MediaSkipForward);
    btnFPNO = addToolButton(QStringLiteral("btnFPNO"), QStringLiteral("单据号"), QString(),
                            QStyle::SP_FileDialogListView);
    // Browsing creates the bill-number button but hides it; confirmation shows it.
    if (kind == BillScreen::Browse)
        hideLastTool();
}

void TBillForm::buildPrintPanel(BillScreen kind)
{
    // The combo box and the check box join the tool bar as one widget. A width of 220 holds the
    // combo box (x 4 to 114) and the check box (x 120 to 220).
    auto *pnlPrint = new TPanel(Toolbar, QStringLiteral("pnlPrint"));
    pnlPrint->setFixedSize(220, kToolbarHeight);
    cmbprint = new TFlatComboBox(pnlPrint, QStringLiteral("cmbprint"));
    cmbprint->setEditable(false);
    cmbprint->setGeometry(4, 6, 110, 22);
    cmbprint->setFocusPolicy(Qt::NoFocus);
    CheckBDream = new TFlatCheckBox(QStringLiteral("商品完全联想"), pnlPrint,
                                    QStringLiteral("CheckBDream"));
    CheckBDream->setChecked(true);
    CheckBDream->setGeometry(120, 8, 100, 20);
    CheckBDream->setFocusPolicy(Qt::NoFocus);
    // Only the entry screen looks goods up.
    if (kind != BillScreen::Entry) {
        CheckBDream->hide();
        // Without the check box, 118 ends just past the combo box's right edge at 114.
        pnlPrint->setFixedWidth(118);
    }
    Toolbar->addWidget(pnlPrint);
    if (kind == BillScreen::Browse) {
        // Preview and print come after the template panel, on the browsing screen only.
        ToolButton6 = addToolButton(QStringLiteral("ToolButton6"), QStringLiteral("预  览"),
                                    QString(), QStyle::SP_FileDialogContentsView);
        ToolButton8 = addToolButton(QStringLiteral("ToolButton8"), QStringLiteral("打  印"),
                                    QString(), QStyle::SP_DialogOkButton);
    }
}

void TBillForm::buildHeader()
{
    lblTitle = new TLabel(QStringLiteral("退货报损单"), PanelMain, QStringLiteral("lblTitle"));
    lblTitle->setFont(moduleFont(32, true));
    lblTitle->setFontColour(ColorRef::Green);
    // The width comes from the text, so that PanelMainResize can centre the title. Only the height
    // is fixed.
    lblTitle->adjustSize();
    lblTitle->setFixedHeight(kTitleHeight);

    PnlInput = new TPanel(PanelMain, QStringLiteral("PnlInput"));
    PnlInput->setColour(ColorRef::DesignColour);

    pnlLeft = new TPanel(PnlInput, QStringLiteral("pnlLeft"));
    pnlLeft->setColour(ColorRef::DesignColour);
    // pnlLeft and pnlRight keep fixed sizes; PanelMainResize only moves them.
    pnlLeft->setFixedSize(220, kHeaderPanelHeight);
    auto *lblDate = new TLabel(QStringLiteral("制单日期:"), pnlLeft, QStringLiteral("lblZdrq"));
    lblDate->setGeometry(4, 7, 70, 18);
    edtZdrq = new TFlatEdit(pnlLeft, QStringLiteral("edtZdrq"));
    edtZdrq->setReadOnly(true);
    edtZdrq->setGeometry(76, 4, 130, 22);
    edtZdrq->setFocusPolicy(Qt::NoFocus);

    pnlRight = new TPanel(PnlInput, QStringLiteral("pnlRight"));
    pnlRight->setColour(ColorRef::DesignColour);
    pnlRight->setFixedSize(220, kHeaderPanelHeight);
    auto *lblDjh = new TLabel(QStringLiteral("单据号:"), pnlRight, QStringLiteral("lblDjh"));
    lblDjh->setGeometry(4, 7, 60, 18);
    edtdjh = new TFlatEdit(pnlRight, QStringLiteral("edtdjh"));
    // Editable here; createCommon makes it read-only.
    edtdjh->setGeometry(66, 4, 140, 22);
}

void TBillForm::buildHelpWindow()
{
    RopHelp = new QPlainTextEdit(this);
    RopHelp->setObjectName(QStringLiteral("RopHelp"));
    // A separate tool window owned by the form. It stays hidden until btnhandClick fills and shows
    // it.
    RopHelp->setWindowFlags(Qt::Tool);
    RopHelp->setReadOnly(true);
    RopHelp->setWindowTitle(QStringLiteral("助  手"));
    RopHelp->setFont(moduleFont());
    RopHelp->resize(560, 400);
    RopHelp->hide();
}

int TBillForm::usualWidth(int column) const
{
    // Room for the usual content or the title, whichever is wider, and the cell's margins.
    const QFontMetrics fm(sgdInput->view()->font());
    // With the grid's current font, so the result changes once the shown font applies. A 60-pixel
    // sample under a 70-pixel title gives 84.
    const ColumnDesign &d = kColumns[column];
    return std::max(fm.horizontalAdvance(QString::fromUtf8(d.usual)),
                    fm.horizontalAdvance(QString::fromUtf8(d.header))) +
           14;
}

void TBillForm::fitNameColumn()
{
    // Only while no saved layout set the widths (createCommon).
    if (!m_fitNameColumn)
        return;
    // Without a saved layout the name takes what the other columns leave.
    int others = 0;
    for (int c = 0; c < sgdInput->columnCount(); ++c) {
        const TGridColumn &col = sgdInput->Columns(c);
        // Hidden columns are left out of the sum.
        if (c != BillCol::GoodsName && col.visible())
            others += col.width();
    }
    // From the grid's own width: its view is laid out only later, by its layout.
    QTableView *view = sgdInput->view();
    // The scroll bar's width is always reserved, shown or not. For example, contents 800 minus a
    // 1-pixel frame on each side (2), a 16-pixel scroll bar and 500 for the other columns leaves
    // 282.
    const int room = sgdInput->contentsRect().width() - 2 * view->frameWidth() -
                     view->verticalScrollBar()->sizeHint().width() - others -
                     (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
    // Never below its usual width, so on a narrow grid the columns may be wider than the room.
    sgdInput->Columns(BillCol::GoodsName).setWidth(std::max(usualWidth(BillCol::GoodsName), room));
}

void TBillForm::buildGrid()
{
    sgdInput = new TAdvColumnGrid(PnlInput, QStringLiteral("sgdInput"));
    for (int c = 0; c < BillCol::Count; ++c) {
        const ColumnDesign &d = kColumns[c];
        // The widths use the font at construction. FormShow measures them again when no saved
        // layout exists.
        TGridColumn &col = sgdInput->addColumn(QString::fromUtf8(d.header), usualWidth(c), d.align);
        if (d.hidden) {
            col.setWidth(0);
            col.setReadOnly(true);
            col.setHiddenFromStart(true);
        }
    }
    sgdInput->setDefaultRowHeight(TAdvColumnGrid::kDefaultRowHeight);
    // Row 0 holds no line: line i sits on row i+1, which ClearBill and ShowLineDetails both
    // assume.
    sgdInput->setRowCount(32);
    sgdInput->setFloatFormat(QStringLiteral("%.2f"));
    sgdInput->setColour(ColorRef::DesignColour);
}

TFlatEdit *TBillForm::addDetailBox(QWidget *parent, const QString &name, const QString &label,
                                   int x, int y, int labelWidth, int boxWidth)
{
    auto *l = new TLabel(label, parent, QStringLiteral("lbl") + name);
    // The label sits 3 pixels lower so that its text lines up with the 21-pixel box.
    l->setGeometry(x, y + 3, labelWidth, 18);
    auto *e = new TFlatEdit(parent, name);
    e->setGeometry(x + labelWidth, y, boxWidth, 21);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    // Only PanelB's boxes join m_detailBoxes. On each resize layoutDetailPanel overwrites the
    // position given here.
    if (parent == PanelB)
        m_detailBoxes.append({l, e});
    return e;
}

void TBillForm::layoutDetailPanel(int width)
{
    QList<QPair<TLabel *, TFlatEdit *>> shown;
    // isHidden reports an explicit hide even before the form is shown, so the three hidden boxes
    // are skipped from the start.
    for (const auto &b : std::as_const(m_detailBoxes))
        if (!b.second->isHidden())
            shown.append(b);
    const int n = int(shown.size());
    if (n == 0)
        return;
    constexpr int kLeft = 6, kGap = 8, kRowPitch = 28, kTop = 4;
    constexpr int kLabel = 78, kBox = 120, kMinBox = 72, kDesignRows = 3;
    // Starts with at most three rows, as designed. Boxes go down each column first: box c*rows+r
    // sits in column c, row r.
    int rows = std::min(kDesignRows, n);
    QList<int> labelWidths;
    int box = kBox;
    for (;;) {
        // cols rounds up: 12 boxes in 3 rows need 4 columns, 7 in 3 rows need 3.
        const int cols = (n + rows - 1) / rows;
        // Reset on every pass, so widths measured for a different row count are not reused.
        labelWidths = QList<int>(cols, kLabel);
        // The designed widths need 6 + cols·206. Four columns need 830, which is exactly where
        // buildDetailPanel placed them.
        if (kLeft + cols * (kLabel + kBox + kGap) <= width) {
            box = kBox;
            break;
        }
        // Narrower: each column's labels as wide as its longest text, the boxes share the rest.
        int labels = 0;
        for (int c = 0; c < cols; ++c) {
            int w = 0;
            for (int r = 0; r < rows && c * rows + r < n; ++r) {
                TLabel *l = shown.at(c * rows + r).first;
                w = std::max(w, l->fontMetrics().horizontalAdvance(l->text()) + 4);
            }
            labelWidths[c] = w;
            labels += w;
        }
        // For example, at width 700 with four columns whose labels measure 70 each:
        // (700−6−280−32)/4 = 95. That is at least 72, so three rows stay.
        box = std::min(kBox, (width - kLeft - labels - cols * kGap) / cols);
        // Once rows reaches n there is a single column, and the box takes whatever is left, even
        // below 72.
        if (box >= kMinBox || rows >= n)
            break;
        ++rows;
    }
    int x = kLeft;
    for (int c = 0; c * rows < n; ++c) {
        for (int r = 0; r < rows && c * rows + r < n; ++r) {
            const auto &[label, edit] = shown.at(c * rows + r);
            const int y = kTop + r * kRowPitch;
            label->setGeometry(x, y + 3, labelWidths.at(c), 18);
            // The share may have gone negative; the box is then given width 0.
            edit->setGeometry(x + labelWidths.at(c), y, std::max(0, box), 21);
        }
        x += labelWidths.at(c) + box + kGap;
    }
    // Three rows give 4 + 84 + 1 = 89, the designed height, so only a fourth row or more makes the
    // panel taller.
    PanelB->setFixedHeight(std::max(kPanelBHeight, kTop + rows * kRowPitch + 1));
}

void TBillForm::buildDetailPanel()
{
    PanelB = new TPanel(PnlInput, QStringLiteral("PanelB"));
    PanelB->setColour(ColorRef::DesignColour);
    PanelB->setFixedHeight(kPanelBHeight);
    // Rows 28 apart, and columns at x 6, 212, 418 and 624, each 206 apart (label 78 + box 120 +
    // gap 8), the same measures layoutDetailPanel uses.
    const int r1 = 4, r2 = 32, r3 = 60;
    edtshow1_ =
            addDetailBox(PanelB, QStringLiteral("edtshow1_"), QStringLiteral("商品货号:"), 6, r1);
    edtshow2_ =
            addDetailBox(PanelB, QStringLiteral("edtshow2_"), QStringLiteral("商品条码:"), 6, r2);
    edtsl_ = addDetailBox(PanelB, QStringLiteral("edtsl_"), QStringLiteral("税    率:"), 6, r3);
    edtspcd_ =
            addDetailBox(PanelB, QStringLiteral("edtspcd_"), QStringLiteral("商品产地:"), 212, r1);
    edtCw_ = addDetailBox(PanelB, QStringLiteral("edtCw_"), QStringLiteral("原储位编码:"), 212, r2);
    EdtMbCwbm_ = addDetailBox(PanelB, QStringLiteral("EdtMbCwbm_"), QStringLiteral("目标储位编码:"),
                              212, r3);
    EdtKcl_ = addDetailBox(PanelB, QStringLiteral("EdtKcl_"), QStringLiteral("库存量:"), 418, r1);
    edtggxh_ =
            addDetailBox(PanelB, QStringLiteral("edtggxh_"), QStringLiteral("规格型号:"), 418, r2);
    edtzjbzl_ = addDetailBox(PanelB, QStringLiteral("edtzjbzl_"), QStringLiteral("整件包装率:"),
                             418, r3);
    edthjsl_ =
            addDetailBox(PanelB, QStringLiteral("edthjsl_"), QStringLiteral("合计数量:"), 624, r1);
    edtzdr = addDetailBox(PanelB, QStringLiteral("edtzdr"), QStringLiteral("制单人:"), 624, r2);
    edtotalnum = addDetailBox(PanelB, QStringLiteral("edtotalnum"), QStringLiteral("合计数量:"),
                              624, r3);
    // The total box alone is blue.
    edtotalnum->setStyleSheet(QStringLiteral("color: blue;"));
    // Reason and warehouse boxes exist in the design but are not shown.
    for (const auto &[name, text] :
         {std::pair{"edtyy_", "原    因:"}, std::pair{"edtckbm_", "仓库编码:"},
          std::pair{"edtckmc_", "仓库名称:"}}) {
        // These three still join m_detailBoxes, but being hidden they take no place in the layout.
        TFlatEdit *e =
                addDetailBox(PanelB, QString::fromLatin1(name), QString::fromUtf8(text), 830, r1);
        e->hide();
        // Found by the name addDetailBox gave the label: "lbl" followed by the box's name.
        PanelB->findChild<TLabel *>(QStringLiteral("lbl") + QString::fromLatin1(name))->hide();
    }
}

int TBillForm::qtyDecimals() const
{
    // The format's length minus two, never below 0: a four-character format such as "0.00" gives
    // 2, and "0" gives 0.
    return std::max(0, int(LoginInfo.QtyFormat.size()) - 2);
}

QString TBillForm::formatQty(double v) const
{
    // Halves of the value as typed go up: 2.675 shows 2.68, not the binary 2.67.
    return FormatRounded(qtyDecimals(), v);
}

bool TBillForm::createCommon()
{
    // The base creation runs first. CloseAtShow starts false, and each later failure sets it.
    TFrmBase::FormCreate();
    CloseAtShow = false;
    // Made before LoadLoginInfo, which runs through it.
    LookupEngine = std::make_unique<TDreamClass>(HostContext::Coordinator.get(), this);
    Lines.Clear();

    TColourOptions colours;
    ReadColourOptions(colours);
    // Style 0 means no theme colour.
    if (colours.Style != 0)
        LineRowColour = colours.BackColour;
    // Without the theme the rows keep the grid's design colour rather than black.
    else
        LineRowColour = ColorRef::DesignColour;

    LoginInfo.UserCode = HostContext::UserCode;
    QString error;
    const TLoginItems items{LoginItem::YearMonth,
                            LoginItem::DateTime,
                            LoginItem::Date,
                            LoginItem::UserName,
                            LoginItem::ChainCode,
                            LoginItem::QtyFormat,
                            LoginItem::PurchasePriceControl,
                            LoginItem::PurchaseCostMethod,
                            LoginItem::CostCarryMethod,
                            LoginItem::ReceiveQtyLimit};
    // On failure the error text from the engine is shown and the form is marked to close.
    if (!LookupEngine->LoadLoginInfo(LoginInfo, items, error)) {
        CloseAtShow = true;
        ShowMessageBox(this, error, QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    // Must follow LoadLoginInfo: the rules need the quantity format and the receive limit it fills
    // in.
    Bill.setRules(qtyDecimals(), LoginInfo.ReceiveQtyLimit);
    // Date's first six characters must equal YearMonth, else the period has not been carried over
    // and the screen closes.
    if (LoginInfo.YearMonth != LoginInfo.Date.left(6)) {
        ShowMessageBox(this, QStringLiteral("系统尚未结转,请进行结转处理"), QStringLiteral("提示"),
                       MsgIcon::Information);
        CloseAtShow = true;
        return false;
    }
    edtZdrq->setText(BillData::displayDate(LoginInfo.Date));
    edtdjh->setReadOnly(true);
    if (LoginInfo.PurchasePriceControl)
        HostContext::Coordinator.HasRight(HostContext::UserCode, QStringLiteral("9001"));
    HostContext::Coordinator.HasRight(HostContext::UserCode, QStringLiteral("9002"));
    edtzdr->setText(LoginInfo.UserName);
    // A saved layout turns off the name-column fitting in FormShow and PanelMainResize.
    m_fitNameColumn = !sgdInput->LoadColumnLayout(kIniFileName, iniSection());
    // Templates come last; their result is the result of the whole creation.
    return loadTemplates();
}

bool TBillForm::loadTemplates()
{
    QVariant templates;
    if (!HostContext::Coordinator.GetReportTemplates(BillData::kReportName, templates)) {
        QString shown;
        // On failure the host's reply, left in templates, is shown as its error.
        ShowHostError(this, templates, QString(), shown);
        CloseAtShow = true;
        return false;
    }
    CdsTemplate.loadFromVariant(templates);
    cmbprint->clear();
    // Items go in the dataset's order, so the index saved as PrintTemplate refers to this order.
    // PrintBill later finds a template by this same f_reportname.
    for (CdsTemplate.first(); !CdsTemplate.eof(); CdsTemplate.next())
        cmbprint->addItem(CdsTemplate.fieldText(QStringLiteral("f_reportname")));
    return true;
}

void TBillForm::FormShow()
{
    if (m_fitNameColumn) {
        // First use: sized in the font the grid is shown in, which it has only now.
        for (int c = 0; c < BillCol::Count; ++c) {
            // Hidden columns keep their width of 0.
            if (!kColumns[c].hidden)
                sgdInput->Columns(c).setWidth(usualWidth(c));
        }
        fitNameColumn();
    }
    SetFooterColumns();
    QString v;
    ReadIniText(kIniFileName, iniSection(), QStringLiteral("AllDream"), v, QString(),
                QStringLiteral("1"));
    CheckBDream->setChecked(v == QLatin1String("1"));
    ReadIniText(kIniFileName, iniSection(), QStringLiteral("PrintTemplate"), v, QString(),
                QStringLiteral("0"));
    bool ok = false;
    // A missing or non-numeric value, or a negative one, gives 0. An index past the last template
    // gives -1, meaning no choice. offerPrint then sees an empty name and does not ask.
    int pos = v.trimmed().toInt(&ok);
    if (!ok || pos < 0)
        pos = 0;
    cmbprint->setCurrentIndex(pos < cmbprint->count() ? pos : -1);
    sgdInput->setFocus();
}

void TBillForm::FormClose()
{
    // The lookup engine is released before the base close.
    LookupEngine.reset();
    // Once saved, the next createCommon finds the layout and no fitting happens.
    sgdInput->SaveColumnLayout(kIniFileName, iniSection());
    WriteIniText(kIniFileName, iniSection(), QStringLiteral("PrintTemplate"), QString(),
                 QString::number(cmbprint->currentIndex()));
    TFrmBase::FormClose();
}

bool TBillForm::FormCloseQuery()
{
    return mayDropBill();
}

bool TBillForm::mayDropBill()
{
    if (!hasUnsavedBill())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("提问"),
                    QStringLiteral("当前单据尚未保存，是否放弃？"), QMessageBox::NoButton, this);
    // Each button gets an object name of its own, apart from its caption.
    QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("btnSave"));
    QPushButton *drop = box.addButton(QStringLiteral("放弃"), QMessageBox::DestructiveRole);
    drop->setObjectName(QStringLiteral("btnDiscard"));
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is both the default and the Escape button, so Enter or Esc keeps the screen.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    ExecModal(&box);
    // A box closed any other way (its close box, a watchdog) keeps the screen.
    if (box.clickedButton() == drop)
        return true;
    if (box.clickedButton() != save)
        return false;
    // A failed save leaves hasUnsavedBill true, so the screen stays open.
    saveBill();
    return !hasUnsavedBill();
}

void TBillForm::keyPressEvent(QKeyEvent *e)
{
    // The entry screen's help promises Esc as 退出; the grid passes Esc up to here.
    if (m_kind == BillScreen::Entry && e->key() == Qt::Key_Escape &&
        e->modifiers() == Qt::NoModifier) {
        btnExit->click();
        return;
    }
    // Every other key, and Esc on the other screens, goes to the base form.
    TFrmBase::keyPressEvent(e);
}

void TBillForm::PanelMainResize()
{
    const int pw = PanelMain->width();
    const int ph = PanelMain->height();
    Toolbar->setGeometry(0, 0, pw, kToolbarHeight);
    // Centred 3 pixels below the tool bar.
    lblTitle->move((pw - lblTitle->width()) / 2, Toolbar->height() + 3);
    const int inputHeight = std::max(0, ph - Toolbar->height() - lblTitle->height());
    // The input panel takes all the height under the tool bar and the title and is anchored to the
    // bottom. It never goes below 0.
    PnlInput->setGeometry(0, ph - inputHeight, pw, inputHeight);
    const int cw = PnlInput->contentsRect().width();
    const int ch = PnlInput->contentsRect().height();
    pnlLeft->move(5, 5);
    pnlRight->move(cw - pnlRight->width() - 5, 5);
    // Must run before PanelB is placed, since it sets PanelB's height.
    layoutDetailPanel(cw);
    PanelB->setGeometry(0, ch - PanelB->height(), cw, PanelB->height());
    const int h = ch - PanelB->height() - pnlLeft->height();
    // Rounded down to whole rows: with rows 20 high, 505 pixels give 500.
    const int gridHeight = std::max(0, h - (h % TAdvColumnGrid::kDefaultRowHeight));
    // Placed directly above PanelB, with a 5-pixel margin on each side.
    sgdInput->setGeometry(5, ch - PanelB->height() - gridHeight, std::max(0, cw - 10), gridHeight);
    // Last, since it reads the grid's new width.
    fitNameColumn();
}

void TBillForm::SetFooterColumns()
{
    // Only the whole-pack and loose-unit columns get a footer sum.
    sgdInput->setFooterSumColumns({BillCol::Whole, BillCol::Loose});
    sgdInput->recalcFooter();
}

void TBillForm::ColourRow(int row, int colour)
{
    sgdInput->ColourRow(row, colour);
}

void TBillForm::ClearDetails()
{
    // The maker's box, the total box and the header boxes are not emptied.
    for (TFlatEdit *e : {edtshow1_, edtshow2_, edtspcd_, edtggxh_, edtsl_, edtzjbzl_, edthjsl_,
                         EdtKcl_, edtCw_, EdtMbCwbm_})
        e->clear();
}

void TBillForm::ClearBill(bool focusGrid)
{
    Lines.Clear();
    sgdInput->setRowCount(32);
    // Rows 1 to 31 are blanked; row 0 holds no line.
    for (int r = 1; r <= 31; ++r) {
        if (r <= 30)
            ColourRow(r, LineRowColour);
        for (int c = 0; c < BillCol::Count; ++c)
            sgdInput->setCell(c, r, QString());
    }
    sgdInput->setRowCount(32);
    SetFooterColumns();
    // Goes to row 1, column 0, then on to the first column that can be written.
    sgdInput->setCurrentCell(0, 1);
    MoveToFirstWritableColumn(*sgdInput);
    ClearDetails();
    if (focusGrid)
        sgdInput->setFocus();
}

void TBillForm::ShowLineDetails(int row)
{
    // Row 0 and rows past the last line only empty the boxes.
    if (row < 1 || row > Lines.Count()) {
        ClearDetails();
        return;
    }
    const TTransferRecord &r = Lines.Items(row - 1);
    // The line's identity columns are also written back into its grid row.
    sgdInput->setCell(BillCol::GoodsCode, row, r.f_spbm);
    sgdInput->setCell(BillCol::ArticleNo, row, r.f_sphh);
    sgdInput->setCell(BillCol::Barcode, row, r.f_sptm);
    sgdInput->setCell(BillCol::GoodsName, row, r.f_spmc);
    edtshow1_->setText(r.f_sphh);
    edtshow2_->setText(r.f_sptm);
    edtspcd_->setText(r.f_spcd);
    edtggxh_->setText(r.f_ggxh);
    // The rate is a fraction: 0.13 shows "13%", 0.125 shows "12.5%".
    edtsl_->setText(formatUpToTwo(r.f_sl * 100) + QLatin1Char('%'));
    edtzjbzl_->setText(formatUpToTwo(r.f_dwbl));
    edthjsl_->setText(formatQty(r.f_bssl));
    EdtKcl_->setText(formatQty(r.f_kcsl));
    // The two location boxes always show BillData's fixed codes, whatever the line.
    edtCw_->setText(BillData::kSourceLocation);
    EdtMbCwbm_->setText(BillData::kTargetLocation);
}

void TBillForm::btnYyClick()
{
    sgdInput->ChooseColumns();
}

void TBillForm::btnhandClick()
{
    // The text is fetched anew on each click.
    RopHelp->setPlainText(helpText());
    RopHelp->show();
    RopHelp->raise();
}

void TBillForm::btnExitClick()
{
    close();
}

void TBillForm::PrintBill(bool direct)
{
    TReportEngine report;
    // Quantities print in the login's quantity format.
    report.setFieldDisplayFormat(QStringLiteral("cdsPrint"), QStringLiteral("f_bssl"),
                                 LoginInfo.QtyFormat);
    // The screen's FillPrintData returns false when there are no lines; nothing is then shown
    // here.
    if (!FillPrintData())
        return;
    const QString name = cmbprint->currentText().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(this, QStringLiteral("未选择报表模板！"), QStringLiteral("错误"),
                       MsgIcon::Error);
        return;
    }
    // Searched by the name shown in cmbprint, which loadTemplates filled from this dataset.
    if (!CdsTemplate.locate(QStringLiteral("f_reportname"), name, true)) {
        ShowMessageBox(this, name + QStringLiteral("报表模板不存在！"), QStringLiteral("错误"),
                       MsgIcon::Error);
        return;
    }
    if (!report.loadFromBytes(
                decodeHexReport(CdsTemplate.fieldText(QStringLiteral("f_reportinfo"))))) {
        ShowMessageBox(this, report.errorText(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    report.setDataset(QStringLiteral("cdsPrint"), &cdsPrint);
    // The header variables below read the first record.
    cdsPrint.first();
    const auto first = [this](const char *field) {
        return cdsPrint.fieldText(QString::fromLatin1(field));
    };
    report.setVariable(QStringLiteral("zdrq"), first("f_zdrq"));
    report.setVariable(QStringLiteral("zdrbm"), first("f_zdrbm"));
    report.setVariable(QStringLiteral("zdrmc"), first("f_zdrmc"));
    report.setVariable(QStringLiteral("qrrq"), first("f_qrrq"));
    report.setVariable(QStringLiteral("qrrbm"), first("f_qrrbm"));
    report.setVariable(QStringLiteral("qrrmc"), first("f_qrrmc"));
    report.setVariable(QStringLiteral("djh"), first("f_djh"));
    report.setVariable(QStringLiteral("numformat"), LoginInfo.QtyFormat);
    // The count of lines on the bill.
    report.setVariable(QStringLiteral("hjhs"), cdsPrint.recordCount());
    // unitTotalsText walks cdsPrint and returns it to its first record.
    report.setVariable(QStringLiteral("hjsl"), unitTotalsText());
    if (report.hasBand(QStringLiteral("MasterData")))
        report.setBandLinesPerPage(QStringLiteral("MasterData"), 0);
    // Holds report by reference, so it is good only while printReport runs.
    const ReportDesignHandler design = [this, &report, name](QWidget *preview) {
        BillTemplateDesign::Design(this, preview, report, name);
    };
    printReport(report, this, direct, design);
}

QString TBillForm::unitTotalsText()
{
    // One total per standard unit, in the order the units first appear: quantities of 包,
    // 袋 and 罐 are no one number.
    QStringList units;
    QList<double> totals;
    for (cdsPrint.first(); !cdsPrint.eof(); cdsPrint.next()) {
        // Units are trimmed, so "包 " and "包" share one total. A blank unit gets a total of its
        // own.
        const QString unit = cdsPrint.fieldText(QStringLiteral("f_bzjldw")).trimmed();
        const double q = cdsPrint.fieldFloat(QStringLiteral("f_bssl"));
        const qsizetype i = units.indexOf(unit);
        if (i < 0) {
            units << unit;
            totals << q;
        } else {
            // A repeated unit is added to its running total through TotalQuantity; a new unit
            // starts at its own quantity.
            totals[i] = TotalQuantity(1, totals[i], q);
        }
    }
    // Back to the first record, where PrintBill expects the cursor.
    cdsPrint.first();
    QStringList parts;
    for (qsizetype i = 0; i < units.size(); ++i)
        parts << formatQty(totals[i]) + units[i];
    return parts.join(QStringLiteral("  "));
}

bool TBillForm::offerPrint()
{
    // No template shown: nothing is asked, and the caller goes on.
    if (cmbprint->currentText().isEmpty())
        return true;
    if (ShowMessageBox(this, QStringLiteral("是否打印该单据？"), QStringLiteral("提问"),
                       MsgIcon::Question, mbYes | mbNo) != ModalResult::Yes)
        return true;
    if (cmbprint->currentText().trimmed().isEmpty()) {
        ShowMessageBox(this, QStringLiteral("未选择报表模板！"), QStringLiteral("错误"),
                       MsgIcon::Error);
        return false;
    }
    // The bill is stored: a printing fault must not keep the screen from the next bill.
    try {
        // Prints without the preview.
        PrintBill(true);
    } catch (...) {
    }
    return true;
}

bool TBillForm::saveThroughHost(QVariant params, QPointer<TFrmHint> &hint)
{
    QVariant messages;
    // params comes back from the call: after success a string there is taken as the bill number.
    if (!HostContext::Coordinator.CallService(BillData::ServiceSaveBill, params, messages)) {
        // delete on the QPointer's data is a no-op once the hint is gone, since it then yields
        // null.
        delete hint.data();
        QString shown;
        ShowHostError(this, messages, QString(), shown);
        return false;
    }
    const QString answer = params.typeId() == QMetaType::QString ? params.toString() : QString();
    if (!answer.isEmpty()) {
        edtdjh->setText(answer);
        for (int i = 0; i < Lines.Count(); ++i)
            Lines.Items(i).f_djh = edtdjh->text().trimmed();
    }
    delete hint.data();
    showHostNote(messages);
    return true;
}

void TBillForm::showHostNote(const QVariant &messages)
{
    // An empty list means nothing beside the success, so no box appears.
    if (messages.toList().isEmpty())
        return;
    QString text;
    // With no parent, this is used here to build the text that the warning box then shows.
    ShowHostError(nullptr, messages, QString(), text);
    ShowMessageBox(this, text, QStringLiteral("警告"), MsgIcon::Warning);
}
