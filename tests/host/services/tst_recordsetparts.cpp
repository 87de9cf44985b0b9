// A recordset delivered in parts by the real coordinator over the fixture database: the
// parts make up what OpenRecordset answers, a cancel stops the statement and leaves the
// host working, a statement failing half-way answers OpenRecordset's messages.

#include "HostCoordinator.h"
#include "HostTestDb.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

namespace {

bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

/// Each record's values as texts: a later part may type a column wider than the first.
QList<QStringList> textsOf(const DataPacket &p)
{
    QList<QStringList> rows;
    for (const PacketRecord &r : p.records) {
        QStringList row;
        for (const QVariant &v : r)
            row.append(v.isValid() ? v.toString() : QStringLiteral("<null>"));
        rows.append(row);
    }
    return rows;
}

QStringList namesOf(const DataPacket &p)
{
    QStringList names;
    for (const FieldDef &f : p.fields)
        names.append(f.name);
    return names;
}

struct Fetched
{
    bool ok = true;
    QList<DataPacket> parts;
    QVariant messages;
};

/// Fetches until the host says the result is done or failed; no part ready is asked again
/// (the statement runs on the host's own thread).
Fetched fetchAll(HostCoordinator *c, qint64 handle)
{
    Fetched f;
    QDeadlineTimer give_up(60000); // only so that a hung host fails instead of hanging
    while (!give_up.hasExpired()) {
        QVariantList args{handle, QVariant(), false};
        if (!isTrue(c->invoke(DispId::FetchRecordset, args))) {
            f.ok = false;
            f.messages = args.at(1);
            return f;
        }
        if (args.at(1).isValid()) {
            auto p = DataPacket::decode(args.at(1).toByteArray());
            if (!p)
                qFatal("a part that is no packet");
            f.parts.append(*p);
        } else if (!args.at(2).toBool()) {
            QThread::yieldCurrentThread();
        }
        if (args.at(2).toBool())
            return f;
    }
    f.ok = false;
    f.messages = QStringLiteral("no end");
    return f;
}

/// Lines enough for several parts: 40 more on bill 202401050001.
QString moreLines()
{
    QString sql;
    for (int k = 10; k < 50; ++k)
        sql += QStringLiteral("insert into tb202401_thbsdcb (f_djh,f_dnxh,f_spbm,f_bssl,f_ycwbm,"
                              "f_mbcwbm,f_yybm) values ('202401050001',%1,'010101',%2,'RQC',"
                              "'RDA','01');")
                       .arg(k)
                       .arg(k * 0.5);
    return sql;
}

/// Rows by the thousand on any engine: the goods crossed with themselves.
const char *const kLongStatement =
        "select a.f_spbm, b.f_spmc, c.f_spbm, d.f_spbm, e.f_spbm, f.f_spbm, g.f_spbm, h.f_spbm"
        " from tbspda a, tbspda b, tbspda c, tbspda d, tbspda e, tbspda f, tbspda g, tbspda h";

} // namespace

class TstRecordsetParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void partsMakeUpTheWholeResult_data();
    void partsMakeUpTheWholeResult();
    void cancelStopsTheStatement();
    void failingStatement_data();
    void failingStatement();
    void databaseInMemory();

private:
    HostCoordinator *open(int firstRows, int partRows)
    {
        HostSettings s = HostTestDb::settings(m_db->path);
        s.firstPartRows = firstRows;
        s.partRows = partRows;
        s.tracePath = m_db->filePath(QStringLiteral("trace.txt"));
        m_coord = new HostCoordinator(s);
        return m_coord;
    }
    QVariant whole(const QString &sql)
    {
        QVariantList args{sql, QVariant()};
        const bool ok = isTrue(m_coord->invoke(DispId::OpenRecordset, args));
        return ok ? args.at(1)
                  : QVariant(QVariantList{QStringLiteral("failed:")} + args.at(1).toList());
    }
    qint64 begin(const QString &sql)
    {
        QVariantList args{sql, QVariant()};
        if (!isTrue(m_coord->invoke(DispId::BeginRecordset, args)))
            return -1;
        return args.at(1).toLongLong();
    }

    std::unique_ptr<HostTestDb::Fixture> m_db;
    HostCoordinator *m_coord = nullptr;
};

void TstRecordsetParts::init()
{
    m_db = std::make_unique<HostTestDb::Fixture>();
    QVERIFY2(m_db->error.isEmpty(), qPrintable(m_db->error));
    QString error;
    QVERIFY2(HostTestDb::exec(m_db->path, moreLines(), &error), qPrintable(error));
}

void TstRecordsetParts::cleanup()
{
    if (m_coord)
        m_coord->release();
    m_coord = nullptr;
    m_db.reset();
}

void TstRecordsetParts::partsMakeUpTheWholeResult_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<int>("partRows");
    QTest::addColumn<int>("parts");
    const QString lines = QStringLiteral(
            "select * from (select cb.*, zb.f_zdrq, case when f_zt='0' then '未确认' else '确认'"
            " end f_zt from tb202401_thbsdzb zb left join tb202401_thbsdcb cb on"
            " cb.f_djh=zb.f_djh Union All select cb.*, zb.f_zdrq, case when f_zt='0' then"
            " '未确认' else '确认' end f_zt from tb202312_thbsdzb zb left join tb202312_thbsdcb cb"
            " on cb.f_djh=zb.f_djh) stemp order by f_zdrq,f_djh,f_dnxh");
    // 46 lines: the fixture's 6 and 40 more.
    QTest::newRow("small parts") << lines << 1 << 10 << 1 + 5;
    QTest::newRow("one part") << lines << 1000 << 16384 << 1;
    QTest::newRow("part boundary on the last row") << lines << 6 << 20 << 1 + 2;
    QTest::newRow("no rows: one part with the fields")
            << QStringLiteral("select f_djh, f_bssl from tb202401_thbsdcb where f_djh='x'") << 1
            << 1 << 1;
    // Types from the values (SQLite): whole numbers first, then a fraction, then text.
    if (!HostTestDb::onServer())
        QTest::newRow("types told by the values")
                << QStringLiteral("select case when f_dnxh<12 then f_dnxh when f_dnxh<14 then"
                                  " f_bssl else f_djh end v from tb202401_thbsdcb"
                                  " order by f_djh,f_dnxh")
                << 2 << 3 << 1 + 15;
}

void TstRecordsetParts::partsMakeUpTheWholeResult()
{
    QFETCH(QString, sql);
    QFETCH(int, firstRows);
    QFETCH(int, partRows);
    QFETCH(int, parts);
    open(firstRows, partRows);
    const QVariant answer = whole(sql);
    QVERIFY2(answer.typeId() == QMetaType::QByteArray, qPrintable(answer.toStringList().join(' ')));
    const DataPacket expected = *DataPacket::decode(answer.toByteArray());

    const qint64 handle = begin(sql);
    QVERIFY(handle > 0);
    const Fetched got = fetchAll(m_coord, handle);
    QVERIFY2(got.ok, qPrintable(got.messages.toStringList().join(' ')));
    QCOMPARE(got.parts.size(), parts);
    QList<QStringList> rows;
    for (const DataPacket &p : got.parts) {
        QCOMPARE(namesOf(p), namesOf(expected));
        QVERIFY(p.records.size() <= qMax(firstRows, partRows));
        rows += textsOf(p);
    }
    QCOMPARE(rows, textsOf(expected));
    // Gone once done.
    QVariantList again{handle, QVariant(), false};
    QVERIFY(!isTrue(m_coord->invoke(DispId::FetchRecordset, again)));
}

void TstRecordsetParts::cancelStopsTheStatement()
{
    open(1, 50);
    const QString sql = QString::fromLatin1(kLongStatement);
    const qint64 handle = begin(sql);
    QVERIFY(handle > 0);
    // Once the statement has handed on rows, it is running in the engine.
    QVariantList args{handle, QVariant(), false};
    QDeadlineTimer give_up(60000);
    do {
        args = {handle, QVariant(), false};
        QVERIFY(isTrue(m_coord->invoke(DispId::FetchRecordset, args)));
        QVERIFY(!args.at(2).toBool());
    } while (!args.at(1).isValid() && !give_up.hasExpired());
    QVERIFY(args.at(1).isValid());

    QVariantList cancel{handle};
    QVERIFY(isTrue(m_coord->invoke(DispId::CancelRecordset, cancel)));
    QVERIFY(!isTrue(m_coord->invoke(DispId::CancelRecordset, cancel)));
    args = {handle, QVariant(), false};
    QVERIFY(!isTrue(m_coord->invoke(DispId::FetchRecordset, args)));

    // The host answers the next queries, whole and in parts.
    const QString small = QStringLiteral("select f_djh, f_dnxh from tb202401_thbsdcb order by 1,2");
    const QVariant answer = whole(small);
    QVERIFY(answer.typeId() == QMetaType::QByteArray);
    const Fetched got = fetchAll(m_coord, begin(small));
    QVERIFY(got.ok);
    QList<QStringList> rows;
    for (const DataPacket &p : got.parts)
        rows += textsOf(p);
    QCOMPARE(rows, textsOf(*DataPacket::decode(answer.toByteArray())));

    // A statement computing its next row is stopped in the engine: without that, its
    // thread (and the release below, which waits for it) would run for hours.
    QString endless;
    if (HostTestDb::onServer()) {
        // Enough rows first for the server to send them before it sleeps.
        endless = QStringLiteral("select case when x=20000 then pg_sleep(36000)::text else"
                                 " 'a' end from generate_series(1,20000) x");
    } else {
        endless = QStringLiteral("select f_spbm from tbspda union all select"
                                 " cast(count(*) as varchar(20)) from tbspda t0");
        for (int i = 1; i < 16; ++i)
            endless += QStringLiteral(", tbspda t%1").arg(i);
    }
    const qint64 counting = begin(endless);
    QVERIFY(counting > 0);
    do {
        args = {counting, QVariant(), false};
        QVERIFY(isTrue(m_coord->invoke(DispId::FetchRecordset, args)));
        QVERIFY(!args.at(2).toBool());
    } while (!args.at(1).isValid() && !give_up.hasExpired());
    QVERIFY(args.at(1).isValid()); // the goods' codes: now it counts
    cancel = {counting};
    QVERIFY(isTrue(m_coord->invoke(DispId::CancelRecordset, cancel)));
    QCOMPARE(whole(small), answer);

    // A coordinator released with a statement still running stops it on the way.
    QVERIFY(begin(endless) > 0);
}

void TstRecordsetParts::failingStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("halfWay"); ///< parts arrive before the failure
    // Fails at a row after others were read: SQLite on an integer overflow, PostgreSQL on a
    // division by zero, in the order of the rows.
    if (HostTestDb::onServer())
        QTest::newRow("division by zero half-way")
                << QStringLiteral("select f_dnxh, 1/(f_dnxh-20) from tb202401_thbsdcb") << true;
    else
        QTest::newRow("overflow half-way")
                << QStringLiteral("select f_dnxh, case when f_dnxh=20 then"
                                  " abs(-9223372036854775807-1) else 0 end from tb202401_thbsdcb"
                                  " order by f_djh, f_dnxh")
                << true;
    QTest::newRow("refused at once") << QStringLiteral("select nosuchcolumn from tbspda") << false;
}

void TstRecordsetParts::failingStatement()
{
    QFETCH(QString, sql);
    QFETCH(bool, halfWay);
    open(1, 1);
    const QVariant expected = whole(sql);
    QVERIFY2(expected.typeId() == QMetaType::QVariantList, "OpenRecordset must fail too");
    QVariantList args{sql, QVariant()};
    QVariant messages;
    if (isTrue(m_coord->invoke(DispId::BeginRecordset, args))) {
        const Fetched got = fetchAll(m_coord, args.at(1).toLongLong());
        QVERIFY(!got.ok);
        QCOMPARE(!got.parts.isEmpty(), halfWay);
        messages = got.messages;
    } else {
        messages = args.at(1);
    }
    // OpenRecordset's messages behind the "failed:" mark of whole().
    QCOMPARE(QVariantList{QStringLiteral("failed:")} + messages.toList(), expected.toList());
    QVERIFY(messages.toList().first().toString().startsWith(QStringLiteral("SQL 语句")));
    const QString trace = [&] {
        QFile f(m_db->filePath(QStringLiteral("trace.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    QVERIFY(trace.contains(QStringLiteral("BeginRecordset [SQLSERVER] ") + sql));
}

void TstRecordsetParts::databaseInMemory()
{
    if (HostTestDb::onServer())
        QSKIP("an SQLite database in memory");
    // No second connection can open it: the parts are read at once, handed out the same.
    HostSettings s = HostTestDb::settings(QStringLiteral(":memory:"));
    s.firstPartRows = 1;
    s.partRows = 2;
    m_coord = new HostCoordinator(s);
    QVERIFY(m_coord->isOpen());
    const qint64 handle = begin(QStringLiteral("select 1 a union all select 2 union all select 3"));
    QVERIFY(handle > 0);
    const Fetched got = fetchAll(m_coord, handle);
    QVERIFY(got.ok);
    QCOMPARE(got.parts.size(), 2);
    QCOMPARE(textsOf(got.parts.at(0)), (QList<QStringList>{{"1"}}));
    QCOMPARE(textsOf(got.parts.at(1)), (QList<QStringList>{{"2"}, {"3"}}));
}

QTEST_GUILESS_MAIN(TstRecordsetParts)
#include "tst_recordsetparts.moc"
