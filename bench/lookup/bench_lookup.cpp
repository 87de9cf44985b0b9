// Times the goods and reason lookups, the goods state check and the bundle check on the
// scaled demo database (200 000 goods, or --goods N): from the call to the list shown or the
// cell completed, per lookup, with the stock column off and on.
//
// On SQLite (a new demo database, or a copy of --db <file>) against the raw time of the very
// statements the engine sent, run in SQLite alone, and the floor: an indexed read of one goods
// item and its packs.
//
// On a PostgreSQL server database (--db postgresql://..., filled by whthbsd-demodb) against
// the floor: the same statements, translated as the host translates them, run with plain
// libpq PQexec on a connection of their own, alternated with the engine's rounds. Only the
// stock switch in tbSysMsg is changed, and put back at the end. --explain <file> writes
// EXPLAIN (ANALYZE, BUFFERS) of every statement sent to the file.
//
// Not a test: run it by hand (one core: taskset -c 0 bench_lookup ...).
//
//   bench_lookup [--db <existing.db>|postgresql://...] [--keep <file.db>] [--goods N]
//                [--repeat N] [--dialect SQLSERVER|DB2|ORACLE]
//                [--detail 1]   (each statement's raw time, stock column off)
//                [--only <text>] (only the lookups whose name holds the text)
//                [--stock 0|1]   (only with the stock column off or on)
//                [--batch 0|1]   (0: the stock column asked row by row, as from a host
//                                 without OpenRecordsets)
//                [--explain <file>] (server only: the plans of the last round)

#include "BenchDb.h"
#include "DemoData.h"
#include "EntrySql.h"
#include "HostAllocator.h"
#include "HostCoordinator.h"
#include "PgDialect.h"
#include "SqlDialect.h"

#include "ColorRef.h"
#include "Prompt.h"
#include "UnitDreamClass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

// Forwards to the host and keeps the statements sent, for the raw replay, and the calls
// that sent them. Without batches it answers OpenRecordsets as a host without the call
// does, so the engine asks one statement at a time.
class Recorder : public ICoorDisp
{
public:
    explicit Recorder(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        if (dispId == DispId::OpenDataPacket) {
            ++calls;
            statements.append(args.value(0).toString());
        }
        if (dispId == DispId::OpenRecordsets) {
            if (!batches)
                return false;
            ++calls;
            for (const QVariant &sql : args.value(0).toList())
                statements.append(sql.toString());
        }
        QElapsedTimer t;
        t.start();
        QVariant answer = m_inner->invoke(dispId, args);
        hostNs += t.nsecsElapsed();
        return answer;
    }
    void clear()
    {
        statements.clear();
        calls = 0;
        hostNs = 0;
    }
    QStringList statements;
    int calls = 0;
    bool batches = true;
    qint64 hostNs = 0; ///< time spent in the host since clear()

private:
    ICoorDisp *m_inner;
};

// Answers every message box with OK, so that nothing waits for a user.
class Silent : public Prompter
{
public:
    PromptAnswer ask(const PromptRequest &) override { return {ModalResult::OK, {}}; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The database under the engine, reached without the host: sample values, the stock switch,
// and the engine's statements replayed (every row and column read).
class Raw
{
public:
    virtual ~Raw() = default;
    virtual QString scalar(const QString &sql) = 0;
    virtual void exec(const QString &sql) = 0;
    /// Runs the statements; the slowest one's time to *slowest when given.
    virtual double run(const QStringList &statements, bool detail, double *slowest) = 0;
};

class SqliteRaw : public Raw
{
public:
    explicit SqliteRaw(sqlite3 *db)
        : m_db(db)
    {
    }
    ~SqliteRaw() override { sqlite3_close(m_db); }
    QString scalar(const QString &sql) override
    {
        sqlite3_stmt *st = nullptr;
        QString v;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v;
    }
    void exec(const QString &sql) override
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "exec: %s\n", err);
            sqlite3_free(err);
        }
    }
    // Translated as the host translates them.
    double run(const QStringList &statements, bool detail, double *slowest) override
    {
        QElapsedTimer t;
        t.start();
        double most = 0;
        for (const QString &sql : statements) {
            QElapsedTimer one;
            one.start();
            QString out, error;
            if (!SqlDialect::translate(sql, &out, &error)) {
                std::fprintf(stderr, "translate: %s\n", qPrintable(error));
                continue;
            }
            sqlite3_stmt *st = nullptr;
            const QByteArray utf8 = out.toUtf8();
            if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr) !=
                SQLITE_OK) {
                std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(m_db));
                continue;
            }
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    sqlite3_column_text(st, c);
            sqlite3_finalize(st);
            most = std::max(most, one.nsecsElapsed() / 1e6);
            if (detail)
                std::printf("    %8.1f ms  %s\n", one.nsecsElapsed() / 1e6,
                            qPrintable(sql.left(160)));
        }
        if (slowest)
            *slowest = most;
        return t.nsecsElapsed() / 1e6;
    }
    // The floor: one goods item and its packs read through their indexes.
    double floorMs(const QString &code)
    {
        QElapsedTimer t;
        t.start();
        for (const char *sql :
             {"select * from tbspda where f_spbm=?", "select * from tbsptm where f_spbm=?"}) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
            const QByteArray c = code.toUtf8();
            sqlite3_bind_text(st, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    sqlite3_column_text(st, i);
            sqlite3_finalize(st);
        }
        return t.nsecsElapsed() / 1e6;
    }

private:
    sqlite3 *m_db;
};

class PgRaw : public Raw
{
public:
    explicit PgRaw(PGconn *c)
        : m_conn(c)
    {
    }
    ~PgRaw() override { PQfinish(m_conn); }
    QString scalar(const QString &sql) override
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        QString v;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "query: %s", PQerrorMessage(m_conn));
        PQclear(r);
        return v;
    }
    void exec(const QString &sql) override
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "exec: %s", PQerrorMessage(m_conn));
        PQclear(r);
    }
    static QString translated(const QString &sql)
    {
        QString out, error;
        if (!PgDialect::translate(sql, &out, &error))
            std::fprintf(stderr, "translate: %s\n", qPrintable(error));
        return out;
    }
    // Translated as the host translates them, outside the timing: the floor is the server's
    // work and the result's transfer alone.
    double run(const QStringList &statements, bool detail, double *slowest) override
    {
        QList<QByteArray> texts;
        for (const QString &sql : statements)
            texts << translated(sql).toUtf8();
        double total = 0, most = 0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QElapsedTimer one;
            one.start();
            PGresult *r = PQexec(m_conn, texts[i].constData());
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                std::fprintf(stderr, "query: %s", PQerrorMessage(m_conn));
            for (int row = 0; row < PQntuples(r); ++row)
                for (int c = 0; c < PQnfields(r); ++c)
                    PQgetvalue(r, row, c);
            PQclear(r);
            const double ms = one.nsecsElapsed() / 1e6;
            total += ms;
            most = std::max(most, ms);
            if (detail)
                std::printf("    %8.2f ms  %s\n", ms, qPrintable(statements[i].left(160)));
        }
        if (slowest)
            *slowest = most;
        return total;
    }
    // EXPLAIN (ANALYZE, BUFFERS) of each statement, without costs, to out.
    void explain(const QString &title, const QStringList &statements, QFile &out)
    {
        QSet<QString> seen;
        for (const QString &sql : statements) {
            const QString t = translated(sql);
            if (seen.contains(t))
                continue;
            seen.insert(t);
            // Once to warm the cache as the timed rounds did, then the plan.
            PQclear(PQexec(m_conn, t.toUtf8().constData()));
            PGresult *r = PQexec(
                    m_conn, ("explain (analyze, buffers, costs off) " + t).toUtf8().constData());
            QByteArray text = "==== " + title.toUtf8() + "\n-- " + sql.toUtf8() + "\n";
            for (int row = 0; row < PQntuples(r); ++row)
                text += QByteArray(PQgetvalue(r, row, 0)) + '\n';
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                text += QByteArray("error: ") + PQerrorMessage(m_conn);
            PQclear(r);
            out.write(text + '\n');
        }
    }

private:
    PGconn *m_conn;
};

// One lookup of the benchmark: act runs it (and closes a list it left open); enter, when set,
// shows the list first and times only pressing Enter on its first row.
struct Case
{
    QString name;
    std::function<QString(TDreamClass &)> act; ///< the outcome
    bool enter = false;
    double goalMs = 0;
};

QString outcome(TDreamClass &engine, const QString &code)
{
    return engine.ListShown()
                   ? QStringLiteral("%1 rows").arg(engine.ListView->rowCount())
                   : (code.isEmpty() ? QStringLiteral("none") : QStringLiteral("completed"));
}

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString db, keep, only, stockOnly, explainPath;
    QString dialect = QStringLiteral("SQLSERVER");
    int repeat = 5;
    bool detail = false;
    bool batches = true;
    DemoOptions o = DemoOptions::scaled();
    o.openMonth = QStringLiteral("202406");
    o.today = QStringLiteral("20240615");
    // The lookups read no bills: one small month of them keeps the build short.
    o.billMonths = 1;
    o.linesPerMonth = 1000;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--db"))
            db = args[i + 1];
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
        else if (args[i] == QLatin1String("--goods"))
            o.goodsCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--stock"))
            stockOnly = args[i + 1];
        else if (args[i] == QLatin1String("--detail"))
            detail = args[i + 1] == QLatin1String("1");
        else if (args[i] == QLatin1String("--dialect"))
            dialect = args[i + 1].toUpper();
        else if (args[i] == QLatin1String("--explain"))
            explainPath = args[i + 1];
        else if (args[i] == QLatin1String("--batch"))
            batches = args[i + 1] != QLatin1String("0");
    }
    const bool server = db.startsWith(QLatin1String("postgresql://")) ||
                        db.startsWith(QLatin1String("postgres://"));
    QTemporaryDir dir;
    std::unique_ptr<Raw> raw;
    SqliteRaw *lite = nullptr;
    PgRaw *pg = nullptr;
    if (server) {
        PGconn *c = PQconnectdb(db.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK) {
            std::fprintf(stderr, "connect failed: %s", PQerrorMessage(c));
            PQfinish(c);
            return 1;
        }
        raw.reset(pg = new PgRaw(c));
        std::printf("database: %s (%s goods)\n", qPrintable(db),
                    qPrintable(raw->scalar(QStringLiteral("select count(*) from tbspda "
                                                          "where f_mj=1"))));
    } else {
        if (!BenchDb::prepare(db, keep, o, dir.filePath(QStringLiteral("lookup.db")), &db))
            return 1;
        sqlite3 *handle = nullptr;
        if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "open failed\n");
            return 1;
        }
        // The host's len(): the class lookup's statements call it.
        sqlite3_create_function_v2(
                handle, SqlDialect::LenFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
                        sqlite3_result_null(ctx);
                        return;
                    }
                    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
                    QString v = QString::fromUtf8(text ? text : "");
                    while (v.endsWith(u' '))
                        v.chop(1);
                    sqlite3_result_int64(ctx, v.toUcs4().size());
                },
                nullptr, nullptr, nullptr);
        raw.reset(lite = new SqliteRaw(handle));
    }
    QFile explainFile(explainPath);
    if (!explainPath.isEmpty() && (!server || !explainFile.open(QIODevice::WriteOnly))) {
        std::fprintf(stderr, "--explain needs a server database and a file it can write\n");
        return 1;
    }

    // Search texts taken from the data: one goods item at RQC and its class above it, a
    // department with business control rows, a bundle, a reason.
    const QString code =
            raw->scalar(QStringLiteral("select f_spbm from tbcwsp where f_cwbm='RQC' and f_ID='' "
                                       "order by f_spbm limit 1 offset 1000"));
    const QString name =
            raw->scalar(QStringLiteral("select f_spmc from tbspda where f_spbm='%1'").arg(code));
    const QString article =
            raw->scalar(QStringLiteral("select f_sphh from tbspda where f_spbm='%1'").arg(code));
    const QString barcode = raw->scalar(QStringLiteral("select f_sptm from tbsptm where "
                                                       "f_spbm='%1' order by f_zjdw desc limit 1")
                                                .arg(code));
    const QString parent = raw->scalar(
            QStringLiteral("select f_spbm from tbspda where f_mj=0 and '%1' like f_spbm||'%' "
                           "order by f_jb desc limit 1")
                    .arg(code));
    const QString dept = raw->scalar(
            QStringLiteral("select f_bmbm from tblsdkz where f_bmlx=1 order by f_bmbm limit 1"));
    const QString bundle =
            raw->scalar(QStringLiteral("select f_spbm from tbkbsp order by f_spbm limit 1"));
    const QString reason =
            raw->scalar(QStringLiteral("select f_zjf from tbYyda order by f_yybm limit 1"));
    std::printf("sample goods %s \"%s\", article %s, barcode %s, class %s, department %s, "
                "bundle %s, reason %s\n",
                qPrintable(code), qPrintable(name), qPrintable(article), qPrintable(barcode),
                qPrintable(parent), qPrintable(dept), qPrintable(bundle), qPrintable(reason));

    Silent silent;
    setPrompter(&silent);
    HostSettings hs;
    hs.databasePath = db;
    hs.dialect = dialect;
    auto *host = new HostCoordinator(hs);
    if (!host->isOpen()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(host->openError()));
        return 1;
    }
    Recorder recorder(host);
    recorder.batches = batches;
    QWidget window;
    window.resize(1024, 600);
    auto *grid = new QTableWidget(10, 13, &window);
    grid->setGeometry(0, 0, 1024, 400);
    window.show();
    TDreamClass engine(&recorder, &window);
    const DbDialect d = DialectOf(dialect);

    // The engine writes a row accepted later into these: they outlive every lookup.
    TGoodsInfo picked;
    TReasonInfo pickedReason;
    // The conditions of the entry screen's lookups: goods recorded at RQC, by code prefix.
    const auto goods = [&](int mode, const QString &text, int col, const QString &typedCode) {
        return [&, mode, text, col, typedCode](TDreamClass &e) {
            e.ShowGoodsList(mode, &window, 0, 40, 0, 0, ColorRef::White, picked, text, grid, grid,
                            QString(), EntrySql::GoodsCondition(d, col, typedCode), false);
            return outcome(e, picked.Code);
        };
    };
    const auto reasons = [&](int mode, const QString &text) {
        return [&, mode, text](TDreamClass &e) {
            e.ShowReasonList(mode, &window, 0, 40, 0, 0, ColorRef::White, pickedReason, text, grid,
                             grid);
            return outcome(e, pickedReason.Code);
        };
    };
    const auto state = [&](const QString &unitType) {
        return [&, unitType](TDreamClass &e) {
            e.UnitType = unitType;
            QString error;
            const bool out = e.CheckGoodsState(code, dept + QStringLiteral("01"),
                                               {GoodsOperation::TransferOutReturn}, 0, QString(),
                                               QString(), error, false);
            const bool in = e.CheckGoodsState(code, dept + QStringLiteral("01"),
                                              {GoodsOperation::TransferInReturn}, 0, QString(),
                                              QString(), error, false);
            return out && in ? QStringLiteral("allowed") : QStringLiteral("refused");
        };
    };
    const auto bundleCheck = [&](const QString &goodsCode) {
        return [&, goodsCode](TDreamClass &e) {
            return e.IsBundleGoods(goodsCode) == 1 ? QStringLiteral("bundle")
                                                   : QStringLiteral("single");
        };
    };
    const QString articlePrefix = article.left(article.size() - 2);
    const QList<Case> cases = {
            {QStringLiteral("code, one goods (detail)"), goods(0, code, 0, code), false, 50},
            {QStringLiteral("code prefix (<=1000 rows)"),
             goods(0, code.left(code.size() - 3), 0, code.left(code.size() - 3)), false, 150},
            {QStringLiteral("class code, then Enter"), goods(0, parent, 0, parent), true, 150},
            {QStringLiteral("name, first character"), goods(1, name.left(1), 3, QString()), false,
             0},
            {QStringLiteral("name, whole"), goods(1, name, 3, QString()), false, 0},
            {QStringLiteral("article number (detail)"), goods(2, article, 1, QString()), false, 50},
            {QStringLiteral("article prefix"), goods(2, articlePrefix, 1, QString()), false, 150},
            {QStringLiteral("re-read on accepting a row"), goods(2, articlePrefix, 1, QString()),
             true, 20},
            {QStringLiteral("barcode (detail)"), goods(3, barcode, 2, QString()), false, 20},
            {QStringLiteral("barcode prefix"),
             goods(3, barcode.left(barcode.size() - 3), 2, QString()), false, 150},
            {QStringLiteral("reason by code"), reasons(0, QStringLiteral("00")), false, 0},
            {QStringLiteral("reason by mnemonic"), reasons(1, reason), false, 0},
            {QStringLiteral("goods state, unit 00"), state(QStringLiteral("00")), false, 0},
            {QStringLiteral("goods state, unit 02"), state(QStringLiteral("02")), false, 0},
            {QStringLiteral("goods state, unit 10"), state(QStringLiteral("10")), false, 0},
            {QStringLiteral("bundle check, single"), bundleCheck(code), false, 0},
            {QStringLiteral("bundle check, bundle"), bundleCheck(bundle), false, 0},
    };
    const QString stockWas =
            raw->scalar(QStringLiteral("select f_Csz from tbSysMsg where f_Csmc='lxckkc'"));

    if (server)
        std::printf("\n%-30s %5s %9s %10s %8s %10s %7s %7s %6s %10s\n", "lookup", "stock",
                    "outcome", "engine ms", "host ms", "libpq ms", "x libpq", "stmts", "calls",
                    "slowest ms");
    else
        std::printf("\n%-30s %5s %9s %10s %10s %9s %7s %6s %9s %8s %7s\n", "lookup", "stock",
                    "outcome", "engine ms", "raw ms", "overhead", "stmts", "calls", "floor ms",
                    "x floor", "goal ms");
    for (const char *stock : {"0", "1"}) {
        if (!stockOnly.isEmpty() && stockOnly != QLatin1String(stock))
            continue;
        raw->exec(QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='lxckkc'")
                          .arg(QLatin1String(stock)));
        for (const Case &k : cases) {
            if (!k.name.contains(only))
                continue;
            std::vector<double> engineMs, hostMs, rawTimes, floors, slowest;
            QString result;
            qsizetype statements = 0;
            int calls = 0;
            QStringList sent;
            for (int i = 0; i < repeat; ++i) {
                QElapsedTimer t;
                if (lite)
                    floors.push_back(lite->floorMs(code));
                if (!k.enter) {
                    recorder.clear();
                    t.start();
                }
                result = k.act(engine);
                if (k.enter && engine.ListShown()) {
                    // The user sees the list drawn before pressing Enter.
                    QCoreApplication::processEvents();
                    recorder.clear();
                    t.start();
                    QTest::keyClick(engine.ListView.data(), Qt::Key_Return);
                    result = outcome(engine, picked.Code);
                }
                engineMs.push_back(t.nsecsElapsed() / 1e6);
                hostMs.push_back(recorder.hostNs / 1e6);
                statements = recorder.statements.size();
                calls = recorder.calls;
                sent = recorder.statements;
                if (engine.ListShown())
                    QTest::keyClick(engine.ListView.data(), Qt::Key_Escape);
                // Statement by statement on the last round, stock queries left out.
                const bool show = detail && i == repeat - 1 && stock == QByteArray("0");
                double most = 0;
                rawTimes.push_back(raw->run(sent, show, &most));
                slowest.push_back(most);
            }
            const double e = median(engineMs), r = median(rawTimes);
            if (server) {
                std::printf("%-30s %5s %9s %10.2f %8.2f %10.2f %6.2fx %7lld %6d %10.2f\n",
                            qPrintable(k.name), stock, qPrintable(result), e, median(hostMs), r,
                            r > 0 ? e / r : 0.0, qlonglong(statements), calls, median(slowest));
                if (explainFile.isOpen())
                    pg->explain(k.name + QStringLiteral(", stock ") + QLatin1String(stock), sent,
                                explainFile);
            } else {
                const double f = median(floors);
                std::printf("%-30s %5s %9s %10.1f %10.1f %8.1fx %7lld %6d %9.2f %7.0fx %7s\n",
                            qPrintable(k.name), stock, qPrintable(result), e, r,
                            r > 0 ? e / r : 0.0, qlonglong(statements), calls, f,
                            f > 0 ? e / f : 0.0,
                            k.goalMs > 0 ? qPrintable(QString::number(k.goalMs)) : "-");
            }
        }
    }
    setPrompter(nullptr);
    // The database goes back to its own stock switch.
    raw->exec(QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='lxckkc'").arg(stockWas));
    raw.reset();
    host->release();
    return 0;
}
