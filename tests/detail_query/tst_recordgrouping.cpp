// The grouping of the detail query's rows without a window: keys of texts, numbers and the
// grains of a date, their order by key or by total, nested levels, folding, and the rows on
// show alone grouped.

#include "RecordGrouping.h"
#include "RecordSet.h"

#include <QTest>

namespace {
// Seven lines: a null reason, a null date, one quantity per line.
DataPacket fixture()
{
    DataPacket p;
    p.fields = {{QStringLiteral("f_yymc"), FieldType::String, 20},
                {QStringLiteral("f_bssl"), FieldType::Float, 0},
                {QStringLiteral("f_dnxh"), FieldType::Integer, 0},
                {QStringLiteral("f_zdrq"), FieldType::String, 8}};
    const QVariant null;
    p.records = {
            {QStringLiteral("破损"), 2.0, 1, QStringLiteral("20240105")},
            {QStringLiteral("过期"), 5.0, 2, QStringLiteral("20240106")},
            {QStringLiteral("破损"), 3.0, 1, QStringLiteral("20240210")},
            {null, 1.0, 10, QStringLiteral("20240211")},
            {QStringLiteral("过期"), 0.5, 2, QStringLiteral("20240301")},
            {QStringLiteral("丢失"), 10.0, 10, null},
            {QStringLiteral("破损"), 1.5, 2, QStringLiteral("20240105")},
    };
    return p;
}

/// The first level as "key|count|total", in order.
QStringList firstLevel(const RecordGrouping &g)
{
    QStringList out;
    for (const GroupSummary &s : g.firstLevel())
        out << QStringLiteral("%1|%2|%3").arg(s.key).arg(s.count).arg(s.sum);
    return out;
}

struct Grouped
{
    RecordSet set;
    RecordGrouping grouping;
    explicit Grouped(const QList<GroupLevel> &levels, GroupOrder order = GroupOrder::ByKey)
    {
        set.open(fixture());
        grouping.setLevels(levels);
        grouping.setOrder(order);
        grouping.setSumField(set.fieldIndex(QStringLiteral("f_bssl")));
        grouping.build(set);
    }
};

/// The lines a grid shows: a group as "[key]", a row as its quantity.
QStringList lineTexts(const Grouped &g)
{
    QStringList out;
    const int qty = g.set.fieldIndex(QStringLiteral("f_bssl"));
    for (const int line : g.grouping.lines())
        out << (line < 0 ? QStringLiteral("[%1]").arg(g.grouping.keyText(~line))
                         : g.set.displayText(line, qty));
    return out;
}
} // namespace

class TestRecordGrouping : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keysAndTotals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<DateGrain>("grain");
        QTest::addColumn<GroupOrder>("order");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("text: null first, then by pinyin")
                << "f_yymc" << DateGrain::None << GroupOrder::ByKey
                << QStringList{"(空)|1|1", "丢失|1|10", "过期|2|5.5", "破损|3|6.5"};
        QTest::newRow("text by total, largest first")
                << "f_yymc" << DateGrain::None << GroupOrder::BySum
                << QStringList{"丢失|1|10", "破损|3|6.5", "过期|2|5.5", "(空)|1|1"};
        QTest::newRow("whole numbers by value, not as text")
                << "f_dnxh" << DateGrain::None << GroupOrder::ByKey
                << QStringList{"1|2|5", "2|3|7", "10|2|11"};
        QTest::newRow("days of a compact date text")
                << "f_zdrq" << DateGrain::Day << GroupOrder::ByKey
                << QStringList{"(空)|1|10",      "2024-01-05|2|3.5", "2024-01-06|1|5",
                               "2024-02-10|1|3", "2024-02-11|1|1",   "2024-03-01|1|0.5"};
        QTest::newRow("weeks, Monday to Sunday")
                << "f_zdrq" << DateGrain::Week << GroupOrder::ByKey
                << QStringList{"(空)|1|10", "2024年第01周|3|8.5", "2024年第06周|2|4",
                               "2024年第09周|1|0.5"};
        QTest::newRow("months") << "f_zdrq" << DateGrain::Month << GroupOrder::ByKey
                                << QStringList{"(空)|1|10", "2024-01|3|8.5", "2024-02|2|4",
                                               "2024-03|1|0.5"};
        QTest::newRow("a field the rows lack groups nothing")
                << "f_none" << DateGrain::None << GroupOrder::ByKey << QStringList{};
    }
    void keysAndTotals()
    {
        QFETCH(QString, field);
        QFETCH(DateGrain, grain);
        QFETCH(GroupOrder, order);
        QFETCH(QStringList, groups);
        const Grouped g({{field, grain}}, order);
        QCOMPARE(firstLevel(g.grouping), groups);
        // Every row on show sits under exactly one group of the last level.
        if (!groups.isEmpty())
            QCOMPARE(g.grouping.leafRows().size(), g.set.recordCount());
    }

    void monthRanges()
    {
        const Grouped g({{QStringLiteral("f_zdrq"), DateGrain::Month}});
        QStringList ranges;
        for (const int root : g.grouping.roots())
            ranges << g.grouping.keyRange(root);
        QCOMPARE(ranges, (QStringList{QString(), "2024-01-01|2024-01-31", "2024-02-01|2024-02-29",
                                      "2024-03-01|2024-03-31"}));
    }

    // Two levels: each reason's months, each month's rows in the order shown.
    void nestedLevelsAndFolding()
    {
        Grouped g({{QStringLiteral("f_yymc"), DateGrain::None},
                   {QStringLiteral("f_zdrq"), DateGrain::Month}});
        const QStringList all{"[(空)]",    "[2024-02]", "1.00", "[丢失]",    "[(空)]", "10.00",
                              "[过期]",    "[2024-01]", "5.00", "[2024-03]", "0.50",   "[破损]",
                              "[2024-01]", "2.00",      "1.50", "[2024-02]", "3.00"};
        g.set.setDisplayFormat(QStringLiteral("f_bssl"), QStringLiteral("0.00"));
        QCOMPARE(lineTexts(g), all);
        QCOMPARE(g.grouping.nodes()[size_t(g.grouping.roots().at(3))].count, 3);

        // A folded group hides its groups and rows; the folding outlives a new build.
        const int broken = g.grouping.roots().at(3);
        g.grouping.setExpanded(broken, false);
        const QStringList folded = all.mid(0, 12);
        QCOMPARE(lineTexts(g), folded);
        g.grouping.build(g.set);
        QCOMPARE(lineTexts(g), folded);
        // Other levels unfold it again.
        g.grouping.setLevels({{QStringLiteral("f_yymc"), DateGrain::None}});
        g.grouping.build(g.set);
        QCOMPARE(g.grouping.lines().size(), 4 + 7);

        g.grouping.setAllExpanded(false);
        QCOMPARE(lineTexts(g), (QStringList{"[(空)]", "[丢失]", "[过期]", "[破损]"}));
    }

    // Only the rows the filter shows are grouped; the leaf rows are positions on show.
    void groupsTheRowsOnShow()
    {
        Grouped g({{QStringLiteral("f_yymc"), DateGrain::None}});
        g.set.setFilter(QStringLiteral("( f_bssl > 1 )"));
        g.set.setFiltered(true);
        g.grouping.build(g.set);
        QCOMPARE(firstLevel(g.grouping), (QStringList{"丢失|1|10", "过期|1|5", "破损|3|6.5"}));
        for (const int row : g.grouping.leafRows())
            QVERIFY(row >= 0 && row < g.set.recordCount());
    }
};

QTEST_GUILESS_MAIN(TestRecordGrouping)
#include "tst_recordgrouping.moc"
