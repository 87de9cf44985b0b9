// A price × a quantity as the host values bill lines: on the decimals the two show, rounded
// to the cent with halves away from zero.

#include "QuantityMath.h"

#include <QtTest>
#include <cmath>
#include <limits>

class TstProductRounded : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void product_data();
    void product();
    void notANumber();
};

void TstProductRounded::product_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("whole") << 3.5 << 3.0 << 10.5;
    // Halves whose binary values lie just below them.
    QTest::newRow("0.575") << 1.15 << 0.5 << 0.58;
    QTest::newRow("0.175") << 0.35 << 0.5 << 0.18;
    QTest::newRow("1.005") << 1.005 << 1.0 << 1.01;
    QTest::newRow("2.675") << 2.675 << 1.0 << 2.68;
    QTest::newRow("negative half") << -1.15 << 0.5 << -0.58;
    QTest::newRow("sum that is not its decimal") << 0.1 + 0.2 << 3.0 << 0.9;
    QTest::newRow("below a half") << 19.99 << 3.33 << 66.57;
    QTest::newRow("many places") << 0.123456789 << 100.0 << 12.35;
    QTest::newRow("large") << 123456789.12 << 1000.0 << 123456789120.0;
    QTest::newRow("zero") << 7.77 << 0.0 << 0.0;
}

void TstProductRounded::product()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    QCOMPARE(ProductRounded(2, a, b), expected);
    QCOMPARE(ProductRounded(2, b, a), expected);
}

void TstProductRounded::notANumber()
{
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        QVERIFY(std::isnan(ProductRounded(2, bad, 1.0)));
}

QTEST_GUILESS_MAIN(TstProductRounded)
#include "tst_productrounded.moc"
