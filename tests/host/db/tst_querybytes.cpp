// A result stepped straight into packet bytes equals the same statement's packet read the
// plain way, a record at a time from the engine's own interface, and encoded: byte for byte, on the
// embedded database and (with WHTHBSD_TEST_PG_URL) on the server, for every column type, nulls,
// empty texts, repeated texts, columns whose stored values differ from their declared type, no
// rows, texts enough for each index width, and results long enough to be written by a second
// thread.

#include "HostDb.h"
#include "HostTestDb.h"
#include "ReferencePacket.h"

#include <QTemporaryDir>
#include <QtTest>

// Every data row runs the same statement two ways on one database: ReferencePacket::read builds a
// DataPacket that is then encoded, and HostDb::queryBytes returns bytes directly. The two results
// must match byte for byte. initTestCase runs once before all rows and cleanupTestCase once after
// them, so every row shares the tables set up there.
class TstQueryBytes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void bytesEqualEncodedPacket_data();
    void bytesEqualEncodedPacket();
    void refusedLikeThePacket_data();
    void refusedLikeThePacket();

private:
    // Holds host.db for the whole run and removes it when the test object goes away, which happens
    // after cleanupTestCase has closed m_db.
    QTemporaryDir m_dir;
    // Whatever HostTestDb::target gives for the file: either the embedded path or the server URL.
    // Both ReferencePacket::read and HostDb::open are given this value, so both read the same
    // database.
    QString m_target;
    std::unique_ptr<HostDb> m_db;
};

void TstQueryBytes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("host.db"));
    QString error;
    QVERIFY2(HostTestDb::create(path, &error), qPrintable(error));
    m_target = HostTestDb::target(path);
    m_db = HostDb::open(m_target, {}, &error);
    QVERIFY2(m_db, qPrintable(error));
    // Rows 1 and 4 are identical, so texts repeat across records. Row 2 is null everywhere except
    // id and a bigint above 2^31 (6000000000). Row 3 holds empty texts, a zero decimal and
    // negatives. Row 5 leaves only x null.
    QVERIFY2(m_db->exec(QStringLiteral(
                                "create table qb_t (id integer, n integer, b bigint,"
                                " r double precision, d decimal(12,4), v varchar(12), c char(3),"
                                " x text);"
                                "insert into qb_t values"
                                " (1, 7, 5, 1.5, 2.25, '货号', 'ab', 'long'),"
                                " (2, null, 6000000000, null, null, null, null, null),"
                                " (3, -3, -1, -0.5, 0, '', '', ''),"
                                " (4, 7, 5, 1.5, 2.25, '货号', 'ab', 'long'),"
                                " (5, 0, 0, 0, 1, '货号', 'cd', null);"),
                        &error),
             qPrintable(error));
    // On the server the setup stops here. Every row that reads qb_mixed is marked sqliteOnly and
    // is skipped there.
    if (HostTestDb::onServer())
        return;
    // Only SQLite stores a value of another type than its column declares.
    QVERIFY2(m_db->exec(QStringLiteral("create table qb_mixed (id integer, i_real integer,"
                                       " i_big integer, i_text integer, u, v varchar(8));"
                                       "insert into qb_mixed values"
                                       " (1, 1, 1, 1, 1, 'a'),"
                                       " (2, 2.5, 3000000000, 'abc', 2.5, x'41'),"
                                       " (3, null, -2, 3, 'text', 'a'),"
                                       " (4, 4, null, null, x'ff41', null),"
                                       " (5, 1e20, 7, 'abc', 12345678901234567, x''),"
                                       " (6, 6, 8, 9, char(65279) || 'x', x'efbbbf41');"),
                        &error),
             qPrintable(error));
}

// Closes the handle before m_dir deletes the file it points at.
void TstQueryBytes::cleanupTestCase()
{
    m_db.reset();
}

void TstQueryBytes::bytesEqualEncodedPacket_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("sqliteOnly");
    // sqliteOnly defaults to false, so a row runs on both engines unless it says otherwise.
    const auto row = [](const char *name, const char *sql, bool sqliteOnly = false) {
        QTest::newRow(name) << QString::fromUtf8(sql) << sqliteOnly;
    };
    row("every declared type, nulls, empty texts, repeats", "select * from qb_t order by id");
    row("repeated names", "select id, v, v, x as V from qb_t order by id");
    row("no rows", "select * from qb_t where id < 0");
    row("aggregates, no declared type",
        "select n, count(*) as k, sum(r) as s, max(v) as m from qb_t group by n order by n");
    row("declared integer, nulls only", "select n from qb_t where n is null");
    row("declared real, nulls only", "select r from qb_t where r is null");
    row("no declared type, nulls only", "select null as a, id from qb_t order by id");
    // The first value is the real 0.5 and the rows after it give the whole numbers 2 to 5, so one
    // column carries both kinds.
    row("real first, then whole numbers",
        "select case when id = 1 then 0.5 else id end as q from qb_t order by id");
    // Of the 70000 rows, t takes 300 distinct texts and g takes exactly 65536 (i % 65536 runs
    // 0..65535). The integer column s sits beside them.
    row("one-byte and two-byte indexes, 65536 texts",
        "with recursive k(i) as (select 1 union all select i + 1 from k where i < 70000)"
        " select 't' || (i % 300) as t, 'g' || (i % 65536) as g, i % 200 as s from k");
    // Each of the 70000 g texts is distinct, so there are more distinct texts than 65536.
    row("four-byte indexes",
        "with recursive k(i) as (select 1 union all select i + 1 from k where i < 70000)"
        " select 'g' || i as g, i as n from k");
    row("stored values of another type", "select * from qb_mixed order by id", true);
    row("stored values of another type, backwards", "select * from qb_mixed order by id desc",
        true);
    row("whole numbers, then a text",
        "select case when id % 2 = 0 then 'x' else id end as m from qb_mixed order by id", true);
    // A long result is written by a second thread from the 4 097th row on: types that
    // change there, blobs and nulls go through it too.
    row("types settled in a long result's later rows",
        "with recursive k(i) as (select 1 union all select i + 1 from k where i < 20000)"
        " select case when i = 15000 then 'x' when i > 9000 then i + 0.5 else i end as m,"
        " case when i > 5000 then i end as late, case when i % 7 = 0 then null"
        " else cast('b' || (i % 5) as blob) end as b, 'g' || i as g from k",
        true);
    row("declared text given a real and a whole number",
        "select v from qb_t union all select 3.5 union all select 12", true);
}

// When the bytes differ, the test first decodes them and compares fields and records, which gives
// a readable difference. The size check and the byte check that follow still fail even if the
// decoded content happens to match.
void TstQueryBytes::bytesEqualEncodedPacket()
{
    QFETCH(QString, sql);
    QFETCH(bool, sqliteOnly);
    if (sqliteOnly && HostTestDb::onServer())
        QSKIP("the server keeps every value to its column's type");
    DataPacket packet;
    QString error;
    QVERIFY2(ReferencePacket::read(m_target, sql, &packet, &error), qPrintable(error));
    QByteArray bytes;
    QVERIFY2(m_db->queryBytes(sql, &bytes, &error), qPrintable(error));
    const QByteArray expected = packet.encode();
    if (bytes != expected) {
        const auto got = DataPacket::decode(bytes, &error);
        QVERIFY2(got, qPrintable(error));
        QCOMPARE(got->fields, packet.fields);
        QCOMPARE(got->records, packet.records);
    }
    QCOMPARE(bytes.size(), expected.size());
    QVERIFY(bytes == expected);
}

// Three statements both paths must refuse: one that changes data, one naming an unknown table, and
// two statements in one string.
void TstQueryBytes::refusedLikeThePacket_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("a change") << QStringLiteral("delete from qb_t");
    QTest::newRow("no such table") << QStringLiteral("select * from qb_nowhere");
    QTest::newRow("two statements") << QStringLiteral("select 1; select 2");
}

void TstQueryBytes::refusedLikeThePacket()
{
    QFETCH(QString, sql);
    DataPacket packet;
    QString packetError, bytesError;
    QVERIFY(!ReferencePacket::read(m_target, sql, &packet, &packetError));
    QByteArray bytes;
    QVERIFY(!m_db->queryBytes(sql, &bytes, &bytesError));
    QVERIFY(!bytesError.isEmpty());
    QVERIFY(bytes.isEmpty());
    QVariant rows;
    // qb_t still has the five rows inserted in initTestCase, so neither path ran the delete.
    // packetError is reused here only to receive this scalar's error.
    QVERIFY(m_db->scalar(QStringLiteral("select count(*) from qb_t"), {}, &rows, &packetError));
    QCOMPARE(rows.toInt(), 5);
}

QTEST_GUILESS_MAIN(TstQueryBytes)
#include "tst_querybytes.moc"
