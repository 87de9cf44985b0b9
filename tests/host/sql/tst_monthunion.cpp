// Which statements are read as a union of months, on both engines' SQL: the members come
// out as statements of their own in the result's order; any other shape is left whole.

#include "MonthUnion.h"
#include "PgDialect.h"
#include "SqlDialect.h"

#include <QtTest>

namespace {

// Builds one member for the given month, which names both of that month's joined tables; extra is
// appended after the date condition, so a row can put a subquery or another table into just this
// member.
QString member(const QString &month, const QString &extra = {})
{
    return QStringLiteral("select cb.*, zb.f_zdrq, isnull(yy.f_yymc,'') f_yymc from tb%1_thbsdzb zb"
                          " left join tb%1_thbsdcb cb on cb.f_djh=zb.f_djh left join tbyyda yy on"
                          " cb.f_yybm=yy.f_yybm where zb.f_zdrq>='20230101'%2")
            .arg(month, extra);
}

// Wraps the members in the derived table stemp, joined by "Union All", and appends the order text
// verbatim, so a row can add "desc" or "limit" to it.
QString unionOf(const QStringList &members, const QString &order)
{
    return QStringLiteral("select * from (") + members.join(QStringLiteral(" Union All ")) +
           QStringLiteral(") stemp order by ") + order;
}

} // namespace

class TstMonthUnion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
};

void TstMonthUnion::split_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("months"); ///< the members' months in order; none: whole
    const QString a = QStringLiteral("202312"), b = QStringLiteral("202401"),
                  c = QStringLiteral("202402");
    // Rows that list months expect a split into statements in the order that the leading column
    // gives: members c, a, b sorted ascending come out as 202312, 202401, 202402, and "desc"
    // reverses a, b to b, a.
    QTest::newRow("the detail query")
            << unionOf({member(a), member(b)}, QStringLiteral("f_zdrq,f_djh")) << QStringList{a, b};
    QTest::newRow("members out of order")
            << unionOf({member(c), member(a), member(b)}, QStringLiteral("f_zdrq, f_djh"))
            << QStringList{a, b, c};
    QTest::newRow("newest first") << unionOf({member(a), member(b)},
                                             QStringLiteral("stemp.f_zdrq desc,f_djh"))
                                  << QStringList{b, a};
    // The inner union sits inside one member's condition, so it must not be read as a boundary
    // between members.
    QTest::newRow("a condition with a union of its own")
            << unionOf({member(a, " and cb.f_spbm in (select f_spbm from tbspda union select"
                                  " '01')"),
                        member(b)},
                       QStringLiteral("f_zdrq"))
            << QStringList{a, b};
    // Rows with an empty list expect no split: a single member, another leading column, a plain
    // union, a repeated month, a member naming two months, a limit, or no order.
    QTest::newRow("one month") << unionOf({member(a)}, QStringLiteral("f_zdrq")) << QStringList();
    QTest::newRow("led by another column")
            << unionOf({member(a), member(b)}, QStringLiteral("f_djh,f_zdrq")) << QStringList();
    QTest::newRow("union") << unionOf({member(a), member(b)}, QStringLiteral("f_zdrq"))
                                      .replace(QStringLiteral("Union All"), QStringLiteral("union"))
                           << QStringList();
    QTest::newRow("one month twice")
            << unionOf({member(a), member(a)}, QStringLiteral("f_zdrq")) << QStringList();
    QTest::newRow("two months in a member")
            << unionOf({member(a, " and exists (select 1 from tb202401_thbsdzb)"), member(b)},
                       QStringLiteral("f_zdrq"))
            << QStringList();
    QTest::newRow("a limit") << unionOf({member(a), member(b)}, QStringLiteral("f_zdrq limit 5"))
                             << QStringList();
    QTest::newRow("no order")
            << QStringLiteral("select * from (%1 union all %2) stemp").arg(member(a), member(b))
            << QStringList();
}

// Every row is checked on both engines' translations, because the text MonthUnion sees differs by
// engine.
void TstMonthUnion::split()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, months);
    // As each engine's translation gives it.
    QString sqlite, pg, error;
    // A failed translation ends the row with the translator's own message.
    QVERIFY2(SqlDialect::translate(sql, &sqlite, &error), qPrintable(error));
    QVERIFY2(PgDialect::translate(sql, &pg, &error), qPrintable(error));
    for (const QString &text : {sqlite, pg}) {
        QStringList statements;
        const bool split = MonthUnion::split(text, &statements);
        // An empty months list is the marker for "left whole", so any split there fails the row.
        QCOMPARE(split, !months.isEmpty());
        if (!split)
            continue;
        QCOMPARE(statements.size(), months.size());
        for (qsizetype i = 0; i < months.size(); ++i) {
            // The month's own member, inside the same select and order.
            QVERIFY2(statements.at(i).contains(QStringLiteral("tb%1_thbsdzb").arg(months.at(i))),
                     qPrintable(statements.at(i)));
            // The text up to the first '(' is the outer select and the opening of the derived
            // table, and the text from the last ')' is the alias and order, so each statement must
            // keep that same wrapper.
            QVERIFY(statements.at(i).startsWith(text.left(text.indexOf(u'(') + 1)));
            QVERIFY(statements.at(i).endsWith(text.mid(text.lastIndexOf(u')'))));
            // A statement may mention only its own month, which shows that no other member leaked
            // into it.
            for (const QString &other : months)
                QVERIFY(other == months.at(i) || !statements.at(i).contains(other));
        }
    }
}

QTEST_GUILESS_MAIN(TstMonthUnion)
#include "tst_monthunion.moc"
