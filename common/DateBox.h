#pragma once
// A date box that takes dates the way people type them: a whole date typed over the
// selection or pasted (2024-01-20, 20240120, 2024/1/20) is taken as typed, digits typed
// where the cursor stands fill that part of the date, and a date that does not exist is
// refused with a message instead of being changed into another. The arrow keys and the
// calendar work as in any date box.

#include <QDateEdit>
#include <optional>

class DateBox : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    /// A whole date in one of the forms people type, or nothing (also for a date that does
    /// not exist).
    static std::optional<QDate> parseTyped(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    /// Shows what is typed so far, and takes it as the date once it is a whole one.
    void showTyped();
    /// Ends typing a whole date: the typed date, or a message and the date as it was.
    void finishTyped();
    /// A digit typed into the part of the date where the cursor stands.
    void fillSection(QChar digit);

    /// True while a date typed as a whole is being typed.
    bool m_typing = false;
    /// Digits are going into this part of the date, one after the other.
    bool m_filling = false;
    Section m_fillingSection = NoSection;
    QString m_sectionTyped;
    QString m_typed;
    QDate m_before;
};
