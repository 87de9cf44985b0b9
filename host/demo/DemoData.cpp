/*
 * Fills an SQLite database with a demo data set for the chain store host. The data set holds the
 * master data, a classification tree of goods with their barcodes, business-state control rows,
 * the monthly bills and the stock tables. DemoData::build loads everything in one immediate
 * transaction. It drops the schema's indexes before the Generator writes and builds them again
 * afterwards, then commits and runs analyze; the file overload does this in a temporary file that
 * it renames over the target. Generator::run calls its phases in a fixed order: master data, goods
 * tree, controls, bills, stock. The later phases read and update the Goods vector that the goods
 * tree fills, including its state, stock, available and moved fields. Every random choice comes
 * from one DemoRandom seeded from the options, in the order the phases make them.
 */
#include "DemoData.h"

#include "BulkInserter.h"
#include "DefaultBillTemplate.h"
#include "DemoCatalog.h"
#include "DemoRandom.h"
#include "HostSchema.h"
#include "OperatorPasswords.h"
#include "QuantityMath.h"
#include "ReportHex.h"
#include "SqliteExec.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

using namespace DemoCatalog;

// The department the module works for ("dybm"); level-1 codes are two characters, which is
// the length the state check cuts department codes to.
const char *const kChainDept = "01";
// The department class that kChainDept is mapped to in tbdjbmfldz; control rows with f_bmlx 0 name
// this class instead of the department.
const char *const kDeptClass = "F1";
// Location codes written as every bill line's source and target (f_ycwbm, f_mbcwbm) and as tbcwsp
// locations; confirmed bill quantities leave kSource and are booked to kTarget.
const char *const kSource = "RQC";
const char *const kTarget = "RDA";

// Runs sql through sqliteExec; on failure it writes the message together with the first 80
// characters of the statement into error, when error is given.
bool exec(sqlite3 *db, const QString &sql, QString *error)
{
    QString message;
    if (sqliteExec(db, sql, &message, QStringLiteral("?")))
        return true;
    if (error)
        *error = QStringLiteral("%1 (%2)").arg(message, sql.left(80));
    return false;
}

// Month keys are fixed-width yyyyMM strings, so comparing two of them as strings gives calendar
// order; bills(), monthlyStock() and build rely on this.
QString monthOf(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMM"));
}

// Parses a yyyyMM key; a key whose month is out of range gives an invalid QDate.
QDate firstDay(const QString &yyyymm)
{
    return QDate(yyyymm.left(4).toInt(), yyyymm.right(2).toInt(), 1);
}

// Goes through QDate so that year boundaries are handled; a negative n steps back, for example -1
// from a January key gives December of the year before.
QString addMonths(const QString &yyyymm, int n)
{
    return monthOf(firstDay(yyyymm).addMonths(n));
}

// Zero-padded decimal, for example zero(7, 4) gives "0007"; a value wider than width is not cut.
QString zero(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// EAN-13 (and ITF-14 for a pack) check digit over the given digits.
QString withCheckDigit(const QString &digits)
{
    // Weight 3 goes on the rightmost digit and weight 1 on the next, alternating from there. For
    // "12": 2*3 + 1 = 7, and the check digit is (10 - 7) % 10 = 3, giving "123". The outer % 10
    // turns a sum that is a multiple of ten into 0 instead of 10.
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits.at(digits.size() - 1 - i).digitValue();
        sum += (i % 2 == 0) ? d * 3 : d;
    }
    return digits + QString::number((10 - sum % 10) % 10);
}

// Integer cents to a currency amount, for example 1999 gives 19.99.
double cents(int c)
{
    return c / 100.0;
}

// Texts are kept as UTF-8 bytes: they are bound again for every bill line.
struct Goods
{
    // The full classification code: the parent's code followed by the item's place under it.
    QByteArray code;
    QByteArray articleNo;
    QByteArray name;
    QByteArray origin;
    QByteArray model; ///< size or model, as 规格型号
    QByteArray barcode;
    QByteArray unit;
    QByteArray packUnit;
    // Indexes into kCategories and that category's products, not classification codes.
    int category = 0;
    int product = 0;
    int packRatio = 1; ///< 1: no pack barcode
    double taxRate = 0;
    double price = 0; ///< retail (f_xsdj)
    double cost = 0;  ///< last purchase price (f_zhjj), the demo's cost price
    bool bundle = false;
    // Set by controls(): the item gets a tbcwsp row at kSource and rows in the monthly stock
    // tables; only stocked goods can go on bills.
    bool stocked = false;
    QString state;        ///< control row of the chain department; empty: no row
    double stock = 0;     ///< at RQC, after confirmed bills
    double available = 0; ///< not yet promised to any bill
    double moved = 0;     ///< booked to RDA by confirmed bills
};

/// A table's columns, written as its insert names them.
QStringList columns(const char *commaSeparated)
{
    // Splits on commas without trimming, so the list must not contain spaces.
    return QString::fromLatin1(commaSeparated).split(u',');
}

/// A classification node above the goods: where goods hang, in tree order.
struct Parent
{
    // Code of the class node in tbspda that the goods' f_spfl points to.
    QString code;
    int level; ///< of the goods under it
    int category;
    int product;
    int brand; ///< -1: goods right under the product
};

/// A goods item as drawn, with what only its own rows need.
struct NewGoods
{
    Goods goods;
    // Refers into the parent list built by goodsTree; an item is only used inside the loop of
    // goodsItems, while that list lives.
    const Parent &parent;
    int k;    ///< its place under the parent
    int made; ///< goods made before it
    int brand = 0;
    // Drawn even when price ends up 0; goodsRow derives the other price columns from it only when
    // price is above 0.
    int priceCents = 0;
    double price = 0; ///< 0: no retail price yet
    double cost = 0;
    QString digits; ///< the barcode without its check digit
};

/// The days of a month that bills are made on.
struct BillMonth
{
    // count is the number of days the bills are spread over: today's day of the month for the open
    // month, otherwise the whole month's length.
    bool open; ///< the open month: bills up to today
    QDate today;
    QDate first;
    int count;
    // The last day a bill may be confirmed on, so that no confirmation falls after today or
    // outside the month.
    QDate last() const { return open ? today : first.addDays(count - 1); }
};

/// A bill line's unit and quantity.
struct LineQuantity
{
    // 0 is a line in loose units; lineQuantity sets 1 only when it books whole packs.
    int unitKind = 0; ///< f_jldwlx: 1 whole packs
    QByteArray unit;
    int ratio = 1;
    double qty = 0;
};

// Writes all demo rows in phases; each phase returns false at its first failure after putting the
// message into m_error, and the counters feed DemoSummary.
class Generator
{
public:
    // startMonth is the first month that gets data; the random source is seeded from the options,
    // so the same options repeat the same sequence of draws.
    Generator(sqlite3 *db, const DemoOptions &o, const QString &startMonth)
        : m_db(db)
        , m_o(o)
        , m_start(startMonth)
        , m_rng(o.seed)
    {
    }

    bool run(QString *error, DemoSummary *s)
    {
        // Chained with &&, so the first failing phase stops the rest; error must not be null here,
        // and the summary is filled only on success.
        const bool ok = masterData() && goodsTree() && controls() && bills() && stock();
        if (!ok) {
            *error = m_error;
            return false;
        }
        if (s) {
            s->startMonth = m_start;
            s->openMonth = m_o.openMonth;
            s->today = m_o.today;
            s->classNodes = m_classNodes;
            s->goods = static_cast<qint64>(m_goods.size());
            s->barcodes = m_barcodes;
            s->stockRows = m_stockRows;
            s->bills = m_bills;
            s->billLines = m_lines;
        }
        return true;
    }

private:
    // Copies the inserter's error into m_error and returns false, so that callers can write return
    // fail(x).
    bool fail(const BulkInserter &ins)
    {
        m_error = ins.error();
        return false;
    }

    bool masterData()
    {
        // Each table is filled once, in this order, and the first failure stops the chain.
        return systemParameters() && operators() && billTemplate() && manufacturers() &&
               reasons() && businessStates() && departments();
    }

    bool systemParameters()
    {
        // Name, value and description triples; dqny holds the open month, qyny the first month of
        // data and dybm the chain department code.
        BulkInserter sys(m_db, QStringLiteral("tbSysMsg"), columns("f_Csmc,f_Csz,f_Csms"));
        const QString params[][3] = {
                {QStringLiteral("dqny"), m_o.openMonth, QStringLiteral("当前年月")},
                {QStringLiteral("qyny"), m_start, QStringLiteral("启用年月")},
                {QStringLiteral("dwlx"), QStringLiteral("01"), QStringLiteral("单位类型")},
                {QStringLiteral("dybm"), QString::fromUtf8(kChainDept), QStringLiteral("连锁编码")},
                {QStringLiteral("sljd"), QStringLiteral("2"), QStringLiteral("数量精度")},
                {QStringLiteral("jjkz"), QStringLiteral("0"), QStringLiteral("进价控制")},
                {QStringLiteral("jjcbhsff"), QStringLiteral("1"),
                 QStringLiteral("进价成本核算方法")},
                {QStringLiteral("cbjzfs"), QStringLiteral("1"), QStringLiteral("成本结转方式")},
                {QStringLiteral("psxzsl"), QStringLiteral("100000"),
                 QStringLiteral("配送限制数量")},
                {QStringLiteral("lxckkc"), QStringLiteral("0"), QStringLiteral("联想显示库存")},
                {QStringLiteral("dwmc"), QStringLiteral("演示连锁超市有限公司"),
                 QStringLiteral("单位名称")},
        };
        for (const auto &p : params) {
            if (!sys.text(p[0]).text(p[1]).text(p[2]).insert())
                return fail(sys);
        }
        return true;
    }

    bool operators()
    {
        // Passwords are stored only as hashes; an empty hash means the hashing failed, and its
        // error ends the whole build.
        BulkInserter ops(m_db, QStringLiteral("tbzyda"), columns("f_zybm,f_zymc,f_kl"));
        BulkInserter rights(m_db, QStringLiteral("tbzyqx"), columns("f_zybm,f_qxbm"));
        for (const auto &op : kOperators) {
            QString error;
            const QString hashed = OperatorPasswords::hash(op.password, &error);
            if (hashed.isEmpty()) {
                m_error = error;
                return false;
            }
            if (!ops.text(op.code).text(op.name).text(hashed).insert())
                return fail(ops);
        }
        // 0001 holds the price rights 9001 and 9002, may store report templates (9010) and
        // administers the host (9030), 0002 only 9002; both may save (9020) and confirm
        // (9021) bills.
        const char *const grants[][2] = {{"0001", "9001"}, {"0001", "9002"}, {"0001", "9010"},
                                         {"0001", "9020"}, {"0001", "9021"}, {"0001", "9030"},
                                         {"0002", "9002"}, {"0002", "9020"}, {"0002", "9021"}};
        for (const auto &g : grants) {
            if (!rights.text(g[0]).text(g[1]).insert())
                return fail(rights);
        }
        return true;
    }

    /// The shipped print template of the bill, stored as the host keeps definitions.
    bool billTemplate()
    {
        // One tbreport row with serial 1; the default template is stored as the text that
        // encodeHexReport makes of it.
        BulkInserter rep(m_db, QStringLiteral("tbreport"),
                         columns("f_bbmc,f_xh,f_reportname,f_reportinfo"));
        if (!rep.text(QStringLiteral("退货报损单"))
                     .integer(1)
                     .text(QStringLiteral("标准格式"))
                     .text(encodeHexReport(DefaultBillTemplate()))
                     .insert())
            return fail(rep);
        return true;
    }

    bool manufacturers()
    {
        // One manufacturer per category and brand, coded by manufacturer() so that the f_sccsbm of
        // goodsRow refers to these rows; kManufacturerPlaces needs an entry for every brand index
        // and kManufacturerKinds one for every category.
        BulkInserter cs(m_db, QStringLiteral("tbcsda"), columns("f_csbm,f_csmc"));
        for (int c = 0; c < int(kCategories.size()); ++c) {
            for (int b = 0; b < int(kCategories[c].brands.size()); ++b) {
                const QString name = QString::fromUtf8(kManufacturerPlaces[b]) +
                                     QString::fromUtf8(kCategories[c].brands[b]) +
                                     QString::fromUtf8(kManufacturerKinds[c]);
                if (!cs.text(manufacturer(c, b)).text(name).insert())
                    return fail(cs);
            }
        }
        return true;
    }

    bool reasons()
    {
        BulkInserter yy(m_db, QStringLiteral("tbYyda"), columns("f_yybm,f_zjf,f_yymc"));
        for (const auto &r : kReasons) {
            if (!yy.text(r.code).text(r.mnemonic).text(r.text).insert())
                return fail(yy);
        }
        return true;
    }

    bool businessStates()
    {
        BulkInserter st(m_db, QStringLiteral("tbspjyztda"),
                        columns("f_jyztbm,f_jyztmc,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth,f_yxps,f_yxzp,"
                                "f_yxdp,f_yxsfdp,f_yxzl,f_zykz,f_thtj"));
        for (const auto &s : kStates) {
            // The four trading flags come from each catalogue state; the seven remaining columns
            // get fixed values, five 1s and then two 0s.
            st.text(s.code).text(s.name).integer(s.sales).integer(s.salesReturn);
            st.integer(s.purchase).integer(s.purchaseReturn);
            st.integer(1).integer(1).integer(1).integer(1).integer(1).integer(0).integer(0);
            if (!st.insert())
                return fail(st);
        }
        return true;
    }

    bool departments()
    {
        // After the departments, kChainDept is mapped to kDeptClass; controls() depends on this
        // for the control rows it writes against the class.
        BulkInserter bm(m_db, QStringLiteral("tbbmda"), columns("f_bmbm,f_bmmc,f_jb"));
        for (const auto &d : kDepartments) {
            if (!bm.text(d.code).text(d.name).integer(d.level).insert())
                return fail(bm);
        }
        BulkInserter fl(m_db, QStringLiteral("tbdjbmfldz"), columns("f_dzbm,f_bmflbm"));
        if (!fl.text(kChainDept).text(kDeptClass).insert())
            return fail(fl);
        return true;
    }

    // "C", the 1-based category in two digits, then the brand index without padding: category 0
    // with brand 3 gives "C013".
    static QString manufacturer(int category, int brand)
    {
        return QStringLiteral("C%1%2").arg(category + 1, 2, 10, QLatin1Char('0')).arg(brand);
    }

    // Level 1: category (2 digits); level 2: product (4 digits); then either goods right
    // under the product (8 digits) or, for every third product, two brand series (6 digits,
    // level 3) holding the goods (10 digits, level 4).
    bool goodsTree()
    {
        // Class nodes and goods share tbspda and its 24 columns; classNode writes f_mj 0 and the
        // two-digit category as f_spfl, goodsRow writes f_mj 1 and the parent's code.
        BulkInserter da(m_db, QStringLiteral("tbspda"),
                        columns("f_spbm,f_sphh,f_spmc,f_phhs,f_zmqy,f_spcd,f_ggxh,f_sl,f_xxsl,"
                                "f_jldw,f_sccsbm,f_bzq,f_xsdj,f_hyj,f_zhjj,f_zdsj,f_zgsj,f_zgkc,"
                                "f_zdkc,f_jdrq,f_xskz,f_jb,f_mj,f_spfl"));
        BulkInserter tm(m_db, QStringLiteral("tbsptm"),
                        columns("f_spbm,f_sptm,f_zmbm,f_dwbl,f_jldw,f_xh,f_zjdw,f_ggxh"));
        BulkInserter zm(m_db, QStringLiteral("tbzmda"), columns("f_spbm,f_zmbm,f_zmmc,f_ggxh"));
        QList<Parent> parents;
        // classNodes must run first, because goodsItems deals the goods to the parents it
        // collects; bundles then reads the finished m_goods.
        return classNodes(da, &parents) && goodsItems(da, tm, zm, parents) && bundles();
    }

    bool classNode(BulkInserter &da, const QString &code, const QString &name, int level)
    {
        // Class nodes carry no article number, prices, stock limits or manufacturer, only the
        // code, name and level, with a fixed start date.
        da.text(code).text("").text(name).integer(0).integer(0).text("").text("");
        da.real(0).real(0).text("").text("").integer(0).real(0).real(0).real(0).real(0);
        da.real(0).real(0).real(0).text("20200101").integer(0).integer(level).integer(0);
        da.text(code.left(2));
        ++m_classNodes;
        if (!da.insert())
            return fail(da);
        return true;
    }

    /// The categories, products and brand series, with the parents of the goods.
    bool classNodes(BulkInserter &da, QList<Parent> *parents)
    {
        for (int c = 0; c < int(kCategories.size()); ++c) {
            const Category &cat = kCategories[c];
            // Category codes are 1-based and two digits wide, and product codes append two more
            // digits, so the first product of the first category is "0101".
            const QString cc = zero(c + 1, 2);
            if (!classNode(da, cc, QString::fromUtf8(cat.name), 1))
                return false;
            for (int p = 0; p < int(cat.products.size()); ++p) {
                const QString pc = cc + zero(p + 1, 2);
                if (!classNode(da, pc, QString::fromUtf8(cat.products[p].noun), 2))
                    return false;
                // Because c * 6 is a multiple of 3, this is p % 3: products 0, 3, 6 and so on get
                // two brand series, and the others hold their goods directly at level 3.
                if ((c * 6 + p) % 3 != 0) {
                    parents->append({pc, 3, c, p, -1});
                    continue;
                }
                for (int b = 0; b < 2; ++b) {
                    // The two series take brands p and p + 3, both modulo 8; product 3 gets brands
                    // 3 and 6. The catalogue needs eight brands per category.
                    const int brand = (p + b * 3) % 8;
                    const QString bc = pc + zero(b + 1, 2);
                    const QString name = QString::fromUtf8(cat.brands[brand]) +
                                         QString::fromUtf8(cat.products[p].noun) +
                                         QStringLiteral("系列");
                    if (!classNode(da, bc, name, 3))
                        return false;
                    parents->append({bc, 4, c, p, brand});
                }
            }
        }
        return true;
    }

    /// The goods, dealt to the parents in turn.
    bool goodsItems(BulkInserter &da, BulkInserter &tm, BulkInserter &zm,
                    const QList<Parent> &parents)
    {
        // Ceiling division, for example 1000 goods over 300 parents gives 4 per parent; the parent
        // list must not be empty.
        const int n = std::max(1, m_o.goodsCount);
        const int perParent = (n + int(parents.size()) - 1) / int(parents.size());
        // Four digits under each parent, five for a catalogue of a million goods or so.
        const int codeDigits = perParent > 9999 ? 5 : 4;
        // More than 99999 goods per parent would not fit in five code digits, so the build stops
        // instead.
        if (perParent > 99999) {
            m_error = QStringLiteral("商品数量过大: %1").arg(n);
            return false;
        }
        m_goods.reserve(n);
        int made = 0;
        // Round-robin: every parent gets its k-th item before any parent gets its (k+1)-th, and
        // the last round may stop partway, leaving later parents one item short.
        for (int k = 0; k < perParent && made < n; ++k) {
            for (const Parent &par : parents) {
                if (made >= n)
                    break;
                NewGoods item = drawGoods(par, k, made, codeDigits);
                if (!goodsRow(da, item) || !ownBarcode(tm, item) || !packBarcode(tm, item) ||
                    !subCodes(tm, zm, item))
                    return false;
                // m_goods is a copy in creation order, so an item's index equals its made count.
                m_goods.push_back(item.goods);
                ++made;
            }
        }
        return true;
    }

    /// Names, price and barcode digits of the k-th goods item under par.
    NewGoods drawGoods(const Parent &par, int k, int made, int codeDigits)
    {
        const Category &cat = kCategories[par.category];
        // The item keeps a reference to par and its place k; the rest of the fields are filled
        // below.
        NewGoods item{Goods(), par, k, made};
        Goods &g = item.goods;
        // Parent code plus the 1-based place: parent "0102" with k 0 and four digits gives the
        // 8-digit "01020001".
        g.code = (par.code + zero(k + 1, codeDigits)).toUtf8();
        g.category = par.category;
        g.product = par.product;
        // Goods under a brand series take the series' brand; goods directly under a product draw
        // one of the eight brands.
        item.brand = par.brand >= 0 ? par.brand : m_rng.below(8);
        const QString noun = QString::fromUtf8(cat.products[par.product].noun);
        g.unit = QByteArray(cat.products[par.product].unit);
        // About one goods in two hundred is a gift box: a bundle of others.
        g.bundle = m_rng.below(200) == 0;
        QString name = QString::fromUtf8(cat.brands[item.brand]) +
                       QString::fromUtf8(cat.variants[m_rng.below(8)]) + noun +
                       (g.bundle ? QStringLiteral("礼盒装") : QString());
        g.model = QByteArray(cat.models[m_rng.below(6)]);
        // From the ninth item under a parent onwards, the model is appended to the name so that
        // names repeat less.
        if (k >= 8)
            name += QStringLiteral("(%1)").arg(QString::fromUtf8(g.model));
        g.name = name.toUtf8();
        // A running article number: the first item is "HH000001", and past 999999 the number
        // simply grows wider.
        g.articleNo = QStringLiteral("HH%1").arg(made + 1, 6, 10, QLatin1Char('0')).toUtf8();
        g.origin = QByteArray(kOrigins[m_rng.below(12)]);
        g.taxRate = cat.taxRate;
        item.priceCents = m_rng.range(cat.priceLow * 100, cat.priceHigh * 100);
        // A few goods have no retail price yet; the entry screen refuses them.
        item.price = m_rng.below(100) == 0 ? 0.0 : cents(item.priceCents);
        // 60 to 85 percent of the drawn price, with the cents truncated: 1000 cents at 70 gives
        // 700, that is 7.00. Cost is drawn even when there is no retail price.
        item.cost = cents(item.priceCents * m_rng.range(60, 85) / 100);
        g.price = item.price;
        g.cost = item.cost;
        // "69" followed by ten digits makes twelve, and the check digit a thirteenth. Each item
        // draws from its own block of seven values starting at made * 7, so items made one after
        // another get barcodes in rising order.
        item.digits = QStringLiteral("69%1").arg(2000000000LL + static_cast<qint64>(made) * 7 +
                                                         m_rng.below(7),
                                                 10, 10, QLatin1Char('0'));
        g.barcode = withCheckDigit(item.digits).toUtf8();
        return item;
    }

    /// The goods master row; its limits and start date are drawn here.
    bool goodsRow(BulkInserter &da, const NewGoods &item)
    {
        const Goods &g = item.goods;
        const Category &cat = kCategories[g.category];
        const int priceCents = item.priceCents;
        const double price = item.price;
        // Both tax columns get the category's rate, and f_phhs is 0 while f_zmqy says whether the
        // category uses sub-codes.
        da.text(g.code).text(g.articleNo).text(g.name).integer(0).integer(cat.subCodes);
        da.text(g.origin).text(g.model).real(g.taxRate).real(g.taxRate).text(g.unit);
        da.text(manufacturer(g.category, item.brand)).integer(cat.shelfLife).real(price);
        // Further prices as a percentage of the retail cents, truncated: 95, 80 and 120 percent,
        // so 1000 cents give 9.50, 8.00 and 12.00. All three are 0 when there is no retail price,
        // and the last purchase price is the drawn cost.
        da.real(price > 0 ? cents(priceCents * 95 / 100) : 0).real(item.cost);
        da.real(price > 0 ? cents(priceCents * 80 / 100) : 0);
        da.real(price > 0 ? cents(priceCents * 120 / 100) : 0);
        // Stock limits are drawn, and the start date falls within 1500 days after a fixed base
        // day.
        da.real(m_rng.range(200, 2000)).real(m_rng.range(0, 20));
        da.text(QDate(2020, 1, 1).addDays(m_rng.below(1500)).toString(QStringLiteral("yyyyMMdd")));
        // f_xskz gets the category's whole-number flag, f_mj is 1 for goods, and f_spfl names the
        // parent node.
        da.integer(cat.wholeNumbers).integer(item.parent.level).integer(1).text(item.parent.code);
        if (!da.insert())
            return fail(da);
        return true;
    }

    /// Own unit: ratio 1, not a whole-pack unit.
    bool ownBarcode(BulkInserter &tm, const NewGoods &item)
    {
        const Goods &g = item.goods;
        // Serial 1 with an empty sub-code, the item's own unit and model, and f_zjdw 0.
        if (!tm.text(g.code)
                     .text(g.barcode)
                     .text("")
                     .real(1)
                     .text(g.unit)
                     .integer(1)
                     .integer(0)
                     .text(g.model)
                     .insert())
            return fail(tm);
        ++m_barcodes;
        return true;
    }

    /// Many goods also sell in packs: the whole-pack barcode (f_zjdw 1) with its ratio.
    bool packBarcode(BulkInserter &tm, NewGoods &item)
    {
        Goods &g = item.goods;
        const Category &cat = kCategories[g.category];
        // Categories sold in whole numbers get a pack barcode 40 percent of the time and the
        // others 70 percent. Without one, packRatio stays 1, which lineQuantity reads as no pack.
        if (!m_rng.percent(cat.wholeNumbers ? 40 : 70))
            return true;
        // One of the category's three pack ratios.
        g.packRatio = cat.packRatios[m_rng.below(3)];
        g.packUnit = QByteArray(cat.packUnit);
        // "1" before the twelve barcode digits, with a check digit computed over all thirteen,
        // gives a 14-digit pack code.
        const QString pack = withCheckDigit(QStringLiteral("1") + item.digits);
        // Serial 2, f_zjdw 1, and a model text of ratio, unit, "/" and pack unit.
        if (!tm.text(g.code)
                     .text(pack)
                     .text("")
                     .real(g.packRatio)
                     .text(g.packUnit)
                     .integer(2)
                     .integer(1)
                     .text(QStringLiteral("%1%2/%3")
                                   .arg(g.packRatio)
                                   .arg(QString::fromUtf8(g.unit), QString::fromUtf8(g.packUnit)))
                     .insert())
            return fail(tm);
        ++m_barcodes;
        return true;
    }

    /// Colour and size sub-codes, each with a barcode of its own.
    bool subCodes(BulkInserter &tm, BulkInserter &zm, const NewGoods &item)
    {
        const Goods &g = item.goods;
        // Only categories marked for sub-codes get them.
        if (!kCategories[g.category].subCodes)
            return true;
        const int subs = m_rng.range(2, 4);
        for (int z = 0; z < subs; ++z) {
            const QString zc = zero(z + 1, 2);
            // The colour turns with the item's place and the sub-code number, so neighbouring
            // items start on different colours; kColours needs six entries.
            const QString colour = QString::fromUtf8(kColours[(item.k + z) % 6]);
            const QString size = QString::fromUtf8(kSizes[m_rng.below(6)]);
            if (!zm.text(g.code).text(zc).text(colour).text(size).insert())
                return fail(zm);
            // "20", made + 1 in eight digits and the two-digit sub-code make twelve digits before
            // the check digit: made 4 with sub-code "01" gives "200000000501".
            const QString sub = withCheckDigit(
                    QStringLiteral("20%1%2").arg(item.made + 1, 8, 10, QLatin1Char('0')).arg(zc));
            // Serials 3, 4 and so on follow the own barcode (1) and the pack barcode (2), and
            // f_zmbm ties each barcode to its sub-code row.
            if (!tm.text(g.code)
                         .text(sub)
                         .text(zc)
                         .real(1)
                         .text(g.unit)
                         .integer(3 + z)
                         .integer(0)
                         .text(size)
                         .insert())
                return fail(tm);
            ++m_barcodes;
        }
        return true;
    }

    bool bundles()
    {
        // Each gift box gets the goods 13 and 26 places after it, wrapping around, with quantity 1
        // for the first part and 2 for the second.
        BulkInserter kb(m_db, QStringLiteral("tbkbsp"), columns("f_spbm,f_zspbm,f_sl"));
        for (int i = 0; i < int(m_goods.size()); ++i) {
            if (!m_goods[i].bundle)
                continue;
            // Two components each: the bundle code is listed twice.
            for (int part = 1; part <= 2; ++part) {
                const Goods &c = m_goods[(i + part * 13) % m_goods.size()];
                if (!kb.text(m_goods[i].code).text(c.code).real(part).insert())
                    return fail(kb);
            }
        }
        return true;
    }

    // Business states of the chain department, and stock at the source location.
    bool controls()
    {
        BulkInserter kz(m_db, QStringLiteral("tblsdkz"), columns("f_bmlx,f_bmbm,f_spbm,f_jyztbm"));
        for (Goods &g : m_goods) {
            // Out of 100 draws: 0 to 89 give "0001", 90 to 93 "0002", 94 and 95 "0003", and 96 and
            // 97 "0000". On 98 and 99 the item gets no department row.
            const int r = m_rng.below(100);
            if (r < 90)
                g.state = QStringLiteral("0001");
            else if (r < 94)
                g.state = QStringLiteral("0002");
            else if (r < 96)
                g.state = QStringLiteral("0003");
            else if (r < 98)
                g.state = QStringLiteral("0000");
            // A state drawn above gets a row of the department (f_bmlx 1). Half of the remaining
            // goods get a class row with "0001", and the rest keep an empty state.
            if (!g.state.isEmpty()) {
                if (!kz.integer(1).text(kChainDept).text(g.code).text(g.state).insert())
                    return fail(kz);
            } else if (m_rng.percent(50)) {
                // No row of its own: the department class decides.
                g.state = QStringLiteral("0001");
                if (!kz.integer(0).text(kDeptClass).text(g.code).text(g.state).insert())
                    return fail(kz);
            }
            // Most goods are stored at the source location; some have a row with nothing.
            g.stocked = m_rng.percent(90);
            if (g.stocked) {
                // Five percent of stocked goods hold nothing. Available starts equal to stock, and
                // the bills then lower both.
                g.stock = m_rng.percent(5) ? 0 : m_rng.range(20, 600);
                g.available = g.stock;
            }
        }
        return true;
    }

    bool bills()
    {
        // Only stocked, non-bundle goods in state "0001" that hold stock can go on bills, whether
        // the state comes from their own row or from the class row.
        std::vector<int> eligible;
        for (int i = 0; i < int(m_goods.size()); ++i) {
            const Goods &g = m_goods[i];
            if (g.stocked && !g.bundle && g.state == QLatin1String("0001") && g.stock > 0)
                eligible.push_back(i);
        }
        if (eligible.empty() || m_o.billMonths <= 0 || m_o.linesPerMonth <= 0)
            return true;
        // Oldest month first, ending with the open month (mi 0), so that available stock runs down
        // in the order the bills are dated; months before m_start are skipped.
        for (int mi = m_o.billMonths - 1; mi >= 0; --mi) {
            const QString month = addMonths(m_o.openMonth, -mi);
            if (month >= m_start && !billMonth(month, mi == 0, eligible))
                return false;
        }
        return true;
    }

    /// The bills of a month, spread evenly over its days (the open month's up to today).
    bool billMonth(const QString &month, bool open, std::vector<int> &eligible)
    {
        // m_o.today has already been resolved and validated by DemoData::resolved and build.
        const QDate today = QDate::fromString(m_o.today, QStringLiteral("yyyyMMdd"));
        const QDate first = firstDay(month);
        const BillMonth days{open, today, first, open ? today.day() : first.daysInMonth()};
        // The month's header and line tables were created by build for every month from the start
        // month to the open month.
        BulkInserter head(m_db, HostSchema::headerTable(month),
                          columns("f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_qrrq,f_qrrbm,f_qrrmc,f_zt,"
                                  "f_bssj,f_qrsj"));
        BulkInserter line(m_db, HostSchema::lineTable(month),
                          columns("f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,f_spcd,f_ggxh,f_bzjldw,"
                                  "f_jldwlx,f_jldw,f_dwbl,f_bssl,f_sl,f_ycwbm,f_mbcwbm,f_yybm,"
                                  "f_yyzjf,f_yynl,f_scrq,f_lsdj,f_lsje,f_zydj,f_zyje"));
        if (!head.ok())
            return fail(head);
        if (!line.ok())
            return fail(line);

        const std::vector<int> sizes = billSizes();
        QHash<int, int> seqOfDay;
        const int nBills = int(sizes.size());
        for (int b = 0; b < nBills; ++b) {
            // Bills are spaced by b * count / nBills, computed in 64 bits: 60 bills over 30 days
            // put two on each day.
            const QDate date = first.addDays(qint64(b) * days.count / nBills);
            // Bill numbers count from 1 on each day, behind the date: the third bill of a day ends
            // in "0003".
            const int seq = ++seqOfDay[date.day()];
            const QByteArray djh =
                    (date.toString(QStringLiteral("yyyyMMdd")) + zero(seq, 4)).toUtf8();
            bool confirmed = false;
            if (!billHeader(head, djh, date, days, &confirmed) ||
                !billLines(line, djh, sizes[b], confirmed, eligible))
                return false;
        }
        return true;
    }

    /// Bill sizes first, so that the bills can be spread evenly over the days.
    std::vector<int> billSizes()
    {
        std::vector<int> sizes;
        // Sizes are drawn until they add up to exactly linesPerMonth, and the last one is cut by
        // min: 20 lines with draws 15 and 9 give 15 and 5.
        for (int left = m_o.linesPerMonth; left > 0;) {
            const int size = std::min(left, m_rng.range(1, 15));
            sizes.push_back(size);
            left -= size;
        }
        return sizes;
    }

    /// A bill's header made on date, confirmed or not.
    bool billHeader(BulkInserter &head, const QByteArray &djh, const QDate &date,
                    const BillMonth &days, bool *confirmed)
    {
        // The maker is operator 0 or 1, and a confirmation is always by the other one.
        const int maker = m_rng.below(2);
        // Older bills are confirmed; the last days of the open month are still open.
        *confirmed =
                days.open ? (date.daysTo(days.today) >= 2 && m_rng.percent(70)) : m_rng.percent(95);
        // Confirmed on the same day or the next, but never after days.last().
        const QDate qrDate =
                *confirmed ? std::min(date.addDays(m_rng.below(2)), days.last()) : QDate();
        // A save time as HHmmss, with the hour drawn between 8 and 19.
        const QString time = QStringLiteral("%1%2%3")
                                     .arg(m_rng.range(8, 19), 2, 10, QLatin1Char('0'))
                                     .arg(m_rng.below(60), 2, 10, QLatin1Char('0'))
                                     .arg(m_rng.below(60), 2, 10, QLatin1Char('0'));
        head.text(djh)
                .text(date.toString(QStringLiteral("yyyyMMdd")))
                .text(kOperators[maker].code)
                .text(kOperators[maker].name);
        // Confirmed bills get status "1", the confirmer and a fixed confirmation time. Open bills
        // get empty confirmer fields, status "0" and no confirmation time.
        if (*confirmed) {
            head.text(qrDate.toString(QStringLiteral("yyyyMMdd")))
                    .text(kOperators[1 - maker].code)
                    .text(kOperators[1 - maker].name)
                    .text("1")
                    .text(time)
                    .text(QStringLiteral("180000"));
        } else {
            head.text("").text("").text("").text("0").text(time).text("");
        }
        if (!head.insert())
            return fail(head);
        ++m_bills;
        return true;
    }

    /// Up to count lines of distinct goods with stock left, most for the bill's one reason.
    bool billLines(BulkInserter &line, const QByteArray &djh, int count, bool confirmed,
                   std::vector<int> &eligible)
    {
        // The bill's main reason; kReasons needs at least nine entries.
        const Reason &reason = kReasons[m_rng.below(9)];
        QList<int> onBill;
        for (int l = 0; l < count; ++l) {
            const int gi = pickGoods(eligible, onBill);
            // When no goods item turns up, the bill keeps fewer lines than count.
            if (gi < 0)
                break;
            onBill << gi;
            Goods &g = m_goods[gi];
            const LineQuantity q = lineQuantity(g);
            // Any bill promises stock, so available always drops. Only a confirmed bill moves it,
            // lowering stock at kSource and raising moved, which stockLocations books at kTarget.
            g.available -= q.qty;
            if (confirmed) {
                g.stock -= q.qty;
                g.moved += q.qty;
            }
            // Each line keeps the bill's reason 80 percent of the time and draws another one
            // otherwise.
            const Reason &r = m_rng.percent(80) ? reason : kReasons[m_rng.below(9)];
            line.text(djh).integer(l).text(g.code).text(g.articleNo).text(g.barcode);
            line.text(g.origin).text(g.model).text(g.unit).integer(q.unitKind).text(q.unit);
            // f_sl gets the tax rate.
            line.real(q.ratio).real(q.qty).real(g.taxRate).text(kSource).text(kTarget);
            line.text(r.code).text(r.mnemonic).text(r.text).text("");
            // Valued as the services value them: retail at the save, cost at the confirmation.
            const double retail = ProductRounded(2, g.price, 1);
            line.real(retail).real(ProductRounded(2, retail, q.qty));
            if (confirmed) {
                const double cost = ProductRounded(2, g.cost, 1);
                line.real(cost).real(ProductRounded(2, cost, q.qty));
            } else {
                line.null().null();
            }
            if (!line.insert())
                return fail(line);
            ++m_lines;
        }
        return true;
    }

    /// A goods item with stock left that is not on the bill yet; -1 when none turns up.
    int pickGoods(std::vector<int> &eligible, const QList<int> &onBill)
    {
        int gi = -1;
        // At most 20 draws. A used-up candidate is swapped with the last entry and popped, which
        // changes the order of eligible. A candidate already on the bill is skipped but kept.
        for (int attempt = 0; attempt < 20 && gi < 0 && !eligible.empty(); ++attempt) {
            const int at = m_rng.below(int(eligible.size()));
            const int cand = eligible[at];
            // Below 1 counts as used up, because every line books at least one unit.
            if (m_goods[cand].available < 1) {
                // Used up: drop it so that later picks do not keep hitting it.
                eligible[at] = eligible.back();
                eligible.pop_back();
            } else if (!onBill.contains(cand)) {
                gi = cand;
            }
        }
        return gi;
    }

    /// Whole packs and a few loose units, or a few units, of what is available.
    LineQuantity lineQuantity(const Goods &g)
    {
        // Starts as a loose line: kind 0, the item's own unit and ratio 1.
        LineQuantity q{0, g.unit, 1, 0};
        // Packs only when the item has a pack barcode, at least one whole pack is available, and a
        // 40 percent draw succeeds.
        if (g.packRatio > 1 && g.available >= g.packRatio && m_rng.percent(40)) {
            q.unitKind = 1;
            q.unit = g.packUnit;
            q.ratio = g.packRatio;
            // At most three packs, and no more than available allows: 50 available at ratio 12
            // gives min(3, 4) = 3.
            const int maxPacks = std::min(3, int(g.available) / q.ratio);
            const int packs = m_rng.range(1, maxPacks);
            const int spare = int(g.available) - packs * q.ratio;
            // Loose units stay below one pack and within what the packs leave: 2 packs of 12 out
            // of 50 leave 26, so loose is drawn from 0 to min(11, 26) = 11.
            const int loose = m_rng.percent(30) ? m_rng.range(0, std::min(q.ratio - 1, spare)) : 0;
            q.qty = packs * q.ratio + loose;
        } else {
            // Up to a third of what is available, at most 20 and at least 1: 9 available gives 1
            // to 3, and 2 available gives exactly 1.
            q.qty = m_rng.range(1, std::max(1, std::min(20, int(g.available) / 3)));
        }
        return q;
    }

    // tbcwsp after the confirmed bills, and the monthly stock tables that end with it.
    bool stock() { return stockLocations() && monthlyStock(); }

    bool stockLocations()
    {
        BulkInserter cw(m_db, QStringLiteral("tbcwsp"),
                        columns("f_cwbm,f_ID,f_spbm,f_sphh,f_spmc,f_sl"));
        for (const Goods &g : m_goods) {
            // Stocked goods get a kSource row even when they hold nothing, and goods that
            // confirmed bills moved also get a kTarget row.
            if (g.stocked) {
                if (!cw.text(kSource)
                             .text("")
                             .text(g.code)
                             .text(g.articleNo)
                             .text(g.name)
                             .real(g.stock)
                             .insert())
                    return fail(cw);
                ++m_stockRows;
            }
            if (g.moved > 0) {
                if (!cw.text(kTarget)
                             .text("")
                             .text(g.code)
                             .text(g.articleNo)
                             .text(g.name)
                             .real(g.moved)
                             .insert())
                    return fail(cw);
                ++m_stockRows;
            }
        }
        return true;
    }

    // Walk back from the open month: a month's closing quantity is the next month's
    // opening quantity.
    bool monthlyStock()
    {
        // The open month's closing quantity is the item's total at both locations, stock + moved.
        std::vector<double> closing(m_goods.size());
        for (size_t i = 0; i < m_goods.size(); ++i)
            closing[i] = m_goods[i].stock + m_goods[i].moved;
        for (QString month = m_o.openMonth; month >= m_start; month = addMonths(month, -1)) {
            // With stockMonths 2, only the open month and the month before get rows; 0 or less
            // writes every month back to the start month.
            const int back = monthsBetween(month, m_o.openMonth);
            if (m_o.stockMonths > 0 && back >= m_o.stockMonths)
                break;
            if (!monthStock(month, closing))
                return false;
        }
        return true;
    }

    /// A month's stock rows from its closing quantities, which become its opening ones.
    bool monthStock(const QString &month, std::vector<double> &closing)
    {
        BulkInserter ck(m_db, HostSchema::stockTable(month),
                        columns("f_ckbm,f_spbm,f_qcsl,f_jhsl,f_yrsl,f_brsl,f_sysl,f_pssl,f_xssl,"
                                "f_ycsl,f_bcsl,f_shsl,f_phsl"));
        if (!ck.ok())
            return fail(ck);
        for (size_t i = 0; i < m_goods.size(); ++i) {
            const Goods &g = m_goods[i];
            if (!g.stocked)
                continue;
            // in goes to f_jhsl and out to f_xssl, and every other movement column is 0.
            const double in = m_rng.range(0, 120);
            const double out = std::min(closing[i] + in, double(m_rng.range(0, 80)));
            // Chosen so that opening + in - out equals closing: closing 100 with in 30 and out 20
            // gives an opening of 90.
            const double opening = closing[i] - in + out;
            // Goods of category index 6 are stored at "0102", all others at "0101".
            const QString store = g.category == 6 ? QStringLiteral("0102") : QStringLiteral("0101");
            ck.text(store).text(g.code).real(opening).real(in);
            ck.real(0).real(0).real(0).real(0).real(out).real(0).real(0).real(0).real(0);
            if (!ck.insert())
                return fail(ck);
            // This month's opening quantity becomes the closing quantity of the month before,
            // which is the next one written.
            closing[i] = opening;
        }
        return true;
    }

    static int monthsBetween(const QString &from, const QString &to)
    {
        // Whole months from one key to the other: from a November to the following February gives
        // 12 + 2 - 11 = 3.
        return (to.left(4).toInt() - from.left(4).toInt()) * 12 + to.right(2).toInt() -
               from.right(2).toInt();
    }

    sqlite3 *m_db;
    DemoOptions m_o;
    QString m_start;
    DemoRandom m_rng;
    // All goods in creation order; controls, bills and stock update their state and quantities in
    // place.
    std::vector<Goods> m_goods;
    QString m_error;
    qint64 m_classNodes = 0;
    qint64 m_barcodes = 0;
    qint64 m_stockRows = 0;
    qint64 m_bills = 0;
    qint64 m_lines = 0;
};

// The indexes of the schema, dropped before the bulk load and made again after it: one
// index build over sorted data is far cheaper than keeping them up to date row by row.
bool takeIndexes(sqlite3 *db, QStringList *saved, QString *error)
{
    sqlite3_stmt *st = nullptr;
    // "sql is not null" leaves out the automatic indexes of unique and primary key constraints,
    // which SQLite does not allow to be dropped.
    const char *sql = "select name, sql from sqlite_master where type='index' and sql is not null";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    QStringList names;
    // Names are only collected while the select is stepped; the indexes are dropped after
    // finalize, so the schema does not change under the running statement.
    while (sqlite3_step(st) == SQLITE_ROW) {
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        *saved << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
    for (const QString &n : names) {
        if (!exec(db, QStringLiteral("drop index \"%1\"").arg(n), error))
            return false;
    }
    return true;
}

} // namespace

DemoOptions DemoOptions::scaled()
{
    DemoOptions o;
    // A large preset; the fields not set here keep their defaults.
    o.goodsCount = 200000;
    o.billMonths = 12;
    o.linesPerMonth = 100000;
    o.monthsBack = 11;
    o.stockMonths = 2;
    return o;
}

// Resolves today, the open month and the start month. today defaults to the current date, and the
// open month to today's month. The start month lies max(monthsBack, billMonths - 1) months before
// the open month, and never after it: monthsBack 11 with billMonths 12 gives 12 months in all.
DemoOptions DemoData::resolved(const DemoOptions &options, QString *startMonth)
{
    DemoOptions o = options;
    QDate clock = QDate::currentDate();
    if (!o.today.isEmpty())
        clock = QDate::fromString(o.today, QStringLiteral("yyyyMMdd"));
    if (o.openMonth.isEmpty())
        o.openMonth = monthOf(clock);
    if (monthOf(clock) != o.openMonth) {
        // The clock lies in another month: bills of the open month run to its last day.
        const QDate first = firstDay(o.openMonth);
        // When the open month cannot be parsed, the clock is left as it was.
        clock = first.isValid() ? first.addDays(first.daysInMonth() - 1) : clock;
    }
    o.today = clock.toString(QStringLiteral("yyyyMMdd"));
    const int back = std::max(o.monthsBack, o.billMonths - 1);
    if (startMonth)
        *startMonth = addMonths(o.openMonth, -std::max(0, back));
    return o;
}

bool DemoData::build(sqlite3 *db, const DemoOptions &options, QString *error, DemoSummary *summary)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // Both options are checked before anything is written, so bad input leaves the database
    // untouched.
    if (!options.openMonth.isEmpty() && !HostSchema::isMonth(options.openMonth)) {
        *error = QStringLiteral("当前年月格式不对: %1").arg(options.openMonth);
        return false;
    }
    if (!options.today.isEmpty() &&
        !QDate::fromString(options.today, QStringLiteral("yyyyMMdd")).isValid()) {
        *error = QStringLiteral("日期格式不对: %1").arg(options.today);
        return false;
    }
    QString start;
    const DemoOptions o = resolved(options, &start);

    // "begin immediate" takes the write lock at once, and every table, row and index below belongs
    // to this one transaction.
    if (!exec(db, QStringLiteral("begin immediate"), error))
        return false;
    auto rollback = [db] {
        sqliteExec(db, QStringLiteral("rollback"), nullptr);
    };
    QString e;
    bool ok = HostSchema::createSchema(db, &e);
    // Month tables are created for every month from the start month up to and including the open
    // month.
    for (QString m = start; ok && m <= o.openMonth; m = addMonths(m, 1))
        ok = HostSchema::createMonthTables(db, m, &e);
    QStringList indexes;
    // Indexes are taken after the schema exists and before any row is written.
    ok = ok && takeIndexes(db, &indexes, &e);
    if (ok) {
        Generator gen(db, o, start);
        ok = gen.run(&e, summary);
    }
    // Indexes are rebuilt inside the same transaction, so a failure here also rolls back all the
    // data.
    for (int i = 0; ok && i < indexes.size(); ++i)
        ok = exec(db, indexes[i], &e);
    if (!ok) {
        rollback();
        *error = QStringLiteral("生成演示数据失败: %1").arg(e);
        return false;
    }
    if (!exec(db, QStringLiteral("commit"), error)) {
        rollback();
        return false;
    }
    // Full statistics: a sample of a few hundred rows per index misleads the planner on
    // columns with a hundred thousand rows per value (the pack flag, the goods level).
    exec(db, QStringLiteral("pragma analysis_limit=0; analyze"), nullptr);
    return true;
}

bool DemoData::build(const QString &path, const DemoOptions &options, QString *error,
                     DemoSummary *summary)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // The database is built under a temporary name, and any file left there by an earlier build is
    // removed first.
    const QString tmp = path + QStringLiteral(".building");
    QFile::remove(tmp);
    sqlite3 *db = nullptr;
    // One connection on one thread: no need for SQLite's mutexes.
    if (sqlite3_open_v2(QFile::encodeName(tmp).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = QStringLiteral("无法建立数据库文件 %1: %2")
                         .arg(tmp, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle still has to
        // be closed.
        sqlite3_close(db);
        return false;
    }
    // A file being built is thrown away on any failure: no syncing, journal in memory.
    exec(db,
         QStringLiteral("pragma journal_mode=memory; pragma synchronous=off;"
                        " pragma cache_size=-200000; pragma temp_store=memory"),
         nullptr);
    bool ok = build(db, options, error, summary);
    // Switches back to a journal kept on disk, so the finished file is used with SQLite's usual
    // journal.
    ok = ok && exec(db, QStringLiteral("pragma journal_mode=delete"), error);
    // Closed before the rename.
    sqlite3_close(db);
    if (ok) {
        QFile::remove(path);
        if (!QFile::rename(tmp, path)) {
            *error = QStringLiteral("无法把 %1 改名为 %2").arg(tmp, path);
            ok = false;
        }
    }
    // On any failure the temporary file is removed.
    if (!ok)
        QFile::remove(tmp);
    return ok;
}
