// The data grid's column chooser, driven with real clicks and keys while the prompt seam
// stands in for its modal loop and answers its warning.

#include "ScriptedPrompter.h"
#include "UnitChooseDBFields.h"
#include "VclControls.h"
#include "tst_advdbgrid_fixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace gridfixture;

namespace {
QListWidget *listOf(QDialog *d)
{
    return d->findChild<QListWidget *>(QStringLiteral("ltvChoose"));
}

void click(QDialog *d, const char *button)
{
    QTest::mouseClick(d->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Ticks or clears item i the way a user does: select it, press Space.
void toggle(QDialog *d, int i)
{
    QListWidget *list = listOf(d);
    list->setCurrentRow(i);
    QTest::keyClick(list, Qt::Key_Space);
}

QStringList captions(QDialog *d)
{
    QStringList out;
    for (int i = 0; i < listOf(d)->count(); ++i)
        out << listOf(d)->item(i)->text();
    return out;
}

int ticked(QDialog *d)
{
    int n = 0;
    for (int i = 0; i < listOf(d)->count(); ++i)
        n += listOf(d)->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

// Three columns: 报损单号 (frozen), 商品名称 hidden with Tag 2, 报损数量; 确认状态 Tag 1.
QList<TColumnEh> chooserColumns()
{
    QList<TColumnEh> all = gridColumns();
    QList<TColumnEh> cols{all.at(0), all.at(3), all.at(4), all.at(7)};
    cols[1].tag = 2;
    cols[1].visible = false;
    cols[3].tag = 1;
    return cols;
}
} // namespace

class TestChooseDBFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsUntaggedColumns();
    void oneTickedWithOneFrozenWarnsAndStaysOpen();
    void cancelAppliesNothing();
};

void TestChooseDBFields::listsUntaggedColumns()
{
    GridUnderTest t;
    t.grid.setColumns(chooserColumns());
    TFrmChooseDBFields chooser(&t.grid);
    chooser.FormShow();
    QCOMPARE(chooser.windowTitle(), QStringLiteral("选择项目"));
    QCOMPARE(captions(&chooser), (QStringList{"报损单号", "报损数量"}));
    QCOMPARE(ticked(&chooser), 2);
    QVERIFY(chooser.findChild<TShape *>(QStringLiteral("kelShape")));
}

void TestChooseDBFields::oneTickedWithOneFrozenWarnsAndStaysOpen()
{
    GridUnderTest t;
    t.grid.setColumns(chooserColumns());
    t.grid.setFrozenCols(1);

    ScriptedPrompter p;
    int resultAfterWarning = -1;
    bool openAfterWarning = false;
    QList<int> tickCounts;
    p.answerWith([&](const PromptRequest &r) {
        QDialog *d = r.dialog;
        d->show();
        click(d, "btnno");
        tickCounts << ticked(d);
        toggle(d, 1); // 报损数量 only
        tickCounts << ticked(d);
        click(d, "btnok");
        resultAfterWarning = d->result();
        openAfterWarning = d->isVisible();
        click(d, "btnAll");
        tickCounts << ticked(d);
        click(d, "btnok");
        return PromptAnswer{d->result(), {}};
    });
    p.answer(ModalResult::OK); // the warning

    QCOMPARE(t.grid.ChooseColumns(), ModalResult::Yes);
    QCOMPARE(tickCounts, (QList<int>{0, 1, 2}));
    QCOMPARE(p.texts().at(1), QStringLiteral("所选列数必须大于固定列数!"));
    QCOMPARE(p.requests().at(1).caption, QStringLiteral("警告"));
    QCOMPARE(p.requests().at(1).icon, MsgIcon::Warning);
    QCOMPARE(resultAfterWarning, 0);
    QVERIFY(openAfterWarning);
    QCOMPARE(p.count(), 2); // one warning only: two ticked columns pass
    QVERIFY(t.grid.Columns(0).visible);
    QVERIFY(t.grid.Columns(2).visible);
    // Tagged columns keep their visibility whatever was chosen.
    QVERIFY(!t.grid.Columns(1).visible);
    QVERIFY(t.grid.Columns(3).visible);
}

void TestChooseDBFields::cancelAppliesNothing()
{
    GridUnderTest t;
    t.grid.setColumns(chooserColumns());

    ScriptedPrompter p;
    p.answerWith([](const PromptRequest &r) {
        QDialog *d = r.dialog;
        d->show();
        click(d, "btnno");
        click(d, "btncancel");
        return PromptAnswer{d->result(), {}};
    });
    QCOMPARE(t.grid.ChooseColumns(), ModalResult::Cancel);
    QVERIFY(t.grid.Columns(0).visible);
    QVERIFY(t.grid.Columns(2).visible);

    // With no frozen column, a single ticked column is enough; hiding it hides it.
    p.answerWith([](const PromptRequest &r) {
        QDialog *d = r.dialog;
        d->show();
        toggle(d, 0);
        click(d, "btnok");
        return PromptAnswer{d->result(), {}};
    });
    QCOMPARE(t.grid.ChooseColumns(), ModalResult::Yes);
    QVERIFY(!t.grid.Columns(0).visible);
    QVERIFY(t.grid.isColumnHidden(0));
    QVERIFY(t.grid.Columns(2).visible);
    QCOMPARE(p.unscriptedCount(), 0);
}

QTEST_MAIN(TestChooseDBFields)
#include "tst_choosedbfields.moc"
