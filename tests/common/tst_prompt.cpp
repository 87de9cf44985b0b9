/*
 * Checks the prompting layer through ScriptedPrompter, which becomes the object prompter() returns
 * while it is alive and records each request it answers, either from a queue of answers or from a
 * callback. guarded runs a lambda and turns anything it throws into an error message box.
 * ShowMessageBox, prompter().ask and ExecModal all go through the current prompter. Scripted
 * prompters nest, and each restores the one it replaced. The last test has no scripted prompter:
 * it uses whenModal to work a real QMessageBox while it is up.
 */
#include "ModalDriver.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "ScriptedPrompter.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

class TestPrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guardedShowsErrors_data();
    void guardedShowsErrors();
    void scriptedPrompterAnswersInOrderThenDefaults();
    void scriptedPrompterRestoresThePreviousOne();
    void execModalLetsTheScriptWorkTheDialog();
    void realMessageBox_data();
    void realMessageBox();
};

void TestPrompt::guardedShowsErrors_data()
{
    QTest::addColumn<int>("thrown"); // 0 none, 1 ModuleError, 2 std::exception, 3 other
    QTest::addColumn<QStringList>("shown");

    // Each row pairs a kind of throw with the texts the prompter should record; the no-error row
    // expects no prompt at all.
    QTest::newRow("no error") << 0 << QStringList{};
    QTest::newRow("module error") << 1 << QStringList{QStringLiteral("商品编码不存在!")};
    QTest::newRow("std exception") << 2 << QStringList{QStringLiteral("bad thing")};
    // A throw of a non-exception type (an int, below) yields a fixed generic text, since there is
    // no message to take from it.
    QTest::newRow("anything else") << 3 << QStringList{QStringLiteral("未知错误！")};
}

void TestPrompt::guardedShowsErrors()
{
    QFETCH(int, thrown);
    QFETCH(QStringList, shown);

    // Constructing p makes it the current prompter, so guarded's error box is recorded and
    // answered instead of shown.
    ScriptedPrompter p;
    QWidget owner;
    bool after = false;
    // after stays false whenever the lambda throws, which shows that guarded stops the body at the
    // throw and keeps the exception from escaping the test.
    guarded(&owner, [&] {
        if (thrown == 1)
            throw ModuleError(QStringLiteral("商品编码不存在!"));
        if (thrown == 2)
            throw std::runtime_error("bad thing");
        if (thrown == 3)
            throw 42;
        after = true;
    });
    QCOMPARE(after, thrown == 0);
    QCOMPARE(p.texts(), shown);
    // The details of the request are checked only when a prompt was recorded.
    if (!shown.isEmpty()) {
        QCOMPARE(p.last().kind, PromptRequest::Kind::MessageBox);
        QCOMPARE(p.last().caption, QStringLiteral("错误"));
        QCOMPARE(p.last().icon, MsgIcon::Error);
        QCOMPARE(p.last().buttons, int(mbOK));
        // The error box is owned by the widget passed to guarded.
        QCOMPARE(p.last().owner, &owner);
    }
}

void TestPrompt::scriptedPrompterAnswersInOrderThenDefaults()
{
    ScriptedPrompter p;
    // Queued answers are taken in order by whatever prompt comes next: the message box gets No,
    // and the input request gets OK with text.
    p.answer(ModalResult::No);
    p.answer(ModalResult::OK, QStringLiteral("0001"));
    QCOMPARE(p.pending(), 2);

    QCOMPARE(ShowMessageBox(nullptr, QStringLiteral("是否保存?"), QStringLiteral("提问"),
                            MsgIcon::Question, mbYes | mbNo),
             ModalResult::No);
    PromptRequest input;
    input.kind = PromptRequest::Kind::Input;
    const PromptAnswer a = prompter().ask(input);
    QCOMPARE(a.result, ModalResult::OK);
    QCOMPARE(a.value, QStringLiteral("0001"));
    // unscriptedCount counts prompts answered without a queued answer; both prompts so far were
    // answered from the queue.
    QCOMPARE(p.unscriptedCount(), 0);

    // The queue is empty: messages are acknowledged, everything else is cancelled.
    QCOMPARE(ShowMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("提示"),
                            MsgIcon::Information),
             ModalResult::OK);
    QCOMPARE(prompter().ask(input).result, ModalResult::Cancel);
    QDialog dlg;
    QCOMPARE(ExecModal(&dlg), ModalResult::Cancel);
    // The three prompts after the queue ran dry are unscripted. With the two scripted ones,
    // count() is 5, and entries keep request order, so entry 1 is scripted and entry 2 is the
    // first fallback.
    QCOMPARE(p.unscriptedCount(), 3);
    QCOMPARE(p.count(), 5);
    QCOMPARE(p.entries().at(1).scripted, true);
    QCOMPARE(p.entries().at(2).scripted, false);

    p.clear();
    QCOMPARE(p.count(), 0);
}

void TestPrompt::scriptedPrompterRestoresThePreviousOne()
{
    // before is the prompter that was current before any scripted one; the nested scopes show each
    // destructor putting back exactly the one it replaced, in stack order.
    Prompter *before = &prompter();
    {
        ScriptedPrompter outer;
        {
            ScriptedPrompter inner;
            QCOMPARE(&prompter(), static_cast<Prompter *>(&inner));
        }
        QCOMPARE(&prompter(), static_cast<Prompter *>(&outer));
    }
    QCOMPARE(&prompter(), before);
}

void TestPrompt::execModalLetsTheScriptWorkTheDialog()
{
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("选择项目"));
    auto *ok = new QPushButton(QStringLiteral("确  定(&O)"), &dlg);
    ok->setObjectName(QStringLiteral("btnok"));
    // The button ends the dialog with ModalResult::Yes, so ExecModal can only return Yes if the
    // scripted callback really clicked it.
    QObject::connect(ok, &QPushButton::clicked, &dlg, [&dlg] { dlg.done(ModalResult::Yes); });

    ScriptedPrompter p;
    // answerWith takes a callback instead of queued answers; for a Modal request r.dialog is the
    // dialog given to ExecModal, and the callback returns the result the click left on it.
    p.answerWith([](const PromptRequest &r) {
        r.dialog->findChild<QPushButton *>(QStringLiteral("btnok"))->click();
        return PromptAnswer{r.dialog->result(), {}};
    });
    QCOMPARE(ExecModal(&dlg), ModalResult::Yes);
    // The recorded caption comes from the dialog's window title.
    QCOMPARE(p.last().kind, PromptRequest::Kind::Modal);
    QCOMPARE(p.last().caption, QStringLiteral("选择项目"));
}

void TestPrompt::realMessageBox_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("press"); // a button's text, or empty for Esc
    QTest::addColumn<int>("expected");

    // Esc gives the box's cancelling answer: OK when OK is the only button, No for Yes|No, and
    // Cancel for OK|Cancel.
    QTest::newRow("OK, esc") << int(mbOK) << QString() << ModalResult::OK;
    // press must equal the button text exactly, mnemonic ampersand included.
    QTest::newRow("yes no, yes") << int(mbYes | mbNo) << QStringLiteral("&Yes") << ModalResult::Yes;
    QTest::newRow("yes no, esc") << int(mbYes | mbNo) << QString() << ModalResult::No;
    QTest::newRow("ok cancel, esc") << int(mbOK | mbCancel) << QString() << ModalResult::Cancel;
}

void TestPrompt::realMessageBox()
{
    QFETCH(int, buttons);
    QFETCH(QString, press);
    QFETCH(int, expected);

    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The callback receives the modal widget, copies what the box shows for the checks after
    // ShowMessageBox, then closes the box with Esc or by clicking the button whose text matches
    // press.
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // QVERIFY here returns only from the callback, not from the test function.
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == press)
                b->click();
        }
    });
    // With no ScriptedPrompter in scope, a real QMessageBox shows this text, markup included, and
    // this caption and icon, and the call blocks until the callback closes the box.
    const int result = ShowMessageBox(nullptr, QStringLiteral("<b>单据已确认</b>"),
                                      QStringLiteral("警告"), MsgIcon::Warning, buttons);
    QCOMPARE(result, expected);
    QCOMPARE(caption, QStringLiteral("警告"));
    QCOMPARE(text, QStringLiteral("<b>单据已确认</b>"));
    QCOMPARE(icon, QMessageBox::Warning);
}

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
