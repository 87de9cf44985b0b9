#pragma once
// Coloured surfaces the screens are laid out on: panels, labels, lines and frames, and
// plain lists.
// Their class names are the ones the colour themes match on; colours are ColorRef ints
// (red in the low byte), and -1 means "as the platform draws it".

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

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
