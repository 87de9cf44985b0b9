// The parts of the report layer that decide without drawing: stored text, number formats,
// the definition reader, place holders and page breaking.

#include "ReportHex.h"
#include "ReportLayout.h"
#include "ReportNumberFormat.h"
#include "ReportTemplate.h"
#include "ReportText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Qt Test runs each private slot as one test. A slot ending in _data fills the rows for the slot
// of the same name, and that slot reads the current row through QFETCH, so every row below is a
// separate case reported by its row name.
class TestReportDefinition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hexDecode_data();
    void hexDecode();
    void hexRoundTrip();

    void numberFormat_data();
    void numberFormat();

    void badDefinition_data();
    void badDefinition();
    void definitionRoundTrip();
    void pageAndDefaults();

    void placeholders_data();
    void placeholders();

    void pageBreaks_data();
    void pageBreaks();
    void bandOrderOnPages();
    void tooTallBand();
};

namespace {
// Puts the format marker and version 1 in front of the given members, so a row spells out only
// what it gets wrong. The body follows a comma, so it must hold at least one member:
// json(R"("name":"x")") gives {"format":"whthbsd-report","version":1,"name":"x"}.
QByteArray json(const QString &body)
{
    return (QStringLiteral(R"({"format":"whthbsd-report","version":1,)") + body + u'}').toUtf8();
}

// A page of 100 mm usable height: 10 mm header and footer, 20 mm rows, a 10 mm summary.
ReportTemplate tableReport(int linesPerPage)
{
    // Height 120 less the two 10 mm margins leaves 100 mm. The 10 mm header and 10 mm footer take
    // 20 of that, leaving 80 mm: room for four 20 mm rows. A linesPerPage of 0 leaves the count to
    // the space, as the "fill" row shows.
    ReportTemplate t;
    t.page.width = 100;
    t.page.height = 120;
    t.page.marginTop = t.page.marginBottom = 10;
    auto band = [](ReportBandType type, double h) {
        ReportBand b;
        b.type = type;
        b.name = ReportTemplate::bandTypeName(type);
        b.height = h;
        return b;
    };
    ReportBand data = band(ReportBandType::MasterData, 20);
    data.dataset = QStringLiteral("rows");
    data.linesPerPage = linesPerPage;
    // This order puts the data band at index 1. pageBreaks picks data placements by band == 1 and
    // tooTallBand edits bands[1], so both depend on it.
    t.bands << band(ReportBandType::PageHeader, 10) << data
            << band(ReportBandType::ReportSummary, 10) << band(ReportBandType::PageFooter, 10);
    return t;
}

// One count per page, in page order, so a whole pagination compares against one list.
QList<int> recordsPerPage(const QList<ReportPageLayout> &pages)
{
    QList<int> counts;
    for (const ReportPageLayout &p : pages)
        counts << p.recordCount;
    return counts;
}
} // namespace

void TestReportDefinition::hexDecode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Digits are read in pairs from the start, in either case ("7d" decodes like "7D"). Reading
    // stops at the first character that is not a hex digit, and a digit left without a partner is
    // dropped. In "414Z43" the pair 41 gives 'A', then "4Z" is no pair and decoding ends there.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("pairs") << QStringLiteral("7B7d0a") << QByteArray("{}\n");
    QTest::newRow("stops at #") << QStringLiteral("4142#4344") << QByteArray("AB");
    QTest::newRow("stops at non-hex") << QStringLiteral("4142G04344") << QByteArray("AB");
    QTest::newRow("stops at blank") << QStringLiteral("41 42") << QByteArray("A");
    QTest::newRow("non-hex in a pair") << QStringLiteral("414Z43") << QByteArray("A");
    QTest::newRow("odd last digit dropped") << QStringLiteral("41424") << QByteArray("AB");
    QTest::newRow("odd before #") << QStringLiteral("414#2") << QByteArray("A");
    QTest::newRow("leading mark") << QStringLiteral("#4142") << QByteArray();
    // The full-width four is not taken as a hex digit, so only 41 decodes before reading stops.
    QTest::newRow("full-width digit") << QStringLiteral("41４2") << QByteArray("A");
    // The length 5 is passed so the trailing zero byte is part of the expected bytes. Bytes above
    // 0x7F come back unchanged.
    QTest::newRow("high bytes") << QStringLiteral("E98080FF00")
                                << QByteArray("\xE9\x80\x80\xFF\x00", 5);
}

void TestReportDefinition::hexDecode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(decodeHexReport(text), bytes);
}

// All 256 byte values encode to two digits each, 512 characters, with upper-case letters as "FEFF"
// shows. Decoding the same text with "#trailer" appended stops at the mark and gives back the same
// bytes.
void TestReportDefinition::hexRoundTrip()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = encodeHexReport(all);
    QCOMPARE(text.size(), 512);
    QCOMPARE(text.left(6), QStringLiteral("000102"));
    QCOMPARE(text.right(4), QStringLiteral("FEFF"));
    QCOMPARE(decodeHexReport(text), all);
    QCOMPARE(decodeHexReport(text + QStringLiteral("#trailer")), all);
}

void TestReportDefinition::numberFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 12.5 << "0.00"
                                  << "12.50";
    // 2.675 has no exact double and is stored a little below 2.675, yet the expected text is 2.68.
    // So the value is rounded as the decimal it was written as, half away from zero; the negative
    // row mirrors it.
    QTest::newRow("half away from zero") << 2.675 << "0.00"
                                         << "2.68";
    QTest::newRow("negative half") << -2.675 << "0.00"
                                   << "-2.68";
    // -0.001 rounds to 0.00 and prints with no minus sign.
    QTest::newRow("tiny negative is zero") << -0.001 << "0.00"
                                           << "0.00";
    // Rounding the decimals can carry into the integer part: 9.999 becomes 10.00.
    QTest::newRow("carry into integer") << 9.999 << "0.00"
                                        << "10.00";
    QTest::newRow("whole") << 3.0 << "0"
                           << "3";
    // A half rounds up here too (2.5 to 3), not to the even neighbour.
    QTest::newRow("round whole") << 2.5 << "0"
                                 << "3";
    // '#' decimals are dropped when zero, and the point goes with them when none remain: 3.0 gives
    // "3", 1.5 gives "1.5".
    QTest::newRow("optional decimals") << 3.0 << "0.##"
                                       << "3";
    QTest::newRow("some optional") << 1.5 << "0.##"
                                   << "1.5";
    QTest::newRow("optional rounded") << 0.125 << "0.##"
                                      << "0.13";
    // A '#' integer part with the value zero prints nothing, so 0.5 gives ".5".
    QTest::newRow("no integer digit") << 0.5 << "#.##"
                                      << ".5";
    QTest::newRow("thousands") << 1234567.891 << "#,##0.00"
                               << "1,234,567.89";
    QTest::newRow("thousands small") << 123.0 << "#,##0.00"
                                     << "123.00";
    // Each '0' forces a digit, padding 7 to "007".
    QTest::newRow("leading zeros") << 7.0 << "000"
                                   << "007";
    // Quoted text is copied as it stands after the number.
    QTest::newRow("literal text") << 5.0 << "0.0\"件\""
                                  << "5.0件";
    // Sections split by ';' serve positive, negative and zero values. The negative section prints
    // the value without its sign, so -5 gives "(5.00)", and a zero takes the third section.
    QTest::newRow("negative section") << -5.0 << "0.00;(0.00)"
                                      << "(5.00)";
    QTest::newRow("zero section") << 0.0 << "0.00;-0.00;\"-\""
                                  << "-";
    // With an empty pattern the shortest text of the double is printed: 0.1 + 0.2 is
    // 0.30000000000000004 as a double but prints "0.3", and 100.0 prints with no decimals.
    QTest::newRow("empty pattern") << 0.1 + 0.2 << ""
                                   << "0.3";
    QTest::newRow("empty pattern whole") << 100.0 << ""
                                         << "100";
    // Large values print all their digits, not an exponent form.
    QTest::newRow("large") << 123456789012.0 << "0.00"
                           << "123456789012.00";
    QTest::newRow("small") << 0.00001 << "0.00000"
                           << "0.00001";
}

void TestReportDefinition::numberFormat()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(ReportNumberFormat::format(value, pattern), text);
}

// Each reason is matched as a part of the message after the fixed prefix that badDefinition
// checks. Some rows therefore give only the start of a longer message, such as "\"align\" 只能是".
void TestReportDefinition::badDefinition_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray() << "定义是空的";
    // The size 8 is passed because the bytes hold a zero byte, which would otherwise end the
    // literal.
    QTest::newRow("binary") << QByteArray("\x00\x01TPF0\xff", 8) << "不是本系统的报表格式";
    // Cutting the text to 40 bytes leaves JSON that does not parse. It fails with the same reason
    // as JSON that is not a report.
    QTest::newRow("truncated json") << json(R"("bands":[)").left(40) << "不是本系统的报表格式";
    QTest::newRow("other json") << QByteArray(R"({"bands":[]})") << "不是本系统的报表格式";
    QTest::newRow("no version") << QByteArray(R"({"format":"whthbsd-report","bands":[]})")
                                << "缺少版本号";
    QTest::newRow("newer version")
            << QByteArray(R"({"format":"whthbsd-report","version":2,"bands":[]})")
            << "版本 2 高于本程序能读的版本 1";
    QTest::newRow("no bands") << json(R"("name":"x")") << "缺少 \"bands\" 列表";
    QTest::newRow("band type") << json(R"("bands":[{"type":"Detail","height":5}])")
                               << "未知的带区类型 \"Detail\"";
    QTest::newRow("height text") << json(R"("bands":[{"type":"PageHeader","height":"5"}])")
                                 << "\"height\" 应为数字";
    QTest::newRow("negative height")
            << json(R"("bands":[{"type":"PageHeader","height":-1}])") << "\"height\" 不能为负数";
    QTest::newRow("data without dataset")
            << json(R"("bands":[{"type":"MasterData","height":5}])") << "没有指定数据集";
    QTest::newRow("two data bands")
            << json(R"("bands":[{"type":"MasterData","dataset":"a","height":5},)"
                    R"({"type":"MasterData","name":"b","dataset":"a","height":5}])")
            << "只能有一个数据带区";
    // The second band has no name and takes its type's name, as pageAndDefaults shows, so two
    // bands end up named "PageHeader".
    QTest::newRow("same name")
            << json(R"("bands":[{"type":"PageHeader","height":5},{"type":"PageHeader"}])")
            << "名称重复";
    QTest::newRow("fractional lines")
            << json(R"("bands":[{"type":"MasterData","dataset":"a","linesPerPage":2.5}])")
            << "\"linesPerPage\" 应为整数";
    // Items without "type" are read as text. The font, align, frame and colour rows below rely on
    // this to reach the property they get wrong.
    QTest::newRow("item kind")
            << json(R"("bands":[{"type":"PageHeader","items":[{"type":"picture"}]}])")
            << "未知的项目类型 \"picture\"";
    QTest::newRow("font size")
            << json(R"("bands":[{"type":"PageHeader","items":[{"font":{"size":0}}]}])")
            << "字号必须大于 0";
    QTest::newRow("alignment")
            << json(R"("bands":[{"type":"PageHeader","items":[{"align":"middle"}]}])")
            << "\"align\" 只能是";
    QTest::newRow("frame side")
            << json(R"("bands":[{"type":"PageHeader","items":[{"frame":["inside"]}]}])")
            << "\"frame\" 的边只能是";
    QTest::newRow("colour") << json(R"("bands":[{"type":"PageHeader","items":[{"color":"blau"}]}])")
                            << "\"color\" 不是颜色";
    QTest::newRow("paper") << json(R"("page":{"size":"A9x"},"bands":[])") << "未知的纸张";
    // 30 mm left and 30 mm right on a 50 mm page leave no width to print in.
    QTest::newRow("margins eat the page")
            << json(R"("page":{"width":50,"height":50,"margins":{"left":30,"right":30}},)"
                    R"("bands":[])")
            << "页边距之内没有可打印的区域";
}

// fromJson gives an empty optional on failure and writes the message through the pointer. Each
// message starts with the same prefix, followed by the reason.
void TestReportDefinition::badDefinition()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!ReportTemplate::fromJson(bytes, &error));
    QVERIFY2(error.startsWith(QStringLiteral("报表定义无法读取：")), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestReportDefinition::definitionRoundTrip()
{
    // Covers each kind of value the reader knows: paper and orientation, margins, the report font,
    // text, line and rect items, frames, fill, format, word wrap and an invisible band.
    const QByteArray source = json(QStringLiteral(R"(
        "name":"退货报损单","page":{"size":"A5","orientation":"landscape",
        "margins":{"left":5,"top":6,"right":7,"bottom":8}},
        "font":{"family":"宋体","size":9},
        "bands":[
         {"type":"PageHeader","height":20,"items":[
           {"text":"[djh]","x":1,"y":2,"width":30,"height":6,"align":"right","valign":"top",
            "font":{"size":14,"bold":true},"frame":["left","bottom"],"fill":"#eeeeee"},
           {"type":"line","x1":0,"y1":19,"x2":180,"y2":19,"lineWidth":0.5},
           {"type":"rect","x":0,"y":0,"width":10,"height":10,"color":"#ff0000"}]},
         {"type":"MasterData","name":"Rows","dataset":"Cdsprint","linesPerPage":12,"height":7,
          "items":[{"text":"[Cdsprint.\"f_bssl\"]","format":"[numformat]","wordWrap":true}]},
         {"type":"PageFooter","height":8,"visible":false}]
    )"));
    QString error;
    const std::optional<ReportTemplate> t = ReportTemplate::fromJson(source, &error);
    QVERIFY2(t, qPrintable(error));
    // A5 landscape swaps A5's sides, giving 210 by 148 mm.
    QCOMPARE(t->page.width, 210.0);
    QCOMPARE(t->page.height, 148.0);
    QCOMPARE(t->page.marginBottom, 8.0);
    QCOMPARE(t->bands.size(), 3);
    const ReportItem &title = t->bands.at(0).items.at(0);
    QCOMPARE(title.font.family, QStringLiteral("宋体")); // taken from the report's font
    QCOMPARE(title.font.size, 14.0);
    QVERIFY(title.font.bold);
    // "right" and "top" combine into one set of Qt alignment flags.
    QCOMPARE(title.align, Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(title.frame, FrameLeft | FrameBottom);
    QCOMPARE(t->bands.at(0).items.at(1).kind, ReportItem::Kind::Line);
    QCOMPARE(t->bands.at(0).items.at(2).color, QColor(Qt::red));
    // The band is named "Rows", yet "rows" finds it at index 1, so the lookup ignores case.
    QCOMPARE(t->bandIndex(QStringLiteral("rows")), 1);
    QCOMPARE(t->bands.at(1).linesPerPage, 12);
    QVERIFY(!t->bands.at(2).visible);

    // Writing, reading and writing again gives the same bytes. So toJson keeps every value
    // fromJson read, including the fill, format and word wrap checked below.
    const std::optional<ReportTemplate> again = ReportTemplate::fromJson(t->toJson(), &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->toJson(), t->toJson());
    QCOMPARE(again->bands.at(0).items.at(0).fill, QColor(0xee, 0xee, 0xee));
    QCOMPARE(again->bands.at(1).items.at(0).format, QStringLiteral("[numformat]"));
    QVERIFY(again->bands.at(1).items.at(0).wordWrap);
}

// A definition holding only a band gets A4 portrait with 10 mm margins, so the content rectangle
// starts at (10, 10) and is 210 - 20 by 297 - 20. The band type is matched without case, and the
// band, having no name, takes its type's name.
void TestReportDefinition::pageAndDefaults()
{
    QString error;
    const std::optional<ReportTemplate> t =
            ReportTemplate::fromJson(json(R"("bands":[{"type":"reporttitle"}])"), &error);
    QVERIFY2(t, qPrintable(error));
    QCOMPARE(t->page.width, 210.0); // A4 portrait, 10 mm margins
    QCOMPARE(t->page.height, 297.0);
    QCOMPARE(t->page.contentRect(), QRectF(10, 10, 190, 277));
    QCOMPARE(t->bands.at(0).type, ReportBandType::ReportTitle);
    QCOMPARE(t->bands.at(0).name, QStringLiteral("ReportTitle"));
}

// In each token the second member holds literal or variable text. The third and fourth hold the
// parts before and after the dot of a field; unused members stay empty.
void TestReportDefinition::placeholders_data()
{
    using K = ReportToken::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<ReportToken>>("tokens");
    QTest::newRow("plain") << "退货报损单"
                           << QList<ReportToken>{{K::Literal, "退货报损单", {}, {}}};
    QTest::newRow("variable") << "单据号：[djh]"
                              << QList<ReportToken>{{K::Literal, "单据号：", {}, {}},
                                                    {K::Variable, "djh", {}, {}}};
    // The quotes around the field name are removed and its case is kept.
    QTest::newRow("quoted field") << "[Cdsprint.\"f_Spbm\"]"
                                  << QList<ReportToken>{{K::Field, {}, "Cdsprint", "f_Spbm"}};
    // Blanks inside the brackets are trimmed, and the field name may go without quotes.
    QTest::newRow("bare field") << "[ cds.f_spmc ]"
                                << QList<ReportToken>{{K::Field, {}, "cds", "f_spmc"}};
    QTest::newRow("pages") << "第[Page#]页/共[TotalPages]页"
                           << QList<ReportToken>{{K::Literal, "第", {}, {}},
                                                 {K::PageNumber, {}, {}, {}},
                                                 {K::Literal, "页/共", {}, {}},
                                                 {K::TotalPages, {}, {}, {}},
                                                 {K::Literal, "页", {}, {}}};
    // The page and line keywords are matched without case, and the total-pages keyword is read
    // with or without a trailing '#'.
    QTest::newRow("pages other spelling") << "[page#][TOTALPAGES#][line#]"
                                          << QList<ReportToken>{{K::PageNumber, {}, {}, {}},
                                                                {K::TotalPages, {}, {}, {}},
                                                                {K::LineNumber, {}, {}, {}}};
    QTest::newRow("sum") << "[sum( Cdsprint.\"f_bssl\" )]"
                         << QList<ReportToken>{{K::Sum, {}, "Cdsprint", "f_bssl"}};
    // A sum needs a dataset and a field joined by a dot. Without one, the whole bracket text is a
    // variable name.
    QTest::newRow("sum of no field")
            << "[SUM(x)]" << QList<ReportToken>{{K::Variable, "SUM(x)", {}, {}}};
    QTest::newRow("unclosed") << "a[b" << QList<ReportToken>{{K::Literal, "a[b", {}, {}}};
    // Brackets holding nothing or only blanks stay literal and join the text around them in one
    // literal token.
    QTest::newRow("empty brackets")
            << "[][ ]x" << QList<ReportToken>{{K::Literal, "[][ ]x", {}, {}}};
    // A '[' with no closing bracket after a token becomes its own literal.
    QTest::newRow("unclosed after token")
            << "[a][" << QList<ReportToken>{{K::Variable, "a", {}, {}}, {K::Literal, "[", {}, {}}};
}

void TestReportDefinition::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QList<ReportToken>, tokens);
    QCOMPARE(ReportText::parse(text), tokens);
}

void TestReportDefinition::pageBreaks_data()
{
    // 100 mm between header and footer less the 10 mm header: four 20 mm rows per page.
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("linesPerPage");
    QTest::addColumn<QList<int>>("perPage");
    // Even no records give one page.
    QTest::newRow("none") << 0 << 0 << QList<int>{0};
    QTest::newRow("one") << 1 << 0 << QList<int>{1};
    // Four rows fill the 80 mm exactly, so the 10 mm summary has no room and takes a second page
    // with no records.
    QTest::newRow("exactly full, summary overflows") << 4 << 0 << QList<int>{4, 0};
    QTest::newRow("fill") << 10 << 0 << QList<int>{4, 4, 2};
    QTest::newRow("two per page") << 5 << 2 << QList<int>{2, 2, 1};
    QTest::newRow("one per page") << 3 << 1 << QList<int>{1, 1, 1};
    // A linesPerPage of 6 is more than the four rows that fit, so the space decides: 4, 4, 1.
    QTest::newRow("more than fit") << 9 << 6 << QList<int>{4, 4, 1};
    // QList<int>(25, 4) is 25 pages of four, all 100 records, followed by the summary page with
    // none.
    QTest::newRow("hundred") << 100 << 0 << QList<int>(25, 4) + QList<int>{0};
}

// paginate returns an empty optional and the message on failure. Placements of band 1, the data
// band, carry a record index; the loop checks they run 0, 1, 2 and on across the pages, none
// missing or repeated.
void TestReportDefinition::pageBreaks()
{
    QFETCH(int, records);
    QFETCH(int, linesPerPage);
    QFETCH(QList<int>, perPage);
    QString error;
    const auto pages = ReportLayout::paginate(tableReport(linesPerPage), records, &error);
    QVERIFY2(pages, qPrintable(error));
    QCOMPARE(recordsPerPage(*pages), perPage);
    // Every record once, in order.
    int expected = 0;
    for (const ReportPageLayout &p : *pages)
        for (const ReportPlacement &pl : p.placements)
            if (pl.band == 1)
                QCOMPARE(pl.record, expected++);
    QCOMPARE(expected, records);
}

// The title and column header are appended after the footer, at indices 4 and 5, yet the pages
// below place them by band type.
void TestReportDefinition::bandOrderOnPages()
{
    ReportTemplate t = tableReport(0);
    ReportBand title;
    title.type = ReportBandType::ReportTitle;
    title.name = QStringLiteral("ReportTitle");
    title.height = 5;
    ReportBand columns = title;
    columns.type = ReportBandType::ColumnHeader;
    columns.name = QStringLiteral("ColumnHeader");
    t.bands << title << columns; // order in the list does not matter
    QString error;
    const auto pages = ReportLayout::paginate(t, 5, &error);
    QVERIFY2(pages, qPrintable(error));
    QCOMPARE(pages->size(), 2);
    auto shape = [&](int page) {
        QStringList s;
        for (const ReportPlacement &pl : pages->at(page).placements)
            s << QStringLiteral("%1@%2").arg(t.bands.at(pl.band).name).arg(pl.y);
        return s.join(u' ');
    };
    // Title and headings take 10 mm on page 1, so three rows fit there.
    QCOMPARE(shape(0), QStringLiteral("ReportTitle@10 PageHeader@15 ColumnHeader@25 "
                                      "MasterData@30 MasterData@50 MasterData@70 PageFooter@100"));
    QCOMPARE(shape(1), QStringLiteral("PageHeader@10 ColumnHeader@20 MasterData@25 MasterData@45 "
                                      "ReportSummary@65 PageFooter@100"));
}

// 120 mm less the margins, header and footer leaves 80 mm for the data band. An 81 mm band fails
// with a message naming the bands that cannot share a page. At 80 mm each page holds one record,
// and the summary takes a fourth page.
void TestReportDefinition::tooTallBand()
{
    ReportTemplate t = tableReport(0);
    t.bands[1].height = 81; // 80 mm between page header and page footer
    QString error;
    QVERIFY(!ReportLayout::paginate(t, 1, &error));
    QCOMPARE(error, QStringLiteral("带区 PageHeader、MasterData 合起来太高，一页放不下"));
    t.bands[1].height = 80;
    const auto pages = ReportLayout::paginate(t, 3, &error);
    QVERIFY2(pages, qPrintable(error));
    QCOMPARE(recordsPerPage(*pages), (QList<int>{1, 1, 1, 0}));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; nothing here opens a widget.
QTEST_GUILESS_MAIN(TestReportDefinition)
#include "tst_reportdefinition.moc"
