#pragma once
// Builds a demo database for the reference host: goods tree, barcodes and packs,
// sub-codes, manufacturers, reasons, bundles, business states and controls, departments,
// stock, system parameters, operators with rights, and bills over several months.

#include <QString>
#include <cstdint>

struct sqlite3;

struct DemoOptions
{
    int goodsCount = 3000;   ///< leaf goods items (classification nodes come on top)
    int billMonths = 2;      ///< months with bills, ending with the open month
    int linesPerMonth = 400; ///< bill lines in each of those months
    int monthsBack = 3;      ///< the start month "qyny" lies this many months before
                             ///< the open month (at least billMonths - 1)
    int stockMonths = 0;     ///< months with rows in the monthly stock tables, ending
                             ///< with the open month; 0: every month
    QString openMonth;       ///< "dqny", yyyymm; empty: the month of today
    QString today;           ///< yyyymmdd, last making date of open-month bills; empty:
                             ///< the clock (or the open month's last day when the clock
                             ///< lies in another month)
    std::uint64_t seed = 20240601;

    /// The benchmark set: 200 000 goods, 12 months of 100 000 bill lines.
    static DemoOptions scaled();
};

struct DemoSummary
{
    QString startMonth;
    QString openMonth;
    QString today;
    qint64 classNodes = 0;
    qint64 goods = 0;
    qint64 barcodes = 0;
    qint64 stockRows = 0;
    qint64 bills = 0;
    qint64 billLines = 0;
};

class DemoData
{
public:
    /// Fills an empty database (schema included) in one transaction. Answers false and a
    /// readable *error when anything fails; the transaction is then rolled back.
    static bool build(sqlite3 *db, const DemoOptions &options, QString *error,
                      DemoSummary *summary = nullptr);
    /// Builds a new database file at path, replacing an existing one only on success.
    static bool build(const QString &path, const DemoOptions &options, QString *error,
                      DemoSummary *summary = nullptr);

    /// The options resolved against the clock: open month, today and start month set.
    static DemoOptions resolved(const DemoOptions &options, QString *startMonth);
};
