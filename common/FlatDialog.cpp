/*
 * Builds the flat-styled message, input and choice dialogs and the functions that show them.
 * Colours are read from the ColorOption section of the ini file into the shared globals
 * DialogBackColor and DialogLineColor. Forms and buttons read these globals when they are created,
 * so the globals must be set before a form is built. Sizes are derived from dialog units, which
 * are the font's average letter width and its line height, scaled with mulDiv. The Flat*Dlg, Input
 * and Choose functions fill a PromptRequest for prompter(), while the Create* functions build a
 * TMessageForm whose buttons end it with their tag as the result. ApplyDialogTheme recolours an
 * existing form's children by class name.
 */
#include "FlatDialog.h"

#include "ColorRef.h"
#include "CommonRoutines.h"
#include "ModuleError.h"
#include "ModuleFont.h"
#include "VclFlatControls.h"
#include "VclPanels.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <memory>

// Shared dialog colours, read by every form and button built afterwards and overwritten from the
// ini file by the functions below.
int DialogLineColor = ColorRef::Green;
int DialogBackColor = ColorRef::DesignColour;

namespace {
const QString kSection = QStringLiteral("ColorOption");
// Fallbacks used when the ini file has no colour key, kept as text like the ini values themselves.
const QString kDefaultBack = QStringLiteral("15528176");
const QString kDefaultLine = QStringLiteral("12349763");
constexpr int kIconSize = 32;

// Reads an integer key from the ColorOption section, with def as its default.
int readColour(const QString &key, const QString &def)
{
    return ReadIniInteger(kIniFileName, kSection, key, QString(), def);
}

// The input and choice dialogs take the file's colours only when their switch key is on;
// the key is compared as text, as the host writes it.
void applyThemeSwitch(const QString &switchKey)
{
    QString on;
    ReadIniText(kIniFileName, kSection, switchKey, on, QString(), QStringLiteral("0"));
    // Any value other than exactly "0" counts as on, and both colours are then read into the
    // globals. When the switch is off, the globals keep whatever earlier calls left in them.
    if (on == QLatin1String("0"))
        return;
    const int line = readColour(QStringLiteral("linecolor"), kDefaultLine);
    const int back = readColour(QStringLiteral("backcolor"), kDefaultBack);
    DialogLineColor = line;
    DialogBackColor = back;
}

int mulDiv(int number, int numerator, int denominator)
{
    // Computed in double and rounded to the nearest integer, with halves rounded away from zero;
    // for example mulDiv(50, 7, 4) = 87.5, which gives 88.
    return int(std::lround(double(number) * numerator / denominator));
}

// Average letter width and line height of a font: the base of the dialog units.
QSize dialogUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer division over the 52 letters gives the average width rounded down, for example an
    // advance of 364 gives 7. Callers then treat width/4 and height/8 as one dialog unit.
    return {fm.horizontalAdvance(letters) / 52, fm.height()};
}

QRect screenRect()
{
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry();
    // Without a primary screen, a 1024x768 area at the origin is assumed.
    return {0, 0, 1024, 768};
}

void centreOnScreen(QWidget *w)
{
    const QRect s = screenRect();
    // Centres the widget by its current size, so callers fix the size first.
    w->move(s.x() + s.width() / 2 - w->width() / 2, s.y() + s.height() / 2 - w->height() / 2);
}

// Breaks text into lines at most maxWidth wide: at word boundaries, or inside a word too
// long for a line, so that no text runs past the dialog. size receives the block's extent.
QString wrapText(const QString &text, const QFont &font, int maxWidth, QSize &size)
{
    const QFontMetrics fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    QString normalised = text;
    // CRLF is reduced to LF so that each line break splits only once.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString &paragraph : normalised.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int before = int(lines.size());
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(maxWidth);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            // Trailing spaces at a break are dropped so they do not widen the measured block.
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines.append(piece);
        }
        layout.endLayout();
        // An empty paragraph produces no layout line, so an empty line is added to keep blank
        // lines.
        if (int(lines.size()) == before)
            lines.append(QString());
    }
    const QString wrapped = lines.join(QLatin1Char('\n'));
    // The measuring rectangle is twice maxWidth wide so the already-wrapped lines are not wrapped
    // again. Empty text reports a zero size.
    const QRect r = fm.boundingRect(QRect(0, 0, maxWidth * 2, 0), Qt::TextExpandTabs, wrapped);
    size = text.isEmpty() ? QSize(0, 0) : r.size();
    return wrapped;
}

// An ampersand is dropped and the next character kept, so "&&" gives "&" and "是(&Y)" gives "是(Y)";
// a final lone ampersand stays.
QString withoutMnemonic(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// One message button: its object name, its caption with a mnemonic, and the modal result it ends
// the dialog with.
struct ButtonKind
{
    const char *name;
    const char *caption;
    int tag;
};

// Left-to-right order of the buttons; row n answers bit n of the requested set.
const std::array<ButtonKind, 11> kButtons{{
        {"Yes", "是(&Y)", ModalResult::Yes},
        {"No", "不(&N)", ModalResult::No},
        {"OK", "确认(&O)", ModalResult::OK},
        {"Cancel", "放弃(&C)", ModalResult::Cancel},
        {"Abort", "&Abort", ModalResult::Abort},
        {"Retry", "&Retry", ModalResult::Retry},
        {"Ignore", "&Ignore", ModalResult::Ignore},
        {"All", "&All", ModalResult::All},
        {"NoToAll", "N&o to All", ModalResult::NoToAll},
        {"YesToAll", "Yes to &All", ModalResult::YesToAll},
        {"Help", "&Help", ModalResult::Help},
}};

// Caption widths are measured once per button kind and kept for the life of the library.
std::array<int, 11> s_captionWidths{};

QString typeCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStringLiteral("警告");
    case MsgDlgType::Error:
        return QStringLiteral("错误");
    case MsgDlgType::Information:
        return QStringLiteral("信息");
    case MsgDlgType::Confirmation:
        return QStringLiteral("询问");
    case MsgDlgType::Custom:
        break;
    }
    return QGuiApplication::applicationDisplayName();
}

MsgIcon typeIcon(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return MsgIcon::Warning;
    case MsgDlgType::Error:
        return MsgIcon::Error;
    case MsgDlgType::Information:
        return MsgIcon::Information;
    case MsgDlgType::Confirmation:
        return MsgIcon::Question;
    case MsgDlgType::Custom:
        break;
    }
    return MsgIcon::None;
}

// Any icon other than the three listed gets the information pixmap.
QStyle::StandardPixmap iconPixmap(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MsgIcon::Error:
        return QStyle::SP_MessageBoxCritical;
    case MsgIcon::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// Parents the button to the form, tags it with its result and borders it in the current
// DialogLineColor. addResultButton then makes a click end the dialog with that tag.
TFlatButton *resultButton(TMessageForm *form, const ButtonKind &kind, const QRect &geometry)
{
    auto *b =
            new TFlatButton(QString::fromUtf8(kind.caption), form, QString::fromLatin1(kind.name));
    b->setTag(kind.tag);
    b->setBorderColour(DialogLineColor);
    b->setGeometry(geometry);
    form->addResultButton(b);
    return b;
}

// The frame shared by the input and choice dialogs; returns the dialog units it used.
QSize promptForm(TMessageForm *form, const QString &caption, const QString &prompt)
{
    form->setColour(DialogBackColor);
    form->setWindowTitle(caption);
    const QSize du = dialogUnits(form->font());
    // The prompt frame is 180 by 63 dialog units; with units of 7x16 that is 315 by 126 pixels.
    form->setFixedSize(mulDiv(180, du.width(), 4), mulDiv(63, du.height(), 8));
    centreOnScreen(form);
    auto *label = new TLabel(prompt, form, QStringLiteral("lblPrompt"));
    label->setFont(songtiPointFont(9));
    label->adjustSize();
    label->move(mulDiv(8, du.width(), 4), mulDiv(8, du.height(), 8));
    return du;
}

void promptButtons(TMessageForm *form, const QSize &du, const QFont *font)
{
    // OK sits at 38 units and Cancel at 92 units, both 50 by 14 units, on row 41. The font is
    // applied only when one is given.
    const int top = mulDiv(41, du.height(), 8);
    const int w = mulDiv(50, du.width(), 4);
    const int h = mulDiv(14, du.height(), 8);
    auto *ok = resultButton(form, {"btnOK", "确认(&O)", ModalResult::OK},
                            QRect(mulDiv(38, du.width(), 4), top, w, h));
    auto *cancel = resultButton(form, {"btnCancel", "放弃(&C)", ModalResult::Cancel},
                                QRect(mulDiv(92, du.width(), 4), top, w, h));
    if (font) {
        ok->setFont(*font);
        cancel->setFont(*font);
    }
}

/// A message dialog's margins and spacing, in pixels of its font's dialog units.
struct MessageSpacing
{
    explicit MessageSpacing(const QSize &du)
        : horzMargin(mulDiv(8, du.width(), 4))
        , vertMargin(mulDiv(8, du.height(), 8))
        , horzSpacing(mulDiv(10, du.width(), 4))
        , vertSpacing(mulDiv(10, du.height(), 8))
        , buttonHeight(mulDiv(14, du.height(), 8))
        , buttonSpacing(mulDiv(4, du.width(), 4))
    {
    }
    int horzMargin;
    int vertMargin;
    int horzSpacing;
    int vertSpacing;
    int buttonHeight;
    int buttonSpacing;
};

/// The width every button of a message dialog takes: its widest caption's, at least 50
/// dialog units.
int messageButtonWidth(MsgDlgButtons buttons, const QFontMetrics &fm, const QSize &du)
{
    // Bit i of buttons selects kButtons[i]. Each caption is measured once without its mnemonic,
    // plus 8 pixels, and the cached width then stays whatever the first measuring font gave.
    int width = mulDiv(50, du.width(), 4);
    for (size_t i = 0; i < kButtons.size(); ++i) {
        if (!(buttons & (1 << i)))
            continue;
        if (s_captionWidths[i] == 0)
            s_captionWidths[i] =
                    fm.horizontalAdvance(withoutMnemonic(QString::fromUtf8(kButtons[i].caption))) +
                    8;
        width = qMax(width, s_captionWidths[i]);
    }
    return width;
}

int buttonCount(MsgDlgButtons buttons)
{
    int count = 0;
    for (size_t i = 0; i < kButtons.size(); ++i)
        if (buttons & (1 << i))
            ++count;
    return count;
}

/// The buttons asked for, side by side from the left of first.
void placeMessageButtons(TMessageForm *form, MsgDlgButtons buttons, QRect first, int spacing)
{
    // Buttons go left to right in kButtons order, whatever order the caller had in mind.
    for (size_t i = 0; i < kButtons.size(); ++i) {
        if (!(buttons & (1 << i)))
            continue;
        resultButton(form, kButtons[i], first);
        first.translate(first.width() + spacing, 0);
    }
}
} // namespace

// A fixed-size dialog with only a title and a close button, painted in the current
// DialogBackColor.
TMessageForm::TMessageForm(QWidget *parent)
    : QDialog(parent)
    , m_colour(DialogBackColor)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setColour(m_colour);
}

void TMessageForm::setColour(int c)
{
    m_colour = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(c));
    setPalette(pal);
    // Without auto-fill the palette's window colour would not be painted behind the children.
    setAutoFillBackground(true);
}

void TMessageForm::addResultButton(TFlatButton *button)
{
    // Enter must reach the form (result 1) even when a button has the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The dialog's result is the button's tag, for example ModalResult::Yes.
    connect(button, &QPushButton::clicked, this, [this, button] { done(button->tag()); });
}

void TMessageForm::setValueEdit(QLineEdit *edit)
{
    m_edit = edit;
    m_combo = nullptr;
    // The filter moves the caret on the first focus-in after showing.
    edit->installEventFilter(this);
}

void TMessageForm::setValueCombo(QComboBox *combo, bool typed)
{
    m_combo = combo;
    m_typed = typed;
    m_edit = nullptr;
    // Enter in an editable combo's text field ends the dialog with OK.
    if (QLineEdit *e = combo->lineEdit())
        connect(e, &QLineEdit::returnPressed, this, [this] { done(ModalResult::OK); });
}

// Returns the edit's text, or the combo's typed text when it is editable, or the selected item's
// text. It gives an empty string when no item is selected or no field is set.
QString TMessageForm::value() const
{
    if (m_edit)
        return m_edit->text();
    if (m_combo) {
        if (m_typed)
            return m_combo->currentText();
        const int i = m_combo->currentIndex();
        return i >= 0 ? m_combo->itemText(i) : QString();
    }
    return {};
}

void TMessageForm::reject()
{
    // Closing the window reports Cancel, the same as the Cancel button.
    done(ModalResult::Cancel);
}

void TMessageForm::keyPressEvent(QKeyEvent *e)
{
    // Enter and Escape end the dialog whatever has the focus, because buttons are never default.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        done(ModalResult::OK);
        return;
    case Qt::Key_Escape:
        done(ModalResult::Cancel);
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void TMessageForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The caret fix is armed only for an edit; a combo just takes the focus.
    m_caretPending = m_edit != nullptr;
    if (m_edit)
        m_edit->setFocus(Qt::OtherFocusReason);
    else if (m_combo)
        m_combo->setFocus(Qt::OtherFocusReason);
}

bool TMessageForm::eventFilter(QObject *watched, QEvent *e)
{
    // Showing a dialog focuses its field as if by Tab, which selects the whole text; the
    // caret belongs after the last character instead.
    if (m_caretPending && watched == m_edit && e->type() == QEvent::FocusIn) {
        m_caretPending = false;
        // The edit handles the focus-in itself first, and end(false) then puts the caret at the
        // end without a selection. Returning true stops the edit from handling the event a second
        // time.
        static_cast<QObject *>(m_edit)->event(e);
        m_edit->end(false);
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

TMessageForm *CreateFlatMessageDialog(const QString &text, MsgDlgType type, MsgDlgButtons buttons)
{
    // Every message dialog takes the file's background, whatever the theme switch says.
    DialogBackColor = readColour(QStringLiteral("backcolor"), kDefaultBack);

    // The unique_ptr deletes the half-built form if anything throws; the caller owns the form
    // returned.
    auto form = std::make_unique<TMessageForm>();
    form->setFont(QApplication::font("QMessageBox"));
    form->setColour(DialogBackColor);
    form->setLayoutDirection(QGuiApplication::layoutDirection());
    const QFont font = form->font();
    const QSize du = dialogUnits(font);
    const MessageSpacing sp(du);
    const int buttonWidth = messageButtonWidth(buttons, QFontMetrics(font), du);
    const int count = buttonCount(buttons);

    QSize textSize;
    // Text wraps at half the screen width, so 960 pixels on a 1920-wide screen.
    const QString wrapped = wrapText(text, font, screenRect().width() / 2, textSize);
    const QRect textRect(QPoint(0, 0), textSize);
    const MsgIcon icon = typeIcon(type);
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    // The icon adds its 32 pixels plus spacing to the width and makes the block at least 32 pixels
    // high.
    if (icon != MsgIcon::None) {
        iconTextWidth += kIconSize + sp.horzSpacing;
        iconTextHeight = qMax(iconTextHeight, kIconSize);
    }
    // With three buttons 88 pixels wide and 7 pixels apart, the group is 3*88 + 2*7 = 278 pixels.
    // The dialog is as wide as the wider of this group and the icon-and-text block, plus the
    // margins.
    const int groupWidth = count * buttonWidth + qMax(0, count - 1) * sp.buttonSpacing;
    const int clientWidth = qMax(iconTextWidth, groupWidth) + 2 * sp.horzMargin;
    const int clientHeight = iconTextHeight + sp.vertSpacing + sp.buttonHeight + 2 * sp.vertMargin;
    form->setFixedSize(clientWidth, clientHeight);
    centreOnScreen(form.get());
    form->setWindowTitle(typeCaption(type));

    if (icon != MsgIcon::None) {
        auto *image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(
                form->style()->standardIcon(iconPixmap(icon)).pixmap(kIconSize, kIconSize));
        image->setGeometry(sp.horzMargin, sp.vertMargin, kIconSize, kIconSize);
    }
    auto *message = new TLabel(wrapped, form.get(), QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    // The text starts at the margin, moved right past the icon and its spacing when there is an
    // icon.
    message->setGeometry(iconTextWidth - textRect.width() + sp.horzMargin, sp.vertMargin,
                         textRect.width(), textRect.height());

    // The button row is centred horizontally below the icon-and-text block.
    placeMessageButtons(form.get(), buttons,
                        QRect((clientWidth - groupWidth) / 2,
                              iconTextHeight + sp.vertMargin + sp.vertSpacing, buttonWidth,
                              sp.buttonHeight),
                        sp.buttonSpacing);
    return form.release();
}

int FlatMessageDlgPos(const QString &text, MsgDlgType type, MsgDlgButtons buttons, int helpContext,
                      int x, int y, const QString &helpFile)
{
    // The help arguments are ignored; the prompter's result is returned as it stands.
    // FlatMessageDlg passes -1, -1 as the position.
    Q_UNUSED(helpContext)
    Q_UNUSED(helpFile)
    // Read before the seam so that a scripted prompter sees the same colours and errors as
    // the real dialog would.
    DialogBackColor = readColour(QStringLiteral("backcolor"), kDefaultBack);
    PromptRequest r;
    r.kind = PromptRequest::Kind::FlatMessage;
    r.caption = typeCaption(type);
    r.text = text;
    r.icon = typeIcon(type);
    r.buttons = buttons;
    r.dlgType = type;
    r.pos = QPoint(x, y);
    return prompter().ask(r).result;
}

int FlatMessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons, int helpContext)
{
    return FlatMessageDlgPos(text, type, buttons, helpContext, -1, -1);
}

bool FlatInputBox(const QString &caption, const QString &prompt, const QString &defaultValue,
                  QString &value)
{
    // value ends up as defaultValue after a cancel, or as the answer after OK.
    value = defaultValue;
    return FlatInputQuery(caption, prompt, value);
}

bool FlatInputQuery(const QString &caption, const QString &prompt, QString &value,
                    QChar passwordChar)
{
    applyThemeSwitch(QStringLiteral("colorstyle"));
    PromptRequest r;
    r.kind = PromptRequest::Kind::Input;
    r.caption = caption;
    r.text = prompt;
    r.value = value;
    r.passwordChar = passwordChar;
    const PromptAnswer a = prompter().ask(r);
    // value is left as given unless the answer is OK.
    if (a.result != ModalResult::OK)
        return false;
    value = a.value;
    return true;
}

void FlatChooseBox(const QString &caption, const QString &prompt, const QStringList &items,
                   QString &choice, int style)
{
    // This dialog's switch is "style", not "colorstyle".
    applyThemeSwitch(QStringLiteral("style"));
    PromptRequest r;
    r.kind = PromptRequest::Kind::Choose;
    r.caption = caption;
    r.text = prompt;
    r.items = items;
    r.value = choice;
    r.style = style;
    const PromptAnswer a = prompter().ask(r);
    // choice is left as given unless the answer is OK.
    if (a.result == ModalResult::OK)
        choice = a.value;
}

TMessageForm *CreateFlatInputDialog(const QString &caption, const QString &prompt,
                                    const QString &value, QChar passwordChar)
{
    auto *form = new TMessageForm;
    const QSize du = promptForm(form, caption, prompt);
    auto *edit = new TFlatEdit(form, QStringLiteral("edtValue"));
    edit->setFont(songtiPointFont(9));
    edit->setBorderColour(DialogLineColor);
    edit->setMaxLength(255);
    // Any non-null passwordChar switches to password echo; the character itself is not used.
    if (!passwordChar.isNull())
        edit->setEchoMode(QLineEdit::Password);
    edit->setText(value);
    edit->selectAll();
    edit->setGeometry(mulDiv(8, du.width(), 4), mulDiv(19, du.height(), 8),
                      mulDiv(164, du.width(), 4), edit->sizeHint().height());
    form->setValueEdit(edit);
    promptButtons(form, du, nullptr);
    return form;
}

TMessageForm *CreateFlatChooseDialog(const QString &caption, const QString &prompt,
                                     const QStringList &items, int style)
{
    auto *form = new TMessageForm;
    const QSize du = promptForm(form, caption, prompt);
    const QFont font = songtiPointFont(9);
    auto *combo = new TFlatComboBox(form, QStringLiteral("cmbChoice"));
    combo->setFont(font);
    combo->setBorderColour(DialogLineColor);
    // Style 1 makes the combo editable, and NoInsert keeps typed text out of the item list.
    if (style == 1) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    combo->addItems(items);
    // The first item is selected when there is one, so value() gives it even if the user chooses
    // nothing.
    if (!items.isEmpty())
        combo->setCurrentIndex(0);
    combo->setGeometry(mulDiv(8, du.width(), 4), mulDiv(19, du.height(), 8),
                       mulDiv(164, du.width(), 4), combo->sizeHint().height());
    form->setValueCombo(combo, style == 1);
    promptButtons(form, du, &font);
    return form;
}

void ApplyDialogTheme(QWidget *form)
{
    // All three colours are read before the checks below; the title colour defaults to the line
    // default.
    const int colourStyle = ReadIniInteger(kIniFileName, kSection, QStringLiteral("colorstyle"),
                                           QString(), QStringLiteral("0"));
    const int back = readColour(QStringLiteral("backcolor"), kDefaultBack);
    const int line = readColour(QStringLiteral("linecolor"), kDefaultLine);
    const int title = readColour(QStringLiteral("titlecolor"), kDefaultLine);
    // Does nothing for a null form or when colorstyle is 0.
    if (!form || colourStyle == 0)
        return;

    if (auto *m = qobject_cast<TMessageForm *>(form)) {
        m->setColour(back);
    } else {
        QPalette pal = form->palette();
        pal.setColor(QPalette::Window, ColorRef::toQColor(back));
        form->setPalette(pal);
        form->setAutoFillBackground(true);
    }
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *w : children) {
        // Every descendant is matched by its class name in upper case.
        const QString cls = QString::fromLatin1(w->metaObject()->className()).toUpper();
        if (cls == QLatin1String("TSHAPE")) {
            static_cast<TShape *>(w)->setPenColour(line);
        } else if (cls == QLatin1String("TLISTVIEW")) {
            static_cast<TListView *>(w)->setColour(back);
        } else if (cls == QLatin1String("TLABEL")) {
            auto *l = static_cast<TLabel *>(w);
            // Labels whose colour is BtnFace or the other listed value keep their background.
            // Green label text takes the title colour.
            if (l->colour() != ColorRef::BtnFace && l->colour() != 14084846)
                l->setColour(back);
            if (l->fontColour() == ColorRef::Green)
                l->setFontColour(title);
        } else if (cls == QLatin1String("TFLATBUTTON")) {
            auto *b = static_cast<TFlatButton *>(w);
            b->setColour(back);
            // Only green-bordered buttons take the line colour as border and highlight, and white
            // for focus.
            if (b->borderColour() == ColorRef::Green) {
                b->setBorderColour(line);
                b->setFocusedColour(ColorRef::White);
                b->setHighlightColour(line);
            }
        }
    }
    form->update();
}
