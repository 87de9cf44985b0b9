// The detail query's search with the rows arriving in parts, on a demo database: the time
// from the click to the first rows in the grid and to the whole result, against the floor
// (the same translated statement stepped with the SQLite C API, every column read) and the
// blocking OpenRecordset path of a host without the calls for parts. Every run is a process
// of its own, floor and screen runs alternating, so that neither inherits the other's heap
// or the coordinator's allocator settings. The screen runs with the months read on 1 and on 2
// connections at once (the host's read-connections); without --months it measures 1, 3 and
// 12 months. The database is copied first and never changed. Not a test: run by hand.
//
//   QT_QPA_PLATFORM=offscreen bench_querystream --db <file> [--months N] [--pairs N]
//                                               [--blocking]
//   (taskset -c 0 bench_querystream ... : the same pinned to one core)
//   bench_querystream --db postgresql://... : a server loaded by whthbsd-demodb, its floor
//   psql copying the same statement's rows to /dev/null
//   BENCH_THREADS=1: a screen run also says how much of its CPU time the screen thread took

#include "BenchClock.h"
#include "BenchDb.h"
#include "DetailQuerySql.h"
#include "HostAllocator.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "HostDb.h"
#include "PgDialect.h"
#include "RecordSet.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "SqlDialect.h"
#include "UnitThBsdBillSearch.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

using BenchClock::peakMb;

QString scalar(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

struct Range
{
    QDate begin, end;
};

bool isServer(const QString &db)
{
    return db.startsWith(QLatin1String("postgresql://"));
}

/// The last making date of the open month, asked through the host's own connection.
QString serverToday(const QString &url)
{
    QString error;
    auto db = HostDb::open(url, {}, &error);
    QVariant month, today;
    if (!db ||
        !db->scalar(QStringLiteral("select f_Csz from tbSysMsg where f_Csmc='dqny'"), {}, &month,
                    &error) ||
        !db->scalar(QStringLiteral("select max(f_zdrq) from tb%1_thbsdzb").arg(month.toString()),
                    {}, &today, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return today.toString();
}

Range rangeOf(const QString &db, int months)
{
    if (isServer(db)) {
        const QDate end = QDate::fromString(serverToday(db), QStringLiteral("yyyyMMdd"));
        return {QDate(end.year(), end.month(), 1).addMonths(1 - months), end};
    }
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const QString month =
            scalar(raw, QStringLiteral("select f_Csz from tbSysMsg where f_Csmc='dqny'"));
    const QString today =
            scalar(raw, QStringLiteral("select max(f_zdrq) from tb%1_thbsdzb").arg(month));
    sqlite3_close(raw);
    const QDate end = QDate::fromString(today, QStringLiteral("yyyyMMdd"));
    return {QDate(end.year(), end.month(), 1).addMonths(1 - months), end};
}

/// The server's floor: psql copying the same statement's rows out, to nowhere.
int runServerFloor(const QString &url, const Range &r)
{
    const QString sql = DetailQuerySql::statement(
            QStringLiteral("SQLSERVER"), r.begin.toString(QStringLiteral("yyyyMMdd")),
            r.end.toString(QStringLiteral("yyyyMMdd")), QString());
    QString translated, error;
    if (!PgDialect::translate(sql, &translated, &error))
        return 1;
    QElapsedTimer t;
    t.start();
    QProcess psql;
    psql.start(QStringLiteral("psql"),
               {url, QStringLiteral("-At"), QStringLiteral("-c"),
                QStringLiteral("\\copy (%1) to '/dev/null'").arg(translated)});
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n", psql.readAllStandardError().constData());
        return 1;
    }
    const double whole = t.nsecsElapsed() / 1e6;
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double cpu = children.ru_utime.tv_sec * 1e3 + children.ru_utime.tv_usec / 1e3 +
                       children.ru_stime.tv_sec * 1e3 + children.ru_stime.tv_usec / 1e3;
    // psql says "COPY <rows>".
    const qlonglong rows = psql.readAllStandardOutput().trimmed().split(' ').value(1).toLongLong();
    std::printf("RESULT %.1f -1 %lld %.1f %.1f\n", whole, rows, cpu, peakMb());
    return 0;
}

/// The floor: first row and whole result of the translated statement in SQLite alone.
int runFloor(const QString &db, const Range &r)
{
    if (isServer(db))
        return runServerFloor(db, r);
    const QString sql = DetailQuerySql::statement(
            QStringLiteral("SQLSERVER"), r.begin.toString(QStringLiteral("yyyyMMdd")),
            r.end.toString(QStringLiteral("yyyyMMdd")), QString());
    QString translated, error;
    if (!SqlDialect::translate(sql, &translated, &error))
        return 1;
    const QByteArray utf8 = translated.toUtf8();
    QElapsedTimer t;
    t.start();
    const double c0 = BenchClock::processCpuMs();
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, utf8.constData(), int(utf8.size()), &st, nullptr);
    qint64 rows = 0;
    double first = -1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (rows++ == 0)
            first = t.nsecsElapsed() / 1e6;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    std::printf("RESULT %.1f %.1f %lld %.1f %.1f\n", t.nsecsElapsed() / 1e6, first, qlonglong(rows),
                BenchClock::processCpuMs() - c0, peakMb());
    return 0;
}

/// The coordinator as a host without the calls for parts sees it.
class BlockingHost final : public ICoorDisp
{
public:
    explicit BlockingHost(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        if (dispId == DispId::BeginRecordset || dispId == DispId::FetchRecordset ||
            dispId == DispId::CancelRecordset)
            return QVariant(false);
        return m_inner->invoke(dispId, args);
    }

private:
    ICoorDisp *m_inner;
};

/// The screen: click to first rows and to the whole result in the grid.
int runScreen(const QString &db, const Range &r, bool blocking, int connections)
{
    HostAllocator::keepBigBlocksMapped();
    HostSettings settings;
    settings.databasePath = db;
    settings.readConnections = connections;
    settings.fixedNow = QDateTime(r.end, QTime(10, 20, 30));
    auto *coord = new HostCoordinator(settings);
    BlockingHost old(coord);
    ScriptedPrompter prompts;
    prompts.answerWith([](const PromptRequest &p) {
        if (auto *ok = p.dialog->findChild<QPushButton *>(QStringLiteral("btnOK")))
            ok->click();
        return PromptAnswer{p.dialog->result(), {}};
    });
    QWidget host;
    host.resize(1000, 700);
    host.show();
    const QByteArray user("\x04"
                          "0001");
    ICoorDisp *iface = blocking ? static_cast<ICoorDisp *>(&old) : coord;
    auto *s = OpenScreen<TFrmWhThBsdBillSearch>(
            &host, &host, reinterpret_cast<const uchar *>(user.constData()), &host, iface);
    QCoreApplication::processEvents();
    s->edtrzrq_b->setDate(r.begin);
    s->edtrzrq_e->setDate(r.end);
    QElapsedTimer t;
    double first = -1;
    QObject::connect(s->cdspass, &RecordSet::activeChanged, s, [&](bool on) {
        if (on && first < 0)
            first = t.nsecsElapsed() / 1e6;
    });
    t.start();
    const double c0 = BenchClock::processCpuMs();
    s->btnSearch->click();
    while (s->queryRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double whole = t.nsecsElapsed() / 1e6;
    const double cpu = BenchClock::processCpuMs() - c0;
    if (qEnvironmentVariableIsSet("BENCH_THREADS")) {
        rusage self{};
        getrusage(RUSAGE_THREAD, &self);
        std::fprintf(stderr, "screen thread cpu %.0f ms of %.0f ms\n",
                     self.ru_utime.tv_sec * 1e3 + self.ru_utime.tv_usec / 1e3 +
                             self.ru_stime.tv_sec * 1e3 + self.ru_stime.tv_usec / 1e3,
                     cpu);
    }
    if (qEnvironmentVariableIsSet("BENCH_RESIDENT")) {
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "resident after the query: %.0f MB\n",
                     statm.readAll().split(' ').value(1).toDouble() * 4096 / 1048576.0);
    }
    std::printf("RESULT %.1f %.1f %d %.1f %.1f\n", whole, first, s->cdspass->totalCount(), cpu,
                peakMb());
    if (prompts.unscriptedCount() != 0)
        std::fprintf(stderr, "unexpected prompt: %s\n",
                     qPrintable(prompts.texts().join(QLatin1Char('|'))));
    s->close();
    delete s;
    HostContext::reset();
    coord->release();
    return 0;
}

struct Figures
{
    QList<double> whole, first, cpu, peak;
    qint64 rows = 0;
};

bool runChild(const QString &role, const QString &db, int months, Figures *f, int connections = 1)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--role"), role, QStringLiteral("--db"), db, QStringLiteral("--months"),
             QString::number(months), QStringLiteral("--connections"),
             QString::number(connections)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> v = line.mid(7).split(' ');
        f->whole << v.value(0).toDouble();
        f->first << v.value(1).toDouble();
        f->rows = v.value(2).toLongLong();
        f->cpu << v.value(3).toDouble();
        f->peak << v.value(4).toDouble();
        return true;
    }
    return false;
}

} // namespace

/// One row of figures against the floor.
void printLine(const char *name, const Figures &x, double floor)
{
    std::printf("%-30s %10.1f %10.1f %10.1f %7.2fx %9.0f\n", name, BenchClock::median(x.whole),
                BenchClock::median(x.first), BenchClock::median(x.cpu),
                floor > 0 ? BenchClock::median(x.whole) / floor : 0.0, BenchClock::median(x.peak));
}

/// Floor and screen runs of one range, alternating.
bool measure(const QString &db, int months, int pairs, bool withBlocking)
{
    const Range r = rangeOf(db, months);
    Figures floor, one, two, blocking;
    for (int i = 0; i < pairs; ++i) {
        // Alternating: a load that comes and goes falls on each kind alike.
        if (!runChild(QStringLiteral("floor"), db, months, &floor) ||
            !runChild(QStringLiteral("parts"), db, months, &one, 1) ||
            !runChild(QStringLiteral("parts"), db, months, &two, 2) ||
            (withBlocking && !runChild(QStringLiteral("blocking"), db, months, &blocking))) {
            std::fprintf(stderr, "a run failed\n");
            return false;
        }
    }
    const double f = BenchClock::median(floor.whole);
    std::printf("detail query, %d month(s) %s..%s: %lld rows (floor %lld), %d alternating runs "
                "each, %d core(s)\n",
                months, qPrintable(r.begin.toString(Qt::ISODate)),
                qPrintable(r.end.toString(Qt::ISODate)), two.rows, floor.rows, pairs,
                QThread::idealThreadCount());
    std::printf("%-30s %10s %10s %10s %8s %9s\n", "", "whole ms", "first ms", "cpu ms", "ratio",
                "peak MB");
    printLine(isServer(db) ? "floor (psql \\copy, own process)" : "floor (C API, own process)",
              floor, f);
    printLine("in parts, 1 connection", one, f);
    printLine("in parts, 2 connections", two, f);
    if (withBlocking)
        printLine("blocking OpenRecordset", blocking, f);
    std::printf("goal: whole result <= 0.85x the floor on 2 cores (<= 1.0x on one), first rows "
                "<= 300 ms, peak <= 400 MB\n\n");
    return true;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString given, role;
    QList<int> months;
    int pairs = 3;
    int connections = 1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--blocking"))
            --i;
        else if (args[i] == QLatin1String("--db"))
            given = args[i + 1];
        else if (args[i] == QLatin1String("--months"))
            months << std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pairs"))
            pairs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--role"))
            role = args[i + 1];
        else if (args[i] == QLatin1String("--connections"))
            connections = std::max(1, args[i + 1].toInt());
    }
    if (given.isEmpty()) {
        std::fprintf(stderr, "usage: bench_querystream --db <file> [--months N] [--pairs N] "
                             "[--blocking]\n");
        return 2;
    }
    if (months.isEmpty())
        months = {1, 3, 12};
    if (!role.isEmpty()) {
        const Range r = rangeOf(given, months.first());
        if (role == QLatin1String("floor"))
            return runFloor(given, r);
        return runScreen(given, r, role == QLatin1String("blocking"), connections);
    }

    QTemporaryDir dir;
    const QString db = isServer(given) ? given : dir.filePath(QStringLiteral("query.db"));
    if (!isServer(given) && !BenchDb::copy(given, db))
        return 1;
    qputenv("QUILMAR_CONFIG_DIR", dir.path().toLocal8Bit());
    const bool withBlocking = args.contains(QLatin1String("--blocking"));
    for (const int m : months) {
        if (!measure(db, m, pairs, withBlocking))
            return 1;
    }
    return 0;
}
