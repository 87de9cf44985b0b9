#pragma once
// The reference host's main window: the four screens on a menu and a tool bar, each in a
// tab whose page is the screen's parent control; message 1027 is logged; carry-forward.

#include "ModuleLoader.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>

class ICoorDisp;
class QAction;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class ScreenPage;

class HostCoordinator;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    /// Advances the open month; answers true and the new month, or false and a reason.
    using CarryForwardFn = std::function<bool(QString *newMonth, QString *error)>;

    /// loader may be unloaded: the screen actions are then disabled. The coordinator is
    /// the host's; the window takes no reference of its own.
    MainWindow(ModuleLoader *loader, ICoorDisp *coordinator, const QString &userCode,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    void setCarryForward(CarryForwardFn f) { m_carryForward = std::move(f); }
    /// Logs in words what the host's coordinator stores for the screens (a bill saved or
    /// confirmed, a template stored), and writes the messages the screens send, as they
    /// come, to the coordinator's trace.
    void showHostEvents(HostCoordinator *coordinator);

    /// Opens a screen in a new tab through the module's entry point; answers its page, or
    /// nullptr when the module is not loaded or the entry point raised an error.
    ScreenPage *openScreen(ScreenKind kind);
    /// Asks, then advances the open month. Answers true when the month was advanced.
    bool carryForward();

    QAction *screenAction(ScreenKind kind) const;
    QTabWidget *tabs() const { return m_tabs; }
    QStringList logLines() const { return m_log; }
    int beforeQueryMessages() const { return m_beforeQueryCount; }

    /// Tab caption and menu text of a screen.
    static QString screenCaption(ScreenKind kind);

    void log(const QString &line);
    /// The name of the operator signed on, shown with the code in the title and at the
    /// right of the status bar (where the log's lines do not cover it). Another operator
    /// gets a window of their own.
    void setOperatorName(const QString &name);
    QString operatorText() const;
    /// The window was closed by 注销/切换操作员: another operator signs on.
    bool switchOperator() const { return m_switchOperator; }
    /// 注销/切换操作员: closes the screens through their own questions, then the window;
    /// false when a screen kept its bill (the window stays).
    bool signOff();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    /// The 单据 menu and tool bar: the four screens, 结转, switching operator and quitting.
    void addScreenActions();
    /// The log pane at the bottom.
    void addLogDock();
    void closeTab(int index);
    void sweepLater();
    void sweepClosedPages();
    void removePage(ScreenPage *page);

    ModuleLoader *m_loader;
    ICoorDisp *m_coordinator;
    HostCoordinator *m_host = nullptr;
    QString m_userCode;
    QTabWidget *m_tabs;
    QLabel *m_operator;
    QPlainTextEdit *m_logView;
    std::array<QAction *, kScreenCount> m_screenActions{};
    QAction *m_actCarryForward;
    bool m_switchOperator = false;
    CarryForwardFn m_carryForward;
    QStringList m_log;
    int m_beforeQueryCount = 0;
    QList<QMetaObject::Connection> m_screenLinks;
};
