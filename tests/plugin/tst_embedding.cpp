// Embedding a screen in a host control, the resize and close messages, and the entry
// points of the built library.

#include "FakeCoordinator.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "HostMessages.h"
#include "HostTestDb.h"
#include "ModuleError.h"
#include "ModuleExports.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "UnitBaseForm.h"

#include <QTemporaryDir>

#include <QLibrary>
#include <QPointer>
#include <QTest>

/// A screen with nothing but the base form, for the boundary's own mechanics.
class TestScreen : public TFrmBase
{
    Q_OBJECT
public:
    explicit TestScreen(QWidget *owner)
        : TFrmBase(owner)
    {
    }
    // Read by FormCreate, so a test sets it just before OpenScreen and clears it right after, and
    // the screens opened by other tests create normally.
    static inline bool failCreation = false;

protected:
    void FormCreate() override
    {
        // The base creation runs first, so the exception is thrown from a fully built base form;
        // the boundary turns that exception into the error prompt that failedCreationClosesAtShow
        // checks.
        TFrmBase::FormCreate();
        if (failCreation)
            throw ModuleError(QStringLiteral("创建失败"));
    }
};

/// Counts the calls that reach the host's coordinator.
class CountingCoordinator : public ICoorDisp
{
public:
    explicit CountingCoordinator(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override { m_inner->addRef(); }
    void release() override { m_inner->release(); }
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // Only invoke is counted; addRef and release are forwarded without touching calls, so
        // calls measures requests made of the host and not reference traffic.
        ++calls;
        return m_inner->invoke(dispId, args);
    }
    int calls = 0;

private:
    // Not owned: nothing here deletes it, and every call is forwarded to it unchanged.
    ICoorDisp *m_inner;
};

namespace {
/// Stands in for the host control that is told when a screen closes.
class NotifyControl : public QWidget
{
public:
    int closings = 0;

protected:
    bool event(QEvent *e) override
    {
        // Every ScreenClosing message is consumed and returns true, but it is counted only when
        // both parameters are zero, so a close sent with other values leaves closings unchanged.
        if (const auto *m = HostMessageEvent::from(e, HostMessage::ScreenClosing)) {
            if (m->wParam() == 0 && m->lParam() == 0)
                ++closings;
            return true;
        }
        return QWidget::event(e);
    }
};

QByteArray shortString(const QByteArray &bytes)
{
    // Prepends a one-byte length, so "0001" becomes the byte 4 followed by the four characters.
    // Only the low byte of the size is kept, which is why the data rows stop at 255 bytes;
    // char(255) has the same bit pattern that is read back as the unsigned value 255.
    return char(bytes.size()) + bytes;
}

/// Drops the context's coordinator reference before the test's coordinator goes away.
struct ContextReset
{
    // Declared after the coordinator in each test, so it is destroyed before it, and the context
    // gives up its reference while the coordinator still exists.
    ~ContextReset() { HostContext::reset(); }
};

void sendResize(QWidget *screen, int height, int width)
{
    // Height comes before width, so sendResize(first, 300, 500) gives a panel 300 high and 500
    // wide.
    HostMessageEvent msg(HostMessage::Resize, height, width);
    QCoreApplication::sendEvent(screen, &msg);
}
} // namespace

class TestEmbedding : public QObject
{
    Q_OBJECT

private Q_SLOTS:

    void embedsResizesAndCloses()
    {
        QWidget app;
        NotifyControl notify;
        QWidget parent(&app);
        parent.resize(688, 450);
        app.show();
        FakeCoordinator coord;
        ContextReset resetContext;
        const QByteArray user = shortString("0001");

        // Both screens use the same coordinator; refs stays at 1 afterwards, so opening a second
        // screen does not add another counted reference.
        QPointer<TestScreen> first = OpenScreen<TestScreen>(
                &app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);
        QPointer<TestScreen> second = OpenScreen<TestScreen>(
                &app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);
        QCOMPARE(HostContext::UserCode, QStringLiteral("0001"));
        QCOMPARE(HostContext::OwnerWindow.data(), &app);
        QCOMPARE(coord.refs, 1); // the context keeps one counted reference
        QCOMPARE(first->parentWidget(), &parent);
        QVERIFY(first->isVisible());
        QCOMPARE(first->PanelMain->size(), QSize(688, 450));
        QCOMPARE(first->geometry(), parent.rect());

        sendResize(first, 300, 500);
        QCOMPARE(first->PanelMain->height(), 300);
        QCOMPARE(first->PanelMain->width(), 500);

        // Only the parent is resized here; the second screen follows it with no resize message.
        parent.resize(800, 600);
        QCOMPARE(second->size(), QSize(800, 600)); // the form fills its host control

        QVERIFY(first->close());
        QCOMPARE(notify.closings, 1);
        QVERIFY(second->close());
        QCOMPARE(notify.closings, 2);
        // QTRY_VERIFY keeps processing events while it waits, so deletion that is carried out
        // later by the event loop has a chance to run before the pointers are checked.
        QTRY_VERIFY(first.isNull() && second.isNull()); // each frees itself
    }

    void zeroSizedParent()
    {
        QWidget parent;
        parent.resize(0, 0);
        NotifyControl notify;
        FakeCoordinator coord;
        ContextReset resetContext;
        // A null owner and a null user pointer are accepted; the user code then stays empty, and
        // the panel takes the parent's 0×0 size.
        auto *screen = OpenScreen<TestScreen>(nullptr, &notify, nullptr, &parent, &coord);
        QCOMPARE(screen->PanelMain->size(), QSize(0, 0));
        QVERIFY(HostContext::UserCode.isEmpty());
        screen->close();
        QCOMPARE(notify.closings, 1);
    }

    void userCodeIsGbkShortString_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // An empty array still gets its prefix, a single zero byte, which must decode to an empty
        // string.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("0002") << QStringLiteral("0002");
        QTest::newRow("gbk") << QByteArray("\xd5\xc5\xc8\xfd") << QStringLiteral("张三");
        // 255 is the largest length a single prefix byte can hold.
        QTest::newRow("255 bytes") << QByteArray(255, 'x') << QString(255, QLatin1Char('x'));
    }
    void userCodeIsGbkShortString()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QByteArray s = shortString(bytes);
        QCOMPARE(shortStringToText(reinterpret_cast<const uchar *>(s.constData())), expected);
    }

    // A screen whose creation fails shows why and closes itself when shown.
    void failedCreationClosesAtShow()
    {
        QWidget parent;
        parent.resize(200, 100);
        parent.show();
        NotifyControl notify;
        FakeCoordinator coord;
        ContextReset resetContext;
        // Records the prompts so that the error text and caption can be checked without a visible
        // dialog.
        ScriptedPrompter prompts;
        TestScreen::failCreation = true;
        QPointer<TestScreen> screen =
                OpenScreen<TestScreen>(nullptr, &notify, nullptr, &parent, &coord);
        // Cleared at once, because the flag is static and would otherwise make every later screen
        // fail.
        TestScreen::failCreation = false;
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("创建失败")});
        QCOMPARE(prompts.last().caption, QStringLiteral("错误"));
        QTRY_VERIFY(screen.isNull());
        QCOMPARE(notify.closings, 1);
    }

    // The built library, loaded as the host loads it, on the reference host's coordinator.
    void libraryEntryPoints()
    {
        // The library path comes from the environment; if loading fails, the loader's error text
        // becomes the failure message.
        QLibrary lib(qEnvironmentVariable("WHTHBSD_MODULE"));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        for (const char *name : kModuleExports)
            QVERIFY2(lib.resolve(name), name);

        // The module keeps its coordinator reference until it is unloaded at exit, so the
        // coordinator here outlives the test.
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("host.sqlite3"));
        QString error;
        QVERIFY2(HostTestDb::create(path, &error), qPrintable(error));
        // Deliberately never deleted, because the module still holds a reference to it after the
        // test ends.
        auto &coord = *new CountingCoordinator(HostTestDb::open(path));
        QCOMPARE(coord.calls, 0); // loading the library asks nothing of the host

        QWidget app;
        NotifyControl notify;
        QWidget parent(&app);
        parent.resize(640, 480);
        app.show();
        const QByteArray user = shortString("001");
        // The export is looked up by name and cast to the open-screen signature, so the host's
        // calling path is used rather than OpenScreen.
        auto open = reinterpret_cast<GetDreamFormProc>(lib.resolve("GetDreamFormBillSearch"));
        open(&app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);
        open(&app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);
        QVERIFY(coord.calls > 0);

        // Only direct children named FrmBase are collected, so the panels inside each screen are
        // not counted.
        const auto screens = parent.findChildren<QWidget *>(QStringLiteral("FrmBase"),
                                                            Qt::FindDirectChildrenOnly);
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.first()->size(), QSize(640, 480));
        sendResize(screens.first(), 300, 500);
        auto *panel = screens.first()->findChild<QWidget *>(QStringLiteral("PanelMain"));
        // QSize takes the width first, so the resize of height 300 and width 500 shows up as
        // 500×300.
        QCOMPARE(panel->size(), QSize(500, 300));
        for (QWidget *s : screens)
            s->close();
        QCOMPARE(notify.closings, 2);
    }
};

// Generates a main that creates the application object and runs each private slot as a test.
QTEST_MAIN(TestEmbedding)
#include "tst_embedding.moc"
