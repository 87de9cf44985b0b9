// Embedding a screen in a host control, the resize and close messages, and the entry
// points of the built library.

#include "FakeCoordinator.h"
#include "HostContext.h"
#include "HostMessages.h"
#include "ModuleExports.h"
#include "ScreenFactory.h"
#include "UnitThBsdBillSearch.h"
#include "UnitThBsdQr.h"

#include <QLibrary>
#include <QPointer>
#include <QTest>

namespace {
/// Stands in for the host control that is told when a screen closes.
class NotifyControl : public QWidget
{
public:
    int closings = 0;

protected:
    bool event(QEvent *e) override
    {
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
    return char(bytes.size()) + bytes;
}

/// Drops the context's coordinator reference before the test's coordinator goes away.
struct ContextReset
{
    ~ContextReset() { HostContext::reset(); }
};

void sendResize(QWidget *screen, int height, int width)
{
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

        QPointer<TfrmWhThBsdQr> first = OpenScreen<TfrmWhThBsdQr>(
                &app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);
        QPointer<TfrmWhThBsdQr> second = OpenScreen<TfrmWhThBsdQr>(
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

        parent.resize(800, 600);
        QCOMPARE(second->size(), QSize(800, 600)); // the form fills its host control

        QVERIFY(first->close());
        QCOMPARE(notify.closings, 1);
        QVERIFY(second->close());
        QCOMPARE(notify.closings, 2);
        QTRY_VERIFY(first.isNull() && second.isNull()); // each frees itself
    }

    void zeroSizedParent()
    {
        QWidget parent;
        parent.resize(0, 0);
        NotifyControl notify;
        FakeCoordinator coord;
        ContextReset resetContext;
        auto *screen =
                OpenScreen<TFrmWhThBsdBillSearch>(nullptr, &notify, nullptr, &parent, &coord);
        QCOMPARE(screen->PanelMain->size(), QSize(0, 0));
        QVERIFY(HostContext::UserCode.isEmpty());
        QVERIFY(HostContext::OwnerWindow.isNull()); // the detail query sets no owner window
        screen->close();
        QCOMPARE(notify.closings, 1);
    }

    void userCodeIsGbkShortString_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("0002") << QStringLiteral("0002");
        QTest::newRow("gbk") << QByteArray("\xd5\xc5\xc8\xfd") << QStringLiteral("张三");
        QTest::newRow("255 bytes") << QByteArray(255, 'x') << QString(255, QLatin1Char('x'));
    }
    void userCodeIsGbkShortString()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QByteArray s = shortString(bytes);
        QCOMPARE(shortStringToText(reinterpret_cast<const uchar *>(s.constData())), expected);
    }

    // The built library, loaded as the host loads it.
    void libraryEntryPoints()
    {
        QLibrary lib(qEnvironmentVariable("WHTHBSD_MODULE"));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        for (const char *name : kModuleExports)
            QVERIFY2(lib.resolve(name), name);

        QWidget app;
        NotifyControl notify;
        QWidget parent(&app);
        parent.resize(640, 480);
        app.show();
        // The module keeps its reference until it is unloaded at exit: the host's
        // coordinator outlives it.
        auto &coord = *new FakeCoordinator;
        const QByteArray user = shortString("0001");
        auto open = reinterpret_cast<GetDreamFormProc>(lib.resolve("GetDreamFormBillSearch"));
        open(&app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);
        open(&app, &notify, reinterpret_cast<const uchar *>(user.constData()), &parent, &coord);

        const auto screens = parent.findChildren<QWidget *>(QStringLiteral("FrmBase"),
                                                            Qt::FindDirectChildrenOnly);
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.first()->size(), QSize(640, 480));
        sendResize(screens.first(), 300, 500);
        auto *panel = screens.first()->findChild<QWidget *>(QStringLiteral("PanelMain"));
        QCOMPARE(panel->size(), QSize(500, 300));
        for (QWidget *s : screens)
            s->close();
        QCOMPARE(notify.closings, 2);
        QCOMPARE(coord.calls.size(), 0); // a shell screen asks nothing of the host
    }
};

QTEST_MAIN(TestEmbedding)
#include "tst_embedding.moc"
