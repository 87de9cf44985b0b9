#pragma once
// One PostgreSQL connection of the reference host over libpq: statements with bound
// parameters, results stepped straight into data packets, transactions retried a bounded
// number of times when the server reports a serialization failure or a deadlock, and COPY
// for bulk loads. Failures answer a short message; the server's full text goes to the trace.

#include "HostDb.h"
#include "ServerLimits.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct pg_conn;
struct pg_cancel;

class PgDb final : public HostDb
{
public:
    PgDb() = default;
    ~PgDb() override;
    PgDb(const PgDb &) = delete;
    PgDb &operator=(const PgDb &) = delete;

    /// True when text names a server database: a URL ("postgresql://..." or
    /// "postgres://...") or a libpq key=value connection text (isConninfo()).
    static bool isUrl(const QString &text);
    /// True when text is in libpq's key=value form: one of libpq's keywords stands as a
    /// word followed by "=" ("host=db dbname=store"). Such a text is never a file name,
    /// even where libpq cannot read the rest.
    static bool isConninfo(const QString &text);
    /// The URL (or key=value connection string) with its password, in any form libpq
    /// reads, replaced by "***", for messages, the trace and the process's command line.
    /// Text libpq cannot read keeps only its scheme and hosts.
    static QString redacted(const QString &url);

    /// Bounds on waits (lock, statement, idle transaction, TCP) for connections opened
    /// after this; each applies only where the URL does not set it.
    void setLimits(const ServerLimits &limits) { m_limits = limits; }
    /// The connection parameters open() passes to libpq for url: the URL itself, then the
    /// session settings the host relies on and the wait bounds of the limits.
    static QList<std::pair<QByteArray, QByteArray>>
    connectionParameters(const QString &url, const ServerLimits &limits);

    /// How the server answered a password for a database role.
    enum class RoleCheck {
        Accepted,
        Refused,    ///< the server asked for the password and refused it
        NotAsked,   ///< let in without the password (trust, peer, a certificate): proves nothing
        Unreachable ///< no answer about the password (no server, a refused host or database)
    };
    /// Connects to url's server and database as role with password, which the server
    /// checks, and closes at once; url's own user and password are not used. *error: why
    /// the server could not be asked (Unreachable).
    static RoleCheck checkRolePassword(const QString &url, const ServerLimits &limits,
                                       const QString &role, const QByteArray &password,
                                       QString *error);

    /// Where the server's own error texts go (the host's trace); none when unset.
    void setTrace(std::function<void(const QString &)> trace) { m_trace = std::move(trace); }

    bool open(const QString &url, QString *error);
    void close();
    bool isOpen() const override { return m_conn != nullptr; }
    QString engineName() const override { return QStringLiteral("PostgreSQL"); }

    /// Runs one or more statements without parameters or results.
    bool exec(const QString &sql, QString *error) override;

    /// Runs one statement with params bound to its "?" in order (outside literals, quoted
    /// names and comments); result rows go to *rows when given (null as an invalid QVariant,
    /// integers as qlonglong, floating and numeric values as double, the rest as text).
    bool query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
               QString *error) override;
    /// Inside a transaction an "insert ... values (?,...)" runs as one statement for all
    /// rows (a column an array), sent without waiting; otherwise once per row.
    bool execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                  QString *error) override;
    /// The first column of the first row, or an invalid QVariant when there is no row.
    bool scalar(const QString &sql, const QVariantList &params, QVariant *value,
                QString *error) override;

    /**
     * Runs one read-only statement (in a read-only transaction unless one is open) and
     * steps its rows straight into a packet: field names as the server names them (a
     * repeated name gets "_1", "_2" ...), types from the column types, text sizes from a
     * varchar(n) or char(n) column, else 0. More than one statement is refused.
     */
    /// The same packet's bytes, each row written into them as it arrives.
    bool queryBytes(const QString &sql, QByteArray *packet, QString *error) override;
    /// Every statement sent before any answer is read (pipeline mode), each in a read-only
    /// transaction of its own, so that one that fails leaves the others' answers whole.
    /// Those a broken connection left unanswered run once more on a new connection.
    std::vector<BatchAnswer> queryBatch(const QStringList &sqls) override;
    /// The same in parts, each written as its rows arrive (single-row mode); a sink that
    /// stops has the server cancel the statement rather than send the rest.
    bool queryParts(const QString &sql, int firstRows, int partRows, const PartSink &sink,
                    QString *error) override;
    /// Rows copied out of the server's results, the first block of a statement with its
    /// fields; partsOfBlocks() takes the fields from the first block (the months' selects
    /// are alike) rather than asking the server again.
    bool readsInBlocks() const override { return true; }
    bool queryBlocks(const QString &sql, int firstRows, const BlockSink &sink,
                     QString *error) override;
    bool partsOfBlocks(const QString &fieldsSql, const BlockSource &next, int firstRows,
                       int partRows, const PartSink &sink, QString *error) override;
    /// A second connection with the same bounds (its own server process): to the reader
    /// URL when one is set and reachable, else to this connection's URL.
    ReaderOpener readerOpener() const override;
    /// Where readerOpener() connects first (a standby, for the long reads); empty: this
    /// connection's URL. One it cannot reach is left alone for ReaderRetryMs.
    void setReaderUrl(const QString &url);
    static constexpr int ReaderRetryMs = 30000;
    /// Asks the server to cancel the statement running on this connection (PQcancel).
    void interrupt() override;
    bool translate(const QString &sql, QString *out, QString *error) const override;

    bool begin(QString *error, const char *statement = "begin");
    bool beginImmediate(QString *error) override { return begin(error); }
    bool commit(QString *error) override;
    void rollback() override;
    bool inTransaction() const;

    /// The short message a clerk is given for a failure with SQLSTATE state.
    static QString clerkMessage(const QString &state);

    /// The SQLSTATE of the last failed statement ("" after a success).
    const QString &lastState() const { return m_state; }
    /// True when the last failure is worth running the transaction again for: a lost race,
    /// or the server ending the session before the transaction's commit ran.
    bool lastFailureRetryable() const override;
    /// The last commit was made by the server but not confirmed replicated; lastState() is
    /// UnconfirmedState then.
    bool lastCommitUnconfirmed() const override
    {
        return m_state == QLatin1String(UnconfirmedState);
    }
    /// The state of a commit the server made without its synchronous standby's confirmation
    /// (a warning's class, 01, and a code no server sends).
    static constexpr const char *UnconfirmedState = "01W01";
    /// The commit was sent and its answer lost (the connection broke, or no answer came
    /// after the cancel): lastState() is UnknownState (transaction_resolution_unknown).
    bool lastCommitUnknown() const override { return m_state == QLatin1String(UnknownState); }
    static constexpr const char *UnknownState = "08007";

    bool createSchema(QString *error) override;
    bool createMonthTables(const QString &yyyymm, QString *error) override;
    bool monthTablesExist(const QString &yyyymm, bool *exists, QString *error) override;
    QString lockRows() const override { return QStringLiteral(" for update"); }
    /// A transaction-level advisory lock on a hash of key.
    bool lockKey(const QString &key, QString *error) override;
    QString fourDigits(const QString &expr) const override
    {
        return expr + QStringLiteral(" ~ '^[0-9]{4}$'");
    }
    /// A double turns into the numeric of its 15 significant digits, the decimal the host
    /// reads it as too.
    QString money(const QString &a, const QString &b) const override
    {
        return QStringLiteral("round(cast(%1 as numeric)*cast(%2 as numeric),2)::float8").arg(a, b);
    }
    bool upgradeSchema(QString *error) override;
    bool realOfEach(const QString &table, const QString &keyColumn, const QString &valueColumn,
                    const std::vector<BoundValue> &keys, std::vector<double> *reals,
                    QString *error) override;
    QString jsonArray(const QStringList &items) const override
    {
        return QStringLiteral("json_build_array(%1)").arg(items.join(u','));
    }
    QString jsonArrayAgg(const QString &item, const QString &order) const override
    {
        return QStringLiteral("coalesce(json_agg(%1 order by %2),'[]'::json)").arg(item, order);
    }

    /// Loads rows with COPY ... FROM STDIN: data holds whole lines in COPY's text format.
    bool copyIn(const QString &table, const QStringList &columns, const QByteArray &data,
                QString *error);
    /// A value in COPY's text format (backslash, tab, newline and carriage return escaped).
    static void appendCopyText(QByteArray *line, const QString &value);

protected:
    void traceLine(const QString &line) override
    {
        if (m_trace)
            m_trace(line);
    }

private:
    /// False with a message unless the session still reads strings as the host writes them.
    bool sessionSafe(QString *error);
    bool fail(const char *what, struct pg_result *res, const QString &sql, QString *error);
    /// Connects again after a dropped connection, but never while a transaction is open.
    bool ensureConnected(QString *error);
    /// A new connection to m_url with the host's session settings: libpq's own attempt
    /// over the URL's hosts, then, when that fails, each host of the list alone.
    pg_conn *connectNow() const;
    /// connectNow(), again while it fails the way a server that is not up yet (or takes no
    /// writes yet) fails, for up to the limits' failoverWaitMs.
    pg_conn *connectWithin();
    /// False when the connection, idle, has been closed by the server or the network: its
    /// socket is read without waiting, which costs no round trip.
    bool idleAlive();
    /// What every session of the host needs, on a new connection and after a reconnect.
    bool prepareSession(QString *error);
    /**
     * Inside a transaction statements are sent without waiting for their answers (libpq's
     * pipeline mode) until one whose rows are wanted, or the commit: a save then costs a
     * few round trips, however many lines it has. A failure of a statement sent earlier is
     * told by the call that waits. now: wait for this statement's answer (rows if given).
     * lengths and formats as PQsendQueryParams takes them (none: every value text).
     */
    bool pipelined(const QByteArray &sql, int count, const unsigned int *types,
                   const char *const *values, QList<QVariantList> *rows, bool now,
                   const QString &shown, QString *error, const int *lengths = nullptr,
                   const int *formats = nullptr);
    /// Reads every answer still due; false with the first failure among them. boundMs > 0:
    /// when they have not all come by then, the server is asked to cancel (awaitResult()).
    bool settle(QString *error, QList<QVariantList> *rows = nullptr, int boundMs = 0);
    /// fail() for res, the answer to statement among those settle() read; notes whether
    /// the server ended the session before the transaction's commit ran.
    bool failPipelined(struct pg_result *res, const QByteArray &statement, QString *error);
    /// True when res, a failure among those settle() read, is the server's refusal of a
    /// statement, which ends the transaction without its commit; atLast: of the last one.
    static bool refusedByServer(const struct pg_result *res, bool atLast);
    /// How far a bounded wait for answers has gone.
    enum class Wait { Unbounded, Bounded, Cancelled };
    /**
     * Waits until a result can be read without blocking or *deadline passes; then asks the
     * server to cancel what it runs or waits for and gives it a short while more to answer
     * (*wait Cancelled). When that passes too, the connection is given up: the next read
     * fails as a broken connection does.
     */
    void awaitResult(QDeadlineTimer *deadline, Wait *wait);
    /// A notice or warning of the server, into the trace; one that says a commit has not
    /// been confirmed by the synchronous standby is remembered for commit().
    void noticed(const struct pg_result *res);
    /// Runs a read-only statement in single-row mode, handing each result to rows (false
    /// stops taking rows and fails the call, with its reason in *error).
    bool stepResults(const QString &sql, QString *error,
                     const std::function<bool(struct pg_result *, QString *)> &rows);
    /// stepResults() outside a transaction: in a read-only one of its own, sent at once.
    bool stepReadOnly(const QString &sql, QString *error,
                      const std::function<bool(struct pg_result *, QString *)> &rows);
    /// stepReadOnly(), once more on a new connection when the server ended the session or
    /// the connection broke before any row came.
    bool stepReadAgain(const QString &sql, QString *error,
                       const std::function<bool(struct pg_result *, QString *)> &rows);
    /// Sends stepReadOnly()'s begin, statement and commit, and the sync that ends them.
    bool sendReadOnly(const QString &sql, QString *error);
    /// Reads the answer of a command sent in pipeline mode; false with its failure.
    bool commandDone(const char *statement, QString *error);
    /// Reads off whatever is still due up to the sync (the aborted rest after a failure).
    void readToSync();
    /// Reads the results of the statement just sent into rows, up to its end.
    bool readStatement(const QString &sql, QString *error,
                       const std::function<bool(struct pg_result *, QString *)> &rows);

    /// One queryBatch() call: its segments sent, then their answers read.
    class Batch;

    pg_conn *m_conn = nullptr;
    /// Kept from the connect on, for interrupt() from another thread.
    pg_cancel *m_cancel = nullptr;
    std::mutex m_cancelLock;
    /// Between a successful begin and its commit or rollback, connection or not.
    bool m_txOpen = false;
    bool m_pipeline = false;
    int m_pending = 0;
    QSet<QString> m_monthsSeen;   ///< months whose tables are known to exist
    QList<QByteArray> m_deferred; ///< the statements sent and not yet answered, for the trace
    QString m_url;
    QString m_readerUrl;
    /// When the reader URL may be tried again (steady clock, ms), shared by the openers.
    std::shared_ptr<std::atomic<qint64>> m_readerRetryAt;
    QString m_state;
    bool m_unreplicated = false; ///< the server warned so since the commit was sent
    /// The server itself refused a statement of the last settle() (an error it sent), as
    /// opposed to a lost connection or an end of the session at the commit.
    bool m_refused = false;
    /// The last transaction failed as the server ended the session, or the connection was
    /// lost, before its commit was sent: nothing of it stays, and it may run again.
    bool m_endedUncommitted = false;
    bool m_committing = false; ///< the commit is being sent or awaited
    std::function<void(const QString &)> m_trace;
    ServerLimits m_limits;
};
