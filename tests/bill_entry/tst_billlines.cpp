/*
 * Unit tests for TTransferRecords, the list of a bill's lines. Add and Insert return a reference
 * to a new record, Items reads a record by index, Delete and Clear remove records, and Count gives
 * the size. The tests check four things: a new record starts with empty strings and zero numbers,
 * Insert shifts later records back while references to them stay valid, Clear leaves the list
 * usable, and an index out of range raises ModuleError and leaves the list unchanged.
 */
#include "BillLines.h"
#include "ModuleError.h"

#include <QTest>

class TestBillLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newItemsAreEmpty();
    void insertAndDeleteKeepOrder();
    void clearFreesAll();
    void outOfRangeThrows_data();
    void outOfRangeThrows();
};

namespace {

// Collects each record's f_spbm in index order, so a whole list's order can be compared in one
// QCOMPARE.
QStringList codes(const TTransferRecords &lines)
{
    QStringList list;
    for (int i = 0; i < lines.Count(); ++i)
        list.append(lines.Items(i).f_spbm);
    return list;
}

} // namespace

void TestBillLines::newItemsAreEmpty()
{
    TTransferRecords lines;
    TTransferRecord &r = lines.Add();
    r.f_spbm = QStringLiteral("x");
    // Inserting before the filled record must give a new record, not the one at index 0 that was
    // set to "x".
    TTransferRecord &fresh = lines.Insert(0);
    QVERIFY(fresh.f_spbm.isEmpty());
    QVERIFY(fresh.f_qrrq.isEmpty());
    QCOMPARE(fresh.f_dwbl, 0.0);
    QCOMPARE(fresh.f_bssl, 0.0);
    QCOMPARE(fresh.f_kcsl, 0.0);
    QCOMPARE(fresh.f_jldwlx, 0);
    QCOMPARE(fresh.f_xskz, 0);
    QCOMPARE(fresh.f_dnxh, 0);
}

void TestBillLines::insertAndDeleteKeepOrder()
{
    TTransferRecords lines;
    lines.Add().f_spbm = QStringLiteral("a");
    TTransferRecord &c = lines.Add();
    c.f_spbm = QStringLiteral("c");
    lines.Insert(1).f_spbm = QStringLiteral("b");
    lines.Insert(3).f_spbm = QStringLiteral("d"); // at Count: appends
    QCOMPARE(codes(lines), QStringList({"a", "b", "c", "d"}));
    // Items are owned singly: a reference survives inserts before it.
    c.f_spmc = QStringLiteral("kept");
    QCOMPARE(lines.Items(2).f_spmc, QStringLiteral("kept"));

    // Deleting index 0 shifts b, c and d down to indices 0 to 2, so index 2 is then the last
    // record.
    lines.Delete(0);
    QCOMPARE(codes(lines), QStringList({"b", "c", "d"}));
    lines.Delete(2);
    QCOMPARE(codes(lines), QStringList({"b", "c"}));
    QCOMPARE(lines.Count(), 2);
}

void TestBillLines::clearFreesAll()
{
    TTransferRecords lines;
    for (int i = 0; i < 5; ++i)
        lines.Add();
    lines.Clear();
    QCOMPARE(lines.Count(), 0);
    lines.Add().f_spbm = QStringLiteral("again");
    QCOMPARE(lines.Items(0).f_spbm, QStringLiteral("again"));
}

void TestBillLines::outOfRangeThrows_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("index");
    QTest::newRow("item at count") << "item" << 2;
    QTest::newRow("item negative") << "item" << -1;
    QTest::newRow("delete at count") << "delete" << 2;
    QTest::newRow("delete negative") << "delete" << -1;
    // Insert accepts Count as a position, so with two records 2 is valid and 3 is the first index
    // out of range; Items and Delete already refuse 2.
    QTest::newRow("insert past count") << "insert" << 3;
    QTest::newRow("insert negative") << "insert" << -1;
}

void TestBillLines::outOfRangeThrows()
{
    QFETCH(QString, op);
    QFETCH(int, index);
    TTransferRecords lines;
    lines.Add();
    lines.Add();
    if (op == QLatin1String("item"))
        QVERIFY_THROWS_EXCEPTION(ModuleError, lines.Items(index));
    else if (op == QLatin1String("delete"))
        QVERIFY_THROWS_EXCEPTION(ModuleError, lines.Delete(index));
    else
        QVERIFY_THROWS_EXCEPTION(ModuleError, lines.Insert(index));
    // A refused call must neither add nor remove a record.
    QCOMPARE(lines.Count(), 2);
}

QTEST_GUILESS_MAIN(TestBillLines)
#include "tst_billlines.moc"
