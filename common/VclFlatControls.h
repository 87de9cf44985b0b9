#pragma once
// The flat controls of the dialogs and forms: buttons, one-line edits, combo boxes and check
// boxes drawn with the colours of the configuration file instead of the platform's.
// Their class names are the ones the colour themes match on; colours are ColorRef ints
// (red in the low byte), and -1 means "as the platform draws it".

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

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
