/*
 * Table-driven checks of the quantity helpers. RoundHalfUp and FormatRounded must round halves
 * away from zero, even where the stored double lies just under or over the half. SplitWholeLoose
 * divides a total into whole packs and loose units by a pack ratio, and TotalQuantity multiplies
 * the packs back and adds the loose units. Each test slot reads its row from the matching _data
 * slot through QFETCH. splitWholeLoose also feeds its result back into TotalQuantity to check that
 * the split loses nothing.
 */
#include "GridRoutines.h"

#include <QTest>
#include <limits>

class TestGridRoutines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundHalfUp_data();
    void roundHalfUp();
    void formatRounded_data();
    void formatRounded();
    void splitWholeLoose_data();
    void splitWholeLoose();
    void splitWholeLooseRefusesNonFinite();
    void totalQuantity_data();
    void totalQuantity();
};

void TestGridRoutines::roundHalfUp_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    // 2.675 is stored as slightly less than 2.675, so plain scaling and rounding of the double
    // would give 2.67. The expected 2.68 needs rounding by the decimal value.
    QTest::newRow("2.675 lies below its half in binary") << 2 << 2.675 << 2.68;
    QTest::newRow("negative half goes away from zero") << 2 << -2.675 << -2.68;
    QTest::newRow("2.5 to whole") << 0 << 2.5 << 3.0;
    QTest::newRow("0.5 to whole") << 0 << 0.5 << 1.0;
    QTest::newRow("-0.5 to whole") << 0 << -0.5 << -1.0;
    QTest::newRow("1.234 down") << 2 << 1.234 << 1.23;
    QTest::newRow("1.005 up") << 2 << 1.005 << 1.01;
    QTest::newRow("1.015 up") << 2 << 1.015 << 1.02;
    // 1.25 already has fewer digits than 3 decimals allow and must come back unchanged.
    QTest::newRow("fewer digits than decimals") << 3 << 1.25 << 1.25;
    QTest::newRow("whole number") << 2 << 7.0 << 7.0;
    QTest::newRow("zero") << 2 << 0.0 << 0.0;
    // 0.00005 lies exactly on the half at 4 decimals, so it goes up to 0.0001. 0.00004 in the next
    // row goes down to 0.
    QTest::newRow("tiny half in exponent form") << 4 << 0.00005 << 0.0001;
    QTest::newRow("tiny below half") << 4 << 0.00004 << 0.0;
    QTest::newRow("large with fraction") << 2 << 123456789.125 << 123456789.13;
    // A negative decimal count is expected to act as 0, so 2.5 rounds to 3.
    QTest::newRow("negative decimals act as 0") << -1 << 2.5 << 3.0;
    // With 14 integer digits the .5 is held exactly, and the next double is only about 0.002 away.
    // Any fixed nudge smaller than that is lost, yet the result must still go up to ...235.
    QTest::newRow("tie of 15 digits the nudge cannot reach")
            << 0 << 12345678901234.5 << 12345678901235.0;
    // At seven integer digits, .9995 must go up to the next whole number while .9994 in the next
    // row stays at .999. The two inputs differ by only 0.0001.
    QTest::newRow("large tie at 3 decimals") << 3 << 1200011.9995 << 1200012.0;
    QTest::newRow("large below the tie") << 3 << 1200011.9994 << 1200011.999;
    // 0.1 + 0.2 gives 0.30000000000000004 in binary. At 2 decimals it must come out equal to 0.3.
    QTest::newRow("sum that binary holds long") << 2 << 0.1 + 0.2 << 0.3;
}

void TestGridRoutines::formatRounded_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.675") << 2 << 2.675 << "2.68";
    QTest::newRow("1.005") << 2 << 1.005 << "1.01";
    QTest::newRow("-2.675") << 2 << -2.675 << "-2.68";
    // -0.001 rounds to zero at 2 decimals, and the text is expected without a minus sign.
    QTest::newRow("small negative to zero has no sign") << 2 << -0.001 << "0.00";
    QTest::newRow("padded") << 3 << 4.0 << "4.000";
    QTest::newRow("no decimals") << 0 << 2.5 << "3";
    QTest::newRow("large") << 3 << 1200011.999 << "1200011.999";
    QTest::newRow("tiny") << 4 << 0.00005 << "0.0001";
}

void TestGridRoutines::formatRounded()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // An exact string compare, so the padding, the sign and the number of decimals must all match.
    QCOMPARE(FormatRounded(decimals, value), expected);
}

void TestGridRoutines::roundHalfUp()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(double, expected);
    // QCOMPARE on doubles is fuzzy, so a difference in the last binary bits passes but a wrong
    // last kept digit fails.
    QCOMPARE(RoundHalfUp(decimals, value), expected);
}

void TestGridRoutines::splitWholeLoose_data()
{
    QTest::addColumn<double>("whole");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("expectedWhole");
    QTest::addColumn<double>("expectedLoose");
    // 30 units at 12 per pack: 30 / 12 = 2.5 truncates to 2 packs, and 30 - 24 = 6 stay loose. The
    // whole value passed in is replaced.
    QTest::newRow("30 by 12") << 0.0 << 30.0 << 12.0 << 2.0 << 6.0;
    // With a ratio of 1 or below, both inputs are expected back as they were: whole 7 and loose
    // 30.
    QTest::newRow("ratio 1 leaves whole alone") << 7.0 << 30.0 << 1.0 << 7.0 << 30.0;
    QTest::newRow("ratio 0.5") << 0.0 << 30.0 << 0.5 << 0.0 << 30.0;
    QTest::newRow("ratio 0") << 0.0 << 30.0 << 0.0 << 0.0 << 30.0;
    QTest::newRow("exact packs") << 0.0 << 24.0 << 12.0 << 2.0 << 0.0;
    QTest::newRow("less than a pack") << 0.0 << 5.0 << 12.0 << 0.0 << 5.0;
    // -30 / 12 = -2.5 truncates toward zero to -2 packs, leaving -6 loose, so the sign carries
    // into both parts.
    QTest::newRow("negative total truncates toward zero") << 0.0 << -30.0 << 12.0 << -2.0 << -6.0;
    // 3.6 and 1.2 are both inexact in binary. The split must still give 3 whole packs and exactly
    // 0 loose.
    QTest::newRow("decimal packs that binary divides short") << 0.0 << 3.6 << 1.2 << 3.0 << 0.0;
    QTest::newRow("fractional loose") << 0.0 << 26.5 << 12.0 << 2.0 << 2.5;
    // Large totals: a tolerance relative to the quotient used to round these up a pack.
    QTest::newRow("1200000011 by 12") << 0.0 << 1200000011.0 << 12.0 << 100000000.0 << 11.0;
    QTest::newRow("1200011.999 by 12") << 0.0 << 1200011.999 << 12.0 << 100000.0 << 11.999;
    QTest::newRow("99999999999.99 by 24") << 0.0 << 99999999999.99 << 24.0 << 4166666666.0 << 15.99;
    // 59.999 / 6 = 9.99983..., so 9 packs and 5.999 loose. The quotient must not be rounded up to
    // 10.
    QTest::newRow("just under a pack at 3 decimals") << 0.0 << 59.999 << 6.0 << 9.0 << 5.999;
    QTest::newRow("exact packs, large") << 0.0 << 1200000012.0 << 12.0 << 100000001.0 << 0.0;
    // 1000000.1 / 2.5 = 400000.04, so 400000 packs and 0.1 loose. Shows that ratios need not be
    // whole numbers.
    QTest::newRow("decimal ratio") << 0.0 << 1000000.1 << 2.5 << 400000.0 << 0.1;
    QTest::newRow("decimal ratio exact") << 0.0 << 7.5 << 2.5 << 3.0 << 0.0;
    QTest::newRow("negative large") << 0.0 << -1200000011.0 << 12.0 << -100000000.0 << -11.0;
    // A remainder of 0.0001 after one pack must survive as loose and not be rounded away.
    QTest::newRow("tiny loose") << 0.0 << 12.0001 << 12.0 << 1.0 << 0.0001;
}

void TestGridRoutines::splitWholeLoose()
{
    QFETCH(double, whole);
    QFETCH(double, total);
    QFETCH(double, ratio);
    QFETCH(double, expectedWhole);
    QFETCH(double, expectedLoose);
    // loose starts as the total. SplitWholeLoose takes whole and loose by reference and replaces
    // both, and it returns true here.
    double loose = total;
    QVERIFY(SplitWholeLoose(whole, loose, ratio));
    QCOMPARE(whole, expectedWhole);
    QCOMPARE(loose, expectedLoose);
    // Splitting and totalling again gives the total back.
    if (ratio > 1)
        QCOMPARE(TotalQuantity(ratio, whole, loose), total);
}

// A NaN total, an infinite ratio and an infinite total must each make SplitWholeLoose return
// false.
void TestGridRoutines::splitWholeLooseRefusesNonFinite()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double whole = 0;
    double loose = nan;
    QVERIFY(!SplitWholeLoose(whole, loose, 12));
    loose = 30;
    QVERIFY(!SplitWholeLoose(whole, loose, inf));
    loose = inf;
    QVERIFY(!SplitWholeLoose(whole, loose, 12));
}

void TestGridRoutines::totalQuantity_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("whole");
    QTest::addColumn<double>("loose");
    QTest::addColumn<double>("expected");
    QTest::newRow("2 packs of 12 and 6") << 12.0 << 2.0 << 6.0 << 30.0;
    QTest::newRow("nothing typed") << 12.0 << 0.0 << 0.0 << 0.0;
    // With ratio 0 the packs count nothing: 3 × 0 + 0 = 0.
    QTest::newRow("packs without ratio count nothing") << 0.0 << 3.0 << 0.0 << 0.0;
    QTest::newRow("ratio 1 loose only") << 1.0 << 0.0 << 5.0 << 5.0;
    // 2 packs × 2.5 + 1 loose = 6.
    QTest::newRow("fractional ratio") << 2.5 << 2.0 << 1.0 << 6.0;
}

void TestGridRoutines::totalQuantity()
{
    QFETCH(double, ratio);
    QFETCH(double, whole);
    QFETCH(double, loose);
    QFETCH(double, expected);
    QCOMPARE(TotalQuantity(ratio, whole, loose), expected);
}

// These helpers need no widgets, so the tests run with a core application only.
QTEST_GUILESS_MAIN(TestGridRoutines)
#include "tst_gridroutines.moc"
