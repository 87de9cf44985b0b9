// The preview's buttons driven as a user would: find, save and open a prepared report, page
// set-up kept for the next print, the tool bar's captions; and bands that grow with their
// wrapped texts.

#include "ClientDataSet.h"
#include "DefaultBillTemplate.h"
#include "OffscreenScreens.h"
#include "ReportEngine.h"
#include "ReportExport.h"
#include "ReportFonts.h"
#include "ReportItemPainter.h"
#include "ReportLayout.h"
#include "ReportPageSetupDialog.h"
#include "ReportPreviewDialog.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {
// The 23 field definitions fillBill creates the bill's dataset with; string fields carry a length,
// Integer and Float fields 0.
QList<FieldDef> printFields()
{
    using T = FieldType;
    return {{"f_spbm", T::String, 20},   {"f_sphh", T::String, 20},  {"f_spmc", T::String, 60},
            {"f_sptm", T::String, 20},   {"f_spcd", T::String, 12},  {"f_ggxh", T::String, 20},
            {"f_bzjldw", T::String, 20}, {"f_djh", T::String, 20},   {"f_Dnxh", T::Integer, 0},
            {"f_zdrq", T::String, 12},   {"f_zdrbm", T::String, 8},  {"f_zdrmc", T::String, 8},
            {"f_jldwlx", T::Integer, 0}, {"f_jldw", T::String, 20},  {"f_dwbl", T::Float, 0},
            {"f_sl", T::Float, 0},       {"f_cwbm", T::String, 10},  {"f_ddnxh", T::Integer, 0},
            {"f_qrrq", T::String, 12},   {"f_qrrbm", T::String, 8},  {"f_qrrmc", T::String, 8},
            {"f_bssl", T::Float, 0},     {"f_mbcwbm", T::String, 10}};
}

/// A bill of n goods named 商品1 ... 商品n.
void fillBill(ClientDataSet &ds, int n)
{
    // Only nine of the 23 fields get a value in each record; the others stay as append left them.
    ds.createDataSet(printFields());
    for (int i = 1; i <= n; ++i) {
        ds.append();
        // Codes are padded to four digits: record 7 becomes G0007 and record 60 G0060.
        ds.setField("f_spbm", QStringLiteral("G%1").arg(i, 4, 10, QLatin1Char('0')));
        // The names 商品1 upward are what findShowsEachHit searches.
        ds.setField("f_spmc", QStringLiteral("商品%1").arg(i));
        ds.setField("f_jldw", QStringLiteral("箱"));
        ds.setField("f_dwbl", 12.0);
        // f_bssl is 1.5 times the record number, so record 3 holds 4.5; savedReportOpensAsSaved
        // gives this field a display format of 0.00.
        ds.setField("f_bssl", i * 1.5);
        // Every record shares this number, the date and both codes below.
        ds.setField("f_djh", "202405140007");
        ds.setField("f_zdrq", "2024-05-14");
        ds.setField("f_cwbm", "RQC");
        ds.setField("f_mbcwbm", "RDA");
        ds.post();
    }
    // Moves the cursor back to the first record after the appends.
    ds.first();
}

/// Runs fn in the preview of engine, offering design, then closes it.
void inPreview(ScriptedPrompter &prompter, TReportEngine &engine, const ReportDesignHandler &design,
               const std::function<void(ReportPreviewDialog *)> &fn)
{
    // The answer keeps its own copy of fn, since it runs later inside showReportPreview; any
    // dialog that is not a preview gets ModalResult::None from it.
    prompter.answerWith([fn](const PromptRequest &r) {
        auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
        if (!d)
            return PromptAnswer{ModalResult::None, {}};
        fn(d);
        // Rejected closes the preview once fn has run.
        return PromptAnswer{QDialog::Rejected, {}};
    });
    // QVERIFY2 returns from this helper only; when the preview fails, the engine's error text is
    // printed.
    QVERIFY2(showReportPreview(engine, nullptr, design), qPrintable(engine.errorText()));
}

/// Runs fn in the preview of engine, then closes it.
void inPreview(ScriptedPrompter &prompter, TReportEngine &engine,
               const std::function<void(ReportPreviewDialog *)> &fn)
{
    // {} passes an empty design handler.
    inPreview(prompter, engine, {}, fn);
}

void answerFile(ScriptedPrompter &prompter, const QString &path)
{
    // Any file dialog gets path selected and is accepted; the path is copied into the answer.
    prompter.answerWith([path](const PromptRequest &r) {
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        files->selectFile(path);
        return PromptAnswer{QDialog::Accepted, {}};
    });
}

// Collects the text of every item of every placement on every page, in that order, so two engines
// with equal layouts give lists that compare entry by entry.
QStringList allTexts(const TReportEngine &e)
{
    QStringList out;
    for (int page = 0; page < e.pageCount(); ++page)
        for (int p = 0; p < e.pages().at(page).placements.size(); ++p) {
            const int band = e.pages().at(page).placements.at(p).band;
            // A placement names only its band, so the item count comes from the template.
            for (int i = 0; i < e.reportTemplate().bands.at(band).items.size(); ++i)
                out << e.itemText(page, p, i);
        }
    return out;
}

// A list whose data band stretches with a wrapped 20 mm wide text.
ReportTemplate stretchingList()
{
    // The page is 100 by 100; the bands are appended header, data, footer, so their indexes are 0,
    // 1 and 2, which stretchAndFitWidthAreStored relies on.
    ReportTemplate t;
    t.name = QStringLiteral("长文本");
    t.page.width = 100;
    t.page.height = 100;
    ReportBand header;
    header.type = ReportBandType::ColumnHeader;
    header.height = 6;
    ReportItem h;
    h.rect = QRectF(0, 0, 20, 6);
    h.text = QStringLiteral("名称");
    h.frame = FrameAll;
    header.items << h;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.dataset = QStringLiteral("ds");
    data.height = 6;
    // stretch lets a row grow with its wrapped text; rowsGrowWithWrappedTextAndKeepTogether
    // expects rows of exactly 6 for short names and taller ones for long names.
    data.stretch = true;
    ReportItem d;
    d.rect = QRectF(0, 0, 20, 6);
    d.text = QStringLiteral("[ds.\"name\"]");
    // wordWrap breaks a long name into lines within the 20 wide cell.
    d.wordWrap = true;
    d.frame = FrameAll;
    data.items << d;
    ReportBand footer;
    footer.type = ReportBandType::PageFooter;
    // The page footer has no items; rowsGrowWithWrappedTextAndKeepTogether uses its top as the
    // line every row must end above.
    footer.height = 6;
    t.bands << header << data << footer;
    return t;
}
// A grouped list's lines: a group line has its label in the first field and its total in the
// last; a record fills every field.
class GroupedRows final : public ReportDataSource
{
public:
    // group marks a group line; texts holds the cells by field index.
    struct Line
    {
        bool group;
        QStringList texts;
    };
    explicit GroupedRows(QList<Line> lines)
        : m_lines(std::move(lines))
    {
    }
    const QList<FieldDef> &fields() const override { return m_fields; }
    int recordCount() const override { return int(m_lines.size()); }
    // QStringList::value yields an empty string past the end, so a line with fewer texts than
    // fields reads empty there; an empty text becomes an invalid QVariant, which stands for an
    // empty cell.
    QVariant value(int record, int field) const override
    {
        const QString t = m_lines.at(record).texts.value(field);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    // Tells the engine whether a record is a group line, which decides whether its label may run
    // over.
    bool isGroupLine(int record) const override { return m_lines.at(record).group; }

private:
    QList<Line> m_lines;
    // Four string fields in the order of the cells groupedList lays out.
    QList<FieldDef> m_fields{{"label", FieldType::String, 0},
                             {"code", FieldType::String, 0},
                             {"name", FieldType::String, 0},
                             {"qty", FieldType::String, 0}};
};

// Four framed cells of 20, 15, 15 and 15 mm; the first runs over.
ReportTemplate groupedList()
{
    // Cells start at 0, 20, 35 and 50 within the margins, so the quantity cell begins at 50 and a
    // label running over the code and name cells spans 0 to 50.
    ReportTemplate t;
    t.name = QStringLiteral("分组清单");
    t.page.width = 100;
    t.page.height = 100;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.dataset = QStringLiteral("ds");
    data.height = 6;
    data.stretch = true;
    const QList<double> widths{20, 15, 15, 15};
    const QStringList fields{"label", "code", "name", "qty"};
    double x = 0;
    for (int i = 0; i < widths.size(); ++i) {
        ReportItem d;
        d.rect = QRectF(x, 0, widths.at(i), 6);
        d.text = QStringLiteral("[ds.\"%1\"]").arg(fields.at(i));
        d.wordWrap = true;
        d.frame = FrameAll;
        // Only the label cell may run over; the other three keep to their own cells.
        d.runOver = i == 0;
        data.items << d;
        // Each cell starts where the one before it ends.
        x += widths.at(i);
    }
    t.bands << data;
    return t;
}
} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Page setups chosen in a preview are kept for the next engine of the same report; forgetting
    // them after each case stops pageSetupIsKeptForTheNextPrint from changing the layout of later
    // cases.
    void cleanup() { TReportEngine::forgetPageSetups(); }

    void findShowsEachHit()
    {
        ClientDataSet ds;
        // 60 goods in the default bill.
        fillBill(ds, 60);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        ScriptedPrompter prompter;
        QList<std::optional<ReportHit>> hits;
        QStringList statuses;
        QList<int> pages;
        int pageOf45 = -1;
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            // Shown so that focus and visibility can be checked.
            d->show();
            d->action(QStringLiteral("actFind"))->trigger();
            QVERIFY(d->findEdit()->isVisible());
            // Opening the find bar puts the focus in its edit.
            QCOMPARE(d->focusWidget(), d->findEdit());
            // 商品4 and 商品40 ... 商品49: eleven hits, the last ones on a later page.
            d->findEdit()->setText(QStringLiteral("商品4")); // typed through an input method
            // Clicks the named button, or presses Return in the edit when given nullptr, then
            // records the highlight, the status text and the page on show.
            auto step = [&](const char *button) {
                if (button)
                    d->findChild<QPushButton *>(QString::fromLatin1(button))->click();
                else
                    QTest::keyClick(d->findEdit(), Qt::Key_Return);
                hits << d->engine().highlight();
                statuses << d->findStatus()->text();
                pages << d->previewWidget()->currentPage();
            };
            // Return finds the first hit.
            step(nullptr);
            // The hit is marked on the page shown, not on what is printed or exported.
            const ReportHit hit = *d->engine().highlight();
            // The page is drawn onto white with paintPage's last argument true, which draws the
            // mark; renderPage gives the same page without it. At 72 dots per inch a millimetre is
            // 72 / 25.4 pixels.
            QImage marked(d->engine().renderPage(hit.page, 72).size(), QImage::Format_RGB32);
            marked.fill(Qt::white);
            {
                QPainter painter(&marked);
                d->engine().paintPage(painter, hit.page, QRectF(), true);
            }
            const QRectF box = d->engine().itemRect(hit.page, hit.placement, hit.item);
            // The probe point lies 0.3 inside the hit's left edge at its middle height, within the
            // item.
            const QPoint inside(qRound((box.left() + 0.3) * 72 / 25.4),
                                qRound(box.center().y() * 72 / 25.4));
            // A blue channel under 200 means something was drawn over the white there, while the
            // plain render keeps that pixel white.
            QCOMPARE(QColor(marked.pixel(inside)).blue() < 200, true);
            QCOMPARE(QColor(d->engine().renderPage(hit.page, 72).pixel(inside)), QColor(Qt::white));
            step("btnFindNext");
            step("btnFindPrev");
            // Going back from the first hit lands on the eleventh.
            step("btnFindPrev"); // wraps round to the last hit
            // find lists the hits of a text on its own; the page of 商品45 must come after the
            // first, index 0.
            const QList<ReportHit> all = d->engine().find(QStringLiteral("商品45"));
            pageOf45 = all.isEmpty() ? -1 : all.first().page;
            d->findEdit()->setText(QStringLiteral("没有这个"));
            // A text with no hits leaves no highlight.
            step(nullptr);
        });
        QCOMPARE(prompter.unscriptedCount(), 0);
        // After Return, next and previous the statuses read 1/11, 2/11 and 1/11.
        QCOMPARE(statuses.at(0).left(9), QStringLiteral("第 1/11 处，"));
        QCOMPARE(statuses.at(1).left(9), QStringLiteral("第 2/11 处，"));
        QCOMPARE(statuses.at(2).left(9), QStringLiteral("第 1/11 处，"));
        QVERIFY(statuses.at(3).startsWith(QStringLiteral("第 11/11 处，")));
        QCOMPARE(statuses.at(4), QStringLiteral("找不到“没有这个”"));
        QVERIFY(!hits.at(4));
        QCOMPARE(engine.itemText(hits.at(0)->page, hits.at(0)->placement, hits.at(0)->item),
                 QStringLiteral("商品4"));
        QCOMPARE(engine.itemText(hits.at(3)->page, hits.at(3)->placement, hits.at(3)->item),
                 QStringLiteral("商品49"));
        // The page of the hit is the one on show.
        QCOMPARE(pages.at(0), hits.at(0)->page + 1);
        QCOMPARE(pages.at(3), hits.at(3)->page + 1);
        QVERIFY(pageOf45 > 0);
        // Once the preview has closed no highlight remains.
        QVERIFY(!engine.highlight()); // nothing stays marked for printing
    }

    // Each step a button of the tool bar, or "=N": N typed in the page box and Enter.
    void pageCounterFollowsEveryTurn_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("pages"); // after each step; 0 stands for the last page
        QTest::newRow("next, next")
                << QStringList{"actNextPage", "actNextPage"} << QList<int>{2, 3};
        // 0 stands for the last page and -1 for the one before it; with, say, 34 pages, last then
        // previous give 34 and 33.
        QTest::newRow("last, previous, first")
                << QStringList{"actLastPage", "actPrevPage", "actFirstPage"}
                << QList<int>{0, -1, 1};
        // Previous on the first page stays on 1, and next on the last page stays on the last.
        QTest::newRow("previous on the first, next on the last")
                << QStringList{"actPrevPage", "actLastPage", "actNextPage"} << QList<int>{1, 0, 0};
        // Typing 3 then next gives 4; typing 10 then previous gives 9.
        QTest::newRow("typed") << QStringList{"=3", "actNextPage", "=10", "actPrevPage"}
                               << QList<int>{3, 4, 10, 9};
    }
    void pageCounterFollowsEveryTurn()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, pages);
        ClientDataSet ds;
        // 400 goods make more than the ten pages the test asserts.
        fillBill(ds, 400);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        ScriptedPrompter prompter;
        QStringList labels;
        QList<int> shown;
        int count = 0;
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            count = d->previewWidget()->pageCount();
            // The label shows the full total from the start, with no "?".
            QCOMPARE(d->pageLabel()->text(), QStringLiteral("第 1 页/共 %1 页").arg(count));
            for (const QString &step : steps) {
                if (step.startsWith(u'=')) {
                    QSpinBox *box = d->pageBox();
                    box->setFocus();
                    // Selecting all makes the typed digits replace the current page number.
                    box->selectAll();
                    QTest::keyClicks(box, step.mid(1));
                    QTest::keyClick(box, Qt::Key_Return);
                } else {
                    // Buttons are clicked through their tool bar widgets, as a user would click
                    // them.
                    QWidget *button = d->toolBar()->widgetForAction(d->action(step));
                    QTest::mouseClick(button, Qt::LeftButton);
                }
                labels << d->pageLabel()->text();
                shown << d->previewWidget()->currentPage();
            }
        });
        QVERIFY(count > 10);
        for (int i = 0; i < steps.size(); ++i) {
            // Positive values are used as they are; 0 and below count back from the total.
            const int expected = pages.at(i) > 0 ? pages.at(i) : count + pages.at(i);
            QCOMPARE(shown.at(i), expected);
            QCOMPARE(labels.at(i), QStringLiteral("第 %1 页/共 %2 页").arg(expected).arg(count));
        }
    }

    // The counter keeps its width while the pages are counted and paged through, so the
    // buttons after it stay where the pointer aims.
    void pageCounterKeepsItsWidth()
    {
        ClientDataSet ds;
        // 3000 goods, so that the total read after going to the last page exceeds
        // kPagesCountedBeforeOpening.
        fillBill(ds, 3000);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        ScriptedPrompter prompter;
        QStringList texts;
        QList<int> widths;
        QList<QPoint> nextAt, lastAt;
        int pages = 0;
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QToolBar *bar = d->toolBar();
            const auto note = [&] {
                QCoreApplication::processEvents(); // the tool bar lays itself out again
                texts << d->pageLabel()->text();
                widths << d->pageLabel()->width();
                nextAt << bar->widgetForAction(d->action(QStringLiteral("actNextPage")))->pos();
                lastAt << bar->widgetForAction(d->action(QStringLiteral("actLastPage")))->pos();
                // The label must also be wide enough for every text it shows.
                QVERIFY2(d->pageLabel()->fontMetrics().horizontalAdvance(texts.last()) <=
                                 widths.last(),
                         qPrintable(texts.last()));
            };
            note();
            QTest::mouseClick(bar->widgetForAction(d->action(QStringLiteral("actLastPage"))),
                              Qt::LeftButton);
            note();
            // Read after going to the last page, when the count is final.
            pages = d->engine().pageCount();
            QTest::mouseClick(bar->widgetForAction(d->action(QStringLiteral("actFirstPage"))),
                              Qt::LeftButton);
            note();
        });
        QCOMPARE(texts.size(), 3);
        // The text after going to the last page differs from the first and shows a total.
        QVERIFY2(texts.at(1) != texts.at(0) && texts.at(1).contains(QStringLiteral("/共 ")),
                 qPrintable(texts.join(u'|')));
        QVERIFY2(pages > kPagesCountedBeforeOpening, qPrintable(QString::number(pages)));
        for (int i = 1; i < texts.size(); ++i) {
            // After each turn the width and the positions of the next and last buttons equal those
            // at opening.
            QCOMPARE(widths.at(i), widths.at(0));
            QCOMPARE(nextAt.at(i), nextAt.at(0));
            QCOMPARE(lastAt.at(i), lastAt.at(0));
        }
    }

    void escapeClosesTheFindBarFirst()
    {
        ClientDataSet ds;
        fillBill(ds, 5);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        ScriptedPrompter prompter;
        bool barAfterFirst = true;
        bool openAfterFirst = false;
        bool openAfterSecond = true;
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            d->action(QStringLiteral("actFind"))->trigger();
            QTest::keyClicks(d->findEdit(), QStringLiteral("G0002"));
            // The first Esc, with the focus in the find edit, only hides the bar.
            QTest::keyClick(d->findEdit(), Qt::Key_Escape);
            barAfterFirst = d->findEdit()->isVisible();
            openAfterFirst = d->isVisible();
            // With the bar gone nothing may have the focus, so the key then goes to the dialog
            // itself.
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
            openAfterSecond = d->isVisible();
        });
        QVERIFY(!barAfterFirst);
        QVERIFY(openAfterFirst);
        QVERIFY(!openAfterSecond); // with the find bar gone, Esc closes the preview
    }

    // A list whose number columns are as narrow as the printed page allows, as the detail
    // query lays them out: the RTF's cells still hold each text on one line, and a word
    // processor lays the file out on as many pages as the report has.
    void rtfCellsHoldTheirNumbers()
    {
        const ReportFontStyle font{QStringLiteral("宋体"), 9, false, false, false};
        const QStringList texts{QStringLiteral("20240615000"), QStringLiteral("1"),
                                QStringLiteral("可乐 500ml")};
        ReportTemplate t;
        t.name = QStringLiteral("明细");
        // A margin of 3.8 on every side.
        t.page.marginLeft = t.page.marginRight = t.page.marginTop = t.page.marginBottom = 3.8;
        ReportBand data;
        data.type = ReportBandType::MasterData;
        data.dataset = QStringLiteral("ds");
        data.height = 5;
        double x = 0;
        for (int i = 0; i < texts.size(); ++i) {
            ReportItem d;
            // Each column is its text's width plus 2.4, with nothing spare.
            const double w = ReportFonts::textWidth(font, texts.at(i)) + 2.4;
            d.rect = QRectF(x, 0, w, 5);
            d.text = QStringLiteral("[ds.\"c%1\"]").arg(i);
            d.font = font;
            d.frame = FrameAll;
            d.wordWrap = true;
            data.items << d;
            x += w;
        }
        t.bands << data;
        ClientDataSet ds;
        ds.createDataSet({{"c0", FieldType::String, 20},
                          {"c1", FieldType::String, 20},
                          {"c2", FieldType::String, 20}});
        // 120 identical rows, one RTF table row each.
        for (int r = 0; r < 120; ++r) {
            ds.append();
            for (int i = 0; i < texts.size(); ++i)
                ds.setField(QStringLiteral("c%1").arg(i), texts.at(i));
            ds.post();
        }
        TReportEngine engine;
        engine.loadTemplate(t);
        engine.setDataset(QStringLiteral("ds"), &ds);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.rtf"));
        QString error;
        QVERIFY2(ReportExport::write(engine, ReportExport::Format::Rtf, path, nullptr, &error),
                 qPrintable(error));
        QVERIFY(engine.pageCount() > 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString rtf = QString::fromLatin1(file.readAll());
        // Every row: the cell's width less the gap on both sides against the text's width, with
        // room for a reader's font a tenth wider.
        const QRegularExpression row(
                QStringLiteral("\\\\trowd\\\\trgaph(\\d+)\\\\trrh\\d+\\\\trleft(-?\\d+)(.*)\n"));
        const QRegularExpression cellx(QStringLiteral("\\\\cellx(\\d+)"));
        int rows = 0;
        for (auto m = row.globalMatch(rtf); m.hasNext();) {
            const QRegularExpressionMatch r = m.next();
            // RTF measures in twips, 1440 to an inch, so value × 25.4 / 1440 gives millimetres:
            // 1440 twips are 25.4.
            const double gap = r.captured(1).toInt() * 25.4 / 1440;
            double left = r.captured(2).toInt() * 25.4 / 1440;
            int i = 0;
            // Cells are read left to right, each right edge becoming the next cell's left.
            for (auto c = cellx.globalMatch(r.captured(3)); c.hasNext(); ++i) {
                const double right = c.next().captured(1).toInt() * 25.4 / 1440;
                const QString text = texts.at(i);
                // The room is the cell less the gap on both sides; the need is the text's width
                // with a tenth added.
                const double room = right - left - 2 * gap;
                const double need = ReportFonts::textWidth(font, text) * 1.1;
                QVERIFY2(room >= need, qPrintable(QStringLiteral("row %1 \"%2\": %3 mm for %4 mm")
                                                          .arg(rows)
                                                          .arg(text)
                                                          .arg(room)
                                                          .arg(need)));
                left = right;
            }
            // Each row must hold exactly the three cells.
            QCOMPARE(i, texts.size());
            ++rows;
        }
        QCOMPARE(rows, 120);
        // The word-processor check runs only when both soffice and pdfinfo are found, and the case
        // passes without it otherwise.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            return;
        QProcess lo;
        // A user installation in the temporary directory gives the conversion a profile of its
        // own.
        lo.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") +
                          dir.filePath(QStringLiteral("lo")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), path});
        // Up to 120 seconds for the conversion and 30 for pdfinfo.
        QVERIFY(lo.waitForFinished(120000));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("list.pdf"))});
        QVERIFY(info.waitForFinished(30000));
        // The count comes from pdfinfo's Pages line; a missing line yields 0 and fails the
        // comparison.
        const QString pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                      .match(QString::fromUtf8(info.readAllStandardOutput()))
                                      .captured(1);
        QCOMPARE(pages.toInt(), engine.pageCount());
    }

    // A page-wise export of more than 20 files asks first, saying how many.
    void manyFilesAreAskedFor_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        // 40 lines stay within 20 pages, so nothing is asked; the asked column must equal pages >
        // 20, as checked after the preview.
        QTest::newRow("few pages") << 40 << int(ModalResult::No) << false << true;
        QTest::newRow("many, yes") << 700 << int(ModalResult::Yes) << true << true;
        QTest::newRow("many, no") << 700 << int(ModalResult::No) << true << false;
    }
    void manyFilesAreAskedFor()
    {
        QFETCH(int, lines);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        ClientDataSet ds;
        fillBill(ds, lines);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        QStringList questions;
        int pages = 0;
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            pages = d->engine().pageCount();
            // The file dialog gets the SVG filter and the base name "page"; a page-wise export
            // writes one SVG per page.
            prompter.answerWith([&](const PromptRequest &r) {
                auto *files = qobject_cast<QFileDialog *>(r.dialog);
                if (!files)
                    return PromptAnswer{ModalResult::None, {}};
                files->selectNameFilter(QStringLiteral("SVG 图形 (*.svg)"));
                files->selectFile(dir.filePath(QStringLiteral("page")));
                return PromptAnswer{QDialog::Accepted, {}};
            });
            // The question is scripted only where one is expected; any other prompt would show in
            // unscriptedCount.
            if (asked)
                prompter.answerWith([&](const PromptRequest &r) {
                    questions << r.text;
                    // The answer carries the ModalResult as an int; No leaves every file
                    // unwritten.
                    return PromptAnswer{answer, {}};
                });
            d->action(QStringLiteral("actExport"))->trigger();
        });
        QCOMPARE(prompter.unscriptedCount(), 0);
        QCOMPARE(pages > 20, asked);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        // The question must name the page count.
        if (asked)
            QVERIFY2(questions.first().contains(QString::number(pages)),
                     qPrintable(questions.first()));
        // Counts the SVG files written to the directory.
        const int files = int(QDir(dir.path()).entryList({QStringLiteral("*.svg")}).size());
        QCOMPARE(files, written ? pages : 0);
    }

    void savedReportOpensAsSaved()
    {
        QTemporaryDir dir;
        ClientDataSet ds;
        // 45 goods.
        fillBill(ds, 45);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        engine.setVariable(QStringLiteral("djh"), QStringLiteral("202405140007"));
        // The variable and the display format are stored with the prepared report.
        engine.setFieldDisplayFormat(QStringLiteral("Cdsprint"), QStringLiteral("f_bssl"),
                                     QStringLiteral("0.00"));
        ScriptedPrompter prompter;
        const QString path = dir.filePath(QStringLiteral("bill"));
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            // The file answer is set inside the preview, just before Save; saving adds .wrp to the
            // chosen path.
            answerFile(prompter, path);
            d->action(QStringLiteral("actSave"))->trigger();
        });
        QVERIFY(QFile::exists(path + QStringLiteral(".wrp")));

        // Opened in the preview of another report, with no dataset behind it.
        ClientDataSet other;
        fillBill(other, 1);
        TReportEngine second;
        // The second engine holds stretchingList over an empty dataset, so whatever shows after
        // Open comes from the file alone.
        second.loadTemplate(stretchingList());
        ClientDataSet names;
        names.createDataSet({{"name", FieldType::String, 20}});
        second.setDataset(QStringLiteral("ds"), &names);
        int shownPages = 0;
        QString title;
        bool setupEnabled = true;
        inPreview(prompter, second, [&](ReportPreviewDialog *d) {
            answerFile(prompter, path + QStringLiteral(".wrp"));
            d->action(QStringLiteral("actOpen"))->trigger();
            // updatePreview makes the widget take up the opened pages before they are counted.
            d->previewWidget()->updatePreview();
            shownPages = d->previewWidget()->pageCount();
            title = d->windowTitle();
            setupEnabled = d->action(QStringLiteral("actPageSetup"))->isEnabled();
        });
        QCOMPARE(prompter.unscriptedCount(), 0);
        // Opening freezes the engine: it shows the saved pages, page setup is disabled and the
        // window title uses the saved template's name.
        QVERIFY(second.isFrozen());
        QCOMPARE(second.pageCount(), engine.pageCount());
        QCOMPARE(shownPages, engine.pageCount());
        QCOMPARE(title, engine.reportTemplate().name + QStringLiteral(" - 打印预览"));
        QVERIFY(!setupEnabled);
        QCOMPARE(second.pages(), engine.pages());
        QCOMPARE(allTexts(second), allTexts(engine));
        QVERIFY(allTexts(second).join(u'\n').contains(QStringLiteral("202405140007")));
        // Each page drawn at 72 dots per inch must be pixel for pixel equal.
        for (int p = 0; p < engine.pageCount(); ++p)
            QCOMPARE(second.renderPage(p, 72), engine.renderPage(p, 72));
        // Exports of the opened report hold the numbers as numbers again.
        bool found = false;
        // Looks for an item whose output is a value formatted 0.00, the display format given to
        // f_bssl before saving.
        for (int page = 0; page < second.pageCount() && !found; ++page)
            for (int p = 0; p < second.pages().at(page).placements.size() && !found; ++p)
                for (int i = 0; i < 20 && !found; ++i)
                    found = second.itemOutput(page, p, i).value.isValid() &&
                            second.itemOutput(page, p, i).format == QStringLiteral("0.00");
        QVERIFY(found);

        // A file of another kind is refused with a message.
        QFile junk(dir.filePath(QStringLiteral("junk.wrp")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // JSON whose format names something other than a saved report.
        junk.write("{\"format\":\"something\"}");
        junk.close();
        TReportEngine third;
        QVERIFY(!third.loadPrepared(junk.fileName()));
        // The refusal's text starts with this prefix.
        QVERIFY(third.errorText().startsWith(QStringLiteral("报表文件无法读取：")));
    }

    void pageSetupIsKeptForTheNextPrint()
    {
        ClientDataSet ds;
        fillBill(ds, 45);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        // Prepared in portrait first to count its pages.
        QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
        const int portraitPages = engine.pageCount();
        ScriptedPrompter prompter;
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        inPreview(prompter, engine, [&](ReportPreviewDialog *d) {
            // The page setup dialog is answered by choosing landscape, setting the margins and
            // pressing OK; the dialog's own result is passed back.
            prompter.answerWith([](const PromptRequest &r) {
                auto *s = qobject_cast<ReportPageSetupDialog *>(r.dialog);
                if (!s)
                    return PromptAnswer{ModalResult::None, {}};
                s->rbLandscape->click();
                s->spnLeft->setValue(20);
                s->spnBottom->setValue(15);
                s->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
                return PromptAnswer{s->result(), {}};
            });
            d->action(QStringLiteral("actPageSetup"))->trigger();
            // The preview's printer takes the new orientation.
            orientation = d->printer()->pageLayout().orientation();
        });
        QCOMPARE(prompter.unscriptedCount(), 0);
        QCOMPARE(orientation, QPageLayout::Landscape);
        // 297 by 210 after turning to landscape.
        QCOMPARE(engine.pageSetup().width, 297.0);
        QCOMPARE(engine.pageSetup().height, 210.0);
        QCOMPARE(engine.pageSetup().marginLeft, 20.0);
        QCOMPARE(engine.pageSetup().marginBottom, 15.0);
        QVERIFY(engine.pageCount() > portraitPages); // fewer rows fit on a landscape page

        // The next print of the same report uses it.
        TReportEngine next;
        // A new engine of the same template already has the kept setup before any prepare.
        QVERIFY(next.loadFromBytes(DefaultBillTemplate()));
        next.setDataset(QStringLiteral("Cdsprint"), &ds);
        QCOMPARE(next.pageSetup().width, 297.0);
        QCOMPARE(next.pageSetup().marginLeft, 20.0);

        // Cancelled, nothing changes.
        inPreview(prompter, next, [&](ReportPreviewDialog *d) {
            // Rejected answers the page setup dialog, so the kept values stay.
            prompter.answer(QDialog::Rejected);
            d->action(QStringLiteral("actPageSetup"))->trigger();
        });
        QCOMPARE(next.pageSetup().width, 297.0);
    }

    void billToolbarShowsEveryCaption()
    {
        ClientDataSet ds;
        fillBill(ds, 3);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        int designed = 0;
        // The handler counts its calls; the design action must call it once.
        const ReportDesignHandler design([&](QWidget *) { ++designed; });
        ScriptedPrompter prompter;
        QStringList captions;
        QStringList clipped;
        QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
        inPreview(prompter, engine, design, [&](ReportPreviewDialog *d) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            // The preview opens fitted whole in view.
            zoom = d->previewWidget()->zoomMode();
            for (QAction *a : d->toolBar()->actions()) {
                // Only tool buttons are collected; other widgets in the bar, such as the page box
                // and label, are skipped.
                auto *button = qobject_cast<QToolButton *>(d->toolBar()->widgetForAction(a));
                if (!button)
                    continue;
                captions << a->text();
                // A button that is hidden or smaller than its size hint counts as clipped.
                if (!button->isVisible() || button->width() < button->sizeHint().width() ||
                    button->height() < button->sizeHint().height())
                    clipped << a->text();
            }
            QCOMPARE(d->designAction()->objectName(), QStringLiteral("actDesign"));
            d->designAction()->trigger();
            // When WHTHBSD_SNAPSHOT_DIR is set, a picture of the preview is saved there; otherwise
            // nothing is written.
            const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
            if (!snapshots.isEmpty())
                d->grab().save(QDir(snapshots).filePath(QStringLiteral("billpreview.png")));
        });
        QCOMPARE(designed, 1);
        QCOMPARE(zoom, QPrintPreviewWidget::FitInView);
        // Sixteen captions in tool bar order.
        QCOMPARE(captions,
                 (QStringList{"整页", "页宽", "放大", "缩小", "首页", "上页", "下页", "末页",
                              "打开", "保存", "导出", "打印", "查找", "页面设置", "设计", "退出"}));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u',')));
    }

    void billPreviewExportsWhatThePageHolds()
    {
        QTemporaryDir dir;
        ClientDataSet ds;
        fillBill(ds, 3);
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        engine.setVariable(QStringLiteral("djh"), QStringLiteral("202405140007"));
        const ReportDesignHandler design([](QWidget *) {});
        ScriptedPrompter prompter;
        const QString base = dir.filePath(QStringLiteral("bill"));
        inPreview(prompter, engine, design, [&](ReportPreviewDialog *d) {
            // Two exports through the same action, each answered by a file dialog with its own
            // filter and the same base name; the filter decides the extension that is added.
            for (const char *filter : {"CSV 文件 (*.csv)", "Excel 工作簿 (*.xlsx)"}) {
                // filter is copied into the answer because the loop moves on before the dialog is
                // answered.
                prompter.answerWith([&, filter](const PromptRequest &r) {
                    auto *files = qobject_cast<QFileDialog *>(r.dialog);
                    if (!files)
                        return PromptAnswer{ModalResult::None, {}};
                    files->selectNameFilter(QString::fromUtf8(filter));
                    files->selectFile(base);
                    return PromptAnswer{QDialog::Accepted, {}};
                });
                d->action(QStringLiteral("actExport"))->trigger();
            }
        });
        QCOMPARE(prompter.unscriptedCount(), 0);
        QFile csv(base + QStringLiteral(".csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        // The CSV holds the title, the number, a goods name and the page footer's text.
        for (const QString &expected :
             {QStringLiteral("退货报损单"), QStringLiteral("202405140007"), QStringLiteral("商品2"),
              QStringLiteral("第1页/共1页")})
            QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
        // The total row starts a line, and its cells are separated by semicolons.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\n合\\s*计;"))));
        QFile xlsx(base + QStringLiteral(".xlsx"));
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        // An xlsx file is a zip archive, which starts with "PK".
        QCOMPARE(xlsx.read(2), QByteArray("PK"));
    }

    void rowsGrowWithWrappedTextAndKeepTogether()
    {
        ClientDataSet ds;
        ds.createDataSet({{"name", FieldType::String, 200}});
        for (int i = 0; i < 30; ++i) {
            ds.append();
            // Every third name from index 1, that is 1, 4, 7 and so on, is long enough to wrap.
            ds.setField("name", i % 3 == 1
                                        ? QStringLiteral("很长很长的商品名称需要折成好几行才能放下")
                                        : QStringLiteral("短%1").arg(i));
            ds.post();
        }
        TReportEngine engine;
        engine.loadTemplate(stretchingList());
        engine.setDataset(QStringLiteral("ds"), &ds);
        QVERIFY(engine.prepare());
        QVERIFY(engine.pageCount() > 1);
        const ReportTemplate &t = engine.reportTemplate();
        const int data = t.bandIndex(ReportBandType::MasterData);
        const int header = t.bandIndex(ReportBandType::ColumnHeader);
        const int footer = t.bandIndex(ReportBandType::PageFooter);
        int records = 0;
        for (int page = 0; page < engine.pageCount(); ++page) {
            const QList<ReportPlacement> &pl = engine.pages().at(page).placements;
            // The column header is the first placement on every page.
            QCOMPARE(pl.first().band, header); // the heading on every page
            double footerTop = 0;
            // footerTop stays 0 on a page without a footer, which would fail every row's check on
            // that page.
            for (const ReportPlacement &p : pl)
                if (p.band == footer)
                    footerTop = p.y;
            for (int i = 0; i < pl.size(); ++i) {
                if (pl.at(i).band != data)
                    continue;
                ++records;
                // The height the row grew to with its text.
                const double h = engine.placementHeight(page, i);
                // Kept together: a row ends above the page footer.
                QVERIFY(pl.at(i).y + h <= footerTop + 1e-6);
                if (pl.at(i).record % 3 == 1)
                    QVERIFY2(h >= 3 * 4.0, qPrintable(QString::number(h))); // several lines
                else
                    QCOMPARE(h, 6.0);
                // Rows follow each other with no gap.
                if (i + 1 < pl.size() && pl.at(i + 1).band == data)
                    QCOMPARE(pl.at(i + 1).y, pl.at(i).y + h);
                // The frame grows with the row.
                QCOMPARE(engine.itemRect(page, i, 0).height(), h);
            }
        }
        // All 30 records placed once each.
        QCOMPARE(records, 30);
    }

    void columnsFitThePage_data()
    {
        QTest::addColumn<QList<double>>("needed");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("minimum");
        QTest::addColumn<QList<double>>("expected");
        // 60 needed on 120: every column is doubled to 20, 40 and 60.
        QTest::newRow("stretched") << QList<double>{10, 20, 30} << 120.0 << QList<double>{}
                                   << QList<double>{20, 40, 60};
        // 140 needed on 100: the narrowest keeps 10 and the two widest share the 90 left, 45 each.
        QTest::newRow("widest give way") << QList<double>{10, 50, 80} << 100.0 << QList<double>{}
                                         << QList<double>{10, 45, 45};
        // The needs sum to the width exactly and stay as they are.
        QTest::newRow("exact") << QList<double>{30, 70} << 100.0 << QList<double>{}
                               << QList<double>{30, 70};
        // A number that cannot wrap keeps its width; the text beside it gives more way.
        QTest::newRow("a number stays whole")
                << QList<double>{10, 50, 80} << 100.0 << QList<double>{10, 48, 5}
                << QList<double>{10, 48, 42};
        // The second column takes its need of 20 even though its minimum is 30, and the third gets
        // the rest: 60 − 10 − 20 = 30. In the row before, 100 − 10 − 48 leaves 42 for the third.
        QTest::newRow("a minimum over the need")
                << QList<double>{10, 20, 80} << 60.0 << QList<double>{10, 30, 0}
                << QList<double>{10, 20, 30};
        // Minimums that sum to 100 on a width of 50 are halved: 15, 15 and 20.
        QTest::newRow("minimums wider than the page")
                << QList<double>{30, 30, 40} << 50.0 << QList<double>{30, 30, 40}
                << QList<double>{15, 15, 20};
    }
    void columnsFitThePage()
    {
        QFETCH(QList<double>, needed);
        QFETCH(double, width);
        QFETCH(QList<double>, minimum);
        QFETCH(QList<double>, expected);
        // Widths are compared within 0.01.
        const QList<double> got = ReportLayout::fitColumns(needed, width, minimum);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got.at(i) - expected.at(i)) < 0.01,
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(got.at(i))));
    }

    // A group line's label stands on one line over the empty cells right of it, as far as
    // the first cell with a text: made smaller, else shortened in its middle, where the run
    // is too short; never wrapped, never over a text. A record's cells stay as they are.
    void groupLabelsRunOverEmptyCells()
    {
        const QString fits = QStringLiteral("原因: 过期 (3条)");
        const QString tooLong =
                QStringLiteral("原因名称: 一个非常非常长而且还要更长的原因名称 (99条)");
        const QString longName = QStringLiteral("很长很长的商品名称需要折成好几行才能放下");
        // A group line that fits, a record, a record with a long name and a group line too long;
        // they are placements 0 to 3 on page 0.
        GroupedRows rows({{true, {fits, {}, {}, QStringLiteral("12.50")}},
                          {false,
                           {QStringLiteral("202312280001"), QStringLiteral("0201"),
                            QStringLiteral("牙刷"), QStringLiteral("1.50")}},
                          {false, {longName, {}, {}, QStringLiteral("2.00")}},
                          {true, {tooLong, {}, {}, QStringLiteral("30.00")}}});
        TReportEngine engine;
        engine.loadTemplate(groupedList());
        engine.setDataset(QStringLiteral("ds"), &rows);
        QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
        const ReportItem &label = engine.reportTemplate().bands.first().items.first();
        // Run rects are in page coordinates, so they start at the left margin.
        const double margin = engine.pageSetup().marginLeft;
        QCOMPARE(engine.pages().first().placements.size(), 4);
        // Both group lines, placements 0 and 3.
        for (const int p : {0, 3}) {
            QVERIFY(engine.itemOutput(0, p, 0).runs);
            // Over the code and name cells, up to the quantity's.
            QCOMPARE(engine.itemRunRect(0, p, 0).left(), margin);
            // 50 is where the quantity cell begins.
            QCOMPARE(engine.itemRunRect(0, p, 0).right(), margin + 50);
            QVERIFY(engine.itemRunOver(0, p, 1));
            QVERIFY(engine.itemRunOver(0, p, 2));
            QVERIFY(!engine.itemRunOver(0, p, 3));
            // One line high: the label never wraps.
            QCOMPARE(engine.placementHeight(0, p), 6.0); // one line
            const QString text = engine.itemText(0, p, 0);
            // The room inside the run, less the padding on both sides.
            const double inner = engine.itemRunRect(0, p, 0).width() - 2 * label.padding;
            // fitLine gives the text to draw and a scale; the font size times that scale must make
            // the text fit.
            const ReportItemPainter::FittedLine line =
                    ReportItemPainter::fitLine(label.font, text, inner);
            ReportFontStyle drawn = label.font;
            drawn.size *= line.scale;
            QVERIFY2(ReportFonts::textWidth(drawn, line.text) <= inner,
                     qPrintable(line.text + QStringLiteral(" %1").arg(line.scale)));
            // The scale stays at 0.75 or above here.
            QVERIFY(line.scale >= 0.75);
            if (p == 0) {
                QCOMPARE(line.text, fits);
            } else {
                // The start and the count stay.
                QVERIFY2(line.text.contains(QChar(0x2026)), qPrintable(line.text));
                QVERIFY(line.text.startsWith(QStringLiteral("原因名称")));
                QVERIFY(line.text.endsWith(QStringLiteral("(99条)")));
            }
        }
        // A record runs over nothing, and a long text wraps in its own cell.
        QVERIFY(!engine.itemOutput(0, 1, 0).runs);
        // A record's run rect is its own cell.
        QCOMPARE(engine.itemRunRect(0, 1, 0), engine.itemRect(0, 1, 0));
        QVERIFY(!engine.itemRunOver(0, 1, 1));
        QVERIFY(!engine.itemOutput(0, 2, 0).runs);
        QVERIFY(!engine.itemRunOver(0, 2, 1));
        // The long name wraps, so the row is taller than 6.
        QVERIFY(engine.placementHeight(0, 2) > 6.0);

        // Drawn: the lines between the cells it covers are gone, the one before the
        // quantity stays; a record keeps all of its lines.
        const QImage page = engine.renderPage(0, 254);
        // Counts dark pixels in a column three pixels wide at xMm from the margin, from 3 pixels
        // below the row's top to 3 above its bottom, which leaves the horizontal frame lines out;
        // a gray under 160 counts as dark.
        const auto darkDown = [&](double xMm, int placement) {
            const double top = engine.pages().first().placements.at(placement).y;
            const double bottom = top + engine.placementHeight(0, placement);
            const int x = qRound((margin + xMm) * 10);
            int dark = 0;
            for (int y = qRound(top * 10) + 3; y < qRound(bottom * 10) - 3; ++y)
                for (int dx = -1; dx <= 1; ++dx)
                    dark += qGray(page.pixel(x + dx, y)) < 160 ? 1 : 0;
            return dark;
        };
        // 35 is the edge between the code and name cells: no line in the group row but one in a
        // record row, while 50 keeps its line.
        QCOMPARE(darkDown(35, 0), 0);
        QVERIFY(darkDown(50, 0) > 0);
        QVERIFY(darkDown(35, 1) > 0);

        // A saved report draws its runs as they were.
        TReportEngine saved;
        // The prepared report goes through preparedJson and back.
        QVERIFY(saved.loadPreparedJson(engine.preparedJson()));
        QCOMPARE(saved.itemRunRect(0, 3, 0), engine.itemRunRect(0, 3, 0));
        QVERIFY(saved.itemRunOver(0, 3, 2));
    }

    void stretchAndFitWidthAreStored()
    {
        ReportTemplate t = stretchingList();
        t.fitWidth = true;
        // Band 1 is the data band.
        t.bands[1].items[0].runOver = true;
        QString error;
        // Written with toJson and read back with fromJson.
        const std::optional<ReportTemplate> back = ReportTemplate::fromJson(t.toJson(), &error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(back->fitWidth);
        QVERIFY(back->bands.at(1).stretch);
        QVERIFY(back->bands.at(1).items.at(0).runOver);
        // Band 0, the header, keeps both defaults.
        QVERIFY(!back->bands.at(0).items.at(0).runOver);
        QVERIFY(!back->bands.at(0).stretch);
        // Definitions without the keys read as before.
        const std::optional<ReportTemplate> bill =
                ReportTemplate::fromJson(DefaultBillTemplate(), &error);
        // The default bill has no fitWidth key and reads as false.
        QVERIFY(bill);
        QVERIFY(!bill->fitWidth);
    }
};

// On a 1024×768 screen, the smallest the preview is made for.
int main(int argc, char **argv)
{
    // runOnTwoScreens runs the test class where QTEST_MAIN would.
    return runOnTwoScreens<TestReportPreview>(argc, argv);
}
#include "tst_reportpreview.moc"
