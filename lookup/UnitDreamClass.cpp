#include "UnitDreamClass.h"

#include "GoodsSql.h"
#include "GoodsStateCheck.h"
#include "HostContext.h"
#include "LookupQuery.h"
#include "Prompt.h"
#include "ReasonSql.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString kReason = QStringLiteral("reason");
const QString kGoods = QStringLiteral("goodscw");
const QString kError = QStringLiteral("错误");

using Columns = QList<DreamListView::Column>;

// Columns of the goods list by mode, with the list width in units; the stock column is
// added when the stock is shown.
bool goodsColumns(int mode, bool withStock, Columns &columns, int &listUnits)
{
    switch (mode) {
    case 0:
    case 1:
        columns = {{QStringLiteral("商品编码"), 15},
                   {QStringLiteral("商品名称"), 25},
                   {QStringLiteral("商品规格"), 20},
                   {QStringLiteral("零售单价"), 10},
                   {QStringLiteral("生产厂商"), 20}};
        listUnits = 94;
        break;
    case 2:
        columns = {{QStringLiteral("商品编码"), 15}, {QStringLiteral("商品货号"), 15},
                   {QStringLiteral("商品名称"), 25}, {QStringLiteral("商品规格"), 20},
                   {QStringLiteral("零售单价"), 10}, {QStringLiteral("生产厂商"), 20}};
        listUnits = 109;
        break;
    case 3:
        columns = {{QStringLiteral("商品编码"), 15}, {QStringLiteral("商品条码"), 15},
                   {QStringLiteral("商品名称"), 25}, {QStringLiteral("子码编码"), 6},
                   {QStringLiteral("子码名称"), 18}, {QStringLiteral("商品规格"), 20},
                   {QStringLiteral("零售单价"), 10}};
        listUnits = 105;
        break;
    default:
        return false;
    }
    if (withStock) {
        columns.append({QStringLiteral("库存数量"), 10});
        listUnits += 10;
    }
    return true;
}

bool isDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

TDreamClass::TDreamClass(ICoorDisp *coordinator, QWidget *owner)
    : OwnerHandle(owner)
    , Coordinator(coordinator)
{
    list();
    try {
        DatabaseType = Coordinator.GetDatabaseType();
    } catch (...) {
        ShowMessageBox(OwnerHandle ? OwnerHandle.data() : HostContext::OwnerWindow.data(),
                       QStringLiteral("获取数据库类型失败!"), QStringLiteral("警告"),
                       MsgIcon::Warning);
        DatabaseType = QStringLiteral("SQLSERVER");
    }
}

TDreamClass::~TDreamClass()
{
    *m_alive = false;
    delete ListView.data();
}

DreamListView *TDreamClass::list()
{
    // The list lives in the caller's panel; when the panel goes first it takes the list
    // with it, and the next lookup builds a new one.
    if (!ListView) {
        auto *lv = new DreamListView(nullptr);
        lv->hide();
        QObject::connect(lv, &DreamListView::keyDown, lv, [this](int key) { onKeyDown(key); });
        QObject::connect(lv, &DreamListView::doubleClicked, lv,
                         [this] { onKeyDown(Qt::Key_Return); });
        QObject::connect(lv, &DreamListView::exited, lv, [this] { onExit(); });
        ListView = lv;
    }
    return ListView.data();
}

QWidget *TDreamClass::owner() const
{
    return OwnerHandle ? OwnerHandle.data() : HostContext::OwnerWindow.data();
}

void TDreamClass::open(const QString &sql, ClientDataSet &ds)
{
    SqlText = sql;
    OpenPacket(Coordinator, sql, ds, LastPacket);
}

void TDreamClass::prepareList(QWidget *panel, int colour, const Columns &columns, int listUnits,
                              int height, int width, int left, int top)
{
    DreamListView *lv = list();
    if (panel && lv->parentWidget() != panel) {
        lv->setParent(panel);
        lv->hide();
    }
    lv->setColour(colour);
    lv->setColumns(columns);
    lv->resize(listUnits * lv->unit(), lv->height());
    if (height != 0)
        lv->resize(lv->width(), height);
    if (width != 0)
        lv->resize(width, lv->height());
    // Under the cell, pushed back inside the panel at the right and bottom edges.
    if (panel) {
        if (panel->width() < left + lv->width())
            left = panel->width() - lv->width();
        if (panel->height() < top + lv->height())
            top = panel->height() - lv->height();
    }
    lv->move(left, top);
}

void TDreamClass::showList()
{
    DreamListView *lv = list();
    lv->show();
    lv->raise();
    lv->setFocus(Qt::OtherFocusReason);
    selectFirstRow();
}

void TDreamClass::selectFirstRow()
{
    DreamListView *lv = list();
    if (QTreeWidgetItem *first = lv->row(0)) {
        lv->setCurrentItem(first);
        first->setSelected(true);
    }
}

void TDreamClass::hideList()
{
    if (ListView)
        ListView->hide();
}

void TDreamClass::focusTo(QWidget *w)
{
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

bool TDreamClass::ListShown() const
{
    return ListView && !ListView->isHidden();
}

void TDreamClass::WaitForList()
{
    if (!ListShown())
        return;
    QEventLoop loop;
    DreamListView *lv = ListView.data();
    QObject::connect(lv, &DreamListView::visibilityChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    QObject::connect(lv, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    // The engine may be gone now: nothing of it is touched after the loop.
}

// ---------------------------------------------------------------------------------------
// List handlers

void TDreamClass::onKeyDown(int key)
{
    SelectionDone = true;
    const std::weak_ptr<bool> alive = m_alive;
    QCoreApplication::processEvents();
    if (alive.expired() || !*m_alive || !ListView)
        return;
    guarded(owner(), [&] {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QTreeWidgetItem *row = ListView->selectedRow()) {
                accept(row);
                if (SelectionDone)
                    focusTo(SelectFocus);
            } else {
                focusTo(CancelFocus);
            }
            if (SelectionDone) {
                hideList();
                Level = 0;
                SelectionDone = false;
            }
        } else if (key == Qt::Key_Escape) {
            hideList();
            Level = 0;
            SelectionDone = false;
            focusTo(CancelFocus);
        }
    });
}

void TDreamClass::onExit()
{
    hideList();
    Level = 0;
    SelectionDone = false;
}

void TDreamClass::accept(QTreeWidgetItem *row)
{
    if (Kind == kReason)
        acceptReason(row);
    else if (Kind == kGoods)
        acceptGoods(row);
}

void TDreamClass::acceptReason(QTreeWidgetItem *row)
{
    if (!ReasonResult)
        return;
    ReasonResult->Code = row->text(0);
    ReasonResult->Mnemonic = row->text(1);
    ReasonResult->Text = row->text(2);
}

void TDreamClass::acceptGoods(QTreeWidgetItem *row)
{
    const QString code = row->text(0);
    open(GoodsSql::Reread(dialect(), code), Data);
    // A goods item deleted since the list was filled: nothing is written.
    if (Data.isEmpty())
        return;
    if (Data.fieldInt(QStringLiteral("f_mj")) != 0) {
        TGoodsInfo goods;
        WriteGoodsRecord(Data, goods, false);
        if (GoodsResult)
            *GoodsResult = goods;
        return;
    }
    Level = int(Data.fieldInt(QStringLiteral("f_jb"))) + 1;
    SelectionDone = false;
    SearchText = code;
    showGoodsLevel(code);
}

// ---------------------------------------------------------------------------------------
// Goods

namespace {

// A field's position in a result, or -1 when the mode does not show it. An absent field
// fails as reading it by name fails.
int fieldAt(ClientDataSet &ds, const QString &name, bool used = true)
{
    if (!used)
        return -1;
    const int at = ds.fieldIndex(name);
    if (at < 0)
        (void)ds.field(name);
    return at;
}

/// The positions of the goods list's fields, found once: looking a name up per row and
/// cell cost more than the rest of the fill.
struct GoodsFields
{
    GoodsFields(ClientDataSet &ds, int mode)
        : leaf(fieldAt(ds, QStringLiteral("f_mj")))
        , code(fieldAt(ds, QStringLiteral("f_spbm")))
        , article(fieldAt(ds, QStringLiteral("f_sphh"), mode == 2))
        , barcode(fieldAt(ds, QStringLiteral("f_sptm"), mode == 3))
        , name(fieldAt(ds, QStringLiteral("f_spmc")))
        , bundle(fieldAt(ds, QStringLiteral("f_zmbm"), mode == 3))
        , bundleName(fieldAt(ds, QStringLiteral("f_zmmc"), mode == 3))
        , sizeModel(fieldAt(ds, QStringLiteral("f_ggxh")))
        , price(fieldAt(ds, QStringLiteral("f_xsdj")))
        , maker(fieldAt(ds, QStringLiteral("f_csmc"), mode != 3))
    {
    }
    int leaf, code, article, barcode, name, bundle, bundleName, sizeModel, price, maker;
};

const QString kZero = QStringLiteral("0.00");

/// The cells of the current row of ds in the columns of the mode (goodsColumns()); a stock
/// text ends them when the stock is shown.
QStringList goodsCells(ClientDataSet &ds, const GoodsFields &at, int mode, bool leaf,
                       const QString *stockText)
{
    QStringList cells;
    cells.reserve((mode == 3 ? 7 : mode == 2 ? 6 : 5) + (stockText ? 1 : 0));
    cells << ds.fieldText(at.code);
    if (mode == 2)
        cells << ds.fieldText(at.article);
    if (mode == 3)
        cells << ds.fieldText(at.barcode);
    cells << ds.fieldText(at.name);
    if (mode == 3)
        cells << ds.fieldText(at.bundle) << ds.fieldText(at.bundleName);
    cells << ds.fieldText(at.sizeModel);
    cells << (leaf ? FormatTwoDecimals(ds.fieldFloat(at.price)) : kZero);
    if (mode != 3)
        cells << ds.fieldText(at.maker);
    if (stockText)
        cells << *stockText;
    return cells;
}

/// Where the goods rows go when the stock is shown: highest stock first; equal stocks keep
/// the query order; a class row goes after the rows so far. While the stocks placed stay
/// in order (a class row after a negative stock breaks it) a row's place is found by
/// halving.
class StockOrder
{
public:
    /// The place of the next row among those placed so far.
    qsizetype place(double stock, bool leaf)
    {
        auto at = m_placed.end();
        if (leaf) {
            const auto lower = [stock](double have) {
                return have < stock;
            };
            at = m_ordered ? std::upper_bound(m_placed.begin(), m_placed.end(), stock,
                                              std::greater<double>())
                           : std::find_if(m_placed.begin(), m_placed.end(), lower);
        }
        // Still in order when the row fits between its neighbours (a NaN fits nowhere).
        m_ordered = m_ordered && (at == m_placed.begin() || *(at - 1) >= stock) &&
                    (at == m_placed.end() || stock >= *at);
        const qsizetype pos = at - m_placed.begin();
        m_placed.insert(at, stock);
        return pos;
    }

private:
    std::vector<double> m_placed;
    bool m_ordered = true;
};

} // namespace

QList<double> TDreamClass::leafStocks(ClientDataSet &ds, int leafAt, int codeAt)
{
    QStringList leafCodes;
    for (ds.first(); !ds.eof(); ds.next()) {
        if (ds.fieldInt(leafAt) == 1)
            leafCodes << ds.fieldText(codeAt);
    }
    return GetStockQtys(StockMonth, StoreCode, leafCodes);
}

void TDreamClass::fillGoodsList(ClientDataSet &ds)
{
    DreamListView *lv = list();
    lv->clear();
    const bool withStock = ShowStock == QLatin1String("1");
    const GoodsFields at(ds, GoodsMode);
    // Every leaf row's stock is asked for at once: one call for the list, not one per row.
    const QList<double> stocks = withStock ? leafStocks(ds, at.leaf, at.code) : QList<double>();

    // The rows are made first and handed to the list at once: inserted one by one, each
    // row cost the list a model update.
    QList<QTreeWidgetItem *> rows;
    rows.reserve(ds.recordCount());
    StockOrder order;
    // A value that cannot be read stops the fill; the rows made so far are listed, as
    // when they went in one by one.
    try {
        qsizetype leafIndex = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            const bool leaf = ds.fieldInt(at.leaf) == 1;
            QString stockText = kZero;
            double stock = 0;
            if (leaf && withStock) {
                stockText = FormatTwoDecimals(stocks.value(leafIndex++));
                stock = stockText.toDouble();
            }
            auto *item = new QTreeWidgetItem(
                    goodsCells(ds, at, GoodsMode, leaf, withStock ? &stockText : nullptr));
            if (withStock)
                rows.insert(order.place(stock, leaf), item);
            else
                rows << item;
        }
    } catch (...) {
        lv->addTopLevelItems(rows);
        throw;
    }
    lv->addTopLevelItems(rows);
}

void TDreamClass::ShowGoodsList(const GoodsListRequest &r, TGoodsInfo &result)
{
    ShowGoodsList(r.mode, r.panel, r.left, r.top, r.height, r.width, r.colour, result, r.searchText,
                  r.cancelFocus, r.selectFocus, r.storePrefix, r.extraCondition, r.packFilter);
}

void TDreamClass::ShowGoodsList(int mode, QWidget *panel, int left, int top, int height, int width,
                                int colour, TGoodsInfo &result, const QString &searchText,
                                QWidget *cancelFocus, QWidget *selectFocus,
                                const QString &storePrefix, const QString &extraCondition,
                                bool packFilter)
{
    // Every call from a screen is a new lookup; a list still up from an earlier one goes.
    hideList();
    Level = 0;
    SelectionDone = false;
    CancelFocus = cancelFocus;
    SelectFocus = selectFocus;
    GoodsMode = mode;
    SearchText = searchText;
    GoodsResult = &result;
    LastGoodsMiss = GoodsMiss::None;
    // Every lookup starts empty: one that stops early (no current month, a query that
    // fails) must not hand back the goods of the one before.
    result.clear();

    if (!readStockSettings())
        return;
    StoreCode = storePrefix;

    Kind = kGoods;
    if (mode != 1 && searchText.isEmpty() && (mode == 0 || mode == 2 || mode == 3))
        return;

    Columns columns;
    int listUnits = 0;
    if (!goodsColumns(mode, ShowStock == QLatin1String("1"), columns, listUnits)) {
        ShowMessageBox(owner(), QStringLiteral("没有可利用的商品联想方式！"), kError,
                       MsgIcon::Error);
        return;
    }
    prepareList(panel, colour, columns, listUnits, height, width, left, top);

    if (!openGoods(mode, searchText, extraCondition, packFilter))
        return;
    if (Data.isEmpty()) {
        Level = 0;
        LastGoodsMiss = GoodsMiss::NothingFound;
        return;
    }
    if (Data.recordCount() == 1 && takeOnlyGoods(extraCondition, result))
        return;
    if (FullAssociation) {
        Level = 0;
        LastGoodsMiss = GoodsMiss::SeveralFound;
        return;
    }
    fillGoodsList(Data);
    showList();
}

bool TDreamClass::readStockSettings()
{
    open(GoodsSql::SystemParameters(), Data);
    if (!Data.locate(QStringLiteral("f_Csmc"), QStringLiteral("dqny"))) {
        ShowMessageBox(owner(), QStringLiteral("没有可利用的系统当前年月！"), kError,
                       MsgIcon::Error);
        return false;
    }
    StockMonth = Data.fieldText(QStringLiteral("f_csz"));
    ShowStock = Data.locate(QStringLiteral("f_Csmc"), QStringLiteral("lxckkc"))
                        ? Data.fieldText(QStringLiteral("f_csz"))
                        : QStringLiteral("0");
    return true;
}

bool TDreamClass::openGoods(int mode, const QString &searchText, const QString &extraCondition,
                            bool packFilter)
{
    const DbDialect d = dialect();
    switch (mode) {
    case 1:
        open(GoodsSql::ByName(d, searchText, extraCondition), Data);
        return true;
    case 2:
        open(GoodsSql::ByArticleExact(d, searchText, extraCondition), Data);
        if (Data.recordCount() != 1)
            open(GoodsSql::ByArticlePrefix(d, searchText, extraCondition), Data);
        return true;
    case 3:
        open(GoodsSql::ByBarcode(d, searchText, extraCondition, packFilter), Data);
        return true;
    default:
        return openGoodsLevel(searchText, extraCondition);
    }
}

bool TDreamClass::openGoodsLevel(const QString &searchText, const QString &extraCondition)
{
    const DbDialect d = dialect();
    open(GoodsSql::CodeMinLevel(d, searchText, extraCondition), Data);
    if (Data.isEmpty() || Data.isNull(QStringLiteral("m_jb"))) {
        LastGoodsMiss = GoodsMiss::NothingFound;
        return false;
    }
    Level = int(Data.fieldInt(QStringLiteral("m_jb")));
    if (Level < 1) {
        Level = 0;
        ShowMessageBox(owner(), QStringLiteral("按编码联想时，取最小级别是为0！"), kError,
                       MsgIcon::Error);
        return false;
    }
    open(GoodsSql::CodeLevelRows(d, Level, searchText, extraCondition), Data);
    return true;
}

bool TDreamClass::takeOnlyGoods(const QString &extraCondition, TGoodsInfo &result)
{
    ClientDataSet detail;
    open(GoodsSql::Detail(dialect(), Data.fieldText(QStringLiteral("f_spbm")), extraCondition),
         detail);
    if (detail.isEmpty() || detail.fieldInt(QStringLiteral("f_mj")) != 1)
        return false;
    TGoodsInfo goods;
    WriteGoodsRecord(detail, goods, true);
    result = goods;
    focusTo(SelectFocus);
    Level = 0;
    SelectionDone = false;
    return true;
}

bool TDreamClass::FindGoodsByBarcode(const QString &barcode, TGoodsInfo &result)
{
    result.clear();
    if (barcode.isEmpty())
        return false;
    ClientDataSet detail;
    open(GoodsSql::DrillDetailByBarcode(dialect(), barcode), detail);
    if (detail.isEmpty() || detail.fieldInt(QStringLiteral("f_mj")) != 1)
        return false;
    WriteGoodsRecord(detail, result, true);
    return true;
}

bool TDreamClass::FindGoodsByCode(const QString &code, TGoodsInfo &result)
{
    result.clear();
    if (code.isEmpty())
        return false;
    ClientDataSet detail;
    open(GoodsSql::DrillDetail(dialect(), code), detail);
    if (detail.isEmpty() || detail.fieldInt(QStringLiteral("f_mj")) != 1)
        return false;
    WriteGoodsRecord(detail, result, true);
    return true;
}

void TDreamClass::showGoodsLevel(const QString &code)
{
    const DbDialect d = dialect();
    open(GoodsSql::DrillRows(d, GoodsMode, Level, code), Data);
    DreamListView *lv = list();
    lv->clear();
    if (Data.isEmpty())
        return;
    if (Data.recordCount() == 1) {
        const QString barcode =
                GoodsMode == 3 ? Data.fieldText(QStringLiteral("f_sptm")) : QString();
        const QString rowCode = Data.fieldText(QStringLiteral("f_spbm"));
        // A goods item without a barcode is read by its code: an empty barcode would match
        // whatever other goods have an empty barcode row.
        const QString sql = !barcode.isEmpty() ? GoodsSql::DrillDetailByBarcode(d, barcode)
                                               : GoodsSql::DrillDetail(d, rowCode);
        ClientDataSet detail;
        open(sql, detail);
        if (!detail.isEmpty() && detail.fieldInt(QStringLiteral("f_mj")) == 1) {
            TGoodsInfo goods;
            WriteGoodsRecord(detail, goods, true);
            if (GoodsResult)
                *GoodsResult = goods;
            focusTo(SelectFocus);
            Level = 0;
            // The focus move closes the list through its exit handler; when the focus could
            // not move (no window active), close it here so that the wait ends.
            hideList();
            return;
        }
    }
    fillGoodsList(Data);
    selectFirstRow();
}

double TDreamClass::GetStockQty(const QString &month, const QString &storePrefix,
                                const QString &goodsCode)
{
    // The month names a table: anything but digits cannot be one.
    if (!isDigits(month))
        return 0;
    try {
        ClientDataSet stock;
        QVariant packet;
        OpenPacket(Coordinator, GoodsSql::StockQty(dialect(), month, storePrefix, goodsCode), stock,
                   packet);
        if (stock.isEmpty())
            return 0;
        return stock.fieldFloat(QStringLiteral("f_sl"));
    } catch (...) {
        return 0;
    }
}

QList<double> TDreamClass::GetStockQtys(const QString &month, const QString &storePrefix,
                                        const QStringList &goodsCodes)
{
    QList<double> stocks(goodsCodes.size(), 0.0);
    if (!isDigits(month) || goodsCodes.isEmpty())
        return stocks;
    if (goodsCodes.size() == 1) {
        stocks[0] = GetStockQty(month, storePrefix, goodsCodes.first());
        return stocks;
    }
    QStringList sqls;
    sqls.reserve(goodsCodes.size());
    for (const QString &code : goodsCodes)
        sqls << GoodsSql::StockQty(dialect(), month, storePrefix, code);
    QVariantList answers;
    if (!Coordinator.OpenRecordsets(sqls, &answers)) {
        // A host without the call: one statement per goods item, as it always was.
        for (qsizetype i = 0; i < goodsCodes.size(); ++i)
            stocks[i] = GetStockQty(month, storePrefix, goodsCodes.at(i));
        return stocks;
    }
    for (qsizetype i = 0; i < goodsCodes.size(); ++i) {
        // A statement that failed (its answer holds the host's messages) reads 0.
        const QVariant &packet = answers.at(i);
        if (packet.typeId() != QMetaType::QByteArray)
            continue;
        try {
            ClientDataSet stock;
            stock.loadFromVariant(packet);
            stock.first();
            if (!stock.isEmpty())
                stocks[i] = stock.fieldFloat(QStringLiteral("f_sl"));
        } catch (...) {
            stocks[i] = 0;
        }
    }
    return stocks;
}

// ---------------------------------------------------------------------------------------
// Reasons and bundles

void TDreamClass::ShowReasonList(int mode, QWidget *panel, int left, int top, int height, int width,
                                 int colour, TReasonInfo &result, const QString &searchText,
                                 QWidget *cancelFocus, QWidget *selectFocus)
{
    hideList();
    Level = 0;
    SelectionDone = false;
    CancelFocus = cancelFocus;
    SelectFocus = selectFocus;
    ReasonMode = mode;
    SearchText = searchText;
    ReasonResult = &result;
    result.clear();
    Kind = kReason;

    prepareList(panel, colour,
                {{QStringLiteral("原因编码"), 10},
                 {QStringLiteral("助记符"), 8},
                 {QStringLiteral("原因内容"), 20}},
                40, height, width, left, top);

    open(ReasonSql::Reasons(mode, searchText), Data);
    if (Data.isEmpty())
        return;
    if (Data.recordCount() == 1) {
        TReasonInfo reason;
        reason.Code = Data.fieldText(QStringLiteral("f_yybm"));
        reason.Mnemonic = Data.fieldText(QStringLiteral("f_zjf"));
        reason.Text = Data.fieldText(QStringLiteral("f_yymc"));
        result = reason;
        focusTo(SelectFocus);
        Level = 0;
        SelectionDone = false;
        return;
    }
    DreamListView *lv = list();
    for (Data.first(); !Data.eof(); Data.next())
        lv->addTopLevelItem(new QTreeWidgetItem(QStringList{
                Data.fieldText(QStringLiteral("f_yybm")), Data.fieldText(QStringLiteral("f_zjf")),
                Data.fieldText(QStringLiteral("f_yymc"))}));
    showList();
}

int TDreamClass::IsBundleGoods(const QString &goodsCode)
{
    try {
        open(ReasonSql::Bundle(goodsCode), Data);
        return Data.isEmpty() ? 0 : 1;
    } catch (...) {
        ShowMessageBox(owner(), QStringLiteral("取商品捆绑表时出错！"), kError, MsgIcon::Error);
        return -1;
    }
}

// ---------------------------------------------------------------------------------------
// Login information and goods state

bool TDreamClass::LoadLoginInfo(TsysmsgInfo &info, const TLoginItems &items, QString &errorText)
{
    return LoadLoginItems(Coordinator, DatabaseType, info, items, errorText, UnitType);
}

bool TDreamClass::CheckGoodsState(const QString &goodsCode, const QString &department,
                                  const TGoodsOperations &ops, int mode, const QString &key1,
                                  const QString &key2, QString &errorText, bool skipRules)
{
    Q_UNUSED(key1)
    Q_UNUSED(key2)
    GoodsStateCheck check(Coordinator, dialect(), UnitType, DeptCodeLength, Data);
    return check.check(goodsCode, department, ops, mode, errorText, skipRules);
}
