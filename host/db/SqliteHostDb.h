/*
 * Adapts SqliteDb to the HostDb interface. Most members forward to the one owned connection. The
 * rest give SQLite's spelling of pieces the host splices into its SQL (four-digit tests, money
 * arithmetic, JSON arrays), or fixed answers where SQLite needs no work (row locks, key locks,
 * retry). open() or openReadOnly() must succeed before the forwarding members are of use. The
 * translation cache is mutable because translate() is const yet fills it.
 */
#pragma once
// The embedded SQLite back end of the host's data access.

#include "HostDb.h"
#include "SqlShape.h"
#include "SqliteDb.h"

class SqliteHostDb final : public HostDb
{
public:
    bool open(const QString &path, bool create, QString *error)
    {
        return m_db.open(path, create, error);
    }
    bool openReadOnly(const QString &path, QString *error)
    {
        return m_db.openReadOnly(path, error);
    }
    SqliteDb &sqlite() { return m_db; }

    QString engineName() const override { return QStringLiteral("SQLite"); }
    bool isOpen() const override { return m_db.isOpen(); }
    bool exec(const QString &sql, QString *error) override { return m_db.exec(sql, error); }
    bool query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
               QString *error) override
    {
        return m_db.query(sql, params, rows, error);
    }
    bool execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                  QString *error) override
    {
        return m_db.execRows(sql, rows, width, error);
    }
    bool realOfEach(const QString &table, const QString &keyColumn, const QString &valueColumn,
                    const std::vector<BoundValue> &keys, std::vector<double> *reals,
                    QString *error) override
    {
        // The names are inserted as they come, unquoted: with table t, key column k and value
        // column v the statement is "select v from t where k=?", stepped once per key.
        return m_db.realOfEach(
                QStringLiteral("select %1 from %2 where %3=?").arg(valueColumn, table, keyColumn),
                keys, reals, error);
    }
    bool scalar(const QString &sql, const QVariantList &params, QVariant *value,
                QString *error) override
    {
        return m_db.scalar(sql, params, value, error);
    }
    bool queryBytes(const QString &sql, QByteArray *packet, QString *error) override
    {
        return m_db.queryBytes(sql, packet, error);
    }
    bool queryParts(const QString &sql, int firstRows, int partRows, const PartSink &sink,
                    QString *error) override
    {
        return m_db.queryParts(sql, firstRows, partRows, sink, error);
    }
    bool readsInBlocks() const override { return true; }
    bool queryBlocks(const QString &sql, int firstRows, const BlockSink &sink,
                     QString *error) override;
    bool partsOfBlocks(const QString &fieldsSql, const BlockSource &next, int firstRows,
                       int partRows, const PartSink &sink, QString *error) override;
    /// A read-only connection on the same file: WAL lets it read while this one writes.
    ReaderOpener readerOpener() const override;
    void interrupt() override { m_db.interrupt(); }
    bool translate(const QString &sql, QString *out, QString *error) const override;
    bool beginImmediate(QString *error) override { return m_db.beginImmediate(error); }
    bool commit(QString *error) override { return m_db.commit(error); }
    void rollback() override { m_db.rollback(); }
    // Writers wait for each other's lock (busy timeout) instead of failing.
    bool lastFailureRetryable() const override { return false; }
    // The two enums share their names; None and any value not listed map to None.
    Fault fault() const override
    {
        switch (m_db.fault()) {
        case SqliteDb::Fault::Damaged:
            return Fault::Damaged;
        case SqliteDb::Fault::Unusable:
            return Fault::Unusable;
        default:
            return Fault::None;
        }
    }
    void clearFault() override { m_db.clearFault(); }
    bool createSchema(QString *error) override;
    bool createMonthTables(const QString &yyyymm, QString *error) override;
    bool monthTablesExist(const QString &yyyymm, bool *exists, QString *error) override;
    // SQLite locks the whole file for writing, so no row-lock suffix is added and lockKey succeeds
    // without doing anything.
    QString lockRows() const override { return QString(); }
    bool lockKey(const QString &, QString *) override { return true; }
    QString fourDigits(const QString &expr) const override
    {
        // Example: fourDigits("code") gives "code glob '[0-9][0-9][0-9][0-9]'", which is true only
        // for exactly four ASCII digits, since glob matches the whole text.
        return expr + QStringLiteral(" glob '[0-9][0-9][0-9][0-9]'");
    }
    QString money(const QString &a, const QString &b) const override
    {
        // Example: money("qty", "price") gives "thbsd_money(qty,price)", the SQL function each
        // connection registers.
        return QStringLiteral("%1(%2,%3)").arg(QLatin1String(SqliteDb::MoneyFunction), a, b);
    }
    // This engine has no separate upgrade path: an existing file is brought up to date only by
    // what createSchema does to it.
    bool upgradeSchema(QString *error) override { return createSchema(error); }
    QString jsonArray(const QStringList &items) const override
    {
        // The items are joined with commas as they are, so each must already be an SQL expression;
        // an empty list gives json_array(), an empty array.
        return QStringLiteral("json_array(%1)").arg(items.join(u','));
    }
    /// The rows come in the order they are read, which the caller's index gives.
    QString jsonArrayAgg(const QString &item, const QString &) const override
    {
        return QStringLiteral("json_group_array(%1)").arg(item);
    }

private:
    SqliteDb m_db;
    /// The lookups' per-row statements differ only in their quoted values.
    mutable SqlShape::TranslationCache m_translations;
};
