// Times the goods lookups on the scaled demo database (200 000 goods, or --goods N): from
// the call to the list shown or the cell completed, per mode, with the stock column off and
// on, against the raw time of the very statements the engine sent, run in SQLite alone, and
// the floor: an indexed read of one goods item and its packs. Not a test: run it by hand.
// A database given with --db is copied first and never changed.
//
//   bench_lookup [--db <existing.db>] [--keep <file.db>] [--goods N] [--repeat N]
//                [--detail 1]   (each statement's raw time, stock column off)
//                [--only <text>] (only the lookups whose name holds the text)
//                [--stock 0|1]   (only with the stock column off or on)

#include "BenchDb.h"
#include "DemoData.h"
#include "HostCoordinator.h"
#include "SqlDialect.h"

#include "ColorRef.h"
#include "Prompt.h"
#include "UnitDreamClass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

const QString kAtRqc =
        QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from "
                       "tbcwsp where f_cwbm='RQC' and f_Id=''  and f_spbm like '%')");
const QString kAtRqcName = QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from "
                                          "tbcwsp where f_cwbm='RQC' and f_Id=''  and f_spmc "
                                          "like '%')");
const QString kAtRqcArticle = QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm "
                                             "from tbcwsp where f_cwbm='RQC' and f_Id=''  and "
                                             "f_sphh like '%')");
const QString kAtRqcBarcode = QStringLiteral(" and tm.f_spbm in(select distinct f_spbm f_spbm "
                                             "from tbcwsp where f_cwbm='RQC' and f_Id='' )");

// Forwards to the host and keeps the statements sent, for the raw replay.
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
        if (dispId == DispId::OpenDataPacket)
            statements.append(args.value(0).toString());
        return m_inner->invoke(dispId, args);
    }
    QStringList statements;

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

// The statements run in SQLite alone: translated as the host translates them, every row
// stepped through and every column read.
double rawMs(sqlite3 *db, const QStringList &statements, bool detail = false)
{
    QElapsedTimer t;
    t.start();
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
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
        if (detail)
            std::printf("    %8.1f ms  %s\n", one.nsecsElapsed() / 1e6, qPrintable(sql.left(160)));
    }
    return t.nsecsElapsed() / 1e6;
}

QString scalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

void exec(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "exec: %s\n", err);
        sqlite3_free(err);
    }
}

struct Case
{
    QString name;
    int mode;
    QString text;
    QString extra;
    bool enter; ///< press Enter on the first row and time what follows instead
    double goalMs;
};

// The floor: one goods item and its packs read through their indexes, every column read.
double floorMs(sqlite3 *db, const QString &code)
{
    QElapsedTimer t;
    t.start();
    for (const char *sql : {"select * from tbspda where f_spbm=?", "select * from tbsptm where "
                                                                   "f_spbm=?"}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const QByteArray c = code.toUtf8();
        sqlite3_bind_text(st, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                sqlite3_column_text(st, i);
        sqlite3_finalize(st);
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString db, keep, only, stockOnly;
    int repeat = 5;
    bool detail = false;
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
    }
    QTemporaryDir dir;
    if (!BenchDb::prepare(db, keep, o, dir.filePath(QStringLiteral("lookup.db")), &db))
        return 1;

    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    // Search texts taken from the data: one goods item at RQC and its class above it.
    const QString code = scalar(raw, "select f_spbm from tbcwsp where f_cwbm='RQC' and f_ID='' "
                                     "order by f_spbm limit 1 offset 1000");
    const QString name = scalar(
            raw,
            qPrintable(QStringLiteral("select f_spmc from tbspda where f_spbm='%1'").arg(code)));
    const QString article = scalar(
            raw,
            qPrintable(QStringLiteral("select f_sphh from tbspda where f_spbm='%1'").arg(code)));
    const QString barcode =
            scalar(raw, qPrintable(QStringLiteral("select f_sptm from tbsptm where f_spbm='%1' "
                                                  "order by f_zjdw desc limit 1")
                                           .arg(code)));
    const QString parent = scalar(
            raw, qPrintable(QStringLiteral("select f_spbm from tbspda where f_mj=0 and "
                                           "'%1' like f_spbm||'%' order by f_jb desc limit 1")
                                    .arg(code)));
    std::printf("sample goods %s \"%s\", article %s, barcode %s, class %s\n", qPrintable(code),
                qPrintable(name), qPrintable(article), qPrintable(barcode), qPrintable(parent));

    const QList<Case> cases = {
            {QStringLiteral("mode 0, one goods code"), 0, code, kAtRqc, false, 50},
            {QStringLiteral("mode 0, code prefix (<=1000 rows)"), 0, code.left(code.size() - 3),
             kAtRqc, false, 150},
            {QStringLiteral("mode 0, class code, then Enter"), 0, parent, QString(), true, 150},
            {QStringLiteral("mode 1, first character of a name"), 1, name.left(1), kAtRqcName,
             false, 0},
            {QStringLiteral("mode 1, whole name"), 1, name, kAtRqcName, false, 0},
            {QStringLiteral("mode 2, article number"), 2, article, kAtRqcArticle, false, 50},
            {QStringLiteral("mode 2, article prefix"), 2, article.left(article.size() - 2),
             kAtRqcArticle, false, 150},
            {QStringLiteral("re-read on accepting a row"), 2, article.left(article.size() - 2),
             kAtRqcArticle, true, 20},
            {QStringLiteral("mode 3, barcode"), 3, barcode, kAtRqcBarcode, false, 20},
            {QStringLiteral("mode 3, barcode prefix"), 3, barcode.left(barcode.size() - 3),
             kAtRqcBarcode, false, 150},
    };
    const QString stockWas = scalar(raw, "select f_Csz from tbSysMsg where f_Csmc='lxckkc'");

    Silent silent;
    setPrompter(&silent);
    HostSettings hs;
    hs.databasePath = db;
    auto *host = new HostCoordinator(hs);
    if (!host->isOpen()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(host->openError()));
        return 1;
    }
    Recorder recorder(host);
    QWidget window;
    window.resize(1024, 600);
    auto *grid = new QTableWidget(10, 13, &window);
    grid->setGeometry(0, 0, 1024, 400);
    window.show();
    TDreamClass engine(&recorder, &window);

    std::printf("\n%-36s %5s %9s %10s %10s %9s %7s %9s %8s %7s\n", "lookup (SQL Server texts)",
                "stock", "outcome", "engine ms", "raw ms", "overhead", "stmts", "floor ms",
                "x floor", "goal ms");
    for (const char *stock : {"0", "1"}) {
        if (!stockOnly.isEmpty() && stockOnly != QLatin1String(stock))
            continue;
        exec(raw, QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='lxckkc'")
                          .arg(QLatin1String(stock)));
        for (const Case &k : cases) {
            if (!k.name.contains(only))
                continue;
            std::vector<double> engineMs, rawTimes, floors;
            QString outcome;
            qsizetype statements = 0;
            for (int i = 0; i < repeat; ++i) {
                TGoodsInfo g;
                QElapsedTimer t;
                floors.push_back(floorMs(raw, code));
                if (!k.enter) {
                    recorder.statements.clear();
                    t.start();
                }
                engine.ShowGoodsList(k.mode, &window, 0, 40, 0, 0, ColorRef::White, g, k.text, grid,
                                     grid, QString(), k.extra, false);
                if (k.enter && engine.ListShown()) {
                    // The user sees the list drawn before pressing Enter.
                    QCoreApplication::processEvents();
                    recorder.statements.clear();
                    t.start();
                    QTest::keyClick(engine.ListView.data(), Qt::Key_Return);
                }
                engineMs.push_back(t.nsecsElapsed() / 1e6);
                statements = recorder.statements.size();
                outcome = engine.ListShown()
                                  ? QStringLiteral("%1 rows").arg(engine.ListView->rowCount())
                                  : (g.Code.isEmpty() ? QStringLiteral("none")
                                                      : QStringLiteral("completed"));
                const QStringList sent = recorder.statements;
                if (engine.ListShown())
                    QTest::keyClick(engine.ListView.data(), Qt::Key_Escape);
                // Statement by statement on the last round, stock queries left out.
                const bool show = detail && i == repeat - 1 && stock == QByteArray("0");
                rawTimes.push_back(rawMs(raw, sent, show));
            }
            const double e = median(engineMs), r = median(rawTimes), f = median(floors);
            std::printf("%-36s %5s %9s %10.1f %10.1f %8.1fx %7lld %9.2f %7.0fx %7s\n",
                        qPrintable(k.name), stock, qPrintable(outcome), e, r, r > 0 ? e / r : 0.0,
                        qlonglong(statements), f, f > 0 ? e / f : 0.0,
                        k.goalMs > 0 ? qPrintable(QString::number(k.goalMs)) : "-");
        }
    }
    setPrompter(nullptr);
    // A kept database goes back to its own stock switch.
    exec(raw, QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='lxckkc'").arg(stockWas));
    sqlite3_close(raw);
    host->release();
    return 0;
}
