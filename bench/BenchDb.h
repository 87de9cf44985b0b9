#pragma once
// A benchmark's database: a copy of a given file (the original is never opened for writing:
// the host would switch it to WAL and gather statistics when closing), or a fresh demo
// database built with the given options.

#include "DemoData.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <sqlite3.h>

namespace BenchDb {

/// Copies the database at from to a new file at to through SQLite's backup, which reads a
/// consistent state of the source without writing to it.
inline bool copy(const QString &from, const QString &to)
{
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    bool ok = sqlite3_open_v2(from.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) ==
                      SQLITE_OK &&
              sqlite3_open_v2(to.toUtf8().constData(), &dst,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    if (!ok)
        std::fprintf(stderr, "cannot copy %s: %s\n", qPrintable(from),
                     dst ? sqlite3_errmsg(dst) : "open failed");
    sqlite3_close(src);
    sqlite3_close(dst);
    return ok;
}

/// The database to run on, at work: a copy of given when it is set, else a new demo database
/// built with options (kept at keep when that is set).
inline bool prepare(const QString given, const QString &keep, const DemoOptions &options,
                    const QString &work, QString *path)
{
    QElapsedTimer t;
    t.start();
    if (!given.isEmpty()) {
        if (!copy(given, work))
            return false;
        *path = work;
        std::printf("database: copy of %s (%.0f MB) in %.1f s\n", qPrintable(given),
                    QFileInfo(given).size() / 1048576.0, t.elapsed() / 1000.0);
        return true;
    }
    *path = keep.isEmpty() ? work : keep;
    QString error;
    DemoSummary s;
    if (!DemoData::build(*path, options, &error, &s)) {
        std::fprintf(stderr, "build failed: %s\n", qPrintable(error));
        return false;
    }
    std::printf("demo database: %lld goods, %lld class nodes, %lld barcodes, %lld bill lines, "
                "built in %.1f s\n",
                s.goods, s.classNodes, s.barcodes, s.billLines, t.elapsed() / 1000.0);
    return true;
}

} // namespace BenchDb
