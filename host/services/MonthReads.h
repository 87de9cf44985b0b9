#pragma once
// The months of a union read side by side (MonthUnion), each on a connection of its own,
// their rows handed on month after month.

#include "HostDb.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/**
 * Reads statements (one per month, in the order of the result) on up to connections
 * readers at once, each taking the next month not yet taken, and hands their blocks on in
 * order through next(). The month being handed on holds at most CurrentBlocks blocks; the
 * months after it together at most AheadBlocks, then their readers wait: memory stays
 * bounded (a few parts' worth), and the next month's work is mostly done by the time it is
 * handed on.
 */
class MonthReads
{
public:
    static constexpr size_t CurrentBlocks = 4;
    static constexpr size_t AheadBlocks = 64;

    MonthReads(QStringList statements, HostDb::ReaderOpener open, int connections, int firstRows);
    /// Cancels what still runs and waits for the readers.
    ~MonthReads();
    MonthReads(const MonthReads &) = delete;
    MonthReads &operator=(const MonthReads &) = delete;

    /// Starts the readers; throws std::system_error when no thread can be started.
    void start();
    /// HostDb::BlockSource: the next block in the result's order, none at the end; false
    /// with the failing month's message, or once cancelled.
    bool next(std::unique_ptr<HostDb::RowBlock> *block, QString *error);
    /// Stops every month's statement in its engine.
    void cancel();

private:
    struct Month
    {
        std::deque<std::unique_ptr<HostDb::RowBlock>> blocks;
        bool done = false;
    };

    /// One reader: its connection, then months one after another until none is left.
    void read();
    bool take(size_t month, std::unique_ptr<HostDb::RowBlock> &&block);
    void fail(const QString &why);

    const QStringList m_statements;
    const HostDb::ReaderOpener m_open;
    const int m_connections;
    const int m_firstRows;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Month> m_months;
    size_t m_nextMonth = 0; ///< the first month no reader has taken
    size_t m_current = 0;   ///< the month next() hands on
    size_t m_ahead = 0;     ///< blocks held by the months after it
    bool m_cancelled = false;
    bool m_failed = false;
    QString m_error;
    std::vector<std::unique_ptr<HostDb>> m_readers; ///< kept to the end: cancel() reaches them
    std::vector<std::thread> m_threads;
};
