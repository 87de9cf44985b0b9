// Every statement the module builds, built for ORACLE: none may compare with '' there, since
// Oracle holds '' as null and such a comparison never holds.

#include "DetailQuerySql.h"
#include "EntrySql.h"
#include "GoodsSql.h"
#include "GoodsStateSql.h"
#include "ReasonSql.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Every builder below gets this dialect, so each row checks the Oracle form of its statement.
constexpr DbDialect O = DbDialect::Oracle;

/// A comparison whose one side is the empty literal: = '', <> '', != '', like '', in ('').
bool comparesWithEmpty(const QString &sql)
{
    // The pattern is static, so it is compiled once for all rows, and case-insensitive, so Like
    // and LIKE both match. The first branch finds an operator, like or in( followed by '' that has
    // no third quote after it, so the doubled quote in 'O''K%' is not taken. The second branch
    // finds '' with no quote before it, standing left of an operator. For example, "f_id in ('')"
    // matches through \bin\s*\( and then ''.
    static const QRegularExpression re(
            QStringLiteral(R"re((=|<>|!=|\blike|\bin\s*\()\s*''(?!')|(?<!')''\s*(=|<>|!=))re"),
            QRegularExpression::CaseInsensitiveOption);
    // The match searches the whole text, so one such comparison anywhere in a long statement fails
    // the row.
    return re.match(sql).hasMatch();
}
} // namespace

class TestOracleStatements : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row holds one built statement. Row names give the builder and the condition column, so
    // a failure points to its statement.
    void noComparisonWithEmptyText_data()
    {
        QTest::addColumn<QString>("sql");
        // text is a prefix of code, so the prefix and exact-code builders both get realistic
        // input.
        const QString text = QStringLiteral("0101");
        const QString code = QStringLiteral("010101");
        // Each of columns 0 to 3 gives its own condition, and that condition is placed in every
        // goods statement. A '' comparison from either the condition or the surrounding statement
        // therefore fails a row.
        for (int col = 0; col <= 3; ++col) {
            const QString x = EntrySql::GoodsCondition(O, col, text);
            const QByteArray c = QByteArray::number(col);
            QTest::newRow("entry goods condition " + c) << x;
            QTest::newRow("goods by name, condition " + c) << GoodsSql::ByName(O, text, x);
            QTest::newRow("goods by article, condition " + c)
                    << GoodsSql::ByArticleExact(O, text, x);
            QTest::newRow("goods by article prefix, condition " + c)
                    << GoodsSql::ByArticlePrefix(O, text, x);
            QTest::newRow("goods by barcode, condition " + c)
                    << GoodsSql::ByBarcode(O, text, x, false);
            QTest::newRow("goods by barcode, packs, condition " + c)
                    << GoodsSql::ByBarcode(O, text, x, true);
            QTest::newRow("goods code level, condition " + c) << GoodsSql::CodeMinLevel(O, text, x);
            QTest::newRow("goods level rows, condition " + c)
                    << GoodsSql::CodeLevelRows(O, 2, text, x);
            QTest::newRow("goods detail, condition " + c) << GoodsSql::Detail(O, code, x);
        }
        // The first cell of a new line is empty: the code search gets an empty prefix.
        QTest::newRow("entry goods condition, empty cell") << EntrySql::GoodsCondition(O, 0, {});
        // The stock check is built once with an empty id and once with "7", so the empty-id form
        // is covered too.
        QTest::newRow("entry stock check") << EntrySql::Stock(O, "RQC", QString(), code);
        QTest::newRow("entry stock check with an id") << EntrySql::Stock(O, "RQC", "7", code);
        QTest::newRow("system parameters") << GoodsSql::SystemParameters();
        QTest::newRow("goods reread") << GoodsSql::Reread(O, code);
        for (int mode = 0; mode <= 3; ++mode)
            QTest::newRow("goods drill rows " + QByteArray::number(mode))
                    << GoodsSql::DrillRows(O, mode, 3, text);
        QTest::newRow("goods drill by barcode") << GoodsSql::DrillDetailByBarcode(O, "6901");
        QTest::newRow("goods drill detail") << GoodsSql::DrillDetail(O, code);
        QTest::newRow("stock quantity") << GoodsSql::StockQty(O, "202401", QString(), code);
        QTest::newRow("department code length") << GoodsStateSql::DeptCodeLength(O);
        // There are four unit codes and four control statements. These builders take no dialect
        // argument.
        for (const char *unit : {"01", "02", "10", "11"})
            QTest::newRow(QByteArray("goods state control ") + unit)
                    << GoodsStateSql::Control(QString::fromLatin1(unit), "0101", code);
        QTest::newRow("any control row") << GoodsStateSql::AnyControlRow(O);
        QTest::newRow("reasons by code") << ReasonSql::Reasons(0, "0");
        QTest::newRow("reasons by mnemonic") << ReasonSql::Reasons(1, "P");
        QTest::newRow("bundle") << ReasonSql::Bundle(code);
        // This builder takes its dialect as the text "ORACLE", not as a DbDialect.
        QTest::newRow("detail query")
                << DetailQuerySql::statement("ORACLE", "20240101", "20240131", QString());
        QTest::newRow("detail query with a condition") << DetailQuerySql::statement(
                "ORACLE", "20231201", "20240131", QStringLiteral(" and zb.f_zt='1'"));
    }
    // A blank statement would contain no comparison and pass unnoticed, so it is rejected first.
    // On failure the whole statement is printed.
    void noComparisonWithEmptyText()
    {
        QFETCH(QString, sql);
        QVERIFY(!sql.trimmed().isEmpty());
        QVERIFY2(!comparesWithEmpty(sql), qPrintable(sql));
    }

    // The check itself finds what it looks for, and leaves alone what is not a comparison.
    void detectorFindsEmptyComparisons_data()
    {
        // Each row pairs a text with whether comparesWithEmpty must find a comparison in it. This
        // guards the check against missing real comparisons and against flagging look-alikes.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("found");
        QTest::newRow("equals") << "where f_Id=''  and x" << true;
        QTest::newRow("spaced") << "where f_ID = '' and x" << true;
        QTest::newRow("not equal") << "tm.f_sptm<>''" << true;
        QTest::newRow("left side") << "where ''=f_id" << true;
        QTest::newRow("like") << "f_spbm Like ''" << true;
        QTest::newRow("in") << "f_id in ('')" << true;
        // Here '' is a function argument, not a comparison, so it must not be found.
        QTest::newRow("nvl default") << "nvl(cs.f_csmc,'') f_csmc" << false;
        QTest::newRow("blank text") << "' ' f_zmbm" << false;
        // The doubled quote inside a literal is not an empty literal.
        QTest::newRow("quote inside a literal") << "f_zjf Like 'O''K%'" << false;
        // This form tests for an empty id by its length and has no '' literal at all.
        QTest::newRow("empty id rewritten") << "coalesce(length(trim(f_Id)),0)=0" << false;
    }
    void detectorFindsEmptyComparisons()
    {
        QFETCH(QString, sql);
        QFETCH(bool, found);
        QCOMPARE(comparesWithEmpty(sql), found);
    }
};

// Only strings are built, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestOracleStatements)
#include "tst_oraclestatements.moc"
