#pragma once
// The fields of the detail query's result as the builder sees them: name, label, type, the
// Tag that picks the alias, and whether the grid shows the column.

#include "QueryCondition.h"

inline QList<QueryField> detailQueryFields()
{
    const auto s = FieldType::String;
    return {
            {QStringLiteral("f_djh"), QStringLiteral("报损单号"), s, 2, true},
            {QStringLiteral("f_dnxh"), QStringLiteral("单内序号"), FieldType::Integer, 2, true},
            {QStringLiteral("f_spbm"), QStringLiteral("商品编码"), s, 2, true},
            {QStringLiteral("f_spmc"), QStringLiteral("商品名称"), s, 3, true},
            {QStringLiteral("f_zdrq"), QStringLiteral("制单日期"), s, 1, true},
            {QStringLiteral("f_zdrbm"), QStringLiteral("制单人编码"), s, 1, true},
            {QStringLiteral("f_zdrmc"), QStringLiteral("制单人名称"), s, 0, true},
            {QStringLiteral("f_qrrq"), QStringLiteral("确认日期"), s, 0, true},
            {QStringLiteral("f_qrrbm"), QStringLiteral("确认人编码"), s, 0, true},
            {QStringLiteral("f_qrrmc"), QStringLiteral("确认人名称"), s, 0, true},
            {QStringLiteral("f_zt"), QStringLiteral("确认状态"), s, 1, true},
            {QStringLiteral("f_bssl"), QStringLiteral("报损数量"), FieldType::Float, 2, true},
            {QStringLiteral("f_ycwbm"), QStringLiteral("源储位编码"), s, 2, true},
            {QStringLiteral("f_mbcwbm"), QStringLiteral("目标储位编码"), s, 2, true},
            {QStringLiteral("f_yybm"), QStringLiteral("原因编码"), s, 2, false},
            {QStringLiteral("f_yymc"), QStringLiteral("原因名称"), s, 4, false},
            {QStringLiteral("f_ywxh"), QStringLiteral("移位序号"), FieldType::Integer, 2, false},
    };
}

inline const QString kDetailAliases = QStringLiteral(" zb,cb,spda,yy");

inline ConditionRow expr(const QString &caption, const QString &condition, const QString &value)
{
    return ConditionRow::expression(caption, condition, value);
}
inline ConditionRow rel(const QString &word)
{
    return ConditionRow::relationRow(word);
}

/// The rows as "caption/condition/value/relation" texts, so that a failed comparison shows
/// which row differs.
inline QStringList describe(const QList<ConditionRow> &rows)
{
    QStringList out;
    for (const ConditionRow &r : rows)
        out.append(QStringList{r.caption, r.condition, r.value, r.relation}.join(u'/'));
    return out;
}
