// The detail query's data exports of 100 000 lines (Excel and CSV) against the floor:
// libxlsxwriter alone writing the same cells, and a plain buffered write of the same CSV
// bytes. Every run is a process of its own, floor and project runs alternating, so neither
// inherits the other's heap; each prints its time, its processor time and its peak memory.
//
//   bench_rowexport [--rows 100000] [--pairs 3] [--dir /tmp]

#include "BenchClock.h"
#include "DetailLines.h"
#include "RecordSet.h"
#include "RowExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {
using namespace DetailLines;

using BenchClock::peakMb;

// One run in this process: builds the lines, then times the export alone.
int runOnce(const QString &what, int rows, const QString &path)
{
    // The run name comes from main as "floor-" or "project-" followed by "xlsx" or "csv": the
    // prefix picks which writer runs, and any name not ending in "xlsx" writes CSV.
    const bool floor = what.startsWith(QLatin1String("floor"));
    const bool xlsx = what.endsWith(QLatin1String("xlsx"));
    QElapsedTimer clock;
    double cpu0 = 0;
    if (floor) {
        // The floor's cells ready in UTF-8 and doubles: nothing left but writing them.
        std::vector<std::array<std::string, kColumns>> text(static_cast<size_t>(rows));
        // Only columns 1 and 4 are kept as doubles, column 1 at index 0 and column 4 at index 1;
        // every other column is written from its UTF-8 text.
        std::vector<std::array<double, 2>> numbers(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            const auto cells = line(i);
            for (int c = 0; c < kColumns; ++c)
                text[size_t(i)][size_t(c)] = cells[size_t(c)].toStdString();
            numbers[size_t(i)] = {cells[1].toDouble(), cells[4].toDouble()};
        }
        // The clock and the processor time start only after the lines are built, so neither figure
        // includes making them. Peak memory still does, which is why main's summary says the lines
        // held are included.
        clock.start();
        cpu0 = BenchClock::processCpuMs();
        if (xlsx) {
            lxw_workbook_options options{};
            // In constant-memory mode libxlsxwriter writes each row out as soon as a later row
            // begins, so rows must arrive in increasing order, as the loops below send them.
            options.constant_memory = LXW_TRUE;
            const QByteArray name = QFile::encodeName(path);
            lxw_workbook *book = workbook_new_opt(name.constData(), &options);
            lxw_format *head = workbook_add_format(book);
            format_set_bold(head);
            lxw_format *textFormat = workbook_add_format(book);
            format_set_num_format(textFormat, "@");
            lxw_format *qty = workbook_add_format(book);
            format_set_num_format(qty, "0.00");
            lxw_format *whole = workbook_add_format(book);
            format_set_num_format(whole, "0");
            lxw_worksheet *sheet = workbook_add_worksheet(book, "数据");
            worksheet_freeze_panes(sheet, 1, 0);
            // The filter spans the header row 0 through the last data row, which is `rows` because
            // data starts at row 1; for 100 000 lines that is rows 0 to 100000.
            worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), kColumns - 1);
            for (int c = 0; c < kColumns; ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c), kTitles[c], head);
            for (int i = 0; i < rows; ++i)
                for (int c = 0; c < kColumns; ++c) {
                    // Column 1 takes its double from index 0 with the whole-number format. Any
                    // other number column takes index 1 with the two-decimal format.
                    if (numberColumn(c))
                        worksheet_write_number(sheet, lxw_row_t(i + 1), lxw_col_t(c),
                                               numbers[size_t(i)][c == 1 ? 0 : 1],
                                               c == 1 ? whole : qty);
                    else if (!text[size_t(i)][size_t(c)].empty())
                        worksheet_write_string(sheet, lxw_row_t(i + 1), lxw_col_t(c),
                                               text[size_t(i)][size_t(c)].c_str(), textFormat);
                }
            // The file is written here. A failure returns 1 before any figures are printed, and
            // the parent's child() then reports the run as failed.
            if (workbook_close(book) != LXW_NO_ERROR)
                return 1;
        } else {
            FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
            if (!f)
                return 1;
            std::string out = "\xEF\xBB\xBF";
            // Fields are separated by ";" and each line ends in CRLF, for the title line and the
            // data lines alike.
            for (int c = 0; c < kColumns; ++c)
                out += std::string(c ? ";" : "") + kTitles[c];
            out += "\r\n";
            char number[32];
            for (int i = 0; i < rows; ++i) {
                for (int c = 0; c < kColumns; ++c) {
                    if (c)
                        out += ';';
                    // Column 4 is printed from its double with two decimals, which matches the
                    // "0.00" format the project run gives the same column. Every other cell is
                    // copied as-is, without quoting.
                    if (c == 4) {
                        std::snprintf(number, sizeof number, "%.2f", numbers[size_t(i)][1]);
                        out += number;
                    } else {
                        out += text[size_t(i)][size_t(c)];
                    }
                }
                out += "\r\n";
                // The buffer is flushed once it holds 1 MiB (1 048 576 bytes), so memory for the
                // CSV text stays near that size. Whatever is left after the last line is written
                // below.
                if (out.size() >= (1u << 20)) {
                    std::fwrite(out.data(), 1, out.size(), f);
                    out.clear();
                }
            }
            std::fwrite(out.data(), 1, out.size(), f);
            std::fclose(f);
        }
    } else {
        // The project run loads the same lines into a RecordSet through a DataPacket, as a query
        // result would arrive. Column 1 is Integer, column 4 is Float with a "0.00" format, and
        // the rest are String.
        RecordSet set;
        QList<RecordField> fields;
        for (int c = 0; c < kColumns; ++c)
            fields.append({QStringLiteral("c%1").arg(c),
                           c == 1   ? FieldType::Integer
                           : c == 4 ? FieldType::Float
                                    : FieldType::String,
                           0, QString::fromUtf8(kTitles[c]), 0, true,
                           c == 4 ? QStringLiteral("0.00") : QString()});
        set.setFieldDefs(fields);
        DataPacket p;
        p.fields = set.fieldDefs();
        p.records.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            const auto cells = line(i);
            PacketRecord r;
            // Empty text cells become null variants, the counterpart of the floor skipping empty
            // strings.
            for (int c = 0; c < kColumns; ++c)
                r.append(c == 1                       ? QVariant(cells[1].toInt())
                         : c == 4                     ? QVariant(cells[4].toDouble())
                         : cells[size_t(c)].isEmpty() ? QVariant()
                                                      : QVariant(cells[size_t(c)]));
            p.records.append(r);
        }
        set.open(std::move(p));
        QList<RowExport::Column> columns;
        for (int c = 0; c < kColumns; ++c)
            columns.append({QString::fromUtf8(kTitles[c]), c});
        // As with the floor, building the record set falls outside the timed part.
        clock.start();
        cpu0 = BenchClock::processCpuMs();
        QString error;
        const auto result = RowExport::write(
                set, columns, xlsx ? RowExport::Format::Xlsx : RowExport::Format::Csv, path,
                QStringLiteral("明细"),
                [](qint64, qint64) {
                    QCoreApplication::processEvents(); // as the screen does for its progress
                    return true;
                },
                &error);
        if (result != RowExport::Result::Written) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    // These four fields (ms, processor ms, peak MB, file bytes) are exactly what child() parses,
    // in this order.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const double cpu = BenchClock::processCpuMs() - cpu0;
    std::printf("%.1f %.1f %.1f %lld\n", ms, cpu, peakMb(),
                static_cast<long long>(QFileInfo(path).size()));
    return 0;
}

struct Run
{
    double ms = 0;
    double cpu = 0;
    double peak = 0;
    qint64 bytes = 0;
};

// Runs this same program with --run in a process of its own. It yields nothing when the process
// fails, exits non-zero, or prints fewer than four fields.
std::optional<Run> child(const QString &what, int rows, const QString &path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run"), what, QStringLiteral("--rows"), QString::number(rows),
             QStringLiteral("--out"), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    // simplified() folds the trailing newline and any runs of spaces, so splitting on a single
    // space gives exactly the printed fields.
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
    if (f.size() < 4)
        return std::nullopt;
    // The output file is removed only after a good run, once its size is already in the printed
    // figures; each run of a format reuses the same path.
    QFile::remove(path);
    return Run{f.at(0).toDouble(), f.at(1).toDouble(), f.at(2).toDouble(), f.at(3).toLongLong()};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Returns the argument following the option's name, or the fallback when the name is absent or
    // is the last argument.
    auto option = [&](const char *name, const QString &fallback) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    // The row count is parsed with toInt, so a value that is not a number gives 0 lines.
    const int rows = option("--rows", QStringLiteral("100000")).toInt();
    // A --run argument marks a child: it performs one export and prints its figures instead of
    // conducting.
    if (args.contains(QStringLiteral("--run")))
        return runOnce(option("--run", {}), rows, option("--out", {}));

    const int pairs = option("--pairs", QStringLiteral("3")).toInt();
    const QString dir = option("--dir", QDir::tempPath());
    std::printf("%d lines, %d alternating pairs of floor and project runs, each its own "
                "process\n",
                rows, pairs);
    for (const char *kind : {"xlsx", "csv"}) {
        QList<double> floorMs, projectMs, floorCpu, projectCpu, floorPeak, projectPeak;
        qint64 floorBytes = 0, projectBytes = 0;
        for (int i = 0; i < pairs; ++i) {
            // Within each pair the floor runs first, then the project, so a load that comes and
            // goes falls on both kinds alike.
            for (const bool floor : {true, false}) {
                const QString what = QString::fromLatin1(floor ? "floor-" : "project-") +
                                     QString::fromLatin1(kind);
                const auto run = child(what, rows,
                                       QDir(dir).filePath(QStringLiteral("bench_rowexport.") +
                                                          QString::fromLatin1(kind)));
                if (!run) {
                    std::fprintf(stderr, "%s failed\n", qPrintable(what));
                    return 1;
                }
                (floor ? floorMs : projectMs) << run->ms;
                (floor ? floorCpu : projectCpu) << run->cpu;
                (floor ? floorPeak : projectPeak) << run->peak;
                (floor ? floorBytes : projectBytes) = run->bytes;
                std::printf("  %-13s %8.0f ms  cpu %8.0f ms  peak %6.0f MB\n", qPrintable(what),
                            run->ms, run->cpu, run->peak);
            }
        }
        // Medians over the pairs. Each ratio is project over floor and is printed as 0 when the
        // floor's median is 0.
        const double p = BenchClock::median(projectMs);
        const double f = BenchClock::median(floorMs);
        const double pc = BenchClock::median(projectCpu);
        const double fc = BenchClock::median(floorCpu);
        std::printf("%s: project %.0f ms, floor %.0f ms, ratio %.2f; processor time %.0f / %.0f "
                    "ms, ratio %.2f; peak memory project %.0f MB, floor %.0f MB (lines held "
                    "included); file %lld / %lld bytes\n",
                    kind, p, f, f > 0 ? p / f : 0, pc, fc, fc > 0 ? pc / fc : 0,
                    BenchClock::median(projectPeak), BenchClock::median(floorPeak),
                    static_cast<long long>(projectBytes), static_cast<long long>(floorBytes));
    }
    return 0;
}
