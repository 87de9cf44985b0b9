// The lines' values in money and the 本人确认 mark without a window: totals of the footer and
// of the groups against plain sums over the same rows (nulls adding nothing), the mark worked
// out from the maker and the confirmer, for a whole result and for one arriving in parts,
// and the filter and the grouping reading it as any column.

#include "BillLineFields.h"
#include "PacketColumns.h"
#include "RecordGrouping.h"
#include "RecordSet.h"

#include <QTest>

#include <cmath>

namespace {
const QVariant kNull;

/// The detail query's fields that matter here, 本人确认 worked out as the screen does.
QList<RecordField> designedFields()
{
    QList<RecordField> fields{
            {QStringLiteral("f_djh"), FieldType::String, 12, QStringLiteral("报损单号"), 2},
            {QStringLiteral("f_zdrbm"), FieldType::String, 8, QStringLiteral("制单人编码"), 1},
            {QStringLiteral("f_qrrbm"), FieldType::String, 8, QStringLiteral("确认人编码"), 0},
            {QStringLiteral("f_zt"), FieldType::String, 10, QStringLiteral("确认状态"), 1},
            {QStringLiteral("f_yymc"), FieldType::String, 20, QStringLiteral("原因名称"), 4},
            {QStringLiteral("f_bssl"), FieldType::Float, 0, QStringLiteral("报损数量"), 2},
            {QStringLiteral("f_lsje"), FieldType::Float, 0, QStringLiteral("零售金额"), 2},
            {QStringLiteral("f_zyje"), FieldType::Float, 0, QStringLiteral("成本金额"), 2},
            {BillLineFields::SelfConfirmed, FieldType::String, 2, QStringLiteral("本人确认"), 0}};
    for (RecordField &f : fields) {
        if (f.type == FieldType::Float)
            f.displayFormat = BillLineFields::MoneyFormat;
        if (f.name == BillLineFields::SelfConfirmed)
            f.derive = &BillLineFields::deriveSelfConfirmed;
    }
    return fields;
}

struct Line
{
    const char *bill;
    const char *maker;
    const char *confirmer;
    const char *status;
    const char *reason;
    double quantity;
    QVariant retail;
    QVariant cost;
};

/// Bills of three makers; old lines without values; an integer value as SQLite may give it.
const Line kLines[] = {
        {"B1", "001", "001", "确认", "破损", 4, 14.0, 8.4},
        {"B1", "001", "001", "确认", "过期", 2, 6.5, kNull},
        {"B2", "001", "002", "确认", "破损", 3, kNull, kNull},
        {"B3", "002", "", "未确认", "破损", 1, 3.5, 2.1},
        {"B3", "002", "", "未确认", "系统调整", 9, 27.25, 16.2},
        {"B4", "003 ", " 003", "确认", "过期", 2.5, 10, 6},
        {"B5", "004", "", "确认", "过期", 1, 0.1, 0.2},
        {"B6", "", "", "确认", "破损", 6.5, 0.2, 0.1},
};
/// 本人确认 of each line: the maker confirmed it himself, another did, or not confirmed.
const QStringList kMarks{"是", "是", "否", "", "", "是", "否", "否"};

DataPacket packet(int from = 0, int to = int(std::size(kLines)))
{
    DataPacket p;
    p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                {QStringLiteral("f_zdrbm"), FieldType::String, 8},
                {QStringLiteral("f_qrrbm"), FieldType::String, 8},
                {QStringLiteral("f_zt"), FieldType::String, 10},
                {QStringLiteral("f_yymc"), FieldType::String, 20},
                {QStringLiteral("f_bssl"), FieldType::Float, 0},
                {QStringLiteral("f_lsje"), FieldType::Float, 0},
                {QStringLiteral("f_zyje"), FieldType::Float, 0}};
    for (int i = from; i < to; ++i) {
        const Line &l = kLines[i];
        p.records.append({QString::fromUtf8(l.bill), QString::fromUtf8(l.maker),
                          QString::fromUtf8(l.confirmer), QString::fromUtf8(l.status),
                          QString::fromUtf8(l.reason), l.quantity, l.retail, l.cost});
    }
    return p;
}

/// A packet of an old month: no value columns at all.
DataPacket oldMonth()
{
    DataPacket p = packet();
    p.fields.resize(6);
    for (QVariantList &r : p.records)
        r.resize(6);
    return p;
}

/// The plain sum of a field over the rows set shows, read value by value.
double plainSum(const RecordSet &set, int field, QHash<QString, double> *byReason = nullptr)
{
    double sum = 0;
    const int reason = set.fieldIndex(QStringLiteral("f_yymc"));
    for (int r = 0; r < set.recordCount(); ++r) {
        const QVariant v = set.value(r, field);
        const double x = v.isValid() ? v.toDouble() : 0;
        sum += x;
        if (byReason)
            (*byReason)[set.displayText(r, reason)] += x;
    }
    return sum;
}
} // namespace

class TestLineValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void totalsAreThePlainSums_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("old"); // the result of a month without the value columns
        QTest::newRow("retail, all rows") << "f_lsje"
                                          << "" << false;
        QTest::newRow("cost, all rows") << "f_zyje"
                                        << "" << false;
        QTest::newRow("retail, confirmed rows") << "f_lsje"
                                                << "f_zt = '确认'" << false;
        QTest::newRow("cost, a reason with nulls only") << "f_zyje"
                                                        << "f_djh = 'B2'" << false;
        QTest::newRow("quantity") << "f_bssl"
                                  << "f_yymc <> '过期'" << false;
        QTest::newRow("retail of an old month") << "f_lsje"
                                                << "" << true;
    }
    void totalsAreThePlainSums()
    {
        QFETCH(QString, field);
        QFETCH(QString, filter);
        QFETCH(bool, old);
        RecordSet set;
        set.setFieldDefs(designedFields());
        set.open(old ? oldMonth() : packet());
        if (!filter.isEmpty()) {
            set.setFilter(filter);
            set.setFiltered(true);
        }
        const int f = set.fieldIndex(field);
        QHash<QString, double> expected;
        const double total = plainSum(set, f, &expected);
        QCOMPARE(set.sumText(f), QString::number(total, 'f', 2));

        RecordGrouping grouping;
        grouping.setLevels({{QStringLiteral("f_yymc"), DateGrain::None}});
        grouping.setSumField(f);
        grouping.build(set);
        QHash<QString, double> grouped;
        double groupTotal = 0;
        for (const GroupSummary &g : grouping.firstLevel()) {
            grouped.insert(g.key, g.sum);
            groupTotal += g.sum;
        }
        QCOMPARE(grouped.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(std::fabs(grouped.value(it.key()) - it.value()) < 1e-9, qPrintable(it.key()));
        QVERIFY(std::fabs(groupTotal - total) < 1e-9);
    }

    // The footer's total is carried on as parts arrive: whatever changes the rows shown
    // (a part, a sort, a filter, a part while filtered, another result) it stays the sum.
    void footerTotalFollowsTheRowsShown()
    {
        RecordSet set;
        set.setFieldDefs(designedFields());
        const int retail = set.fieldIndex(QStringLiteral("f_lsje"));
        const auto check = [&](const char *when) {
            QVERIFY2(set.sumText(retail) == QString::number(plainSum(set, retail), 'f', 2), when);
        };
        set.open(packet(0, 2));
        check("first part");
        set.append(ColumnPacket::fromRows(packet(2, 5)));
        check("second part");
        set.setSort(QStringLiteral("f_lsje desc"));
        check("sorted");
        set.append(ColumnPacket::fromRows(packet(5, 6)));
        check("a part while sorted");
        set.setSort(QString());
        set.setFilter(QStringLiteral("f_yymc = '过期'"));
        set.setFiltered(true);
        check("filtered");
        set.append(ColumnPacket::fromRows(packet(6, 8)));
        check("a part while filtered");
        set.setFiltered(false);
        check("filter off");
        set.endAppend();
        set.open(packet(3, 4));
        check("another result");
        set.close();
        QCOMPARE(set.sumText(retail), QString());
    }

    // A line without a value shows nothing, not 0; a value shows with two decimals.
    void valuesShowWithTwoDecimalsOrEmpty()
    {
        RecordSet set;
        set.setFieldDefs(designedFields());
        set.open(packet());
        const int retail = set.fieldIndex(QStringLiteral("f_lsje"));
        QStringList shown;
        for (int r = 0; r < set.recordCount(); ++r)
            shown << set.displayText(r, retail);
        QCOMPARE(shown,
                 (QStringList{"14.00", "6.50", "", "3.50", "27.25", "10.00", "0.10", "0.20"}));
        set.open(oldMonth());
        QCOMPARE(set.displayText(0, retail), QString());
        QVERIFY(set.value(0, retail).isNull());
        QCOMPARE(set.sumText(retail), QStringLiteral("0.00"));
    }

    // Groups measuring lines order by their line count.
    void groupsWithoutATotalOrderByLines()
    {
        RecordSet set;
        set.setFieldDefs(designedFields());
        set.open(packet());
        RecordGrouping grouping;
        grouping.setLevels({{QStringLiteral("f_yymc"), DateGrain::None}});
        grouping.setOrder(GroupOrder::BySum);
        grouping.setSumField(-1);
        grouping.build(set);
        QStringList order;
        for (const GroupSummary &g : grouping.firstLevel())
            order << QStringLiteral("%1|%2").arg(g.key).arg(g.count);
        QCOMPARE(order, (QStringList{"破损|4", "过期|3", "系统调整|1"}));
    }

    void selfConfirmedMark_data()
    {
        QTest::addColumn<int>("parts"); // the result arriving in this many parts
        QTest::newRow("whole") << 1;
        QTest::newRow("two parts") << 2;
        QTest::newRow("a part per line") << int(std::size(kLines));
    }
    void selfConfirmedMark()
    {
        QFETCH(int, parts);
        RecordSet set;
        set.setFieldDefs(designedFields());
        const int n = int(std::size(kLines));
        for (int p = 0; p < parts; ++p)
            set.append(ColumnPacket::fromRows(packet(n * p / parts, n * (p + 1) / parts)));
        set.endAppend();
        const int mark = set.fieldIndex(BillLineFields::SelfConfirmed);
        QStringList marks;
        for (int r = 0; r < set.recordCount(); ++r)
            marks << set.displayText(r, mark);
        QCOMPARE(marks, kMarks);
        // Not confirmed: no mark at all, as a null.
        QVERIFY(set.value(3, mark).isNull());

        // Filtered and grouped as any column.
        set.setFilter(QStringLiteral("( f_brqr = '是' )"));
        set.setFiltered(true);
        QStringList bills;
        for (int r = 0; r < set.recordCount(); ++r)
            bills << set.displayText(r, set.fieldIndex(QStringLiteral("f_djh")));
        QCOMPARE(bills, (QStringList{"B1", "B1", "B4"}));
        set.setFiltered(false);
        RecordGrouping grouping;
        grouping.setLevels({{BillLineFields::SelfConfirmed, DateGrain::None}});
        grouping.setSumField(set.fieldIndex(QStringLiteral("f_lsje")));
        grouping.build(set);
        QStringList groups;
        for (const GroupSummary &g : grouping.firstLevel())
            groups << QStringLiteral("%1|%2|%3").arg(g.key).arg(g.count).arg(g.sum);
        QCOMPARE(groups, (QStringList{"(空)|2|30.75", "否|3|0.3", "是|3|30.5"}));
    }

    // The host's own column of that name is not what the grid shows.
    void markIsWorkedOutWhateverTheHostSends()
    {
        DataPacket p = packet(0, 3);
        p.fields.append({BillLineFields::SelfConfirmed, FieldType::String, 2});
        for (QVariantList &r : p.records)
            r.append(QStringLiteral("x"));
        RecordSet set;
        set.setFieldDefs(designedFields());
        set.open(p);
        QCOMPARE(set.fields().size(), designedFields().size());
        QCOMPARE(set.displayText(2, set.fieldIndex(BillLineFields::SelfConfirmed)),
                 BillLineFields::No);
    }
};

QTEST_GUILESS_MAIN(TestLineValues)
#include "tst_linevalues.moc"
