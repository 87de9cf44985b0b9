// The detail query screen's output: the printed list with its preview, and the rows
// written as data.

#include "UnitThBsdBillSearch.h"

#include "AdvDBGridEh.h"
#include "ColorRef.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "GridPrintRows.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportFonts.h"
#include "ReportLayout.h"
#include "ReportPreviewDialog.h"
#include "ReportTemplate.h"
#include "ReportWindows.h"
#include "RowExport.h"
#include "SafeFileDialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
// The screen's options keep the folder of the last export under this key.
const QString kExportFolderKey = QStringLiteral("ExportFolder");
} // namespace

void TFrmWhThBsdBillSearch::btnPreviewClick()
{
    if (!cdspass->active() || refuseWhileQuerying())
        return;
    printReport(true);
}

void TFrmWhThBsdBillSearch::btnPrintClick()
{
    if (!cdspass->active() || refuseWhileQuerying())
        return;
    if (!confirmIncomplete(this, QStringLiteral("打印")))
        return;
    if (ShowMessageBox(this, QStringLiteral("请准备好打印机，进行打印!"), QStringLiteral("提示"),
                       MsgIcon::Information, mbOK | mbCancel) != ModalResult::OK)
        return;
    printReport(false);
}

QString TFrmWhThBsdBillSearch::exportFolder() const
{
    QString folder;
    ReadIniText(kIniFileName, layoutSection(), kExportFolderKey, folder, QString(), QString());
    return QFileInfo(folder).isDir() ? folder : QString();
}

void TFrmWhThBsdBillSearch::btnExportClick()
{
    if (refuseWhileQuerying())
        return;
    if (!cdspass->active() || cdspass->recordCount() == 0) {
        ShowMessageBox(this, QStringLiteral("没有可导出的数据。"), QStringLiteral("提示"),
                       MsgIcon::Information);
        return;
    }
    if (!confirmIncomplete(this, QStringLiteral("导出")))
        return;
    FileDialogRequest request;
    request.caption = QStringLiteral("导出");
    request.filter = RowExport::dialogFilter();
    request.selectedFilter = RowExport::formats().first().filter;
    request.startDir = exportFolder();
    const FileDialogResult answer = AskSaveFileName(this, request);
    if (answer.path.isEmpty())
        return;
    exportRows(this, answer.selectedFilter, answer.path);
}

QString TFrmWhThBsdBillSearch::exportedText(const QString &file,
                                            const RowExport::GroupedLines *grouped) const
{
    // A folded group is written as its group line alone: the count is of the rows the file
    // holds, and the rows left out are said, so that nobody takes the file for all of them.
    const qint64 all = cdspass->recordCount();
    const qint64 written = grouped ? grouped->rowCount() : all;
    QString text = QStringLiteral("已导出 %1 条记录到\n%2")
                           .arg(written)
                           .arg(QDir::toNativeSeparators(file));
    if (written < all)
        text += QStringLiteral("\n折叠的分组只导出了分组行，其中 %1 条记录未导出；"
                               "展开分组后再导出可包含它们。")
                        .arg(all - written);
    return text;
}

void TFrmWhThBsdBillSearch::exportRows(QWidget *parent, const QString &filter, const QString &path)
{
    const RowExport::Format format =
            RowExport::formatForFilter(filter).value_or(RowExport::Format::Xlsx);
    const QString file = RowExport::withSuffix(path, format);
    QList<RowExport::Column> columns;
    for (int i = 0; i < dgdView->columnsCount(); ++i) {
        const TColumnEh &c = dgdView->Columns(i);
        if (c.visible && c.width > 0)
            columns.append({QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')),
                            cdspass->fieldIndex(c.fieldName)});
    }
    // Shown only when the export takes a while; 取消 stops it and leaves no file.
    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0,
                             qMax(1, cdspass->recordCount()), parent);
    progress.setObjectName(QStringLiteral("dlgExportProgress"));
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    QString error;
    // A grouped grid is written as it shows: group lines with their totals, and a grand total.
    const RowExport::GroupedLines grouped = dgdView->gridModel()->groupedLines();
    const bool isGrouped = dgdView->gridModel()->grouped();
    const RowExport::Result result = RowExport::write(
            *cdspass, columns, format, file, ReportTitle,
            [&](qint64 done, qint64 total) {
                progress.setMaximum(int(qMax<qint64>(1, total)));
                progress.setValue(int(done));
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            },
            &error, RowExport::kSheetRows, isGrouped ? &grouped : nullptr);
    progress.close();
    switch (result) {
    case RowExport::Result::Written:
        try {
            WriteIniText(kIniFileName, layoutSection(), kExportFolderKey, QString(),
                         QFileInfo(file).absolutePath());
        } catch (const ModuleError &) {
            // Only the next dialog's starting folder is lost; the file is written.
        }
        ShowMessageBox(parent, exportedText(file, isGrouped ? &grouped : nullptr),
                       QStringLiteral("提示"), MsgIcon::Information);
        if (format == RowExport::Format::Xlsx && ReportPreviewDialog::desktopAvailable())
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        break;
    case RowExport::Result::Cancelled:
        ShowMessageBox(parent, QStringLiteral("导出已取消，未写出文件。"), QStringLiteral("提示"),
                       MsgIcon::Information);
        break;
    case RowExport::Result::Failed:
        ShowMessageBox(parent, error, QStringLiteral("错误"), MsgIcon::Error);
        break;
    }
}

namespace {
// Screen pixels as millimetres on paper.
constexpr double kPxToMm = 25.4 / 96.0;
// The printed list: A4 with 3.8 mm margins, portrait while the columns fit, else landscape.
constexpr double kGridMargin = 3.8;
constexpr double kA4Short = 210;
constexpr double kA4Long = 297;
// The line that marks a list stopped half-way, under the title of every page (mm).
constexpr double kIncompleteMarkHeight = 6;
const QString kIncompleteMark = QStringLiteral("查询已取消，结果不完整");
// Room beside a cell's text: its padding on both sides and a little slack.
constexpr double kCellSlack = 2 * 0.8 + 0.8;

ReportFontStyle gridFont(double scale = 1)
{
    return ReportFontStyle{QStringLiteral("宋体"), 9 * scale, false, false, false};
}

bool isWide(QChar ch)
{
    return ch.unicode() >= 0x2E80;
}

/// Keeps the texts longest by a character count (a Chinese character counting two), so
/// that only a few are measured and a large result costs little; and so the pieces of them
/// a line cannot break (numbers, codes, dates: a line breaks at a space and beside a Chinese
/// character).
class LongestTexts
{
public:
    void add(const QString &text)
    {
        int w = 0;
        qsizetype piece = 0;
        qsizetype pieceAt = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const QChar ch = i < text.size() ? text.at(i) : QChar(u' ');
            if (i < text.size())
                w += isWide(ch) ? 2 : 1;
            if (ch.isSpace() || isWide(ch)) {
                if (i - start > piece) {
                    piece = i - start;
                    pieceAt = start;
                }
                start = i + 1;
            }
        }
        keep(m_texts, w, text);
        if (piece > 0)
            keep(m_pieces, int(piece), text.mid(pieceAt, piece));
    }
    /// The width (mm) the longest of them needs on one line, with the cell's room beside it.
    double width() const { return widest(m_texts) + kCellSlack; }
    /// The width (mm) of the longest piece that cannot break, with the cell's room.
    double unbreakable() const { return widest(m_pieces) + kCellSlack; }

private:
    using Kept = QList<QPair<int, QString>>;
    static void keep(Kept &kept, int w, const QString &text)
    {
        if (kept.size() < kKeep) {
            kept.append({w, text});
            return;
        }
        auto least = std::min_element(kept.begin(), kept.end(), [](const auto &x, const auto &y) {
            return x.first < y.first;
        });
        if (least->first < w)
            *least = {w, text};
    }
    static double widest(const Kept &kept)
    {
        double width = 0;
        for (const auto &t : kept)
            width = qMax(width, ReportFonts::textWidth(gridFont(), t.second));
        return width;
    }
    static constexpr int kKeep = 16;
    Kept m_texts;
    Kept m_pieces;
};

/// The condition text as page text: lines broken by LF alone and no empty last line, which
/// the page-wise exports would write as a character and an empty text.
QString printedConditions(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

/// "hh:mm:ss" out of the host's date-time text, whatever its layout.
QString timeOfDay(const QString &dateTime)
{
    const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(\\d{1,2}):(\\d{2}):(\\d{2})")).match(dateTime);
    if (m.hasMatch())
        return QStringLiteral("%1:%2:%3")
                .arg(m.captured(1).rightJustified(2, u'0'), m.captured(2), m.captured(3));
    const QString digits = QString(dateTime).remove(QRegularExpression(QStringLiteral("\\D")));
    if (digits.size() >= 14)
        return digits.mid(8, 2) + u':' + digits.mid(10, 2) + u':' + digits.mid(12, 2);
    return dateTime.mid(8, 8);
}

/// The rows whose texts size the columns. The texts of a large result are sampled: every
/// row of one up to kSampleEnds * 2 + kSampleMiddle rows (so a small list prints as it
/// always has), else the first and the last kSampleEnds rows and kSampleMiddle rows spread
/// evenly between them. Codes and names are alike in width across a result; a wider text
/// missed wraps in its cell.
QList<int> sampledRows(int count)
{
    constexpr int kSampleEnds = 2000;
    constexpr int kSampleMiddle = 4000;
    QList<int> sampled;
    if (count <= 2 * kSampleEnds + kSampleMiddle) {
        sampled.reserve(count);
        for (int r = 0; r < count; ++r)
            sampled.append(r);
        return sampled;
    }
    sampled.reserve(2 * kSampleEnds + kSampleMiddle);
    for (int r = 0; r < kSampleEnds; ++r)
        sampled.append(r);
    const qint64 middle = qint64(count) - 2 * kSampleEnds;
    for (int k = 0; k < kSampleMiddle; ++k)
        sampled.append(kSampleEnds + int(middle * k / kSampleMiddle));
    for (int r = count - kSampleEnds; r < count; ++r)
        sampled.append(r);
    return sampled;
}

/// The page kept for the list, else A4 turned as the columns' total width needs.
void setGridPage(ReportPageSetup &page, const QString &title, double total)
{
    if (const std::optional<ReportPageSetup> kept = TReportEngine::keptPageSetup(title)) {
        page = *kept;
        return;
    }
    const bool landscape = total > kA4Short - 2 * kGridMargin;
    page.width = landscape ? kA4Long : kA4Short;
    page.height = landscape ? kA4Short : kA4Long;
    page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = kGridMargin;
}

/// A framed cell of the list in the grid's font (scale times its size), wrapping its text.
ReportItem gridCell(double x, double width, double height, const QString &text, double scale)
{
    ReportItem item;
    item.rect = QRectF(x, 0, width, height);
    item.text = text;
    item.frame = FrameAll;
    item.font = gridFont(scale);
    item.wordWrap = true;
    return item;
}

/// The columns' widths across width, and *scale, the size of the list's texts: each column
/// as wide as its texts need, narrowed where they do not fit but never below what it cannot
/// wrap, so that no number or code is cut; where even those do not fit, every text is drawn
/// that much smaller (down to half its size).
QList<double> columnWidths(const QList<double> &needed, const QList<double> &unbreakable,
                           double width, double *scale)
{
    *scale = 1;
    double floors = 0;
    for (int i = 0; i < needed.size(); ++i)
        floors += qMin(needed.at(i), unbreakable.at(i));
    if (floors <= width || needed.isEmpty())
        return ReportLayout::fitColumns(needed, width, unbreakable);
    // The room beside each text stays as it is; the texts shrink.
    const double room = kCellSlack * double(needed.size());
    const double s = (width - room) / (floors - room);
    if (s < 0.5)
        return ReportLayout::fitColumns(needed, width, unbreakable);
    *scale = s;
    QList<double> widths;
    for (int i = 0; i < needed.size(); ++i)
        widths << (qMin(needed.at(i), unbreakable.at(i)) - kCellSlack) * s + kCellSlack;
    return widths;
}

ReportBand listBand(ReportBandType type, double height)
{
    ReportBand band;
    band.type = type;
    band.height = height;
    band.stretch = true;
    return band;
}

ReportBand pageFooterBand(double width)
{
    ReportBand pageFooter;
    pageFooter.type = ReportBandType::PageFooter;
    pageFooter.height = 16;
    const QStringList texts{QStringLiteral("打印日期:[Date]  打印时间:[Time]"),
                            QStringLiteral("操 作 员:[Oper]"),
                            QStringLiteral("页    数:第[Page#]页/共[TotalPages#]页")};
    for (int i = 0; i < texts.size(); ++i) {
        ReportItem item;
        item.rect = QRectF(0, i * 5.0, width, 5);
        item.text = texts.at(i);
        item.font = gridFont();
        pageFooter.items.append(item);
    }
    return pageFooter;
}
} // namespace

ReportTemplate TFrmWhThBsdBillSearch::gridReport(bool onlyTotals) const
{
    ReportTemplate t;
    t.name = ReportTitle;
    t.fitWidth = true;

    // Visible columns in their order, each as wide as its title and texts need.
    QList<int> shown;
    QList<double> needed;
    QList<double> unbreakable;
    printedColumns(shown, needed, unbreakable);
    double total = 0;
    for (const double w : needed)
        total += w;
    setGridPage(t.page, ReportTitle, total);
    const double width = t.page.contentRect().width();
    double scale = 1;
    const QList<double> widths = columnWidths(needed, unbreakable, width, &scale);

    t.bands.append(pageHeaderBand(width));
    appendColumnBands(t, shown, widths, onlyTotals, scale);
    t.bands.append(pageFooterBand(width));
    return t;
}

void TFrmWhThBsdBillSearch::printedColumns(QList<int> &shown, QList<double> &needed,
                                           QList<double> &unbreakable) const
{
    const QList<int> sampled = sampledRows(cdspass->recordCount());
    for (int i = 0; i < dgdView->columnsCount(); ++i) {
        const TColumnEh &c = dgdView->Columns(i);
        if (!c.visible || c.width <= 0)
            continue;
        shown.append(i);
        LongestTexts texts;
        texts.add(QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')));
        texts.add(dgdView->footerText(i));
        const int field = cdspass->fieldIndex(c.fieldName);
        for (const int r : sampled)
            if (field >= 0)
                texts.add(cdspass->displayText(r, field));
        // The group lines' labels run on over the empty cells beside them: they do not
        // widen the first column.
        needed.append(texts.width());
        unbreakable.append(texts.unbreakable());
    }
}

ReportBand TFrmWhThBsdBillSearch::pageHeaderBand(double width) const
{
    // What the list covers stands on every page, whether the panel is shown or not: the
    // range, the query and the filter (as many lines as the panel would show).
    const QString conditions = shownConditionText();
    const int lines = conditions.isEmpty() ? 0 : int(conditions.split(QLatin1Char('\n')).size());
    const double headerPx = lines > 0 ? 18.0 * lines + 28 : 40;
    const double mark = m_incomplete ? kIncompleteMarkHeight : 0;

    ReportBand header;
    header.type = ReportBandType::PageHeader;
    header.height = std::max(headerPx * kPxToMm, 12.0) + mark;
    header.stretch = true;
    ReportItem title;
    title.rect = QRectF(0, 0, width, 10);
    title.text = QStringLiteral("[Title]");
    title.font = ReportFontStyle{QStringLiteral("黑体"), 22, true, false, false};
    title.align = Qt::AlignCenter;
    header.items.append(title);
    if (m_incomplete) {
        // A list stopped half-way must not pass for the whole on any page.
        ReportItem cut;
        cut.rect = QRectF(0, 10.5, width, mark);
        cut.text = kIncompleteMark;
        cut.font = ReportFontStyle{QStringLiteral("黑体"), 11, true, false, false};
        cut.color = QColor(Qt::red);
        cut.align = Qt::AlignCenter;
        header.items.append(cut);
    }
    ReportItem condi;
    condi.rect = QRectF(0, 10.5 + mark, width, header.height - 10.5 - mark);
    condi.text = QStringLiteral("[Condi]");
    condi.font = gridFont();
    condi.wordWrap = true;
    condi.align = Qt::AlignLeft | Qt::AlignTop;
    header.items.append(condi);
    return header;
}

void TFrmWhThBsdBillSearch::appendColumnBands(ReportTemplate &t, const QList<int> &shown,
                                              const QList<double> &widths, bool onlyTotals,
                                              double scale) const
{
    const DBGridModel *model = dgdView->gridModel();
    ReportBand colHeader = listBand(ReportBandType::ColumnHeader, 6);
    ReportBand data = listBand(ReportBandType::MasterData, 5);
    data.name = QStringLiteral("MasterData");
    data.dataset = QStringLiteral("cdspass");
    data.visible = !onlyTotals;
    ReportBand footer = listBand(ReportBandType::ReportSummary, 5);
    double x = 0;
    for (int k = 0; k < shown.size(); ++k) {
        const TColumnEh &c = dgdView->Columns(shown.at(k));
        const double w = widths.at(k);
        const int field = cdspass->fieldIndex(c.fieldName);
        const bool numeric = field >= 0 && (cdspass->fields().at(field).type == FieldType::Float ||
                                            cdspass->fields().at(field).type == FieldType::Integer);
        ReportItem h =
                gridCell(x, w, colHeader.height,
                         QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')), scale);
        h.align = Qt::AlignCenter;
        h.fill = QColor(230, 230, 230);
        colHeader.items.append(h);
        ReportItem d = gridCell(x, w, data.height,
                                QStringLiteral("[cdspass.\"%1\"]").arg(c.fieldName), scale);
        d.align = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // A group line's label stands on one line over the empty cells beside it.
        d.runOver = model->grouped() && shown.at(k) == model->groupLabelColumn();
        data.items.append(d);
        ReportItem f = gridCell(x, w, footer.height, dgdView->footerText(shown.at(k)), scale);
        // A total stands under the numbers it adds up, as on the screen.
        if (c.footerKind == FooterValueType::Sum)
            f.align = Qt::AlignRight | Qt::AlignVCenter;
        footer.items.append(f);
        x += w;
    }
    t.bands.append(colHeader);
    t.bands.append(data);
    t.bands.append(footer);
}

bool TFrmWhThBsdBillSearch::printReport(bool preview)
{
    dgdView->setTitleFontColour(ColorRef::Black);
    struct TitleBack
    {
        TAdvCustomDBGridEh *g;
        ~TitleBack() { g->setTitleFontColour(ColorRef::White); }
    } back{dgdView};

    // The rows as shown (filter and order), read where they are: numbers stay numbers with
    // the grid's format, so a workbook export holds them as numbers; other fields as the grid
    // shows them. A grouped grid prints its group lines among the rows: the label in the
    // first column shown (a text there whatever the field), the total under its column.
    TReportEngine report;
    const DBGridModel *model = dgdView->gridModel();
    const bool isGrouped = model->grouped();
    const int labelCol = model->groupLabelColumn();
    const int labelField = isGrouped && labelCol < dgdView->columnsCount()
                                   ? cdspass->fieldIndex(dgdView->Columns(labelCol).fieldName)
                                   : -1;
    for (int c = 0; c < cdspass->fields().size(); ++c) {
        const RecordField &f = cdspass->fields().at(c);
        if (f.type == FieldType::Float && c != labelField)
            report.setFieldDisplayFormat(QStringLiteral("cdspass"), f.name, f.displayFormat);
    }
    // 只打合计 of a grouped grid: the group lines with their totals, without the rows.
    const bool onlyTotals = !preview && Msum->isChecked();
    const GridPrintRows rows(*cdspass, isGrouped, model->groupedLines(), labelField, onlyTotals);

    ReportTemplate layout = gridReport(onlyTotals && !isGrouped);
    appendChartBand(layout);
    report.loadTemplate(layout);
    report.setDataset(QStringLiteral("cdspass"), &rows);
    report.setVariable(QStringLiteral("Oper"), LoginInfo.UserName);
    report.setVariable(QStringLiteral("Date"), LoginInfo.Date);
    report.setVariable(QStringLiteral("Time"), timeOfDay(LoginInfo.DateTime));
    report.setVariable(QStringLiteral("Title"), ReportTitle);
    report.setVariable(QStringLiteral("Condi"), printedConditions(shownConditionText()));
    if (preview) {
        // The preview's 导出 writes the rows themselves; its page-wise kinds stay for the
        // printed look.
        ReportDataExport data;
        for (const RowExport::FormatInfo &i : RowExport::formats())
            data.filters << i.filter;
        data.write = [this](QWidget *owner, const QString &filter, const QString &path) {
            exportRows(owner, filter, path);
        };
        if (m_incomplete)
            data.caution = QStringLiteral("查询已取消，结果不完整，仍要%1吗？");
        // A page turned the other way sizes the columns from their texts again, so that a
        // bill number stays whole in portrait.
        const auto relayout = [this, onlyTotals, isGrouped](const ReportPageSetup &) {
            ReportTemplate again = gridReport(onlyTotals && !isGrouped);
            appendChartBand(again);
            return again;
        };
        return showReportPreview(report, this, {}, data, relayout);
    }
    return ::printReport(report, this, true);
}

void TFrmWhThBsdBillSearch::appendChartBand(ReportTemplate &report) const
{
    if (!btnChart->isChecked() || ChartPane->items().isEmpty())
        return;
    // Under the totals, across the page, half as high as wide and at most half the page.
    const QRectF content = report.page.contentRect();
    const double width = content.width();
    const double height = std::min(width * 0.5, content.height() * 0.5);
    constexpr double kGap = 3;
    ReportBand band;
    band.type = ReportBandType::ReportSummary;
    band.name = QStringLiteral("ChartSummary");
    band.height = height + kGap;
    ReportItem picture;
    picture.kind = ReportItem::Kind::Image;
    picture.rect = QRectF(0, kGap, width, height);
    // Drawn at the screen's size in millimetres, with twice the pixels for the printer.
    const QImage image = ChartPane->renderImage(
            QSize(int(std::lround(width / kPxToMm)), int(std::lround(height / kPxToMm))), 2);
    QBuffer bytes(&picture.image);
    bytes.open(QIODevice::WriteOnly);
    image.save(&bytes, "PNG");
    band.items.append(picture);
    report.bands.append(band);
}
