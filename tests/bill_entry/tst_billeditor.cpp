// The bill's rules without a screen: quantities, the line check, the scan merge, the stock
// decision, the stamps of a save and the resend of a bill sent without an answer.

#include "BillData.h"
#include "BillEditor.h"
#include "ClientDataSet.h"

#include <QTest>

// Needed so that QTest::addColumn and QTEST can carry the refusal kind in a data row.
Q_DECLARE_METATYPE(LineRefusal::Kind)

namespace {

/// An editor with one line of goods G1 and a stock query that answers what it is told.
struct Fixture
{
    // Builds an editor with one line of G1 whose f_dwbl is the given ratio; decimals and limit go
    // to setRules.
    explicit Fixture(double ratio = 1, int decimals = 2, int limit = 100)
    {
        editor.setRules(decimals, limit);
        TTransferRecord &r = editor.lines().Add();
        r.f_spbm = QStringLiteral("G1");
        r.f_dwbl = ratio;
        // The stock query records each request as "location/code" and answers with stock;
        // std::nullopt stands for a stock that could not be read.
        editor.setStockQuery([this](const QString &location, const QString &code) {
            asked << location + QLatin1Char('/') + code;
            return stock;
        });
        // The goods-state query refuses exactly when stateError is non-empty and hands that text
        // back as the error.
        editor.setGoodsStateQuery([this](const QString &code, QString &error) {
            stateAsked << code;
            error = stateError;
            return stateError.isEmpty();
        });
    }
    TTransferRecord &line() { return editor.lines().Items(0); }

    BillEditor editor;
    // The default of 1000 covers every quantity a case types, so only the cases that set stock
    // lower hit the stock check.
    std::optional<double> stock = 1000;
    QString stateError;
    QStringList asked;
    QStringList stateAsked;
};

// Builds the packet a save would send, so the resend tests can compare packets the way BillEditor
// does.
DataPacket entryPacket(const TTransferRecords &lines, const QString &billNo)
{
    ClientDataSet cds;
    BillData::FillEntryPass(cds, lines, billNo);
    return cds.data();
}

} // namespace

// Checks BillEditor's rules on lines and on save without a screen. The stock and goods-state
// queries are replaced by Fixture's lambdas.
class TestBillEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineTotal_data();
    void lineTotal();
    void split_data();
    void split();
    void refusal_data();
    void refusal();
    void acceptedLine();
    void stockDecision_data();
    void stockDecision();
    void scanMerge_data();
    void scanMerge();
    void goodsOnALine_data();
    void goodsOnALine();
    void stamp_data();
    void stamp();
    void timeOfSaving_data();
    void timeOfSaving();
    void resendKeepsTheFirstTime();
    void unitsOfALine_data();
    void unitsOfALine();
    void stockReadAtThePick();
    void reasons_data();
    void reasons();
};

void TestBillEditor::lineTotal_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("loose");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("total");

    // Worked totals: whole packs times the ratio plus the loose units. Two packs of 12 plus 3
    // gives 27, and 3 packs at ratio 1.2 give 3.6. A blank cell counts as zero.
    QTest::newRow("unit line") << 1.0 << 2 << "0.00"
                               << "5" << true << 5.0;
    QTest::newRow("packs and loose") << 12.0 << 2 << "2"
                                     << "3" << true << 27.0;
    QTest::newRow("decimal ratio") << 1.2 << 2 << "3"
                                   << "" << true << 3.6;
    QTest::newRow("both blank") << 12.0 << 2 << ""
                                << " " << true << 0.0;
    // 1.005 is rounded as typed, not from the binary double just below it, so the half goes up to
    // 1.01.
    QTest::newRow("halves go up as typed") << 1.0 << 2 << ""
                                           << "1.005" << true << 1.01;
    // Each cell is rounded to the decimals first: 0.25 at one decimal is 0.3, and times 10 that
    // makes 3, not 2.5.
    QTest::newRow("rounded before the ratio") << 10.0 << 1 << "0.25"
                                              << "0" << true << 3.0;
    // At zero decimals 2.5 rounds away from zero to 3.
    QTest::newRow("no decimals") << 1.0 << 0 << ""
                                 << "2.5" << true << 3.0;
    // Full-width digits, point and minus are read as ASCII: one pack of 12 plus -0.5 gives 11.5.
    QTest::newRow("full-width") << 12.0 << 2 << "１"
                                << "－０．５" << true << 11.5;
    // Negative cells keep their signs: -1 times 6 plus -2 gives -8.
    QTest::newRow("negative") << 6.0 << 2 << "-1"
                              << "-2" << true << -8.0;
    QTest::newRow("text") << 1.0 << 2 << ""
                          << "abc" << false << 0.0;
    QTest::newRow("text in whole") << 12.0 << 2 << "1x"
                                   << "2" << false << 0.0;
    // A number that overflows to infinity is refused like text.
    QTest::newRow("infinite") << 1.0 << 2 << ""
                              << "1e999" << false << 0.0;
}

void TestBillEditor::lineTotal()
{
    QFETCH(double, ratio);
    QFETCH(int, decimals);
    QFETCH(QString, whole);
    QFETCH(QString, loose);
    QFETCH(bool, number);
    QFETCH(double, total);
    Fixture f(ratio, decimals);
    // nullopt means the cells do not hold a number.
    const std::optional<double> t = f.editor.lineTotal(0, whole, loose);
    QCOMPARE(t.has_value(), number);
    if (number)
        QCOMPARE(*t, total);
}

void TestBillEditor::split_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("loose");

    // split reverses lineTotal: 27 at ratio 12 is 2 whole packs and 3 loose units. The texts carry
    // the rule's decimals.
    QTest::newRow("packs and rest") << 12.0 << 2 << 27.0 << "2.00"
                                    << "3.00";
    QTest::newRow("unit line") << 1.0 << 2 << 27.0 << "0.00"
                               << "27.00";
    // A zero ratio puts the whole total into the loose cell rather than dividing by zero.
    QTest::newRow("no ratio") << 0.0 << 2 << 4.5 << "0.00"
                              << "4.50";
    // 3.6 at ratio 1.2 is exactly 3 packs with nothing loose.
    QTest::newRow("decimal ratio") << 1.2 << 2 << 3.6 << "3.00"
                                   << "0.00";
    QTest::newRow("decimal rest") << 12.0 << 3 << 25.5 << "2.000"
                                  << "1.500";
    QTest::newRow("no decimals") << 10.0 << 0 << 25.0 << "2"
                                 << "5";
    // A total below one pack, 5 against 24, stays loose.
    QTest::newRow("below one pack") << 24.0 << 2 << 5.0 << "0.00"
                                    << "5.00";
    // Negative totals split with both parts negative: -13 at 12 is -1 pack and -1 loose.
    QTest::newRow("negative") << 12.0 << 2 << -13.0 << "-1.00"
                              << "-1.00";
}

void TestBillEditor::split()
{
    QFETCH(double, ratio);
    QFETCH(int, decimals);
    QFETCH(double, total);
    Fixture f(ratio, decimals);
    const QuantityTexts shown = f.editor.split(0, total);
    QTEST(shown.whole, "whole");
    QTEST(shown.loose, "loose");
}

// Each row gives one cause of refusal. column is the cell the cursor goes back to, or -1 for none,
// and error marks the refusals the screen shows as errors rather than warnings.
void TestBillEditor::refusal_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("salesControl");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("loose");
    QTest::addColumn<bool>("stockRead");
    QTest::addColumn<double>("stock");
    QTest::addColumn<QString>("stateError");
    QTest::addColumn<LineRefusal::Kind>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("error");

    const QString none;
    // Text that is not a number is an error with no column.
    QTest::newRow("not a number") << 1.0 << 0 << ""
                                  << "5a" << true << 1000.0 << none << LineRefusal::BadNumber << -1
                                  << "录入的数据有误!" << true;
    // 101 loose units are over the fixture's limit of 100, and the cursor goes to the loose cell.
    QTest::newRow("over the limit") << 1.0 << 0 << ""
                                    << "101" << true << 1000.0 << none << LineRefusal::OverLimit
                                    << int(BillCol::Loose) << "报损数量不能大于100!" << false;
    // 8 packs of 12 plus 5 make 101, also over 100; the whole-pack cell is blamed because packs
    // were typed.
    QTest::newRow("over the limit in packs")
            << 12.0 << 0 << "8"
            << "5" << true << 1000.0 << none << LineRefusal::OverLimit << int(BillCol::Whole)
            << "报损数量不能大于100!" << false;
    // A stock that cannot be read refuses the line with an error.
    QTest::newRow("stock unread") << 1.0 << 0 << ""
                                  << "5" << false << 0.0 << none << LineRefusal::StockUnread << -1
                                  << "取库存时出错!" << true;
    // A stock of 4.5 does not cover 5; the message names the goods and shows the stock at two
    // decimals.
    QTest::newRow("stock short") << 1.0 << 0 << ""
                                 << "5" << true << 4.5 << none << LineRefusal::StockShort << -1
                                 << "商品(G1)报损数量超过了当前库存,当前库存为4.50" << true;
    // With f_xskz at 1, a total of 2.5 is refused because it is not a whole number.
    QTest::newRow("whole numbers only")
            << 1.0 << 1 << ""
            << "2.5" << true << 1000.0 << none << LineRefusal::NotWhole << int(BillCol::Loose)
            << "合计数量不能为小数，请重新输入" << false;
    // 0.1 of a pack of 12 is 1.2, not whole, so the whole-pack cell is blamed.
    QTest::newRow("whole numbers only, in packs")
            << 12.0 << 1 << "0.1"
            << "0" << true << 1000.0 << none << LineRefusal::NotWhole << int(BillCol::Whole)
            << "合计数量不能为小数，请重新输入" << false;
    // Zero in both cells is refused as zero, before the stock of 0 is consulted.
    QTest::newRow("zero") << 12.0 << 0 << "0"
                          << "0" << true << 0.0 << none << LineRefusal::Zero << int(BillCol::Loose)
                          << "报损数量不能为零!" << false;
    QTest::newRow("negative") << 12.0 << 0 << ""
                              << "-3" << true << 0.0 << none << LineRefusal::Negative
                              << int(BillCol::Loose) << "不允许报损数量为负!" << false;
    // The goods-state refusal points the cursor at the goods code and repeats the host's own text.
    QTest::newRow("goods state") << 1.0 << 0 << ""
                                 << "5" << true << 1000.0 << "该商品不允许退货!"
                                 << LineRefusal::GoodsState << int(BillCol::GoodsCode)
                                 << "该商品不允许退货!" << false;
}

void TestBillEditor::refusal()
{
    QFETCH(double, ratio);
    QFETCH(int, salesControl);
    QFETCH(QString, whole);
    QFETCH(QString, loose);
    QFETCH(bool, stockRead);
    QFETCH(double, stock);
    QFETCH(QString, stateError);
    Fixture f(ratio);
    // The refused line is the second: the refusal names it.
    f.editor.lines().Add() = f.line();
    f.editor.lines().Items(1).f_xskz = salesControl;
    f.stock = stockRead ? std::optional<double>(stock) : std::nullopt;
    f.stateError = stateError;

    const std::optional<LineRefusal> refused = f.editor.checkLine(1, whole, loose);
    QVERIFY(refused);
    QTEST(refused->kind, "kind");
    QCOMPARE(refused->line, 1);
    QTEST(refused->column, "column");
    QTEST(refused->message, "message");
    // Only BadNumber, StockUnread and StockShort come back as errors in these rows; the rest are
    // warnings.
    QTEST(refused->isError(), "error");
}

// A line that passes keeps its total and the stock found; the stock is asked at the source
// location, the goods state not again for goods a scan has just checked.
void TestBillEditor::acceptedLine()
{
    // Packs of 12 and a stock of 40, which covers the 27 typed.
    Fixture f(12);
    f.stock = 40;
    QVERIFY(!f.editor.checkLine(0, QStringLiteral("2"), QStringLiteral("3")));
    QCOMPARE(f.line().f_bssl, 27.0);
    QCOMPARE(f.line().f_kcsl, 40.0);
    QCOMPARE(f.asked, QStringList{QStringLiteral("RQC/G1")});
    QCOMPARE(f.stateAsked, QStringList{QStringLiteral("G1")});

    // The fourth argument names goods a scan has just checked; the state query is skipped for
    // them, and one pack gives a total of 12.
    QVERIFY(!f.editor.checkLine(0, QStringLiteral("1"), QString(), QStringLiteral("G1")));
    QCOMPARE(f.line().f_bssl, 12.0);
    QCOMPARE(f.stateAsked.size(), 1);
}

void TestBillEditor::stockDecision_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("covered");

    // Stock covers the quantity when it is at least as large; equal counts, and zero covers zero.
    QTest::newRow("more than asked") << 10.0 << 4.0 << true;
    QTest::newRow("exactly") << 4.0 << 4.0 << true;
    QTest::newRow("short") << 3.99 << 4.0 << false;
    QTest::newRow("none for none") << 0.0 << 0.0 << true;
    // A negative stock covers nothing.
    QTest::newRow("negative stock") << -2.0 << 1.0 << false;
}

void TestBillEditor::stockDecision()
{
    QFETCH(double, stock);
    QFETCH(double, quantity);
    QFETCH(bool, covered);
    Fixture f;
    // -99 is a marker that shows whether checkStock wrote the stock it read.
    f.line().f_kcsl = -99;
    f.stock = stock;
    const std::optional<LineRefusal> refused = f.editor.checkStock(0, quantity);
    QCOMPARE(!refused, covered);
    // The stock found is kept only when it covers the quantity.
    QCOMPARE(f.line().f_kcsl, covered ? stock : -99.0);
    if (refused)
        QCOMPARE(refused->kind, LineRefusal::StockShort);
}

void TestBillEditor::scanMerge_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("barcodeSeq");
    QTest::addColumn<double>("packRatio");
    QTest::addColumn<int>("line");
    QTest::addColumn<double>("total");

    // Line 0: G1 by the unit; line 1: G2 in packs of 12, 1 pack and 2 on show.
    QTest::newRow("unit barcode adds one") << "G2" << 0 << 12.0 << 1 << 15.0;
    // A pack barcode adds its packRatio in units: 14 plus 12 is 26.
    QTest::newRow("pack barcode adds a pack") << "G2" << 1 << 12.0 << 1 << 26.0;
    // Another pack size of the same goods adds its own ratio: 14 plus 6 is 20.
    QTest::newRow("another pack of the goods") << "G2" << 2 << 6.0 << 1 << 20.0;
    QTest::newRow("first line of the goods") << "G1" << 0 << 1.0 << 0 << 4.0;
}

void TestBillEditor::scanMerge()
{
    QFETCH(QString, code);
    QFETCH(int, barcodeSeq);
    QFETCH(double, packRatio);
    QFETCH(int, line);
    QFETCH(double, total);
    Fixture f;
    TTransferRecord &packs = f.editor.lines().Add();
    packs.f_spbm = QStringLiteral("G2");
    packs.f_dwbl = 12;
    const QStringList whole = {QStringLiteral("0.00"), QStringLiteral("1.00")};
    const QStringList loose = {QStringLiteral("3.00"), QStringLiteral("2.00")};

    // lineOf finds the line that already holds the goods, so a scan adds to that line instead of
    // opening a new one.
    QCOMPARE(f.editor.lineOf(code), line);
    const std::optional<double> after =
            f.editor.totalAfterScan(line, whole.at(line), loose.at(line), barcodeSeq, packRatio);
    QVERIFY(after);
    QCOMPARE(*after, total);
    // When the shown cells are not a number, no total after the scan can be worked out.
    QVERIFY(!f.editor.totalAfterScan(line, QStringLiteral("?"), QString(), barcodeSeq, packRatio));
}

void TestBillEditor::goodsOnALine_data()
{
    QTest::addColumn<int>("barcodeSeq");
    QTest::addColumn<double>("packRatio");
    QTest::addColumn<bool>("newLine");
    QTest::addColumn<double>("outputTaxRate");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("tax");
    QTest::addColumn<double>("firstScan");

    // A unit barcode keeps the goods' own unit at ratio 1. An output rate of 17 percent becomes
    // the fraction 0.17.
    QTest::newRow("unit barcode") << 0 << 12.0 << true << 17.0 << "瓶" << 1.0 << 0.17 << 1.0;
    // A pack barcode takes the pack unit and ratio, and the first scan counts one pack, 12.
    QTest::newRow("pack barcode") << 1 << 12.0 << true << 17.0 << "箱" << 12.0 << 0.17 << 12.0;
    // With a ratio of 0.5 the first scan is still counted as 1. Without an output rate, the tax
    // rate of 13 gives 0.13.
    QTest::newRow("pack of a half") << 2 << 0.5 << true << 0.0 << "箱" << 0.5 << 0.13 << 1.0;
    QTest::newRow("no output rate") << 0 << 1.0 << true << 0.0 << "瓶" << 1.0 << 0.13 << 1.0;
    // On an existing line the tax stays 0.13 even with an output rate of 17, and the first scan
    // counts the pack ratio, 6.
    QTest::newRow("picked again on its line")
            << 1 << 6.0 << false << 17.0 << "箱" << 6.0 << 0.13 << 6.0;
}

// A scan of goods not on the bill opens a line with them: one of the barcode's unit.
void TestBillEditor::goodsOnALine()
{
    QFETCH(int, barcodeSeq);
    QFETCH(double, packRatio);
    QFETCH(bool, newLine);
    QFETCH(double, outputTaxRate);
    Fixture f;
    const LineGoods goods{.code = QStringLiteral("G9"),
                          .name = QStringLiteral("矿泉水"),
                          .unit = QStringLiteral("瓶"),
                          .salesControl = 1,
                          .barcodeSeq = barcodeSeq,
                          .packUnit = QStringLiteral("箱"),
                          .packRatio = packRatio,
                          .taxRate = 13,
                          .outputTaxRate = outputTaxRate};
    QCOMPARE(f.editor.lineOf(goods.code), -1);
    // setGoods works on any line record; the editor sees it only because the record was added to
    // its lines.
    BillEditor::setGoods(f.editor.lines().Add(), goods, newLine);
    QCOMPARE(f.editor.lineOf(goods.code), 1);
    const TTransferRecord &r = f.editor.lines().Items(1);
    QCOMPARE(r.f_spmc, QStringLiteral("矿泉水"));
    QCOMPARE(r.f_bzjldw, QStringLiteral("瓶"));
    QCOMPARE(r.f_xskz, 1);
    QCOMPARE(r.f_jldwlx, barcodeSeq);
    QTEST(r.f_jldw, "unit");
    QTEST(r.f_dwbl, "ratio");
    QTEST(r.f_sl, "tax");
    QTEST(f.editor.firstScanTotal(1), "firstScan");
}

void TestBillEditor::stamp_data()
{
    QTest::addColumn<bool>("confirmed");
    // Rows cover an entry save with no confirm date and a re-save that carries one.
    QTest::newRow("entry save") << false;
    QTest::newRow("re-save of a stored bill") << true;
}

void TestBillEditor::stamp()
{
    QFETCH(bool, confirmed);
    BillEditor editor;
    for (int i = 0; i < 3; ++i) {
        TTransferRecord &r = editor.lines().Add();
        r.f_spbm = QStringLiteral("G%1").arg(i);
        // Every line starts with f_dnxh 7 so the test can see stamp renumber them.
        r.f_dnxh = 7;
        r.f_qrrq = QStringLiteral("20231231");
    }
    LineStamp s{QStringLiteral("202401050012"), QStringLiteral("20240105"), QStringLiteral("001"),
                QStringLiteral("欧阳诸葛明"), std::nullopt};
    if (confirmed)
        s.confirmDate = QStringLiteral("20240106");
    editor.stamp(s);
    for (int i = 0; i < 3; ++i) {
        const TTransferRecord &r = editor.lines().Items(i);
        QCOMPARE(r.f_spbm, QStringLiteral("G%1").arg(i));
        QCOMPARE(r.f_djh, QStringLiteral("202401050012"));
        QCOMPARE(r.f_dnxh, i);
        QCOMPARE(r.f_zdrq, QStringLiteral("20240105"));
        QCOMPARE(r.f_zdrbm, QStringLiteral("001"));
        // The name is cut to eight bytes on whole characters, counting two bytes for each of these
        // characters: four characters fill the eight.
        QCOMPARE(r.f_zdrmc, QStringLiteral("欧阳诸葛")); // eight bytes
        QCOMPARE(r.f_qrrq, confirmed ? QStringLiteral("20240106") : QStringLiteral("20231231"));
    }
}

void TestBillEditor::timeOfSaving_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("time");

    // Only a 14-digit answer yields a time: its last six digits, so a stamp ending 102030 gives
    // "102030".
    QTest::newRow("full stamp") << "20240105102030"
                                << "102030";
    QTest::newRow("midnight") << "20240105000000"
                              << "000000";
    // Thirteen or fifteen characters are refused; the length must be exactly 14.
    QTest::newRow("too short") << "2024010510203"
                               << "";
    QTest::newRow("too long") << "202401051020301"
                              << "";
    QTest::newRow("not a digit") << "2024010510203x"
                                 << "";
    // Full-width digits are refused here even though quantity cells accept them; only ASCII digits
    // count.
    QTest::newRow("other digits") << "２０２４０１０５１０２０３０"
                                  << "";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestBillEditor::timeOfSaving()
{
    QFETCH(QString, server);
    QFETCH(QString, time);
    const std::optional<QString> t = BillEditor::timeOfSaving(server);
    QCOMPARE(t.has_value(), !time.isEmpty());
    if (t)
        QCOMPARE(*t, time);
}

// A bill sent without an answer goes again with its first time, whatever number the host
// gave it meanwhile; a changed bill, or the next after one stored, takes a time of its own.
void TestBillEditor::resendKeepsTheFirstTime()
{
    BillEditor editor;
    editor.lines().Add().f_spbm = QStringLiteral("G1");
    const DataPacket sent = entryPacket(editor.lines(), QStringLiteral("202401050001"));
    // Before anything is sent there is no first time to reuse.
    QCOMPARE(editor.resendTime(sent), QString());

    editor.noteSent(sent, QStringLiteral("102030"));
    // The same lines under another bill number still count as the bill sent before, so the first
    // time comes back.
    QCOMPARE(editor.resendTime(entryPacket(editor.lines(), QStringLiteral("202401050007"))),
             QStringLiteral("102030"));

    // A changed quantity makes the packet another bill, and it gets no resend time.
    editor.lines().Items(0).f_bssl = 2;
    QCOMPARE(editor.resendTime(entryPacket(editor.lines(), QStringLiteral("202401050001"))),
             QString());

    // Once a save is stored, the packet sent before no longer counts as waiting for an answer.
    editor.noteStored();
    QCOMPARE(editor.resendTime(sent), QString());
}

// The slots defined below are declared in the class, so the main defined here still runs them.
QTEST_GUILESS_MAIN(TestBillEditor)

void TestBillEditor::unitsOfALine_data()
{
    QTest::addColumn<int>("barcodeSeq");
    QTest::addColumn<QString>("packUnit");
    QTest::addColumn<double>("packRatio");
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("loose");
    // A pack barcode shows the pack unit in the pack column and the goods' own unit in the loose
    // column.
    QTest::newRow("box of 24") << 1 << "箱" << 24.0 << "箱"
                               << "包";
    // A line in the goods' own unit shows no pack unit, as in the unit columns of the screen.
    QTest::newRow("the goods' own unit") << 0 << "" << 0.0 << ""
                                         << "包";
    // A pack of ratio 1 is the unit itself, so no pack unit is shown even though the barcode has
    // one.
    QTest::newRow("a pack of one") << 2 << "袋" << 1.0 << ""
                                   << "包";
}

void TestBillEditor::unitsOfALine()
{
    QFETCH(int, barcodeSeq);
    QFETCH(QString, packUnit);
    QFETCH(double, packRatio);
    QFETCH(QString, pack);
    QFETCH(QString, loose);
    TTransferRecord r;
    LineGoods g;
    g.code = QStringLiteral("G2");
    g.unit = QStringLiteral("包");
    g.barcodeSeq = barcodeSeq;
    g.packUnit = packUnit;
    g.packRatio = packRatio;
    BillEditor::setGoods(r, g, true);
    const UnitTexts units = BillEditor::units(r);
    QCOMPARE(units.pack, pack);
    QCOMPARE(units.loose, loose);
}

void TestBillEditor::stockReadAtThePick()
{
    Fixture f;
    f.stock = 357;
    // readStock asks at the source location for the line's goods and writes what it gets into
    // f_kcsl.
    f.editor.readStock(0);
    QCOMPARE(f.line().f_kcsl, 357.0);
    QCOMPARE(f.asked, QStringList{QStringLiteral("RQC/G1")});
    // Unread, the box shows none rather than the goods before.
    f.stock = std::nullopt;
    f.editor.readStock(0);
    QCOMPARE(f.line().f_kcsl, 0.0);
}

void TestBillEditor::reasons_data()
{
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<int>("line"); // -1: none refused
    // Each row lists the reasons of the lines in order; line is the first line refused, or -1 when
    // none is refused.
    QTest::newRow("every line") << QStringList{"01", "02"} << -1;
    QTest::newRow("the second without") << QStringList{"01", ""} << 1;
    // A reason made only of spaces counts as missing, so the first line is the one named.
    QTest::newRow("blanks are none") << QStringList{"  ", "02"} << 0;
    QTest::newRow("no lines") << QStringList() << -1;
}

void TestBillEditor::reasons()
{
    QFETCH(QStringList, reasons);
    QFETCH(int, line);
    BillEditor editor;
    for (const QString &reason : reasons)
        editor.lines().Add().f_zyyybm = reason;
    const std::optional<LineRefusal> refused = editor.checkReasons();
    QCOMPARE(refused.has_value(), line >= 0);
    if (!refused)
        return;
    QCOMPARE(refused->kind, LineRefusal::NoReason);
    QCOMPARE(refused->line, line);
    QCOMPARE(refused->column, int(BillCol::ReasonCode));
    // The message counts lines from 1 while the refusal's index counts from 0.
    QCOMPARE(refused->message, QStringLiteral("第%1行没有填写原因").arg(line + 1));
    QVERIFY(!refused->isError());
}

#include "tst_billeditor.moc"
