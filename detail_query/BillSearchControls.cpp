// The detail query screen's controls: the tool bar, the date range, the grid over the
// result set, and the wiring of their signals.

#include "UnitThBsdBillSearch.h"

#include "AdvDBGridEh.h"
#include "BillLineFields.h"
#include "ColorRef.h"
#include "DateBox.h"
#include "GroupBar.h"
#include "Prompt.h"
#include "QueryStream.h"
#include "RecordSet.h"
#include "UnitDreamClass.h"

#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace {
// One row of kFields. buildRecordSet turns each row into a RecordField, and fieldLabel reads the
// labels back from the same table.
struct FieldDesign
{
    // The field's name in Latin-1. fieldLabel matches it without regard to case.
    const char *name;
    FieldType type;
    // A text's length. The table gives 0 for every Integer and Float field.
    int size;
    // UTF-8 text, read with QString::fromUtf8. It becomes the record field's label and the grid
    // column's title.
    const char *label;
    int tag;
};

// The result's fields; the Tag picks the table alias a condition puts before the field.
const FieldDesign kFields[] = {
        {"f_djh", FieldType::String, 12, "报损单号", 2},
        {"f_dnxh", FieldType::Integer, 0, "单内序号", 2},
        {"f_spbm", FieldType::String, 15, "商品编码", 2},
        {"f_spmc", FieldType::String, 30, "商品名称", 3},
        {"f_zdrq", FieldType::String, 8, "制单日期", 1},
        {"f_zdrbm", FieldType::String, 8, "制单人编码", 1},
        {"f_zdrmc", FieldType::String, 8, "制单人名称", 0},
        {"f_qrrq", FieldType::String, 8, "确认日期", 0},
        {"f_qrrbm", FieldType::String, 8, "确认人编码", 0},
        {"f_qrrmc", FieldType::String, 8, "确认人名称", 0},
        {"f_zt", FieldType::String, 10, "确认状态", 1},
        {"f_bssl", FieldType::Float, 0, "报损数量", 2},
        {"f_ycwbm", FieldType::String, 10, "源储位编码", 2},
        {"f_mbcwbm", FieldType::String, 10, "目标储位编码", 2},
        {"f_yybm", FieldType::String, 12, "原因编码", 2},
        {"f_yymc", FieldType::String, 20, "原因名称", 4},
        {"f_ywxh", FieldType::Integer, 0, "移位序号", 2},
        // The line's values in money: the line table holds them since the host keeps them.
        {"f_lsdj", FieldType::Float, 0, "零售单价", 2},
        {"f_lsje", FieldType::Float, 0, "零售金额", 2},
        {"f_zydj", FieldType::Float, 0, "成本单价", 2},
        {"f_zyje", FieldType::Float, 0, "成本金额", 2},
        // Worked out from the bill's maker and confirmer: no column of the database.
        {"f_brqr", FieldType::String, 2, "本人确认", 0},
};

// The grid's columns, in the order they are shown. Every name here also appears in kFields, so
// gridColumn finds a title for each. f_yymc, the money fields and f_brqr are listed here, but
// kHiddenColumns keeps them hidden.
const char *const kGridColumns[] = {"f_djh",   "f_dnxh",   "f_spbm",  "f_spmc",  "f_bssl",
                                    "f_ycwbm", "f_mbcwbm", "f_zt",    "f_zdrq",  "f_zdrbm",
                                    "f_zdrmc", "f_qrrq",   "f_qrrbm", "f_qrrmc", "f_yymc",
                                    "f_lsdj",  "f_lsje",   "f_zydj",  "f_zyje",  "f_brqr"};
// Columns hidden until chosen: there to group by (where losses come from) and to show. A
// layout saved before they came keeps them hidden.
const char *const kHiddenColumns[] = {"f_yymc", "f_lsdj", "f_lsje", "f_zydj", "f_zyje", "f_brqr"};
// Columns the footer totals: the quantity lost and what it was worth.
const char *const kTotalledColumns[] = {"f_bssl", "f_lsje", "f_zyje"};
} // namespace

/// Hands every key event of the application to the screen before its receiver.
class TFrmWhThBsdBillSearch::KeyPreview : public QObject
{
public:
    // The form is the filter's Qt parent. The screen's destructor still deletes the filter
    // explicitly, before the form is torn down.
    explicit KeyPreview(TFrmWhThBsdBillSearch *form)
        : QObject(form)
        , m_form(form)
    {
    }
    // This receives the events of every object in the application, not only the screen's. When
    // previewKey returns true, the event is consumed and its receiver never gets it.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        return m_form->previewKey(watched, e);
    }

private:
    // The same object as the Qt parent. The filter does not own it.
    TFrmWhThBsdBillSearch *m_form;
};

namespace {

/// The 图表 button's picture: three bars.
QIcon chartIcon()
{
    // 16×16 pixels, matching the icon size set on ToolBar1. The transparent fill leaves only the
    // bars drawn.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor green = ColorRef::toQColor(ColorRef::Green);
    // The three bars all end at y = 15: 9 + 6, 3 + 12 and 6 + 9. Each is 4 pixels wide, with a
    // 1-pixel gap between bars.
    p.fillRect(1, 9, 4, 6, green);
    p.fillRect(6, 3, 4, 12, green);
    p.fillRect(11, 6, 4, 9, green);
    return QIcon(pixmap);
}

// A linear search of kFields that ignores case. A name it does not find is returned unchanged, so
// a column with no design row is titled by its field name.
QString fieldLabel(const QString &name)
{
    for (const FieldDesign &f : kFields) {
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.label);
    }
    return name;
}

// The width is 100 for the bill number, 120 for the product name, and 80 for every other column.
TColumnEh gridColumn(const QString &fieldName)
{
    TColumnEh c;
    c.fieldName = fieldName;
    c.title = fieldLabel(c.fieldName);
    c.width = c.fieldName == QLatin1String("f_djh")    ? 100
              : c.fieldName == QLatin1String("f_spmc") ? 120
                                                       : 80;
    // What was lost, in quantity and in money, under its column beside the line count.
    for (const char *totalled : kTotalledColumns)
        if (c.fieldName == QLatin1String(totalled))
            c.footerKind = FooterValueType::Sum;
    // A column named in kTotalledColumns gets a sum footer, and one in kHiddenColumns starts
    // invisible. A name can be in both lists: f_lsje and f_zyje are hidden but still totalled.
    for (const char *hidden : kHiddenColumns)
        if (c.fieldName == QLatin1String(hidden))
            c.visible = false;
    return c;
}
} // namespace

TFrmWhThBsdBillSearch::TFrmWhThBsdBillSearch(QWidget *owner)
    : TFrmBase(owner)
{
    setWindowTitle(ReportTitle);
    buildControls();
}

TFrmWhThBsdBillSearch::~TFrmWhThBsdBillSearch()
{
    // The application's events must stop reaching a screen that is being torn down.
    delete m_keyPreview;
}

// The order is one the later steps rely on: buildGrid hands the grid cdspass, so buildRecordSet
// must come first; the group bar needs dgdView; and wireControls connects buttons made in the tool
// bar, the date panel (btnStopQuery) and the filter strip (btnClearFilter), so it runs only after
// all of them exist.
void TFrmWhThBsdBillSearch::buildControls()
{
    buildToolBar();
    MemoCondition = new QPlainTextEdit(PanelMain);
    MemoCondition->setObjectName(QStringLiteral("MemoCondition"));
    MemoCondition->setReadOnly(true);
    MemoCondition->hide();
    auto *line = new TShape(PanelMain, QStringLiteral("kelShapeLine"));
    line->setPenColour(ColorRef::Green);
    line->setFixedHeight(1);
    buildDatePanel();
    buildQueryStream();
    buildRecordSet();
    buildGrid();
    GroupBar = new TGroupBar(dgdView, PanelMain);
    buildFilterStrip();

    RopHelp = new QPlainTextEdit(this);
    RopHelp->setObjectName(QStringLiteral("RopHelp"));
    RopHelp->setWindowFlags(Qt::Tool);
    RopHelp->setReadOnly(true);
    RopHelp->resize(360, 240);
    RopHelp->hide();

    wireControls();
    // The screen sees its keys before any of its controls (a date box would paste on
    // Ctrl+V) and before the host's shortcuts.
    m_keyPreview = new KeyPreview(this);
    // Installing the filter on qApp rather than on the screen is what lets it see events bound for
    // the date boxes and the host's windows.
    qApp->installEventFilter(m_keyPreview);
}

// icon is a QStyle::StandardPixmap value passed as an int. caption and hint are UTF-8. With
// NoFocus, a click on a button leaves keyboard focus where it was.
QToolButton *TFrmWhThBsdBillSearch::addToolButton(const char *name, const char *caption,
                                                  const char *hint, int icon)
{
    auto *b = new TToolButton(ToolBar1, QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolTip(QString::fromUtf8(hint));
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(49, 35);
    ToolBar1->addWidget(b);
    return b;
}

void TFrmWhThBsdBillSearch::buildToolBar()
{
    ToolBar1 = new TToolBar(PanelMain, QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(40);
    ToolBar1->setIconSize(QSize(16, 16));
    btnSearch = addToolButton("btnSearch", "重  查", "F2", QStyle::SP_BrowserReload);
    ButFilter = addToolButton("ButFilter", "过  滤", "", QStyle::SP_FileDialogContentsView);
    btnChoose = addToolButton("btnChoose", "选  项", "F3", QStyle::SP_FileDialogDetailedView);
    btnShow = addToolButton("btnShow", "条  件", "", QStyle::SP_FileDialogInfoView);
    // btnShow and btnChart are toggles. btnChartClick and refreshChart read btnChart's checked
    // state to decide whether the chart is shown and redrawn.
    btnShow->setCheckable(true);
    btnChart = addToolButton("btnChart", "图  表", "按列分组的图表：报损数量或行数",
                             QStyle::SP_FileIcon);
    // This replaces the standard icon that addToolButton set.
    btnChart->setIcon(chartIcon());
    btnChart->setCheckable(true);
    btnPreview = addToolButton("btnPreview", "预  览", "Ctrl+V", QStyle::SP_FileDialogListView);
    btnPrint = addToolButton("btnPrint", "打  印", "Ctrl+P", QStyle::SP_DialogOkButton);
    // This must follow the creation of btnPrint, because the menu is made as its child and
    // attached to it.
    buildPrintMenu();
    btnExport = addToolButton("btnExport", "导  出", "导出查询结果：Excel、CSV、文本、网页",
                              QStyle::SP_DialogSaveButton);
    btnHand = addToolButton("btnHand", "助  手", "", QStyle::SP_MessageBoxQuestion);
    btnExit = addToolButton("btnExit", "退  出", "", QStyle::SP_DialogCloseButton);
}

void TFrmWhThBsdBillSearch::buildPrintMenu()
{
    MenuDyfs = new QMenu(btnPrint);
    MenuDyfs->setObjectName(QStringLiteral("MenuDyfs"));
    MAll = MenuDyfs->addAction(QStringLiteral("标准打印"));
    MAll->setObjectName(QStringLiteral("MAll"));
    // The action's data is what the menu handler in wireControls tests: 1 means standard printing,
    // anything else means totals only.
    MAll->setData(1);
    Msum = MenuDyfs->addAction(QStringLiteral("只打合计"));
    Msum->setObjectName(QStringLiteral("Msum"));
    Msum->setData(2);
    // The actions are not in an exclusive group. The triggered handler checks one and unchecks the
    // other itself, and neither starts checked.
    for (QAction *a : {MAll, Msum})
        a->setCheckable(true);
    btnPrint->setMenu(MenuDyfs);
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
}

void TFrmWhThBsdBillSearch::buildDatePanel()
{
    // The pieces are placed at fixed positions, left to right: the label from 6 to 70, 从 at 72,
    // the start box from 90 to 210, 到 at 216, the end box from 234 to 354, lblRead from 366 to
    // 626, and the stop button from 630 to 690.
    PanelYM = new TPanel(PanelMain, QStringLiteral("PanelYM"));
    PanelYM->setColour(ColorRef::DesignColour);
    auto *lbl = new TLabel(QStringLiteral("报损日期:"), PanelYM, QStringLiteral("lblYM"));
    lbl->setGeometry(6, 6, 64, 18);
    auto *from = new TLabel(QStringLiteral("从"), PanelYM, QStringLiteral("lblFrom"));
    from->setGeometry(72, 6, 16, 18);
    edtrzrq_b = new DateBox(PanelYM);
    edtrzrq_b->setObjectName(QStringLiteral("edtrzrq_b"));
    edtrzrq_b->setCalendarPopup(true);
    edtrzrq_b->setGeometry(90, 3, 120, 22);
    auto *to = new TLabel(QStringLiteral("到"), PanelYM, QStringLiteral("lblTo"));
    to->setGeometry(216, 6, 16, 18);
    edtrzrq_e = new DateBox(PanelYM);
    edtrzrq_e->setObjectName(QStringLiteral("edtrzrq_e"));
    edtrzrq_e->setCalendarPopup(true);
    edtrzrq_e->setGeometry(234, 3, 120, 22);
    for (QDateEdit *d : {edtrzrq_b, edtrzrq_e}) {
        d->setDisplayFormat(kDateFormat);
        d->setLocale(QLocale(QLocale::Chinese, QLocale::China)); // the calendar's names
    }

    // The read label and the stop button start hidden; no code shown here displays them.
    lblRead = new TLabel(QString(), PanelYM, QStringLiteral("lblRead"));
    lblRead->setGeometry(366, 6, 260, 18);
    lblRead->hide();
    btnStopQuery = new QToolButton(PanelYM);
    btnStopQuery->setObjectName(QStringLiteral("btnStopQuery"));
    btnStopQuery->setText(QStringLiteral("取  消"));
    btnStopQuery->setToolTip(QStringLiteral("停止查询 (Esc)"));
    btnStopQuery->setFocusPolicy(Qt::NoFocus);
    btnStopQuery->setGeometry(630, 3, 60, 23);
    btnStopQuery->hide();
}

void TFrmWhThBsdBillSearch::buildFilterStrip()
{
    PanelFilter = new TPanel(PanelMain, QStringLiteral("PanelFilter"));
    PanelFilter->setColour(ColorRef::InfoBk); // stands out from the bars around it
    PanelFilter->setFixedHeight(kFilterStripHeight);
    lblFilter = new TLabel(QString(), PanelFilter, QStringLiteral("lblFilter"));
    btnClearFilter = new QToolButton(PanelFilter);
    btnClearFilter->setObjectName(QStringLiteral("btnClearFilter"));
    btnClearFilter->setText(QStringLiteral("✕ 清除过滤"));
    btnClearFilter->setToolTip(QStringLiteral("取消过滤，显示查询的全部结果"));
    btnClearFilter->setFocusPolicy(Qt::NoFocus);
    PanelFilter->hide();
}

void TFrmWhThBsdBillSearch::buildQueryStream()
{
    m_query = new QueryStream(this);
    // Parts are passed to takePart directly. The end of the query and its failure are run through
    // guarded, in the same way as the button handlers.
    m_query->onPart = [this](ColumnPacket &&part) {
        takePart(std::move(part));
    };
    m_query->onDone = [this] {
        guarded(this, [this] { queryDone(); });
    };
    // messages is captured by reference, which works because guarded runs the inner lambda during
    // this call.
    m_query->onFailed = [this](const QVariant &messages) {
        guarded(this, [&] { queryFailed(messages); });
    };
}

void TFrmWhThBsdBillSearch::buildRecordSet()
{
    cdspass = new RecordSet(this);
    QList<RecordField> fields;
    // Every field starts visible and with no display format. The loop below changes only the money
    // fields and f_brqr.
    for (const FieldDesign &f : kFields)
        fields.append({QString::fromLatin1(f.name), f.type, f.size, QString::fromUtf8(f.label),
                       f.tag, true, QString()});
    for (RecordField &f : fields) {
        // This contains test is case-sensitive. It matches because the names in kFields are
        // written in the same case as the BillLineFields constants.
        if (BillLineFields::moneyFields().contains(f.name))
            f.displayFormat = BillLineFields::MoneyFormat;
        if (f.name == BillLineFields::SelfConfirmed) {
            // The record set fills this column itself, from the maker, confirmer and status
            // fields.
            f.derive = &BillLineFields::deriveSelfConfirmed;
            f.visible = false; // the statement has no such column to put in a condition
        }
    }
    cdspass->setFieldDefs(fields);
}

void TFrmWhThBsdBillSearch::buildGrid()
{
    // The grid is created here, but buildChartPane later moves it into the horizontal splitter
    // beside the chart.
    dgdView = new TAdvDBGridEh(PanelMain);
    dgdView->setObjectName(QStringLiteral("dgdView"));
    QList<TColumnEh> columns;
    for (const char *name : kGridColumns)
        columns.append(gridColumn(QString::fromLatin1(name)));
    // kGridColumns is never empty, so first() exists. This replaces the default footer gridColumn
    // gave f_djh, which is not a totalled column.
    columns.first().footerKind = FooterValueType::StaticText;
    dgdView->setColumns(columns);
    dgdView->setDataSet(cdspass);
    dgdView->setAutoSorted(true);
    dgdView->setShowSumCount(true);
    // This call must come after setDataSet and after the record set is built. Its connections
    // reach both cdspass and the grid's selection model.
    buildChartPane();
}

void TFrmWhThBsdBillSearch::wireControls()
{
    // The member-function pointer is captured by value, so each button keeps its own handler.
    // Every click runs inside guarded.
    const auto wire = [this](QToolButton *b, void (TFrmWhThBsdBillSearch::*handler)()) {
        connect(b, &QToolButton::clicked, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    wire(btnSearch, &TFrmWhThBsdBillSearch::btnSearchClick);
    wire(ButFilter, &TFrmWhThBsdBillSearch::ButFilterClick);
    wire(btnChoose, &TFrmWhThBsdBillSearch::btnChooseClick);
    wire(btnShow, &TFrmWhThBsdBillSearch::btnShowClick);
    wire(btnChart, &TFrmWhThBsdBillSearch::btnChartClick);
    wire(btnPreview, &TFrmWhThBsdBillSearch::btnPreviewClick);
    wire(btnPrint, &TFrmWhThBsdBillSearch::btnPrintClick);
    wire(btnExport, &TFrmWhThBsdBillSearch::btnExportClick);
    wire(btnHand, &TFrmWhThBsdBillSearch::btnHandClick);
    wire(btnExit, &TFrmWhThBsdBillSearch::btnExitClick);
    wire(btnStopQuery, &TFrmWhThBsdBillSearch::btnStopQueryClick);
    wire(btnClearFilter, &TFrmWhThBsdBillSearch::btnClearFilterClick);
    // A menu choice checks its own action and unchecks the other, then clicks btnPrint. That runs
    // btnPrintClick through its clicked connection, and printReport reads Msum's state to choose
    // between the full list and totals only.
    connect(MenuDyfs, &QMenu::triggered, this, [this](QAction *a) {
        guarded(this, [&] {
            const bool all = a->data().toInt() == 1;
            MAll->setChecked(all);
            Msum->setChecked(!all);
            btnPrint->click();
        });
    });
    // A double click on any cell of the grid runs dgdViewDblClick, inside guarded.
    connect(dgdView, &QAbstractItemView::doubleClicked, this,
            [this] { guarded(this, [this] { dgdViewDblClick(); }); });
}
