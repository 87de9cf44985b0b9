#pragma once
// The busy hint's spinner.

#include <QTimer>
#include <QWidget>

/// The animation control of the busy hint: a spinner of our own, since no video is played.
class TAnimate : public QWidget
{
    Q_OBJECT
public:
    explicit TAnimate(QWidget *parent = nullptr, const QString &name = {});
    bool active() const { return m_timer.isActive(); }
    void setActive(bool on);
    /// The clip it stands for ("" = the system's find-folder animation); kept, not played.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &f) { m_fileName = f; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer m_timer;
    QString m_fileName;
    int m_step = 0;
};
