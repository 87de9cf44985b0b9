// The demo database: its shape, its consistency with the coordinator's services, its
// determinism and its refusals.

#include "DemoData.h"
#include "DemoServer.h"
#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostSchema.h"
#include "HostTestDb.h"
#include "OperatorPasswords.h"
#include "PgTestServer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Opens a built demo file read-only through SQLite itself, without HostDb, so the tests inspect
// exactly what the generator wrote.
class Db
{
public:
    explicit Db(const QString &path)
    {
        // sqlite3_open_v2 can hand back a handle even when it fails, so that handle is closed
        // before m_db is cleared. isOpen then reports false.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~Db() { sqlite3_close(m_db); }
    bool isOpen() const { return m_db != nullptr; }

    /// Every row of a query, columns joined by "|".
    QStringList rows(const QString &sql) const
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        // A statement that fails to prepare yields the single row "<error>" plus a warning, rather
        // than an empty list.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            qWarning("%s: %s", qPrintable(sql), sqlite3_errmsg(m_db));
            return {QStringLiteral("<error>")};
        }
        // Steps until SQLite returns anything other than a row.
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cols;
            // sqlite3_column_text returns a null pointer for SQL NULL, and QString::fromUtf8 turns
            // that into an empty string, so NULL and '' print alike.
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cols << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            out << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        return out;
    }
    // Gives the first row as text, or an empty string when there are no rows.
    QString value(const QString &sql) const
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }
    // Parses the first row as an integer. Text that does not parse, such as "<error>", gives 0.
    qint64 count(const QString &sql) const { return value(sql).toLongLong(); }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// A demo small enough for tests: 1500 goods and 300 lines a month. Other DemoOptions fields, seed
// among them, keep their defaults.
DemoOptions small(const QString &openMonth, const QString &today)
{
    DemoOptions o;
    o.goodsCount = 1500;
    o.linesPerMonth = 300;
    o.openMonth = openMonth;
    o.today = today;
    return o;
}

// Takes a "yyyyMM" month and returns the month before it. For example, "202501" becomes 2024-12-01
// and then "202412".
QString monthBefore(const QString &m)
{
    return QDate(m.left(4).toInt(), m.right(2).toInt(), 1)
            .addMonths(-1)
            .toString(QStringLiteral("yyyyMM"));
}

} // namespace

class TstDemoData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void shape_data();
    void shape();
    void servicesWorkOnDemoBills();
    void linesValuedAsTheServicesValue();
    void sameOptionsSameDatabase();
    void serverHoldsTheSameDemo();
    void refusesBadOptions_data();
    void refusesBadOptions();

private:
    // Builds the demo into m_dir and returns its path even when the build failed. The build error
    // is only printed, and the checks that follow then fail on the missing or partial file.
    QString build(const DemoOptions &o, const QString &name);

    QTemporaryDir m_dir;
};

void TstDemoData::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TstDemoData::build(const DemoOptions &o, const QString &name)
{
    const QString path = m_dir.filePath(name);
    QString error;
    if (!DemoData::build(path, o, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

void TstDemoData::shape_data()
{
    QTest::addColumn<QString>("openMonth");
    QTest::addColumn<QString>("today");
    QTest::addColumn<int>("goods");

    // The 12-goods row skips every check guarded by goods >= 1000 further down.
    QTest::newRow("mid-month") << "202406"
                               << "20240615" << 1500;
    // The previous month lies in the year before.
    QTest::newRow("january") << "202501"
                             << "20250103" << 1500;
    // Fewer goods than classification parents: some nodes stay empty.
    QTest::newRow("few goods") << "202406"
                               << "20240601" << 12;
}

void TstDemoData::shape()
{
    QFETCH(QString, openMonth);
    QFETCH(QString, today);
    QFETCH(int, goods);
    DemoOptions o = small(openMonth, today);
    o.goodsCount = goods;
    const QString path = build(o, QStringLiteral("shape-%1-%2.db").arg(openMonth).arg(goods));
    Db db(path);
    QVERIFY(db.isOpen());

    // System parameters the screens load, with the values the demo promises.
    const QString prev = monthBefore(openMonth);
    // start is three months before the open month. For openMonth 202406, prev is 202405 and start
    // is 202403, which is the value qyny must hold.
    const QString start = monthBefore(monthBefore(prev));
    const QStringList params = db.rows(QStringLiteral(
            "select f_Csmc||'='||f_Csz from tbSysMsg where f_Csmc in ('dqny','qyny','dwlx',"
            "'dybm','jjcbhsff','psxzsl','cbjzfs','sljd','jjkz','lxckkc') order by f_Csmc"));
    // The expected list is in f_Csmc order because the query sorts by name.
    QCOMPARE(params,
             QStringList({"cbjzfs=1", "dqny=" + openMonth, "dwlx=01", "dybm=01", "jjcbhsff=1",
                          "jjkz=0", "lxckkc=0", "psxzsl=100000", "qyny=" + start, "sljd=2"}));
    // Monthly tables for every month from the start month to the open month.
    for (QString m = start; m <= openMonth; m = HostSchema::nextMonth(m))
        QVERIFY2(HostSchema::monthTablesExist(db.handle(), m), qPrintable(m));

    // The goods tree: three or more levels, every node but the top under a classification
    // node whose code prefixes it, goods only at the leaves.
    QCOMPARE(db.count("select count(*) from tbspda where f_mj=1"), qint64(goods));
    // The tree must reach at least level 3.
    QVERIFY(db.count("select max(f_jb) from tbspda") >= 3);
    // Counts nodes above level 1 that have no non-leaf node (f_mj=0) one level up whose code
    // prefixes theirs. That count must be zero.
    QCOMPARE(db.count("select count(*) from tbspda c where c.f_jb>1 and not exists (select 1 "
                      "from tbspda p where p.f_mj=0 and p.f_jb=c.f_jb-1 and "
                      "substr(c.f_spbm,1,length(p.f_spbm))=p.f_spbm)"),
             qint64(0));
    // Counts goods items (f_mj=1) whose code prefixes some other code. Zero means goods sit only
    // at leaves.
    QCOMPARE(db.count("select count(*) from tbspda p where p.f_mj=1 and exists (select 1 from "
                      "tbspda c where c.f_spbm<>p.f_spbm and c.f_spbm like p.f_spbm||'%')"),
             qint64(0));
    QCOMPARE(db.count("select count(*) from tbspda where f_mj=1 and (f_sphh='' or f_spmc='')"),
             qint64(0));

    // Every goods item has exactly one own-unit barcode (ratio 1, not the whole-pack unit);
    // packs carry the whole-pack flag and a ratio above 1.
    QCOMPARE(db.count("select count(*) from tbspda da where f_mj=1 and (select count(*) from "
                      "tbsptm tm where tm.f_spbm=da.f_spbm and f_zjdw=0 and f_dwbl=1 and "
                      "f_zmbm='')<>1"),
             qint64(0));
    // Whole-pack barcodes must have a ratio above 1, and own-unit barcodes a ratio of exactly 1.
    QCOMPARE(db.count("select count(*) from tbsptm where f_zjdw=1 and f_dwbl<=1"), qint64(0));
    QCOMPARE(db.count("select count(*) from tbsptm where f_zjdw=0 and f_dwbl<>1"), qint64(0));
    // No barcode text appears twice in tbsptm.
    QCOMPARE(db.count("select count(*) from (select f_sptm from tbsptm group by f_sptm "
                      "having count(*)>1)"),
             qint64(0));
    // Sub-code barcodes name sub-codes that exist.
    QCOMPARE(db.count("select count(*) from tbsptm tm where f_zmbm<>'' and not exists (select 1 "
                      "from tbzmda zm where zm.f_spbm=tm.f_spbm and zm.f_zmbm=tm.f_zmbm)"),
             qint64(0));
    // Every producer code that is filled in names a row in tbcsda.
    QCOMPARE(db.count("select count(*) from tbspda da where f_sccsbm<>'' and not exists "
                      "(select 1 from tbcsda cs where cs.f_csbm=da.f_sccsbm)"),
             qint64(0));
    // Packs, sub-codes and bundles are only required of the full-size demo. With 12 goods they may
    // be absent.
    if (goods >= 1000) {
        QVERIFY(db.count("select count(*) from tbsptm where f_zjdw=1 and f_dwbl>1") > 0);
        QVERIFY(db.count("select count(*) from tbzmda") > 0);
        QVERIFY(db.count("select count(*) from tbkbsp") > 0);
        // A bundle listed twice, and every bundle a goods item of its own.
        QVERIFY(db.count("select count(*) from (select f_spbm from tbkbsp group by f_spbm "
                         "having count(*)>1)") > 0);
        // Every bundle code in tbkbsp is itself a goods item (f_mj=1) in tbspda.
        QCOMPARE(db.count("select count(*) from tbkbsp kb where not exists (select 1 from "
                          "tbspda da where da.f_spbm=kb.f_spbm and da.f_mj=1)"),
                 qint64(0));
    }

    // Reasons on both sides of "9000".
    QVERIFY(db.count("select count(*) from tbYyda where f_yybm<'9000'") > 1);
    // The codes are compared as text, so '9000' and above sort after the lower codes.
    QVERIFY(db.count("select count(*) from tbYyda where f_yybm>='9000'") > 0);

    // Business states: one that allows both return kinds, one that forbids, and "0000";
    // control rows for the department the screens use.
    QVERIFY(db.count("select count(*) from tbspjyztda where f_yxxsth=1 and f_yxjhth=1 and "
                     "f_jyztbm<>'0000'") > 0);
    QVERIFY(db.count("select count(*) from tbspjyztda where f_yxxsth=0 or f_yxjhth=0") > 0);
    // Exactly one row holds the code '0000'.
    QCOMPARE(db.count("select count(*) from tbspjyztda where f_jyztbm='0000'"), qint64(1));
    QVERIFY(db.count("select count(*) from tblsdkz where f_bmlx=1 and f_bmbm='01'") > 0);
    // Top-level department codes are two characters long, as dybm=01 expects.
    QCOMPARE(db.count("select length(f_bmbm) from tbbmda where f_jb=1 limit 1"), qint64(2));

    // Stock at RQC for most goods, none for some; names and article numbers copied.
    const qint64 stocked = db.count("select count(*) from tbcwsp where f_cwbm='RQC' and f_ID=''");
    // goods * 8 / 10 is integer arithmetic. With 1500 goods the stocked count must lie strictly
    // between 1200 and 1500.
    if (goods >= 1000) {
        QVERIFY(stocked > goods * 8 / 10);
        QVERIFY(stocked < goods);
    }
    // Each stock row's article number and name equal those of its goods item.
    QCOMPARE(db.count("select count(*) from tbcwsp cw join tbspda da on da.f_spbm=cw.f_spbm "
                      "where cw.f_sphh<>da.f_sphh or cw.f_spmc<>da.f_spmc"),
             qint64(0));
    QCOMPARE(db.count("select count(*) from tbcwsp where f_sl<0"), qint64(0));

    // The bill's print template, kept as hex text.
    QCOMPARE(db.rows("select f_reportname from tbreport where f_bbmc='退货报损单'"),
             QStringList{"标准格式"});
    // Template text must be at least 100 characters, even in length, and made only of 0-9 and A-F.
    // GLOB is case-sensitive, so lowercase hex digits count as wrong.
    QCOMPARE(db.count("select count(*) from tbreport where length(f_reportinfo)<100 or "
                      "length(f_reportinfo)%2<>0 or f_reportinfo glob '*[^0-9A-F]*'"),
             qint64(0));

    // Operators with names; the first holds the purchase-price right.
    QCOMPARE(db.rows("select f_zybm||'='||f_zymc from tbzyda order by f_zybm"),
             QStringList({"0001=张三", "0002=李四"}));
    // Operator 0001 holds right 9001.
    QCOMPARE(db.count("select count(*) from tbzyqx where f_zybm='0001' and f_qxbm='9001'"),
             qint64(1));
    // Operator 0001 is the only holder of right 9010.
    QCOMPARE(db.rows("select f_zybm from tbzyqx where f_qxbm='9010'"), QStringList{"0001"});
    // Both may save and confirm, and sign on with the documented demo passwords, kept hashed.
    QCOMPARE(db.count("select count(*) from tbzyqx where f_qxbm in ('9020','9021')"), qint64(4));
    // The expected passwords are "demo" followed by the operator code, e.g. "demo0001".
    for (const char *op : {"0001", "0002"}) {
        const QStringList stored =
                db.rows(QStringLiteral("select f_kl from tbzyda where f_zybm='%1'").arg(op));
        QCOMPARE(stored.size(), 1);
        QVERIFY(OperatorPasswords::verify(stored.first(), QByteArray("demo") + op));
        QVERIFY(!stored.first().contains(QLatin1String("demo")));
    }

    // Bills are only checked on the full-size demo.
    if (goods < 1000)
        return;
    // Bills in the open month (none after today) and in the month before, some confirmed.
    for (const QString &m : {openMonth, prev}) {
        const QString zb = HostSchema::headerTable(m);
        const QString cb = HostSchema::lineTable(m);
        QVERIFY(db.count("select count(*) from " + zb) > 0);
        QVERIFY(db.count("select count(*) from " + zb + " where f_zt='1' and f_qrrbm<>''") > 0);
        // The checks compare dates as fixed-width yyyyMMdd text. Each bill must have state '0' or
        // '1', a date inside month m, and a 12-character number starting with its date. No bill
        // may be dated after today.
        QCOMPARE(db.count("select count(*) from " + zb +
                          " where f_zt not in ('0','1') or "
                          "substr(f_zdrq,1,6)<>'" +
                          m +
                          "' or substr(f_djh,1,8)<>f_zdrq or "
                          "length(f_djh)<>12 or f_zdrq>'" +
                          today + "'"),
                 qint64(0));
        // Lines numbered 0..n-1 in every bill, none without its header.
        QCOMPARE(db.count("select count(*) from (select f_djh from " + cb +
                          " group by f_djh having min(f_dnxh)<>0 or max(f_dnxh)<>count(*)-1)"),
                 qint64(0));
        // Every header must have at least one line.
        QCOMPARE(db.count("select count(*) from " + zb + " zb where not exists (select 1 from " +
                          cb + " cb where cb.f_djh=zb.f_djh)"),
                 qint64(0));
        // Each line must move a positive quantity from RQC to RDA with a reason below '9000'.
        // Own-unit lines must have ratio 1.
        QCOMPARE(db.count("select count(*) from " + cb +
                          " where f_bssl<=0 or f_ycwbm<>'RQC' or "
                          "f_mbcwbm<>'RDA' or f_yybm>='9000' or (f_jldwlx=0 and f_dwbl<>1)"),
                 qint64(0));
    }
    // The open month keeps unconfirmed bills; servicesWorkOnDemoBills loads and confirms them.
    QVERIFY(db.count("select count(*) from " + HostSchema::headerTable(openMonth) +
                     " where f_zt='0'") > 0);
    // What confirmed bills moved is at RDA.
    QString moved;
    // Collects confirmed lines' quantities from every month, start through openMonth, into one
    // union all.
    for (QString m = start; m <= openMonth; m = HostSchema::nextMonth(m)) {
        moved += (moved.isEmpty() ? QString() : QStringLiteral(" union all ")) +
                 QStringLiteral("select cb.f_bssl from %1 cb join %2 zb on zb.f_djh=cb.f_djh "
                                "where zb.f_zt='1'")
                         .arg(HostSchema::lineTable(m), HostSchema::headerTable(m));
    }
    // Both sums are rounded to two places and compared as text. Stock at RDA must equal exactly
    // what confirmed bills moved.
    QCOMPARE(db.value("select round(sum(f_bssl),2) from (" + moved + ")"),
             db.value("select round(sum(f_sl),2) from tbcwsp where f_cwbm='RDA'"));
}

// The generator and the coordinator agree: the next number follows the demo's numbers,
// and every open bill of the demo can be loaded and confirmed.
void TstDemoData::servicesWorkOnDemoBills()
{
    // The coordinator's clock is pinned to the demo's today, 2024-06-15, so numbering and dates
    // match the built bills.
    const QString path = build(small(QStringLiteral("202406"), QStringLiteral("20240615")),
                               QStringLiteral("services.db"));
    HostSettings s;
    s.databasePath = path;
    s.fixedNow = QDateTime(QDate(2024, 6, 15), QTime(9, 0));
    auto *c = new HostCoordinator(s);
    QVERIFY2(c->isOpen(), qPrintable(c->openError()));
    // The highest bill number dated today, or an empty string when there is none.
    const QString lastToday =
            HostTestDb::scalar(path, "select max(f_djh) from tb202406_thbsdzb where "
                                     "f_zdrq='20240615'")
                    .toString();

    QVariant answer;
    QString messages;
    QVERIFY2(HostTestDb::callService(c, 31,
                                     {QStringLiteral("-1"), QStringLiteral("20240615"), QString(),
                                      QString(), QVariant()},
                                     &answer, &messages),
             qPrintable(messages));
    // The next number's last four digits continue from today's highest. For example,
    // "202406150007" leads to 8, and no bill today leads to 1.
    const int expected = lastToday.isEmpty() ? 1 : lastToday.right(4).toInt() + 1;
    QCOMPARE(answer.toString().right(4).toInt(), expected);

    QStringList open;
    {
        // The read-only handle is scoped so it closes before services 33 and 34 work on the same
        // file.
        Db db(path);
        open = db.rows(QStringLiteral("select f_djh from tb202406_thbsdzb where f_zt='0'"));
    }
    QVERIFY(!open.isEmpty());
    for (const QString &billNo : open) {
        QVERIFY2(HostTestDb::callService(c, 33, {QStringLiteral("202406"), billNo}, &answer,
                                         &messages),
                 qPrintable(messages));
        DataPacket bill = DataPacket::fromVariant(answer);
        QVERIFY(!bill.records.isEmpty());
        for (PacketRecord &r : bill.records) {
            // Every line of the loaded bill gets the confirmer and date, then service 34 is called
            // with the whole packet.
            r[bill.fieldIndex(QStringLiteral("f_qrrq"))] = QStringLiteral("20240615");
            r[bill.fieldIndex(QStringLiteral("f_qrrbm"))] = QStringLiteral("0002");
            r[bill.fieldIndex(QStringLiteral("f_qrrmc"))] = QStringLiteral("李四");
        }
        QVERIFY2(HostTestDb::callService(
                         c, 34,
                         {QStringLiteral("20240615"), bill.toVariant(), QStringLiteral("090000")},
                         &answer, &messages),
                 qPrintable(billNo + ": " + messages));
    }
    c->release();
    // Confirming all open bills must leave no stock below zero.
    QCOMPARE(HostTestDb::scalar(path, "select count(*) from tbcwsp where f_sl<0").toInt(), 0);
}

void TstDemoData::linesValuedAsTheServicesValue()
{
    const QString path = build(small(QStringLiteral("202406"), QStringLiteral("20240615")),
                               QStringLiteral("values.db"));
    // Retail at the save on every line, cost (the last purchase price) on confirmed ones, as
    // the host's own money function reckons them.
    const QString retail = QStringLiteral("thbsd_money(sp.f_xsdj,1)");
    const QString cost = QStringLiteral("thbsd_money(sp.f_zhjj,1)");
    for (const QString &month : {QStringLiteral("202405"), QStringLiteral("202406")}) {
        const QString from = QStringLiteral(" from tb%1_thbsdcb cb join tb%1_thbsdzb zb on"
                                            " zb.f_djh=cb.f_djh join tbspda sp on"
                                            " sp.f_spbm=cb.f_spbm")
                                     .arg(month);
        // Requires at least one confirmed line with a nonzero last price, so the cost check below
        // has something to test.
        QVERIFY(HostTestDb::scalar(path, QStringLiteral("select count(*)") + from +
                                                 " where zb.f_zt='1' and sp.f_zhjj<>0")
                        .toInt() > 0);
        // "is not" treats null as a value. A null where an amount belongs counts as wrong, and so
        // does any cost on an open bill.
        const QString wrong =
                QStringLiteral(
                        "select count(*)%1 where cb.f_lsdj is not %2 or cb.f_lsje is not"
                        " thbsd_money(%2,cb.f_bssl) or (zb.f_zt='1' and (cb.f_zydj is not %3 or"
                        " cb.f_zyje is not thbsd_money(%3,cb.f_bssl))) or (zb.f_zt='0' and"
                        " (cb.f_zydj is not null or cb.f_zyje is not null))")
                        .arg(from, retail, cost);
        QCOMPARE(HostTestDb::scalar(path, wrong), QVariant(0));
    }
}

void TstDemoData::sameOptionsSameDatabase()
{
    const DemoOptions o = small(QStringLiteral("202406"), QStringLiteral("20240615"));
    DemoOptions other = o;
    // other differs from o only in the seed, so a differing digest comes from the seed alone.
    other.seed = o.seed + 1;
    auto digest = [](const QString &path) {
        Db db(path);
        // Rows are hashed in table order and in sorted row order, with no separator between rows.
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const char *t : {"tbspda", "tbsptm", "tbzmda", "tbcwsp", "tblsdkz", "tbkbsp",
                              "tb202406_thbsdzb", "tb202406_thbsdcb", "tb202406_ckslyhj"}) {
            for (const QString &r :
                 db.rows(QStringLiteral("select * from %1 order by 1,2,3").arg(QLatin1String(t))))
                h.addData(r.toUtf8());
        }
        return h.result().toHex();
    };
    const QByteArray a = digest(build(o, QStringLiteral("same-a.db")));
    QCOMPARE(digest(build(o, QStringLiteral("same-b.db"))), a);
    QVERIFY(digest(build(other, QStringLiteral("same-c.db"))) != a);
}

// The demo built on a database server holds what the embedded one holds, table by table
// and value by value, and the coordinator serves its bills there as well.
void TstDemoData::serverHoldsTheSameDemo()
{
    if (!HostTestDb::onServer())
        QSKIP("WHTHBSD_TEST_PG_URL is not set");
    QString error;
    const QString url = PgTestServer::createDatabase(&error);
    QVERIFY2(!url.isEmpty(), qPrintable(error));
    // The destructor drops the server database even when a failing QVERIFY returns early.
    struct Drop
    {
        QString url;
        ~Drop() { PgTestServer::dropDatabase(url); }
    } drop{url};
    const DemoOptions o = small(QStringLiteral("202406"), QStringLiteral("20240615"));
    QVERIFY2(DemoServer::build(url, o, &error), qPrintable(error));
    // The embedded twin is built from the same options, so both should hold the same rows.
    const QString path = build(o, QStringLiteral("server-twin.db"));

    auto embedded = HostDb::open(path, {}, &error);
    QVERIFY2(embedded, qPrintable(error));
    auto server = HostDb::open(url, {}, &error);
    QVERIFY2(server, qPrintable(error));
    QList<QVariantList> tables;
    // The table list comes from the embedded side only. A table missing on the server shows up as
    // an error row from rowsOf.
    QVERIFY2(embedded->query(QStringLiteral("select name from sqlite_master where type='table'"
                                            " and name not like 'sqlite%' order by name"),
                             {}, &tables, &error),
             qPrintable(error));
    QVERIFY(tables.size() > 10);
    // Rows compared as sorted texts, numbers by their value: the engines order text and
    // print numbers each their own way.
    const auto rowsOf = [&](HostDb &db, const QString &table) {
        QList<QVariantList> rows;
        if (!db.query(QStringLiteral("select * from %1").arg(table), {}, &rows, &error))
            return QStringList{QStringLiteral("<%1>").arg(error)};
        QStringList out;
        for (const QVariantList &r : std::as_const(rows)) {
            QStringList cells;
            for (const QVariant &v : r) {
                const int t = v.typeId();
                const bool number =
                        t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong;
                // Numbers print with 15 significant digits, so an integer 2 and a double 2.0 both
                // print "2".
                cells << (number ? QString::number(v.toDouble(), 'g', 15) : v.toString());
            }
            // Passwords are hashed with a salt of their own on each engine: compared by the
            // demo password they verify.
            if (table == u"tbzyda" &&
                OperatorPasswords::verify(cells.value(2), "demo" + cells.value(0).toUtf8()))
                cells[2] = QStringLiteral("<demo password>");
            out << cells.join(QLatin1Char('|'));
        }
        // Sorting removes differences in row order between the engines.
        out.sort();
        return out;
    };
    for (const QVariantList &t : std::as_const(tables)) {
        const QString table = t.value(0).toString();
        const QStringList mine = rowsOf(*embedded, table);
        const QStringList theirs = rowsOf(*server, table);
        // Sizes are checked first so a mismatch reports counts, not the first differing row.
        QVERIFY2(mine.size() == theirs.size(),
                 qPrintable(QStringLiteral("%1: %2 rows, %3 on the server")
                                    .arg(table)
                                    .arg(mine.size())
                                    .arg(theirs.size())));
        for (qsizetype i = 0; i < mine.size(); ++i)
            QVERIFY2(mine.at(i) == theirs.at(i),
                     qPrintable(table + QStringLiteral(": ") + mine.at(i) + QStringLiteral(" / ") +
                                theirs.at(i)));
    }

    // The same coordinator setup as the embedded test, pointed at the server URL.
    HostSettings s;
    s.databasePath = url;
    s.fixedNow = QDateTime(QDate(2024, 6, 15), QTime(9, 0));
    auto *c = new HostCoordinator(s);
    QVERIFY2(c->isOpen(), qPrintable(c->openError()));
    QList<QVariantList> open;
    QVERIFY(server->query(QStringLiteral("select f_djh from tb202406_thbsdzb where f_zt='0'"
                                         " order by f_djh"),
                          {}, &open, &error));
    QVERIFY(!open.isEmpty());
    for (const QVariantList &b : std::as_const(open)) {
        QVariant answer;
        QString messages;
        QVERIFY2(HostTestDb::callService(c, 33, {QStringLiteral("202406"), b.value(0)}, &answer,
                                         &messages),
                 qPrintable(messages));
        QVERIFY(!DataPacket::fromVariant(answer).records.isEmpty());
    }
    c->release();
}

void TstDemoData::refusesBadOptions_data()
{
    QTest::addColumn<QString>("openMonth");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("because");
    // because is a text the error message must contain. Here it is the rejected month or day
    // itself.
    QTest::newRow("month 13") << "202413"
                              << ""
                              << "202413";
    QTest::newRow("short month") << "20246"
                                 << ""
                                 << "20246";
    QTest::newRow("no such day") << "202402"
                                 << "20240230"
                                 << "20240230";
}

void TstDemoData::refusesBadOptions()
{
    QFETCH(QString, openMonth);
    QFETCH(QString, today);
    QFETCH(QString, because);
    // Every row uses the same path, so a file left by an earlier row would also fail the existence
    // checks.
    const QString path = m_dir.filePath(QStringLiteral("refused.db"));
    QString error;
    QVERIFY(!DemoData::build(path, small(openMonth, today), &error));
    QVERIFY2(error.contains(because), qPrintable(error));
    // Nothing is left behind, not even the file being built.
    QVERIFY(!QFileInfo::exists(path));
    // The file written while the demo is being built must be gone as well.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".building")));
}

QTEST_GUILESS_MAIN(TstDemoData)
#include "tst_demodata.moc"
