#pragma once
// The host control a screen tells, through message 1028, that it is closing.

#include <QWidget>
#include <functional>

class NotifyControl : public QWidget
{
    Q_OBJECT
public:
    explicit NotifyControl(QWidget *parent = nullptr);

    /// Called (synchronously, from inside the screen's close) for every 1028 received.
    /// The screen is being torn down at that moment: the callback must only queue work.
    void setOnScreenClosing(std::function<void()> f) { m_onClosing = std::move(f); }
    int closingCount() const { return m_closingCount; }

protected:
    bool event(QEvent *e) override;

private:
    std::function<void()> m_onClosing;
    int m_closingCount = 0;
};
