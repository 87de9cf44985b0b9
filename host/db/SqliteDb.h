#pragma once
// One SQLite connection of the reference host: WAL journal and a busy timeout so that
// several connections (threads or processes) share a file, the functions the dialect
// translator relies on, and statements run with bound parameters or into data packets.

#include "BoundValue.h"
#include "DataPacket.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteDb
{
public:
    /// How long a connection waits for another one's write lock before giving up.
    static constexpr int BusyTimeoutMs = 30000;
    /// The SQL function of HostDb::money() on every connection: a × b on the decimal
    /// values, rounded to 2 places halves away from zero.
    static constexpr const char *MoneyFunction = "thbsd_money";

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    /// Opens path (creating the file only when create is set) and prepares the connection.
    bool open(const QString &path, bool create, QString *error);
    /// Opens path for reading only, beside a connection that writes it (another thread's).
    bool openReadOnly(const QString &path, QString *error);
    void close();
    /// The file the connection has open; empty for a database in memory.
    QString fileName() const;
    /// Stops the statement running on this connection; safe from any thread while it is open.
    void interrupt();

    enum class Probe { HasTables, LacksTables, NotADatabase, Unreadable };
    /// Looks at path read-only, without changing it: whether it is an SQLite database that
    /// holds every table named.
    static Probe probe(const QString &path, const QStringList &tables, QString *error);
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    /// Runs one or more statements without parameters or results.
    bool exec(const QString &sql, QString *error);

    /// Runs one statement with params bound to its "?" in order; result rows go to *rows
    /// (when given) as one QVariant per column (null as an invalid QVariant).
    bool query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
               QString *error);

    /// Runs a statement without results once per row, width values a row (HostDb).
    bool execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                  QString *error);
    /// The first column of sql's first row for each key bound to its one "?" (HostDb).
    bool realOfEach(const QString &sql, const std::vector<BoundValue> &keys,
                    std::vector<double> *reals, QString *error);

    /// The first column of the first row, or an invalid QVariant when there is no row.
    bool scalar(const QString &sql, const QVariantList &params, QVariant *value, QString *error);

    /**
     * Runs one read-only statement and steps its result straight into an encoded packet, no
     * value held as a QVariant or QString on the way: field names as the select names them
     * (a repeated name gets "_1", "_2" ...), types from the declared column types or else
     * from the values, text sizes from a declared varchar(n) or 0. A statement that would
     * change the database, or more than one statement, is refused.
     */
    bool queryBytes(const QString &sql, QByteArray *packet, QString *error);
    /// The same result handed on in parts (HostDb::queryParts); each part's columns typed
    /// as queryBytes() types them, from that part's rows.
    bool queryParts(const QString &sql, int firstRows, int partRows,
                    const std::function<bool(QByteArray &&)> &sink, QString *error);

    /// Where queryChunks() hands its rows: a chunk of them as sqliterows::appendRow() writes
    /// them; false stops the statement.
    using ChunkSink = std::function<bool(std::vector<char> &&chunk)>;
    /// Steps sql handing its rows on in chunks, the first after at most firstRows rows.
    bool queryChunks(const QString &sql, int firstRows, const ChunkSink &sink, QString *error);
    /// Where partsOfChunks() takes its rows: true with the next chunk, true with an empty
    /// one at the end, false with *error.
    using ChunkSource = std::function<bool(std::vector<char> *chunk, QString *error)>;
    /// The parts queryParts(fieldsSql, ...) would hand on, its rows taken from the chunks.
    bool partsOfChunks(const QString &fieldsSql, const ChunkSource &next, int firstRows,
                       int partRows, const std::function<bool(QByteArray &&)> &sink,
                       QString *error);

    /// True when table.column exists and is declared NOT NULL.
    bool columnNotNull(const QString &table, const QString &column) const;

    /// What the latest failures since clearFault() say about the file itself, as opposed
    /// to a fault of the statement: a damaged file, or one that cannot be read or written.
    enum class Fault { None, Unusable, Damaged };
    Fault fault() const { return m_fault; }
    void clearFault() { m_fault = Fault::None; }

    bool beginImmediate(QString *error);
    bool commit(QString *error);
    void rollback();

private:
    QString lastError() const;
    /// A read-only statement while it runs: cached by its shape (with the literals' values
    /// bound from values, which must outlive the run) or prepared from its text.
    struct QueryRun
    {
        sqlite3_stmt *st = nullptr;
        bool cached = false;
        QByteArray shape;
        std::vector<QByteArray> values;
    };
    /// Prepares sql into run; false with *error when it is no single read-only statement.
    bool startQuery(const QString &sql, QueryRun *run, QString *error);
    /// Resets a cached statement for its next use, or drops it after a failure.
    void endQuery(QueryRun *run, bool ok);
    void noteFailure();
    /// The kept prepared statement of a statement with parameters, prepared on first use.
    sqlite3_stmt *keptStatement(const QString &sql, QString *error);
    /// execRows(), each row's first result column to *reals when given (NaN for none).
    bool stepEachRow(const QString &sql, const std::vector<BoundValue> &rows, int width,
                     std::vector<double> *reals, QString *error);

    void dropStatements();

    sqlite3 *m_db = nullptr;
    bool m_readOnly = false;
    /// Prepared statements of query() calls with parameters (a bill's line insert runs once
    /// per line), reset after each use.
    QHash<QString, sqlite3_stmt *> m_statements;
    /// Prepared statements of queryBytes() by the text's shape (its literals as parameters),
    /// and the shapes that must run as the texts they came from.
    static constexpr qsizetype PacketStatements = 64;
    QHash<QByteArray, sqlite3_stmt *> m_packetStatements;
    QSet<QByteArray> m_unshaped;
    int m_unshapedSchema = -1; ///< the schema's version when m_unshaped was started
    int schemaVersion() const;
    bool unshaped(const QByteArray &shape);
    /// The UTF-8 of a statement's text parameters while it runs, bound without copies.
    QByteArray m_boundTexts;

    Fault m_fault = Fault::None;
};
