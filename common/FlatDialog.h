#pragma once
// The themed message, input and choice dialogs: flat buttons and boxes in the colours of
// section "ColorOption" of the configuration file. The Flat* calls go through the prompt
// seam (Prompt.h); the Create* builders make the real dialogs the default prompter shows.

#include "Prompt.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class TFlatButton;

/// Border colour of the dialogs' buttons, edit box and choice box. Starts green; the input
/// and choice dialogs take "linecolor" when their theme switch is on.
extern int DialogLineColor;
/// Background of the dialogs. Starts at the design colour; every message dialog takes
/// "backcolor", the input and choice dialogs too when their theme switch is on.
extern int DialogBackColor;

/// The form of the themed dialogs. Enter ends it with result 1 and Esc (or closing it) with
/// 2, whatever buttons it shows; a flat button added with addResultButton ends it with its
/// tag.
class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageForm(QWidget *parent = nullptr);

    int colour() const { return m_colour; }
    void setColour(int c);

    void addResultButton(TFlatButton *button);
    /// The edit box that gets the focus, caret after its last character, when shown; its
    /// text is value().
    void setValueEdit(QLineEdit *edit);
    /// The choice box whose chosen item is value(); typed: its text counts, not only items.
    void setValueCombo(QComboBox *combo, bool typed);
    /// What the user typed or chose (empty when there is no edit or nothing is chosen).
    QString value() const;

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int m_colour;
    QLineEdit *m_edit = nullptr;
    QComboBox *m_combo = nullptr;
    bool m_typed = false;
    bool m_caretPending = false;
};

/// Builds the message dialog (caption and icon by type, the requested buttons), centred on
/// the screen and not shown. Reads "backcolor" into DialogBackColor; throws ModuleError when
/// it is not a whole number. The caller owns the result.
TMessageForm *CreateFlatMessageDialog(const QString &text, MsgDlgType type, MsgDlgButtons buttons);
/// Shows a message dialog at (x, y) (-1: centred) and answers the button's modal result.
/// helpContext and helpFile are accepted for callers' sake; there is no help system.
int FlatMessageDlgPos(const QString &text, MsgDlgType type, MsgDlgButtons buttons, int helpContext,
                      int x, int y, const QString &helpFile = {});
int FlatMessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                   int helpContext = 0);

/// value := defaultValue, then FlatInputQuery. Cancelled: false, value stays the default.
bool FlatInputBox(const QString &caption, const QString &prompt, const QString &defaultValue,
                  QString &value);
/// Asks for a text (at most 255 characters). Confirmed: value := the text, true. Otherwise
/// false and value unchanged. passwordChar non-null hides the typing.
bool FlatInputQuery(const QString &caption, const QString &prompt, QString &value,
                    QChar passwordChar = QChar());
/// Asks for one of items; style 0 list only, 1 may be typed. Confirmed: choice := the chosen
/// item; otherwise choice stays.
void FlatChooseBox(const QString &caption, const QString &prompt, const QStringList &items,
                   QString &choice, int style);

/// The real input dialog in the current dialog colours: edit "edtValue", buttons "btnOK" and
/// "btnCancel". Not shown; the caller owns it.
TMessageForm *CreateFlatInputDialog(const QString &caption, const QString &prompt,
                                    const QString &value, QChar passwordChar);
/// The real choice dialog in the current dialog colours: combo "cmbChoice" with the first
/// item chosen, buttons "btnOK" and "btnCancel". Not shown; the caller owns it.
TMessageForm *CreateFlatChooseDialog(const QString &caption, const QString &prompt,
                                     const QStringList &items, int style);

/// The theme of the condition builder and the column choosers: off unless "colorstyle" is
/// set; recolours the form and its TShape, TListView, TLabel and TFlatButton children.
/// Throws ModuleError for a colour that is not a whole number.
void ApplyDialogTheme(QWidget *form);
