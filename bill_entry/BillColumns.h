#pragma once
// The columns of the bill screens' line grid, which the bill's rules name when they send
// the clerk back to a cell.

/// Grid columns of the bill screens.
namespace BillCol {
enum : int {
    GoodsCode = 0,
    ArticleNo = 1,
    Barcode = 2,
    GoodsName = 3,
    PackUnit = 4,
    Whole = 5,
    LooseUnit = 6,
    Loose = 7,
    Total = 8,
    SourceLocation = 9,
    TargetLocation = 10,
    ReasonCode = 11,
    ReasonMnemonic = 12,
    ReasonText = 13,
    Count = 14,
};
} // namespace BillCol
