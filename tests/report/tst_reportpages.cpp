// Long reports: pages laid out when they are needed, the memory of a long report, progress and
// cancel of a PDF, and a report too large for the memory it may use.

#include "ClientDataSet.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

// Qt Test runs each private slot as a case and calls cleanup after every one; each _data slot
// feeds rows to the slot of the same name, which then runs once per row.
class TestReportPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void pagesBuiltInAnyOrderMatchTheWholeRun_data();
    void pagesBuiltInAnyOrderMatchTheWholeRun();
    void totalIsUnknownUntilCounted();
    void pagesBuiltLaterPrintTheVariablesAsPrepared();
    void longReportHoldsAFewPages();
    void cancelledPdfLeavesNoFile();
    void tooLargeEndsWithAMessage_data();
    void tooLargeEndsWithAMessage();
    void previewOfALongReportOpensBeforeCounting();
};

namespace {
// The template's two placeholders take linesPerPage and summaryHeight through QString::arg; a
// double is written in its shortest form, so 60.0 becomes "60" and 5.0 becomes "5". The page is
// 120 high with 10 at top and at bottom, which leaves 100 for the bands.
QByteArray report(int linesPerPage, double summaryHeight)
{
    // A stretching data band: long names wrap and make their row taller.
    return QStringLiteral(
                   R"({"format":"whthbsd-report","version":1,
        "page":{"width":100,"height":120,"margins":{"top":10,"bottom":10}},
        "bands":[
          {"type":"ReportTitle","height":8,"items":[{"text":"[Title]","width":80,"height":8}]},
          {"type":"PageHeader","height":6,"items":[{"text":"[Rows.\"name\"]","width":80,"height":6}]},
          {"type":"ColumnHeader","height":6,"items":[{"text":"名称","width":80,"height":6}]},
          {"type":"MasterData","dataset":"Rows","height":6,"linesPerPage":%1,"stretch":true,
           "items":[{"text":"[Line#] [Rows.\"name\"]","width":40,"height":6,"wordWrap":true},
                    {"text":"[Rows.\"qty\"]","x":40,"width":40,"height":6}]},
          {"type":"ColumnFooter","height":5,"items":[{"text":"小计","width":80,"height":5}]},
          {"type":"ReportSummary","height":%2,"items":[{"text":"合计 [SUM(Rows.\"qty\")]",
           "width":80,"height":5}]},
          {"type":"PageFooter","height":6,"items":[{"text":"第[Page#]页/共[TotalPages]页",
           "width":80,"height":6}]}]})")
            .arg(linesPerPage)
            .arg(summaryHeight)
            .toUtf8();
}

// Recreates the dataset with a 200-long name and a float quantity; n of 0 leaves it empty, the
// case the "empty" data row relies on.
void fill(ClientDataSet &rows, int n)
{
    rows.createDataSet({{"name", FieldType::String, 200}, {"qty", FieldType::Float, 0}});
    // The long names fall on rows 3, 10, 17 and so on, each with its index appended so no two are
    // alike; row i holds i * 0.5, so row 4 holds 2.0.
    for (int i = 0; i < n; ++i) {
        rows.append();
        // Every seventh name is long enough to wrap.
        rows.setField("name",
                      i % 7 == 3 ? QStringLiteral("很长的商品名称").repeated(6) + QString::number(i)
                                 : QStringLiteral("商品%1").arg(i));
        rows.setField("qty", i * 0.5);
        rows.post();
    }
    // The appends leave the cursor on the last record; this moves it back to the first.
    rows.first();
}

// The defaults, 0 lines a page and a summary 5 high, are what most tests use. QVERIFY inside this
// void helper returns from the helper only, so the calling test carries on after a failed load.
// The dataset is passed by address, and every test keeps it alive as long as the engine.
void load(TReportEngine &engine, const ClientDataSet &rows, int linesPerPage = 0,
          double summaryHeight = 5)
{
    QVERIFY(engine.loadFromBytes(report(linesPerPage, summaryHeight)));
    engine.setDataset(QStringLiteral("Rows"), &rows);
}

/// Every text of a page with its band, top and record, as the page is built.
QStringList pageTexts(const TReportEngine &engine, int page)
{
    QStringList out;
    // Asking for a page's layout is what builds that page in an engine prepared one page at a
    // time; one past the last page yields an empty layout.
    const ReportPageLayout layout = engine.pageLayout(page);
    for (int p = 0; p < layout.placements.size(); ++p) {
        const ReportPlacement &pl = layout.placements.at(p);
        // A placement names only its band, so the item count comes from the template; itemText
        // takes the page, the placement's index on that page and the item's index in its band.
        const int items = int(engine.reportTemplate().bands.at(pl.band).items.size());
        for (int i = 0; i < items; ++i)
            out << QStringLiteral("%1@%2/%3:%4")
                            .arg(pl.band)
                            .arg(pl.y, 0, 'f', 2)
                            .arg(pl.record)
                            .arg(engine.itemText(page, p, i));
    }
    return out;
}

// mallinfo2 is the glibc call and uordblks the bytes currently allocated with malloc, so the
// difference of two readings is the net growth between them.
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}
} // namespace

void TestReportPages::cleanup()
{
    // A budget set by a test stays in force for the process; 0 is the value
    // tooLargeEndsWithAMessage restores to preview with room, and it is put back here after every
    // case.
    TReportEngine::setMemoryBudget(0);
}

void TestReportPages::pagesBuiltInAnyOrderMatchTheWholeRun_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("linesPerPage");
    QTest::addColumn<double>("summaryHeight");
    // Even with no rows, prepareFirstPage must leave exactly one page, as the test asserts for
    // every row.
    QTest::newRow("empty") << 0 << 0 << 5.0;
    QTest::newRow("one page") << 5 << 0 << 5.0;
    QTest::newRow("pages filled, rows that wrap") << 200 << 0 << 5.0;
    QTest::newRow("three lines a page") << 31 << 3 << 5.0;
    // The summary does not fit under the last rows: a page of its own.
    QTest::newRow("summary on a page of its own") << 13 << 0 << 60.0;
}

void TestReportPages::pagesBuiltInAnyOrderMatchTheWholeRun()
{
    QFETCH(int, rows);
    QFETCH(int, linesPerPage);
    QFETCH(double, summaryHeight);
    ClientDataSet data;
    fill(data, rows);
    TReportEngine whole;
    load(whole, data, linesPerPage, summaryHeight);
    // The reference engine is prepared whole, so all its pages exist before anything is compared.
    QVERIFY(whole.prepare());

    TReportEngine lazy;
    load(lazy, data, linesPerPage, summaryHeight);
    // prepareFirstPage builds only the first page, so the count is 1 here whatever the number of
    // rows.
    QVERIFY(lazy.prepareFirstPage());
    QCOMPARE(lazy.pageCount(), 1);
    // The last page first, then from the middle outwards: each counts only as far as needed.
    QList<int> order{whole.pageCount() - 1};
    for (int p = whole.pageCount() / 2; p >= 0; --p)
        order << p;
    for (int p = whole.pageCount() / 2 + 1; p < whole.pageCount() - 1; ++p)
        order << p;
    // Footers print [TotalPages], and an engine that has not counted its pages prints "?" there,
    // so counting first is what lets the lazy footers match those of the whole run.
    lazy.countPages();
    for (const int page : order)
        QCOMPARE(pageTexts(lazy, page), pageTexts(whole, page));
    // Building pages out of order must leave the same count and the same layouts, not only the
    // same texts.
    QCOMPARE(lazy.pageCount(), whole.pageCount());
    QCOMPARE(lazy.pages(), whole.pages());
    // Asking beyond the last page returns an empty layout instead of building one.
    QVERIFY(lazy.pageLayout(whole.pageCount()).placements.isEmpty());
}

void TestReportPages::totalIsUnknownUntilCounted()
{
    ClientDataSet data;
    fill(data, 400);
    TReportEngine engine;
    // 400 rows at four lines a page make the 100 pages checked below.
    load(engine, data, 4);
    QVERIFY(engine.prepareFirstPage());
    // The page footer is the last band placed on a page, so its first item holds the page number
    // text.
    const auto footer = [&](int page) {
        const int last = int(engine.pageLayout(page).placements.size()) - 1;
        return engine.itemText(page, last, 0);
    };
    QCOMPARE(footer(0), QStringLiteral("第1页/共?页"));
    // A page asked for is counted to, and no further.
    QCOMPARE(footer(9), QStringLiteral("第10页/共?页"));
    // Asking for page index 9 built pages up to the tenth and no further, so the count is 10 and
    // not yet final.
    QCOMPARE(engine.pageCount(), 10);
    QVERIFY(!engine.pagesCounted());
    // countPages returns true once every page is counted; from then on the footers carry the
    // total.
    QVERIFY(engine.countPages());
    QCOMPARE(engine.pageCount(), 100);
    QCOMPARE(footer(0), QStringLiteral("第1页/共100页"));
    // The last page, index 99, begins at record 99 × 4 = 396; 396 % 7 is 4, so fill gave it the
    // short name checked next.
    QCOMPARE(footer(99), QStringLiteral("第100页/共100页"));
    // The page header shows the page's first record.
    QCOMPARE(engine.itemText(99, 0, 0), QStringLiteral("商品396"));
}

void TestReportPages::pagesBuiltLaterPrintTheVariablesAsPrepared()
{
    ClientDataSet data;
    fill(data, 40);
    TReportEngine engine;
    load(engine, data);
    engine.setVariable(QStringLiteral("Title"), QStringLiteral("六月"));
    // prepare takes the variables as they are at this moment; pages built later must use that
    // copy.
    QVERIFY(engine.prepare());
    // Changed after preparing, before the first page is built: the page prints as prepared,
    // as every page printed when all were built at once.
    engine.setVariable(QStringLiteral("Title"), QStringLiteral("七月"));
    // Item 0 of placement 0 on page 0 is the report title's only item.
    QCOMPARE(engine.itemText(0, 0, 0), QStringLiteral("六月"));
    // A second prepare takes the changed value.
    QVERIFY(engine.prepare());
    QCOMPARE(engine.itemText(0, 0, 0), QStringLiteral("七月"));
}

void TestReportPages::longReportHoldsAFewPages()
{
    // Fonts and caches of the first drawing are no part of a report's memory.
    {
        // This scoped warm-up draws one small report so the one-time allocations of a first
        // drawing happen before the heap is measured.
        ClientDataSet warm;
        fill(warm, 10);
        TReportEngine e;
        load(e, warm);
        QVERIFY(e.prepare());
        QVERIFY(!e.renderPage(0, 50).isNull());
    }
    ClientDataSet data;
    fill(data, 20000);
    TReportEngine engine;
    load(engine, data);
    // Measured after filling and loading, so only preparing and drawing count towards the growth.
    const qint64 before = heapInUse();
    QVERIFY(engine.prepare());
    // 20000 rows give more than 1500 pages, enough that keeping every page's texts would show up
    // in the growth.
    QVERIFY(engine.pageCount() > 1500);
    // Every 97th page is drawn: 0, 97, 194 and so on. renderPage's second argument is dots per
    // inch, the unit the preview tests convert with 72 / 25.4.
    for (int page = 0; page < engine.pageCount(); page += 97)
        QVERIFY(!engine.renderPage(page, 50).isNull());
    // The last page is drawn too, since the stride of 97 may pass it by.
    QVERIFY(!engine.renderPage(engine.pageCount() - 1, 50).isNull());
    const qint64 grown = heapInUse() - before;
    // Where each page begins, and the few pages built last; every page's texts held would
    // be many megabytes.
    QVERIFY2(grown < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(grown)));
}

void TestReportPages::cancelledPdfLeavesNoFile()
{
    ClientDataSet data;
    fill(data, 600);
    TReportEngine engine;
    // 600 rows at one line a page give the 600 pages the progress reports end on.
    load(engine, data, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));

    QList<QPair<int, int>> told;
    // Cancelled while the pages are still being counted.
    engine.setProgress([&](int done, int total) {
        told << qMakePair(done, total);
        return done >= 0;
    });
    // A cancelled export returns false, sets wasCancelled and leaves nothing at the path.
    QVERIFY(!engine.exportPdf(path));
    QVERIFY(engine.wasCancelled());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(told, (QList<QPair<int, int>>{{-1, 256}}));

    // Cancelled at the fourth page.
    told.clear();
    engine.setProgress([&](int done, int total) {
        told << qMakePair(done, total);
        // Goes on for pages 0 to 2 and refuses when told of page 3, after two counting reports at
        // 256 and 512.
        return done < 3;
    });
    QVERIFY(!engine.exportPdf(path));
    QVERIFY(engine.wasCancelled());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(told, (QList<QPair<int, int>>{
                           {-1, 256}, {-1, 512}, {0, 600}, {1, 600}, {2, 600}, {3, 600}}));

    // A file already there stays as it was.
    {
        // A file is put at the path first; the callback from the run above is still set, so this
        // export is cancelled as well and must leave the old bytes.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QVERIFY(!engine.exportPdf(path));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    kept.close();

    told.clear();
    engine.setProgress([&](int done, int total) {
        told << qMakePair(done, total);
        // A callback that always agrees lets the export finish.
        return true;
    });
    QVERIFY2(engine.exportPdf(path), qPrintable(engine.errorText()));
    QVERIFY(!engine.wasCancelled());
    // Two counting reports, then done runs from 0 to 600 with total 600: 2 + 601 calls.
    QCOMPARE(told.size(), 2 + 601);
    QCOMPARE(told.last(), qMakePair(600, 600));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Every PDF file starts with "%PDF-".
    QVERIFY(pdf.read(5) == "%PDF-");
}

void TestReportPages::tooLargeEndsWithAMessage_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QString>("message");
    // Too large to count before the preview opens.
    QTest::newRow("preview") << "preview" << qint64(256) << "报表太大，内存不足，无法预览。";
    // Opens, then goes to the last page.
    QTest::newRow("last page") << "last page" << qint64(8192) << "报表太大，内存不足，无法预览。";
    QTest::newRow("print") << "print" << qint64(256) << "报表太大，内存不足，无法打印。";
    QTest::newRow("PDF from the preview")
            << "pdf" << qint64(8192) << "报表太大，内存不足，无法导出。";
}

void TestReportPages::tooLargeEndsWithAMessage()
{
    QFETCH(QString, what);
    QFETCH(qint64, budget);
    QFETCH(QString, message);
    ClientDataSet data;
    fill(data, 5000);
    TReportEngine engine;
    // 5000 rows at one line a page, the 5000 pages checked at the end.
    load(engine, data, 1);
    // The budget is set on the class, so it holds for every engine until reset.
    TReportEngine::setMemoryBudget(budget);
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    bool opened = false;
    // Installs an answer that runs fn on the preview and then rejects it to close it; any other
    // dialog gets ModalResult::None from this answer and records that the preview opened.
    const auto inPreview = [&](const std::function<void(ReportPreviewDialog *)> &fn) {
        // fn is copied into the answer because the reference given to inPreview is gone once
        // inPreview returns, before showReportPreview runs the answer.
        prompter.answerWith([&, fn](const PromptRequest &r) {
            auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
            if (!d)
                return PromptAnswer{ModalResult::None, {}};
            opened = true;
            fn(d);
            return PromptAnswer{QDialog::Rejected, {}};
        });
    };
    if (what == QLatin1String("preview")) {
        // With the smaller budget showReportPreview fails and the preview never opens.
        QVERIFY(!showReportPreview(engine, nullptr));
        QVERIFY(!opened);
    } else if (what == QLatin1String("last page")) {
        inPreview([](ReportPreviewDialog *d) {
            d->action(QStringLiteral("actLastPage"))->trigger();
        });
        // Here the preview opens and only the move to the last page runs out of memory, yet
        // showReportPreview still returns true.
        QVERIFY(showReportPreview(engine, nullptr));
        QVERIFY(opened);
    } else if (what == QLatin1String("print")) {
        QVERIFY(!printReport(engine, nullptr, true));
    } else {
        inPreview(
                [](ReportPreviewDialog *d) { d->action(QStringLiteral("actExport"))->trigger(); });
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        // The file dialog opens from the export inside the preview; the PDF filter and path are
        // chosen and accepted, and the export that follows must write nothing.
        prompter.answerWith([path](const PromptRequest &r) {
            auto *files = qobject_cast<QFileDialog *>(r.dialog);
            if (!files)
                return PromptAnswer{ModalResult::None, {}};
            files->selectNameFilter(QStringLiteral("PDF 文件 (*.pdf)"));
            files->selectFile(path);
            return PromptAnswer{QDialog::Accepted, {}};
        });
        QVERIFY(showReportPreview(engine, nullptr));
        QVERIFY(opened);
        QVERIFY(!QFile::exists(path));
    }
    // The message is searched among every text the prompter saw; on failure they are printed,
    // joined by "|".
    QVERIFY2(prompter.texts().contains(message), qPrintable(prompter.texts().join(u'|')));

    // The program goes on: with room, the same report previews.
    TReportEngine::setMemoryBudget(0);
    int pages = 0;
    prompter.answerWith([&](const PromptRequest &r) {
        auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
        if (d) {
            d->action(QStringLiteral("actLastPage"))->trigger();
            // currentPage counts from 1, so the last of 5000 one-line pages reads 5000.
            pages = d->previewWidget()->currentPage();
        }
        return PromptAnswer{QDialog::Rejected, {}};
    });
    QVERIFY(showReportPreview(engine, nullptr));
    QCOMPARE(pages, 5000);
}

void TestReportPages::previewOfALongReportOpensBeforeCounting()
{
    ClientDataSet data;
    fill(data, 5000);
    TReportEngine engine;
    load(engine, data, 1);
    ScriptedPrompter prompter;
    QStringList labels;
    QList<int> shown;
    int countedAtOpening = 0;
    prompter.answerWith([&](const PromptRequest &r) {
        auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
        if (!d)
            return PromptAnswer{ModalResult::None, {}};
        // The pages counted when the preview is shown, which must be fewer than 100 of the 5000.
        countedAtOpening = d->engine().pageCount();
        labels << d->pageLabel()->text();
        // A page typed past those counted.
        d->pageBox()->setValue(3000);
        // setValue alone does not emit editingFinished, so the signal is sent as pressing Enter
        // would send it.
        emit d->pageBox()->editingFinished();
        labels << d->pageLabel()->text();
        shown << d->previewWidget()->currentPage();
        // The rest is counted while the window is open.
        while (!d->engine().pagesCounted())
            QCoreApplication::processEvents();
        // Counting goes on through the event loop while the dialog is open; once it is done the
        // label keeps page 3000 and shows the real total.
        labels << d->pageLabel()->text();
        // With all pages counted the last page is 5000.
        d->action(QStringLiteral("actLastPage"))->trigger();
        shown << d->previewWidget()->currentPage();
        return PromptAnswer{QDialog::Rejected, {}};
    });
    QVERIFY(showReportPreview(engine, nullptr));
    // Checked after the preview closes, from the value stored when it opened.
    QVERIFY(countedAtOpening < 100);
    QCOMPARE(labels,
             (QStringList{"第 1 页/共 ? 页", "第 3000 页/共 ? 页", "第 3000 页/共 5000 页"}));
    QCOMPARE(shown, (QList<int>{3000, 5000}));
}

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
