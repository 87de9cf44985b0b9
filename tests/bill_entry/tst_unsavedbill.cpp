// Leaving the entry screen with typed lines asks first: 退出, Esc and the window's close
// each ask "当前单据尚未保存，是否放弃？"; 保存 stores the bill, 放弃 closes, 取消 stays.

#include "ColumnGrid.h"
#include "EntryFixture.h"
#include "UnitThBsdInput.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
// The exact question the screen must show. The text each box showed is compared with it.
const QString kQuestion = QStringLiteral("当前单据尚未保存，是否放弃？");

// These are the three ways out named in the header. Rows carry them as int and cast back to Way.
enum class Way { ExitButton, Escape, Close };

// Triggers one way out. It then handles pending events, so whatever the screen queued has taken
// effect before the caller checks.
void leave(EntryFixture &f, Way way)
{
    TfrmWhThBsdInput *s = f.screen();
    switch (way) {
    case Way::ExitButton:
        QTest::mouseClick(s->btnExit, Qt::LeftButton);
        break;
    case Way::Escape:
        f.key(Qt::Key_Escape);
        break;
    case Way::Close:
        // close() sends the widget a close event, the same path the window's own close button
        // takes.
        s->close();
        break;
    }
    QCoreApplication::processEvents();
}

/// The texts of what was asked: a message, or the text of a modal message box.
QStringList asked(EntryFixture &f)
{
    QStringList out;
    // Only request.text is collected. A modal box gives an empty string here, as
    // saveStoresThenCloses expects for the question box.
    for (const ScriptedPrompter::Entry &e : f.prompts().entries())
        out << e.request.text;
    return out;
}

QString boxText(const PromptRequest &r)
{
    // qobject_cast gives null for any dialog that is not a QMessageBox, so such prompts give an
    // empty text.
    const auto *box = qobject_cast<const QMessageBox *>(r.dialog);
    return box ? box->text() : QString();
}

/// Answers the question by clicking one of its buttons; its text goes to seen.
void answerBy(EntryFixture &f, const char *button, QStringList *seen)
{
    f.prompts().answerWith([button, seen](const PromptRequest &r) {
        *seen << boxText(r);
        // The button is found by object name, not by caption. With no dialog or no such button
        // nothing is clicked, and the answer is Cancel or the dialog's current result.
        auto *b = r.dialog ? r.dialog->findChild<QPushButton *>(QLatin1String(button)) : nullptr;
        if (b)
            b->click();
        return PromptAnswer{r.dialog ? r.dialog->result() : ModalResult::Cancel, {}};
    });
}

/// One line of 010101 可乐, 2 bottles.
void typeLine(EntryFixture &f)
{
    // The box is ticked for this line. escapeOnAListKeepsTheScreen unticks it before it types a
    // prefix.
    f.screen()->CheckBDream->setChecked(true);
    f.clickCell(0, 1);
    f.type(QStringLiteral("010101"));
    // Return in the shown list takes its entry, and the 2 typed next is the quantity.
    f.enter([](QWidget *list) { QTest::keyClick(list, Qt::Key_Return); });
    f.type(QStringLiteral("2"));
    f.key(Qt::Key_Return);
}

// Gives the captions of every push button in the dialog. They are used to check that the box
// offers exactly 保存, 放弃 and 取消.
QStringList buttonTexts(const PromptRequest &r)
{
    QStringList out;
    if (r.dialog)
        for (const QPushButton *b : r.dialog->findChildren<QPushButton *>())
            out << b->text();
    return out;
}
} // namespace

class TestUnsavedBill : public QObject
{
    Q_OBJECT

    static void waysOut()
    {
        // These columns are shared by the tests that run once for each way out.
        QTest::addColumn<int>("way");
        QTest::newRow("退出") << int(Way::ExitButton);
        QTest::newRow("Esc") << int(Way::Escape);
        QTest::newRow("window close") << int(Way::Close);
    }

private Q_SLOTS:
    // 取消 keeps the screen and its lines; 放弃 then closes it.
    void cancelStaysDiscardCloses_data() { waysOut(); }
    void cancelStaysDiscardCloses()
    {
        QFETCH(int, way);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f);
        QCOMPARE(s->Lines.Count(), 1);
        // Typing the line asked nothing.
        QCOMPARE(f.prompts().count(), 0);

        QStringList buttons;
        QStringList seen;
        f.prompts().answerWith([&](const PromptRequest &r) {
            seen << boxText(r);
            buttons = buttonTexts(r);
            // Clicks 取消 through its object name btnCancel, then answers with the result the dialog
            // holds after the click.
            r.dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            return PromptAnswer{r.dialog->result(), {}};
        });
        leave(f, Way(way));
        QCOMPARE(f.prompts().count(), 1);
        QCOMPARE(seen, QStringList{kQuestion});
        QCOMPARE(f.prompts().last().kind, PromptRequest::Kind::Modal);
        // Both lists are sorted, so the order of the buttons in the box does not matter.
        buttons.sort();
        QStringList expected{QStringLiteral("保存"), QStringLiteral("放弃"),
                             QStringLiteral("取消")};
        expected.sort();
        QCOMPARE(buttons, expected);
        // After 取消 the screen still exists, is shown and keeps its one line.
        QVERIFY(f.screenAlive());
        QVERIFY(s->isVisible());
        QCOMPARE(s->Lines.Count(), 1);

        // answerWith replaces the earlier responder, so the second attempt to leave is answered by
        // 放弃.
        answerBy(f, "btnDiscard", &seen);
        leave(f, Way(way));
        QCOMPARE(f.prompts().count(), 2);
        QCOMPARE(seen, (QStringList{kQuestion, kQuestion}));
        // QTRY_VERIFY keeps polling, because the screen may go away only after later events.
        QTRY_VERIFY(!f.screenAlive());
        // 放弃 must store nothing, so no row with this bill number may exist.
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb where f_djh='202401150001'")
                         .toInt(),
                 0);
        // Every prompt was answered by a script, and none went unanswered.
        QCOMPARE(f.prompts().unscriptedCount(), 0);
    }

    // 保存 stores the bill as the save button does and closes once it is stored.
    void saveStoresThenCloses_data() { waysOut(); }
    void saveStoresThenCloses()
    {
        QFETCH(int, way);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f);
        QStringList seen;
        answerBy(f, "btnSave", &seen);
        // Queues No for the print question that follows saving. The question box itself goes to
        // the responder set just before.
        f.prompts().answer(ModalResult::No); // no print
        leave(f, Way(way));
        QCOMPARE(seen, QStringList{kQuestion});
        // The question box has no message text, so it shows as an empty entry before the print
        // question.
        QCOMPARE(asked(f), (QStringList{QString(), QStringLiteral("是否打印该单据？")}));
        QTRY_VERIFY(!f.screenAlive());
        // One row for the bill in this table shows that the typed line was stored.
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdcb where f_djh='202401150001'")
                         .toInt(),
                 1);
        Q_UNUSED(s);
    }

    // Esc on an open goods list closes the list only.
    void escapeOnAListKeepsTheScreen()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f);
        s->CheckBDream->setChecked(false);
        // Typing "0101" here opens a goods list, and Esc is sent to that list, not to the screen.
        f.clickCell(0, 2);
        f.type(QStringLiteral("0101"));
        bool listShown = false;
        f.enter([&](QWidget *list) {
            listShown = true;
            QTest::keyClick(list, Qt::Key_Escape);
        });
        // Without this check the test could pass because no list ever appeared.
        QVERIFY(listShown);
        QCoreApplication::processEvents();
        // Esc closed only the list: nothing was asked, and the screen and its line remain.
        QCOMPARE(f.prompts().count(), 0);
        QVERIFY(f.screenAlive());
        QCOMPARE(s->Lines.Count(), 1);
    }

    // Nothing typed, or the bill just saved: the screen closes without a question.
    void nothingUnsavedAsksNothing_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("saveFirst");
        QTest::newRow("empty, 退出") << int(Way::ExitButton) << false;
        QTest::newRow("empty, Esc") << int(Way::Escape) << false;
        QTest::newRow("empty, close") << int(Way::Close) << false;
        QTest::newRow("saved, 退出") << int(Way::ExitButton) << true;
        QTest::newRow("saved, Esc") << int(Way::Escape) << true;
    }
    void nothingUnsavedAsksNothing()
    {
        QFETCH(int, way);
        QFETCH(bool, saveFirst);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // No answers the print question after saving, and the line count drops to 0. The prompts
        // are then cleared, so only prompts caused by leaving are counted.
        if (saveFirst) {
            typeLine(f);
            f.prompts().answer(ModalResult::No);
            QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
            QCOMPARE(s->Lines.Count(), 0);
            f.prompts().clear();
        }
        leave(f, Way(way));
        QCOMPARE(f.prompts().count(), 0);
        QTRY_VERIFY(!f.screenAlive());
    }
};

QTEST_MAIN(TestUnsavedBill)
#include "tst_unsavedbill.moc"
