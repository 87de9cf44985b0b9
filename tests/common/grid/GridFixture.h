/*
 * Builds the line grid shared by the grid tests. billHeaders gives the fourteen captions in column
 * order, and setUpBillGrid adds one column for each caption, right-aligns columns 5 and 7 to 10,
 * hides columns 8 to 10 and sets the row count and footer sums.
 */
#pragma once
// The entry screen's line grid as the tests need it: 14 columns, header, 30 line rows and
// the footer; columns 8 to 10 hidden from the start and read-only.

#include "ColumnGrid.h"

#include <QStringList>

inline const QStringList &billHeaders()
{
    static const QStringList headers{QStringLiteral("商品编码"),     QStringLiteral("商品货号"),
                                     QStringLiteral("商品条码"),     QStringLiteral("商品名称"),
                                     QStringLiteral("整件单位"),     QStringLiteral("整件数量"),
                                     QStringLiteral("零头单位"),     QStringLiteral("零头数量"),
                                     QStringLiteral("合计数量"),     QStringLiteral("原储位编码"),
                                     QStringLiteral("目标储位编码"), QStringLiteral("原因编码"),
                                     QStringLiteral("原因助记符"),   QStringLiteral("原因名称")};
    return headers;
}

inline void setUpBillGrid(TAdvColumnGrid &grid)
{
    for (int i = 0; i < billHeaders().size(); ++i) {
        // Columns 5, 7 and 8 are the quantities, and 9 and 10 are the two location codes.
        const bool right = i == 5 || (i >= 7 && i <= 10);
        TGridColumn &c =
                grid.addColumn(billHeaders().at(i), 64, right ? Qt::AlignRight : Qt::AlignLeft);
        // Width 0, read-only and hidden from the start together keep these three columns out of
        // sight and out of editing.
        if (i >= 8 && i <= 10) {
            c.setWidth(0);
            c.setReadOnly(true);
            c.setHiddenFromStart(true);
        }
    }
    // 32 rows are one header, 30 line rows and the footer.
    grid.setRowCount(32);
    // The footer sums the whole and the loose quantities, columns 5 and 7.
    grid.setFooterSumColumns({5, 7});
    grid.resize(800, 400);
}
