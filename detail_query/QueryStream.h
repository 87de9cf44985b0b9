#pragma once
// A query whose result the host delivers in parts: asked once, then polled from the event
// loop, so that the screen stays live while the rows arrive and can stop the query.

#include "CoorDisp.h"
#include "PacketColumns.h"

#include <QObject>
#include <QVariant>
#include <functional>

class QTimer;

class QueryStream : public QObject
{
    Q_OBJECT
public:
    /// How often the host is asked for rows while none are ready.
    static constexpr int PollMs = 30;

    explicit QueryStream(QObject *parent = nullptr);
    /// A query still running is stopped in the host.
    ~QueryStream() override;

    /// Each part as it arrives, in order.
    std::function<void(ColumnPacket &&part)> onPart;
    /// The last part has arrived.
    std::function<void()> onDone;
    /// The query failed in the host (its messages, as a failed OpenRecordset gives them) or
    /// a part could not be read; nothing more arrives.
    std::function<void(const QVariant &messages)> onFailed;

    /// Asks coord for sql in parts (CoorDisp::BeginRecordset); Started: the parts follow
    /// from the event loop. A query still running is stopped first.
    CoorDisp::Begun start(const CoorDisp &coord, const QString &sql, QVariant &messages);
    bool running() const { return m_running; }
    /// Stops the running query in the host; nothing more arrives.
    void cancel();

private:
    void poll();
    void stop();

    CoorDisp m_coord;
    qint64 m_handle = 0;
    bool m_running = false;
    QTimer *m_timer;
};
