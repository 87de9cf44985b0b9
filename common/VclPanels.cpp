/*
 * Gives panels, labels, shapes and list views the colours set on them: each setter stores the
 * ColorRef int and pushes it into the widget's palette at once. Panels fill their whole
 * background, labels fill theirs only for a set colour other than the button face, shapes paint
 * their own outline or bar, and list views recolour only their item area.
 */
#include "VclPanels.h"

#include "ColorRef.h"
#include "VclStyle.h"

#include <QPainter>

using namespace vclstyle;

TPanel::TPanel(QWidget *parent, const QString &name)
    : QFrame(parent)
    , m_colour(ColorRef::BtnFace)
{
    nameIt(this, name);
    // Running the setter here paints the default button-face colour from the start.
    setColour(m_colour);
}

void TPanel::setColour(int c)
{
    m_colour = c;
    fillBackground(this, c);
}

TLabel::TLabel(const QString &text, QWidget *parent, const QString &name)
    : QLabel(text, parent)
    , m_colour(ColorRef::BtnFace)
    , m_fontColour(ColorRef::Black)
{
    nameIt(this, name);
    restyle();
}

void TLabel::setColour(int c)
{
    m_colour = c;
    restyle();
}

void TLabel::setFontColour(int c)
{
    m_fontColour = c;
    restyle();
}

void TLabel::restyle()
{
    QPalette pal = palette();
    if (isSet(m_fontColour))
        pal.setColor(QPalette::WindowText, ColorRef::toQColor(m_fontColour));
    // A label in the button face colour shows whatever lies under it.
    const bool opaque = isSet(m_colour) && m_colour != ColorRef::BtnFace;
    if (opaque)
        pal.setColor(QPalette::Window, ColorRef::toQColor(m_colour));
    setPalette(pal);
    // Without auto-fill the Window colour is not painted, so the parent shows through.
    setAutoFillBackground(opaque);
}

TShape::TShape(QWidget *parent, const QString &name)
    : QWidget(parent)
    , m_pen(ColorRef::Black)
{
    nameIt(this, name);
}

void TShape::setPenColour(int c)
{
    m_pen = c;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor pen = ColorRef::toQColor(m_pen);
    // A shape one or two pixels thin is a line: fill it rather than outline it.
    if (width() <= 2 || height() <= 2) {
        p.fillRect(rect(), pen);
        return;
    }
    p.setPen(pen);
    // A one-pixel pen on the full rect would put its last row and column outside the widget, so
    // the rect is one pixel smaller on the right and bottom.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TListView::TListView(QWidget *parent, const QString &name)
    : QListWidget(parent)
    , m_colour(ColorRef::White)
{
    nameIt(this, name);
    setColour(m_colour);
}

void TListView::setColour(int c)
{
    m_colour = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorRef::toQColor(c));
    setPalette(pal);
}
