/*
 * Loads demo data into a PostgreSQL database by first generating it into a SQLite file inside a
 * temporary directory, then streaming every SQLite table to the server with COPY. build refuses a
 * database where hasSchema already finds tbsysmsg, runs the SQLite generator, and passes the file
 * to copyFromSqlite. copyFromSqlite creates the base schema and, for each month named in the
 * SQLite tables, that month's tables. It then copies each table in one transaction and runs
 * analyze. copyTable reads rows in rowid order, one slice at a time, and buffers COPY text until a
 * chunk is worth sending.
 */
#include "DemoServer.h"

#include "HostSchema.h"
#include "PgDb.h"
#include "SqliteDb.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <limits>

namespace {

// 8 << 20 is 8 388 608 bytes; the check runs after a whole slice is appended, so one send can
// exceed this by up to a slice's text.
constexpr qsizetype kCopyChunk = 8 << 20; // bytes of COPY text sent at once

/// A value in COPY's text format: null as \N, reals with all their digits.
void appendValue(QByteArray *line, const QVariant &v)
{
    // Both an invalid variant and a null one become \N, so a SQLite NULL stays null on the server.
    if (!v.isValid() || v.isNull()) {
        line->append("\\N");
        return;
    }
    // Integers and reals are written as bare numbers; every other type goes through toString and
    // PgDb::appendCopyText.
    switch (v.typeId()) {
    case QMetaType::LongLong:
        line->append(QByteArray::number(v.toLongLong()));
        break;
    case QMetaType::Double:
        // Seventeen significant digits read back to the same double, e.g. 0.1 is written as
        // 0.10000000000000001.
        line->append(QByteArray::number(v.toDouble(), 'g', 17));
        break;
    default:
        PgDb::appendCopyText(line, v.toString());
        break;
    }
}

// The column names come from table_info in declaration order and serve as both the select list and
// the COPY column list, which keeps values and names aligned; a table with no columns counts as
// copied.
bool copyTable(SqliteDb &src, PgDb &db, const QString &table, QString *error)
{
    QList<QVariantList> info;
    if (!src.query(QStringLiteral("select name from pragma_table_info(?)"), {table}, &info, error))
        return false;
    QStringList columns;
    for (const QVariantList &r : std::as_const(info))
        columns << r.value(0).toString();
    if (columns.isEmpty())
        return true;
    // Rows are read in slices by rowid so that a large table never sits in memory whole.
    constexpr int kSlice = 50000;
    // rowid is selected first only to carry the slice position; the row loop below starts at
    // column 1, so rowid is never sent.
    const QString select =
            QStringLiteral("select %1 from \"%2\" where rowid>? order by rowid limit %3")
                    .arg(QStringLiteral("rowid,") + columns.join(u','), table)
                    .arg(kSlice);
    // Starting below every possible rowid makes the first slice begin at the table's first row,
    // negative rowids included.
    qlonglong last = std::numeric_limits<qlonglong>::min();
    QByteArray data;
    for (;;) {
        QList<QVariantList> rows;
        if (!src.query(select, {last}, &rows, error))
            return false;
        for (const QVariantList &r : std::as_const(rows)) {
            for (int c = 1; c < r.size(); ++c) {
                if (c > 1)
                    data += '\t';
                appendValue(&data, r.at(c));
            }
            data += '\n';
        }
        if (!rows.isEmpty())
            last = rows.last().first().toLongLong();
        // A send happens when the buffer reaches kCopyChunk or on the last, short slice; e.g. 120
        // 000 rows come as 50 000, 50 000 and 20 000, and the third flushes the rest, while
        // exactly 100 000 rows end with an empty slice that flushes. An empty table sends nothing.
        if (data.size() >= kCopyChunk || (rows.size() < kSlice && !data.isEmpty())) {
            // The server table is the SQLite name lowercased; the column names are passed
            // unchanged.
            if (!db.copyIn(table.toLower(), columns, data, error))
                return false;
            data.clear();
        }
        if (rows.size() < kSlice)
            return true;
    }
}

} // namespace

namespace DemoServer {

// A failed query counts as no schema, just as a missing tbsysmsg table in the current schema does.
bool hasSchema(PgDb &db)
{
    QVariant n;
    QString error;
    return db.scalar(QStringLiteral("select count(*) from pg_catalog.pg_tables"
                                    " where schemaname=current_schema() and tablename='tbsysmsg'"),
                     {}, &n, &error) &&
           n.toLongLong() == 1;
}

bool copyFromSqlite(const QString &path, PgDb &db, QString *error)
{
    SqliteDb src;
    if (!src.open(path, false, error))
        return false;
    QList<QVariantList> tables;
    if (!src.query(QStringLiteral("select name from sqlite_master where type='table'"
                                  " and name not like 'sqlite%' order by name"),
                   {}, &tables, error))
        return false;
    // Six digits after "tb" mark a monthly table; each distinct month except 000000 has its server
    // tables created once, before any copy, however many SQLite tables share it.
    static const QRegularExpression month(QStringLiteral("^tb(\\d{6})_"));
    auto body = [&](QString *e) {
        if (!db.createSchema(e))
            return false;
        QSet<QString> months;
        for (const QVariantList &t : std::as_const(tables)) {
            const auto m = month.match(t.value(0).toString());
            if (m.hasMatch() && m.captured(1) != u"000000")
                months.insert(m.captured(1));
        }
        for (const QString &m : std::as_const(months)) {
            if (!db.createMonthTables(m, e))
                return false;
        }
        // Tables are copied in name order, as the sqlite_master query returned them.
        for (const QVariantList &t : std::as_const(tables)) {
            if (!copyTable(src, db, t.value(0).toString(), e))
                return false;
        }
        return true;
    };
    if (!db.transaction(body, error))
        return false;
    // analyze runs only after the transaction has succeeded.
    return db.exec(QStringLiteral("analyze"), error);
}

bool build(const QString &url, const DemoOptions &options, QString *error, DemoSummary *summary)
{
    PgDb db;
    if (!db.open(url, error))
        return false;
    if (hasSchema(db)) {
        *error = QStringLiteral("数据库中已经有数据表: %1").arg(PgDb::redacted(url));
        return false;
    }
    // QTemporaryDir removes the directory and the SQLite file in it when dir leaves scope, which
    // is after the copy.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("无法建立临时目录");
        return false;
    }
    const QString file = dir.filePath(QStringLiteral("demo.db"));
    // The copy runs only when the local build succeeded; the summary is the one DemoData::build
    // filled.
    return DemoData::build(file, options, error, summary) && copyFromSqlite(file, db, error);
}

} // namespace DemoServer
