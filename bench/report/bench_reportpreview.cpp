// The preview of the detail query's printed list (14 columns, A4 landscape, rows that wrap,
// page header, column header, totals, "第N页/共M页") for 10 000 and 100 000 lines, against the
// floor: Qt's own print preview widget showing the same rows painted with QPainter, and the
// first page alone painted with QPainter. Every run is a process of its own, floor and
// project runs alternating; each prints the time to the first page on the screen, its
// processor time and its peak memory, beside the memory of the lines alone.
//
//   bench_reportpreview [--lines 10000,100000] [--pairs 3] [--pdf]
//   --pdf: a PDF of every page instead, against the same rows painted into a QPdfWriter.
//   (QT_QPA_PLATFORM=offscreen without a display)

#include "BenchClock.h"
#include "ClientDataSet.h"
#include "DetailLines.h"
#include "ReportEngine.h"
#include "ReportFonts.h"
#include "ReportLayout.h"
#include "ReportPreviewDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <optional>

namespace {
using namespace DetailLines;

using BenchClock::peakMb;

// Reads the resident set size from /proc/self/statm, whose second field counts resident pages, and
// converts it at 4096 bytes a page to MiB: 25 600 pages gives 100 MB. Where the file cannot be
// opened, or holds fewer than two fields, it returns 0.
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.size() > 1 ? v.at(1).toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// The 9-point face of every grid cell, column title and footer item in the template;
// paintFloorPage sets the same face and size on a QFont itself.
ReportFontStyle gridFont()
{
    return ReportFontStyle{QStringLiteral("宋体"), 9, false, false, false};
}

// A4 landscape, 3.8 mm margins; the bands as the detail query builds them.
constexpr double kMargin = 3.8;
// Millimetres, like every position in the template and on the floor page.
constexpr double kWidth = 297;
constexpr double kHeight = 210;

// Each column gets the widest of its title and its text in the first 200 generated lines, measured
// in the grid font, plus 2.4 mm. The list then goes to ReportLayout::fitColumns with the 289.4 mm
// between the margins (297 − 2 × 3.8). Only a fixed 200 lines are measured, so every run, whatever
// its line count and whichever side it is, gets the same widths.
QList<double> columnWidths()
{
    QList<double> needed;
    for (int c = 0; c < kColumns; ++c) {
        double w = ReportFonts::textWidth(gridFont(), QString::fromUtf8(kTitles[c]));
        for (int i = 0; i < 200; ++i)
            w = qMax(w, ReportFonts::textWidth(gridFont(), line(i)[size_t(c)]));
        needed << w + 2.4;
    }
    return ReportLayout::fitColumns(needed, kWidth - 2 * kMargin);
}

// Bands are appended as page header, column header, master data, report summary and page footer.
// The column header, data and summary items of column c all start at the running x of the widths,
// so cells line up under their titles.
ReportTemplate gridReport(const QList<double> &widths)
{
    ReportTemplate t;
    t.name = QStringLiteral("退货报损单明细");
    t.fitWidth = true;
    t.page.width = kWidth;
    t.page.height = kHeight;
    t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom = kMargin;
    // The content width between the margins; the title and the footer lines span all of it.
    const double width = t.page.contentRect().width();
    ReportBand header;
    header.type = ReportBandType::PageHeader;
    header.height = 12;
    header.stretch = true;
    ReportItem title;
    title.rect = QRectF(0, 0, width, 10);
    // Filled from the Title variable that runOnce sets on the engine.
    title.text = QStringLiteral("[Title]");
    title.font = ReportFontStyle{QStringLiteral("黑体"), 22, true, false, false};
    title.align = Qt::AlignCenter;
    header.items.append(title);
    t.bands.append(header);
    ReportBand colHeader;
    colHeader.type = ReportBandType::ColumnHeader;
    colHeader.height = 6;
    colHeader.stretch = true;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.name = QStringLiteral("MasterData");
    data.dataset = QStringLiteral("cdspass");
    data.height = 5;
    data.stretch = true;
    ReportBand footer;
    footer.type = ReportBandType::ReportSummary;
    footer.height = 5;
    footer.stretch = true;
    double x = 0;
    for (int c = 0; c < kColumns; ++c) {
        const double w = widths.at(c);
        ReportItem h;
        h.rect = QRectF(x, 0, w, colHeader.height);
        h.text = QString::fromUtf8(kTitles[c]);
        h.frame = FrameAll;
        h.align = Qt::AlignCenter;
        h.font = gridFont();
        h.wordWrap = true;
        h.fill = QColor(230, 230, 230);
        colHeader.items.append(h);
        ReportItem d;
        d.rect = QRectF(x, 0, w, data.height);
        // Names field c0 … c13 of the cdspass dataset, the names runOnce gives its fields.
        d.text = QStringLiteral("[cdspass.\"c%1\"]").arg(c);
        d.frame = FrameAll;
        d.font = gridFont();
        d.wordWrap = true;
        d.align = (numberColumn(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        data.items.append(d);
        ReportItem f;
        f.rect = QRectF(x, 0, w, footer.height);
        // Column 0 shows the total label with c0, column 4 the sum of c4, the Float column; the
        // other summary cells stay empty but framed.
        f.text = c == 0   ? QStringLiteral("合计:[cdspass.\"c0\"]")
                 : c == 4 ? QStringLiteral("[SUM(cdspass.\"c4\")]")
                          : QString();
        f.frame = FrameAll;
        f.font = gridFont();
        f.wordWrap = true;
        footer.items.append(f);
        x += w;
    }
    t.bands.append(colHeader);
    t.bands.append(data);
    t.bands.append(footer);
    ReportBand pageFooter;
    pageFooter.type = ReportBandType::PageFooter;
    pageFooter.height = 16;
    // Three lines, 5 mm apart; Date, Time and Oper come from the engine variables that the preview
    // run sets, and the last line carries page number and page total.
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
    t.bands.append(pageFooter);
    return t;
}

// The floor's page: the same rows, 5 mm each, framed cells, page header and footer, drawn
// straight with QPainter in millimetres scaled to the device.
constexpr int kRowsPerPage = 33;

// s maps millimetres to device units from the paper's width: on the 913-pixel image s ≈ 3.07, on
// the 300 dpi PDF about 3508 / 297 ≈ 11.8. Rows are a fixed 5 mm even where text wraps. 33 rows
// take 165 mm below the 21.8 mm of title and column header (3.8 + 12 + 6), ending at 186.8 mm,
// above the page line at 200.2 mm (210 − 3.8 − 6). Page is zero-based and paints rows page × 33 up
// to the lesser of lines and the next page's first row.
void paintFloorPage(QPainter &p, const QRectF &paper, int page, int pages, int lines,
                    const QList<double> &widths)
{
    const double s = paper.width() / kWidth;
    const auto mm = [&](double x, double y, double w, double h) {
        return QRectF(paper.x() + x * s, paper.y() + y * s, w * s, h * s);
    };
    QFont titleFont(QStringLiteral("黑体"));
    // Points to millimetres (22 × 25.4 / 72 ≈ 7.76 mm, 9 pt ≈ 3.18 mm), then to device pixels; at
    // least 1 so a small paper never asks for a zero pixel size.
    titleFont.setPixelSize(qMax(1, qRound(22 * 25.4 / 72 * s)));
    titleFont.setBold(true);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(qMax(1, qRound(9 * 25.4 / 72 * s)));
    // A 0.2 mm pen, scaled like everything else.
    p.setPen(QPen(Qt::black, 0.2 * s));
    p.setFont(titleFont);
    p.drawText(mm(kMargin, kMargin, kWidth - 2 * kMargin, 10), Qt::AlignCenter,
               QStringLiteral("退货报损单明细"));
    p.setFont(font);
    double y = kMargin + 12;
    double x = kMargin;
    for (int c = 0; c < kColumns; ++c) {
        const QRectF r = mm(x, y, widths.at(c), 6);
        p.fillRect(r, QColor(230, 230, 230));
        p.drawRect(r);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(kTitles[c]));
        x += widths.at(c);
    }
    y += 6;
    for (int i = page * kRowsPerPage; i < qMin(lines, (page + 1) * kRowsPerPage); ++i) {
        const auto cells = line(i);
        x = kMargin;
        for (int c = 0; c < kColumns; ++c) {
            const QRectF r = mm(x, y, widths.at(c), 5);
            p.drawRect(r);
            // Text is inset 0.8 mm on each side so it clears the frame.
            p.drawText(r.adjusted(0.8 * s, 0, -0.8 * s, 0),
                       (numberColumn(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                               Qt::TextWordWrap,
                       cells[size_t(c)]);
            x += widths.at(c);
        }
        y += 5;
    }
    // Only the page line of the template's three footer lines, in a 200 mm box.
    p.drawText(mm(kMargin, kHeight - kMargin - 6, 200, 5), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("页    数:第%1页/共%2页").arg(page + 1).arg(pages));
}

// One run's figures. runOnce prints them as seven numbers in this field order and child reads them
// back by position, so the print, the parse and the aggregate initialisation must keep the same
// order.
struct Result
{
    double firstMs = 0;   ///< open to the first page on the screen
    double firstCpu = 0;  ///< its processor time
    double countedMs = 0; ///< open to every page counted (the project), or the same as first
    double lastMs = 0;    ///< then to the last page on the screen
    // BenchClock::peakMb at the end of the run; main compares it with data to get the memory a run
    // adds over its lines.
    double peak = 0;
    double data = 0; ///< resident memory with the lines alone
    int pages = 0;
};

// The body of one child process. It builds the dataset, then times one kind: project, project-pdf,
// floor-pdf, floor-qt, or any other name as the single floor page. It prints one result line and
// returns 0, or returns 1 at once when the engine fails, which main reports as a failed run.
int runOnce(const QString &what, int lines)
{
    const QList<double> widths = columnWidths();
    // The lines as the detail query hands them to its print: numbers as numbers, the rest as
    // the grid's texts.
    ClientDataSet rows;
    // c1 is an Integer and c4 a Float, converted from the generated text below; the rest stay
    // strings.
    QList<FieldDef> defs;
    for (int c = 0; c < kColumns; ++c)
        defs.append({QStringLiteral("c%1").arg(c),
                     c == 1   ? FieldType::Integer
                     : c == 4 ? FieldType::Float
                              : FieldType::String,
                     0});
    rows.createDataSet(defs);
    DataPacket packet = rows.data();
    packet.records.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        const auto cells = line(i);
        PacketRecord r;
        for (int c = 0; c < kColumns; ++c)
            r.append(c == 1   ? QVariant(qlonglong(cells[1].toInt()))
                     : c == 4 ? QVariant(cells[4].toDouble())
                              : QVariant(cells[size_t(c)]));
        packet.records.append(r);
    }
    // Emptying the local packet before rssMb keeps its records out of the data figure.
    rows.setData(packet);
    packet = DataPacket();
    Result res;
    // Read before the clock starts, so data is the process with its lines only.
    res.data = rssMb();

    QElapsedTimer clock;
    clock.start();
    // Every CPU figure is this process's CPU time since this point.
    const double cpu0 = BenchClock::processCpuMs();
    if (what == QLatin1String("project")) {
        TReportEngine engine;
        engine.loadTemplate(gridReport(widths));
        engine.setDataset(QStringLiteral("cdspass"), &rows);
        engine.setVariable(QStringLiteral("Title"), QStringLiteral("退货报损单明细"));
        engine.setVariable(QStringLiteral("Oper"), QStringLiteral("张三"));
        engine.setVariable(QStringLiteral("Date"), QStringLiteral("2024-06-15"));
        engine.setVariable(QStringLiteral("Time"), QStringLiteral("10:00:00"));
        // As showReportPreview opens it.
        if (!prepareForPreview(engine))
            return 1;
        ReportPreviewDialog dialog(engine);
        dialog.show();
        // processEvents lets the dialog show and lay out; grabbing the preview widget makes it
        // paint, so firstMs includes the first page's painting.
        QCoreApplication::processEvents();
        (void)dialog.previewWidget()->widget()->grab();
        res.firstMs = double(clock.nsecsElapsed()) / 1e6;
        res.firstCpu = BenchClock::processCpuMs() - cpu0;
        // Spins the event loop until the engine reports every page counted; countedMs is taken
        // right after.
        while (!engine.pagesCounted())
            QCoreApplication::processEvents();
        res.countedMs = double(clock.nsecsElapsed()) / 1e6;
        // The dialog's last-page action, then another paint, so lastMs includes reaching and
        // drawing the last page.
        dialog.action(QStringLiteral("actLastPage"))->trigger();
        QCoreApplication::processEvents();
        (void)dialog.previewWidget()->widget()->grab();
        res.lastMs = double(clock.nsecsElapsed()) / 1e6;
        res.pages = engine.pageCount();
    } else if (what == QLatin1String("project-pdf")) {
        TReportEngine engine;
        engine.loadTemplate(gridReport(widths));
        engine.setDataset(QStringLiteral("cdspass"), &rows);
        engine.setVariable(QStringLiteral("Title"), QStringLiteral("退货报损单明细"));
        int told = 0;
        // Answering true each time lets the export run on.
        engine.setProgress([&](int, int) {
            ++told;
            return true;
        });
        if (!engine.exportPdf(QStringLiteral("/tmp/bench_reportpreview-project.pdf")))
            return 1;
        // A PDF has no page on the screen, so all three times are the end of the export.
        res.firstMs = res.countedMs = res.lastMs = double(clock.nsecsElapsed()) / 1e6;
        res.firstCpu = BenchClock::processCpuMs() - cpu0;
        res.pages = engine.pageCount();
    } else if (what == QLatin1String("floor-pdf")) {
        // The same rows straight into a PDF with QPainter.
        const int pages = qMax(1, (lines + kRowsPerPage - 1) / kRowsPerPage);
        QPdfWriter writer(QStringLiteral("/tmp/bench_reportpreview-floor.pdf"));
        // Zero margins make the writer's width and height the whole A4 landscape sheet at 300 dpi,
        // the paper rect paintFloorPage scales to.
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter p(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            paintFloorPage(p, QRectF(0, 0, writer.width(), writer.height()), page, pages, lines,
                           widths);
        }
        p.end();
        res.firstMs = res.countedMs = res.lastMs = double(clock.nsecsElapsed()) / 1e6;
        res.firstCpu = BenchClock::processCpuMs() - cpu0;
        res.pages = pages;
    } else if (what == QLatin1String("floor-qt")) {
        // Qt's print preview: every page painted before the first shows.
        const int pages = qMax(1, (lines + kRowsPerPage - 1) / kRowsPerPage);
        // Full page and zero margins, so paperRect in device pixels is the whole sheet the painter
        // draws on.
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(0, 0, 0, 0)));
        QDialog dialog;
        auto *preview = new QPrintPreviewWidget(&printer, &dialog);
        // Paints every page into the preview's printer whenever the widget asks for pages.
        QObject::connect(preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter *target) {
            QPainter p(target);
            const QRectF paper(QPointF(0, 0), target->paperRect(QPrinter::DevicePixel).size());
            for (int page = 0; page < pages; ++page) {
                if (page > 0)
                    target->newPage();
                paintFloorPage(p, paper, page, pages, lines, widths);
            }
        });
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(preview);
        preview->setViewMode(QPrintPreviewWidget::SinglePageView);
        // Single page, fitted to the 1000 × 760 dialog, so the first grab shows one whole page.
        preview->fitInView();
        dialog.resize(1000, 760);
        dialog.show();
        QCoreApplication::processEvents();
        (void)preview->grab();
        res.firstMs = double(clock.nsecsElapsed()) / 1e6;
        res.firstCpu = BenchClock::processCpuMs() - cpu0;
        res.countedMs = res.firstMs;
        // The widget's pages count from 1, so pages is the last one.
        preview->setCurrentPage(pages);
        QCoreApplication::processEvents();
        (void)preview->grab();
        res.lastMs = double(clock.nsecsElapsed()) / 1e6;
        res.pages = preview->pageCount();
    } else {
        // The least any preview does: the first page's rows painted once at the screen's size.
        const int pages = qMax(1, (lines + kRowsPerPage - 1) / kRowsPerPage);
        QImage image(QSize(913, 646), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            paintFloorPage(p, QRectF(image.rect()), 0, pages, lines, widths);
        }
        res.firstMs = double(clock.nsecsElapsed()) / 1e6;
        res.firstCpu = BenchClock::processCpuMs() - cpu0;
        {
            image.fill(Qt::white);
            QPainter p(&image);
            paintFloorPage(p, QRectF(image.rect()), pages - 1, pages, lines, widths);
        }
        // Nothing here is counted apart from painting, so countedMs repeats firstMs.
        res.countedMs = res.firstMs;
        res.lastMs = double(clock.nsecsElapsed()) / 1e6;
        res.pages = pages;
    }
    res.peak = peakMb();
    // The one line child parses; anything else the run writes to standard output would shift its
    // fields.
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %d\n", res.firstMs, res.firstCpu, res.countedMs,
                res.lastMs, res.peak, res.data, res.pages);
    return 0;
}

// Starts this executable again with --run and --lines, waits with no time limit, and lets its
// error output through to this console. Returns nothing when the child fails to finish, exits
// non-zero, or prints fewer than seven fields.
std::optional<Result> child(const QString &what, int lines)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run"), what, QStringLiteral("--lines"), QString::number(lines)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    // simplified collapses runs of whitespace and drops the trailing newline, so a split on single
    // spaces yields just the fields.
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
    if (f.size() < 7)
        return std::nullopt;
    return Result{f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(),
                  f[4].toDouble(), f[5].toDouble(), f[6].toInt()};
}
} // namespace

// With --run it is a child and runs one measurement; otherwise it is the parent that starts the
// children and prints the medians.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The argument after name, or fallback when the flag is absent or is the last argument.
    const auto option = [&](const QString &name, const QString &fallback) {
        const int i = int(args.indexOf(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    if (args.contains(QStringLiteral("--run")))
        return runOnce(option(QStringLiteral("--run"), {}),
                       option(QStringLiteral("--lines"), QStringLiteral("10000")).toInt());
    const int pairs = option(QStringLiteral("--pairs"), QStringLiteral("3")).toInt();
    QList<int> sizes;
    for (const QString &s :
         option(QStringLiteral("--lines"), QStringLiteral("10000,100000")).split(u','))
        sizes << s.toInt();
    // --pdf: the PDF of every page instead of the preview.
    const bool pdf = args.contains(QStringLiteral("--pdf"));
    // The project kind is always last; the ratio loop takes every kind before it as a floor.
    const QStringList kinds =
            pdf ? QStringList{QStringLiteral("floor-pdf"), QStringLiteral("project-pdf")}
                : QStringList{QStringLiteral("floor-qt"), QStringLiteral("floor-page"),
                              QStringLiteral("project")};
    for (const int lines : sizes) {
        QHash<QString, QList<Result>> runs;
        for (int pair = 0; pair < pairs; ++pair) {
            // Alternating, each in its own process, the order turned every pair.
            QStringList order = kinds;
            // Odd pairs run the kinds in reverse: pair 0 runs floor-qt, floor-page, project, pair
            // 1 runs project, floor-page, floor-qt.
            if (pair % 2)
                std::reverse(order.begin(), order.end());
            for (const QString &kind : order) {
                const std::optional<Result> r = child(kind, lines);
                // One failed child ends the whole benchmark with exit code 1.
                if (!r) {
                    std::fprintf(stderr, "%s failed\n", qPrintable(kind));
                    return 1;
                }
                runs[kind] << *r;
            }
        }
        // The median of one Result field over this size's runs of a kind, the field chosen by
        // pointer to member.
        const auto med = [&](const QString &kind, double Result::*field) {
            QList<double> v;
            for (const Result &r : runs.value(kind))
                v << r.*field;
            return BenchClock::median(v);
        };
        const QString p = pdf ? QStringLiteral("project-pdf") : QStringLiteral("project");
        // The page count comes from the first project run.
        std::printf("%d lines, %d pages (median of %d runs each)\n", lines,
                    runs.value(p).first().pages, pairs);
        std::printf("  %-11s %10s %10s %11s %10s %9s %9s\n", "", "first ms", "first cpu",
                    "counted ms", "last ms", "peak MB", "lines MB");
        for (const QString &kind : kinds)
            std::printf("  %-11s %10.0f %10.0f %11.0f %10.0f %9.0f %9.0f\n", qPrintable(kind),
                        med(kind, &Result::firstMs), med(kind, &Result::firstCpu),
                        med(kind, &Result::countedMs), med(kind, &Result::lastMs),
                        med(kind, &Result::peak), med(kind, &Result::data));
        // A ratio above 1 means the project takes longer or more memory than that floor; the last
        // two figures are each side's peak minus its memory with the lines alone.
        for (const QString &floor : kinds.mid(0, kinds.size() - 1))
            std::printf("  project / %-10s first page x%.2f, peak memory x%.2f, over the "
                        "lines %+.0f MB vs %+.0f MB\n",
                        qPrintable(floor), med(p, &Result::firstMs) / med(floor, &Result::firstMs),
                        med(p, &Result::peak) / med(floor, &Result::peak),
                        med(p, &Result::peak) - med(p, &Result::data),
                        med(floor, &Result::peak) - med(floor, &Result::data));
    }
    return 0;
}
