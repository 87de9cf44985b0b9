// Builds the scaled demo database (200 000 goods, 12 months of 100 000 bill lines) and
// reports its build time and size, or copies the one given with --db (never changing it),
// then times the module's heaviest statements on it through the coordinator against the
// floor: the same translated statement stepped with the SQLite C API, every column read.
// Not a test: run it by hand.
//
//   bench_demodb [--db <existing.db>] [--keep <file.db>] [--goods N] [--lines N] [--repeat N]

#include "BenchDb.h"
#include "DemoData.h"
#include "HostAllocator.h"
#include "HostCoordinator.h"
#include "SqlDialect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// What the entry grid adds to every goods lookup: goods recorded at RQC (the goods code
// cell is empty on a new line).
const char *const kAtRqcByName =
        " and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
        "f_Id=''  and f_spmc like '%')";
// Same filter as above for the goods code search (mode 0). The pattern '%' matches any non-null
// text, so the filter only keeps goods with a tbcwsp row at RQC whose f_Id is empty.
const char *const kAtRqcByCode =
        " and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
        "f_Id=''  and f_spbm like '%')";
// Same filter for the article number search (mode 2).
const char *const kAtRqcByArticle =
        " and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
        "f_Id=''  and f_sphh like '%')";
// Barcode variant: it tests tm.f_spbm because the barcode statement reads barcodes under the alias
// tm, and it has no like clause.
const char *const kAtRqcBarcode =
        " and tm.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where f_cwbm='RQC' and "
        "f_Id='' )";
// Derived barcode table: rows counted in whole units, plus loose-unit rows whose ratio is 1. The
// union also drops duplicate rows. It is used as tm in the mode 3 case.
const char *const kD2 = "(select * from tbsptm  where f_zjdw=1 union select * from tbsptm  "
                        "where f_zjdw=0 and f_dwbl=1 ) ";

// One timed statement: the label printed in the table, the coordinator method to call
// (OpenDataPacket for lookups, OpenRecordset for the detail queries), and the SQL Server text as
// the screens send it.
struct Case
{
    const char *name;
    int dispId;
    QString sql;
};

// Upper middle after sorting: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives index 2, that is 3. v
// must not be empty. Both lists below always hold at least one time, because repeat is at least 1
// and a failed run still pushes its time before breaking.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // The open month and today are pinned so that the tb202406 tables and the 20230701 to 20240615
    // bounds hard-coded in the statements below exist in a built database.
    DemoOptions o = DemoOptions::scaled();
    o.openMonth = QStringLiteral("202406");
    o.today = QStringLiteral("20240615");
    QString keep, given;
    int repeat = 5;
    // Options are read in pairs from index 1. An unknown option skips its value, and a last option
    // with no value is ignored. A non-numeric --repeat reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
        else if (args[i] == QLatin1String("--db"))
            given = args[i + 1];
        else if (args[i] == QLatin1String("--goods"))
            o.goodsCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--lines"))
            o.linesPerMonth = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
    }
    // The temporary directory is removed when main returns, so the work database only outlives the
    // run when --keep names a path outside it.
    QTemporaryDir dir;
    QString path;
    if (!BenchDb::prepare(given, keep, o, dir.filePath(QStringLiteral("scaled.db")), &path))
        return 1;
    std::printf("file size: %.1f MB\n", QFileInfo(path).size() / (1024.0 * 1024.0));

    HostSettings hs;
    hs.databasePath = path;
    // Same day as o.today, so the host's dates agree with the built data.
    hs.fixedNow = QDateTime(QDate(2024, 6, 15), QTime(9, 0));
    // This reference is given up by c->release() at the end.
    auto *c = new HostCoordinator(hs);
    if (!c->isOpen()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(c->openError()));
        return 1;
    }

    // The detail query over the twelve months of bills, as the query screen sends it.
    QString detail;
    // Twelve branches, 2023-07 through 2024-06, each on its own month tables (the first reads
    // tb202307_thbsdzb). All share one date range and are joined by Union All before the outer
    // order by.
    for (QDate m(2023, 7, 1); m <= QDate(2024, 6, 1); m = m.addMonths(1)) {
        const QString ym = m.toString(QStringLiteral("yyyyMM"));
        detail += (detail.isEmpty() ? QString() : QStringLiteral(" Union All ")) +
                  QStringLiteral(
                          " Select cb.*, case when f_zt='0' then '未确认' else '确认' end f_zt , "
                          "f_zdrq ,zb.f_zdrbm ,zb.f_zdrmc ,f_qrrq ,zb.f_qrrbm ,zb.f_qrrmc , "
                          "Isnull(yy.f_yymc,'') f_yymc,spda.f_spmc   From  tb%1_thbsdzb zb  Left "
                          "join tb%1_thbsdcb cb on cb.f_djh=zb.f_djh  Left Join tbSpda Spda On "
                          "cb.f_Spbm=Spda.f_Spbm  Left Join tbyyda yy on cb.f_yybm=yy.f_yybm "
                          " where zb.f_zdrq>='%2' and zb.f_zdrq<='%3' ")
                          .arg(ym, QStringLiteral("20230701"), QStringLiteral("20240615"));
    }
    // The same query limited to the open month's tables, 20240601 to 20240615.
    const QString detailOneMonth = QStringLiteral(
            "select * from ( Select cb.*, case when f_zt='0' then '未确认' else '确认' "
            "end f_zt , f_zdrq ,zb.f_zdrbm ,zb.f_zdrmc ,f_qrrq ,zb.f_qrrbm ,zb.f_qrrmc , "
            "Isnull(yy.f_yymc,'') f_yymc,spda.f_spmc   From  tb202406_thbsdzb zb  Left "
            "join tb202406_thbsdcb cb on cb.f_djh=zb.f_djh  Left Join tbSpda Spda On "
            "cb.f_Spbm=Spda.f_Spbm  Left Join tbyyda yy on cb.f_yybm=yy.f_yybm  where "
            "zb.f_zdrq>='20240601' and zb.f_zdrq<='20240615' ) stemp order by "
            "f_zdrq,f_djh");

    const QList<Case> cases = {
            {"goods by name (mode 1)", DispId::OpenDataPacket,
             QStringLiteral("Select distinct top 1000 f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,"
                            "f_ggxh,da.f_mj,f_xsdj,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' f_sptm  "
                            "from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where "
                            "f_spmc Like '%农夫山泉%' ") +
                     QLatin1String(kAtRqcByName) + QStringLiteral(" order by f_spmc")},
            {"goods code level (mode 0)", DispId::OpenDataPacket,
             QStringLiteral("Select min(f_jb) as m_jb from tbspda da where f_spbm Like '0203%' ") +
                     QLatin1String(kAtRqcByCode)},
            {"goods code rows (mode 0)", DispId::OpenDataPacket,
             QStringLiteral("Select distinct f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,f_sphh,f_ggxh,"
                            "da.f_mj,f_xsdj from tbspda da left join tbcsda cs on "
                            "da.f_sccsbm=cs.f_csbm where da.f_jb=3 and f_spbm Like '0203%' ") +
                     QLatin1String(kAtRqcByCode) + QStringLiteral(" order by f_spbm")},
            {"article number prefix (mode 2)", DispId::OpenDataPacket,
             QStringLiteral("Select distinct top 1000 f_spbm,f_sphh,f_spmc,cs.f_csmc,f_phhs,"
                            "f_zmqy,f_ggxh,da.f_mj,f_xsdj,' ' f_sptm,' ' f_zmbm,' ' f_zmmc,' ' "
                            "f_zmgg from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm "
                            "where da.f_mj=1 and f_sphh Like 'HH0123%' ") +
                     QLatin1String(kAtRqcByArticle) + QStringLiteral(" order by f_sphh")},
            {"barcode prefix (mode 3)", DispId::OpenDataPacket,
             QStringLiteral("Select distinct top 1000 tm.f_spbm,tm.f_sptm,tm.f_zmbm,"
                            "isnull(zm.f_zmmc,'') f_zmmc,isnull(zm.f_ggxh,'') f_zmgg,da.f_spmc,"
                            "f_phhs,f_zmqy,da.f_ggxh,da.f_mj,da.f_xsdj  from ") +
                     QLatin1String(kD2) +
                     QStringLiteral(" tm left join tbzmda zm on tm.f_spbm=zm.f_spbm and "
                                    "tm.f_zmbm=zm.f_zmbm,tbspda da where tm.f_spbm=da.f_spbm  "
                                    "and tm.f_sptm Like '692000012%' ") +
                     QLatin1String(kAtRqcBarcode) + QStringLiteral(" order by tm.f_sptm")},
            {"stock check (tbcwsp)", DispId::OpenDataPacket,
             QStringLiteral("select * from tbcwsp where f_cwbm='RQC' and f_ID='' and "
                            "f_spbm='02030001' ")},
            {"detail query, one month", DispId::OpenRecordset, detailOneMonth},
            {"detail query, 12 months", DispId::OpenRecordset,
             QStringLiteral("select * from (") + detail +
                     QStringLiteral(") stemp order by f_zdrq,f_djh")},
    };
    // A separate read-only connection for the floor, so the floor never goes through the
    // coordinator.
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::printf("\n%-34s %12s %10s %10s %8s\n", "statement (SQL Server text)", "median ms",
                "records", "floor ms", "x floor");
    for (const Case &k : cases) {
        std::vector<double> ms;
        // Stays -1 when no run decoded a packet: the statement failed, or the answer was not a
        // decodable data packet.
        qsizetype records = -1;
        for (int i = 0; i < repeat; ++i) {
            // The SQL text, and an empty slot the coordinator fills with a packet, or with
            // messages on failure.
            QVariantList a{k.sql, QVariant()};
            QElapsedTimer q;
            q.start();
            // The time covers the whole invoke: translation, running and encoding of the answer.
            const bool ok = c->invoke(k.dispId, a).toBool();
            ms.push_back(q.nsecsElapsed() / 1e6);
            // On failure the host's messages are printed and the remaining repeats are skipped.
            // The failed run's time stays in ms, and the floor is still measured.
            if (!ok) {
                std::printf("%-34s failed: %s\n", k.name,
                            qPrintable(a.value(1).toStringList().join(QLatin1Char(' '))));
                break;
            }
            if (a.value(1).canConvert<QByteArray>()) {
                if (const auto p = DataPacket::decode(a.value(1).toByteArray()))
                    records = p->records.size();
            }
        }
        std::vector<double> floors;
        QString translated;
        // The floor runs the translated SQLite text, the same work the coordinator does without
        // its packet encoding.
        SqlDialect::translate(k.sql, &translated, nullptr);
        const QByteArray u = translated.toUtf8();
        // Preparation is timed along with the stepping. Reading every column as text forces SQLite
        // to convert each value, as building a packet must.
        for (int i = 0; i < repeat; ++i) {
            QElapsedTimer q;
            q.start();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw, u.constData(), int(u.size()), &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int col = 0; col < sqlite3_column_count(st); ++col)
                    sqlite3_column_text(st, col);
            sqlite3_finalize(st);
            floors.push_back(q.nsecsElapsed() / 1e6);
        }
        // Ratio of medians: 30 ms through the coordinator against a 10 ms floor prints 3.0x. A
        // zero floor prints 0.
        const double e = median(ms), f = median(floors);
        std::printf("%-34s %12.1f %10lld %10.1f %7.1fx\n", k.name, e, qlonglong(records), f,
                    f > 0 ? e / f : 0.0);
    }
    sqlite3_close(raw);
    c->release();
    return 0;
}
