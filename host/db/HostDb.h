#pragma once
// The reference host's data access: one small interface under the coordinator and the
// services, with an embedded SQLite back end (one computer, tests, demos) and a PostgreSQL
// one (many host programs on one server). Statements the host writes itself run on both;
// the few places where the engines differ are answered by the back end.

#include "BoundValue.h"
#include "DataPacket.h"
#include "ServerLimits.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class HostDb
{
public:
    virtual ~HostDb() = default;

    /**
     * Opens target: a PostgreSQL URL ("postgresql://user@host:port/dbname") or else an
     * SQLite file that must exist. Answers nullptr and a short *error on failure; the
     * server's own text goes to trace. readerTarget: a server (a standby) that the readers
     * of readerOpener() go to while it can be reached; ignored, with a trace line, for SQLite.
     */
    static std::unique_ptr<HostDb> open(const QString &target,
                                        std::function<void(const QString &)> trace, QString *error,
                                        const ServerLimits &limits = ServerLimits(),
                                        const QString &readerTarget = QString());

    /// A result's field names as the select gives them, a repeated name (letter case
    /// aside) made unique with "_1", "_2" ...
    static QStringList uniqueFieldNames(const QStringList &given);

    /// "SQLite" or "PostgreSQL", for the trace.
    virtual QString engineName() const = 0;
    virtual bool isOpen() const = 0;

    /// Runs one or more statements without parameters or results.
    virtual bool exec(const QString &sql, QString *error) = 0;
    /// One statement with params bound to its "?" in order; rows to *rows when given.
    virtual bool query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
                       QString *error) = 0;
    /// Runs a statement without results once per row: rows holds the rows' values one row
    /// after another, width values each, bound to its "?" in order. Stops at the first
    /// failure (what the rows before it did is the transaction's to keep or undo).
    virtual bool execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                          QString *error);
    /// For each key, valueColumn of the row of table whose keyColumn (its key) equals it,
    /// as a real: NaN when there is no such row or the value is null.
    virtual bool realOfEach(const QString &table, const QString &keyColumn,
                            const QString &valueColumn, const std::vector<BoundValue> &keys,
                            std::vector<double> *reals, QString *error);
    /// The first column of the first row, or an invalid QVariant when there is no row.
    virtual bool scalar(const QString &sql, const QVariantList &params, QVariant *value,
                        QString *error) = 0;
    /// One read-only statement (in this engine's SQL) stepped straight into an encoded
    /// packet, for answering the module without holding the result as values.
    virtual bool queryBytes(const QString &sql, QByteArray *packet, QString *error) = 0;
    /// Where the parts of a result go, each an encoded packet of the rows after the last
    /// part's; false stops the statement.
    using PartSink = std::function<bool(QByteArray &&part)>;
    /**
     * The statement of queryBytes() handed on in parts as its rows arrive: the first part
     * of up to firstRows rows (the clerk sees them soon), every later one of up to partRows.
     * Each part carries the fields; a column's type is the one its own rows tell where the
     * engine has no declared type. A result without rows gives one part without rows. False
     * with *error when the statement fails, also after parts were handed on, or when the
     * sink stopped it. A back end may leave memory its threads freed with the allocator:
     * the caller hands it back (HostAllocator) when nobody waits for it. Here: the whole
     * result as one part.
     */
    virtual bool queryParts(const QString &sql, int firstRows, int partRows, const PartSink &sink,
                            QString *error);
    /// Rows of a statement on their way from the connection that read them to the one that
    /// writes them into parts; what they hold is the back end's own.
    struct RowBlock
    {
        virtual ~RowBlock() = default;
    };
    using BlockSink = std::function<bool(std::unique_ptr<RowBlock> &&block)>;
    /// True where queryBlocks() and partsOfBlocks() work: a statement split over several
    /// connections (a union of months) is then written as one.
    virtual bool readsInBlocks() const { return false; }
    /**
     * Runs sql (read-only, this engine's SQL) and hands its rows on in blocks of this engine's
     * kind, the first after at most firstRows rows; false stops. False with *error when the
     * statement fails or the sink stopped it.
     */
    virtual bool queryBlocks(const QString &sql, int firstRows, const BlockSink &sink,
                             QString *error);
    /// Where partsOfBlocks() takes its blocks: true with the next block, true with none at the
    /// end, false with *error when reading failed.
    using BlockSource = std::function<bool(std::unique_ptr<RowBlock> *block, QString *error)>;
    /**
     * The parts queryParts(fieldsSql, ...) would hand on, written from the rows of the blocks
     * (of this engine's queryBlocks(), in order) as if fieldsSql had given them: the fields are
     * fieldsSql's (a back end whose blocks carry them may take them from there), the part
     * boundaries and each part's types the same.
     */
    virtual bool partsOfBlocks(const QString &fieldsSql, const BlockSource &next, int firstRows,
                               int partRows, const PartSink &sink, QString *error);
    /// The answer to one statement of queryBatch().
    struct BatchAnswer
    {
        bool ok = false;
        QByteArray packet; ///< when ok
        QString error;     ///< when not
    };
    /**
     * Runs read-only statements (in this engine's SQL) as queryBytes() runs each, with one
     * answer per statement in order: a statement that fails fails alone, the others still
     * answer. A server back end sends them all before reading any answer (one round trip);
     * here they run one after another.
     */
    virtual std::vector<BatchAnswer> queryBatch(const QStringList &sqls);
    /// Opens a second connection to the same database, for reading on another thread while
    /// this one goes on; nullptr with *error where there can be none.
    using ReaderOpener = std::function<std::unique_ptr<HostDb>(QString *error)>;
    /// How to open such a reader, taken on this connection's thread and called on any other;
    /// empty where the database cannot be shared (an SQLite database in memory).
    virtual ReaderOpener readerOpener() const { return {}; }
    /// Stops the statement this connection runs, from any thread; the statement fails.
    virtual void interrupt() {}

    /// Turns a statement of the module (SQL Server, DB2 or Oracle text) into this engine's.
    virtual bool translate(const QString &sql, QString *out, QString *error) const = 0;

    /// How many times in all a transaction that lost a race with another connection is run.
    static constexpr int MaxAttempts = 8;
    /**
     * Runs body inside a write transaction (beginImmediate()) and commits. A failure of the
     * begin, the body or the commit rolls the transaction back; one that lost a race with
     * another connection (lastFailureRetryable()) runs the whole again, up to MaxAttempts
     * times with a short growing pause, and any other is answered at once. Nothing is
     * connected again while the transaction is open. The body reports its own failures in
     * *error; a body that returns false without one (it found nothing to change) is rolled
     * back and answered false with its *error as it left it. *bodyFailed (when given) tells
     * whether the last run ended with the body's false, as opposed to a failed begin or
     * commit, or success. A commit whose answer was lost (lastCommitUnknown()) is never run
     * again here: only the caller knows how to tell whether its change is stored.
     */
    bool transaction(const std::function<bool(QString *error)> &body, QString *error,
                     bool *bodyFailed = nullptr);

    /// Starts a write transaction (on SQLite it takes the write lock at once).
    virtual bool beginImmediate(QString *error) = 0;
    virtual bool commit(QString *error) = 0;
    virtual void rollback() = 0;
    /// True when the last failure was a lost race (serialization failure, deadlock) that
    /// is worth running the whole transaction again for.
    virtual bool lastFailureRetryable() const = 0;
    /// True when the last commit() failed although the server made the commit: it did not
    /// confirm that its synchronous standby has it (the wait for it was cancelled), so a
    /// failover may still lose it. Its *error says so; the data is stored on the server.
    virtual bool lastCommitUnconfirmed() const { return false; }
    /// True when the last commit() failed without knowing whether the server made it: the
    /// connection broke after the commit was sent, or its answer never came. Only reading
    /// what is stored, on a new connection, tells; an engine without a network never has it.
    virtual bool lastCommitUnknown() const { return false; }

    /// What the failures since clearFault() say about the stored file itself, as opposed to
    /// a fault of the statement: a damaged file, or one that cannot be read or written.
    enum class Fault { None, Unusable, Damaged };
    virtual Fault fault() const { return Fault::None; }
    virtual void clearFault() {}

    virtual bool createSchema(QString *error) = 0;
    virtual bool createMonthTables(const QString &yyyymm, QString *error) = 0;
    /// Asks whether the bill header and line tables of month yyyymm exist: *exists holds
    /// the answer; false with *error when the database could not be asked (the server is
    /// out of reach), which is not the same as the tables missing.
    virtual bool monthTablesExist(const QString &yyyymm, bool *exists, QString *error) = 0;

    /// Appended to a select inside a write transaction to lock the rows it reads
    /// (" for update"); empty where the transaction already holds the only write lock.
    virtual QString lockRows() const = 0;
    /// Holds a lock named by key until the transaction ends, so that number assignment
    /// for one key runs one at a time (nothing to do where writers are serialised).
    virtual bool lockKey(const QString &key, QString *error) = 0;
    /// An SQL condition: expr is exactly four decimal digits.
    virtual QString fourDigits(const QString &expr) const = 0;
    /// An SQL expression: a × b on their decimal values rounded to 2 places, halves away from
    /// zero (as ProductRounded), as a real; null when either is null. Both engines give the
    /// same value.
    virtual QString money(const QString &a, const QString &b) const = 0;
    /// An SQL expression: a JSON array of the values of items (numbers, texts, nulls).
    virtual QString jsonArray(const QStringList &items) const = 0;
    /// An SQL aggregate: a JSON array of item over the rows in the order of order ("[]" for
    /// none).
    virtual QString jsonArrayAgg(const QString &item, const QString &order) const = 0;
    /// What is done to a database the host opens: the tables, indexes and triggers a later
    /// schema added are made, and the months' line tables made without the value columns
    /// get them.
    virtual bool upgradeSchema(QString *error) = 0;

protected:
    /// A line for the back end's trace, where it keeps one.
    virtual void traceLine(const QString &) {}
};
