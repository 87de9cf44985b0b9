// Grouping the detail query's grid on the reference host over the fixture database: groups
// made from the title menu, the group bar and a title dropped on it, their totals against
// the database's own group by, folding, ordering, the filter, the layout kept, the export
// and the printed list.

#include "AdvDBGridEh.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "EntryFixture.h"
#include "GridPrintRows.h"
#include "GroupBar.h"
#include "RecordFilter.h"
#include "RecordGrouping.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "SearchedScreen.h"
#include "UnitThBsdBillSearch.h"

#include "TestPrinter.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {
// Lines of another bill besides the fixture's: other goods, reasons and a later week.
const char *const kMoreLines = R"SQL(
insert into tb202401_thbsdzb (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_qrrq,f_qrrbm,f_qrrmc,f_zt,f_bssj)
values ('202401120001','20240112','002','李四','','','','0','110000');
insert into tb202401_thbsdcb (f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,
  f_bssl,f_sl,f_ycwbm,f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_ywxh)
values ('202401120001',0,'010104','ZJ-04','6905','包',0,'包',1,6.5,17,'RQC','RDA','02','GQ','过期',1),
       ('202401120001',1,'010101','KL-01','6901','瓶',0,'瓶',1,2.5,17,'RQC','RDA','01','PS','破损',2),
       ('202401120001',2,'0201','YS1','6904','支',0,'支',1,20,17,'RQC','RDA','01','PS','破损',3);
)SQL";

struct Totals
{
    qint64 count = 0;
    double sum = 0;
    bool operator==(const Totals &o) const
    {
        return count == o.count && qFuzzyCompare(sum + 1, o.sum + 1);
    }
};

/// The database's own group by over the lines the screen lists (both months): key, count and
/// the quantity's total; keyExpr over zb, cb, spda and yy, condition on them.
QMap<QString, Totals> sqlGroups(EntryFixture &f, const QString &keyExpr,
                                const QString &condition = QStringLiteral("1=1"))
{
    const auto month = [&](const char *m) {
        return QStringLiteral("select %1 as k, cb.f_bssl as q from tb%2_thbsdzb zb"
                              " join tb%2_thbsdcb cb on cb.f_djh=zb.f_djh"
                              " left join tbspda spda on cb.f_spbm=spda.f_spbm"
                              " left join tbyyda yy on cb.f_yybm=yy.f_yybm where %3")
                .arg(keyExpr, QLatin1String(m), condition);
    };
    const QString sql =
            QStringLiteral("select group_concat(line) from (select k || '|' || count(*) || '|' || "
                           "sum(q) as line from (") +
            month("202312") + QStringLiteral(" union all ") + month("202401") +
            QStringLiteral(") t group by k) x");
    QMap<QString, Totals> out;
    for (const QString &line : f.scalar(sql).toString().split(u',', Qt::SkipEmptyParts)) {
        const QStringList p = line.split(u'|');
        out.insert(p.at(0), {p.at(1).toLongLong(), p.at(2).toDouble()});
    }
    return out;
}

/// The grid's groups of the last level, keyed by their keys joined with "/".
QMap<QString, Totals> gridGroups(const TAdvCustomDBGridEh *grid)
{
    const RecordGrouping &g = grid->gridModel()->grouping();
    QMap<QString, Totals> out;
    const int last = int(g.builtLevels().size()) - 1;
    for (int n = 0; n < int(g.nodes().size()); ++n) {
        if (g.nodes()[size_t(n)].level != last)
            continue;
        QString key;
        for (int p = n; p >= 0; p = g.nodes()[size_t(p)].parent)
            key = g.keyText(p) + (key.isEmpty() ? QString() : QStringLiteral("/") + key);
        out.insert(key, {g.nodes()[size_t(n)].count, g.nodes()[size_t(n)].sum});
    }
    return out;
}

/// How a level is added: the title's menu, a title dropped on the group bar, or the bar's
/// own list of columns (hidden ones too).
enum class Way { TitleMenu, Drop, BarMenu };

void groupBy(TFrmWhThBsdBillSearch *s, Way way, const QString &field,
             DateGrain grain = DateGrain::None)
{
    TAdvDBGridEh *grid = s->dgdView;
    const int col = grid->columnOfField(field);
    QVERIFY(col >= 0);
    switch (way) {
    case Way::TitleMenu: {
        std::unique_ptr<QMenu> menu(grid->titleMenu(col, grid));
        const char *name = grain == DateGrain::Day     ? "actGroupDay"
                           : grain == DateGrain::Week  ? "actGroupWeek"
                           : grain == DateGrain::Month ? "actGroupMonth"
                                                       : "actGroupBy";
        QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name));
        QVERIFY2(a && a->isEnabled(), name);
        a->trigger();
        break;
    }
    case Way::Drop: {
        // What a title dragged away carries, dropped on the bar.
        std::unique_ptr<QMimeData> data(grid->columnMimeData(col));
        const QPointF at(s->GroupBar->width() / 2, s->GroupBar->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(s->GroupBar, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s->GroupBar, &drop);
        QVERIFY(drop.isAccepted());
        break;
    }
    case Way::BarMenu: {
        QMenu *menu = s->GroupBar->btnAddLevel->menu();
        Q_EMIT menu->aboutToShow();
        QAction *a = menu->findChild<QAction *>(QStringLiteral("actAddLevel_") + field);
        QVERIFY(a && a->isEnabled());
        a->trigger();
        break;
    }
    }
}

const QString kReason = QStringLiteral("coalesce(yy.f_yymc,'')");
const QString kGoods = QStringLiteral("spda.f_spmc");
const QString kMonth = QStringLiteral("substr(zb.f_zdrq,1,4) || '-' || substr(zb.f_zdrq,5,2)");

QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = file.readAll();
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    return QString::fromUtf8(b);
}

/// Exports the grid through the screen's 导出 as CSV; the file's lines.
QStringList exportCsv(EntryFixture &f, TFrmWhThBsdBillSearch *s, const QString &path)
{
    f.prompts().answerWith([&](const PromptRequest &r) {
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        files->selectNameFilter(QStringLiteral("CSV 数据 (*.csv)"));
        files->selectFile(path);
        return PromptAnswer{QDialog::Accepted, {}};
    });
    QFile::remove(path);
    s->btnExport->click();
    return readUtf8(path).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
} // namespace

class TestGrouping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dateKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<DateGrain>("grain");
        QTest::addColumn<QString>("key");
        QTest::newRow("day, compact") << "20240105" << DateGrain::Day << "2024-01-05";
        QTest::newRow("day, with time") << "2024-01-05 10:00:00" << DateGrain::Day << "2024-01-05";
        QTest::newRow("month") << "2024-02-29" << DateGrain::Month << "2024-02";
        QTest::newRow("week of the year before") << "20240101" << DateGrain::Week << "2024年第01周";
        QTest::newRow("last days in the next year's week")
                << "2024-12-30" << DateGrain::Week << "2025年第01周";
        QTest::newRow("sunday ends the week") << "2024-01-07" << DateGrain::Week << "2024年第01周";
        QTest::newRow("not a date") << "2024-13-01" << DateGrain::Month << "";
        QTest::newRow("text") << "破损" << DateGrain::Day << "";
    }
    void dateKeys()
    {
        QFETCH(QString, text);
        QFETCH(DateGrain, grain);
        QFETCH(QString, key);
        QCOMPARE(RecordGrouping::dateKey(text, grain), key);
    }

    // Each level made as a supervisor makes it; the totals are the database's group by.
    void totalsAreTheDatabasesGroupBy_data()
    {
        QTest::addColumn<QList<int>>("ways");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("grains");
        QTest::addColumn<QString>("sqlKey");
        QTest::newRow("reason (hidden column), from the bar")
                << QList<int>{int(Way::BarMenu)} << QStringList{"f_yymc"} << QList<int>{0}
                << kReason;
        QTest::newRow("goods, from the title") << QList<int>{int(Way::TitleMenu)}
                                               << QStringList{"f_spmc"} << QList<int>{0} << kGoods;
        QTest::newRow("reason then goods dropped")
                << QList<int>{int(Way::BarMenu), int(Way::Drop)} << QStringList{"f_yymc", "f_spmc"}
                << QList<int>{0, 0} << kReason + QStringLiteral(" || '/' || ") + kGoods;
        QTest::newRow("month of the making date, from the title")
                << QList<int>{int(Way::TitleMenu)} << QStringList{"f_zdrq"}
                << QList<int>{int(DateGrain::Month)} << kMonth;
        QTest::newRow("reason then month dropped")
                << QList<int>{int(Way::BarMenu), int(Way::Drop)} << QStringList{"f_yymc", "f_zdrq"}
                << QList<int>{0, int(DateGrain::Month)}
                << kReason + QStringLiteral(" || '/' || ") + kMonth;
    }
    void totalsAreTheDatabasesGroupBy()
    {
        QFETCH(QList<int>, ways);
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, grains);
        QFETCH(QString, sqlKey);
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        QCOMPARE(s->cdspass->recordCount(), 9);
        for (int i = 0; i < ways.size(); ++i)
            groupBy(s, Way(ways.at(i)), fields.at(i), DateGrain(grains.at(i)));
        QList<GroupLevel> expected;
        for (int i = 0; i < fields.size(); ++i)
            expected.append({fields.at(i), DateGrain(grains.at(i))});
        QCOMPARE(s->dgdView->groupLevels(), expected);
        const QMap<QString, Totals> sql = sqlGroups(f, sqlKey);
        QVERIFY(!sql.isEmpty());
        QCOMPARE(gridGroups(s->dgdView), sql);
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            s->window()->grab().save(QDir(snapshots).filePath(
                    QStringLiteral("grouping-%1.png").arg(QTest::currentDataTag())));
        // Each group's groups come in key order.
        const RecordGrouping &g = s->dgdView->gridModel()->grouping();
        for (const RecordGrouping::Node &node : g.nodes())
            for (int c = node.childBegin + 1; c < node.childEnd; ++c)
                QVERIFY(TextCollator().compare(g.keyText(g.children().at(c - 1)),
                                               g.keyText(g.children().at(c))) < 0);
        // The bar shows a button per level, and the grid a line per group and per row.
        for (const QString &field : fields)
            QVERIFY(s->GroupBar->levelButton(field));
        QCOMPARE(s->dgdView->model()->rowCount(),
                 9 + int(s->dgdView->gridModel()->grouping().nodes().size()));
        // The group's line shows its total under 报损数量 as the footer writes totals.
        const int qty = s->dgdView->columnOfField(QStringLiteral("f_bssl"));
        const int group = s->dgdView->gridModel()->groupAt(0);
        QCOMPARE(s->dgdView->model()->index(0, qty).data().toString(),
                 s->cdspass->numberText(
                         s->cdspass->fieldIndex(QStringLiteral("f_bssl")),
                         s->dgdView->gridModel()->grouping().nodes()[size_t(group)].sum));
        // Taking the levels off the bar leaves the rows as they were.
        for (const QString &field : fields)
            QTest::mouseClick(s->GroupBar->levelButton(field), Qt::LeftButton);
        QVERIFY(s->dgdView->groupLevels().isEmpty());
        QCOMPARE(s->dgdView->model()->rowCount(), 9);
    }

    // A group folds and unfolds with a click and with the keys, all of them with the bar.
    void foldAndUnfold_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("expanded"); // after the key, from unfolded
        QTest::newRow("minus") << int(Qt::Key_Minus) << false;
        QTest::newRow("left") << int(Qt::Key_Left) << false;
        QTest::newRow("plus keeps it open") << int(Qt::Key_Plus) << true;
        QTest::newRow("right keeps it open") << int(Qt::Key_Right) << true;
    }
    void foldAndUnfold()
    {
        QFETCH(int, key);
        QFETCH(bool, expanded);
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        TAdvCustomDBGridEh *grid = s->dgdView;
        const DBGridModel *m = grid->gridModel();
        const int groups = int(m->grouping().roots().size());
        QCOMPARE(m->rowCount(), 9 + groups);
        const int first = m->groupAt(0);
        const qint64 inFirst = m->grouping().nodes()[size_t(first)].count;
        grid->setFocus();
        grid->setCurrentIndex(m->index(0, 1));
        QTest::keyClick(grid, Qt::Key(key));
        QCOMPARE(m->grouping().nodes()[size_t(first)].expanded, expanded);
        QCOMPARE(m->rowCount(), 9 + groups - (expanded ? 0 : int(inFirst)));
        QCOMPARE(grid->currentIndex().row(), 0); // the group stays the current row
        // A click on the group's line turns it the other way.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(m->index(0, 1)).center());
        QCOMPARE(m->grouping().nodes()[size_t(first)].expanded, !expanded);
        // Keys on a record's row are the grid's own.
        grid->setCurrentIndex(m->index(m->rowCount() - 1, 1));
        QTest::keyClick(grid, Qt::Key_Minus);
        QCOMPARE(m->grouping().nodes()[size_t(first)].expanded, !expanded);

        QTest::mouseClick(s->GroupBar->btnCollapseAll, Qt::LeftButton);
        QCOMPARE(m->rowCount(), groups);
        QTest::mouseClick(s->GroupBar->btnExpandAll, Qt::LeftButton);
        QCOMPARE(m->rowCount(), 9 + groups);
        // The current record follows a record's row, not a group's.
        grid->setCurrentIndex(m->index(1, 0));
        QCOMPARE(s->cdspass->recNo(), m->recordRow(1));
    }

    // A double click opens the bill of the record under the group lines; on a group's
    // line it opens none.
    void doubleClickOpensTheRowsBill()
    {
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        const QAbstractItemModel *m = s->dgdView->model();
        int row = -1;
        for (int r = 0; r < m->rowCount() && row < 0; ++r)
            if (m->index(r, 0).data().toString() == QStringLiteral("202401100001") &&
                m->index(r, 1).data().toString() == QStringLiteral("1"))
                row = r;
        QVERIFY(row > 0);
        QString shown;
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *form = r.dialog->findChild<QWidget *>(QStringLiteral("dgdBill"));
            Q_UNUSED(form);
            shown = r.dialog->objectName();
            return PromptAnswer{QDialog::Accepted, {}};
        });
        const int before = f.prompts().count();
        s->dgdView->setCurrentIndex(m->index(0, 0)); // a group's line
        s->dgdViewDblClick();
        QCOMPARE(f.prompts().count(), before);
        s->dgdView->setCurrentIndex(m->index(row, 0));
        s->dgdViewDblClick();
        QCOMPARE(f.prompts().count(), before + 1);
        QCOMPARE(s->cdspass->fieldText(QStringLiteral("f_djh")), QStringLiteral("202401100001"));
        QCOMPARE(s->cdspass->fieldText(QStringLiteral("f_yymc")), QStringLiteral("系统调整"));
    }

    // A group line's label longer than its cell runs on over the empty cells to its right,
    // whole, as far as the cell of its total; frozen or not.
    void groupLabelsRunOverEmptyCells_data()
    {
        QTest::addColumn<int>("frozen");
        QTest::newRow("scrolling columns") << 0;
        QTest::newRow("a frozen first column") << 1;
    }
    void groupLabelsRunOverEmptyCells()
    {
        QFETCH(int, frozen);
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        TAdvDBGridEh *grid = s->dgdView;
        grid->setFrozenCols(frozen);
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        // The first column made narrow, as a clerk drags its edge.
        grid->horizontalHeader()->resizeSection(0, 40);
        QCOMPARE(grid->Columns(0).width, 40);
        const DBGridModel *m = grid->gridModel();
        int row = -1;
        for (int r = 0; r < m->rowCount() && row < 0; ++r)
            if (m->groupAt(r) >= 0)
                row = r;
        QVERIFY(row >= 0);
        const QString label = m->groupCellText(m->groupAt(row), 0);
        QVERIFY2(label.contains(QStringLiteral("条)")), qPrintable(label));
        QFont bold = grid->font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(label);
        QVERIFY(needed > 40);

        const int qty = grid->columnOfField(QStringLiteral("f_bssl"));
        const QRect run = grid->groupLabelRect(grid, row);
        QVERIFY2(run.width() > needed, qPrintable(QString::number(run.width())));
        QVERIFY(run.right() < grid->visualRect(m->index(row, qty)).left());

        // Drawn: the label's text stands in the empty cell beside its own.
        const QImage image = grid->grab().toImage();
        const auto darkIn = [&](int col) {
            QRect cell = grid->visualRect(m->index(row, col));
            cell.moveTopLeft(grid->viewport()->mapTo(grid, cell.topLeft()));
            int n = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x < cell.right(); ++x)
                    n += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
            return n;
        };
        QVERIFY2(darkIn(1) > 10, qPrintable(QString::number(darkIn(1))));
        // A record's line leaves its cells as they are.
        QVERIFY(grid->groupLabelRect(grid, row + 1).isEmpty());
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            image.save(QDir(snapshots).filePath(
                    QStringLiteral("grouplabels-%1.png").arg(QTest::currentDataTag())));
    }

    // Groups ordered by their total, largest first, and back by key; the chart's list
    // follows.
    void orderByTotal()
    {
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        groupBy(s, Way::TitleMenu, QStringLiteral("f_spmc"));
        TAdvCustomDBGridEh *grid = s->dgdView;
        const QMap<QString, Totals> sql = sqlGroups(f, kGoods);
        QStringList byKey;
        for (const GroupSummary &g : grid->firstLevelGroups())
            byKey << g.key;
        std::unique_ptr<QMenu> menu(grid->titleMenu(0, grid));
        menu->findChild<QAction *>(QStringLiteral("actOrderBySum"))->trigger();
        QCOMPARE(grid->groupOrder(), GroupOrder::BySum);
        QCOMPARE(s->GroupBar->cbOrder->currentIndex(), 1);
        const QList<GroupSummary> bySum = grid->firstLevelGroups();
        QCOMPARE(bySum.size(), sql.size());
        for (int i = 0; i < bySum.size(); ++i) {
            QCOMPARE(bySum.at(i).sum, sql.value(bySum.at(i).key).sum);
            QCOMPARE(bySum.at(i).count, sql.value(bySum.at(i).key).count);
            if (i > 0)
                QVERIFY(bySum.at(i - 1).sum >= bySum.at(i).sum);
        }
        // The grid's first line is the largest group.
        QVERIFY(grid->model()->index(0, 0).data().toString().contains(bySum.first().key));
        menu.reset(grid->titleMenu(0, grid));
        menu->findChild<QAction *>(QStringLiteral("actOrderByKey"))->trigger();
        QStringList again;
        for (const GroupSummary &g : grid->firstLevelGroups())
            again << g.key;
        QCOMPARE(again, byKey);
    }

    // Groups of the filtered rows; a first-level group picked (as a chart's bar) filters to
    // it on top of the filter, and lets go again.
    void groupsOfTheFilteredRows()
    {
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        TAdvCustomDBGridEh::ApplyFilter(*s->cdspass, QStringLiteral("f_spbm = '010101'"), {}, {});
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        const QString cond = QStringLiteral("cb.f_spbm = '010101'");
        QCOMPARE(gridGroups(s->dgdView), sqlGroups(f, kReason, cond));
        const int filtered = s->cdspass->recordCount();

        // What draws the first level hears of it once the grid shows the new groups.
        QList<int> rowsWhenTold;
        connect(s->dgdView, &TAdvCustomDBGridEh::groupsChanged, s,
                [&] { rowsWhenTold << s->dgdView->model()->rowCount(); });
        QVERIFY(s->dgdView->filterToGroup(QStringLiteral("破损")));
        QVERIFY(!rowsWhenTold.isEmpty());
        QCOMPARE(rowsWhenTold.last(), s->cdspass->recordCount() + 1);
        QCOMPARE(s->dgdView->firstLevelGroups().size(), 1);
        const QMap<QString, Totals> both =
                sqlGroups(f, kReason, cond + QStringLiteral(" and yy.f_yymc = '破损'"));
        QCOMPARE(s->cdspass->recordCount(), int(both.value(QStringLiteral("破损")).count));
        QCOMPARE(gridGroups(s->dgdView), both);
        QCOMPARE(s->dgdView->footerText(0),
                 QStringLiteral("合计:%1条").arg(both.value(QStringLiteral("破损")).count));
        QVERIFY(!s->dgdView->filterToGroup(QStringLiteral("没有的原因")));
        s->dgdView->clearGroupFilter();
        QCOMPARE(s->cdspass->recordCount(), filtered);
        QCOMPARE(s->cdspass->filter(), QStringLiteral("f_spbm = '010101'"));

        // A month picked filters to the days of that month.
        s->dgdView->setGroupLevels({{QStringLiteral("f_zdrq"), DateGrain::Month}});
        QVERIFY(s->dgdView->filterToGroup(QStringLiteral("2024-01")));
        QCOMPARE(gridGroups(s->dgdView),
                 sqlGroups(f, kMonth, cond + QStringLiteral(" and zb.f_zdrq like '202401%'")));
    }

    // The grouping is kept in the screen's layout section and comes back with the screen.
    void keptAcrossReopening()
    {
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        groupBy(s, Way::TitleMenu, QStringLiteral("f_zdrq"), DateGrain::Week);
        std::unique_ptr<QMenu> menu(s->dgdView->titleMenu(0, s->dgdView));
        menu->findChild<QAction *>(QStringLiteral("actOrderBySum"))->trigger();
        menu.reset();
        const QString section = s->layoutSection();
        s->close();
        QTRY_VERIFY(!f.screenAlive());
        QString kept;
        ReadIniText(kIniFileName, section, QStringLiteral("GroupBy"), kept, QString(), QString());
        QCOMPARE(kept, QStringLiteral("f_yymc,f_zdrq:week"));

        auto *again = searched(f);
        const QList<GroupLevel> levels{{QStringLiteral("f_yymc"), DateGrain::None},
                                       {QStringLiteral("f_zdrq"), DateGrain::Week}};
        QCOMPARE(again->dgdView->groupLevels(), levels);
        QCOMPARE(again->dgdView->groupOrder(), GroupOrder::BySum);
        QCOMPARE(again->GroupBar->cbOrder->currentIndex(), 1);
        QVERIFY(again->GroupBar->levelButton(QStringLiteral("f_zdrq")));
        // 破损 in two weeks, 过期 in three, 系统调整 in one.
        QCOMPARE(gridGroups(again->dgdView).size(), 6);
    }

    // The CSV export of a grouped grid: a line per group with its total under 报损数量,
    // its rows, and the grand total last; ungrouped again, the file is as before.
    void exportOfAGroupedGrid()
    {
        QTemporaryDir dir;
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        const QString path = dir.filePath(QStringLiteral("rows.csv"));
        const QStringList plain = exportCsv(f, s, path);
        QCOMPARE(plain.size(), 10);
        const QByteArray plainBytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        const QStringList lines = exportCsv(f, s, path);
        const QMap<QString, Totals> sql = sqlGroups(f, kReason);
        QCOMPARE(lines.size(), 1 + 9 + int(sql.size()) + 1);
        const int qty = int(lines.first().split(u';').indexOf(QStringLiteral("报损数量")));
        QVERIFY(qty > 0);
        const int field = s->cdspass->fieldIndex(QStringLiteral("f_bssl"));
        int groupLines = 0;
        for (const QString &line : lines) {
            if (!line.startsWith(QStringLiteral("原因名称: ")))
                continue;
            ++groupLines;
            const QStringList cells = line.split(u';');
            const QString key = cells.first().mid(6).section(QStringLiteral(" ("), 0, 0);
            QVERIFY2(sql.contains(key), qPrintable(line));
            QCOMPARE(cells.first(),
                     QStringLiteral("原因名称: %1 (%2条)").arg(key).arg(sql.value(key).count));
            QCOMPARE(cells.at(qty), s->cdspass->numberText(field, sql.value(key).sum));
        }
        QCOMPARE(groupLines, int(sql.size()));
        double total = 0;
        for (const Totals &t : sql)
            total += t.sum;
        const QStringList last = lines.last().split(u';');
        QCOMPARE(last.first(), QStringLiteral("总计 (9条)"));
        QCOMPARE(last.at(qty), s->cdspass->numberText(field, total));

        QTest::mouseClick(s->GroupBar->levelButton(QStringLiteral("f_yymc")), Qt::LeftButton);
        exportCsv(f, s, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), plainBytes);
    }

    // A folded group is written as its group line alone, in every row format; what the export
    // says counts the rows the file holds and the rows a fold left out.
    void exportSaysTheRowsItWrote_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("fold"); // 0: none, 1: the first group, 2: all
        QTest::newRow("csv, the first group folded") << QStringLiteral("CSV 数据 (*.csv)") << 1;
        QTest::newRow("text, all folded") << QStringLiteral("文本数据 (*.txt)") << 2;
        QTest::newRow("html, none folded") << QStringLiteral("网页数据表 (*.html)") << 0;
        QTest::newRow("html, the first group folded") << QStringLiteral("网页数据表 (*.html)") << 1;
    }
    void exportSaysTheRowsItWrote()
    {
        QFETCH(QString, filter);
        QFETCH(int, fold);
        QTemporaryDir dir;
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        TAdvCustomDBGridEh *grid = s->dgdView;
        const DBGridModel *m = grid->gridModel();
        const qint64 inFirst = m->grouping().nodes()[size_t(m->groupAt(0))].count;
        if (fold == 1) {
            grid->setFocus();
            grid->setCurrentIndex(m->index(0, 1));
            QTest::keyClick(grid, Qt::Key_Minus);
        } else if (fold == 2) {
            QTest::mouseClick(s->GroupBar->btnCollapseAll, Qt::LeftButton);
        }
        const qint64 expected = fold == 0 ? 9 : fold == 1 ? 9 - inFirst : 0;

        const QString path = dir.filePath(QStringLiteral("rows"));
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *files = qobject_cast<QFileDialog *>(r.dialog);
            if (!files)
                return PromptAnswer{ModalResult::None, {}};
            files->selectNameFilter(filter);
            files->selectFile(path);
            return PromptAnswer{QDialog::Accepted, {}};
        });
        f.prompts().answer(ModalResult::OK);
        s->btnExport->click();
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        const QString file = QDir(dir.path()).entryList(QDir::Files).value(0);
        QVERIFY(!file.isEmpty());
        const QString text = readUtf8(dir.filePath(file));
        qint64 rows = 0;
        if (file.endsWith(QLatin1String(".html"))) {
            rows = text.count(QStringLiteral("<tr><td"));
        } else {
            const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            for (const QString &line : lines.mid(1))
                rows += line.startsWith(QStringLiteral("原因名称: ")) ||
                                        line.startsWith(QStringLiteral("总计 ("))
                                ? 0
                                : 1;
        }
        QCOMPARE(rows, expected);
        QString said = QStringLiteral("已导出 %1 条记录到\n%2")
                               .arg(expected)
                               .arg(QDir::toNativeSeparators(dir.filePath(file)));
        if (expected < 9)
            said += QStringLiteral("\n折叠的分组只导出了分组行，其中 %1 条记录未导出；"
                                   "展开分组后再导出可包含它们。")
                            .arg(9 - expected);
        QCOMPARE(f.prompts().texts().last(), said);
    }

    // The preview prints the grid's lines, group lines included, each as the grid shows it,
    // and reads them from the screen's own rows rather than from a copy of them.
    void previewPrintsTheGridsLines_data()
    {
        QTest::addColumn<QString>("groupField");
        QTest::newRow("ungrouped") << QString();
        QTest::newRow("grouped") << QStringLiteral("f_yymc");
    }
    void previewPrintsTheGridsLines()
    {
        QFETCH(QString, groupField);
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        if (!groupField.isEmpty())
            groupBy(s, Way::BarMenu, groupField);
        QList<int> shown;
        for (int i = 0; i < s->dgdView->columnsCount(); ++i)
            if (s->dgdView->Columns(i).visible && s->dgdView->Columns(i).width > 0)
                shown << i;
        // A group's label prints in its title form ("原因名称: 过期 (3条)") instead of the
        // grid's with the fold mark.
        const DBGridModel *m = s->dgdView->gridModel();
        QList<QStringList> grid;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList line;
            for (const int c : shown)
                line << (m->groupAt(r) >= 0 && c == m->groupLabelColumn()
                                 ? m->groupTitleLabel(m->groupAt(r))
                                 : m->index(r, c).data().toString())
                                .trimmed();
            grid << line;
        }
        QList<QStringList> printed;
        bool readsTheGrid = false;
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
            if (!d)
                return PromptAnswer{ModalResult::None, {}};
            TReportEngine &e = d->engine();
            readsTheGrid = dynamic_cast<const GridPrintRows *>(
                                   e.datasetSource(QStringLiteral("cdspass"))) != nullptr;
            e.countPages();
            const int data = e.reportTemplate().bandIndex(ReportBandType::MasterData);
            for (int page = 0; page < e.pageCount(); ++page) {
                const QList<ReportPlacement> placed = e.pageLayout(page).placements;
                for (int p = 0; p < placed.size(); ++p) {
                    if (placed.at(p).band != data)
                        continue;
                    QStringList line;
                    for (int i = 0; i < shown.size(); ++i)
                        line << e.itemText(page, p, i).trimmed();
                    printed << line;
                }
            }
            return PromptAnswer{QDialog::Rejected, {}};
        });
        s->btnPreview->click();
        QVERIFY(readsTheGrid);
        const qsizetype groups = groupField.isEmpty() ? 0 : sqlGroups(f, kReason).size();
        QCOMPARE(grid.size(), s->cdspass->recordCount() + groups);
        QCOMPARE(printed, grid);
    }

    // The printed list of a grouped grid holds the group lines with their totals; 只打合计
    // prints them without the rows.
    void printOfAGroupedGrid_data()
    {
        QTest::addColumn<bool>("onlyTotals");
        QTest::newRow("标准打印") << false;
        QTest::newRow("只打合计") << true;
    }
    void printOfAGroupedGrid()
    {
        QFETCH(bool, onlyTotals);
        if (!TestPrinter::available())
            QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
        EntryFixture f(QString::fromUtf8(kMoreLines));
        auto *s = searched(f);
        groupBy(s, Way::BarMenu, QStringLiteral("f_yymc"));
        f.prompts().answer(ModalResult::OK);
        // The print button's menu picks the kind and prints.
        TestPrinter printer;
        (onlyTotals ? s->Msum : s->MAll)->trigger();
        const QString pdf = printer.printed();
        QVERIFY(!pdf.isEmpty());
        const QString text = TestPrinter::text(pdf, {QStringLiteral("-layout")});
        const int field = s->cdspass->fieldIndex(QStringLiteral("f_bssl"));
        const QMap<QString, Totals> sql = sqlGroups(f, kReason);
        for (auto it = sql.cbegin(); it != sql.cend(); ++it) {
            const QString label =
                    QStringLiteral("原因名称: %1 (%2条)").arg(it.key()).arg(it->count);
            const QString line = text.section(label, 1, 1).section(u'\n', 0, 0);
            QVERIFY2(!line.isNull(), qPrintable(label + QStringLiteral("\n") + text));
            QVERIFY2(line.contains(s->cdspass->numberText(field, it->sum)), qPrintable(line));
        }
        QVERIFY(text.contains(QStringLiteral("合计:9条")));
        QCOMPARE(text.contains(QStringLiteral("202401120001")), !onlyTotals);
    }
};

QTEST_MAIN(TestGrouping)
#include "tst_grouping.moc"
