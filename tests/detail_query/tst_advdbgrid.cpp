// The detail query's data grid: layout in the configuration file, sorting by title clicks,
// the count footer, the readable condition text, row colours, and the builder-driven query
// and filter (the builder answered through the prompt seam).

#include "ColorRef.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "ScriptedPrompter.h"
#include "UnitQuerySet.h"
#include "tst_advdbgrid_fixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace gridfixture;

namespace {
// The configuration-file section under which the layout tests write and read per-column entries.
const QString kSection = QStringLiteral("WhThBsdBill0");

void clickTitle(TAdvCustomDBGridEh &grid, int col, Qt::KeyboardModifiers mods = {})
{
    QHeaderView *h = grid.horizontalHeader();
    // Clicks the middle of column col's title in header viewport coordinates;
    // sectionViewportPosition follows horizontal scrolling, so the point stays on the section.
    // mods carry Ctrl when a column is added to the marking.
    const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
}

// Answers the builder: shown, then confirmed with its OK button.
PromptAnswer confirmBuilder(const PromptRequest &r)
{
    // The dialog is shown before its OK button is clicked, and the result it then holds is
    // returned as the prompt's answer.
    r.dialog->show();
    auto *ok = r.dialog->findChild<QPushButton *>(QStringLiteral("btnOK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    return PromptAnswer{r.dialog->result(), {}};
}
} // namespace

class TestAdvDBGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void modelIsSound();
    void loadLayout_data();
    void loadLayout();
    void saveLayoutWritesVisibilityAndWidth();
    void titleClicksSortInMarkingOrder();
    void withoutAutoSortTheMarkingIsOnlyAnnounced();
    void chineseSortsByPinyin();
    void newResultClearsMarkers();
    void countFooter_data();
    void countFooter();
    void totalFooter();
    void conditionText_data();
    void conditionText();
    void rowColoursFollowTheDisplayedOrder();
    void frozenColumnsAndCurrentRecord();
    void queryConditionKeepsConfirmedRows();
    void filterExclusionWalk_data();
    void filterExclusionWalk();
    void exclusionShowsWhatItsTextShows_data();
    void exclusionShowsWhatItsTextShows();
    void filterCancelledChangesNothing();
    void filterThatCannotApplyIsReported();
};

void TestAdvDBGrid::init()
{
    // Runs before each test; deleting the ini file means every test starts with no saved layout.
    QFile::remove(IniFilePath(kIniFileName, QString()));
}

void TestAdvDBGrid::modelIsSound()
{
    GridUnderTest t;
    // The tester checks the model's signals and invariants through open, sort, filter and close,
    // reporting through QtTest. Of the quantities 12.5, 7, 5, 5, 2 and 1, four exceed 2, and a
    // closed set leaves no rows.
    QAbstractItemModelTester tester(t.grid.gridModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.set.open(sixLines());
    t.set.setSort(QStringLiteral("f_bssl DESC"));
    t.set.setFilter(QStringLiteral("( f_bssl > 2 )"));
    t.set.setFiltered(true);
    QCOMPARE(t.grid.gridModel()->rowCount(), 4);
    t.set.close();
    QCOMPARE(t.grid.gridModel()->rowCount(), 0);
}

void TestAdvDBGrid::loadLayout_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("value"); ///< null: no entry at all
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("width");

    // Entries read as "visibility,width". A column is visible only when the first part is 1, and
    // the width is taken only when it parses to a positive number after trimming blanks; otherwise
    // it stays 80. An entry with no comma hides the column with width 1. Tag 1 hides the column
    // whatever the entry says, but still takes its width.
    QTest::newRow("no entry") << 0 << QString() << true << 80;
    QTest::newRow("shown, width kept") << 0 << "1,0" << true << 80;
    QTest::newRow("shown, width set") << 0 << "1,85" << true << 85;
    QTest::newRow("hidden with width") << 0 << "0,120" << false << 120;
    QTest::newRow("no comma hides, width 1") << 0 << "1" << false << 1;
    QTest::newRow("width not a number") << 0 << "1,abc" << true << 80;
    QTest::newRow("width with blanks") << 0 << "1, 90 " << true << 90;
    QTest::newRow("negative width kept out") << 0 << "1,-5" << true << 80;
    QTest::newRow("visibility other than 1") << 0 << "2,70" << false << 70;
    QTest::newRow("tag 1, no entry") << 1 << QString() << false << 80;
    QTest::newRow("tag 1 hidden whatever it says") << 1 << "1,50" << false << 50;
}

void TestAdvDBGrid::loadLayout()
{
    QFETCH(int, tag);
    QFETCH(QString, value);
    QFETCH(bool, visible);
    QFETCH(int, width);

    GridUnderTest t;
    QList<TColumnEh> cols = gridColumns();
    // The tag is set before setColumns so the loaded layout sees it. The entry is written under
    // f_spbm only for a non-null value, so the "no entry" rows read pure defaults.
    cols[2].tag = tag;
    t.grid.setColumns(cols);
    if (!value.isNull())
        WriteIniText(kIniFileName, kSection, QStringLiteral("f_spbm"), QString(), value);

    t.grid.LoadLayout(kIniFileName, kSection, QString());
    QCOMPARE(t.grid.Columns(2).visible, visible);
    QCOMPARE(t.grid.Columns(2).width, width);
    // The column's visible flag and the view's hidden state must agree.
    QCOMPARE(t.grid.isColumnHidden(2), !visible);
    // Its neighbours have no entry and keep the defaults.
    QVERIFY(t.grid.Columns(1).visible);
    QCOMPARE(t.grid.Columns(1).width, 80);
}

void TestAdvDBGrid::saveLayoutWritesVisibilityAndWidth()
{
    GridUnderTest t;
    // Saving writes each column as "visibility,width": column 0 as "1,133", and the hidden column
    // 4 as "0,80", which keeps its width. A fresh grid then loads both back.
    t.grid.setColumnVisible(4, false);
    t.grid.setColumnWidth(0, 133); // as a drag of the title border would
    t.grid.SaveLayout(kIniFileName, kSection, QString());

    QString v;
    QCOMPARE(ReadIniText(kIniFileName, kSection, QStringLiteral("f_djh"), v, QString(), {}),
             QStringLiteral("1,133"));
    QCOMPARE(ReadIniText(kIniFileName, kSection, QStringLiteral("f_bssl"), v, QString(), {}),
             QStringLiteral("0,80"));

    GridUnderTest again;
    again.grid.LoadLayout(kIniFileName, kSection, QStringLiteral("\\"));
    QCOMPARE(again.grid.Columns(0).width, 133);
    QVERIFY(!again.grid.Columns(4).visible);
}

void TestAdvDBGrid::titleClicksSortInMarkingOrder()
{
    GridUnderTest t;
    t.set.open(sixLines());
    t.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));

    clickTitle(t.grid, 4); // 报损数量: first click sorts down
    QCOMPARE(t.set.sort(), QStringLiteral("f_bssl DESC"));
    QCOMPARE(t.grid.Columns(4).sortMarker, SortMarker::smDownEh);
    QCOMPARE(t.column(QStringLiteral("f_bssl")).first(), QStringLiteral("12.5"));

    clickTitle(t.grid, 0, Qt::ControlModifier); // 报损单号 added to the marking
    // Each Ctrl-click appends the column to the sort text, newest last. A newly added column
    // starts DESC, and a second Ctrl-click flips only that column.
    QCOMPARE(t.set.sort(), QStringLiteral("f_bssl DESC,f_djh DESC"));
    clickTitle(t.grid, 0, Qt::ControlModifier); // its direction turns
    QCOMPARE(t.set.sort(), QStringLiteral("f_bssl DESC,f_djh ASC"));
    QCOMPARE(t.column(QStringLiteral("f_dnxh")),
             (QStringList{"2", "1", "1", "2", "1", "1"})); // 12.5, 7, 5/0001, 5/0003, 2, 1
    QCOMPARE(t.column(QStringLiteral("f_djh")),
             (QStringList{"0001", "0003", "0001", "0003", "0004", "0002"}));

    // Column 4 was DESC, so a plain click flips it to ASC while clearing every other marker and
    // the rest of the marking.
    clickTitle(t.grid, 4); // a plain click starts a new marking
    QCOMPARE(t.set.sort(), QStringLiteral("f_bssl ASC"));
    QCOMPARE(t.grid.Columns(0).sortMarker, SortMarker::smNoneEh);
    QCOMPARE(t.grid.sortMarkedColumns(), QList<int>{4});
}

void TestAdvDBGrid::chineseSortsByPinyin()
{
    // Code point order would give 可乐 (U+53EF), 牙刷 (U+7259), 雪碧 (U+96EA).
    GridUnderTest t;
    t.set.open(lines({{"0001", 1, QStringLiteral("牙刷"), 1},
                      {"0002", 1, QStringLiteral("雪碧"), 2},
                      {"0003", 1, QStringLiteral("可乐"), 3},
                      {"0004", 1, QStringLiteral("Apple"), 4},
                      {"0005", 1, QStringLiteral("apple"), 5}}));
    t.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    // The first click sorts down and the second sorts up. Ascending puts Latin before Chinese and
    // orders the Chinese by pinyin (ke, xue, ya), and Apple and apple keep their loading order in
    // both directions.
    clickTitle(t.grid, 3); // 商品名称: first click sorts down
    clickTitle(t.grid, 3); // then up
    QCOMPARE(t.set.sort(), QStringLiteral("f_spmc ASC"));
    QCOMPARE(t.column(QStringLiteral("f_spmc")),
             (QStringList{"Apple", "apple", "可乐", "雪碧", "牙刷"}));
    clickTitle(t.grid, 3);
    QCOMPARE(t.column(QStringLiteral("f_spmc")),
             (QStringList{"牙刷", "雪碧", "可乐", "Apple", "apple"}));
}

void TestAdvDBGrid::withoutAutoSortTheMarkingIsOnlyAnnounced()
{
    GridUnderTest t;
    // Without auto sorting, setting a marker emits OnSortMarkingChanged once and leaves the
    // dataset's sort empty. Applying the markers on an empty result also sets no sort.
    t.grid.setAutoSorted(false);
    t.set.open(sixLines());
    QSignalSpy marked(&t.grid, &TAdvCustomDBGridEh::OnSortMarkingChanged);
    t.grid.setSortMarker(4, SortMarker::smUpEh);
    QCOMPARE(marked.count(), 1);
    QVERIFY(t.set.sort().isEmpty());

    // Sorting by hand does nothing on an empty result.
    t.set.open(lines({}));
    t.grid.setSortMarker(4, SortMarker::smUpEh);
    t.grid.ApplySortMarkers();
    QVERIFY(t.set.sort().isEmpty());
}

void TestAdvDBGrid::newResultClearsMarkers()
{
    GridUnderTest t;
    t.set.open(sixLines());
    t.grid.setSortMarker(4, SortMarker::smDownEh);
    t.grid.setSortMarker(0, SortMarker::smUpEh, true);
    QCOMPARE(t.grid.sortMarkedColumns(), (QList<int>{4, 0}));

    // Reopening clears every marker, the marking list and the sort. The first row is back to load
    // order (quantity 5), and the header no longer shows ▼.
    t.set.open(sixLines());
    for (int i = 0; i < t.grid.columnsCount(); ++i)
        QCOMPARE(t.grid.Columns(i).sortMarker, SortMarker::smNoneEh);
    QVERIFY(t.grid.sortMarkedColumns().isEmpty());
    QVERIFY(t.set.sort().isEmpty());
    QCOMPARE(t.column(QStringLiteral("f_bssl")).first(), QStringLiteral("5"));
    QVERIFY(!t.grid.gridModel()->headerData(4, Qt::Horizontal).toString().contains(u'▼'));
}

void TestAdvDBGrid::countFooter_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("firstHidden");
    QTest::addColumn<int>("firstFooterKind"); ///< FooterValueType of column 0
    QTest::addColumn<int>("countColumn");
    QTest::addColumn<QString>("text");

    // "合计:N条" goes to the first visible column whose footer kind is None, so hiding column 0 moves
    // it to column 1. A column with another kind keeps its own text, such as "6" for Count.
    const int none = int(FooterValueType::None);
    QTest::newRow("empty result") << 0 << false << none << 0 << "合计:0条";
    QTest::newRow("six lines") << 6 << false << none << 0 << "合计:6条";
    QTest::newRow("first column hidden") << 6 << true << none << 1 << "合计:6条";
    QTest::newRow("other footer kind left alone")
            << 6 << false << int(FooterValueType::Count) << 0 << "6";
}

void TestAdvDBGrid::countFooter()
{
    QFETCH(int, rows);
    QFETCH(bool, firstHidden);
    QFETCH(int, firstFooterKind);
    QFETCH(int, countColumn);
    QFETCH(QString, text);

    GridUnderTest t;
    QList<TColumnEh> cols = gridColumns();
    cols[0].visible = !firstHidden;
    cols[0].footerKind = FooterValueType(firstFooterKind);
    // An old count elsewhere goes; other static texts stay.
    cols[5].footerKind = FooterValueType::StaticText;
    cols[5].footerText = QStringLiteral("合计:99条");
    cols[6].footerKind = FooterValueType::StaticText;
    cols[6].footerText = QStringLiteral("单位:件");
    t.grid.setColumns(cols);

    t.set.open(rows == 0 ? lines({}) : sixLines());
    QCOMPARE(t.grid.footerText(countColumn), text);
    QCOMPARE(t.grid.footerText(5), QString());
    QCOMPARE(t.grid.footerText(6), QStringLiteral("单位:件"));

    // A filter changes the rows on show, not the footer; the screen renews it.
    t.set.setFilter(QStringLiteral("( f_bssl > 6 )"));
    t.set.setFiltered(true);
    // UpdateCountFooter recounts the filtered rows: only 12.5 and 7 exceed 6, giving 2. This is
    // checked only when column 0 holds the count.
    t.grid.UpdateCountFooter();
    if (FooterValueType(firstFooterKind) == FooterValueType::None)
        QCOMPARE(t.grid.footerText(countColumn),
                 rows == 0 ? QStringLiteral("合计:0条") : QStringLiteral("合计:2条"));
}

// A total follows the rows on show, and the count never takes its place.
void TestAdvDBGrid::totalFooter()
{
    // The Sum footer totals the rows on show: 12.5 + 7 + 5 + 5 + 2 + 1 = 32.5. Because the first
    // shown column has a Sum footer, the count lands in column 5. After the filter the sum is 12.5
    // + 7 = 19.5 without any renewal call, and closing the set empties it.
    GridUnderTest t;
    QList<TColumnEh> cols = gridColumns();
    for (int i = 0; i < 4; ++i)
        cols[i].visible = false; // 报损数量 is the first column shown
    cols[4].footerKind = FooterValueType::Sum;
    t.grid.setColumns(cols);

    t.set.open(sixLines()); // 12.5, 7, 5, 5, 2, 1
    t.grid.UpdateCountFooter();
    QCOMPARE(t.grid.footerText(4), QStringLiteral("32.5"));
    QCOMPARE(t.grid.footerText(5), QStringLiteral("合计:6条"));

    t.set.setFilter(QStringLiteral("( f_bssl > 6 )"));
    t.set.setFiltered(true);
    QCOMPARE(t.grid.footerText(4), QStringLiteral("19.5"));

    t.set.close();
    QCOMPARE(t.grid.footerText(4), QString());
}

void TestAdvDBGrid::conditionText_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QList<ConditionRow>>("query");
    QTest::addColumn<QList<ConditionRow>>("filter");
    QTest::addColumn<QString>("text");

    // The text starts with "查询条件:", then puts the range and each expression on its own
    // four-space-indented line. A relation word is appended to the line before it, and the range
    // gains "并且" only when query rows follow. Filter rows come under "过滤条件:", and their last line
    // has no "\r\n"; with nothing at all the text is empty.
    const auto e = &ConditionRow::expression;
    const QList<ConditionRow> twoRows{e("商品编码", "等于", "1001"),
                                      ConditionRow::relationRow("并且"),
                                      e("原因编码", "等于", "03")};
    QTest::newRow("query rows with range")
            << "入账日期:2003-5-1至2003-5-31" << twoRows << QList<ConditionRow>{}
            << "查询条件:\r\n    入账日期:2003-5-1至2003-5-31并且\r\n    商品编码:等于1001并且\r\n"
               "    原因编码:等于03\r\n";
    QTest::newRow("nothing") << QString() << QList<ConditionRow>{} << QList<ConditionRow>{}
                             << QString();
    QTest::newRow("range only") << "入账日期:2003-5-1至2003-5-31" << QList<ConditionRow>{}
                                << QList<ConditionRow>{}
                                << "查询条件:\r\n    入账日期:2003-5-1至2003-5-31\r\n";
    QTest::newRow("query rows without range")
            << QString() << QList<ConditionRow>{e("商品编码", "等于", "1001")}
            << QList<ConditionRow>{} << "查询条件:\r\n    商品编码:等于1001\r\n";
    QTest::newRow("filter rows end without a break")
            << "入账日期:2003-5-1至2003-5-31" << QList<ConditionRow>{}
            << QList<ConditionRow>{e("商品名称", "部分等于", "可乐"),
                                   ConditionRow::relationRow("或者"), e("报损数量", "大于", "5")}
            << "查询条件:\r\n    入账日期:2003-5-1至2003-5-31\r\n过滤条件:\r\n"
               "    商品名称:部分等于可乐或者\r\n    报损数量:大于5";
}

void TestAdvDBGrid::conditionText()
{
    QFETCH(QString, range);
    QFETCH(QList<ConditionRow>, query);
    QFETCH(QList<ConditionRow>, filter);
    QFETCH(QString, text);
    GridUnderTest t;
    t.grid.QueryConditions = query;
    t.grid.FilterConditions = filter;
    QCOMPARE(t.grid.ConditionText(range), text);
}

void TestAdvDBGrid::rowColoursFollowTheDisplayedOrder()
{
    GridUnderTest t;
    t.set.open(sixLines());
    t.set.setSort(QStringLiteral("f_bssl DESC"));
    const DBGridModel *m = t.grid.gridModel();
    // Reads column 3's background as a ColorRef number. After sorting, rows 0 and 2 share a colour
    // and row 1 differs, so the colours follow the displayed row, not the stored record.
    const auto colourAt = [m](int row) {
        return ColorRef::fromQColor(m->data(m->index(row, 3), Qt::BackgroundRole).value<QColor>());
    };
    QCOMPARE(colourAt(0), 16762052);
    QCOMPARE(colourAt(1), 16768477);
    QCOMPARE(colourAt(2), 16762052);
    QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("0001")); // 12.5 first
    QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
}

void TestAdvDBGrid::frozenColumnsAndCurrentRecord()
{
    GridUnderTest t;
    t.set.open(sixLines());
    // One frozen column appears in a separate "frozenColumns" view, 80 wide, placed just right of
    // the vertical header and frame. It stays there when the main view scrolls fully right.
    t.grid.setFrozenCols(1);
    t.grid.resize(400, 300);
    t.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));

    auto *frozen = t.grid.findChild<QTableView *>(QStringLiteral("frozenColumns"));
    QVERIFY(frozen && frozen->isVisible());
    QVERIFY(!frozen->isColumnHidden(0));
    QVERIFY(frozen->isColumnHidden(1));
    QCOMPARE(frozen->width(), 80);
    QScrollBar *bar = t.grid.horizontalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > 0);
    QCOMPARE(frozen->x(), t.grid.verticalHeader()->width() + t.grid.frameWidth());

    // A click in the frozen column makes that line the dataset's current record.
    const QRect cell = frozen->visualRect(t.grid.gridModel()->index(2, 0));
    // Clicking displayed row 2 of the frozen view sets the dataset's record number to 2, and Down
    // moves it to 3. A double click emits doubleClicked once, and none of this moves the
    // horizontal scroll.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(t.set.recNo(), 2);
    QCOMPARE(t.set.fieldText(QStringLiteral("f_djh")), QStringLiteral("0002"));
    QTest::keyClick(&t.grid, Qt::Key_Down);
    QCOMPARE(t.set.recNo(), 3);
    QSignalSpy opened(&t.grid, &QAbstractItemView::doubleClicked);
    QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(opened.count(), 1);            // the screen opens the bill of the line
    QCOMPARE(bar->value(), bar->maximum()); // moving in a frozen column scrolls nothing away

    // Its title sorts like any other.
    QHeaderView *h = frozen->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionSize(0) / 2, h->height() / 2));
    QCOMPARE(t.set.sort(), QStringLiteral("f_djh DESC"));
}

void TestAdvDBGrid::queryConditionKeepsConfirmedRows()
{
    GridUnderTest t;
    t.set.open(sixLines());
    // With the builder confirmed unchanged, the condition is rebuilt from the kept row, naming the
    // field with an alias taken from the alias list passed in, and the old text is replaced.
    t.grid.QueryConditions = {ConditionRow::expression("商品编码", "等于", "1001")};

    ScriptedPrompter p;
    p.answerWith(confirmBuilder);
    QString condition = QStringLiteral("old");
    QVERIFY(t.grid.QueryCondition(condition, QStringLiteral("退货报损单查询条件设置："),
                                  QStringLiteral(" zb,cb,spda,yy"),
                                  QStringLiteral("确认状态: 0 未确认;1 已确认"), QString()));
    QCOMPARE(condition, QStringLiteral("( cb.f_spbm = '1001' )"));
    QCOMPARE(t.grid.QueryConditions.size(), 1);

    // Leaving the builder: false, the condition emptied, the rows kept.
    p.answer(ModalResult::Cancel);
    QVERIFY(!t.grid.QueryCondition(condition, QString(), QStringLiteral(" zb,cb,spda,yy"),
                                   QString(), QString()));
    QVERIFY(condition.isEmpty());
    QCOMPARE(t.grid.QueryConditions.size(), 1);
    QCOMPARE(p.unscriptedCount(), 0);
}

void TestAdvDBGrid::filterExclusionWalk_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");

    // A "部分不等于" row becomes a fixed first term on f_spmc, then one "<>" term per record whose name
    // contains the value, matched case-insensitively ("bri" finds O'Brien), in displayed order.
    // Quotes are doubled, and no match leaves only the first term.
    QTest::newRow("matching records")
            << "可乐" << QString()
            << "( f_spmc<>'temp@temp@temp' ) and (f_spmc<>'可乐330' and f_spmc<>'可乐500')"
            << QStringList{"雪碧", "芬达", "O'Brien"};
    QTest::newRow("no record matches")
            << "可可" << QString() << "( f_spmc<>'temp@temp@temp' )"
            << QStringList{"可乐330", "可乐500", "雪碧", "芬达", "O'Brien"};
    QTest::newRow("quote in a matching value")
            << "bri" << QString() << "( f_spmc<>'temp@temp@temp' ) and (f_spmc<>'O''Brien')"
            << QStringList{"可乐330", "可乐500", "雪碧", "芬达"};
    // The values come in the order the sorted grid shows their lines.
    QTest::newRow("sorted grid")
            << "可乐"
            << "f_spmc DESC"
            << "( f_spmc<>'temp@temp@temp' ) and (f_spmc<>'可乐500' and f_spmc<>'可乐330')"
            << QStringList{"雪碧", "芬达", "O'Brien"};
}

void TestAdvDBGrid::filterExclusionWalk()
{
    QFETCH(QString, value);
    QFETCH(QString, sort);
    QFETCH(QString, filter);
    QFETCH(QStringList, names);

    GridUnderTest t;
    t.set.open(sixLines());
    t.set.setSort(sort);
    t.grid.FilterConditions = {ConditionRow::expression("商品名称", "部分不等于", value)};

    ScriptedPrompter p;
    p.answerWith(confirmBuilder);
    QVERIFY(t.grid.FilterData(QStringLiteral("退货报损单过滤"), QString(), false));
    QCOMPARE(t.set.filter(), filter);
    QVERIFY(t.set.filtered());
    QCOMPARE(t.column(QStringLiteral("f_spmc")), names);
    QCOMPARE(p.unscriptedCount(), 0);
}

void TestAdvDBGrid::exclusionShowsWhatItsTextShows_data()
{
    QTest::addColumn<QList<ConditionRow>>("conditions");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QVariant>("oddName"); ///< one more line whose name is this value
    QTest::addColumn<int>("shown");

    const auto partlyNot = [](const char *v) {
        return ConditionRow::expression("商品名称", "部分不等于", QString::fromUtf8(v));
    };
    const auto more = ConditionRow::expression("报损数量", "大于", "3");
    const auto less = ConditionRow::expression("报损数量", "小于", "10");
    const auto orRow = ConditionRow::relationRow(QueryWords::Or);
    const auto andRow = ConditionRow::relationRow(QueryWords::And);
    using L = QList<ConditionRow>;
    // Of the 12 lines, "cola" matches the three case variants, and the two null names fail "<>",
    // leaving 7. "é" and "long" each match two lines, leaving 8.
    QTest::newRow("letters in every case") << L{partlyNot("cola")} << QString() << QVariant() << 7;
    QTest::newRow("letters outside ASCII") << L{partlyNot("é")} << QString() << QVariant() << 8;
    QTest::newRow("a name longer than 64") << L{partlyNot("long")} << QString() << QVariant() << 8;
    // "x OR y and (…)": the excluding terms bind to the last condition only.
    QTest::newRow("after an OR") << L{more, orRow, partlyNot("cola")} << QString() << QVariant()
                                 << 10;
    QTest::newRow("before an AND")
            << L{partlyNot("cola"), andRow, less} << QString() << QVariant() << 6;
    // Eight lines exceed 3 and stay whatever their name, while éclair and It''s 可乐, both at 3 or
    // less, pass the exclusion, giving 10. With "zzz" nothing is excluded, so COLA ZERO joins them
    // for 11.
    QTest::newRow("nothing found, nulls kept by the OR")
            << L{more, orRow, partlyNot("zzz")} << QString() << QVariant() << 11;
    QTest::newRow("sorted grid") << L{more, orRow, partlyNot("cola")} << "f_spmc DESC,f_bssl ASC"
                                 << QVariant() << 10;
    QTest::newRow("a number among the names")
            << L{partlyNot("2")} << QString() << QVariant(42) << 10;
    QTest::newRow("a date and time among the names")
            << L{partlyNot("15")} << QString()
            << QVariant(QDateTime(QDate(2024, 1, 15), QTime(10, 30))) << 10;
}

// The excluding terms are worked out in one pass; what shows must be what the filter text
// shows when the grid evaluates it term by term.
void TestAdvDBGrid::exclusionShowsWhatItsTextShows()
{
    QFETCH(QList<ConditionRow>, conditions);
    QFETCH(QString, sort);
    QFETCH(QVariant, oddName);
    QFETCH(int, shown);

    // "Long " plus 70 X's makes 75 characters, past the 64 the data row names.
    const QString longName = QStringLiteral("Long ") + QString(70, QLatin1Char('X'));
    QList<std::tuple<QString, int, QVariant, double>> rows{
            {"0001", 1, QStringLiteral("Cola Zero"), 5},
            {"0001", 2, QStringLiteral("COLA ZERO"), 2},
            {"0001", 3, QStringLiteral("cola zero"), 8},
            {"0002", 1, QVariant(), 7},
            {"0002", 2, QVariant(), 1},
            {"0003", 1, QStringLiteral("ÉCLAIR"), 4},
            {"0003", 2, QStringLiteral("éclair"), 2},
            {"0004", 1, longName, 6},
            {"0004", 2, longName.toLower(), 9},
            {"0005", 1, QStringLiteral("可乐330"), 12},
            {"0005", 2, QStringLiteral("It''s 可乐"), 3},
            {"0006", 1, QStringLiteral("雪碧"), 5}};
    if (oddName.isValid())
        rows.append({"0007", 1, oddName, 4});
    const DataPacket packet = lines(rows);

    GridUnderTest t;
    t.set.open(packet);
    t.set.setSort(sort);
    t.grid.FilterConditions = conditions;
    ScriptedPrompter p;
    p.answerWith(confirmBuilder);
    QVERIFY(t.grid.FilterData(QStringLiteral("退货报损单过滤"), QString(), false));
    QCOMPARE(p.unscriptedCount(), 0);

    // A second record set with the same fields, data and sort evaluates the grid's filter text on
    // its own. Both sets must show the same lines in the same order.
    RecordSet byText;
    byText.setFieldDefs(resultFields());
    byText.open(packet);
    byText.setSort(sort);
    byText.setFilter(t.set.filter());
    byText.setFiltered(true);
    // Each line is shown as columns 0 and 1 joined by "/", as in "0001/3", so both identity and
    // order are compared.
    const auto linesShown = [](const RecordSet &set) {
        QStringList out;
        for (int r = 0; r < set.recordCount(); ++r)
            out << set.displayText(r, 0) + QLatin1Char('/') + set.displayText(r, 1);
        return out;
    };
    QCOMPARE(linesShown(t.set), linesShown(byText));
    QCOMPARE(t.set.recordCount(), shown);
}

void TestAdvDBGrid::filterCancelledChangesNothing()
{
    GridUnderTest t;
    t.set.open(sixLines());
    t.set.setFilter(QStringLiteral("( f_bssl > 6 )"));
    t.set.setFiltered(true);
    const QList<ConditionRow> rows{ConditionRow::expression("报损数量", "大于", "6")};
    t.grid.FilterConditions = rows;

    ScriptedPrompter p;
    p.answer(ModalResult::Cancel);
    // Cancel returns false and leaves both the kept rows and the existing filter, which shows 12.5
    // and 7, untouched.
    QVERIFY(!t.grid.FilterData(QStringLiteral("退货报损单过滤"), QString(), false));
    QCOMPARE(t.grid.FilterConditions, rows);
    QCOMPARE(t.set.recordCount(), 2);
}

void TestAdvDBGrid::filterThatCannotApplyIsReported()
{
    GridUnderTest t;
    t.set.open(sixLines());
    // A row kept from before: a quantity that is no number.
    t.grid.FilterConditions = {ConditionRow::expression("报损数量", "大于", "abc")};

    ScriptedPrompter p;
    // The builder is confirmed, then the error message is answered OK. "abc" is no number, so the
    // filter cannot apply: FilterData reports it with the error caption and icon, returns false,
    // and leaves the set unfiltered.
    p.answerWith(confirmBuilder);
    p.answer(ModalResult::OK);
    QVERIFY(!t.grid.FilterData(QStringLiteral("退货报损单过滤"), QString(), false));
    QCOMPARE(p.texts().last(), QStringLiteral("录入的数据有误!"));
    QCOMPARE(p.last().caption, QStringLiteral("错误"));
    QCOMPARE(p.last().icon, MsgIcon::Error);
    // Nothing half applied: every line still shows.
    QVERIFY(!t.set.filtered());
    QCOMPARE(t.set.recordCount(), 6);
}

QTEST_MAIN(TestAdvDBGrid)
#include "tst_advdbgrid.moc"
