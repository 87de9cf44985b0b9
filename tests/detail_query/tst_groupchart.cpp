// The detail query's chart pane: what it draws from the groups, clicks on its bars and
// points, and the PNG and SVG files it writes.

#include "GroupChartPane.h"
#include "ScriptedPrompter.h"

#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

namespace {
/// Groups from "key=lines/quantity;..." (keys may be Chinese).
QList<ChartGroup> parseGroups(const QString &text)
{
    // Each ';'-separated part splits at its first '=': the key is what comes before it, lines are
    // what come before the first '/' after it, and the quantity is the rest. For example "乙=1/2"
    // gives key 乙, 1 line and quantity 2. A part with no '/' gets quantity 0.
    QList<ChartGroup> groups;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0);
        const QString values = part.section(u'=', 1);
        groups.append(
                {key, values.section(u'/', 0, 0).toLongLong(), values.section(u'/', 1).toDouble()});
    }
    return groups;
}

/// n groups "g01".."gNN": group i has i.5 of quantity and n+1-i lines.
QString numbered(int n)
{
    QStringList parts;
    for (int i = 1; i <= n; ++i)
        parts << QStringLiteral("g%1=%2/%3.5").arg(i, 2, 10, QChar(u'0')).arg(n + 1 - i).arg(i);
    return parts.join(u';');
}

/// All text of an SVG document run together, and false when it does not parse.
bool svgText(const QString &path, QString *text)
{
    // A file that cannot be opened returns false at once, before any text is gathered.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The XML reader decodes entities, so a key written as "A<B&C" is matched here by its raw
    // characters rather than by its escaped form.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        // A label comes in runs of one script each, with line breaks between them.
        if (xml.isCharacters() && !xml.isWhitespace())
            *text += xml.text();
    }
    // True only when the whole document was read without an XML error; the gathered text is still
    // filled in on failure.
    return !xml.hasError();
}

// Counts pixels that are clearly green: green above 100 with red and blue both below 40. Pure
// green (0,128,0) counts, while white, grey and the black of text do not.
int greenPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.green() > 100 && c.red() < 40 && c.blue() < 40;
        }
    return n;
}
} // namespace

// Each slot builds its own GroupChartPane, so no state carries from one data row to the next.
class TestGroupChart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnItems_data()
    {
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<bool>("byLines");
        QTest::addColumn<QStringList>("keys");     // drawn, in order
        QTest::addColumn<QList<double>>("values"); // drawn, in order
        // Only the last item may carry this flag; the test checks that every item before it has it
        // false.
        QTest::addColumn<bool>("others");          // the last item is the rest

        QStringList top;
        QList<double> topValues;
        // From numbered(25) by quantity, the 20 largest are g25 down to g06, each worth i+0.5.
        // Twenty is the number of bars before the remainder is folded into 其他.
        for (int i = 25; i >= 6; --i) {
            top << QStringLiteral("g%1").arg(i, 2, 10, QChar(u'0'));
            topValues << i + 0.5;
        }
        // The rest: groups 1..5 = 1.5 + 2.5 + 3.5 + 4.5 + 5.5.
        QTest::newRow("25 groups: largest 20 by quantity and the rest")
                << numbered(25) << false << false << (top << QStringLiteral("其他"))
                << (topValues << 17.5) << true;
        QStringList byLines;
        QList<double> lineValues;
        // By lines the order flips: g01 has 25 lines and g20 has 6, so the value is 26-i. The
        // rest, g21..g25, hold 5 down to 1 lines.
        for (int i = 1; i <= 20; ++i) {
            byLines << QStringLiteral("g%1").arg(i, 2, 10, QChar(u'0'));
            lineValues << 26 - i;
        }
        QTest::newRow("25 groups by lines: the others' lines added up")
                << numbered(25) << false << true << (byLines << QStringLiteral("其他"))
                << (lineValues << 5 + 4 + 3 + 2 + 1) << true;
        QStringList all20;
        QList<double> values20;
        for (int i = 20; i >= 1; --i) {
            all20 << QStringLiteral("g%1").arg(i, 2, 10, QChar(u'0'));
            values20 << i + 0.5;
        }
        // Exactly 20 groups all fit, so no 其他 item is appended.
        QTest::newRow("20 groups: no rest")
                << numbered(20) << false << false << all20 << values20 << false;
        QTest::newRow("equal values stand in key order")
                << "乙=1/2;甲=1/2;丙=1/3" << false << false << QStringList{"丙", "甲", "乙"}
                << QList<double>{3, 2, 2} << false;
        // A real key spelled like the remainder label stays an ordinary group, ranked by its own
        // value.
        QTest::newRow("a group called 其他 is a group of its own")
                << "其他=4/1;破损=1/2" << false << false << QStringList{"破损", "其他"}
                << QList<double>{2, 1} << false;
        QTest::newRow("negative quantities: smallest last")
                << "a=1/-2;b=1/5;c=1/0" << false << false << QStringList{"b", "c", "a"}
                << QList<double>{5, 0, -2} << false;
        // When dates is true, items keep key order and ignore the measure's values.
        QTest::newRow("days in key order, not by value")
                << "2026-12-03=1/9;2026-11-30=2/1;2026-12-01=3/5" << true << false
                << QStringList{"2026-11-30", "2026-12-01", "2026-12-03"} << QList<double>{1, 5, 9}
                << false;
        QTest::newRow("weeks by lines") << "2026-W49=7/1;2026-W05=2/1;2025-W52=4/1" << true << true
                                        << QStringList{"2025-W52", "2026-W05", "2026-W49"}
                                        << QList<double>{4, 2, 7} << false;
    }
    void drawnItems()
    {
        QFETCH(QString, groups);
        QFETCH(bool, dates);
        QFETCH(bool, byLines);
        QFETCH(QStringList, keys);
        QFETCH(QList<double>, values);
        QFETCH(bool, others);
        GroupChartPane pane;
        // The measure is set after the groups, so items() must reflect a measure changed on groups
        // already loaded.
        pane.setGroups(parseGroups(groups), dates);
        pane.setMeasure(byLines ? GroupChartPane::Measure::Lines
                                : GroupChartPane::Measure::Quantity);
        const QList<GroupChartPane::Item> &items = pane.items();
        QStringList drawnKeys;
        QList<double> drawnValues;
        for (const GroupChartPane::Item &i : items) {
            drawnKeys << i.key;
            drawnValues << i.value;
        }
        QCOMPARE(drawnKeys, keys);
        QCOMPARE(drawnValues, values);
        // items() must not be empty here, since every data row supplies at least one group.
        QCOMPARE(items.last().others, others);
        for (int i = 0; i + 1 < items.size(); ++i)
            QVERIFY(!items.at(i).others);
        // The measure box shows what is drawn.
        QCOMPARE(pane.measureBox()->currentText(),
                 byLines ? QStringLiteral("行数") : QStringLiteral("报损数量"));
    }

    void valuesInTheGridsFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("byLines");
        QTest::addColumn<QString>("label");
        // With format "0.00" the quantity 8.5 is shown as 8.50. With "0." it rounds to 9.
        QTest::newRow("two decimals") << "0.00" << false << "破损：8.50";
        QTest::newRow("no decimals") << "0." << false << "破损：9";
        // Lines are a count: the quantity format does not touch them, so 3 lines stay "3".
        QTest::newRow("lines are whole") << "0.00" << true << "破损：3";
    }
    void valuesInTheGridsFormat()
    {
        QFETCH(QString, format);
        QFETCH(bool, byLines);
        QFETCH(QString, label);
        GroupChartPane pane;
        pane.setQuantityFormat(format);
        pane.setGroups({{QStringLiteral("破损"), 3, 8.5}}, false);
        // Chosen in the pane's own box, as a supervisor would.
        if (byLines)
            pane.measureBox()->setCurrentIndex(1);
        QCOMPARE(pane.items().first().label, label);
    }

    void longNamesKeepTheirValue_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole"); // the name shows in full
        QTest::newRow("a narrow pane shortens the name") << 360 << false;
        QTest::newRow("a wide page shows it whole") << 1600 << true;
    }
    void longNamesKeepTheirValue()
    {
        QFETCH(int, width);
        QFETCH(bool, whole);
        const QString name = QStringLiteral("临期商品退回供应商途中包装破损（冷链断开）第二十六类");
        GroupChartPane pane;
        pane.setQuantityFormat(QStringLiteral("0.00"));
        pane.setGroups({{name, 4, 26006.5}, {QStringLiteral("过期"), 1, 2}}, false);
        // Labels depend on the size asked for: only the name is shortened to fit, never the
        // "：value" suffix.
        const QStringList labels = pane.axisLabels(QSize(width, 500));
        QCOMPARE(labels.size(), 2);
        // The larger group (26006.5) is the last label because axis labels run bottom up.
        const QString top = labels.last(); // bars count bottom up
        QVERIFY2(top.endsWith(QStringLiteral("：26006.50")), qPrintable(top));
        QCOMPARE(top.contains(name), whole);
        // A shortened name still keeps its opening characters.
        QVERIFY2(top.startsWith(name.left(2)), qPrintable(top));
        QCOMPARE(labels.first(), QStringLiteral("过期：2.00"));
    }

    void clickNamesTheGroup_data()
    {
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("key"); // empty: no signal
        QTest::newRow("largest bar") << numbered(25) << false << 0 << "g25";
        // Items run largest first, so item 7 is g25 minus 7, which is g18.
        QTest::newRow("a bar in the middle") << numbered(25) << false << 7 << "g18";
        QTest::newRow("smallest bar shown") << numbered(25) << false << 19 << "g06";
        // With 25 groups, item 20 is 其他. Clicking it must emit nothing, since it stands for no
        // single group.
        QTest::newRow("the rest names no group") << numbered(25) << false << 20 << "";
        QTest::newRow("a long Chinese name") << "临期商品退回供应商途中包装破损=2/7;过期=1/3"
                                             << false << 0 << "临期商品退回供应商途中包装破损";
        QTest::newRow("first day")
                << "2026-12-01=1/4;2026-12-02=1/6;2026-12-03=1/5" << true << 0 << "2026-12-01";
        QTest::newRow("last day") << "2026-12-01=1/4;2026-12-02=1/6;2026-12-03=1/5" << true << 2
                                  << "2026-12-03";
    }
    void clickNamesTheGroup()
    {
        QFETCH(QString, groups);
        QFETCH(bool, dates);
        QFETCH(int, item);
        QFETCH(QString, key);
        GroupChartPane pane;
        // The pane is sized and exposed before itemPosition is taken, because the click lands in
        // the chart view's viewport coordinates.
        pane.resize(700, 560);
        pane.setGroups(parseGroups(groups), dates);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QSignalSpy clicked(&pane, &GroupChartPane::groupClicked);
        QTest::mouseClick(pane.chartView()->viewport(), Qt::LeftButton, {},
                          pane.itemPosition(item));
        if (key.isEmpty()) {
            QCOMPARE(clicked.count(), 0);
        } else {
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.first().first().toString(), key);
        }
    }

    void writesPngAndSvg_data()
    {
        QTest::addColumn<bool>("dates");
        QTest::newRow("bars") << false;
        QTest::newRow("line") << true;
    }
    void writesPngAndSvg()
    {
        QFETCH(bool, dates);
        GroupChartPane pane; // never shown: printing and export draw it afresh
        pane.setGroupCaption(QStringLiteral("原因名称"));
        pane.setQuantityFormat(QStringLiteral("0.00"));
        // The bar case has 26 groups. A<B&C (99) and g25..g07 make 20 bars, and g01..g06 add up to
        // 1.5+2.5+3.5+4.5+5.5+6.5 = 24, which gives "其他(6组)：24.00".
        pane.setGroups(dates ? parseGroups("2026-12-01=1/4;2026-12-02=1/6;2026-12-03=1/5")
                             : parseGroups(numbered(25) + QStringLiteral(";A<B&C=1/99")),
                       dates);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        const QString svg = dir.filePath(QStringLiteral("chart.svg"));
        // Both files are written at 800×500, and the PNG's size is checked against that.
        QVERIFY(pane.savePng(png, QSize(800, 500)));
        QVERIFY(pane.saveSvg(svg, QSize(800, 500)));

        const QImage image(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(800, 500));
        // The bars or the line in the pane's green, not an empty white page.
        QVERIFY2(greenPixels(image) > 200, qPrintable(QString::number(greenPixels(image))));

        // The file must load as SVG before its text is searched.
        QVERIFY(QSvgRenderer(svg).isValid());
        QString text;
        QVERIFY(svgText(svg, &text));
        // The caption appears as "按" plus the group caption in both kinds of chart.
        for (const QString &expected :
             dates ? QStringList{"按原因名称", "2026-12-01", "2026-12-03"}
                   : QStringList{"按原因名称", "A<B&C：99.00", "g25：25.50", "其他(6组)：24.00"})
            QVERIFY2(text.contains(expected), qPrintable(expected + u'|' + text.left(400)));
    }

    void exportAsksForTheFile_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("png by its filter") << "PNG 图片 (*.png)"
                                           << "a"
                                           << "a.png";
        QTest::newRow("svg by its filter") << "SVG 矢量图 (*.svg)"
                                           << "b"
                                           << "b.svg";
        // An extension typed in the name wins over the selected filter: a PNG filter with "c.svg"
        // still writes SVG.
        QTest::newRow("svg by the name typed") << "PNG 图片 (*.png)"
                                               << "c.svg"
                                               << "c.svg";
    }
    void exportAsksForTheFile()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QString, written);
        ScriptedPrompter prompts;
        QTemporaryDir dir;
        GroupChartPane pane;
        pane.setGroups(parseGroups("破损=3/8;过期=1/2"), false);
        const QString typed = dir.filePath(name);
        // Only the file dialog is scripted. Any other prompt gets ModalResult::None and is counted
        // as unscripted.
        prompts.answerWith([&](const PromptRequest &r) {
            auto *files = qobject_cast<QFileDialog *>(r.dialog);
            if (!files)
                return PromptAnswer{ModalResult::None, {}};
            files->selectNameFilter(filter);
            files->selectFile(typed);
            return PromptAnswer{QDialog::Accepted, {}};
        });
        pane.exportButton()->click();
        // Exactly one prompt was shown and none went unscripted: export opens the file dialog and
        // nothing else.
        QCOMPARE(prompts.unscriptedCount(), 0);
        QCOMPARE(prompts.count(), 1);
        const QString path = dir.filePath(written);
        if (written.endsWith(QLatin1String(".png")))
            QVERIFY(!QImage(path).isNull());
        else
            QVERIFY(QSvgRenderer(path).isValid());
        // Only the chosen file may be left in the folder, with no second copy under another
        // suffix.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    }
    void exportIntoAMissingFolderSaysSo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "chart.png";
        QTest::newRow("svg") << "chart.svg";
    }
    void exportIntoAMissingFolderSaysSo()
    {
        QFETCH(QString, name);
        GroupChartPane pane;
        pane.setGroups(parseGroups("破损=3/8"), false);
        QTemporaryDir dir;
        // "gone" does not exist in a fresh temporary folder, so both writers must fail instead of
        // creating it.
        const QString path = dir.filePath(QStringLiteral("gone/") + name);
        QString error;
        const bool written = name.endsWith(QLatin1String(".png"))
                                     ? pane.savePng(path, QSize(400, 300), &error)
                                     : pane.saveSvg(path, QSize(400, 300), &error);
        QVERIFY(!written);
        // The error message has to name the full path that failed.
        QVERIFY2(error.contains(path), qPrintable(error));
        // A failed save leaves no partial file behind.
        QVERIFY(!QFile::exists(path));
    }
};

// QTEST_MAIN provides the application object the widgets need, and the included .moc supplies the
// Q_OBJECT code for this class.
QTEST_MAIN(TestGroupChart)
#include "tst_groupchart.moc"
