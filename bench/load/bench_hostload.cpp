// bench_hostload: many host programs on one database. Each worker process runs a
// coordinator (no windows), saves bills of 20 lines, then confirms half of the bills of
// the other workers, every such bill being tried by two workers at once where there are
// enough of them. Checked at the end: no duplicate numbers, no lost lines, stock moved
// exactly by the confirmed lines, no message but the refusal of a second confirmation.
//
//   bench_hostload --db <file.db | postgresql://...> [--procs N] [--bills 250] [--lines 20]
// A server database must be empty (its demo data is loaded first); a file is made anew.
//
// Paced clerks: --clerks N [--seconds 120] [--delay 10] [--save-every 2] [--confirm-every 4]
// N clerk processes on a server database reached through a proxy that adds --delay ms to
// every round trip; each saves a bill of --lines lines at random intervals (exponential,
// mean --save-every s) and confirms the oldest unconfirmed bill of another clerk every
// --confirm-every s on average, all on one date, for --seconds. Prints p50 and p99 of
// the save and the confirmation as a clerk waits for them, bills per second and the same
// checks, beside one clerk on an SQLite file (the floor).
//
// A year's detail query beside them: --query-reader <main | reader URL> [--year-lines N]
// [--pairs 1|2]
// The demo gets 12 months of N/12 lines each; the clerks run twice more, each time with one
// more process running the year's detail query over and over, read in parts as the screen
// reads it: once on the clerks' server, once with the reader URL as its --reader-db (a
// standby). Prints the query's p50 and p99 beside the clerks' figures.

#include "DemoData.h"
#include "DemoServer.h"
#include "DetailQuerySql.h"
#include "HostAllocator.h"
#include "HostCoordinator.h"
#include "HostDb.h"
#include "LoadBench.h"
#include "PgDb.h"
#include "PgWireProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

const QString kDate = QStringLiteral("20240115");
const QString kMonth = QStringLiteral("202401");

struct Args
{
    QString db;
    int procs = 1;
    int bills = 250;
    int lines = 20;
    int worker = -1;
    QString phase;
    QString dir;
    int clerks = 0;
    double seconds = 120;
    int delay = 10;
    double saveEvery = 2;
    double confirmEvery = 4;
    QString queryReader; ///< "main" or a reader URL: the year query runs beside the clerks
    int yearLines = 0;
    QString queryOn; ///< set for one run: where its year query reads
    int run = 0;     ///< runs on one database save at other times, or they would be resends
    int pairs = 1;   ///< primary and reader runs, alternating (at most 2)
};

HostSettings settingsFor(const QString &db)
{
    HostSettings s;
    s.databasePath = db;
    s.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0));
    return s;
}

using LoadBench::call;
using LoadBench::goodsCodes;

/// Worker: phase "save" writes its numbers to dir/save-i; phase "confirm" reads the other
/// workers' numbers and writes its confirmed ones to dir/confirm-i. Messages to dir/errors-i.
int worker(const Args &a)
{
    HostCoordinator *c = new HostCoordinator(settingsFor(a.db));
    auto db = HostDb::open(a.db, {}, nullptr);
    if (!c->isOpen() || !db) {
        std::fprintf(stderr, "worker %d: %s\n", a.worker, qPrintable(c->openError()));
        return 1;
    }
    QFile out(QStringLiteral("%1/%2-%3").arg(a.dir, a.phase).arg(a.worker));
    QFile errors(QStringLiteral("%1/errors-%2-%3").arg(a.dir, a.phase).arg(a.worker));
    if (!out.open(QIODevice::WriteOnly) || !errors.open(QIODevice::WriteOnly))
        return 1;
    QVariant answer;
    QString messages;
    if (a.phase == u"save") {
        const QStringList codes = goodsCodes(*db, 200);
        for (int b = 0; b < a.bills; ++b) {
            if (!call(c, 31, {-1, kDate, QString(), QString()}, &answer, &messages)) {
                errors.write((messages + u'\n').toUtf8());
                continue;
            }
            const QString proposed = answer.toString();
            const DataPacket p = LoadBench::billPacket(
                    proposed, QStringLiteral("W%1").arg(a.worker), a.lines, [&](int l) {
                        return std::pair{codes.at((a.worker * 37 + b * 7 + l) % codes.size()),
                                         double(1 + (b + l) % 5)};
                    });
            // Each bill its own time of saving: a bill with the maker, time and lines of a
            // stored one would be taken for a resend of it.
            const QString time = QTime(8, 0).addSecs(b).toString(QStringLiteral("hhmmss"));
            if (!call(c, 32, {kDate, p.toVariant(), time}, &answer, &messages)) {
                errors.write((messages + u'\n').toUtf8());
                continue;
            }
            const QString number = answer.toString().isEmpty() ? proposed : answer.toString();
            out.write((number + u'\n').toUtf8());
        }
    } else {
        // Every other worker's even-numbered bills: tried by the next two workers.
        for (int other = 0; other < a.procs; ++other) {
            const int d = (a.worker - other + a.procs) % a.procs;
            const bool mine = a.procs == 1 ? true : (d == 1 || (a.procs > 2 && d == 2));
            if (!mine)
                continue;
            QFile in(QStringLiteral("%1/save-%2").arg(a.dir).arg(other));
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> numbers = in.readAll().split('\n');
            for (int k = 0; k < numbers.size(); k += 2) {
                const QString number = QString::fromUtf8(numbers.at(k)).trimmed();
                if (number.isEmpty())
                    continue;
                const DataPacket p =
                        LoadBench::confirmPacket(number, QStringLiteral("W%1").arg(a.worker));
                if (call(c, 34, {kDate, p.toVariant(), QStringLiteral("110000")}, &answer,
                         &messages))
                    out.write((number + u'\n').toUtf8());
                else if (!messages.contains(QStringLiteral("已经确认")))
                    errors.write((number + u' ' + messages + u'\n').toUtf8());
            }
        }
    }
    c->release();
    return 0;
}

/// One paced clerk (phase "clerk"): saves and confirms at random intervals until the time is
/// up. Writes dir/save-i and dir/confirm-i (numbers), dir/lat-save-i and dir/lat-confirm-i
/// (ms, one a line) and dir/errors-clerk-i.
int clerk(const Args &a)
{
    HostCoordinator *c = new HostCoordinator(settingsFor(a.db));
    if (!c->isOpen()) {
        std::fprintf(stderr, "clerk %d: %s\n", a.worker, qPrintable(c->openError()));
        return 1;
    }
    QStringList codes;
    {
        auto db = HostDb::open(a.db, {}, nullptr);
        if (!db) {
            std::fprintf(stderr, "clerk %d: cannot open %s\n", a.worker, qPrintable(a.db));
            return 1;
        }
        codes = goodsCodes(*db, 200);
    }
    const auto file = [&](const char *name) {
        auto *f =
                new QFile(QStringLiteral("%1/%2-%3").arg(a.dir, QLatin1String(name)).arg(a.worker));
        f->open(QIODevice::WriteOnly);
        return f;
    };
    QFile *saves = file("save"), *confirms = file("confirm"), *latSave = file("lat-save"),
          *latConfirm = file("lat-confirm"), *errors = file("errors-clerk");
    const QString me = QStringLiteral("W%1").arg(a.worker);
    std::mt19937 rng(unsigned(a.worker) * 7919u + 1u);
    std::exponential_distribution<double> saveGap(1.0 / a.saveEvery);
    std::exponential_distribution<double> confirmGap(1.0 / a.confirmEvery);
    QElapsedTimer clock;
    clock.start();
    const double end = a.seconds * 1000;
    double nextSave = saveGap(rng) * 1000, nextConfirm = confirmGap(rng) * 1000;
    int made = 0;
    QVariant answer;
    QString messages;
    for (;;) {
        const bool saving = nextSave <= nextConfirm;
        const double at = saving ? nextSave : nextConfirm;
        if (at > end)
            break;
        const double wait = at - double(clock.elapsed());
        if (wait > 0)
            QThread::msleep(ulong(wait));
        if (saving) {
            nextSave = at + saveGap(rng) * 1000;
            if (!call(c, 31, {-1, kDate, QString(), QString()}, &answer, &messages)) {
                errors->write((messages + u'\n').toUtf8());
                continue;
            }
            const QString proposed = answer.toString();
            const DataPacket p = LoadBench::billPacket(proposed, me, a.lines, [&](int l) {
                return std::pair{codes.at((a.worker * 37 + made * 7 + l) % codes.size()),
                                 double(1 + (made + l) % 5)};
            });
            const QString time =
                    QTime(0, 0).addSecs(a.run * 16000 + made++).toString(QStringLiteral("hhmmss"));
            QElapsedTimer t;
            t.start();
            const bool ok = call(c, 32, {kDate, p.toVariant(), time}, &answer, &messages);
            latSave->write(QByteArray::number(t.nsecsElapsed() / 1e6) + '\n');
            if (!ok) {
                errors->write((messages + u'\n').toUtf8());
                continue;
            }
            saves->write(((answer.toString().isEmpty() ? proposed : answer.toString()) + u'\n')
                                 .toUtf8());
        } else {
            nextConfirm = at + confirmGap(rng) * 1000;
            // One of the oldest unconfirmed bills of another clerk (any, when alone), asked
            // for as the module asks, on the clerk's one connection.
            QVariantList ask{
                    QStringLiteral("select top 3 f_djh from tb%1_thbsdzb where f_zt='0'"
                                   " and f_zdrbm like 'W%'%2 order by f_djh")
                            .arg(kMonth, a.procs > 1 ? QStringLiteral(" and f_zdrbm<>'%1'").arg(me)
                                                     : QString()),
                    QVariant()};
            if (!c->invoke(DispId::OpenDataPacket, ask).toBool()) {
                errors->write(QByteArrayLiteral("looking for a bill to confirm failed\n"));
                continue;
            }
            const auto found = DataPacket::decode(ask.at(1).toByteArray());
            if (!found || found->records.isEmpty())
                continue;
            const QString number = found->records.at(int(rng() % unsigned(found->records.size())))
                                           .at(0)
                                           .toString();
            const DataPacket p = LoadBench::confirmPacket(number, me);
            QElapsedTimer t;
            t.start();
            const bool ok = call(c, 34, {kDate, p.toVariant(), QStringLiteral("110000")}, &answer,
                                 &messages);
            latConfirm->write(QByteArray::number(t.nsecsElapsed() / 1e6) + '\n');
            if (ok)
                confirms->write((number + u'\n').toUtf8());
            else if (!messages.contains(QStringLiteral("已经确认")))
                errors->write((number + u' ' + messages + u'\n').toUtf8());
        }
    }
    for (QFile *f : {saves, confirms, latSave, latConfirm, errors})
        delete f;
    c->release();
    return 0;
}

/// The rows of a recordset read in parts; -1 and its first message when it fails.
qint64 streamedRows(HostCoordinator *c, const QString &sql, QString *why)
{
    QVariantList begin{sql, QVariant()};
    if (!c->invoke(DispId::BeginRecordset, begin).toBool()) {
        *why = begin.at(1).toStringList().value(0);
        return -1;
    }
    for (qint64 rows = 0;;) {
        QVariantList args{begin.at(1), QVariant(), false};
        if (!c->invoke(DispId::FetchRecordset, args).toBool()) {
            *why = args.at(1).toStringList().value(0);
            return -1;
        }
        if (args.at(1).isValid())
            rows += DataPacket::decode(args.at(1).toByteArray())->records.size();
        else if (!args.at(2).toBool())
            QThread::msleep(1); // as a screen waits for its next event, not spinning
        if (args.at(2).toBool())
            return rows;
    }
}

/// Phase "query": the year's detail query again and again for --seconds, reading where
/// --query-reader says. Writes dir/lat-query-0 (ms, rows or -1 and why, one run a line).
int queryLoop(const Args &a)
{
    HostSettings s = settingsFor(a.db);
    if (a.queryReader != u"main")
        s.readerPath = a.queryReader;
    HostCoordinator *c = new HostCoordinator(s);
    QFile lat(QStringLiteral("%1/lat-query-0").arg(a.dir));
    if (!c->isOpen() || !lat.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "query: %s\n", qPrintable(c->openError()));
        return 1;
    }
    const QString sql =
            DetailQuerySql::statement(QStringLiteral("SQLSERVER"), QStringLiteral("20230201"),
                                      QStringLiteral("20240131"), QString());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < a.seconds * 1000) {
        QElapsedTimer t;
        t.start();
        QString why;
        const qint64 rows = streamedRows(c, sql, &why);
        lat.write(QByteArray::number(t.nsecsElapsed() / 1e6) + ' ' + QByteArray::number(rows) +
                  ' ' + why.simplified().toUtf8() + '\n');
        lat.flush();
        if (rows < 0)
            QThread::sleep(1); // a clerk reads the message before asking again
    }
    c->release();
    return 0;
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty())
            out << QString::fromUtf8(l.trimmed());
    return out;
}

double runPhase(const Args &a, const QString &phase)
{
    QElapsedTimer t;
    t.start();
    QList<QProcess *> ps;
    for (int i = 0; i < a.procs; ++i) {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--db"), a.db, QStringLiteral("--procs"), QString::number(a.procs),
                  QStringLiteral("--bills"), QString::number(a.bills), QStringLiteral("--lines"),
                  QString::number(a.lines), QStringLiteral("--worker"), QString::number(i),
                  QStringLiteral("--phase"), phase, QStringLiteral("--dir"), a.dir});
        ps << p;
    }
    for (QProcess *p : ps) {
        p->waitForFinished(-1);
        delete p;
    }
    return t.elapsed() / 1000.0;
}

double number(HostDb &db, const QString &sql)
{
    QVariant v;
    QString error;
    if (!db.scalar(sql, {}, &v, &error))
        std::fprintf(stderr, "check failed: %s\n", qPrintable(error));
    return v.toDouble();
}

/// Starts n processes of the given phase on db and waits for them; the seconds they took.
double runProcesses(const Args &a, const QString &db, int n, const QString &phase)
{
    QElapsedTimer t;
    t.start();
    QList<QProcess *> ps;
    for (int i = 0; i < n; ++i) {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--db"),
                                                           db,
                                                           QStringLiteral("--procs"),
                                                           QString::number(n),
                                                           QStringLiteral("--lines"),
                                                           QString::number(a.lines),
                                                           QStringLiteral("--worker"),
                                                           QString::number(i),
                                                           QStringLiteral("--phase"),
                                                           phase,
                                                           QStringLiteral("--dir"),
                                                           a.dir,
                                                           QStringLiteral("--seconds"),
                                                           QString::number(a.seconds),
                                                           QStringLiteral("--save-every"),
                                                           QString::number(a.saveEvery),
                                                           QStringLiteral("--confirm-every"),
                                                           QString::number(a.confirmEvery),
                                                           QStringLiteral("--run"),
                                                           QString::number(a.run)});
        ps << p;
    }
    for (QProcess *p : ps) {
        p->waitForFinished(-1);
        delete p;
    }
    return t.elapsed() / 1000.0;
}

QList<double> latencies(const QString &dir, const char *name, int n)
{
    QList<double> out;
    for (int i = 0; i < n; ++i)
        for (const QString &l :
             readLines(QStringLiteral("%1/%2-%3").arg(dir, QLatin1String(name)).arg(i)))
            out << l.toDouble();
    std::sort(out.begin(), out.end());
    return out;
}

double percentile(const QList<double> &sorted, double q)
{
    if (sorted.isEmpty())
        return 0;
    const qsizetype k = std::min(sorted.size() - 1, qsizetype(std::ceil(sorted.size() * q)) - 1);
    return sorted.at(std::max<qsizetype>(0, k));
}

/// The year queries' figures of a run: p50, p99, count and rows of each.
void printQueries(const QString &dir)
{
    QList<double> ms;
    QString rows;
    QStringList failed;
    for (const QString &l : readLines(dir + QStringLiteral("/lat-query-0"))) {
        if (l.section(u' ', 1, 1).toLongLong() < 0) {
            failed << l.section(u' ', 2);
            continue;
        }
        ms << l.section(u' ', 0, 0).toDouble();
        rows = l.section(u' ', 1, 1);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  year query beside them: %lld runs of %s rows, p50 %.0f ms p99 %.0f ms; %lld "
                "failed%s%s\n",
                qlonglong(ms.size()), qPrintable(rows), percentile(ms, 0.5), percentile(ms, 0.99),
                qlonglong(failed.size()),
                failed.isEmpty() ? "" : ", first: ", qPrintable(failed.value(0)));
}

/// Runs n paced clerks on db (whose demo data is loaded) and prints their figures and the
/// checks; true when every check holds.
bool pacedRun(Args a, const QString &db, const QString &checkDb, int n, const char *label)
{
    QTemporaryDir dir;
    a.dir = dir.path();
    QString error;
    auto h = HostDb::open(checkDb, {}, &error);
    if (!h) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return false;
    }
    const QString lineTable = QStringLiteral("tb%1_thbsdcb").arg(kMonth);
    const QString headTable = QStringLiteral("tb%1_thbsdzb").arg(kMonth);
    const double bills0 = number(*h, QStringLiteral("select count(*) from ") + headTable);
    const double lines0 = number(*h, QStringLiteral("select count(*) from ") + lineTable);
    const double rda0 = number(*h, QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                                  " where f_cwbm='RDA' and f_ID=''"));
    QProcess query;
    if (!a.queryOn.isEmpty()) {
        query.setProcessChannelMode(QProcess::ForwardedChannels);
        query.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--db"), checkDb, QStringLiteral("--phase"),
                     QStringLiteral("query"), QStringLiteral("--worker"), QStringLiteral("0"),
                     QStringLiteral("--dir"), a.dir, QStringLiteral("--seconds"),
                     QString::number(a.seconds), QStringLiteral("--query-reader"), a.queryOn});
    }
    const double seconds = runProcesses(a, db, n, QStringLiteral("clerk"));
    query.waitForFinished(-1);
    QStringList saved, confirmed, errors;
    for (int i = 0; i < n; ++i) {
        saved << readLines(QStringLiteral("%1/save-%2").arg(a.dir).arg(i));
        confirmed << readLines(QStringLiteral("%1/confirm-%2").arg(a.dir).arg(i));
        errors << readLines(QStringLiteral("%1/errors-clerk-%2").arg(a.dir).arg(i));
    }
    const QList<double> save = latencies(a.dir, "lat-save", n);
    const QList<double> confirm = latencies(a.dir, "lat-confirm", n);
    const qsizetype distinct = QSet<QString>(saved.cbegin(), saved.cend()).size();
    const qsizetype distinctConfirmed = QSet<QString>(confirmed.cbegin(), confirmed.cend()).size();
    const double bills = number(*h, QStringLiteral("select count(*) from ") + headTable) - bills0;
    const double lines = number(*h, QStringLiteral("select count(*) from ") + lineTable) - lines0;
    const double moved = number(*h, QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                                   " where f_cwbm='RDA' and f_ID=''")) -
                         rda0;
    QString list;
    for (const QString &b : std::as_const(confirmed))
        list += (list.isEmpty() ? QString() : QStringLiteral(",")) + u'\'' + b + u'\'';
    const double confirmedQty =
            list.isEmpty() ? 0
                           : number(*h, QStringLiteral("select coalesce(sum(f_bssl),0) from %1"
                                                       " where f_djh in (%2)")
                                                .arg(lineTable, list));
    const bool ok = distinct == saved.size() && bills == saved.size() &&
                    lines == double(saved.size()) * a.lines &&
                    distinctConfirmed == confirmed.size() &&
                    std::abs(moved - confirmedQty) < 1e-6 && errors.isEmpty();
    std::printf("%-34s clerks %2d  saves %5lld p50 %7.1f ms p99 %7.1f ms  confirmations %5lld p50 "
                "%7.1f ms p99 %7.1f ms  %.2f bills/s  duplicates %lld, lost lines %.0f, stock "
                "moved %.0f = confirmed %.0f, %lld messages: %s\n",
                label, n, qlonglong(save.size()), percentile(save, 0.5), percentile(save, 0.99),
                qlonglong(confirm.size()), percentile(confirm, 0.5), percentile(confirm, 0.99),
                saved.size() / seconds, qlonglong(saved.size() - distinct),
                double(saved.size()) * a.lines - lines, moved, confirmedQty,
                qlonglong(errors.size()), ok ? "OK" : "FAILED");
    for (const QString &e : std::as_const(errors).mid(0, 5))
        std::printf("  message: %s\n", qPrintable(e));
    if (!a.queryOn.isEmpty())
        printQueries(a.dir);
    std::fflush(stdout);
    return ok;
}

/// Paced clerks on the server through the latency proxy, after one clerk on SQLite.
int pacedClerks(const Args &a)
{
    if (!PgDb::isUrl(a.db)) {
        std::fputs("--clerks needs an empty server database (postgresql://...)\n", stderr);
        return 2;
    }
    DemoOptions demo;
    demo.openMonth = kMonth;
    demo.today = kDate;
    demo.goodsCount = 2000;
    QTemporaryDir floorDir;
    const QString file = floorDir.filePath(QStringLiteral("floor.db"));
    QString error;
    DemoOptions year = demo;
    if (a.yearLines > 0) {
        year.billMonths = year.monthsBack = 12;
        year.linesPerMonth = a.yearLines / 12;
        // Lines take stock: as in the scaled demo, a goods item for every six lines.
        year.goodsCount = std::max(demo.goodsCount, a.yearLines / 6);
    }
    if (!DemoServer::build(a.db, year, &error) || !DemoData::build(file, demo, &error)) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &target : {a.db, file}) {
        auto h = HostDb::open(target, {}, &error);
        if (h)
            h->exec(QStringLiteral("update tbcwsp set f_sl=1000000 where f_cwbm='RQC'"), &error);
    }
    Args floor = a;
    floor.seconds = std::min(a.seconds, 60.0);
    bool ok = pacedRun(floor, file, file, 1, "SQLite, one clerk (floor)");

    PgWireProxy::Options o;
    o.upstreamPort = QUrl(a.db).port(5432);
    o.delayMs = a.delay;
    PgWireProxy proxy(o);
    std::string why;
    if (!proxy.start(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const QString proxied = QString::fromStdString(proxy.proxied(a.db.toStdString()));
    const QByteArray label =
            QStringLiteral("PostgreSQL, +%1 ms a round trip").arg(a.delay).toUtf8();
    ok = pacedRun(a, proxied, a.db, a.clerks, label.constData()) && ok;
    for (int pair = 0; !a.queryReader.isEmpty() && pair < std::min(a.pairs, 2); ++pair) {
        Args beside = a;
        beside.queryOn = QStringLiteral("main");
        beside.run = 1 + 2 * pair;
        ok = pacedRun(beside, proxied, a.db, a.clerks, "  with the year query on the primary") &&
             ok;
        beside.queryOn = a.queryReader;
        beside.run = 2 + 2 * pair;
        ok = pacedRun(beside, proxied, a.db, a.clerks, "  with the year query on the reader") && ok;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QCoreApplication app(argc, argv);
    Args a;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == u"--db")
            a.db = v;
        else if (k == u"--procs")
            a.procs = v.toInt();
        else if (k == u"--bills")
            a.bills = v.toInt();
        else if (k == u"--lines")
            a.lines = v.toInt();
        else if (k == u"--worker")
            a.worker = v.toInt();
        else if (k == u"--phase")
            a.phase = v;
        else if (k == u"--dir")
            a.dir = v;
        else if (k == u"--clerks")
            a.clerks = v.toInt();
        else if (k == u"--seconds")
            a.seconds = v.toDouble();
        else if (k == u"--delay")
            a.delay = v.toInt();
        else if (k == u"--save-every")
            a.saveEvery = v.toDouble();
        else if (k == u"--confirm-every")
            a.confirmEvery = v.toDouble();
        else if (k == u"--query-reader")
            a.queryReader = v;
        else if (k == u"--year-lines")
            a.yearLines = v.toInt();
        else if (k == u"--run")
            a.run = v.toInt();
        else if (k == u"--pairs")
            a.pairs = v.toInt();
    }
    if (a.db.isEmpty() || a.procs < 1) {
        std::fputs("usage: bench_hostload --db <file.db | postgresql://...> [--procs N]"
                   " [--bills 250] [--lines 20]\n",
                   stderr);
        return 2;
    }
    if (a.worker >= 0 && a.phase == u"query")
        return queryLoop(a);
    if (a.worker >= 0)
        return a.phase == u"clerk" ? clerk(a) : worker(a);
    if (a.clerks > 0)
        return pacedClerks(a);

    QTemporaryDir dir;
    a.dir = dir.path();
    DemoOptions demo;
    demo.openMonth = kMonth;
    demo.today = kDate;
    demo.goodsCount = 2000;
    QString error;
    const bool server = PgDb::isUrl(a.db);
    if (!server)
        QFile::remove(a.db);
    if (!(server ? DemoServer::build(a.db, demo, &error) : DemoData::build(a.db, demo, &error))) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
        return 1;
    }
    auto db = HostDb::open(a.db, {}, &error);
    if (!db) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return 1;
    }
    // Plenty of stock at RQC, so that no confirmation is refused for want of it.
    db->exec(QStringLiteral("update tbcwsp set f_sl=1000000 where f_cwbm='RQC'"), &error);
    const QString lineTable = QStringLiteral("tb%1_thbsdcb").arg(kMonth);
    const QString headTable = QStringLiteral("tb%1_thbsdzb").arg(kMonth);
    const double bills0 = number(*db, QStringLiteral("select count(*) from ") + headTable);
    const double lines0 = number(*db, QStringLiteral("select count(*) from ") + lineTable);
    const double rda0 = number(*db, QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                                   " where f_cwbm='RDA' and f_ID=''"));
    const double confirmed0 =
            number(*db, QStringLiteral("select count(*) from %1 where f_zt='1'").arg(headTable));

    const double saveSeconds = runPhase(a, QStringLiteral("save"));
    const double confirmSeconds = runPhase(a, QStringLiteral("confirm"));

    QStringList saved, confirmed, errors;
    for (int i = 0; i < a.procs; ++i) {
        saved << readLines(QStringLiteral("%1/save-%2").arg(a.dir).arg(i));
        confirmed << readLines(QStringLiteral("%1/confirm-%2").arg(a.dir).arg(i));
        errors << readLines(QStringLiteral("%1/errors-save-%2").arg(a.dir).arg(i));
        errors << readLines(QStringLiteral("%1/errors-confirm-%2").arg(a.dir).arg(i));
    }
    const qsizetype distinct = QSet<QString>(saved.cbegin(), saved.cend()).size();
    const qsizetype distinctConfirmed = QSet<QString>(confirmed.cbegin(), confirmed.cend()).size();
    const double bills = number(*db, QStringLiteral("select count(*) from ") + headTable) - bills0;
    const double lines = number(*db, QStringLiteral("select count(*) from ") + lineTable) - lines0;
    const double moved = number(*db, QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                                    " where f_cwbm='RDA' and f_ID=''")) -
                         rda0;
    const double confirmedRows =
            number(*db, QStringLiteral("select count(*) from %1 where f_zt='1'").arg(headTable)) -
            confirmed0;
    QString list;
    for (const QString &n : std::as_const(confirmed))
        list += (list.isEmpty() ? QString() : QStringLiteral(",")) + u'\'' + n + u'\'';
    const double confirmedQty =
            list.isEmpty() ? 0
                           : number(*db, QStringLiteral("select coalesce(sum(f_bssl),0) from %1"
                                                        " where f_djh in (%2)")
                                                 .arg(lineTable, list));
    const int want = a.procs * a.bills;
    const bool ok = saved.size() == want && distinct == want && bills == want &&
                    lines == double(want) * a.lines && distinctConfirmed == confirmed.size() &&
                    confirmedRows == confirmed.size() && std::abs(moved - confirmedQty) < 1e-6 &&
                    errors.isEmpty();
    std::printf("%s, %d process(es): saved %lld bills (%lld distinct numbers, %.0f stored, %.0f "
                "lines) in %.2f s = %.1f bills/s; confirmed %lld (%.0f stored) in %.2f s = %.1f "
                "bills/s; stock moved %.0f, confirmed lines %.0f; %lld messages; %s\n",
                server ? "PostgreSQL" : "SQLite", a.procs, qlonglong(saved.size()),
                qlonglong(distinct), bills, lines, saveSeconds, saved.size() / saveSeconds,
                qlonglong(confirmed.size()), confirmedRows, confirmSeconds,
                confirmed.size() / confirmSeconds, moved, confirmedQty, qlonglong(errors.size()),
                ok ? "OK" : "FAILED");
    for (const QString &e : std::as_const(errors).mid(0, 5))
        std::printf("  message: %s\n", qPrintable(e));
    return ok ? 0 : 1;
}
