// Opening the entry screen and saving a bill of 1000 lines, end to end, on the demo
// database through the reference host's coordinator. Prints medians in milliseconds.
// A database given with --db is copied first and never changed.
//
//   QT_QPA_PLATFORM=offscreen bench_billentry [runs] [--db <existing.db>]

#include "BenchClock.h"
#include "BenchDb.h"
#include "ColumnGrid.h"
#include "DemoData.h"
#include "HostAllocator.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "UnitThBsdInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

namespace {
QStringList stockedGoods(const QString &path, int n)
{
    QStringList codes;
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "select f_spbm from tbcwsp where f_cwbm='RQC' and f_ID='' and f_sl>=1 "
                       "order by f_spbm limit ?",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, n);
    while (sqlite3_step(st) == SQLITE_ROW)
        codes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return codes;
}

// The floor of a save: what any save of this bill must do, in raw SQL and one transaction:
// the next number of the day, the look for an earlier send of the same bill (bills of this
// maker, date and time), the header, and each line inserted with all its values bound, as
// lines differ. Its connection runs as the host's does (WAL, synchronous as given).
class Floor
{
public:
    Floor(const QString &db, const QString &today, const char *synchronous)
        : m_day(today.toUtf8())
    {
        sqlite3_open_v2(db.toUtf8().constData(), &m_h, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(m_h, (QByteArray("pragma synchronous=") + synchronous).constData(), nullptr,
                     nullptr, nullptr);
        const QString month = today.left(6);
        const QString zb = QStringLiteral("tb%1_thbsdzb").arg(month);
        const QString cb = QStringLiteral("tb%1_thbsdcb").arg(month);
        m_next = QStringLiteral("select max(cast(substr(f_djh,9,4) as integer)) from %1 where "
                                "f_djh>=? and f_djh<=? and length(f_djh)=12 and "
                                "substr(f_djh,9,4) glob '[0-9][0-9][0-9][0-9]'")
                         .arg(zb)
                         .toUtf8();
        m_earlier = QStringLiteral("select f_djh from %1 where f_zdrq=? and f_zdrbm=? and "
                                   "f_bssj=?")
                            .arg(zb)
                            .toUtf8();
        m_header = QStringLiteral("insert into %1 (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_zt,f_bssj) "
                                  "values (?,?,?,?,'0',?)")
                           .arg(zb)
                           .toUtf8();
        m_line = QStringLiteral("insert into %1 (f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,f_spcd,"
                                "f_ggxh,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,f_bssl,f_sl,f_ycwbm,"
                                "f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_scrq,f_ywxh) values "
                                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                         .arg(cb)
                         .toUtf8();
    }
    ~Floor() { sqlite3_close(m_h); }

    /// The floor's bills are stamped a second after the screen's, so that they are no earlier
    /// sends of the screen's bills, nor its of the floor's.
    static constexpr const char *kStamp = "102031";

    /// One save of the bill of these goods, each of quantity qty; milliseconds.
    double run(const QStringList &goods, double qty)
    {
        const auto text = [](sqlite3_stmt *st, int i, const QByteArray &v) {
            sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        };
        QElapsedTimer t;
        t.start();
        sqlite3_exec(m_h, "begin immediate", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_h, m_next.constData(), -1, &st, nullptr);
        text(st, 1, m_day + "0000");
        text(st, 2, m_day + "9999");
        const qint64 seq = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        const QByteArray number = m_day + QByteArray::number(seq + 1).rightJustified(4, '0');
        sqlite3_prepare_v2(m_h, m_earlier.constData(), -1, &st, nullptr);
        text(st, 1, m_day);
        text(st, 2, "0001");
        text(st, 3, kStamp);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(m_h, m_header.constData(), -1, &st, nullptr);
        text(st, 1, number);
        text(st, 2, m_day);
        text(st, 3, "0001");
        text(st, 4, "张三");
        text(st, 5, kStamp);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(m_h, m_line.constData(), -1, &st, nullptr);
        for (int i = 0; i < goods.size(); ++i) {
            text(st, 1, number);
            sqlite3_bind_int(st, 2, i);
            text(st, 3, goods.at(i).toUtf8());
            for (int k : {4, 5, 6, 7, 17, 18, 19})
                text(st, k, QByteArray(""));
            text(st, 8, "个");
            sqlite3_bind_int(st, 9, 0);
            text(st, 10, "个");
            sqlite3_bind_double(st, 11, 1);
            sqlite3_bind_double(st, 12, qty);
            sqlite3_bind_double(st, 13, 0);
            text(st, 14, "RQC");
            text(st, 15, "RDA");
            text(st, 16, "01");
            sqlite3_bind_int(st, 20, i + 1);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(m_h, "commit", nullptr, nullptr, nullptr);
        return t.nsecsElapsed() / 1e6;
    }

private:
    sqlite3 *m_h = nullptr;
    QByteArray m_day, m_next, m_earlier, m_header, m_line;
};
} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 5;
    QString given;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            given = args[++i];
        else
            runs = std::max(1, args[i].toInt());
    }
    QTemporaryDir dir;
    qputenv("QUILMAR_CONFIG_DIR", dir.path().toLocal8Bit());
    DemoOptions options;
    options.goodsCount = 3000;
    QString db;
    if (!BenchDb::prepare(given, QString(), options, dir.filePath(QStringLiteral("demo.sqlite3")),
                          &db))
        return 1;
    // Today is the last making date of the open month's bills.
    QString today;
    {
        sqlite3 *h = nullptr;
        sqlite3_stmt *st = nullptr;
        sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(h, "select f_Csz from tbSysMsg where f_Csmc='dqny'", -1, &st, nullptr);
        QString month;
        if (sqlite3_step(st) == SQLITE_ROW)
            month = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        const QString sql = QStringLiteral("select max(f_zdrq) from tb%1_thbsdzb").arg(month);
        sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            today = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(h);
        if (today.isEmpty())
            today = month + QStringLiteral("28");
    }
    HostSettings settings;
    settings.databasePath = db;
    settings.fixedNow = QDateTime::fromString(today + QStringLiteral("102030"),
                                              QStringLiteral("yyyyMMddhhmmss"));
    auto *coord = new HostCoordinator(settings);
    const QStringList goods = stockedGoods(db, 1000);
    ScriptedPrompter prompts;
    QWidget host;
    host.resize(1000, 700);
    host.show();
    const QByteArray user("\x04"
                          "0001");

    // The floors run between the saves, so that a machine busy with other work weighs on
    // both alike.
    Floor floorNormal(db, today, "NORMAL");
    Floor floorFull(db, today, "FULL");
    QList<double> open;
    QList<double> save;
    QList<double> raw;
    QList<double> saveCpu;
    QList<double> rawCpu;
    QList<double> rawFull;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        auto *screen = OpenScreen<TfrmWhThBsdInput>(
                &host, &host, reinterpret_cast<const uchar *>(user.constData()), &host, coord);
        QCoreApplication::processEvents();
        open << t.nsecsElapsed() / 1e6;
        if (screen->closeAtShow()) {
            std::fprintf(stderr, "the screen could not open: %s\n",
                         qPrintable(prompts.texts().join(QLatin1Char('|'))));
            return 1;
        }

        // A bill of 1000 lines as the grid leaves them once each line was checked. Each run's
        // quantity differs: on the fixed clock the same lines again would be a resend.
        for (const QString &code : goods) {
            TTransferRecord &r = screen->Lines.Add();
            r.f_spbm = code;
            r.f_dwbl = 1;
            r.f_bssl = 1 + run;
            r.f_jldw = QStringLiteral("个");
            r.f_bzjldw = QStringLiteral("个");
            r.f_zyyybm = QStringLiteral("01");
        }
        screen->sgdInput->setRowCount(int(goods.size()) + 3);
        for (int i = 0; i < goods.size(); ++i) {
            screen->sgdInput->setCell(0, i + 1, goods.at(i));
            screen->sgdInput->setCell(7, i + 1, QStringLiteral("%1.00").arg(1 + run));
        }
        screen->sgdInput->setCurrentCell(0, int(goods.size()) + 1); // the new-line row
        t.restart();
        const double cpu = BenchClock::threadCpuMs();
        screen->btnSaveBill->click();
        save << t.nsecsElapsed() / 1e6;
        saveCpu << BenchClock::threadCpuMs() - cpu;
        if (screen->Lines.Count() != 0) {
            std::fprintf(stderr, "the save failed: %s\n",
                         qPrintable(prompts.texts().join(QLatin1Char('|'))));
            return 1;
        }
        // Closed, the screen deletes itself when the event loop next runs; there is no
        // event loop here, so its deletion is sent now (else every run's screen would stay).
        screen->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const double floorCpu = BenchClock::threadCpuMs();
        raw << floorNormal.run(goods, 1 + run);
        rawCpu << BenchClock::threadCpuMs() - floorCpu;
        rawFull << floorFull.run(goods, 1 + run);
    }
    std::printf("runs %d, lines per bill %lld\n", runs, static_cast<long long>(goods.size()));
    std::printf("open entry screen   median %.1f ms\n", BenchClock::median(open));
    std::printf("save 1000-line bill median %.1f ms   floor (raw inserts, one transaction) "
                "%.1f ms   ratio %.2fx (goal <= 1.5x)\n",
                BenchClock::median(save), BenchClock::median(raw),
                BenchClock::median(raw) > 0 ? BenchClock::median(save) / BenchClock::median(raw)
                                            : 0.0);
    std::printf("  fastest save %.1f ms, fastest floor %.1f ms; floor at SQLite's default "
                "synchronous=FULL %.1f ms (the host runs NORMAL)\n",
                *std::min_element(save.cbegin(), save.cend()),
                *std::min_element(raw.cbegin(), raw.cend()), BenchClock::median(rawFull));
    std::printf("  processor time of this thread: save median %.1f ms, floor %.1f ms, ratio "
                "%.2fx\n",
                BenchClock::median(saveCpu), BenchClock::median(rawCpu),
                BenchClock::median(rawCpu) > 0
                        ? BenchClock::median(saveCpu) / BenchClock::median(rawCpu)
                        : 0.0);
    HostContext::reset();
    coord->release();
    return 0;
}
