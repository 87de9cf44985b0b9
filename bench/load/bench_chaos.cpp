// bench_chaos: clerks at work on a primary and its synchronous standby while things break.
// N clerk processes (coordinators without windows) save and confirm bills through a proxy in
// front of each server that adds latency; a conductor kills clerks at random (starting them
// again), cuts every connection at the proxies, restarts the primary once and fails over
// once (kill -9 of the primary, the standby promoted 5 s later; the clerks' two-host URL
// finds it). Each clerk writes every answer it was given to a log that survives its kill;
// the checker then holds the logs against the database. See README.md.
//
//   bench_chaos --rig DIR [--clerks 30] [--seconds 420] [--delay 10] [--kills N] [--cuts N]
//               [--restart 1] [--failover 1] [--max-errors N] [--save-every 2]
//               [--confirm-every 3] [--lines 20]
// DIR is a running scripts/pg-failover-rig.sh (WHTHBSD_TEST_PG_RIG when --rig is not
// given; exit 77 without either). Its database "chaos" is made anew.

#include "bench_chaos.h"
#include "DemoServer.h"
#include "HostAllocator.h"
#include "PgDb.h"
#include "PgWireProxy.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <random>

using namespace Chaos;

namespace {

QString nodeUrl(const QString &port, const QString &db)
{
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2?sslmode=disable").arg(port, db);
}

/// The rig's command on node; false when it failed. *out: what it printed.
bool rig(const Options &o, const QString &command, const QString &node = {}, QString *out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), QStringList{o.script, command, o.rig} +
                                            (node.isEmpty() ? QStringList() : QStringList{node}));
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        std::fprintf(stderr, "pg-failover-rig.sh %s %s failed\n", qPrintable(command),
                     qPrintable(node));
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

QString portOf(const Options &o, const QString &node)
{
    QString port;
    rig(o, QStringLiteral("port"), node, &port);
    return port;
}

/// The node that takes writes now, "" when neither does.
QString primaryNode(const Options &o)
{
    for (const QString &node : {QStringLiteral("a"), QStringLiteral("b")}) {
        PgDb db;
        QString error;
        QVariant standby;
        if (db.open(nodeUrl(portOf(o, node), QStringLiteral("postgres")), &error) &&
            db.scalar(QStringLiteral("select pg_is_in_recovery()"), {}, &standby, &error) &&
            !standby.toBool())
            return node;
    }
    return {};
}

/// A new database "chaos" on the primary at port with the demo data, plenty of stock, and
/// the goods codes for the clerks in dir/codes; *rda: the stock at RDA before any clerk.
bool prepare(const Options &o, const QString &port, double *rda)
{
    PgDb admin, db;
    QString error;
    QVariant v;
    DemoOptions demo;
    demo.openMonth = kMonth;
    demo.today = kDate;
    demo.goodsCount = 2000;
    QList<QVariantList> rows;
    const bool ok =
            admin.open(nodeUrl(port, QStringLiteral("postgres")), &error) &&
            admin.exec(QStringLiteral("drop database if exists chaos"), &error) &&
            admin.exec(QStringLiteral("create database chaos"), &error) &&
            DemoServer::build(nodeUrl(port, QStringLiteral("chaos")), demo, &error) &&
            db.open(nodeUrl(port, QStringLiteral("chaos")), &error) &&
            db.exec(QStringLiteral("update tbcwsp set f_sl=1000000 where f_cwbm='RQC'"), &error) &&
            db.query(QStringLiteral("select f_spbm from tbcwsp where f_cwbm='RQC' and f_id=''"
                                    " order by f_spbm limit 200"),
                     {}, &rows, &error) &&
            db.scalar(QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                     " where f_cwbm='RDA' and f_id=''"),
                      {}, &v, &error);
    if (!ok) {
        std::fprintf(stderr, "preparing the database: %s\n", qPrintable(error));
        return false;
    }
    *rda = v.toDouble();
    QFile codes(o.dir + QStringLiteral("/codes"));
    if (rows.size() < o.lines || !codes.open(QIODevice::WriteOnly))
        return false;
    for (const QVariantList &r : std::as_const(rows))
        codes.write(r.value(0).toString().toUtf8() + '\n');
    return true;
}

struct Event
{
    qint64 at; ///< ms after the start
    enum Kind { Kill, Cut, Restart, Failover } kind;
};

QList<Event> schedule(const Options &o, std::mt19937 &rng)
{
    const qint64 total = qint64(o.seconds * 1000);
    QList<Event> out;
    const qint64 restartAt = total * 3 / 10, failoverAt = total * 55 / 100;
    if (o.restart)
        out.append({restartAt, Event::Restart});
    if (o.failover)
        out.append({failoverAt, Event::Failover});
    // Cuts spread evenly, each kept 10 s off the restart and the failover and 5 s off the
    // cut before, so that the time to work again is each one's own.
    const int cuts = o.cuts >= 0 ? o.cuts : std::max(2, int(o.seconds / 40));
    qint64 lastCut = -5000;
    for (int i = 0; i < cuts; ++i) {
        qint64 at =
                std::max(lastCut + 5000, total / 20 + (total * 17 / 20) * (2 * i + 1) / (2 * cuts));
        while (at < total * 19 / 20 && ((o.restart && std::abs(at - restartAt) < 10000) ||
                                        (o.failover && std::abs(at - failoverAt) < 10000)))
            at += 1000;
        if (at < total * 19 / 20)
            out.append({lastCut = at, Event::Cut});
    }
    const int kills = o.kills >= 0 ? o.kills : int(o.seconds / 20);
    std::uniform_int_distribution<qint64> when(total / 20, total * 9 / 10);
    for (int i = 0; i < kills; ++i)
        out.append({when(rng), Event::Kill});
    std::sort(out.begin(), out.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    return out;
}

void sleepUntil(qint64 t)
{
    while (now() < t) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(ulong(std::clamp<qint64>(t - now(), 0, 50)));
    }
}

class Clerks
{
public:
    explicit Clerks(const Options &o)
        : m_o(o)
    {
    }
    ~Clerks() { qDeleteAll(m_procs); }
    void startAll()
    {
        for (int i = 0; i < m_o.clerks; ++i)
            m_procs << start(i);
    }
    void kill(int i)
    {
        m_procs[i]->kill();
        m_procs[i]->waitForFinished(10000);
        delete m_procs[i];
        m_procs[i] = start(i);
    }
    /// Waits for every clerk to stop on its own (a call may still be waiting).
    void finish()
    {
        for (QProcess *p : std::as_const(m_procs))
            if (!p->waitForFinished(120000))
                p->kill();
    }

private:
    QProcess *start(int i)
    {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--clerk"), QString::number(i), QStringLiteral("--dir"), m_o.dir,
                  QStringLiteral("--url"), m_o.url, QStringLiteral("--until"),
                  QString::number(m_o.until), QStringLiteral("--lines"), QString::number(m_o.lines),
                  QStringLiteral("--save-every"), QString::number(m_o.saveEvery),
                  QStringLiteral("--confirm-every"), QString::number(m_o.confirmEvery)});
        return p;
    }
    const Options &m_o;
    QList<QProcess *> m_procs;
};

struct Run
{
    const Options &o;
    Clerks &clerks;
    std::vector<std::unique_ptr<PgWireProxy>> &proxies;
    QString primary;
    QList<Disruption> done;
    bool failedOver = false;
};

QString other(const QString &node)
{
    return node == u"a" ? QStringLiteral("b") : QStringLiteral("a");
}

bool act(Run &r, const Event &e, std::mt19937 &rng)
{
    const qint64 t = now();
    switch (e.kind) {
    case Event::Kill:
        r.clerks.kill(int(rng() % unsigned(r.o.clerks)));
        return true;
    case Event::Cut:
        for (const auto &p : r.proxies)
            p->dropAll();
        r.done.append({QStringLiteral("cut"), t});
        return true;
    case Event::Restart:
        r.done.append({QStringLiteral("restart"), t});
        return rig(r.o, QStringLiteral("restart"), r.primary);
    case Event::Failover:
        r.done.append({QStringLiteral("failover"), t});
        if (!rig(r.o, QStringLiteral("kill"), r.primary))
            return false;
        sleepUntil(t + 5000);
        r.failedOver = true;
        r.primary = other(r.primary);
        return rig(r.o, QStringLiteral("promote"), r.primary);
    }
    return false;
}

const char *kindName(Event::Kind k)
{
    static const char *const names[] = {"clerk killed", "connections cut", "primary restarted",
                                        "primary killed, standby promoted 5 s later"};
    return names[k];
}

/// Starts the proxies and the clerks, makes the disruptions, waits for the clerks.
bool conduct(Options &o, Run &r, const QStringList &ports)
{
    for (const QString &port : ports) {
        PgWireProxy::Options po;
        po.upstreamPort = port.toInt();
        po.delayMs = o.delay;
        r.proxies.push_back(std::make_unique<PgWireProxy>(po));
        std::string why;
        if (!r.proxies.back()->start(&why)) {
            std::fprintf(stderr, "proxy: %s\n", why.c_str());
            return false;
        }
    }
    o.url = QStringLiteral("postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/chaos"
                           "?target_session_attrs=read-write&sslmode=disable&gssencmode=disable")
                    .arg(r.proxies[0]->port())
                    .arg(r.proxies[1]->port());
    std::mt19937 rng(std::random_device{}());
    const QList<Event> events = schedule(o, rng);
    const qint64 start = now();
    o.until = start + qint64(o.seconds * 1000);
    r.clerks.startAll();
    bool ok = true;
    for (const Event &e : events) {
        sleepUntil(start + e.at);
        std::printf("%7.1f s  %s\n", (now() - start) / 1000.0, kindName(e.kind));
        std::fflush(stdout);
        ok = act(r, e, rng) && ok;
    }
    sleepUntil(o.until);
    r.clerks.finish();
    return ok;
}

Options parse(const QStringList &args)
{
    Options o;
    o.rig = qEnvironmentVariable("WHTHBSD_TEST_PG_RIG");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        const std::pair<const char *, QString *> texts[] = {
                {"--rig", &o.rig}, {"--dir", &o.dir}, {"--url", &o.url}};
        const std::pair<const char *, int *> ints[] = {
                {"--clerks", &o.clerks}, {"--delay", &o.delay}, {"--lines", &o.lines},
                {"--kills", &o.kills},   {"--cuts", &o.cuts},   {"--max-errors", &o.maxErrors},
                {"--clerk", &o.clerk}};
        const std::pair<const char *, double *> reals[] = {{"--seconds", &o.seconds},
                                                           {"--save-every", &o.saveEvery},
                                                           {"--confirm-every", &o.confirmEvery}};
        for (const auto &[name, to] : texts)
            if (k == QLatin1String(name))
                *to = v;
        for (const auto &[name, to] : ints)
            if (k == QLatin1String(name))
                *to = v.toInt();
        for (const auto &[name, to] : reals)
            if (k == QLatin1String(name))
                *to = v.toDouble();
        if (k == u"--restart")
            o.restart = v.toInt() != 0;
        else if (k == u"--failover")
            o.failover = v.toInt() != 0;
        else if (k == u"--until")
            o.until = v.toLongLong();
    }
    return o;
}

int conductorMain(Options &o)
{
    QTemporaryDir logs;
    o.dir = logs.path();
    const QStringList ports{portOf(o, QStringLiteral("a")), portOf(o, QStringLiteral("b"))};
    Clerks clerks(o);
    std::vector<std::unique_ptr<PgWireProxy>> proxies;
    Run r{o, clerks, proxies, primaryNode(o), {}, false};
    double rda = 0;
    if (ports.at(0).isEmpty() || ports.at(1).isEmpty() || r.primary.isEmpty() ||
        !prepare(o, ports.at(r.primary == u"b"), &rda)) {
        std::fputs("the rig has no primary, or its database could not be made\n", stderr);
        return 1;
    }
    bool ok = conduct(o, r, ports);
    proxies.clear();
    const QString url = nodeUrl(ports.at(r.primary == u"b"), QStringLiteral("chaos"));
    ok = check(o, url, r.done, rda) && ok;
    // The old primary follows the new one, so that the rig serves the next run.
    if (r.failedOver && !rig(o, QStringLiteral("rejoin"), other(r.primary)))
        ok = false;
    PgDb admin;
    QString error;
    if (admin.open(nodeUrl(ports.at(r.primary == u"b"), QStringLiteral("postgres")), &error))
        admin.exec(QStringLiteral("drop database if exists chaos"), &error);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QCoreApplication app(argc, argv);
    Options o = parse(app.arguments());
    if (o.clerk >= 0)
        return clerkMain(o);
    if (o.rig.isEmpty()) {
        std::fputs("bench_chaos: no rig (--rig DIR or WHTHBSD_TEST_PG_RIG), skipped\n", stderr);
        return 77;
    }
    if (o.clerks < 1 || o.seconds <= 0 || o.lines < 1) {
        std::fputs("usage: bench_chaos --rig DIR [--clerks 30] [--seconds 420] [--delay 10]\n",
                   stderr);
        return 2;
    }
    return conductorMain(o);
}
