// A chaos clerk: saves and confirms bills at random intervals until told to stop, writing
// every answer it was given to its log before going on. Killed and started again, it reads
// its log first and saves again, with the same time and lines, the bill whose answer it
// never had, as a clerk presses Save again.

#include "HostCoordinator.h"
#include "LoadBench.h"
#include "bench_chaos.h"

#include <QFile>
#include <QThread>
#include <cstdio>
#include <random>

namespace Chaos {
namespace {

// One clerk process's state: its log, the goods codes, its connection and its bill counters.
struct Clerk
{
    // A reference, so the Options passed to clerkMain must outlive the Clerk.
    const Options &o;
    Log log;
    QStringList codes;
    HostCoordinator *c = nullptr;
    int nextSeq = 0;
    int pending = -1; ///< a bill tried whose answer the clerk has not had
    std::mt19937 rng;
};

/// Where the log left off: the next bill, and the one still to be saved again.
void resume(Clerk &k)
{
    // Replays the log in order: each try sets pending and moves nextSeq past it, and a save of
    // that same seq clears it. try 0, save 0, try 1 then a kill leaves pending 1 and nextSeq 2; a
    // failed save also stays pending.
    for (const QStringList &f : readLog(logPath(k.o.dir, k.o.clerk), 6)) {
        if (f.at(0) == u"try" && f.size() > 1) {
            k.pending = f.at(1).toInt();
            k.nextSeq = std::max(k.nextSeq, k.pending + 1);
        } else if (f.at(0) == u"save" && f.size() > 1 && f.at(1).toInt() == k.pending) {
            k.pending = -1;
        }
    }
}

// Writes err start end service message, with "-" for no message so the line always has the 5
// fields readLogs needs.
void shown(Clerk &k, const char *service, qint64 start, const QString &messages)
{
    k.log.line(QStringLiteral("err %1 %2 %3 %4")
                       .arg(start)
                       .arg(now())
                       .arg(QLatin1String(service),
                            messages.isEmpty() ? QStringLiteral("-") : messages)
                       .toUtf8());
}

// Retries once a second until until, logging each failure as an error of service open so the wait
// shows in recovery; false when the run ends first.
bool open(Clerk &k)
{
    HostSettings s;
    s.databasePath = k.o.url;
    // The coordinator's clock is held on the day kDate names.
    s.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0));
    while (now() < k.o.until) {
        const qint64 start = now();
        k.c = new HostCoordinator(s);
        if (k.c->isOpen())
            return true;
        shown(k, "open", start, k.c->openError());
        k.c->release();
        k.c = nullptr;
        QThread::msleep(1000);
    }
    return false;
}

void save(Clerk &k)
{
    // A pending bill keeps its seq, so billTime and lines, both derived from seq, match the first
    // try.
    const int seq = k.pending >= 0 ? k.pending : k.nextSeq++;
    k.pending = seq;
    const qint64 start = now();
    // On disk before any call, so a kill mid-save leaves this seq pending for resume.
    k.log.line(QStringLiteral("try %1 %2").arg(seq).arg(start).toUtf8());
    QVariant answer;
    QString messages;
    // A failure returns with pending still set, so the next save repeats this seq.
    if (!LoadBench::call(k.c, 31, {-1, kDate, QString(), QString()}, &answer, &messages))
        return shown(k, "31", start, messages);
    const QString proposed = answer.toString();
    QList<std::pair<QString, int>> lines;
    // Lines depend only on clerk, seq and line index, so a resend sends the same ones and the same
    // checksum.
    for (int l = 0; l < k.o.lines; ++l)
        lines << billLine(k.codes, k.o.clerk, seq, l);
    const DataPacket p = LoadBench::billPacket(proposed, maker(k.o.clerk), k.o.lines, [&](int l) {
        return std::pair{lines.at(l).first, double(lines.at(l).second)};
    });
    if (!LoadBench::call(k.c, 32, {kDate, p.toVariant(), billTime(seq)}, &answer, &messages))
        return shown(k, "32", start, messages);
    // An empty answer leaves the proposed number as the one the clerk is told.
    const QString number = answer.toString().isEmpty() ? proposed : answer.toString();
    // save seq number checksum start end: the fields readLogs and resume read.
    k.log.line(QStringLiteral("save %1 %2 %3 %4 %5")
                       .arg(seq)
                       .arg(number, checksum(lines))
                       .arg(start)
                       .arg(now())
                       .toUtf8());
    // Cleared only once the save line is on disk.
    k.pending = -1;
}

void confirm(Clerk &k)
{
    const qint64 start = now();
    // One of the oldest unconfirmed bills of another clerk, asked for as the module asks.
    QVariantList ask{QStringLiteral("select top 10 f_djh from tb%1_thbsdzb where f_zt='0'"
                                    " and f_zdrbm like 'C%' and f_zdrbm<>'%2' order by f_djh")
                             .arg(kMonth, maker(k.o.clerk)),
                     QVariant()};
    if (!k.c->invoke(DispId::OpenDataPacket, ask).toBool())
        return shown(k, "lookup", start, QString());
    const auto found = DataPacket::decode(ask.at(1).toByteArray());
    // Nothing to confirm: no line is logged, so this is not counted as a call.
    if (!found || found->records.isEmpty())
        return;
    const QString number =
            found->records.at(int(k.rng() % unsigned(found->records.size()))).at(0).toString();
    const DataPacket p = LoadBench::confirmPacket(number, maker(k.o.clerk));
    QVariant answer;
    QString messages;
    const bool ok = LoadBench::call(k.c, 34, {kDate, p.toVariant(), QStringLiteral("110000")},
                                    &answer, &messages);
    // A failure whose messages carry the already-confirmed text is an answer, logged as refused,
    // not an error.
    const bool refused = !ok && messages.contains(QStringLiteral("已经确认"));
    if (!ok && !refused)
        return shown(k, "34", start, number + u' ' + messages);
    k.log.line(QStringLiteral("%1 %2 %3 %4")
                       .arg(QLatin1String(ok ? "confirm" : "refused"), number)
                       .arg(start)
                       .arg(now())
                       .toUtf8());
}

} // namespace

int clerkMain(const Options &o)
{
    Clerk k{o,
            Log(logPath(o.dir, o.clerk)),
            {},
            nullptr,
            0,
            -1,
            std::mt19937(unsigned(o.clerk) * 7919u + unsigned(now()))};
    QFile codes(o.dir + QStringLiteral("/codes"));
    // Without its log or the codes file the clerk returns 1 having logged nothing.
    if (!k.log.isOpen() || !codes.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "clerk %d: no log or goods codes in %s\n", o.clerk, qPrintable(o.dir));
        return 1;
    }
    k.codes = QString::fromUtf8(codes.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Resume reads the log before the start line is added; readers skip start lines anyway.
    resume(k);
    k.log.line(QStringLiteral("start %1").arg(now()).toUtf8());
    if (!open(k))
        return 0;
    // Exponential gaps with mean saveEvery seconds: saveEvery 2 gives a rate of 0.5 per second.
    std::exponential_distribution<double> saveGap(1.0 / o.saveEvery);
    std::exponential_distribution<double> confirmGap(1.0 / o.confirmEvery);
    qint64 nextSave = now() + qint64(saveGap(k.rng) * 1000);
    qint64 nextConfirm = now() + qint64(confirmGap(k.rng) * 1000);
    for (;;) {
        // Whichever is due first; a tie goes to saving.
        const bool saving = nextSave <= nextConfirm;
        const qint64 at = saving ? nextSave : nextConfirm;
        // Nothing due at or after until is started, though one begun earlier can end past it.
        if (at >= o.until)
            break;
        if (const qint64 wait = at - now(); wait > 0)
            QThread::msleep(ulong(wait));
        if (saving) {
            // The next gap counts from when this call starts, so a late call does not bring a
            // burst to catch up.
            nextSave = std::max(at, now()) + qint64(saveGap(k.rng) * 1000);
            save(k);
        } else {
            nextConfirm = std::max(at, now()) + qint64(confirmGap(k.rng) * 1000);
            confirm(k);
        }
    }
    k.c->release();
    return 0;
}

} // namespace Chaos
