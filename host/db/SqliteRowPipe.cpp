/*
 * Implements RowPipe's two-thread hand-off. The stepping thread fills m_chunk and send() queues
 * it. The taking thread, in run(), pops chunks and decodes their rows for m_take. One mutex and
 * one condition variable guard the queue and the m_done and m_stop flags, and either side notifies
 * after every change. finish() flushes, sets m_done and joins, and run() returns only once the
 * queue is empty after m_done. A failure sets m_stop, so send() stops waiting and drops its
 * chunks.
 */
#include "SqliteRowPipe.h"

#include "ModuleError.h"

namespace sqliterows {

RowPipe::RowPipe(int columns, std::function<void(const Cell *)> take)
    : m_columns(columns)
    , m_take(std::move(take))
    , m_thread([this] { run(); })
{
    // The reserve has headroom past ChunkBytes, since add() sends only after a row has pushed the
    // chunk over the limit.
    m_chunk.reserve(ChunkBytes + 4096);
}

RowPipe::~RowPipe()
{
    if (m_thread.joinable())
        finish();
}

QString RowPipe::finish()
{
    send();
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
    return m_error;
}

void RowPipe::send()
{
    if (m_chunk.empty())
        return;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < MaxChunks || m_stop; });
        if (!m_stop)
            m_queue.push_back(std::move(m_chunk));
    }
    m_changed.notify_all();
    m_chunk = {};
    m_chunk.reserve(ChunkBytes + 4096);
}

void RowPipe::run()
{
    std::vector<Cell> row(static_cast<size_t>(m_columns));
    try {
        for (;;) {
            std::vector<char> chunk;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty())
                    return;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();
            const char *p = chunk.data();
            const char *end = p + chunk.size();
            while (p < end) {
                readRow(p, row.data(), m_columns);
                m_take(row.data());
            }
        }
    } catch (const ModuleError &e) {
        fail(e.message());
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
    }
}

void RowPipe::fail(const QString &why)
{
    {
        std::lock_guard lock(m_mutex);
        m_error = why;
        m_stop = true;
        m_queue.clear();
    }
    m_failed.store(true, std::memory_order_relaxed);
    m_changed.notify_all();
}

} // namespace sqliterows
