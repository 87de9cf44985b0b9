// Opening the confirmation screen on an unconfirmed bill of 1000 lines, end to end through
// the reference host's coordinator: from the screen's creation until its grid holds the
// lines and has been painted. Against the floor measured in the same run: the host's
// statement for loading a bill stepped with the SQLite C API (every column read), and the
// same 1000 rows and 14 columns of texts put into a plain QTableWidget (one
// QTableWidgetItem per cell) that is then shown and painted. Medians in milliseconds.
// A database given with --db is copied first and never changed.
//
//   QT_QPA_PLATFORM=offscreen bench_billconfirm [runs] [--db <existing.db>] [--lines N]
//                                               [--screenshot <file.png>]

#include "BenchClock.h"
#include "BenchDb.h"
#include "ColumnGrid.h"
#include "DemoData.h"
#include "HostAllocator.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "UnitThBsdQr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// First column of the first row as text. Empty when preparation fails, there is no row, or the
// value is NULL.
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

// Runs the statement text. On failure it prints the text with SQLite's message and frees that
// message.
bool exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), message ? message : "");
    sqlite3_free(message);
    return false;
}

// Builds the text with the byte count SQLite reports, so a NULL column gives an empty string.
QString columnText(sqlite3_stmt *st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                             sqlite3_column_bytes(st, c));
}

// Titles of the floor's table, in the order its cells are built below.
const char *const kHeaders[] = {"商品编码",     "商品货号", "商品条码",   "商品名称", "整件单位",
                                "整件数量",     "零头单位", "零头数量",   "合计数量", "原储位编码",
                                "目标储位编码", "原因编码", "原因助记符", "原因名称"};

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 7;
    int lines = 1000;
    QString given;
    QString screenshot;
    // --db, --screenshot and --lines take the next argument. Any other argument is read as the run
    // count, and a non-number gives 0, raised to 1.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            given = args[++i];
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i] == QLatin1String("--lines") && i + 1 < args.size())
            lines = std::max(1, args[++i].toInt());
        else
            runs = std::max(1, args[i].toInt());
    }
    QTemporaryDir dir;
    // Set before the coordinator and any screen are created.
    qputenv("QUILMAR_CONFIG_DIR", dir.path().toLocal8Bit());
    DemoOptions options;
    // At least one goods item per bill line. The insert still only takes f_mj=1 goods, so stored
    // reports how many lines really went in.
    options.goodsCount = std::max(3000, lines);
    QString db;
    if (!BenchDb::prepare(given, QString(), options, dir.filePath(QStringLiteral("demo.sqlite3")),
                          &db))
        return 1;

    // The bill: the open month's last number, made today, unconfirmed, one line per goods
    // item; every other line in packs of 12 so that whole and loose quantities are split.
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The bill date is the latest in the open month, or day 28 when the month has no bills. The
    // number appends 9999, so 20240615 gives 202406159999.
    const QString month = scalar(raw, QStringLiteral("select f_Csz from tbSysMsg where "
                                                     "f_Csmc='dqny'"));
    QString today = scalar(raw, QStringLiteral("select max(f_zdrq) from tb%1_thbsdzb").arg(month));
    if (today.isEmpty())
        today = month + QStringLiteral("28");
    const QString billNo = today + QStringLiteral("9999");
    const QString zb = QStringLiteral("tb%1_thbsdzb").arg(month);
    const QString cb = QStringLiteral("tb%1_thbsdcb").arg(month);
    sqlite3_stmt *rs = nullptr;
    // The first reason by code. Three empty texts when the reason table is empty.
    QStringList reason{QString(), QString(), QString()};
    if (sqlite3_prepare_v2(raw, "select f_yybm,f_zjf,f_yymc from tbYyda order by f_yybm", -1, &rs,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(rs) == SQLITE_ROW)
        reason = {columnText(rs, 0), columnText(rs, 1), columnText(rs, 2)};
    sqlite3_finalize(rs);
    // One transaction. Any earlier bill with this number is deleted first, so the inserts cannot
    // collide. The header is unconfirmed (f_zt '0').
    if (!exec(raw, QStringLiteral("begin")) ||
        !exec(raw, QStringLiteral("delete from %1 where f_djh='%2'").arg(cb, billNo)) ||
        !exec(raw, QStringLiteral("delete from %1 where f_djh='%2'").arg(zb, billNo)) ||
        !exec(raw, QStringLiteral("insert into %1 (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_zt,f_bssj)"
                                  " values ('%2','%3','0001','张三','0','102030')")
                           .arg(zb, billNo, today)) ||
        !exec(raw, QStringLiteral("insert into %1 (f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,f_spcd,"
                                  "f_ggxh,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,f_bssl,f_sl,f_ycwbm,"
                                  "f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_scrq,f_ywxh)"
                                  " select '%2',n,f_spbm,f_sphh,'',f_spcd,f_ggxh,f_jldw,"
                                  "n %% 2,case when n %% 2=1 then '箱' else f_jldw end,"
                                  "case when n %% 2=1 then 12 else 1 end,n %% 37+0.5,f_sl,"
                                  "'RQC','RDA','%3','%4','%5','',0 from (select row_number() "
                                  "over (order by f_spbm) n,* from tbspda where f_mj=1 order "
                                  "by f_spbm limit %6)")
                           .arg(cb, billNo, reason.at(0), reason.at(1), reason.at(2))
                           .arg(lines)
                           .replace(QStringLiteral("%%"), QStringLiteral("%"))) ||
        !exec(raw, QStringLiteral("commit")))
        return 1;
    const int stored =
            scalar(raw, QStringLiteral("select count(*) from %1 where f_djh='%2'").arg(cb, billNo))
                    .toInt();

    // The floor's statement: what the host runs for loading a bill.
    const QByteArray sql =
            QStringLiteral(
                    "select cb.f_spbm,cb.f_sphh,coalesce(sp.f_spmc,''),cb.f_sptm,cb.f_spcd,"
                    "cb.f_ggxh,cb.f_bzjldw,zb.f_djh,cb.f_dnxh,zb.f_zdrq,zb.f_zdrbm,zb.f_zdrmc,"
                    "zb.f_qrrbm,zb.f_qrrmc,zb.f_qrrq,cb.f_jldwlx,cb.f_jldw,cb.f_dwbl,cb.f_yybm,"
                    "cb.f_yyzjf,cb.f_yynl,cb.f_ycwbm,cb.f_mbcwbm,zb.f_zt,cb.f_bssl"
                    " from %1 zb join %2 cb on cb.f_djh=zb.f_djh"
                    " left join tbspda sp on sp.f_spbm=cb.f_spbm"
                    " where zb.f_djh=? order by cb.f_dnxh")
                    .arg(zb, cb)
                    .toUtf8();

    HostSettings settings;
    settings.databasePath = db;
    // 10:20:30 on the bill's day, matching the f_bssj written into its header.
    settings.fixedNow = QDateTime::fromString(today + QStringLiteral("102030"),
                                              QStringLiteral("yyyyMMddhhmmss"));
    auto *coord = new HostCoordinator(settings);
    // Counts prompts. Any prompt while the screen opens fails the run below.
    ScriptedPrompter prompts;
    // One widget serves as application window, notify control and parent, so the screen is sized
    // to 1000 by 700.
    QWidget host;
    host.resize(1000, 700);
    host.show();
    QCoreApplication::processEvents();
    // Length byte 4 followed by four code bytes. The literal is split because 0 is a hex digit and
    // would otherwise extend the \x escape.
    const QByteArray user("\x04"
                          "0001");

    QList<double> open, query, fill, openCpu, floorCpu;
    int shownLines = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        double c0 = BenchClock::processCpuMs();
        // The time runs from creation through processEvents, so layout and painting are counted,
        // along with the whole process's CPU time.
        auto *screen = OpenScreen<TfrmWhThBsdQr>(
                &host, &host, reinterpret_cast<const uchar *>(user.constData()), &host, coord);
        QCoreApplication::processEvents();
        open << t.nsecsElapsed() / 1e6;
        openCpu << BenchClock::processCpuMs() - c0;
        shownLines = screen->Lines.Count();
        // The bench stops, printing any prompt texts, when the screen would close at show, opened
        // another bill, has an empty checked cell, or prompted.
        if (screen->closeAtShow() || screen->CurrentBillNo != billNo ||
            screen->sgdInput->Cells(0, shownLines) == QString() || prompts.count() != 0) {
            std::fprintf(stderr, "the screen did not open on %s: %s\n", qPrintable(billNo),
                         qPrintable(prompts.texts().join(QLatin1Char('|'))));
            return 1;
        }
        if (run == 0 && !screenshot.isEmpty())
            host.grab().save(screenshot);
        // Close, delete and event processing happen outside both timers.
        screen->close();
        delete screen;
        QCoreApplication::processEvents();

        // The floor: the statement alone, then the rows as texts in a plain table.
        t.restart();
        c0 = BenchClock::processCpuMs();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, sql.constData(), int(sql.size()), &st, nullptr);
        sqlite3_bind_text(st, 1, billNo.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        QList<QStringList> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            // With a ratio above 1, whole = floor(qty / ratio) and loose is the rest: 13.5 with
            // ratio 12 gives 1 and 1.5. Ratio 1 leaves whole 0 and loose = qty.
            const double ratio = sqlite3_column_double(st, 17);
            const double qty = sqlite3_column_double(st, 24);
            double whole = 0;
            double loose = qty;
            if (ratio > 1) {
                whole = std::floor(qty / ratio);
                loose = qty - whole * ratio;
            }
            // Every column is read, as the floor's definition requires, even those the table does
            // not show.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
            // Cells in kHeaders order. Both locations are the fixed ones the bill was written
            // with.
            cells << columnText(st, 0) << columnText(st, 1) << columnText(st, 3)
                  << columnText(st, 2) << columnText(st, 16) << QString::number(whole, 'f', 2)
                  << columnText(st, 6) << QString::number(loose, 'f', 2)
                  << QString::number(qty, 'f', 2) << QStringLiteral("RQC") << QStringLiteral("RDA")
                  << columnText(st, 18) << columnText(st, 19) << columnText(st, 20);
            rows << cells;
        }
        sqlite3_finalize(st);
        query << t.nsecsElapsed() / 1e6;
        t.restart();
        auto *table = new QTableWidget(&host);
        table->setColumnCount(14);
        QStringList headers;
        for (const char *h : kHeaders)
            headers << QString::fromUtf8(h);
        table->setHorizontalHeaderLabels(headers);
        table->verticalHeader()->setDefaultSectionSize(19);
        table->setRowCount(int(rows.size()) + 2);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 14; ++c)
                table->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
        // The table is sized to the host, as the screen is, so both paint the same area.
        table->resize(host.size());
        table->show();
        // Showing and painting are counted in fill, as the screen's time includes them.
        QCoreApplication::processEvents();
        fill << t.nsecsElapsed() / 1e6;
        floorCpu << BenchClock::processCpuMs() - c0;
        delete table;
        QCoreApplication::processEvents();
    }
    sqlite3_close(raw);

    // The floor is the sum of the two medians. The wall ratio is open over floor, with the 3x goal
    // printed beside it.
    const double floor = BenchClock::median(query) + BenchClock::median(fill);
    std::printf("runs %d, bill %s of %d lines (%d shown)\n", runs, qPrintable(billNo), stored,
                shownLines);
    std::printf("open confirmation screen  median %7.1f ms\n", BenchClock::median(open));
    std::printf("floor: query %.1f ms + plain table %.1f ms = %.1f ms   ratio %.2fx "
                "(goal <= 3x)\n",
                BenchClock::median(query), BenchClock::median(fill), floor,
                floor > 0 ? BenchClock::median(open) / floor : 0.0);
    // CPU ratio from medians of process time, less affected by other work on the machine.
    std::printf("CPU time: open %.1f ms, floor %.1f ms, ratio %.2fx\n", BenchClock::median(openCpu),
                BenchClock::median(floorCpu),
                BenchClock::median(floorCpu) > 0
                        ? BenchClock::median(openCpu) / BenchClock::median(floorCpu)
                        : 0.0);
    // Reset before the coordinator reference made above is released.
    HostContext::reset();
    coord->release();
    return 0;
}
