// The detail query's chart drawn from the groups of a year's 1.2 million lines: the pane's
// setGroups and a render to a 900 x 500 image, against the floor, a plain QPainter drawing
// the same bars (or line) and labels into the same image. Every run is a process of its
// own, floor and project runs alternating; each draws once cold (fonts loading) and then
// several times, and prints the cold time and the median of the rest.
//
//   bench_groupchart [--pairs 3] [--repeat 7]

#include "BenchClock.h"
#include "GroupChartPane.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {
// The line count that every case splits among its groups.
constexpr qint64 kLines = 1200000;
const QSize kSize(900, 500);

// name is matched against --case. dates picks date keys and the line chart; otherwise bars are
// drawn.
struct Case
{
    const char *name;
    int groups;
    bool dates;
};
// Reasons; goods (most of them past the largest 20); the days of a year.
const Case kCases[] = {{"reasons", 40, false}, {"goods", 20000, false}, {"days", 365, true}};

/// The groups of kLines lines: uneven shares, as losses are.
QList<ChartGroup> groupsOf(const Case &c)
{
    QList<ChartGroup> groups;
    groups.reserve(c.groups);
    // Each group weighs 1 + (i × 7919) % 97, a value from 1 to 97, and takes that share of kLines.
    // Group 0 weighs 1 and group 1 weighs 63. The integer division can leave the sum a few lines
    // short of kLines.
    qint64 weights = 0;
    for (int i = 0; i < c.groups; ++i)
        weights += 1 + (i * 7919) % 97;
    for (int i = 0; i < c.groups; ++i) {
        const qint64 lines = kLines * (1 + (i * 7919) % 97) / weights;
        QString key;
        if (c.dates)
            key = QDate(2026, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd"));
        else if (c.groups <= 100)
            key = QStringLiteral("原因%1 临期商品退回途中破损").arg(i);
        else
            key = QStringLiteral("商品%1号 规格%2").arg(i).arg(i % 7);
        // The last value comes from the line count: 1.25 per line plus (i % 13) × 0.5. Group 1
        // with 1000 lines gets 1250.5.
        groups.append({key, lines, double(lines) * 1.25 + (i % 13) * 0.5});
    }
    return groups;
}

/// The floor: the bars (largest 20 and the rest) or the line, with their labels and a few
/// value ticks, painted directly.
void paintFloor(const QList<ChartGroup> &groups, bool dates, QImage &image)
{
    QList<QPair<QString, double>> items;
    if (dates) {
        for (const ChartGroup &g : groups)
            items.append({g.key, g.quantity});
    } else {
        // For bars, groups are sorted by quantity from largest down. The first kTopGroups are
        // labelled with their quantity to two places, and the rest are summed into one final item.
        // That item appears only when there are more groups than kTopGroups.
        QList<ChartGroup> order = groups;
        std::sort(order.begin(), order.end(),
                  [](const ChartGroup &a, const ChartGroup &b) { return a.quantity > b.quantity; });
        double rest = 0;
        for (int i = 0; i < order.size(); ++i) {
            if (i < GroupChartPane::kTopGroups)
                items.append({order.at(i).key + QStringLiteral("：") +
                                      QString::number(order.at(i).quantity, 'f', 2),
                              order.at(i).quantity});
            else
                rest += order.at(i).quantity;
        }
        if (order.size() > GroupChartPane::kTopGroups)
            items.append({QStringLiteral("其他：") + QString::number(rest, 'f', 2), rest});
    }
    // Starting at 1 keeps the scale's divisor nonzero even when every quantity is 0.
    double high = 1;
    for (const auto &i : items)
        high = std::max(high, i.second);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(p.font());
    // Dates leave 60 px on the left for value ticks. Bars leave 200 px for their labels, giving a
    // plot from x 200 to 880 and y 30 to 450.
    const QRectF plot(dates ? 60 : 200, 30, kSize.width() - (dates ? 80 : 220),
                      kSize.height() - 80);
    p.drawText(QRectF(0, 4, kSize.width(), 20), Qt::AlignCenter, QStringLiteral("按原因名称"));
    // Six ticks run from 0 to high in fifths: up the left edge for the line, along the bottom for
    // bars.
    for (int t = 0; t <= 5; ++t) {
        const double v = high * t / 5;
        const QString text = QString::number(v, 'f', 2);
        if (dates)
            p.drawText(QPointF(4, plot.bottom() - plot.height() * t / 5), text);
        else
            p.drawText(QPointF(plot.left() + plot.width() * t / 5, plot.bottom() + 16), text);
    }
    const int n = int(items.size());
    if (dates) {
        QPolygonF line;
        for (int i = 0; i < n; ++i)
            line << QPointF(plot.left() + plot.width() * (i + 0.5) / n,
                            plot.bottom() - plot.height() * items.at(i).second / high);
        p.setPen(QPen(Qt::darkGreen, 2));
        // Segment by segment: one wide polyline is stroked as a single self-crossing shape.
        for (int i = 1; i < n; ++i)
            p.drawLine(line.at(i - 1), line.at(i));
        for (const QPointF &pt : line)
            p.drawEllipse(pt, 2, 2);
        p.setPen(Qt::black);
        // Roughly a twelfth of the days get a label: 365 days give a step of 30, so 13 labels.
        const int step = std::max(1, n / 12);
        for (int i = 0; i < n; i += step)
            p.drawText(QPointF(line.at(i).x() - 30, plot.bottom() + 32), items.at(i).first);
        return;
    }
    // Each item gets an equal band, and its bar fills the middle 70 percent. With 21 items a band
    // is 20 px and a bar 14 px, starting 3 px down.
    const double h = plot.height() / std::max(1, n);
    for (int i = 0; i < n; ++i) {
        const QRectF bar(plot.left(), plot.top() + i * h + h * 0.15,
                         plot.width() * items.at(i).second / high, h * 0.7);
        p.fillRect(bar, Qt::darkGreen);
        p.drawText(QRectF(0, bar.top(), plot.left() - 4, bar.height()),
                   Qt::AlignRight | Qt::AlignVCenter, items.at(i).first);
    }
}

// An unknown case returns 2, which the parent reports as a failure. The loop draws repeat + 1
// times; the first, cold, time is taken out and the median of the rest is printed. The centre
// pixel is added to a checksum so every drawing's result is read, and only its low byte is
// printed.
int runOnce(const QString &what, const QString &caseName, int repeat)
{
    const Case *c = nullptr;
    for (const Case &k : kCases)
        if (caseName == QLatin1String(k.name))
            c = &k;
    if (!c)
        return 2;
    const QList<ChartGroup> groups = groupsOf(*c);
    const bool floor = what == QLatin1String("floor");
    // The pane is built and set up in floor runs too, outside the timed loop.
    GroupChartPane pane;
    pane.setQuantityFormat(QStringLiteral("0.00"));
    pane.setGroupCaption(QStringLiteral("原因名称"));
    QImage floorImage(kSize, QImage::Format_ARGB32_Premultiplied);
    qint64 checksum = 0;
    QList<double> times;
    for (int r = 0; r <= repeat; ++r) {
        QElapsedTimer clock;
        clock.start();
        if (floor) {
            paintFloor(groups, c->dates, floorImage);
            checksum += floorImage.pixel(kSize.width() / 2, kSize.height() / 2);
        } else {
            pane.setGroups(groups, c->dates);
            const QImage image = pane.renderImage(kSize);
            checksum += image.pixel(kSize.width() / 2, kSize.height() / 2);
        }
        times << double(clock.nsecsElapsed()) / 1e6;
    }
    const double cold = times.takeFirst();
    std::printf("%.2f %.2f %lld\n", cold, BenchClock::median(times),
                static_cast<long long>(checksum & 0xff));
    return 0;
}

struct Run
{
    double cold = 0;
    double warm = 0;
};

// Runs this same program with --run and its stderr passed through, and waits without a limit. A
// nonzero exit or fewer than two numbers on stdout gives no result.
std::optional<Run> child(const QString &what, const char *caseName, int repeat)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run"), what, QStringLiteral("--case"), QString::fromLatin1(caseName),
             QStringLiteral("--repeat"), QString::number(repeat)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
    if (f.size() < 2)
        return std::nullopt;
    return Run{f.at(0).toDouble(), f.at(1).toDouble()};
}
} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the caller chose a platform. The children get the variable too, since
    // QProcess passes the environment on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Gives the word after the name, or the fallback when the name is absent or last.
    auto option = [&](const char *name, const QString &fallback) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int repeat = option("--repeat", QStringLiteral("7")).toInt();
    if (args.contains(QStringLiteral("--run")))
        return runOnce(option("--run", {}), option("--case", {}), repeat);

    const int pairs = option("--pairs", QStringLiteral("3")).toInt();
    std::printf("groups of %lld lines drawn at %dx%d; %d alternating pairs of floor and project "
                "runs, each its own process: a cold draw, then the median of %d\n",
                static_cast<long long>(kLines), kSize.width(), kSize.height(), pairs, repeat);
    for (const Case &c : kCases) {
        QList<double> floorWarm, projectWarm, floorCold, projectCold;
        for (int i = 0; i < pairs; ++i) {
            // Floor and project alternate within each pair, each in a fresh process.
            for (const bool floor : {true, false}) {
                const QString what = QString::fromLatin1(floor ? "floor" : "project");
                const auto run = child(what, c.name, repeat);
                if (!run) {
                    std::fprintf(stderr, "%s %s failed\n", qPrintable(what), c.name);
                    return 1;
                }
                (floor ? floorWarm : projectWarm) << run->warm;
                (floor ? floorCold : projectCold) << run->cold;
            }
        }
        // Medians are taken over the pairs' warm times. The ratio prints 0 when the floor median
        // is not positive.
        const double p = BenchClock::median(projectWarm);
        const double f = BenchClock::median(floorWarm);
        std::printf("%-8s %6d groups: project %7.1f ms (cold %7.1f), floor %6.1f ms (cold %6.1f), "
                    "ratio %.1f\n",
                    c.name, c.groups, p, BenchClock::median(projectCold), f,
                    BenchClock::median(floorCold), f > 0 ? p / f : 0);
    }
    return 0;
}
