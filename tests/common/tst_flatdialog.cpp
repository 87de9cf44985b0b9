/*
 * Exercises the flat dialog helpers, which are message, input and choice dialogs. Some tests build
 * a dialog with a Create… function and inspect its widgets. Others go through the blocking Flat…
 * calls, which are answered either by a ScriptedPrompter that counts and records each prompt, or
 * by a whenModal callback that types keys into the real window. The dialog colours live in the
 * globals DialogLineColor and DialogBackColor, are read from the ColorOption section of the
 * configuration file, and carry over from one dialog to the next, so init deletes the file and
 * resets both globals before every row. The Call enum lets a data row pick which blocking entry
 * point to drive.
 */
#include "ColorRef.h"
#include "FlatDialog.h"
#include "ModalDriver.h"
#include "ModuleError.h"
#include "ScriptedPrompter.h"
#include "VclControls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// Writes section "ColorOption" with the given lines into the test's configuration folder;
// no lines: no file at all.
void writeColourOptions(const QString &lines)
{
    // The file goes into the folder named by the environment variable, which is where the dialogs
    // read their options; a file written anywhere else would leave every dialog on its defaults.
    const QString path = QDir(qEnvironmentVariable("QUILMAR_CONFIG_DIR"))
                                 .filePath(QStringLiteral("Quilmarpos.ini"));
    // Removing the file first means a row with no lines really has no file, even when an earlier
    // row wrote one. A removal that finds nothing is harmless, since only the absence matters.
    QFile::remove(path);
    if (lines.isEmpty())
        return;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The lines are written as given under the header, so data rows supply key=value pairs
    // separated by '\n'. The final newline ends the last pair.
    f.write("[ColorOption]\n");
    f.write(lines.toUtf8());
    f.write("\n");
}

void resetDialogColours()
{
    // These globals outlive each dialog, as coloursPersistAcrossDialogs shows, so every row must
    // start from the same green line and design background.
    DialogLineColor = ColorRef::Green;
    DialogBackColor = ColorRef::DesignColour;
}

QList<TFlatButton *> buttonsLeftToRight(QWidget *form)
{
    // Sorting by x gives the on-screen order, so names, captions and tags compare in layout order
    // whatever order findChildren returns them in.
    auto list = form->findChildren<TFlatButton *>();
    std::sort(list.begin(), list.end(),
              [](TFlatButton *a, TFlatButton *b) { return a->x() < b->x(); });
    return list;
}

// Chooses which of the three blocking calls a row of themeSwitch or badColourRaisesAndShowsNothing
// makes.
enum class Call { Message, Input, Choose };
} // namespace
// Both enums are registered as metatypes so QTest::addColumn and QFETCH can carry them in data
// rows.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(MsgDlgType)

class TestFlatDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function and before each of its data rows, so no colour
    // file or theme from one row leaks into the next.
    void init()
    {
        writeColourOptions({});
        resetDialogColours();
    }

    void messageDialogLayout_data();
    void messageDialogLayout();
    void realMessageDialogKeys_data();
    void realMessageDialogKeys();
    void longTextWrapsInHeight_data();
    void longTextWrapsInHeight();
    void themeSwitch_data();
    void themeSwitch();
    void coloursPersistAcrossDialogs();
    void badColourRaisesAndShowsNothing_data();
    void badColourRaisesAndShowsNothing();
    void inputBoxCancelledKeepsDefault();
    void realInputDialog_data();
    void realInputDialog();
    void realChooseDialog_data();
    void realChooseDialog();
    void applyDialogTheme_data();
    void applyDialogTheme();
};

void TestFlatDialog::messageDialogLayout_data()
{
    QTest::addColumn<MsgDlgType>("type");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("tags");

    // Each row lists names, captions and tags in the left-to-right order expected on screen; the
    // caption is the window title that the dialog type selects.
    QTest::newRow("warning OK") << MsgDlgType::Warning << int(mbOK) << "警告" << true
                                << QStringList{"OK"} << QStringList{"确认(&O)"} << QList<int>{1};
    QTest::newRow("error OK") << MsgDlgType::Error << int(mbOK) << "错误" << true
                              << QStringList{"OK"} << QStringList{"确认(&O)"} << QList<int>{1};
    QTest::newRow("information yes no")
            << MsgDlgType::Information << int(mbYes | mbNo) << "信息" << true
            << QStringList{"Yes", "No"} << QStringList{"是(&Y)", "不(&N)"} << QList<int>{6, 7};
    // Requested out of order, laid out in the table's order.
    QTest::newRow("confirmation cancel ok")
            << MsgDlgType::Confirmation << int(mbCancel | mbOK) << "询问" << true
            << QStringList{"OK", "Cancel"} << QStringList{"确认(&O)", "放弃(&C)"}
            << QList<int>{1, 2};
    // A Custom dialog takes the application's display name as its title and has no icon label at
    // all.
    QTest::newRow("custom has no icon")
            << MsgDlgType::Custom << int(mbOK) << QGuiApplication::applicationDisplayName() << false
            << QStringList{"OK"} << QStringList{"确认(&O)"} << QList<int>{1};
    // 0x7FF sets the eleven lowest bits of the mask. The expected lists give the fixed order in
    // which the dialog lays out all eleven buttons.
    QTest::newRow("all eleven") << MsgDlgType::Information << 0x7FF << "信息" << true
                                << QStringList{"Yes",     "No",       "OK",     "Cancel",
                                               "Abort",   "Retry",    "Ignore", "All",
                                               "NoToAll", "YesToAll", "Help"}
                                << QStringList{"是(&Y)",     "不(&N)",      "确认(&O)", "放弃(&C)",
                                               "&Abort",     "&Retry",      "&Ignore",  "&All",
                                               "N&o to All", "Yes to &All", "&Help"}
                                << QList<int>{6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 11};
}

void TestFlatDialog::messageDialogLayout()
{
    QFETCH(MsgDlgType, type);
    QFETCH(int, buttons);
    QFETCH(QString, caption);
    QFETCH(bool, hasIcon);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, tags);

    // The dialog is created but never shown, so its widgets can be inspected; the unique_ptr owns
    // it and deletes it at the end of the scope.
    std::unique_ptr<TMessageForm> dlg(
            CreateFlatMessageDialog(QStringLiteral("库存不足"), type, buttons));
    QCOMPARE(dlg->windowTitle(), caption);
    // With no colour file and the globals reset, a message dialog still takes this background
    // rather than the design colour, as coloursPersistAcrossDialogs also relies on.
    QCOMPARE(dlg->colour(), 15528176);

    auto *image = dlg->findChild<QLabel *>(QStringLiteral("Image"));
    auto *message = dlg->findChild<QLabel *>(QStringLiteral("Message"));
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("库存不足"));
    // The icon is found by object name, and a missing label means no icon. When the icon is
    // present it must be 32 by 32 and the text must start to its right.
    QCOMPARE(image != nullptr, hasIcon);
    if (hasIcon) {
        QCOMPARE(image->size(), QSize(32, 32));
        QVERIFY(message->x() >= image->geometry().right());
    }

    // Every button is checked for the same things: one shared row below the text, inside the
    // dialog's width, bordered in the global line colour, with a pointing-hand cursor.
    const auto row = buttonsLeftToRight(dlg.get());
    QStringList gotNames, gotCaptions;
    QList<int> gotTags;
    for (TFlatButton *b : row) {
        gotNames << b->objectName();
        gotCaptions << b->text();
        gotTags << b->tag();
        QCOMPARE(b->y(), row.first()->y());
        QVERIFY(b->y() >= message->geometry().bottom());
        QCOMPARE(b->borderColour(), ColorRef::Green);
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(b->geometry().right() < dlg->width());
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotCaptions, captions);
    QCOMPARE(gotTags, tags);
    // The row is centred under the text.
    const int left = row.first()->x();
    // The right margin is measured the same way as the left one, with width minus one as the last
    // pixel column. Example: width 300, first button at x 50, last right edge at 249 gives 50 on
    // both sides; the tolerance of 1 allows for an odd spare pixel.
    const int right = dlg->width() - 1 - row.last()->geometry().right();
    QVERIFY(qAbs(left - right) <= 1);
}

void TestFlatDialog::realMessageDialogKeys_data()
{
    QTest::addColumn<QString>("focusButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    // Neither Enter nor Esc answers No, whatever button has the focus.
    QTest::newRow("enter") << QString() << int(Qt::Key_Return) << ModalResult::OK;
    // Enter resolves to OK and Esc to Cancel, even though the dialog offers only Yes and No.
    QTest::newRow("esc") << QString() << int(Qt::Key_Escape) << ModalResult::Cancel;
    QTest::newRow("enter on No") << QStringLiteral("No") << int(Qt::Key_Return) << ModalResult::OK;
    // Space activates the focused button, so this is the only row that reaches No.
    QTest::newRow("space on No") << QStringLiteral("No") << int(Qt::Key_Space) << ModalResult::No;
}

void TestFlatDialog::realMessageDialogKeys()
{
    QFETCH(QString, focusButton);
    QFETCH(int, key);
    QFETCH(int, expected);

    QString shownCaption;
    // whenModal is set up before the blocking call. Its callback receives the shown window,
    // records its title and sends the key, which lets FlatMessageDlg return its result.
    whenModal([&](QWidget *w) {
        shownCaption = w->windowTitle();
        QWidget *target = w;
        if (!focusButton.isEmpty()) {
            // With no button named, the key goes to the window itself; otherwise the named button
            // takes focus first so the key reaches it.
            target = w->findChild<QWidget *>(focusButton);
            target->setFocus();
        }
        QTest::keyClick(target, Qt::Key(key));
    });
    const int result = FlatMessageDlg(QStringLiteral("是否删除当前行?"), MsgDlgType::Confirmation,
                                      mbYes | mbNo);
    QCOMPARE(result, expected);
    QCOMPARE(shownCaption, QStringLiteral("询问"));
}

void TestFlatDialog::longTextWrapsInHeight_data()
{
    QTest::addColumn<QString>("text");
    // Three kinds of long text: CJK text with no spaces, spaced words, and one 300-character word
    // that has no break point at all.
    QTest::newRow("chinese") << QString(QStringLiteral("商品库存不足，")).repeated(40);
    QTest::newRow("words") << QString(QStringLiteral("stock is short ")).repeated(60);
    QTest::newRow("one long word") << QString(300, QLatin1Char('W'));
}

void TestFlatDialog::longTextWrapsInHeight()
{
    QFETCH(QString, text);
    // The one-character dialog gives the baseline height that the long text must exceed.
    std::unique_ptr<TMessageForm> shortDlg(
            CreateFlatMessageDialog(QStringLiteral("短"), MsgDlgType::Warning, mbOK));
    std::unique_ptr<TMessageForm> dlg(CreateFlatMessageDialog(text, MsgDlgType::Warning, mbOK));

    // The message label may be at most half the primary screen's width.
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    auto *image = dlg->findChild<QLabel *>(QStringLiteral("Image"));
    auto *message = dlg->findChild<QLabel *>(QStringLiteral("Message"));
    QVERIFY(message->width() <= halfScreen);
    // The text block sets the width: only the icon, its spacing and the margins add to it.
    const int margin = image->x();
    QCOMPARE(dlg->width(), message->geometry().right() + 1 + margin);
    // More than two extra lines of height over the short dialog proves the text wrapped downward
    // instead of widening the dialog.
    QVERIFY(dlg->height() > shortDlg->height() + 2 * message->fontMetrics().height());
    // Every line is shown whole, and no text is lost in the wrapping.
    const QStringList lines = message->text().split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 2);
    for (const QString &line : lines)
        QVERIFY(message->fontMetrics().horizontalAdvance(line) <= message->width());
    QVERIFY(message->height() >= int(lines.size()) * message->fontMetrics().height());
    // Whitespace is stripped from both sides before comparing, because wrapping may replace or
    // drop spaces at break points; every other character must survive.
    QCOMPARE(message->text().remove(QRegularExpression(QStringLiteral("\\s"))),
             QString(text).remove(QRegularExpression(QStringLiteral("\\s"))));
}

void TestFlatDialog::themeSwitch_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("back");

    // Turns the switch on and gives both colours. The rows show that input dialogs read
    // colorstyle, choice dialogs read the key style instead, and message dialogs read backcolor
    // whatever the switch says.
    const QString on = QStringLiteral("colorstyle=1\nlinecolor=255\nbackcolor=65280");
    QTest::newRow("no file, input") << QString() << Call::Input << 32768 << 14614267;
    QTest::newRow("no file, choice") << QString() << Call::Choose << 32768 << 14614267;
    QTest::newRow("no file, message") << QString() << Call::Message << 32768 << 15528176;
    QTest::newRow("colorstyle on, input") << on << Call::Input << 255 << 65280;
    // With only colorstyle set, the choice leaves the reset globals untouched, because it checks
    // style.
    QTest::newRow("colorstyle on, choice reads style") << on << Call::Choose << 32768 << 14614267;
    QTest::newRow("style on, choice") << QStringLiteral("style=1\nlinecolor=255\nbackcolor=65280")
                                      << Call::Choose << 255 << 65280;
    // The switch is on but no colours are given, so both globals fall back to the dialog's own
    // defaults.
    QTest::newRow("colorstyle on, defaults")
            << QStringLiteral("colorstyle=1") << Call::Input << 12349763 << 15528176;
    QTest::newRow("colorstyle off, input")
            << QStringLiteral("colorstyle=0\nlinecolor=255\nbackcolor=65280") << Call::Input
            << 32768 << 14614267;
    // The message dialog takes the file's backcolor even with the switch off, but leaves the line
    // colour unchanged.
    QTest::newRow("message ignores the switch")
            << QStringLiteral("colorstyle=0\nlinecolor=255\nbackcolor=65280") << Call::Message
            << 32768 << 65280;
}

void TestFlatDialog::themeSwitch()
{
    QFETCH(QString, ini);
    QFETCH(Call, call);
    QFETCH(int, line);
    QFETCH(int, back);

    writeColourOptions(ini);
    // While the prompter exists it answers the blocking calls; count() tells how many prompts were
    // made, and each row makes exactly one.
    ScriptedPrompter p;
    QString value;
    switch (call) {
    case Call::Message:
        FlatMessageDlg(QStringLiteral("x"), MsgDlgType::Information, mbOK);
        break;
    case Call::Input:
        FlatInputBox(QStringLiteral("单号"), QStringLiteral("请输入单号"), {}, value);
        break;
    case Call::Choose:
        FlatChooseBox(QStringLiteral("选择"), QStringLiteral("条件"), {"并且", "或者"}, value, 0);
        break;
    }
    QCOMPARE(p.count(), 1);
    // The colours are checked in the globals, since that is where the call leaves what it read.
    QCOMPARE(DialogLineColor, line);
    QCOMPARE(DialogBackColor, back);
}

void TestFlatDialog::coloursPersistAcrossDialogs()
{
    // No ColorOption at all: first input in the design colour, then a message dialog
    // brings the file's default background, which later inputs keep.
    std::unique_ptr<TMessageForm> input(CreateFlatInputDialog("单号", "请输入单号", {}, {}));
    // An input dialog with no switch draws its form, edit and buttons straight from the reset
    // globals.
    QCOMPARE(input->colour(), ColorRef::DesignColour);
    QCOMPARE(input->findChild<TFlatEdit *>("edtValue")->borderColour(), ColorRef::Green);
    QCOMPARE(input->findChild<TFlatButton *>("btnOK")->borderColour(), ColorRef::Green);
    QCOMPARE(input->findChild<TFlatButton *>("btnCancel")->borderColour(), ColorRef::Green);

    std::unique_ptr<TMessageForm> msg(CreateFlatMessageDialog("x", MsgDlgType::Warning, mbOK));
    QCOMPARE(msg->colour(), 15528176);
    QCOMPARE(msg->findChild<TFlatButton *>("OK")->borderColour(), ColorRef::Green);

    // The recreated input now shows the background the message dialog stored in the global.
    input.reset(CreateFlatInputDialog("单号", "请输入单号", {}, {}));
    QCOMPARE(input->colour(), 15528176);

    // An input with the theme on changes the border the next message dialog draws; a
    // choice without its own switch keeps what the input left.
    writeColourOptions(QStringLiteral("colorstyle=1\nlinecolor=255\nbackcolor=65280"));
    ScriptedPrompter p;
    QString value;
    FlatInputBox("单号", "请输入单号", {}, value);
    // The file changes between the input and the choice. The choice has no style key, so it reads
    // nothing, and the next dialog still shows 65280 and 255 from the first file.
    writeColourOptions(QStringLiteral("colorstyle=1\nlinecolor=111\nbackcolor=222"));
    FlatChooseBox("选择", "条件", {"并且", "或者"}, value, 0);
    std::unique_ptr<TMessageForm> choose(CreateFlatChooseDialog("选择", "条件", {"并且"}, 0));
    QCOMPARE(choose->colour(), 65280);
    QCOMPARE(choose->findChild<TFlatComboBox *>("cmbChoice")->borderColour(), 255);

    // The new message dialog rereads backcolor, now 222, but its button keeps the line colour the
    // input set.
    msg.reset(CreateFlatMessageDialog("x", MsgDlgType::Warning, mbOK));
    QCOMPARE(msg->colour(), 222);
    QCOMPARE(msg->findChild<TFlatButton *>("OK")->borderColour(), 255);
}

void TestFlatDialog::badColourRaisesAndShowsNothing_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<Call>("call");
    QTest::addColumn<bool>("raises");

    // Each row holds an unparsable colour that the call will actually read; "12.5" shows that a
    // non-integer is rejected as well.
    QTest::newRow("message") << QStringLiteral("backcolor=abc") << Call::Message << true;
    QTest::newRow("input, switch on")
            << QStringLiteral("colorstyle=1\nbackcolor=abc") << Call::Input << true;
    QTest::newRow("input, bad line colour")
            << QStringLiteral("colorstyle=1\nlinecolor=12.5") << Call::Input << true;
    QTest::newRow("choice, switch on")
            << QStringLiteral("style=1\nbackcolor=abc") << Call::Choose << true;
    // With the switch off the colours are not read at all.
    QTest::newRow("input, switch off")
            << QStringLiteral("colorstyle=0\nbackcolor=abc") << Call::Input << false;
}

void TestFlatDialog::badColourRaisesAndShowsNothing()
{
    QFETCH(QString, ini);
    QFETCH(Call, call);
    QFETCH(bool, raises);

    writeColourOptions(ini);
    ScriptedPrompter p;
    QString value = QStringLiteral("keep");
    bool raised = false;
    // A refused colour must surface as ModuleError with a non-empty message, before any prompt is
    // made.
    try {
        switch (call) {
        case Call::Message:
            FlatMessageDlg(QStringLiteral("x"), MsgDlgType::Information, mbOK);
            break;
        case Call::Input:
            FlatInputQuery(QStringLiteral("单号"), QStringLiteral("请输入单号"), value);
            break;
        case Call::Choose:
            FlatChooseBox(QStringLiteral("选择"), QStringLiteral("条件"), {"并且"}, value, 0);
            break;
        }
    } catch (const ModuleError &e) {
        raised = true;
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(raised, raises);
    // A raising row makes no prompt. In every row the caller's value and both globals stay as they
    // were, so a bad file changes nothing.
    QCOMPARE(p.count(), raises ? 0 : 1);
    QCOMPARE(value, QStringLiteral("keep"));
    QCOMPARE(DialogLineColor, ColorRef::Green);
    QCOMPARE(DialogBackColor, ColorRef::DesignColour);
}

void TestFlatDialog::inputBoxCancelledKeepsDefault()
{
    ScriptedPrompter p;
    // The scripted answer cancels with some typed text. The box must return false and set value to
    // its default argument, ignoring both the typed text and the variable's earlier content.
    p.answer(ModalResult::Cancel, QStringLiteral("typed"));
    QString value = QStringLiteral("before");
    QVERIFY(!FlatInputBox(QStringLiteral("单号"), QStringLiteral("请输入单号"),
                          QStringLiteral("20240101"), value));
    QCOMPARE(value, QStringLiteral("20240101"));
    // last() records the request the box made: its kind, caption, text and the value shown at the
    // start.
    QCOMPARE(p.last().kind, PromptRequest::Kind::Input);
    QCOMPARE(p.last().caption, QStringLiteral("单号"));
    QCOMPARE(p.last().text, QStringLiteral("请输入单号"));
    QCOMPARE(p.last().value, QStringLiteral("20240101"));
}

void TestFlatDialog::realInputDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("value");

    // The caret starts after the default, nothing selected: typing appends.
    QTest::newRow("enter") << QStringLiteral("05") << int(Qt::Key_Return) << true
                           << QStringLiteral("202401010005");
    // Esc returns false, and v gets the default 2024010100 rather than the text typed before it.
    QTest::newRow("esc") << QStringLiteral("05") << int(Qt::Key_Escape) << false
                         << QStringLiteral("2024010100");
}

void TestFlatDialog::realInputDialog()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    QFETCH(QString, value);

    QString shownCaption;
    whenModal([&](QWidget *w) {
        shownCaption = w->windowTitle();
        auto *edit = w->findChild<TFlatEdit *>(QStringLiteral("edtValue"));
        // The edit accepts at most 255 characters.
        QCOMPARE(edit->maxLength(), 255);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key(key));
    });
    // v starts empty. After Enter it holds the default followed by the typed text: 2024010100 plus
    // 05 gives 202401010005.
    QString v;
    QCOMPARE(FlatInputBox(QStringLiteral("单号"), QStringLiteral("请输入单号"),
                          QStringLiteral("2024010100"), v),
             confirmed);
    QCOMPARE(v, value);
    QCOMPARE(shownCaption, QStringLiteral("单号"));
}

void TestFlatDialog::realChooseDialog_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("choice");

    const int enter = Qt::Key_Return;
    // Style 0 gives a fixed list: Enter keeps the first item, Down moves to the second, and Esc
    // leaves the caller's string even after Down.
    QTest::newRow("first item") << 0 << QList<int>{enter} << QString() << QStringLiteral("并且");
    QTest::newRow("down") << 0 << QList<int>{Qt::Key_Down, enter} << QString()
                          << QStringLiteral("或者");
    QTest::newRow("esc keeps") << 0 << QList<int>{Qt::Key_Down, Qt::Key_Escape} << QString()
                               << QStringLiteral("原值");
    // Style 1 makes the combo editable; End followed by X appends to the current item's text,
    // giving 并且X.
    QTest::newRow("typed") << 1 << QList<int>{enter} << QStringLiteral("X")
                           << QStringLiteral("并且X");
}

void TestFlatDialog::realChooseDialog()
{
    QFETCH(int, style);
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, choice);

    whenModal([&](QWidget *w) {
        auto *combo = w->findChild<TFlatComboBox *>(QStringLiteral("cmbChoice"));
        QCOMPARE(combo->isEditable(), style == 1);
        // Keys go to the line edit when the combo is editable, and to the combo itself otherwise.
        QWidget *target = combo->lineEdit() ? static_cast<QWidget *>(combo->lineEdit()) : combo;
        if (!typed.isEmpty()) {
            QTest::keyClick(target, Qt::Key_End);
            QTest::keyClicks(target, typed);
        }
        for (int k : keys)
            QTest::keyClick(target, Qt::Key(k));
    });
    // c starts with a value that is not among the items, so a cancelled choice can be detected.
    QString c = QStringLiteral("原值");
    FlatChooseBox(QStringLiteral("选择"), QStringLiteral("条件"), {"并且", "或者"}, c, style);
    QCOMPARE(c, choice);
}

void TestFlatDialog::applyDialogTheme_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("on");
    // Without a file, or with colorstyle 0, every control keeps what it was built with; only
    // colorstyle 1 recolours.
    QTest::newRow("no file: off") << QString() << false;
    QTest::newRow("colorstyle 0") << QStringLiteral("colorstyle=0\nbackcolor=65280") << false;
    QTest::newRow("colorstyle 1")
            << QStringLiteral("colorstyle=1\nbackcolor=65280\nlinecolor=255\ntitlecolor=16711680")
            << true;
}

void TestFlatDialog::applyDialogTheme()
{
    QFETCH(QString, ini);
    QFETCH(bool, on);
    writeColourOptions(ini);

    // The form is built by hand, with one control for each case ApplyDialogTheme treats
    // differently, each put in the state that selects its branch.
    TMessageForm form;
    auto *shape = new TShape(&form, QStringLiteral("Shape"));
    auto *list = new TListView(&form, QStringLiteral("ltvChoose"));
    auto *face = new TLabel(QStringLiteral("a"), &form);
    auto *kept = new TLabel(QStringLiteral("b"), &form);
    // A label with its own non-default colour keeps it.
    kept->setColour(14084846);
    auto *titled = new TLabel(QStringLiteral("c"), &form);
    // A label in the design colour with green text gets the back colour, and its text takes
    // titlecolor.
    titled->setColour(ColorRef::DesignColour);
    titled->setFontColour(ColorRef::Green);
    auto *greenButton = new TFlatButton(QStringLiteral("确  定(&O)"), &form);
    greenButton->setBorderColour(ColorRef::Green);
    auto *otherButton = new TFlatButton(QStringLiteral("取  消(&C)"), &form);
    // Only a green-bordered button takes the line colour as its border. This one keeps its black
    // border, though its face still takes the back colour.
    otherButton->setBorderColour(ColorRef::Black);

    ApplyDialogTheme(&form);

    // With the theme off, a sample of properties is checked, all unchanged.
    if (!on) {
        QCOMPARE(form.colour(), ColorRef::DesignColour);
        QCOMPARE(shape->penColour(), ColorRef::Black);
        QCOMPARE(titled->fontColour(), ColorRef::Green);
        QCOMPARE(greenButton->borderColour(), ColorRef::Green);
        return;
    }
    QCOMPARE(form.colour(), 65280);
    QCOMPARE(shape->penColour(), 255); // whatever the shape's name
    QCOMPARE(list->colour(), 65280);
    // A label left at its default colour is set to the button-face colour.
    QCOMPARE(face->colour(), ColorRef::BtnFace);
    QCOMPARE(kept->colour(), 14084846);
    QCOMPARE(titled->colour(), 65280);
    QCOMPARE(titled->fontColour(), 16711680);
    QCOMPARE(greenButton->colour(), 65280);
    QCOMPARE(greenButton->borderColour(), 255);
    // The green-bordered button also gets white as its focused colour and the line colour as its
    // highlight.
    QCOMPARE(greenButton->focusedColour(), ColorRef::White);
    QCOMPARE(greenButton->highlightColour(), 255);
    QCOMPARE(otherButton->colour(), 65280);
    QCOMPARE(otherButton->borderColour(), ColorRef::Black);
}

// QTEST_MAIN builds a QApplication, which is needed because widgets are created. The .moc include
// supplies the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestFlatDialog)
#include "tst_flatdialog.moc"
