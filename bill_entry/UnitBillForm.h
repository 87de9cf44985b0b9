#pragma once
// What the three bill screens share: the tool bar, the title, the header boxes, the line
// grid, the detail panel, the help pop-up, the report templates, the bill on show, the
// login information and the lookup engine, and their creation, show, close and reset.

#include "BillEditor.h"
#include "ClientDataSet.h"
#include "LoginInfo.h"
#include "LookupRecords.h"
#include "UnitBaseForm.h"

#include <QPointer>
#include <memory>

class QPlainTextEdit;
class QToolButton;
class TAdvColumnGrid;
class TDreamClass;
class TFrmHint;

/// Which bill screen a form is: decides the tool bar.
enum class BillScreen { Entry, Confirm, Browse };

class TBillForm : public TFrmBase
{
    Q_OBJECT
public:
    TBillForm(QWidget *owner, const QString &caption, BillScreen kind = BillScreen::Entry);
    ~TBillForm() override;

    // Controls, named as the screens name them.
    TToolBar *Toolbar = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnloadindent = nullptr;
    QToolButton *btnSaveBill = nullptr;
    QToolButton *btnYy = nullptr;
    QToolButton *btnreset = nullptr;
    QToolButton *btnFPNO = nullptr;
    QToolButton *ToolButton2 = nullptr; ///< first bill (confirmation and browsing)
    QToolButton *ToolButton4 = nullptr; ///< previous bill
    QToolButton *ToolButton5 = nullptr; ///< next bill
    QToolButton *ToolButton7 = nullptr; ///< last bill
    QToolButton *ToolButton6 = nullptr; ///< preview (browsing)
    QToolButton *ToolButton8 = nullptr; ///< print (browsing)
    QToolButton *btnhand = nullptr;
    QToolButton *btnExit = nullptr;
    TFlatComboBox *cmbprint = nullptr;
    TFlatCheckBox *CheckBDream = nullptr;
    TLabel *lblTitle = nullptr;
    TPanel *PnlInput = nullptr;
    TPanel *pnlLeft = nullptr;
    TPanel *pnlRight = nullptr;
    TFlatEdit *edtZdrq = nullptr;
    TFlatEdit *edtdjh = nullptr;
    TAdvColumnGrid *sgdInput = nullptr;
    TPanel *PanelB = nullptr;
    TFlatEdit *edtshow1_ = nullptr;
    TFlatEdit *edtshow2_ = nullptr;
    TFlatEdit *edtsl_ = nullptr;
    TFlatEdit *edtspcd_ = nullptr;
    TFlatEdit *edtCw_ = nullptr;
    TFlatEdit *EdtMbCwbm_ = nullptr;
    TFlatEdit *EdtKcl_ = nullptr;
    TFlatEdit *edtggxh_ = nullptr;
    TFlatEdit *edtzjbzl_ = nullptr;
    TFlatEdit *edthjsl_ = nullptr;
    TFlatEdit *edtzdr = nullptr;
    TFlatEdit *edtotalnum = nullptr;
    QPlainTextEdit *RopHelp = nullptr;

    ClientDataSet cdsPass;
    ClientDataSet cdsPrint;
    ClientDataSet CdsTemplate;
    ClientDataSet CdsMain;

    // Screen state.
    std::unique_ptr<TDreamClass> LookupEngine;
    /// The bill on show: its lines and the rules they keep.
    BillEditor Bill;
    TTransferRecords &Lines = Bill.lines();
    int LineRowColour = 0;
    TsysmsgInfo LoginInfo;
    TGoodsInfo PickedGoods;
    TReasonInfo PickedReason;

    /// Empties the lines, the grid and the detail boxes for the next bill.
    void ClearBill(bool focusGrid = true);
    /// The footer shows the sums of the whole-pack and loose-unit columns.
    void SetFooterColumns();
    void ColourRow(int row, int colour);
    /// Fills the detail boxes from the line of a grid row (emptied beyond the lines).
    virtual void ShowLineDetails(int row);
    /// Empties the ten detail boxes.
    void ClearDetails();

    /// The number of decimals of the quantity format.
    int qtyDecimals() const;
    QString formatQty(double v) const;

    /// Prints the bill on show through the template chosen in cmbprint: directly, or in the
    /// preview.
    void PrintBill(bool direct);
    /// After a bill is stored: asks whether to print it when a template is shown, and prints
    /// it directly on Yes (a printing fault is ignored: the bill is stored). False when the
    /// template name is blank ("未选择报表模板！"): the caller then keeps the bill on show.
    bool offerPrint();
    /// Stores the bill through service 32 with params. On failure the busy hint goes and the
    /// host's messages are shown: false. On success a non-empty answer becomes the number in
    /// the bill-number box and of every line, and the hint goes.
    bool saveThroughHost(QVariant params, QPointer<TFrmHint> &hint);
    /// What the host tells beside a success (a change its standby server has not confirmed
    /// yet), as a warning; nothing when it tells nothing.
    void showHostNote(const QVariant &messages);
    /// The quantities of the print dataset totalled per standard unit: "39.00包  10.00斤".
    QString unitTotalsText();
    /// Fills the print dataset from the line records; false when there are none.

    virtual bool FillPrintData() = 0;

    /// Whether the bill on show holds work that a close would lose.
    virtual bool hasUnsavedBill() const { return false; }
    /// Saves the bill on show as the save button does; hasUnsavedBill() tells whether it
    /// was stored.
    virtual void saveBill() {}
    /// Before a close with unsaved work: "当前单据尚未保存，是否放弃？" with 保存, 放弃 and 取消;
    /// true when the screen may close (saved or given up).
    bool mayDropBill();

    /// The configuration section of this screen.
    virtual QString iniSection() const = 0;
    /// The lines of the help pop-up.
    virtual QString helpText() const = 0;

protected:
    /// The creation steps every bill screen shares, up to and including the report
    /// templates; false when a step failed (its message shown, close-at-show set).
    bool createCommon();
    /// The report templates into cmbprint; false after the host's messages (close-at-show set).
    bool loadTemplates();
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormClose() override;
    void PanelMainResize() override;
    void keyPressEvent(QKeyEvent *e) override;

    void btnYyClick();
    void btnhandClick();
    void btnExitClick();

    QToolButton *addToolButton(const QString &name, const QString &caption, const QString &hint,
                               int icon);
    void addToolSeparator();
    /// Tool buttons a screen adds between the standard ones are placed by this hook.
    TFlatEdit *addDetailBox(QWidget *parent, const QString &name, const QString &label, int x,
                            int y, int labelWidth = 78, int boxWidth = 120);

    /// Places the shown detail boxes of PanelB in columns of three rows, as designed when
    /// the width allows, else with narrower labels and boxes, and in more rows when even
    /// those do not fit; PanelB takes the height its rows need.
    void layoutDetailPanel(int width);

private:
    BillScreen m_kind;
    /// The labelled boxes of PanelB in the order they were added.
    QList<QPair<TLabel *, TFlatEdit *>> m_detailBoxes;

    void buildControls(BillScreen kind);
    void buildToolbar(BillScreen kind);
    /// First, previous, next, last and the bill-number prompt of the stepping screens.
    void addStepButtons(BillScreen kind);
    /// The template choice and the full-association switch, and the browsing screen's
    /// preview and print buttons after them.
    void buildPrintPanel(BillScreen kind);
    void hideLastTool();
    /// The title, the input panel and its date and bill-number boxes.
    void buildHeader();
    void buildHelpWindow();
    void buildGrid();
    /// The width a column takes on first use.
    int usualWidth(int column) const;
    /// Gives the name column the grid's room left by the others, while no saved layout
    /// sets the widths.
    void fitNameColumn();
    bool m_fitNameColumn = false;
    void buildDetailPanel();
};
