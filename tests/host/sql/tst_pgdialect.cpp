// The PostgreSQL dialect translator on its own: what it rewrites, what it leaves alone,
// what it refuses.

#include "PgDb.h"
#include "PgDialect.h"

#include <QtTest>

class TstPgDialect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewrites_data();
    void rewrites();
    void lineTableComparisons_data();
    void lineTableComparisons();
    void refuses_data();
    void refuses();
    void urlsHidePasswords_data();
    void urlsHidePasswords();
};

void TstPgDialect::rewrites_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("top after select") << "select top 1 a from t"
                                      << "select a from t LIMIT 1";
    QTest::newRow("top (n), distinct, after order by")
            << "Select distinct top (1000) f_spbm from tbspda order by f_spmc"
            << "Select distinct f_spbm from tbspda order by f_spmc LIMIT 1000";
    // A line comment between top and its number keeps the line break that ends it.
    QTest::newRow("comments inside top")
            << "select top-- c;\n9 /* n */ a from t"
            << "select -- c;\n/* n */ a from t LIMIT 9";
    QTest::newRow("top in a derived table")
            << "select a from t left join (Select Top 1 x.* from s x order by f_Dwbl desc ) tm "
               "on 1=1"
            << "select a from t left join (Select x.* from s x order by f_Dwbl desc LIMIT 1 ) tm "
               "on 1=1";
    QTest::newRow("top-limited union member keeps its limit under an alias")
            << "select top 2 a from t union select b from u"
            << "select * from (select a from t LIMIT 2) as top_2 union select b from u";
    QTest::newRow("fetch first") << "select a from t order by a fetch first 5 rows only"
                                 << "select a from t order by a LIMIT 5";
    QTest::newRow("isnull, nvl, ifnull") << "select isnull(a,0), NVL(b,''), ifnull(c,1) from t"
                                         << "select coalesce(a,0), coalesce(b,''), coalesce(c,1) "
                                            "from t";
    QTest::newRow("len counts without trailing blanks")
            << "select len(f_bmbm) n, len(isnull(f_bmmc,'')) m from tbbmda"
            << "select length(rtrim(f_bmbm)) n, length(rtrim(coalesce(f_bmmc,''))) m from tbbmda";
    QTest::newRow("names side by side stay two") << "select \"i s\"[t,'o'k], [a][b] from t"
                                                 << "select \"i s\" \"t,'o'k\", \"a\" \"b\" from t";
    QTest::newRow("what is put after a closing line comment is not commented out")
            << "select top 1 a from t -- first"
            << "select a from t LIMIT 1 -- first";
    QTest::newRow("national literal right after a literal") << "select 'a'N'b' from t"
                                                            << "select 'a' 'b' from t";
    QTest::newRow("national text") << "select a from t where x=N'退货'"
                                   << "select a from t where x='退货'";
    QTest::newRow("bracket names") << "select [F_Spbm] from [tbSpda]"
                                   << "select \"f_spbm\" from \"tbspda\"";
    QTest::newRow("text column = literal ignores case")
            << "select * from tbspda where f_spbm='AB01x'"
            << "select * from tbspda where lower(f_spbm)='ab01x'";
    QTest::newRow("qualified column, like, non-ASCII kept")
            << "select * from tbsptm tm where tm.f_sptm Like 'Ab条%'"
            << "select * from tbsptm tm where lower(tm.f_sptm) Like 'ab条%'";
    QTest::newRow("not like and <>") << "select * from t where f_spmc not like '%X%' and f_zt<>'A'"
                                     << "select * from t where lower(f_spmc) not like '%x%' and "
                                        "lower(f_zt)<>'a'";
    QTest::newRow("numeric column left alone") << "select * from tbspda where f_jb='1' and f_mj=1"
                                               << "select * from tbspda where f_jb='1' and f_mj=1";
    QTest::newRow("column to column left alone") << "select * from a join b on a.f_spbm=b.f_spbm"
                                                 << "select * from a join b on a.f_spbm=b.f_spbm";
    QTest::newRow("backslash in a pattern is no escape")
            << "select * from tbspda where f_spmc like 'a\\b%'"
            << "select * from tbspda where lower(f_spmc) like 'a\\b%' escape ''";
    // Goods names: a fragment without three characters in a row also asks for its
    // characters, which the names' character index answers.
    QTest::newRow("name fragment of one character")
            << "select f_spbm from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm "
               "where f_spmc Like '%康%'  and da.f_mj=1 order by f_spmc"
            << "select f_spbm from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm "
               "where (lower(f_spmc) Like '%康%' and string_to_array(lower(f_spmc), null) @> "
               "string_to_array('康', null))  and da.f_mj=1 order by f_spmc";
    QTest::newRow("name fragment: wildcards out, quote kept doubled, qualified, under or")
            << "select * from tbspda da where da.f_mj=1 or da.f_spmc like '_%O''_B%'"
            << "select * from tbspda da where da.f_mj=1 or (lower(da.f_spmc) like '_%o''_b%' and "
               "string_to_array(lower(da.f_spmc), null) @> string_to_array('o''b', null))";
    QTest::newRow("name fragment: a backslash is one of the characters")
            << "select * from tbspda where (f_spmc like '%\\%')"
            << "select * from tbspda where ((lower(f_spmc) like '%\\%' escape '' and "
               "string_to_array(lower(f_spmc), null) @> string_to_array('\\', null)))";
    QTest::newRow("name fragment: two characters apart")
            << "select * from tbspda where f_spmc like '%a%b%' and f_jb=4"
            << "select * from tbspda where (lower(f_spmc) like '%a%b%' and "
               "string_to_array(lower(f_spmc), null) @> string_to_array('ab', null)) and f_jb=4";
    // Left to the trigram or btree index, or not the goods' name, or not a plain LIKE.
    QTest::newRow("name fragment left alone")
            << "select * from tbspda da where f_spmc like '%康师傅%' or f_spmc like '康%' or "
               "f_spmc like '%%' or f_spmc not like '%a%' or f_spmc like '%a%' escape '!' or "
               "f_spmc like '%a%' || 'b' or f_spbm in (select f_spbm from tbcwsp where "
               "f_spmc like '%a%') or f_spbm in (select da.f_spbm from tbspda da, tbcwsp cw "
               "where f_spmc like '%a%') or f_spbm in (select f_spbm from (select * from "
               "tbspda) x where x.f_spmc like '%a%')"
            << "select * from tbspda da where lower(f_spmc) like '%康师傅%' or lower(f_spmc) like "
               "'康%' or lower(f_spmc) like '%%' or lower(f_spmc) not like '%a%' or "
               "lower(f_spmc) like '%a%' escape '!' or lower(f_spmc) like '%a%' || 'b' or "
               "f_spbm in (select f_spbm from tbcwsp where lower(f_spmc) like '%a%') or "
               "f_spbm in (select da.f_spbm from tbspda da, tbcwsp cw where lower(f_spmc) like "
               "'%a%') or f_spbm in (select f_spbm from (select * from tbspda) x where "
               "lower(x.f_spmc) like '%a%')";
    QTest::newRow("equal to a literal without letters compared plainly")
            << "select * from tbspda da where da.f_spbm='0101' and f_spmc='饼干' and f_sphh like "
               "'12-3%' and f_spcd<>'01' and f_spfl=''"
            << "select * from tbspda da where da.f_spbm='0101' and f_spmc='饼干' and "
               "lower(f_sphh) like '12-3%' and lower(f_spcd)<>'01' and lower(f_spfl)=''";
    QTest::newRow("text column not in the C collation keeps lower()")
            << "select * from tbreport where f_reportinfo='0A0B' or f_reportinfo='00'"
            << "select * from tbreport where lower(f_reportinfo)='0a0b' or "
               "lower(f_reportinfo)='00'";

    // x not in (select y ...) with both sides provably not null: an anti join.
    QTest::newRow("not in over not-null columns becomes not exists")
            << "select * from tbsptm  where f_zjdw=0 and f_spbm not in(select f_spbm from "
               "tbsptm  where f_zjdw=1 )"
            << "select * from tbsptm  where f_zjdw=0 and not exists (select 1 from (select "
               "f_spbm from tbsptm  where f_zjdw=1 ) as nx_1(nx_v) where nx_1.nx_v = f_spbm)";
    QTest::newRow("not in: qualified by alias, distinct dropped, two in one statement")
            << "select a.f_spbm from tbsptm a where a.f_spbm not in (select distinct k.f_spbm "
               "from tbkbsp k where k.f_sl>0) union select f_spbm from tbspda where f_spbm not "
               "in (select f_spbm from tbcwsp)"
            << "select a.f_spbm from tbsptm a where not exists (select 1 from (select "
               "k.f_spbm from tbkbsp k where k.f_sl>0) as nx_1(nx_v) where nx_1.nx_v = "
               "a.f_spbm) union select f_spbm from tbspda where not exists (select 1 from "
               "(select f_spbm from tbcwsp) as nx_2(nx_v) where nx_2.nx_v = f_spbm)";
    // A null on either side makes NOT IN null or false where NOT EXISTS holds: left alone.
    QTest::newRow("not in: outer column of a join may be null")
            << "select * from tbspda da left join tbsptm tm on da.f_spbm=tm.f_spbm where "
               "tm.f_spbm not in (select f_spbm from tbkbsp)"
            << "select * from tbspda da left join tbsptm tm on da.f_spbm=tm.f_spbm where "
               "tm.f_spbm not in (select f_spbm from tbkbsp)";
    QTest::newRow("not in: from a list of tables")
            << "select * from tbspda da, tbsptm tm where tm.f_spbm not in (select f_spbm from "
               "tbkbsp)"
            << "select * from tbspda da, tbsptm tm where tm.f_spbm not in (select f_spbm from "
               "tbkbsp)";
    QTest::newRow("not in: subquery of an aggregate may be null")
            << "select * from tbsptm where f_spbm not in (select max(f_spbm) from tbkbsp)"
            << "select * from tbsptm where f_spbm not in (select max(f_spbm) from tbkbsp)";
    QTest::newRow("not in: subquery over a join may be null")
            << "select * from tbsptm where f_spbm not in (select b.f_spbm from tbspda a left "
               "join tbkbsp b on a.f_spbm=b.f_spbm)"
            << "select * from tbsptm where f_spbm not in (select b.f_spbm from tbspda a left "
               "join tbkbsp b on a.f_spbm=b.f_spbm)";
    QTest::newRow("not in: table the schema does not know")
            << "select * from other where f_spbm not in (select f_spbm from tbkbsp)"
            << "select * from other where f_spbm not in (select f_spbm from tbkbsp)";
    QTest::newRow("not in: an expression, a value list")
            << "select * from tbsptm where f_spbm||'' not in (select f_spbm from tbkbsp) and "
               "f_zjdw not in (1,2)"
            << "select * from tbsptm where f_spbm||'' not in (select f_spbm from tbkbsp) and "
               "f_zjdw not in (1,2)";
    QTest::newRow("not in: alias of another select")
            << "select * from tbsptm a where b.f_spbm not in (select f_spbm from tbkbsp)"
            << "select * from tbsptm a where b.f_spbm not in (select f_spbm from tbkbsp)";

    // in (select distinct ...): repeated values do not change a membership test.
    QTest::newRow("distinct dropped from an in subquery")
            << "select * from tbspda da where da.f_spbm in(select distinct f_spbm f_spbm from "
               "tbcwsp where f_cwbm='RQC' and f_Id='' )"
            << "select * from tbspda da where da.f_spbm in(select f_spbm f_spbm from tbcwsp "
               "where lower(f_cwbm)='rqc' and lower(f_Id)='' )";
    QTest::newRow("distinct kept under a row limit, a union, or in the outer select")
            << "select distinct f_spbm from t where a in (select distinct top 5 b from u order "
               "by c) and d in (select distinct e from v union select f from w)"
            << "select distinct f_spbm from t where a in (select distinct b from u order by c "
               "LIMIT 5) and d in (select distinct e from v union select f from w)";
    // LIKE on a number column reads it as SQLite prints it: a real with ".0".
    QTest::newRow("like on a float column")
            << "select * from tb202401_thbsdcb b where ( b.f_bssl LIKE '%1%' )"
            << "select * from tb202401_thbsdcb b where ( (case when b.f_bssl = trunc(b.f_bssl) "
               "and abs(b.f_bssl) < 1e15 then cast(cast(b.f_bssl as bigint) as text) || '.0' "
               "else cast(b.f_bssl as text) end) LIKE '%1%' )";
    QTest::newRow("not like on an integer column")
            << "select * from t where f_dnxh NOT LIKE '1%'"
            << "select * from t where cast(f_dnxh as text) NOT LIKE '1%'";
    QTest::newRow("prefix like on a text column keeps its index")
            << "select * from tbsptm where f_spbm like '0101%' or f_sptm like '69%'"
            << "select * from tbsptm where lower(f_spbm) like '0101%' or lower(f_sptm) like "
               "'69%'";
    // The goods codes of the goods and of the locations' goods: a prefix without letters
    // reads the plain keys (and their statistics), as the code lookup sends it.
    QTest::newRow("goods code prefix without letters compared plainly")
            << "Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0101011%'  and "
               "da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
               "f_Id=''  and f_spbm like '0101011%') or da.f_spbm not like '02\\_%' or "
               "f_spbm like '0101_%' escape '!'"
            << "Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0101011%'  and "
               "da.f_spbm in(select f_spbm f_spbm from tbcwsp where lower(f_cwbm)='rqc' "
               "and lower(f_Id)=''  and f_spbm like '0101011%') or da.f_spbm not like '02\\_%' "
               "escape '' or f_spbm like '0101_%' escape '!'";
    QTest::newRow("goods code pattern with letters, a leading wildcard or more text lowered")
            << "select * from tbspda da where f_spbm like '01A%' or f_spbm like '%01%' or "
               "f_spbm like '_1%' or f_spbm like '01' || f_sphh or f_sphh like '01%' or "
               "f_spbm in (select f_spbm from tbsptm where f_spbm like '01%')"
            << "select * from tbspda da where lower(f_spbm) like '01a%' or lower(f_spbm) like "
               "'%01%' or lower(f_spbm) like '_1%' or lower(f_spbm) like '01' || f_sphh or "
               "lower(f_sphh) like '01%' or f_spbm in (select f_spbm from tbsptm where "
               "lower(f_spbm) like '01%')";
    QTest::newRow("literal and comment untouched")
            << "select 'top 1 isnull(' as x -- len(\n from t"
            << "select 'top 1 isnull(' as x -- len(\n from t";

    // A name is one name whatever it holds: doubled closing quotes are read as SQL Server
    // reads them, and the " that PostgreSQL's own quotes need is doubled.
    QTest::newRow("bracket name holding a quote")
            << "select [x\" ; delete from tbcwsp; --] from t"
            << "select \"x\"\" ; delete from tbcwsp; --\" from t";
    QTest::newRow("bracket name holding ]] and a quote") << "select [A]]\"B] from t"
                                                         << "select \"a]\"\"b\" from t";
    QTest::newRow("backtick name holding `` and a quote")
            << "select `x`` \"; delete from tbcwsp; --` from t"
            << "select \"x` \"\"; delete from tbcwsp; --\" from t";
    QTest::newRow("words inside a bracket name are not rewritten")
            << "select [a]] top 5 isnull(b] from t"
            << "select \"a] top 5 isnull(b\" from t";
    QTest::newRow("double-quoted name ending in a doubled quote") << "select \"Ab\"\"\" from t"
                                                                  << "select \"Ab\"\"\" from t";
}

void TstPgDialect::rewrites()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString got, error;
    QVERIFY2(PgDialect::translate(in, &got, &error), qPrintable(error));
    QCOMPARE(got, out);
}

// A month's bill lines have plain btrees only: their text columns compare plainly where
// that finds the same rows, and a comparison with letters gains a condition those read.
void TstPgDialect::lineTableComparisons_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    const QString from = QStringLiteral("select * from tb202401_thbsdcb cb where ");
    QTest::newRow("no letters: =, like, <> and not like compare plainly")
            << from + "cb.f_spbm='0101' and cb.f_djh like '2024010_0%' and cb.f_ycwbm<>'' and "
                      "cb.f_yynl not like '%破损%'"
            << from + "cb.f_spbm='0101' and cb.f_djh like '2024010_0%' and cb.f_ycwbm<>'' and "
                      "cb.f_yynl not like '%破损%'";
    QTest::newRow("= with letters: among the case variants")
            << from + "cb.f_spbm='Ab1'"
            << from + "(lower(cb.f_spbm)='ab1' and cb.f_spbm in ('ab1','Ab1','aB1','AB1'))";
    QTest::newRow("like with letters: a case variant of the fixed start")
            << from + "cb.f_sphh LIKE 'k1%L'"
            << from + "(lower(cb.f_sphh) LIKE 'k1%l' and (cb.f_sphh like 'k1%' or cb.f_sphh like "
                      "'K1%'))";
    QTest::newRow("fixed start ends before a backslash, quotes kept")
            << from + "cb.f_sphh like 'x''\\%'"
            << from + "(lower(cb.f_sphh) like 'x''\\%' escape '' and (cb.f_sphh like 'x''%' or "
                      "cb.f_sphh like 'X''%'))";
    QTest::newRow("= with many letters: variants of the first four")
            << from + "cb.f_spbm='ABCDEFG'"
            << from + "(lower(cb.f_spbm)='abcdefg' and (cb.f_spbm like 'abcd%' or cb.f_spbm like "
                      "'Abcd%' or cb.f_spbm like 'aBcd%' or cb.f_spbm like 'ABcd%' or cb.f_spbm "
                      "like 'abCd%' or cb.f_spbm like 'AbCd%' or cb.f_spbm like 'aBCd%' or "
                      "cb.f_spbm like 'ABCd%' or cb.f_spbm like 'abcD%' or cb.f_spbm like 'AbcD%' "
                      "or cb.f_spbm like 'aBcD%' or cb.f_spbm like 'ABcD%' or cb.f_spbm like "
                      "'abCD%' or cb.f_spbm like 'AbCD%' or cb.f_spbm like 'aBCD%' or cb.f_spbm "
                      "like 'ABCD%'))";
    QTest::newRow("like starting with a wildcard, negations: lowered only")
            << from + "cb.f_spbm like '%A' and cb.f_sphh not like 'K%' and cb.f_yyzjf<>'PS'"
            << from + "lower(cb.f_spbm) like '%a' and lower(cb.f_sphh) not like 'k%' and "
                      "lower(cb.f_yyzjf)<>'ps'";
    QTest::newRow("comparison inside a longer expression: lowered only")
            << from + "cb.f_spbm = 'A' || 'b' and 'x' || cb.f_sphh like 'K%'"
            << from + "lower(cb.f_spbm) = 'a' || 'b' and 'x' || lower(cb.f_sphh) like 'k%'";
    QTest::newRow("comparison in parentheses, a case and a join condition")
            << "select case when cb.f_yybm='A1' then 1 end from tb202401_thbsdzb zb join "
               "tb202401_thbsdcb cb on cb.f_djh=zb.f_djh and cb.f_ycwbm='r' where (cb.f_spbm='b')"
            << "select case when (lower(cb.f_yybm)='a1' and cb.f_yybm in ('a1','A1')) then 1 end "
               "from tb202401_thbsdzb zb join tb202401_thbsdcb cb on cb.f_djh=zb.f_djh and "
               "(lower(cb.f_ycwbm)='r' and cb.f_ycwbm in ('r','R')) where ((lower(cb.f_spbm)='b' "
               "and cb.f_spbm in ('b','B')))";
    QTest::newRow("the table by its name")
            << "select * from TB202401_THBSDCB where tb202401_thbsdcb.f_spbm='a'"
            << "select * from TB202401_THBSDCB where (lower(tb202401_thbsdcb.f_spbm)='a' and "
               "tb202401_thbsdcb.f_spbm in ('a','A'))";
    QTest::newRow("alias after as; other tables and unqualified columns as before")
            << "select * from tb202401_thbsdzb zb join tb202401_thbsdcb as c on c.f_djh=zb.f_djh "
               "left join tbspda sp on sp.f_spbm=c.f_spbm where c.f_spbm like '01%' and "
               "sp.f_spbm like '01%' and zb.f_zt='A' and f_sphh like '01%'"
            << "select * from tb202401_thbsdzb zb join tb202401_thbsdcb as c on c.f_djh=zb.f_djh "
               "left join tbspda sp on sp.f_spbm=c.f_spbm where c.f_spbm like '01%' and "
               "sp.f_spbm like '01%' and lower(zb.f_zt)='a' and lower(f_sphh) like '01%'";
}

void TstPgDialect::lineTableComparisons()
{
    rewrites();
}

void TstPgDialect::refuses_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("says"); // part of the message; empty: any
    QTest::newRow("+ with a literal") << "select f_spbm + 'x' from tbspda"
                                      << "";
    QTest::newRow("top percent") << "select top 10 percent a from t"
                                 << "";
    QTest::newRow("unterminated literal") << "select 'abc from t"
                                          << "SQL 语句中的字符串没有结束(位置 8)";
    QTest::newRow("unterminated comment") << "select a /* from t"
                                          << "";
    // Quoting whose end the server finds elsewhere than a doubled-quote reading does.
    QTest::newRow("dollar quotes") << "select $$it's$$ from t"
                                   << "SQL 语句中不支持 $$ 形式的字符串(位置 8)";
    QTest::newRow("tagged dollar quotes") << "select $q$x$q$ from t"
                                          << "SQL 语句中不支持 $$ 形式的字符串(位置 8)";
    QTest::newRow("escape string") << "select * from t where a=E'x\\' or 1=1 --'"
                                   << "SQL 语句中不支持 E'…' 形式的字符串(位置 25)";
    QTest::newRow("empty bracket name") << "select [] from t"
                                        << "SQL 语句中的名称不能为空(位置 8)";
    QTest::newRow("empty double-quoted name") << "select a from \"\""
                                              << "SQL 语句中的名称不能为空(位置 15)";
    QTest::newRow("NUL in a name") << QStringLiteral("select [a\0b] from t")
                                   << "SQL 语句中的名称不能含有 NUL 字符(位置 8)";
    QTest::newRow("bracket name ending in ]] is unterminated")
            << "select [a]] from t"
            << "SQL 语句中的名称引号没有结束(位置 8)";
}

void TstPgDialect::refuses()
{
    QFETCH(QString, in);
    QFETCH(QString, says);
    QString got, error;
    QVERIFY(!PgDialect::translate(in, &got, &error));
    QVERIFY(!error.isEmpty());
    if (!says.isEmpty())
        QCOMPARE(error, says);
}

void TstPgDialect::urlsHidePasswords_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no password") << "postgresql://clerk@db:5432/store"
                                 << "postgresql://clerk@db:5432/store";
    QTest::newRow("password in the user part") << "postgresql://clerk:s3cret@db/store"
                                               << "postgresql://clerk:***@db/store";
    QTest::newRow("password as a parameter") << "postgresql://db/store?user=a&password=s3cret"
                                             << "postgresql://db/store?user=a&password=***";
    QTest::newRow("several hosts") << "postgresql://clerk:S3cretPw@h1:5432,h2:5433/db"
                                   << "postgresql://clerk:***@h1:5432,h2:5433/db";
    QTest::newRow("# in the password") << "postgresql://clerk:S3c#retPw@db/store"
                                       << "postgresql://clerk:***@db/store";
    QTest::newRow("escaped characters") << "postgres://clerk:S3c%40ret%2FPw@db/store"
                                        << "postgres://clerk:***@db/store";
    QTest::newRow("unescaped @ in the password") << "postgresql://clerk:S3c@retPw@db/store"
                                                 << "postgresql://clerk:***@db/store";
    QTest::newRow("escaped parameter name") << "postgresql://db/store?pass%77ord=S3cretPw"
                                            << "postgresql://db/store?pass%77ord=***";
    // libpq refuses the key: nothing after the "?" is shown.
    QTest::newRow("upper-case parameter") << "postgresql://db/store?user=a&PASSWORD=S3cretPw"
                                          << "postgresql://db/store?***";
    QTest::newRow("key=value") << "host=db user=clerk password=S3cretPw dbname=store"
                               << "user=clerk password=*** dbname=store host=db";
    QTest::newRow("key=value, quoted") << "host=db password='S3c ret\\'Pw'"
                                       << "password=*** host=db";
    QTest::newRow("key=value, upper-case key") << "host=db PASSWORD=S3cretPw"
                                               << "***";
}

void TstPgDialect::urlsHidePasswords()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(PgDb::redacted(url), shown);
    QVERIFY(!PgDb::redacted(url).contains(QLatin1String("S3c")));
}

QTEST_GUILESS_MAIN(TstPgDialect)
#include "tst_pgdialect.moc"
