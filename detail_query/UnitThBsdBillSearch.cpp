#include "UnitThBsdBillSearch.h"

#include "AdvDBGridEh.h"
#include "BillData.h"
#include "ClientDataSet.h"
#include "ColorRef.h"
#include "ColourTheme.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "DateBox.h"
#include "DetailQuerySql.h"
#include "GridPrintRows.h"
#include "GroupBar.h"
#include "HostContext.h"
#include "HostMessages.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "QueryStream.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportFonts.h"
#include "ReportLayout.h"
#include "ReportPreviewDialog.h"
#include "ReportTemplate.h"
#include "ReportWindows.h"
#include "RowExport.h"
#include "SafeFileDialog.h"
#include "UnitDreamClass.h"
#include "UnitHint.h"
#include "UnitThBsdSearch.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
struct FieldDesign
{
    const char *name;
    FieldType type;
    int size;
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
};

const char *const kGridColumns[] = {"f_djh",   "f_dnxh",   "f_spbm",  "f_spmc",  "f_bssl",
                                    "f_ycwbm", "f_mbcwbm", "f_zt",    "f_zdrq",  "f_zdrbm",
                                    "f_zdrmc", "f_qrrq",   "f_qrrbm", "f_qrrmc", "f_yymc"};
// Columns hidden until chosen: there to group by (where losses come from) and to show.
const char *const kHiddenColumns[] = {"f_yymc"};

// Dates show as the bills write them, whatever the system's locale.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

const QString kHelp = QStringLiteral("快捷键：\n"
                                     "\n"
                                     "    重  查: F2\n"
                                     "    选  项: F3\n"
                                     "    条  件: Ctrl+S(显示查询条件)\n"
                                     "    预  览: Ctrl+V\n"
                                     "    打  印: Ctrl+P\n"
                                     "    退  出: ESC");

constexpr double kPxToMm = 25.4 / 96.0;
} // namespace

/// Hands every key event of the application to the screen before its receiver.
class TFrmWhThBsdBillSearch::KeyPreview : public QObject
{
public:
    explicit KeyPreview(TFrmWhThBsdBillSearch *form)
        : QObject(form)
        , m_form(form)
    {
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        return m_form->previewKey(watched, e);
    }

private:
    TFrmWhThBsdBillSearch *m_form;
};

namespace {

/// The 图表 button's picture: three bars.
QIcon chartIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor green = ColorRef::toQColor(ColorRef::Green);
    p.fillRect(1, 9, 4, 6, green);
    p.fillRect(6, 3, 4, 12, green);
    p.fillRect(11, 6, 4, 9, green);
    return QIcon(pixmap);
}

QString fieldLabel(const QString &name)
{
    for (const FieldDesign &f : kFields) {
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.label);
    }
    return name;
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

void TFrmWhThBsdBillSearch::buildControls()
{
    ToolBar1 = new TToolBar(PanelMain, QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(40);
    ToolBar1->setIconSize(QSize(16, 16));
    const auto add = [this](const char *name, const char *caption, const char *hint, int icon) {
        auto *b = new TToolButton(ToolBar1, QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(49, 35);
        ToolBar1->addWidget(b);
        return b;
    };
    btnSearch = add("btnSearch", "重  查", "F2", QStyle::SP_BrowserReload);
    ButFilter = add("ButFilter", "过  滤", "", QStyle::SP_FileDialogContentsView);
    btnChoose = add("btnChoose", "选  项", "F3", QStyle::SP_FileDialogDetailedView);
    btnShow = add("btnShow", "条  件", "", QStyle::SP_FileDialogInfoView);
    btnShow->setCheckable(true);
    btnChart = add("btnChart", "图  表", "按列分组的图表：报损数量或行数", QStyle::SP_FileIcon);
    btnChart->setIcon(chartIcon());
    btnChart->setCheckable(true);
    btnPreview = add("btnPreview", "预  览", "Ctrl+V", QStyle::SP_FileDialogListView);
    btnPrint = add("btnPrint", "打  印", "Ctrl+P", QStyle::SP_DialogOkButton);
    MenuDyfs = new QMenu(btnPrint);
    MenuDyfs->setObjectName(QStringLiteral("MenuDyfs"));
    MAll = MenuDyfs->addAction(QStringLiteral("标准打印"));
    MAll->setObjectName(QStringLiteral("MAll"));
    MAll->setData(1);
    Msum = MenuDyfs->addAction(QStringLiteral("只打合计"));
    Msum->setObjectName(QStringLiteral("Msum"));
    Msum->setData(2);
    for (QAction *a : {MAll, Msum})
        a->setCheckable(true);
    btnPrint->setMenu(MenuDyfs);
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    btnExport = add("btnExport", "导  出", "导出查询结果：Excel、CSV、文本、网页",
                    QStyle::SP_DialogSaveButton);
    btnHand = add("btnHand", "助  手", "", QStyle::SP_MessageBoxQuestion);
    btnExit = add("btnExit", "退  出", "", QStyle::SP_DialogCloseButton);

    MemoCondition = new QPlainTextEdit(PanelMain);
    MemoCondition->setObjectName(QStringLiteral("MemoCondition"));
    MemoCondition->setReadOnly(true);
    MemoCondition->hide();
    auto *line = new TShape(PanelMain, QStringLiteral("kelShapeLine"));
    line->setPenColour(ColorRef::Green);
    line->setFixedHeight(1);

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

    m_query = new QueryStream(this);
    m_query->onPart = [this](ColumnPacket &&part) {
        takePart(std::move(part));
    };
    m_query->onDone = [this] {
        guarded(this, [this] { queryDone(); });
    };
    m_query->onFailed = [this](const QVariant &messages) {
        guarded(this, [&] { queryFailed(messages); });
    };

    cdspass = new RecordSet(this);
    QList<RecordField> fields;
    for (const FieldDesign &f : kFields)
        fields.append({QString::fromLatin1(f.name), f.type, f.size, QString::fromUtf8(f.label),
                       f.tag, true, QString()});
    cdspass->setFieldDefs(fields);

    dgdView = new TAdvDBGridEh(PanelMain);
    dgdView->setObjectName(QStringLiteral("dgdView"));
    QList<TColumnEh> columns;
    for (const char *name : kGridColumns) {
        TColumnEh c;
        c.fieldName = QString::fromLatin1(name);
        c.title = fieldLabel(c.fieldName);
        c.width = c.fieldName == QLatin1String("f_djh")    ? 100
                  : c.fieldName == QLatin1String("f_spmc") ? 120
                                                           : 80;
        // What was lost, in quantity, under its column beside the line count.
        if (c.fieldName == QLatin1String("f_bssl"))
            c.footerKind = FooterValueType::Sum;
        for (const char *hidden : kHiddenColumns)
            if (c.fieldName == QLatin1String(hidden))
                c.visible = false;
        columns.append(c);
    }
    columns.first().footerKind = FooterValueType::StaticText;
    dgdView->setColumns(columns);
    dgdView->setDataSet(cdspass);
    dgdView->setAutoSorted(true);
    dgdView->setShowSumCount(true);
    buildChartPane();
    GroupBar = new TGroupBar(dgdView, PanelMain);

    RopHelp = new QPlainTextEdit(this);
    RopHelp->setObjectName(QStringLiteral("RopHelp"));
    RopHelp->setWindowFlags(Qt::Tool);
    RopHelp->setReadOnly(true);
    RopHelp->resize(360, 240);
    RopHelp->hide();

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
    connect(MenuDyfs, &QMenu::triggered, this, [this](QAction *a) {
        guarded(this, [&] {
            const bool all = a->data().toInt() == 1;
            MAll->setChecked(all);
            Msum->setChecked(!all);
            btnPrint->click();
        });
    });
    connect(dgdView, &QAbstractItemView::doubleClicked, this,
            [this] { guarded(this, [this] { dgdViewDblClick(); }); });
    // The screen sees its keys before any of its controls (a date box would paste on
    // Ctrl+V) and before the host's shortcuts.
    m_keyPreview = new KeyPreview(this);
    qApp->installEventFilter(m_keyPreview);
}

QString TFrmWhThBsdBillSearch::layoutSection() const
{
    return QStringLiteral("WhThBsdBill") + QString::number(QueryMode);
}

QString TFrmWhThBsdBillSearch::DateRangeText() const
{
    if (RangeBeginText.isEmpty())
        return {};
    return QStringLiteral("入账日期:") + RangeBeginText + QStringLiteral("至") + RangeEndText;
}

void TFrmWhThBsdBillSearch::FormCreate()
{
    // This screen leaves the module's owner window as the entry point set it.
    CloseAtShow = false;
    LookupEngine = std::make_unique<TDreamClass>(HostContext::Coordinator.get(), this);
    LoginInfo.UserCode = HostContext::UserCode;
    QString error;
    const TLoginItems items{LoginItem::StartMonth, LoginItem::YearMonth,
                            LoginItem::DateTime,   LoginItem::Date,
                            LoginItem::UserName,   LoginItem::ChainCode,
                            LoginItem::QtyFormat,  LoginItem::PurchasePriceControl};
    if (!LookupEngine->LoadLoginInfo(LoginInfo, items, error)) {
        ShowMessageBox(this, error, QStringLiteral("错误"), MsgIcon::Error);
        CloseAtShow = true;
        return;
    }
    const QDate today = QDate::fromString(LoginInfo.Date, QStringLiteral("yyyyMMdd"));
    edtrzrq_b->setDate(today);
    edtrzrq_e->setDate(edtrzrq_b->date());
    cdspass->setDisplayFormat(QStringLiteral("f_bssl"), LoginInfo.QtyFormat);
    dgdView->LoadLayout(kIniFileName, layoutSection(), QString());
    MAll->setChecked(true);
    Msum->setChecked(false);
}

void TFrmWhThBsdBillSearch::FormShow()
{
    PanelYM->setFixedHeight(29);
    PanelMainResize();
}

void TFrmWhThBsdBillSearch::FormClose()
{
    // Nothing of a running query reaches a screen that is going.
    m_query->cancel();
    LookupEngine.reset();
    cdspass->close();
    dgdView->SaveLayout(kIniFileName, layoutSection(), QString());
    QueryMode = 0;
    TFrmBase::FormClose();
}

void TFrmWhThBsdBillSearch::PanelMainResize()
{
    const int w = PanelMain->width();
    int y = 0;
    ToolBar1->setGeometry(0, y, w, ToolBar1->height());
    y += ToolBar1->height();
    if (MemoCondition->isVisible()) {
        MemoCondition->setGeometry(0, y, w, 80);
        y += 80;
    }
    if (auto *line = PanelMain->findChild<TShape *>(QStringLiteral("kelShapeLine"))) {
        line->setGeometry(0, y, w, 1);
        y += 1;
    }
    PanelYM->setGeometry(0, y, w, 29);
    y += 29;
    GroupBar->setGeometry(0, y, w, GroupBar->height());
    y += GroupBar->height();
    SplitterGrid->setGeometry(0, y, w, std::max(0, PanelMain->height() - y));
}

QToolButton *TFrmWhThBsdBillSearch::keyTarget(const QKeyEvent *k) const
{
    if (k->modifiers() & Qt::ControlModifier) {
        if (k->key() == Qt::Key_P)
            return btnPrint;
        if (k->key() == Qt::Key_V)
            return btnPreview;
    }
    switch (k->key()) {
    case Qt::Key_Escape:
        return queryRunning() ? btnStopQuery : btnExit;
    case Qt::Key_F2:
        return btnSearch;
    case Qt::Key_F3:
        return btnChoose;
    case Qt::Key_F4:
        return btnShow;
    default:
        return nullptr;
    }
}

bool TFrmWhThBsdBillSearch::previewKey(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress)
        return false;
    // Only keys meant for this screen: its own controls, in its own window (a dialog it
    // opened has keys of its own).
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    QToolButton *target = keyTarget(static_cast<QKeyEvent *>(e));
    if (!target)
        return false;
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept(); // the key comes to this screen as a key press
        return true;
    }
    target->click();
    return true;
}

void TFrmWhThBsdBillSearch::btnSearchClick()
{
    dgdView->setFocus();
    cdspass->setFiltered(false);
    cdspass->setFilter(QString());
    // The filter is gone from the grid whatever follows: the panel says so on every way out.
    m_shownFilter.clear();
    struct Refresh
    {
        TFrmWhThBsdBillSearch *form;
        ~Refresh() { form->showConditions(); }
    } refresh{this};
    const QString b = edtrzrq_b->date().toString(QStringLiteral("yyyyMMdd"));
    const QString e = edtrzrq_e->date().toString(QStringLiteral("yyyyMMdd"));
    if (b.size() != 8 || e.size() != 8) {
        ShowMessageBox(this, QStringLiteral("录入的数据有误!"), QStringLiteral("错误"),
                       MsgIcon::Error);
        return;
    }
    const QString rangeError =
            DetailQuerySql::rangeError(b, e, LoginInfo.StartMonth, LoginInfo.Date);
    if (!rangeError.isEmpty()) {
        ShowMessageBox(this, rangeError, QStringLiteral("警告"), MsgIcon::Warning);
        return;
    }
    RangeBeginText = edtrzrq_b->date().toString(kDateFormat);
    RangeEndText = edtrzrq_e->date().toString(kDateFormat);

    QString condition;
    if (!dgdView->QueryCondition(condition, QStringLiteral("退货报损单查询条件设置："),
                                 QStringLiteral(" zb,cb,spda,yy"),
                                 QStringLiteral("确认状态: 0 未确认;1 已确认"), QString()))
        return;
    const QString sql = DetailQuerySql::statement(LoginInfo.DatabaseType, b, e, condition);

    if (QWidget *app = HostContext::HostAppHandle) {
        HostMessageEvent before(HostMessage::BeforeQuery, 0, 0);
        QCoreApplication::sendEvent(app, &before);
    }
    repaint();

    // A host that delivers the rows in parts keeps the screen live meanwhile; another
    // query still running is stopped: its rows would mix with these.
    if (queryRunning())
        btnStopQueryClick();
    QVariant messages;
    switch (m_query->start(HostContext::Coordinator, sql, messages)) {
    case CoorDisp::Begun::Started:
        m_queryOpened = false;
        m_queryRange = DateRangeText();
        m_queryConditions = dgdView->QueryConditions;
        dgdView->setSortRefusal(QStringLiteral("正在查询,请等查询完成或取消后再排序!"));
        lblRead->setText(QStringLiteral("正在查询..."));
        lblRead->show();
        btnStopQuery->show();
        return;
    case CoorDisp::Begun::Refused: {
        QString shown;
        ShowHostError(this, messages, QString(), shown);
        return;
    }
    case CoorDisp::Begun::Unsupported:
        break;
    }

    QPointer<TFrmHint> hint = new TFrmHint(this);
    struct HintGuard
    {
        QPointer<TFrmHint> &h;
        ~HintGuard() { delete h.data(); }
    } guard{hint};
    hint->show();
    hint->repaint();

    QVariant result;
    if (HostContext::Coordinator.OpenRecordset(sql, result)) {
        // Decoded straight into columns; the bytes go as soon as they are read.
        ColumnPacket packet = ColumnPacket::fromVariant(result);
        result = QVariant();
        cdspass->open(std::move(packet));
        dgdView->setCountNote(QString());
        lblRead->hide();
        dgdView->UpdateCountFooter();
        m_shownRange = DateRangeText();
        m_shownQuery = dgdView->QueryConditions;
    } else {
        delete hint.data();
        QString shown;
        ShowHostError(this, result, QString(), shown);
    }
}

bool TFrmWhThBsdBillSearch::queryRunning() const
{
    return m_query->running();
}

void TFrmWhThBsdBillSearch::takePart(ColumnPacket &&part)
{
    if (!m_queryOpened) {
        // The first rows replace the result on show.
        m_queryOpened = true;
        cdspass->open(std::move(part));
        m_shownRange = m_queryRange;
        m_shownQuery = m_queryConditions;
        showConditions();
        dgdView->setCountNote(QStringLiteral(" (正在查询...)"));
    } else {
        cdspass->append(std::move(part));
    }
    dgdView->UpdateCountFooter();
    lblRead->setText(QStringLiteral("已读取 %1 条").arg(cdspass->totalCount()));
}

void TFrmWhThBsdBillSearch::endQuery(const QString &note)
{
    cdspass->endAppend();
    // Groups and the chart counted the rows as they came; now they count them all.
    if (dgdView->gridModel()->grouping().active())
        dgdView->gridModel()->refreshGroups();
    else
        refreshChart();
    dgdView->setSortRefusal(QString());
    dgdView->setCountNote(note);
    btnStopQuery->hide();
    if (cdspass->active())
        dgdView->UpdateCountFooter();
}

void TFrmWhThBsdBillSearch::queryDone()
{
    if (!m_queryOpened) {
        m_queryOpened = true;
        takePart(ColumnPacket()); // no part at all: a result without rows
    }
    endQuery(QString());
    lblRead->hide();
}

void TFrmWhThBsdBillSearch::queryFailed(const QVariant &messages)
{
    // Half a result is no result: what arrived goes, the host says why.
    if (m_queryOpened) {
        cdspass->close();
        m_shownRange.clear();
        m_shownQuery.clear();
        showConditions();
    }
    endQuery(QString());
    lblRead->hide();
    QString shown;
    ShowHostError(this, messages, QString(), shown);
}

void TFrmWhThBsdBillSearch::btnStopQueryClick()
{
    if (!queryRunning())
        return;
    m_query->cancel();
    if (m_queryOpened) {
        endQuery(QStringLiteral(" (查询已取消, 结果不完整)"));
        lblRead->setText(
                QStringLiteral("查询已取消, 已读取 %1 条, 结果不完整").arg(cdspass->totalCount()));
    } else {
        // Nothing arrived: the earlier result stays as it was.
        endQuery(QString());
        lblRead->setText(QStringLiteral("查询已取消"));
    }
}

bool TFrmWhThBsdBillSearch::refuseWhileQuerying()
{
    if (!queryRunning())
        return false;
    ShowMessageBox(this, QStringLiteral("正在查询,结果还不完整,请等查询完成或取消后再试!"),
                   QStringLiteral("提示"), MsgIcon::Information);
    return true;
}

QString TFrmWhThBsdBillSearch::shownConditionText() const
{
    return TAdvCustomDBGridEh::ConditionText(m_shownRange, m_shownQuery, m_shownFilter);
}

void TFrmWhThBsdBillSearch::showConditions()
{
    MemoCondition->clear();
    MemoCondition->appendPlainText(shownConditionText());
}

void TFrmWhThBsdBillSearch::ButFilterClick()
{
    if (refuseWhileQuerying())
        return;
    if (dgdView->FilterData(QStringLiteral("退货报损单过滤"), QString(), false)) {
        dgdView->UpdateCountFooter();
        m_shownFilter = dgdView->FilterConditions;
        showConditions();
    } else if (!cdspass->filtered() && !m_shownFilter.isEmpty()) {
        // A filter that failed half-way left the rows unfiltered.
        m_shownFilter.clear();
        dgdView->UpdateCountFooter();
        showConditions();
    }
}

void TFrmWhThBsdBillSearch::btnChooseClick()
{
    dgdView->ChooseColumns();
}

void TFrmWhThBsdBillSearch::btnShowClick()
{
    MemoCondition->setVisible(btnShow->isChecked());
    PanelMainResize();
}

void TFrmWhThBsdBillSearch::btnHandClick()
{
    RopHelp->setPlainText(kHelp);
    RopHelp->show();
}

void TFrmWhThBsdBillSearch::btnExitClick()
{
    close();
}

void TFrmWhThBsdBillSearch::btnPreviewClick()
{
    if (!cdspass->active() || refuseWhileQuerying())
        return;
    printReport(true);
}

void TFrmWhThBsdBillSearch::btnPrintClick()
{
    if (!cdspass->active() || refuseWhileQuerying())
        return;
    if (ShowMessageBox(this, QStringLiteral("请准备好打印机，进行打印!"), QStringLiteral("提示"),
                       MsgIcon::Information, mbOK | mbCancel) != ModalResult::OK)
        return;
    printReport(false);
}

void TFrmWhThBsdBillSearch::btnExportClick()
{
    if (!cdspass->active() || refuseWhileQuerying())
        return;
    FileDialogRequest request;
    request.caption = QStringLiteral("导出");
    request.filter = RowExport::dialogFilter();
    request.selectedFilter = RowExport::formats().first().filter;
    const FileDialogResult answer = AskSaveFileName(this, request);
    if (answer.path.isEmpty())
        return;
    exportRows(this, answer.selectedFilter, answer.path);
}

void TFrmWhThBsdBillSearch::exportRows(QWidget *parent, const QString &filter, const QString &path)
{
    const RowExport::Format format =
            RowExport::formatForFilter(filter).value_or(RowExport::Format::Xlsx);
    const QString file = RowExport::withSuffix(path, format);
    QList<RowExport::Column> columns;
    for (int i = 0; i < dgdView->columnsCount(); ++i) {
        const TColumnEh &c = dgdView->Columns(i);
        if (c.visible && c.width > 0)
            columns.append({QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')),
                            cdspass->fieldIndex(c.fieldName)});
    }
    // Shown only when the export takes a while; 取消 stops it and leaves no file.
    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0,
                             qMax(1, cdspass->recordCount()), parent);
    progress.setObjectName(QStringLiteral("dlgExportProgress"));
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    QString error;
    // A grouped grid is written as it shows: group lines with their totals, and a grand total.
    const RowExport::GroupedLines grouped = dgdView->gridModel()->groupedLines();
    const RowExport::Result result = RowExport::write(
            *cdspass, columns, format, file, ReportTitle,
            [&](qint64 done, qint64 total) {
                progress.setMaximum(int(qMax<qint64>(1, total)));
                progress.setValue(int(done));
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            },
            &error, RowExport::kSheetRows, dgdView->gridModel()->grouped() ? &grouped : nullptr);
    progress.close();
    switch (result) {
    case RowExport::Result::Written:
        if (format == RowExport::Format::Xlsx && ReportPreviewDialog::desktopAvailable())
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        break;
    case RowExport::Result::Cancelled:
        ShowMessageBox(parent, QStringLiteral("导出已取消，未写出文件。"), QStringLiteral("提示"),
                       MsgIcon::Information);
        break;
    case RowExport::Result::Failed:
        ShowMessageBox(parent, error, QStringLiteral("错误"), MsgIcon::Error);
        break;
    }
}

namespace {
// The printed list: A4 with 3.8 mm margins, portrait while the columns fit, else landscape.
constexpr double kGridMargin = 3.8;
constexpr double kA4Short = 210;
constexpr double kA4Long = 297;
// Room beside a cell's text: its padding on both sides and a little slack.
constexpr double kCellSlack = 2 * 0.8 + 0.8;

ReportFontStyle gridFont()
{
    return ReportFontStyle{QStringLiteral("宋体"), 9, false, false, false};
}

/// Keeps the texts longest by a character count (a Chinese character counting two), so
/// that only a few are measured and a large result costs little.
class LongestTexts
{
public:
    void add(const QString &text)
    {
        int w = 0;
        for (const QChar ch : text)
            w += ch.unicode() >= 0x2E80 ? 2 : 1;
        if (m_texts.size() < kKeep) {
            m_texts.append({w, text});
            return;
        }
        auto least =
                std::min_element(m_texts.begin(), m_texts.end(),
                                 [](const auto &x, const auto &y) { return x.first < y.first; });
        if (least->first < w)
            *least = {w, text};
    }
    /// The width (mm) the longest of them needs on one line, with the cell's room beside it.
    double width() const
    {
        double width = 0;
        for (const auto &t : m_texts)
            width = qMax(width, ReportFonts::textWidth(gridFont(), t.second));
        return width + kCellSlack;
    }

private:
    static constexpr int kKeep = 16;
    QList<QPair<int, QString>> m_texts;
};

/// "hh:mm:ss" out of the host's date-time text, whatever its layout.
QString timeOfDay(const QString &dateTime)
{
    const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(\\d{1,2}):(\\d{2}):(\\d{2})")).match(dateTime);
    if (m.hasMatch())
        return QStringLiteral("%1:%2:%3")
                .arg(m.captured(1).rightJustified(2, u'0'), m.captured(2), m.captured(3));
    const QString digits = QString(dateTime).remove(QRegularExpression(QStringLiteral("\\D")));
    if (digits.size() >= 14)
        return digits.mid(8, 2) + u':' + digits.mid(10, 2) + u':' + digits.mid(12, 2);
    return dateTime.mid(8, 8);
}
} // namespace

ReportTemplate TFrmWhThBsdBillSearch::gridReport(bool onlyTotals) const
{
    ReportTemplate t;
    t.name = ReportTitle;
    t.fitWidth = true;

    // Visible columns in their order, each as wide as its title and texts need.
    // The texts of a large result are sampled: every row of one up to kSampleEnds * 2 +
    // kSampleMiddle rows (so a small list prints as it always has), else the first and the
    // last kSampleEnds rows and kSampleMiddle rows spread evenly between them. Codes and
    // names are alike in width across a result; a wider text missed wraps in its cell.
    constexpr int kSampleEnds = 2000;
    constexpr int kSampleMiddle = 4000;
    const int count = cdspass->recordCount();
    QList<int> sampled;
    if (count <= 2 * kSampleEnds + kSampleMiddle) {
        sampled.reserve(count);
        for (int r = 0; r < count; ++r)
            sampled.append(r);
    } else {
        sampled.reserve(2 * kSampleEnds + kSampleMiddle);
        for (int r = 0; r < kSampleEnds; ++r)
            sampled.append(r);
        const qint64 middle = qint64(count) - 2 * kSampleEnds;
        for (int k = 0; k < kSampleMiddle; ++k)
            sampled.append(kSampleEnds + int(middle * k / kSampleMiddle));
        for (int r = count - kSampleEnds; r < count; ++r)
            sampled.append(r);
    }
    QList<int> shown;
    QList<double> needed;
    for (int i = 0; i < dgdView->columnsCount(); ++i) {
        const TColumnEh &c = dgdView->Columns(i);
        if (!c.visible || c.width <= 0)
            continue;
        shown.append(i);
        LongestTexts texts;
        texts.add(QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')));
        texts.add(dgdView->footerText(i));
        const int field = cdspass->fieldIndex(c.fieldName);
        for (const int r : sampled)
            if (field >= 0)
                texts.add(cdspass->displayText(r, field));
        // The group lines' labels stand in the first column shown, on one line.
        const DBGridModel *model = dgdView->gridModel();
        if (model->grouped() && i == model->groupLabelColumn())
            for (int g = 0; g < int(model->grouping().nodes().size()); ++g)
                texts.add(model->groupTitleLabel(g));
        needed.append(texts.width());
    }
    double total = 0;
    for (const double w : needed)
        total += w;
    if (const std::optional<ReportPageSetup> kept = TReportEngine::keptPageSetup(ReportTitle)) {
        t.page = *kept;
    } else {
        const bool landscape = total > kA4Short - 2 * kGridMargin;
        t.page.width = landscape ? kA4Long : kA4Short;
        t.page.height = landscape ? kA4Short : kA4Long;
        t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom =
                kGridMargin;
    }
    const double width = t.page.contentRect().width();
    const QList<double> widths = ReportLayout::fitColumns(needed, width);

    const int lines = MemoCondition->isVisible()
                              ? int(MemoCondition->toPlainText().split(QLatin1Char('\n')).size())
                              : 0;
    const double headerPx = MemoCondition->isVisible() ? 18.0 * lines + 28 : 40;

    ReportBand header;
    header.type = ReportBandType::PageHeader;
    header.height = std::max(headerPx * kPxToMm, 12.0);
    header.stretch = true;
    ReportItem title;
    title.rect = QRectF(0, 0, width, 10);
    title.text = QStringLiteral("[Title]");
    title.font = ReportFontStyle{QStringLiteral("黑体"), 22, true, false, false};
    title.align = Qt::AlignCenter;
    header.items.append(title);
    ReportItem condi;
    condi.rect = QRectF(0, 10.5, width, header.height - 10.5);
    condi.text = QStringLiteral("[Condi]");
    condi.font = gridFont();
    condi.wordWrap = true;
    condi.align = Qt::AlignLeft | Qt::AlignTop;
    header.items.append(condi);
    t.bands.append(header);

    ReportBand colHeader;
    colHeader.type = ReportBandType::ColumnHeader;
    colHeader.height = 6;
    colHeader.stretch = true;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.name = QStringLiteral("MasterData");
    data.dataset = QStringLiteral("cdspass");
    data.height = 5;
    data.stretch = true;
    data.visible = !onlyTotals;
    ReportBand footer;
    footer.type = ReportBandType::ReportSummary;
    footer.height = 5;
    footer.stretch = true;
    double x = 0;
    for (int k = 0; k < shown.size(); ++k) {
        const TColumnEh &c = dgdView->Columns(shown.at(k));
        const double w = widths.at(k);
        const int field = cdspass->fieldIndex(c.fieldName);
        const bool numeric = field >= 0 && (cdspass->fields().at(field).type == FieldType::Float ||
                                            cdspass->fields().at(field).type == FieldType::Integer);
        ReportItem h;
        h.rect = QRectF(x, 0, w, colHeader.height);
        h.text = QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' '));
        h.frame = FrameAll;
        h.align = Qt::AlignCenter;
        h.font = gridFont();
        h.wordWrap = true;
        h.fill = QColor(230, 230, 230);
        colHeader.items.append(h);
        ReportItem d;
        d.rect = QRectF(x, 0, w, data.height);
        d.text = QStringLiteral("[cdspass.\"%1\"]").arg(c.fieldName);
        d.frame = FrameAll;
        d.font = gridFont();
        d.wordWrap = true;
        d.align = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        data.items.append(d);
        ReportItem f;
        f.rect = QRectF(x, 0, w, footer.height);
        f.text = dgdView->footerText(shown.at(k));
        f.frame = FrameAll;
        f.font = gridFont();
        f.wordWrap = true;
        // A total stands under the numbers it adds up, as on the screen.
        if (c.footerKind == FooterValueType::Sum)
            f.align = Qt::AlignRight | Qt::AlignVCenter;
        footer.items.append(f);
        x += w;
    }
    t.bands.append(colHeader);
    t.bands.append(data);
    t.bands.append(footer);

    ReportBand pageFooter;
    pageFooter.type = ReportBandType::PageFooter;
    pageFooter.height = 16;
    const QStringList texts{QStringLiteral("打印日期:[Date]  打印时间:[Time]"),
                            QStringLiteral("操 作 员:[Oper]"),
                            QStringLiteral("页    数:第[Page#]页/共[TotalPages#]页")};
    for (int i = 0; i < texts.size(); ++i) {
        ReportItem item;
        item.rect = QRectF(0, i * 5.0, width, 5);
        item.text = texts.at(i);
        item.font = gridFont();
        pageFooter.items.append(item);
    }
    t.bands.append(pageFooter);
    return t;
}

bool TFrmWhThBsdBillSearch::printReport(bool preview)
{
    dgdView->setTitleFontColour(ColorRef::Black);
    struct TitleBack
    {
        TAdvCustomDBGridEh *g;
        ~TitleBack() { g->setTitleFontColour(ColorRef::White); }
    } back{dgdView};

    // The rows as shown (filter and order), read where they are: numbers stay numbers with
    // the grid's format, so a workbook export holds them as numbers; other fields as the grid
    // shows them. A grouped grid prints its group lines among the rows: the label in the
    // first column shown (a text there whatever the field), the total under its column.
    TReportEngine report;
    const DBGridModel *model = dgdView->gridModel();
    const bool isGrouped = model->grouped();
    const int labelCol = model->groupLabelColumn();
    const int labelField = isGrouped && labelCol < dgdView->columnsCount()
                                   ? cdspass->fieldIndex(dgdView->Columns(labelCol).fieldName)
                                   : -1;
    for (int c = 0; c < cdspass->fields().size(); ++c) {
        const RecordField &f = cdspass->fields().at(c);
        if (f.type == FieldType::Float && c != labelField)
            report.setFieldDisplayFormat(QStringLiteral("cdspass"), f.name, f.displayFormat);
    }
    // 只打合计 of a grouped grid: the group lines with their totals, without the rows.
    const bool onlyTotals = !preview && Msum->isChecked();
    const GridPrintRows rows(*cdspass, isGrouped, model->groupedLines(), labelField, onlyTotals);

    ReportTemplate layout = gridReport(onlyTotals && !isGrouped);
    appendChartBand(layout);
    report.loadTemplate(layout);
    report.setDataset(QStringLiteral("cdspass"), &rows);
    report.setVariable(QStringLiteral("Oper"), LoginInfo.UserName);
    report.setVariable(QStringLiteral("Date"), LoginInfo.Date);
    report.setVariable(QStringLiteral("Time"), timeOfDay(LoginInfo.DateTime));
    report.setVariable(QStringLiteral("Title"), ReportTitle);
    report.setVariable(QStringLiteral("Condi"),
                       MemoCondition->isVisible() ? shownConditionText() : QString());
    if (preview) {
        // The preview's 导出 writes the rows themselves; its page-wise kinds stay for the
        // printed look.
        ReportDataExport data;
        for (const RowExport::FormatInfo &i : RowExport::formats())
            data.filters << i.filter;
        data.write = [this](QWidget *owner, const QString &filter, const QString &path) {
            exportRows(owner, filter, path);
        };
        return showReportPreview(report, this, {}, data);
    }
    return ::printReport(report, this, true);
}

void TFrmWhThBsdBillSearch::dgdViewDblClick()
{
    if (!cdspass->active() || cdspass->recordCount() == 0)
        return;
    // A group's line opens no bill; a record's row is found under the group lines.
    const int row = dgdView->gridModel()->recordRow(std::max(0, dgdView->currentIndex().row()));
    if (row < 0)
        return;
    cdspass->setRecNo(row);
    const QString date = cdspass->fieldText(QStringLiteral("f_zdrq"));
    const QString bill = cdspass->fieldText(QStringLiteral("f_djh"));

    // The browsing screen opened on this bill, in a modal window of its own.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgBill"));
    dialog.setWindowTitle(QStringLiteral("退货报损单查询"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TfrmWhThBsdSearch *form = nullptr;
    try {
        form = TfrmWhThBsdSearch::CreateForBill(&dialog, date, bill, HostContext::UserCode);
        form->setWindowFlags(Qt::Widget);
        layout->addWidget(form);
        ApplyColourTheme(form);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    dialog.resize(744, 470);
    // Closing the browsing screen (its exit button) ends the modal window.
    QPointer<TfrmWhThBsdSearch> alive(form);
    connect(form, &QObject::destroyed, &dialog, &QDialog::accept);
    ExecModal(&dialog);
    if (alive)
        disconnect(alive, &QObject::destroyed, &dialog, nullptr);
}

// The chart of the groups.

namespace {
const QString kQuantityField = QStringLiteral("f_bssl");
// Until the grid groups its rows, the chart groups them by reason.
const QString kChartDefaultField = QStringLiteral("f_yymc");

bool isDateField(const QString &field)
{
    return field.compare(QLatin1String("f_zdrq"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("f_qrrq"), Qt::CaseInsensitive) == 0;
}

/// The filter's alternatives (Or) each joined by the group's terms: And binds tighter than
/// Or, so the terms appended once would narrow only the last alternative.
QList<ConditionRow> narrowedFilter(const QList<ConditionRow> &filter,
                                   const QList<ConditionRow> &terms)
{
    if (filter.isEmpty())
        return terms;
    QList<ConditionRow> rows;
    for (const ConditionRow &r : filter) {
        if (r.isRelation() && r.relation == QueryWords::Or)
            rows << ConditionRow::relationRow(QueryWords::And) << terms;
        rows << r;
    }
    rows << ConditionRow::relationRow(QueryWords::And) << terms;
    return rows;
}
} // namespace

void TFrmWhThBsdBillSearch::buildChartPane()
{
    SplitterGrid = new QSplitter(Qt::Horizontal, PanelMain);
    SplitterGrid->setObjectName(QStringLiteral("SplitterGrid"));
    SplitterGrid->setChildrenCollapsible(false);
    SplitterGrid->addWidget(dgdView);
    ChartPane = new GroupChartPane(SplitterGrid);
    SplitterGrid->addWidget(ChartPane);
    SplitterGrid->setStretchFactor(0, 3);
    SplitterGrid->setStretchFactor(1, 2);
    ChartPane->hide();
    connect(ChartPane, &GroupChartPane::groupClicked, this,
            [this](const QString &key) { guarded(this, [&] { filterToChartGroup(key); }); });
    connect(cdspass, &RecordSet::rowsReset, this, [this] { refreshChart(); });
    connect(dgdView, &TAdvCustomDBGridEh::groupsChanged, this, [this] { refreshChart(); });
    connect(dgdView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { chartColumnPicked(i.column()); });
    connect(dgdView->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // A reset leaves no current cell; only a move by the user picks a column.
                if (before.isValid())
                    chartColumnPicked(now.column());
            });
}

void TFrmWhThBsdBillSearch::btnChartClick()
{
    const bool show = btnChart->isChecked();
    if (show && !ChartPane->isVisibleTo(SplitterGrid)) {
        const int w = SplitterGrid->width();
        SplitterGrid->setSizes({w - w * 2 / 5, w * 2 / 5});
    }
    ChartPane->setVisible(show);
    refreshChart();
}

TFrmWhThBsdBillSearch::ChartSource TFrmWhThBsdBillSearch::chartSource() const
{
    ChartSource source;
    // A grouped grid draws its first level, as the grid counts it.
    const QList<GroupLevel> levels = dgdView->groupLevels();
    if (!levels.isEmpty() && cdspass->active()) {
        source.field = levels.first().field;
        const int field = cdspass->fieldIndex(source.field);
        if (field >= 0)
            source.caption = cdspass->fields().at(field).label;
        source.dates = levels.first().grain != DateGrain::None;
        for (const GroupSummary &g : dgdView->firstLevelGroups())
            source.groups.append({g.key, g.count, g.sum});
        return source;
    }
    source.field = m_chartField.isEmpty() ? kChartDefaultField : m_chartField;
    const int field = cdspass->fieldIndex(source.field);
    const int quantity = cdspass->fieldIndex(kQuantityField);
    if (!cdspass->active() || field < 0 || quantity < 0)
        return source;
    source.caption = cdspass->fields().at(field).label;
    // The days stand as the bills write them (yyyyMMdd); the chart's keys sort as dates.
    source.dates = isDateField(source.field);
    QHash<QString, qsizetype> at;
    for (int r = 0; r < cdspass->recordCount(); ++r) {
        QString key = cdspass->displayText(r, field);
        if (source.dates && key.size() == 8)
            key = key.left(4) + u'-' + key.mid(4, 2) + u'-' + key.mid(6, 2);
        auto it = at.constFind(key);
        if (it == at.cend()) {
            it = at.insert(key, source.groups.size());
            source.groups.append({key, 0, 0});
        }
        ChartGroup &g = source.groups[*it];
        ++g.lines;
        g.quantity += cdspass->value(r, quantity).toDouble();
    }
    return source;
}

void TFrmWhThBsdBillSearch::refreshChart()
{
    if (!btnChart->isChecked())
        return;
    const ChartSource source = chartSource();
    m_chartShownField = source.field;
    m_chartShownDates = source.dates;
    const int quantity = cdspass->fieldIndex(kQuantityField);
    if (quantity >= 0)
        ChartPane->setQuantityFormat(cdspass->fields().at(quantity).displayFormat);
    ChartPane->setGroupCaption(source.caption);
    ChartPane->setGroups(source.groups, source.dates);
}

void TFrmWhThBsdBillSearch::chartColumnPicked(int column)
{
    if (column < 0 || column >= dgdView->columnsCount())
        return;
    const QString field = dgdView->Columns(column).fieldName;
    // The quantity is what the chart measures, not what it groups by.
    if (field.compare(kQuantityField, Qt::CaseInsensitive) == 0 || field == m_chartField)
        return;
    m_chartField = field;
    refreshChart();
}

void TFrmWhThBsdBillSearch::filterToChartGroup(const QString &key)
{
    const int f = cdspass->fieldIndex(m_chartShownField);
    if (!cdspass->active() || f < 0)
        return;
    const RecordField &field = cdspass->fields().at(f);
    const QString &name = field.name;
    const bool numeric = IsNumericField(field.type);
    const auto expression = [&](const QString &condition, const QString &value) {
        return ConditionRow::expression(field.label, condition, value);
    };
    // The terms as the filter panel lists them, and the same condition as filter text
    // (a key with ";" would be alternatives to the builder).
    QList<ConditionRow> terms;
    QString text;
    static const QRegularExpression day(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression month(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    // Weeks as the chart writes them and as the grid's groups do ("2026年第49周").
    static const QRegularExpression week(QStringLiteral("^(\\d{4})(?:-W|年第)(\\d{2})周?$"));
    QRegularExpressionMatch m;
    if (m_chartShownDates && (m = day.match(key)).hasMatch()) {
        const QString v = m.captured(1) + m.captured(2) + m.captured(3);
        terms << expression(QStringLiteral("等于"), v);
        text = QStringLiteral("( %1 = %2 )").arg(name, QuotedValue(v));
    } else if (m_chartShownDates && (m = month.match(key)).hasMatch()) {
        const QString v = m.captured(1) + m.captured(2);
        terms << expression(QStringLiteral("左等于"), v);
        text = QStringLiteral("( %1 LIKE %2 )").arg(name, QuotedValue(v + u'%'));
    } else if (m_chartShownDates && (m = week.match(key)).hasMatch()) {
        // ISO weeks: week 1 holds 4 January; they start on Monday.
        const QDate jan4(m.captured(1).toInt(), 1, 4);
        const QDate monday = jan4.addDays(1 - jan4.dayOfWeek() + 7 * (m.captured(2).toInt() - 1));
        const QString from = monday.toString(QStringLiteral("yyyyMMdd"));
        const QString to = monday.addDays(6).toString(QStringLiteral("yyyyMMdd"));
        terms << expression(QStringLiteral("大于等于"), from)
              << ConditionRow::relationRow(QueryWords::And)
              << expression(QStringLiteral("小于等于"), to);
        text = QStringLiteral("( %1 >= %2 ) And ( %1 <= %3 )")
                       .arg(name, QuotedValue(from), QuotedValue(to));
    } else if (key.isEmpty()) {
        // The group of empty cells holds the nulls as well.
        terms << expression(QStringLiteral("等于"), QString());
        text = numeric ? QStringLiteral("( %1 IS NULL )").arg(name)
                       : QStringLiteral("( %1 IS NULL OR %1 = '' )").arg(name);
    } else {
        terms << expression(QStringLiteral("等于"), key);
        text = QStringLiteral("( %1 = %2 )")
                       .arg(name, numeric && IsNumericValue(key) ? key : QuotedValue(key));
    }

    QString excludeFilter;
    QString excludeField;
    const QString before =
            dgdView->FilterConditions.isEmpty()
                    ? QString()
                    : BuildCondition(dgdView->FilterConditions, dgdView->queryFields(), QString(),
                                     {}, true, excludeFilter, excludeField)
                              .trimmed();
    const QString condition =
            before.isEmpty() ? text
                             : QStringLiteral("( ") + before + QStringLiteral(" ) And ") + text;
    try {
        TAdvCustomDBGridEh::ApplyFilter(*cdspass, condition, excludeFilter, excludeField);
    } catch (...) {
        // A filter that failed half-way left the rows unfiltered.
        if (!cdspass->filtered()) {
            dgdView->FilterConditions.clear();
            m_shownFilter.clear();
        }
        dgdView->UpdateCountFooter();
        showConditions();
        throw;
    }
    dgdView->FilterConditions = narrowedFilter(dgdView->FilterConditions, terms);
    m_shownFilter = dgdView->FilterConditions;
    dgdView->UpdateCountFooter();
    showConditions();
}

void TFrmWhThBsdBillSearch::appendChartBand(ReportTemplate &report) const
{
    if (!btnChart->isChecked() || ChartPane->items().isEmpty())
        return;
    // Under the totals, across the page, half as high as wide and at most half the page.
    const QRectF content = report.page.contentRect();
    const double width = content.width();
    const double height = std::min(width * 0.5, content.height() * 0.5);
    constexpr double kGap = 3;
    ReportBand band;
    band.type = ReportBandType::ReportSummary;
    band.name = QStringLiteral("ChartSummary");
    band.height = height + kGap;
    ReportItem picture;
    picture.kind = ReportItem::Kind::Image;
    picture.rect = QRectF(0, kGap, width, height);
    // Drawn at the screen's size in millimetres, with twice the pixels for the printer.
    const QImage image = ChartPane->renderImage(
            QSize(int(std::lround(width / kPxToMm)), int(std::lround(height / kPxToMm))), 2);
    QBuffer bytes(&picture.image);
    bytes.open(QIODevice::WriteOnly);
    image.save(&bytes, "PNG");
    band.items.append(picture);
    report.bands.append(band);
}
