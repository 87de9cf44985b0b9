/*
 * Builds one INSERT with a placeholder per column and reuses it for every row. The binders fill
 * placeholders 1 to columns in order, and insert() steps, resets and clears the statement, then
 * sets m_next back to 1. Any error is kept in m_error and makes every later binder and insert() do
 * nothing. A caller can therefore chain a whole row and check only insert().
 */
#include "BulkInserter.h"

#include <sqlite3.h>

BulkInserter::BulkInserter(sqlite3 *db, const QString &table, const QStringList &columns)
    : m_db(db)
    , m_table(table)
    , m_columns(static_cast<int>(columns.size()))
{
    QStringList marks;
    for (int i = 0; i < m_columns; ++i)
        marks << QStringLiteral("?");
    const QByteArray sql =
            QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                    .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        m_error = QStringLiteral("%1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(db)));
        m_stmt = nullptr;
    }
}

BulkInserter::~BulkInserter()
{
    sqlite3_finalize(m_stmt);
}

bool BulkInserter::take()
{
    // An m_next past m_columns means one value too many: with 2 columns, a third binder sees
    // m_next 3 and fails. A failed prepare leaves m_stmt null and keeps its own message.
    if (!m_stmt || m_next > m_columns) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: too many values in one row").arg(m_table);
        return false;
    }
    return true;
}

BulkInserter &BulkInserter::text(const QString &v)
{
    if (take()) {
        const QByteArray b = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed
        // when this call returns.
        sqlite3_bind_text(m_stmt, m_next++, b.constData(), static_cast<int>(b.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

BulkInserter &BulkInserter::text(const char *utf8)
{
    if (take())
        sqlite3_bind_text(m_stmt, m_next++, utf8, -1, SQLITE_TRANSIENT);
    return *this;
}

BulkInserter &BulkInserter::text(const QByteArray &utf8)
{
    if (take())
        sqlite3_bind_text(m_stmt, m_next++, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_STATIC);
    return *this;
}

BulkInserter &BulkInserter::integer(qint64 v)
{
    if (take())
        sqlite3_bind_int64(m_stmt, m_next++, v);
    return *this;
}

BulkInserter &BulkInserter::real(double v)
{
    if (take())
        sqlite3_bind_double(m_stmt, m_next++, v);
    return *this;
}

BulkInserter &BulkInserter::null()
{
    if (take())
        sqlite3_bind_null(m_stmt, m_next++);
    return *this;
}

bool BulkInserter::insert()
{
    if (!m_error.isEmpty())
        return false;
    // With 3 columns a full row leaves m_next at 4; a row with fewer values bound is refused
    // before it is stepped.
    if (m_next != m_columns + 1) {
        m_error = QStringLiteral("%1: %2 values bound for %3 columns")
                          .arg(m_table)
                          .arg(m_next - 1)
                          .arg(m_columns);
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_next = 1;
    if (rc != SQLITE_DONE) {
        m_error = QStringLiteral("%1: %2").arg(m_table, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    ++m_rows;
    return true;
}
