#pragma once
// The detail query's lines made up for the benches that write or print them: its 14
// columns, a made-up year of bills, goods and dates, two bills in three confirmed.

#include <QString>

#include <array>

namespace DetailLines {

inline constexpr int kColumns = 14;
inline const char *const kTitles[kColumns] = {
        "报损单号",   "单内序号",     "商品编码",   "商品名称",  "报损数量",
        "源储位编码", "目标储位编码", "确认状态",   "制单日期",  "制单人编码",
        "制单人名称", "确认日期",     "确认人编码", "确认人名称"};
// Column 1 is an integer, column 4 a quantity; the rest text.
inline bool numberColumn(int c)
{
    return c == 1 || c == 4;
}

/// Line i's cells as the detail query answers and prints them.
inline std::array<QString, kColumns> line(int i)
{
    const int bill = i / 20;
    const int day = 1 + (bill / 150) % 28;
    const int month = 1 + (bill / 4200) % 12;
    const QString date = QStringLiteral("2024%1%2")
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(day, 2, 10, QLatin1Char('0'));
    const bool confirmed = bill % 3 != 0;
    return {date + QStringLiteral("%1").arg(bill % 10000, 4, 10, QLatin1Char('0')),
            QString::number(i % 20),
            QStringLiteral("0%1").arg(100000 + (i * 7919) % 200000),
            QStringLiteral("商品%1号 规格%2").arg((i * 7919) % 200000).arg(i % 7),
            QString::number((i % 37) * 1.5 + 1),
            QStringLiteral("RQC"),
            QStringLiteral("RDA"),
            confirmed ? QStringLiteral("确认") : QStringLiteral("未确认"),
            date,
            QStringLiteral("0001"),
            QStringLiteral("张三"),
            confirmed ? date : QString(),
            confirmed ? QStringLiteral("0002") : QString(),
            confirmed ? QStringLiteral("李四") : QString()};
}

} // namespace DetailLines
