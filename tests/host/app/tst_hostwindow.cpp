// The host's main window with the real module and a real coordinator on a demo database:
// the four screens from the tool bar, closing tabs through 1028, 1026 on resize, 1027 in
// the log, and carry-forward.
//
// The module's message boxes belong to the module's own copy of the prompt seam, which the
// host cannot reach; the host's ModalWatchdog closes any that appears and records it, so a
// test fails on an unexpected one instead of hanging.

#include "DemoData.h"
#include "HostCoordinator.h"
#include "HostMessages.h"
#include "HostSchema.h"
#include "HostTestDb.h"
#include "MainWindow.h"
#include "ModalWatchdog.h"
#include "ModuleLoader.h"
#include "NotifyControl.h"
#include "ScreenPage.h"
#include "ScriptedPrompter.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <memory>

namespace {

void settle()
{
    // Posted events (queued calls, layouts) and then the deferred deletes they cause.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString openMonthOf(const QString &path)
{
    HostSettings s;
    s.databasePath = path;
    auto *c = new HostCoordinator(s);
    QVariantList args{QVariant()};
    c->invoke(DispId::GetYearMonth, args);
    c->release();
    return args.value(0).toString();
}

/// Answers the module's "unsaved bill" questions as they open, by clicking the button of
/// that name in each; keeps the texts asked.
class UnsavedAnswerer : public QObject
{
public:
    explicit UnsavedAnswerer(const QString &button)
        : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked << box->text();
            if (auto *b = box->findChild<QPushButton *>(m_button))
                b->click();
            else
                box->reject();
        });
        m_timer.start(20);
    }
    QStringList asked;

private:
    QString m_button;
    QTimer m_timer;
};

/// Goods the entry screen accepts: stock at RQC, a retail price, not a bundle, a state
/// that allows returns.
QString acceptedGoods(const QString &db)
{
    return HostTestDb::scalar(
                   db,
                   QStringLiteral(
                           "select da.f_spbm from tbspda da join tbcwsp cw on cw.f_spbm=da.f_spbm "
                           "and cw.f_cwbm='RQC' and cw.f_ID='' and cw.f_sl>0 "
                           "join tblsdkz kz on kz.f_spbm=da.f_spbm and kz.f_bmlx=1 and "
                           "kz.f_jyztbm='0001' "
                           "where da.f_mj=1 and da.f_xsdj>0 and da.f_spbm not in "
                           "(select f_spbm from tbkbsp) order by da.f_spbm limit 1"))
            .toString();
}

} // namespace

class TstHostWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void screensOpenFromToolBar_data();
    void screensOpenFromToolBar();
    void closingOneScreenKeepsTheOther();
    void resizeTellsTheScreen();
    void beforeQueryIsLogged();
    void demoGoodsShowTheirTaxRateInPercent();
    void carryForwardAsksFirst_data();
    void carryForwardAsksFirst();
    void screenBeforeCarryForwardClosesItsTab();
    void windowGoesWithScreensOpen();
    void unsavedBillKeepsTheWindowOpen();
    void switchingOperatorClosesTheScreensFirst();
    void operatorShownInTitleAndStatusBar();
    void badColourNamesFileSectionKey_data();
    void badColourNamesFileSectionKey();

private:
    void start(const QString &dbPath, const QDateTime &now);
    void clickTool(const QString &actionName);

    QTemporaryDir m_dir;
    QString m_db;
    ModuleLoader m_loader;
    HostCoordinator *m_coord = nullptr;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ModalWatchdog> m_watchdog;
};

void TstHostWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_loader.load(qEnvironmentVariable("WHTHBSD_MODULE")),
             qPrintable(m_loader.errorText()));
    DemoOptions o;
    o.goodsCount = 600;
    o.linesPerMonth = 120;
    o.openMonth = QStringLiteral("202406");
    o.today = QStringLiteral("20240615");
    m_db = m_dir.filePath(QStringLiteral("demo.db"));
    QString error;
    QVERIFY2(DemoData::build(m_db, o, &error), qPrintable(error));
}

void TstHostWindow::start(const QString &dbPath, const QDateTime &now)
{
    HostSettings s;
    s.databasePath = dbPath;
    s.fixedNow = now;
    s.tracePath = m_dir.filePath(QStringLiteral("trace.txt"));
    m_coord = new HostCoordinator(s);
    QVERIFY2(m_coord->isOpen(), qPrintable(m_coord->openError()));
    m_window = std::make_unique<MainWindow>(&m_loader, m_coord, QStringLiteral("0001"));
    m_window->showHostEvents(m_coord);
    HostCoordinator *c = m_coord;
    m_window->setCarryForward([c](QString *m, QString *e) { return c->carryForward(m, e); });
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_watchdog = std::make_unique<ModalWatchdog>();
    m_watchdog->start();
}

void TstHostWindow::init()
{
    start(m_db, QDateTime(QDate(2024, 6, 15), QTime(9, 0)));
}

void TstHostWindow::cleanup()
{
    if (m_window) {
        m_window->close();
        settle();
        m_window.reset();
    }
    settle();
    if (m_watchdog) {
        const QStringList closed = m_watchdog->closed();
        m_watchdog.reset();
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(QLatin1Char('\n'))));
    }
    if (m_coord)
        m_coord->release();
    m_coord = nullptr;
}

void TstHostWindow::clickTool(const QString &actionName)
{
    auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("toolBarScreens"));
    QVERIFY(bar);
    auto *act = m_window->findChild<QAction *>(actionName);
    QVERIFY2(act, qPrintable(actionName));
    QWidget *button = bar->widgetForAction(act);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void TstHostWindow::screensOpenFromToolBar_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::newRow("entry") << "actInput"
                           << "退货报损单录入";
    QTest::newRow("confirmation") << "actQr"
                                  << "退货报损单确认";
    QTest::newRow("browsing") << "actSearch"
                              << "退货报损单查询";
    QTest::newRow("detail query") << "actBillSearch"
                                  << "退货报损单明细查询";
}

void TstHostWindow::screensOpenFromToolBar()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QTabWidget *tabs = m_window->tabs();
    clickTool(action);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), caption);
    auto *page = qobject_cast<ScreenPage *>(tabs->widget(0));
    QVERIFY(page);
    // The screen lives in the page, fills it, and shows.
    QPointer<QWidget> screen = page->screen();
    QVERIFY(screen);
    QCOMPARE(screen->parentWidget(), page);
    QVERIFY(screen->isVisible());
    QCOMPARE(screen->size(), page->size());

    // The tab's close button closes the screen; its 1028 takes the tab away.
    QWidget *close = tabs->tabBar()->tabButton(0, QTabBar::RightSide);
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    QCOMPARE(tabs->count(), 0);
    QVERIFY(!screen);
}

// The module passes 1028 to the notify control of the latest call, whichever screen closes:
// the host must still remove the tab of the screen that closed.
void TstHostWindow::closingOneScreenKeepsTheOther()
{
    QTabWidget *tabs = m_window->tabs();
    clickTool(QStringLiteral("actInput"));
    clickTool(QStringLiteral("actBillSearch"));
    QCOMPARE(tabs->count(), 2);
    auto *first = qobject_cast<ScreenPage *>(tabs->widget(0));
    QPointer<ScreenPage> second = qobject_cast<ScreenPage *>(tabs->widget(1));
    QVERIFY(first && second);
    const int secondMessages = second->notifyControl()->closingCount();

    first->screen()->close();
    settle();
    QCOMPARE(second->notifyControl()->closingCount(), secondMessages + 1);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->widget(0), second.data());
    QVERIFY(second->screen() && !second->screenClosed());

    // The last one goes too, although its notify control is the one that got the message.
    QTest::mouseClick(tabs->tabBar()->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
    settle();
    QCOMPARE(tabs->count(), 0);
    QVERIFY(!second);
}

void TstHostWindow::resizeTellsTheScreen()
{
    clickTool(QStringLiteral("actInput"));
    auto *page = qobject_cast<ScreenPage *>(m_window->tabs()->widget(0));
    QVERIFY(page);
    QWidget *panel = page->screen()->findChild<QWidget *>(QStringLiteral("PanelMain"));
    QVERIFY(panel);
    const int before = page->resizeMessages();
    const QSize old = page->size();
    m_window->resize(1240, 820);
    settle();
    QVERIFY(page->size() != old);
    QVERIFY(page->resizeMessages() > before);
    QCOMPARE(panel->size(), page->size());
}

// The clerk's log says in words what happened; the raw messages go to the trace.
void TstHostWindow::beforeQueryIsLogged()
{
    const auto trace = [this] {
        QFile f(m_dir.filePath(QStringLiteral("trace.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    HostMessageEvent msg(HostMessage::BeforeQuery, 0, 0);
    QVERIFY(QCoreApplication::sendEvent(m_window.get(), &msg));
    QCOMPARE(m_window->beforeQueryMessages(), 1);
    QCOMPARE(m_window->logLines().last(), QStringLiteral("明细查询开始查询"));
    QVERIFY(trace().contains(QStringLiteral("message 1027")));

    clickTool(QStringLiteral("actInput"));
    auto *page = qobject_cast<ScreenPage *>(m_window->tabs()->widget(0));
    QVERIFY(page);
    page->screen()->close();
    settle();
    QVERIFY2(m_window->logLines().contains(QStringLiteral("退货报损单录入 已关闭")),
             qPrintable(m_window->logLines().join(u'|')));
    QVERIFY(trace().contains(QStringLiteral("message 1028")));

    // A bill saved through the coordinator, as the entry screen saves one.
    DataPacket p;
    p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                {QStringLiteral("f_spbm"), FieldType::String, 20},
                {QStringLiteral("f_zysl"), FieldType::Float, 0},
                {QStringLiteral("f_zdrbm"), FieldType::String, 8},
                {QStringLiteral("f_zdrmc"), FieldType::String, 8}};
    p.records.append({QStringLiteral("202406150099"), QStringLiteral("0101"), 1.0,
                      QStringLiteral("0001"), QStringLiteral("张三")});
    QVariantList args{
            32, QVariantList{QStringLiteral("20240615"), p.toVariant(), QStringLiteral("090000")},
            QVariant()};
    QVERIFY(m_coord->invoke(DispId::CallService, args).toBool());
    QCOMPARE(m_window->logLines().last(), QStringLiteral("单据 202406150099 已保存"));
    for (const QString &line : m_window->logLines())
        QVERIFY2(!line.contains(QStringLiteral("wParam")), qPrintable(line));
}

// The demo goods hold their tax rates in percent, the unit the entry screen reads: a picked
// goods item shows "13%", not "0.13%".
void TstHostWindow::demoGoodsShowTheirTaxRateInPercent()
{
    // Goods the entry screen accepts: stock at RQC, a retail price, not a bundle, a state
    // that allows returns.
    const QString code =
            HostTestDb::scalar(
                    m_db,
                    QStringLiteral(
                            "select da.f_spbm from tbspda da join tbcwsp cw on cw.f_spbm=da.f_spbm "
                            "and cw.f_cwbm='RQC' and cw.f_ID='' and cw.f_sl>0 "
                            "join tblsdkz kz on kz.f_spbm=da.f_spbm and kz.f_bmlx=1 and "
                            "kz.f_jyztbm='0001' "
                            "where da.f_mj=1 and da.f_xsdj>0 and da.f_spbm not in "
                            "(select f_spbm from tbkbsp) order by da.f_spbm limit 1"))
                    .toString();
    QVERIFY(!code.isEmpty());
    const double rate =
            HostTestDb::scalar(
                    m_db, QStringLiteral("select f_xxsl from tbspda where f_spbm='%1'").arg(code))
                    .toDouble();
    QVERIFY2(rate >= 1, qPrintable(QString::number(rate)));

    clickTool(QStringLiteral("actInput"));
    auto *page = qobject_cast<ScreenPage *>(m_window->tabs()->widget(0));
    QVERIFY(page);
    auto *rateBox = page->screen()->findChild<QLineEdit *>(QStringLiteral("edtsl_"));
    QVERIFY(rateBox);
    QWidget *cell = QApplication::focusWidget();
    QVERIFY(cell);
    QTest::keyClicks(cell, code);
    QTest::keyClick(cell, Qt::Key_Return);
    settle();
    QCOMPARE(rateBox->text(), QString::number(rate) + QLatin1Char('%'));
    // The demo's rates are the usual 13 and 9 percent.
    QVERIFY2(rateBox->text() == QLatin1String("13%") || rateBox->text() == QLatin1String("9%"),
             qPrintable(rateBox->text()));
    // The picked line is an unsaved bill: given up, so that the window may close.
    m_watchdog->stop();
    UnsavedAnswerer discard(QStringLiteral("btnDiscard"));
    QVERIFY(m_window->close());
    settle();
    m_watchdog->start();
}

void TstHostWindow::carryForwardAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("month");
    QTest::newRow("no") << int(ModalResult::No) << "202406";
    QTest::newRow("yes") << int(ModalResult::Yes) << "202407";
}

void TstHostWindow::carryForwardAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, month);
    // A database of its own: carrying forward changes it.
    const QString path = m_dir.filePath(QStringLiteral("carry-%1.db").arg(answer));
    QVERIFY(QFile::copy(m_db, path));
    cleanup();
    start(path, QDateTime(QDate(2024, 6, 30), QTime(18, 0)));

    ScriptedPrompter prompts;
    prompts.answer(answer);
    prompts.answer(ModalResult::OK);
    clickTool(QStringLiteral("actCarryForward"));
    QCOMPARE(prompts.requests().first().caption, QStringLiteral("提问"));
    QCOMPARE(openMonthOf(path), month);
    if (month == QLatin1String("202407")) {
        QCOMPARE(prompts.count(), 2);
        QVERIFY(prompts.last().text.contains(month));
    } else {
        QCOMPARE(prompts.count(), 1);
    }
}

// A screen opened while the clock is past the open month refuses to work and closes itself
// at show; its tab goes. After carrying forward, the same screen stays open.
void TstHostWindow::screenBeforeCarryForwardClosesItsTab()
{
    const QString path = m_dir.filePath(QStringLiteral("july.db"));
    QVERIFY(QFile::copy(m_db, path));
    cleanup();
    start(path, QDateTime(QDate(2024, 7, 2), QTime(9, 0)));

    clickTool(QStringLiteral("actInput"));
    QCOMPARE(m_window->tabs()->count(), 0);
    const QStringList closed = m_watchdog->closed();
    QCOMPARE(closed.size(), 1);
    QVERIFY2(closed.first().contains(QStringLiteral("系统尚未结转,请进行结转处理")),
             qPrintable(closed.first()));
    m_watchdog.reset();
    m_watchdog = std::make_unique<ModalWatchdog>();
    m_watchdog->start();

    ScriptedPrompter prompts;
    prompts.answer(ModalResult::Yes);
    prompts.answer(ModalResult::OK);
    QVERIFY(m_window->carryForward());
    QCOMPARE(openMonthOf(path), QStringLiteral("202407"));

    clickTool(QStringLiteral("actInput"));
    QCOMPARE(m_window->tabs()->count(), 1);
}

void TstHostWindow::windowGoesWithScreensOpen()
{
    // As the program ends: the window closes, then goes while the screens are still its
    // children. Their destroyed signals must not call into the window being destroyed
    // (the sanitizer build stops on that).
    for (const char *act : {"actInput", "actQr", "actSearch", "actBillSearch"})
        clickTool(QString::fromLatin1(act));
    QCOMPARE(m_window->tabs()->count(), 4);
    QPointer<QWidget> screen = qobject_cast<ScreenPage *>(m_window->tabs()->widget(0))->screen();
    QVERIFY(screen);
    m_window->close();
    m_window.reset();
    QVERIFY(!screen);
    settle();
}

// The entry screen with a typed line answers 取消 to the window's close: the window, the
// tab and the line stay. 放弃 then lets the window close.
void TstHostWindow::unsavedBillKeepsTheWindowOpen()
{
    const QString code = acceptedGoods(m_db);
    QVERIFY(!code.isEmpty());
    clickTool(QStringLiteral("actInput"));
    auto *page = qobject_cast<ScreenPage *>(m_window->tabs()->widget(0));
    QVERIFY(page);
    QWidget *cell = QApplication::focusWidget();
    QVERIFY(cell);
    QTest::keyClicks(cell, code);
    QTest::keyClick(cell, Qt::Key_Return);
    settle();
    // A second screen after it: the window shows the one that keeps it open.
    clickTool(QStringLiteral("actSearch"));
    QCOMPARE(m_window->tabs()->currentIndex(), 1);
    m_watchdog->stop();
    const QString question = QStringLiteral("当前单据尚未保存，是否放弃？");
    {
        UnsavedAnswerer cancel(QStringLiteral("btnCancel"));
        QVERIFY(!m_window->close());
        settle();
        QCOMPARE(cancel.asked, QStringList{question});
    }
    // The browsing screen had nothing to keep and is gone; the entry screen stays.
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->tabs()->count(), 1);
    QCOMPARE(m_window->tabs()->currentIndex(), 0);
    QVERIFY(!page->screenClosed());
    {
        // The tab's own close button asks as well.
        UnsavedAnswerer cancel(QStringLiteral("btnCancel"));
        QTest::mouseClick(m_window->tabs()->tabBar()->tabButton(0, QTabBar::RightSide),
                          Qt::LeftButton);
        settle();
        QCOMPARE(cancel.asked, QStringList{question});
        QCOMPARE(m_window->tabs()->count(), 1);
    }
    {
        UnsavedAnswerer discard(QStringLiteral("btnDiscard"));
        QVERIFY(m_window->close());
        settle();
        QCOMPARE(discard.asked, QStringList{question});
    }
    QVERIFY(!m_window->isVisible());
    m_watchdog->start();
}

// 注销/切换操作员 closes the window through the screens' own questions: 取消 keeps the
// operator and the bill; 放弃 closes, and the program signs the next operator on.
void TstHostWindow::switchingOperatorClosesTheScreensFirst()
{
    const QString code = acceptedGoods(m_db);
    QVERIFY(!code.isEmpty());
    clickTool(QStringLiteral("actInput"));
    QWidget *cell = QApplication::focusWidget();
    QVERIFY(cell);
    QTest::keyClicks(cell, code);
    QTest::keyClick(cell, Qt::Key_Return);
    settle();
    m_watchdog->stop();
    auto *action = m_window->findChild<QAction *>(QStringLiteral("actSwitchOperator"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("注销/切换操作员(&L)"));
    {
        UnsavedAnswerer cancel(QStringLiteral("btnCancel"));
        action->trigger();
        settle();
        QCOMPARE(cancel.asked, QStringList{QStringLiteral("当前单据尚未保存，是否放弃？")});
    }
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->tabs()->count(), 1);
    QVERIFY(!m_window->switchOperator());
    {
        UnsavedAnswerer discard(QStringLiteral("btnDiscard"));
        action->trigger();
        settle();
        QCOMPARE(discard.asked.size(), 1);
    }
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->switchOperator());
    m_watchdog->start();
}

// Who is signed on stays in sight: the log's lines come and go on the status bar's left,
// the operator stays at its right and in the title; the window of the next operator shows
// them.
void TstHostWindow::operatorShownInTitleAndStatusBar()
{
    auto *label = m_window->findChild<QLabel *>(QStringLiteral("operatorLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("操作员 0001"));
    m_window->setOperatorName(QStringLiteral("张三"));
    QCOMPARE(label->text(), QStringLiteral("操作员 0001 张三"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("退货报损单 — 参考宿主 — 操作员 0001 张三"));
    m_window->log(QStringLiteral("单据 202406150001 已保存"));
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("操作员 0001 张三"));

    clickTool(QStringLiteral("actInput"));
    m_window->findChild<QAction *>(QStringLiteral("actSwitchOperator"))->trigger();
    settle();
    QVERIFY(m_window->switchOperator());
    MainWindow next(&m_loader, m_coord, QStringLiteral("0002"));
    next.setOperatorName(QStringLiteral("李四"));
    next.show();
    QCOMPARE(next.windowTitle(), QStringLiteral("退货报损单 — 参考宿主 — 操作员 0002 李四"));
    QCOMPARE(next.operatorText(), QStringLiteral("操作员 0002 李四"));
}

void TstHostWindow::badColourNamesFileSectionKey_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("letters") << QByteArray("zz");
    QTest::newRow("not GBK") << QByteArray("\xff\x81");
}

// The screen still refuses to open, but the message says which file, section and key.
void TstHostWindow::badColourNamesFileSectionKey()
{
    QFETCH(QByteArray, value);
    const QString ini = QDir(qEnvironmentVariable("QUILMAR_CONFIG_DIR"))
                                .filePath(QStringLiteral("Quilmarpos.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[ColorOption]\r\ncolorstyle=1\r\nbackcolor=" + value + "\r\n");
    f.close();
    clickTool(QStringLiteral("actInput"));
    QFile::remove(ini);
    QCOMPARE(m_window->tabs()->count(), 0);
    const QStringList closed = m_watchdog->closed();
    QCOMPARE(closed.size(), 1);
    for (const QString &part : {ini, QStringLiteral("[ColorOption]"), QStringLiteral("backcolor"),
                                QStringLiteral("不是有效的整数值")})
        QVERIFY2(closed.first().contains(part), qPrintable(closed.first()));
    m_watchdog = std::make_unique<ModalWatchdog>();
    m_watchdog->start();
}

QTEST_MAIN(TstHostWindow)
#include "tst_hostwindow.moc"
