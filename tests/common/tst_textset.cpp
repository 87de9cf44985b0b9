// The text set of the filters: membership of every kind of text, the empty ones included.

#include "TextSet.h"

#include <QTest>

class TestTextSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void membership_data();
    void membership();
};

void TestTextSet::membership_data()
{
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<QString>("looked");
    QTest::addColumn<bool>("found");

    // A null text has no characters to point at: its data pointer is null.
    QTest::newRow("null in a set holding the empty text")
            << QStringList{QString(QLatin1String("")), QStringLiteral("a")} << QString() << true;
    QTest::newRow("empty in a set holding the null text")
            << QStringList{QString(), QStringLiteral("a")} << QString(QLatin1String("")) << true;
    QTest::newRow("null in a set holding the null text")
            << QStringList{QString()} << QString() << true;
    QTest::newRow("null not among texts")
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QString() << false;
    QTest::newRow("eight bytes and a tail")
            << QStringList{QStringLiteral("0101010"), QStringLiteral("01010")}
            << QStringLiteral("0101010") << true;
    QTest::newRow("same start, longer")
            << QStringList{QStringLiteral("可乐")} << QStringLiteral("可乐330") << false;
}

void TestTextSet::membership()
{
    QFETCH(QStringList, inserted);
    QFETCH(QString, looked);
    QFETCH(bool, found);
    TextSet set;
    for (const QString &text : inserted)
        set.insert(text);
    // Enough texts that the set grows and probes past occupied slots.
    for (int i = 0; i < 100; ++i)
        set.insert(QString::number(i * 7919));
    QCOMPARE(set.contains(looked), found);
}

QTEST_GUILESS_MAIN(TestTextSet)
#include "tst_textset.moc"
