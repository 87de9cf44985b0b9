/*
 * Builds the host window: a tab for each open screen, whose ScreenPage is the parent handed to the
 * module's entry point, plus a 单据 menu and tool bar, a read-only log dock and an operator label.
 * openScreen calls the entry and links both the page's notify control and the screen's destroyed
 * signal to sweepLater. sweepLater queues sweepClosedPages, which drops every tab whose screen has
 * closed. Closing the window, directly or through signOff, first closes each screen in turn and
 * stops at the first one that refuses. Coordinator service events reach the log once
 * showHostEvents has been called.
 */
#include "MainWindow.h"

#include "HostCoordinator.h"

#include "HostMessages.h"
#include "NotifyControl.h"
#include "Prompt.h"
#include "QuilmarMIS_TLB.h"
#include "ScreenPage.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <exception>

MainWindow::MainWindow(ModuleLoader *loader, ICoorDisp *coordinator, const QString &userCode,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_loader(loader)
    , m_coordinator(coordinator)
    , m_userCode(userCode)
    , m_tabs(new QTabWidget(this))
    , m_operator(new QLabel(this))
    , m_logView(new QPlainTextEdit)
    , m_actCarryForward(new QAction(QStringLiteral("结转"), this))
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(1024, 700);

    m_tabs->setObjectName(QStringLiteral("tabScreens"));
    // The close button goes through closeTab, which asks the screen before the tab goes.
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    setCentralWidget(m_tabs);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);

    addScreenActions();
    addLogDock();
    m_operator->setObjectName(QStringLiteral("operatorLabel"));
    statusBar()->addPermanentWidget(m_operator);
    // Until a name is set, the label and title show only the code.
    setOperatorName(QString());
}

void MainWindow::addScreenActions()
{
    QMenu *billMenu = menuBar()->addMenu(QStringLiteral("单据(&B)"));
    QToolBar *toolBar = addToolBar(QStringLiteral("单据"));
    toolBar->setObjectName(QStringLiteral("toolBarScreens"));
    // Indexed by ScreenKind, so the four names must stay in enum order.
    static const char *const actionNames[] = {"actInput", "actQr", "actSearch", "actBillSearch"};
    for (int i = 0; i < kScreenCount; ++i) {
        const auto kind = static_cast<ScreenKind>(i);
        auto *act = new QAction(screenCaption(kind), this);
        act->setObjectName(QString::fromLatin1(actionNames[i]));
        // The enabled state is taken once, at construction, from the loader's state at that time.
        act->setEnabled(m_loader && m_loader->isLoaded());
        connect(act, &QAction::triggered, this, [this, kind] { openScreen(kind); });
        billMenu->addAction(act);
        toolBar->addAction(act);
        m_screenActions[i] = act;
    }
    billMenu->addSeparator();
    toolBar->addSeparator();
    m_actCarryForward->setObjectName(QStringLiteral("actCarryForward"));
    connect(m_actCarryForward, &QAction::triggered, this, [this] { carryForward(); });
    billMenu->addAction(m_actCarryForward);
    toolBar->addAction(m_actCarryForward);
    billMenu->addSeparator();
    // The screens close through their own questions first; the program then signs the
    // next operator on.
    QAction *actSwitch = billMenu->addAction(QStringLiteral("注销/切换操作员(&L)"));
    actSwitch->setObjectName(QStringLiteral("actSwitchOperator"));
    connect(actSwitch, &QAction::triggered, this, &MainWindow::signOff);
    QAction *actQuit = billMenu->addAction(QStringLiteral("退出(&X)"));
    actQuit->setObjectName(QStringLiteral("actQuit"));
    // Quitting goes through closeEvent as well, so a screen's own question can keep the window
    // open.
    connect(actQuit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::addLogDock()
{
    m_logView->setObjectName(QStringLiteral("logView"));
    m_logView->setReadOnly(true);
    m_logView->setMaximumBlockCount(2000);
    auto *dock = new QDockWidget(QStringLiteral("日志"), this);
    dock->setObjectName(QStringLiteral("dockLog"));
    dock->setWidget(m_logView);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {110}, Qt::Vertical);
}

bool MainWindow::signOff()
{
    // close() answers false when closeEvent ignored the close, so m_switchOperator is true only
    // for a window that really closed this way.
    m_switchOperator = close();
    return m_switchOperator;
}

QString MainWindow::operatorText() const
{
    return m_operator->text();
}

void MainWindow::setOperatorName(const QString &name)
{
    // A name of only spaces counts as empty. Example: code 001 with no name gives "操作员 001".
    const QString who = name.trimmed().isEmpty()
                                ? QStringLiteral("操作员 %1").arg(m_userCode)
                                : QStringLiteral("操作员 %1 %2").arg(m_userCode, name.trimmed());
    m_operator->setText(who);
    setWindowTitle(QStringLiteral("退货报损单 — 参考宿主 — %1").arg(who));
}

MainWindow::~MainWindow()
{
    // Screens still open are deleted with the children, after this class is gone: neither
    // their destroyed signal nor their close notice may call back into it then.
    for (const QMetaObject::Connection &c : std::as_const(m_screenLinks))
        disconnect(c);
    m_screenLinks.clear();
    for (ScreenPage *page : findChildren<ScreenPage *>())
        page->notifyControl()->setOnScreenClosing({});
}

QString MainWindow::screenCaption(ScreenKind kind)
{
    switch (kind) {
    case ScreenKind::Input:
        return QStringLiteral("退货报损单录入");
    case ScreenKind::Qr:
        return QStringLiteral("退货报损单确认");
    case ScreenKind::Search:
        return QStringLiteral("退货报损单查询");
    case ScreenKind::BillSearch:
        return QStringLiteral("退货报损单明细查询");
    }
    return QString();
}

QAction *MainWindow::screenAction(ScreenKind kind) const
{
    const int i = static_cast<int>(kind);
    // An out-of-range kind answers nullptr instead of reading past the array.
    return i >= 0 && i < kScreenCount ? m_screenActions[i] : nullptr;
}

void MainWindow::log(const QString &line)
{
    // Only the pane and the status bar get the time stamp; m_log, which logLines answers, keeps
    // the bare line.
    const QString stamped =
            QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + line;
    m_log << line;
    m_logView->appendPlainText(stamped);
    statusBar()->showMessage(line, 10000);
}

ScreenPage *MainWindow::openScreen(ScreenKind kind)
{
    // With no loader, or one that is not loaded, there is no entry, and no tab is made.
    GetDreamFormProc entry = m_loader ? m_loader->entry(kind) : nullptr;
    if (!entry) {
        log(QStringLiteral("模块未加载，无法打开 %1").arg(screenCaption(kind)));
        return nullptr;
    }
    // The page becomes a tab before the call, so the tab widget owns it and removePage can find
    // it.
    auto *page = new ScreenPage(kind);
    const int index = m_tabs->addTab(page, screenCaption(kind));
    m_tabs->setCurrentIndex(index);
    // The entry point sizes the screen to the page, so the page must have its final size
    // before the call, not after the next layout pass.
    if (auto *stack = m_tabs->findChild<QStackedWidget *>())
        page->setGeometry(stack->contentsRect());

    // The page may be closed and removed before the entry returns; the guard is null then, and
    // every later use checks it.
    QPointer<ScreenPage> guard(page);
    // The module keeps one notify control for all its screens (the last one handed over),
    // so a 1028 does not say which screen closed: sweep every page whose screen is gone,
    // once the closing screen has finished its close.
    page->notifyControl()->setOnScreenClosing([this] { sweepLater(); });

    // The entry takes the code as a length-prefixed GBK byte string; the local user keeps those
    // bytes alive for the whole call.
    const QByteArray user = ModuleLoader::toShortString(m_userCode);
    log(QStringLiteral("打开 %1 (%2)")
                .arg(screenCaption(kind), QString::fromLatin1(ModuleLoader::exportName(kind))));
    try {
        entry(this, page->notifyControl(),
              reinterpret_cast<const unsigned char *>(user.constData()), page, m_coordinator);
    } catch (const std::exception &e) {
        log(QStringLiteral("打开 %1 失败: %2")
                    .arg(screenCaption(kind), QString::fromLocal8Bit(e.what())));
        // A failed open leaves no half-made tab behind.
        if (guard)
            removePage(guard);
        return nullptr;
    } catch (...) {
        log(QStringLiteral("打开 %1 失败: 未知错误").arg(screenCaption(kind)));
        if (guard)
            removePage(guard);
        return nullptr;
    }
    if (!guard)
        return nullptr;
    if (QWidget *screen = guard->screen()) {
        // A screen that frees itself without a 1028 reaching us still takes its tab along.
        m_screenLinks.removeIf([](const QMetaObject::Connection &c) { return !c; });
        m_screenLinks << connect(screen, &QObject::destroyed, this, [this] { sweepLater(); });
    }
    return guard.data();
}

void MainWindow::sweepLater()
{
    // Queued, so the sweep runs after the closing screen has returned from its close, not inside
    // it.
    QMetaObject::invokeMethod(this, &MainWindow::sweepClosedPages, Qt::QueuedConnection);
}

void MainWindow::sweepClosedPages()
{
    // Walks from the last tab so that removing one does not shift the indexes still to visit.
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        auto *page = qobject_cast<ScreenPage *>(m_tabs->widget(i));
        if (page && page->screenClosed())
            removePage(page);
    }
}

void MainWindow::showHostEvents(HostCoordinator *coordinator)
{
    m_host = coordinator;
    // Service 32 is a bill saved and 34 a bill confirmed; every other service is logged as a
    // stored report template.
    coordinator->setServiceObserver([this](int service, const QString &subject) {
        switch (service) {
        case 32:
            log(QStringLiteral("单据 %1 已保存").arg(subject));
            break;
        case 34:
            log(QStringLiteral("单据 %1 已确认").arg(subject));
            break;
        default:
            log(QStringLiteral("报表模板“%1”已保存").arg(subject));
            break;
        }
    });
}

void MainWindow::removePage(ScreenPage *page)
{
    // Only a page whose screen has closed is logged and traced as message 1028; a page removed
    // after a failed open is not.
    if (page->screenClosed()) {
        log(QStringLiteral("%1 已关闭").arg(screenCaption(page->kind())));
        if (m_host)
            m_host->traceLine(QStringLiteral("message 1028 (screen closing) from %1")
                                      .arg(QLatin1String(ModuleLoader::exportName(page->kind()))));
    }
    const int i = m_tabs->indexOf(page);
    if (i >= 0)
        m_tabs->removeTab(i);
    // The page is hidden at once and deleted only once control is back in the event loop.
    page->hide();
    page->deleteLater();
}

void MainWindow::closeTab(int index)
{
    auto *page = qobject_cast<ScreenPage *>(m_tabs->widget(index));
    if (!page)
        return;
    if (!page->screenClosed()) {
        // The screen's own close runs its close handler, which answers with 1028.
        page->screen()->close();
        // The tab stays until a sweep finds the screen closed, so a screen that refuses its close
        // keeps its tab.
        return;
    }
    removePage(page);
}

bool MainWindow::carryForward()
{
    // With no carry-forward function set, nothing is asked.
    if (!m_carryForward) {
        log(QStringLiteral("没有可用的数据库，不能结转"));
        return false;
    }
    // Any answer but Yes, including dismissing the question, cancels.
    if (ShowMessageBox(this, QStringLiteral("结转后将开启下一个会计月份，确定要结转吗？"),
                       QStringLiteral("提问"), MsgIcon::Question, mbYes | mbNo) != ModalResult::Yes)
        return false;
    QString month;
    QString error;
    if (!m_carryForward(&month, &error)) {
        log(QStringLiteral("结转失败: %1").arg(error));
        ShowMessageBox(this, error, QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    log(QStringLiteral("结转完成，当前会计月份 %1").arg(month));
    ShowMessageBox(this, QStringLiteral("结转完成，当前会计月份为 %1").arg(month),
                   QStringLiteral("提示"), MsgIcon::Information);
    return true;
}

bool MainWindow::event(QEvent *e)
{
    // Message 1027 is consumed here: counted, logged and, when a coordinator is set, traced with
    // both parameters. Other events go on to QMainWindow.
    if (const auto *msg = HostMessageEvent::from(e, HostMessage::BeforeQuery)) {
        ++m_beforeQueryCount;
        log(QStringLiteral("明细查询开始查询"));
        if (m_host)
            m_host->traceLine(QStringLiteral("message 1027 (before a detail query) wParam=%1 "
                                             "lParam=%2")
                                      .arg(msg->wParam())
                                      .arg(msg->lParam()));
        e->accept();
        return true;
    }
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Let every screen run its close handler (it saves its layout) before the pages go. A
    // screen that keeps an unsaved bill ignores its close: the window stays, on that tab.
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        auto *page = qobject_cast<ScreenPage *>(m_tabs->widget(i));
        if (!page || page->screenClosed())
            continue;
        // The tab is brought forward so that the screen's question shows over its own page.
        m_tabs->setCurrentIndex(i);
        if (!page->screen()->close()) {
            log(QStringLiteral("%1 未关闭，程序继续运行").arg(screenCaption(page->kind())));
            // Screens already closed stay closed; the refusing one and those before it in tab
            // order stay open.
            e->ignore();
            return;
        }
    }
    // Every screen has closed, so the window closes and the pages go with it.
    QMainWindow::closeEvent(e);
}
