// bench_serversave: a save (service 32), a re-save of a loaded bill and a confirmation (34)
// of one bill on a PostgreSQL server, straight and through a proxy that adds latency to
// every round trip, against the same work on an SQLite file (the floor). Each figure is the
// median of its runs; every measurement runs in a process of its own, floor and project
// alternating.
//
//   bench_serversave --db postgresql://.../empty_db [--lines 1000] [--repeat 5] [--delay 10]
//                    [--wide 1]
//
// --wide 1 sends the lines as the entry screen does, every column filled and differing from
// line to line; without it a line holds the goods code, the quantity and the reason only.
//
// The round trips a service costs are (time through the proxy - time straight) / delay.

#include "BenchClock.h"
#include "DemoData.h"
#include "DemoServer.h"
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
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

namespace {

const QString kDate = QStringLiteral("20240115");

/// A service call that says why it failed.
bool call(HostCoordinator *c, int service, const QVariantList &params, QVariant *answer)
{
    QString messages;
    const bool ok = LoadBench::call(c, service, params, answer, &messages);
    if (!ok)
        std::fprintf(stderr, "service %d: %s\n", service, qPrintable(messages));
    return ok;
}

/// One measuring process: what = save | resave | confirm; prints the median in ms.
int measure(const QString &db, const QString &what, int lines, int repeat, int delay, bool wide)
{
    QString target = db;
    std::unique_ptr<PgWireProxy> proxy;
    if (delay > 0) {
        const QUrl u(db);
        PgWireProxy::Options o;
        o.upstreamPort = u.port(5432);
        o.delayMs = delay;
        proxy = std::make_unique<PgWireProxy>(o);
        std::string why;
        if (!proxy->start(&why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        target = QString::fromStdString(proxy->proxied(db.toStdString()));
    }
    HostSettings s;
    s.databasePath = target;
    s.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0));
    auto *c = new HostCoordinator(s);
    auto raw = HostDb::open(db, {}, nullptr);
    if (!c->isOpen() || !raw) {
        std::fprintf(stderr, "open: %s\n", qPrintable(c->openError()));
        return 1;
    }
    const QStringList codes = LoadBench::goodsCodes(*raw, 2000);
    // Each process its own second of the day, so no bill is taken for another's resend.
    static int stamp = int(QCoreApplication::applicationPid() % 20000);
    QList<double> times;
    for (int r = 0; r <= repeat; ++r) { // run 0 warms up
        const auto line = [&](int l) {
            return std::pair{codes.at((r * 13 + l) % codes.size()), 1.0};
        };
        const DataPacket p =
                wide ? LoadBench::wideBillPacket(QString(), QStringLiteral("B1"), lines, line)
                     : LoadBench::billPacket(QString(), QStringLiteral("B1"), lines, line);
        const QString time =
                QTime(0, 0).addSecs(++stamp % 86400).toString(QStringLiteral("hhmmss"));
        QVariant answer;
        QElapsedTimer t;
        t.start();
        if (!call(c, 32, {kDate, p.toVariant(), time}, &answer))
            return 1;
        double ms = t.nsecsElapsed() / 1e6;
        const QString number = answer.toString();
        if (what != u"save") {
            QVariant loaded;
            if (!call(c, 33, {QStringLiteral("202401"), number}, &loaded))
                return 1;
            auto bill = DataPacket::decode(loaded.toByteArray());
            if (!bill)
                return 1;
            if (what == u"confirm") {
                for (PacketRecord &rec : bill->records) {
                    rec[bill->fieldIndex(QStringLiteral("f_qrrbm"))] = QStringLiteral("B2");
                    rec[bill->fieldIndex(QStringLiteral("f_qrrmc"))] = QStringLiteral("压测");
                }
            }
            t.restart();
            if (!call(c, what == u"confirm" ? 34 : 32,
                      what == u"confirm"
                              ? QVariantList{kDate, bill->toVariant(), QStringLiteral("110000")}
                              : QVariantList{kDate, bill->toVariant()},
                      &answer))
                return 1;
            ms = t.nsecsElapsed() / 1e6;
        }
        if (r > 0)
            times.push_back(ms);
    }
    std::printf("%.3f\n", BenchClock::median(times));
    c->release();
    return 0;
}

double child(const QString &db, const QString &what, int lines, int repeat, int delay, bool wide)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--measure"), what, QStringLiteral("--db"), db,
             QStringLiteral("--lines"), QString::number(lines), QStringLiteral("--repeat"),
             QString::number(repeat), QStringLiteral("--delay"), QString::number(delay),
             QStringLiteral("--wide"), QString::number(wide ? 1 : 0)});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QCoreApplication app(argc, argv);
    QString db, measureWhat;
    int lines = 1000, repeat = 5, delay = 10, pairs = 3;
    bool wide = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == u"--db")
            db = v;
        else if (k == u"--lines")
            lines = v.toInt();
        else if (k == u"--repeat")
            repeat = v.toInt();
        else if (k == u"--delay")
            delay = v.toInt();
        else if (k == u"--pairs")
            pairs = v.toInt();
        else if (k == u"--measure")
            measureWhat = v;
        else if (k == u"--wide")
            wide = v.toInt() != 0;
    }
    if (!measureWhat.isEmpty())
        return measure(db, measureWhat, lines, repeat, delay, wide);
    if (!PgDb::isUrl(db)) {
        std::fputs("usage: bench_serversave --db postgresql://.../empty_db [--lines 1000]"
                   " [--repeat 5] [--delay 10] [--pairs 3] [--wide 1]\n",
                   stderr);
        return 2;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("floor.db"));
    DemoOptions demo;
    demo.openMonth = QStringLiteral("202401");
    demo.today = kDate;
    demo.goodsCount = 2000;
    QString error;
    if (!DemoServer::build(db, demo, &error) || !DemoData::build(file, demo, &error)) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &target : {db, file}) {
        auto h = HostDb::open(target, {}, &error);
        if (h)
            h->exec(QStringLiteral("update tbcwsp set f_sl=1000000 where f_cwbm='RQC'"), &error);
    }
    std::printf("%-8s %6s %12s %12s %8s %14s %8s\n", "service", "lines", "sqlite ms", "server ms",
                "ratio", "+latency ms", "trips");
    for (const QString &what :
         {QStringLiteral("save"), QStringLiteral("resave"), QStringLiteral("confirm")}) {
        for (const int n : {20, lines}) {
            QList<double> floor, project, slow;
            for (int k = 0; k < pairs; ++k) {
                floor.push_back(child(file, what, n, repeat, 0, wide));
                project.push_back(child(db, what, n, repeat, 0, wide));
                if (delay > 0)
                    slow.push_back(child(db, what, n, repeat, delay, wide));
            }
            const double f = BenchClock::median(floor), p = BenchClock::median(project),
                         d = BenchClock::median(slow);
            std::printf("%-8s %6d %12.2f %12.2f %8.2f %14.2f %8.1f\n", qPrintable(what), n, f, p,
                        f > 0 ? p / f : 0, d, delay > 0 ? (d - p) / delay : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
