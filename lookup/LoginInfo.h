#pragma once
// The login information of a screen: accounting month, server date and time, operator
// name and the system parameters the screens need.

#include "LookupSet.h"

#include <QString>

class CoorDisp;

struct TsysmsgInfo
{
    QString StartMonth;                ///< "qyny" (member 0)
    QString YearMonth;                 ///< GetYearMonth (member 1)
    QString DatabaseType;              ///< the engine's database type, always copied
    QString DateTime;                  ///< GetServerDateTime (member 2), as the host gives it
    QString Date;                      ///< first 8 characters of GetServerDate (member 3)
    QString UserCode;                  ///< set by the screen before loading
    QString UserName;                  ///< f_zymc of GetOperatorTable (member 4)
    QString UnitType;                  ///< "dwlx", loaded with any parameter
    QString ChainCode;                 ///< "dybm" (member 13)
    QString QtyFormat;                 ///< "0." and "sljd" zeros (member 14)
    bool PurchasePriceControl = false; ///< "jjkz" = "1" (member 16)
    int PurchaseCostMethod = 0;        ///< "jjcbhsff" (member 20)
    int CostCarryMethod = 0;           ///< "cbjzfs" (member 23)
    int ReceiveQtyLimit = 0;           ///< "psxzsl", 100000 when missing (member 77)
};

/// Which items LoadLoginInfo fetches (members 0 to 135).
using TLoginItems = LookupSet<136>;
namespace LoginItem {
inline constexpr int StartMonth = 0;
inline constexpr int YearMonth = 1;
inline constexpr int DateTime = 2;
inline constexpr int Date = 3;
inline constexpr int UserName = 4;
inline constexpr int ChainCode = 13;
inline constexpr int QtyFormat = 14;
inline constexpr int PurchasePriceControl = 16;
inline constexpr int PurchaseCostMethod = 20;
inline constexpr int CostCarryMethod = 23;
inline constexpr int ReceiveQtyLimit = 77;
} // namespace LoginItem

/**
 * Fetches the requested items from the coordinator into info, in a fixed order; the first
 * failure ends it with false and its text in errorText, the items loaded before it staying
 * in info. unitType receives "dwlx" whenever system parameters are read. Never throws: an
 * exception on the way becomes false with its message.
 */
bool LoadLoginItems(CoorDisp &coordinator, const QString &databaseType, TsysmsgInfo &info,
                    const TLoginItems &items, QString &errorText, QString &unitType);
