/*
 * Checks TFrmHint, a frameless, always-on-top window created with an owner widget. The tests cover
 * its fixed size and its Animate1 and Label1 children, and how the children are placed depending
 * on whether a clip file exists under the current directory. They also check that the window
 * centres on the primary screen and that it is freed both when closed and when its owner is
 * deleted. placement changes the current directory, and cleanup restores it so the rows do not
 * leak into each other.
 */
#include "UnitHint.h"
#include "VclControls.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class TestUnitHint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The starting directory is captured once so that cleanup can undo the setCurrent done in
    // placement.
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }

    void placement_data();
    void placement();
    void closingFreesIt();
    void freedWithItsOwner();

private:
    QString m_startDir;
};

void TestUnitHint::placement_data()
{
    QTest::addColumn<bool>("clip");
    QTest::addColumn<QPoint>("animation");
    QTest::addColumn<QPoint>("text");

    QTest::newRow("no clip") << false << QPoint(16, 20) << QPoint(116, 40);
    // The row name is the relative path the test creates; an empty file at that path is enough to
    // select the other layout.
    QTest::newRow("Resource/Turtle.avi") << true << QPoint(32, 2) << QPoint(93, 69);
}

void TestUnitHint::placement()
{
    QFETCH(bool, clip);
    QFETCH(QPoint, animation);
    QFETCH(QPoint, text);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (clip) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Resource")));
        QFile f(dir.filePath(QStringLiteral("Resource/Turtle.avi")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The directory has to be current before TFrmHint is constructed, since the expected positions
    // depend on whether the clip is found there.
    QVERIFY(QDir::setCurrent(dir.path()));

    QWidget owner;
    auto *hint = new TFrmHint(&owner);
    QCOMPARE(hint->size(), QSize(332, 87));
    QVERIFY(hint->isWindow());
    QVERIFY(hint->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(hint->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(hint->Animate1->objectName(), QStringLiteral("Animate1"));
    QCOMPARE(hint->Label1->objectName(), QStringLiteral("Label1"));
    QCOMPARE(hint->Label1->text(), QStringLiteral("正在统计，请稍候..."));
    QCOMPARE(hint->Label1->font().pixelSize(), 14);
    QCOMPARE(hint->Animate1->pos(), animation);
    QCOMPARE(hint->Label1->pos(), text);
    QVERIFY(hint->Animate1->active());
    // A replaced, longer text still fits inside the window.
    hint->Label1->setText(QStringLiteral("正在保存，请稍候..."));
    // Both the label's right edge and the advance of its text are checked, so the longer text
    // neither overflows the window nor gets clipped inside a narrow label.
    QVERIFY(hint->Label1->geometry().right() < hint->width());
    QVERIFY(hint->Label1->fontMetrics().horizontalAdvance(hint->Label1->text()) <=
            hint->Label1->width());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A Manhattan tolerance of 2 pixels allows for small rounding when centring.
    QVERIFY((hint->geometry().center() - screen.center()).manhattanLength() <= 2);
}

void TestUnitHint::closingFreesIt()
{
    QWidget owner;
    QPointer<TFrmHint> hint = new TFrmHint(&owner);
    hint->show();
    hint->repaint();
    hint->close();
    // Delivering the pending DeferredDelete events makes a deferred delete on close take effect
    // now; the QPointer becomes null once the window is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(hint.isNull());
}

void TestUnitHint::freedWithItsOwner()
{
    auto *owner = new QWidget;
    QPointer<TFrmHint> hint = new TFrmHint(owner);
    hint->show();
    delete owner;
    // The window is destroyed with its owner even though it is a separate top-level window.
    QVERIFY(hint.isNull());
}

QTEST_MAIN(TestUnitHint)
#include "tst_unithint.moc"
