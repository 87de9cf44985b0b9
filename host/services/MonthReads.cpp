/*
 * Reads one statement per month on several threads and lets a single consumer pull the row blocks
 * back in month order. Each thread opens its own reader, claims the next untaken month and pushes
 * blocks through take(), which waits while the buffers are full. next() pops the current month's
 * blocks and moves on once that month is done. All shared state sits under m_lock, with m_changed
 * woken on every change. cancel() and fail() interrupt every open reader and end all waits.
 */
#include "MonthReads.h"

MonthReads::MonthReads(QStringList statements, HostDb::ReaderOpener open, int connections,
                       int firstRows)
    : m_statements(std::move(statements))
    , m_open(std::move(open))
    , m_connections(qBound(1, connections, int(m_statements.size())))
    , m_firstRows(firstRows)
    , m_months(size_t(m_statements.size()))
{
}

MonthReads::~MonthReads()
{
    // Cancelling first wakes readers waiting in take() and interrupts running statements, so the
    // joins below can finish.
    cancel();
    for (std::thread &t : m_threads)
        t.join();
}

void MonthReads::start()
{
    for (int i = 0; i < m_connections; ++i)
        m_threads.emplace_back([this] { read(); });
}

void MonthReads::read()
{
    QString why;
    std::unique_ptr<HostDb> reader = m_open(&why);
    if (!reader) {
        fail(why);
        return;
    }
    HostDb *db = reader.get();
    {
        std::lock_guard guard(m_lock);
        // Stored before any statement runs so that cancel() and fail() can interrupt it; it lives
        // until the destructor.
        m_readers.push_back(std::move(reader));
    }
    for (;;) {
        size_t month = 0;
        {
            std::lock_guard guard(m_lock);
            if (m_cancelled || m_failed || m_nextMonth >= m_months.size())
                return;
            month = m_nextMonth++;
        }
        const bool ok = db->queryBlocks(
                m_statements.at(qsizetype(month)), m_firstRows,
                [this, month](std::unique_ptr<HostDb::RowBlock> &&block) {
                    return take(month, std::move(block));
                },
                &why);
        if (!ok) {
            fail(why);
            return;
        }
        {
            std::lock_guard guard(m_lock);
            m_months[month].done = true;
        }
        m_changed.notify_all();
    }
}

bool MonthReads::take(size_t month, std::unique_ptr<HostDb::RowBlock> &&block)
{
    std::unique_lock guard(m_lock);
    // The current month may hold up to CurrentBlocks blocks; a later month waits while the months
    // ahead together hold AheadBlocks.
    m_changed.wait(guard, [&] {
        return m_cancelled || m_failed ||
               (month == m_current ? m_months[month].blocks.size() < CurrentBlocks
                                   : m_ahead < AheadBlocks);
    });
    if (m_cancelled || m_failed)
        return false;
    if (month != m_current)
        ++m_ahead;
    m_months[month].blocks.push_back(std::move(block));
    guard.unlock();
    m_changed.notify_all();
    return true;
}

bool MonthReads::next(std::unique_ptr<HostDb::RowBlock> *block, QString *error)
{
    std::unique_lock guard(m_lock);
    for (;;) {
        if (m_failed || m_cancelled) {
            *error = m_failed ? m_error : QStringLiteral("查询已取消");
            return false;
        }
        // Past the last month, the null block tells the consumer the result has ended.
        if (m_current >= m_months.size()) {
            block->reset();
            return true;
        }
        Month &m = m_months[m_current];
        if (!m.blocks.empty()) {
            *block = std::move(m.blocks.front());
            m.blocks.pop_front();
            guard.unlock();
            m_changed.notify_all();
            return true;
        }
        if (m.done) {
            // The next month's blocks are no longer ahead.
            ++m_current;
            if (m_current < m_months.size())
                m_ahead -= m_months[m_current].blocks.size();
            m_changed.notify_all();
            continue;
        }
        m_changed.wait(guard);
    }
}

void MonthReads::cancel()
{
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
        for (const auto &reader : m_readers)
            reader->interrupt();
        for (Month &m : m_months)
            m.blocks.clear();
        m_ahead = 0;
    }
    m_changed.notify_all();
}

void MonthReads::fail(const QString &why)
{
    {
        std::lock_guard guard(m_lock);
        // Only the first failure is kept, and none after a cancel, so next() reports that first
        // message.
        if (!m_failed && !m_cancelled) {
            m_failed = true;
            m_error = why;
        }
        // The other months' statements are of no use any more.
        for (const auto &reader : m_readers)
            reader->interrupt();
    }
    m_changed.notify_all();
}
