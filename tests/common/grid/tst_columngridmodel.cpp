/*
 * Qt Test suite for ColumnGridModel alone and for the free helpers StripHeaderMarkup,
 * ParseColumnLayoutValue and FormatColumnLayoutValue. init() builds 8 columns by 12 grid rows with
 * columns 5 and 7 summed, under a QAbstractItemModelTester. Grid row 0 is the header and the last
 * grid row the footer; only the rows between are model rows, one row up (model row = grid row − 1)
 * while no extra fixed rows are set. Footer texts are sums kept up as cells change, formatted with
 * the float format; several tests check a full recalcSums() gives the same.
 */
#include "ColorRef.h"
#include "ColumnGridLayout.h"
#include "ColumnGridModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QtTest>

#include <cmath>

class TestColumnGridModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_model = std::make_unique<ColumnGridModel>();
        // The tester is attached before the model is sized, so the signals from setting the counts
        // are checked too.
        m_tester = std::make_unique<QAbstractItemModelTester>(
                m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setGridColumnCount(8);
        m_model->setGridRowCount(12); // header, 10 line rows, footer
        // Columns 5 and 7 get footer totals; the other footer cells take free text.
        m_model->setSumColumns({5, 7});
    }
    void cleanup()
    {
        // The tester is dropped before the model it watches.
        m_tester.reset();
        m_model.reset();
    }

    // 12 grid rows make 10 model rows. cellIndex(2, 3) is model index(2, 2), one row up; the
    // header and footer have no model index, and out-of-range cells read as empty.
    void gridRowsMapOntoModelRows()
    {
        QCOMPARE(m_model->rowCount(), 10);
        QCOMPARE(m_model->gridRowCount(), 12);
        QCOMPARE(m_model->footerRow(), 11);
        QVERIFY(!m_model->isLineRow(0));
        QVERIFY(m_model->isLineRow(1));
        QVERIFY(m_model->isLineRow(10));
        QVERIFY(!m_model->isLineRow(11));

        m_model->column(2).setHeader(QStringLiteral("商品条码"));
        m_model->setCell(2, 3, QStringLiteral("690"));
        QCOMPARE(m_model->cell(2, 0), QStringLiteral("商品条码"));
        QCOMPARE(m_model->cell(2, 3), QStringLiteral("690"));
        QCOMPARE(m_model->index(2, 2).data().toString(), QStringLiteral("690"));
        QCOMPARE(m_model->cellIndex(2, 3), m_model->index(2, 2));
        QVERIFY(!m_model->cellIndex(2, 0).isValid());
        QVERIFY(!m_model->cellIndex(2, 11).isValid());
        QCOMPARE(m_model->cell(99, 3), QString());
        QCOMPARE(m_model->cell(2, 99), QString());
    }

    // Traced: inserting at 3 makes 13 grid rows and pushes "3" to row 4. Inserting at the footer
    // row adds an empty line row 12 and keeps "10" on row 11. Removing row 1 brings "2" up.
    // Removing the header or footer does nothing, and a count of 1 is raised to 2.
    void rowsInsertAndRemoveWithTheirTexts()
    {
        for (int r = 1; r <= 10; ++r)
            m_model->setCell(0, r, QString::number(r));
        m_model->insertGridRow(3);
        QCOMPARE(m_model->gridRowCount(), 13);
        QCOMPARE(m_model->cell(0, 3), QString());
        QCOMPARE(m_model->cell(0, 4), QStringLiteral("3"));
        // Inserting at the footer row appends above the footer.
        m_model->insertGridRow(m_model->footerRow());
        QCOMPARE(m_model->cell(0, 12), QString());
        QCOMPARE(m_model->cell(0, 11), QStringLiteral("10"));
        m_model->removeGridRow(1);
        QCOMPARE(m_model->cell(0, 1), QStringLiteral("2"));
        // The header and the footer are not line rows and are not removed.
        m_model->removeGridRow(0);
        m_model->removeGridRow(m_model->footerRow());
        QCOMPARE(m_model->gridRowCount(), 13);
        m_model->setGridRowCount(1);
        QCOMPARE(m_model->gridRowCount(), 2); // header and footer remain
    }

    // whole fills column 5 and loose column 7 from row 1 down. Blanks and text count 0: " 4 " adds
    // 4 and "1e2" adds 100. Sums such as −1 + 0.999 or 0.1 + 0.2 − 0.3 leave a tiny non-zero
    // remainder that must show as "0.00", never "-0.00".
    void footerSums_data()
    {
        QTest::addColumn<QStringList>("whole");
        QTest::addColumn<QStringList>("loose");
        QTest::addColumn<QString>("wholeFooter");
        QTest::addColumn<QString>("looseFooter");
        QTest::newRow("numbers") << QStringList{"2", "1.5"} << QStringList{"6", "0.25"} << "3.50"
                                 << "6.25";
        QTest::newRow("blank and text count 0")
                << QStringList{"", "abc", " 4 "} << QStringList{"-", "1e2", ""} << "4.00"
                << "100.00";
        QTest::newRow("negative") << QStringList{"-3", "1"} << QStringList{"-0.5"} << "-2.00"
                                  << "-0.50";
        QTest::newRow("remainder is no minus zero")
                << QStringList{"-1", "0.999"} << QStringList{"0.1", "0.2", "-0.3"} << "0.00"
                << "0.00";
        QTest::newRow("empty grid") << QStringList{} << QStringList{} << "0.00"
                                    << "0.00";
    }
    // The footer cell, read through cell() and through footerText(), matches before and after a
    // full recount.
    void footerSums()
    {
        QFETCH(QStringList, whole);
        QFETCH(QStringList, loose);
        for (int i = 0; i < whole.size(); ++i)
            m_model->setCell(5, i + 1, whole.at(i));
        for (int i = 0; i < loose.size(); ++i)
            m_model->setCell(7, i + 1, loose.at(i));
        const int footer = m_model->footerRow();
        QTEST(m_model->cell(5, footer), "wholeFooter");
        QTEST(m_model->cell(7, footer), "looseFooter");
        m_model->recalcSums();
        QTEST(m_model->footerText(5), "wholeFooter");
        QTEST(m_model->footerText(7), "looseFooter");
    }

    // A cell's number is what the general parser reads, whatever the text's form.
    void cellNumbers_data()
    {
        // Each text is its own data row, named by the text itself.
        QTest::addColumn<QString>("text");
        for (const char *t : {"0",
                              "12",
                              "12.50",
                              " 3.25 ",
                              "-0.5",
                              "-0.00",
                              "0.1",
                              "0.3",
                              "2.675",
                              "123456789012.345",
                              "999999999999999",
                              "9999999999999999",
                              "1234567890.1234567",
                              "0.000000000000001",
                              "007.10",
                              "1.",
                              ".5",
                              "-",
                              "",
                              " ",
                              "1e2",
                              "+4",
                              "1,5",
                              "1.2.3",
                              "--1",
                              "abc",
                              "12箱",
                              "nan",
                              "inf"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void cellNumbers()
    {
        QFETCH(QString, text);
        bool ok = false;
        const double parsed = text.trimmed().toDouble(&ok);
        // Where the general parser fails, or gives nan or infinity, the expected number is 0.
        const double expected = ok && std::isfinite(parsed) ? parsed : 0.0;
        const double got = ColumnGridModel::cellNumber(text);
        QCOMPARE(got, expected);
        // QCOMPARE counts −0.0 and 0.0 as equal, so the sign is checked apart; "-0.00" must keep
        // its minus.
        QCOMPARE(std::signbit(got), std::signbit(expected));
    }

    // Traced: 2 + 3 + 5 is 10; replacing 2 by 4 gives 12. Removing row 2 drops the 3 and leaves 9.
    // Cutting to 5 grid rows drops the row that now holds 5, leaving 4. Column 0 is not summed, so
    // its sum is 0 and its footer empty.
    void footerFollowsEveryChange()
    {
        QSignalSpy changed(m_model.get(), &ColumnGridModel::footerChanged);
        m_model->setCell(5, 1, QStringLiteral("2"));
        m_model->setCell(5, 2, QStringLiteral("3"));
        m_model->setCell(5, 10, QStringLiteral("5"));
        QCOMPARE(m_model->sum(5), 10.0);
        QVERIFY(!changed.isEmpty());
        m_model->setCell(5, 1, QStringLiteral("4")); // replaced, not added
        QCOMPARE(m_model->sum(5), 12.0);
        m_model->removeGridRow(2);
        QCOMPARE(m_model->sum(5), 9.0);
        m_model->setGridRowCount(5); // the row holding 5 falls off the bottom
        QCOMPARE(m_model->sum(5), 4.0);
        m_model->setCell(0, 1, QStringLiteral("99")); // not a sum column
        QCOMPARE(m_model->sum(0), 0.0);
        QCOMPARE(m_model->footerText(0), QString());
    }

    // A whole row at once leaves what a cell at a time would, with one change signal.
    void lineCellsAtOnce()
    {
        // A second model set up like m_model, filled one cell at a time, to compare with
        // setLineCells.
        ColumnGridModel byCell;
        byCell.setGridColumnCount(8);
        byCell.setGridRowCount(12);
        byCell.setSumColumns({5, 7});
        // Both models start from the same cells, one of them in column 6 and one on another row.
        for (ColumnGridModel *m : {m_model.get(), &byCell}) {
            m->setCell(5, 2, QStringLiteral("4"));
            m->setCell(6, 2, QStringLiteral("keep"));
            m->setCell(7, 3, QStringLiteral("1.5"));
        }
        // Six texts cover columns 0 to 5 only, so columns 6 and 7 of row 2 must be left alone.
        const QStringList texts{
                QStringLiteral("010101"), QString(), QStringLiteral("6901"), QString(), QString(),
                QStringLiteral("2.00")};
        for (int c = 0; c < texts.size(); ++c)
            byCell.setCell(c, 2, texts.at(c));
        QSignalSpy data(m_model.get(), &ColumnGridModel::dataChanged);
        QSignalSpy footer(m_model.get(), &ColumnGridModel::footerChanged);
        QVERIFY(m_model->setLineCells(2, texts));
        // One dataChanged, from model row 1 (grid row 2) column 0 to column 5, the columns given;
        // one footerChanged.
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.first().at(0).toModelIndex(), m_model->index(1, 0));
        QCOMPARE(data.first().at(1).toModelIndex(), m_model->index(1, 5));
        QCOMPARE(footer.count(), 1);
        for (int r = 1; r <= 10; ++r) {
            for (int c = 0; c < 8; ++c)
                QCOMPARE(m_model->cell(c, r), byCell.cell(c, r));
        }
        QCOMPARE(m_model->cell(6, 2), QStringLiteral("keep"));
        // "2.00" replaced the 4 in column 5, so its sum is 2; column 7 still holds only the 1.5
        // from row 3.
        QCOMPARE(m_model->sum(5), 2.0);
        QCOMPARE(m_model->sum(7), 1.5);
        m_model->recalcSums();
        QCOMPARE(m_model->sum(5), 2.0);

        data.clear();
        // The same texts again change nothing and return false; the header and footer rows are
        // refused, leaving the header cell empty.
        QVERIFY(!m_model->setLineCells(2, texts)); // nothing changes
        QVERIFY(!m_model->setLineCells(0, texts)); // the header is no line row
        QVERIFY(!m_model->setLineCells(m_model->footerRow(), texts));
        QCOMPARE(data.count(), 0);
        QCOMPARE(m_model->cell(0, 0), QString());
    }

    // Footer cells of non-sum columns take text; a sum column's footer refuses it and keeps its
    // "0.00" total.
    void footerTakesTextsOnlyOutsideSums()
    {
        const int footer = m_model->footerRow();
        QVERIFY(m_model->setCell(0, footer, QStringLiteral("合计")));
        QCOMPARE(m_model->cell(0, footer), QStringLiteral("合计"));
        QVERIFY(!m_model->setCell(5, footer, QStringLiteral("7")));
        QCOMPARE(m_model->cell(5, footer), QStringLiteral("0.00"));
        // Choosing other sum columns adds them up at once.
        m_model->setCell(3, 1, QStringLiteral("1.25"));
        // Changing the sum columns adds column 3 up at once to "1.25" and empties column 5's
        // footer.
        m_model->setSumColumns({3});
        QCOMPARE(m_model->cell(3, footer), QStringLiteral("1.25"));
        QCOMPARE(m_model->cell(5, footer), QString());
    }

    // Refused formats leave "%.2f" in place, so 2.6751 still shows as "2.68".
    void floatFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << "%.2f" << true << "2.68";
        QTest::newRow("three") << "%.3f" << true << "2.675";
        QTest::newRow("none") << "%.0f" << true << "3";
        QTest::newRow("string refused") << "%s" << false << "2.68";
        QTest::newRow("two values refused") << "%.2f%.2f" << false << "2.68";
    }
    void floatFormat()
    {
        QFETCH(QString, format);
        QFETCH(bool, accepted);
        // The return value says whether the format was taken.
        QCOMPARE(m_model->setFloatFormat(format), accepted);
        m_model->setCell(5, 1, QStringLiteral("2.6751"));
        QTEST(m_model->cell(5, m_model->footerRow()), "shown");
    }

    // Two fixed rows make grid row 1 a fixed row: model rows drop to 9, grid row 2 becomes model
    // row 0, and the column's header data joins the header and row 1 with a newline. Back to one
    // fixed row, row 1 is a model row again and keeps its text.
    void fixedRowsShowUnderTheHeader()
    {
        m_model->column(5).setHeader(QStringLiteral("整件"));
        m_model->setCell(5, 1, QStringLiteral("数量"));
        m_model->setCell(5, 2, QStringLiteral("7"));
        m_model->setFixedRows(2);
        QCOMPARE(m_model->gridRowCount(), 12);
        QCOMPARE(m_model->rowCount(), 9);
        QCOMPARE(m_model->cell(5, 1), QStringLiteral("数量"));
        QCOMPARE(m_model->cellIndex(5, 2), m_model->index(0, 5));
        QCOMPARE(m_model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("整件\n数量"));
        QCOMPARE(m_model->sum(5), 7.0);
        m_model->setFixedRows(1);
        QCOMPARE(m_model->cell(5, 1), QStringLiteral("数量"));
        QCOMPARE(m_model->rowCount(), 10);
    }

    // headerData shows the header without markup, while cell(0, 0) still returns it as set.
    void headerShowsWithoutMarkup()
    {
        m_model->column(0).setHeader(QStringLiteral("<font color=\"red\">商品编码</font>"));
        QCOMPARE(m_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("商品编码"));
        QCOMPARE(m_model->cell(0, 0), QStringLiteral("<font color=\"red\">商品编码</font>"));
    }

    // Precedence traced: the grid colour by default; a column colour over it; a row colour over
    // the column's; a fixed column keeps the fixed colour even in a coloured row. BackgroundRole
    // carries the same colour as cellColour. kNoColour clears the row's colour.
    void cellColours()
    {
        m_model->setColour(ColorRef::DesignColour);
        m_model->setFixedColour(ColorRef::Green);
        m_model->column(2).setColour(ColorRef::White);
        m_model->column(3).setFixed(true);
        m_model->colourRow(4, 15528176);
        QCOMPARE(m_model->cellColour(0, 1), ColorRef::DesignColour);
        QCOMPARE(m_model->cellColour(2, 1), ColorRef::White);
        QCOMPARE(m_model->cellColour(2, 4), 15528176); // the row's colour wins
        QCOMPARE(m_model->cellColour(3, 4), ColorRef::Green);
        QCOMPARE(m_model->index(3, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
                 ColorRef::toQColor(15528176));
        m_model->colourRow(4, TGridColumn::kNoColour);
        QCOMPARE(m_model->cellColour(0, 4), ColorRef::DesignColour);
    }

    // Cutting to 6 columns drops 7 from the sum columns and its cells with it; grown back, column
    // 7 is empty.
    void removingColumnsDropsTheirSums()
    {
        m_model->setCell(7, 1, QStringLiteral("3"));
        m_model->setGridColumnCount(6);
        QCOMPARE(m_model->sumColumns(), QList<int>{5});
        m_model->setGridColumnCount(8);
        QCOMPARE(m_model->cell(7, 1), QString());
    }

    // Text before a tag is dropped ("名称<b>x</b>" gives "x"), a lone '>' drops what precedes it,
    // and a lone '<' leaves the text whole.
    void headerMarkup_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "商品编码"
                               << "商品编码";
        QTest::newRow("font tag") << "<font color=\"red\">商品编码</font>"
                                  << "商品编码";
        QTest::newRow("nested tags") << "<b><i>原因名称</i></b>"
                                     << "原因名称";
        QTest::newRow("joined pair") << "整件><数量"
                                     << "整件数量";
        QTest::newRow("text before the tag") << "名称<b>x</b>"
                                             << "x";
        QTest::newRow("only closing") << "a>b"
                                      << "b";
        QTest::newRow("only opening") << "a<b"
                                      << "a<b";
        QTest::newRow("empty") << ""
                               << "";
    }
    void headerMarkup()
    {
        QFETCH(QString, header);
        QTEST(StripHeaderMarkup(header), "key");
    }

    // Traced: visible only when the first field is "1" and a comma follows. With no comma the
    // column is hidden with width 1. A width that is not a number, or is negative, reads as 0, and
    // empty text as hidden with width 0.
    void layoutValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("width");
        QTest::newRow("hidden with width") << "0,120" << false << 120;
        QTest::newRow("shown keeping width") << "1,0" << true << 0;
        QTest::newRow("shown with width") << "1,80" << true << 80;
        QTest::newRow("no comma: hidden, width 1") << "1" << false << 1;
        QTest::newRow("width not a number") << "1,abc" << true << 0;
        QTest::newRow("negative width") << "1,-5" << true << 0;
        QTest::newRow("v other than 1") << "2,70" << false << 70;
        QTest::newRow("empty") << "" << false << 0;
    }
    void layoutValue()
    {
        QFETCH(QString, value);
        const ColumnLayoutValue v = ParseColumnLayoutValue(value);
        QTEST(v.visible, "visible");
        QTEST(v.width, "width");
    }

    // Written as 1 or 0 for visibility, a comma and the width.
    void layoutValueWritten()
    {
        QCOMPARE(FormatColumnLayoutValue(true, 64), QStringLiteral("1,64"));
        QCOMPARE(FormatColumnLayoutValue(false, 0), QStringLiteral("0,0"));
    }

private:
    // Rebuilt by each init(), so no test sees another's cells.
    std::unique_ptr<ColumnGridModel> m_model;
    // Reset before m_model in cleanup.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Runs every private slot in declaration order, with init() and cleanup() around each.
QTEST_MAIN(TestColumnGridModel)
#include "tst_columngridmodel.moc"
