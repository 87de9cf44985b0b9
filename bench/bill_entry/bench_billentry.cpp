// Opening the entry screen and saving a bill of 1000 lines, end to end, on the demo
// database through the reference host's coordinator. Prints medians in milliseconds.
// A database given with --db is copied first and never changed.
//
//   QT_QPA_PLATFORM=offscreen bench_billentry [runs] [--db <existing.db>]

#include "BenchDb.h"
#include "ColumnGrid.h"
#include "DemoData.h"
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
#include <sqlite3.h>

namespace {
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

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
} // namespace

int main(int argc, char **argv)
{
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

    QList<double> open;
    QList<double> save;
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
        screen->btnSaveBill->click();
        save << t.nsecsElapsed() / 1e6;
        if (screen->Lines.Count() != 0) {
            std::fprintf(stderr, "the save failed: %s\n",
                         qPrintable(prompts.texts().join(QLatin1Char('|'))));
            return 1;
        }
        screen->close();
        QCoreApplication::processEvents();
    }
    // The floor of a save: the same header and lines inserted in one raw transaction.
    QList<double> floor;
    {
        sqlite3 *h = nullptr;
        sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        const QString month = today.left(6);
        const QByteArray header =
                QStringLiteral("insert into tb%1_thbsdzb (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_zt,"
                               "f_bssj) values (?,?,'0001','张三','0','102030')")
                        .arg(month)
                        .toUtf8();
        const QByteArray line =
                QStringLiteral("insert into tb%1_thbsdcb (f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,"
                               "f_spcd,f_ggxh,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,f_bssl,f_sl,"
                               "f_ycwbm,f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_scrq,f_ywxh) values "
                               "(?,?,?,'','','','','个',0,'个',1,1,1,'RQC','RDA','01','','',"
                               "'',0)")
                        .arg(month)
                        .toUtf8();
        for (int run = 0; run < runs; ++run) {
            const QByteArray number =
                    QStringLiteral("F%1").arg(run, 11, 10, QLatin1Char('0')).toUtf8();
            QElapsedTimer t;
            t.start();
            sqlite3_exec(h, "begin immediate", nullptr, nullptr, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, header.constData(), -1, &st, nullptr);
            sqlite3_bind_text(st, 1, number.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, today.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_finalize(st);
            sqlite3_prepare_v2(h, line.constData(), -1, &st, nullptr);
            for (int i = 0; i < goods.size(); ++i) {
                sqlite3_bind_text(st, 1, number.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(st, 2, i + 1);
                sqlite3_bind_text(st, 3, goods.at(i).toUtf8().constData(), -1, SQLITE_TRANSIENT);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
            floor << t.nsecsElapsed() / 1e6;
        }
        sqlite3_close(h);
    }
    std::printf("runs %d, lines per bill %lld\n", runs, static_cast<long long>(goods.size()));
    std::printf("open entry screen   median %.1f ms\n", median(open));
    std::printf("save 1000-line bill median %.1f ms   floor (raw inserts, one transaction) "
                "%.1f ms   ratio %.2fx (goal <= 1.5x)\n",
                median(save), median(floor),
                median(floor) > 0 ? median(save) / median(floor) : 0.0);
    HostContext::reset();
    coord->release();
    return 0;
}
