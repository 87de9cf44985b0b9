// The report designer driven through its widgets: selecting, moving and resizing with the
// mouse and the keys on the grid, adding from the field list, the property panel, undo and
// redo, pictures, the live preview, and definitions that do not load.

#include "ClientDataSet.h"
#include "DefaultBillTemplate.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportEngine.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {
// One page-header band with one text, the data band over Cdsprint with one field.
ReportTemplate smallTemplate(const QRectF &box = QRectF(10, 5, 30, 6))
{
    // Margins are 10 mm on each side, and the page size stays at the type's default. Band 0 is a
    // page header with one text at box; band 1 is the data band over Cdsprint with one field cell
    // 40 mm wide. The default box is where the key and drag tests start.
    ReportTemplate t;
    t.name = QStringLiteral("测试");
    t.page.marginLeft = t.page.marginRight = t.page.marginTop = t.page.marginBottom = 10;
    ReportBand header;
    header.type = ReportBandType::PageHeader;
    header.name = QStringLiteral("PageHeader");
    header.height = 20;
    ReportItem it;
    it.rect = box;
    it.text = QStringLiteral("单号：[djh]");
    header.items << it;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.name = QStringLiteral("MasterData");
    data.dataset = QStringLiteral("Cdsprint");
    data.height = 7;
    ReportItem cell;
    cell.rect = QRectF(0, 0, 40, 7);
    cell.text = QStringLiteral("[Cdsprint.\"f_spmc\"]");
    data.items << cell;
    t.bands << header << data;
    return t;
}

// Reads the box from the model, so a test checks what was stored rather than what the canvas
// shows.
QRectF firstBox(ReportDesigner &d)
{
    return d.model()->reportTemplate().bands.at(0).items.at(0).rect;
}

// The item's box in band millimetres is turned into canvas pixels with toPixels and clicked at its
// centre, so a test does not depend on the zoom or the band's position.
void clickItem(ReportDesigner &d, int band, int item)
{
    const ReportItem &it = d.model()->reportTemplate().bands.at(band).items.at(item);
    const QRectF px = d.canvas()->toPixels(band, ReportDesignModel::itemBox(it));
    QTest::mouseClick(d.canvas(), Qt::LeftButton, Qt::NoModifier, px.center().toPoint());
}

// Finds a child by object name. A missing one ends the run with qFatal and its name, instead of a
// null pointer failing later.
template<typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

/// The list's entry for a field or variable, listed as its code name or as "名称 (code)".
QTreeWidgetItem *listEntry(QTreeWidget *list, const QString &text)
{
    // The wildcard "*" with MatchRecursive returns every entry at every level of the tree. The
    // first whose text is the code name, or ends in " (code)", is returned; otherwise nullptr.
    for (QTreeWidgetItem *it :
         list->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
        const QString shown = it->text(0);
        if (shown == text || shown.endsWith(QStringLiteral(" (%1)").arg(text)))
            return it;
    }
    return nullptr;
}

// Creates seven fields and two records that differ only in f_spmc, then leaves the cursor on the
// first record.
void fillData(ClientDataSet &ds)
{
    // What the default bill prints.
    ds.createDataSet({{QStringLiteral("f_spbm"), FieldType::String, 20},
                      {QStringLiteral("f_spmc"), FieldType::String, 60},
                      {QStringLiteral("f_ggxh"), FieldType::String, 20},
                      {QStringLiteral("f_jldw"), FieldType::String, 20},
                      {QStringLiteral("f_bzjldw"), FieldType::String, 20},
                      {QStringLiteral("f_dwbl"), FieldType::Float, 0},
                      {QStringLiteral("f_bssl"), FieldType::Float, 0}});
    for (const char *name : {"可乐", "纸巾"}) {
        ds.append();
        ds.setField(QStringLiteral("f_spbm"), QStringLiteral("010101"));
        ds.setField(QStringLiteral("f_jldw"), QStringLiteral("瓶"));
        ds.setField(QStringLiteral("f_dwbl"), 1);
        ds.setField(QStringLiteral("f_spmc"), QString::fromUtf8(name));
        ds.setField(QStringLiteral("f_bssl"), 3);
        ds.post();
    }
    ds.first();
}

// An 8 by 8 solid red picture encoded as PNG in memory. It serves both as a file on disk and as an
// item's image bytes.
QByteArray redPng()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}
} // namespace

// Registers ReportItem with the meta-type system so it can be a QTest column type.
Q_DECLARE_METATYPE(ReportItem)

class TestReportDesigner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a start box and a grid step, presses one arrow with or without Shift, and
    // gives the box expected afterwards.
    void keysMoveAndResizeOnTheGrid_data()
    {
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<double>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QRectF>("expected");
        const QRectF box(10, 5, 30, 6);
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("right") << box << 1.0 << int(Qt::Key_Right) << none << QRectF(11, 5, 30, 6);
        QTest::newRow("left") << box << 1.0 << int(Qt::Key_Left) << none << QRectF(9, 5, 30, 6);
        QTest::newRow("down") << box << 1.0 << int(Qt::Key_Down) << none << QRectF(10, 6, 30, 6);
        QTest::newRow("up") << box << 1.0 << int(Qt::Key_Up) << none << QRectF(10, 4, 30, 6);
        // A box at 10.4 moves to the next grid line, 11, not to 11.4.
        QTest::newRow("off the grid lands on it")
                << QRectF(10.4, 5, 30, 6) << 1.0 << int(Qt::Key_Right) << none
                << QRectF(11, 5, 30, 6);
        // With a 2.5 mm grid, 10 moves to 12.5.
        QTest::newRow("coarser grid")
                << box << 2.5 << int(Qt::Key_Right) << none << QRectF(12.5, 5, 30, 6);
        // A box at the band's left edge stays at 0.
        QTest::newRow("never left of the band")
                << QRectF(0, 5, 30, 6) << 1.0 << int(Qt::Key_Left) << none << QRectF(0, 5, 30, 6);
        // Shift resizes by one step and leaves the position where it was.
        QTest::newRow("shift widens")
                << box << 1.0 << int(Qt::Key_Right) << shift << QRectF(10, 5, 31, 6);
        QTest::newRow("shift narrows")
                << box << 1.0 << int(Qt::Key_Left) << shift << QRectF(10, 5, 29, 6);
        QTest::newRow("shift taller")
                << box << 1.0 << int(Qt::Key_Down) << shift << QRectF(10, 5, 30, 7);
        // A width of 1 mm does not shrink further.
        QTest::newRow("never smaller than 1 mm")
                << QRectF(10, 5, 1, 6) << 1.0 << int(Qt::Key_Left) << shift << QRectF(10, 5, 1, 6);
    }
    // The grid is set through its spin box before the window shows. The click selects the item, so
    // the key sent to the canvas acts on it.
    void keysMoveAndResizeOnTheGrid()
    {
        QFETCH(QRectF, start);
        QFETCH(double, grid);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QRectF, expected);
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate(start));
        child<QDoubleSpinBox>(d, "spnGrid")->setValue(grid);
        d.show();
        clickItem(d, 0, 0);
        QCOMPARE(d.model()->selectedItem(), 0);
        QTest::keyClick(d.canvas(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(firstBox(d), expected);
        // The property panel follows.
        QCOMPARE(child<QDoubleSpinBox>(d, "spnX")->value(), expected.x());
        QCOMPARE(child<QDoubleSpinBox>(d, "spnWidth")->value(), expected.width());
    }

    // zoom() gives pixels per millimetre, so the 10.3 by 2.2 mm drag becomes a whole-pixel offset,
    // and from (10, 5) the box snaps to (20, 7). The second drag starts on the bottom-right
    // corner, which resizes instead of moving: a width of 30 + 4.9 snaps to 35. Each finished drag
    // is one undo step, two in all.
    void mouseDragsMoveAndResize()
    {
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.show();
        ReportDesignCanvas *c = d.canvas();
        const double z = c->zoom();
        QRectF px = c->toPixels(0, firstBox(d));
        const QPoint from = px.center().toPoint();
        QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(c, from + QPoint(qRound(10.3 * z), qRound(2.2 * z)));
        QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier,
                            from + QPoint(qRound(10.3 * z), qRound(2.2 * z)));
        QCOMPARE(firstBox(d), QRectF(20, 7, 30, 6)); // snapped to whole millimetres

        px = c->toPixels(0, firstBox(d));
        const QPoint corner = px.bottomRight().toPoint();
        QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, corner);
        QTest::mouseMove(c, corner + QPoint(qRound(4.9 * z), 0));
        QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, corner + QPoint(qRound(4.9 * z), 0));
        QCOMPARE(firstBox(d), QRectF(20, 7, 35, 6));
        QCOMPARE(d.model()->undoStack()->count(), 2);
    }

    // The point at x 100 mm in band 1 lies right of the 40 mm cell, so it selects the band and no
    // item. QPoint(2, 2) lies outside every band and clears the selection.
    void clickSelectsBandOrNothing()
    {
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.show();
        const QRectF data = d.canvas()->toPixels(1, QRectF(100, 1, 1, 1));
        QTest::mouseClick(d.canvas(), Qt::LeftButton, Qt::NoModifier, data.center().toPoint());
        QCOMPARE(d.model()->selectedBand(), 1);
        QCOMPARE(d.model()->selectedItem(), -1);
        QCOMPARE(child<QLabel>(d, "lblBandName")->text(), QStringLiteral("MasterData"));
        QTest::mouseClick(d.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(d.model()->selectedBand(), -1);
        // Keys with nothing selected change nothing.
        QTest::keyClick(d.canvas(), Qt::Key_Right);
        QTest::keyClick(d.canvas(), Qt::Key_Delete);
        QCOMPARE(d.model()->undoStack()->count(), 0);
    }

    // The designer speaks Chinese; what it stores keeps the code names.
    void namesShownInChinese()
    {
        // setCaptions maps a code name to the name shown. A field without a caption is listed by
        // its code name, while page number, total pages and line number get captions without being
        // given any here.
        ReportDesigner d;
        d.setDataFields(QStringLiteral("Cdsprint"),
                        {QStringLiteral("f_spbm"), QStringLiteral("f_bssl")});
        d.setCaptions({{QStringLiteral("f_spbm"), QStringLiteral("商品编码")}});
        auto *list = child<QTreeWidget>(d, "lstFields");
        QStringList shown;
        for (QTreeWidgetItem *it :
             list->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            shown << it->text(0);
        for (const char *want :
             {"商品编码 (f_spbm)", "f_bssl", "页码 (Page#)", "总页数 (TotalPages)", "行号 (Line#)"})
            QVERIFY2(shown.contains(QString::fromUtf8(want)), qPrintable(shown.join(u'|')));
        // shownText swaps a place holder for its caption only on screen. A field with no caption
        // keeps its full place holder.
        QCOMPARE(
                d.canvas()->shownText(QStringLiteral("第[Line#]行 [Cdsprint.\"f_spbm\"] "
                                                     "[Cdsprint.\"f_bssl\"] [Page#]/[TotalPages]")),
                QStringLiteral("第[行号]行 [商品编码] [Cdsprint.\"f_bssl\"] [页码]/[总页数]"));
        const QStringList bands{"ReportTitle",  "PageHeader",    "ColumnHeader", "MasterData",
                                "ColumnFooter", "ReportSummary", "PageFooter"};
        const QStringList captions{"报表标题", "页眉", "列头", "明细", "列脚", "合计", "页脚"};
        // For each band type, the add action and the canvas label show the same caption.
        // bandTypeFromName gives an optional, dereferenced here because each name in the list is a
        // known type.
        for (int i = 0; i < bands.size(); ++i) {
            QCOMPARE(child<QAction>(d, qPrintable(QStringLiteral("actAddBand") + bands.at(i)))
                             ->text(),
                     captions.at(i));
            QCOMPARE(ReportDesignCanvas::shownBandName(
                             bands.at(i), int(*ReportTemplate::bandTypeFromName(bands.at(i)))),
                     captions.at(i));
        }
        // A band named by the user keeps its name.
        QCOMPARE(ReportDesignCanvas::shownBandName(QStringLiteral("明细2"),
                                                   int(ReportBandType::MasterData)),
                 QStringLiteral("明细2"));
        // Added from the list, the place holder is stored as it always was.
        d.model()->setTemplate(smallTemplate());
        // With band 1 selected, Return on the line-number entry adds an item whose stored text is
        // the code name "[Line#]", not the caption.
        d.model()->select(1);
        list->setCurrentItem(listEntry(list, QStringLiteral("Line#")));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(d.model()->reportTemplate().bands.at(1).items.last().text,
                 QStringLiteral("[Line#]"));
    }

    void fieldListAddsPlaceholders_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("selectBand"); // -1: nothing selected first
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("text");
        // With nothing selected, a variable goes to band 0 and a field to band 1, the data band
        // over its dataset. With a band selected, the entry goes to that band. Either way the new
        // item becomes selected and its text shows in edtText.
        QTest::newRow("variable to the header") << "djh" << -1 << 0 << "[djh]";
        QTest::newRow("field to the data band") << "f_bssl" << -1 << 1 << "[Cdsprint.\"f_bssl\"]";
        QTest::newRow("field to the chosen band") << "f_bssl" << 0 << 0 << "[Cdsprint.\"f_bssl\"]";
        QTest::newRow("page number") << "Page#" << 1 << 1 << "[Page#]";
    }
    void fieldListAddsPlaceholders()
    {
        QFETCH(QString, entry);
        QFETCH(int, selectBand);
        QFETCH(int, band);
        QFETCH(QString, text);
        ReportDesigner d;
        d.setDataFields(QStringLiteral("Cdsprint"),
                        {QStringLiteral("f_spmc"), QStringLiteral("f_bssl")});
        d.setVariables({QStringLiteral("djh"), QStringLiteral("zdrq")});
        d.model()->setTemplate(smallTemplate());
        d.show();
        // select(-1) leaves nothing selected before the entry is added.
        d.model()->select(selectBand);
        auto *list = child<QTreeWidget>(d, "lstFields");
        QTreeWidgetItem *item = listEntry(list, entry);
        QVERIFY(item);
        list->setFocus();
        list->setCurrentItem(item);
        QTest::keyClick(list, Qt::Key_Return);
        const QList<ReportItem> &items = d.model()->reportTemplate().bands.at(band).items;
        QCOMPARE(items.last().text, text);
        QCOMPARE(d.model()->selectedBand(), band);
        QCOMPARE(d.model()->selectedItem(), int(items.size()) - 1);
        QCOMPARE(child<QLineEdit>(d, "edtText")->text(), text);
    }

    // Index 2 of cmbAlign stores AlignRight with AlignVCenter. The format combo and the text field
    // take their value on Return, while the check boxes and spin boxes apply as they change.
    void propertyPanelEditsTheSelection()
    {
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.show();
        clickItem(d, 0, 0);
        child<QCheckBox>(d, "chkBold")->click();
        child<QComboBox>(d, "cmbAlign")->setCurrentIndex(2);
        child<QCheckBox>(d, "chkFrameBottom")->click();
        child<QCheckBox>(d, "chkWordWrap")->click();
        auto *format = child<QComboBox>(d, "cmbFormat");
        format->setCurrentText(QStringLiteral("0.00"));
        QTest::keyClick(format->lineEdit(), Qt::Key_Return);
        child<QDoubleSpinBox>(d, "spnFontSize")->setValue(14);
        auto *text = child<QLineEdit>(d, "edtText");
        text->setText(QStringLiteral("门店：[zdrmc]"));
        QTest::keyClick(text, Qt::Key_Return);
        const ReportItem it = d.model()->reportTemplate().bands.at(0).items.at(0);
        QVERIFY(it.font.bold);
        QCOMPARE(it.align, Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(it.frame, int(FrameBottom));
        QVERIFY(it.wordWrap);
        QCOMPARE(it.format, QStringLiteral("0.00"));
        QCOMPARE(it.font.size, 14.0);
        QCOMPARE(it.text, QStringLiteral("门店：[zdrmc]"));

        // The band's height and the page.
        d.model()->select(1);
        child<QDoubleSpinBox>(d, "spnBandHeight")->setValue(9);
        QCOMPARE(d.model()->reportTemplate().bands.at(1).height, 9.0);
        // Orientation index 1 turns A4 to 297 by 210. Choosing A5 afterwards keeps landscape,
        // giving 210 by 148.
        child<QComboBox>(d, "cmbOrientation")->setCurrentIndex(1);
        QCOMPARE(d.model()->reportTemplate().page.width, 297.0);
        QCOMPARE(d.model()->reportTemplate().page.height, 210.0);
        child<QComboBox>(d, "cmbPaper")->setCurrentText(QStringLiteral("A5"));
        QCOMPARE(d.model()->reportTemplate().page.width, 210.0);
        QCOMPARE(d.model()->reportTemplate().page.height, 148.0);
        child<QDoubleSpinBox>(d, "spnMarginLeft")->setValue(20);
        QCOMPARE(d.model()->reportTemplate().page.marginLeft, 20.0);
        // Every change above is one step, and all of them undo back to the start.
        QCOMPARE(d.model()->undoStack()->count(), 11);
        while (d.model()->undoStack()->canUndo())
            child<QAction>(d, "actUndo")->trigger();
        QCOMPARE(d.model()->reportTemplate().toJson(), smallTemplate().toJson());
        while (d.model()->undoStack()->canRedo())
            child<QAction>(d, "actRedo")->trigger();
        QCOMPARE(d.model()->reportTemplate().page.marginLeft, 20.0);
        QCOMPARE(d.model()->reportTemplate().bands.at(0).items.at(0).text,
                 QStringLiteral("门店：[zdrmc]"));
    }

    // The window is made active so Ctrl+Z and Ctrl+Y reach the undo and redo actions, whose
    // window-wide shortcuts act only in the active window. Undoing the delete brings the item
    // back, selected, at its moved place. A second undo reverts the move. One redo repeats the
    // move and leaves the delete still to redo.
    void undoAndRedoWithTheKeys()
    {
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.show();
        QApplication::setActiveWindow(&d);
        clickItem(d, 0, 0);
        QTest::keyClick(d.canvas(), Qt::Key_Right);
        QTest::keyClick(d.canvas(), Qt::Key_Delete);
        QCOMPARE(d.model()->reportTemplate().bands.at(0).items.size(), 0);
        QTest::keyClick(d.canvas(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(firstBox(d), QRectF(11, 5, 30, 6));
        QCOMPARE(d.model()->selectedItem(), 0);
        QTest::keyClick(d.canvas(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(firstBox(d), QRectF(10, 5, 30, 6));
        QTest::keyClick(d.canvas(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(firstBox(d), QRectF(11, 5, 30, 6));
        QVERIFY(child<QAction>(d, "actRedo")->isEnabled());
    }

    // An added band takes its place in printing order: the title goes before the page header, the
    // footer after the data band. A second data band is not added, in line with the reader's rule
    // of one data band.
    void bandsAddInPrintingOrder()
    {
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        child<QAction>(d, "actAddBandReportTitle")->trigger();
        child<QAction>(d, "actAddBandPageFooter")->trigger();
        child<QAction>(d, "actAddBandMasterData")->trigger(); // there is one already
        QStringList names;
        for (const ReportBand &b : d.model()->reportTemplate().bands)
            names << b.name;
        QCOMPARE(names, (QStringList{"ReportTitle", "PageHeader", "MasterData", "PageFooter"}));
    }

    // The prompter catches each dialog. The answer picks the file in a file dialog and accepts it,
    // and rejects any other dialog. Adding a picture asks exactly once and puts a selected image
    // item into band 0.
    void picturesAreStoredAndPrinted()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("logo.png"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(redPng());
        }
        ScriptedPrompter prompts;
        prompts.answerWith([&](const PromptRequest &r) {
            auto *dialog = qobject_cast<QFileDialog *>(r.dialog);
            if (!dialog)
                return PromptAnswer{QDialog::Rejected, {}};
            dialog->selectFile(file);
            static_cast<QDialog *>(dialog)->accept();
            return PromptAnswer{QDialog::Accepted, {}};
        });
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.model()->select(0);
        child<QAction>(d, "actAddPicture")->trigger();
        QCOMPARE(prompts.requests().size(), 1);
        const ReportItem &it = *d.model()->currentItem();
        QCOMPARE(it.kind, ReportItem::Kind::Image);
        QVERIFY(!QImage::fromData(it.image).isNull());

        // Stored, read back, printed: the picture's middle is red on the page.
        QString error;
        // Bytes from definition() go through fromJson again, so the picture must survive being
        // stored.
        std::optional<ReportTemplate> back = ReportTemplate::fromJson(d.definition(), &error);
        QVERIFY2(back, qPrintable(error));
        const ReportItem &read = back->bands.at(0).items.last();
        QCOMPARE(read.kind, ReportItem::Kind::Image);
        QCOMPARE(QImage::fromData(read.image), QImage::fromData(it.image));
        TReportEngine engine;
        engine.loadTemplate(*back);
        ClientDataSet ds;
        fillData(ds);
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
        const QImage page = engine.renderPage(0, 72);
        // The picture's centre in band millimetres, plus the 10 mm left and top margins where band
        // 0 starts, times 72 / 25.4 gives its pixel on a page rendered at 72 dots per inch.
        const QPointF mid = (read.rect.center() + QPointF(10, 10)) * 72 / 25.4;
        QCOMPARE(page.pixelColor(mid.toPoint()), QColor(Qt::red));
    }

    // Each row puts one item into band 1, below a 12 mm title band, so the item's place on the
    // page is compared too. The footer row checks a band laid out at the page's foot. An invalid
    // QColor means no fill.
    void canvasDrawsItemsAsTheyPrint_data()
    {
        QTest::addColumn<ReportItem>("item");
        QTest::addColumn<int>("bandType");
        ReportItem text;
        text.rect = QRectF(12.5, 3, 60, 9);
        text.text = QStringLiteral("退货报损单 Bill");
        text.font.size = 14;
        text.font.bold = true;
        text.align = Qt::AlignCenter;
        text.frame = FrameLeft | FrameTop | FrameRight | FrameBottom;
        text.lineWidth = 0.5;
        text.fill = QColor(0xfa, 0xf0, 0xc8);
        text.color = Qt::darkRed;
        ReportItem sides = text;
        sides.frame = FrameTop | FrameBottom;
        sides.fill = QColor();
        sides.wordWrap = true;
        sides.align = Qt::AlignLeft | Qt::AlignTop;
        sides.text = QStringLiteral("一段很长的文字在框里换行 and wraps inside its box");
        ReportItem line;
        line.kind = ReportItem::Kind::Line;
        line.line = QLineF(5, 2, 120, 15);
        line.lineWidth = 0.8;
        line.color = Qt::blue;
        ReportItem rect;
        rect.kind = ReportItem::Kind::Rect;
        rect.rect = QRectF(30, 4, 40, 10);
        rect.lineWidth = 0.4;
        rect.fill = Qt::yellow;
        ReportItem picture;
        picture.kind = ReportItem::Kind::Image;
        picture.rect = QRectF(50, 2, 30, 12);
        picture.image = redPng();
        const int header = int(ReportBandType::PageHeader);
        const int footer = int(ReportBandType::PageFooter);
        QTest::newRow("text with frame and fill") << text << header;
        QTest::newRow("wrapped text, two sides") << sides << header;
        QTest::newRow("line") << line << header;
        QTest::newRow("rectangle") << rect << header;
        QTest::newRow("picture") << picture << header;
        QTest::newRow("text in the page footer") << text << footer;
    }

    // The canvas paints only item 0 of band 1, while the engine paints the whole page into the
    // canvas page rectangle. The title band is empty, so both images hold only the item and must
    // match pixel for pixel. The comparison with a blank image keeps two empty pictures from
    // passing.
    void canvasDrawsItemsAsTheyPrint()
    {
        QFETCH(ReportItem, item);
        QFETCH(int, bandType);
        ReportTemplate t;
        t.page.width = 150;
        t.page.height = 100;
        ReportBand title;
        title.type = ReportBandType::ReportTitle;
        title.name = QStringLiteral("ReportTitle");
        title.height = 12;
        ReportBand band;
        band.type = ReportBandType(bandType);
        band.name = ReportTemplate::bandTypeName(band.type);
        band.height = 20;
        band.items << item;
        t.bands << title << band;
        ReportDesigner d;
        d.model()->setTemplate(t);
        ReportDesignCanvas *c = d.canvas();
        c->setZoom(4);

        QImage shown(c->size(), QImage::Format_RGB32);
        shown.fill(Qt::white);
        {
            QPainter p(&shown);
            // The engine draws its pages smoothed; the same painter settings here.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            c->paintItem(p, 1, 0);
        }
        TReportEngine engine;
        engine.loadTemplate(t);
        QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
        QImage printed(c->size(), QImage::Format_RGB32);
        printed.fill(Qt::white);
        {
            QPainter p(&printed);
            engine.paintPage(p, 0, c->pageRect());
        }
        QImage blank(printed.size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(printed != blank);
        QCOMPARE(shown, printed);
    }

    // The designer renders its preview through the given engine, with that engine's dataset and
    // variable, and an edit changes the image.
    void livePreviewFollowsTheEdits()
    {
        ClientDataSet ds;
        fillData(ds);
        TReportEngine engine;
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        engine.setVariable(QStringLiteral("djh"), QStringLiteral("202401150001"));
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.setLiveEngine(engine);
        d.show();
        const QImage before = d.livePreview();
        QVERIFY(!before.isNull());
        QVERIFY(d.livePreviewError().isEmpty());
        clickItem(d, 0, 0);
        QTest::keyClick(d.canvas(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(d.canvas(), Qt::Key_Right);
        QVERIFY(d.livePreview() != before);
        // Shown whole in its panel.
        auto *shown = child<QLabel>(d, "lblLivePreview");
        QVERIFY(!shown->pixmap().isNull());
        QVERIFY(shown->contentsRect().contains(QRect(QPoint(0, 0), shown->pixmap().size())));

        // A field the data lacks: the preview says why, the designer goes on.
        d.model()->editSelected(
                [](ReportItem &it) { it.text = QStringLiteral("[Cdsprint.\"f_xx\"]"); },
                QStringLiteral("文字"));
        QVERIFY(d.livePreview().isNull());
        QCOMPARE(d.livePreviewError(), QStringLiteral("数据集 Cdsprint 中没有字段 f_xx"));
        QCOMPARE(child<QLabel>(d, "lblLivePreview")->text(), d.livePreviewError());
        child<QAction>(d, "actUndo")->trigger();
        QVERIFY(!d.livePreview().isNull());
    }

    // Each row gives bytes that openDefinition cannot read, with the full message expected. For
    // the bad item, the message names its band and numbers the item from 1.
    void brokenDefinitionOpensAnEmptyPage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("another program's bytes")
                << QByteArray("WTB\x01\x02", 5) << "报表定义无法读取：不是本系统的报表格式";
        QTest::newRow("empty") << QByteArray() << "报表定义无法读取：定义是空的";
        QTest::newRow("newer version")
                << QByteArray(R"({"format":"whthbsd-report","version":2,"bands":[]})")
                << "报表定义无法读取：版本 2 高于本程序能读的版本 1";
        QTest::newRow("bad item")
                << QByteArray(R"({"format":"whthbsd-report","version":1,)"
                              R"("bands":[{"type":"PageHeader","items":)"
                              R"([{"type":"image","data":"AAAA"}]}]})")
                << "报表定义无法读取：带区 PageHeader 第 1 项：\"data\" 不是能读的图片";
    }
    // openDefinition returns false and shows one error prompt with the error caption and icon. It
    // leaves an empty page of three bands, the data band bound to the given dataset name, and the
    // status line repeats the message once the window shows.
    void brokenDefinitionOpensAnEmptyPage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        ScriptedPrompter prompts;
        ReportDesigner d;
        QVERIFY(!d.openDefinition(bytes, QStringLiteral("Cdsprint")));
        QCOMPARE(prompts.texts(), QStringList{error});
        QCOMPARE(prompts.last().caption, QStringLiteral("错误"));
        QCOMPARE(prompts.last().icon, MsgIcon::Error);
        const ReportTemplate &t = d.model()->reportTemplate();
        QCOMPARE(t.bands.size(), 3);
        for (const ReportBand &b : t.bands)
            QVERIFY(b.items.isEmpty());
        QCOMPARE(t.bands.at(1).dataset, QStringLiteral("Cdsprint"));
        d.show();
        QCOMPARE(child<QLabel>(d, "lblStatus")->text(), error);
        QVERIFY(child<QLabel>(d, "lblStatus")->isVisible());
        // The empty page is a page to work on.
        child<QAction>(d, "actAddText")->trigger();
        QCOMPARE(d.model()->reportTemplate().bands.at(0).items.size(), 1);
    }

    // The save handler keeps the bytes. render gives a null image when loading or preparing fails,
    // so both the null check and the equal pages count.
    void definitionsStoredBeforeLoadUnchanged()
    {
        // Opened in the designer and saved without a change, the default bill prints the
        // same page, and a definition written by hand keeps every value it had.
        ClientDataSet ds;
        fillData(ds);
        QByteArray saved;
        ReportDesigner d;
        QVERIFY(d.openDefinition(DefaultBillTemplate(), QStringLiteral("Cdsprint")));
        d.setTemplateName(QStringLiteral("标准格式"));
        d.setSaveHandler([&](const QString &, const QByteArray &definition) {
            saved = definition;
            return true;
        });
        QVERIFY(d.save());
        auto render = [&](const QByteArray &bytes) {
            TReportEngine e;
            if (!e.loadFromBytes(bytes))
                return QImage();
            e.setDataset(QStringLiteral("Cdsprint"), &ds);
            e.setVariable(QStringLiteral("djh"), QStringLiteral("202401150001"));
            return e.prepare() ? e.renderPage(0, 100) : QImage();
        };
        const QImage original = render(DefaultBillTemplate());
        QVERIFY(!original.isNull());
        QCOMPARE(render(saved), original);

        // "frame":"all" is the string form of a frame and is read as FrameAll; the rect has a zero
        // line width and a fill. Opening this in the designer and reading definition() back must
        // keep every value fromJson read.
        const QByteArray handWritten = R"({"format":"whthbsd-report","version":1,"name":"旧",
            "page":{"size":"A5","orientation":"landscape"},
            "bands":[{"type":"PageHeader","height":12,"items":[
              {"x":1,"y":2,"width":50,"height":6,"text":"[djh]","align":"right","frame":"all"},
              {"type":"line","x1":0,"y1":9,"x2":100,"y2":9},
              {"type":"rect","x":60,"y":1,"width":10,"height":5,"lineWidth":0,"fill":"#ff0000"}]}]})";
        QString error;
        const std::optional<ReportTemplate> before = ReportTemplate::fromJson(handWritten, &error);
        QVERIFY2(before, qPrintable(error));
        ReportDesigner again;
        QVERIFY(again.openDefinition(handWritten, QStringLiteral("Cdsprint")));
        const std::optional<ReportTemplate> after =
                ReportTemplate::fromJson(again.definition(), &error);
        QVERIFY2(after, qPrintable(error));
        QCOMPARE(after->toJson(), before->toJson());
        QCOMPARE(after->page.width, 210.0);
        QCOMPARE(after->bands.at(0).items.at(0).frame, int(FrameAll));
    }

    // Scripted answers are used in order. The name " 宽版 " is trimmed and matches an existing name,
    // and No to the replace question stores nothing. The second Save As, with a new name, stores
    // it, makes it the template name and puts it in the title. unscriptedCount 0 shows each prompt
    // had an answer.
    void saveAsAsksForANameAndWhetherToReplace()
    {
        ScriptedPrompter prompts;
        QStringList stored;
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.setTemplateName(QStringLiteral("标准格式"));
        d.setExistingNames({QStringLiteral("标准格式"), QStringLiteral("宽版")});
        d.setSaveHandler([&](const QString &name, const QByteArray &) {
            stored << name;
            return true;
        });
        prompts.answer(ModalResult::OK, QStringLiteral(" 宽版 "));
        prompts.answer(ModalResult::No);
        child<QAction>(d, "actSaveAs")->trigger();
        QCOMPARE(stored, QStringList());
        QCOMPARE(prompts.texts(),
                 (QStringList{QStringLiteral("报表模板名称："),
                              QStringLiteral("报表模板 宽版 已经存在，是否替换？")}));
        prompts.answer(ModalResult::OK, QStringLiteral("窄版"));
        child<QAction>(d, "actSaveAs")->trigger();
        QCOMPARE(stored, QStringList{QStringLiteral("窄版")});
        QCOMPARE(d.templateName(), QStringLiteral("窄版"));
        QVERIFY(d.windowTitle().endsWith(QStringLiteral("窄版")));
        QCOMPARE(prompts.unscriptedCount(), 0);
    }

    void closingAsksToSaveChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("stores");
        QTest::newRow("yes") << int(ModalResult::Yes) << true << 1;
        QTest::newRow("no") << int(ModalResult::No) << true << 0;
        QTest::newRow("cancel") << int(ModalResult::Cancel) << false << 0;
    }
    // Nudging the selected item marks the template changed, so reject() asks whether to save. Yes
    // saves and closes, No closes without saving, and Cancel keeps the window open. The handler
    // counts its calls and reports success.
    void closingAsksToSaveChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(int, stores);
        ScriptedPrompter prompts;
        int count = 0;
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.setTemplateName(QStringLiteral("标准格式"));
        d.setSaveHandler([&](const QString &, const QByteArray &) { return ++count > 0; });
        d.show();
        d.model()->select(0, 0);
        d.model()->nudgeSelected(1, 0);
        prompts.answer(answer);
        d.reject();
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("报表模板已修改，是否保存？")});
        QCOMPARE(d.isVisible(), !closed);
        QCOMPARE(count, stores);
    }

    // With a refusal set, both save actions are disabled and the status shows the reason. save()
    // shows it as a prompt and returns false, and closing after a change asks nothing and calls no
    // handler.
    void refusedSavingIsNotOffered()
    {
        ScriptedPrompter prompts;
        int count = 0;
        ReportDesigner d;
        d.model()->setTemplate(smallTemplate());
        d.setTemplateName(QStringLiteral("标准格式"));
        d.setSaveHandler([&](const QString &, const QByteArray &) { return ++count > 0; });
        d.setSaveRefusal(QStringLiteral("不能保存"));
        d.show();
        QVERIFY(!child<QAction>(d, "actSave")->isEnabled());
        QVERIFY(!child<QAction>(d, "actSaveAs")->isEnabled());
        QCOMPARE(child<QLabel>(d, "lblStatus")->text(), QStringLiteral("不能保存"));
        QVERIFY(!d.save());
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("不能保存")});
        d.model()->select(0, 0);
        d.model()->nudgeSelected(1, 0);
        d.reject(); // nothing to be asked: it could not be saved anyway
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(count, 0);
    }

    // Waits until the window is exposed so the geometry is final before measuring. Each named part
    // must be visible, lie inside the window and be at least 150 by 20 pixels. The picture is
    // written only when WHTHBSD_SNAPSHOT_DIR names a directory.
    void screenshotOfTheDefaultBill()
    {
        ClientDataSet ds;
        fillData(ds);
        TReportEngine engine;
        engine.setDataset(QStringLiteral("Cdsprint"), &ds);
        engine.setVariable(QStringLiteral("djh"), QStringLiteral("202401150001"));
        engine.setVariable(QStringLiteral("zdrq"), QStringLiteral("2024-01-15"));
        engine.setVariable(QStringLiteral("zdrmc"), QStringLiteral("张三"));
        ReportDesigner d;
        QStringList fields;
        for (const char *f : {"f_spbm", "f_spmc", "f_ggxh", "f_jldw", "f_dwbl", "f_bssl"})
            fields << QLatin1String(f);
        d.setDataFields(QStringLiteral("Cdsprint"), fields);
        d.setVariables({QStringLiteral("djh"), QStringLiteral("zdrq"), QStringLiteral("zdrmc")});
        QVERIFY(d.openDefinition(DefaultBillTemplate(), QStringLiteral("Cdsprint")));
        d.setTemplateName(QStringLiteral("标准格式"));
        d.setLiveEngine(engine);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.model()->select(0, 3); // 单据号：[djh]
        // The parts a user needs lie inside the window, none squeezed away.
        const QRect window = d.rect();
        for (const char *name : {"lstFields", "scrCanvas", "scrProperties", "lblLivePreview",
                                 "tbDesigner", "grpItem", "grpBand", "grpPage"}) {
            auto *w = child<QWidget>(d, name);
            QVERIFY2(w->isVisible(), name);
            const QRect r(w->mapTo(&d, QPoint(0, 0)), w->size());
            QVERIFY2(window.contains(r), name);
            QVERIFY2(r.width() >= 150 && r.height() >= 20, name);
        }
        // The property panel fits without scrolling.
        auto *props = child<QScrollArea>(d, "scrProperties");
        QVERIFY(props->widget()->height() <= props->viewport()->height());
        const QString dir = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!dir.isEmpty())
            d.grab().save(QDir(dir).filePath(QStringLiteral("designer-default.png")));
    }
};

// QTEST_MAIN creates a QApplication, which the widget tests need.
QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
