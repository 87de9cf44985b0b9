#pragma once
// The lookup engine of a screen: completes grid cells from pop-up lists filled by SQL,
// loads the login information, and checks a goods item's business state and bundle status.

#include "ClientDataSet.h"
#include "ColorRef.h"
#include "CoorDisp.h"
#include "DreamListView.h"
#include "LoginInfo.h"
#include "LookupRecords.h"
#include "LookupSqlText.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

/// What a goods lookup searches by (ShowGoodsList's mode).
namespace GoodsLookup {
enum Mode : int { ByCode = 0, ByName = 1, ByArticleNo = 2, ByBarcode = 3 };
} // namespace GoodsLookup

/// What a reason lookup searches by (ShowReasonList's mode).
namespace ReasonLookup {
enum Mode : int { ByCode = 0, ByMnemonic = 1 };
} // namespace ReasonLookup

/// A goods lookup as a screen asks for it: ShowGoodsList's arguments by name, the ones a
/// screen seldom sets at their usual values.
struct GoodsListRequest
{
    int mode = GoodsLookup::ByCode;
    QWidget *panel = nullptr;
    int left = 0;
    int top = 0;
    int height = 0; ///< 0 keeps the computed size
    int width = 0;  ///< 0 keeps the computed size
    int colour = ColorRef::White;
    QString searchText;
    QWidget *cancelFocus = nullptr;
    QWidget *selectFocus = nullptr;
    QString storePrefix;
    QString extraCondition;
    bool packFilter = false;
};

class TDreamClass
{
public:
    /**
     * @param coordinator the host coordinator; the engine keeps one counted reference.
     * @param owner owner of the engine's message boxes; nullptr takes the module's owner
     *        window. The database type is asked at once; when that fails a warning is shown
     *        and the SQL Server texts are used.
     */
    explicit TDreamClass(ICoorDisp *coordinator, QWidget *owner = nullptr);
    ~TDreamClass();
    TDreamClass(const TDreamClass &) = delete;
    TDreamClass &operator=(const TDreamClass &) = delete;

    /**
     * Reason lookup. mode 0 by code prefix, 1 by mnemonic prefix. left and top place the list
     * in panel's coordinates; height and width 0 keep the computed size; colour is a
     * ColorRef. One match is written into result at once; several drop the list (wait with
     * WaitForList()). An error of the query propagates.
     */
    void ShowReasonList(int mode, QWidget *panel, int left, int top, int height, int width,
                        int colour, TReasonInfo &result, const QString &searchText,
                        QWidget *cancelFocus, QWidget *selectFocus);

    /**
     * Goods lookup. mode 0 code prefix, 1 name fragment, 2 article number, 3 barcode prefix.
     * storePrefix narrows the stock column to stores whose code begins with it; extraCondition
     * is SQL text beginning with " and " that restricts the goods; packFilter keeps single
     * packs in the barcode mode. Always starts a new lookup at level 0.
     */
    void ShowGoodsList(int mode, QWidget *panel, int left, int top, int height, int width,
                       int colour, TGoodsInfo &result, const QString &searchText,
                       QWidget *cancelFocus, QWidget *selectFocus, const QString &storePrefix,
                       const QString &extraCondition, bool packFilter);
    void ShowGoodsList(const GoodsListRequest &request, TGoodsInfo &result);

    /**
     * The goods of one barcode, exactly as typed, with that barcode's pack, read without a
     * list: for a scanner, whose Enter must not wait on anything. False when no goods item
     * (a leaf of the tree) has the barcode. An error of the query propagates.
     */
    bool FindGoodsByBarcode(const QString &barcode, TGoodsInfo &result);
    /// The goods of one goods code, exactly as typed, read without a list; false when no
    /// goods item (a leaf of the tree) has the code. An error of the query propagates.
    bool FindGoodsByCode(const QString &code, TGoodsInfo &result);

    /// Runs a local event loop until the list is hidden or the engine is destroyed.
    void WaitForList();
    /// Whether the pop-up list is on show.
    bool ListShown() const;

    /// 1 bundle, 0 not a bundle, -1 the query failed (after the message "取商品捆绑表时出错！").
    int IsBundleGoods(const QString &goodsCode);

    /// Loads the requested login items; false with the reason in errorText.
    bool LoadLoginInfo(TsysmsgInfo &info, const TLoginItems &items, QString &errorText);

    /**
     * Whether goodsCode may take part in every operation of ops for department. Only mode 0
     * exists; key1 and key2 belong to other modes. skipRules only runs the control query.
     * False with the reason in errorText.
     */
    bool CheckGoodsState(const QString &goodsCode, const QString &department,
                         const TGoodsOperations &ops, int mode, const QString &key1,
                         const QString &key2, QString &errorText, bool skipRules);

    /// Stock of goodsCode in month (yyyymm) over the stores whose code begins with
    /// storePrefix; 0 when anything fails.
    double GetStockQty(const QString &month, const QString &storePrefix, const QString &goodsCode);
    /// The same for many goods items, in order, asked in one call where the host can.
    QList<double> GetStockQtys(const QString &month, const QString &storePrefix,
                               const QStringList &goodsCodes);

    // Engine state, named as the screens and tests know it.
    QPointer<QWidget> OwnerHandle;
    QString Kind;
    int Level = 0;
    QString StockMonth;
    bool SelectionDone = false;
    QPointer<QWidget> CancelFocus;
    QPointer<QWidget> SelectFocus;
    ClientDataSet Data;
    QString SearchText;
    QString SqlText;
    QVariant LastPacket;
    CoorDisp Coordinator;
    QString ShowStock;
    QString StoreCode;
    QString DatabaseType;
    QString UnitType;
    int DeptCodeLength = 0;
    TReasonInfo *ReasonResult = nullptr;
    TGoodsInfo *GoodsResult = nullptr;
    int ReasonMode = 0;
    int GoodsMode = 0;
    /// Set by the screens from "商品完全联想" before each goods lookup: when on, a search
    /// that does not end in one goods item shows no list.
    bool FullAssociation = false;
    /// Why the last goods lookup neither picked at once nor dropped its list, so that a
    /// screen can say so.
    enum class GoodsMiss { None, NothingFound, SeveralFound };
    GoodsMiss LastGoodsMiss = GoodsMiss::None;
    /// The pop-up list (also reachable by objectName "ListView" under the panel).
    QPointer<DreamListView> ListView;

private:
    DbDialect dialect() const { return DialectOf(DatabaseType); }
    DreamListView *list();
    QWidget *owner() const;
    void open(const QString &sql, ClientDataSet &ds);
    void prepareList(QWidget *panel, int colour, const QList<DreamListView::Column> &columns,
                     int listUnits, int height, int width, int left, int top);
    void showList();
    void selectFirstRow();
    void hideList();
    void focusTo(QWidget *w);

    void onKeyDown(int key);
    void onExit();
    void accept(QTreeWidgetItem *row);
    void acceptReason(QTreeWidgetItem *row);
    void acceptGoods(QTreeWidgetItem *row);

    /// The current month and whether lists show the stock, from the system parameters;
    /// false after telling the user when there is no current month.
    bool readStockSettings();
    /// The goods matching a lookup of the mode into Data; false when the lookup stops here.
    bool openGoods(int mode, const QString &searchText, const QString &extraCondition,
                   bool packFilter);
    /// The code lookup: the goods of the shallowest level the code reaches.
    bool openGoodsLevel(const QString &searchText, const QString &extraCondition);
    /// When Data's one row is a goods item, takes it into result without a list.
    bool takeOnlyGoods(const QString &extraCondition, TGoodsInfo &result);
    void fillGoodsList(ClientDataSet &ds);
    /// The stock of every leaf row of ds, in order, asked for in one call.
    QList<double> leafStocks(ClientDataSet &ds, int leafAt, int codeAt);
    void showGoodsLevel(const QString &code);

    // Shared with WaitForList so that a loop still running learns that the engine is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
