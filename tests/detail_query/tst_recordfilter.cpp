// Filter expressions and sorts over the in-memory result, as the condition builder writes
// them, and the result set that applies them.

#include "ModuleError.h"
#include "RecordFilter.h"
#include "RecordSet.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Field definitions in the same order as the values of each fixture record; refused() appends a
// DateTime field f_rq to this list so one case can test a date field.
QList<FieldDef> fixtureFields()
{
    return {{QStringLiteral("f_djh"), FieldType::String, 12},
            {QStringLiteral("f_spmc"), FieldType::String, 30},
            {QStringLiteral("f_bssl"), FieldType::Float, 0},
            {QStringLiteral("f_dnxh"), FieldType::Integer, 0},
            {QStringLiteral("f_zt"), FieldType::String, 10}};
}

// Six lines: mixed case numbers, a quote, a null name and quantity, an empty name.
DataPacket fixture()
{
    DataPacket p;
    p.fields = fixtureFields();
    // A default QVariant is invalid, and the fixture uses it as the null value for a name or a
    // quantity.
    const QVariant null;
    // Every expected row list in filter_data and sort_data holds indexes into these six records,
    // so adding or reordering records changes all of them; f_zt alternates "1" and "0", and f_dnxh
    // runs 1 to 6.
    p.records = {
            {QStringLiteral("A001"), QStringLiteral("可乐330"), 5.0, 1, QStringLiteral("1")},
            {QStringLiteral("A002"), QStringLiteral("可乐500"), 12.5, 2, QStringLiteral("0")},
            {QStringLiteral("a003"), QStringLiteral("O'Brien"), 0.0, 3, QStringLiteral("1")},
            {QStringLiteral("B001"), null, null, 4, QStringLiteral("0")},
            {QStringLiteral("B002"), QStringLiteral("雪碧"), -3.0, 5, QStringLiteral("1")},
            {QStringLiteral("C001"), QString(QLatin1String("")), 7.0, 6, QStringLiteral("0")},
    };
    return p;
}

// The fixture in columns, as the result set holds it.
ColumnPacket fixtureColumns()
{
    // Converts the row packet to columns; filter and sort tests pass p.columns and p.recordCount
    // to the code under test.
    return ColumnPacket::fromRows(fixture());
}

// Gives select() and SortRows results the QList<int> type that the data columns are declared with,
// so QCOMPARE can compare them.
QList<int> toList(const QVector<int> &v)
{
    return QList<int>(v.begin(), v.end());
}
} // namespace

class TestRecordFilter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void longChainsOfTerms_data();
    void longChainsOfTerms();
    void deepNestingRefused();
    void refused_data();
    void refused();
    void sort_data();
    void sort();
    void badSort_data();
    void badSort();
    void recordSetAppliesFilterAndSort();
    void recordSetBadFilterShowsEverything();
    void recordSetOpenMapsDesignedFields();
};

// Each row pairs a filter text with the ascending indexes of the fixture records it must keep.
void TestRecordFilter::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("empty") << QString() << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("text equal") << "( f_djh = 'A001' )" << QList<int>{0};
    QTest::newRow("text equal ignores case") << "( f_djh = 'a001' )" << QList<int>{0};
    // Strict comparison: 12.5 (row 1) and 7 (row 5) pass, while 5.0 (row 0) does not.
    QTest::newRow("number greater") << "( f_bssl > 5 )" << QList<int>{1, 5};
    QTest::newRow("number greater or equal") << "( f_bssl >= 5 )" << QList<int>{0, 1, 5};
    QTest::newRow("number less") << "( f_bssl < 0 )" << QList<int>{4};
    QTest::newRow("number less or equal") << "( f_bssl <= 0 )" << QList<int>{2, 4};
    // The quantities are 5, 12.5, 0, null, -3 and 7, so row 2 is dropped as equal and row 3 is
    // dropped because it is null, leaving 0, 1, 4 and 5.
    QTest::newRow("not equal skips null") << "( f_bssl <> 0 )" << QList<int>{0, 1, 4, 5};
    QTest::newRow("quoted number on number field") << "( f_bssl = '5' )" << QList<int>{0};
    QTest::newRow("integer field") << "( f_dnxh > 4 )" << QList<int>{4, 5};
    QTest::newRow("like contains") << "( f_spmc LIKE '%可乐%' )" << QList<int>{0, 1};
    QTest::newRow("not like skips null") << "( f_spmc NOT LIKE '%可乐%' )" << QList<int>{2, 4, 5};
    QTest::newRow("like starts") << "( f_spmc LIKE '可%' )" << QList<int>{0, 1};
    QTest::newRow("like ends") << "( f_spmc LIKE '%500' )" << QList<int>{1};
    QTest::newRow("like one character") << "( f_spmc LIKE '可乐_30' )" << QList<int>{0};
    QTest::newRow("like ignores case") << "( f_spmc LIKE '%BRIEN%' )" << QList<int>{2};
    // Only the null name in row 3 fails this test; the empty name in row 5 passes it.
    QTest::newRow("placeholder keeps every value")
            << "( f_spmc<>'temp@temp@temp' )" << QList<int>{0, 1, 2, 4, 5};
    QTest::newRow("doubled quote") << "( f_spmc = 'O''Brien' )" << QList<int>{2};
    // Matches the empty string in row 5 only; the null in row 3 does not count as empty text.
    QTest::newRow("empty text is not null") << "( f_spmc = '' )" << QList<int>{5};
    QTest::newRow("and") << "( f_djh = 'A001' ) And ( f_bssl > 5 )" << QList<int>{};
    QTest::newRow("or") << "( f_djh = 'A001' ) OR ( f_bssl > 10 )" << QList<int>{0, 1};
    // Read as A% OR (B002 AND f_bssl > 0): B002 has -3, so only the three A-numbers pass, a003
    // included because case is ignored.
    QTest::newRow("and binds before or")
            << "( f_djh LIKE 'A%' ) OR ( f_djh = 'B002' ) And ( f_bssl > 0 )"
            << QList<int>{0, 1, 2};
    // Both bounds are inclusive and the comparison ignores case: A002, a003 and B001 pass, and
    // A001 sorts below the lower bound.
    QTest::newRow("text range") << "( 1=1  And f_djh Between 'A002' And 'B001' )"
                                << QList<int>{1, 2, 3};
    // Quoted bounds are read as numbers here: 5, 0 and 7 lie within 0..7, while 12.5, -3 and null
    // do not.
    QTest::newRow("number range") << "( 1=1  And f_bssl Between '0' And '7' )"
                                  << QList<int>{0, 2, 5};
    QTest::newRow("or alternative keeps all")
            << "( 1=1  Or f_djh = 'X' )" << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("is null") << "f_spmc IS NULL" << QList<int>{3};
    QTest::newRow("is not null") << "f_bssl is not null" << QList<int>{0, 1, 2, 4, 5};
    QTest::newRow("not") << "NOT ( f_djh = 'A001' )" << QList<int>{1, 2, 3, 4, 5};
    // The cb. prefix is dropped, so the term tests f_djh.
    QTest::newRow("alias") << "cb.f_djh = 'B002'" << QList<int>{4};
    QTest::newRow("exclusion walk result")
            << "( f_spmc<>'temp@temp@temp' ) and (f_spmc<>'可乐330' and f_spmc<>'可乐500')"
            << QList<int>{2, 4, 5};
    QTest::newRow("keywords any case")
            << "( f_djh like 'b%' ) or ( f_dnxh = 1 )" << QList<int>{0, 3, 4};
    // Chains of one field compared with many values: the same results as term by term.
    QTest::newRow("values or-ed, case ignored")
            << "( f_djh = 'a001' Or f_djh = 'B002' Or f_djh = 'X' )" << QList<int>{0, 4};
    // The quote-doubled 'o''brien' removes O'Brien regardless of case; row 3 has a null name and
    // is also dropped, which leaves rows 1 and 5.
    QTest::newRow("values and-ed as inequalities, null unknown")
            << "( f_spmc <> '可乐330' and f_spmc <> 'o''brien' and f_spmc <> '雪碧' )"
            << QList<int>{1, 5};
    QTest::newRow("numbers or-ed")
            << "( f_bssl = 5 or f_bssl = '7' or f_bssl = -3 )" << QList<int>{0, 4, 5};
    // Both 0 and -0 remove row 2, the null removes row 3 and f_dnxh <> 1 removes row 0, so 1, 4
    // and 5 remain.
    QTest::newRow("numbers and-ed, zero and minus zero")
            << "( f_bssl <> 0 and f_bssl <> -0 and f_dnxh <> 1 )" << QList<int>{1, 4, 5};
    QTest::newRow("integers and-ed")
            << "( f_dnxh <> 1 and f_dnxh <> 3 and f_dnxh <> 6 )" << QList<int>{1, 3, 4};
    // Bracketed chains of the same kind joined to the outer one, sets with single terms.
    QTest::newRow("inner and-chain joins a single inequality")
            << "( f_spmc<>'雪碧' ) and (f_spmc<>'可乐330' and f_spmc<>'O''BRIEN')"
            << QList<int>{1, 5};
    QTest::newRow("two inner and-chains, other fields between")
            << "(f_dnxh <> 1 and f_dnxh <> 3) and ( f_bssl > -10 ) and (f_dnxh <> 6 and "
               "f_spmc <> 'x' and f_spmc <> 'y')"
            << QList<int>{1, 4};
    QTest::newRow("inner or-chain joins a single equality")
            << "( f_djh = 'X' ) or (f_djh = 'a001' or f_djh = 'B002') or ( f_bssl < 0 )"
            << QList<int>{0, 4};
    // The inner and-chain is evaluated as its own group: the result is everything except B002 (row
    // 4), and row 3 passes because its f_djh is not null.
    QTest::newRow("and-chain inside an or stays apart")
            << "( f_djh = 'A001' ) or (f_djh <> 'A001' and f_djh <> 'B002')"
            << QList<int>{0, 1, 2, 3, 5};
    // The quoted '7' compares like the bare numbers: 5, 7, 0 and the null are dropped, leaving
    // rows 1 and 4.
    QTest::newRow("quoted number joins the numbers")
            << "( f_bssl <> 5 ) and (f_bssl <> '7' and f_bssl <> 0)" << QList<int>{1, 4};
    QTest::newRow("mixed chain")
            << "( f_djh = 'A001' Or f_bssl > 10 Or f_djh = 'B002' Or f_spmc IS NULL )"
            << QList<int>{0, 1, 3, 4};
}

// A "部分不等于" filter on a large result: one inequality per distinct value, tens of
// thousands of them. Neither compiling, evaluating nor freeing the filter may grow the stack
// with the number of terms.
void TestRecordFilter::longChainsOfTerms_data()
{
    QTest::addColumn<QString>("joiner");
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("text inequalities") << " and "
                                       << "<>" << false << QList<int>{2, 4, 5};
    QTest::newRow("text equalities") << " or "
                                     << "=" << false << QList<int>{0, 1};
    QTest::newRow("number inequalities") << " and "
                                         << "<>" << true << QList<int>{2, 3, 4, 5};
    QTest::newRow("number equalities") << " or "
                                       << "=" << true << QList<int>{0, 1};
}

// Builds a chain of 200000 terms whose values match no record (texts v0 upward, numbers from 100
// upward, above f_dnxh 1..6), then two terms that hit records 0 and 1.
void TestRecordFilter::longChainsOfTerms()
{
    QFETCH(QString, joiner);
    QFETCH(QString, op);
    QFETCH(bool, numeric);
    QFETCH(QList<int>, rows);
    constexpr int kTerms = 200000;
    QStringList terms;
    // Two extra slots for the terms that match real records.
    terms.reserve(kTerms + 2);
    for (int i = 0; i < kTerms; ++i)
        terms.append(numeric ? QStringLiteral("f_dnxh%1%2").arg(op).arg(i + 100)
                             : QStringLiteral("f_spmc%1'v%2'").arg(op).arg(i));
    // Two real values among them: lines 0 and 1.
    terms.append(numeric ? QStringLiteral("f_dnxh%1%2").arg(op).arg(1)
                         : QStringLiteral("f_spmc%1'可乐330'").arg(op));
    terms.append(numeric ? QStringLiteral("f_dnxh%1%2").arg(op).arg(2)
                         : QStringLiteral("f_spmc%1'可乐500'").arg(op));
    // The leading f_djh placeholder keeps every record, since no f_djh is null, and the generated
    // chain follows as one bracketed group joined by and.
    const QString text = QStringLiteral("( f_djh<>'temp@temp@temp' ) and (") + terms.join(joiner) +
                         QLatin1Char(')');
    const ColumnPacket p = fixtureColumns();
    const RecordFilter f = RecordFilter::compile(text, p.fields);
    // Text inequalities also drop the null name in row 3 (giving 2, 4, 5), while the number case
    // keeps row 3 because its f_dnxh is 4.
    QCOMPARE(toList(f.select(p.columns, p.recordCount)), rows);
}

// Nesting 100000 levels deep, with brackets or with NOT, must be refused with a ModuleError
// instead of being compiled.
void TestRecordFilter::deepNestingRefused()
{
    const QString text = QString(100000, QLatin1Char('(')) + QStringLiteral("f_dnxh = 1") +
                         QString(100000, QLatin1Char(')'));
    QVERIFY_THROWS_EXCEPTION(ModuleError, RecordFilter::compile(text, fixtureFields()));
    const QString nots = QStringLiteral("NOT ").repeated(100000) + QStringLiteral("f_dnxh = 1");
    QVERIFY_THROWS_EXCEPTION(ModuleError, RecordFilter::compile(nots, fixtureFields()));
}

// select() receives the columns and the record count and returns the indexes of the records that
// pass, which are compared as a list.
void TestRecordFilter::filter()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    const ColumnPacket p = fixtureColumns();
    const RecordFilter f = RecordFilter::compile(text, p.fields);
    QCOMPARE(toList(f.select(p.columns, p.recordCount)), rows);
}

// A message wrapped in brackets is matched as a fragment; any other message must equal the error
// text exactly.
void TestRecordFilter::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); ///< the whole message, or a part in [brackets]

    const QString bad = QStringLiteral("录入的数据有误!");
    QTest::newRow("word for number field") << "( f_bssl > abc )" << bad;
    QTest::newRow("text for number field") << "( f_bssl = 'abc' )" << bad;
    QTest::newRow("range for number field") << "( 1=1  And f_bssl Between 'a' And 'b' )" << bad;
    QTest::newRow("missing parenthesis") << "( f_djh = 'A001'"
                                         << "[缺少“)”]";
    QTest::newRow("dangling and") << "( f_djh = 'A001' ) And"
                                  << "[条件不完整]";
    QTest::newRow("unknown field") << "( f_nosuch = 'x' )"
                                   << "[f_nosuch]";
    QTest::newRow("unknown word for text field") << "( f_djh = A001 )"
                                                 << "[A001]";
    QTest::newRow("undoubled quote") << "( f_spmc = 'O'Brien' )"
                                     << "[引号没有结束]";
    QTest::newRow("double operator") << "f_djh == 'x'"
                                     << "[此处应为字段或值]";
    QTest::newRow("no operator") << "f_djh 'x'"
                                 << "[此处应为比较运算符]";
    QTest::newRow("trailing words") << "f_djh = 'x' f_djh"
                                    << "[多余]";
    QTest::newRow("between without and") << "f_djh Between 'a' 'b'"
                                         << "[AND]";
    QTest::newRow("stray character") << "f_djh = 'x' ; drop"
                                     << "[;]";
    // Written as numbers but none: said to be bad values, not missing fields.
    QTest::newRow("number out of range for a date field")
            << "( f_rq = 1e309 )"
            << "过滤条件有误：“1e309”不是有效的日期（第 10 个字符）";
    // Against a Float field the out-of-range number gets the generic message; against f_rq it gets
    // a positioned one, where the 1-based offset 10 is the '1' in "( f_rq = 1e309 )" and offset 11
    // in the next case is the '1' after "( f_djh = ".
    QTest::newRow("number out of range for a number field") << "( f_bssl = 1e309 )" << bad;
    QTest::newRow("bad number for a text field")
            << "( f_djh = 12abc )"
            << "过滤条件有误：“12abc”不是有效的数值（第 11 个字符）";
    // A bracketed token is read as a field name even when it looks like a number, so the error
    // reports an unknown field.
    QTest::newRow("bracketed name beginning with a digit") << "( [1e309] = 'x' )"
                                                           << "[没有字段“1e309”]";
}

void TestRecordFilter::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        // The date field exists only here, so the other tests see the fixture's five fields.
        QList<FieldDef> fields = fixtureFields();
        fields.append({QStringLiteral("f_rq"), FieldType::DateTime, 0});
        RecordFilter::compile(text, fields);
        // compile() must throw; reaching this line means the text was accepted.
        QFAIL("accepted");
    } catch (const ModuleError &e) {
        // mid(1, size - 2) strips the surrounding brackets before the containment check.
        if (message.startsWith(QLatin1Char('[')))
            QVERIFY2(e.message().contains(message.mid(1, message.size() - 2)),
                     qPrintable(e.message()));
        else
            QCOMPARE(e.message(), message);
    }
}

void TestRecordFilter::sort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("none") << QString() << QList<int>{0, 1, 2, 3, 4, 5};
    // Descending order is 12.5, 7, 5, 0, -3, with the null last; ascending reverses this and puts
    // the null first.
    QTest::newRow("number descending, null last") << "f_bssl DESC" << QList<int>{1, 5, 0, 2, 4, 3};
    QTest::newRow("number ascending, null first") << "f_bssl ASC" << QList<int>{3, 4, 2, 0, 5, 1};
    // Because case is ignored, a003 sorts between A002 and B001 instead of after all the
    // upper-case numbers.
    QTest::newRow("text ignores case") << "f_djh" << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("text descending") << "F_DJH desc" << QList<int>{5, 4, 3, 2, 1, 0};
    // f_zt "1" comes first (rows 4, 2, 0 by ascending -3, 0, 5), then "0" (null row 3, then 7 and
    // 12.5).
    QTest::newRow("two keys") << "f_zt DESC,f_bssl ASC" << QList<int>{4, 2, 0, 3, 5, 1};
    QTest::newRow("ties keep record order") << "f_zt ASC" << QList<int>{1, 3, 5, 0, 2, 4};
}

// SortRows reorders the index vector in place, starting from the identity order.
void TestRecordFilter::sort()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    const ColumnPacket p = fixtureColumns();
    QVector<int> order{0, 1, 2, 3, 4, 5};
    SortRows(order, p.columns, p.recordCount, p.fields, ParseSortText(text, p.fields));
    QCOMPARE(toList(order), rows);
}

void TestRecordFilter::badSort_data()
{
    QTest::addColumn<QString>("text");
    // Each text must make ParseSortText throw a ModuleError.
    QTest::newRow("unknown field") << "f_nosuch DESC";
    QTest::newRow("unknown direction") << "f_djh UP";
    QTest::newRow("empty key") << "f_djh ASC,";
    QTest::newRow("three words") << "f_djh ASC DESC";
}

void TestRecordFilter::badSort()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(ModuleError, ParseSortText(text, fixtureFields()));
}

void TestRecordFilter::recordSetAppliesFilterAndSort()
{
    RecordSet set;
    set.open(fixture());
    QCOMPARE(set.recordCount(), 6);
    QSignalSpy resets(&set, &RecordSet::rowsReset);

    // Setting the text alone leaves the count unchanged; only setFiltered(true) applies it, and >=
    // 0 keeps rows 0, 1, 2 and 5 (dropping -3 and the null).
    set.setFilter(QStringLiteral("( f_bssl >= 0 )"));
    QCOMPARE(set.recordCount(), 6); // not on yet
    set.setFiltered(true);
    QCOMPARE(set.recordCount(), 4);
    set.setSort(QStringLiteral("f_bssl DESC"));
    QStringList seen;
    for (set.first(); !set.eof(); set.next())
        seen << set.fieldText(QStringLiteral("f_djh"));
    QCOMPARE(seen, (QStringList{"A002", "C001", "A001", "a003"}));
    // totalCount ignores the filter and counts every loaded record.
    QCOMPARE(set.totalCount(), 6);
    // The test requires at least two resets, from switching the filter on and from setting the
    // sort, but not an exact number.
    QVERIFY(resets.count() >= 2);

    // A new result comes unfiltered and unsorted.
    set.open(fixture());
    QVERIFY(!set.filtered());
    QVERIFY(set.filter().isEmpty());
    QVERIFY(set.sort().isEmpty());
    set.first();
    QCOMPARE(set.fieldText(QStringLiteral("f_djh")), QStringLiteral("A001"));
}

void TestRecordFilter::recordSetBadFilterShowsEverything()
{
    RecordSet set;
    set.open(fixture());
    set.setFilter(QStringLiteral("( f_djh = 'A001' )"));
    set.setFiltered(true);
    QCOMPARE(set.recordCount(), 1);
    // The rejected filter turns filtering off instead of keeping the previous one, so all six
    // records show again.
    QVERIFY_THROWS_EXCEPTION(ModuleError, set.setFilter(QStringLiteral("( f_bssl > x )")));
    // Never a silently wrong result: the bad filter is not half applied.
    QVERIFY(!set.filtered());
    QCOMPARE(set.recordCount(), 6);
    // A rejected sort leaves the sort text empty.
    QVERIFY_THROWS_EXCEPTION(ModuleError, set.setSort(QStringLiteral("f_nosuch")));
    QVERIFY(set.sort().isEmpty());
}

void TestRecordFilter::recordSetOpenMapsDesignedFields()
{
    RecordSet set;
    // Field definitions set before open() decide the order and description of those fields in the
    // opened result.
    set.setFieldDefs({RecordField{QStringLiteral("f_bssl"), FieldType::Float, 0,
                                  QStringLiteral("报损数量"), 2, true, QStringLiteral("0.00")},
                      RecordField{QStringLiteral("f_yymc"),
                                  FieldType::String,
                                  20,
                                  QStringLiteral("原因名称"),
                                  4,
                                  true,
                                  {}}});
    set.open(fixture());
    // Designed fields first and described as designed; the packet's others follow.
    QCOMPARE(set.fields().size(), 6);
    QCOMPARE(set.fields().at(0).label, QStringLiteral("报损数量"));
    QCOMPARE(set.fields().at(2).name, QStringLiteral("f_djh"));
    // The quantity 5.0 is formatted with the designed "0.00".
    QCOMPARE(set.displayText(0, 0), QStringLiteral("5.00"));
    QVERIFY(set.value(0, 1).isNull()); // designed but not answered
    // fieldIndex finds the field even when the name is in upper case.
    QCOMPARE(set.value(1, set.fieldIndex(QStringLiteral("F_DJH"))).toString(),
             QStringLiteral("A002"));
    set.close();
    QVERIFY(!set.active());
    QCOMPARE(set.recordCount(), 0);
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRecordFilter)
#include "tst_recordfilter.moc"
