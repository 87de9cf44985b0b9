// The detail query screen on a demo database with a year of bills: from the search click to
// the rows in the grid, over the last 1, 3 or 12 months, against the floor (the same
// translated statement stepped with the SQLite C API, every column read), with the
// process's peak resident size and what is still resident once the screen has closed.
// A database given with --db is copied first and never changed. Not a test: run by hand.
//
// With --preview it also clicks 预览 after each search and times the click to page 1 drawn,
// with the resident size the preview added; the floor runs are left out then.
//
//   QT_QPA_PLATFORM=offscreen bench_detailquery [--db <file>] [--months N] [--repeat N]
//                                               [--preview]

#include "BenchClock.h"
#include "BenchDb.h"
#include "DetailQuerySql.h"
#include "HostAllocator.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "SqlDialect.h"
#include "UnitThBsdBillSearch.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using BenchClock::peakMb;

// Reads the second field of /proc/self/statm, the resident page count, and turns it into MB: 25600
// pages of 4096 bytes give 100 MB. It returns 0 when the file cannot be opened or has fewer than
// two fields.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * sysconf(_SC_PAGESIZE) / 1048576.0 : 0;
}

// Returns the first column of the first row as text. The result is empty when preparing fails, no
// row comes back or the value is NULL. The statement is finalized on every path.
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

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString given;
    int months = 12;
    int repeat = 3;
    const bool preview = args.contains(QLatin1String("--preview"));
    // The demo data is built around a fixed open month and day, not the clock, so runs without
    // --db see the same bills.
    DemoOptions o = DemoOptions::scaled();
    o.openMonth = QStringLiteral("202406");
    o.today = QStringLiteral("20240615");
    // Arguments are read as name and value pairs. --preview has no value, so --i makes the next
    // step advance by one. With "--preview --months 3", i goes 1, then 0, then 2, which reads
    // "--months" with "3". An unknown name skips the word after it. A --months or --repeat value
    // that is not a number or is below 1 becomes 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--preview"))
            --i;
        else if (args[i] == QLatin1String("--db"))
            given = args[i + 1];
        else if (args[i] == QLatin1String("--months"))
            months = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--goods"))
            o.goodsCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--lines"))
            o.linesPerMonth = args[i + 1].toInt();
    }
    // The temporary directory holds both the database copy and the config directory, and both are
    // removed when main returns.
    QTemporaryDir dir;
    qputenv("QUILMAR_CONFIG_DIR", dir.path().toLocal8Bit());
    QString db;
    // prepare fills db with the path to work on; the run ends with exit code 1 when it fails.
    if (!BenchDb::prepare(given, QString(), o, dir.filePath(QStringLiteral("query.db")), &db))
        return 1;

    sqlite3 *raw = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The open month in tbSysMsg names the bills table, tb<month>_thbsdzb. The latest f_zdrq in
    // that table is the end of the range.
    const QString month = scalar(raw, QStringLiteral("select f_Csz from tbSysMsg where "
                                                     "f_Csmc='dqny'"));
    const QString today =
            scalar(raw, QStringLiteral("select max(f_zdrq) from tb%1_thbsdzb").arg(month));
    const QDate end = QDate::fromString(today, QStringLiteral("yyyyMMdd"));
    // The range starts on the first of the end month, moved back months − 1. End 2024-06-15 with 3
    // months gives 2024-04-01; with 1 month it gives 2024-06-01.
    const QDate begin = QDate(end.year(), end.month(), 1).addMonths(1 - months);
    const QString b = begin.toString(QStringLiteral("yyyyMMdd"));
    const QString e = end.toString(QStringLiteral("yyyyMMdd"));

    // The floor: the statement the screen sends, translated, stepped in SQLite alone.
    const QString sql = DetailQuerySql::statement(QStringLiteral("SQLSERVER"), b, e, QString());
    QString translated, error;
    if (!SqlDialect::translate(sql, &translated, &error)) {
        std::fprintf(stderr, "translate: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray utf8 = translated.toUtf8();
    QList<double> floor, floorCpu;
    qint64 floorRows = 0;
    double rawBytes = 0;
    // With --preview the loop runs zero times, so both floor lists stay empty and floorRows and
    // rawBytes stay 0.
    for (int i = 0; i < (preview ? 0 : repeat); ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = BenchClock::processCpuMs();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, utf8.constData(), int(utf8.size()), &st, nullptr);
        // Both counts are reset on each repeat, so the printed row count and raw size come from
        // the last floor run.
        floorRows = 0;
        rawBytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++floorRows;
            // Each column is asked for as text, so SQLite converts every value. Its byte length
            // then adds to the raw size that the peak goal is measured against.
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                sqlite3_column_text(st, c);
                rawBytes += sqlite3_column_bytes(st, c);
            }
        }
        sqlite3_finalize(st);
        floor << t.nsecsElapsed() / 1e6;
        floorCpu << BenchClock::processCpuMs() - c0;
    }
    // The connection is closed before the screen opens. floorPeak therefore holds the peak of the
    // floor runs alone.
    sqlite3_close(raw);
    const double floorPeak = peakMb();

    HostSettings settings;
    settings.databasePath = db;
    // The screen's "now" is pinned to the last bill day, so any date the screen fills in from the
    // clock falls inside the data.
    settings.fixedNow = QDateTime(end, QTime(10, 20, 30));
    auto *coord = new HostCoordinator(settings);
    ScriptedPrompter prompts;
    // The condition builder confirmed as it is: no condition.
    const auto confirm = [](const PromptRequest &r) {
        if (auto *ok = r.dialog->findChild<QPushButton *>(QStringLiteral("btnOK")))
            ok->click();
        return PromptAnswer{r.dialog->result(), {}};
    };
    QWidget host;
    host.resize(1000, 700);
    host.show();
    const QByteArray user("\x04"
                          "0001");
    QList<double> search, searchCpu, previews, previewAdded;
    double previewPeak = 0;
    int rows = 0;
    double afterClose = 0;
    // Taken once, before the first screen opens; afterClose is compared against it.
    const double before = residentMb();
    for (int i = 0; i < repeat; ++i) {
        // A new screen is opened on each repeat. Processing events lets it finish setting up
        // before its dates are set.
        auto *s = OpenScreen<TFrmWhThBsdBillSearch>(
                &host, &host, reinterpret_cast<const uchar *>(user.constData()), &host, coord);
        QCoreApplication::processEvents();
        s->edtrzrq_b->setDate(begin);
        s->edtrzrq_e->setDate(end);
        // The answer must be set before the click, because the search raises the condition builder
        // as a prompt.
        prompts.answerWith(confirm);
        QElapsedTimer t;
        t.start();
        const double c0 = BenchClock::processCpuMs();
        s->btnSearch->click();
        // The rows arrive in parts: the search ends with the last of them.
        while (s->queryRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The last pass drains what the final part posted, so the grid holds every row before the
        // timer is read.
        QCoreApplication::processEvents();
        search << t.nsecsElapsed() / 1e6;
        searchCpu << BenchClock::processCpuMs() - c0;
        rows = s->cdspass->recordCount();
        // Any prompt the script did not answer ends the run with exit code 1 and prints the prompt
        // texts.
        if (prompts.unscriptedCount() != 0) {
            std::fprintf(stderr, "unexpected prompt: %s\n",
                         qPrintable(prompts.texts().join(QLatin1Char('|'))));
            return 1;
        }
        if (preview) {
            // Page 1 drawn as the preview shows it first, then the preview closed.
            const double rss0 = residentMb();
            double added = 0;
            // The time is taken inside the answer, once page index 0 is rendered at 96 dpi. It
            // therefore covers the click through to the drawn page, and rejecting then closes the
            // preview. If no preview dialog is prompted, added stays 0.
            prompts.answerWith([&](const PromptRequest &r) {
                if (auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog)) {
                    const QImage page = d->engine().renderPage(0, 96);
                    previews << t.nsecsElapsed() / 1e6;
                    added = residentMb() - rss0;
                    if (page.isNull())
                        std::fprintf(stderr, "page 1 not drawn\n");
                }
                return PromptAnswer{QDialog::Rejected, {}};
            });
            t.start();
            s->btnPreview->click();
            previewAdded << added;
            // Read after each preview, so the printed peak is the one after the last repeat.
            previewPeak = peakMb();
        }
        s->close();
        delete s;
        QCoreApplication::processEvents();
        // Overwritten each repeat: the printed value is after the last screen closed.
        afterClose = residentMb();
    }
    std::printf("detail query, %d month(s) %s..%s: %d rows (floor %lld), raw result %.0f MB\n",
                months, qPrintable(b), qPrintable(e), rows, qlonglong(floorRows),
                rawBytes / 1048576.0);
    std::printf("search click -> rows in grid  median %9.1f ms\n", BenchClock::median(search));
    // The ratio prints 0 when the floor median is not positive, as in preview mode.
    std::printf("floor (C API, same statement) median %9.1f ms   ratio %.2fx (goal <= 1.3x)\n",
                BenchClock::median(floor),
                BenchClock::median(floor) > 0
                        ? BenchClock::median(search) / BenchClock::median(floor)
                        : 0.0);
    std::printf("CPU time: search %.1f ms, floor %.1f ms, ratio %.2fx\n",
                BenchClock::median(searchCpu), BenchClock::median(floorCpu),
                BenchClock::median(floorCpu) > 0
                        ? BenchClock::median(searchCpu) / BenchClock::median(floorCpu)
                        : 0.0);
    // The goal is twice the raw result bytes from the last floor run.
    std::printf("peak resident %.0f MB (floor run alone %.0f MB; goal <= 2 x raw = %.0f MB)\n",
                peakMb(), floorPeak, 2 * rawBytes / 1048576.0);
    if (preview)
        std::printf("preview click -> page 1 drawn median %9.1f ms, resident added %.0f MB, "
                    "peak resident %.0f MB\n",
                    BenchClock::median(previews), BenchClock::median(previewAdded), previewPeak);
    std::printf("resident before the screen %.0f MB, after it closed %.0f MB\n", before,
                afterClose);
    HostContext::reset();
    coord->release();
    return 0;
}
