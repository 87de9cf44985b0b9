// Grouping a year of detail query lines (1.2 M) in the grid's model: by reason, by reason
// and goods, by reason and month (totalling the quantity, or the retail value), folding
// every group and ordering the groups by their total, each against the floor: a plain
// hash-aggregate loop (count and total per key) over the same column data. The retail value
// is filled in here (a line in fifty without one, as bills from before the values were kept). Every
// run is a process of its own, floor and project runs alternating; each builds the lines in memory
// first and times the step alone.
//
//   bench_grouping [--rows 1200000] [--pairs 3] [--goods 50000]

#include "BenchClock.h"
#include "DBGridModel.h"
#include "PacketColumns.h"
#include "RecordSet.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <optional>
#include <unordered_map>

namespace {
enum Field { Reason, Goods, Date, Quantity, Retail, FieldCount };

// The lines in columns as the host's answer is decoded: a text number per line.
ColumnPacket lines(int rows, int goods)
{
    ColumnPacket p;
    p.fields = {{QStringLiteral("f_yymc"), FieldType::String, 20},
                {QStringLiteral("f_spmc"), FieldType::String, 30},
                {QStringLiteral("f_zdrq"), FieldType::String, 10},
                {QStringLiteral("f_bssl"), FieldType::Float, 0},
                {QStringLiteral("f_lsje"), FieldType::Float, 0}};
    p.recordCount = rows;
    p.columns.resize(FieldCount);
    for (int f = 0; f < FieldCount; ++f) {
        p.columns[size_t(f)].type = p.fields.at(f).type;
        p.columns[size_t(f)].reset(rows);
    }
    const QStringList reasons{"破损", "过期", "变质", "丢失", "盘亏",     "退货",
                              "样品", "赠送", "虫蛀", "受潮", "包装损坏", "其他"};
    p.columns[Reason].texts = reasons;
    for (int g = 0; g < goods; ++g)
        p.columns[Goods].texts.append(QStringLiteral("商品%1号 规格%2").arg(g).arg(g % 7));
    const QDate jan1(2024, 1, 1);
    for (int d = 0; d < 366; ++d)
        p.columns[Date].texts.append(jan1.addDays(d).toString(QStringLiteral("yyyy-MM-dd")));
    p.columns[Goods].index.fit(quint32(goods));
    p.columns[Date].index.fit(366);
    quint32 seed = 12345;
    const auto next = [&seed] {
        return seed = seed * 1103515245u + 12345u, seed >> 8;
    };
    for (int i = 0; i < rows; ++i) {
        // Reasons unevenly, as losses come: the first few take most lines.
        const quint32 r = next() % 100;
        p.columns[Reason].index.set(size_t(i), 1 + (r < 60 ? r % 3 : r % 12));
        p.columns[Goods].index.set(size_t(i), 1 + next() % quint32(goods));
        p.columns[Date].index.set(size_t(i), 1 + quint32(i) * 366u / quint32(rows));
        const double quantity = double(1 + next() % 40) * 0.5;
        if (i % 97 != 0) // a few nulls
            p.columns[Quantity].set(i, QVariant(quantity));
        if (i % 50 != 0)
            p.columns[Retail].set(i, QVariant(quantity * double(150 + next() % 2000) / 100));
    }
    return p;
}

using BenchClock::peakMb;

struct Acc
{
    qint64 count = 0;
    double sum = 0;
};

// The floor: one hash map from the key (one text number, or two packed) to count and total.
size_t floorAggregate(const RecordSet &set, const QString &step, Field summed)
{
    const PacketColumn &reason = *set.column(Reason);
    const PacketColumn &qty = *set.column(summed);
    const QVector<int> &rows = set.shownRecords();
    if (step == QLatin1String("one")) {
        std::unordered_map<quint32, Acc> groups;
        for (const int r : rows) {
            Acc &a = groups[reason.textId(r)];
            ++a.count;
            a.sum += qty.number(r);
        }
        return groups.size();
    }
    const bool byMonth = step.startsWith(QLatin1String("month"));
    const PacketColumn &second = *set.column(byMonth ? Date : Goods);
    // By month: each date text's month found once, as any loop over text numbers would.
    std::vector<quint32> keyOfText(size_t(second.texts.size()) + 1);
    for (qsizetype t = 0; t < second.texts.size(); ++t)
        keyOfText[size_t(t) + 1] =
                byMonth ? quint32(second.texts.at(t).left(7).remove(4, 1).toUInt())
                        : quint32(t + 1);
    std::unordered_map<quint64, Acc> groups;
    for (const int r : rows) {
        Acc &a = groups[(quint64(reason.textId(r)) << 32) | keyOfText[second.textId(r)]];
        ++a.count;
        a.sum += qty.number(r);
    }
    return groups.size();
}

int runOnce(const QString &what, int rows, int goods)
{
    const bool floor = what.startsWith(QLatin1String("floor"));
    const QString step = what.mid(what.indexOf(QLatin1Char('-')) + 1);
    const bool retail = step == QLatin1String("month-retail");
    RecordSet set;
    set.open(lines(rows, goods));
    DBGridModel model;
    TColumnEh qty;
    qty.fieldName = QStringLiteral("f_bssl");
    qty.footerKind = FooterValueType::Sum;
    QList<TColumnEh> columns;
    for (const char *f : {"f_yymc", "f_spmc", "f_zdrq"}) {
        TColumnEh c;
        c.fieldName = QString::fromLatin1(f);
        columns.append(c);
    }
    columns.append(qty);
    TColumnEh value = qty;
    value.fieldName = QStringLiteral("f_lsje");
    columns.append(value);
    model.setColumns(columns);
    model.setRecordSet(&set);
    // What the groups total is chosen before they are made, as on the screen.
    if (retail)
        model.setGroupMeasure(QStringLiteral("f_lsje"));
    const QList<GroupLevel> two{{QStringLiteral("f_yymc"), DateGrain::None},
                                {QStringLiteral("f_spmc"), DateGrain::None}};
    // Folding and ordering start from the grid grouped by two columns.
    if (!floor && (step == QLatin1String("fold") || step == QLatin1String("sum")))
        model.setGroupLevels(two);
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = BenchClock::processCpuMs();
    size_t groups = 0;
    if (floor) {
        groups = floorAggregate(set,
                                step == QLatin1String("fold") || step == QLatin1String("sum")
                                        ? QStringLiteral("two")
                                        : step,
                                retail ? Retail : Quantity);
    } else if (step == QLatin1String("one")) {
        model.setGroupLevels({{QStringLiteral("f_yymc"), DateGrain::None}});
    } else if (step == QLatin1String("two")) {
        model.setGroupLevels(two);
    } else if (step.startsWith(QLatin1String("month"))) {
        model.setGroupLevels({{QStringLiteral("f_yymc"), DateGrain::None},
                              {QStringLiteral("f_zdrq"), DateGrain::Month}});
    } else if (step == QLatin1String("fold")) {
        model.setAllGroupsExpanded(false);
    } else if (step == QLatin1String("sum")) {
        model.setGroupOrder(GroupOrder::BySum);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const double cpu = BenchClock::processCpuMs() - cpu0;
    if (!floor)
        groups = model.grouping().nodes().size();
    std::printf("%.1f %.1f %.1f %zu %d\n", ms, cpu, peakMb(), groups, model.rowCount());
    return 0;
}

struct Run
{
    double ms = 0;
    double cpu = 0;
    double peak = 0;
    qint64 groups = 0;
    qint64 lines = 0;
};

std::optional<Run> child(const QString &what, int rows, int goods)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run"), what, QStringLiteral("--rows"), QString::number(rows),
             QStringLiteral("--goods"), QString::number(goods)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
    if (f.size() < 5)
        return std::nullopt;
    return Run{f.at(0).toDouble(), f.at(1).toDouble(), f.at(2).toDouble(), f.at(3).toLongLong(),
               f.at(4).toLongLong()};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, const QString &fallback) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int rows = option("--rows", QStringLiteral("1200000")).toInt();
    const int goods = option("--goods", QStringLiteral("50000")).toInt();
    if (args.contains(QStringLiteral("--run")))
        return runOnce(option("--run", {}), rows, goods);

    const int pairs = option("--pairs", QStringLiteral("3")).toInt();
    std::printf("%d lines, 12 reasons, %d goods, 366 days; %d alternating pairs of floor and "
                "project runs, each its own process\n",
                rows, goods, pairs);
    const struct
    {
        const char *step;
        const char *what;
    } steps[] = {{"one", "group by 原因名称"},
                 {"two", "group by 原因名称, 商品名称"},
                 {"month", "group by 原因名称, 制单日期 by month"},
                 {"month-retail", "group by 原因名称, month, 零售金额"},
                 {"fold", "fold all (two levels)"},
                 {"sum", "order groups by total (two levels)"}};
    for (const auto &s : steps) {
        QList<double> floorMs, projectMs, floorCpu, projectCpu;
        qint64 groups = 0, floorGroups = 0, shown = 0;
        double peak = 0;
        for (int i = 0; i < pairs; ++i) {
            for (const bool floor : {true, false}) {
                const QString what = QString::fromLatin1(floor ? "floor-" : "project-") +
                                     QString::fromLatin1(s.step);
                const auto run = child(what, rows, goods);
                if (!run) {
                    std::fprintf(stderr, "%s failed\n", qPrintable(what));
                    return 1;
                }
                (floor ? floorMs : projectMs) << run->ms;
                (floor ? floorCpu : projectCpu) << run->cpu;
                if (floor) {
                    floorGroups = run->groups;
                } else {
                    groups = run->groups;
                    shown = run->lines;
                    peak = run->peak;
                }
            }
        }
        const double p = BenchClock::median(projectMs);
        const double f = BenchClock::median(floorMs);
        std::printf("%-38s project %6.0f ms (cpu %6.0f), floor %6.0f ms (cpu %6.0f), ratio "
                    "%.2f; %lld groups (floor %lld), %lld grid lines, peak %.0f MB\n",
                    s.what, p, BenchClock::median(projectCpu), f, BenchClock::median(floorCpu),
                    f > 0 ? p / f : 0, static_cast<long long>(groups),
                    static_cast<long long>(floorGroups), static_cast<long long>(shown), peak);
    }
    return 0;
}
