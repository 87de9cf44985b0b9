/*
 * Tests the column chooser that the grid opens through ChooseColumns. A ScriptedPrompter catches
 * the modal chooser. ChooserRun's responder records the listed captions, ticks, title and size,
 * then clicks buttons by object name and answers with the dialog's result. init builds a fresh
 * grid for each test with columns 9 and 10 tagged 1, which leaves them out of the chooser. The
 * tests check which columns are offered and ticked, how each button changes visibility, how
 * captions are formed, and the form's layout.
 */
#include "ColorRef.h"
#include "GridFixture.h"
#include "ScriptedPrompter.h"
#include "UnitChooseFields.h"
#include "VclControls.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QtTest>

#include <memory>

namespace {
// Presses the chooser's buttons by object name, in order, and answers what the chooser
// ended with; also keeps the captions it listed and their ticks.
struct ChooserRun
{
    QStringList captions;
    QList<bool> ticks;
    QString title;
    QSize clientSize;

    // The lambda captures this, so the ChooserRun must outlive the prompt. Each test keeps it on
    // the stack across ChooseColumns.
    ScriptedPrompter::Responder pressing(const QStringList &buttons)
    {
        return [this, buttons](const PromptRequest &r) {
            auto *list = r.dialog->findChild<QListWidget *>(QStringLiteral("ltvChoose"));
            // With no list found, nothing is recorded and the captions stay empty.
            for (int i = 0; list && i < list->count(); ++i) {
                captions.append(list->item(i)->text());
                ticks.append(list->item(i)->checkState() == Qt::Checked);
            }
            title = r.dialog->windowTitle();
            clientSize = r.dialog->size();
            // Buttons are clicked in the given order. For example, btnno then btnok unticks every
            // column before accepting.
            for (const QString &name : buttons)
                r.dialog->findChild<TFlatButton *>(name)->click();
            return PromptAnswer{r.dialog->result(), {}};
        };
    }
};
} // namespace

class TestChooseFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // No colour theme: the chooser keeps its design colours.
        QFile::remove(QDir(qEnvironmentVariable("QUILMAR_CONFIG_DIR"))
                              .filePath(QStringLiteral("Quilmarpos.ini")));
        m_grid = std::make_unique<TAdvColumnGrid>();
        setUpBillGrid(*m_grid);
        // Tag 1 keeps columns 9 and 10 out of the chooser, so twelve columns are offered.
        m_grid->Columns(9).setTag(1);
        m_grid->Columns(10).setTag(1);
    }
    void cleanup() { m_grid.reset(); }

    void offersTagZeroColumnsTickedWhenVisible()
    {
        ScriptedPrompter p;
        ChooserRun run;
        p.answerWith(run.pressing({QStringLiteral("btncancel")}));
        QCOMPARE(m_grid->ChooseColumns(), ModalResult::Cancel);
        // Removing index 10 before 9 keeps both indexes right. Removing 9 first would shift 10
        // down to 9.
        QStringList expected = billHeaders();
        expected.removeAt(10);
        expected.removeAt(9);
        QCOMPARE(run.captions, expected);
        // 合计数量 is still at index 8, because only later columns were removed.
        QList<bool> ticks(12, true);
        ticks[8] = false; // 合计数量 is hidden
        QCOMPARE(run.ticks, ticks);
        QCOMPARE(run.title, QStringLiteral("选择项目"));
        QCOMPARE(run.clientSize, QSize(312, 204));
        QCOMPARE(p.last().kind, PromptRequest::Kind::Modal);
        // The prompt's owner is the grid that opened it.
        QCOMPARE(p.last().owner, m_grid.get());
    }

    void buttons_data()
    {
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("offeredVisible");
        QTest::addColumn<bool>("changed");
        QTest::newRow("all off, OK hides every offered column")
                << QStringList{"btnno", "btnok"} << int(ModalResult::Yes) << false << true;
        QTest::newRow("all on, OK shows every offered column")
                << QStringList{"btnAll", "btnok"} << int(ModalResult::Yes) << true << true;
        QTest::newRow("all off, cancel applies nothing")
                << QStringList{"btnno", "btncancel"} << int(ModalResult::Cancel) << false << false;
    }
    void buttons()
    {
        QFETCH(QStringList, pressed);
        QFETCH(bool, offeredVisible);
        QFETCH(bool, changed);
        // Every column is offered except the tagged 9 and 10.
        const QList<int> offered{0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13};
        QList<bool> before;
        for (int c = 0; c < 14; ++c)
            before.append(m_grid->Columns(c).visible());
        // This is set after before was read. No button may change the tagged column 9, and column
        // 10 stays hidden as it started.
        m_grid->Columns(9).setVisible(true); // tagged: must keep whatever it has

        ScriptedPrompter p;
        ChooserRun run;
        p.answerWith(run.pressing(pressed));
        // QTEST compares the result directly with the row's "result" column.
        QTEST(m_grid->ChooseColumns(), "result");
        for (int c : offered) {
            // With Cancel nothing is applied, so each offered column keeps the state it had before
            // the chooser.
            const bool expected = changed ? offeredVisible : before.at(c);
            QCOMPARE(m_grid->Columns(c).visible(), expected);
        }
        QVERIFY(m_grid->Columns(9).visible());
        QVERIFY(!m_grid->Columns(10).visible());
    }

    void captionsWithoutMarkupAndWithFixedRows()
    {
        // The caption must drop the markup and keep only the text.
        m_grid->Columns(0).setHeader(QStringLiteral("<font color=\"red\">商品编码</font>"));
        m_grid->Columns(5).setHeader(QStringLiteral("整件"));
        m_grid->Columns(7).setHeader(QStringLiteral("零头数量"));
        // With two fixed rows, row 1 is a second header row. Its text is joined to the header with
        // |, as 整件|数量 shows. Text that equals the header once trimmed is not added again.
        m_grid->setFixedRows(2);
        m_grid->setCell(5, 1, QStringLiteral("数量"));
        m_grid->setCell(7, 1, QStringLiteral(" 零头数量 ")); // same as its header: not added
        ScriptedPrompter p;
        ChooserRun run;
        p.answerWith(run.pressing({QStringLiteral("btncancel")}));
        m_grid->ChooseColumns();
        QCOMPARE(run.captions.value(0), QStringLiteral("商品编码"));
        QCOMPARE(run.captions.value(5), QStringLiteral("整件|数量"));
        QCOMPARE(run.captions.value(7), QStringLiteral("零头数量"));
    }

    void untickingOneColumn()
    {
        ScriptedPrompter p;
        p.answerWith([](const PromptRequest &r) {
            auto *list = r.dialog->findChild<QListWidget *>(QStringLiteral("ltvChoose"));
            // Columns 0 to 3 are all offered, so item 3 is column 3. Only that column is hidden,
            // and its neighbours stay shown.
            list->item(3)->setCheckState(Qt::Unchecked);
            r.dialog->findChild<TFlatButton *>(QStringLiteral("btnok"))->click();
            return PromptAnswer{r.dialog->result(), {}};
        });
        QCOMPARE(m_grid->ChooseColumns(), ModalResult::Yes);
        QVERIFY(!m_grid->Columns(3).visible());
        QVERIFY(m_grid->Columns(2).visible());
        QVERIFY(m_grid->Columns(4).visible());
    }

    void formLayout()
    {
        // The form is built and shown directly, without the prompter, so its layout can be
        // checked.
        TFrmChooseFields form(m_grid.get());
        form.FormShow();
        // The list spans the full width and 169 of the 204 height, which leaves 35 pixels for the
        // buttons checked below.
        QCOMPARE(form.ltvChoose->size(), QSize(312, 169));
        QCOMPARE(form.Shape->height(), 1);
        QCOMPARE(form.Shape->penColour(), ColorRef::Green);
        QCOMPARE(form.btnAll->text(), QStringLiteral("全  选(&A)"));
        QCOMPARE(form.btnno->text(), QStringLiteral("全不选(&N)"));
        QCOMPARE(form.btnok->text(), QStringLiteral("确  定(&O)"));
        QCOMPARE(form.btncancel->text(), QStringLiteral("取  消(&C)"));
        // The background is the design colour, because init removed the ini file.
        QCOMPARE(form.palette().color(QPalette::Window),
                 ColorRef::toQColor(ColorRef::DesignColour));
        for (QWidget *w : QList<QWidget *>{form.btnAll, form.btnno, form.btnok, form.btncancel})
            QVERIFY(QRect(0, 0, 312, 204).contains(w->geometry()));
    }

private:
    // The grid is built in init and released in cleanup, so no test sees another's column changes.
    std::unique_ptr<TAdvColumnGrid> m_grid;
};

QTEST_MAIN(TestChooseFields)
#include "tst_choosefields.moc"
