// The lookup engine outside its list: construction, login information, the goods
// business-state check, bundles, stock quantities and the goods record written, against
// the fixture database, with fault injection where the host itself fails.

#include "FakeCoordinator.h"
#include "LookupFixture.h"
#include "ScriptedPrompter.h"

#include "ColorRef.h"
#include "HostContext.h"
#include "UnitDreamClass.h"

#include <QTableWidget>
#include <QTest>

// Registers TsysmsgInfo with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(TsysmsgInfo)

namespace {

// Answers every method from a real coordinator unless a case overrides it.
void forwardAll(FakeCoordinator &fake, ICoorDisp *real)
{
    // Each listed dispatch id is answered by the real coordinator with the same argument list, so
    // a case can call this first and then override single ids. The lambdas keep a raw pointer to
    // the fixture's coordinator. Each case therefore declares the fixture before the fake, which
    // is destroyed first.
    for (int id : {DispId::OpenRecordset, DispId::GetYearMonth, DispId::GetServerDate,
                   DispId::GetServerDateTime, DispId::HasRight, DispId::GetOperatorTable,
                   DispId::GetReportTemplates, DispId::GetDatabaseType, DispId::GetSystemParameters,
                   DispId::CallService, DispId::OpenDataPacket})
        fake.on(id, [real, id](QVariantList &args) { return real->invoke(id, args); });
}

// Builds a TLoginItems set from a plain list so data rows can carry QList<int>.
TLoginItems itemsOf(const QList<int> &members)
{
    TLoginItems s;
    for (int m : members)
        s.insert(m);
    return s;
}

// The fields a case checks, by name.
QVariantMap fieldsOf(const TsysmsgInfo &i)
{
    // UserCode is left out because it is an input. Cases compare these values through toString, so
    // true and 1 are checked as "true" and "1".
    return {{"StartMonth", i.StartMonth},
            {"YearMonth", i.YearMonth},
            {"DatabaseType", i.DatabaseType},
            {"DateTime", i.DateTime},
            {"Date", i.Date},
            {"UserName", i.UserName},
            {"UnitType", i.UnitType},
            {"ChainCode", i.ChainCode},
            {"QtyFormat", i.QtyFormat},
            {"PurchasePriceControl", i.PurchasePriceControl},
            {"PurchaseCostMethod", i.PurchaseCostMethod},
            {"CostCarryMethod", i.CostCarryMethod},
            {"ReceiveQtyLimit", i.ReceiveQtyLimit}};
}

// Login-item sets as a bill screen and the detail query ask for them. The rows show StartMonth
// loads with the detail set and stays empty with the bill set, while ReceiveQtyLimit and
// PurchaseCostMethod stay 0 with the detail set.
const QList<int> kBillScreens{1, 2, 3, 4, 13, 14, 16, 20, 23, 77};
const QList<int> kDetailQuery{0, 1, 2, 3, 4, 13, 14, 16};

} // namespace

class TestLookupEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test row gets a fresh prompter; cleanup fails any row that leaves a prompt unread, so
    // cases expecting prompts read and clear them.
    void init() { m_prompts = std::make_unique<ScriptedPrompter>(); }
    void cleanup()
    {
        const QStringList shown = m_prompts->texts();
        // Released before the comparison, so the prompter goes whether or not the comparison
        // fails.
        m_prompts.reset();
        QCOMPARE(shown, QStringList());
    }

    void construction_data();
    void construction();
    void loadLoginInfo_data();
    void loadLoginInfo();
    void loadLoginInfoHostFailures_data();
    void loadLoginInfoHostFailures();
    void loginSetWithoutParametersAsksNoParameters_data();
    void loginSetWithoutParametersAsksNoParameters();
    void checkGoodsState_data();
    void checkGoodsState();
    void departmentCodeLengthIsReadOnce();
    void checkGoodsStateHostFailure();
    void isBundleGoods_data();
    void isBundleGoods();
    void getStockQty_data();
    void getStockQty();
    void goodsRecordWritten_data();
    void goodsRecordWritten();
    void barcodeListShowsSubCodesAndRoundedPrice();
    void twoDecimals_data();
    void twoDecimals();

private:
    std::unique_ptr<ScriptedPrompter> m_prompts;
};

void TestLookupEngine::construction_data()
{
    // An invalid answer makes the fake throw instead of answering.
    QTest::addColumn<QVariant>("answer"); // invalid: the call throws
    QTest::addColumn<bool>("withOwner");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("warned");
    QTest::newRow("DB2") << QVariant(QStringLiteral("DB2")) << true << "DB2" << false;
    QTest::newRow("kept as returned")
            << QVariant(QStringLiteral("ORACLE")) << true << "ORACLE" << false;
    // A failed call falls back to SQLSERVER and shows one warning.
    QTest::newRow("throws") << QVariant() << true << "SQLSERVER" << true;
    // An answer that is no string, here 42, is treated the same as a throw.
    QTest::newRow("garbage answer") << QVariant(42) << true << "SQLSERVER" << true;
    // With no owner passed, the warning is parented to HostContext::OwnerWindow.
    QTest::newRow("throws, module owner") << QVariant() << false << "SQLSERVER" << true;
}

void TestLookupEngine::construction()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, withOwner);
    QFETCH(QString, type);
    QFETCH(bool, warned);
    QWidget owner;
    QWidget moduleOwner;
    // Set so the case without an owner can check that the warning lands on the module's window.
    HostContext::OwnerWindow = &moduleOwner;
    FakeCoordinator fake;
    if (answer.isValid())
        fake.on(DispId::GetDatabaseType, [answer](QVariantList &) { return answer; });
    else
        fake.throwOn(DispId::GetDatabaseType);
    {
        // Built in its own scope so the reference it holds can be seen to drop back to 0 on
        // destruction.
        TDreamClass engine(&fake, withOwner ? &owner : nullptr);
        QCOMPARE(engine.DatabaseType, type);
        QCOMPARE(fake.refs, 1); // one counted reference while it lives
        QCOMPARE(engine.Level, 0);
        // DeptCodeLength starts at 0 and is filled by the first goods-state check.
        QCOMPARE(engine.DeptCodeLength, 0);
        QVERIFY(!engine.ListShown());
    }
    QCOMPARE(fake.refs, 0);
    HostContext::OwnerWindow = nullptr;
    // Prompts are read after the engine is gone and then cleared, so cleanup finds none left.
    const QList<PromptRequest> shown = m_prompts->requests();
    m_prompts->clear();
    QCOMPARE(shown.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(shown[0].text, QStringLiteral("获取数据库类型失败!"));
        QCOMPARE(shown[0].caption, QStringLiteral("警告"));
        QCOMPARE(shown[0].icon, MsgIcon::Warning);
        QCOMPARE(shown[0].owner, withOwner ? &owner : &moduleOwner);
    }
}

// setup is SQL run on the row's fresh fixture, and expect holds only the fields a row checks. An
// ok of false with an empty error accepts any non-empty message.
void TestLookupEngine::loadLoginInfo_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("userCode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariantMap>("expect");

    // Traced from the fixture: sljd 3 gives QtyFormat 0.000, jjkz 1 gives true, jjcbhsff 1, cbjzfs
    // 2 and psxzsl 500 pass through. dwlx 00 and dybm 0101 give the unit type and chain code. The
    // date comes from the coordinator's fixed time, and operator 0001 names 张三.
    QTest::newRow("bill screens") << "" << kBillScreens << "0001" << true << ""
                                  << QVariantMap{{"YearMonth", "202401"},
                                                 {"Date", "20240131"},
                                                 {"DatabaseType", "SQLSERVER"},
                                                 {"UserName", "张三"},
                                                 {"UnitType", "00"},
                                                 {"ChainCode", "0101"},
                                                 {"QtyFormat", "0.000"},
                                                 {"PurchasePriceControl", true},
                                                 {"PurchaseCostMethod", 1},
                                                 {"CostCarryMethod", 2},
                                                 {"ReceiveQtyLimit", 500},
                                                 {"StartMonth", ""}};
    QTest::newRow("detail query") << "" << kDetailQuery << "0001" << true << ""
                                  << QVariantMap{{"StartMonth", "202301"},
                                                 {"ReceiveQtyLimit", 0},
                                                 {"PurchaseCostMethod", 0}};
    // With no user code the operator is not looked up, and the preset name keep survives.
    QTest::newRow("no user code keeps the name")
            << "" << kBillScreens << "" << true << "" << QVariantMap{{"UserName", "keep"}};
    // Operator 0099 has no row, so loading fails; the message is only required to be non-empty.
    QTest::newRow("unknown operator: no record")
            << "" << QList<int>{4} << "0099" << false << "" << QVariantMap{};
    // A blank or missing psxzsl gives the default limit 100000.
    QTest::newRow("psxzsl blank") << "update tbSysMsg set f_Csz='  ' where f_Csmc='psxzsl'"
                                  << kBillScreens << "0001" << true << ""
                                  << QVariantMap{{"ReceiveQtyLimit", 100000}};
    QTest::newRow("psxzsl missing")
            << "delete from tbSysMsg where f_Csmc='psxzsl'" << kBillScreens << "0001" << true << ""
            << QVariantMap{{"ReceiveQtyLimit", 100000}};
    // PurchaseCostMethod already being 1 shows jjcbhsff is read before the failure. The deleted
    // cbjzfs shows psxzsl is parsed first, since otherwise the cbjzfs message would win.
    QTest::newRow("psxzsl not a number, before cbjzfs")
            << "update tbSysMsg set f_Csz='abc' where f_Csmc='psxzsl';"
               "delete from tbSysMsg where f_Csmc='cbjzfs'"
            << kBillScreens << "0001" << false << "'abc' is not a valid integer value"
            << QVariantMap{{"PurchaseCostMethod", 1}};
    // Zero and negative precisions give 0. with no decimals, while the fixture's 3 gives 0.000.
    QTest::newRow("sljd zero") << "update tbSysMsg set f_Csz='0' where f_Csmc='sljd'"
                               << kBillScreens << "0001" << true << ""
                               << QVariantMap{{"QtyFormat", "0."}};
    QTest::newRow("sljd negative")
            << "update tbSysMsg set f_Csz='-2' where f_Csmc='sljd'" << kBillScreens << "0001"
            << true << "" << QVariantMap{{"QtyFormat", "0."}};
    // CostCarryMethod already being 2 shows cbjzfs is read before sljd is checked.
    QTest::newRow("sljd missing") << "delete from tbSysMsg where f_Csmc='sljd'" << kBillScreens
                                  << "0001" << false << "没有可利用的数量精度！"
                                  << QVariantMap{{"CostCarryMethod", 2}};
    // Year-month and operator name stay loaded when the unit type is missing.
    QTest::newRow("dwlx missing") << "delete from tbSysMsg where f_Csmc='dwlx'" << kBillScreens
                                  << "0001" << false << "没有可利用的单位类型！"
                                  << QVariantMap{{"YearMonth", "202401"}, {"UserName", "张三"}};
    // qyny is read for the detail set, so that set is used here.
    QTest::newRow("qyny missing") << "delete from tbSysMsg where f_Csmc='qyny'" << kDetailQuery
                                  << "0001" << false << "没有可利用的启用年月！"
                                  << QVariantMap{{"UnitType", "00"}};
    // Unit type 01 requires dybm, while 00 accepts its absence and leaves ChainCode empty.
    QTest::newRow("unit 01 needs dybm")
            << "update tbSysMsg set f_Csz='01' where f_Csmc='dwlx';"
               "delete from tbSysMsg where f_Csmc='dybm'"
            << kBillScreens << "0001" << false << "没有可利用的连锁编码及前台销售柜组编码！"
            << QVariantMap{{"UnitType", "01"}};
    QTest::newRow("unit 00 without dybm")
            << "delete from tbSysMsg where f_Csmc='dybm'" << kBillScreens << "0001" << true << ""
            << QVariantMap{{"ChainCode", ""}};
    // With both missing the jjcbhsff message wins, so it is checked before cbjzfs.
    QTest::newRow("jjcbhsff missing, reported before cbjzfs")
            << "delete from tbSysMsg where f_Csmc in ('jjcbhsff','cbjzfs')" << kBillScreens
            << "0001" << false << "没有可利用的进价成本核算方法！" << QVariantMap{};
    // ReceiveQtyLimit already being 500 shows psxzsl is read before cbjzfs is checked.
    QTest::newRow("cbjzfs missing")
            << "delete from tbSysMsg where f_Csmc='cbjzfs'" << kBillScreens << "0001" << false
            << "没有可利用的成本结转方式！" << QVariantMap{{"ReceiveQtyLimit", 500}};
    // Only the value 1 turns purchase-price control on; a missing row or 2 gives false.
    QTest::newRow("jjkz missing") << "delete from tbSysMsg where f_Csmc='jjkz'" << kBillScreens
                                  << "0001" << true << ""
                                  << QVariantMap{{"PurchasePriceControl", false}};
    QTest::newRow("jjkz not 1") << "update tbSysMsg set f_Csz='2' where f_Csmc='jjkz'"
                                << kBillScreens << "0001" << true << ""
                                << QVariantMap{{"PurchasePriceControl", false}};
    // Renaming sljd to SLJD still gives three decimals.
    QTest::newRow("parameter names ignore case")
            << "update tbSysMsg set f_Csmc='SLJD' where f_Csmc='sljd'" << kBillScreens << "0001"
            << true << "" << QVariantMap{{"QtyFormat", "0.000"}};
}

void TestLookupEngine::loadLoginInfo()
{
    QFETCH(QString, setup);
    QFETCH(QList<int>, items);
    QFETCH(QString, userCode);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QVariantMap, expect);
    // Each row builds its own fixture, so setup statements never reach another row.
    LookupFixture fixture;
    if (!setup.isEmpty())
        fixture.exec(setup);
    TDreamClass engine(fixture.coordinator(), nullptr);
    TsysmsgInfo info;
    info.UserCode = userCode;
    // Preset so rows can tell whether the operator name was written.
    info.UserName = QStringLiteral("keep");
    QString errorText;
    QCOMPARE(engine.LoadLoginInfo(info, itemsOf(items), errorText), ok);
    // Rows that succeed or name a message compare exactly, so success also requires empty error
    // text.
    if (!error.isEmpty() || ok)
        QCOMPARE(errorText, error);
    else
        QVERIFY(!errorText.isEmpty());
    const QVariantMap got = fieldsOf(info);
    for (auto it = expect.cbegin(); it != expect.cend(); ++it)
        QCOMPARE(got.value(it.key()).toString(), it.value().toString());
    // On success the engine keeps its own copy of the unit type, which CheckGoodsState reads.
    if (ok)
        QCOMPARE(engine.UnitType, info.UnitType);
}

void TestLookupEngine::loadLoginInfoHostFailures_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariantMap>("expect"); // what was loaded before the failure stays
    // The rows show the load order: year-month, then date-time and date, then the operator name,
    // then the system parameters. Each row's expect shows what earlier steps left in place and
    // that the failing field stays empty.
    QTest::newRow("year-month") << DispId::GetYearMonth << false << "取得当前年月时出错！"
                                << QVariantMap{{"YearMonth", ""}};
    QTest::newRow("date-time") << DispId::GetServerDateTime << false << "取得当前日期时间时出错！"
                               << QVariantMap{{"YearMonth", "202401"}};
    QTest::newRow("date") << DispId::GetServerDate << false << "取得当前日期时出错！"
                          << QVariantMap{{"YearMonth", "202401"}};
    QTest::newRow("operator") << DispId::GetOperatorTable << false << "取得制单人名称时出错！！"
                              << QVariantMap{{"Date", "20240131"}, {"UserName", ""}};
    QTest::newRow("parameters") << DispId::GetSystemParameters << false << "取得系统参数时出错！"
                                << QVariantMap{{"UserName", "张三"}, {"UnitType", ""}};
    // A throwing call gives the thrown message as the error, not the fixed text returned for a
    // refusal.
    QTest::newRow("parameters throw")
            << DispId::GetSystemParameters << true << "coordinator failure" << QVariantMap{};
}

void TestLookupEngine::loadLoginInfoHostFailures()
{
    QFETCH(int, failing);
    QFETCH(bool, throws);
    QFETCH(QString, error);
    QFETCH(QVariantMap, expect);
    LookupFixture fixture;
    FakeCoordinator fake;
    forwardAll(fake, fixture.coordinator());
    if (throws)
        fake.throwOn(failing);
    else
        fake.on(failing, [](QVariantList &) { return QVariant(false); });
    TDreamClass engine(&fake, nullptr);
    TsysmsgInfo info;
    info.UserCode = QStringLiteral("0001");
    QString errorText;
    // kBillScreens reaches the parameters step, so every failing row gets there in order.
    QVERIFY(!engine.LoadLoginInfo(info, itemsOf(kBillScreens), errorText));
    QCOMPARE(errorText, error);
    const QVariantMap got = fieldsOf(info);
    for (auto it = expect.cbegin(); it != expect.cend(); ++it)
        QCOMPARE(got.value(it.key()).toString(), it.value().toString());
}

void TestLookupEngine::loginSetWithoutParametersAsksNoParameters_data()
{
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<int>("parameterCalls");
    // Sets made only of 1, 3 and 4, or empty, skip GetSystemParameters. Member 2 alone, or a
    // member the engine does not know, makes it ask once.
    QTest::newRow("1, 3, 4") << QList<int>{1, 3, 4} << 0;
    QTest::newRow("empty set") << QList<int>{} << 0;
    QTest::newRow("date-time alone asks") << QList<int>{2} << 1;
    QTest::newRow("a member the module never uses asks") << QList<int>{135} << 1;
}

void TestLookupEngine::loginSetWithoutParametersAsksNoParameters()
{
    QFETCH(QList<int>, items);
    QFETCH(int, parameterCalls);
    LookupFixture fixture;
    FakeCoordinator fake;
    forwardAll(fake, fixture.coordinator());
    TDreamClass engine(&fake, nullptr);
    TsysmsgInfo info;
    QString errorText;
    QVERIFY(engine.LoadLoginInfo(info, itemsOf(items), errorText));
    QCOMPARE(fake.count(DispId::GetSystemParameters), parameterCalls);
    // DatabaseType is filled even for an empty set, from the answer read at construction.
    QCOMPARE(info.DatabaseType, QStringLiteral("SQLSERVER"));
}

void TestLookupEngine::checkGoodsState_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("unitType");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QList<int>>("ops");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    // 16 is the out-return and 18 the in-return operation, as the messages of the rows that fail
    // each one show.
    const QList<int> out{16}, in{18}, both{16, 18};
    const QString notListed = QStringLiteral("该商品不在目录！");
    // 010101 has an own-department row with state 0001 allowing both. It also has a class row
    // through FL1 with 0002 forbidding out-returns, and the own row wins.
    QTest::newRow("own row allows, class row forbids") << ""
                                                       << "00"
                                                       << "010101"
                                                       << "01" << both << false << true << "";
    // 010102 has only the FL1 class row, state 0002, whose f_yxxsth of 0 forbids operation 16.
    QTest::newRow("no own row: class row decides")
            << ""
            << "00"
            << "010102"
            << "01" << out << false << false << "该商品不能调出方退货调拨！";
    // 010103's own row has state 0003 with f_yxjhth 0, so operation 18 fails while operation 16
    // alone passes.
    QTest::newRow("in-return forbidden")
            << ""
            << "00"
            << "010103"
            << "01" << both << false << false << "该商品不能调入方退货调拨！";
    QTest::newRow("out-return alone passes the same goods") << ""
                                                            << "00"
                                                            << "010103"
                                                            << "01" << out << false << true << "";
    // State 0000 is refused as not listed, although its flags allow both directions.
    QTest::newRow("state 0000 not in catalogue") << ""
                                                 << "00"
                                                 << "010201"
                                                 << "01" << out << false << false << notListed;
    // 020101 has a row only for department 02, so department 01 finds none.
    QTest::newRow("other department only") << ""
                                           << "00"
                                           << "020101"
                                           << "01" << out << false << false << notListed;
    // With the table empty the check gives a message different from the missing-row one.
    QTest::newRow("empty control table")
            << "delete from tblsdkz"
            << "00"
            << "020101"
            << "01" << out << false << false << "数据库系统忙,请稍后...";
    // Unit 10 passes 020101 for department 01, so the department is not matched.
    QTest::newRow("unit 10 ignores the department") << ""
                                                    << "10"
                                                    << "020101"
                                                    << "01" << both << false << true << "";
    // Unit 02 does not fall back to the FL1 class row that decides for unit 00.
    QTest::newRow("unit 02 reads only the own row") << ""
                                                    << "02"
                                                    << "010102"
                                                    << "01" << out << false << false << notListed;
    // An empty unit type is stored as 00 on the engine, which the test checks at the end.
    QTest::newRow("empty unit type counts as 00") << ""
                                                  << ""
                                                  << "010101"
                                                  << "01" << both << false << true << "";
    // Department 0101 is cut to 2 characters, the length of level-1 code 01. So the inserted 0101
    // row is never matched, and the class row forbids the out-return.
    QTest::newRow("department cut to the level-1 length")
            << "insert into tblsdkz values(1,'0101','010102','0001')"
            << "00"
            << "010102"
            << "0101" << out << false << false << "该商品不能调出方退货调拨！";
    // With no level-1 department the cut length is 20, so 0101 stays whole, matches the inserted
    // 0001 row and passes.
    QTest::newRow("no level-1 department: 20 characters")
            << "delete from tbbmda where f_jb=1;"
               "insert into tblsdkz values(1,'0101','010102','0001')"
            << "00"
            << "010102"
            << "0101" << out << false << true << "";
    // The skip flag passes a goods item that would otherwise be not listed, with no message.
    QTest::newRow("skip flag") << ""
                               << "00"
                               << "020101"
                               << "01" << out << true << true << "";
    // A quote in the codes gives a plain not-listed result rather than a statement error.
    QTest::newRow("quote in codes") << ""
                                    << "00"
                                    << "0'1"
                                    << "0'1" << out << false << false << notListed;
    // This setup is not SQL; it selects check mode 1, which the engine refuses.
    QTest::newRow("mode other than 0 refused")
            << "mode1"
            << "00"
            << "010101"
            << "01" << out << false << false << "不支持的商品经营状态检查方式！";
}

void TestLookupEngine::checkGoodsState()
{
    QFETCH(QString, setup);
    QFETCH(QString, unitType);
    QFETCH(QString, goods);
    QFETCH(QString, department);
    QFETCH(QList<int>, ops);
    QFETCH(bool, skip);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    LookupFixture fixture;
    // mode1 switches the mode instead of running SQL.
    const int mode = setup == QLatin1String("mode1") ? 1 : 0;
    if (!setup.isEmpty() && mode == 0)
        fixture.exec(setup);
    TDreamClass engine(fixture.coordinator(), nullptr);
    engine.UnitType = unitType;
    TGoodsOperations operations;
    for (int m : ops)
        operations.insert(m);
    QString errorText;
    QCOMPARE(engine.CheckGoodsState(goods, department, operations, mode, QString(), QString(),
                                    errorText, skip),
             ok);
    QCOMPARE(errorText, error);
    if (unitType.isEmpty() && mode == 0)
        QCOMPARE(engine.UnitType, QStringLiteral("00"));
}

void TestLookupEngine::departmentCodeLengthIsReadOnce()
{
    LookupFixture fixture;
    FakeCoordinator fake;
    forwardAll(fake, fixture.coordinator());
    TDreamClass engine(&fake, nullptr);
    QString errorText;
    QVERIFY(engine.CheckGoodsState(QStringLiteral("010101"), QStringLiteral("0101"), {16}, 0, {},
                                   {}, errorText, false));
    // 2 is the length of level-1 department code 01.
    QCOMPARE(engine.DeptCodeLength, 2);
    const int calls = fake.count(DispId::OpenDataPacket);
    QVERIFY(engine.CheckGoodsState(QStringLiteral("010101"), QStringLiteral("0101"), {18}, 0, {},
                                   {}, errorText, false));
    // The second check makes only the control query, so the level-1 length is read once per
    // engine.
    QCOMPARE(fake.count(DispId::OpenDataPacket), calls + 1); // the control query alone
}

void TestLookupEngine::checkGoodsStateHostFailure()
{
    FakeCoordinator fake;
    fake.throwOn(DispId::OpenDataPacket, "连接已断开");
    TDreamClass engine(&fake, nullptr);
    QString errorText;
    QVERIFY(!engine.CheckGoodsState(QStringLiteral("010101"), QStringLiteral("01"), {16}, 0, {}, {},
                                    errorText, false));
    // The thrown message becomes the error text unchanged.
    QCOMPARE(errorText, QStringLiteral("连接已断开"));
}

void TestLookupEngine::isBundleGoods_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("fault"); // "", "throw" or "refuse"
    QTest::addColumn<int>("result");
    // 020101 has two rows in tbkbsp, yet the result is 1, not a count.
    QTest::newRow("listed twice") << "020101"
                                  << "" << 1;
    QTest::newRow("not listed") << "010101"
                                << "" << 0;
    // A quote in the code gives 0, not an error.
    QTest::newRow("quote in the code") << "0'1"
                                       << "" << 0;
    // Both a throw and a refused statement give -1 and one error prompt on the engine's owner.
    QTest::newRow("query throws") << "020101"
                                  << "throw" << -1;
    QTest::newRow("host refuses the statement") << "020101"
                                                << "refuse" << -1;
}

void TestLookupEngine::isBundleGoods()
{
    QFETCH(QString, code);
    QFETCH(QString, fault);
    QFETCH(int, result);
    LookupFixture fixture;
    FakeCoordinator fake;
    forwardAll(fake, fixture.coordinator());
    if (fault == QLatin1String("throw"))
        fake.throwOn(DispId::OpenDataPacket);
    if (fault == QLatin1String("refuse"))
        fake.on(DispId::OpenDataPacket, [](QVariantList &args) {
            // The fake puts a host message in the second argument and reports failure.
            args[1] = QVariantList{QStringLiteral("no such table: tbkbsp")};
            return QVariant(false);
        });
    QWidget owner;
    TDreamClass engine(&fake, &owner);
    QCOMPARE(engine.IsBundleGoods(code), result);
    const QList<PromptRequest> shown = m_prompts->requests();
    m_prompts->clear();
    QCOMPARE(shown.size(), result < 0 ? 1 : 0);
    if (result < 0) {
        QCOMPARE(shown[0].text, QStringLiteral("取商品捆绑表时出错！"));
        QCOMPARE(shown[0].caption, QStringLiteral("错误"));
        QCOMPARE(shown[0].icon, MsgIcon::Error);
        QCOMPARE(shown[0].owner, &owner);
    }
}

void TestLookupEngine::getStockQty_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("qty");
    // Quantity is opening plus inflow minus outflow, summed over stores whose code starts with
    // prefix. 010102 has 4 in store 01 and 6 in store 02, so 10, or 6 with prefix 02.
    QTest::newRow("all stores") << "202401"
                                << ""
                                << "010102" << 10.0;
    QTest::newRow("store prefix") << "202401"
                                  << "02"
                                  << "010102" << 6.0;
    // 010103 gives 6 + 0 - 1 = 5.
    QTest::newRow("inflow and outflow") << "202401"
                                        << ""
                                        << "010103" << 5.0;
    QTest::newRow("no stock row") << "202401"
                                  << ""
                                  << "020101" << 0.0;
    // The fixture creates only the 202401 month tables, and a missing table gives 0, not a
    // failure.
    QTest::newRow("month without a table") << "202402"
                                           << ""
                                           << "010102" << 0.0;
    // A month containing a quote also gives 0.
    QTest::newRow("month that is no month") << "2024'1"
                                            << ""
                                            << "010102" << 0.0;
    QTest::newRow("quote in prefix and code") << "202401"
                                              << "0'"
                                              << "0'1" << 0.0;
}

void TestLookupEngine::getStockQty()
{
    QFETCH(QString, month);
    QFETCH(QString, prefix);
    QFETCH(QString, code);
    QFETCH(double, qty);
    LookupFixture fixture;
    TDreamClass engine(fixture.coordinator(QStringLiteral("DB2")), nullptr);
    QCOMPARE(engine.GetStockQty(month, prefix, code), qty);
}

void TestLookupEngine::goodsRecordWritten_data()
{
    // The same record must come back under each dialect the coordinator answers.
    QTest::addColumn<QString>("dialect");
    QTest::newRow("SQL Server") << "SQLSERVER";
    QTest::newRow("DB2") << "DB2";
    QTest::newRow("Oracle") << "ORACLE";
}

void TestLookupEngine::goodsRecordWritten()
{
    QFETCH(QString, dialect);
    LookupFixture fixture;
    QWidget panel;
    panel.resize(800, 400);
    // Parented to panel, so it is deleted with it.
    auto *grid = new QTableWidget(3, 3, &panel);
    TDreamClass engine(fixture.coordinator(dialect), &panel);

    // One final match by code: detail query, largest base pack 6 → pack rule applies.
    TGoodsInfo g;
    engine.ShowGoodsList(0, &panel, 0, 0, 0, 0, ColorRef::White, g, QStringLiteral("010102"), grid,
                         grid, QString(), QString(), false);
    QCOMPARE(g.Code, QStringLiteral("010102"));
    QCOMPARE(g.ArticleNo, QStringLiteral("KL-0011"));
    QCOMPARE(g.Name, QStringLiteral("雪碧"));
    QCOMPARE(g.BatchFlag, 1);
    QCOMPARE(g.SubCodeFlag, 0);
    QCOMPARE(g.Origin, QStringLiteral("广州"));
    QCOMPARE(g.Model, QStringLiteral("500ml"));
    QCOMPARE(g.TaxRate, 13.0);
    QCOMPARE(g.OutputTaxRate, 17.0);
    QCOMPARE(g.Unit, QStringLiteral("瓶"));
    QCOMPARE(g.ManufacturerCode, QStringLiteral("C1"));
    QCOMPARE(g.ShelfLife, 365);
    QCOMPARE(g.RetailPrice, 3.0);
    QCOMPARE(g.MemberPrice, 2.8);
    QCOMPARE(g.LastPurchasePrice, 2.1);
    QCOMPARE(g.MinPrice, 2.5);
    QCOMPARE(g.MaxPrice, 3.5);
    QCOMPARE(g.MaxStock, 100.0);
    QCOMPARE(g.MinStock, 10.0);
    QCOMPARE(g.CreatedDate, QStringLiteral("20230105"));
    QCOMPARE(g.SalesControl, 1);
    QCOMPARE(g.GoodsLevel, 3);
    QCOMPARE(g.Category, QStringLiteral("0101"));
    // 6901002 is 010102's only barcode row, with a pack of 6 箱 and sequence 3.
    QCOMPARE(g.Barcode, QStringLiteral("6901002"));
    QCOMPARE(g.BarcodeSeq, 3);
    QCOMPARE(g.PackUnit, QStringLiteral("箱"));
    QCOMPARE(g.PackRatio, 6.0);
    QCOMPARE(g.PackPrice, 3.0);

    // Accepted from the list (re-read by code): a single-unit pack gives ratio 1, no unit,
    // price 0, and no sub-code.
    engine.ShowGoodsList(2, &panel, 0, 0, 0, 0, ColorRef::White, g, QStringLiteral("KL"), grid,
                         grid, QString(), QString(), false);
    // Mode 2 with KL matches more than one article, so the list stays open for Return to accept
    // its current row, 010101.
    QVERIFY(engine.ListShown());
    QTest::keyClick(engine.ListView.data(), Qt::Key_Return);
    QCOMPARE(g.Code, QStringLiteral("010101"));
    QCOMPARE(g.Barcode, QStringLiteral("6901001"));
    QCOMPARE(g.BarcodeSeq, 1);
    QCOMPARE(g.PackUnit, QString());
    QCOMPARE(g.PackRatio, 1.0);
    QCOMPARE(g.PackPrice, 0.0);
    QCOMPARE(g.SubCode, QString());

    // Sub-code fields come with a one-row barcode match; the detail query takes the
    // sub-code model from the barcode row's own f_ggxh.
    fixture.exec(QStringLiteral("update tbsptm set f_ggxh='1袋' where f_sptm='6902001'"));
    engine.ShowGoodsList(3, &panel, 0, 0, 0, 0, ColorRef::White, g, QStringLiteral("6902001"), grid,
                         grid, QString(), QString(), false);
    QCOMPARE(g.Code, QStringLiteral("010201"));
    QCOMPARE(g.SubCode, QStringLiteral("Z1"));
    QCOMPARE(g.SubCodeName, QStringLiteral("原味"));
    // 1袋 comes from the barcode row just updated, not from tbzmda's 100g.
    QCOMPARE(g.SubCodeSpec, QStringLiteral("1袋"));
}

void TestLookupEngine::barcodeListShowsSubCodesAndRoundedPrice()
{
    LookupFixture fixture;
    QWidget panel;
    panel.resize(800, 400);
    TDreamClass engine(fixture.coordinator(), &panel);
    TGoodsInfo g;
    // Barcode prefix 6902 matches 010201's two barcodes, one row per sub-code; no grids are
    // passed.
    engine.ShowGoodsList(3, &panel, 0, 0, 0, 0, ColorRef::White, g, QStringLiteral("6902"), nullptr,
                         nullptr, QString(), QString(), false);
    QVERIFY(engine.ListShown());
    DreamListView *lv = engine.ListView.data();
    QCOMPARE(lv->columnCount(), 7);
    // The list is 105 of its own units wide for seven columns.
    QCOMPARE(lv->width(), 105 * lv->unit());
    QCOMPARE(lv->rowCount(), 2);
    // Row 1 is the second barcode, 6902002, with sub-code Z2.
    const QStringList row{lv->row(1)->text(0), lv->row(1)->text(1), lv->row(1)->text(2),
                          lv->row(1)->text(3), lv->row(1)->text(4), lv->row(1)->text(5),
                          lv->row(1)->text(6)};
    QCOMPARE(row, (QStringList{"010201", "6902002", "O'Brien薯片", "Z2", "番茄味", "100g",
                               "5.26"})); // 5.255 rounds half away from zero
}

void TestLookupEngine::twoDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Rounded as typed, halves away from zero, although 2.675 is 2.67499... as a double.
    QTest::newRow("half up") << 2.675 << "2.68";
    // -1.005 goes to -1.01, away from zero.
    QTest::newRow("half away from zero") << -1.005 << "-1.01";
    QTest::newRow("whole") << 12.0 << "12.00";
    // A negative value that rounds to zero is written without a minus sign, like minus zero below.
    QTest::newRow("rounds to nothing, no sign") << -0.004 << "0.00";
    QTest::newRow("minus zero") << -0.0 << "0.00";
    // Either side of 10^12, where the text stops being written without a double between.
    QTest::newRow("carried past 10^12") << 999999999999.995 << "1000000000000.00";
    QTest::newRow("above 10^12") << 1234567890123.456 << "1234567890123.46";
    // Far above, the value is written as the double holds it, not as its shortest decimal.
    QTest::newRow("far above") << -1.23456789012345e17 << "-123456789012344992.00";
}

// The list's prices and stocks: rounded to two places as typed, with exactly two places.
void TestLookupEngine::twoDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // The whole text is compared, so both the rounding and the two fixed places are checked.
    QCOMPARE(FormatTwoDecimals(value), text);
}

// QTEST_MAIN with widgets in use creates a QApplication, which the engine's list windows and key
// clicks need.
QTEST_MAIN(TestLookupEngine)
#include "tst_lookup_engine.moc"
