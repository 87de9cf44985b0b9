#pragma once
// One prepared INSERT reused for every row of a bulk load.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

class BulkInserter
{
public:
    /// Prepares "insert into table (columns) values (?, ...)". Check ok() afterwards.
    BulkInserter(sqlite3 *db, const QString &table, const QStringList &columns);
    ~BulkInserter();
    BulkInserter(const BulkInserter &) = delete;
    BulkInserter &operator=(const BulkInserter &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    qint64 rows() const { return m_rows; }

    // Values are bound in column order; insert() runs the row and starts the next one.
    BulkInserter &text(const QString &v);
    BulkInserter &text(const char *utf8);
    /// UTF-8 bytes bound without a copy: they must stay alive until insert().
    BulkInserter &text(const QByteArray &utf8);
    BulkInserter &integer(qint64 v);
    BulkInserter &real(double v);
    BulkInserter &null();
    /// Runs the row; false (and error()) when SQLite refuses it or too few values were bound.
    bool insert();

private:
    bool take();

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_table;
    int m_columns = 0;
    int m_next = 1;
    qint64 m_rows = 0;
    QString m_error;
};
