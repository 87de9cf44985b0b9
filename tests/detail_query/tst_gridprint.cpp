// The detail query's printed list and its exports, through the screen: a fixture search,
// the preview's export button with each file type, and every file read back by a reader of
// its kind (pdftotext, LibreOffice, xmllint, libwmf, libUEMF's records, Qt's image readers).

#include "AdvDBGridEh.h"
#include "EntryFixture.h"
#include "OffscreenScreens.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportExport.h"
#include "ReportFonts.h"
#include "ReportPreviewDialog.h"
#include "SearchedScreen.h"
#include "UnitThBsdBillSearch.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>

#include <functional>
#include <uemf.h>

using ReportExport::Format;

namespace {
// Texts that each page-shaped export must contain; kTotal is the summary line for the fixture's
// six rows.
const QString kTitle = QStringLiteral("退货报损单明细查询");
const QString kBill = QStringLiteral("202312280001");
const QString kGoods = QStringLiteral("牙刷");
const QString kTotal = QStringLiteral("合计:6条");

/// Opens the preview and runs fn in it, then closes it.
void inPreview(EntryFixture &f, TFrmWhThBsdBillSearch *s,
               const std::function<void(ReportPreviewDialog *)> &fn)
{
    // The handler acts only on the preview dialog; any other prompt gets ModalResult::None from
    // it, so file dialogs and messages fall to the other answers.
    f.prompts().answerWith([fn](const PromptRequest &r) {
        auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
        if (!d)
            return PromptAnswer{ModalResult::None, {}};
        // fn runs while the preview is still open, so it sees the live engine and its pages.
        fn(d);
        return PromptAnswer{QDialog::Rejected, {}};
    });
    // The handler must be set before this click, because the click is what raises the preview
    // prompt.
    s->btnPreview->click();
}

/// The export button, its file dialog answered with a type and a name; then the message
/// that says what was written, when one is expected.
void exportFrom(EntryFixture &f, ReportPreviewDialog *d, const QString &filter, const QString &path,
                bool said = false)
{
    // The file dialog is answered by choosing the type's filter and the path; Accepted makes the
    // export go ahead with them.
    f.prompts().answerWith([filter, path](const PromptRequest &r) {
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        files->selectNameFilter(filter);
        files->selectFile(path);
        return PromptAnswer{QDialog::Accepted, {}};
    });
    // The OK for the message that reports what was written is queued before the trigger, since the
    // export and its message both happen inside trigger().
    if (said)
        f.prompts().answer(ModalResult::OK);
    d->action(QStringLiteral("actExport"))->trigger();
}

// Only standard output is returned. A timeout, or a program that never ran, gives a marker string
// so later contains checks fail with a readable text instead of hanging the test.
QString run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Looks the program up on PATH; checks that need an absent reader are skipped or left out rather
// than failed.
bool have(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

QString readUtf8(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty string, so every contains check on it fails.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // A leading UTF-8 byte order mark is dropped so first-line startsWith checks see the heading
    // itself.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

/// The texts of an EMF's text records, read with libUEMF's record layout.
QString emfTexts(const QString &path)
{
    // Walks the metafile record by record using each record's nSize, and collects the UTF-16 text
    // of every EMR_EXTTEXTOUTW record, one line per record.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString out;
    qsizetype off = 0;
    while (off + qsizetype(sizeof(U_EMR)) <= bytes.size()) {
        const auto *emr = reinterpret_cast<const U_EMR *>(bytes.constData() + off);
        // A size smaller than the record header or running past the file ends the walk, so a
        // damaged size can neither loop forever nor read outside the bytes.
        if (emr->nSize < sizeof(U_EMR) || off + qsizetype(emr->nSize) > bytes.size())
            break;
        if (emr->iType == U_EMR_EXTTEXTOUTW) {
            const auto *rec = reinterpret_cast<const U_EMREXTTEXTOUTW *>(emr);
            // offString counts from the record's start, not the file's: a record at byte 100 with
            // offString 76 has its text at byte 176.
            const auto *chars = reinterpret_cast<const char16_t *>(bytes.constData() + off +
                                                                   rec->emrtext.offString);
            out += QString::fromUtf16(chars, rec->emrtext.nChars) + u'\n';
        }
        // The EOF record ends the walk even if bytes follow it.
        if (emr->iType == U_EMR_EOF)
            break;
        off += emr->nSize;
    }
    return out;
}

/// The character data of an SVG, read as XML.
QString svgTexts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Every character node is kept, whitespace between elements included, each followed by a
    // newline.
    QXmlStreamReader xml(&file);
    QString out;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::Characters)
            out += xml.text().toString() + u'\n';
    }
    // A parse error replaces the text with a marker, so the failed checks print the XML error.
    return xml.hasError() ? QStringLiteral("<bad xml: %1>").arg(xml.errorString()) : out;
}
} // namespace

// initTestCase writes every export kind once from one preview and stores the files and what a
// reader found in them; the other slots only inspect those results, so they rely on QtTest running
// initTestCase first.
class TestGridPrint : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Per-page kinds list one file per page; the others list a single file.
    QHash<Format, QStringList> m_files; // what each export wrote
    // Text, SVG and EMF always get an entry; the rest get one only when their external reader is
    // installed.
    QHash<Format, QString> m_read;      // what a reader found in it

private Q_SLOTS:
    void initTestCase();
    void exportHoldsThePage_data();
    void exportHoldsThePage();
    void workbookKeepsTextsAndNumbers();
    void pagesAreImagesAtPrintResolution_data();
    void pagesAreImagesAtPrintResolution();
    void columnsTakeTheWidthTheirTextsNeed();
    void previewToolbarShowsEveryCaption();
    void dataExportsWriteTheRows();
};

void TestGridPrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    EntryFixture f;
    // The search must bring back the fixture's six rows before anything is exported.
    auto *s = searched(f);
    QCOMPARE(s->cdspass->recordCount(), 6);
    inPreview(f, s, [&](ReportPreviewDialog *d) {
        // All formats are exported within a single preview session, each through its own file
        // dialog.
        for (const ReportExport::FormatInfo &i : ReportExport::formats()) {
            // A name without its extension: the chosen type adds it.
            const QString base = m_dir.filePath(QStringLiteral("list_") + i.suffix);
            exportFrom(f, d, i.filter, base);
            // For per-page kinds the file names come from ReportExport::pageFiles, given the full
            // name and the engine's page count.
            const QStringList files = i.perPage ? ReportExport::pageFiles(base + u'.' + i.suffix,
                                                                          d->engine().pageCount())
                                                : QStringList{base + u'.' + i.suffix};
            m_files.insert(i.format, files);
        }
    });
    // Every prompt raised during the exports must have met a scripted answer.
    QCOMPARE(f.prompts().unscriptedCount(), 0);

    const QDir dir(m_dir.path());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        for (const QString &file : it.value())
            QVERIFY2(QFile::exists(file), qPrintable(file));
    // Only the chosen types were written: no workbook behind a CSV name.
    QCOMPARE(dir.entryList({QStringLiteral("*.xlsx")}),
             QStringList{QStringLiteral("list_xlsx.xlsx")});

    // Kept for a look when asked.
    const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
    // When WHTHBSD_SNAPSHOT_DIR is set, the chosen kinds are copied there by file name; copying
    // does not affect the checks.
    if (!snapshots.isEmpty())
        for (const Format kept : {Format::Pdf, Format::Svg, Format::Wmf, Format::Emf, Format::Xlsx,
                                  Format::Rtf, Format::Html})
            for (const QString &file : m_files.value(kept))
                QFile::copy(file, QDir(snapshots).filePath(QFileInfo(file).fileName()));

    // These three are read inside the test; the readers below need external programs.
    m_read.insert(Format::Text, readUtf8(m_files.value(Format::Text).first()));
    m_read.insert(Format::Svg, svgTexts(m_files.value(Format::Svg).first()));
    m_read.insert(Format::Emf, emfTexts(m_files.value(Format::Emf).first()));
    // With "-" as output, pdftotext writes the text to stdout, which run returns.
    if (have("pdftotext"))
        m_read.insert(Format::Pdf, run(QStringLiteral("pdftotext"),
                                       {m_files.value(Format::Pdf).first(), QStringLiteral("-")}));
    // The XPath string() of the body gives the page's text content without tags.
    if (have("xmllint"))
        m_read.insert(Format::Html, run(QStringLiteral("xmllint"),
                                        {QStringLiteral("--html"), QStringLiteral("--xpath"),
                                         QStringLiteral("string(/html/body)"),
                                         m_files.value(Format::Html).first()}));
    if (have("wmf2svg")) {
        const QString svg = m_dir.filePath(QStringLiteral("from_wmf.svg"));
        run(QStringLiteral("wmf2svg"),
            {QStringLiteral("-o"), svg, m_files.value(Format::Wmf).first()});
        // libwmf draws each byte of the metafile's GB18030 text as a text element of its
        // own: the bytes of the elements in order give the texts back.
        QFile file(svg);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            QByteArray texts;
            // Each "<text" start is followed to its '>' and its "</text>". If no '>' follows,
            // indexOf gives -1 and start becomes 0, which the check below catches.
            for (qsizetype at = bytes.indexOf("<text"); at >= 0;
                 at = bytes.indexOf("<text", at + 1)) {
                const qsizetype start = bytes.indexOf('>', at) + 1;
                const qsizetype end = bytes.indexOf("</text>", start);
                if (start <= 0 || end < 0)
                    break;
                texts += bytes.mid(start, end - start);
            }
            // The bytes are joined before decoding, so characters split across elements come back
            // whole.
            QStringDecoder gb("GB18030");
            m_read.insert(Format::Wmf, gb(texts));
        }
    }
    // Each conversion writes to its own subdirectory of out, keeping the three results apart.
    if (have("soffice")) {
        // LibreOffice: the workbook and the CSV as a spreadsheet reads them, the RTF as a
        // word processor does; each kind in one call.
        const QString out = m_dir.filePath(QStringLiteral("lo"));
        // The UserInstallation option points LibreOffice at a profile inside the temporary
        // directory.
        const QString profile = QStringLiteral("-env:UserInstallation=file://") +
                                m_dir.filePath(QStringLiteral("lo-profile"));
        run(QStringLiteral("soffice"),
            {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
             out + QStringLiteral("/xlsx"), m_files.value(Format::Xlsx).first()});
        run(QStringLiteral("soffice"),
            {profile, QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76"),
             QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
             out + QStringLiteral("/csv"), m_files.value(Format::Csv).first()});
        run(QStringLiteral("soffice"),
            {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
             out + QStringLiteral("/rtf"), m_files.value(Format::Rtf).first()});
        // LibreOffice names each result after its input file with the new extension, hence these
        // paths.
        m_read.insert(Format::Xlsx, readUtf8(out + QStringLiteral("/xlsx/list_xlsx.csv")));
        m_read.insert(Format::Csv, readUtf8(out + QStringLiteral("/csv/list_csv.csv")));
        m_read.insert(Format::Rtf, readUtf8(out + QStringLiteral("/rtf/list_rtf.txt")));
    }
}

// An empty reader means the text was read inside the test; a named one must be installed, or the
// row is skipped.
void TestGridPrint::exportHoldsThePage_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reader");
    QTest::newRow("text") << int(Format::Text) << "";
    QTest::newRow("csv") << int(Format::Csv) << "soffice";
    QTest::newRow("html") << int(Format::Html) << "xmllint";
    QTest::newRow("rtf") << int(Format::Rtf) << "soffice";
    QTest::newRow("pdf") << int(Format::Pdf) << "pdftotext";
    QTest::newRow("xlsx") << int(Format::Xlsx) << "soffice";
    QTest::newRow("wmf") << int(Format::Wmf) << "wmf2svg";
    QTest::newRow("emf") << int(Format::Emf) << "";
    QTest::newRow("svg") << int(Format::Svg) << "";
}

void TestGridPrint::exportHoldsThePage()
{
    QFETCH(int, format);
    QFETCH(QString, reader);
    if (!reader.isEmpty() && !have(reader.toLatin1().constData()))
        QSKIP("the reader of this format is not installed");
    const QString text = m_read.value(Format(format));
    // The same five texts must come through whatever the format, the operator line included.
    for (const QString &expected : {kTitle, kBill, kGoods, kTotal, QStringLiteral("操 作 员:张三")})
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" not in:\n") + text.left(3000)));
    // The CSV must begin with a UTF-8 byte order mark and separate fields with ';'; the bill
    // number may be the first field on its line.
    if (Format(format) == Format::Csv) {
        QFile csv(m_files.value(Format::Csv).first());
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains(";" + kBill.toUtf8() + ";") || bytes.contains(kBill.toUtf8() + ";"));
    }
    // The SVG must load in Qt's renderer and, when xmllint is present, pass as well-formed XML.
    if (Format(format) == Format::Svg) {
        QSvgRenderer svg(m_files.value(Format::Svg).first());
        QVERIFY(svg.isValid());
        if (have("xmllint")) {
            QProcess p;
            p.start(QStringLiteral("xmllint"),
                    {QStringLiteral("--noout"), m_files.value(Format::Svg).first()});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
        }
    }
}

void TestGridPrint::workbookKeepsTextsAndNumbers()
{
    // The workbook's parts are read straight from the archive, so unzip is required.
    if (!have("unzip"))
        QSKIP("unzip is not installed");
    // unzip -p writes one archive member to stdout, returned by run.
    const QString xlsx = m_files.value(Format::Xlsx).first();
    const QString sheet =
            run(QStringLiteral("unzip"),
                {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    const QString strings = run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx,
                                                          QStringLiteral("xl/sharedStrings.xml")});
    const QString styles = run(QStringLiteral("unzip"),
                               {QStringLiteral("-p"), xlsx, QStringLiteral("xl/styles.xml")});
    // The bill number is a shared string, never a number such as 2.02312E+11.
    QVERIFY(strings.contains(kBill));
    // A <v> holding the bill number alone would make it a numeric cell.
    QVERIFY(!sheet.contains(QStringLiteral("<v>") + kBill + QStringLiteral("</v>")));
    // Quantities are numbers with the grid's format (two decimals in the fixture).
    QVERIFY2(styles.contains(QStringLiteral("formatCode=\"0.00\"")), qPrintable(styles));
    // A cell with a style index and a bare numeric value, with no type attribute, is a number
    // cell.
    const QRegularExpression numberCell(
            QStringLiteral("<c r=\"[A-Z]+\\d+\" s=\"\\d+\"><v>[0-9.]+</v></c>"));
    QVERIFY2(numberCell.match(sheet).hasMatch(), qPrintable(sheet.left(2000)));
    // <col> entries carry column widths into the sheet.
    QVERIFY(sheet.contains(QStringLiteral("<col ")));
    if (have("soffice")) {
        const QString read = m_read.value(Format::Xlsx);
        QVERIFY2(read.contains(kBill), qPrintable(read));
        QVERIFY(!read.contains(QStringLiteral("E+11")));
    }
}

void TestGridPrint::pagesAreImagesAtPrintResolution_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("bmp") << int(Format::Bmp);
    QTest::newRow("jpeg") << int(Format::Jpeg);
}

// Each page file of the image kinds must decode, have the printed page's pixel size and show ink.
void TestGridPrint::pagesAreImagesAtPrintResolution()
{
    QFETCH(int, format);
    const QStringList files = m_files.value(Format(format));
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        QImageReader reader(file);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // A4 at 300 dots per inch, either way round.
        const QSize size = image.size();
        // An A4 page at 300 dpi is 297/25.4×300 ≈ 3508 by 210/25.4×300 ≈ 2480 pixels; two pixels
        // of slack absorb rounding, in either orientation.
        QVERIFY2((qAbs(size.width() - 3508) <= 2 && qAbs(size.height() - 2480) <= 2) ||
                         (qAbs(size.width() - 2480) <= 2 && qAbs(size.height() - 3508) <= 2),
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        // Every fourth pixel in each direction is sampled; more than 200 dark samples means the
        // page is not blank.
        int dark = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY(dark > 200);
    }
}

void TestGridPrint::columnsTakeTheWidthTheirTextsNeed()
{
    EntryFixture f;
    auto *s = searched(f);
    double pageWidth = 0;
    QStringList cut;
    QString time;
    // For every placement on every page, the footer's first item gives the print time, and each
    // header and data item's text width is compared with its cell width less padding on both
    // sides.
    inPreview(f, s, [&](ReportPreviewDialog *d) {
        TReportEngine &e = d->engine();
        pageWidth = e.pageSize().width();
        const ReportTemplate &t = e.reportTemplate();
        for (int page = 0; page < e.pageCount(); ++page) {
            const QList<ReportPlacement> &pl = e.pages().at(page).placements;
            for (int p = 0; p < pl.size(); ++p) {
                const ReportBand &band = t.bands.at(pl.at(p).band);
                if (band.type == ReportBandType::PageFooter)
                    time = e.itemText(page, p, 0);
                if (band.type != ReportBandType::MasterData &&
                    band.type != ReportBandType::ColumnHeader)
                    continue;
                for (int i = 0; i < band.items.size(); ++i) {
                    const QString text = e.itemText(page, p, i);
                    const double room =
                            e.itemRect(page, p, i).width() - 2 * band.items.at(i).padding;
                    if (ReportFonts::textWidth(band.items.at(i).font, text) > room)
                        cut << text;
                }
            }
        }
    });
    // Fourteen columns do not fit across A4 portrait: landscape, and nothing is cut.
    QCOMPARE(pageWidth, 297.0);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u',')));
    // The footer's stamp must match the fixture's fixed print date and time.
    QCOMPARE(time, QStringLiteral("打印日期:20240115  打印时间:10:20:30"));

    // With four columns the list fits in portrait, stretched across the page.
    for (int i = 4; i < s->dgdView->columnsCount(); ++i)
        s->dgdView->setColumnVisible(i, false);
    // With columns from index 4 onward hidden, the preview is opened again from the same search.
    double width = 0;
    double used = 0;
    inPreview(f, s, [&](ReportPreviewDialog *d) {
        TReportEngine &e = d->engine();
        width = e.pageSize().width();
        const int header = e.reportTemplate().bandIndex(ReportBandType::ColumnHeader);
        for (const ReportItem &it : e.reportTemplate().bands.at(header).items)
            used += it.rect.width();
    });
    QCOMPARE(width, 210.0);
    // The header items' widths must sum to the page width less 3.8 on each side: 210 − 7.6 =
    // 202.4.
    QVERIFY(qAbs(used - (210 - 2 * 3.8)) < 0.01);
}

void TestGridPrint::previewToolbarShowsEveryCaption()
{
    EntryFixture f;
    auto *s = searched(f);
    QStringList clipped;
    QStringList captions;
    // The preview is shown and exposed so the toolbar buttons have real sizes.
    inPreview(f, s, [&](ReportPreviewDialog *d) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QVERIFY(!d->designAction()); // the list has no designer
        QToolBar *bar = d->toolBar();
        for (QAction *a : bar->actions()) {
            QWidget *w = bar->widgetForAction(a);
            auto *button = qobject_cast<QToolButton *>(w);
            if (!button)
                continue;
            captions << a->text();
            const QSize need = button->sizeHint();
            // A button counts as clipped when hidden, smaller than its size hint, or narrower than
            // its caption's advance.
            if (!button->isVisible() || button->width() < need.width() ||
                button->height() < need.height() ||
                button->fontMetrics().horizontalAdvance(a->text()) > button->width())
                clipped << a->text();
        }
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            d->grab().save(QDir(snapshots).filePath(QStringLiteral("gridpreview.png")));
    });
    // All toolbar buttons, in toolbar order; the missing designer action leaves no button for it.
    QCOMPARE(captions, (QStringList{"整页", "页宽", "放大", "缩小", "首页", "上页", "下页", "末页",
                                    "打开", "保存", "导出", "打印", "查找", "页面设置", "退出"}));
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u',')));
}

// The screen's 导出 and the preview's data kinds write the rows on show, heading first, with
// no page texts; the workbook keeps codes as text for a spreadsheet.
void TestGridPrint::dataExportsWriteTheRows()
{
    QTemporaryDir dir;
    EntryFixture f;
    auto *s = searched(f);
    const QString xlsx = dir.filePath(QStringLiteral("rows.xlsx"));
    // The CSV name has no extension; the chosen type adds .csv, as the reported path shows.
    const QString csv = dir.filePath(QStringLiteral("rows"));
    const QString txt = dir.filePath(QStringLiteral("rows.txt"));
    inPreview(f, s, [&](ReportPreviewDialog *d) {
        // Both preview exports expect a message, so an OK is queued for each.
        exportFrom(f, d, QStringLiteral("Excel 数据表 (*.xlsx)"), xlsx, true);
        exportFrom(f, d, QStringLiteral("CSV 数据 (*.csv)"), csv, true);
    });
    // The screen's export button gets the same kind of answers: the text type and path, then an OK
    // for its message.
    f.prompts().answerWith([&](const PromptRequest &r) {
        auto *files = qobject_cast<QFileDialog *>(r.dialog);
        if (!files)
            return PromptAnswer{ModalResult::None, {}};
        files->selectNameFilter(QStringLiteral("文本数据 (*.txt)"));
        files->selectFile(txt);
        return PromptAnswer{QDialog::Accepted, {}};
    });
    f.prompts().answer(ModalResult::OK);
    s->btnExport->click();
    QCOMPARE(f.prompts().unscriptedCount(), 0);
    // Each export said what it wrote, the preview's as the screen's.
    QStringList said;
    // Each report message starts with the record count; its second line holds the written path.
    for (const QString &t : f.prompts().texts())
        if (t.startsWith(QStringLiteral("已导出 6 条记录到")))
            said << t.section(u'\n', 1);
    QCOMPARE(said, (QStringList{QDir::toNativeSeparators(xlsx),
                                QDir::toNativeSeparators(csv + QStringLiteral(".csv")),
                                QDir::toNativeSeparators(txt)}));

    for (const QString &file : {xlsx, csv + QStringLiteral(".csv"), txt})
        QVERIFY2(QFile::exists(file), qPrintable(file));
    // Lines end in CR LF, so splitting on that pair and dropping empty parts leaves the heading
    // plus six rows.
    const QStringList csvLines = readUtf8(csv + QStringLiteral(".csv"))
                                         .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList txtLines = readUtf8(txt).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QStringList &lines : {csvLines, txtLines}) {
        QCOMPARE(lines.size(), 7);
        QVERIFY2(lines.first().startsWith(QStringLiteral("报损单号")), qPrintable(lines.first()));
        QVERIFY(lines.at(1).startsWith(kBill));
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("操 作 员")));
    }
    // The first data row must have as many ';' fields as the heading.
    QCOMPARE(csvLines.at(1).split(u';').size(), csvLines.first().split(u';').size());
    if (!have("soffice"))
        return;
    const QString out = dir.filePath(QStringLiteral("lo"));
    // LibreOffice turns the workbook into CSV to show how a spreadsheet reads its cells.
    run(QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
         out, xlsx});
    const QStringList sheet =
            readUtf8(out + QStringLiteral("/rows.csv")).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(sheet.size(), 7);
    // The goods code keeps its leading zero and the bill number its digits.
    QVERIFY2(sheet.at(1).startsWith(kBill + QStringLiteral(",0,0201,")), qPrintable(sheet.at(1)));
}

// On a 1024×768 screen, the smallest the preview is made for.
int main(int argc, char **argv)
{
    // runOnTwoScreens runs the test class in main.
    return runOnTwoScreens<TestGridPrint>(argc, argv);
}
#include "tst_gridprint.moc"
