#pragma once
// The screens' tool bar and its buttons, image over caption in the design's height.
// Their class names are the ones the colour themes match on; colours are ColorRef ints
// (red in the low byte), and -1 means "as the platform draws it".

#include <QToolBar>
#include <QToolButton>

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
