#include "HostDb.h"

#include "HostSchema.h"
#include "ModuleError.h"
#include "PgDb.h"
#include "SqlDialect.h"
#include "SqliteHostDb.h"

#include <QFileInfo>
#include <QSet>

QStringList HostDb::uniqueFieldNames(const QStringList &given)
{
    QStringList names;
    QSet<QString> used; // lower-case names already given out
    for (const QString &base : given) {
        QString name = base;
        for (int k = 1; used.contains(name.toLower()); ++k)
            name = base + u'_' + QString::number(k);
        used.insert(name.toLower());
        names.append(name);
    }
    return names;
}

std::unique_ptr<HostDb> HostDb::open(const QString &target,
                                     std::function<void(const QString &)> trace, QString *error,
                                     const ServerLimits &limits)
{
    if (PgDb::isUrl(target)) {
        auto db = std::make_unique<PgDb>();
        db->setTrace(std::move(trace));
        db->setLimits(limits);
        if (!db->open(target, error))
            return nullptr;
        return db;
    }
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

bool SqliteHostDb::translate(const QString &sql, QString *out, QString *error) const
{
    return m_translations.translate(
            sql, out, error,
            [this](const QString &text, QString *translated, QString *why, bool *usedSchema) {
                // Null guards can be left out of rewrites on columns the schema declares
                // NOT NULL; such a translation holds only for the schema of the moment.
                const auto notNull = [this, usedSchema](const QString &table,
                                                        const QString &column) {
                    *usedSchema = true;
                    return m_db.columnNotNull(table, column);
                };
                return SqlDialect::translate(text, translated, why, notNull);
            });
}

bool SqliteHostDb::createSchema(QString *error)
{
    return HostSchema::createSchema(m_db.handle(), error);
}

bool SqliteHostDb::createMonthTables(const QString &yyyymm, QString *error)
{
    return HostSchema::createMonthTables(m_db.handle(), yyyymm, error);
}

bool SqliteHostDb::monthTablesExist(const QString &yyyymm, bool *exists, QString *error)
{
    *exists = false;
    if (!HostSchema::isMonth(yyyymm))
        return true;
    QVariant n;
    if (!m_db.scalar(QStringLiteral("select count(*) from sqlite_master where type='table'"
                                    " and name in (?,?)"),
                     {HostSchema::headerTable(yyyymm), HostSchema::lineTable(yyyymm)}, &n, error))
        return false;
    *exists = n.toLongLong() == 2;
    return true;
}

QVariant BoundValue::toVariant() const
{
    switch (kind) {
    case Kind::Text:
        return QString::fromUtf8(text);
    case Kind::Integer:
        return qlonglong(integer);
    case Kind::Real:
        return real;
    case Kind::Null:
        break;
    }
    return {};
}

bool HostDb::execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                      QString *error)
{
    if (width <= 0 || rows.size() % size_t(width) != 0) {
        if (error)
            *error = QStringLiteral("参数个数 %1 不是每行 %2 个的整数倍")
                             .arg(rows.size())
                             .arg(width);
        return false;
    }
    QVariantList params;
    for (size_t at = 0; at < rows.size(); at += size_t(width)) {
        params.clear();
        for (int i = 0; i < width; ++i)
            params.append(rows[at + size_t(i)].toVariant());
        if (!query(sql, params, nullptr, error))
            return false;
    }
    return true;
}

bool HostDb::queryBytes(const QString &sql, QByteArray *packet, QString *error)
{
    DataPacket p;
    if (!queryPacket(sql, &p, error))
        return false;
    try {
        *packet = p.encode();
    } catch (const ModuleError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}
