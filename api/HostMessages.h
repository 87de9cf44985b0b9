#pragma once
// Window messages exchanged between the host and the module's screens.

#include <QEvent>

namespace HostMessage {
inline constexpr int Resize = 1026;        ///< host to screen: wParam height, lParam width
inline constexpr int BeforeQuery = 1027;   ///< detail query to host application window
inline constexpr int ScreenClosing = 1028; ///< screen to host notify control
} // namespace HostMessage

/// A window message with its two parameters. Only inline members, so that the host and
/// the module each carry their own copy and static_cast after checking type() is safe.
class HostMessageEvent : public QEvent
{
public:
    HostMessageEvent(int message, qint64 wParam, qint64 lParam)
        : QEvent(static_cast<QEvent::Type>(message))
        , m_wParam(wParam)
        , m_lParam(lParam)
    {
    }
    qint64 wParam() const { return m_wParam; }
    qint64 lParam() const { return m_lParam; }

    static const HostMessageEvent *from(const QEvent *e, int message)
    {
        return e && e->type() == message ? static_cast<const HostMessageEvent *>(e) : nullptr;
    }

private:
    qint64 m_wParam;
    qint64 m_lParam;
};
