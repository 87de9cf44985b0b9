// Telling a scanner's keys from a person's by their timing alone.

#include "ScanBurst.h"

#include <QTest>

/// Keys as typed: a character, '\n' for an end key or '\x1b' for any other key, each at its
/// time in milliseconds.
struct Key
{
    QChar ch;
    qint64 ms;
};
Q_DECLARE_METATYPE(QList<Key>)

namespace {
/// The keys of text, gap milliseconds apart from start, then an end key endGap later.
QList<Key> typed(const QString &text, qint64 gap, qint64 endGap, qint64 start = 1000)
{
    QList<Key> keys;
    qint64 t = start;
    for (QChar c : text) {
        keys << Key{c, t};
        t += gap;
    }
    keys << Key{QLatin1Char('\n'), t - gap + endGap};
    return keys;
}
} // namespace

class TestScanBurst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOfRuns_data()
    {
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<QStringList>("scans"); // the code of each end key that ends a scan

        QTest::newRow("EAN-13 at 4 ms")
                << typed("6920000014002", 4, 4) << QStringList{"6920000014002"};
        QTest::newRow("EAN-8 at 1 ms") << typed("69200003", 1, 1) << QStringList{"69200003"};
        QTest::newRow("same time stamps")
                << typed("6920000014002", 0, 0) << QStringList{"6920000014002"};
        QTest::newRow("30 ms is still a scanner")
                << typed("6920000014002", 30, 30) << QStringList{"6920000014002"};
        QTest::newRow("a person at 60 ms") << typed("6920000014002", 60, 60) << QStringList{""};
        QTest::newRow("a fast person at 31 ms")
                << typed("6920000014002", 31, 31) << QStringList{""};
        QTest::newRow("end key after a pause") << typed("6920000014002", 4, 200) << QStringList{""};
        QTest::newRow("too short for a barcode") << typed("1234567", 2, 2) << QStringList{""};
        QTest::newRow("too long for a barcode")
                << typed(QString(33, QLatin1Char('6')), 2, 2) << QStringList{""};
        QTest::newRow("nothing before the end key")
                << QList<Key>{{QLatin1Char('\n'), 5}} << QStringList{""};

        // A person types a few keys, then the scanner's burst: only the burst is the code.
        QList<Key> handThenScan = {{QLatin1Char('1'), 100}, {QLatin1Char('2'), 400}};
        handThenScan << typed("6920000014002", 3, 3, 700);
        QTest::newRow("keys by hand before a scan") << handThenScan << QStringList{"6920000014002"};

        // A pause within the run: what follows it is too short to be a code.
        QList<Key> paused = typed("6920000", 3, 0).mid(0, 7);
        paused << typed("014002", 3, 3, 2000);
        QTest::newRow("pause within the run") << paused << QStringList{""};

        // Another key (an arrow, Backspace) breaks the run.
        QList<Key> broken = typed("6920000014002", 3, 3);
        broken.insert(6, Key{QChar(0x1b), 1018});
        QTest::newRow("another key within the run") << broken << QStringList{""};

        // Two scans, the second straight after the first: each end key ends its own.
        QList<Key> two = typed("6920000014002", 3, 3);
        two << typed("6920000000036", 3, 3, 1050);
        QTest::newRow("two scans back to back")
                << two << QStringList{"6920000014002", "6920000000036"};

        // Time that runs backwards (another clock) starts a new run rather than joining.
        QList<Key> backwards = typed("69200000", 2, 2, 5000);
        backwards.prepend(Key{QLatin1Char('9'), 9000});
        QTest::newRow("clock running backwards") << backwards << QStringList{"69200000"};
    }
    void endsOfRuns()
    {
        QFETCH(QList<Key>, keys);
        QFETCH(QStringList, scans);
        ScanBurst burst;
        QStringList got;
        for (const Key &k : keys) {
            if (k.ch == QLatin1Char('\n'))
                got << burst.end(k.ms).value_or(QString());
            else if (k.ch == QChar(0x1b))
                burst.reset();
            else
                burst.character(k.ch, k.ms);
        }
        QCOMPARE(got, scans);
    }

    // The first key of each run is told, so that the screen can keep what the cell held.
    void firstKeyOfARun()
    {
        ScanBurst burst;
        QVERIFY(burst.character(QLatin1Char('6'), 100));
        QVERIFY(!burst.character(QLatin1Char('9'), 104));
        QVERIFY(burst.character(QLatin1Char('2'), 200));
        QCOMPARE(burst.run(), QStringLiteral("2"));
        QVERIFY(!burst.end(201));
        QVERIFY(burst.character(QLatin1Char('0'), 202));
    }

    void rulesCanBeChanged()
    {
        ScanBurst burst(ScanBurst::Rules{.maxGapMs = 80, .minLength = 4, .maxLength = 6});
        for (const Key &k : typed("6901", 60, 60).mid(0, 4))
            burst.character(k.ch, k.ms);
        QCOMPARE(burst.end(1240), std::optional<QString>(QStringLiteral("6901")));
    }
};

QTEST_GUILESS_MAIN(TestScanBurst)
#include "tst_scanburst.moc"
