#include "QueryStream.h"

#include "ModuleError.h"

#include <QElapsedTimer>
#include <QTimer>
#include <exception>

namespace {
// Parts are taken for this long in one go, then the events waiting meanwhile are served.
constexpr qint64 kSliceMs = 25;
} // namespace

QueryStream::QueryStream(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QueryStream::poll);
}

QueryStream::~QueryStream()
{
    cancel();
}

CoorDisp::Begun QueryStream::start(const CoorDisp &coord, const QString &sql, QVariant &messages)
{
    cancel();
    qint64 handle = 0;
    const CoorDisp::Begun begun = CoorDisp(coord).BeginRecordset(sql, &handle, messages);
    if (begun != CoorDisp::Begun::Started)
        return begun;
    m_coord = coord;
    m_handle = handle;
    m_running = true;
    m_timer->start(0);
    return begun;
}

void QueryStream::cancel()
{
    if (!m_running)
        return;
    const qint64 handle = m_handle;
    stop();
    m_coord.CancelRecordset(handle);
}

void QueryStream::stop()
{
    m_running = false;
    m_timer->stop();
    m_handle = 0;
}

void QueryStream::poll()
{
    if (!m_running)
        return;
    QElapsedTimer slice;
    slice.start();
    bool ready = true;
    while (ready && slice.elapsed() < kSliceMs) {
        QVariant part;
        bool done = false;
        QString broken;
        try {
            if (!m_coord.FetchRecordset(m_handle, part, &done)) {
                // The host has let the query go; its messages are in part.
                stop();
                if (onFailed)
                    onFailed(part);
                return;
            }
            ready = part.isValid();
            if (ready) {
                ColumnPacket packet = ColumnPacket::fromVariant(part);
                part = QVariant();
                if (onPart)
                    onPart(std::move(packet));
                if (!m_running)
                    return; // stopped from inside onPart
            }
        } catch (const ModuleError &e) {
            broken = e.message();
        } catch (const std::exception &e) {
            broken = QString::fromLocal8Bit(e.what());
        }
        if (!broken.isEmpty()) {
            // What the host sent cannot be used: the rest of it is of no use either.
            cancel();
            if (onFailed)
                onFailed(QVariantList{broken});
            return;
        }
        if (done) {
            stop();
            if (onDone)
                onDone();
            return;
        }
    }
    // Rows still waiting are taken at once, after the events; else in a while.
    m_timer->start(ready ? 0 : PollMs);
}
