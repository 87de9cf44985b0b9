/*
 * Builds the tool bar and its buttons. The bar sets its margins to zero when it is built and again
 * after each style change or polish, because the base resets them. Each button lets the style draw
 * only its panel and drop-down arrow, then draws its own image centred near the top of the label
 * area and its caption in the space left under it. imageRect and captionRect both derive from
 * labelRect, so the caption starts one pixel below the image.
 */
#include "VclToolBar.h"

#include "ColorRef.h"
#include "VclStyle.h"

#include <QEvent>
#include <QLayout>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>

using namespace vclstyle;

TToolBar::TToolBar(QWidget *parent, const QString &name)
    : QToolBar(parent)
    , m_colour(ColorRef::BtnFace)
{
    nameIt(this, name);
    setMovable(false);
    setColour(m_colour);
    dropMargins();
}

void TToolBar::dropMargins()
{
    setContentsMargins(0, 0, 0, 0);
    if (layout())
        layout()->setContentsMargins(0, 0, 0, 0);
}

bool TToolBar::event(QEvent *e)
{
    // The base handles the event first, so the zero margins set below are the last ones applied.
    const bool done = QToolBar::event(e);
    // The base sets its margins again whenever the style changes.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::Polish)
        dropMargins();
    return done;
}

void TToolBar::setColour(int c)
{
    m_colour = c;
    fillBackground(this, c);
}

TToolButton::TToolButton(QWidget *parent, const QString &name)
    : QToolButton(parent)
{
    nameIt(this, name);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
}

QRect TToolButton::labelRect() const
{
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The part beside a drop-down arrow; the whole button otherwise.
    QRect r = style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, this);
    return r.isValid() ? r : rect();
}

QRect TToolButton::imageRect() const
{
    const QRect r = labelRect();
    const QSize s = iconSize();
    // For a label area 40 pixels wide from x 0 with the 16-pixel icon, the image spans x 12 to 27
    // and y 2 to 17.
    return QRect(r.left() + (r.width() - s.width()) / 2, r.top() + 2, s.width(), s.height());
}

QRect TToolButton::captionRect() const
{
    const QRect r = labelRect();
    const int top = imageRect().bottom() + 1;
    // For a label area 35 pixels high from y 0, the caption starts at 18 and is 17 high; std::max
    // keeps the height at 0 when the area is shorter than the image.
    return QRect(r.left(), top, r.width(), std::max(0, r.bottom() + 1 - top));
}

void TToolButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The style draws the panel (raised under the mouse, sunk when pressed or checked) and
    // the drop-down arrow; image and caption are placed here.
    QStyleOptionToolButton panel = opt;
    panel.text.clear();
    panel.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, panel);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    p.drawPixmap(imageRect(), icon().pixmap(iconSize(), devicePixelRatio(), mode));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::ButtonText));
    p.drawText(captionRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text());
}
