// The condition builder driven through its own controls, with the prompt seam answering the
// choice, confirmation and message dialogs.

#include "ColorRef.h"
#include "CommonRoutines.h"
#include "FlatDialog.h"
#include "ModuleError.h"
#include "QueryFixture.h"
#include "ScriptedPrompter.h"
#include "UnitQuerySet.h"
#include "VclControls.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Rows = QList<ConditionRow>;
// Registers the list type with Qt's meta-type system so it can be a QTest data column and be read
// back by QFETCH, as the Rows columns in duplicate, deleteRows and endings are.
Q_DECLARE_METATYPE(QList<ConditionRow>)

namespace {
// chooseItem looks these up by exact text, so each must match an item in cbxField or cbxFactor as
// filled from detailQueryFields().
const QString kSpbm = QStringLiteral("商品编码");
const QString kBssl = QStringLiteral("报损数量");
const QString kEq = QStringLiteral("等于");

// Builds a query-mode dialog with the given starting rows and an empty field-map string, then
// assigns DataSet before show(), in the same order fieldsOffered and filterModeExclusion use; the
// unique_ptr destroys the dialog when the test returns.
std::unique_ptr<TFrmQuerySet> openQuery(const Rows &items = {})
{
    // The third argument becomes the help text after a fixed prefix and "\r\n", as
    // helpShowsHelpText checks against the status-code string passed here.
    std::unique_ptr<TFrmQuerySet> d(TFrmQuerySet::CreateForQuery(
            QStringLiteral("退货报损单查询条件设置："), kDetailAliases,
            QStringLiteral("确认状态: 0 未确认;1 已确认"), items, QString()));
    d->DataSet = detailQueryFields();
    d->show();
    return d;
}

// Picks an item with the keys a user would press: Home, then Down.
void chooseItem(QComboBox *box, const QString &text)
{
    // findText gives -1 when the label is not offered, and the check then reports the missing text
    // by name.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Home lands on index 0 and each Down moves one item, so index 3 takes Home plus three Downs;
    // the final compare confirms keyboard stepping reached the found item.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), index);
}

// Fills the three boxes; Up in the value box selects what is there, so typing replaces it.
void fillBoxes(TFrmQuerySet *d, const QString &label, const QString &condition,
               const QString &value)
{
    chooseItem(d->cbxField, label);
    chooseItem(d->cbxFactor, condition);
    QTest::keyClick(d->editValue, Qt::Key_Up);
    QTest::keyClicks(d->editValue, value);
    // Confirms the typed text fully replaced the old contents, for example "B" becoming "7" in
    // modifyExpression.
    QCOMPARE(d->editValue->text(), value);
}

// Adds through the add button, the mouse path; addByEnter reaches the same step through Return in
// the value box.
void addByClick(TFrmQuerySet *d, const QString &label, const QString &condition,
                const QString &value)
{
    fillBoxes(d, label, condition, value);
    QTest::mouseClick(d->btnAddLogic, Qt::LeftButton);
}

void addByEnter(TFrmQuerySet *d, const QString &label, const QString &condition,
                const QString &value)
{
    fillBoxes(d, label, condition, value);
    QTest::keyClick(d->editValue, Qt::Key_Return);
}

void selectRow(TFrmQuerySet *d, int row)
{
    // topLevelItem gives null for a row past the end, which the check stops on.
    QTreeWidgetItem *item = d->lvwLogic->topLevelItem(row);
    QVERIFY(item);
    // Clicks the centre of the row's rectangle in viewport coordinates, the way a user selects it,
    // and the next check confirms the click selected it.
    QTest::mouseClick(d->lvwLogic->viewport(), Qt::LeftButton, {},
                      d->lvwLogic->visualItemRect(item).center());
    QVERIFY(item->isSelected());
}

// What the list shows, row by row, in the same form as describe().
QStringList shown(const TFrmQuerySet *d)
{
    QStringList out;
    for (int i = 0; i < d->lvwLogic->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = d->lvwLogic->topLevelItem(i);
        // Column 3 is the relation column, so a relation row and an expression row both give four
        // '/'-joined parts that can be set against describe() of one expected Rows.
        out.append(QStringList{it->text(0), it->text(1), it->text(2), it->text(3)}.join(u'/'));
    }
    return out;
}

// Three rows, with the relation at index 1 between two expressions at 0 and 2; the delete, modify
// and relation tests rely on that index layout.
const Rows kTwo = {expr("商品编码", "等于", "A"), rel(QueryWords::And),
                   expr("商品编码", "等于", "B")};
} // namespace

// Each private slot is one test, and each _data slot supplies the named rows its partner reads
// through QFETCH and QTEST.
class TestQuerySet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction_data();
    void construction();
    void fieldsOffered_data();
    void fieldsOffered();
    void helpShowsHelpText();
    void themeFromConfiguration();
    void badThemeColourRefused();
    void addAsksRelationByLastChoice();
    void relationCancelledAddsNothing();
    void emptyValueRefused();
    void fieldAndConditionNeeded_data();
    void fieldAndConditionNeeded();
    void numericValueChecked_data();
    void numericValueChecked();
    void duplicate_data();
    void duplicate();
    void fieldChangeEmptiesValue();
    void deleteRows_data();
    void deleteRows();
    void deleteNeedsSelection();
    void modifyExpression();
    void modifyNeedsExpressionRow();
    void menuFollowsSelectedRow();
    void changeRelation();
    void clearEmptiesList();
    void endings_data();
    void endings();
    void altF2ShowsText();
    void filterModeExclusion();
};

// The blank-caption row shows that a caption of only spaces leaves the default title in place
// instead of an empty one.
void TestQuerySet::construction_data()
{
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("title");

    QTest::newRow("query") << false << QStringLiteral("退货报损单查询条件设置：")
                           << QStringLiteral("查  询(&O)")
                           << QStringLiteral("退货报损单查询条件设置：");
    QTest::newRow("filter") << true << QStringLiteral("退货报损单过滤")
                            << QStringLiteral("过  滤(&O)") << QStringLiteral("退货报损单过滤");
    QTest::newRow("blank caption keeps the default")
            << false << QStringLiteral("   ") << QStringLiteral("查  询(&O)")
            << QStringLiteral("查询过滤条件设置：");
}

// Builds the dialog through whichever factory the row asks for and checks the state each one sets
// before any input.
void TestQuerySet::construction()
{
    QFETCH(bool, filter);
    QFETCH(QString, caption);
    const Rows items = kTwo;
    // The query factory's last argument is a ';'-separated map; " f_a=x.f_a ; f_b=y.f_b " becomes
    // two trimmed entries in FieldMap, while the filter factory leaves FieldMap empty.
    std::unique_ptr<TFrmQuerySet> d(
            filter ? TFrmQuerySet::CreateForFilter(caption, QString(), QStringLiteral("h"), items,
                                                   false)
                   : TFrmQuerySet::CreateForQuery(caption, kDetailAliases, QStringLiteral("h"),
                                                  items,
                                                  QStringLiteral(" f_a=x.f_a ; f_b=y.f_b ")));
    QTEST(d->btnOK->text(), "okText");
    QTEST(d->gbxGoodsInfo->title(), "title");
    QCOMPARE(d->FilterMode, filter);
    // The filter factory is passed false for its last argument here, so VisibleOnly is false
    // exactly in filter mode and true in query mode.
    QCOMPARE(d->VisibleOnly, !filter);
    QCOMPARE(d->FieldMap,
             filter ? QStringList{}
                    : QStringList({QStringLiteral("f_a=x.f_a"), QStringLiteral("f_b=y.f_b")}));
    QCOMPARE(d->HelpText, QStringLiteral("字段名称值的要求:\r\nh"));
    // LastRelation starts at 0, which later makes And the first choice offered for a relation.
    QCOMPARE(d->LastRelation, 0);
    QCOMPARE(describe(d->Conditions()), describe(items));
    QCOMPARE(shown(d.get()), describe(items));
    // Nine condition words are offered, with the one at index 7 used by filterModeExclusion for
    // its excluding filter.
    QCOMPARE(d->cbxFactor->count(), 9);
    QCOMPARE(d->cbxFactor->itemText(7), QStringLiteral("部分不等于"));
    QVERIFY(d->btnModifyOK->isHidden());
    QVERIFY(d->btnModifyCancel->isHidden());
    QVERIFY(!d->btnAddLogic->isHidden());
    QCOMPARE(d->lvwLogic->columnWidth(0), 198);
    QCOMPARE(d->lvwLogic->headerItem()->text(3), QStringLiteral("逻辑关系"));
}

// With detailQueryFields(), restricting to visible fields drops 17 - 14 = 3 fields from the field
// box.
void TestQuerySet::fieldsOffered_data()
{
    QTest::addColumn<bool>("visibleOnly");
    QTest::addColumn<int>("count");
    QTest::newRow("visible only") << true << 14;
    QTest::newRow("all") << false << 17;
}

void TestQuerySet::fieldsOffered()
{
    QFETCH(bool, visibleOnly);
    std::unique_ptr<TFrmQuerySet> d(
            TFrmQuerySet::CreateForFilter(QString(), QString(), QString(), {}, visibleOnly));
    d->DataSet = detailQueryFields();
    d->show();
    QTEST(int(d->cbxField->count()), "count");
    QCOMPARE(d->cbxField->itemText(0), QStringLiteral("报损单号"));
    // Neither box is preselected, which lets fieldAndConditionNeeded leave one of them empty.
    QCOMPARE(d->cbxField->currentIndex(), -1);
    QCOMPARE(d->cbxFactor->currentIndex(), -1);
}

void TestQuerySet::helpShowsHelpText()
{
    // Created before the dialog so the prompt raised by the help button is recorded; count() and
    // last() read that record.
    ScriptedPrompter p;
    auto d = openQuery();
    QTest::mouseClick(d->btnHelp, Qt::LeftButton);
    QCOMPARE(p.count(), 1);
    QCOMPARE(p.last().kind, PromptRequest::Kind::FlatMessage);
    QCOMPARE(p.last().dlgType, MsgDlgType::Information);
    QCOMPARE(p.last().buttons, int(mbOK));
    QCOMPARE(p.last().text, QStringLiteral("字段名称值的要求:\r\n确认状态: 0 未确认;1 已确认"));
}

namespace {
// Writes section "ColorOption" for one case and removes the file when the case ends.
class ThemeFile
{
public:
    // Writes each key and value pair into section "ColorOption" of the configuration file before a
    // dialog is created.
    explicit ThemeFile(const QList<std::pair<QString, QString>> &keys)
    {
        for (const auto &[key, value] : keys)
            WriteIniText(kIniFileName, QStringLiteral("ColorOption"), key, QString(), value);
    }
    // Removes the whole file, not only the section written, so each case starts without
    // configuration.
    ~ThemeFile() { QFile::remove(IniFilePath(kIniFileName, QString())); }
    // Copying is deleted so the file is removed by one object only.
    ThemeFile(const ThemeFile &) = delete;
    ThemeFile &operator=(const ThemeFile &) = delete;
};
} // namespace

// The inner block builds and destroys a dialog before any theme file exists, giving the green
// defaults; the second dialog then reads the written keys.
void TestQuerySet::themeFromConfiguration()
{
    {
        auto d = openQuery();
        QCOMPARE(d->kelShapeLine->penColour(), ColorRef::Green);
        QCOMPARE(d->btnOK->borderColour(), ColorRef::Green);
    }
    const ThemeFile theme({{QStringLiteral("colorstyle"), QStringLiteral("1")},
                           {QStringLiteral("backcolor"), QStringLiteral("255")},
                           {QStringLiteral("linecolor"), QStringLiteral("65280")}});
    auto d = openQuery();
    // The configured numbers come back unchanged: 65280 as every shape pen and the OK border, 255
    // as the OK fill and, through ColorRef::toQColor, as the list's base colour.
    QCOMPARE(d->kelShapeLine->penColour(), 65280);
    QCOMPARE(d->kelShapeList->penColour(), 65280);
    QCOMPARE(d->kelShapevalue->penColour(), 65280);
    QCOMPARE(d->btnOK->borderColour(), 65280);
    QCOMPARE(d->btnOK->colour(), 255);
    QCOMPARE(d->lvwLogic->palette().color(QPalette::Base), ColorRef::toQColor(255));
}

// A non-numeric backcolor makes the factory itself throw ModuleError, so no dialog object is ever
// returned.
void TestQuerySet::badThemeColourRefused()
{
    const ThemeFile theme({{QStringLiteral("colorstyle"), QStringLiteral("1")},
                           {QStringLiteral("backcolor"), QStringLiteral("blue")}});
    QVERIFY_THROWS_EXCEPTION(ModuleError, TFrmQuerySet::CreateForQuery(QString(), QString(),
                                                                       QString(), {}, QString()));
}

// The relation prompt lists the last chosen relation first: LastRelation 0 offers And then Or;
// choosing Or sets it to 1, so the next prompt offers Or then And.
void TestQuerySet::addAsksRelationByLastChoice()
{
    ScriptedPrompter p;
    auto d = openQuery();
    addByClick(d.get(), kSpbm, kEq, QStringLiteral("1001"));
    QCOMPARE(p.count(), 0); // the first expression needs no relation

    // Queues the result and chosen text that the next prompt receives.
    p.answer(ModalResult::OK, QueryWords::Or);
    addByClick(d.get(), kBssl, QStringLiteral("大于"), QStringLiteral("5"));
    QCOMPARE(p.count(), 1);
    const PromptRequest r = p.last();
    QCOMPARE(r.kind, PromptRequest::Kind::Choose);
    QCOMPARE(r.caption, QStringLiteral("选择框"));
    QCOMPARE(r.text, QStringLiteral("请选择一个逻辑关系："));
    QCOMPARE(r.items, QStringList({QueryWords::And, QueryWords::Or}));
    QCOMPARE(r.style, 0);
    QCOMPARE(d->LastRelation, 1);

    p.answer(ModalResult::OK, QueryWords::And);
    addByEnter(d.get(), kSpbm, QStringLiteral("不等于"), QStringLiteral("9"));
    QCOMPARE(p.last().items, QStringList({QueryWords::Or, QueryWords::And}));
    QCOMPARE(d->LastRelation, 0);

    const Rows expected = {expr(kSpbm, kEq, "1001"), rel(QueryWords::Or), expr(kBssl, "大于", "5"),
                           rel(QueryWords::And), expr(kSpbm, "不等于", "9")};
    QCOMPARE(describe(d->Conditions()), describe(expected));
    QCOMPARE(shown(d.get()), describe(expected));
    // Zero means every prompt raised had a queued answer.
    QCOMPARE(p.unscriptedCount(), 0);
}

// Cancelling the relation choice adds neither the relation nor the expression and leaves
// LastRelation and the open dialog as they were.
void TestQuerySet::relationCancelledAddsNothing()
{
    ScriptedPrompter p;
    auto d = openQuery({expr(kSpbm, kEq, "A")});
    p.answer(ModalResult::Cancel);
    addByEnter(d.get(), kBssl, kEq, QStringLiteral("5"));
    QCOMPARE(p.last().kind, PromptRequest::Kind::Choose);
    QCOMPARE(describe(d->Conditions()), describe({expr(kSpbm, kEq, "A")}));
    QCOMPARE(d->lvwLogic->topLevelItemCount(), 1);
    QCOMPARE(d->LastRelation, 0);
    QVERIFY(d->isVisible());
}

// With field and condition chosen but no value typed, Return raises one warning and adds nothing.
void TestQuerySet::emptyValueRefused()
{
    ScriptedPrompter p;
    auto d = openQuery();
    chooseItem(d->cbxField, kSpbm);
    chooseItem(d->cbxFactor, kEq);
    QTest::keyClick(d->editValue, Qt::Key_Return);
    QCOMPARE(p.texts(), QStringList{QStringLiteral("请输入一个值。")});
    QCOMPARE(p.last().dlgType, MsgDlgType::Warning);
    QVERIFY(d->Conditions().isEmpty());
    QVERIFY(d->isVisible());
}

void TestQuerySet::fieldAndConditionNeeded_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("message");
    QTest::newRow("no field") << QString() << kEq << QStringLiteral("请选择字段名称。");
    QTest::newRow("no condition") << kSpbm << QString() << QStringLiteral("请选择条件。");
}

// Types "1" so only the missing box can be refused, and presses the keypad Enter key, which the
// dialog treats like Return.
void TestQuerySet::fieldAndConditionNeeded()
{
    QFETCH(QString, label);
    QFETCH(QString, condition);
    ScriptedPrompter p;
    auto d = openQuery();
    if (!label.isEmpty())
        chooseItem(d->cbxField, label);
    if (!condition.isEmpty())
        chooseItem(d->cbxFactor, condition);
    QTest::keyClicks(d->editValue, QStringLiteral("1"));
    QTest::keyClick(d->editValue, Qt::Key_Enter);
    QFETCH(QString, message);
    QCOMPARE(p.texts(), QStringList{message});
    QVERIFY(d->Conditions().isEmpty());
}

// The row names record the rule: a numeric field refuses values that are not numbers, but a like
// condition and a value containing '|' are accepted for it, and a text field accepts any text.
void TestQuerySet::numericValueChecked_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("added");

    QTest::newRow("number") << kBssl << kEq << "5.5" << true;
    QTest::newRow("text for a number") << kBssl << kEq << "5 or 1=1" << false;
    QTest::newRow("integer field")
            << QStringLiteral("单内序号") << QStringLiteral("大于") << "x" << false;
    QTest::newRow("like is quoted anyway") << kBssl << QStringLiteral("部分等于") << "5x" << true;
    QTest::newRow("range is quoted anyway") << kBssl << kEq << "1|x" << true;
    QTest::newRow("text field takes text") << kSpbm << kEq << "a' or 1=1" << true;
}

void TestQuerySet::numericValueChecked()
{
    QFETCH(QString, label);
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QFETCH(bool, added);
    ScriptedPrompter p;
    auto d = openQuery();
    addByClick(d.get(), label, condition, value);
    // A refused value adds no row and raises exactly one error message; an accepted one raises no
    // prompt at all.
    QCOMPARE(d->Conditions().size(), added ? 1 : 0);
    if (!added) {
        QCOMPARE(p.texts(), QStringList{QStringLiteral("录入的数据有误!")});
        QCOMPARE(p.last().dlgType, MsgDlgType::Error);
    } else {
        QCOMPARE(p.count(), 0);
    }
}

// Re-entering the expression already in the last row closes the dialog with OK instead of adding a
// row; matching an earlier row, or any row while modifying, only reports the duplicate.
void TestQuerySet::duplicate_data()
{
    QTest::addColumn<Rows>("items");
    QTest::addColumn<bool>("modifying");
    QTest::addColumn<bool>("confirms");

    const ConditionRow a = expr(kSpbm, kEq, "1001");
    const ConditionRow b = expr(kBssl, "大于", "5");
    // Adding a again matches the final row, so this case confirms.
    QTest::newRow("last row again confirms") << Rows{b, rel(QueryWords::And), a} << false << true;
    QTest::newRow("earlier row again is reported")
            << Rows{a, rel(QueryWords::And), b} << false << false;
    QTest::newRow("while modifying is reported")
            << Rows{b, rel(QueryWords::And), a} << true << false;
}

void TestQuerySet::duplicate()
{
    QFETCH(Rows, items);
    QFETCH(bool, modifying);
    QFETCH(bool, confirms);
    ScriptedPrompter p;
    auto d = openQuery(items);
    // Entering modify mode on row 0 hides the add button, yet Return in the value box still
    // reaches the duplicate check.
    if (modifying) {
        selectRow(d.get(), 0);
        d->mnuModifyField->trigger();
        QVERIFY(d->btnAddLogic->isHidden());
    }
    addByEnter(d.get(), kSpbm, kEq, QStringLiteral("1001"));
    QCOMPARE(describe(d->Conditions()), describe(items));
    if (confirms) {
        QCOMPARE(p.count(), 0);
        QCOMPARE(d->result(), ModalResult::OK);
        // Each expression is wrapped in "( ... )" and joined by the relation word; the text
        // field's value is quoted and the numeric field's 5 is not.
        QCOMPARE(d->SqlText(), QStringLiteral("( cb.f_bssl > 5 ) And ( cb.f_spbm = '1001' )"));
    } else {
        QCOMPARE(p.texts(), QStringList{QStringLiteral("该逻辑表达式已经存在。")});
        QCOMPARE(p.last().dlgType, MsgDlgType::Information);
        QVERIFY(d->isVisible());
    }
}

// Choosing a different field empties a value typed for the previous one.
void TestQuerySet::fieldChangeEmptiesValue()
{
    auto d = openQuery();
    fillBoxes(d.get(), kSpbm, kEq, QStringLiteral("1001"));
    chooseItem(d->cbxField, kBssl);
    QVERIFY(d->editValue->text().isEmpty());
}

// Deleting an expression also drops the relation next to it, and deleting the relation drops the
// expression after it, so row 0 leaves B while rows 1 and 2 leave A.
void TestQuerySet::deleteRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<Rows>("expected");

    const QString exprQuestion = QStringLiteral("您确认删除该逻辑表达式吗？");
    const QString relQuestion =
            QStringLiteral("删除该逻辑关系，将同时删除与之关联的逻辑表达式。\r\n您确认继续吗？");
    const Rows onlyA = {kTwo.at(0)};
    const Rows onlyB = {kTwo.at(2)};
    QTest::newRow("first") << 0 << ModalResult::Yes << exprQuestion << onlyB;
    QTest::newRow("last") << 2 << ModalResult::Yes << exprQuestion << onlyA;
    QTest::newRow("relation") << 1 << ModalResult::Yes << relQuestion << onlyA;
    QTest::newRow("no keeps all") << 0 << ModalResult::No << exprQuestion << kTwo;
    QTest::newRow("relation, no") << 1 << ModalResult::No << relQuestion << kTwo;
    // Enter and Esc on the confirmation answer 1 and 2, neither of which is No.
    QTest::newRow("esc is not no") << 2 << ModalResult::Cancel << exprQuestion << onlyA;
    QTest::newRow("enter is not no") << 0 << ModalResult::OK << exprQuestion << onlyB;
}

// The row is selected and the answer queued before the menu action, so the single confirmation
// with Yes and No buttons meets that answer.
void TestQuerySet::deleteRows()
{
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(Rows, expected);
    ScriptedPrompter p;
    auto d = openQuery(kTwo);
    selectRow(d.get(), row);
    p.answer(answer);
    d->mnuDeleteField->trigger();
    QCOMPARE(p.count(), 1);
    QTEST(p.last().text, "question");
    QCOMPARE(p.last().dlgType, MsgDlgType::Confirmation);
    QCOMPARE(p.last().buttons, int(mbYes | mbNo));
    QCOMPARE(describe(d->Conditions()), describe(expected));
    QCOMPARE(shown(d.get()), describe(expected));
}

// With no row selected, delete raises a message and leaves every row as it was.
void TestQuerySet::deleteNeedsSelection()
{
    ScriptedPrompter p;
    auto d = openQuery(kTwo);
    d->mnuDeleteField->trigger();
    QCOMPARE(p.texts(), QStringList{QStringLiteral("请选择一个逻辑表达式。")});
    QCOMPARE(p.last().dlgType, MsgDlgType::Information);
    QCOMPARE(describe(d->Conditions()), describe(kTwo));
}

// Modify copies the selected row into the three boxes and swaps the add button for the confirm and
// cancel pair; confirming replaces that row in place.
void TestQuerySet::modifyExpression()
{
    ScriptedPrompter p;
    auto d = openQuery(kTwo);
    selectRow(d.get(), 2);
    d->mnuModifyField->trigger();
    QCOMPARE(d->cbxField->currentText(), kSpbm);
    QCOMPARE(d->cbxFactor->currentText(), kEq);
    QCOMPARE(d->editValue->text(), QStringLiteral("B"));
    QVERIFY(!d->btnModifyOK->isHidden());
    QVERIFY(!d->btnModifyCancel->isHidden());
    QVERIFY(d->btnAddLogic->isHidden());

    fillBoxes(d.get(), kBssl, QStringLiteral("小于"), QStringLiteral("7"));
    QTest::mouseClick(d->btnModifyOK, Qt::LeftButton);
    const Rows expected = {kTwo.at(0), kTwo.at(1), expr(kBssl, "小于", "7")};
    QCOMPARE(describe(d->Conditions()), describe(expected));
    QCOMPARE(shown(d.get()), describe(expected));
    QVERIFY(d->btnModifyOK->isHidden());
    QVERIFY(!d->btnAddLogic->isHidden());

    // Dropping a modification leaves the row as it was.
    selectRow(d.get(), 0);
    d->mnuModifyField->trigger();
    QTest::keyClick(d->editValue, Qt::Key_Up);
    QTest::keyClicks(d->editValue, QStringLiteral("Z"));
    QTest::mouseClick(d->btnModifyCancel, Qt::LeftButton);
    QCOMPARE(describe(d->Conditions()), describe(expected));
    QVERIFY(!d->btnAddLogic->isHidden());
    QCOMPARE(p.count(), 0);
}

// Modify with no selection, and again with the relation row selected, raises one message each, two
// in all, and never enters modify mode.
void TestQuerySet::modifyNeedsExpressionRow()
{
    ScriptedPrompter p;
    auto d = openQuery(kTwo);
    d->mnuModifyField->trigger();
    selectRow(d.get(), 1);
    d->mnuModifyField->trigger();
    QCOMPARE(p.texts(), QStringList(2, QStringLiteral("请选择一个逻辑表达式。")));
    QVERIFY(d->btnModifyOK->isHidden());

    // A modification confirmed while the relation row is selected does not overwrite it.
    p.clear();
    // Entering modify on row 0 and then selecting the relation row makes confirmation raise the
    // message and leave both rows unchanged.
    selectRow(d.get(), 0);
    d->mnuModifyField->trigger();
    selectRow(d.get(), 1);
    QTest::mouseClick(d->btnModifyOK, Qt::LeftButton);
    QCOMPARE(p.texts(), QStringList{QStringLiteral("请选择一个逻辑表达式。")});
    QCOMPARE(describe(d->Conditions()), describe(kTwo));
}

void TestQuerySet::menuFollowsSelectedRow()
{
    auto d = openQuery(kTwo);
    // Opening and closing the popup is what makes the dialog set the menu items from the current
    // selection.
    const auto popup = [&d] {
        d->pmnuSetField->popup(d->lvwLogic->mapToGlobal(QPoint(5, 5)));
        d->pmnuSetField->close();
    };
    // With no selection, the items keep their initial states: modify field enabled and modify
    // relation disabled.
    popup(); // nothing selected: the design state stays
    QVERIFY(d->mnuModifyField->isEnabled());
    QVERIFY(!d->mnuModifyLogic->isEnabled());
    selectRow(d.get(), 1);
    popup();
    QVERIFY(!d->mnuModifyField->isEnabled());
    QVERIFY(d->mnuModifyLogic->isEnabled());
    selectRow(d.get(), 0);
    popup();
    QVERIFY(d->mnuModifyField->isEnabled());
    QVERIFY(!d->mnuModifyLogic->isEnabled());
}

// Setting a relation changes both the stored row and the list's column 3; with an expression row
// selected the same action changes nothing.
void TestQuerySet::changeRelation()
{
    auto d = openQuery(kTwo);
    selectRow(d.get(), 1);
    d->mnuLogicOr->trigger();
    QCOMPARE(d->Conditions().at(1).relation, QueryWords::Or);
    QCOMPARE(d->lvwLogic->topLevelItem(1)->text(3), QueryWords::Or);
    d->mnuLogicAnd->trigger();
    QCOMPARE(d->Conditions().at(1).relation, QueryWords::And);
    // An expression row has no relation to change.
    selectRow(d.get(), 0);
    d->mnuLogicOr->trigger();
    QCOMPARE(describe(d->Conditions()), describe(kTwo));
}

void TestQuerySet::clearEmptiesList()
{
    auto d = openQuery(kTwo);
    QTest::mouseClick(d->btnClearLogic, Qt::LeftButton);
    QVERIFY(d->Conditions().isEmpty());
    QCOMPARE(d->lvwLogic->topLevelItemCount(), 0);
}

// Only the OK button yields SQL text, and an empty list gives empty text; Escape, the exit button
// and closing all end with Cancel and empty text.
void TestQuerySet::endings_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<Rows>("items");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");

    QTest::newRow("ok") << "ok" << kTwo << ModalResult::OK
                        << QStringLiteral("( cb.f_spbm = 'A' ) And ( cb.f_spbm = 'B' )");
    QTest::newRow("ok, empty list") << "ok" << Rows{} << ModalResult::OK << QString();
    QTest::newRow("esc") << "esc" << kTwo << ModalResult::Cancel << QString();
    QTest::newRow("exit") << "exit" << kTwo << ModalResult::Cancel << QString();
    QTest::newRow("closed") << "close" << kTwo << ModalResult::Cancel << QString();
}

void TestQuerySet::endings()
{
    QFETCH(QString, way);
    QFETCH(Rows, items);
    ScriptedPrompter p;
    // Every ending must hide the dialog without raising a prompt.
    auto d = openQuery(items);
    if (way == QLatin1String("ok"))
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    else if (way == QLatin1String("esc"))
        QTest::keyClick(d->editValue, Qt::Key_Escape);
    else if (way == QLatin1String("exit"))
        QTest::mouseClick(d->btnExit, Qt::LeftButton);
    else
        d->close();
    QVERIFY(!d->isVisible());
    QTEST(d->result(), "result");
    QTEST(d->SqlText(), "text");
    QCOMPARE(p.count(), 0);
}

// Alt+F2 shows the current SQL in an input prompt; the answer "edited" neither alters the rows nor
// closes the dialog.
void TestQuerySet::altF2ShowsText()
{
    ScriptedPrompter p;
    auto d = openQuery(kTwo);
    p.answer(ModalResult::OK, QStringLiteral("edited"));
    QTest::keyClick(d->editValue, Qt::Key_F2, Qt::AltModifier);
    QCOMPARE(p.count(), 1);
    QCOMPARE(p.last().kind, PromptRequest::Kind::Input);
    QCOMPARE(p.last().caption, QStringLiteral("测试信息"));
    QCOMPARE(p.last().text, QStringLiteral("查询语句"));
    QCOMPARE(p.last().value, QStringLiteral("( cb.f_spbm = 'A' ) And ( cb.f_spbm = 'B' )"));
    QVERIFY(d->isVisible());
    QCOMPARE(describe(d->Conditions()), describe(kTwo));
}

// In filter mode the excluding condition is moved out of the main text into ExcludeFilter and
// ExcludeField, its LIKE pattern wrapping the value in '%', and the field name carries no alias
// prefix.
void TestQuerySet::filterModeExclusion()
{
    ScriptedPrompter p;
    std::unique_ptr<TFrmQuerySet> d(TFrmQuerySet::CreateForFilter(QStringLiteral("退货报损单过滤"),
                                                                  QString(), QString(), {}, false));
    d->DataSet = detailQueryFields();
    d->show();
    addByClick(d.get(), QStringLiteral("商品名称"), QStringLiteral("部分不等于"),
               QStringLiteral("abc"));
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    QCOMPARE(d->result(), ModalResult::OK);
    QCOMPARE(d->SqlText(), QStringLiteral("( f_spmc<>'temp@temp@temp' )"));
    QCOMPARE(d->ExcludeFilter, QStringLiteral("f_spmc LIKE '%abc%'"));
    QCOMPARE(d->ExcludeField, QStringLiteral("f_spmc"));
    QCOMPARE(p.count(), 0);
}

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this source.
QTEST_MAIN(TestQuerySet)
#include "tst_queryset.moc"
