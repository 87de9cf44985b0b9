#pragma once
// A HostDb that passes every call to a real back end and fails the n-th statement, begin or
// commit it is given, as a dropped connection or a full disk would: the way SQLite's own
// tests fail the n-th allocation or I/O and look for anything left half done.

#include "HostDb.h"

#include <memory>

class FaultyDb final : public HostDb
{
public:
    enum class Mode {
        /// The call fails without doing anything.
        Fail,
        /// A commit is carried out but answers a failure, as when its answer is lost.
        LoseCommitAnswer,
        /// A commit is carried out and answers that the standby has not confirmed it.
        UnconfirmedCommit,
    };

    explicit FaultyDb(std::unique_ptr<HostDb> inner)
        : m_inner(std::move(inner))
    {
    }

    /// Fails the n-th call from now (1: the next); 0 fails nothing.
    void failAt(int n, Mode mode = Mode::Fail)
    {
        m_failAt = n;
        m_mode = mode;
        m_calls = 0;
        m_failed = false;
        m_outOfReach = false;
    }
    /// After a lost commit answer every call fails, as while the server stays out of reach,
    /// until the next failAt().
    void outOfReachAfterLoss() { m_outOfReach = true; }
    /// Calls counted since failAt().
    int calls() const { return m_calls; }
    bool failed() const { return m_failed; }
    HostDb &inner() { return *m_inner; }

    QString engineName() const override { return m_inner->engineName(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool exec(const QString &sql, QString *error) override
    {
        return !hit(error) && m_inner->exec(sql, error);
    }
    bool query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
               QString *error) override
    {
        return !hit(error) && m_inner->query(sql, params, rows, error);
    }
    bool execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                  QString *error) override
    {
        return !hit(error) && m_inner->execRows(sql, rows, width, error);
    }
    bool realOfEach(const QString &table, const QString &keyColumn, const QString &valueColumn,
                    const std::vector<BoundValue> &keys, std::vector<double> *reals,
                    QString *error) override
    {
        return !hit(error) &&
               m_inner->realOfEach(table, keyColumn, valueColumn, keys, reals, error);
    }
    bool scalar(const QString &sql, const QVariantList &params, QVariant *value,
                QString *error) override
    {
        return !hit(error) && m_inner->scalar(sql, params, value, error);
    }
    bool queryBytes(const QString &sql, QByteArray *packet, QString *error) override
    {
        return !hit(error) && m_inner->queryBytes(sql, packet, error);
    }
    bool translate(const QString &sql, QString *out, QString *error) const override
    {
        return m_inner->translate(sql, out, error);
    }
    bool beginImmediate(QString *error) override
    {
        m_commitAnswer = Mode::Fail;
        return !hit(error) && m_inner->beginImmediate(error);
    }
    bool commit(QString *error) override
    {
        m_commitAnswer = Mode::Fail;
        if (m_mode != Mode::Fail && m_failAt > 0 && !m_failed && ++m_calls == m_failAt) {
            m_failed = true;
            m_commitAnswer = m_mode;
            m_inner->commit(error);
            *error = m_mode == Mode::LoseCommitAnswer
                             ? QStringLiteral("injected: the commit's answer was lost")
                             : QStringLiteral("injected: the standby has not confirmed it");
            return false;
        }
        if (hit(error)) {
            m_inner->rollback();
            return false;
        }
        return m_inner->commit(error);
    }
    void rollback() override { m_inner->rollback(); }
    bool lastCommitUnknown() const override
    {
        return m_commitAnswer == Mode::LoseCommitAnswer || m_inner->lastCommitUnknown();
    }
    bool lastCommitUnconfirmed() const override
    {
        return m_commitAnswer == Mode::UnconfirmedCommit || m_inner->lastCommitUnconfirmed();
    }
    bool lastFailureRetryable() const override
    {
        return !m_failed && m_inner->lastFailureRetryable();
    }
    Fault fault() const override { return m_inner->fault(); }
    void clearFault() override { m_inner->clearFault(); }
    bool createSchema(QString *error) override { return m_inner->createSchema(error); }
    bool createMonthTables(const QString &yyyymm, QString *error) override
    {
        return m_inner->createMonthTables(yyyymm, error);
    }
    bool monthTablesExist(const QString &yyyymm, bool *exists, QString *error) override
    {
        return !hit(error) && m_inner->monthTablesExist(yyyymm, exists, error);
    }
    QString lockRows() const override { return m_inner->lockRows(); }
    bool lockKey(const QString &key, QString *error) override
    {
        return !hit(error) && m_inner->lockKey(key, error);
    }
    QString fourDigits(const QString &expr) const override { return m_inner->fourDigits(expr); }
    QString money(const QString &a, const QString &b) const override
    {
        return m_inner->money(a, b);
    }
    QString jsonArray(const QStringList &items) const override { return m_inner->jsonArray(items); }
    QString jsonArrayAgg(const QString &item, const QString &order) const override
    {
        return m_inner->jsonArrayAgg(item, order);
    }
    bool upgradeSchema(QString *error) override
    {
        return !hit(error) && m_inner->upgradeSchema(error);
    }

private:
    /// Counts a call; true when it is the one to fail.
    bool hit(QString *error)
    {
        if (m_outOfReach && m_failed && m_mode == Mode::LoseCommitAnswer) {
            if (error)
                *error = QStringLiteral("injected: the server is out of reach");
            return true;
        }
        if (m_mode != Mode::Fail || m_failAt <= 0 || m_failed || ++m_calls != m_failAt)
            return false;
        m_failed = true;
        if (error)
            *error = QStringLiteral("injected fault at call %1").arg(m_calls);
        return true;
    }

    std::unique_ptr<HostDb> m_inner;
    int m_failAt = 0;
    int m_calls = 0;
    bool m_failed = false;
    Mode m_mode = Mode::Fail;
    Mode m_commitAnswer = Mode::Fail; ///< how the last commit's injected answer went
    bool m_outOfReach = false;
};
