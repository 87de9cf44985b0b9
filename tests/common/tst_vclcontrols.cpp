/*
 * Checks the VCL-style widgets and fonts. TShape paints its outline in the pen colour as converted
 * by ColorRef::toQColor. TLabel fills its background only while its colour is something other than
 * BtnFace. moduleFont can render Chinese and keeps a requested pixel size. Shapes are grabbed into
 * images and then sampled pixel by pixel.
 */
#include "ColorRef.h"
#include "VclControls.h"

#include <QImage>
#include <QtTest>

class TestVclControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapeDrawsInItsPenColour_data();
    void shapeDrawsInItsPenColour();
    void labelInButtonFaceIsTransparent();
    void moduleFontRendersChinese();
};

void TestVclControls::shapeDrawsInItsPenColour_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<bool>("insidePainted");

    // A shape one pixel high is all outline, so its middle pixel is painted; the 40×20 frame
    // leaves its centre unpainted.
    QTest::newRow("1-px line") << QSize(40, 1) << QPoint(20, 0) << true;
    QTest::newRow("frame") << QSize(40, 20) << QPoint(20, 10) << false;
}

void TestVclControls::shapeDrawsInItsPenColour()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, inside);
    QFETCH(bool, insidePainted);

    TShape shape(nullptr, QStringLiteral("kelShape"));
    shape.resize(size);
    shape.setPenColour(12349763);
    const QImage img = shape.grab().toImage();
    const QColor pen = ColorRef::toQColor(12349763);
    // The top-left and bottom-right pixels lie on the outline in both rows.
    QCOMPARE(img.pixelColor(0, 0), pen);
    QCOMPARE(img.pixelColor(size.width() - 1, size.height() - 1), pen);
    QCOMPARE(img.pixelColor(inside) == pen, insidePainted);
}

void TestVclControls::labelInButtonFaceIsTransparent()
{
    TLabel label(QStringLiteral("单号"));
    QVERIFY(!label.autoFillBackground());
    label.setColour(ColorRef::DesignColour);
    QVERIFY(label.autoFillBackground());
    QCOMPARE(label.palette().color(QPalette::Window), ColorRef::toQColor(ColorRef::DesignColour));
    label.setFontColour(ColorRef::Green);
    QCOMPARE(label.palette().color(QPalette::WindowText), ColorRef::toQColor(ColorRef::Green));
    // Setting BtnFace turns the fill off again, so the label shows whatever is behind it.
    label.setColour(ColorRef::BtnFace);
    QVERIFY(!label.autoFillBackground());
}

void TestVclControls::moduleFontRendersChinese()
{
    // Without a CJK font in the fallbacks, Chinese would draw as boxes.
    const QFontMetrics fm(moduleFont());
    QVERIFY(fm.inFont(QChar(0x5355))); // 单
    QCOMPARE(moduleFont(14).pixelSize(), 14);
    // moduleFont takes a size in pixels, while songtiPointFont takes one in points.
    QCOMPARE(songtiPointFont(9).pointSize(), 9);
}

QTEST_MAIN(TestVclControls)
#include "tst_vclcontrols.moc"
