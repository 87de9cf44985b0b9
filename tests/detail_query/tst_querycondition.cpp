// The condition text of the builder's rows, with the detail query's own fields and aliases.

#include "ModuleError.h"
#include "QueryCondition.h"
#include "QueryFixture.h"

#include <QTest>

// Data-driven Qt tests pin down how BuildCondition turns a list of condition rows into WHERE text
// for the detail query's fields and alias list; the rows are expressions alternating with And/Or
// relations. Each *_data method fills a table, and QTest runs the paired method once per table
// row, reading the columns with QFETCH or checking them with QTEST. BuildCondition also writes two
// out-parameters, an exclusion filter and its field. Only filter mode with 部分不等于 fills them, and
// every other case shown leaves them empty. PickAlias, IsNumericValue and DeleteConditionRow are
// checked on their own. This macro registers the row list so it can serve as a column type.
Q_DECLARE_METATYPE(QList<ConditionRow>)

using Rows = QList<ConditionRow>;

class TestQueryCondition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryText_data();
    void queryText();
    void fieldMap_data();
    void fieldMap();
    void filterExclusion_data();
    void filterExclusion();
    void staleExclusionIsCleared();
    void noFieldsIsAnError();
    void pickAlias_data();
    void pickAlias();
    void numericValue_data();
    void numericValue();
    void deleteRow_data();
    void deleteRow();
};

// The expected strings keep exact spacing, such as the double blank after "1=1". A change in
// whitespace therefore fails these rows just as a change in logic would.
void TestQueryCondition::queryText_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("expected");

    const auto spbm = QStringLiteral("商品编码");
    const auto bssl = QStringLiteral("报损数量");
    const auto spmc = QStringLiteral("商品名称");
    const auto eq = QStringLiteral("等于");

    // An empty row list yields a null QString, not "()", so callers can test the result with
    // isEmpty.
    QTest::newRow("empty list") << Rows{} << QString();
    QTest::newRow("string equal") << Rows{expr(spbm, eq, "1001")}
                                  << QStringLiteral("( cb.f_spbm = '1001' )");
    // Each expression is wrapped in "( ... )", and the relation row's word is placed between the
    // groups. The field gets the alias its tag selects, here cb for 商品编码 and 报损数量.
    QTest::newRow("and numeric greater")
            << Rows{expr(spbm, eq, "1001"), rel(QueryWords::And), expr(bssl, "大于", "5")}
            << QStringLiteral("( cb.f_spbm = '1001' ) And ( cb.f_bssl > 5 )");
    QTest::newRow("left equal") << Rows{expr(spmc, "左等于", "可乐")}
                                << QStringLiteral("( spda.f_spmc LIKE '可乐%' )");
    // A bar splits the value into Between bounds, and the clause is then prefixed with "1=1  And".
    // The bounds stay quoted even when the field is numeric, as the last row of this table shows.
    QTest::newRow("range") << Rows{expr(spbm, eq, "1000|1999")}
                           << QStringLiteral("( 1=1  And cb.f_spbm Between '1000' And '1999' )");
    QTest::newRow("numeric unquoted")
            << Rows{expr(bssl, eq, "5")} << QStringLiteral("( cb.f_bssl = 5 )");
    // Whether a value is quoted depends on the field's type, not on the text: 报损单号 is a string
    // field, so "5" becomes '5'.
    QTest::newRow("string field quotes a number") << Rows{expr(QStringLiteral("报损单号"), eq, "5")}
                                                  << QStringLiteral("( cb.f_djh = '5' )");
    QTest::newRow("integer field, each comparison")
            << Rows{expr("单内序号", "大于等于", "1"), rel(QueryWords::And),
                    expr("单内序号", "小于", "9"),     rel(QueryWords::And),
                    expr("单内序号", "小于等于", "8"), rel(QueryWords::And),
                    expr("单内序号", "不等于", "-2.5")}
            << QStringLiteral("( cb.f_dnxh >= 1 ) And ( cb.f_dnxh < 9 ) And ( cb.f_dnxh <= 8 ) And "
                              "( cb.f_dnxh <> -2.5 )");
    // Relations are emitted in row order with no added parentheses, so SQL precedence applies: And
    // binds tighter than OR. QueryWords::Or renders as "OR" and QueryWords::And as "And".
    QTest::newRow("or then and, no extra grouping")
            << Rows{expr(spbm, eq, "1"), rel(QueryWords::Or), expr(spbm, eq, "2"),
                    rel(QueryWords::And), expr(bssl, "大于", "0")}
            << QStringLiteral("( cb.f_spbm = '1' ) OR ( cb.f_spbm = '2' ) And ( cb.f_bssl > 0 )");
    QTest::newRow("partly equal") << Rows{expr(spmc, "部分等于", "乐")}
                                  << QStringLiteral("( spda.f_spmc LIKE '%乐%' )");
    QTest::newRow("partly not equal, query mode")
            << Rows{expr(spmc, "部分不等于", "abc")}
            << QStringLiteral("( spda.f_spmc NOT LIKE '%abc%' )");
    // A field whose tag is 0 gets no prefix with kDetailAliases. The pickAlias rows show that tag
    // 0 resolves to a single blank there, and the expected text here has none.
    QTest::newRow("tag 0 has no alias")
            << Rows{expr("制单人名称", eq, "张三")} << QStringLiteral("( f_zdrmc = '张三' )");
    // The alias for tag 1 keeps its leading blank, which is why two spaces follow the opening
    // parenthesis.
    QTest::newRow("alias taken untrimmed") << Rows{expr("制单日期", eq, "20240101")}
                                           << QStringLiteral("(  zb.f_zdrq = '20240101' )");
    // An unknown label does not fail. It falls back to the first field in detailQueryFields(),
    // which is f_djh.
    QTest::newRow("label gone: first field")
            << Rows{expr("旧的字段", eq, "X1")} << QStringLiteral("( cb.f_djh = 'X1' )");
    // Single quotes inside a value are doubled. This keeps the whole value one literal in plain,
    // LIKE and range forms alike.
    QTest::newRow("quote doubled")
            << Rows{expr(spmc, eq, "O'Neil")} << QStringLiteral("( spda.f_spmc = 'O''Neil' )");
    QTest::newRow("injection stays inside the literal")
            << Rows{expr(spbm, eq, "x' or '1'='1")}
            << QStringLiteral("( cb.f_spbm = 'x'' or ''1''=''1' )");
    QTest::newRow("quote in like") << Rows{expr(spmc, "部分等于", "a'b")}
                                   << QStringLiteral("( spda.f_spmc LIKE '%a''b%' )");
    QTest::newRow("quote in left like")
            << Rows{expr(spmc, "左等于", "a'")} << QStringLiteral("( spda.f_spmc LIKE 'a''%' )");
    // IsNumericValue rejects "5 or 1=1", so the numeric field quotes it instead of emitting it
    // bare.
    QTest::newRow("numeric field, text value quoted")
            << Rows{expr(bssl, eq, "5 or 1=1")} << QStringLiteral("( cb.f_bssl = '5 or 1=1' )");
    // A comma alone does not trigger splitting. Splitting starts only when a bar or a semicolon is
    // present.
    QTest::newRow("comma alone: one value")
            << Rows{expr(spbm, eq, "1001,1005")} << QStringLiteral("( cb.f_spbm = '1001,1005' )");
    // Once splitting starts, items are split on commas and semicolons and joined with Or inside
    // one extra pair of parentheses. Each item with a bar becomes its own Between.
    QTest::newRow("equal alternatives with a range")
            << Rows{expr(spbm, eq, "1001,1005,2000|2999")}
            << QStringLiteral("( 1=1  And ( cb.f_spbm = '1001' Or cb.f_spbm = '1005' Or "
                              "cb.f_spbm Between '2000' And '2999' ) )");
    QTest::newRow("two ranges")
            << Rows{expr(spbm, "大于", "1|3,5|7")}
            << QStringLiteral("( 1=1  And ( cb.f_spbm Between '1' And '3' Or cb.f_spbm Between "
                              "'5' And '7' ) )");
    QTest::newRow("range and alternative")
            << Rows{expr(spbm, eq, "010101|010102,0201")}
            << QStringLiteral("( 1=1  And ( cb.f_spbm Between '010101' And '010102' Or "
                              "cb.f_spbm = '0201' ) )");
    // Only the first two bar-separated parts are used, so "1|2|3" gives Between '1' And '2'.
    QTest::newRow("range ends at second bar")
            << Rows{expr(spbm, eq, "1|2|3")}
            << QStringLiteral("( 1=1  And cb.f_spbm Between '1' And '2' )");
    QTest::newRow("semicolon separates values")
            << Rows{expr(spbm, eq, "010101;0201")}
            << QStringLiteral("( 1=1  And ( cb.f_spbm = '010101' Or cb.f_spbm = '0201' ) )");
    // Items are trimmed and empty ones dropped. For example, "a; b,,c|d;" gives a, b and c|d.
    QTest::newRow("semicolon and comma, blanks and empty items")
            << Rows{expr(spbm, eq, "a; b,,c|d;")}
            << QStringLiteral("( 1=1  And ( cb.f_spbm = 'a' Or cb.f_spbm = 'b' Or cb.f_spbm "
                              "Between 'c' And 'd' ) )");
    // With a single surviving item the inner Or parentheses are left out, but the "1=1  And"
    // prefix remains.
    QTest::newRow("one value with a semicolon")
            << Rows{expr(spbm, eq, "a;")} << QStringLiteral("( 1=1  And cb.f_spbm = 'a' )");
    QTest::newRow("quote in range")
            << Rows{expr(spbm, eq, "a'|b")}
            << QStringLiteral("( 1=1  And cb.f_spbm Between 'a''' And 'b' )");
    QTest::newRow("numeric range quoted")
            << Rows{expr(bssl, eq, "1|5")}
            << QStringLiteral("( 1=1  And cb.f_bssl Between '1' And '5' )");
}

void TestQueryCondition::queryText()
{
    QFETCH(Rows, rows);
    QFETCH(QString, expected);
    // Both out-parameters start non-empty so the test can show that query mode clears them.
    QString exclude = QStringLiteral("old");
    QString field = QStringLiteral("old");
    QCOMPARE(BuildCondition(rows, detailQueryFields(), kDetailAliases, {}, false, exclude, field),
             expected);
    QVERIFY(exclude.isEmpty());
    QVERIFY(field.isEmpty());
}

void TestQueryCondition::fieldMap_data()
{
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<bool>("filterMode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no map") << QStringList{} << false << QStringLiteral("( f_zdrmc = 'a' )");
    // A map entry is "name=expression". The name is matched without regard to case, and the
    // replacement comes out in lower case.
    QTest::newRow("mapped, lower case")
            << QStringList{"F_ZDRMC=ZB.F_ZDRMC"} << false << QStringLiteral("( zb.f_zdrmc = 'a' )");
    QTest::newRow("first matching entry wins")
            << QStringList{"f_spbm=x.f_spbm", "f_zdrmc=isnull(zb.f_zdrmc,'')", "f_zdrmc=y"} << false
            << QStringLiteral("( isnull(zb.f_zdrmc,'') = 'a' )");
    // Only the part before "=" is matched, so this entry does nothing and the plain field name is
    // used.
    QTest::newRow("name after the equals sign")
            << QStringList{"x=f_zdrmc"} << false << QStringLiteral("( f_zdrmc = 'a' )");
    // In filter mode the map is skipped entirely.
    QTest::newRow("ignored in filter mode")
            << QStringList{"f_zdrmc=zb.f_zdrmc"} << true << QStringLiteral("( f_zdrmc = 'a' )");
}

void TestQueryCondition::fieldMap()
{
    QFETCH(QStringList, map);
    QFETCH(bool, filterMode);
    QFETCH(QString, expected);
    QString exclude, field;
    QCOMPARE(BuildCondition({expr("制单人名称", "等于", "a")}, detailQueryFields(), kDetailAliases,
                            map, filterMode, exclude, field),
             expected);
}

void TestQueryCondition::filterExclusion_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("aliases");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("excludeFilter");
    QTest::addColumn<QString>("excludeField");

    // In filter mode, 部分不等于 is written as an inequality against a fixed constant. Its positive
    // LIKE text, without NOT, goes to excludeFilter and the field goes to excludeField.
    QTest::newRow("no alias") << Rows{expr("商品名称", "部分不等于", "abc")} << QString()
                              << QStringLiteral("( f_spmc<>'temp@temp@temp' )")
                              << QStringLiteral("f_spmc LIKE '%abc%'") << QStringLiteral("f_spmc");
    // The alias list still applies in filter mode. When it is empty, fields appear without any
    // prefix.
    QTest::newRow("with alias") << Rows{expr("商品名称", "部分不等于", "abc")} << kDetailAliases
                                << QStringLiteral("( spda.f_spmc<>'temp@temp@temp' )")
                                << QStringLiteral("spda.f_spmc LIKE '%abc%'")
                                << QStringLiteral("spda.f_spmc");
    // When several rows use 部分不等于, each overwrites the out-parameters, so only the last row's LIKE
    // and field remain. Quote doubling still applies.
    QTest::newRow("last one wins")
            << Rows{expr("商品名称", "部分不等于", "a"), rel(QueryWords::And),
                    expr("商品编码", "部分不等于", "b'c")}
            << QString()
            << QStringLiteral("( f_spmc<>'temp@temp@temp' ) And ( f_spbm<>'temp@temp@temp' )")
            << QStringLiteral("f_spbm LIKE '%b''c%'") << QStringLiteral("f_spbm");
    // Operators other than 部分不等于 render the same way as in query mode and leave both
    // out-parameters empty.
    QTest::newRow("other conditions as in a query")
            << Rows{expr("报损数量", "大于", "2"), rel(QueryWords::Or),
                    expr("商品名称", "部分等于", "x")}
            << QString() << QStringLiteral("( f_bssl > 2 ) OR ( f_spmc LIKE '%x%' )") << QString()
            << QString();
}

void TestQueryCondition::filterExclusion()
{
    QFETCH(Rows, rows);
    QFETCH(QString, aliases);
    QFETCH(QString, expected);
    QString exclude, field;
    QCOMPARE(BuildCondition(rows, detailQueryFields(), aliases, {}, true, exclude, field),
             expected);
    QTEST(exclude, "excludeFilter");
    QTEST(field, "excludeField");
}

void TestQueryCondition::staleExclusionIsCleared()
{
    // Generated once with "部分不等于", then again after that row was removed.
    QString exclude, field;
    BuildCondition({expr("商品名称", "部分不等于", "abc")}, detailQueryFields(), {}, {}, true,
                   exclude, field);
    QVERIFY(!exclude.isEmpty());
    BuildCondition({expr("商品名称", "等于", "abc")}, detailQueryFields(), {}, {}, true, exclude,
                   field);
    QVERIFY(exclude.isEmpty());
    QVERIFY(field.isEmpty());
}

// An empty row list returns an empty string even with no fields. ModuleError is thrown only when
// an expression needs a field lookup.
void TestQueryCondition::noFieldsIsAnError()
{
    QString exclude, field;
    QCOMPARE(BuildCondition({}, {}, kDetailAliases, {}, false, exclude, field), QString());
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             BuildCondition({expr("商品编码", "等于", "1")}, {}, kDetailAliases, {},
                                            false, exclude, field));
}

void TestQueryCondition::pickAlias_data()
{
    QTest::addColumn<QString>("aliases");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("expected");

    // PickAlias splits the list on commas by tag index and does not trim, so leading blanks
    // survive.
    QTest::newRow("tag 0, leading blank") << kDetailAliases << 0 << QStringLiteral(" ");
    QTest::newRow("tag 1 untrimmed") << kDetailAliases << 1 << QStringLiteral(" zb");
    QTest::newRow("tag 2") << kDetailAliases << 2 << QStringLiteral("cb");
    QTest::newRow("tag 4, last") << kDetailAliases << 4 << QStringLiteral("yy");
    // A tag past the last item gives an empty string rather than an error.
    QTest::newRow("beyond the list") << kDetailAliases << 5 << QString();
    // With a list like "zb,cb", tag 0 returns only the first character.
    QTest::newRow("tag 0, first character") << QStringLiteral("zb,cb") << 0 << QStringLiteral("z");
    QTest::newRow("tag 0, leading comma") << QStringLiteral(",cb") << 0 << QString();
    // A list with no comma returns that one alias for any tag.
    QTest::newRow("single alias for every tag")
            << QStringLiteral("zb") << 3 << QStringLiteral("zb");
    QTest::newRow("empty list") << QString() << 1 << QString();
    // An empty item yields an empty alias, the same result as a tag outside the list.
    QTest::newRow("empty item") << QStringLiteral("zb,,yy") << 2 << QString();
}

void TestQueryCondition::pickAlias()
{
    QFETCH(QString, aliases);
    QFETCH(int, tag);
    QTEST(PickAlias(aliases, tag), "expected");
}

// IsNumericValue accepts surrounding blanks, an optional sign, a bare leading or trailing point
// and an exponent. It rejects empty text, words, trailing text, thousands separators, "inf", hex
// and a lone sign.
void TestQueryCondition::numericValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("numeric");

    QTest::newRow("integer") << "5" << true;
    QTest::newRow("negative fraction") << "-1.5" << true;
    QTest::newRow("exponent") << "1e3" << true;
    QTest::newRow("blanks around") << " 5 " << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("trailing point") << "5." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("word") << "abc" << false;
    QTest::newRow("trailing sql") << "5 or 1=1" << false;
    QTest::newRow("thousands separator") << "1,000" << false;
    QTest::newRow("infinity") << "inf" << false;
    QTest::newRow("hex") << "0x10" << false;
    QTest::newRow("lone sign") << "-" << false;
}

void TestQueryCondition::numericValue()
{
    QFETCH(QString, value);
    QTEST(IsNumericValue(value), "numeric");
}

// Deleting an expression also removes one adjacent relation, which keeps expressions and relations
// alternating. The first expression takes the relation after it; later expressions take the one
// before. Deleting a relation also removes the expression that follows it.
void TestQueryCondition::deleteRow_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("index");
    QTest::addColumn<Rows>("expected");

    const ConditionRow a = expr("商品编码", "等于", "A");
    const ConditionRow b = expr("商品编码", "等于", "B");
    const ConditionRow c = expr("商品编码", "等于", "C");
    const ConditionRow andRow = rel(QueryWords::And);
    const ConditionRow orRow = rel(QueryWords::Or);

    QTest::newRow("first of two") << Rows{a, andRow, b} << 0 << Rows{b};
    QTest::newRow("last of two") << Rows{a, andRow, b} << 2 << Rows{a};
    QTest::newRow("relation of two") << Rows{a, andRow, b} << 1 << Rows{a};
    QTest::newRow("only row") << Rows{a} << 0 << Rows{};
    QTest::newRow("middle takes relation before")
            << Rows{a, andRow, b, orRow, c} << 2 << Rows{a, orRow, c};
    QTest::newRow("second relation") << Rows{a, andRow, b, orRow, c} << 3 << Rows{a, andRow, b};
    // An index that is out of range or negative leaves the list unchanged.
    QTest::newRow("out of range") << Rows{a} << 4 << Rows{a};
    QTest::newRow("negative") << Rows{a} << -1 << Rows{a};
}

void TestQueryCondition::deleteRow()
{
    QFETCH(Rows, rows);
    QFETCH(int, index);
    QFETCH(Rows, expected);
    DeleteConditionRow(rows, index);
    // The rows are compared through their describe() text, so a failure prints readable row lists.
    QCOMPARE(describe(rows), describe(expected));
}

// QTEST_GUILESS_MAIN runs the suite without creating a GUI application object. The moc include
// supplies the meta-object code that Q_OBJECT needs in a .cpp file.
QTEST_GUILESS_MAIN(TestQueryCondition)
#include "tst_querycondition.moc"
