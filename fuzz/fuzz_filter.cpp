// The detail query's filter and condition builder. The input is tried as a filter text and a
// sort text typed by the user, and as rows of the condition builder (one a line: field label,
// condition, value, split by tabs) whose text the filter must then read. A filter picks the
// records it matches; a sort keeps every record once.

#include "FuzzSupport.h"
#include "ModuleError.h"
#include "QueryCondition.h"
#include "RecordFilter.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace {

const QList<FieldDef> &fields()
{
    static const QList<FieldDef> f = {
            {QStringLiteral("f_spbm"), FieldType::String, 20},
            {QStringLiteral("f_sl"), FieldType::Integer, 0},
            {QStringLiteral("f_je"), FieldType::Float, 0},
            {QStringLiteral("f_rq"), FieldType::DateTime, 0},
            {QStringLiteral("f_qr"), FieldType::Boolean, 0},
            {QStringLiteral("f_xh"), FieldType::LargeInt, 0},
    };
    return f;
}

const QList<QueryField> &queryFields()
{
    static const QList<QueryField> q = {
            {QStringLiteral("f_spbm"), QStringLiteral("商品编码"), FieldType::String, 1, true},
            {QStringLiteral("f_sl"), QStringLiteral("数量"), FieldType::Integer, 0, true},
            {QStringLiteral("f_je"), QStringLiteral("金额"), FieldType::Float, 0, true},
            {QStringLiteral("f_rq"), QStringLiteral("日期"), FieldType::DateTime, 0, true},
            {QStringLiteral("f_qr"), QStringLiteral("确认"), FieldType::Boolean, 0, true},
            {QStringLiteral("f_xh"), QStringLiteral("序号"), FieldType::LargeInt, 0, true},
    };
    return q;
}

const QList<PacketRecord> &records()
{
    static const QList<PacketRecord> r = [] {
        const QDateTime d(QDate(2024, 6, 15), QTime(8, 30));
        return QList<PacketRecord>{
                {QStringLiteral("0001"), 5, 1.5, d, true, qint64(1)},
                {QStringLiteral("苹果'汁"), -3, -0.25, d.addDays(-40), false, qint64(2)},
                {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                {QString(), 0, 0.0, d.addYears(-30), false, qint64(-9)},
                {QStringLiteral("a%b_c"), 2147483647, 1e300, d.addSecs(59), true,
                 qint64(9007199254740993LL)},
                {QStringLiteral("0001"), 5, 1.5, d, true, qint64(1)},
        };
    }();
    return r;
}

const ColumnPacket &columns()
{
    static const ColumnPacket c = [] {
        DataPacket p;
        p.fields = fields();
        p.records = records();
        return ColumnPacket::fromRows(std::move(p));
    }();
    return c;
}

bool tryFilter(const QString &text)
{
    RecordFilter filter;
    try {
        filter = RecordFilter::compile(text, fields());
    } catch (const ModuleError &e) {
        fuzz::check(!e.message().isEmpty(), "a refused filter without a reason");
        return false;
    }
    const QVector<int> picked = filter.select(columns().columns, columns().recordCount);
    for (int i = 0; i < records().size(); ++i)
        fuzz::check(filter.matches(columns().columns, i) == picked.contains(i),
                    "matches() and select() disagree", text);
    return true;
}

void trySort(const QString &text)
{
    QList<SortKey> keys;
    try {
        keys = ParseSortText(text, fields());
    } catch (const ModuleError &) {
        return;
    }
    QVector<int> a = {0, 1, 2, 3, 4, 5};
    SortRows(a, columns().columns, columns().recordCount, fields(), keys);
    QVector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    fuzz::check(sorted == QVector<int>{0, 1, 2, 3, 4, 5}, "the sort lost or doubled a row", text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The pinyin collator of the sort.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::text(data, size);
    tryFilter(text);
    trySort(text);

    // Builder rows: "label<TAB>condition<TAB>value"; a line "并且" or "或者" relates them.
    QList<ConditionRow> rows;
    for (const QString &line : text.split(u'\n').mid(0, 12)) {
        if (line == QueryWords::And || line == QueryWords::Or) {
            // The builder's list alternates, starting with an expression.
            if (!rows.isEmpty() && !rows.last().isRelation())
                rows.append(ConditionRow::relationRow(line));
            continue;
        }
        const QStringList parts = line.split(u'\t');
        if (parts.size() != 3 || parts.at(0).isEmpty()) // an empty label marks a relation row
            continue;
        if (!rows.isEmpty() && !rows.last().isRelation())
            rows.append(ConditionRow::relationRow(QueryWords::And));
        rows.append(ConditionRow::expression(parts.at(0), parts.at(1), parts.at(2)));
    }
    if (rows.isEmpty() || rows.last().isRelation())
        return 0;
    QString excludeFilter, excludeField;
    const QString condition = BuildCondition(rows, queryFields(), QStringLiteral("cb"), {}, true,
                                             excludeFilter, excludeField);
    // What the builder writes, the filter reads; only a value that is no number for a
    // numeric field may be refused, with the message the user is shown for it.
    try {
        RecordFilter::compile(condition, fields());
        if (!excludeFilter.isEmpty())
            RecordFilter::compile(excludeFilter, fields());
    } catch (const ModuleError &e) {
        const QString why = e.message();
        if (!why.contains(QStringLiteral("录入的数据有误")))
            fuzz::fail("the filter refuses what the condition builder wrote", condition, why);
    }
    return 0;
}
