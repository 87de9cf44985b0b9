#pragma once
// Splits a report into pages: which band goes where on which page, and for which record.
// A stretching band is measured per record first, so one pass still fixes the page count
// before any text is drawn.

#include "ReportTemplate.h"

#include <QList>
#include <QString>

#include <functional>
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
    /// common width (their text wraps) so that the rest keep what they need.
    static QList<double> fitColumns(const QList<double> &needed, double width);

    static std::optional<QList<ReportPageLayout>> paginate(const ReportTemplate &report,
                                                           int recordCount, QString *error,
                                                           const Measure &measure = {});
};
