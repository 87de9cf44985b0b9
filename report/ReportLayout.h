#pragma once
// Splits a report into pages: which band goes where on which page, and for which record.
// A stretching band is measured per record first, so one pass still fixes the page count
// before any text is drawn.

#include "ReportTemplate.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct ReportPlacement
{
    int band = -1;      ///< index into ReportTemplate::bands
    double y = 0;       ///< top of the band on the page, millimetres from the paper's top edge
    int record = -1;    ///< the record of the data band's dataset this band shows; -1 = none
    double height = -1; ///< the band's height here when it grew with its texts; <0 = its own

    bool operator==(const ReportPlacement &) const = default;
};

struct ReportPageLayout
{
    QList<ReportPlacement> placements;
    int firstRecord = -1; ///< first data record on the page, -1 when it has none
    int recordCount = 0;  ///< data records on the page

    bool operator==(const ReportPageLayout &) const = default;
};

/// Where a page begins, all that is needed to lay it out again without the pages before it.
struct ReportPageStart
{
    int lastRecord = -1;      ///< the last data record placed on the pages before
    bool summaryOnly = false; ///< the table ended on the page before; only the summary is left

    bool operator==(const ReportPageStart &) const = default;
};

/// Lays out one page at a time, so that a long report keeps only where each page begins and
/// lays out a page's bands again when the page is shown or printed.
class ReportPaginator
{
public:
    using Measure = std::function<double(int band, int record)>;
    ReportPaginator(const ReportTemplate &report, int recordCount, Measure measure = {});
    ~ReportPaginator();
    ReportPaginator(const ReportPaginator &) = delete;
    ReportPaginator &operator=(const ReportPaginator &) = delete;

    /// Empty, or why a band can never fit on a page.
    QString check() const;
    /// Page index (0-based) beginning at start. *next: where the page after it begins, or
    /// nullopt when this is the last page.
    ReportPageLayout layPage(int index, const ReportPageStart &start,
                             std::optional<ReportPageStart> *next);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

class ReportLayout
{
public:
    /// Lays out recordCount records of the data band. Page 1 starts with the report title,
    /// then the page header; every page that carries data rows repeats the column header;
    /// the page footer sits at the bottom margin. linesPerPage > 0 breaks after that many
    /// records; 0 fills each page. nullopt and *error when a band can never fit on a page.
    /// measure (optional) gives a band's height for a record; a row taller than a page is
    /// placed alone on a page and cut at its bottom.
    using Measure = std::function<double(int band, int record)>;
    /// Column widths for a table: the widths the contents need, stretched evenly to fill
    /// width when they are narrower; when wider, the widest columns give way down to one
    /// common width (their text wraps) so that the rest keep what they need. No column gives
    /// way below its minimum (the widest text it cannot wrap, such as a number); where the
    /// minimums alone are wider than width, they are all narrowed alike and the caller draws
    /// the table's texts that much smaller.
    static QList<double> fitColumns(const QList<double> &needed, double width,
                                    const QList<double> &minimum = {});

    static std::optional<QList<ReportPageLayout>> paginate(const ReportTemplate &report,
                                                           int recordCount, QString *error,
                                                           const Measure &measure = {});
};
