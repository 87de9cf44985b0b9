// HostDb::open(): the one place that knows both back ends and picks one by the target.

#include "HostDb.h"

#include "PgDb.h"
#include "SqliteHostDb.h"

#include <QFileInfo>

std::unique_ptr<HostDb> HostDb::open(const QString &target,
                                     std::function<void(const QString &)> trace, QString *error,
                                     const ServerLimits &limits, const QString &readerTarget)
{
    if (PgDb::isUrl(target)) {
        auto db = std::make_unique<PgDb>();
        db->setTrace(std::move(trace));
        db->setLimits(limits);
        if (!readerTarget.isEmpty())
            db->setReaderUrl(readerTarget);
        if (!db->open(target, error))
            return nullptr;
        return db;
    }
    // An SQLite file has no standby: its readers read the file itself.
    if (!readerTarget.isEmpty() && trace)
        trace(QStringLiteral("reader %1 ignored: an SQLite database is read from its own file")
                      .arg(PgDb::isUrl(readerTarget) ? PgDb::redacted(readerTarget)
                                                     : readerTarget));
    // Looked at before the connection opens: opening switches the file to WAL, and SQLite
    // takes an empty file for an empty database and would make it one.
    const QFileInfo info(target);
    QString why, refused;
    if (info.isFile() && info.size() == 0) {
        refused = QStringLiteral("数据库文件 %1 是空文件，不是参考宿主的数据库").arg(target);
    } else if (info.isFile()) {
        switch (SqliteDb::probe(target, {QStringLiteral("tbSysMsg"), QStringLiteral("tbspda")},
                                &why)) {
        case SqliteDb::Probe::NotADatabase:
            refused = QStringLiteral("文件 %1 不是 SQLite 数据库，或已损坏").arg(target);
            break;
        case SqliteDb::Probe::LacksTables:
            refused = QStringLiteral("数据库文件 %1 不是参考宿主的数据库 (没有系统参数表和商品表)")
                              .arg(target);
            break;
        default:
            break; // opening tells what else is wrong
        }
    }
    if (!refused.isEmpty()) {
        if (trace)
            trace(QStringLiteral("open refused: %1 %2").arg(refused, why));
        if (error)
            *error = refused;
        return nullptr;
    }
    auto db = std::make_unique<SqliteHostDb>();
    if (!db->open(target, false, error))
        return nullptr;
    return db;
}
