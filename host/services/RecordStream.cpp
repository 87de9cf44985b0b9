/*
 * Runs one statement on its own worker thread over a second connection and queues what it reads as
 * parts, which callers then drain with fetch() without ever blocking on the database. start()
 * spawns the worker, run() opens the reader and hands it to runMonths() or to a plain
 * queryParts(), and end() records how it finished. take() is the producers' side of the queue
 * under m_lock, and fetch() and cancel() are the consumers' side; m_taken wakes a producer when
 * room appears or on cancel. readAll() fills the same queue synchronously on the caller's own
 * connection.
 */
#include "RecordStream.h"

#include "HostAllocator.h"
#include "MonthReads.h"
#include "MonthUnion.h"

#include <system_error>

RecordStream::RecordStream(QString text)
    : m_text(std::move(text))
{
}

RecordStream::~RecordStream()
{
    // A worker that never started leaves m_worker unjoinable, so only a started stream waits here.
    if (m_worker.joinable())
        m_worker.join();
}

void RecordStream::start(HostDb::ReaderOpener open, const QString &sql, int firstRows, int partRows)
{
    // The lambda captures this, which is why the destructor joins. std::thread throws
    // std::system_error when it cannot spawn, and that exception leaves start() to its caller.
    m_worker = std::thread([this, open = std::move(open), sql, firstRows, partRows] {
        run(open, sql, firstRows, partRows);
        // What the reading threads' allocator arenas hold free goes back to the
        // system, after the caller has been told the result is complete.
        HostAllocator::releaseFreeArenas();
    });
}

void RecordStream::run(const HostDb::ReaderOpener &open, const QString &sql, int firstRows,
                       int partRows)
{
    QString why;
    // A null reader skips straight to end(false, why) with the opener's reason.
    std::unique_ptr<HostDb> reader = open(&why);
    bool ok = false;
    if (reader) {
        {
            std::lock_guard guard(m_lock);
            // The reader is published under the lock so cancel() can interrupt it. m_reader owns
            // it until destruction, while m_running is cleared by end().
            m_running = reader.get();
            m_reader = std::move(reader);
        }
        bool handled = false;
        if (!m_cancelled.load())
            ok = runMonths(open, sql, firstRows, partRows, &handled, &why);
        if (!m_cancelled.load() && !handled)
            ok = m_running->queryParts(
                    sql, firstRows, partRows,
                    [this](QByteArray &&part) { return take(std::move(part)); }, &why);
    }
    end(ok, why);
}

bool RecordStream::runMonths(const HostDb::ReaderOpener &open, const QString &sql, int firstRows,
                             int partRows, bool *handled, QString *why)
{
    QStringList months;
    // Any of three conditions keeps the plain path, with *handled still false: fewer than two
    // connections, a reader that doesn't read in blocks, or SQL that MonthUnion cannot split.
    if (m_connections < 2 || !m_running->readsInBlocks() || !MonthUnion::split(sql, &months))
        return false;
    *handled = true;
    auto reads = std::make_shared<MonthReads>(months, open, m_connections, firstRows);
    {
        std::lock_guard guard(m_lock);
        m_months = reads;
    }
    // This check comes after m_months is published, so a cancel() that ran just before it still
    // stops the readers.
    if (m_cancelled.load())
        reads->cancel();
    bool ok = false;
    try {
        reads->start();
        ok = m_running->partsOfBlocks(
                sql,
                [&reads](std::unique_ptr<HostDb::RowBlock> *block, QString *error) {
                    return reads->next(block, error);
                },
                firstRows, partRows, [this](QByteArray &&part) { return take(std::move(part)); },
                why);
    } catch (const std::system_error &e) {
        *why = QStringLiteral("无法启动查询: ") + QString::fromLocal8Bit(e.what());
    }
    {
        std::lock_guard guard(m_lock);
        // m_months is dropped under the lock, so a later cancel() no longer reaches these readers.
        m_months.reset();
    }
    // The readers end before the result is told complete or failed.
    reads.reset();
    return ok;
}

void RecordStream::readAll(HostDb &db, const QString &sql, int firstRows, int partRows)
{
    QString error;
    const bool ok = db.queryParts(
            sql, firstRows, partRows,
            [this](QByteArray &&part) {
                // All of them: nobody fetches before this returns.
                std::lock_guard guard(m_lock);
                // Nothing limits the queue here, unlike take(), because no fetch can drain it
                // until queryParts returns.
                m_parts.push_back(std::move(part));
                return true;
            },
            &error);
    end(ok, error);
}

RecordStream::Fetched RecordStream::fetch()
{
    Fetched f;
    {
        std::lock_guard guard(m_lock);
        if (!m_parts.empty()) {
            f.part = std::move(m_parts.front());
            m_parts.pop_front();
            f.have = true;
            // Freeing a slot wakes a producer blocked in take() at the AheadParts limit.
            m_taken.notify_all();
        }
        // finished stays false while parts remain, so the caller keeps fetching until the queue is
        // empty after the end.
        f.finished = m_finished && m_parts.empty();
        f.ok = m_ok;
        f.error = m_error;
    }
    if (f.have)
        ++m_given;
    return f;
}

void RecordStream::cancel()
{
    // The flag is set before the lock so a take() woken below sees it and returns false, which
    // stops the producing query.
    m_cancelled.store(true);
    {
        std::lock_guard guard(m_lock);
        if (m_running)
            m_running->interrupt();
        if (m_months)
            m_months->cancel();
        m_parts.clear();
    }
    m_taken.notify_all();
}

bool RecordStream::stopped()
{
    std::lock_guard guard(m_lock);
    return m_finished;
}

bool RecordStream::take(QByteArray &&part)
{
    std::unique_lock guard(m_lock);
    // The worker blocks while 4 (AheadParts) parts are queued, until fetch() frees a slot or
    // cancel() sets the flag.
    m_taken.wait(guard, [this] { return m_parts.size() < AheadParts || m_cancelled.load(); });
    if (m_cancelled.load())
        return false;
    m_parts.push_back(std::move(part));
    return true;
}

void RecordStream::end(bool success, const QString &why)
{
    std::lock_guard guard(m_lock);
    m_running = nullptr;
    m_finished = true;
    m_ok = success;
    m_error = why;
}
