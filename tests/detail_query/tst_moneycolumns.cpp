// The detail query's money columns and its 本人确认 mark on the reference host over a fixture
// whose lines of January hold their values (December's table has no such columns, as a
// database from before): hidden until chosen, an old layout unchanged, values with two
// decimals and empty where a line has none, the footer, the group totals and the chart
// against the database's own sums over the same rows, the mark filtered and grouped on, and
// the exports and the printed list carrying what is shown.

#include "AdvDBGridEh.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "EntryFixture.h"
#include "GroupBar.h"
#include "GroupChartPane.h"
#include "RecordGrouping.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportFonts.h"
#include "ReportItemPainter.h"
#include "ReportPageSetupDialog.h"
#include "ReportPreviewDialog.h"
#include "ReportTemplate.h"
#include "SearchedScreen.h"
#include "UnitChooseDBFields.h"
#include "UnitQuerySet.h"
#include "UnitThBsdBillSearch.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// January's lines get the values; one line of a bill made before has none, another lacks
// its cost.
const char *const kValues = R"SQL(
update tb202401_thbsdcb set f_lsdj=3.5, f_lsje=3.5*f_bssl, f_zydj=2.1, f_zyje=2.1*f_bssl
  where f_spbm='010101' and f_djh<>'202401100001';
update tb202401_thbsdcb set f_lsdj=3, f_lsje=3*f_bssl, f_zydj=1.85, f_zyje=1.85*f_bssl
  where f_djh='202401050001' and f_dnxh=1;
update tb202401_thbsdcb set f_lsdj=3.5, f_lsje=3.5 where f_djh='202401100001' and f_dnxh=0;
)SQL";

const QStringList kMoney{"f_lsdj", "f_lsje", "f_zydj", "f_zyje"};
const QStringList kNewColumns = kMoney + QStringList{"f_brqr"};
const QStringList kNewTitles{"零售单价", "零售金额", "成本单价", "成本金额", "本人确认"};
const QString kMonth = QStringLiteral("202401");

/// Ticks the columns of these titles in the column chooser (F3) and confirms it.
void chooseColumns(EntryFixture &f, TFrmWhThBsdBillSearch *s, const QStringList &titles)
{
    f.prompts().answerWith([&](const PromptRequest &r) {
        auto *list = r.dialog->findChild<QListWidget *>(QStringLiteral("ltvChoose"));
        if (!list)
            return PromptAnswer{ModalResult::Cancel, {}};
        for (int i = 0; i < list->count(); ++i) {
            if (titles.contains(list->item(i)->text()) &&
                list->item(i)->checkState() != Qt::Checked) {
                list->setCurrentRow(i);
                QTest::keyClick(list, Qt::Key_Space);
            }
        }
        QTest::mouseClick(r.dialog->findChild<QPushButton *>(QStringLiteral("btnok")),
                          Qt::LeftButton);
        return PromptAnswer{r.dialog->result(), {}};
    });
    QTest::keyClick(s->dgdView, Qt::Key_F3);
}

bool shown(TFrmWhThBsdBillSearch *s, const QString &field)
{
    const int col = s->dgdView->columnOfField(field);
    return col >= 0 && s->dgdView->Columns(col).visible && !s->dgdView->isColumnHidden(col);
}

/// The grid's text of field on every record row, keyed by bill and line.
QMap<QString, QString> gridTexts(TFrmWhThBsdBillSearch *s, const QString &field)
{
    const QAbstractItemModel *m = s->dgdView->model();
    const int col = s->dgdView->columnOfField(field);
    const int bill = s->dgdView->columnOfField(QStringLiteral("f_djh"));
    const int line = s->dgdView->columnOfField(QStringLiteral("f_dnxh"));
    QMap<QString, QString> out;
    for (int r = 0; r < m->rowCount(); ++r)
        out.insert(m->index(r, bill).data().toString() + u'/' + m->index(r, line).data().toString(),
                   m->index(r, col).data().toString());
    return out;
}

/// One value per January line read straight from the database, keyed by bill and line;
/// a line whose value is null is absent (the concatenation is null).
QMap<QString, QString> sqlValues(EntryFixture &f, const QString &expr)
{
    QMap<QString, QString> out;
    const QString rows =
            f.scalar(QStringLiteral("select group_concat(cb.f_djh || '/' || cb.f_dnxh || '=' || "
                                    "%1) from tb%2_thbsdcb cb left join tbyyda yy on "
                                    "yy.f_yybm = cb.f_yybm")
                             .arg(expr, kMonth))
                    .toString();
    for (const QString &r : rows.split(u',', Qt::SkipEmptyParts))
        out.insert(r.section(u'=', 0, 0), r.section(u'=', 1));
    return out;
}

/// The same as the grid should write it: two decimals, empty for none.
QMap<QString, QString> sqlTexts(EntryFixture &f, const QString &field)
{
    const QMap<QString, QString> values = sqlValues(f, QStringLiteral("cb.") + field);
    QMap<QString, QString> out;
    for (const QString &line : sqlValues(f, QStringLiteral("cb.f_spbm")).keys())
        out.insert(line, values.contains(line)
                                 ? QString::number(values.value(line).toDouble(), 'f', 2)
                                 : QString());
    return out;
}

/// The plain sums of field (empty: lines) by reason over January's lines of the goods given
/// (all when empty), from the database's values: reason → total, and "" → the grand total.
QMap<QString, double> sqlTotals(EntryFixture &f, const QString &field, const QString &goods = {})
{
    const QMap<QString, QString> values = field.isEmpty()
                                                  ? QMap<QString, QString>()
                                                  : sqlValues(f, QStringLiteral("cb.") + field);
    const QMap<QString, QString> reasons = sqlValues(f, QStringLiteral("yy.f_yymc"));
    const QMap<QString, QString> codes = sqlValues(f, QStringLiteral("cb.f_spbm"));
    QMap<QString, double> out;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        if (!goods.isEmpty() && it.value() != goods)
            continue;
        const double v = field.isEmpty() ? 1 : values.value(it.key()).toDouble();
        out[reasons.value(it.key())] += v;
        out[QString()] += v;
    }
    return out;
}

void pickMeasure(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

void groupByBar(TFrmWhThBsdBillSearch *s, const QString &field)
{
    QMenu *menu = s->GroupBar->btnAddLevel->menu();
    Q_EMIT menu->aboutToShow();
    QAction *a = menu->findChild<QAction *>(QStringLiteral("actAddLevel_") + field);
    QVERIFY(a && a->isEnabled());
    a->trigger();
}

/// A filter typed into the filter dialog: one expression, confirmed.
void filterWith(EntryFixture &f, TFrmWhThBsdBillSearch *s, const QString &label,
                const QString &value)
{
    f.prompts().answerWith([=](const PromptRequest &r) {
        auto *d = qobject_cast<TFrmQuerySet *>(r.dialog);
        if (!d)
            return PromptAnswer{ModalResult::Cancel, {}};
        d->show();
        d->cbxField->setCurrentIndex(d->cbxField->findText(label));
        d->cbxFactor->setCurrentIndex(d->cbxFactor->findText(QStringLiteral("等于")));
        d->editValue->insert(value);
        QTest::mouseClick(d->btnAddLogic, Qt::LeftButton);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        return PromptAnswer{d->result(), {}};
    });
    QTest::mouseClick(s->ButFilter, Qt::LeftButton);
}

/// A text a line cannot break: no space and no Chinese character in it.
bool unbreakable(const QString &text)
{
    return !text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch.isSpace() || ch.unicode() >= 0x2E80;
    });
}

/// What the printed list does wrong on its pages: a text that cannot wrap cut by its cell, a
/// group label over two lines, wider than its run or over a text. Counts the group lines and
/// the records looked at.
QStringList printFaults(const TReportEngine &e, int *groupLines, int *records)
{
    QStringList faults;
    const ReportTemplate &t = e.reportTemplate();
    for (int page = 0; page < e.pageCount(); ++page) {
        const QList<ReportPlacement> placed = e.pageLayout(page).placements;
        for (int p = 0; p < placed.size(); ++p) {
            const ReportBand &band = t.bands.at(placed.at(p).band);
            if (band.type != ReportBandType::ColumnHeader &&
                band.type != ReportBandType::MasterData &&
                band.type != ReportBandType::ReportSummary)
                continue;
            if (e.itemOutput(page, p, 0).runs) {
                ++*groupLines;
                const ReportItem &label = band.items.first();
                const QRectF run = e.itemRunRect(page, p, 0);
                const double inner = run.width() - 2 * label.padding;
                const ReportItemPainter::FittedLine line =
                        ReportItemPainter::fitLine(label.font, e.itemText(page, p, 0), inner);
                ReportFontStyle drawn = label.font;
                drawn.size *= line.scale;
                if (ReportFonts::textWidth(drawn, line.text) > inner)
                    faults << QStringLiteral("wider than its run: ") + line.text;
                if (e.placementHeight(page, p) > band.height)
                    faults << QStringLiteral("two lines: ") + line.text;
                for (int i = 1; i < band.items.size(); ++i)
                    if (!e.itemText(page, p, i).isEmpty() &&
                        e.itemRect(page, p, i).left() < run.right() - 0.01)
                        faults << QStringLiteral("over a text: ") + line.text;
                continue;
            }
            if (band.type == ReportBandType::MasterData)
                ++*records;
            for (int i = 0; i < band.items.size(); ++i) {
                const QString text = e.itemText(page, p, i);
                const ReportItem &it = band.items.at(i);
                if (unbreakable(text) &&
                    ReportFonts::textWidth(it.font, text) >
                            e.itemRect(page, p, i).width() - 2 * it.padding + 0.01)
                    faults << QStringLiteral("cut: ") + text;
            }
        }
    }
    return faults;
}

QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

/// Exports through the screen's 导出 in the format of filter; what a reader finds in the file
/// (a workbook's shared texts and its sheet).
QString exported(EntryFixture &f, TFrmWhThBsdBillSearch *s, const QString &filter,
                 const QString &path)
{
    f.prompts().answerWith([&](const PromptRequest &r) {
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        files->selectNameFilter(filter);
        files->selectFile(path);
        return PromptAnswer{QDialog::Accepted, {}};
    });
    QFile::remove(path);
    s->btnExport->click();
    if (!path.endsWith(QLatin1String(".xlsx")))
        return readUtf8(path);
    QString out;
    for (const char *member : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QString::fromLatin1(member)});
        p.waitForFinished();
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    return out;
}
} // namespace

class TestMoneyColumns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hiddenUntilChosen_data()
    {
        QTest::addColumn<bool>("oldLayout"); // a layout saved before the columns came
        QTest::newRow("no layout saved") << false;
        QTest::newRow("a layout saved before") << true;
    }
    void hiddenUntilChosen()
    {
        QFETCH(bool, oldLayout);
        EntryFixture f(QString::fromUtf8(kValues));
        const QString section = QStringLiteral("WhThBsdBill0");
        const QStringList old{"f_djh",   "f_dnxh",   "f_spbm",  "f_spmc",  "f_bssl",
                              "f_ycwbm", "f_mbcwbm", "f_zt",    "f_zdrq",  "f_zdrbm",
                              "f_zdrmc", "f_qrrq",   "f_qrrbm", "f_qrrmc", "f_yymc"};
        if (oldLayout)
            for (const QString &field : old)
                WriteIniText(kIniFileName, section, field, QString(),
                             field == QLatin1String("f_spmc") ? QStringLiteral("0,120")
                                                              : QStringLiteral("1,90"));
        auto *s = searched(f, QDate(2024, 1, 1));
        for (const QString &field : kNewColumns)
            QVERIFY2(!shown(s, field), qPrintable(field));
        // The old layout is as it was saved.
        QCOMPARE(shown(s, QStringLiteral("f_spmc")), !oldLayout);
        QCOMPARE(shown(s, QStringLiteral("f_yymc")), oldLayout);
        if (oldLayout)
            QCOMPARE(s->dgdView->Columns(s->dgdView->columnOfField(QStringLiteral("f_djh"))).width,
                     90);
        chooseColumns(f, s, kNewTitles);
        for (const QString &field : kNewColumns)
            QVERIFY2(shown(s, field), qPrintable(field));
        s->close();
        QTRY_VERIFY(!f.screenAlive());
        auto *again = searched(f, QDate(2024, 1, 1));
        for (const QString &field : kNewColumns)
            QVERIFY2(shown(again, field), qPrintable(field));
    }

    // Two decimals, empty where the line has no value; a month whose table has no value
    // columns shows them all empty and adds nothing up.
    void valuesShowOrStayEmpty()
    {
        EntryFixture f(QString::fromUtf8(kValues));
        auto *s = searched(f, QDate(2024, 1, 1));
        chooseColumns(f, s, kNewTitles);
        QCOMPARE(s->cdspass->recordCount(), 5);
        for (const QString &field : kMoney) {
            const QMap<QString, QString> texts = gridTexts(s, field);
            QCOMPARE(texts, sqlTexts(f, field));
            QVERIFY(texts.values().contains(QString())); // the old bill's line
        }
        QCOMPARE(gridTexts(s, QStringLiteral("f_lsje")).value(QStringLiteral("202401050001/0")),
                 QStringLiteral("14.00"));

        auto *old = searched(f, QDate(2023, 12, 1), QDate(2023, 12, 31));
        QCOMPARE(old->cdspass->recordCount(), 1);
        for (const QString &field : kMoney) {
            const int col = old->dgdView->columnOfField(field);
            QCOMPARE(old->dgdView->model()->index(0, col).data().toString(), QString());
        }
        const int retail = old->dgdView->columnOfField(QStringLiteral("f_lsje"));
        QCOMPARE(old->dgdView->footerText(retail), QStringLiteral("0.00"));
    }

    // The footer, the groups' totals and the chart add up the same rows as the database,
    // whatever is measured, lines without a value adding nothing.
    void totalsAreTheDatabasesSums_data()
    {
        QTest::addColumn<QString>("measure"); // as the group bar lists it
        QTest::addColumn<QString>("field");   // what it totals; empty: lines
        QTest::addColumn<QString>("goods");   // filtered to these goods first; empty: none
        QTest::newRow("quantity, as before") << "报损数量"
                                             << "f_bssl"
                                             << "";
        QTest::newRow("retail value") << "零售金额"
                                      << "f_lsje"
                                      << "";
        QTest::newRow("cost value") << "成本金额"
                                    << "f_zyje"
                                    << "";
        QTest::newRow("lines") << "行数"
                               << ""
                               << "";
        QTest::newRow("retail value of filtered rows") << "零售金额"
                                                       << "f_lsje"
                                                       << "010102";
        QTest::newRow("cost value of filtered rows") << "成本金额"
                                                     << "f_zyje"
                                                     << "010101";
    }
    void totalsAreTheDatabasesSums()
    {
        QFETCH(QString, measure);
        QFETCH(QString, field);
        QFETCH(QString, goods);
        EntryFixture f(QString::fromUtf8(kValues));
        auto *s = searched(f, QDate(2024, 1, 1));
        chooseColumns(f, s, kNewTitles);
        if (!goods.isEmpty())
            filterWith(f, s, QStringLiteral("商品编码"), goods);
        // The footer totals every value column shown, over the rows shown.
        for (const QString &total :
             {QStringLiteral("f_bssl"), QStringLiteral("f_lsje"), QStringLiteral("f_zyje")}) {
            const double sum = sqlTotals(f, total, goods).value(QString());
            QCOMPARE(s->dgdView->footerText(s->dgdView->columnOfField(total)),
                     QString::number(sum, 'f', 2));
        }

        // Grouped by reason, measured as picked in the group bar; the chart follows.
        QCOMPARE(s->GroupBar->cbMeasure->currentText(), QStringLiteral("报损数量"));
        groupByBar(s, QStringLiteral("f_yymc"));
        pickMeasure(s->GroupBar->cbMeasure, measure);
        QCOMPARE(s->dgdView->groupMeasure(), field);
        const QMap<QString, double> expected = sqlTotals(f, field, goods);
        const RecordGrouping &g = s->dgdView->gridModel()->grouping();
        QMap<QString, double> grouped;
        double total = 0;
        for (const GroupSummary &group : g.firstLevel()) {
            const double value = field.isEmpty() ? double(group.count) : group.sum;
            grouped.insert(group.key, value);
            total += value;
        }
        grouped.insert(QString(), total);
        QCOMPARE(grouped.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(std::fabs(grouped.value(it.key()) - it.value()) < 1e-6, qPrintable(it.key()));
        // A group's line shows its total under the measured column, as the footer writes it.
        if (!field.isEmpty()) {
            const int col = s->dgdView->columnOfField(field);
            const int row = s->dgdView->gridModel()->rowOfGroup(g.roots().first());
            const double first = g.nodes()[size_t(g.roots().first())].sum;
            QCOMPARE(s->dgdView->model()->index(row, col).data().toString(),
                     QString::number(first, 'f', 2));
        }

        QTest::mouseClick(s->btnChart, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(s->ChartPane->measureBox()->currentText(), measure);
        QMap<QString, double> drawn;
        for (const GroupChartPane::Item &i : s->ChartPane->items())
            drawn.insert(i.key, i.value);
        QMap<QString, double> groups = expected;
        groups.remove(QString());
        QCOMPARE(drawn.keys(), groups.keys());
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            QVERIFY2(std::fabs(drawn.value(it.key()) - it.value()) < 1e-6, qPrintable(it.key()));

        // Ungrouped, the chart counts the rows itself: the same values.
        QTest::mouseClick(s->GroupBar->levelButton(QStringLiteral("f_yymc")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(s->ChartPane->measureBox()->currentText(), measure);
        drawn.clear();
        for (const GroupChartPane::Item &i : s->ChartPane->items())
            drawn.insert(i.key, i.value);
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            QVERIFY2(std::fabs(drawn.value(it.key()) - it.value()) < 1e-6, qPrintable(it.key()));
    }

    // The measure is kept with the grouping; a layout saved before it keeps the quantity.
    void measureKeptWithTheGrouping()
    {
        EntryFixture f(QString::fromUtf8(kValues));
        const QString section = QStringLiteral("WhThBsdBill0");
        WriteIniText(kIniFileName, section, QStringLiteral("GroupBy"), QString(),
                     QStringLiteral("f_yymc"));
        auto *s = searched(f, QDate(2024, 1, 1));
        QCOMPARE(s->dgdView->groupMeasure(), QStringLiteral("f_bssl"));
        QCOMPARE(s->GroupBar->cbMeasure->currentText(), QStringLiteral("报损数量"));
        QCOMPARE(s->ChartPane->measureBox()->currentText(), QStringLiteral("报损数量"));
        // Chosen in the chart, the groups total it too.
        QTest::mouseClick(s->btnChart, Qt::LeftButton);
        s->ChartPane->measureBox()->setCurrentIndex(
                s->ChartPane->measureBox()->findText(QStringLiteral("成本金额")));
        QCOMPARE(s->dgdView->groupMeasure(), QStringLiteral("f_zyje"));
        QCOMPARE(s->GroupBar->cbMeasure->currentText(), QStringLiteral("成本金额"));
        pickMeasure(s->GroupBar->cbMeasure, QStringLiteral("行数"));
        s->close();
        QTRY_VERIFY(!f.screenAlive());
        auto *again = searched(f, QDate(2024, 1, 1));
        QCOMPARE(again->dgdView->groupMeasure(), QString());
        QCOMPARE(again->GroupBar->cbMeasure->currentText(), QStringLiteral("行数"));
        QCOMPARE(again->ChartPane->measureBox()->currentText(), QStringLiteral("行数"));
        // Ordered by their measure, the groups go by their line count.
        again->dgdView->setGroupOrder(GroupOrder::BySum);
        QStringList order;
        for (const GroupSummary &g : again->dgdView->gridModel()->grouping().firstLevel())
            order << QStringLiteral("%1|%2").arg(g.key).arg(g.count);
        QCOMPARE(order, (QStringList{"破损|3", "过期|1", "系统调整|1"}));
    }

    // A total whose column is hidden stands in its group's label, in the grid and exported.
    void hiddenMeasuredColumnInTheLabel()
    {
        QTemporaryDir dir;
        EntryFixture f(QString::fromUtf8(kValues));
        auto *s = searched(f, QDate(2024, 1, 1));
        groupByBar(s, QStringLiteral("f_yymc"));
        pickMeasure(s->GroupBar->cbMeasure, QStringLiteral("零售金额"));
        const DBGridModel *m = s->dgdView->gridModel();
        const QMap<QString, double> expected = sqlTotals(f, QStringLiteral("f_lsje"));
        const auto label = [&] {
            const int group = m->grouping().roots().first();
            return m->index(m->rowOfGroup(group), m->groupLabelColumn()).data().toString();
        };
        const QString first = m->grouping().keyText(m->grouping().roots().first());
        const QString total = QString::number(expected.value(first), 'f', 2);
        QVERIFY2(label().endsWith(QStringLiteral(", 零售金额 ") + total + u')'),
                 qPrintable(label()));
        const QString csv = exported(f, s, QStringLiteral("CSV 数据 (*.csv)"),
                                     dir.filePath(QStringLiteral("rows.csv")));
        QVERIFY2(csv.contains(QStringLiteral(", 零售金额 ") + total + u')'), qPrintable(csv));
        // Shown, the column holds it and the label is as ever.
        chooseColumns(f, s, {QStringLiteral("零售金额")});
        QVERIFY2(!label().contains(QStringLiteral("零售金额")), qPrintable(label()));
        QVERIFY(label().endsWith(QStringLiteral("条)")));
    }

    // 是 when the maker confirmed the bill himself, 否 when another did, empty while the bill
    // waits; filtered and grouped on as any column.
    void selfConfirmedMark()
    {
        EntryFixture f;
        auto *s = searched(f, QDate(2023, 12, 1));
        chooseColumns(f, s, {QStringLiteral("本人确认")});
        QVERIFY(shown(s, QStringLiteral("f_brqr")));
        const QMap<QString, QString> marks = gridTexts(s, QStringLiteral("f_brqr"));
        QCOMPARE(marks.size(), 6);
        for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
            const QString bill = it.key().section(u'/', 0, 0);
            const QString expected = bill == QLatin1String("202312280001")   ? QStringLiteral("是")
                                     : bill == QLatin1String("202401050002") ? QStringLiteral("否")
                                                                             : QString();
            QCOMPARE(it.value(), expected);
        }

        filterWith(f, s, QStringLiteral("本人确认"), QStringLiteral("是"));
        QCOMPARE(s->cdspass->recordCount(), 1);
        QCOMPARE(gridTexts(s, QStringLiteral("f_djh")).keys(),
                 QStringList{QStringLiteral("202312280001/0")});
        QTest::mouseClick(s->btnClearFilter, Qt::LeftButton);
        QCOMPARE(s->cdspass->recordCount(), 6);

        groupByBar(s, QStringLiteral("f_brqr"));
        QStringList groups;
        for (const GroupSummary &g : s->dgdView->gridModel()->grouping().firstLevel())
            groups << QStringLiteral("%1|%2").arg(g.key).arg(g.count);
        QCOMPARE(groups, (QStringList{"(空)|4", "否|1", "是|1"}));
    }

    // Every export writes the columns shown, the money and the mark among them.
    void exportsCarryTheShownColumns_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("value"); // how 零售金额 14 stands in the file
        QTest::newRow("CSV") << "CSV 数据 (*.csv)"
                             << "rows.csv"
                             << "14.00";
        QTest::newRow("text") << "文本数据 (*.txt)"
                              << "rows.txt"
                              << "14.00";
        QTest::newRow("HTML") << "网页数据表 (*.html)"
                              << "rows.html"
                              << "<td class=\"n\">14.00</td>";
        QTest::newRow("Excel") << "Excel 数据表 (*.xlsx)"
                               << "rows.xlsx"
                               << "<v>14</v>";
    }
    void exportsCarryTheShownColumns()
    {
        QFETCH(QString, filter);
        QFETCH(QString, file);
        QFETCH(QString, value);
        if (file.endsWith(QLatin1String(".xlsx")) &&
            QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed");
        QTemporaryDir dir;
        EntryFixture f(QString::fromUtf8(kValues));
        auto *s = searched(f, QDate(2024, 1, 1));
        const QString before = exported(f, s, filter, dir.filePath(file));
        QVERIFY(before.contains(QStringLiteral("报损数量")));
        for (const QString &title : kNewTitles)
            QVERIFY2(!before.contains(title), qPrintable(title));
        chooseColumns(f, s, kNewTitles);
        const QString after = exported(f, s, filter, dir.filePath(file));
        for (const QString &title : kNewTitles)
            QVERIFY2(after.contains(title), qPrintable(title));
        QVERIFY2(after.contains(value), qPrintable(after.left(2000)));
    }

    // The printed list has a column for each one shown, with its total under the values.
    // The printed list grouped by reason and month with the values shown: each group's label
    // on one line over the empty cells beside it, and no bill number, date or value cut; in
    // landscape as the list opens, and in portrait chosen in the preview's page set-up.
    void groupedPrintKeepsLabelsAndNumbersWhole_data()
    {
        QTest::addColumn<bool>("portrait");
        QTest::newRow("landscape") << false;
        QTest::newRow("portrait") << true;
    }
    void groupedPrintKeepsLabelsAndNumbersWhole()
    {
        QFETCH(bool, portrait);
        EntryFixture f(QString::fromUtf8(kValues));
        auto *s = searched(f, QDate(2023, 12, 1));
        chooseColumns(f, s, kNewTitles);
        groupByBar(s, QStringLiteral("f_yymc"));
        std::unique_ptr<QMenu> menu(s->dgdView->titleMenu(
                s->dgdView->columnOfField(QStringLiteral("f_zdrq")), s->dgdView));
        menu->findChild<QAction *>(QStringLiteral("actGroupMonth"))->trigger();
        menu.reset();
        pickMeasure(s->GroupBar->cbMeasure, QStringLiteral("零售金额"));
        QCOMPARE(s->dgdView->groupLevels().size(), 2);

        double pageWidth = 0;
        int groupLines = 0;
        int records = 0;
        QStringList faults;
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
            if (!d)
                return PromptAnswer{ModalResult::None, {}};
            if (portrait) {
                f.prompts().answerWith([](const PromptRequest &setup) {
                    auto *dialog = qobject_cast<ReportPageSetupDialog *>(setup.dialog);
                    if (!dialog)
                        return PromptAnswer{ModalResult::None, {}};
                    dialog->rbPortrait->click();
                    dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
                    return PromptAnswer{dialog->result(), {}};
                });
                d->action(QStringLiteral("actPageSetup"))->trigger();
            }
            TReportEngine &e = d->engine();
            e.countPages();
            pageWidth = e.pageSize().width();
            faults = printFaults(e, &groupLines, &records);
            const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
            if (!snapshots.isEmpty())
                e.exportPdf(QDir(snapshots).filePath(
                        QStringLiteral("grouped-%1.pdf").arg(QTest::currentDataTag())));
            return PromptAnswer{QDialog::Rejected, {}};
        });
        s->btnPreview->click();
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QCOMPARE(pageWidth, portrait ? 210.0 : 297.0);
        // Three reasons, each in one or two months.
        QVERIFY2(groupLines >= 6, qPrintable(QString::number(groupLines)));
        QCOMPARE(records, s->cdspass->recordCount());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void printedListCarriesTheShownColumns()
    {
        EntryFixture f(QString::fromUtf8(kValues));
        auto *s = searched(f, QDate(2024, 1, 1));
        const auto texts = [s] {
            QStringList out;
            for (const ReportBand &b : s->gridReport(false).bands)
                for (const ReportItem &i : b.items)
                    out << i.text;
            return out;
        };
        const QStringList before = texts();
        for (const QString &title : kNewTitles)
            QVERIFY2(!before.contains(title), qPrintable(title));
        chooseColumns(f, s, kNewTitles);
        const QStringList after = texts();
        for (const QString &title : kNewTitles)
            QVERIFY2(after.contains(title), qPrintable(title));
        const double retail = sqlTotals(f, QStringLiteral("f_lsje")).value(QString());
        QVERIFY(after.contains(QString::number(retail, 'f', 2)));
        QVERIFY(after.contains(QStringLiteral("[cdspass.\"f_lsje\"]")));
    }
};

QTEST_MAIN(TestMoneyColumns)
#include "tst_moneycolumns.moc"
