#pragma once
// Small Qt stand-ins for the panel, label and flat controls the screens are built from.
// Their class names are the ones the colour themes match on; colours are ColorRef ints
// (red in the low byte), and -1 means "as the platform draws it".

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

/// A panel: a frame whose background is colour().
class TPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr, const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);

private:
    int m_colour;
};

/// A label with a background colour (clBtnFace draws transparent) and a font colour.
class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(const QString &text = {}, QWidget *parent = nullptr, const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);
    int fontColour() const { return m_fontColour; }
    void setFontColour(int c);

private:
    void restyle();
    int m_colour;
    int m_fontColour;
};

/// A flat push button: background, border, focused and highlight colours.
class TFlatButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TFlatButton(const QString &caption = {}, QWidget *parent = nullptr,
                         const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);
    int borderColour() const { return m_border; }
    void setBorderColour(int c);
    int focusedColour() const { return m_focused; }
    void setFocusedColour(int c);
    int highlightColour() const { return m_highlight; }
    void setHighlightColour(int c);
    /// The modal result this button gives its dialog (the Tag of the button table).
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

private:
    void restyle();
    int m_colour;
    int m_border;
    int m_focused;
    int m_highlight;
    int m_tag = 0;
};

/// A flat one-line edit box: flat (background) colour, focused colour, border colour.
class TFlatEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TFlatEdit(QWidget *parent = nullptr, const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);
    int focusedColour() const { return m_focused; }
    void setFocusedColour(int c);
    int borderColour() const { return m_border; }
    void setBorderColour(int c);

private:
    void restyle();
    int m_colour;
    int m_focused;
    int m_border;
};

/// A flat combo box: background and border colours.
class TFlatComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TFlatComboBox(QWidget *parent = nullptr, const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);
    int borderColour() const { return m_border; }
    void setBorderColour(int c);

private:
    void restyle();
    int m_colour;
    int m_border;
};

/// A flat check box with a border colour.
class TFlatCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TFlatCheckBox(const QString &text = {}, QWidget *parent = nullptr,
                           const QString &name = {});
    int borderColour() const { return m_border; }
    void setBorderColour(int c);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_border;
};

/// A line or frame drawn in its pen colour.
class TShape : public QWidget
{
    Q_OBJECT
public:
    explicit TShape(QWidget *parent = nullptr, const QString &name = {});
    int penColour() const { return m_pen; }
    void setPenColour(int c);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_pen;
};

/// A tool bar whose background colour can be set.
class TToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TToolBar(QWidget *parent = nullptr, const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);

protected:
    bool event(QEvent *e) override;

private:
    /// The buttons fill the bar's height: no margin of the style's around them.
    void dropMargins();

    int m_colour;
};

/// A flat tool button with its caption under a 16-pixel image, packed so that both show
/// whole in the design's 35 pixels of height (the style's own margins would cut the caption).
class TToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TToolButton(QWidget *parent = nullptr, const QString &name = {});
    /// Where the caption is drawn, in the button's coordinates.
    QRect captionRect() const;
    /// Where the image is drawn.
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QRect labelRect() const;
};

/// A list view (list style, optional check boxes) with a background colour.
class TListView : public QListWidget
{
    Q_OBJECT
public:
    explicit TListView(QWidget *parent = nullptr, const QString &name = {});
    int colour() const { return m_colour; }
    void setColour(int c);

private:
    int m_colour;
};

/// The animation control of the busy hint: a spinner of our own, since no video is played.
class TAnimate : public QWidget
{
    Q_OBJECT
public:
    explicit TAnimate(QWidget *parent = nullptr, const QString &name = {});
    bool active() const { return m_timer.isActive(); }
    void setActive(bool on);
    /// The clip it stands for ("" = the system's find-folder animation); kept, not played.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &f) { m_fileName = f; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer m_timer;
    QString m_fileName;
    int m_step = 0;
};

/// The font of the module's screens: 12-pixel 宋体, falling back to a CJK font.
QFont moduleFont(int pixelSize = 12, bool bold = false);
/// 宋体 at a point size, as the dialogs use it.
QFont songtiPointFont(int pointSize);
