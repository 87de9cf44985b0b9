// whthbsd-demodb: writes a demo database for the reference host.

#include "DemoData.h"
#include "DemoServer.h"
#include "PgDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

// Shown on stderr for --help, after a bad argument and when no target is given; the defaults it
// lists match DemoOptions.
void usage()
{
    std::fputs(
            "usage: whthbsd-demodb [options] <database file | postgresql://user@host:port/dbname>\n"
            "  (a server database must be empty; the data is loaded with COPY)\n"
            "  --scaled            200000 goods, 12 months of 100000 bill lines\n"
            "  --goods <n>         goods items (default 3000)\n"
            "  --months <n>        months with bills, ending with the open month (default 2)\n"
            "  --lines <n>         bill lines per month (default 400)\n"
            "  --open-month <yyyymm>  open accounting month (default: this month)\n"
            "  --date <yyyymmdd>   today, the last making date (default: the clock)\n"
            "  --seed <n>          random seed (default 20240601)\n",
            stderr);
}

// Accepts only whole numbers of zero or more; "-5" parses but is refused, and on refusal *out
// keeps its previous value.
bool toInt(const QString &s, int *out)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (ok && v >= 0)
        *out = v;
    return ok && v >= 0;
}

/// Reads the command line into o and path; false after saying what is wrong, with *exitCode
/// the program's answer (0 for --help).
bool parseArguments(const QStringList &args, DemoOptions *o, QString *path, int *exitCode)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Advances i so the loop skips the consumed value; past the end it yields an empty string,
        // which toInt and toULongLong reject but --open-month and --date take as their empty
        // default.
        auto value = [&]() -> QString {
            return i + 1 < args.size() ? args[++i] : QString();
        };
        bool ok = true;
        // Only the size fields are copied, so a seed or date given before --scaled survives, and a
        // later --goods, --months or --lines overrides the scaled value: argument order matters.
        if (a == QLatin1String("--scaled")) {
            const DemoOptions s = DemoOptions::scaled();
            o->goodsCount = s.goodsCount;
            o->billMonths = s.billMonths;
            o->linesPerMonth = s.linesPerMonth;
            o->monthsBack = s.monthsBack;
            o->stockMonths = s.stockMonths;
        } else if (a == QLatin1String("--goods")) {
            ok = toInt(value(), &o->goodsCount);
        } else if (a == QLatin1String("--months")) {
            ok = toInt(value(), &o->billMonths);
        } else if (a == QLatin1String("--lines")) {
            ok = toInt(value(), &o->linesPerMonth);
        } else if (a == QLatin1String("--open-month")) {
            o->openMonth = value();
        } else if (a == QLatin1String("--date")) {
            o->today = value();
        } else if (a == QLatin1String("--seed")) {
            bool good = false;
            o->seed = value().toULongLong(&good);
            ok = good;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            usage();
            *exitCode = 0;
            return false;
        } else if (!a.startsWith(QLatin1Char('-')) && path->isEmpty()) {
            *path = a;
        } else {
            // Reached for unknown options and for a second positional argument, since path is
            // already set by then.
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "whthbsd-demodb: bad argument: %s\n", qPrintable(a));
            usage();
            *exitCode = 2;
            return false;
        }
    }
    // Without a target the options alone are not enough; this gives exit code 2.
    if (path->isEmpty()) {
        usage();
        *exitCode = 2;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    DemoOptions o;
    QString path;
    // exitCode is 0 only for --help and 2 for bad arguments; a failed build below gives 1.
    if (int exitCode = 0; !parseArguments(args, &o, &path, &exitCode))
        return exitCode;
    QElapsedTimer timer;
    timer.start();
    QString error;
    DemoSummary s;
    // PgDb::isUrl decides whether path names a server database or a local file.
    const bool server = PgDb::isUrl(path);
    if (!(server ? DemoServer::build(path, o, &error, &s) : DemoData::build(path, o, &error, &s))) {
        std::fprintf(stderr, "whthbsd-demodb: %s\n", error.toUtf8().constData());
        return 1;
    }
    // The timer covers the whole build, including the server copy; the MB figure is the size of
    // the local file at path.
    std::printf("%s: months %s..%s, today %s, %lld classification nodes, %lld goods, "
                "%lld barcodes, %lld stock rows, %lld bills, %lld bill lines; %.2f s, %.1f MB\n",
                qPrintable(server ? PgDb::redacted(path) : path), qPrintable(s.startMonth),
                qPrintable(s.openMonth), qPrintable(s.today), s.classNodes, s.goods, s.barcodes,
                s.stockRows, s.bills, s.billLines, timer.elapsed() / 1000.0,
                QFileInfo(path).size() / (1024.0 * 1024.0));
    return 0;
}
