/*
 * A dialog that builds a list of conditions in m_rows: expression rows (field, condition, value)
 * separated by relation rows (And/Or), mirrored into lvwLogic by refreshList. The entry row
 * (cbxField, cbxFactor, editValue) feeds addExpression and btnModifyOKClick, both checked by
 * boxesUsable. The context menu loads, relinks or deletes the selected row. CreateForQuery or
 * CreateForFilter build the form and call init before it is shown, and showEvent refills the field
 * box. OK turns the rows into text with BuildCondition and keeps it in the hidden memSQL for
 * SqlText, ending with OK; Esc, Exit and closing end with Cancel.
 */
#include "UnitQuerySet.h"

#include "ColorRef.h"
#include "CommonRoutines.h"
#include "FlatDialog.h"
#include "Prompt.h"
#include "VclControls.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>

#include <memory>

namespace {
const QString kMsgNoValue = QStringLiteral("请输入一个值。");
const QString kMsgExists = QStringLiteral("该逻辑表达式已经存在。");
const QString kMsgSelect = QStringLiteral("请选择一个逻辑表达式。");
const QString kMsgBadNumber = QStringLiteral("录入的数据有误!");
const QString kMsgNoField = QStringLiteral("请选择字段名称。");
const QString kMsgNoFactor = QStringLiteral("请选择条件。");

// Column order of lvwLogic. refreshList writes each ConditionRow field to these indices, and the
// widths are set by them.
enum LogicColumn { ColCaption = 0, ColCondition, ColValue, ColRelation };

// Without autoFillBackground a child widget does not paint its palette's background, so the colour
// would not show.
void setBackground(QWidget *w, int colourRef, QPalette::ColorRole role)
{
    QPalette pal = w->palette();
    pal.setColor(role, ColorRef::toQColor(colourRef));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Every button here is 22 pixels high with a green border, placed in absolute pixels.
TFlatButton *flatButton(QWidget *parent, const QString &caption, const QString &name, int left,
                        int top, int width)
{
    auto *b = new TFlatButton(caption, parent, name);
    b->setGeometry(left, top, width, 22);
    b->setBorderColour(ColorRef::Green);
    // Enter belongs to the value box; no button may take it as the default.
    b->setAutoDefault(false);
    return b;
}
} // namespace

TFrmQuerySet::TFrmQuerySet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmQuerySet"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The geometries below are fixed pixel positions that rely on this size.
    setFixedSize(484, 336);
    setFont(moduleFont());
    setBackground(this, ColorRef::DesignColour, QPalette::Window);

    gbxGoodsInfo = new QGroupBox(QStringLiteral("查询过滤条件设置："), this);
    gbxGoodsInfo->setObjectName(QStringLiteral("gbxGoodsInfo"));
    gbxGoodsInfo->setGeometry(4, 2, 476, 330);
    setBackground(gbxGoodsInfo, ColorRef::DesignColour, QPalette::Window);

    buildEntryRow();
    buildEditButtons();
    buildLogicList();
    btnOK = flatButton(gbxGoodsInfo, QStringLiteral("查  询(&O)"), QStringLiteral("btnOK"), 234,
                       300, 72);
    btnHelp = flatButton(gbxGoodsInfo, QStringLiteral("帮  助(&H)"), QStringLiteral("btnHelp"), 314,
                         300, 72);
    btnExit = flatButton(gbxGoodsInfo, QStringLiteral("退  出(&X)"), QStringLiteral("btnExit"), 394,
                         300, 72);

    // Holds the last generated condition text; SqlText reads it after the dialog has closed.
    memSQL = new QPlainTextEdit(this);
    memSQL->setObjectName(QStringLiteral("memSQL"));
    memSQL->hide();

    buildMenu();
    wireSignals();
    // The form sees every key before the control that has the focus.
    installEventFilter(this);
    // Only widgets that exist at this point get the filter, so the build steps above must run
    // first.
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children) {
        // Esc in the pop-up menu closes the menu, not the form.
        if (!qobject_cast<QMenu *>(w))
            w->installEventFilter(this);
    }
}

void TFrmQuerySet::buildEntryRow()
{
    lblField = new TLabel(QStringLiteral("字段名称："), gbxGoodsInfo, QStringLiteral("lblField"));
    lblField->setGeometry(10, 20, 120, 16);
    lblFactor = new TLabel(QStringLiteral("条件："), gbxGoodsInfo, QStringLiteral("lblFactor"));
    lblFactor->setGeometry(210, 20, 90, 16);
    lblValue = new TLabel(QStringLiteral("值："), gbxGoodsInfo, QStringLiteral("lblValue"));
    lblValue->setGeometry(316, 20, 90, 16);

    cbxField = new TFlatComboBox(gbxGoodsInfo, QStringLiteral("cbxField"));
    cbxField->setGeometry(10, 38, 194, 20);
    cbxField->setColour(ColorRef::InfoBk);
    cbxField->setBorderColour(ColorRef::Green);

    cbxFactor = new TFlatComboBox(gbxGoodsInfo, QStringLiteral("cbxFactor"));
    cbxFactor->setGeometry(210, 38, 100, 20);
    cbxFactor->setColour(ColorRef::InfoBk);
    cbxFactor->setBorderColour(ColorRef::Green);
    cbxFactor->addItems(ConditionNames());
    // Nothing is preselected, so boxesUsable asks for a condition until one is picked.
    cbxFactor->setCurrentIndex(-1);

    // The shape lies one pixel outside editValue on each side (315,37 152x22 around 316,38 150x20)
    // and draws its frame.
    kelShapevalue = new TShape(gbxGoodsInfo, QStringLiteral("kelShapevalue"));
    kelShapevalue->setGeometry(315, 37, 152, 22);
    kelShapevalue->setPenColour(ColorRef::Green);
    editValue = new TFlatEdit(gbxGoodsInfo, QStringLiteral("editValue"));
    editValue->setGeometry(316, 38, 150, 20);
    editValue->setColour(ColorRef::InfoBk);
    editValue->setBorderColour(ColorRef::Green);
}

void TFrmQuerySet::buildEditButtons()
{
    btnAddLogic = flatButton(gbxGoodsInfo, QStringLiteral("加  入(&A)"),
                             QStringLiteral("btnAddLogic"), 316, 66, 72);
    btnAddLogic->setToolTip(QStringLiteral("加入逻辑表达式"));
    // The modify buttons share btnAddLogic's position at 316,66 and stay hidden; setModifying
    // swaps them in.
    btnModifyOK = flatButton(gbxGoodsInfo, QStringLiteral("修改 &M"), QStringLiteral("btnModifyOK"),
                             316, 66, 48);
    btnModifyOK->setToolTip(QStringLiteral("确认对逻辑表达式的修改"));
    btnModifyOK->hide();
    btnModifyCancel =
            flatButton(gbxGoodsInfo, QString(), QStringLiteral("btnModifyCancel"), 366, 66, 22);
    btnModifyCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btnModifyCancel->setToolTip(QStringLiteral("放弃对逻辑表达式的修改"));
    btnModifyCancel->hide();
    btnClearLogic = flatButton(gbxGoodsInfo, QStringLiteral("清  空(&C)"),
                               QStringLiteral("btnClearLogic"), 394, 66, 72);
}

void TFrmQuerySet::buildLogicList()
{
    kelShapeLine = new TShape(gbxGoodsInfo, QStringLiteral("kelShapeLine"));
    kelShapeLine->setGeometry(10, 94, 456, 1);
    kelShapeLine->setPenColour(ColorRef::Green);

    // Like kelShapevalue, this frame is one pixel larger than lvwLogic on each side.
    kelShapeList = new TShape(gbxGoodsInfo, QStringLiteral("kelShapeList"));
    kelShapeList->setGeometry(9, 99, 458, 194);
    kelShapeList->setPenColour(ColorRef::Green);
    lvwLogic = new QTreeWidget(gbxGoodsInfo);
    lvwLogic->setObjectName(QStringLiteral("lvwLogic"));
    lvwLogic->setGeometry(10, 100, 456, 192);
    lvwLogic->setFrameShape(QFrame::NoFrame);
    lvwLogic->setColumnCount(4);
    lvwLogic->setHeaderLabels({QStringLiteral("字段名称"), QStringLiteral("条件"),
                               QStringLiteral("值"), QStringLiteral("逻辑关系")});
    lvwLogic->setColumnWidth(ColCaption, 198);
    lvwLogic->setColumnWidth(ColCondition, 100);
    lvwLogic->setColumnWidth(ColValue, 79);
    lvwLogic->setColumnWidth(ColRelation, 69);
    lvwLogic->setRootIsDecorated(false);
    lvwLogic->setItemsExpandable(false);
    lvwLogic->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwLogic->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwLogic->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The custom policy lets wireSignals pop pmnuSetField at the clicked point.
    lvwLogic->setContextMenuPolicy(Qt::CustomContextMenu);
    setBackground(lvwLogic, ColorRef::InfoBk, QPalette::Base);
}

void TFrmQuerySet::buildMenu()
{
    pmnuSetField = new QMenu(this);
    pmnuSetField->setObjectName(QStringLiteral("pmnuSetField"));
    mnuAddField = pmnuSetField->addAction(QStringLiteral("加入字段表达式"));
    pmnuSetField->addSeparator();
    mnuModifyField = pmnuSetField->addAction(QStringLiteral("修改字段表达式"));
    QMenu *logic = pmnuSetField->addMenu(QStringLiteral("修改逻辑表达式"));
    // The submenu's own action stays disabled until pmnuSetFieldPopup finds a relation row
    // selected.
    mnuModifyLogic = logic->menuAction();
    mnuModifyLogic->setEnabled(false);
    mnuLogicOr = logic->addAction(QStringLiteral("A 或者 B"));
    mnuLogicAnd = logic->addAction(QStringLiteral("A 并且 B"));
    pmnuSetField->addSeparator();
    mnuDeleteField = pmnuSetField->addAction(QStringLiteral("删除字段表达式"));
}

void TFrmQuerySet::wireSignals()
{
    // Choosing another field empties the value, so no value carries over from the previous field.
    connect(cbxField, &QComboBox::currentIndexChanged, editValue, &QLineEdit::clear);
    connect(btnAddLogic, &QPushButton::clicked, this, &TFrmQuerySet::btnAddLogicClick);
    connect(btnModifyOK, &QPushButton::clicked, this, &TFrmQuerySet::btnModifyOKClick);
    connect(btnModifyCancel, &QPushButton::clicked, this, &TFrmQuerySet::btnModifyCancelClick);
    connect(btnClearLogic, &QPushButton::clicked, this, &TFrmQuerySet::btnClearLogicClick);
    connect(btnOK, &QPushButton::clicked, this, &TFrmQuerySet::btnOKClick);
    connect(btnHelp, &QPushButton::clicked, this, &TFrmQuerySet::btnHelpClick);
    connect(btnExit, &QPushButton::clicked, this, &TFrmQuerySet::btnExitClick);
    // The position arrives in viewport coordinates; popup needs global ones.
    connect(lvwLogic, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        pmnuSetField->popup(lvwLogic->viewport()->mapToGlobal(pos));
    });
    connect(pmnuSetField, &QMenu::aboutToShow, this, &TFrmQuerySet::pmnuSetFieldPopup);
    connect(mnuAddField, &QAction::triggered, this, [this] { cbxField->setFocus(); });
    connect(mnuModifyField, &QAction::triggered, this, &TFrmQuerySet::ModifyFieldClick);
    connect(mnuLogicOr, &QAction::triggered, this, [this] { SetRelationClick(QueryWords::Or); });
    connect(mnuLogicAnd, &QAction::triggered, this, [this] { SetRelationClick(QueryWords::And); });
    connect(mnuDeleteField, &QAction::triggered, this, &TFrmQuerySet::DeleteClick);
}

TFrmQuerySet *TFrmQuerySet::CreateForQuery(const QString &caption, const QString &aliases,
                                           const QString &helpText,
                                           const QList<ConditionRow> &items,
                                           const QString &fieldMap, QWidget *parent)
{
    // The unique_ptr deletes the form if init throws; release hands ownership to the caller.
    std::unique_ptr<TFrmQuerySet> f(new TFrmQuerySet(parent));
    f->btnOK->setText(QStringLiteral("查  询(&O)"));
    f->init(caption, aliases, helpText, items);
    QStringList map;
    // Empty entries are dropped after splitting, so stray or trailing ";" add nothing to FieldMap.
    SplitToList(QStringLiteral(";"), fieldMap, map);
    map.removeAll(QString());
    f->FieldMap = map;
    // Query mode always lists only visible fields and generates with FilterMode false. Filter mode
    // leaves VisibleOnly to the caller.
    f->VisibleOnly = true;
    f->FilterMode = false;
    return f.release();
}

TFrmQuerySet *TFrmQuerySet::CreateForFilter(const QString &caption, const QString &aliases,
                                            const QString &helpText,
                                            const QList<ConditionRow> &items, bool visibleOnly,
                                            QWidget *parent)
{
    std::unique_ptr<TFrmQuerySet> f(new TFrmQuerySet(parent));
    f->btnOK->setText(QStringLiteral("过  滤(&O)"));
    f->init(caption, aliases, helpText, items);
    f->VisibleOnly = visibleOnly;
    f->FilterMode = true;
    return f.release();
}

void TFrmQuerySet::init(const QString &caption, const QString &aliases, const QString &helpText,
                        const QList<ConditionRow> &items)
{
    // A blank or whitespace-only caption keeps the group box's default title.
    if (!caption.trimmed().isEmpty())
        gbxGoodsInfo->setTitle(caption);
    // The standard title bar stays; it repeats the group box caption.
    setWindowTitle(gbxGoodsInfo->title());
    Aliases = aliases;
    HelpText = QStringLiteral("字段名称值的要求:\r\n") + helpText;
    // The rows are taken as given and only displayed; nothing here checks their alternation.
    m_rows = items;
    refreshList();

    ApplyDialogTheme(this);
    // The list is a report view rather than a TListView, so the theme's list colour is
    // applied here.
    QString style;
    // A colorstyle of "0" (also the default) keeps the theme. Any other value reads backcolor as a
    // colour reference for the list and the group box; a non-numeric value converts to 0.
    ReadIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("colorstyle"), style,
                QString(), QStringLiteral("0"));
    if (style.trimmed() != QLatin1String("0")) {
        QString back;
        ReadIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("backcolor"), back,
                    QString(), QStringLiteral("15528176"));
        setBackground(lvwLogic, back.trimmed().toInt(), QPalette::Base);
        setBackground(gbxGoodsInfo, back.trimmed().toInt(), QPalette::Window);
    }
}

QString TFrmQuerySet::SqlText() const
{
    return memSQL->toPlainText();
}

// FormShow runs on every show, so the field box follows DataSet and VisibleOnly as they are at
// that moment.
void TFrmQuerySet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmQuerySet::FormShow()
{
    // Blocking signals keeps the refill from firing currentIndexChanged, which would clear
    // editValue.
    const QSignalBlocker block(cbxField);
    cbxField->clear();
    for (const QueryField &f : std::as_const(DataSet)) {
        if (!VisibleOnly || f.visible)
            cbxField->addItem(f.label);
    }
    cbxField->setCurrentIndex(-1);
}

// The list is rebuilt, so an earlier selection is lost. An out-of-range selectRow leaves nothing
// selected.
void TFrmQuerySet::refreshList(int selectRow)
{
    lvwLogic->clear();
    for (const ConditionRow &r : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem(lvwLogic);
        item->setText(ColCaption, r.caption);
        item->setText(ColCondition, r.condition);
        item->setText(ColValue, r.value);
        item->setText(ColRelation, r.relation);
    }
    if (selectRow >= 0 && selectRow < lvwLogic->topLevelItemCount()) {
        QTreeWidgetItem *item = lvwLogic->topLevelItem(selectRow);
        lvwLogic->setCurrentItem(item);
        item->setSelected(true);
    }
}

// List position equals the m_rows index because refreshList adds one top-level item per row in
// order. Single selection means at most one item is selected; none gives -1.
int TFrmQuerySet::selectedRow() const
{
    const QList<QTreeWidgetItem *> sel = lvwLogic->selectedItems();
    return sel.isEmpty() ? -1 : lvwLogic->indexOfTopLevelItem(sel.first());
}

void TFrmQuerySet::setModifying(bool on)
{
    btnModifyOK->setVisible(on);
    btnModifyCancel->setVisible(on);
    btnAddLogic->setVisible(!on);
}

// Checks run in order (field, condition, numeric value), and focus moves to the first box that
// fails.
bool TFrmQuerySet::boxesUsable()
{
    if (cbxField->currentIndex() < 0) {
        FlatMessageDlg(kMsgNoField, MsgDlgType::Information, mbOK);
        cbxField->setFocus();
        return false;
    }
    if (cbxFactor->currentIndex() < 0) {
        FlatMessageDlg(kMsgNoFactor, MsgDlgType::Information, mbOK);
        cbxFactor->setFocus();
        return false;
    }
    // A number goes into the text as typed, so anything else is refused here.
    if (!DataSet.isEmpty()) {
        // The shown label is looked up in DataSet; with an empty DataSet the numeric check is
        // skipped.
        const QueryField &f = DataSet.at(FieldIndexByLabel(DataSet, cbxField->currentText()));
        if (NeedsNumericValue(f, cbxFactor->currentIndex(), editValue->text()) &&
            !IsNumericValue(editValue->text())) {
            FlatMessageDlg(kMsgBadNumber, MsgDlgType::Error, mbOK);
            editValue->setFocus();
            editValue->selectAll();
            return false;
        }
    }
    return true;
}

void TFrmQuerySet::btnAddLogicClick()
{
    guarded(this, [this] { addExpression(); });
}

void TFrmQuerySet::addExpression()
{
    // The empty value is checked before boxesUsable, so it is reported even when no field is
    // chosen.
    if (editValue->text().isEmpty()) {
        FlatMessageDlg(kMsgNoValue, MsgDlgType::Warning, mbOK);
        editValue->setFocus();
        return;
    }
    if (!boxesUsable())
        return;
    const ConditionRow row = ConditionRow::expression(cbxField->currentText(),
                                                      cbxFactor->currentText(), editValue->text());
    // Adding A=1 twice in a row, for instance with Enter pressed twice, submits the list. A copy
    // of an earlier row, or any copy while modifying, only gets the "exists" message.
    if (m_rows.contains(row)) {
        // The same expression again at the end, while adding, means "that is all".
        if (m_rows.last() == row && !btnAddLogic->isHidden())
            btnOK->click();
        else
            FlatMessageDlg(kMsgExists, MsgDlgType::Information, mbOK);
        return;
    }
    // Each expression after the first is preceded by a relation row, giving expr, rel, expr, rel,
    // expr.
    if (!m_rows.isEmpty()) {
        // The last relation chosen is listed first and preselected, since index 0 is the default.
        // LastRelation 1 means Or.
        const QStringList items = LastRelation == 1 ? QStringList{QueryWords::Or, QueryWords::And}
                                                    : QStringList{QueryWords::And, QueryWords::Or};
        QString choice;
        FlatChooseBox(QStringLiteral("选择框"), QStringLiteral("请选择一个逻辑关系："), items,
                      choice, 0);
        // Cancelling the chooser leaves no valid word, and the new expression is dropped as well.
        if (choice != QueryWords::Or && choice != QueryWords::And)
            return;
        LastRelation = choice == QueryWords::Or ? 1 : 0;
        m_rows.append(ConditionRow::relationRow(choice));
    }
    m_rows.append(row);
    refreshList();
}

// findText gives -1 for text the boxes no longer hold, for example a field now hidden. That leaves
// the box empty, and boxesUsable then refuses the change.
void TFrmQuerySet::ModifyFieldClick()
{
    guarded(this, [this] {
        const int r = selectedRow();
        if (r < 0 || m_rows.at(r).isRelation()) {
            FlatMessageDlg(kMsgSelect, MsgDlgType::Information, mbOK);
            lvwLogic->setFocus();
            return;
        }
        const ConditionRow &row = m_rows.at(r);
        cbxField->setCurrentIndex(cbxField->findText(row.caption));
        cbxFactor->setCurrentIndex(cbxFactor->findText(row.condition));
        editValue->setText(row.value);
        setModifying(true);
    });
}

void TFrmQuerySet::btnModifyOKClick()
{
    guarded(this, [this] {
        // Writing into a relation row, or into no row, would break the alternation of the
        // list; the modification waits for an expression row instead.
        const int r = selectedRow();
        if (r < 0 || m_rows.at(r).isRelation()) {
            FlatMessageDlg(kMsgSelect, MsgDlgType::Information, mbOK);
            lvwLogic->setFocus();
            return;
        }
        if (!boxesUsable())
            return;
        m_rows[r].caption = cbxField->currentText();
        m_rows[r].condition = cbxFactor->currentText();
        m_rows[r].value = editValue->text();
        // Passing r keeps the edited row selected after the rebuild.
        refreshList(r);
        setModifying(false);
    });
}

void TFrmQuerySet::btnModifyCancelClick()
{
    setModifying(false);
}

// Clearing does not leave modify mode; a later modify OK finds no row and asks for a selection.
void TFrmQuerySet::btnClearLogicClick()
{
    m_rows.clear();
    refreshList();
}

// The text is also stored in memSQL so SqlText returns it after the dialog ends.
QString TFrmQuerySet::GenerateCondition()
{
    const QString t = BuildCondition(m_rows, DataSet, Aliases, FieldMap, FilterMode, ExcludeFilter,
                                     ExcludeField);
    memSQL->setPlainText(t);
    return t;
}

void TFrmQuerySet::btnOKClick()
{
    guarded(this, [this] {
        GenerateCondition();
        done(ModalResult::OK);
    });
}

void TFrmQuerySet::btnHelpClick()
{
    guarded(this, [this] { FlatMessageDlg(HelpText, MsgDlgType::Information, mbOK); });
}

void TFrmQuerySet::btnExitClick()
{
    done(ModalResult::Cancel);
}

// Overriding reject makes the close button end with ModalResult::Cancel, the same as Exit and Esc.
void TFrmQuerySet::reject()
{
    done(ModalResult::Cancel);
}

// With no row selected, the items keep their previous states. mnuModifyLogic starts disabled.
void TFrmQuerySet::pmnuSetFieldPopup()
{
    const int r = selectedRow();
    if (r < 0)
        return;
    const bool relation = m_rows.at(r).isRelation();
    mnuModifyLogic->setEnabled(relation);
    mnuModifyField->setEnabled(!relation);
}

// Only a selected relation row changes, and only its relation word.
void TFrmQuerySet::SetRelationClick(const QString &word)
{
    const int r = selectedRow();
    if (r < 0 || !m_rows.at(r).isRelation())
        return;
    m_rows[r].relation = word;
    refreshList(r);
}

void TFrmQuerySet::DeleteClick()
{
    guarded(this, [this] {
        const int r = selectedRow();
        if (r < 0) {
            FlatMessageDlg(kMsgSelect, MsgDlgType::Information, mbOK);
            lvwLogic->setFocus();
            return;
        }
        // For a relation row, the question warns that linked expressions go too;
        // DeleteConditionRow does the removal.
        const QString question = m_rows.at(r).isRelation()
                                         ? QStringLiteral("删除该逻辑关系，将同时删除与之关联的逻辑"
                                                          "表达式。\r\n您确认继续吗？")
                                         : QStringLiteral("您确认删除该逻辑表达式吗？");
        if (FlatMessageDlg(question, MsgDlgType::Confirmation, mbYes | mbNo) == ModalResult::No)
            return;
        DeleteConditionRow(m_rows, r);
        refreshList();
    });
}

// Alt+F2 shows the generated text in an input box; edits made there are discarded.
void TFrmQuerySet::ShowTestInfo()
{
    guarded(this, [this] {
        QString text = GenerateCondition();
        FlatInputQuery(QStringLiteral("测试信息"), QStringLiteral("查询语句"), text);
    });
}

// The filter is on the form and its non-menu children, so these keys are caught whichever control
// has focus.
bool TFrmQuerySet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *k = static_cast<QKeyEvent *>(event);
    // Other modifiers pressed with Alt still match, since only the Alt bit is tested.
    if (k->key() == Qt::Key_F2 && (k->modifiers() & Qt::AltModifier)) {
        ShowTestInfo();
        return true;
    }
    if (k->key() == Qt::Key_Escape) {
        done(ModalResult::Cancel);
        return true;
    }
    // Enter adds an expression even in modify mode. There a repeated last expression gets the
    // "exists" message, because btnAddLogic is hidden.
    if (watched == editValue) {
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // A click on the hidden button still adds, as the form always did.
            btnAddLogicClick();
            return true;
        }
        // Up in the value box selects its whole text instead of moving the cursor.
        if (k->key() == Qt::Key_Up) {
            editValue->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
