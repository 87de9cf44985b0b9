/*
 * Reads the "ColorOption" keys of the configuration file as integers and recolours a form and its
 * child widgets with them. ApplyColourTheme reads all five values before it touches the form, sets
 * the form's window colour, then walks every child widget and picks a helper by class name. Most
 * helpers act on the control's current colour. Green, DesignColour and InfoBk select the line
 * colour, the background or white. BtnFace and a few other colours are left alone.
 * ReadColourOptions reads the same keys into a TColourOptions.
 */
#include "ColourTheme.h"

#include "ColorRef.h"
#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "ModuleError.h"
#include "VclFlatControls.h"
#include "VclPanels.h"
#include "VclToolBar.h"

#include <QMetaObject>
#include <QWidget>

namespace {
const QString kSection = QStringLiteral("ColorOption");

int readColour(const QString &key, const QString &def)
{
    return ReadIniInteger(kIniFileName, kSection, key, QString(), def);
}

void themeGrid(TAdvColumnGrid *g, int B, int N, int M)
{
    g->setSelectionColour(N);
    g->setGridLineColour(N);
    g->setColour(B);
    for (int i = 0; i < g->columnCount(); ++i)
        g->Columns(i).setColour(B);
    // A green fixed area takes the line colour. Any other fixed colour gives way to the
    // background, and its font is set to black.
    if (g->fixedColour() == ColorRef::Green) {
        g->setFixedColour(N);
    } else {
        g->setFixedColour(B);
        g->setFixedFontColour(ColorRef::Black);
    }
    g->setFooterColour(M);
    g->update();
}

void themePanel(TPanel *p, int B, int N)
{
    // The main panel takes the background whatever its colour; the name match ignores case.
    if (p->objectName().compare(QLatin1String("PanelMain"), Qt::CaseInsensitive) == 0) {
        p->setColour(B);
        return;
    }
    const int c = p->colour();
    // BtnFace panels keep their colour. Colours outside the three tested ones get 15528176, the
    // same number as the backcolor default, not the configured B.
    if (c == ColorRef::BtnFace)
        return;
    if (c == ColorRef::Green)
        p->setColour(N);
    else if (c == ColorRef::DesignColour || c == ColorRef::InfoBk)
        p->setColour(B);
    else
        p->setColour(15528176);
}

void themeLabel(TLabel *l, int B, int N, int T)
{
    const int c = l->colour();
    // Green goes to the line colour. BtnFace and 14084846 are kept, and every other fill takes the
    // background. A green font is handled apart and takes the title colour.
    if (c == ColorRef::Green)
        l->setColour(N);
    else if (c != ColorRef::BtnFace && c != 14084846)
        l->setColour(B);
    if (l->fontColour() == ColorRef::Green)
        l->setFontColour(T);
}

void themeEdit(TFlatEdit *e, int B, int N)
{
    // Both flags are taken before any setter runs, so the border choice at the end sees the
    // original colours. Example: a design-coloured edit with a green border gets fill B and border
    // B, because design wins.
    const bool design = e->colour() == ColorRef::DesignColour;
    const int border = e->borderColour();
    if (design)
        e->setColour(B);
    else if (border == ColorRef::Green)
        e->setColour(ColorRef::White);
    e->setFocusedColour(e->focusedColour() == ColorRef::DesignColour ? B : ColorRef::White);
    e->setBorderColour(design || border == ColorRef::InfoBk ? B : N);
}
} // namespace

int ColourValue(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are dropped, so " 255 " gives 255. Empty text, "12a" or a number beyond
    // int leaves ok false.
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw ModuleError(QStringLiteral("'%1' 不是有效的整数值").arg(text));
    return v;
}

void ReadColourOptions(TColourOptions &options)
{
    options.Style = readColour(QStringLiteral("colorstyle"), QStringLiteral("1"));
    options.BackColour = readColour(QStringLiteral("backcolor"), QStringLiteral("15528176"));
    options.LineColour = readColour(QStringLiteral("linecolor"), QStringLiteral("12349763"));
    options.TitleColour = readColour(QStringLiteral("titlecolor"), QStringLiteral("12349763"));
    options.MenuColour = readColour(QStringLiteral("menucolor"), QStringLiteral("12349763"));
}

void ApplyColourTheme(QWidget *form)
{
    // All values are read before the null and off checks, so a bad value still throws when the
    // theme is off or the form is null.
    const int S = readColour(QStringLiteral("colorstyle"), QStringLiteral("1"));
    const int B = readColour(QStringLiteral("backcolor"), QStringLiteral("15528176"));
    const int N = readColour(QStringLiteral("linecolor"), QStringLiteral("12349763"));
    const int T = readColour(QStringLiteral("titlecolor"), QStringLiteral("12349763"));
    const int M = readColour(QStringLiteral("menucolor"), QStringLiteral("65535"));
    // Only style 0 turns the theme off; any other number applies it.
    if (!form || S == 0)
        return;

    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(B));
    form->setPalette(pal);

    // findChildren walks in creation order, which is the forms' ownership order.
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *w : children) {
        // Upper-casing makes the match ignore case. The static casts below rely on the class name
        // identifying the type.
        const QString cls = QString::fromLatin1(w->metaObject()->className()).toUpper();
        if (cls == QLatin1String("TADVCOLUMNGRID")) {
            themeGrid(static_cast<TAdvColumnGrid *>(w), B, N, M);
        } else if (cls == QLatin1String("TPANEL")) {
            themePanel(static_cast<TPanel *>(w), B, N);
        } else if (cls == QLatin1String("TLABEL")) {
            themeLabel(static_cast<TLabel *>(w), B, N, T);
        } else if (cls == QLatin1String("TFLATEDIT")) {
            themeEdit(static_cast<TFlatEdit *>(w), B, N);
        } else if (cls == QLatin1String("TFLATCOMBOBOX")) {
            auto *c = static_cast<TFlatComboBox *>(w);
            c->setColour(B);
            if (c->borderColour() == ColorRef::Green)
                c->setBorderColour(N);
        } else if (cls == QLatin1String("TFLATCHECKBOX")) {
            static_cast<TFlatCheckBox *>(w)->setBorderColour(N);
        } else if (cls == QLatin1String("TTOOLBAR")) {
            // Toolbars always get BtnFace, whatever the configured colours.
            static_cast<TToolBar *>(w)->setColour(ColorRef::BtnFace);
        } else if (cls == QLatin1String("TSHAPE")) {
            // Only shapes whose name starts with KELSHAPE, in any case, get the line pen.
            if (w->objectName().toUpper().startsWith(QLatin1String("KELSHAPE")))
                static_cast<TShape *>(w)->setPenColour(N);
        } else if (cls == QLatin1String("TFLATBUTTON")) {
            auto *b = static_cast<TFlatButton *>(w);
            b->setColour(B);
            // Every button takes the background. Only green-bordered ones also get line-coloured
            // border and highlight and a white focus colour.
            if (b->borderColour() == ColorRef::Green) {
                b->setBorderColour(N);
                b->setFocusedColour(ColorRef::White);
                b->setHighlightColour(N);
            }
        }
    }
    form->update();
}
