// The host's colour scheme applied to a form's controls.

#include "ColorRef.h"
#include "ColourTheme.h"
#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "ModuleError.h"
#include "VclControls.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// The ini section that holds the colour options.
const QString kSection = QStringLiteral("ColorOption");

void setOption(const QString &key, const QString &value)
{
    // Writes one key of that section to the host's ini file.
    WriteIniText(kIniFileName, kSection, key, QString(), value);
}

/// A form with one control of each themed kind, in their design colours.
struct Form
{
    QWidget form;
    TPanel *panelMain = new TPanel(&form, QStringLiteral("PanelMain"));
    TPanel *face = new TPanel(&form, QStringLiteral("pnlFace"));
    TPanel *green = new TPanel(&form, QStringLiteral("pnlGreen"));
    TPanel *design = new TPanel(&form, QStringLiteral("pnlDesign"));
    TPanel *other = new TPanel(&form, QStringLiteral("pnlOther"));
    TLabel *greenText = new TLabel(QStringLiteral("标题"), &form, QStringLiteral("lblTitle"));
    TLabel *greenBack = new TLabel(QStringLiteral("线"), &form, QStringLiteral("lblLine"));
    TFlatEdit *edit = new TFlatEdit(&form, QStringLiteral("edtDesign"));
    TFlatComboBox *combo = new TFlatComboBox(&form, QStringLiteral("cmbprint"));
    TAdvColumnGrid *grid = new TAdvColumnGrid(&form, QStringLiteral("sgdInput"));
    // Both shapes are TShape and differ only by object name; only this one's pen is themed.
    TShape *kelShape = new TShape(&form, QStringLiteral("kelShapeLine"));
    TShape *shape = new TShape(&form, QStringLiteral("Shape"));

    Form()
    {
        panelMain->setColour(ColorRef::BtnFace);
        face->setColour(ColorRef::BtnFace);
        green->setColour(ColorRef::Green);
        design->setColour(ColorRef::DesignColour);
        other->setColour(255);
        greenText->setFontColour(ColorRef::Green);
        greenBack->setColour(ColorRef::Green);
        edit->setColour(ColorRef::DesignColour);
        edit->setBorderColour(ColorRef::Green);
        combo->setBorderColour(ColorRef::Green);
        grid->addColumn(QStringLiteral("商品编码"));
        grid->setFixedColour(ColorRef::Green);
        kelShape->setPenColour(ColorRef::Black);
        shape->setPenColour(ColorRef::Black);
    }
};
} // namespace

class TestColourTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before each test, so deleting the ini file makes every test start from the
    // defaults, without options left by an earlier test.
    void init() { QFile::remove(QDir(HostProgramFolder()).filePath(kIniFileName)); }

    void defaultsWithoutAFile()
    {
        TColourOptions o;
        // Style is preset to -1, so reading 1 afterwards shows ReadColourOptions set it.
        o.Style = -1;
        ReadColourOptions(o);
        QCOMPARE(o.Style, 1);
        QCOMPARE(o.BackColour, 15528176);
        QCOMPARE(o.LineColour, 12349763);
        QCOMPARE(o.TitleColour, 12349763);
        QCOMPARE(o.MenuColour, 12349763);

        Form f;
        ApplyColourTheme(&f.form);
        // With no file the footer is 65535 and the background and line colours are the defaults
        // read above.
        QCOMPARE(f.grid->footerColour(), 65535); // yellow footer by default
        QCOMPARE(f.grid->colour(), 15528176);
        QCOMPARE(f.grid->fixedColour(), 12349763); // green fixed cells take the line colour
        QCOMPARE(f.grid->gridLineColour(), 12349763);
    }

    void themeByControlKind()
    {
        setOption(QStringLiteral("backcolor"), QStringLiteral("111"));
        setOption(QStringLiteral("linecolor"), QStringLiteral("222"));
        setOption(QStringLiteral("titlecolor"), QStringLiteral("333"));
        setOption(QStringLiteral("menucolor"), QStringLiteral("444"));
        Form f;
        ApplyColourTheme(&f.form);
        QCOMPARE(f.panelMain->colour(), 111); // always the background
        // A BtnFace panel keeps BtnFace; only PanelMain takes the background.
        QCOMPARE(f.face->colour(), ColorRef::BtnFace);
        QCOMPARE(f.green->colour(), 222);
        QCOMPARE(f.design->colour(), 111);
        QCOMPARE(f.other->colour(), 15528176);
        QCOMPARE(f.greenText->fontColour(), 333);
        QCOMPARE(f.greenBack->colour(), 222);
        QCOMPARE(f.edit->colour(), 111);
        QCOMPARE(f.edit->borderColour(), 111);
        QCOMPARE(f.combo->colour(), 111);
        QCOMPARE(f.combo->borderColour(), 222);
        QCOMPARE(f.grid->footerColour(), 444);
        QCOMPARE(f.kelShape->penColour(), 222);
        QCOMPARE(f.shape->penColour(), ColorRef::Black); // only the kelShape lines
    }

    void styleZeroLeavesTheDesign()
    {
        // Style 0 turns theming off, so every control keeps its design colour.
        setOption(QStringLiteral("colorstyle"), QStringLiteral("0"));
        Form f;
        ApplyColourTheme(&f.form);
        QCOMPARE(f.panelMain->colour(), ColorRef::BtnFace);
        QCOMPARE(f.green->colour(), ColorRef::Green);
        QCOMPARE(f.greenText->fontColour(), ColorRef::Green);
        QCOMPARE(f.grid->fixedColour(), ColorRef::Green);
    }

    // A colour that is not a whole number ends the action before anything changes.
    void aBadColourIsAnError()
    {
        setOption(QStringLiteral("linecolor"), QStringLiteral("abc"));
        Form f;
        QVERIFY_THROWS_EXCEPTION(ModuleError, ApplyColourTheme(&f.form));
        // The throw comes before any control is changed, so the green panel is still green.
        QCOMPARE(f.green->colour(), ColorRef::Green);
        TColourOptions o;
        // Reading the options alone throws as well, so the check happens while reading, not while
        // applying.
        QVERIFY_THROWS_EXCEPTION(ModuleError, ReadColourOptions(o));
    }
};

QTEST_MAIN(TestColourTheme)
#include "tst_colourtheme.moc"
