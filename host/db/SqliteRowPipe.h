#pragma once
// Rows of an SQLite result handed to a second thread while the first steps the statement:
// a long result's packet is then written beside SQLite's own work.

#include <QByteArrayView>
#include <QString>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace sqliterows {

/// One value of a result row: its storage class and what it holds (bytes for a text or
/// a blob, valid while the row is).
struct Cell
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes;
};

inline Cell cellOf(sqlite3_stmt *st, int i)
{
    // The column's value read as it is: each sqlite3_column_*() call looks the column up
    // again and checks the connection's state, three times a text. Nothing here converts
    // the value, so nothing is allocated on the connection's behalf.
    sqlite3_value *v = sqlite3_column_value(st, i);
    Cell c;
    c.type = sqlite3_value_type(v);
    switch (c.type) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        c.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.real = sqlite3_value_double(v);
        break;
    case SQLITE_BLOB: {
        const void *blob = sqlite3_value_blob(v);
        c.bytes = QByteArrayView(static_cast<const char *>(blob), sqlite3_value_bytes(v));
        break;
    }
    default: {
        c.type = SQLITE_TEXT;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
        c.bytes = QByteArrayView(text, sqlite3_value_bytes(v));
        break;
    }
    }
    return c;
}

/// The bytes appendRow() writes for a cell.
inline size_t cellBytes(const Cell &c)
{
    switch (c.type) {
    case SQLITE_NULL:
        return 1;
    case SQLITE_INTEGER:
        return 1 + sizeof c.integer;
    case SQLITE_FLOAT:
        return 1 + sizeof c.real;
    default:
        return 1 + sizeof(quint32) + size_t(c.bytes.size());
    }
}

/// Writes a cell at p; returns the end of what it wrote.
inline char *putCell(char *p, const Cell &c)
{
    *p++ = char(c.type);
    switch (c.type) {
    case SQLITE_NULL:
        return p;
    case SQLITE_INTEGER:
        std::memcpy(p, &c.integer, sizeof c.integer);
        return p + sizeof c.integer;
    case SQLITE_FLOAT:
        std::memcpy(p, &c.real, sizeof c.real);
        return p + sizeof c.real;
    default: {
        const auto n = quint32(c.bytes.size());
        std::memcpy(p, &n, sizeof n);
        if (n)
            std::memcpy(p + sizeof n, c.bytes.data(), n);
        return p + sizeof n + n;
    }
    }
}

/// Copies the statement's current row (columns values) to the end of chunk.
inline void appendRow(std::vector<char> &chunk, sqlite3_stmt *st, int columns)
{
    // The chunk grows once for a run of cells, not once a value: a year's result is tens of
    // millions of values.
    constexpr int Run = 64;
    Cell cells[Run];
    for (int from = 0; from < columns; from += Run) {
        const int n = std::min(Run, columns - from);
        size_t bytes = 0;
        for (int i = 0; i < n; ++i) {
            cells[i] = cellOf(st, from + i);
            bytes += cellBytes(cells[i]);
        }
        const size_t at = chunk.size();
        chunk.resize(at + bytes);
        char *p = chunk.data() + at;
        for (int i = 0; i < n; ++i)
            p = putCell(p, cells[i]);
    }
}

/// Reads the row at p back into row (columns cells, their bytes pointing into the chunk);
/// p moves past it.
inline void readRow(const char *&p, Cell *row, int columns)
{
    for (int i = 0; i < columns; ++i) {
        Cell &c = row[i];
        c.type = quint8(*p++);
        switch (c.type) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            std::memcpy(&c.integer, p, sizeof c.integer);
            p += sizeof c.integer;
            break;
        case SQLITE_FLOAT:
            std::memcpy(&c.real, p, sizeof c.real);
            p += sizeof c.real;
            break;
        default: {
            quint32 n = 0;
            std::memcpy(&n, p, sizeof n);
            p += sizeof n;
            c.bytes = QByteArrayView(p, n);
            p += n;
            break;
        }
        }
    }
}

/**
 * Rows handed from the thread that steps a statement to a thread that takes them: the
 * stepping thread copies each row into chunks of bytes, a bounded queue carries the
 * chunks, and the taking thread reads each row back as cells. Only the stepping thread
 * touches the connection.
 */
class RowPipe
{
public:
    /// Rows a result has before a thread is started for it: lookups never start one.
    static constexpr qint64 AloneRows = 4096;
    static bool worthIt() { return QThread::idealThreadCount() > 1; }

    RowPipe(int columns, std::function<void(const Cell *)> take);
    ~RowPipe();
    RowPipe(const RowPipe &) = delete;
    RowPipe &operator=(const RowPipe &) = delete;

    /// True once the taking thread has failed: stepping on is of no use.
    bool stopped() const { return m_failed.load(std::memory_order_relaxed); }

    /// Copies the statement's current row.
    void add(sqlite3_stmt *st)
    {
        appendRow(m_chunk, st, m_columns);
        if (m_chunk.size() >= ChunkBytes)
            send();
    }

    /// Hands on the last rows and waits for them to be taken; the taking thread's error,
    /// if it failed.
    QString finish();

    /// Bytes of rows handed on at once.
    static constexpr size_t ChunkBytes = 256 * 1024;

private:
    static constexpr size_t MaxChunks = 8;

    /// Queues the chunk filled so far, waiting while the queue is full.
    void send();
    /// The taking thread: reads the queued chunks back into rows until finish().
    void run();
    /// Stops the pipe with the taking thread's error.
    void fail(const QString &why);

    const int m_columns;
    std::function<void(const Cell *)> m_take;
    std::vector<char> m_chunk;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_queue;
    bool m_done = false;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
    QString m_error;
    std::thread m_thread; ///< last: started once everything it uses exists
};

} // namespace sqliterows
