#pragma once
// The bill entry screen "退货报损单录入": a new bill typed in the grid, each goods item and
// reason completed from lookup lists and checked, saved through the host and printed.

#include "ScanBurst.h"
#include "UnitBillForm.h"

#include <optional>

class QKeyEvent;
class QLabel;

class TfrmWhThBsdInput : public TBillForm
{
    Q_OBJECT
public:
    explicit TfrmWhThBsdInput(QWidget *owner);

    QString iniSection() const override { return QStringLiteral("WhThBsdInput"); }
    QString helpText() const override;

    // Grid editing.
    bool ValidateLine(int row);
    /// Re-formats and normalises the whole and loose cells of the current row; false after
    /// "录入的数据有误!" when a cell is not a number.
    bool RecalcQuantities();
    void ShowLineDetails(int row) override;
    bool IsGoodsRecorded(const QString &code) const;
    void RestoreGoodsCells(int startColumn);

    void btnInsertClick();
    void btnDeleteClick();
    void btnSaveBillClick();
    bool hasUnsavedBill() const override { return Lines.Count() > 0; }
    void saveBill() override { btnSaveBillClick(); }

    /// Scanning mode (the options dialog, key "ScanMode"): Enter after a barcode in the code
    /// or barcode cell of the new-line row adds one of the scanned unit, or one more to the
    /// line of the same goods, without a list or a message box; a scan that cannot be taken
    /// beeps, marks its row and says why in lblStatus.
    bool scanMode() const { return m_scanMode; }
    void setScanMode(bool on);
    /// The options dialog: the column chooser with the scanning and reason switches.
    void btnOptionsClick();
    /// Whether a save refuses a line without a reason (the options dialog, key
    /// "ReasonRequired").
    bool reasonRequired() const { return m_reasonRequired; }

    // Screen state.
    TTransferRecord *PendingLine = nullptr;
    bool InsertPending = false;
    /// The status area between the date and the bill number: what the last scan did.
    QLabel *lblStatus = nullptr;

protected:
    void FormCreate() override;
    void FormShow() override;
    void PanelMainResize() override;
    bool FillPrintData() override;
    /// In scanning mode, keys at a scanner's speed are a scan wherever the cursor is.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The save's checks: a line, the line on show valid, a date and a bill number.
    bool readyToSave();
    /// The time of saving a bill goes with; false after telling why there is none.
    bool timeOfSaving(const DataPacket &bill, TFrmHint &hint, QString &time);

    void sgdInputKeyDown(int &key, Qt::KeyboardModifiers modifiers);
    /// Down on the last line: checks it and opens the next row.
    void downKey(int &key);
    void enterKey(int &key);
    /// Enter in a quantity or location column: the quantities re-formatted, then the next
    /// editable column (while scanning, the line checked and back to the new-line row).
    void enterOtherColumn(int row, int col);
    void sgdInputKeyPress(QChar &ch);
    bool sgdInputCanEditCell(int col, int row, bool gridDefault);
    bool sgdInputSelectCell(int col, int row);

    /// Enter in a goods column; false when nothing changed and the grid may advance.
    bool pickGoods(int col);
    /// Whether the goods cells of a line row still show the line's goods.
    bool goodsCellsUnchanged(int row) const;
    /// Whether the goods just picked may go on the row (a new line or the row's own);
    /// false after telling the clerk why, or when nothing was picked.
    bool pickedGoodsAllowed(bool newLine);
    /// Puts the goods just picked on the row's line (a new one when newLine) and its cells.
    void fillPickedGoods(int row, bool newLine);
    void showGoodsCells(int row, const TTransferRecord &r);
    /// The pack and the standard unit beside the line's quantities.
    void showUnits(int row, const TTransferRecord &r);
    void pickReason(int col);
    QString goodsExtraCondition(int col) const;
    int lookupTop() const;
    int columnsLeft(int lastColumn) const;
    bool isLineRow(int row) const { return row >= 1 && row <= Lines.Count(); }
    /// The total of a line row's whole and loose cells; nothing when one is not a number.
    std::optional<double> cellsTotal(int row) const;
    void warn(const QString &text);
    /// A check's message: a message box, or while a scan runs, its reason.
    void tell(const QString &text, bool error);
    /// Tells the clerk why the line check refused a line and goes to the cell to mend.
    void tellRefusal(const LineRefusal &refused);
    /// The stock query of the line check: the host's stock of a goods item at a location;
    /// nothing after the host's messages were shown (while a scan runs, only logged).
    std::optional<double> queryStock(const QString &location, const QString &code);
    /// Whether a goods item may be returned both out and in; false with the reason.
    bool goodsStateAllowed(const QString &code, QString &error);

    // Scanning.
    void scanBarcode(int col);
    /// A scan of code at the new-line row, refused into cell col of it.
    void scanCode(const QString &code, int row, int col, bool codeCell);
    /// Watches the keys for a scanner's burst; true when the key ended one and was taken.
    bool scanKey(const QKeyEvent &key);
    /// A burst from wherever the cursor is: the scan goes on the bill and the cursor comes
    /// back to the clerk's cell.
    void scanFromGrid(const QString &code);
    /// Puts the goods of a scanned code on the bill; what the status line says of it, or
    /// empty with the reason given to tell(). A code typed into the code cell is tried as a
    /// goods code too.
    QString takeScan(const QString &code, int row, bool codeCell);
    /// The goods of a scan (in PickedGoods) on a new line at row; false with the reason
    /// given to tell().
    bool addScannedLine(int row);
    /// One more of the scanned unit on the line at index; false as addScannedLine.
    bool addToLine(int index, const TGoodsInfo &goods);
    /// Writes a total into the whole and loose cells of a line row as the line check
    /// leaves them.
    void showTotal(int row, double total);
    void refuseScan(int row, int col, const QString &code, const QString &reason);
    void clearScanMark();
    /// The cursor to the first cell of the new-line row, without checking the line left:
    /// the scan has just checked it.
    void moveToNewLine();
    void showStatus(const QString &text, bool bad);
    /// A message about a row in the status line, in either mode; it goes once that row's
    /// line passes its check or takes new goods.
    void noteRow(int row, const QString &text, bool bad = true);
    /// The row's message goes.
    void clearNote(int row);
    /// A lookup that found nothing to pick: the typed text stays selected in its cell and the
    /// status line says why.
    void keepUnfound(int row, int col);
    void moveTo(int col);

    /// While a pick waits for its list: the grid's Enter advance is off, tool buttons wait,
    /// and it tells whether the row still holds the line the pick was started for.
    struct PickScope
    {
        explicit PickScope(TfrmWhThBsdInput *form);
        ~PickScope();
        PickScope(const PickScope &) = delete;
        PickScope &operator=(const PickScope &) = delete;
        bool sameLine() const;

        TfrmWhThBsdInput *f;
        int row;
        int count;
        const TTransferRecord *line;
        bool pending;
    };
    void dropPick(int row);
    /// Runs a tool button's handler, or, while a pick waits, closes the list and keeps the
    /// handler for when the pick has ended.
    void runButton(void (TfrmWhThBsdInput::*handler)());
    void runAfterPick();

    bool m_scanMode = false;
    bool m_reasonRequired = false;
    /// The row the status line speaks of; -1 when it speaks of none.
    int m_noteRow = -1;
    /// The line of the bill a scan added to, for the row its refusal speaks of.
    int m_scanLineRow = -1;
    ScanBurst m_burst;
    /// The cell the burst under way types into, and what it held before.
    struct BurstCell
    {
        int col = -1;
        int row = -1;
        QString text;
    } m_burstCell;
    /// While a scan runs, the checks put their reason here instead of showing a box.
    QString *m_quiet = nullptr;
    /// Goods whose state the scan under way has just checked: the line check that follows
    /// need not ask again.
    QString m_stateChecked;
    /// The screen moves the cursor itself: the line left needs no check.
    bool m_ownMove = false;
    int m_markedRow = -1;
    int m_markedColour = 0;

    bool m_pickWaiting = false;
    void (TfrmWhThBsdInput::*m_afterPick)() = nullptr;
};
