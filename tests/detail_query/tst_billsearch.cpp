// The detail query screen on the reference host's coordinator over the fixture database.

#include "AdvDBGridEh.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "EntryFixture.h"
#include "HostMessages.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "SearchedScreen.h"
#include "UnitQuerySet.h"
#include "UnitThBsdBillSearch.h"
#include "UnitThBsdSearch.h"

#include "TestPrinter.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {
/// Picks an item of a drop-down list with the keys a user presses.
void chooseItem(QComboBox *box, const QString &text)
{
    // findText matches the exact text. When it is absent, QVERIFY2 records a failure carrying that
    // text and returns from this helper only.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Home goes to the first item, then one Down per step. For example, index 2 means Home, Down,
    // Down.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

/// Answers the builder with one expression typed in, then confirmed; offered, when given,
/// receives the field labels the builder offered.
std::function<PromptAnswer(const PromptRequest &)> builderWith(const QString &label,
                                                               const QString &condition,
                                                               const QString &value,
                                                               QStringList *offered = nullptr)
{
    // The answerer copies its arguments, including the offered pointer. The list it points at must
    // therefore live as long as the answerer may still be called.
    return [=](const PromptRequest &r) {
        auto *d = qobject_cast<TFrmQuerySet *>(r.dialog);
        // Any prompt that is not the builder is answered with Cancel.
        if (!d)
            return PromptAnswer{ModalResult::Cancel, {}};
        // The dialog is shown so the simulated keys and clicks reach its widgets.
        d->show();
        // Records every field label the builder lists at the moment it opens, replacing whatever
        // the list held.
        if (offered) {
            offered->clear();
            for (int i = 0; i < d->cbxField->count(); ++i)
                offered->append(d->cbxField->itemText(i));
        }
        // With an empty label no expression is added, and the builder is only confirmed as it
        // stands.
        if (!label.isEmpty()) {
            chooseItem(d->cbxField, label);
            chooseItem(d->cbxFactor, condition);
            // Chinese comes through an input method, not as key codes.
            bool ascii = true;
            // A value such as "0201" is typed key by key. A value holding any character at or
            // above 128, such as a Chinese status, is inserted instead.
            for (QChar c : value)
                ascii = ascii && c.unicode() < 128;
            if (ascii)
                QTest::keyClicks(d->editValue, value);
            else
                d->editValue->insert(value);
            // The expression is added to the builder before OK, otherwise OK would confirm without
            // it.
            QTest::mouseClick(d->btnAddLogic, Qt::LeftButton);
        }
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        // The answer carries whatever result the dialog ended with after OK.
        return PromptAnswer{d->result(), {}};
    };
}

/// Lines of the fixture's bills in both months that satisfy a condition on cb.
int linesWhere(EntryFixture &f, const QString &condition)
{
    // Both %1 markers take the same condition, which must name the line table as cb. The two month
    // tables cover the fixture range from 2023-12-01 to 2024-01-15.
    return f.scalar(QStringLiteral("select (select count(*) from tb202312_thbsdcb cb where %1)"
                                   " + (select count(*) from tb202401_thbsdcb cb where %1)")
                            .arg(condition))
            .toInt();
}

/// The total quantity of the lines of both months matching condition.
double quantityWhere(EntryFixture &f, const QString &condition)
{
    // coalesce turns a month with no matching lines into 0. Without it, that month's sum would be
    // null and make the whole total null.
    return f.scalar(QStringLiteral(
                            "select (select coalesce(sum(cb.f_bssl),0) from tb202312_thbsdcb cb"
                            " where %1) + (select coalesce(sum(cb.f_bssl),0)"
                            " from tb202401_thbsdcb cb where %1)")
                            .arg(condition))
            .toDouble();
}

/// The fixture's lines of both months with their bill heads, grouped by key (an expression
/// over cb, zb, yy and sp) as SQL groups them: key -> (lines, quantity).
QMap<QString, QPair<qint64, double>> groupsBySql(EntryFixture &f, const QString &key)
{
    // A template for one month's lines with their bill heads. %1 is filled with the month before
    // use.
    const QString month = QStringLiteral(
            "select cb.f_yybm, cb.f_spbm, cb.f_bssl, zb.f_zdrq, zb.f_zt from tb%1_thbsdcb cb"
            " join tb%1_thbsdzb zb on zb.f_djh = cb.f_djh");
    // The query returns one string of "key=count/quantity" groups joined by commas. The left joins
    // keep lines that have no reason or goods record, and these fall under the empty key.
    const QString text =
            f.scalar(QStringLiteral("select group_concat(k || '=' || n || '/' || q) from ("
                                    " select coalesce(%1, '') k, count(*) n, sum(l.f_bssl) q"
                                    " from (%2 union all %3) l"
                                    " left join tbyyda yy on yy.f_yybm = l.f_yybm"
                                    " left join tbspda sp on sp.f_spbm = l.f_spbm"
                                    " group by coalesce(%1, '')) g")
                             .arg(key, month.arg(QStringLiteral("202312")),
                                  month.arg(QStringLiteral("202401"))))
                    .toString();
    QMap<QString, QPair<qint64, double>> groups;
    // For a group such as "20240105=2/7", the key is "20240105", the count 2 and the quantity 7.
    // Keys must contain no ',' or '='. With no lines at all, the string is empty and the map stays
    // empty.
    for (const QString &g : text.split(u',', Qt::SkipEmptyParts))
        groups.insert(g.section(u'=', 0, 0), {g.section(u'=', 1).section(u'/', 0, 0).toLongLong(),
                                              g.section(u'/', -1).toDouble()});
    return groups;
}

/// Lines of both months, with their bill heads as zb, that satisfy a condition.
int joinedLinesWhere(EntryFixture &f, const QString &condition)
{
    // Like linesWhere, but joined with the bill heads, so the condition may also name zb.
    const QString month =
            QStringLiteral("(select count(*) from tb%1_thbsdcb cb join tb%1_thbsdzb zb"
                           " on zb.f_djh = cb.f_djh where %2)");
    // Multi-argument arg() substitutes in a single pass. Text inside the condition, such as a '%'
    // in a like pattern, is never read as a marker.
    return f.scalar(QStringLiteral("select %1 + %2")
                            .arg(month.arg(QStringLiteral("202312"), condition),
                                 month.arg(QStringLiteral("202401"), condition)))
            .toInt();
}

/// Clicks a cell of the detail query's grid in the column of a field.
void clickGridColumn(TFrmWhThBsdBillSearch *s, const QString &field)
{
    // QVERIFY here ends only this helper, leaving the click undone; the failure is still recorded
    // for the test.
    const int col = s->dgdView->columnOfField(field);
    QVERIFY(col >= 0);
    // Row 0 is used, so the grid must hold at least one row.
    const QModelIndex cell = s->dgdView->model()->index(0, col);
    // Called through the base class, so name lookup finds QAbstractItemView::scrollTo(index) even
    // if the grid's own class declares another scrollTo. The virtual call still reaches any
    // override.
    static_cast<QAbstractItemView *>(s->dgdView)->scrollTo(cell);
    // The cell is scrolled into view first so its visual rect lies inside the viewport when
    // clicked.
    QTest::mouseClick(s->dgdView->viewport(), Qt::LeftButton, {},
                      s->dgdView->visualRect(cell).center());
}

/// Searches the fixture's whole range and shows the chart.
TFrmWhThBsdBillSearch *searchWithChart(EntryFixture &f)
{
    auto *s = f.openAs<TFrmWhThBsdBillSearch>();
    // The end date is left at the screen's starting date, so the search spans two months.
    s->edtrzrq_b->setDate(QDate(2023, 12, 1));
    // confirmBuilder answers the builder that the search opens.
    f.prompts().answerWith(confirmBuilder);
    QTest::mouseClick(s->btnSearch, Qt::LeftButton);
    // The rows arrive in parts while the screen stays live.
    if (!QTest::qWaitFor([s] { return !s->queryRunning(); }, 30000))
        qWarning("the search did not end");
    // The first click shows the chart; a second click hides it again, as the chart tests do at
    // their end.
    QTest::mouseClick(s->btnChart, Qt::LeftButton);
    // The pane lays itself out in the event loop, as after any click.
    QCoreApplication::processEvents();
    return s;
}

/// The texts of every page's header, one text per page, as the preview lays them out.
QStringList pageHeaders(EntryFixture &f, TFrmWhThBsdBillSearch *s)
{
    QStringList headers;
    // The answerer runs while the preview is modal inside btnPreview->click(), so headers are
    // filled before this function returns.
    f.prompts().answerWith([&](const PromptRequest &r) {
        auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
        if (!d)
            return PromptAnswer{ModalResult::None, {}};
        TReportEngine &e = d->engine();
        // Pages are counted before pageCount() and pages() are read.
        e.countPages();
        for (int page = 0; page < e.pageCount(); ++page) {
            QString text;
            const QList<ReportPlacement> &pl = e.pages().at(page).placements;
            for (int p = 0; p < pl.size(); ++p) {
                // Each placement names a band of the template. Only page-header bands contribute,
                // with one line per item of the band as laid out on that page.
                const ReportBand &band = e.reportTemplate().bands.at(pl.at(p).band);
                if (band.type != ReportBandType::PageHeader)
                    continue;
                for (int i = 0; i < band.items.size(); ++i)
                    text += e.itemText(page, p, i) + u'\n';
            }
            headers << text;
        }
        // Rejected closes the preview without printing.
        return PromptAnswer{QDialog::Rejected, {}};
    });
    s->btnPreview->click();
    return headers;
}

/// Clicks the chart's bar or point of a key; false when the chart draws no such key.
bool clickChartItem(TFrmWhThBsdBillSearch *s, const QString &key)
{
    // Pending events are processed so the chart's item positions are settled before one is
    // clicked.
    QCoreApplication::processEvents();
    // The first item with the key is clicked. False means no item carries it, and nothing is
    // clicked.
    for (int i = 0; i < s->ChartPane->items().size(); ++i) {
        if (s->ChartPane->items().at(i).key != key)
            continue;
        QTest::mouseClick(s->ChartPane->chartView()->viewport(), Qt::LeftButton, {},
                          s->ChartPane->itemPosition(i));
        return true;
    }
    return false;
}

/// The keys the chart draws, in order.
QStringList chartKeys(TFrmWhThBsdBillSearch *s)
{
    QStringList keys;
    for (const GroupChartPane::Item &i : s->ChartPane->items())
        keys << i.key;
    return keys;
}

/// Answers the export's file dialog with a type and a name; startedIn receives the folder
/// the dialog opened in.
std::function<PromptAnswer(const PromptRequest &)>
exportFile(const QString &filter, const QString &path, QString *startedIn = nullptr)
{
    return [=](const PromptRequest &r) {
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        // Prompts that are not the file dialog get None.
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        // The folder is read before anything is selected, so it is the folder the dialog opened
        // in.
        if (startedIn)
            *startedIn = files->directory().absolutePath();
        // The name filter is chosen before the file name, and the export writes the type of the
        // chosen filter.
        files->selectNameFilter(filter);
        files->selectFile(path);
        return PromptAnswer{QDialog::Accepted, {}};
    };
}

// The first 17 labels match gridfixture::resultFields() in the same order. Four more follow that
// the fixture's result fields do not have.
const QStringList kLabels{"报损单号",   "单内序号",   "商品编码",   "商品名称",     "制单日期",
                          "制单人编码", "制单人名称", "确认日期",   "确认人编码",   "确认人名称",
                          "确认状态",   "报损数量",   "源储位编码", "目标储位编码", "原因编码",
                          "原因名称",   "移位序号",   "零售单价",   "零售金额",     "成本单价",
                          "成本金额"};
/// The filter offers besides what the lines are marked with here, which no condition sent
/// to the host can name.
const QStringList kFilterLabels = kLabels + QStringList{"本人确认"};

/// Counts the 1027 messages the host application window receives.
class AppWindow : public QObject
{
public:
    // The number of BeforeQuery host messages seen since the filter was installed.
    int beforeQuery = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Only events that HostMessageEvent::from recognises as BeforeQuery are counted.
        if (HostMessageEvent::from(e, HostMessage::BeforeQuery))
            ++beforeQuery;
        // Returning false lets every event go on to its target.
        return false;
    }
};
} // namespace

// Each test builds its own EntryFixture and opens the screen anew, so no rows, prompts or filters
// carry over from one test to the next.
class TestBillSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datesAreTypedAsTyped_data()
    {
        // The box starts at 2024-01-15 when the whole text is selected, and at 2024-01-01
        // otherwise, so the day typed shows in the result.
        QTest::addColumn<QString>("keys"); // typed after a click into the date box
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QDate>("expected");
        // A refused entry leaves the box at its starting date and raises exactly one prompt that
        // quotes the keys typed.
        QTest::addColumn<bool>("refused");
        // Starting from 2024-01-15 in the box.
        QTest::newRow("whole date over the selection")
                << "2024-01-20" << true << QDate(2024, 1, 20) << false;
        QTest::newRow("digits only") << "20240120" << true << QDate(2024, 1, 20) << false;
        QTest::newRow("slashes, no leading zeros")
                << "2024/1/20" << true << QDate(2024, 1, 20) << false;
        QTest::newRow("day typed where the cursor stands")
                << "15" << false << QDate(2024, 1, 15) << false;
        QTest::newRow("a date that does not exist")
                << "2024-02-30" << true << QDate(2024, 1, 15) << true;
        QTest::newRow("half a date") << "2024-0" << true << QDate(2024, 1, 15) << true;
    }
    void datesAreTypedAsTyped()
    {
        QFETCH(QString, keys);
        QFETCH(bool, selectAll);
        QFETCH(QDate, expected);
        QFETCH(bool, refused);
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        QDateEdit *box = s->edtrzrq_b;
        // Starting at day 1 in the cursor case means "15" typed into the day part yields
        // 2024-01-15, which differs from the start.
        box->setDate(QDate(2024, 1, selectAll ? 15 : 1));
        box->setFocus();
        if (selectAll) {
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        } else {
            // A click into the day part, as a supervisor would: the cursor stands there.
            auto *edit = box->findChild<QLineEdit *>();
            // The x offset is the width of "2024-01-0", which lies inside the day part of the
            // displayed "2024-01-01", at mid height.
            QTest::mouseClick(
                    edit, Qt::LeftButton, {},
                    QPoint(edit->fontMetrics().horizontalAdvance(QStringLiteral("2024-01-0")),
                           edit->height() / 2));
        }
        // Prompts are cleared so the count below covers only what the typing caused.
        f.prompts().clear();
        QTest::keyClicks(box, keys);
        // Tab leaves the box, so the typed text is taken or refused.
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->date(), expected);
        // The text must read in the yyyy-MM-dd form whatever form was typed, for example
        // "20240120" shows as "2024-01-20".
        QCOMPARE(box->text(), expected.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(f.prompts().count(), refused ? 1 : 0);
        if (refused)
            QVERIFY2(f.prompts().last().text.contains(keys), qPrintable(f.prompts().last().text));
    }
    // The end date box is used here. Pasted digits without separators must become a whole date.
    void datePastedWhole()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        QDateEdit *box = s->edtrzrq_e;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("20240120"));
        // Ctrl+V is the screen's preview key: a paste comes by Shift+Insert or the menu.
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(box->date(), QDate(2024, 1, 20));
        QCOMPARE(box->text(), QStringLiteral("2024-01-20"));
    }
    void searchesTheMonthsOfTheRange()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        QVERIFY(!s->closeAtShow());
        // The counter is installed before the search, so exactly one BeforeQuery message must
        // arrive for one search.
        AppWindow counter;
        HostContext::HostAppHandle->installEventFilter(&counter);
        // The screen opens on 2024-01-15 in the begin box. Moving it to 2023-12-01 makes the range
        // span the December and January tables.
        QCOMPARE(s->edtrzrq_b->date(), QDate(2024, 1, 15));
        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        f.prompts().answerWith(confirmBuilder);
        s->btnSearch->click();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        // Only the scripted builder answer may be asked for, and no other prompt.
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QCOMPARE(counter.beforeQuery, 1);
        QCOMPARE(s->cdspass->recordCount(), 6);
        // Column 0's footer carries the line count, so 6 lines gives the count text for 6.
        QCOMPARE(s->dgdView->footerText(0), QStringLiteral("合计:6条"));
        s->cdspass->first();
        // The first record after the search is the December bill 202312280001.
        QCOMPARE(s->cdspass->fieldText(QStringLiteral("f_djh")), QStringLiteral("202312280001"));
        QVERIFY(s->MemoCondition->toPlainText().contains(QStringLiteral("入账日期:")));
        // A screenshot is saved only when the environment variable names a folder.
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            s->window()->grab().save(QDir(snapshots).filePath(QStringLiteral("billsearch.png")));

        // Printed as shown, on the printer queue: the title, the rows and the page texts.
        if (!TestPrinter::available())
            QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
        TestPrinter printer;
        // OK answers the prompt before printing, whose text is checked just after.
        f.prompts().answer(ModalResult::OK);
        s->btnPrint->click();
        QCOMPARE(f.prompts().requests().last().text, QStringLiteral("请准备好打印机，进行打印!"));
        // printed() returns the path of the file the queue received, empty when nothing came.
        const QString pdf = printer.printed();
        QVERIFY(!pdf.isEmpty());
        const QString text = TestPrinter::text(pdf);
        for (const char *expected : {"退货报损单明细查询", "202312280001", "牙刷", "操 作 员:张三"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    void rangeChecksAskNothingOfTheHost_data()
    {
        // Each row gives one range and the single warning it must raise.
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("message");
        // 2023-11-30 lies before 2023-12, the earliest month the fixture has tables for.
        QTest::newRow("before the start month")
                << QDate(2023, 11, 30) << QDate(2024, 1, 10) << "报损年月不能小于启用年月!";
        // 2024-01-16 is one day after the date the boxes start with.
        QTest::newRow("after today")
                << QDate(2024, 1, 1) << QDate(2024, 1, 16) << "报损结束日期不能大于当前日期!";
        QTest::newRow("reversed") << QDate(2024, 1, 10) << QDate(2024, 1, 5)
                                  << "报损起始日期不能大于结束入账日期!";
    }
    void rangeChecksAskNothingOfTheHost()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QString, message);
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(begin);
        s->edtrzrq_e->setDate(end);
        // No answer is scripted. The only prompt allowed is the warning, so the range check must
        // come before the builder or any query.
        s->btnSearch->click();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(f.prompts().texts(), QStringList{message});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("警告"));
        // The result set stays closed after a refused range.
        QVERIFY(!s->cdspass->active());
    }

    void doubleClickOpensTheBill()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        // Before any search the preview does nothing and asks nothing.
        s->btnPreview->click(); // nothing before the first search
        QCOMPARE(f.prompts().count(), 0);
        // Only January is searched, which gives 5 lines.
        s->edtrzrq_b->setDate(QDate(2024, 1, 1));
        f.prompts().answerWith(confirmBuilder);
        s->btnSearch->click();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(s->cdspass->recordCount(), 5);
        QString shown;
        f.prompts().answerWith([&](const PromptRequest &r) {
            // The opened dialog must hold a bill form; its bill number shows which bill the row
            // opened.
            auto *form = r.dialog->findChild<TfrmWhThBsdSearch *>();
            shown = form ? form->CurrentBillNo : QString();
            return PromptAnswer{QDialog::Accepted, {}};
        });
        // The third row is made current and the double-click handler is called directly, not
        // through a mouse double-click.
        s->dgdView->setCurrentIndex(s->dgdView->model()->index(2, 0));
        s->dgdViewDblClick();
        // The third row of the January result belongs to bill 202401050002.
        QCOMPARE(shown, QStringLiteral("202401050002"));
    }

    // The builder offers the fields of the result's design with their labels, not the raw
    // names of the further columns a search brings.
    void builderOffersTheDesignedFields()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        QStringList before, after;
        // The first F2 opens the builder before any result exists. The second opens it over a
        // result, which may have brought further columns.
        f.prompts().answerWith(builderWith({}, {}, {}, &before));
        QTest::keyClick(s->dgdView, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(s->cdspass->recordCount(), 6);
        f.prompts().answerWith(builderWith({}, {}, {}, &after));
        QTest::keyClick(s->dgdView, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        // Both lists must equal kLabels, so the fields offered do not grow with what a search
        // returns.
        QCOMPARE(before, kLabels);
        QCOMPARE(after, kLabels);
        QStringList filtered;
        f.prompts().answerWith(builderWith({}, {}, {}, &filtered));
        // The filter builder, opened by ButFilter, offers kFilterLabels, one more label than the
        // search builder.
        QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        QCOMPARE(filtered, kFilterLabels);
    }

    // A range and single values in one value are alternatives; ";" separates values as ","
    // does.
    void rangesAndValuesAreAlternatives_data()
    {
        QTest::addColumn<QString>("value");
        // The expected condition is not compared with the screen's SQL. It is run over the fixture
        // tables to count the lines the screen must return.
        QTest::addColumn<QString>("sql");
        // A '|' gives a range and a ',' separates alternatives, so "010101|010101,0201" means the
        // range 010101 to 010101, or the value 0201.
        QTest::newRow("range and value") << "010101|010101,0201"
                                         << "cb.f_spbm between '010101' and '010101' or "
                                            "cb.f_spbm='0201'";
        QTest::newRow("semicolon") << "010101;0201"
                                   << "cb.f_spbm in ('010101','0201')";
        QTest::newRow("two ranges") << "0101|010101;0201|0202"
                                    << "cb.f_spbm between '0101' and '010101' or cb.f_spbm "
                                       "between '0201' and '0202'";
    }
    void rangesAndValuesAreAlternatives()
    {
        QFETCH(QString, value);
        QFETCH(QString, sql);
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        // A condition matching no lines would let a broken search pass, hence the check that the
        // count is above zero.
        const int expected = linesWhere(f, sql);
        QVERIFY(expected > 0);
        f.prompts().answerWith(
                builderWith(QStringLiteral("商品编码"), QStringLiteral("等于"), value));
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QCOMPARE(s->cdspass->recordCount(), expected);
        QCOMPARE(s->dgdView->footerText(0), QStringLiteral("合计:%1条").arg(expected));
        // The lines' quantity, under its column, as the column writes its numbers.
        const int qty = s->dgdView->gridModel()->columnOfField(QStringLiteral("f_bssl"));
        QVERIFY(qty > 0);
        // The sum is written with QtyFormat's length minus 2 decimals. For instance, a format of
        // "0.00" gives 2 decimals, and 32.5 shows as "32.50".
        QCOMPARE(s->dgdView->footerText(qty),
                 QString::number(quantityWhere(f, sql), 'f', s->LoginInfo.QtyFormat.size() - 2));
    }

    // The panel tells the conditions of the lines on show: a new search drops the filter
    // from the grid, and from the panel too.
    void conditionPanelFollowsWhatIsShown()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(QDate(2024, 1, 1));
        // btnShow opens the condition panel before the search, so its text can be checked
        // throughout.
        QTest::mouseClick(s->btnShow, Qt::LeftButton);
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(s->cdspass->recordCount(), 5);
        // The status filter leaves 1 of the 5 January lines.
        f.prompts().answerWith(builderWith(QStringLiteral("确认状态"), QStringLiteral("等于"),
                                           QStringLiteral("确认")));
        QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        QCOMPARE(s->cdspass->recordCount(), 1);
        QVERIFY2(s->MemoCondition->toPlainText().contains(QStringLiteral("过滤条件:")),
                 qPrintable(s->MemoCondition->toPlainText()));

        // A new search with the builder confirmed brings all 5 lines back. The panel then names
        // only the date range, not the dropped filter.
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(s->cdspass->recordCount(), 5);
        const QString text = s->MemoCondition->toPlainText();
        QVERIFY2(!text.contains(QStringLiteral("过滤条件")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("入账日期:2024-01-01至2024-01-15")),
                 qPrintable(text));

        // Filtered again, then a search left in the builder: the rows lose their filter, and
        // so does the panel.
        f.prompts().answerWith(builderWith(QStringLiteral("确认状态"), QStringLiteral("等于"),
                                           QStringLiteral("确认")));
        QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        QCOMPARE(s->cdspass->recordCount(), 1);
        // The search's builder is cancelled this time, yet the rows still come back unfiltered and
        // the panel drops the filter.
        f.prompts().answer(ModalResult::Cancel);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(s->cdspass->recordCount(), 5);
        QVERIFY2(!s->MemoCondition->toPlainText().contains(QStringLiteral("过滤条件")),
                 qPrintable(s->MemoCondition->toPlainText()));
        // The remembered filter still pre-fills the next filter dialog.
        QCOMPARE(s->dgdView->FilterConditions.size(), 1);
    }

    // "部分不等于" on a result whose lines share a few values: one term per value.
    void partlyNotEqualFilter()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        const int all = s->cdspass->recordCount();
        // More than one line shares code 010101, so a filter that wrote one term per line would
        // repeat that term.
        const int cola = linesWhere(f, QStringLiteral("cb.f_spbm='010101'"));
        QVERIFY(cola > 1);
        // The filter is set to exclude codes containing 0101.
        f.prompts().answerWith(builderWith(QStringLiteral("商品编码"), QStringLiteral("部分不等于"),
                                           QStringLiteral("0101")));
        QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        // Every line whose code contains 0101 must be filtered out. The '%' signs of the like
        // pattern pass through arg() unchanged.
        QCOMPARE(s->cdspass->recordCount(),
                 all - linesWhere(f, QStringLiteral("cb.f_spbm like '%0101%'")));
        const QString filter = s->cdspass->filter();
        // The value 010101 appears once in the filter even though several lines carry it.
        QCOMPARE(filter.count(QStringLiteral("f_spbm<>'010101'")), 1);
    }

    // The screen sees its keys first, also in a date box: Ctrl+V previews, it does not paste.
    void keysInADateBox_data()
    {
        // The key and modifiers are kept as int so they fit the data table, and converted back
        // when used.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << "preview";
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier) << "print";
        QTest::newRow("F2") << int(Qt::Key_F2) << 0 << "search";
        QTest::newRow("F3") << int(Qt::Key_F3) << 0 << "choose";
        QTest::newRow("F4") << int(Qt::Key_F4) << 0 << "conditions";
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << "exit";
    }
    void keysInADateBox()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, effect);
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(QDate(2024, 1, 1));
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        QCOMPARE(s->cdspass->recordCount(), 5);
        const int before = int(f.prompts().count());
        // The clipboard holds a different date, so any paste would show as a changed date in the
        // box.
        QGuiApplication::clipboard()->setText(QStringLiteral("2023-12-05"));
        s->edtrzrq_b->setFocus();
        QTest::keyClick(s->edtrzrq_b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (effect == QLatin1String("exit")) {
            // Escape closes the screen, so nothing further on it is checked.
            QTRY_VERIFY(!f.screenAlive());
            return;
        }
        // No key may change the date, which shows that Ctrl+V did not paste.
        QCOMPARE(s->edtrzrq_b->date(), QDate(2024, 1, 1));
        if (effect == QLatin1String("conditions")) {
            // F4 only shows the condition panel and raises no prompt.
            QVERIFY(s->MemoCondition->isVisible());
            QCOMPARE(int(f.prompts().count()), before);
            return;
        }
        // Every other key raises exactly one prompt. Print is told by its text; the others only
        // need to be modal.
        QCOMPARE(int(f.prompts().count()), before + 1);
        const PromptRequest &r = f.prompts().last();
        if (effect == QLatin1String("print"))
            QCOMPARE(r.text, QStringLiteral("请准备好打印机，进行打印!"));
        else
            QCOMPARE(int(r.kind), int(PromptRequest::Kind::Modal));
    }

    // Dates read as the bills write them and Qt's own buttons in Chinese, whatever the locale
    // of the system (the tests run under C.UTF-8).
    void datesAndStandardTextsInChinese()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        // Both boxes show yyyy-MM-dd whatever the system locale.
        QCOMPARE(s->edtrzrq_b->text(), QStringLiteral("2024-01-15"));
        QCOMPARE(s->edtrzrq_e->text(), QStringLiteral("2024-01-15"));
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        // The search ran over the default range, so both ends of the range text are 2024-01-15.
        QCOMPARE(s->DateRangeText(), QStringLiteral("入账日期:2024-01-15至2024-01-15"));
        // A standard button box made outside the screen still shows Chinese texts, so Qt's own
        // translations are in force.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }

    void chartDrawsTheGroupsOfTheRows_data()
    {
        // An empty column leaves the chart on its starting grouping, by reason name.
        QTest::addColumn<QString>("column"); // clicked in the grid first; empty: none
        // The expression passed to groupsBySql over the aliases l, yy and sp, giving the expected
        // keys.
        QTest::addColumn<QString>("sqlKey");
        QTest::addColumn<QString>("caption");
        // True when the grouping is by day and the chart draws a line over dates.
        QTest::addColumn<bool>("dates");
        QTest::newRow("by reason before a column is picked") << ""
                                                             << "yy.f_yymc"
                                                             << "原因名称" << false;
        QTest::newRow("by the goods' name picked in the grid") << "f_spmc"
                                                               << "sp.f_spmc"
                                                               << "商品名称" << false;
        QTest::newRow("by making day, a line over the days") << "f_zdrq"
                                                             << "l.f_zdrq"
                                                             << "制单日期" << true;
    }
    void chartDrawsTheGroupsOfTheRows()
    {
        QFETCH(QString, column);
        QFETCH(QString, sqlKey);
        QFETCH(QString, caption);
        QFETCH(bool, dates);
        EntryFixture f;
        auto *s = searchWithChart(f);
        QVERIFY(s->ChartPane->isVisible());
        if (!column.isEmpty())
            clickGridColumn(s, column);
        // The quantity is what is measured: picking its column keeps the grouping.
        clickGridColumn(s, QStringLiteral("f_bssl"));

        QMap<QString, QPair<qint64, double>> expected = groupsBySql(f, sqlKey);
        // SQL keys come as yyyyMMdd and the chart writes yyyy-MM-dd, so "20240105" becomes
        // "2024-01-05".
        if (dates) {
            QMap<QString, QPair<qint64, double>> days;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                days.insert(QDate::fromString(it.key(), QStringLiteral("yyyyMMdd"))
                                    .toString(QStringLiteral("yyyy-MM-dd")),
                            it.value());
            expected = days;
        }
        // At least three groups keep the comparison from passing on a near-empty chart.
        QVERIFY(expected.size() >= 3);
        QCOMPARE(s->ChartPane->dateGroups(), dates);
        QMap<QString, QPair<qint64, double>> drawn;
        // Each drawn group's line count and quantity must equal what SQL gives for its key.
        for (const ChartGroup &g : s->ChartPane->groups())
            drawn.insert(g.key, {g.lines, g.quantity});
        QCOMPARE(drawn, expected);
        // The bars (or points) stand for the same quantities, and say what they group by.
        QCOMPARE(s->ChartPane->items().size(), expected.size());
        for (const GroupChartPane::Item &i : s->ChartPane->items())
            QCOMPARE(i.value, expected.value(i.key).second);
        // The chart title must name the grouped field's label.
        QVERIFY2(s->ChartPane->chartView()->chart()->title().contains(caption),
                 qPrintable(s->ChartPane->chartView()->chart()->title()));
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            s->window()->grab().save(QDir(snapshots).filePath(
                    QStringLiteral("billsearch-chart-%1.png").arg(QTest::currentDataTag())));

        // Hidden again, the grid takes the room back; a new filter no longer draws.
        QTest::mouseClick(s->btnChart, Qt::LeftButton);
        QVERIFY(!s->ChartPane->isVisible());
    }

    void chartClickFiltersTheGrid_data()
    {
        QTest::addColumn<QList<ConditionRow>>("filter"); // set in the filter dialog first
        QTest::addColumn<QString>("column");             // clicked in the grid first
        QTest::addColumn<QString>("key");                // the bar or point clicked
        QTest::addColumn<QString>("sql");                // the lines expected
        // Levels are separated by ','. A ':' after a field gives its grain, as in "f_zdrq:week".
        // An empty string adds no levels.
        QTest::addColumn<QString>("grouping");           // "field[:grain],…" grouped first
        const auto row = [](const char *caption, const char *condition, const char *value) {
            // Builds one expression row from UTF-8 caption, condition and value.
            return ConditionRow::expression(QString::fromUtf8(caption),
                                            QString::fromUtf8(condition), QString::fromUtf8(value));
        };
        QTest::newRow("a reason") << QList<ConditionRow>{} << ""
                                  << "破损"
                                  << "cb.f_yybm = '01'" << QString();
        QTest::newRow("a reason among the filtered rows")
                << QList<ConditionRow>{row("确认状态", "等于", "未确认")} << ""
                << "破损"
                << "cb.f_yybm = '01' and zb.f_zt = '0'" << QString();
        // An Or relation row between two expressions. The expected lines have the chart's reason
        // ANDed with the whole alternative.
        QTest::newRow("each alternative of the filter narrowed")
                << QList<ConditionRow>{row("单内序号", "等于", "1"),
                                       ConditionRow::relationRow(QueryWords::Or),
                                       row("商品编码", "等于", "010101")}
                << ""
                << "破损"
                << "cb.f_yybm = '01' and (cb.f_dnxh = 1 or cb.f_spbm = '010101')" << QString();
        // Clicking a day point keeps the bill heads made on that day, matched by zb.f_zdrq in
        // yyyyMMdd form.
        QTest::newRow("a day") << QList<ConditionRow>{} << "f_zdrq"
                               << "2024-01-05"
                               << "zb.f_zdrq = '20240105'" << QString();
        QTest::newRow("goods") << QList<ConditionRow>{} << "f_spmc"
                               << "雪碧"
                               << "cb.f_spbm = '010102'" << QString();
        // A grouped grid: the chart draws the first level, whatever column was clicked.
        QTest::newRow("reasons of a grid grouped by reason, then goods")
                << QList<ConditionRow>{} << "f_spmc"
                << "破损"
                << "cb.f_yybm = '01'"
                << "f_yymc,f_spmc";
        // The week key stands for 2024-01-01 to 2024-01-07, as the expected condition states.
        QTest::newRow("a week of a grid grouped by week")
                << QList<ConditionRow>{} << ""
                << "2024年第01周"
                << "zb.f_zdrq between '20240101' and '20240107'"
                << "f_zdrq:week";
    }
    void chartClickFiltersTheGrid()
    {
        QFETCH(QList<ConditionRow>, filter);
        QFETCH(QString, column);
        QFETCH(QString, key);
        QFETCH(QString, sql);
        QFETCH(QString, grouping);
        EntryFixture f;
        auto *s = searchWithChart(f);
        // Each level's grain comes from the text after ':'. With no ':' the grain name is empty.
        for (const QString &level : grouping.split(u',', Qt::SkipEmptyParts))
            s->dgdView->addGroupLevel(level.section(u':', 0, 0),
                                      RecordGrouping::grainFromName(level.section(u':', 1)));
        // With grouping, the chart's keys must be the grid's first-level group keys. Both are
        // sorted so order is not compared.
        if (!grouping.isEmpty()) {
            QList<QString> grid, chart;
            for (const GroupSummary &g : s->dgdView->firstLevelGroups())
                grid << g.key;
            for (const auto &i : s->ChartPane->items())
                chart << i.key;
            std::sort(grid.begin(), grid.end());
            std::sort(chart.begin(), chart.end());
            QCOMPARE(chart, grid);
        }
        if (!filter.isEmpty()) {
            // The conditions are set directly, then the filter dialog is confirmed as it stands so
            // they take effect.
            s->dgdView->FilterConditions = filter;
            f.prompts().answerWith(confirmBuilder);
            QTest::mouseClick(s->ButFilter, Qt::LeftButton);
            QVERIFY(s->cdspass->filtered());
        }
        if (!column.isEmpty())
            clickGridColumn(s, column);
        QCoreApplication::processEvents();
        // The loop has no break, so a key drawn twice would yield its last index.
        int item = -1;
        for (int i = 0; i < s->ChartPane->items().size(); ++i)
            if (s->ChartPane->items().at(i).key == key)
                item = i;
        QVERIFY2(item >= 0, qPrintable(key));
        QTest::mouseClick(s->ChartPane->chartView()->viewport(), Qt::LeftButton, {},
                          s->ChartPane->itemPosition(item));
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        // Expected lines are counted with the bill heads joined, because several conditions name
        // zb.
        const int expected = joinedLinesWhere(f, sql);
        QVERIFY(expected > 0);
        QCOMPARE(s->cdspass->recordCount(), expected);
        QCOMPARE(s->dgdView->footerText(0), QStringLiteral("合计:%1条").arg(expected));
        // The panel and the next filter dialog say what is in force.
        QVERIFY2(s->MemoCondition->toPlainText().contains(QStringLiteral("过滤条件:")),
                 qPrintable(s->MemoCondition->toPlainText()));
        // The chart follows the rows: one group left.
        QCOMPARE(s->ChartPane->items().size(), 1);
        QCOMPARE(s->ChartPane->items().first().key, key);
        // The filter dialog, confirmed as it stands, keeps the same rows.
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        QCOMPARE(s->cdspass->recordCount(), expected);
    }

    // A second click on the bar whose condition is in force takes that condition off: the
    // rows, the filter remembered and the strip over the grid are as before the first.
    void chartSecondClickTakesItsConditionOff_data()
    {
        QTest::addColumn<QList<ConditionRow>>("filter"); // in force before the clicks
        QTest::addColumn<QString>("sqlBefore");          // the lines shown before the clicks
        // With no filter, "1 = 1" still lets " and …" be appended to the expected condition.
        QTest::newRow("no filter") << QList<ConditionRow>{} << "1 = 1";
        QTest::newRow("over a filter")
                << QList<ConditionRow>{ConditionRow::expression(QStringLiteral("确认状态"),
                                                                QStringLiteral("等于"),
                                                                QStringLiteral("未确认"))}
                << "zb.f_zt = '0'";
    }
    void chartSecondClickTakesItsConditionOff()
    {
        QFETCH(QList<ConditionRow>, filter);
        QFETCH(QString, sqlBefore);
        EntryFixture f;
        auto *s = searchWithChart(f);
        if (!filter.isEmpty()) {
            s->dgdView->FilterConditions = filter;
            f.prompts().answerWith(confirmBuilder);
            QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        }
        const int before = joinedLinesWhere(f, sqlBefore);
        // The chart is shown over exactly the lines of the filter in force before any click.
        QCOMPARE(s->cdspass->recordCount(), before);
        const QStringList keysBefore = chartKeys(s);
        const QString memoBefore = s->MemoCondition->toPlainText();

        QVERIFY(clickChartItem(s, QStringLiteral("破损")));
        // The picked lines must be fewer than before and more than none, so that the second click
        // visibly restores them.
        const int picked = joinedLinesWhere(f, sqlBefore + QStringLiteral(" and cb.f_yybm = '01'"));
        QVERIFY(picked > 0 && picked < before);
        QCOMPARE(s->cdspass->recordCount(), picked);
        QCOMPARE(chartKeys(s), QStringList{QStringLiteral("破损")});

        QVERIFY(clickChartItem(s, QStringLiteral("破损")));
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QCOMPARE(s->cdspass->recordCount(), before);
        QCOMPARE(s->dgdView->footerText(0), QStringLiteral("合计:%1条").arg(before));
        // The remembered conditions must equal the ones set before, with nothing left from the
        // click.
        QCOMPARE(s->dgdView->FilterConditions, filter);
        QCOMPARE(s->MemoCondition->toPlainText(), memoBefore);
        // The strip shows only when a filter was in force beforehand.
        QCOMPARE(s->PanelFilter->isVisible(), !filter.isEmpty());
        QCOMPARE(chartKeys(s), keysBefore);
    }

    // Picks by two columns: the second one's bar clicked again takes only its own condition
    // off; the first one's, clicked again where the chart draws it, the rest.
    void chartPicksComeOffInAnyOrder()
    {
        EntryFixture f;
        auto *s = searchWithChart(f);
        // The line count before any pick, which the last click must bring back.
        const int all = s->cdspass->recordCount();
        clickGridColumn(s, QStringLiteral("f_spmc"));
        const QString goods = QStringLiteral("可乐");
        QVERIFY(clickChartItem(s, goods));
        const int byGoods = joinedLinesWhere(f, QStringLiteral("cb.f_spbm = '010101'"));
        QCOMPARE(s->cdspass->recordCount(), byGoods);
        // Switching the grouping to status draws it over the goods pick already in force.
        clickGridColumn(s, QStringLiteral("f_zt"));
        QVERIFY(chartKeys(s).contains(QStringLiteral("未确认")));
        QVERIFY(clickChartItem(s, QStringLiteral("未确认")));
        QCOMPARE(s->cdspass->recordCount(),
                 joinedLinesWhere(f, QStringLiteral("cb.f_spbm = '010101' and zb.f_zt = '0'")));
        // The strip's tooltip lists every condition in force as label, colon, condition word and
        // value.
        QVERIFY2(s->lblFilter->toolTip().contains(QStringLiteral("确认状态:等于未确认")),
                 qPrintable(s->lblFilter->toolTip()));

        // A second click on the status bar removes only the status condition and keeps the goods
        // pick.
        QVERIFY(clickChartItem(s, QStringLiteral("未确认")));
        QCOMPARE(s->cdspass->recordCount(), byGoods);
        QVERIFY(!s->lblFilter->toolTip().contains(QStringLiteral("确认状态")));
        QVERIFY(s->lblFilter->toolTip().contains(QStringLiteral("商品名称:等于可乐")));
        // Back to the goods: the one bar left is the first pick.
        clickGridColumn(s, QStringLiteral("f_spmc"));
        QCOMPARE(chartKeys(s), QStringList{goods});
        QVERIFY(clickChartItem(s, goods));
        // Clicking that bar removes the last pick, which restores every line and hides the strip.
        QCOMPARE(s->cdspass->recordCount(), all);
        QVERIFY(!s->PanelFilter->isVisible());
        QCOMPARE(f.prompts().unscriptedCount(), 0);
    }

    // The filter in force stands over the grid, from a chart click or the filter dialog
    // alike; one click on its button shows every line again.
    void filterStripShowsAndClears_data()
    {
        QTest::addColumn<bool>("byChart");
        // The text the strip must show, as label, colon, condition word and value.
        QTest::addColumn<QString>("shown"); // in the strip
        QTest::addColumn<QString>("sql");   // the lines kept
        QTest::newRow("a chart click") << true << "原因名称:等于破损"
                                       << "cb.f_yybm = '01'";
        QTest::newRow("the filter dialog") << false << "确认状态:等于确认"
                                           << "zb.f_zt = '1'";
    }
    void filterStripShowsAndClears()
    {
        QFETCH(bool, byChart);
        QFETCH(QString, shown);
        QFETCH(QString, sql);
        EntryFixture f;
        auto *s = searchWithChart(f);
        const int all = s->cdspass->recordCount();
        QVERIFY(!s->PanelFilter->isVisible());
        // The grid's place before any filter, which the clear must restore exactly.
        const QRect gridBefore = s->SplitterGrid->geometry();
        if (byChart) {
            QVERIFY(clickChartItem(s, QStringLiteral("破损")));
        } else {
            f.prompts().answerWith(builderWith(QStringLiteral("确认状态"), QStringLiteral("等于"),
                                               QStringLiteral("确认")));
            QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        }
        QCOMPARE(s->cdspass->recordCount(), joinedLinesWhere(f, sql));
        QVERIFY(s->PanelFilter->isVisible());
        QVERIFY2(s->lblFilter->text().contains(shown), qPrintable(s->lblFilter->text()));
        // Right over the grid, which gives it the room.
        QCOMPARE(s->PanelFilter->geometry().bottom() + 1, s->SplitterGrid->geometry().top());
        // The grid moves down by exactly the strip's height.
        QCOMPARE(s->SplitterGrid->geometry().top(), gridBefore.top() + s->PanelFilter->height());
        QVERIFY(s->btnClearFilter->isVisible());
        // The clear button stands to the right of the label text.
        QVERIFY(s->btnClearFilter->geometry().left() >= s->lblFilter->geometry().right());
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            s->window()->grab().save(QDir(snapshots).filePath(
                    QStringLiteral("billsearch-filter-%1.png").arg(QTest::currentDataTag())));

        // The clear button removes the filter however it was set, asking nothing.
        QTest::mouseClick(s->btnClearFilter, Qt::LeftButton);
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QCOMPARE(s->cdspass->recordCount(), all);
        QCOMPARE(s->dgdView->footerText(0), QStringLiteral("合计:%1条").arg(all));
        QVERIFY(!s->PanelFilter->isVisible());
        QCOMPARE(s->SplitterGrid->geometry(), gridBefore);
        QVERIFY(s->dgdView->FilterConditions.isEmpty());
        QVERIFY(!s->MemoCondition->toPlainText().contains(QStringLiteral("过滤条件")));
        // More than one chart key again shows the chart is redrawn over all the lines.
        QVERIFY(chartKeys(s).size() > 1);
    }

    // The printed list says what it covers on every page, the condition panel shown or not:
    // the range, the query and the filter in force.
    void printedHeaderSaysWhatTheListCovers_data()
    {
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("panel hidden") << false << false;
        QTest::newRow("panel hidden, a filter") << false << true;
        QTest::newRow("panel shown, a filter") << true << true;
    }
    void printedHeaderSaysWhatTheListCovers()
    {
        QFETCH(bool, panelShown);
        QFETCH(bool, filtered);
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        if (panelShown)
            QTest::mouseClick(s->btnShow, Qt::LeftButton);
        // The search carries a query condition, so the headers must name one besides the range.
        f.prompts().answerWith(builderWith(QStringLiteral("商品编码"), QStringLiteral("不等于"),
                                           QStringLiteral("0201")));
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        if (filtered) {
            f.prompts().answerWith(builderWith(QStringLiteral("确认状态"), QStringLiteral("等于"),
                                               QStringLiteral("未确认")));
            QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        }
        // Every page's header text is collected from the preview, one string per page.
        const QStringList headers = pageHeaders(f, s);
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QVERIFY(!headers.isEmpty());
        for (const QString &header : headers) {
            QVERIFY2(header.contains(QStringLiteral("退货报损单明细查询")), qPrintable(header));
            QVERIFY2(header.contains(QStringLiteral("入账日期:2023-12-01至2024-01-15")),
                     qPrintable(header));
            QVERIFY2(header.contains(QStringLiteral("商品编码:不等于0201")), qPrintable(header));
            // The filter line appears on every page exactly when a filter is in force, whether the
            // panel is shown or hidden.
            QCOMPARE(header.contains(QStringLiteral("过滤条件:")), filtered);
            QCOMPARE(header.contains(QStringLiteral("确认状态:等于未确认")), filtered);
            // No page may carry the 结果不完整 text.
            QVERIFY(!header.contains(QStringLiteral("结果不完整")));
        }
    }

    // 导出 says when there is nothing to write and what it wrote; the next export starts in
    // the folder of the last one, kept with the screen's options.
    void exportSaysWhatItDid()
    {
        // The first export writes into dir and the second into other, so the folder kept can be
        // told apart.
        QTemporaryDir dir;
        QTemporaryDir other;
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        // Before any search, export raises just its notice and nothing else.
        QTest::mouseClick(s->btnExport, Qt::LeftButton);
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("没有可导出的数据。")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("提示"));

        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        f.prompts().answerWith(confirmBuilder);
        QTest::mouseClick(s->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000); // rows arrive in parts
        f.prompts().answerWith(builderWith(QStringLiteral("商品编码"), QStringLiteral("等于"),
                                           QStringLiteral("999999")));
        // A code no line has leaves 0 rows. Export must then refuse again, although a result
        // exists.
        QTest::mouseClick(s->ButFilter, Qt::LeftButton);
        QCOMPARE(s->cdspass->recordCount(), 0);
        f.prompts().clear();
        QTest::mouseClick(s->btnExport, Qt::LeftButton);
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("没有可导出的数据。")});

        QTest::mouseClick(s->btnClearFilter, Qt::LeftButton);
        QCOMPARE(s->cdspass->recordCount(), 6);
        f.prompts().clear();
        // The name has no extension. The chosen CSV filter must add ".csv".
        const QString first = dir.filePath(QStringLiteral("rows"));
        f.prompts().answerWith(exportFile(QStringLiteral("CSV 数据 (*.csv)"), first));
        // OK is scripted for the message that follows the file dialog.
        f.prompts().answer(ModalResult::OK);
        QTest::mouseClick(s->btnExport, Qt::LeftButton);
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QVERIFY(QFile::exists(first + QStringLiteral(".csv")));
        // Exactly two prompts: the file dialog and the message that names the count and the path.
        QCOMPARE(f.prompts().count(), 2);
        QCOMPARE(f.prompts().last().text,
                 QStringLiteral("已导出 6 条记录到\n") +
                         QDir::toNativeSeparators(first + QStringLiteral(".csv")));
        QCOMPARE(f.prompts().last().caption, QStringLiteral("提示"));
        QString kept;
        // The folder of the last export is kept under the screen's section of the ini file.
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdBill0"), QStringLiteral("ExportFolder"),
                    kept, QString(), QString());
        // Canonical paths are compared so that a symlinked temporary folder still matches.
        QCOMPARE(QDir(kept).canonicalPath(), QDir(dir.path()).canonicalPath());

        // The next one opens there, and keeps the folder it writes to.
        QString startedIn;
        // This name already ends in .txt, so the file must exist under exactly that name.
        const QString second = other.filePath(QStringLiteral("again.txt"));
        f.prompts().answerWith(exportFile(QStringLiteral("文本数据 (*.txt)"), second, &startedIn));
        f.prompts().answer(ModalResult::OK);
        QTest::mouseClick(s->btnExport, Qt::LeftButton);
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        // The second dialog opens in the folder of the first export.
        QCOMPARE(QDir(startedIn).canonicalPath(), QDir(dir.path()).canonicalPath());
        QVERIFY(QFile::exists(second));
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdBill0"), QStringLiteral("ExportFolder"),
                    kept, QString(), QString());
        // The kept folder is replaced by the folder just written to.
        QCOMPARE(QDir(kept).canonicalPath(), QDir(other.path()).canonicalPath());
    }

    void chartPrintsUnderTheList()
    {
        if (!TestPrinter::available())
            QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
        EntryFixture f;
        auto *s = searchWithChart(f);
        // Each print uses a fresh printer queue and returns the printed file's bytes. It returns
        // nothing when no file arrived or the file cannot be opened.
        const auto printed = [&] {
            TestPrinter printer;
            f.prompts().answer(ModalResult::OK);
            s->btnPrint->click();
            QFile file(printer.printed());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray with = printed();
        QVERIFY(!with.isEmpty());
        // A PDF image object in the printout shows that the chart was printed.
        QVERIFY(with.contains("/Subtype /Image"));
        QTest::mouseClick(s->btnChart, Qt::LeftButton);
        const QByteArray without = printed();
        QVERIFY(!without.isEmpty());
        // With the pane hidden, the printout holds no image at all.
        QVERIFY(!without.contains("/Subtype /Image"));
    }

    void keysOfTheScreen()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        // F4 toggles the condition panel: the first press shows it and the second hides it.
        QTest::keyClick(s->dgdView, Qt::Key_F4);
        QVERIFY(s->MemoCondition->isVisible());
        QTest::keyClick(s->dgdView, Qt::Key_F4);
        QVERIFY(!s->MemoCondition->isVisible());
        // A key with no binding must raise no prompt.
        QTest::keyClick(s->dgdView, Qt::Key_S, Qt::ControlModifier); // no binding
        QCOMPARE(f.prompts().count(), 0);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT test class is
// declared in this .cpp file.
QTEST_MAIN(TestBillSearch)
#include "tst_billsearch.moc"
