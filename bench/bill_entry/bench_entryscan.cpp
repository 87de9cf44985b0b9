// Scanning at the entry screen on a large goods table: the work of one scan (the Enter after
// a barcode: its goods, the checks, the line) through the real screen and the reference
// host's coordinator, for a scan that adds a line and for one that adds to a line already on
// the bill. Beside it the floor: the reads any scan needs, as prepared indexed statements
// in SQLite alone (the goods of the barcode with its pack, the goods' control row, the
// bundle row, the stock at RQC), measured in the same run.
//
//   QT_QPA_PLATFORM=offscreen bench_entryscan [--goods N | --db <existing.db>] [--scans N]
//
// A database given with --db is copied first and never changed; without it a demo database
// of N goods (default 200 000) is built.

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

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {
struct Scan
{
    QString barcode;
    QString code;
};

/// Goods with stock enough for two scans of their largest pack, spread over the table: the
/// barcode of each goods' own unit, and another of its barcodes for the repeat when it has
/// one.
void stockedBarcodes(const QString &path, int n, QList<Scan> &first, QList<Scan> &again)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    const char *sql =
            "select cw.f_spbm, min(tm.f_sptm), max(tm.f_sptm) from tbcwsp cw join tbsptm tm "
            "on tm.f_spbm=cw.f_spbm and tm.f_sptm<>'' join tbspda da on da.f_spbm=cw.f_spbm "
            "and da.f_xsdj>0 and da.f_mj=1 where cw.f_cwbm='RQC' and cw.f_ID='' "
            "and cw.f_spbm not in (select f_spbm from tbkbsp) group by cw.f_spbm "
            "having min(cw.f_sl) >= 2*max(tm.f_dwbl) + 2 order by cw.f_spbm";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "goods: %s\n", sqlite3_errmsg(db));
    QList<Scan> all;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto text = [st](int i) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        };
        all.append({text(1), text(0)});
        again.append({text(2), text(0)});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Every k-th, so that the goods come from the whole table.
    const qsizetype step = std::max<qsizetype>(1, all.size() / std::max(1, n));
    QList<Scan> pickedAgain;
    for (qsizetype i = 0; i < all.size() && first.size() < n; i += step) {
        first.append(all.at(i));
        pickedAgain.append(again.at(i));
    }
    again = pickedAgain;
}

/// The floor of one scan: the reads every scan needs, prepared once, bound per scan.
class Floor
{
public:
    explicit Floor(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        prepare(m_goods, "select da.*, tm.* from tbsptm tm join tbspda da on "
                         "da.f_spbm=tm.f_spbm where tm.f_sptm=?");
        prepare(m_control, "select kz.*, jyzt.* from tblsdkz kz join tbspjyztda jyzt on "
                           "kz.f_jyztbm=jyzt.f_jyztbm where kz.f_spbm=?");
        prepare(m_bundle, "select f_spbm from tbkbsp where f_spbm=?");
        prepare(m_stock, "select f_sl from tbcwsp where f_cwbm='RQC' and f_ID='' and f_spbm=?");
    }
    ~Floor()
    {
        for (sqlite3_stmt *s : {m_goods, m_control, m_bundle, m_stock})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    double run(const Scan &s)
    {
        QElapsedTimer t;
        t.start();
        read(m_goods, s.barcode);
        read(m_control, s.code);
        read(m_bundle, s.code);
        read(m_stock, s.code);
        return t.nsecsElapsed() / 1e6;
    }

private:
    void prepare(sqlite3_stmt *&st, const char *sql)
    {
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(m_db));
    }
    static void read(sqlite3_stmt *st, const QString &key)
    {
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                sqlite3_column_text(st, i);
        sqlite3_reset(st);
    }
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_goods = nullptr;
    sqlite3_stmt *m_control = nullptr;
    sqlite3_stmt *m_bundle = nullptr;
    sqlite3_stmt *m_stock = nullptr;
};

void key(QWidget *target, Qt::Key k, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

struct Times
{
    QList<double> wall;
    QList<double> cpu;
    QList<double> floor;
    int refused = 0;
};

void print(const char *what, const Times &t)
{
    const double w = BenchClock::median(t.wall);
    const double f = BenchClock::median(t.floor);
    std::printf("%-22s scans %3lld  median %.2f ms (processor %.2f ms)   floor %.3f ms   ratio "
                "%.1fx   refused %d\n",
                what, static_cast<long long>(t.wall.size()), w, BenchClock::median(t.cpu), f,
                f > 0 ? w / f : 0.0, t.refused);
}
} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString given;
    int goodsCount = 200000;
    int scans = 200;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--db"))
            given = args[++i];
        else if (args[i] == QLatin1String("--goods"))
            goodsCount = args[++i].toInt();
        else if (args[i] == QLatin1String("--scans"))
            scans = std::max(1, args[++i].toInt());
    }
    QTemporaryDir dir;
    qputenv("QUILMAR_CONFIG_DIR", dir.path().toLocal8Bit());
    DemoOptions options;
    options.goodsCount = goodsCount;
    QString db;
    if (!BenchDb::prepare(given, QString(), options, dir.filePath(QStringLiteral("demo.sqlite3")),
                          &db))
        return 1;
    QList<Scan> first;
    QList<Scan> again;
    stockedBarcodes(db, scans, first, again);
    QString month;
    {
        sqlite3 *h = nullptr;
        sqlite3_stmt *st = nullptr;
        sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(h, "select count(*) from tbspda where f_mj=1", -1, &st, nullptr);
        const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        sqlite3_prepare_v2(h, "select f_Csz from tbSysMsg where f_Csmc='dqny'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            month = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(h);
        std::printf("goods %lld; scanning %lld goods, then each again\n", n,
                    static_cast<long long>(first.size()));
    }

    HostSettings settings;
    settings.databasePath = db;
    // A day of the open month, or the screen would ask for the month to be carried forward.
    settings.fixedNow = QDateTime::fromString(month + QStringLiteral("15102030"),
                                              QStringLiteral("yyyyMMddhhmmss"));
    auto *coord = new HostCoordinator(settings);
    ScriptedPrompter prompts;
    QWidget host;
    host.resize(1000, 700);
    host.show();
    const QByteArray user("\x04"
                          "0001");
    auto *screen = OpenScreen<TfrmWhThBsdInput>(
            &host, &host, reinterpret_cast<const uchar *>(user.constData()), &host, coord);
    QCoreApplication::processEvents();
    if (screen->closeAtShow()) {
        std::fprintf(stderr, "the screen could not open: %s\n",
                     qPrintable(prompts.texts().join(QLatin1Char('|'))));
        return 1;
    }
    screen->setScanMode(true);
    TAdvColumnGrid *grid = screen->sgdInput;
    grid->setCurrentCell(0, 1);

    Floor floor(db);
    const auto scanOne = [&](const Scan &s, Times &t) {
        QWidget *target = grid->editorOpen() ? static_cast<QWidget *>(grid->editor()) : grid;
        for (QChar c : s.barcode)
            key(target, Qt::Key(c.unicode()), QString(c));
        QElapsedTimer w;
        w.start();
        const double cpu = BenchClock::threadCpuMs();
        key(target, Qt::Key_Return, QStringLiteral("\r"));
        const double ms = w.nsecsElapsed() / 1e6;
        const double cpuMs = BenchClock::threadCpuMs() - cpu;
        // A refusal names its barcode first; a taken scan does not.
        if (screen->lblStatus->text().startsWith(s.barcode + QStringLiteral("："))) {
            ++t.refused;
            if (t.refused <= 3)
                std::printf("  refused: %s\n", qPrintable(screen->lblStatus->text()));
        } else {
            t.wall << ms;
            t.cpu << cpuMs;
        }
        t.floor << floor.run(s);
    };
    Times added;
    Times repeated;
    for (const Scan &s : first)
        scanOne(s, added);
    for (const Scan &s : again)
        scanOne(s, repeated);
    if (!prompts.texts().isEmpty())
        std::printf("  boxes opened: %s\n", qPrintable(prompts.texts().join(QLatin1Char('|'))));
    std::printf("lines on the bill %d\n", screen->Lines.Count());
    print("scan, new line", added);
    print("scan, one more on line", repeated);

    // The scanned bill is not saved: give it up when the screen asks.
    prompts.answerWith([](const PromptRequest &r) {
        if (auto *b = r.dialog->findChild<QAbstractButton *>(QStringLiteral("btnDiscard")))
            b->click();
        return PromptAnswer{r.dialog->result(), {}};
    });
    screen->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HostContext::reset();
    coord->release();
    return 0;
}
