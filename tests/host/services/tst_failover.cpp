// Ten clerks at work on a primary and its synchronous standby (scripts/pg-failover-rig.sh,
// its folder in WHTHBSD_TEST_PG_RIG) when the primary is killed and the standby promoted 5 s
// later: no bill a clerk was told saved is lost or stored twice, no confirmation is lost, and
// each clerk is shown at most the error of the one call it had in flight. Skipped without
// the rig.

#include "DemoServer.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "PgDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs clerk threads against a two-node PostgreSQL rig, driven through its shell script, while the
// test kills the primary and promotes the standby; afterwards it checks what each clerk was told
// against the promoted node. Rig runs script commands and asks each node whether it is in
// recovery. Work::run is each thread's loop: it saves through services 31 and 32, confirms through
// 34, and writes only into its own Clerk. checkStored rebuilds every clerk bill from the tables
// and compares lines, makers, times, status and the RDA stock total. The threads share the Work
// object, its atomic stop flag and the timer; the Clerk lists are read only after the threads are
// joined.
const QString kDate = QStringLiteral("20240115");
const QString kMonth = QStringLiteral("202401");
constexpr int kClerks = 10;
constexpr int kLines = 5;

class Rig
{
public:
    Rig(QString dir, QString script)
        : m_dir(std::move(dir))
        , m_script(std::move(script))
    {
    }
    /// The rig's command on node; false when it fails. *out: what it prints.
    bool run(const QString &command, const QString &node = {}, QString *out = nullptr) const
    {
        QProcess p;
        // The script is called as bash script command dir [node]; a run past two minutes or a
        // non-zero exit counts as failure and leaves *out untouched.
        p.start(QStringLiteral("bash"),
                QStringList{m_script, command, m_dir} +
                        (node.isEmpty() ? QStringList() : QStringList{node}));
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return true;
    }
    // The node's port as the script prints it; empty when the command fails.
    QString port(const QString &node) const
    {
        QString p;
        run(QStringLiteral("port"), node, &p);
        return p;
    }
    /// The node that takes writes now, and the one that follows it.
    void roles(QString *primary, QString *standby) const
    {
        // Each node is asked pg_is_in_recovery: true marks the standby, false the primary. A node
        // that cannot be reached sets neither, and the caller sees an empty role.
        for (const QString &node : {QStringLiteral("a"), QStringLiteral("b")}) {
            PgDb db;
            QString error;
            QVariant inRecovery;
            if (db.open(QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres")
                                .arg(port(node)),
                        &error) &&
                db.scalar(QStringLiteral("select pg_is_in_recovery()"), {}, &inRecovery, &error))
                *(inRecovery.toBool() ? standby : primary) = node;
        }
    }

private:
    QString m_dir, m_script;
};

QString nodeUrl(const QString &port, const QString &db)
{
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(port, db);
}

// The defaulted == lets a stored QList<Line> be compared with billLines as a whole, order
// included.
struct Line
{
    QString code;
    double qty;
    bool operator==(const Line &) const = default;
};

QList<Line> billLines(const QStringList &codes, int clerk, int seq)
{
    QList<Line> out;
    for (int l = 0; l < kLines; ++l)
        out.append(
                {codes.at((clerk * 13 + seq * 3 + l) % codes.size()), double(1 + (seq + l) % 4)});
    return out;
}

// Every clerk maker starts with T, which the confirm and check queries select on.
QString maker(int clerk)
{
    return QStringLiteral("T%1").arg(clerk);
}

// One second past 08:00 per sequence, so seq 75 gives 080115; maker and time single out each bill,
// and a resend of the same seq carries the same time.
QString billTime(int seq)
{
    return QTime(8, 0).addSecs(seq).toString(QStringLiteral("hhmmss"));
}

// Only these six fields are sent; each record is one line in field order, all with the same number
// and maker.
DataPacket billPacket(const QString &number, int clerk, const QList<Line> &lines)
{
    DataPacket p;
    p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                {QStringLiteral("f_spbm"), FieldType::String, 20},
                {QStringLiteral("f_zysl"), FieldType::Float, 0},
                {QStringLiteral("f_zdrbm"), FieldType::String, 8},
                {QStringLiteral("f_zdrmc"), FieldType::String, 8},
                {QStringLiteral("f_zyyybm"), FieldType::String, 20}};
    for (const Line &l : lines)
        p.records.append({number, l.code, l.qty, maker(clerk), QStringLiteral("店员"),
                          QStringLiteral("01")});
    return p;
}

/// What one clerk was told: its saved bills (number and the bill's sequence), its
/// confirmations, the errors shown, and when it last had an answer.
struct Clerk
{
    int index = 0;
    // Written only by the clerk's own thread, and read after the join.
    QList<std::pair<QString, int>> saved;
    QStringList confirmed;
    QStringList errors;
    // Milliseconds on the shared timer at the last answer; it stays -1 until the first, which
    // fails the after-promotion check.
    std::atomic<qint64> answeredAt{-1};
};

class Work
{
public:
    Work(QString url, QStringList codes, const QElapsedTimer &clock)
        : m_url(std::move(url))
        , m_codes(std::move(codes))
        , m_clock(clock)
    {
    }
    // Sets the flag every loop tests before its next round; a call in flight finishes first.
    void stop() { m_stop = true; }

    /// Saves a bill and confirms one of another clerk's, again and again until stopped; a
    /// save that showed an error is sent again with its time and lines, as the clerk
    /// presses Save again.
    void run(Clerk *k)
    {
        // Each thread opens its own coordinator on the two-node URL, with a fixed current time so
        // every bill falls in the month the checks read.
        HostSettings s;
        s.databasePath = m_url;
        s.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0));
        auto *c = new HostCoordinator(s);
        int seq = 0;
        bool again = false;
        while (c->isOpen() && !m_stop) {
            // A failed save keeps seq, so the next round resends the same lines and time, like a
            // clerk pressing Save again; only a success moves to the next seq.
            seq += again ? 0 : 1;
            again = !save(c, k, seq);
            // A confirmation is tried every round, whether or not the save went through.
            confirm(c, k);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A coordinator that closed adds its open error as one shown error.
        if (!c->isOpen())
            k->errors << c->openError();
        c->release();
    }

private:
    // Service 31 proposes a number, then 32 saves the packet under it with the sequence's time;
    // the recorded number is the answer, or the proposal when the answer is empty.
    bool save(HostCoordinator *c, Clerk *k, int seq)
    {
        QVariant answer;
        QString messages;
        if (!HostTestDb::callService(c, 31, {-1, kDate, QString(), QString()}, &answer, &messages))
            return shown(k, messages);
        const QString proposed = answer.toString();
        const DataPacket p = billPacket(proposed, k->index, billLines(m_codes, k->index, seq));
        if (!HostTestDb::callService(c, 32, {kDate, p.toVariant(), billTime(seq)}, &answer,
                                     &messages))
            return shown(k, messages);
        k->saved.append({answer.toString().isEmpty() ? proposed : answer.toString(), seq});
        k->answeredAt = m_clock.elapsed();
        return true;
    }
    void confirm(HostCoordinator *c, Clerk *k)
    {
        // Up to five unconfirmed T bills made by someone else, so a clerk never confirms its own;
        // the second list entry receives the packet's bytes.
        QVariantList ask{QStringLiteral("select top 5 f_djh from tb%1_thbsdzb where f_zt='0'"
                                        " and f_zdrbm like 'T%' and f_zdrbm<>'%2' order by f_djh")
                                 .arg(kMonth, maker(k->index)),
                         QVariant()};
        if (!c->invoke(DispId::OpenDataPacket, ask).toBool()) {
            shown(k, QStringLiteral("looking for a bill to confirm failed"));
            return;
        }
        const auto found = DataPacket::decode(ask.at(1).toByteArray());
        if (!found || found->records.isEmpty())
            return;
        // Each clerk picks a row by its index modulo the rows found, so clerks spread over the
        // bills instead of all taking the first.
        const QString number = found->records.at(k->index % found->records.size()).at(0).toString();
        DataPacket p;
        p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                    {QStringLiteral("f_qrrbm"), FieldType::String, 8},
                    {QStringLiteral("f_qrrmc"), FieldType::String, 8}};
        p.records.append({number, maker(k->index), QStringLiteral("店员")});
        QVariant answer;
        QString messages;
        // A bill that another clerk has already confirmed is not an error: it still counts as an
        // answer for answeredAt, but not as this clerk's confirmation.
        if (HostTestDb::callService(c, 34, {kDate, p.toVariant(), QStringLiteral("110000")},
                                    &answer, &messages))
            k->confirmed << number;
        else if (!messages.contains(QStringLiteral("已经确认")))
            shown(k, messages);
        else
            k->answeredAt = m_clock.elapsed();
    }
    // Records the message with its time on the shared timer and returns false, so save reports
    // failure.
    bool shown(Clerk *k, const QString &messages)
    {
        k->errors << QStringLiteral("%1 ms: %2").arg(m_clock.elapsed()).arg(messages);
        return false;
    }

    QString m_url;
    QStringList m_codes;
    // Held by reference, so the timer must outlive the Work, as it does in the test.
    const QElapsedTimer &m_clock;
    std::atomic<bool> m_stop{false};
};

} // namespace

class TstFailover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tenClerksLoseAndDoubleNothing();

private:
    /// A new database on the rig's primary at port with demo goods in plenty; its goods.
    QStringList prepare(const QString &port, const QString &db);
    /// Every clerk's bills and confirmations against what the database at url holds.
    void checkStored(const QString &url, const QList<Clerk *> &clerks, const QStringList &codes);
    // The RDA stock total before any clerk starts; checkStored compares its rise with the
    // confirmed quantities.
    double m_rdaBefore = 0;
};

// The steps chain with &&, so the first failure stops the rest and its error is logged; the code
// list is then empty or short, which the caller's size check catches. RQC stock is raised to a
// million so that no confirmation is refused for stock.
QStringList TstFailover::prepare(const QString &port, const QString &db)
{
    PgDb admin, h;
    QString error;
    DemoOptions demo;
    demo.openMonth = kMonth;
    demo.today = kDate;
    demo.goodsCount = 200;
    QList<QVariantList> rows;
    const bool ok =
            admin.open(nodeUrl(port, QStringLiteral("postgres")), &error) &&
            admin.exec(QStringLiteral("create database %1").arg(db), &error) &&
            DemoServer::build(nodeUrl(port, db), demo, &error) &&
            h.open(nodeUrl(port, db), &error) &&
            h.exec(QStringLiteral("update tbcwsp set f_sl=1000000 where f_cwbm='RQC'"), &error) &&
            h.query(QStringLiteral("select f_spbm from tbcwsp where f_cwbm='RQC' and f_id=''"
                                   " order by f_spbm limit 50"),
                    {}, &rows, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    QStringList codes;
    for (const QVariantList &r : std::as_const(rows))
        codes << r.value(0).toString();
    return codes;
}

void TstFailover::checkStored(const QString &url, const QList<Clerk *> &clerks,
                              const QStringList &codes)
{
    PgDb db;
    QString error;
    QVERIFY2(db.open(url, &error), qPrintable(error));
    QList<QVariantList> heads, lines;
    QVERIFY2(db.query(QStringLiteral("select f_djh, f_zdrbm, f_bssj, f_zt from tb%1_thbsdzb"
                                     " where f_zdrbm like 'T%'")
                              .arg(kMonth),
                      {}, &heads, &error),
             qPrintable(error));
    QVERIFY2(db.query(QStringLiteral("select cb.f_djh, cb.f_spbm, cb.f_bssl from tb%1_thbsdcb cb"
                                     " join tb%1_thbsdzb zb on zb.f_djh=cb.f_djh"
                                     " where zb.f_zdrbm like 'T%' order by cb.f_djh, cb.f_dnxh")
                              .arg(kMonth),
                      {}, &lines, &error),
             qPrintable(error));
    // head maps each number to its header; stored collects lines per number in f_dnxh order, the
    // order billLines produces.
    QHash<QString, QVariantList> head;
    QHash<QString, QList<Line>> stored;
    QSet<QString> identities; // maker and time of saving: what tells a resend
    for (const QVariantList &h : std::as_const(heads)) {
        head.insert(h.at(0).toString(), h);
        // Maker plus trimmed time of saving; a second header with the same pair is a resend stored
        // twice.
        const QString identity = h.at(1).toString() + u' ' + h.at(2).toString().trimmed();
        QVERIFY2(!identities.contains(identity), qPrintable(identity + " stored twice"));
        identities.insert(identity);
    }
    for (const QVariantList &l : std::as_const(lines))
        stored[l.at(0).toString()].append({l.at(1).toString(), l.at(2).toDouble()});
    double confirmedQty = 0;
    for (const Clerk *k : clerks) {
        // Every save a clerk was told of must be there, with its maker, its time and exactly its
        // lines.
        for (const auto &[number, seq] : k->saved) {
            QVERIFY2(head.contains(number), qPrintable(number + " lost"));
            QCOMPARE(head.value(number).at(1).toString(), maker(k->index));
            QCOMPARE(head.value(number).at(2).toString().trimmed(), billTime(seq));
            QCOMPARE(stored.value(number), billLines(codes, k->index, seq));
        }
        // value rather than at, so a missing bill yields an empty status and fails the comparison
        // instead of reading out of range.
        for (const QString &number : k->confirmed)
            QCOMPARE(head.value(number).value(3).toString(), QStringLiteral("1"));
    }
    // Every confirmed T bill counts, including any whose answer no clerk got.
    for (const QVariantList &h : std::as_const(heads))
        if (h.at(3).toString() == u"1")
            for (const Line &l : stored.value(h.at(0).toString()))
                confirmedQty += l.qty;
    QVariant rda;
    QVERIFY2(db.scalar(QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                      " where f_cwbm='RDA' and f_id=''"),
                       {}, &rda, &error),
             qPrintable(error));
    // The rise in RDA stock must equal the confirmed quantities; a lost or doubled confirmation
    // would make the two differ.
    QCOMPARE(rda.toDouble() - m_rdaBefore, confirmedQty);
}

void TstFailover::tenClerksLoseAndDoubleNothing()
{
    const QString dir = qEnvironmentVariable("WHTHBSD_TEST_PG_RIG");
    if (dir.isEmpty())
        QSKIP("WHTHBSD_TEST_PG_RIG (the folder of a running failover rig) is not set");
    const QString script = QFINDTESTDATA("../../../scripts/pg-failover-rig.sh");
    QVERIFY(!script.isEmpty());
    const Rig rig(dir, script);
    QString primary, standby;
    rig.roles(&primary, &standby);
    QVERIFY(!primary.isEmpty() && !standby.isEmpty());
    // The process id keeps this database name apart from other runs.
    const QString name =
            QStringLiteral("failover_clerks_%1").arg(QCoreApplication::applicationPid());
    const QStringList codes = prepare(rig.port(primary), name);
    QVERIFY(codes.size() >= kLines);
    {
        PgDb db;
        QString error;
        QVariant rda;
        // The baseline is read on the primary before any clerk works.
        QVERIFY2(db.open(nodeUrl(rig.port(primary), name), &error) &&
                         db.scalar(QStringLiteral("select coalesce(sum(f_sl),0) from tbcwsp"
                                                  " where f_cwbm='RDA' and f_id=''"),
                                   {}, &rda, &error),
                 qPrintable(error));
        m_rdaBefore = rda.toDouble();
    }
    // Both nodes are in one URL with target_session_attrs=read-write, so libpq connects to
    // whichever node accepts writes, and a reconnect after promotion reaches the new primary.
    const QString url =
            QStringLiteral("postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/%3"
                           "?target_session_attrs=read-write")
                    .arg(rig.port(QStringLiteral("a")), rig.port(QStringLiteral("b")), name);
    // Whatever fails, the standby ends as the primary and the old primary follows it, so
    // that the rig serves the next run.
    bool killed = false, promotedDone = false, rejoined = false;
    // killed is set before the kill command, so a kill that reports failure still leads here to
    // promote and rejoin; once promotion has succeeded, the && skips a second promote.
    const auto restoreRig = qScopeGuard([&] {
        if (killed && !rejoined && (promotedDone || rig.run(QStringLiteral("promote"), standby)))
            rig.run(QStringLiteral("rejoin"), primary);
    });
    QElapsedTimer clock;
    clock.start();
    Work work(url, codes, clock);
    QList<Clerk *> clerks;
    std::vector<std::thread> threads;
    for (int i = 0; i < kClerks; ++i) {
        clerks << new Clerk;
        clerks.last()->index = i;
        // Each thread gets its own Clerk and shares work by reference.
        threads.emplace_back([&work, k = clerks.last()] { work.run(k); });
    }
    // Declared after restoreRig, so on any early exit it runs first: the threads are stopped and
    // joined before the rig is touched, and joinable skips threads that are already joined.
    const auto cleanup = qScopeGuard([&] {
        work.stop();
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
        qDeleteAll(clerks);
    });
    // Three seconds of normal work, then the kill, five seconds without a primary, the promotion,
    // and ten seconds on the new primary.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    killed = true;
    QVERIFY(rig.run(QStringLiteral("kill"), primary));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    promotedDone = rig.run(QStringLiteral("promote"), standby);
    QVERIFY(promotedDone);
    // Every clerk must have had an answer after this moment.
    const qint64 promoted = clock.elapsed();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    work.stop();
    for (std::thread &t : threads)
        t.join();
    for (const Clerk *k : std::as_const(clerks)) {
        QVERIFY2(k->errors.size() <= 1, qPrintable(k->errors.join(u'\n')));
        QVERIFY2(k->answeredAt > promoted, qPrintable(maker(k->index) + " never worked again"));
        QVERIFY(!k->saved.isEmpty());
    }
    // The old standby is now the primary, so the stored state is read from it.
    checkStored(nodeUrl(rig.port(standby), name), clerks, codes);
    // The old primary rejoins as follower; then the test database is dropped with force on the new
    // primary, ignoring any failure of the drop.
    rejoined = rig.run(QStringLiteral("rejoin"), primary);
    QVERIFY(rejoined);
    PgDb admin;
    QString error;
    if (admin.open(nodeUrl(rig.port(standby), QStringLiteral("postgres")), &error))
        admin.exec(QStringLiteral("drop database %1 with (force)").arg(name), &error);
}

QTEST_GUILESS_MAIN(TstFailover)
#include "tst_failover.moc"
