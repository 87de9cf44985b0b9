// bench_dbgrid [rows]: times opening (decoding the host's bytes into the dataset), filtering
// and sorting a detail query result of 1 000 000 lines (or the number given) in memory, and
// filling one screen of the grid.
// Then each of the nine conditions of the filter dialog, as the grid applies it (the
// "部分不等于" exclusion walk included), beside the floor: one plain loop over the values
// doing the same comparison, the least any filter must spend.

#include "AdvDBGridEh.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "PacketColumns.h"
#include "QueryCondition.h"
#include "RecordSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>
#include <ctime>

namespace {
// Field order sets the column indices used further down: floorCount and the cases table read index
// 3 as f_spmc and index 6 as f_bssl, and only index 6 is a Float.
QList<RecordField> fields()
{
    using T = FieldType;
    return {{"f_djh", T::String, 12, "报损单号", 2, true, {}},
            {"f_dnxh", T::Integer, 0, "单内序号", 2, true, {}},
            {"f_spbm", T::String, 15, "商品编码", 2, true, {}},
            {"f_spmc", T::String, 30, "商品名称", 3, true, {}},
            {"f_zdrq", T::String, 8, "制单日期", 1, true, {}},
            {"f_zt", T::String, 10, "确认状态", 1, true, {}},
            {"f_bssl", T::Float, 0, "报损数量", 2, true, QStringLiteral("0.00")},
            {"f_yymc", T::String, 20, "原因名称", 4, true, {}}};
}

DataPacket result(int rows)
{
    DataPacket p;
    for (const RecordField &f : fields())
        p.fields.append(FieldDef{f.name, f.type, f.size});
    const QStringList names{QStringLiteral("可乐330"), QStringLiteral("可乐500"),
                            QStringLiteral("雪碧"),    QStringLiteral("芬达橙味"),
                            QStringLiteral("矿泉水"),  QStringLiteral("Orange Juice")};
    // A fixed seed makes every run draw the same goods and quantities, so timings and row counts
    // can be compared between runs.
    QRandomGenerator rng(20030501);
    p.records.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // Goods 0 to 4999 become codes 100000 to 104999, and each goods name is one of the six
        // names chosen by goods % 6, followed by the goods number.
        const int goods = int(rng.bounded(5000));
        // One row in three (i % 3 == 0) is unconfirmed. Quantities run from 0.00 to 99.99. Every
        // eleventh row has a null reason, which the IS NULL filter below picks out.
        p.records.append(
                PacketRecord{QStringLiteral("200305%1").arg(i / 8 % 10000, 4, 10, QLatin1Char('0')),
                             i % 8 + 1, QStringLiteral("%1").arg(100000 + goods),
                             names.at(goods % names.size()) + QString::number(goods),
                             QStringLiteral("200305%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                             (i % 3) ? QStringLiteral("确认") : QStringLiteral("未确认"),
                             double(rng.bounded(10000)) / 100.0,
                             (i % 11) ? QVariant(QStringLiteral("破损")) : QVariant()});
    }
    return p;
}

// The floor of a condition: how many lines pass, by a loop over the stored values.
int floorCount(const QList<PacketRecord> &records, int field, int condition, const QString &value)
{
    int n = 0;
    // Only f_bssl is compared as a number; every other field is compared as case-insensitive text.
    const bool numeric = field == 6;
    double number = 0;
    // The value is converted once, outside the loop, so the loop itself holds nothing but the
    // comparison.
    TextToFloat(value, number);
    for (const PacketRecord &r : records) {
        const QVariant &v = r.at(field);
        // Rows with no value pass no condition, not even "not equal", so only stored values are
        // counted.
        if (!v.isValid() || v.isNull())
            continue;
        bool pass = false;
        if (numeric) {
            const double x = v.toDouble();
            switch (condition) {
            case 0:
                pass = x == number;
                break;
            case 1:
                pass = x > number;
                break;
            case 2:
                pass = x >= number;
                break;
            case 3:
                pass = x < number;
                break;
            case 4:
                pass = x <= number;
                break;
            // Conditions 5 and above mean "not equal" on numbers; main never passes 6 to 8 for a
            // number.
            default:
                pass = x != number;
                break;
            }
        } else {
            const QString x = v.toString();
            // The ordering compare is only needed for conditions 0 to 5. Conditions 6 to 8 test
            // for a substring or a prefix instead.
            const int cmp = condition <= 5 ? x.compare(value, Qt::CaseInsensitive) : 0;
            switch (condition) {
            case 0:
                pass = cmp == 0;
                break;
            case 1:
                pass = cmp > 0;
                break;
            case 2:
                pass = cmp >= 0;
                break;
            case 3:
                pass = cmp < 0;
                break;
            case 4:
                pass = cmp <= 0;
                break;
            case 5:
                pass = cmp != 0;
                break;
            case 6:
                pass = x.contains(value, Qt::CaseInsensitive);
                break;
            case 7:
                pass = !x.contains(value, Qt::CaseInsensitive);
                break;
            default:
                pass = x.startsWith(value, Qt::CaseInsensitive);
                break;
            }
        }
        // A true pass adds 1 and a false one adds 0.
        n += pass;
    }
    return n;
}

// The grid's way: the dialog's text in filter mode, applied as its OK applies it (the
// exclusion walk for "部分不等于" included).
int gridCount(RecordSet &set, const QString &label, int condition, const QString &value)
{
    // The dialog offers the dataset's own designed fields, so the label given must be one of the
    // labels from fields().
    QList<QueryField> fieldsOffered;
    for (const RecordField &f : set.designedFields())
        fieldsOffered.append(QueryField{f.name, f.label, f.type, f.tag, f.visible});
    QString excludeFilter, excludeField;
    // Filter mode fills excludeFilter and excludeField when the condition needs the exclusion
    // walk, and ApplyFilter then applies both. The set stays filtered after the call.
    const QString text =
            BuildCondition({ConditionRow::expression(label, ConditionNames().at(condition), value)},
                           fieldsOffered, QString(), {}, true, excludeFilter, excludeField);
    TAdvCustomDBGridEh::ApplyFilter(set, text, excludeFilter, excludeField);
    return set.recordCount();
}

template<typename F> double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of this thread: on a machine shared with other work the wall clock
// measures the others too.
template<typename F> double cpuTimed(F &&f)
{
    // Both readings come from this thread's CPU clock, so time other threads spend is not counted.
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    // The seconds term absorbs a negative nanosecond difference. For example, 1 s 900000000 ns to
    // 2 s 100000000 ns gives 1000 − 800 = 200 ms.
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A non-numeric argument converts to 0, which builds an empty result.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTextStream out(stdout);

    DataPacket packet;
    // The packet is built before any timing, so the decode and filter timings do not include
    // generating the data.
    out << "build packet: " << timed([&] { packet = result(rows); }) << " ms\n";
    RecordSet set;
    set.setFieldDefs(fields());
    TAdvDBGridEh grid;
    grid.setDataSet(&set);
    QList<TColumnEh> cols;
    for (const RecordField &f : fields())
        cols.append(TColumnEh{f.name, f.label, 80, true, 0, Qt::AlignLeft, {}, {}, {}});
    grid.setColumns(cols);
    grid.setAutoSorted(true);
    grid.setShowSumCount(true);
    grid.resize(1000, 600);
    grid.show();

    // As the screen gets a result: the host's bytes, decoded into the dataset's columns.
    QByteArray bytes;
    // The MB figure uses integer division, so anything under 1000000 bytes prints as 0.
    out << "encode (the host's work): " << timed([&] { bytes = packet.encode(); }) << " ms, "
        << bytes.size() / 1000000 << " MB\n";
    out << "decode and open " << rows
        << " rows: " << timed([&] { set.open(*ColumnPacket::decode(bytes)); }) << " ms\n";
    // The encoded bytes are released once decoded, so the timings that follow run without that
    // copy in memory.
    bytes = QByteArray();
    const QStringList filters{
            QStringLiteral("( f_spmc LIKE '%可乐%' )"),
            QStringLiteral("( f_bssl > 50 ) And ( f_zt = '确认' )"),
            QStringLiteral(
                    "( 1=1  And f_zdrq Between '20030505' And '20030520' ) OR ( f_yymc IS NULL )"),
            QStringLiteral("( f_spmc<>'temp@temp@temp' ) and (f_spmc<>'可乐3301' and "
                           "f_spmc<>'可乐5002')")};
    // The filter is switched off before the new text is set, and on again afterwards, so each
    // filter is applied afresh.
    for (const QString &f : filters) {
        const double ms = timed([&] {
            set.setFiltered(false);
            set.setFilter(f);
            set.setFiltered(true);
        });
        out << "filter " << f << ": " << ms << " ms, " << set.recordCount() << " rows\n";
    }
    out << "filter off: " << timed([&] { set.setFiltered(false); }) << " ms\n";

    out << "\nconditions of the filter dialog (thread CPU ms: grid, floor, grid/floor):\n";
    struct Case
    {
        const char *label;
        int field;
        const char *value;
    };
    // The field numbers here index into fields() and must change with it.
    const Case cases[] = {{"商品名称", 3, "可乐3306"}, {"报损数量", 6, "50"}};
    for (const Case &c : cases) {
        for (int condition = 0; condition < ConditionNames().size(); ++condition) {
            if (c.field == 6 && condition > 5)
                continue; // LIKE on a number is not offered meaningfully
            QString value = QString::fromUtf8(c.value);
            // "Contains" and "does not contain" search for "可乐", while "begins with" (condition 8)
            // uses "雪碧", the name picked when goods % 6 is 2.
            if (condition >= 6)
                value = condition == 8 ? QStringLiteral("雪碧") : QStringLiteral("可乐");
            int shown = 0, floor = 0;
            // The grid runs first and the floor second; the floor reads packet.records, which the
            // dataset's filter does not touch.
            const double grid = cpuTimed(
                    [&] { shown = gridCount(set, QString::fromUtf8(c.label), condition, value); });
            const double least = cpuTimed(
                    [&] { floor = floorCount(packet.records, c.field, condition, value); });
            out << "  " << QString::fromUtf8(c.label) << " " << ConditionNames().at(condition)
                << " " << value << ": " << grid << ", " << least << ", "
                << (least > 0 ? grid / least : 0.0) << " (" << shown << " rows"
                << (shown == floor ? QString() : QStringLiteral(", floor %1").arg(floor)) << ")\n";
            out.flush();
        }
    }
    // The filter is cleared so that the sorts work on every row, not on the last condition's
    // result.
    set.setFiltered(false);
    const QStringList sorts{QStringLiteral("f_bssl DESC"), QStringLiteral("f_spmc ASC"),
                            QStringLiteral("f_zdrq DESC,f_spbm ASC")};
    for (const QString &s : sorts)
        out << "sort " << s << ": " << timed([&] { set.setSort(s); }) << " ms\n";
    // Sorts on column 6 (f_bssl) descending, the same way a click on the column title does.
    out << "title click (f_bssl): " << timed([&] { grid.setSortMarker(6, SortMarker::smDownEh); })
        << " ms\n";
    // repaint() paints immediately rather than queuing the paint, so the time covers one screenful
    // of rows.
    out << "paint one screen: " << timed([&] { grid.viewport()->repaint(); }) << " ms\n";
    // Scrolling to the bottom makes the repaint draw the last rows.
    out << "scroll to the end and paint: " << timed([&] {
        grid.scrollToBottom();
        grid.viewport()->repaint();
    }) << " ms\n";
    return 0;
}
