// Statements taken apart into a shape and its quoted values: what becomes a parameter, and
// translations reused across texts of one shape that answer as the text's own translation.

#include "SqlDialect.h"
#include "SqlShape.h"

#include <QtTest>

class TstSqlShape : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parameterize_data();
    void parameterize();
    void translationReused_data();
    void translationReused();
    void refusalsKeepTheirOwnMessage_data();
    void refusalsKeepTheirOwnMessage();
    void schemaAnswersAreNotReused();
};

// Each row gives a statement, whether it can be taken apart, and the expected shape and values.
// Only single-quoted literals in plain SQL become '?'. Quotes inside names, comments, blob
// literals and pattern operands (like, not like, glob, escape) stay in the shape. A text that
// already holds a placeholder, or that leaves a literal or quoted name open, is refused.
void TstSqlShape::parameterize_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("no literal") << "select a from t where b=1" << true
                                << "select a from t where b=1" << QStringList();
    QTest::newRow("values") << "select a from t where b='x' and c in ('1','2')" << true
                            << "select a from t where b=? and c in (?,?)"
                            << QStringList{"x", "1", "2"};
    // A doubled quote inside a literal comes out as one quote in the value ('O''B' gives O'B), and
    // an empty literal still becomes a parameter, with an empty value.
    QTest::newRow("doubled quote and empty")
            << "select a from t where b='O''B' and c=''" << true
            << "select a from t where b=? and c=?" << QStringList{"O'B", ""};
    QTest::newRow("multibyte") << "select a from t where b='可乐'" << true
                               << "select a from t where b=?" << QStringList{"可乐"};
    // Pattern and escape operands are kept in the shape as written, so texts with different
    // patterns get different shapes; only the e='z' comparison yields a value.
    QTest::newRow("patterns stay") << "select a from t where b like 'x%' escape '\\' and c "
                                      "NOT LIKE '%y' and d glob '[0-9]' and e='z'"
                                   << true
                                   << "select a from t where b like 'x%' escape '\\' and c NOT "
                                      "LIKE '%y' and d glob '[0-9]' and e=?"
                                   << QStringList{"z"};
    // A quote that directly follows a letter, as in x'41' or a'b', does not start a literal, so
    // both stay in the shape.
    QTest::newRow("blob and a name right before")
            << "select x'41', a'b' from t where c='d'" << true
            << "select x'41', a'b' from t where c=?" << QStringList{"d"};
    // The apostrophes in the double-quoted, bracketed and backtick names, in the line comment and
    // in the block comment are all skipped; only 'yes' becomes a parameter.
    QTest::newRow("quotes in comments and names")
            << "select \"it's\", [o'k], `x'` from t -- don't\n where /* 'no' */ a='yes'" << true
            << "select \"it's\", [o'k], `x'` from t -- don't\n where /* 'no' */ a=?"
            << QStringList{"yes"};
    // Inside a double-quoted name, "" is an escaped quote that keeps the name open, so the ' after
    // it belongs to the name.
    QTest::newRow("a doubled quote in a name")
            << "select \"a\"\"'b\" from t where c='d'" << true
            << "select \"a\"\"'b\" from t where c=?" << QStringList{"d"};
    // Texts that already carry their own '?' or ':name' parameters are refused, even when they
    // also hold a literal.
    QTest::newRow("its own parameter")
            << "select a from t where b=? and c='x'" << false << QString() << QStringList();
    QTest::newRow("a named parameter")
            << "select a from t where b=:b and c='x'" << false << QString() << QStringList();
    QTest::newRow("unterminated literal")
            << "select a from t where b='x" << false << QString() << QStringList();
    QTest::newRow("unterminated name")
            << "select \"a from t where b='x'" << false << QString() << QStringList();
}

// The return value must equal ok; on a refusal neither the shape nor the values are checked.
// Values are decoded from UTF-8 so that the multibyte row compares as text.
void TstSqlShape::parameterize()
{
    QFETCH(QString, sql);
    QFETCH(bool, ok);
    QFETCH(QString, shape);
    QFETCH(QStringList, values);
    QByteArray gotShape;
    std::vector<QByteArray> gotValues;
    QCOMPARE(SqlShape::parameterize(sql.toUtf8(), &gotShape, &gotValues), ok);
    if (!ok)
        return;
    QCOMPARE(QString::fromUtf8(gotShape), shape);
    QStringList texts;
    for (const QByteArray &v : gotValues)
        texts << QString::fromUtf8(v);
    QCOMPARE(texts, values);
}

namespace {

// Wraps SqlDialect::translate as a cache translator and counts each call in *calls when a counter
// is given. The fourth argument is never set, so none of these translations report that they asked
// the schema.
SqlShape::TranslationCache::Translator dialect(int *calls = nullptr)
{
    return [calls](const QString &text, QString *out, QString *error, bool *) {
        if (calls)
            ++*calls;
        return SqlDialect::translate(text, out, error);
    };
}

} // namespace

// Each text goes through one cache in turn and must come out as its own translation.
void TstSqlShape::translationReused_data()
{
    QTest::addColumn<QStringList>("texts");

    // The third text's like pattern changes from '01%' to '%', and a pattern stays in the shape,
    // so that text has a shape of its own; its 'O''Brien' also checks that a doubled quote is
    // carried back into the translation.
    QTest::newRow("the stock of each row")
            << QStringList{"Select isnull(sum(f_qcsl-f_xssl),0) f_sl from tb202401_ckslyhj "
                           "where f_ckbm like '01%' and f_spbm='010101'",
                           "Select isnull(sum(f_qcsl-f_xssl),0) f_sl from tb202401_ckslyhj "
                           "where f_ckbm like '01%' and f_spbm='010102'",
                           "Select isnull(sum(f_qcsl-f_xssl),0) f_sl from tb202401_ckslyhj "
                           "where f_ckbm like '%' and f_spbm='O''Brien'"};
    // The empty literal in the join condition and the key literal are both values, so these texts
    // differ only in values the cache must put back in the right places: '', then 'x', with 'A1',
    // 'B''2' and ''.
    QTest::newRow("a literal copied into a derived table")
            << QStringList{"select t.a from t left join (select * from p where z=1) q on "
                           "(t.k=q.k and q.b<>'') where t.k ='A1'",
                           "select t.a from t left join (select * from p where z=1) q on "
                           "(t.k=q.k and q.b<>'') where t.k ='B''2'",
                           "select t.a from t left join (select * from p where z=1) q on "
                           "(t.k=q.k and q.b<>'x') where t.k =''"};
    // National literals with multibyte text and a literal inside isnull must each come back as
    // written in that text's translation.
    QTest::newRow("top, national literals, isnull")
            << QStringList{"select top 3 isnull(a,'-') from t where b=N'可乐' order by 1",
                           "select top 3 isnull(a,'+') from t where b=N'雪碧' order by 1"};
    QTest::newRow("quotes in comments and names")
            << QStringList{"select [it's], \"o'k\" from t -- don't\n where a='1' /* 'x' */",
                           "select [it's], \"o'k\" from t -- don't\n where a='2' /* 'x' */"};
    // These texts hold U+E000; the final check in translationReused allows such a text to be
    // translated afresh, but its answer must still equal the direct translation.
    QTest::newRow("a text like the cache's marks")
            << QStringList{"select a from t where b='x'",
                           QStringLiteral("select a from t where b='\uE0000\uE000'"),
                           QStringLiteral("select a from t where b='x' -- \uE000")};
    // A text with no literal is its own shape with no values; the second copy must get the same
    // answer as the first.
    QTest::newRow("no literal, twice")
            << QStringList{"select top 1 a from t", "select top 1 a from t"};
    // What looks like a literal inside a name is part of the name: a shape taken from it
    // would put the next text's quote into the name unquoted.
    QTest::newRow("quotes inside names holding doubled quotes")
            << QStringList{"select [a]]'b'] from t where c='1'",
                           "select [a]]'\"; delete from t; --'] from t where c='2'",
                           "select \"a\"\"'b'\" from t where c='3'",
                           "select \"a\"\"'\"\"; delete from t; --'\" from t where c='4'",
                           "select `a``'b'` from t where c='5'",
                           "select `a``'`; delete from t; --'` from t where c='6'"};
}

// Each text is translated directly and through one shared cache, in two rounds; in both rounds the
// cache's answer must equal the direct one. calls counts every translator call made for the cache.
void TstSqlShape::translationReused()
{
    QFETCH(QStringList, texts);
    SqlShape::TranslationCache cache;
    int calls = 0;
    // In the second round every shape has already been seen once, so a wrong reuse shows up there
    // as a mismatch.
    for (int round = 0; round < 2; ++round) {
        for (const QString &text : texts) {
            QString expected, error, out;
            QVERIFY2(SqlDialect::translate(text, &expected, &error), qPrintable(error));
            QVERIFY2(cache.translate(text, &out, &error, dialect(&calls)), qPrintable(error));
            QCOMPARE(out, expected);
        }
    }
    // The second round is answered without translating again.
    const int firstRound = calls;
    QString out, error;
    QVERIFY(cache.translate(texts.last(), &out, &error, dialect(&calls)));
    // One more request for the last text must not reach the translator, unless that text contains
    // U+E000.
    QVERIFY(calls == firstRound || texts.last().contains(QChar(0xE000)));
}

// Each row pairs a text the dialect refuses with another text of the same shape, differing only in
// a literal's length or content.
void TstSqlShape::refusalsKeepTheirOwnMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sameShape");

    QTest::newRow("string plus") << "select 'a' + b from t where c='1'"
                                 << "select 'abcdef' + b from t where c='2'";
    QTest::newRow("unterminated literal") << "select a from t where b='x"
                                          << "select a from t where b='yz";
    QTest::newRow("top percent") << "select top 10 percent a from t where b='1'"
                                 << "select top 10 percent a from t where b='12345'";
    QTest::newRow("empty name") << "select [] from t where b='1'"
                                << "select [] from t where b='12345'";
}

void TstSqlShape::refusalsKeepTheirOwnMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, sameShape);
    SqlShape::TranslationCache cache;
    // sameShape is tried first and then text twice. An error cached for either text and reused
    // would fail the comparison, because every error must equal the message the dialect gives for
    // that very text.
    for (const QString &sql : {sameShape, text, text}) {
        QString expected, direct, out, error;
        QVERIFY(!SqlDialect::translate(sql, &direct, &expected));
        QVERIFY(!cache.translate(sql, &out, &error, dialect()));
        QCOMPARE(error, expected);
    }
}

// A translation that asked the schema holds for that moment only: it is made anew each time.
void TstSqlShape::schemaAnswersAreNotReused()
{
    const QString sql = QStringLiteral("select * from (select * from p where z=0 and k not in("
                                       "select k from p where z=1)) a where a.k ='%1'");
    bool notNull = false;
    int asked = 0;
    const auto translator = [&](const QString &text, QString *out, QString *error,
                                bool *usedSchema) {
        return SqlDialect::translate(text, out, error, [&](const QString &, const QString &) {
            ++asked;
            *usedSchema = true;
            return notNull;
        });
    };
    SqlShape::TranslationCache cache;
    QString withGuard, withoutGuard, error;
    QVERIFY(cache.translate(sql.arg(QLatin1String("A1")), &withGuard, &error, translator));
    QVERIFY(withGuard.contains(QLatin1String("is null")));
    // The schema's answer changes between the two texts, so an answer reused from the first text
    // would still hold the guard.
    notNull = true;
    QVERIFY(cache.translate(sql.arg(QLatin1String("B2")), &withoutGuard, &error, translator));
    QVERIFY(!withoutGuard.contains(QLatin1String("is null")));
    QVERIFY(withoutGuard.contains(QLatin1String("'B2'")));
    QVERIFY(asked >= 2);
}

QTEST_GUILESS_MAIN(TstSqlShape)
#include "tst_sqlshape.moc"
