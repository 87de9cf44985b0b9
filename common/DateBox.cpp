/*
 * Adds two typing modes to a QDateEdit. A digit typed while the whole text is selected starts
 * whole-date typing: keystrokes collect in m_typed, showTyped displays them and takes the date
 * once parseTyped accepts it, and finishTyped either commits the date or restores m_before with a
 * warning when another key arrives or focus leaves. Any other digit goes to fillSection, which
 * builds the year, month or day under the cursor from m_sectionTyped and moves on once the part is
 * full. Mouse presses, focus-in and non-digit keys end section filling, and validate rewrites a
 * pasted date into the display format.
 */
#include "DateBox.h"

#include "Prompt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace {

bool isDateChar(QChar c)
{
    return c.isDigit() || c == u'-' || c == u'/' || c == u'.';
}

} // namespace

DateBox::DateBox(QWidget *parent)
    : QDateEdit(parent)
{
}

// Tries the eight-digit form first, then year, month and day separated by -, / or . with one- or
// two-digit month and day. For example "2024/1/20" gives 2024-01-20, while "2024-02-30" matches
// the pattern but QDate rejects it, so the result is nullopt.
std::optional<QDate> DateBox::parseTyped(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression separated(
            QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    QRegularExpressionMatch m = compact.match(t);
    if (!m.hasMatch())
        m = separated.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QValidator::State DateBox::validate(QString &input, int &pos) const
{
    // A pasted whole date comes in as the box's text at once.
    if (const auto d = parseTyped(input); d && input.trimmed() != d->toString(displayFormat())) {
        // A real date outside the allowed range is refused outright rather than clamped.
        if (*d < minimumDate() || *d > maximumDate())
            return QValidator::Invalid;
        input = d->toString(displayFormat());
        pos = int(input.size());
        return QValidator::Acceptable;
    }
    return QDateEdit::validate(input, pos);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // c stays a null QChar for keys with no text or with several characters, so the digit and
    // date-character tests below fail for them.
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    // While a whole date is being typed, date characters and Backspace only edit m_typed. Escape
    // drops the typing and restores the date from before it started. Any other key first commits
    // through finishTyped and then gets its normal handling.
    if (m_typing) {
        if (plain && isDateChar(c)) {
            m_typed += c;
            showTyped();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            m_typed.chop(1);
            showTyped();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            m_typing = false;
            setDate(m_before);
            lineEdit()->setText(m_before.toString(displayFormat()));
            event->accept();
            return;
        }
        finishTyped();
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QDateEdit::keyPressEvent(event);
            return;
        }
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (plain && c.isDigit()) {
        // A digit starts whole-date typing only when the selection covers the entire text, such as
        // after select-all.
        if (lineEdit()->selectedText() == lineEdit()->text()) {
            // Typing over the whole date: the date is typed as a whole.
            m_typing = true;
            m_before = date();
            m_typed = c;
            showTyped();
            return;
        }
        // A digit where the cursor stands goes into that part of the date; the next ones
        // follow it until the part is full.
        fillSection(c);
        return;
    }
    // Any other key ends section filling, so a later digit starts its part afresh.
    m_filling = false;
    QDateEdit::keyPressEvent(event);
}

void DateBox::fillSection(QChar digit)
{
    const Section section = currentSection();
    if (section != YearSection && section != MonthSection && section != DaySection)
        return;
    // The first digit in a part, or a digit in a different part than before, resets the digits and
    // remembers m_before to restore on failure.
    if (!m_filling || section != m_fillingSection) {
        m_filling = true;
        m_fillingSection = section;
        m_sectionTyped.clear();
        m_before = date();
    }
    m_sectionTyped += digit;
    const int full = section == YearSection ? 4 : 2;
    const int value = m_sectionTyped.toInt();
    const QDate now = date();
    QDate wanted;
    // A year is applied only once four digits are in; month and day are tried after every digit,
    // so typing 1 then 2 in the month sets January and then December.
    if (section == YearSection)
        wanted = m_sectionTyped.size() == full ? QDate(value, now.month(), now.day()) : QDate();
    else if (section == MonthSection)
        wanted = QDate(now.year(), value, now.day());
    else
        wanted = QDate(now.year(), now.month(), value);
    const bool done = m_sectionTyped.size() >= full;
    if (wanted.isValid() && wanted >= minimumDate() && wanted <= maximumDate()) {
        setDate(wanted);
        setCurrentSection(section);
    } else if (done) {
        const QString typed = m_sectionTyped;
        m_filling = false;
        setDate(m_before);
        setCurrentSection(section);
        ShowMessageBox(this,
                       QStringLiteral("没有这个日期: %1 不能作为%2。")
                               .arg(typed, section == YearSection ? QStringLiteral("年份")
                                           : section == MonthSection
                                                   ? QStringLiteral("月份")
                                                   : QStringLiteral("这个月的日")),
                       QStringLiteral("日期不对"), MsgIcon::Warning);
        return;
    }
    // After a full part the cursor moves from year to month to day and stays on the day.
    if (done) {
        m_filling = false;
        // On to the next part, as a date box does once a part is full.
        if (section != DaySection)
            setCurrentSection(section == YearSection ? MonthSection : DaySection);
    }
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    m_filling = false;
    QDateEdit::mousePressEvent(event);
}

void DateBox::focusInEvent(QFocusEvent *event)
{
    m_filling = false;
    QDateEdit::focusInEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    if (m_typing)
        finishTyped();
    QDateEdit::focusOutEvent(event);
}

void DateBox::showTyped()
{
    {
        // The spin box would read every keystroke as a date of its own format.
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(m_typed);
        lineEdit()->setCursorPosition(int(m_typed.size()));
    }
    // setDate rewrites the line edit in display format, so the raw typed text is put back
    // afterwards, with the line edit's signals blocked.
    if (const auto d = parseTyped(m_typed); d && *d >= minimumDate() && *d <= maximumDate()) {
        const QSignalBlocker quiet(lineEdit());
        setDate(*d);
        lineEdit()->setText(m_typed);
        lineEdit()->setCursorPosition(int(m_typed.size()));
    }
}

// Commits the typed date in display format, or restores m_before and shows the typed text in a
// warning.
void DateBox::finishTyped()
{
    m_typing = false;
    const auto d = parseTyped(m_typed);
    if (d && *d >= minimumDate() && *d <= maximumDate()) {
        setDate(*d);
        lineEdit()->setText(d->toString(displayFormat()));
        return;
    }
    const QString typed = m_typed;
    setDate(m_before);
    lineEdit()->setText(m_before.toString(displayFormat()));
    ShowMessageBox(this,
                   QStringLiteral("“%1”不是一个存在的日期,请按 年-月-日 输入,例如 2024-01-20。")
                           .arg(typed),
                   QStringLiteral("日期不对"), MsgIcon::Warning);
}
