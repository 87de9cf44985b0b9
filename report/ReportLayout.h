#pragma once
// Splits a report into pages: which band goes where on which page, and for which record.
// Heights are fixed per band, so one pass fixes the page count before any text is drawn.

#include "ReportTemplate.h"

#include <QList>
#include <QString>

#include <optional>

struct ReportPlacement
{
    int band = -1;   ///< index into ReportTemplate::bands
    double y = 0;    ///< top of the band on the page, millimetres from the paper's top edge
    int record = -1; ///< the record of the data band's dataset this band shows; -1 = none

    bool operator==(const ReportPlacement &) const = default;
};

struct ReportPageLayout
{
    QList<ReportPlacement> placements;
    int firstRecord = -1; ///< first data record on the page, -1 when it has none
    int recordCount = 0;  ///< data records on the page
};

class ReportLayout
{
public:
    /// Lays out recordCount records of the data band. Page 1 starts with the report title,
    /// then the page header; every page that carries data rows repeats the column header;
    /// the page footer sits at the bottom margin. linesPerPage > 0 breaks after that many
    /// records; 0 fills each page. nullopt and *error when a band can never fit on a page.
    static std::optional<QList<ReportPageLayout>> paginate(const ReportTemplate &report,
                                                           int recordCount, QString *error);
};
