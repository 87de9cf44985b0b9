/*
 * Default, engine-neutral implementations of HostDb, built on the back end's query(),
 * queryBytes(), beginImmediate(), commit(), rollback() and lastFailureRetryable(). execRows() and
 * realOfEach() run one statement per row or key through query(). queryParts() and queryBatch()
 * wrap queryBytes(), and the block methods refuse. transaction() repeats begin, body and commit,
 * with a rollback after any failure, until it succeeds, meets a failure that is not retryable, or
 * reaches MaxAttempts.
 */
#include "HostDb.h"

#include "ModuleError.h"

#include <QSet>
#include <QThread>
#include <cmath>
#include <random>

QStringList HostDb::uniqueFieldNames(const QStringList &given)
{
    QStringList names;
    QSet<QString> used; // lower-case names already given out
    for (const QString &base : given) {
        QString name = base;
        // Each clash tries suffixes from 1 up against every name given so far, case aside:
        // "id","ID","id" gives "id","ID_1","id_2".
        for (int k = 1; used.contains(name.toLower()); ++k)
            name = base + u'_' + QString::number(k);
        used.insert(name.toLower());
        names.append(name);
    }
    return names;
}

bool HostDb::execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                      QString *error)
{
    // Checked before anything runs, so a bad count binds no row: seven values at width 3 are
    // refused whole.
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
        // Each row is its own statement; earlier rows stay for the surrounding transaction to keep
        // or undo.
        if (!query(sql, params, nullptr, error))
            return false;
    }
    return true;
}

bool HostDb::realOfEach(const QString &table, const QString &keyColumn, const QString &valueColumn,
                        const std::vector<BoundValue> &keys, std::vector<double> *reals,
                        QString *error)
{
    const QString sql =
            QStringLiteral("select %1 from %2 where %3=?").arg(valueColumn, table, keyColumn);
    reals->clear();
    reals->reserve(keys.size());
    QList<QVariantList> rows;
    for (const BoundValue &key : keys) {
        rows.clear();
        if (!query(sql, {key.toVariant()}, &rows, error))
            return false;
        // Only the first row's first column counts; a missing row or null value yields NaN,
        // keeping reals aligned with keys.
        const QVariant v = rows.isEmpty() ? QVariant() : rows.first().value(0);
        reals->push_back(v.isValid() && !v.isNull() ? v.toDouble() : std::nan(""));
    }
    return true;
}

// firstRows and partRows are unused here: the whole result is one part, and a sink that refuses it
// turns into a cancelled error.
bool HostDb::queryParts(const QString &sql, int, int, const PartSink &sink, QString *error)
{
    QByteArray packet;
    if (!queryBytes(sql, &packet, error))
        return false;
    if (!sink(std::move(packet))) {
        if (error)
            *error = QStringLiteral("查询已取消");
        return false;
    }
    return true;
}

bool HostDb::queryBlocks(const QString &, int, const BlockSink &, QString *error)
{
    if (error)
        *error = QStringLiteral("%1 不能分块读取").arg(engineName());
    return false;
}

bool HostDb::partsOfBlocks(const QString &, const BlockSource &, int, int, const PartSink &,
                           QString *error)
{
    if (error)
        *error = QStringLiteral("%1 不能分块读取").arg(engineName());
    return false;
}

std::vector<HostDb::BatchAnswer> HostDb::queryBatch(const QStringList &sqls)
{
    std::vector<BatchAnswer> answers(size_t(sqls.size()));
    for (qsizetype i = 0; i < sqls.size(); ++i) {
        BatchAnswer &a = answers[size_t(i)];
        a.ok = queryBytes(sqls.at(i), &a.packet, &a.error);
    }
    return answers;
}

bool HostDb::transaction(const std::function<bool(QString *error)> &body, QString *error,
                         bool *bodyFailed)
{
    QString dummy;
    if (!error)
        error = &dummy;
    bool ignored = false;
    if (!bodyFailed)
        bodyFailed = &ignored;
    // Seeded once per thread, so contending threads draw different pauses.
    thread_local std::minstd_rand jitter(std::random_device{}());
    // Between runs it sleeps attempt×5 plus 0–19 ms, e.g. 15–34 ms after the third.
    for (int attempt = 1;; ++attempt) {
        QString e;
        *bodyFailed = false;
        bool ok = beginImmediate(&e);
        if (ok && !body(&e)) {
            ok = false;
            *bodyFailed = true;
        }
        // Read before commit(), which is skipped when begin or body failed, so their verdict is
        // kept.
        const bool retry = !ok && lastFailureRetryable();
        ok = ok && commit(&e);
        if (ok)
            return true;
        // A commit's own lost race also earns another run.
        const bool again = retry || lastFailureRetryable();
        rollback();
        if (!again || attempt >= MaxAttempts) {
            *error = e;
            if (again)
                traceLine(QStringLiteral("%1 transaction given up after %2 attempts")
                                  .arg(engineName().toLower())
                                  .arg(attempt));
            return false;
        }
        // Contenders spread out before trying again.
        QThread::msleep(attempt * 5 + jitter() % 20);
    }
}
