// bench_dbgrid [rows]: times opening, filtering and sorting a detail query result of
// 1 000 000 lines (or the number given) in memory, and filling one screen of the grid.

#include "AdvDBGridEh.h"
#include "DBGridModel.h"
#include "RecordSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

namespace {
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
    QRandomGenerator rng(20030501);
    p.records.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const int goods = int(rng.bounded(5000));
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

template<typename F> double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTextStream out(stdout);

    DataPacket packet;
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

    out << "open " << rows << " rows: " << timed([&] { set.open(packet); }) << " ms\n";
    const QStringList filters{
            QStringLiteral("( f_spmc LIKE '%可乐%' )"),
            QStringLiteral("( f_bssl > 50 ) And ( f_zt = '确认' )"),
            QStringLiteral(
                    "( 1=1  And f_zdrq Between '20030505' And '20030520' ) OR ( f_yymc IS NULL )"),
            QStringLiteral("( f_spmc<>'temp@temp@temp' ) and (f_spmc<>'可乐3301' and "
                           "f_spmc<>'可乐5002')")};
    for (const QString &f : filters) {
        const double ms = timed([&] {
            set.setFiltered(false);
            set.setFilter(f);
            set.setFiltered(true);
        });
        out << "filter " << f << ": " << ms << " ms, " << set.recordCount() << " rows\n";
    }
    out << "filter off: " << timed([&] { set.setFiltered(false); }) << " ms\n";
    const QStringList sorts{QStringLiteral("f_bssl DESC"), QStringLiteral("f_spmc ASC"),
                            QStringLiteral("f_zdrq DESC,f_spbm ASC")};
    for (const QString &s : sorts)
        out << "sort " << s << ": " << timed([&] { set.setSort(s); }) << " ms\n";
    out << "title click (f_bssl): " << timed([&] { grid.setSortMarker(6, SortMarker::smDownEh); })
        << " ms\n";
    out << "paint one screen: " << timed([&] { grid.viewport()->repaint(); }) << " ms\n";
    out << "scroll to the end and paint: " << timed([&] {
        grid.scrollToBottom();
        grid.viewport()->repaint();
    }) << " ms\n";
    return 0;
}
