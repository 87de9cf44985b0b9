// The PostgreSQL connection, schema and translator against a real server (skipped without
// WHTHBSD_TEST_PG_URL): typed packets, bound values, read-only packets, short messages with
// the server's text in the trace, retried serialization failures, COPY, and case-free
// lookups that read the lower() indexes.

#include "PgDb.h"
#include "PgDialect.h"
#include "PgSchemaSetup.h"
#include "PgTestServer.h"
#include "PgWireProxy.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class TstPgDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void packetTypes();
    void boundValues_data();
    void boundValues();
    void placeholdersOutsideCommentsAndLiterals_data();
    void placeholdersOutsideCommentsAndLiterals();
    void packetsOnlyRead_data();
    void packetsOnlyRead();
    void hostileNamesDeleteNothing_data();
    void hostileNamesDeleteNothing();
    void shortMessageEngineTextInTrace();
    void serializationFailureRetried();
    void copyRoundTrip();
    void rowsInOneStatement_data();
    void rowsInOneStatement();
    void caseFreeLookupsUseIndexes_data();
    void caseFreeLookupsUseIndexes();
    void batchCutAtEveryStatement_data();
    void batchCutAtEveryStatement();
    void lookupOneRoundTrip_data();
    void lookupOneRoundTrip();
    void lookupCutAtEachStep_data();
    void lookupCutAtEachStep();
    void keyValueTextOpensWithoutShowingItsPassword_data();
    void keyValueTextOpensWithoutShowingItsPassword();
    void idleCutCostsNoError_data();
    void idleCutCostsNoError();
    void serverBackWithinTheWait_data();
    void serverBackWithinTheWait();
    void firstHostThatClosesIsPassed_data();
    void firstHostThatClosesIsPassed();
    void unconfirmedCommitIsNotPlainlySaved_data();
    void unconfirmedCommitIsNotPlainlySaved();
    void sessionEndedBeforeCommitRunsAgain();
    void readEndedByTheServerRunsAgain_data();
    void readEndedByTheServerRunsAgain();
    void failoverCostsNoError();
    void commitAnswerLostIsUnknown_data();
    void commitAnswerLostIsUnknown();

private:
    bool open(PgDb &db);
    /// A connection through proxy, which the caller starts first.
    bool openThrough(PgWireProxy &proxy, PgDb &db);
    QString m_url;
    QStringList m_trace;
};

namespace {

/// A statement's packet as the host answers it: stepped into bytes, then read back.
bool queryPacket(PgDb &db, const QString &sql, DataPacket *packet, QString *error)
{
    QByteArray bytes;
    if (!db.queryBytes(sql, &bytes, error))
        return false;
    auto p = DataPacket::decode(bytes, error);
    if (!p)
        return false;
    *packet = std::move(*p);
    return true;
}

} // namespace

bool TstPgDb::open(PgDb &db)
{
    db.setTrace([this](const QString &line) { m_trace << line; });
    QString error;
    const bool ok = db.open(m_url, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

void TstPgDb::init()
{
    // The failover test brings its own servers (the rig), so ctest -L failover runs it alone.
    if (QByteArrayView(QTest::currentTestFunction()) == "failoverCostsNoError")
        return;
    if (PgTestServer::url().isEmpty())
        QSKIP("WHTHBSD_TEST_PG_URL is not set");
    QString error;
    m_url = PgTestServer::createDatabase(&error);
    QVERIFY2(!m_url.isEmpty(), qPrintable(error));
    m_trace.clear();
}

void TstPgDb::cleanup()
{
    if (!m_url.isEmpty())
        PgTestServer::dropDatabase(m_url);
    m_url.clear();
}

void TstPgDb::packetTypes()
{
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY2(
            db.exec(QStringLiteral(
                            "create table t (i integer, s smallint, b bigint, f double precision,"
                            " n numeric(12,4), v varchar(12), c char(3), x text, ok boolean);"
                            "insert into t values (7, 2, 5, 1.5, 2.25, '货号', 'ab', 'long', true),"
                            " (null, null, 6000000000, null, null, null, null, null, null);"),
                    &error),
            qPrintable(error));
    DataPacket p;
    QVERIFY2(queryPacket(db,
                         QStringLiteral("select i, s, b, f, n, v, c, x, ok, v from t order by b"),
                         &p, &error),
             qPrintable(error));
    const QList<FieldDef> want = {
            {QStringLiteral("i"), FieldType::Integer, 0},
            {QStringLiteral("s"), FieldType::Integer, 0},
            {QStringLiteral("b"), FieldType::LargeInt, 0}, // 6000000000 needs 64 bits
            {QStringLiteral("f"), FieldType::Float, 0},
            {QStringLiteral("n"), FieldType::Float, 0},
            {QStringLiteral("v"), FieldType::String, 12},
            {QStringLiteral("c"), FieldType::String, 3},
            {QStringLiteral("x"), FieldType::String, 0},
            {QStringLiteral("ok"), FieldType::Boolean, 0},
            {QStringLiteral("v_1"), FieldType::String, 12},
    };
    QCOMPARE(p.fields, want);
    QCOMPARE(p.records.size(), 2);
    QCOMPARE(p.records[0][0], QVariant(7));
    QCOMPARE(p.records[0][2], QVariant(qint64(5)));
    QCOMPARE(p.records[0][4], QVariant(2.25));
    QCOMPARE(p.records[0][5], QVariant(QStringLiteral("货号")));
    QCOMPARE(p.records[0][6], QVariant(QStringLiteral("ab ")));
    QCOMPARE(p.records[1][2], QVariant(qint64(6000000000)));
    QVERIFY(!p.records[1][0].isValid());
    QVERIFY(!p.records[1][5].isValid());
    // The packet goes through the module's encoding unchanged.
    QCOMPARE(DataPacket::fromVariant(p.toVariant()), p);

    // Numbers at their limits, signed, and in exponent form, read exactly.
    QVERIFY2(db.exec(QStringLiteral("insert into t (i, b, f, n) values (-2147483648,"
                                    " -9223372036854775808, -1.5e-300, -12.3456)"),
                     &error),
             qPrintable(error));
    QVERIFY2(queryPacket(db, QStringLiteral("select i, b, f, n from t where b < 0"), &p, &error),
             qPrintable(error));
    QCOMPARE(p.records.size(), 1);
    QCOMPARE(p.records[0][0], QVariant(std::numeric_limits<int>::min()));
    QCOMPARE(p.records[0][1], QVariant(std::numeric_limits<qint64>::min()));
    QCOMPARE(p.records[0][2], QVariant(-1.5e-300));
    QCOMPARE(p.records[0][3], QVariant(-12.3456));
}

void TstPgDb::boundValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("quote") << QVariant(QStringLiteral("O'Brien ' or 1=1 --"));
    QTest::newRow("question mark") << QVariant(QStringLiteral("?"));
    QTest::newRow("chinese") << QVariant(QStringLiteral("退货报损"));
    QTest::newRow("integer") << QVariant(qlonglong(42));
    QTest::newRow("double") << QVariant(0.1);
    QTest::newRow("null") << QVariant();
}

void TstPgDb::boundValues()
{
    QFETCH(QVariant, value);
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY(db.exec(QStringLiteral("create table t (k text, a text, n bigint, d float)"), &error));
    const int column = value.typeId() == QMetaType::LongLong ? 2
                       : value.typeId() == QMetaType::Double ? 3
                                                             : 1;
    const QString sql = QStringLiteral("insert into t (k, a, n, d) values ('?', ?, ?, ?)");
    QVariantList params = {QVariant(), QVariant(), QVariant()};
    params[column - 1] = value;
    QVERIFY2(db.query(sql, params, nullptr, &error), qPrintable(error));
    QList<QVariantList> rows;
    QVERIFY(db.query(QStringLiteral("select k, a, n, d from t"), {}, &rows, &error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], QVariant(QStringLiteral("?")));
    QCOMPARE(rows[0][column], value);
}

// A "?" is a parameter only outside literals, quoted names and comments: one numbered
// inside them would leave the statement asking for more values than it is given.
void TstPgDb::placeholdersOutsideCommentsAndLiterals_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("want");
    const auto row = [](const char *name, const char *sql, const char *want) {
        QTest::newRow(name) << QString::fromUtf8(sql) << QString::fromUtf8(want);
    };
    row("plain", "select ?::text", "x");
    row("literal", "select '?' || ?::text", "?x");
    row("literal with a doubled quote", "select 'it''s ?' || ?::text", "it's ?x");
    row("quoted name", "select ?::text as \"a?\"", "x");
    row("line comment", "select ?::text -- why?\n", "x");
    row("block comment", "select /* which? */ ?::text", "x");
    row("block comment over lines", "select /* one?\n two? */ ?::text /* ? */", "x");
    row("block comment holding a quote", "select /* it's? */ ?::text || '?'", "x?");
}

void TstPgDb::placeholdersOutsideCommentsAndLiterals()
{
    QFETCH(QString, sql);
    QFETCH(QString, want);
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVariant value;
    QVERIFY2(db.scalar(sql, {QStringLiteral("x")}, &value, &error), qPrintable(error));
    QCOMPARE(value.toString(), want);
}

void TstPgDb::packetsOnlyRead_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << "delete from t";
    QTest::newRow("two statements") << "select 1; delete from t";
    QTest::newRow("select into") << "select * into u from t";
    QTest::newRow("a write inside a select")
            << "with d as (delete from t returning a) select a from d";
    QTest::newRow("a sequence") << "select nextval('s')";
}

void TstPgDb::packetsOnlyRead()
{
    QFETCH(QString, sql);
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY(db.exec(QStringLiteral("create table t (a int); insert into t values (1);"
                                   "create sequence s"),
                    &error));
    DataPacket p;
    QVERIFY(!queryPacket(db, sql, &p, &error));
    QVERIFY(!error.isEmpty());
    QVariant n;
    QVERIFY(db.scalar(QStringLiteral("select count(*) from t"), {}, &n, &error));
    QCOMPARE(n.toLongLong(), 1);
    QVERIFY(!db.inTransaction());
}

// Names that would end early if read without their doubled quotes, translated and run as
// a script on the server: the name is read as one column and the table is left whole.
void TstPgDb::hostileNamesDeleteNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("value");
    QTest::newRow("bracket, quote") << "select [x\" ; delete from tbcwsp; --] from t"
                                    << "q";
    QTest::newRow("bracket, ]]") << "select [x]] ; delete from tbcwsp; --] from t"
                                 << "b";
    QTest::newRow("backtick, ``") << "select `x`` ; delete from tbcwsp; --` from t"
                                  << "t";
    QTest::newRow("double quote, \"\"") << "select \"x\"\" ; delete from tbcwsp; --\" from t"
                                        << "q";
}

void TstPgDb::hostileNamesDeleteNothing()
{
    QFETCH(QString, sql);
    QFETCH(QString, value);
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY2(db.exec(QStringLiteral("create table tbcwsp (f_bm text);"
                                    "insert into tbcwsp values ('1'),('2');"
                                    "create table t (\"x\"\" ; delete from tbcwsp; --\" text,"
                                    " \"x] ; delete from tbcwsp; --\" text,"
                                    " \"x` ; delete from tbcwsp; --\" text);"
                                    "insert into t values ('q','b','t')"),
                     &error),
             qPrintable(error));
    QString translated;
    QVERIFY2(PgDialect::translate(sql, &translated, &error), qPrintable(error));
    QVERIFY2(db.exec(translated, &error), qPrintable(error));
    QVariant n;
    QVERIFY2(db.scalar(QStringLiteral("select count(*) from tbcwsp"), {}, &n, &error),
             qPrintable(error));
    QCOMPARE(n.toLongLong(), 2);
    QList<QVariantList> rows;
    QVERIFY2(db.query(translated, {}, &rows, &error), qPrintable(error));
    QCOMPARE(rows, QList<QVariantList>{QVariantList{value}});
}

void TstPgDb::shortMessageEngineTextInTrace()
{
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY(db.exec(QStringLiteral("create table t (a int primary key); insert into t values (1)"),
                    &error));
    QVERIFY(!db.query(QStringLiteral("insert into t values (?)"), {1}, nullptr, &error));
    QCOMPARE(error, QStringLiteral("数据重复"));
    QCOMPARE(db.lastState(), QStringLiteral("23505"));
    QVERIFY(!m_trace.isEmpty());
    QVERIFY2(m_trace.last().contains(QStringLiteral("[23505]")) &&
                     m_trace.last().contains(QStringLiteral("t_pkey")),
             qPrintable(m_trace.last()));

    QString openError;
    PgDb wrong;
    QVERIFY(!wrong.open(QStringLiteral("postgresql://nobody:secret@127.0.0.1:1/none"), &openError));
    QVERIFY(!openError.contains(QStringLiteral("secret")));
    QVERIFY(openError.contains(QStringLiteral("***")));
}

void TstPgDb::serializationFailureRetried()
{
    PgDb a, b;
    QVERIFY(open(a));
    QVERIFY(open(b));
    QString error;
    QVERIFY(a.exec(QStringLiteral("create table c (k int primary key, v int);"
                                  "insert into c values (1, 0)"),
                   &error));
    int attempts = 0;
    const bool ok = a.transaction(
            [&](QString *e) {
                ++attempts;
                if (!a.exec(QStringLiteral("set transaction isolation level repeatable read"), e))
                    return false;
                QVariant v;
                if (!a.scalar(QStringLiteral("select v from c where k=1"), {}, &v, e))
                    return false;
                // Another connection changes the row in between, once.
                if (attempts == 1 &&
                    !b.query(QStringLiteral("update c set v=v+10 where k=1"), {}, nullptr, e))
                    return false;
                return a.query(QStringLiteral("update c set v=v+1 where k=1"), {}, nullptr, e);
            },
            &error);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(attempts, 2);
    QVariant v;
    QVERIFY(a.scalar(QStringLiteral("select v from c"), {}, &v, &error));
    QCOMPARE(v.toLongLong(), 11);
    QVERIFY(std::any_of(m_trace.cbegin(), m_trace.cend(),
                        [](const QString &l) { return l.contains(QStringLiteral("[40001]")); }));
}

void TstPgDb::copyRoundTrip()
{
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY(db.exec(QStringLiteral("create table t (a text, b int)"), &error));
    const QString odd = QStringLiteral("tab\there\nline\\back\r退");
    QByteArray data;
    for (int i = 0; i < 3000; ++i) {
        PgDb::appendCopyText(&data, odd);
        data += '\t' + QByteArray::number(i) + '\n';
    }
    data += "\\N\t-1\n";
    QVERIFY2(db.copyIn(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")}, data,
                       &error),
             qPrintable(error));
    QList<QVariantList> rows;
    QVERIFY(db.query(QStringLiteral("select count(*), min(a), max(a), count(a) from t"), {}, &rows,
                     &error));
    QCOMPARE(rows[0][0].toLongLong(), 3001);
    QCOMPARE(rows[0][1].toString(), odd);
    QCOMPARE(rows[0][2].toString(), odd);
    QCOMPARE(rows[0][3].toLongLong(), 3000);
}

// Rows inserted by one statement inside a transaction (a column an array, or one value
// when every row has the same) read back as given, whatever their shape.
void TstPgDb::rowsInOneStatement_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("texts"); ///< the text column's values, ";"-separated, "~": null
    QTest::addColumn<bool>("sameNumbers");
    QTest::newRow("one row") << 1 << "a" << true;
    QTest::newRow("rows all alike") << 3 << "x;x;x" << true;
    QTest::newRow("nulls alike, numbers differ") << 3 << "~;~;~" << false;
    QTest::newRow("texts an array must quote") << 5 << "a\"b;c\\d;{x,y};NULL;" << true;
    QTest::newRow("null among texts") << 3 << "~;退货;~" << false;
}

void TstPgDb::rowsInOneStatement()
{
    QFETCH(int, rows);
    QFETCH(QString, texts);
    QFETCH(bool, sameNumbers);
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY(db.exec(QStringLiteral("create table t (k varchar(8), n integer, s text, d float8)"),
                    &error));
    const QStringList text = texts.split(u';');
    std::vector<QByteArray> utf8;
    for (const QString &t : text)
        utf8.push_back(t.toUtf8());
    std::vector<BoundValue> values;
    for (int r = 0; r < rows; ++r) {
        values.push_back(BoundValue::ofText("B1"));
        values.push_back(BoundValue::ofInteger(sameNumbers ? 7 : r));
        values.push_back(text[r] == u"~" ? BoundValue() : BoundValue::ofText(utf8[size_t(r)]));
        values.push_back(BoundValue::ofReal(sameNumbers ? 0.1 : r + 0.5));
    }
    QVERIFY2(db.begin(&error), qPrintable(error));
    QVERIFY2(db.execRows(QStringLiteral("insert into t (k,n,s,d) values (?,?,?,?)"), values, 4,
                         &error),
             qPrintable(error));
    QVERIFY2(db.commit(&error), qPrintable(error));
    QList<QVariantList> stored;
    QVERIFY(db.query(QStringLiteral("select k, n, s, d from t order by ctid"), {}, &stored,
                     &error));
    QCOMPARE(stored.size(), rows);
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(stored[r][0].toString(), QStringLiteral("B1"));
        QCOMPARE(stored[r][1].toLongLong(), sameNumbers ? 7 : r);
        if (text[r] == u"~")
            QVERIFY(!stored[r][2].isValid() || stored[r][2].isNull());
        else
            QCOMPARE(stored[r][2].toString(), text[r]);
        QCOMPARE(stored[r][3].toDouble(), sameNumbers ? 0.1 : r + 0.5);
    }
}

void TstPgDb::caseFreeLookupsUseIndexes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("index");
    QTest::newRow("code equal") << "select f_spbm from tbspda where f_spbm='ab0100042'"
                                << "AB0100042"
                                << "pk_tbspda_ci";
    QTest::newRow("code prefix") << "select top 1 f_spbm from tbspda where f_spbm like 'aB01000%'"
                                 << "AB0100001"
                                 << "pk_tbspda_ci";
    QTest::newRow("article number prefix")
            << "select f_spbm from tbspda where f_mj=1 and f_sphh Like 'hh00042%'"
            << "AB0100042"
            << "ix_spda_sphh_ci";
    QTest::newRow("barcode prefix")
            << "select da.f_spbm from tbspda da join tbsptm tm on tm.f_spbm=da.f_spbm"
               " where tm.f_sptm Like 'Tm00042%'"
            << "AB0100042"
            << "ix_sptm_sptm_ci";
}

void TstPgDb::caseFreeLookupsUseIndexes()
{
    QFETCH(QString, sql);
    QFETCH(QString, found);
    QFETCH(QString, index);
    PgDb db;
    QVERIFY(open(db));
    QString error;
    QVERIFY2(PgSchema::createSchema(db, &error), qPrintable(error));
    QVERIFY2(PgSchema::createMonthTables(db, QStringLiteral("202401"), &error), qPrintable(error));
    bool exists = false;
    QVERIFY(PgSchema::monthTablesExist(db, QStringLiteral("202401"), &exists, &error) && exists);
    QVERIFY(PgSchema::monthTablesExist(db, QStringLiteral("202402"), &exists, &error) && !exists);
    QByteArray goods, codes;
    for (int i = 1; i <= 5000; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(5, '0');
        goods += "AB01" + n + "\tHH" + n + "\t商品" + n + "\t1\t2\n";
        codes += "AB01" + n + "\tTM" + n + "\n";
    }
    QVERIFY2(db.copyIn(QStringLiteral("tbspda"),
                       {QStringLiteral("f_spbm"), QStringLiteral("f_sphh"),
                        QStringLiteral("f_spmc"), QStringLiteral("f_mj"), QStringLiteral("f_jb")},
                       goods, &error),
             qPrintable(error));
    QVERIFY2(db.copyIn(QStringLiteral("tbsptm"),
                       {QStringLiteral("f_spbm"), QStringLiteral("f_sptm")}, codes, &error),
             qPrintable(error));
    QVERIFY(db.exec(QStringLiteral("analyze"), &error));

    QString pg;
    QVERIFY2(PgDialect::translate(sql, &pg, &error), qPrintable(error));
    DataPacket p;
    QVERIFY2(queryPacket(db, pg, &p, &error), qPrintable(error));
    QCOMPARE(p.records.size(), 1);
    QCOMPARE(p.records[0][0].toString(), found);

    QList<QVariantList> plan;
    QVERIFY(db.query(QStringLiteral("explain ") + pg, {}, &plan, &error));
    QString text;
    for (const QVariantList &r : std::as_const(plan))
        text += r.value(0).toString() + u'\n';
    QVERIFY2(text.contains(index), qPrintable(text));
}

void TstPgDb::batchCutAtEveryStatement_data()
{
    QTest::addColumn<bool>("loseAnswer");
    QTest::newRow("statement never sent") << false;
    QTest::newRow("answer lost") << true;
}

// Statements sent all at once, the connection cut at each in turn: what the cut left
// unanswered runs again on a new connection (reads change nothing), so every answer is the
// statement's own packet, and the next batch answers all too.
void TstPgDb::batchCutAtEveryStatement()
{
    QFETCH(bool, loseAnswer);
    PgWireProxy::Options options;
    options.upstreamPort = QUrl(m_url).port(5432);
    PgWireProxy proxy(options);
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    PgDb db;
    db.setTrace([this](const QString &line) { m_trace << line; });
    QString error;
    QVERIFY2(db.open(QString::fromStdString(proxy.proxied(m_url.toStdString())), &error),
             qPrintable(error));
    QStringList sqls;
    for (int k = 1; k <= 4; ++k)
        sqls << QStringLiteral("select %1 as n, 'batchmark' as m").arg(k);
    auto check = [&](const std::vector<HostDb::BatchAnswer> &answers, bool allOk) {
        QCOMPARE(answers.size(), size_t(sqls.size()));
        for (size_t k = 0; k < answers.size(); ++k) {
            if (!answers[k].ok) {
                QVERIFY(!allOk);
                QVERIFY(!answers[k].error.isEmpty());
                continue;
            }
            const auto p = DataPacket::decode(answers[k].packet);
            QVERIFY(p);
            QCOMPARE(p->records.size(), 1);
            QCOMPARE(p->records.first().first().toLongLong(), qlonglong(k + 1));
        }
    };
    for (int n = 1; n <= sqls.size(); ++n) {
        proxy.armCut(n, "batchmark",
                     loseAnswer ? PgWireProxy::Cut::LoseAnswer : PgWireProxy::Cut::Before);
        const auto cut = db.queryBatch(sqls);
        proxy.disarm();
        QVERIFY(proxy.cutDone());
        check(cut, true);
        check(db.queryBatch(sqls), true);
    }
    QVERIFY(!db.inTransaction());
}

bool TstPgDb::openThrough(PgWireProxy &proxy, PgDb &db)
{
    db.setTrace([this](const QString &line) { m_trace << line; });
    QString error;
    const bool ok = db.open(QString::fromStdString(proxy.proxied(m_url.toStdString())), &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

namespace {

PgWireProxy::Options proxyOptions(const QString &url)
{
    PgWireProxy::Options options;
    options.upstreamPort = QUrl(url).port(5432);
    return options;
}

/// The rows of a statement through queryParts, in parts of one, then of two.
bool partsOf(PgDb &db, const QString &sql, QList<qsizetype> *sizes, QString *error)
{
    return db.queryParts(
            sql, 1, 2,
            [&](const QByteArray &part) {
                const auto p = DataPacket::decode(part);
                sizes->append(p ? p->records.size() : -1);
                return true;
            },
            error);
}

} // namespace

void TstPgDb::lookupOneRoundTrip_data()
{
    QTest::addColumn<bool>("parts");
    QTest::newRow("whole packet") << false;
    QTest::newRow("in parts, row by row") << true;
}

// A lookup waits for its server once: the read-only transaction's begin and commit go with
// the statement, and the parts still arrive as the rows do.
void TstPgDb::lookupOneRoundTrip()
{
    QFETCH(bool, parts);
    PgWireProxy proxy(proxyOptions(m_url));
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    PgDb db;
    QVERIFY(openThrough(proxy, db));
    const QString sql = QStringLiteral("select x from generate_series(1,5) x order by x");
    QString error;
    for (int round = 0; round < 3; ++round) {
        proxy.resetSyncs();
        if (parts) {
            QList<qsizetype> sizes;
            QVERIFY2(partsOf(db, sql, &sizes, &error), qPrintable(error));
            QCOMPARE(sizes, (QList<qsizetype>{1, 2, 2}));
        } else {
            DataPacket p;
            QVERIFY2(queryPacket(db, sql, &p, &error), qPrintable(error));
            QCOMPARE(p.records.size(), 5);
        }
        QCOMPARE(proxy.syncs(), 1);
        QVERIFY(!db.inTransaction());
    }
    // Inside the caller's transaction the statement is part of it and still reads.
    QVERIFY2(db.begin(&error), qPrintable(error));
    DataPacket p;
    QVERIFY2(queryPacket(db, sql, &p, &error), qPrintable(error));
    QCOMPARE(p.records.size(), 5);
    QVERIFY2(db.commit(&error), qPrintable(error));
}

void TstPgDb::lookupCutAtEachStep_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<bool>("loseAnswer");
    QTest::addColumn<bool>("parts");
    const struct
    {
        const char *name;
        const char *match;
    } steps[] = {{"begin", "begin transaction read only"},
                 {"statement", "cutmark"},
                 {"commit", "commit"}};
    for (const auto &step : steps) {
        for (const bool lose : {false, true}) {
            for (const bool parts : {false, true}) {
                QTest::addRow("%s, %s, %s", step.name, lose ? "answer lost" : "never sent",
                              parts ? "in parts" : "whole")
                        << QString::fromLatin1(step.match) << lose << parts;
            }
        }
    }
}

// The connection cut at each step of a lookup: a read changes nothing, so it runs once more
// on a new connection and the clerk sees no error; no transaction is left open, the cut is
// traced, and the lookups after it read on the new connection.
void TstPgDb::lookupCutAtEachStep()
{
    QFETCH(QString, match);
    QFETCH(bool, loseAnswer);
    QFETCH(bool, parts);
    PgWireProxy proxy(proxyOptions(m_url));
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    PgDb db;
    QVERIFY(openThrough(proxy, db));
    const QString sql = QStringLiteral("select x, 'cutmark' as m from generate_series(1,5) x");
    auto lookup = [&](QString *error) {
        if (parts) {
            QList<qsizetype> sizes;
            return partsOf(db, sql, &sizes, error) && sizes == QList<qsizetype>{1, 2, 2};
        }
        DataPacket p;
        return queryPacket(db, sql, &p, error) && p.records.size() == 5;
    };
    QString error;
    proxy.armCut(1, match.toStdString(),
                 loseAnswer ? PgWireProxy::Cut::LoseAnswer : PgWireProxy::Cut::Before);
    QVERIFY2(lookup(&error), qPrintable(error + u'\n' + m_trace.join(u'\n')));
    proxy.disarm();
    QVERIFY(proxy.cutDone());
    QCOMPARE(db.lastState(), QString());
    QVERIFY(!db.inTransaction());
    QVERIFY(!m_trace.isEmpty());
    error.clear();
    QVERIFY2(lookup(&error), qPrintable(error));
    QVERIFY2(lookup(&error), qPrintable(error));
}

void TstPgDb::keyValueTextOpensWithoutShowingItsPassword_data()
{
    // {server} and {db}: the test database's, known once init() has made it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    QTest::newRow("server and database") << "{server} password=S3cretPw dbname={db}" << true;
    QTest::newRow("password first, quoted") << "password='S3cret Pw' dbname={db} {server}" << true;
    QTest::newRow("no such database") << "{server} password=S3cretPw dbname=nosuchdb_kv" << false;
    QTest::newRow("a keyword libpq refuses") << "{server} PASSWORD=S3cretPw dbname={db}" << false;
}

// A libpq key=value text names the server like a URL: it opens there (never as a file of
// that name), and its password reaches no message and no trace line, whether it opens or not.
void TstPgDb::keyValueTextOpensWithoutShowingItsPassword()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    const QUrl url(m_url);
    text.replace(QLatin1String("{server}"), QStringLiteral("host=%1 port=%2 user=%3")
                                                    .arg(url.host())
                                                    .arg(url.port(5432))
                                                    .arg(url.userName()));
    text.replace(QLatin1String("{db}"), url.path().mid(1));
    QVERIFY(PgDb::isUrl(text));
    QString error;
    auto db = HostDb::open(
            text, [this](const QString &line) { m_trace << line; }, &error);
    QCOMPARE(bool(db), opens);
    QVERIFY(!QFileInfo::exists(text));
    if (db) {
        QCOMPARE(db->engineName(), QStringLiteral("PostgreSQL"));
        QVariant one;
        QVERIFY2(db->scalar(QStringLiteral("select 1"), {}, &one, &error), qPrintable(error));
        QCOMPARE(one.toLongLong(), 1);
    } else {
        QVERIFY2(error.contains(QStringLiteral("数据库服务器")), qPrintable(error));
        QVERIFY(!m_trace.isEmpty());
    }
    for (const QString &shown : m_trace + QStringList{error})
        QVERIFY2(!shown.contains(QLatin1String("S3cret")), qPrintable(shown));
}

namespace {

enum class Call { Lookup, Statement, Batch, Transaction };

/// One call of the kind, whose answer is checked; false with the reason in *error.
bool callOnce(PgDb &db, Call call, QString *error)
{
    const QString sql = QStringLiteral("select 7 as n");
    switch (call) {
    case Call::Lookup: {
        DataPacket p;
        return queryPacket(db, sql, &p, error) && p.records.size() == 1;
    }
    case Call::Statement: {
        QVariant n;
        return db.scalar(sql, {}, &n, error) && n.toLongLong() == 7;
    }
    case Call::Batch: {
        const auto answers = db.queryBatch({sql, sql});
        for (const auto &a : answers) {
            if (!a.ok)
                *error = a.error;
        }
        return std::all_of(answers.begin(), answers.end(), [](const auto &a) { return a.ok; });
    }
    case Call::Transaction: {
        QVariant n;
        return db.begin(error) && db.scalar(sql, {}, &n, error) && db.commit(error) &&
               n.toLongLong() == 7;
    }
    }
    return false;
}

} // namespace

void TstPgDb::idleCutCostsNoError_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("lookup") << int(Call::Lookup);
    QTest::newRow("statement") << int(Call::Statement);
    QTest::newRow("statements sent at once") << int(Call::Batch);
    QTest::newRow("transaction") << int(Call::Transaction);
}

// A connection cut while it is idle (a restart, a failover, a relay that closes it) is found
// before the next call sends anything: the call connects again and answers, without an error.
void TstPgDb::idleCutCostsNoError()
{
    QFETCH(int, call);
    PgWireProxy proxy(proxyOptions(m_url));
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    PgDb db;
    QVERIFY(openThrough(proxy, db));
    QString error;
    for (int cut = 0; cut < 3; ++cut) {
        QVERIFY2(callOnce(db, Call(call), &error), qPrintable(error));
        proxy.dropAll();
        QTest::qWait(50);
    }
    QVERIFY2(callOnce(db, Call(call), &error), qPrintable(error));
    QVERIFY(!db.inTransaction());
    QVERIFY(m_trace.join(u'\n').contains(QLatin1String("closed while idle")));
}

void TstPgDb::serverBackWithinTheWait_data()
{
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("downMs");
    QTest::addColumn<bool>("answers");
    QTest::newRow("back within the wait") << 15000 << 1500 << true;
    QTest::newRow("not back within the wait") << 600 << 4000 << false;
}

// While no server takes the connection (one restarting, a standby being promoted) a call
// waits for one up to the bound: the clerk sees a pause, and an error only after the bound.
void TstPgDb::serverBackWithinTheWait()
{
    QFETCH(int, waitMs);
    QFETCH(int, downMs);
    QFETCH(bool, answers);
    auto proxy = std::make_unique<PgWireProxy>(proxyOptions(m_url));
    std::string why;
    QVERIFY2(proxy->start(&why), why.c_str());
    PgWireProxy::Options again = proxyOptions(m_url);
    again.listenPort = proxy->port();
    PgDb db;
    ServerLimits limits;
    limits.failoverWaitMs = waitMs;
    db.setLimits(limits);
    QVERIFY(openThrough(*proxy, db));
    proxy.reset(); // its connections cut, and nothing listens on its port
    QElapsedTimer took;
    took.start();
    std::thread back([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(downMs));
        auto next = std::make_unique<PgWireProxy>(again);
        std::string ignored;
        if (next->start(&ignored))
            proxy = std::move(next);
    });
    QString error;
    const bool ok = callOnce(db, Call::Lookup, &error);
    const qint64 ms = took.elapsed();
    back.join();
    QVERIFY(proxy);
    QCOMPARE(ok, answers);
    if (answers) {
        QVERIFY(ms >= downMs - 100);
    } else {
        QVERIFY2(ms >= waitMs && ms < downMs, qPrintable(QString::number(ms)));
        QCOMPARE(error, PgDb::clerkMessage(QStringLiteral("08006")));
        QVERIFY2(callOnce(db, Call::Lookup, &error), qPrintable(error));
    }
}

namespace {

/// A port on 127.0.0.1 that takes every connection and closes it at once, as a relay in front
/// of a server that is down does.
class ClosingListener
{
public:
    ClosingListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) {
                    const int c = ::accept(m_fd, nullptr, nullptr);
                    if (c >= 0) {
                        ++m_taken;
                        ::close(c);
                    }
                }
            }
        });
    }
    ~ClosingListener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int taken() const { return m_taken; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_taken{0};
    std::thread m_thread;
};

} // namespace

void TstPgDb::firstHostThatClosesIsPassed_data()
{
    QTest::addColumn<QString>("form");
    // The proxy reads the protocol in the clear: no SSL.
    QTest::newRow("URL") << "postgresql://%1@127.0.0.1:%2,%3:%4/%5"
                            "?target_session_attrs=read-write&sslmode=disable";
    QTest::newRow("key=value") << "user=%1 host=127.0.0.1,%3 port=%2,%4 dbname=%5"
                                  " target_session_attrs=read-write sslmode=disable";
}

// The first host of the list takes the connection and closes it: the host goes on to the
// next, on opening and on connecting again.
void TstPgDb::firstHostThatClosesIsPassed()
{
    QFETCH(QString, form);
    ClosingListener relay;
    QVERIFY(relay.port() > 0);
    PgWireProxy proxy(proxyOptions(m_url));
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    const QUrl url(m_url);
    const QString text = form.arg(url.userName())
                                 .arg(relay.port())
                                 .arg(QStringLiteral("127.0.0.1"))
                                 .arg(proxy.port())
                                 .arg(url.path().mid(1));
    PgDb db;
    db.setTrace([this](const QString &line) { m_trace << line; });
    QString error;
    QVERIFY2(db.open(text, &error), qPrintable(error));
    QVERIFY(relay.taken() > 0);
    QVERIFY2(callOnce(db, Call::Lookup, &error), qPrintable(error));
    proxy.dropAll();
    QTest::qWait(50);
    QVERIFY2(callOnce(db, Call::Transaction, &error), qPrintable(error));
}

void TstPgDb::unconfirmedCommitIsNotPlainlySaved_data()
{
    QTest::addColumn<int>("commitWaitMs");
    QTest::addColumn<bool>("cancelledByAdmin");
    QTest::newRow("the commit's bound") << 800 << false;
    QTest::newRow("cancelled by an administrator") << 0 << true;
}

// A synchronous standby that is named but not there: the commit waits for it until its bound
// (or an administrator's cancel), then the call answers that the data is stored on the server
// but not confirmed replicated, never a plain success, and the server's warning is traced.
void TstPgDb::unconfirmedCommitIsNotPlainlySaved()
{
    QFETCH(int, commitWaitMs);
    QFETCH(bool, cancelledByAdmin);
    PgDb admin; // no trace: it runs beside the other connection
    QString error;
    QVERIFY2(admin.open(m_url, &error), qPrintable(error));
    if (!admin.exec(QStringLiteral("alter system set synchronous_standby_names = "
                                   "'nosuch_standby'"),
                    &error))
        QSKIP("the test server's user cannot change its settings");
    const auto restore = qScopeGuard([&admin] {
        QString ignored;
        admin.exec(QStringLiteral("alter system reset synchronous_standby_names"), &ignored);
        admin.exec(QStringLiteral("select pg_reload_conf()"), &ignored);
    });
    QVERIFY2(admin.exec(QStringLiteral("select pg_reload_conf()"), &error), qPrintable(error));
    QTest::qWait(500); // every process reads the setting again
    QVERIFY2(admin.exec(QStringLiteral("create table waits (n int)"), &error), qPrintable(error));

    PgDb db;
    ServerLimits limits;
    limits.commitWaitMs = commitWaitMs;
    db.setLimits(limits);
    QVERIFY(open(db));
    QVariant pid;
    QVERIFY2(db.scalar(QStringLiteral("select pg_backend_pid()"), {}, &pid, &error),
             qPrintable(error));
    // The test server commits without waiting; this session waits for its standby.
    QVERIFY2(db.exec(QStringLiteral("set synchronous_commit = on"), &error), qPrintable(error));
    std::thread canceller;
    if (cancelledByAdmin) {
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            QString ignored;
            admin.exec(QStringLiteral("select pg_cancel_backend(%1)").arg(pid.toLongLong()),
                       &ignored);
        });
    }
    QElapsedTimer took;
    took.start();
    QVERIFY2(db.begin(&error), qPrintable(error));
    QVERIFY2(db.query(QStringLiteral("insert into waits values (?)"), {7}, nullptr, &error),
             qPrintable(error));
    error.clear();
    const bool committed = db.commit(&error);
    const qint64 ms = took.elapsed();
    if (canceller.joinable())
        canceller.join();
    QVERIFY(!committed);
    QVERIFY(db.lastCommitUnconfirmed());
    QVERIFY2(ms >= 700 && ms < 10000, qPrintable(QString::number(ms)));
    QCOMPARE(error, PgDb::clerkMessage(QString::fromLatin1(PgDb::UnconfirmedState)));
    QVERIFY(!db.inTransaction());
    QVERIFY(m_trace.join(u'\n').contains(QLatin1String("synchronous replication")));
    // It is stored, and the connection goes on.
    QVariant n;
    QVERIFY2(db.scalar(QStringLiteral("select count(*) from waits where n = 7"), {}, &n, &error),
             qPrintable(error));
    QCOMPARE(n.toLongLong(), 1);
    QVERIFY(!db.lastCommitUnconfirmed());
}

// The server ends the session (an administrator, a failover) after the transaction's first
// statements but before its commit ran: the transaction runs again whole on a new
// connection, the call answers without an error, and the row is stored once.
void TstPgDb::sessionEndedBeforeCommitRunsAgain()
{
    PgDb admin; // no trace: it runs inside the other connection's transaction
    QString error;
    QVERIFY2(admin.open(m_url, &error), qPrintable(error));
    QVERIFY2(admin.exec(QStringLiteral("create table ended (n int)"), &error), qPrintable(error));
    PgDb db;
    QVERIFY(open(db));
    QVariant pid;
    QVERIFY2(db.scalar(QStringLiteral("select pg_backend_pid()"), {}, &pid, &error),
             qPrintable(error));
    int run = 0;
    const bool ok = db.transaction(
            [&](QString *e) {
                ++run;
                if (!db.query(QStringLiteral("insert into ended values (?)"), {run}, nullptr, e))
                    return false;
                if (run == 1) {
                    QString ignored;
                    admin.exec(QStringLiteral("select pg_terminate_backend(%1, 5000)")
                                       .arg(pid.toLongLong()),
                               &ignored);
                }
                return true;
            },
            &error);
    QVERIFY2(ok, qPrintable(error + u'\n' + m_trace.join(u'\n')));
    QList<QVariantList> rows;
    QVERIFY2(admin.query(QStringLiteral("select n from ended"), {}, &rows, &error),
             qPrintable(error));
    QCOMPARE(rows, (QList<QVariantList>{{qlonglong(2)}}));
    // A failure of the transaction's own is still answered at once.
    QVERIFY(!db.transaction(
            [&](QString *e) {
                return db.query(QStringLiteral("insert into ended values ('x')"), {}, nullptr, e);
            },
            &error));
    QCOMPARE(db.lastState(), QStringLiteral("22P02"));
}

void TstPgDb::readEndedByTheServerRunsAgain_data()
{
    QTest::addColumn<bool>("parts");
    QTest::newRow("whole packet") << false;
    QTest::newRow("in parts") << true;
}

// The server ends the session (an administrator, a failover) while a lookup runs and before
// a row came: the lookup runs again on a new connection and answers all its rows.
void TstPgDb::readEndedByTheServerRunsAgain()
{
    QFETCH(bool, parts);
    PgDb admin; // no trace: it runs beside the other connection
    QString error;
    QVERIFY2(admin.open(m_url, &error), qPrintable(error));
    PgDb db;
    QVERIFY(open(db));
    QVariant pid;
    QVERIFY2(db.scalar(QStringLiteral("select pg_backend_pid()"), {}, &pid, &error),
             qPrintable(error));
    std::thread end([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QString ignored;
        admin.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid.toLongLong()),
                   &ignored);
    });
    const QString sql = QStringLiteral("select x from pg_sleep(1), generate_series(1,5) x");
    bool ok = false;
    QList<qsizetype> sizes;
    DataPacket p;
    if (parts)
        ok = partsOf(db, sql, &sizes, &error);
    else
        ok = queryPacket(db, sql, &p, &error);
    end.join();
    QVERIFY2(ok, qPrintable(error + u'\n' + m_trace.join(u'\n')));
    if (parts)
        QCOMPARE(sizes, (QList<qsizetype>{1, 2, 2}));
    else
        QCOMPARE(p.records.size(), 5);
    QVERIFY(m_trace.join(u'\n').contains(QLatin1String("57P01")));
}

// On a primary and its synchronous standby (scripts/pg-failover-rig.sh, its folder in
// WHTHBSD_TEST_PG_RIG): the primary is killed and the standby promoted 5 s later; the save
// made meanwhile waits for the new primary and is stored there, without an error, and what
// was committed before is there too.
void TstPgDb::failoverCostsNoError()
{
    const QString rig = qEnvironmentVariable("WHTHBSD_TEST_PG_RIG");
    if (rig.isEmpty())
        QSKIP("WHTHBSD_TEST_PG_RIG (the folder of a running failover rig) is not set");
    const QString script = QFINDTESTDATA("../../../scripts/pg-failover-rig.sh");
    QVERIFY(!script.isEmpty());
    // The rig's command on node; false when it fails. *out: what it prints.
    const auto runRig = [&script, &rig](const QString &command, const QString &node = {},
                                        QString *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral("bash"),
                QStringList{script, command, rig} +
                        (node.isEmpty() ? QStringList() : QStringList{node}));
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return true;
    };
    QString url;
    QVERIFY(runRig(QStringLiteral("url"), {}, &url));
    PgDb db;
    db.setTrace([this](const QString &line) { m_trace << line; });
    QString error;
    QVERIFY2(db.open(url, &error), qPrintable(error));
    const QString table = QStringLiteral("failover_%1").arg(QCoreApplication::applicationPid());
    QVERIFY2(db.exec(QStringLiteral("create table %1 (n int)").arg(table), &error),
             qPrintable(error));
    const auto save = [&](int n) {
        return db.begin(&error) &&
               db.query(QStringLiteral("insert into %1 values (?)").arg(table), {n}, nullptr,
                        &error) &&
               db.commit(&error);
    };
    QVERIFY2(save(1), qPrintable(error));
    QVariant port;
    QVERIFY2(db.scalar(QStringLiteral("select inet_server_port()"), {}, &port, &error),
             qPrintable(error));
    QString portOfA;
    QVERIFY(runRig(QStringLiteral("port"), QStringLiteral("a"), &portOfA));
    const QString primary = portOfA == port.toString() ? QStringLiteral("a") : QStringLiteral("b");
    const QString standby =
            primary == QLatin1String("a") ? QStringLiteral("b") : QStringLiteral("a");
    QVERIFY(runRig(QStringLiteral("kill"), primary));
    std::thread promote([&] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        runRig(QStringLiteral("promote"), standby);
    });
    QElapsedTimer took;
    took.start();
    const bool saved = save(2);
    const qint64 ms = took.elapsed();
    promote.join();
    QVERIFY2(saved, qPrintable(error + u'\n' + m_trace.join(u'\n')));
    QVERIFY2(ms >= 4000, qPrintable(QString::number(ms)));
    QVariant rows;
    QVERIFY2(db.scalar(QStringLiteral("select count(*) from %1").arg(table), {}, &rows, &error),
             qPrintable(error));
    QCOMPARE(rows.toLongLong(), 2);
    QVERIFY2(db.exec(QStringLiteral("drop table %1").arg(table), &error), qPrintable(error));
    // The old primary follows the new one, so that the rig serves the next run.
    QVERIFY(runRig(QStringLiteral("rejoin"), primary));
}

void TstPgDb::commitAnswerLostIsUnknown_data()
{
    QTest::addColumn<int>("how"); // 0 answer lost, 1 commit never sent, 2 no answer to cancel
    QTest::addColumn<bool>("stored");
    QTest::newRow("the commit's answer lost") << 0 << true;
    QTest::newRow("the commit never reached the server") << 1 << false;
    QTest::newRow("no answer to the commit nor to its cancel") << 2 << true;
}

// The connection breaks once the commit has been sent, or the server answers neither the
// commit nor its cancel: the call cannot know whether the commit was made, and says exactly
// that (never a plain failure, which would mean nothing was stored). The next call connects
// again, and what is stored tells.
void TstPgDb::commitAnswerLostIsUnknown()
{
    QFETCH(int, how);
    QFETCH(bool, stored);
    PgWireProxy::Options options = proxyOptions(m_url);
    if (how == 2)
        options.delayMs = 1500; // every answer, that of the cancel included
    PgWireProxy proxy(options);
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    PgDb db;
    ServerLimits limits;
    limits.commitWaitMs = 300;
    db.setLimits(limits);
    QVERIFY(openThrough(proxy, db));
    QString error;
    QVERIFY2(db.exec(QStringLiteral("create table lost (n int)"), &error), qPrintable(error));
    if (how < 2)
        proxy.armCut(1, "commit",
                     how == 0 ? PgWireProxy::Cut::LoseAnswer : PgWireProxy::Cut::Before);
    QElapsedTimer took;
    took.start();
    QVERIFY2(db.begin(&error), qPrintable(error));
    QVERIFY2(db.query(QStringLiteral("insert into lost values (?)"), {5}, nullptr, &error),
             qPrintable(error));
    QVERIFY(!db.commit(&error));
    const qint64 ms = took.elapsed();
    proxy.disarm();
    QVERIFY(db.lastCommitUnknown());
    QVERIFY(!db.lastCommitUnconfirmed());
    QCOMPARE(db.lastState(), QString::fromLatin1(PgDb::UnknownState));
    QCOMPARE(error, PgDb::clerkMessage(QString::fromLatin1(PgDb::UnknownState)));
    QVERIFY(!db.inTransaction());
    if (how == 2)
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
    QVERIFY(m_trace.join(u'\n').contains(QLatin1String("answer lost")));
    PgDb admin;
    QVERIFY2(admin.open(m_url, &error), qPrintable(error));
    QVariant n;
    QVERIFY2(admin.scalar(QStringLiteral("select count(*) from lost"), {}, &n, &error),
             qPrintable(error));
    QCOMPARE(n.toLongLong(), stored ? 1 : 0);
    QVERIFY2(db.scalar(QStringLiteral("select count(*) from lost"), {}, &n, &error),
             qPrintable(error));
    QCOMPARE(n.toLongLong(), stored ? 1 : 0);
    QVERIFY(!db.lastCommitUnknown());
}

QTEST_GUILESS_MAIN(TstPgDb)
#include "tst_pgdb.moc"
