/*
 * Qt widget subclasses that take colours as ints, where -1 means unset, plus the module's font
 * helpers. Each setter stores its value and then restyles. Panels, tool bars and list views write
 * the palette. Labels write the palette and switch background filling on or off. The flat button,
 * edit and combo box rebuild a style sheet whose selectors use their own class names. The check
 * box, shape, tool button and spinner draw in paintEvent instead. nameIt gives a widget an object
 * name only when one is passed.
 */
#include "VclControls.h"

#include "ColorRef.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QtMath>

#include <algorithm>

namespace {
// -1 leaves a slot as the platform draws it.
bool isSet(int c)
{
    // A slot at -1 adds nothing to a palette or style sheet, so the platform look shows through.
    return c != -1;
}

QString css(int c)
{
    // QColor::name() yields "#rrggbb", the form the style sheets below take.
    return ColorRef::toQColor(c).name();
}

void fillBackground(QWidget *w, int c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(c));
    w->setPalette(pal);
    // Without auto-fill the palette's Window colour would be set but never painted.
    w->setAutoFillBackground(true);
}

// 宋体 where the host has it; otherwise a CJK font, or Chinese draws as boxes.
QStringList songtiFamilies()
{
    // QFont tries these families in order, so SimSun is used where installed, and the CJK families
    // serve elsewhere.
    return {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
}

void nameIt(QWidget *w, const QString &name)
{
    if (!name.isEmpty())
        w->setObjectName(name);
}
} // namespace

TPanel::TPanel(QWidget *parent, const QString &name)
    : QFrame(parent)
    , m_colour(ColorRef::BtnFace)
{
    nameIt(this, name);
    // The initial colour goes through the setter so the background is filled from the start.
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

// For example, BtnFace or -1 as colour leaves auto-fill off, so the parent's background shows. Any
// other colour fills the label. A font colour of -1 keeps the palette's text colour.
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
    setAutoFillBackground(opaque);
}

// With all four slots at -1, the style sheet sets only a border in the palette's Mid colour, the
// padding and the pressed shift.
TFlatButton::TFlatButton(const QString &caption, QWidget *parent, const QString &name)
    : QPushButton(caption, parent)
    , m_colour(-1)
    , m_border(-1)
    , m_focused(-1)
    , m_highlight(-1)
{
    nameIt(this, name);
    setCursor(Qt::PointingHandCursor);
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

void TFlatButton::restyle()
{
    // An unset border takes the palette's Mid colour at the time restyle runs. Later palette
    // changes reach it only when a setter calls restyle again.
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
    // Hover and focus share one rule, so a focused button looks the same as one under the mouse.
    if (!active.isEmpty())
        s += QStringLiteral(" TFlatButton:hover, TFlatButton:focus {%1 }").arg(active);
    // Against the normal 1px 4px padding, this adds one pixel at top and left and removes one at
    // bottom and right. Pressed text therefore shifts one pixel down and right without changing
    // size.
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
    // Only the background changes on focus. There is no hover rule for edits.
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

// No restyle is needed here: the platform draws the box, and the border is added in paintEvent.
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
    // The base paints first so the outline lands on top of the platform's box.
    QCheckBox::paintEvent(e);
    if (!isSet(m_border))
        return;
    // The platform draws the tick; the flat look only needs its box outlined.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    QPainter p(this);
    p.setPen(ColorRef::toQColor(m_border));
    // A one-pixel pen on drawRect covers one pixel past the right and bottom edges, and shrinking
    // by one keeps it inside the indicator.
    p.drawRect(box.adjusted(0, 0, -1, -1));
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
        // The separator in the choose-fields dialog, 312 by 1, takes this path and becomes a solid
        // green line.
        p.fillRect(rect(), pen);
        return;
    }
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TToolBar::TToolBar(QWidget *parent, const QString &name)
    : QToolBar(parent)
    , m_colour(ColorRef::BtnFace)
{
    nameIt(this, name);
    // A tool bar fixed in place has no drag handle taking space.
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
    // Margins are dropped after the base has handled the event, because the base resets them on
    // style change and polish.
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
    // Text sits under a 16-pixel icon, and the button raises only under the mouse.
    setIconSize(QSize(16, 16));
}

QRect TToolButton::labelRect() const
{
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The part beside a drop-down arrow; the whole button otherwise.
    QRect r = style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, this);
    // An invalid sub-control rectangle falls back to the whole button.
    return r.isValid() ? r : rect();
}

QRect TToolButton::imageRect() const
{
    const QRect r = labelRect();
    const QSize s = iconSize();
    // For example, a 60-pixel-wide label area with a 16-pixel icon puts the icon 22 pixels from
    // the left and 2 from the top.
    return QRect(r.left() + (r.width() - s.width()) / 2, r.top() + 2, s.width(), s.height());
}

QRect TToolButton::captionRect() const
{
    const QRect r = labelRect();
    const int top = imageRect().bottom() + 1;
    // For example, with a label area 40 high starting at 0, the icon spans 2 to 17, so the caption
    // starts at 18 and is 22 high. The max keeps the height at 0 when the button is shorter than
    // the icon.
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
    // Text and icon are blanked so the style draws only the panel and arrow, not a second copy of
    // the content placed below.
    p.drawComplexControl(QStyle::CC_ToolButton, panel);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // Passing the device pixel ratio keeps the icon sharp on scaled screens. Disabled buttons get
    // the greyed pixmap.
    p.drawPixmap(imageRect(), icon().pixmap(iconSize(), devicePixelRatio(), mode));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::ButtonText));
    // TextShowMnemonic underlines the letter after & instead of printing the ampersand.
    p.drawText(captionRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text());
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
    // A list paints its item area with Base, not Window.
    pal.setColor(QPalette::Base, ColorRef::toQColor(c));
    setPalette(pal);
}

TAnimate::TAnimate(QWidget *parent, const QString &name)
    : QWidget(parent)
{
    nameIt(this, name);
    // Twelve steps at 80 ms make one full turn every 960 ms.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void TAnimate::setActive(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void TAnimate::paintEvent(QPaintEvent *)
{
    // Twelve dots round a circle, the brightest one walking with the timer.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const qreal radius = side * 0.36;
    const qreal dot = qMax(1.5, side * 0.07);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        const int age = (m_step - i + 12) % 12;
        QColor c = ColorRef::toQColor(ColorRef::Green);
        c.setAlphaF(1.0 - age / 13.0);
        p.setBrush(c);
        const qreal a = i * M_PI / 6.0;
        p.drawEllipse(centre + QPointF(radius * qSin(a), -radius * qCos(a)), dot, dot);
    }
}

QFont moduleFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(songtiFamilies());
    // Pixel size keeps text the same size in pixels on any screen, while songtiPointFont scales
    // with the screen's DPI.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont songtiPointFont(int pointSize)
{
    QFont f;
    f.setFamilies(songtiFamilies());
    f.setPointSize(pointSize);
    return f;
}
