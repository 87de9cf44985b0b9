// The dialect translator on its own: what it rewrites, what it leaves alone, what it refuses.

#include "PgDialect.h"
#include "SqlDialect.h"
#include "SqliteDb.h"

#include <QTemporaryDir>
#include <QtTest>

class TstSqlDialect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewrites_data();
    void rewrites();
    void refuses_data();
    void refuses();
    void sameRows_data();
    void sameRows();
    void noNullGuardForNotNullColumns();
    void hostileNamesDeleteNothing_data();
    void hostileNamesDeleteNothing();
};

void TstSqlDialect::rewrites_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("top after select") << "select top 1 a from t"
                                      << "select a from t LIMIT 1";
    QTest::newRow("mixed case, len") << "Select Top 1 len(f_bmbm) f_len from tbbmda where f_jb=1"
                                     << "Select sqlserver_len(f_bmbm) f_len from tbbmda where "
                                        "f_jb=1 LIMIT 1";
    QTest::newRow("distinct top, after order by")
            << "Select distinct top 1000 f_spbm from tbspda order by f_spmc"
            << "Select distinct f_spbm from tbspda order by f_spmc LIMIT 1000";
    QTest::newRow("what is put after a closing line comment is not commented out")
            << "select top 1 a from t -- first"
            << "select a from t LIMIT 1 -- first";
    QTest::newRow("no rewrite copies or cuts a comment")
            << "select a from t where tz.k in(select k from m where x=1 -- c"
            << "select a from t where tz.k in(select k from m where x=1 -- c";
    QTest::newRow("no rewrite repeats a separator")
            << "select * from (select * from p where k not in(select k from m;)) a where a.k='A1'"
            << "select * from (select * from p where k not in(select k from m;)) a where a.k='A1'";
    QTest::newRow("top in a derived table")
            << "select a from t left join (Select Top 1 x.* from s x order by f_Dwbl desc ) tm "
               "on 1=1 where a='1'"
            << "select a from t left join (Select x.* from s x order by f_Dwbl desc LIMIT 1 ) tm "
               "on 1=1 where a='1'";
    QTest::newRow("outer and inner top") << "select top 2 a from (select top 1 b from t) q"
                                         << "select a from (select b from t LIMIT 1) q LIMIT 2";
    QTest::newRow("top in an IN subquery")
            << "select a from t where b in (select top 3 c from u order by c)"
            << "select a from t where b in (select c from u order by c LIMIT 3)";
    QTest::newRow("top (n)") << "select top (5) a from t"
                             << "select a from t LIMIT 5";
    QTest::newRow("top member of a union")
            << "select top 1 a from t union select b from u"
            << "select * from (select a from t LIMIT 1) union select b from u";
    QTest::newRow("before the final semicolon") << "select top 1 a from t;"
                                                << "select a from t LIMIT 1;";
    QTest::newRow("before a trailing comment") << "select top 1 a from t -- top 2\n"
                                               << "select a from t LIMIT 1 -- top 2\n";
    QTest::newRow("literals untouched")
            << "select 'select top 1 isnull(len(x))' a from t where b='it''s top 3'"
            << "select 'select top 1 isnull(len(x))' a from t where b='it''s top 3'";
    QTest::newRow("isnull") << "select isnull(a,'') from t"
                            << "select ifnull(a,'') from t";
    QTest::newRow("ISNULL with a blank") << "select ISNULL (a,0) from t"
                                         << "select ifnull (a,0) from t";
    QTest::newRow("isnull as a name") << "select isnull from t"
                                      << "select isnull from t";
    QTest::newRow("len only as a call") << "select f_len, len (x) from t"
                                        << "select f_len, sqlserver_len (x) from t";
    QTest::newRow("nvl") << "select nvl(a,0) from t"
                         << "select ifnull(a,0) from t";
    QTest::newRow("fetch first rows") << "select a from t order by a fetch first 1000 row only"
                                      << "select a from t order by a LIMIT 1000";
    QTest::newRow("fetch first in parentheses")
            << "(select a from t order by b desc fetch first 1 rows only) tm"
            << "(select a from t order by b desc LIMIT 1) tm";
    QTest::newRow("fetch first row") << "select a from t FETCH FIRST ROW ONLY"
                                     << "select a from t LIMIT 1";
    QTest::newRow("union in a derived table")
            << "select * from (select a from t where x=1 union select a from t where x=0) q "
               "where a like 'b%'"
            << "select * from (select distinct * from (select a from t where x=1 union all select "
               "a from t where x=0)) q where a like 'b%'";
    QTest::newRow("union in an IN list")
            << "select a from t where a not in(select b from u union select c from v)"
            << "select a from t where a not in(select distinct * from (select b from u union all "
               "select c from v))";
    QTest::newRow("union all left alone") << "select * from (select a from t union all select b "
                                             "from u) q"
                                          << "select * from (select a from t union all select b "
                                             "from u) q";
    QTest::newRow("union with its own order left alone")
            << "select * from (select a from t union select b from u order by 1) q"
            << "select * from (select a from t union select b from u order by 1) q";
    QTest::newRow("union at the top left alone") << "select a from t union select b from u"
                                                 << "select a from t union select b from u";
    QTest::newRow("names side by side stay two") << "select \"a\"[b]]c], \"d\"\"e\" from t"
                                                 << "select \"a\" \"b]c\", \"d\"\"e\" from t";
    QTest::newRow("national literal right after a literal") << "select 'a'N'b' from t"
                                                            << "select 'a' 'b' from t";
    QTest::newRow("national literal") << "select N'abc' from t"
                                      << "select 'abc' from t";
    QTest::newRow("plus between numbers") << "select a + 1 from t"
                                          << "select a + 1 from t";
    QTest::newRow("quoted names") << "select [top], \"len\"(x) from t"
                                  << "select [top], \"len\"(x) from t";
    QTest::newRow("in list as a probe")
            << "select a from t da where da.k like 'x%' and da.k in(select distinct k k from u "
               "where c='R' and d='')"
            << "select a from t da where da.k like 'x%' and exists(select distinct k k from u "
               "where ( c='R' and d='') and da.k = k)";
    QTest::newRow("in list without where")
            << "select a from t where t.k in (select u.k from u)"
            << "select a from t where exists (select u.k from u where t.k = u.k)";
    QTest::newRow("in list under or left alone")
            << "select a from t where t.x=1 or t.k in(select k from u)"
            << "select a from t where t.x=1 or t.k in(select k from u)";
    QTest::newRow("in list of the same table left alone")
            << "select a from t where t.k in(select k from t where x=1)"
            << "select a from t where t.k in(select k from t where x=1)";
    QTest::newRow("in list with its own order left alone")
            << "select a from t where t.k in(select k from u order by k limit 3)"
            << "select a from t where t.k in(select k from u order by k limit 3)";
    QTest::newRow("key through a left join")
            << "select t.a from t left join (select * from p where z=1) q on (t.k=q.k and "
               "q.b<>'') where t.k ='A1'"
            << "select t.a from t left join (select * from (select * from p where z=1) where k "
               "= 'A1' collate nocase) q on (t.k=q.k and q.b<>'') where t.k ='A1'";
    QTest::newRow("key in the where, not in narrowed")
            << "select * from (select * from p where z=1 union select * from p where z=0 and k "
               "not in(select k from p where z=1 )) a where a.k ='A1'"
            << "select * from (select * from (select distinct * from (select * from p where z=1 "
               "union all select * from p where z=0 and (k not in(select k from p where ( z=1 ) "
               "and k = 'A1' collate nocase) and k not in(select k from p where ( z=1 ) and k is "
               "null)))) where k = 'A1' collate nocase) a where a.k ='A1'";
    QTest::newRow("key under or left alone")
            << "select t.a from t left join (select * from p) q on t.k=q.k where t.k='A1' or t.x=1"
            << "select t.a from t left join (select * from p) q on t.k=q.k where t.k='A1' or t.x=1";

    // A name is one name whatever it holds. SQLite reads doubled quotes in "…" and `…` as
    // SQL Server does, but ends […] at the first "]": a bracket name holding one is requoted.
    QTest::newRow("bracket name holding ]]") << "select [x]] ; delete from tbcwsp; --] from t"
                                             << "select \"x] ; delete from tbcwsp; --\" from t";
    QTest::newRow("bracket name holding ]] and a quote") << "select [A]]\"B], [c] from t"
                                                         << "select \"A]\"\"B\", [c] from t";
    QTest::newRow("words inside a bracket name are not rewritten")
            << "select [a]] top 5 isnull(b] from t"
            << "select \"a] top 5 isnull(b\" from t";
    QTest::newRow("bracket name holding a quote kept")
            << "select [x\" ; delete from tbcwsp; --] from t"
            << "select [x\" ; delete from tbcwsp; --] from t";
    QTest::newRow("doubled quotes kept in quoted and backtick names")
            << "select \"a\"\"\", `b`` top 1 c` from t"
            << "select \"a\"\"\", `b`` top 1 c` from t";
}

void TstSqlDialect::rewrites()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString result, error;
    QVERIFY2(SqlDialect::translate(in, &result, &error), qPrintable(error));
    QCOMPARE(result, out);
}

void TstSqlDialect::refuses_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("because");

    QTest::newRow("literal + name") << "select 'a' + b from t"
                                    << "+";
    QTest::newRow("name + literal") << "select b+'a' from t"
                                    << "+";
    QTest::newRow("unterminated literal") << "select 'abc from t"
                                          << "字符串";
    QTest::newRow("top percent") << "select top 10 percent a from t"
                                 << "percent";
    QTest::newRow("top without a number") << "select top x a from t"
                                          << "top";
    QTest::newRow("unterminated comment") << "select a /* from t"
                                          << "注释";
    QTest::newRow("empty bracket name") << "select [] from t"
                                        << "SQL 语句中的名称不能为空(位置 8)";
    QTest::newRow("empty backtick name") << "select a from ``"
                                         << "SQL 语句中的名称不能为空(位置 15)";
    QTest::newRow("NUL in a name") << QStringLiteral("select \"a\0b\" from t")
                                   << "SQL 语句中的名称不能含有 NUL 字符(位置 8)";
    QTest::newRow("bracket name ending in ]] is unterminated")
            << "select [a]] from t"
            << "SQL 语句中的名称引号没有结束(位置 8)";
}

// The rewrites keep every row: the statements run as they came and as translated, over data
// with nulls, letters in both cases and goods without packs.
void TstSqlDialect::sameRows_data()
{
    QTest::addColumn<QString>("sql");
    const QString reread =
            QStringLiteral("select t.k,t.a,ifnull(q.b,'') b,ifnull(q.r,1) r from t left join "
                           "(select * from p where z=1 union select * from p where z=0 and "
                           "r=1 and k not in(select k from p where z=1 )) q on (t.k=q.k and "
                           "q.b<>'') where t.k ='%1' order by 1,2,3,4");
    for (const char *key : {"A1", "a1", "B2", "C3", "D4", "E5", "Z9"})
        QTest::newRow(qPrintable(QStringLiteral("re-read %1").arg(QLatin1String(key))))
                << reread.arg(QLatin1String(key));
    QTest::newRow("in list") << "select t.k from t where t.k like '%' and t.k in(select distinct "
                                "k k from s where c='R') order by 1";
    QTest::newRow("in list with nulls")
            << "select t.k from t where t.a>=0 and t.n in(select n from s) order by 1";
    QTest::newRow("key in the where")
            << "select a.k,a.b from (select * from p where z=1 union select * from p where z=0 "
               "and k not in(select k from p where z=1)) a where a.k ='A1' order by 1,2";
}

void TstSqlDialect::sameRows()
{
    QFETCH(QString, sql);
    QTemporaryDir dir;
    SqliteDb db;
    QString error;
    QVERIFY2(db.open(dir.filePath(QStringLiteral("rows.db")), true, &error), qPrintable(error));
    QVERIFY2(db.exec(QStringLiteral(
                             "create table t (k varchar(10) collate nocase, a integer, n text);"
                             "create table p (k varchar(10) collate nocase, b text, z integer, "
                             "r float);"
                             "create table s (k varchar(10) collate nocase, c text, n text);"
                             "create index ix_p_k on p(k); create index ix_p_z on p(z, k);"
                             "insert into t values ('A1',1,'x'),('B2',2,null),('C3',3,'y'),"
                             "('D4',4,'z'),('E5',5,null);"
                             // A1: a pack and its own unit; b2 (other case): own units only;
                             // C3: a pack with an empty barcode; D4: none; a null key too.
                             "insert into p values ('A1','p6',1,6),('a1','u1',0,1),"
                             "('b2','u2',0,1),('B2','u2b',0,1),('C3','',1,12),('C3','u3',0,1),"
                             "(null,'n',1,1),(null,'n0',0,1),('E5','e2',0,2);"
                             "insert into s values ('a1','R','x'),('C3','R',null),('D4','Q','z'),"
                             "(null,'R','y');"),
                     &error),
             qPrintable(error));
    QString translated;
    QVERIFY2(SqlDialect::translate(sql, &translated, &error), qPrintable(error));
    QVERIFY(translated != sql);
    QList<QVariantList> expected, actual;
    QVERIFY2(db.query(sql, {}, &expected, &error), qPrintable(error));
    QVERIFY2(db.query(translated, {}, &actual, &error), qPrintable(error));
    QCOMPARE(actual, expected);
}

void TstSqlDialect::noNullGuardForNotNullColumns()
{
    const QString in = QStringLiteral("select * from (select * from p where z=0 and k not in("
                                      "select k from p where z=1)) a where a.k ='A1'");
    QString out, error;
    const auto notNull = [](const QString &table, const QString &column) {
        return table == u"p" && column == u"k";
    };
    QVERIFY2(SqlDialect::translate(in, &out, &error, notNull), qPrintable(error));
    QCOMPARE(out, QStringLiteral("select * from (select * from (select * from p where z=0 and k "
                                 "not in(select k from p where ( z=1) and k = 'A1' collate "
                                 "nocase)) where k = 'A1' collate nocase) a where a.k ='A1'"));
}

// Names that would end early if read without their doubled quotes, translated and run as
// a script (every statement in the text executed) on a real database: the name is read as
// one column and the table is left whole. PostgreSQL quotes names as SQLite does, so its
// translation runs here too.
void TstSqlDialect::hostileNamesDeleteNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("pg");
    QTest::addColumn<QString>("value");
    const char *const texts[][2] = {{"select [x\" ; delete from tbcwsp; --] from t", "q"},
                                    {"select [x]] ; delete from tbcwsp; --] from t", "b"},
                                    {"select `x`` ; delete from tbcwsp; --` from t", "t"},
                                    {"select \"x\"\" ; delete from tbcwsp; --\" from t", "q"}};
    for (const auto &text : texts) {
        for (const bool pg : {false, true}) {
            QTest::addRow("%s: %s", pg ? "pg" : "sqlite", text[0])
                    << QString::fromUtf8(text[0]) << pg << QString::fromUtf8(text[1]);
        }
    }
}

void TstSqlDialect::hostileNamesDeleteNothing()
{
    QFETCH(QString, sql);
    QFETCH(bool, pg);
    QFETCH(QString, value);
    QTemporaryDir dir;
    SqliteDb db;
    QString error;
    QVERIFY2(db.open(dir.filePath(QStringLiteral("names.db")), true, &error), qPrintable(error));
    QVERIFY2(db.exec(QStringLiteral("create table tbcwsp (f_bm text);"
                                    "insert into tbcwsp values ('1'),('2');"
                                    "create table t (\"x\"\" ; delete from tbcwsp; --\" text,"
                                    " \"x] ; delete from tbcwsp; --\" text,"
                                    " \"x` ; delete from tbcwsp; --\" text);"
                                    "insert into t values ('q','b','t');"),
                     &error),
             qPrintable(error));
    QString translated;
    QVERIFY2(pg ? PgDialect::translate(sql, &translated, &error)
                : SqlDialect::translate(sql, &translated, &error),
             qPrintable(error));
    QVERIFY2(db.exec(translated, &error), qPrintable(error));
    QList<QVariantList> rows;
    QVERIFY2(db.query(QStringLiteral("select count(*) from tbcwsp"), {}, &rows, &error),
             qPrintable(error));
    QCOMPARE(rows.value(0).value(0).toInt(), 2);
    QList<QVariantList> read;
    QVERIFY2(db.query(translated, {}, &read, &error), qPrintable(error));
    QCOMPARE(read, QList<QVariantList>{QVariantList{value}});
}

void TstSqlDialect::refuses()
{
    QFETCH(QString, in);
    QFETCH(QString, because);
    QString result, error;
    QVERIFY(!SqlDialect::translate(in, &result, &error));
    QVERIFY2(error.contains(because), qPrintable(error));
}

QTEST_GUILESS_MAIN(TstSqlDialect)
#include "tst_sqldialect.moc"
