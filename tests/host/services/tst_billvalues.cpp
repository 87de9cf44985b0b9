// What a bill's lines are worth, its history and the four-eyes rule, through the
// coordinator on a fresh fixture database per test (SQLite, or the server when
// WHTHBSD_TEST_PG_URL is set).

#include "BillHistory.h"
#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostTestDb.h"

#include <QtTest>

using HostTestDb::callService;

namespace {

// Each test gets a fresh fixture from init and drives the host through the coordinator's numbered
// services: 32 saves a bill, 33 loads it back as a packet and 34 confirms it. run, value and
// historyCount read and alter the fixture database directly through its path. The helpers chain in
// that order: saveNew builds an entry packet and returns the bill's number, load fetches the
// stored lines, and confirm edits the loaded packet and sends it back. A test first sets goods
// prices, stock or settings, then saves or confirms, then compares the stored columns of each
// line, the history rows, or the text BillHistory::describe gives.
const QString kDate = QStringLiteral("20240115");

// When decoding the answer's bytes fails, an empty packet comes back, so callers never have to
// check a null optional.
DataPacket decoded(const QVariant &v)
{
    auto p = DataPacket::decode(v.toByteArray());
    return p ? *p : DataPacket();
}

} // namespace

// Every test slot runs between init and cleanup, so each sees its own fixture; each _data slot
// feeds QFETCH rows to the slot of the same name.
class TstBillValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void retailAtSave_data();
    void retailAtSave();
    void costAtConfirmation_data();
    void costAtConfirmation();
    void resaveRevalues();
    void refusedOrFailedWritesNothing();
    void oldMonthGainsTheColumns();
    void codesOfAnyCharacters();
    void goodsGoneLeavesValuesEmpty();
    void historyOfSaveResaveConfirm();
    void historyRowsStayAsWritten();
    void fourEyes_data();
    void fourEyes();

private:
    bool run(const QString &sql);
    QVariant value(const QString &billNo, int line, const char *column) const;
    QVariant historyCount() const;
    /// Saves a new bill of (code, quantity) lines as operator 002 would type it; its number.
    QString saveNew(const QList<std::pair<QString, double>> &lines);
    DataPacket load(const QString &billNo);
    bool confirm(const QString &billNo, HostCoordinator *c, QString *messages);

    // Owns the fixture database and its coordinator; m_path and m_coord are copied from it in init
    // and stay valid only until cleanup resets it.
    std::unique_ptr<HostTestDb::Fixture> m_db;
    QString m_path;
    HostCoordinator *m_coord = nullptr;
};

// A fixture whose error text is not empty fails the test here, before any slot touches m_path or
// m_coord.
void TstBillValues::init()
{
    m_db = std::make_unique<HostTestDb::Fixture>();
    QVERIFY2(m_db->error.isEmpty(), qPrintable(m_db->error));
    m_path = m_db->path;
    m_coord = m_db->coord;
}

void TstBillValues::cleanup()
{
    // The coordinator belongs to the fixture, so the pointer is cleared before the fixture is
    // destroyed and nothing is left dangling.
    m_coord = nullptr;
    m_db.reset();
}

// Runs raw SQL on the fixture database; a failing statement logs the database's error and returns
// false, so the caller's QVERIFY fails with that error in the log.
bool TstBillValues::run(const QString &sql)
{
    QString error;
    if (!HostTestDb::exec(m_path, sql, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

QVariant TstBillValues::value(const QString &billNo, int line, const char *column) const
{
    return HostTestDb::scalar(m_path, QStringLiteral("select %1 from tb%2_thbsdcb where f_djh='%3'"
                                                     " and f_dnxh=%4")
                                              .arg(QLatin1String(column), billNo.left(6), billNo)
                                              .arg(line));
}

// Counts versions across all bills; tests compare the count before and after a call to show that a
// refused or failed call added none.
QVariant TstBillValues::historyCount() const
{
    return HostTestDb::scalar(m_path, QStringLiteral("select count(*) from thbsd_history"));
}

// Every line carries the number 202401150001 in the packet. Service 32 gets the date, the packet
// and the time 102030. On failure the messages are logged and an empty number is returned, which
// is how tests detect a refused save.
QString TstBillValues::saveNew(const QList<std::pair<QString, double>> &lines)
{
    DataPacket p = HostTestDb::entryPacket();
    for (const auto &[code, qty] : lines)
        HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), code, qty);
    // What a caller says the lines are worth, or who made them, is not taken.
    for (PacketRecord &r : p.records) {
        // Writing 999.99 into every price and amount column means any stored value other than the
        // one derived from the goods shows the caller's figure was kept.
        for (const char *f : {"f_lsdj", "f_lsje", "f_zydj", "f_zyje"})
            r[p.fieldIndex(QLatin1String(f))] = 999.99;
        r[p.fieldIndex(QStringLiteral("f_zdrbm"))] = QStringLiteral("002");
        r[p.fieldIndex(QStringLiteral("f_zdrmc"))] = QStringLiteral("李四");
    }
    QVariant answer;
    QString messages;
    if (!callService(m_coord, 32, {kDate, p.toVariant(), QStringLiteral("102030")}, &answer,
                     &messages)) {
        qWarning() << messages;
        return QString();
    }
    // An empty answer keeps the number the lines were given.
    return answer.toString().isEmpty() ? QStringLiteral("202401150001") : answer.toString();
}

// Service 33 takes the month (the number's first six characters) and the number; a failure is only
// logged, and decoded then yields an empty packet.
DataPacket TstBillValues::load(const QString &billNo)
{
    QVariant answer;
    QString messages;
    if (!callService(m_coord, 33, {billNo.left(6), billNo}, &answer, &messages))
        qWarning() << messages;
    return decoded(answer);
}

// Names 009 as confirmer on every loaded line and sends the bill to service 34 with the time
// 110000, on whichever coordinator is passed, so fourEyes can confirm through one opened with its
// own settings.
bool TstBillValues::confirm(const QString &billNo, HostCoordinator *c, QString *messages)
{
    DataPacket bill = load(billNo);
    for (PacketRecord &r : bill.records) {
        r[bill.fieldIndex(QStringLiteral("f_qrrbm"))] = QStringLiteral("009");
        r[bill.fieldIndex(QStringLiteral("f_qrrmc"))] = QStringLiteral("王五");
    }
    QVariant answer;
    return callService(c, 34, {kDate, bill.toVariant(), QStringLiteral("110000")}, &answer,
                       messages);
}

void TstBillValues::retailAtSave_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("amount");
    QTest::newRow("whole") << 3.5 << 3.0 << 3.5 << 10.5;
    // 0.575 and 0.175 lie just below in binary: on the decimals they are halves.
    QTest::newRow("half, binary below") << 1.15 << 0.5 << 1.15 << 0.58;
    QTest::newRow("half of a cent") << 0.35 << 0.5 << 0.35 << 0.18;
    // A price of three places is the unit price to the cent, the value that price × quantity.
    QTest::newRow("price of three places") << 2.675 << 3.0 << 2.68 << 8.04;
    QTest::newRow("many digits") << 19.99 << 3.33 << 19.99 << 66.57;
    QTest::newRow("zero quantity") << 7.77 << 0.0 << 7.77 << 0.0;
}

void TstBillValues::retailAtSave()
{
    QFETCH(double, price);
    QFETCH(double, qty);
    QFETCH(double, unitPrice);
    QFETCH(double, amount);
    // Seventeen significant digits carry the double into the SQL text without shortening it, so
    // the database sees the very value the row names.
    QVERIFY(run(QStringLiteral("update tbspda set f_xsdj=%1 where f_spbm='010101'")
                        .arg(price, 0, 'g', 17)));
    const QString billNo = saveNew({{QStringLiteral("010101"), qty}});
    QVERIFY(!billNo.isEmpty());
    // The stored unit price and amount come from the goods price, not from the 999.99 that saveNew
    // wrote into the packet.
    QCOMPARE(value(billNo, 0, "f_lsdj"), QVariant(unitPrice));
    QCOMPARE(value(billNo, 0, "f_lsje"), QVariant(amount));
    // Not confirmed: no cost yet.
    QVERIFY(value(billNo, 0, "f_zydj").isNull());
    QVERIFY(value(billNo, 0, "f_zyje").isNull());
    // The values are the save's: a later price leaves them.
    QVERIFY(run(QStringLiteral("update tbspda set f_xsdj=123.45")));
    QCOMPARE(value(billNo, 0, "f_lsje"), QVariant(amount));
}

void TstBillValues::costAtConfirmation_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("unitCost");
    QTest::addColumn<QVariant>("amount");
    // The last purchase price: 1.15 × 4 and 2.675 (2.68) × 2.
    QTest::newRow("last purchase price") << "1" << QVariant(1.15) << QVariant(4.6);
    // A method the host keeps no prices for (an average) values nothing.
    QTest::newRow("method without prices") << "2" << QVariant() << QVariant();
}

void TstBillValues::costAtConfirmation()
{
    QFETCH(QString, method);
    QFETCH(QVariant, unitCost);
    QFETCH(QVariant, amount);
    // The outcome of confirming depends on this setting row; the data rows put 1 and 2 into it.
    QVERIFY(run(
            QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='jjcbhsff'").arg(method)));
    QVERIFY(run(QStringLiteral("update tbspda set f_zhjj=1.15 where f_spbm='010101'")));
    QVERIFY(run(QStringLiteral("update tbspda set f_zhjj=2.675 where f_spbm='010102'")));
    const QString billNo = saveNew({{QStringLiteral("010101"), 4}, {QStringLiteral("010102"), 2}});
    // Read before confirming, so the comparison afterwards shows that confirmation leaves the
    // save's retail amount unchanged.
    const QVariant retail = value(billNo, 0, "f_lsje");
    QString messages;
    QVERIFY2(confirm(billNo, m_coord, &messages), qPrintable(messages));
    QCOMPARE(value(billNo, 0, "f_zydj"), unitCost);
    QCOMPARE(value(billNo, 0, "f_zyje"), amount);
    // The second line's figures are checked only when the row expects costs at all.
    if (unitCost.isValid()) {
        QCOMPARE(value(billNo, 1, "f_zydj"), QVariant(2.68));
        QCOMPARE(value(billNo, 1, "f_zyje"), QVariant(5.36));
    }
    QCOMPARE(value(billNo, 0, "f_lsje"), retail); // the confirmation keeps the save's
    // Changing every purchase price afterwards must not move the cost stored at confirmation.
    QVERIFY(run(QStringLiteral("update tbspda set f_zhjj=99")));
    QCOMPARE(value(billNo, 0, "f_zyje"), amount);
}

// A price change alone leaves stored values, as retailAtSave shows, but a resave of the loaded
// bill prices its lines again: 3.5 × 2 = 7.0 at first, then 4.25 × 2 = 8.5.
void TstBillValues::resaveRevalues()
{
    QVERIFY(run(QStringLiteral("update tbspda set f_xsdj=3.5 where f_spbm='010101'")));
    const QString billNo = saveNew({{QStringLiteral("010101"), 2}});
    QCOMPARE(value(billNo, 0, "f_lsje"), QVariant(7.0));
    QVERIFY(run(QStringLiteral("update tbspda set f_xsdj=4.25 where f_spbm='010101'")));
    DataPacket bill = load(billNo);
    QVariant answer;
    QString messages;
    // The resave sends the loaded packet without a time argument.
    QVERIFY2(callService(m_coord, 32, {kDate, bill.toVariant()}, &answer, &messages),
             qPrintable(messages));
    QCOMPARE(value(billNo, 0, "f_lsdj"), QVariant(4.25));
    QCOMPARE(value(billNo, 0, "f_lsje"), QVariant(8.5));
}

// Purchase price 2 on all goods means any confirmation that went through would leave a cost.
// versions is the count after the first save, the baseline that neither later call may change.
void TstBillValues::refusedOrFailedWritesNothing()
{
    QVERIFY(run(QStringLiteral("update tbspda set f_zhjj=2")));
    const QString billNo = saveNew({{QStringLiteral("010101"), 4}});
    const QVariant versions = historyCount();
    // Short stock: refused, nothing valued, no version.
    QVERIFY(run(QStringLiteral("update tbcwsp set f_sl=1 where f_cwbm='RQC'")));
    QString messages;
    QVERIFY(!confirm(billNo, m_coord, &messages));
    QVERIFY2(messages.contains(QStringLiteral("库存不足")), qPrintable(messages));
    QVERIFY(value(billNo, 0, "f_zydj").isNull());
    QCOMPARE(historyCount(), versions);
    // A save that fails on its last statement, the history's, leaves no bill behind.
    QVERIFY(run(HostTestDb::onServer()
                        ? QStringLiteral("alter table thbsd_history add constraint no_more"
                                         " check (f_xh < 0) not valid")
                        : QStringLiteral("create trigger no_more before insert on thbsd_history"
                                         " begin select raise(abort, 'full'); end")));
    // From here every history insert fails: on the server the check constraint added NOT VALID
    // leaves existing rows alone and applies to new ones, and in SQLite the trigger aborts each
    // insert. Stock goes back to 10, so only the history write can make the next calls fail.
    QVERIFY(run(QStringLiteral("update tbcwsp set f_sl=10 where f_cwbm='RQC'")));
    // The save must fail and leave no line numbered after the first bill, so its lines were not
    // kept without their history row.
    QVERIFY(saveNew({{QStringLiteral("010102"), 1}}).isEmpty());
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdcb"
                                                       " where f_djh>'202401150001'")),
             QVariant(0));
    // Confirming also writes a history row, so it still fails with enough stock, and no cost is
    // written.
    QVERIFY(!confirm(billNo, m_coord, &messages));
    QVERIFY(value(billNo, 0, "f_zydj").isNull());
    QCOMPARE(historyCount(), versions);
}

void TstBillValues::oldMonthGainsTheColumns()
{
    // A month made before the lines were valued, with a bill in it.
    QVERIFY(run(QStringLiteral(
            "create table tb202311_thbsdzb (f_djh varchar(12) primary key, f_zdrq varchar(8),"
            " f_zdrbm varchar(8), f_zdrmc varchar(8), f_qrrq varchar(8), f_qrrbm varchar(8),"
            " f_qrrmc varchar(8), f_zt varchar(1), f_bssj varchar(6), f_qrsj varchar(6));"
            "create table tb202311_thbsdcb (f_djh varchar(12), f_dnxh integer, f_spbm varchar(20),"
            " f_sphh varchar(20), f_sptm varchar(20), f_spcd varchar(12), f_ggxh varchar(20),"
            " f_bzjldw varchar(20), f_jldwlx integer, f_jldw varchar(20), f_dwbl float,"
            " f_bssl float, f_sl float, f_ycwbm varchar(10), f_mbcwbm varchar(10),"
            " f_yybm varchar(20), f_yyzjf varchar(20), f_yynl varchar(30), f_scrq varchar(8),"
            " f_ywxh integer, primary key (f_djh, f_dnxh));"
            "insert into tb202311_thbsdzb values"
            " ('202311200001','20231120','001','张三','','','','0','090000','');"
            "insert into tb202311_thbsdcb values ('202311200001',0,'010101','','','','','瓶',0,"
            "'瓶',1,3,17,'RQC','RDA','01','PS','破损','',1)")));
    // So is its stock table, packed without room for the rows' new versions.
    if (HostTestDb::onServer())
        QVERIFY(run(QStringLiteral("alter table tbcwsp reset (fillfactor)")));
    // The host opening the database adds the columns; the old line has no values.
    HostCoordinator *c = HostTestDb::open(m_path);
    QVERIFY(c->isOpen());
    c->release();
    // On the server, opening also puts the stock table's fillfactor back to 70 after the reset
    // above.
    if (HostTestDb::onServer())
        QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select array_to_string(reloptions,"
                                                           "',') from pg_class where"
                                                           " oid='tbcwsp'::regclass")),
                 QVariant(QStringLiteral("fillfactor=70")));
    const QString billNo = QStringLiteral("202311200001");
    for (const char *column : {"f_lsdj", "f_lsje", "f_zydj", "f_zyje"})
        QVERIFY2(value(billNo, 0, column).isNull(), column);
    // Confirmed there, it is valued like any other.
    QVERIFY(run(QStringLiteral("update tbspda set f_zhjj=1.25 where f_spbm='010101'")));
    QString messages;
    DataPacket bill = load(billNo);
    QVariant answer;
    // Confirmed with the bill's own day and an empty time.
    QVERIFY2(callService(m_coord, 34, {QStringLiteral("20231120"), bill.toVariant(), QString()},
                         &answer, &messages),
             qPrintable(messages));
    // The cost is 1.25 × 3 = 3.75: it follows the line's f_bssl of 3, not its f_sl of 17.
    QCOMPARE(value(billNo, 0, "f_zyje"), QVariant(3.75));
}

void TstBillValues::codesOfAnyCharacters()
{
    // The prices are asked for by a list of the bill's codes: what a list or an array
    // literal gives a meaning must find its goods as any other code does.
    const QStringList codes = {QStringLiteral("Q\"1"), QStringLiteral("B\\2"),
                               QStringLiteral("C,3"),  QStringLiteral("{D}"),
                               QStringLiteral("NULL"), QStringLiteral("e f'")};
    QList<std::pair<QString, double>> lines;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QString code = codes[i];
        // Only the copy in code has its apostrophes doubled for the SQL literal; codes[i] keeps
        // the raw text that the bill lines carry.
        QVERIFY(run(
                QStringLiteral("insert into tbspda (f_spbm,f_spmc,f_xsdj) values ('%1','%1',%2)")
                        .arg(code.replace(u'\'', QStringLiteral("''")))
                        .arg(i + 1)));
        lines.append({codes[i], 2});
    }
    const QString billNo = saveNew(lines);
    QVERIFY(!billNo.isEmpty());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QCOMPARE(value(billNo, int(i), "f_spbm"), QVariant(codes[i]));
        // Code i has price i + 1 and quantity 2, so the sixth line, e f', must be worth 12; each
        // code found its own goods.
        QCOMPARE(value(billNo, int(i), "f_lsje"), QVariant(2.0 * double(i + 1)));
    }
}

void TstBillValues::goodsGoneLeavesValuesEmpty()
{
    // Goods deleted after the lines were typed: the bill is kept, its lines without values,
    // also when no line of it has a price at all.
    QVERIFY(run(QStringLiteral("delete from tbspda where f_spbm='010101'")));
    const QString alone = saveNew({{QStringLiteral("010101"), 2}});
    QVERIFY(!alone.isEmpty());
    QVERIFY(value(alone, 0, "f_lsdj").isNull());
    QVERIFY(value(alone, 0, "f_lsje").isNull());
    const QString mixed = saveNew({{QStringLiteral("010101"), 2}, {QStringLiteral("010102"), 2}});
    QVERIFY(!mixed.isEmpty());
    QVERIFY(value(mixed, 0, "f_lsje").isNull());
    QVERIFY(!value(mixed, 1, "f_lsje").isNull());
}

void TstBillValues::historyOfSaveResaveConfirm()
{
    const QString billNo =
            saveNew({{QStringLiteral("010101"), 3}, {QStringLiteral("010102"), 1.5}});
    DataPacket bill = load(billNo);
    bill.records[0][bill.fieldIndex(QStringLiteral("f_bssl"))] = 7.0;
    bill.records.removeLast();
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 32, {kDate, bill.toVariant()}, &answer, &messages),
             qPrintable(messages));
    QVERIFY2(confirm(billNo, m_coord, &messages), qPrintable(messages));

    // The operator logged in at the host (001), whoever the packets name.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from thbsd_history where"
                                                       " f_djh='%1' and f_czybm='001' and"
                                                       " f_sj='20240115102030'")
                                                .arg(billNo)),
             QVariant(3));
    // The count above finds all three versions at 20240115102030, though confirm sent 110000 and
    // the resave no time; version 1, having no earlier state, must have an empty f_qnr.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_qnr from thbsd_history where"
                                                       " f_djh='%1' and f_xh=1")
                                                .arg(billNo)),
             QVariant(QString()));

    // describe reads through a separate HostDb connection opened on the same target.
    auto db = HostDb::open(HostTestDb::target(m_path), {}, &messages);
    QVERIFY2(db, qPrintable(messages));
    QString text;
    bool found = false;
    QVERIFY2(BillHistory::describe(*db, billNo, &text, &found, &messages), qPrintable(messages));
    QVERIFY(found);
    const QStringList expected{
            QStringLiteral("单据 %1 的历史 (3 个版本)").arg(billNo),
            QStringLiteral("第 1 版  2024-01-15 10:20:30  操作员 001 张三  服务 32 保存"),
            QStringLiteral("  新增 2 行: 010101 数量 3; 010102 数量 1.5"),
            QStringLiteral("第 2 版  2024-01-15 10:20:30  操作员 001 张三  服务 32 重新保存"),
            QStringLiteral("  删除 1 行: 010102 数量 1.5"),
            QStringLiteral("  010101 数量 3 → 7"),
            QStringLiteral("第 3 版  2024-01-15 10:20:30  操作员 001 张三  服务 34 确认"),
            QStringLiteral("  状态 未确认 → 已确认"),
    };
    // Each expected line must appear somewhere in the text; their order and any further lines are
    // not checked.
    for (const QString &line : expected)
        QVERIFY2(text.split(u'\n').contains(line), qPrintable(line + u'\n' + text));
    // 202401050001 is a fixture bill that no service has written, so describe succeeds but reports
    // it not found.
    QVERIFY(BillHistory::describe(*db, QStringLiteral("202401050001"), &text, &found, &messages));
    QVERIFY(!found);
}

void TstBillValues::historyRowsStayAsWritten()
{
    const QString billNo = saveNew({{QStringLiteral("010101"), 1}});
    // The database must refuse both an update and a delete of history rows, and the saved row must
    // still name 001 afterwards.
    for (const QString &sql : {QStringLiteral("update thbsd_history set f_czybm='002'"),
                               QStringLiteral("delete from thbsd_history")}) {
        QString error;
        QVERIFY2(!HostTestDb::exec(m_path, sql, &error), qPrintable(sql));
    }
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_czybm from thbsd_history where"
                                                       " f_djh='%1'")
                                                .arg(billNo)),
             QVariant("001"));
}

void TstBillValues::fourEyes_data()
{
    QTest::addColumn<bool>("fourEyes");
    QTest::addColumn<QString>("billNo");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("taken");                    // of 010101 at RQC, once confirmed
    const QString own = QStringLiteral("202401050001");   // made by 001, who is logged in
    const QString other = QStringLiteral("202401100001"); // made by 002
    // With the rule off, or on another's bill, confirmation goes through and takes the bill's
    // quantity from stock; on one's own bill with the rule on, it is refused with exactly the
    // given message.
    QTest::newRow("off by default, own bill") << false << own << QString() << 4.0;
    QTest::newRow("on, own bill") << true << own
                                  << QStringLiteral("此单据由您本人制单，须由他人确认") << 4.0;
    QTest::newRow("on, another's bill") << true << other << QString() << 1.0;
}

void TstBillValues::fourEyes()
{
    QFETCH(bool, fourEyes);
    QFETCH(QString, billNo);
    QFETCH(QString, refusal);
    QFETCH(double, taken);
    // Stock of 100 at RQC is enough for either bill, so only the four-eyes rule can refuse.
    QVERIFY(run(QStringLiteral("update tbcwsp set f_sl=100 where f_cwbm='RQC'")));
    HostSettings s = HostTestDb::settings(m_path);
    // Only a row that asks for the rule sets the flag; otherwise the fixture's settings decide,
    // and the first row expects them to leave it off.
    if (fourEyes)
        s.fourEyes = true;
    // A coordinator of its own carries the changed settings; it is released right after the call,
    // before the checks.
    auto *c = new HostCoordinator(s);
    QVERIFY(c->isOpen());
    QString messages;
    // confirm names 009 as confirmer in the packet, yet the own bill is still refused, so the
    // confirmer named in the packet does not count as the other person.
    const bool ok = confirm(billNo, c, &messages);
    c->release();
    // A refusal shows in four places: the call's result, the exact message, the bill status
    // staying 0, and the stock untouched; a confirmed other's bill leaves 100 − 1 = 99.
    QCOMPARE(ok, refusal.isEmpty());
    QCOMPARE(messages, refusal);
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_zt from tb202401_thbsdzb"
                                                       " where f_djh='%1'")
                                                .arg(billNo)),
             QVariant(ok ? "1" : "0"));
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_sl from tbcwsp where"
                                                       " f_cwbm='RQC' and f_spbm='010101'")),
             QVariant(ok ? 100 - taken : 100.0));
    // The fresh fixture holds no history, so a confirmation writes exactly one version and a
    // refusal writes none.
    QCOMPARE(historyCount(), QVariant(ok ? 1 : 0));
}

QTEST_GUILESS_MAIN(TstBillValues)
#include "tst_billvalues.moc"
