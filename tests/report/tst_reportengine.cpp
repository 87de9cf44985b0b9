// The report engine over real datasets: texts as printed, pages, PDF and image output, and the
// preview and printing paths through the prompt seam.

#include "ClientDataSet.h"
#include "DefaultBillTemplate.h"
#include "ReportEngine.h"
#include "ReportFonts.h"
#include "ReportHex.h"
#include "ReportItemPainter.h"
#include "ReportPreviewDialog.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// QtTest runs every private slot as a test. Each slot with a _data twin is run once per row that
// the twin adds, and reads that row's values with QFETCH.
class TestReportEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numberWiderThanItsBox_data();
    void numberWiderThanItsBox();
    void texts_data();
    void texts();
    void recordOutsideDataBand();
    void pageNumbersOverManyRecords();
    void linesPerPage_data();
    void linesPerPage();
    void faultsAreReported_data();
    void faultsAreReported();
    void undecodableDefinitionIsReportedWhenPrinting();
    void defaultBillAsPdf();
    void defaultBillAsImage();
    void previewOpensThroughSeam();
    void directPrintWithoutPrinter();
    void fontsFallBackToCjk();
};

namespace {
// The print dataset's fields, as the bill screens fill them.
QList<FieldDef> printFields()
{
    using T = FieldType;
    // The bill screens' print dataset layout, in this order. String fields carry a size; Integer
    // and Float fields carry 0.
    return {{"f_spbm", T::String, 20},   {"f_sphh", T::String, 20},  {"f_spmc", T::String, 60},
            {"f_sptm", T::String, 20},   {"f_spcd", T::String, 12},  {"f_ggxh", T::String, 20},
            {"f_bzjldw", T::String, 20}, {"f_djh", T::String, 20},   {"f_Dnxh", T::Integer, 0},
            {"f_zdrq", T::String, 12},   {"f_zdrbm", T::String, 8},  {"f_zdrmc", T::String, 8},
            {"f_jldwlx", T::Integer, 0}, {"f_jldw", T::String, 20},  {"f_dwbl", T::Float, 0},
            {"f_sl", T::Float, 0},       {"f_cwbm", T::String, 10},  {"f_ddnxh", T::Integer, 0},
            {"f_qrrq", T::String, 12},   {"f_qrrbm", T::String, 8},  {"f_qrrmc", T::String, 8},
            {"f_bssl", T::Float, 0},     {"f_mbcwbm", T::String, 10}};
}

// One goods line for fillPrintData: ratio goes to f_dwbl and quantity to f_bssl, the two Float
// fields that the sums and formats read.
struct Goods
{
    QString code;
    QString name;
    QString model;
    QString unit;
    double ratio;
    double quantity;
};

// Rebuilds ds from scratch with printFields, so a second call replaces the earlier records instead
// of adding to them; pageNumbersOverManyRecords relies on this when it shrinks 100 records to 3.
void fillPrintData(ClientDataSet &ds, const QList<Goods> &goods)
{
    ds.createDataSet(printFields());
    for (const Goods &g : goods) {
        ds.append();
        ds.setField("f_spbm", g.code);
        ds.setField("f_spmc", g.name);
        ds.setField("f_ggxh", g.model);
        ds.setField("f_jldw", g.unit);
        ds.setField("f_dwbl", g.ratio);
        ds.setField("f_bssl", g.quantity);
        // The bill number, date and the two text codes are the same on every record, as on one
        // bill.
        ds.setField("f_djh", "202405140007");
        ds.setField("f_zdrq", "2024-05-14");
        ds.setField("f_cwbm", "RQC");
        ds.setField("f_mbcwbm", "RDA");
        ds.post();
    }
    // Leaves the cursor on the first record, so an engine reading the current record starts from
    // there.
    ds.first();
}

// Makes n distinct records. For i = 7 the code is "G0007" (four digits, zero-padded), the ratio is
// 12 and the quantity is 10.5; the model is always empty. n = 0 gives an empty list.
QList<Goods> numberedGoods(int n)
{
    QList<Goods> goods;
    for (int i = 1; i <= n; ++i)
        goods << Goods{QStringLiteral("G%1").arg(i, 4, 10, QLatin1Char('0')),
                       QStringLiteral("商品%1").arg(i),
                       {},
                       QStringLiteral("箱"),
                       12,
                       i * 1.5};
    return goods;
}

QByteArray json(const QString &body)
{
    // Puts the format tag and version in front of body and closes the object, so body must start
    // with a key and have no leading brace or trailing comma.
    return (QStringLiteral(R"({"format":"whthbsd-report","version":1,)") + body + u'}').toUtf8();
}

// One text item per band; bands given as JSON fragments.
QByteArray simpleReport(const QString &dataText, int linesPerPage = 0)
{
    // Page height 120 less the 10 mm top and bottom margins leaves 100 mm; the 10 mm header and
    // footer leave 80 mm, so 4 rows of 20 mm fit per page. dataText goes inside a JSON string, so
    // callers escape its quotes as \" in the JSON. linesPerPage fills %2, and 0 is written when
    // the caller gives none.
    return json(
            QStringLiteral(R"("page":{"width":100,"height":120,"margins":{"top":10,"bottom":10}},
        "bands":[
          {"type":"PageHeader","height":10,"items":[{"text":"[djh] [Cdsprint.\"f_Spmc\"]",
           "width":80,"height":10}]},
          {"type":"MasterData","dataset":"Cdsprint","height":20,"linesPerPage":%2,
           "items":[{"text":"%1","width":80,"height":20}]},
          {"type":"PageFooter","height":10,"items":[{"text":"第[Page#]页/共[TotalPages]页",
           "width":80,"height":10}]}])")
                    .arg(dataText)
                    .arg(linesPerPage));
}

// Index of the first placement of a band on a page.
int placementOf(const TReportEngine &engine, int page, const QString &band)
{
    // Band names are turned into the template's band index, because placements record bands by
    // index, not by name.
    const int b = engine.reportTemplate().bandIndex(band);
    const QList<ReportPlacement> &list = engine.pages().at(page).placements;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).band == b)
            return i;
    // -1 when the band has no placement on that page.
    return -1;
}

// The page footer's texts joined.
QString footerText(const TReportEngine &engine, int page)
{
    // Reads the footer through the engine's itemText for that placement, so the text comes out
    // with [Page#] and [TotalPages] already filled in.
    const int placement = placementOf(engine, page, "PageFooter");
    const ReportBand &band =
            engine.reportTemplate().bands.at(engine.pages().at(page).placements.at(placement).band);
    QString text;
    for (int i = 0; i < band.items.size(); ++i)
        text += engine.itemText(page, placement, i);
    return text;
}

// Every record's data-band text, page after page.
QStringList dataTexts(const TReportEngine &engine)
{
    QStringList out;
    // Only the MasterData band's first item is collected, once per placement, so the list holds
    // one entry per printed record in page order.
    const int band = engine.reportTemplate().bandIndex(QStringLiteral("MasterData"));
    for (int p = 0; p < engine.pageCount(); ++p) {
        const QList<ReportPlacement> &list = engine.pages().at(p).placements;
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).band == band)
                out << engine.itemText(p, i, 0);
    }
    return out;
}

// Ink on a white image, as a share of its pixels.
double inkShare(const QImage &image)
{
    qint64 dark = 0;
    // Samples every second pixel in both directions, hence the divisor of a quarter of the pixel
    // count. For 827 × 1169 that is about 241,691 samples; a pixel counts as ink when its gray
    // value is under 128.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 128;
    return double(dark) / (double(image.width()) * image.height() / 4);
}
} // namespace

void TestReportEngine::texts_data()
{
    // format is the item's own format string; an empty string leaves formatting to the field's
    // display format, if any.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("printed");
    // Variable names match whatever their case: [DJH] finds "djh", and [Zdrq] finds "ZDRQ" as it
    // was set.
    QTest::newRow("variable, any case") << "[DJH]/[Zdrq]"
                                        << ""
                                        << "202405140007/2024-05-14";
    QTest::newRow("field, any case") << R"([CDSPRINT."F_SPMC"])"
                                     << ""
                                     << "红茶";
    QTest::newRow("field without quotes") << "[cdsprint.f_spbm]"
                                          << ""
                                          << "G0001";
    // An unset variable prints as nothing rather than failing prepare.
    QTest::newRow("unset variable prints nothing") << "<[nosuch]>"
                                                   << ""
                                                   << "<>";
    // count is set as the number 3, so "0.00" applies; djh is text, so the same format leaves it
    // as is.
    QTest::newRow("numeric variable formatted") << "[count]"
                                                << "0.00"
                                                << "3.00";
    QTest::newRow("text variable never formatted") << "[djh]"
                                                   << "0.00"
                                                   << "202405140007";
    // f_bssl of the first record is 2.5. The field display format set for F_BSSL makes it "2.50",
    // and in the next row the item's "0.0" takes precedence, giving "2.5".
    QTest::newRow("field display format") << R"([Cdsprint."f_bssl"])"
                                          << ""
                                          << "2.50";
    QTest::newRow("item format wins") << R"([Cdsprint."f_bssl"])"
                                      << "0.0"
                                      << "2.5";
    // The format "[numformat]" is resolved first to the variable's "0.000", which then formats
    // both fields: 2.5 becomes 2.500 and 12 becomes 12.000.
    QTest::newRow("format from variable") << R"([Cdsprint."f_bssl"] [Cdsprint."f_dwbl"])"
                                          << "[numformat]"
                                          << "2.500 12.000";
    // f_Dnxh is never set by fillPrintData, so the null integer prints empty, not 0.
    QTest::newRow("null integer") << R"(<[Cdsprint."f_Dnxh"]>)"
                                  << ""
                                  << "<>";
    QTest::newRow("unformatted float") << R"([Cdsprint."f_dwbl"])"
                                       << ""
                                       << "12";
    // Sums run over every record, not just the current one: f_bssl gives 2.5 + 1.75 = 4.25 and
    // f_dwbl gives 12 + 12 = 24. The next row formats 4.25 with "0.0" and expects 4.3.
    QTest::newRow("sum over all records") << R"([SUM(Cdsprint."F_BSSL")]|[sum(cdsprint.f_dwbl)])"
                                          << ""
                                          << "4.25|24";
    QTest::newRow("sum formatted") << R"([SUM(Cdsprint."f_bssl")])"
                                   << "0.0"
                                   << "4.3";
    QTest::newRow("line number") << "[Line#]."
                                 << ""
                                 << "1.";
    // Brackets that do not enclose a name are printed literally.
    QTest::newRow("literal brackets") << "[] a[b"
                                      << ""
                                      << "[] a[b";
    // With two 10 mm records and no headers, everything fits on one page.
    QTest::newRow("page numbers") << "[Page#]/[TotalPages#]"
                                  << ""
                                  << "1/1";
}

void TestReportEngine::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, printed);
    ClientDataSet ds;
    // Two records: the first has quantity 2.5, the second 1.75 with an empty model and unit.
    fillPrintData(ds,
                  {{"G0001", "红茶", "500g", "袋", 12, 2.5}, {"G0002", "绿茶", "", "", 12, 1.75}});
    // A template built in code with a single MasterData band holding one item, so itemText(0, 0,
    // 0) is page 0, placement 0 (the first record), item 0.
    ReportTemplate t;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.name = QStringLiteral("MasterData");
    data.dataset = QStringLiteral("Cdsprint");
    data.height = 10;
    ReportItem item;
    item.text = text;
    item.format = format;
    data.items << item;
    t.bands << data;

    TReportEngine engine;
    engine.loadTemplate(t);
    // The template names "Cdsprint" while the dataset is bound as "cdsPrint"; dataset and field
    // names are matched regardless of case.
    engine.setDataset(QStringLiteral("cdsPrint"), &ds);
    engine.setVariable(QStringLiteral("djh"), QStringLiteral("202405140007"));
    engine.setVariable(QStringLiteral("ZDRQ"), QStringLiteral("2024-05-14"));
    engine.setVariable(QStringLiteral("count"), 3);
    engine.setVariable(QStringLiteral("numformat"), QStringLiteral("0.000"));
    engine.setFieldDisplayFormat(QStringLiteral("cdsprint"), QStringLiteral("F_BSSL"),
                                 QStringLiteral("0.00"));
    // prepare lays out the pages; itemText is read only after a successful prepare.
    QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
    QCOMPARE(engine.itemText(0, 0, 0), printed);
}

void TestReportEngine::recordOutsideDataBand()
{
    // A field outside the data band shows the record at hand: the first one on the page.
    ClientDataSet ds;
    fillPrintData(ds, numberedGoods(9));
    TReportEngine engine;
    // The header item of simpleReport prints "[djh] [Cdsprint."f_Spmc"]". The data band here
    // prints f_spbm, so the header shows a field outside any data band.
    QVERIFY2(engine.loadFromBytes(simpleReport("[Cdsprint.\\\"f_spbm\\\"]")),
             qPrintable(engine.errorText()));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    engine.setVariable(QStringLiteral("djh"), QStringLiteral("X1"));
    QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
    // Nine records at 4 per page give 3 pages, starting with records 1, 5 and 9; each page's
    // header shows the name of that page's first record.
    QCOMPARE(engine.pageCount(), 3);
    QCOMPARE(engine.itemText(0, 0, 0), QStringLiteral("X1 商品1"));
    QCOMPARE(engine.itemText(1, 0, 0), QStringLiteral("X1 商品5"));
    QCOMPARE(engine.itemText(2, 0, 0), QStringLiteral("X1 商品9"));
}

void TestReportEngine::pageNumbersOverManyRecords()
{
    ClientDataSet ds;
    // 100 records at 4 per page give 25 pages.
    fillPrintData(ds, numberedGoods(100));
    TReportEngine engine;
    QVERIFY2(engine.loadFromBytes(simpleReport("[Line#] [Cdsprint.\\\"f_spbm\\\"]")),
             qPrintable(engine.errorText()));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
    // 80 mm between header and footer, 20 mm rows.
    QCOMPARE(engine.pageCount(), 25);
    QCOMPARE(footerText(engine, 0), QStringLiteral("第1页/共25页"));
    QCOMPARE(footerText(engine, 12), QStringLiteral("第13页/共25页"));
    QCOMPARE(footerText(engine, 24), QStringLiteral("第25页/共25页"));
    const QStringList rows = dataTexts(engine);
    QCOMPARE(rows.size(), 100);
    QCOMPARE(rows.first(), QStringLiteral("1 G0001"));
    QCOMPARE(rows.last(), QStringLiteral("100 G0100"));
    // firstRecord counts from zero: page 24 starts at 24 × 4 = 96, which is record G0097.
    QCOMPARE(engine.pages().at(24).firstRecord, 96);

    // The dataset read at prepare time, not at drawing: a later change needs a new prepare.
    fillPrintData(ds, numberedGoods(3));
    // Still 25: the page list stays as it was until prepare runs again.
    QCOMPARE(engine.pageCount(), 25);
    QVERIFY(engine.prepare());
    QCOMPARE(engine.pageCount(), 1);
    QCOMPARE(footerText(engine, 0), QStringLiteral("第1页/共1页"));
}

void TestReportEngine::linesPerPage_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("inDefinition");
    QTest::addColumn<int>("setByCaller"); // -1: not set
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("onLastPage");
    // Ten records, with room for 4 per page. A limit of 0 means fill the page (4, 4, 2 → 3 pages).
    // A limit of 3 gives 3, 3, 3, 1 → 4 pages. A caller's 2 gives five pages of 2. A limit of 7 is
    // above what fits, so pages still break at 4. No records still produce one page with 0 rows.
    QTest::newRow("0 fills the page") << 10 << 0 << -1 << 3 << 2;
    QTest::newRow("3 per page") << 10 << 3 << -1 << 4 << 1;
    QTest::newRow("caller's 0 overrides the definition") << 10 << 3 << 0 << 3 << 2;
    QTest::newRow("caller's 2") << 10 << 0 << 2 << 5 << 2;
    QTest::newRow("more than fit still breaks when full") << 10 << 7 << -1 << 3 << 2;
    QTest::newRow("no records, one page") << 0 << 2 << -1 << 1 << 0;
}

void TestReportEngine::linesPerPage()
{
    QFETCH(int, records);
    QFETCH(int, inDefinition);
    QFETCH(int, setByCaller);
    QFETCH(int, pages);
    QFETCH(int, onLastPage);
    ClientDataSet ds;
    fillPrintData(ds, numberedGoods(records));
    TReportEngine engine;
    // inDefinition goes into the JSON, while setByCaller overrides it through setBandLinesPerPage,
    // and an explicit 0 overrides a defined 3.
    QVERIFY(engine.loadFromBytes(simpleReport("[Line#]", inDefinition)));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    // Band lookup by name also ignores case.
    QVERIFY(engine.hasBand(QStringLiteral("masterdata")));
    if (setByCaller >= 0)
        QVERIFY(engine.setBandLinesPerPage(QStringLiteral("MasterData"), setByCaller));
    QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
    QCOMPARE(engine.pageCount(), pages);
    QCOMPARE(engine.pages().last().recordCount, onLastPage);
    QCOMPARE(dataTexts(engine).size(), records);
    // Checks that [TotalPages] in the footer agrees with pageCount on the last page.
    QCOMPARE(footerText(engine, pages - 1), QStringLiteral("第%1页/共%1页").arg(pages));
}

void TestReportEngine::faultsAreReported_data()
{
    QTest::addColumn<QByteArray>("definition");
    QTest::addColumn<bool>("bindDataset");
    QTest::addColumn<QString>("error");
    // Each row is a definition that loads but must fail prepare with a message containing the
    // given text; the message names the dataset, field or bands concerned.
    QTest::newRow("dataset not bound") << simpleReport("x") << false << "数据集 Cdsprint 不存在";
    QTest::newRow("unknown field") << simpleReport("[Cdsprint.\\\"f_nosuch\\\"]") << true
                                   << "数据集 Cdsprint 中没有字段 f_nosuch";
    QTest::newRow("unknown field in a sum") << simpleReport("[SUM(Cdsprint.f_none)]") << true
                                            << "数据集 Cdsprint 中没有字段 f_none";
    // A dataset referenced only inside a format string is checked at prepare too.
    QTest::newRow("unknown dataset in a format")
            << json(R"("bands":[{"type":"PageHeader","height":5,"items":[{"text":"[a]",
                    "format":"[Other.\"f\"]"}]}])")
            << true << "数据集 Other 不存在";
    // Both too-tall cases add up to 81 mm on a page 100 mm high; the first names one band, the
    // second names both bands that cannot fit together.
    QTest::newRow("band too tall")
            << json(R"("page":{"width":100,"height":100},"bands":[{"type":"PageHeader",
                    "height":81}])")
            << true << "带区 PageHeader 太高，一页放不下";
    QTest::newRow("bands too tall together")
            << json(R"("page":{"width":100,"height":100},"bands":[{"type":"PageHeader",
                    "height":50},{"type":"MasterData","dataset":"Cdsprint","height":31}])")
            << true << "带区 PageHeader、MasterData 合起来太高，一页放不下";
}

void TestReportEngine::faultsAreReported()
{
    QFETCH(QByteArray, definition);
    QFETCH(bool, bindDataset);
    QFETCH(QString, error);
    ClientDataSet ds;
    fillPrintData(ds, numberedGoods(2));
    TReportEngine engine;
    // Loading succeeds in every row: these faults appear only at prepare.
    QVERIFY2(engine.loadFromBytes(definition), qPrintable(engine.errorText()));
    if (bindDataset)
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    QVERIFY(!engine.prepare());
    QVERIFY2(engine.errorText().contains(error), qPrintable(engine.errorText()));
    // A failed prepare leaves no pages.
    QCOMPARE(engine.pageCount(), 0);

    // The ScriptedPrompter catches the message box printReport would show, so the test sees its
    // kind, caption, icon and text without a real dialog.
    ScriptedPrompter prompter;
    QVERIFY(!printReport(engine, nullptr, false));
    QCOMPARE(prompter.count(), 1);
    QCOMPARE(prompter.last().kind, PromptRequest::Kind::MessageBox);
    QCOMPARE(prompter.last().caption, QStringLiteral("错误"));
    QCOMPARE(prompter.last().icon, MsgIcon::Error);
    // The message shown is exactly the engine's errorText from the failed prepare.
    QCOMPARE(prompter.last().text, engine.errorText());
}

void TestReportEngine::undecodableDefinitionIsReportedWhenPrinting()
{
    // A template saved by another report program: bytes that are not our format.
    const QString stored = QStringLiteral("545046300B5472704D61696E5265706F7274#");
    TReportEngine engine;
    QVERIFY(!engine.loadFromBytes(decodeHexReport(stored)));
    const QString error = engine.errorText();
    QVERIFY2(error.startsWith(QStringLiteral("报表定义无法读取")), qPrintable(error));
    // A failed load leaves the engine empty: there are no bands, and setting lines per page fails.
    QVERIFY(!engine.isLoaded());
    QVERIFY(!engine.hasBand(QStringLiteral("MasterData")));
    QVERIFY(!engine.setBandLinesPerPage(QStringLiteral("MasterData"), 0));

    ScriptedPrompter prompter;
    // Printing reports the stored load error as the only prompt, rather than trying to lay out
    // pages.
    QVERIFY(!printReport(engine, nullptr, true));
    QCOMPARE(prompter.texts(), QStringList{error});
    QVERIFY(!engine.exportPdf(QStringLiteral("/nonexistent/never.pdf")));
    // exportPdf fails before touching the path, so errorText stays the load error instead of a
    // file error.
    QCOMPARE(engine.errorText(), error);

    // A good definition loaded later replaces the fault.
    QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
    // A successful load clears errorText.
    QVERIFY(engine.errorText().isEmpty());
}

void TestReportEngine::defaultBillAsPdf()
{
    // pdftotext is needed to read the text back out of the PDF; without it the test is skipped.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    ClientDataSet ds;
    fillPrintData(ds, {{"6901234567890", "康师傅红烧牛肉面", "105g×24", "箱", 24, 3},
                       {"100203", "农夫山泉饮用天然水", "550ml", "瓶", 1, 12.5},
                       {"100204", "蓝月亮洗衣液", "2kg", "瓶", 6, 0.25}});
    TReportEngine engine;
    // The default template goes through encodeHexReport and back, so the hex round trip yields a
    // definition that still loads.
    QVERIFY2(engine.loadFromBytes(decodeHexReport(encodeHexReport(DefaultBillTemplate()))),
             qPrintable(engine.errorText()));
    engine.setDataset(QStringLiteral("cdsPrint"), &ds);
    engine.setVariable("djh", QStringLiteral("202405140007"));
    engine.setVariable("zdrq", QStringLiteral("2024-05-14"));
    engine.setVariable("zdrmc", QStringLiteral("张三"));
    engine.setVariable("qrrq", QString());
    engine.setVariable("qrrmc", QString());
    engine.setVariable("numformat", QStringLiteral("0.00"));
    // The total row: a line count and one total per unit, as the bill screens set them.
    engine.setVariable("hjhs", 3);
    engine.setVariable("hjsl", QStringLiteral("3.00袋  12.75瓶"));
    QVERIFY(engine.setBandLinesPerPage(QStringLiteral("MasterData"), 0));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    // exportPdf prepares on its own; pageCount is checked only after it.
    QVERIFY2(engine.exportPdf(pdf), qPrintable(engine.errorText()));
    QCOMPARE(engine.pageCount(), 1);

    QProcess p;
    // -layout keeps the printed arrangement, and "-" sends the text to standard output, which is
    // read below.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char *expected :
         {"退货报损单", "202405140007", "2024-05-14", "张三", "康师傅红烧牛肉面",
          "农夫山泉饮用天然水", "蓝月亮洗衣液", "6901234567890", "12.50", "0.25", "12.75瓶",
          "第1页/共1页", "商品编码", "报损数量"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // Quantities of different units are never added into one number.
    QVERIFY(!text.contains(QStringLiteral("15.75")));
}

void TestReportEngine::defaultBillAsImage()
{
    ClientDataSet ds;
    // 40 records are more than the default bill fits on one page; the two-page layout is checked
    // below.
    QList<Goods> goods = numberedGoods(40);
    goods[0].name = QStringLiteral("康师傅红烧牛肉面");
    goods[0].model = QStringLiteral("105g×24");
    fillPrintData(ds, goods);
    TReportEngine engine;
    QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    engine.setVariable("djh", QStringLiteral("202405140007"));
    engine.setVariable("zdrq", QStringLiteral("2024-05-14"));
    engine.setVariable("zdrmc", QStringLiteral("张三"));
    engine.setVariable("numformat", QStringLiteral("0.00"));
    QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
    QCOMPARE(engine.pageCount(), 2);
    QCOMPARE(footerText(engine, 1), QStringLiteral("第2页/共2页"));

    QTemporaryDir dir;
    // When WHTHBSD_REPORT_IMAGE_DIR is set, the PNGs are written there and kept; otherwise they go
    // into the temporary directory and are removed with it.
    const QString keep = qEnvironmentVariable("WHTHBSD_REPORT_IMAGE_DIR");
    const QString folder = keep.isEmpty() ? dir.path() : keep;
    for (int page = 0; page < engine.pageCount(); ++page) {
        const QString png = folder + QStringLiteral("/bill-%1.png").arg(page + 1);
        // The page index counts from zero, and 100 is the resolution in dots per inch.
        QVERIFY2(engine.exportPng(png, page, 100), qPrintable(engine.errorText()));
        const QImage image(png);
        // 210 mm and 297 mm at 100 dpi are 826.8 and 1169.3 pixels, giving 827 × 1169.
        QCOMPARE(image.size(), QSize(827, 1169)); // A4 at 100 dpi
        const double ink = inkShare(image);
        // Between 0.5% and 20% ink rules out both a blank page and a page that is filled black.
        QVERIFY2(ink > 0.005 && ink < 0.2, qPrintable(QString::number(ink)));
    }
    // Index 2 is past the two pages; the message counts pages from one, hence 第 3 页.
    QVERIFY(!engine.exportPng(dir.filePath(QStringLiteral("x.png")), 2));
    QCOMPARE(engine.errorText(), QStringLiteral("没有第 3 页"));
}

void TestReportEngine::previewOpensThroughSeam()
{
    ClientDataSet ds;
    // 60 records guarantee more than one page, so the preview's page count is a real check.
    fillPrintData(ds, numberedGoods(60));
    TReportEngine engine;
    QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    QVERIFY(engine.prepare());
    const int pages = engine.pageCount();
    QVERIFY(pages > 1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saved"));
    ScriptedPrompter prompter;
    // zoom and view start at values other than the expected ones, so the checks below show what
    // the dialog actually set.
    int previewPages = -1;
    QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    QPrintPreviewWidget::ViewMode view = QPrintPreviewWidget::AllPagesView;
    // The scripted answers are tried for each prompt. This one acts only on the preview dialog: it
    // reads its settings, renders the pages, then triggers export, which opens the file dialog as
    // a nested prompt before Cancel closes the preview. Any other dialog gets ModalResult::None.
    prompter.answerWith([&](const PromptRequest &r) {
        auto *dialog = qobject_cast<ReportPreviewDialog *>(r.dialog);
        if (!dialog || !dialog->previewWidget())
            return PromptAnswer{ModalResult::None, {}};
        zoom = dialog->previewWidget()->zoomMode();
        view = dialog->previewWidget()->viewMode();
        dialog->previewWidget()->updatePreview();
        previewPages = dialog->previewWidget()->pageCount();
        dialog->action(QStringLiteral("actExport"))->trigger();
        return PromptAnswer{ModalResult::Cancel, {}};
    });
    // The file dialog of the export, answered with a name without its suffix.
    prompter.answerWith([&](const PromptRequest &r) {
        // Answers only the file dialog, choosing the PDF filter and a name with no suffix.
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        files->selectNameFilter(QStringLiteral("PDF 文件 (*.pdf)"));
        files->selectFile(pdf);
        return PromptAnswer{QDialog::Accepted, {}};
    });
    QVERIFY(showReportPreview(engine, nullptr));
    // Exactly the preview and the export file dialog were prompted, and both were matched by a
    // script.
    QCOMPARE(prompter.count(), 2);
    QCOMPARE(prompter.unscriptedCount(), 0);
    QCOMPARE(prompter.requests().at(0).kind, PromptRequest::Kind::Modal);
    QCOMPARE(prompter.requests().at(1).caption, QStringLiteral("导出"));
    QCOMPARE(previewPages, pages);
    QCOMPARE(zoom, QPrintPreviewWidget::FitInView);
    QCOMPARE(view, QPrintPreviewWidget::SinglePageView);
    // The export adds the .pdf suffix to the chosen name, and the file must begin with the PDF
    // signature.
    QFile saved(pdf + QStringLiteral(".pdf"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.read(5) == "%PDF-");
}

void TestReportEngine::directPrintWithoutPrinter()
{
    // The test only checks the case of having no default printer, so any machine with one skips
    // it.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("a printer is installed here; printing to it is not what this checks");
    ClientDataSet ds;
    fillPrintData(ds, numberedGoods(1));
    TReportEngine engine;
    QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    ScriptedPrompter prompter;
    // With no printer, printReport returns false after one error message instead of opening a
    // print dialog.
    QVERIFY(!printReport(engine, nullptr, true));
    QCOMPARE(prompter.texts(), QStringList{QStringLiteral("没有安装打印机，无法打印。")});
    QCOMPARE(prompter.last().caption, QStringLiteral("错误"));
}

void TestReportEngine::fontsFallBackToCjk()
{
    // resolveFamily is compared to fallbackFamily, which is empty when no CJK font is installed,
    // so the test is skipped then.
    if (ReportFonts::fallbackFamily().isEmpty())
        QSKIP("no CJK font installed");
    // Windows font names, in Chinese or Latin, and an empty name all resolve to the installed CJK
    // fallback.
    for (const QString &windowsName :
         {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("SimSun"), QString()})
        QCOMPARE(ReportFonts::resolveFamily(windowsName), ReportFonts::fallbackFamily());
    const QFont f = ReportFonts::font(ReportFontStyle{}, 50, 300);
    QCOMPARE(f.families().first(), ReportFonts::fallbackFamily());
    // 50 px at 300 dpi is 50 / 300 × 72 = 12 points.
    QCOMPARE(f.pointSizeF(), 12.0); // 50 px at 300 dpi
}

namespace {
/// The columns of img holding ink (anything not white), as [first, last]; {-1, -1} for none.
std::pair<int, int> inkColumns(const QImage &img)
{
    int first = -1, last = -1;
    // Columns are scanned left to right; the break stops at the first non-white pixel, so a column
    // counts once. first is the leftmost inked column and last the rightmost.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}
} // namespace

void TestReportEngine::numberWiderThanItsBox_data()
{
    QTest::addColumn<QString>("text");
    // A share below 1 makes the box narrower than the text drawn at full size.
    QTest::addColumn<double>("share"); // the box's width as a share of what the text needs
    QTest::addColumn<bool>("inkInside");
    // Numbers must keep all their ink inside the box, even at 0.3; plain text is expected to be
    // clipped at the box's left edge.
    QTest::newRow("total, a little narrow") << QStringLiteral("1270612590.56") << 0.8 << true;
    QTest::newRow("total, far too narrow") << QStringLiteral("1270612590.56") << 0.3 << true;
    QTest::newRow("a text is cut as before")
            << QStringLiteral("报损原因名称很长的文字") << 0.5 << false;
}

// A total cut off at its left in print would read as another number (1270612590.56 as
// 70612590.56): it is drawn whole in a smaller font, or as ###. A text is left as it was.
void TestReportEngine::numberWiderThanItsBox()
{
    QFETCH(QString, text);
    QFETCH(double, share);
    QFETCH(bool, inkInside);
    ReportPageScale scale;
    // At 4 px per millimetre the 5 mm left offset is 20 px, and the band is 6 mm high, or 24 px.
    scale.scale = 4; // pixels to the millimetre
    ReportItem item;
    item.font.size = 10;
    item.align = Qt::AlignRight | Qt::AlignVCenter;
    item.padding = 0;
    const auto draw = [&](double widthMm) {
        // The image is the box's width plus 40 px, and the box starts 20 px in, so ink left of the
        // box or at its edge is visible in the image.
        QImage img(int(scale.px(widthMm)) + 40, int(scale.px(6)), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        item.rect = QRectF(5, 0, widthMm, 6); // 20 px of blank page on the left
        // Right-aligned with no padding, so an overflowing text runs out at the box's left edge.
        ReportItemPainter::paint(p, scale, item, ReportPlacedBand{{0, 0}, 6, 6}, text);
        return img;
    };
    // A 200 mm box is wide enough to draw the text whole, and its ink width gives the width the
    // text needs.
    const auto [wideFirst, wideLast] = inkColumns(draw(200));
    QVERIFY(wideFirst > 0);
    // The ink width in pixels is turned back into millimetres. For example, 160 inked columns
    // would give 40 mm, and a share of 0.8 would then draw it in a 32 mm box.
    const double neededMm = (wideLast - wideFirst + 1) / scale.scale;
    const QImage narrow = draw(neededMm * share);
    const auto [first, last] = inkColumns(narrow);
    // Some ink must remain: the number is drawn smaller or as ###, never left out.
    QVERIFY(first >= 0 && last >= first);
    // The box starts at column 20: ink in its first column is a glyph cut off at its edge.
    QCOMPARE(first > 20, inkInside);
}

// QTEST_MAIN supplies main(), which creates the application object and runs every test slot in
// this class.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
