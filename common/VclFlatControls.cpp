/*
 * Flat Qt controls: a push button, a line edit, a combo box and a check box that each keep colour
 * ints, where -1 means unset. Every setter stores its value and calls restyle, which rebuilds the
 * whole style sheet from the current slots, with selectors matching the class name. An unset
 * border falls back to the palette's Mid colour at restyle time. The check box keeps the platform
 * drawing and adds an outline in paintEvent.
 */
#include "VclFlatControls.h"

#include "ColorRef.h"
#include "VclStyle.h"

#include <QPainter>
#include <QStyleOptionButton>

using namespace vclstyle;

TFlatButton::TFlatButton(const QString &caption, QWidget *parent, const QString &name)
    : QPushButton(caption, parent)
    , m_colour(-1)
    , m_border(-1)
    , m_focused(-1)
    , m_highlight(-1)
{
    nameIt(this, name);
    setCursor(Qt::PointingHandCursor);
    // Styling at construction means even an unconfigured button gets the flat border.
    restyle();
}

void TFlatButton::setColour(int c)
{
    m_colour = c;
    restyle();
}

void TFlatButton::setBorderColour(int c)
{
    m_border = c;
    restyle();
}

void TFlatButton::setFocusedColour(int c)
{
    m_focused = c;
    restyle();
}

void TFlatButton::setHighlightColour(int c)
{
    m_highlight = c;
    restyle();
}

// For example, with the border set to Green, the focus colour set and the rest at -1, the result
// is a base rule with border and padding, one hover-and-focus rule with the background, and the
// pressed rule.
void TFlatButton::restyle()
{
    const QString border = isSet(m_border) ? css(m_border) : palette().color(QPalette::Mid).name();
    QString s = QStringLiteral("TFlatButton { border: 1px solid %1; padding: 1px 4px;").arg(border);
    if (isSet(m_colour))
        s += QStringLiteral(" background-color: %1;").arg(css(m_colour));
    s += QStringLiteral(" }");
    QString active;
    if (isSet(m_focused))
        active += QStringLiteral(" background-color: %1;").arg(css(m_focused));
    if (isSet(m_highlight))
        active += QStringLiteral(" border-color: %1;").arg(css(m_highlight));
    if (!active.isEmpty())
        s += QStringLiteral(" TFlatButton:hover, TFlatButton:focus {%1 }").arg(active);
    // The padding shifts the text one pixel down and right while pressed, keeping its size.
    s += QStringLiteral(" TFlatButton:pressed { padding: 2px 3px 0px 5px; }");
    setStyleSheet(s);
}

TFlatEdit::TFlatEdit(QWidget *parent, const QString &name)
    : QLineEdit(parent)
    , m_colour(-1)
    , m_focused(-1)
    , m_border(-1)
{
    nameIt(this, name);
    restyle();
}

void TFlatEdit::setColour(int c)
{
    m_colour = c;
    restyle();
}

void TFlatEdit::setFocusedColour(int c)
{
    m_focused = c;
    restyle();
}

void TFlatEdit::setBorderColour(int c)
{
    m_border = c;
    restyle();
}

void TFlatEdit::restyle()
{
    const QString border = isSet(m_border) ? css(m_border) : palette().color(QPalette::Mid).name();
    QString s = QStringLiteral("TFlatEdit { border: 1px solid %1;").arg(border);
    if (isSet(m_colour))
        s += QStringLiteral(" background-color: %1;").arg(css(m_colour));
    s += QStringLiteral(" }");
    // An edit changes only its background on focus, and has no hover rule.
    if (isSet(m_focused))
        s += QStringLiteral(" TFlatEdit:focus { background-color: %1; }").arg(css(m_focused));
    setStyleSheet(s);
}

TFlatComboBox::TFlatComboBox(QWidget *parent, const QString &name)
    : QComboBox(parent)
    , m_colour(-1)
    , m_border(-1)
{
    nameIt(this, name);
    restyle();
}

void TFlatComboBox::setColour(int c)
{
    m_colour = c;
    restyle();
}

void TFlatComboBox::setBorderColour(int c)
{
    m_border = c;
    restyle();
}

void TFlatComboBox::restyle()
{
    const QString border = isSet(m_border) ? css(m_border) : palette().color(QPalette::Mid).name();
    QString s =
            QStringLiteral("TFlatComboBox { border: 1px solid %1; padding: 0px 2px;").arg(border);
    if (isSet(m_colour))
        s += QStringLiteral(" background-color: %1;").arg(css(m_colour));
    s += QStringLiteral(" }");
    setStyleSheet(s);
}

TFlatCheckBox::TFlatCheckBox(const QString &text, QWidget *parent, const QString &name)
    : QCheckBox(text, parent)
    , m_border(-1)
{
    nameIt(this, name);
}

void TFlatCheckBox::setBorderColour(int c)
{
    m_border = c;
    update();
}

void TFlatCheckBox::paintEvent(QPaintEvent *e)
{
    // The outline is drawn after the base paints, so it sits on top of the platform's indicator.
    QCheckBox::paintEvent(e);
    if (!isSet(m_border))
        return;
    // The platform draws the tick; the flat look only needs its box outlined.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    QPainter p(this);
    p.setPen(ColorRef::toQColor(m_border));
    // Shrinking by one pixel keeps the one-pixel pen inside the indicator's rectangle.
    p.drawRect(box.adjusted(0, 0, -1, -1));
}
