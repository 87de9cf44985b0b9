#pragma once
// A recordset the coordinator hands on in parts (BeginRecordset, FetchRecordset).

#include "HostDb.h"

class MonthReads;

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

/**
 * A recordset in parts: the statement runs on a thread of its own with its own connection
 * (a second SQLite connection on the file, read-only, or a second server connection), so
 * the caller's thread never waits for the database and the main connection stays free
 * for the other calls; parts wait here until fetched. A union of months (MonthUnion) is
 * read on several connections at once (MonthReads) and written into the same parts.
 */
class RecordStream
{
public:
    /// Parts read ahead of the fetches at most: a caller slower than the engine holds the
    /// statement back rather than the whole result twice (as parts, and as it keeps them).
    static constexpr size_t AheadParts = 4;

    /// text: the module's statement, for messages.
    explicit RecordStream(QString text);
    /// Waits for the statement's thread, which a cancel() ends soon.
    ~RecordStream();
    RecordStream(const RecordStream &) = delete;
    RecordStream &operator=(const RecordStream &) = delete;

    const QString &text() const { return m_text; }

    /// Connections a statement made of months (MonthUnion) is read on at once; 1 reads every
    /// statement as one. Set before start().
    void setReadConnections(int connections) { m_connections = connections; }

    /// Runs sql (the engine's) on a thread of its own, over the connection open makes.
    /// Throws std::system_error when no thread can be started.
    void start(HostDb::ReaderOpener open, const QString &sql, int firstRows, int partRows);
    /// Reads all of sql over db at once, for a database no second connection can open.
    void readAll(HostDb &db, const QString &sql, int firstRows, int partRows);

    /// What a fetch takes.
    struct Fetched
    {
        bool have = false; ///< a part was ready
        QByteArray part;
        bool finished = false; ///< the statement ended and every part has been taken
        bool ok = false;       ///< how it ended
        QString error;
    };
    /// The next part when one is ready; never waits for the statement.
    Fetched fetch();
    /// Parts fetched so far.
    qint64 given() const { return m_given; }

    /// Stops the statement in the engine and drops what it read.
    void cancel();
    /// True once the statement has ended.
    bool stopped();

private:
    void run(const HostDb::ReaderOpener &open, const QString &sql, int firstRows, int partRows);
    /// The months of sql read side by side and written into parts over the stream's reader;
    /// false when the statement is of no such shape (*handled false) or failed.
    bool runMonths(const HostDb::ReaderOpener &open, const QString &sql, int firstRows,
                   int partRows, bool *handled, QString *why);
    /// Keeps a part the statement read, waiting while enough are ahead; false once cancelled.
    bool take(QByteArray &&part);
    void end(bool success, const QString &why);

    const QString m_text;
    std::mutex m_lock;
    std::condition_variable m_taken;
    std::deque<QByteArray> m_parts;
    bool m_finished = false; ///< the statement ended (m_ok tells how)
    bool m_ok = false;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
    HostDb *m_running = nullptr;      ///< the connection while the statement runs on it
    std::unique_ptr<HostDb> m_reader; ///< kept to the end: interrupt() may still reach it
    qint64 m_given = 0;
    int m_connections = 1;
    std::shared_ptr<MonthReads> m_months; ///< while a statement's months are read
    std::thread m_worker;
};
