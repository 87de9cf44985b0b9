#pragma once
// The base of every screen: a borderless form that fills its host control, with one client
// panel PanelMain that the host resizes by message 1026, and the close notification 1028.

#include "VclControls.h"

#include <QWidget>

class TFrmBase : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmBase(QWidget *owner);
    ~TFrmBase() override;

    /// Runs the screen's creation handler. An error escaping it is shown with the caption
    /// "错误" and marks the screen to close when it is first shown.
    void create();

    /// Embeds the form in the host control: parent widget, fills it, follows its size.
    void embedIn(QWidget *parentControl);

    TPanel *PanelMain = nullptr;

    bool closeAtShow() const { return CloseAtShow; }

    /// A screen in a window of its own (no host control sizing it): PanelMain fills the
    /// form and follows its size.
    void setPanelFollowsForm(bool on);

protected:
    /// Creation handler; the base step makes the host window the module's owner window.
    virtual void FormCreate();
    /// Runs when the screen is first shown (after the close-at-show check).
    virtual void FormShow() {}
    /// Close handler; derived screens do their own work first and then call this base step,
    /// which tells the host through message 1028.
    virtual void FormClose();
    /// Asked before every close; false keeps the screen open (the close is ignored, so a
    /// host closing its window learns it from the close event).
    virtual bool FormCloseQuery() { return true; }
    /// Runs whenever PanelMain changes size.
    virtual void PanelMainResize() {}

    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

    /// Set when creation failed; the screen closes itself when it is first shown.
    bool CloseAtShow = false;

private:
    bool m_shown = false;
    bool m_notified = false;
    bool m_panelFollowsForm = false;
};
