// The chaos bench's checker: every answer a clerk was given (its log) against what the
// database holds after the run, and how long each clerk waited to work again after each
// disruption.

#include "PgDb.h"
#include "bench_chaos.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <cstdio>
#include <numeric>

namespace Chaos {
namespace {

// One call a clerk made, as read back from its log: start and end in epoch ms, whether an answer
// came, and for an unanswered call the service whose error was shown.
struct Call
{
    qint64 start, end;
    bool answered;
    QString service; ///< of an error shown
};

// A save the clerk was told had succeeded: its bill seq, the number it was given and the checksum
// of the lines it sent.
struct Ack
{
    int clerk, seq;
    QString number, sum;
};

// Everything read from all the clerks' logs; calls and errors are indexed by clerk number, while
// saves and confirms are pooled across clerks.
struct Logs
{
    QList<QList<Call>> calls; ///< per clerk
    QList<int> errors;        ///< errors shown, per clerk
    QList<Ack> saves;
    QStringList confirms;
    // At most 12 formatted error lines, kept in clerk order rather than time order.
    QStringList firstErrors;
    // Confirmations answered as already confirmed; they count as answered calls but are not
    // checked against the database.
    int refused = 0;
};

// Reads the log of each clerk 0 to clerks-1; a line whose kind or field count does not match is
// skipped, so try and start lines add nothing. Splitting into at most 6 fields lets an error's
// message keep its spaces.
Logs readLogs(const Options &o)
{
    Logs out;
    // The run's start, derived from its end and length: until 1,000,420,000 with seconds 420 gives
    // 1,000,000,000, so an error ending 12,345 ms later prints as at 12.3 s.
    const qint64 started = o.until - qint64(o.seconds * 1000);
    for (int i = 0; i < o.clerks; ++i) {
        QList<Call> calls;
        int errors = 0;
        for (const QStringList &f : readLog(logPath(o.dir, i), 6)) {
            const QString &kind = f.at(0);
            // save seq number checksum start end.
            if (kind == u"save" && f.size() == 6) {
                out.saves.append({i, f.at(1).toInt(), f.at(2), f.at(3)});
                calls.append({f.at(4).toLongLong(), f.at(5).toLongLong(), true, {}});
            } else if ((kind == u"confirm" || kind == u"refused") && f.size() == 4) {
                if (kind == u"confirm")
                    out.confirms << f.at(1);
                else
                    ++out.refused;
                calls.append({f.at(2).toLongLong(), f.at(3).toLongLong(), true, {}});
            } else if (kind == u"err" && f.size() >= 5) {
                ++errors;
                calls.append({f.at(1).toLongLong(), f.at(2).toLongLong(), false, f.at(3)});
                if (out.firstErrors.size() < 12)
                    out.firstErrors
                            << QStringLiteral("clerk %1 at %2 s, service %3: %4")
                                       .arg(i)
                                       .arg((f.at(2).toLongLong() - started) / 1000.0, 0, 'f', 1)
                                       .arg(f.at(3), f.mid(4).join(u' '));
            }
        }
        // Lines are written when a call ends, so the calls are sorted by start to give backAfter
        // the order they began in.
        std::sort(calls.begin(), calls.end(),
                  [](const Call &a, const Call &b) { return a.start < b.start; });
        // Appended even when empty, so calls[i] and errors[i] stay clerk i's.
        out.calls << calls;
        out.errors << errors;
    }
    return out;
}

// A bill as stored: maker, time of saving, status, and its lines in line-number order.
struct Stored
{
    QString maker, time, status;
    QList<std::pair<QString, int>> lines;
};

// Stored bills keyed by number.
struct Database
{
    QHash<QString, Stored> bills;
    qint64 headers = 0; ///< header rows of the clerks' bills, numbers counted twice included
    // rda is the sum read from tbcwsp for 'RDA'; confirmedQty is the total quantity on the clerks'
    // bills with status '1'.
    double rda = 0, confirmedQty = 0;
};

// Runs four queries in one && chain; the first failure skips the rest, prints its error and
// returns false with d not filled. Only rows whose f_zdrbm begins with C are read.
bool readDatabase(const QString &url, Database *d)
{
    PgDb db;
    QString error;
    QList<QVariantList> heads, lines;
    QVariant rda, qty;
    const QString zb = QStringLiteral("tb%1_thbsdzb").arg(kMonth);
    const QString cb = QStringLiteral("tb%1_thbsdcb").arg(kMonth);
    const bool ok =
            db.open(url, &error) &&
            db.query(QStringLiteral("select f_djh, f_zdrbm, f_bssj, f_zt from %1"
                                    " where f_zdrbm like 'C%'")
                             .arg(zb),
                     {}, &heads, &error) &&
            db.query(QStringLiteral("select cb.f_djh, cb.f_spbm, cb.f_bssl from %1 cb join %2 zb"
                                    " on zb.f_djh=cb.f_djh where zb.f_zdrbm like 'C%'"
                                    " order by cb.f_djh, cb.f_dnxh")
                             .arg(cb, zb),
                     {}, &lines, &error) &&
            db.scalar(QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                     " where f_cwbm='RDA' and f_id=''"),
                      {}, &rda, &error) &&
            db.scalar(QStringLiteral("select coalesce(sum(cb.f_bssl),0) from %1 cb join %2 zb"
                                     " on zb.f_djh=cb.f_djh where zb.f_zdrbm like 'C%'"
                                     " and zb.f_zt='1'")
                              .arg(cb, zb),
                      {}, &qty, &error);
    if (!ok) {
        std::fprintf(stderr, "reading the database: %s\n", qPrintable(error));
        return false;
    }
    // headers counts every row, while bills keeps one entry per number, a later row replacing an
    // earlier one; tally uses the difference.
    d->headers = heads.size();
    for (const QVariantList &h : std::as_const(heads))
        d->bills.insert(h.at(0).toString(),
                        {h.at(1).toString(), h.at(2).toString().trimmed(), h.at(3).toString(), {}});
    // Lines arrive ordered by bill and line number, so each list keeps the stored order checksum
    // depends on; quantities are rounded, e.g. 2.9999999 becomes 3.
    for (const QVariantList &l : std::as_const(lines))
        d->bills[l.at(0).toString()].lines.append({l.at(1).toString(), qRound(l.at(2).toDouble())});
    d->rda = rda.toDouble();
    d->confirmedQty = qty.toDouble();
    return true;
}

// How many times each invariant was broken; every count must be zero to pass.
struct Tally
{
    int lost = 0, lostConfirmations = 0, doubled = 0, damaged = 0, numbersTwice = 0;
};

Tally tally(const Options &o, const Logs &logs, const Database &d)
{
    Tally t;
    QHash<QString, std::pair<int, int>> owner; // number -> the clerk and bill it was told
    for (const Ack &a : logs.saves) {
        const auto was = owner.constFind(a.number);
        // A number acknowledged to a different clerk and seq than before counts once per change;
        // the same pair told the same number again does not count.
        if (was != owner.cend() && *was != std::pair{a.clerk, a.seq})
            ++t.numbersTwice;
        owner.insert(a.number, {a.clerk, a.seq});
        const auto s = d.bills.constFind(a.number);
        // Lost when the number is not stored, or is stored with another maker or time, so it is
        // not this clerk's bill; damaged when it is found but its lines' checksum differs from
        // what the clerk sent.
        if (s == d.bills.cend() || s->maker != maker(a.clerk) || s->time != billTime(a.seq))
            ++t.lost;
        else if (checksum(s->lines) != a.sum)
            ++t.damaged;
    }
    QHash<QString, int> identities; // maker and time of saving: a resend's identity
    for (const Stored &s : d.bills) {
        // Two stored bills with the same maker and time are one bill stored twice, such as a
        // resend kept under a new number; each extra copy counts once.
        if (++identities[s.maker + u' ' + s.time] > 1)
            ++t.doubled;
        // Every stored bill must have exactly o.lines lines, whether or not any clerk had its
        // answer.
        if (s.lines.size() != o.lines)
            ++t.damaged;
    }
    // Header rows beyond the distinct numbers: 101 rows for 100 numbers adds 1.
    t.numbersTwice += int(d.headers - d.bills.size());
    for (const QString &n : logs.confirms)
        if (d.bills.value(n).status != u"1")
            ++t.lostConfirmations;
    return t;
}

/// How long a clerk waited to work again after t: from its first call still running or
/// made after t to the first answer; -1 when it had none.
qint64 backAfter(const QList<Call> &calls, qint64 t)
{
    qint64 from = -1;
    for (const Call &c : calls) {
        // Calls over by t belong before the disruption; a call still running at t counts as
        // waiting from t.
        if (c.end <= t)
            continue;
        // The wait starts at the first call after t, so failed calls before the first answer add
        // to it: t 1000, an error 900 to 1500, then an answer 2000 to 2300 gives 1300.
        if (from < 0)
            from = std::max(t, c.start);
        if (c.answered)
            return c.end - from;
    }
    // No answered call ended after t, as with a clerk killed and never answering again.
    return -1;
}

/// Prints the time to work again after each kind of disruption; false when a clerk took
/// longer than the bound, or never worked again though the run went on long enough.
bool printRecovery(const Options &o, const Logs &logs, const QList<Disruption> &done)
{
    bool ok = true;
    for (const auto &[kind, bound] :
         {std::pair{"cut", o.cutBound}, std::pair{"restart", o.restartBound},
          std::pair{"failover", o.failoverBound}}) {
        qint64 worst = 0, sum = 0, n = 0, never = 0;
        // Each disruption of this kind, for each clerk, gives one sample.
        for (const Disruption &d : done) {
            if (d.kind != QLatin1String(kind))
                continue;
            for (const QList<Call> &calls : logs.calls) {
                const qint64 ms = backAfter(calls, d.at);
                if (ms < 0) {
                    // A clerk that never answered fails the bound only if the run lasted past the
                    // disruption plus the bound; a cut 5 s before until with a 10 s bound is
                    // excused.
                    never += d.at + qint64(bound * 1000) < o.until;
                    continue;
                }
                worst = std::max(worst, ms);
                sum += ms;
                ++n;
            }
        }
        // A kind with no samples prints nothing and does not change the result.
        if (n == 0 && never == 0)
            continue;
        const bool held = never == 0 && worst <= qint64(bound * 1000);
        std::printf("back at work after a %-8s max %6.2f s, mean %6.2f s over %lld clerk(s), "
                    "%lld never (bound %.0f s): %s\n",
                    kind, worst / 1000.0, n ? sum / 1000.0 / n : 0.0, n, never, bound,
                    held ? "OK" : "FAILED");
        ok = ok && held;
    }
    return ok;
}

/// The errors shown, by the disruption they followed (the last one before the error's
/// call ended, within 30 s; "none" otherwise) and by service.
void printErrorKinds(const Logs &logs, const QList<Disruption> &done)
{
    // QMap so the kinds print in key order.
    QMap<QString, int> byDisruption, byService;
    for (const QList<Call> &calls : logs.calls) {
        for (const Call &c : calls) {
            if (c.answered)
                continue;
            QString after = QStringLiteral("none");
            // The last matching disruption in the list wins: with an error ending at 40,000 and
            // disruptions at 5,000 and 20,000, only the second is within 30 s.
            for (const Disruption &d : done)
                if (d.at <= c.end && c.end - d.at < 30000)
                    after = d.kind;
            ++byDisruption[after];
            ++byService[c.service];
        }
    }
    const auto join = [](const QMap<QString, int> &m) {
        QStringList parts;
        for (auto i = m.cbegin(); i != m.cend(); ++i)
            parts << QStringLiteral("%1 %2").arg(i.key()).arg(i.value());
        return parts.join(QStringLiteral(", "));
    };
    // No unanswered call at all: nothing is printed.
    if (byService.isEmpty())
        return;
    std::printf("errors shown after: %s; by service: %s\n", qPrintable(join(byDisruption)),
                qPrintable(join(byService)));
}

} // namespace

// Reads the logs, then the database, and fails without figures if the database cannot be read.
// Passing needs every tally zero, stock moved equal to the confirmed quantity within 1e-6, each
// clerk's errors within maxErrors when it is set, and recovery within every bound.
bool check(const Options &o, const QString &url, const QList<Disruption> &done, double rdaBefore)
{
    const Logs logs = readLogs(o);
    Database d;
    if (!readDatabase(url, &d))
        return false;
    const Tally t = tally(o, logs, d);
    // Guarded so no clerks give 0 rather than dereferencing an empty range.
    const int most =
            logs.errors.isEmpty() ? 0 : *std::max_element(logs.errors.cbegin(), logs.errors.cend());
    const int all = std::accumulate(logs.errors.cbegin(), logs.errors.cend(), 0);
    // Stock change over the run, against the figure the caller read before it.
    const double moved = d.rda - rdaBefore;
    std::printf("acknowledged: %lld saves, %lld confirmations (%d refused as already confirmed);"
                " %lld bills stored\n",
                qlonglong(logs.saves.size()), qlonglong(logs.confirms.size()), logs.refused,
                qlonglong(d.bills.size()));
    std::printf("lost %d (confirmations lost %d), doubled %d, damaged %d, numbers given twice %d,"
                " stock moved %.0f = confirmed %.0f\n",
                t.lost, t.lostConfirmations, t.doubled, t.damaged, t.numbersTwice, moved,
                d.confirmedQty);
    std::printf("errors shown: %d in all, per clerk max %d, mean %.2f%s\n", all, most,
                double(all) / std::max(1, o.clerks),
                o.maxErrors >= 0 ? qPrintable(QStringLiteral(" (bound %1)").arg(o.maxErrors)) : "");
    printErrorKinds(logs, done);
    for (const QString &e : logs.firstErrors)
        std::printf("  %s\n", qPrintable(e));
    // Called before ok is formed so its lines always print.
    const bool recovered = printRecovery(o, logs, done);
    const bool ok = t.lost == 0 && t.lostConfirmations == 0 && t.doubled == 0 && t.damaged == 0 &&
                    t.numbersTwice == 0 && std::abs(moved - d.confirmedQty) < 1e-6 &&
                    (o.maxErrors < 0 || most <= o.maxErrors) && recovered;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    std::fflush(stdout);
    return ok;
}

} // namespace Chaos
