/*
 * Turns a report template and a record count into page layouts. Paginator sorts the visible bands
 * by type, check() rejects templates whose bands can never fit a page, and layPage() fills one
 * page from a ReportPageStart and reports where the next page begins. Each page is built in a
 * fixed order: startPage() places the heading bands from the content top, rows go down until one
 * would not fit above the page footers, then finishPage() closes the table and puts the page
 * footers at the bottom. ReportPaginator forwards to the same class for page-at-a-time use.
 * paginate() runs check() once and chains layPage() until no next page remains.
 */
#include "ReportLayout.h"

#include <QStringList>

namespace {
// Rounding slack so that rows that fill a page exactly are not pushed to the next one.
constexpr double kEpsilon = 1e-6;

class Paginator
{
public:
    Paginator(const ReportTemplate &report, int recordCount, ReportLayout::Measure measure)
        : m_report(report)
        , m_recordCount(recordCount)
        , m_measure(std::move(measure))
    {
        // Only visible bands are indexed, so every later lookup by type skips hidden ones and
        // keeps the template's order.
        for (int i = 0; i < report.bands.size(); ++i) {
            const ReportBand &b = report.bands.at(i);
            if (b.visible)
                m_byType[int(b.type)] << i;
        }
        const QRectF content = report.page.contentRect();
        m_top = content.top();
        // Everything above the page footers is usable; e.g. a content bottom of 287 mm with one 10
        // mm page footer gives 277.
        m_footerTop = content.bottom() - height(ReportBandType::PageFooter);
        const QList<int> &data = bands(ReportBandType::MasterData);
        // Only the first visible MasterData band carries rows. Without one the record count
        // becomes 0, so layPage() places no rows and goes straight on to the summary.
        if (!data.isEmpty()) {
            m_dataBand = data.first();
            m_linesPerPage = report.bands.at(m_dataBand).linesPerPage;
        } else {
            m_recordCount = 0;
        }
    }

    // Returns a message naming the first problem found, or an empty string. room is the height
    // between the content top and the page footers.
    QString check() const
    {
        const double room = m_footerTop - m_top;
        // Each band alone must fit in room. A page footer is compared against room plus its own
        // height, because room was measured with the footers already taken off.
        for (const ReportBand &b : m_report.bands)
            if (b.visible &&
                b.height >
                        (b.type == ReportBandType::PageFooter ? room + b.height : room) + kEpsilon)
                return QStringLiteral("带区 %1 太高，一页放不下").arg(b.name);
        // A page must hold its heading bands and one data row, or paging never ends.
        const QList<ReportBandType> firstPage = {
                ReportBandType::ReportTitle, ReportBandType::PageHeader,
                ReportBandType::ColumnHeader, ReportBandType::MasterData,
                ReportBandType::ColumnFooter};
        const QList<ReportBandType> lastPage = {ReportBandType::PageHeader,
                                                ReportBandType::ReportSummary};
        // Both sets are summed at base heights: the first page's headings with one data row and
        // the column footer, and a summary-only page with its page header. names lists only bands
        // that take space, for the message.
        for (const QList<ReportBandType> &set : {firstPage, lastPage}) {
            double total = 0;
            QStringList names;
            for (const ReportBandType type : set) {
                for (const int i : bands(type)) {
                    const ReportBand &b = m_report.bands.at(i);
                    // Only one row of the data band has to fit.
                    total += b.height;
                    if (b.height > 0)
                        names << b.name;
                }
            }
            if (total > room + kEpsilon)
                return QStringLiteral("带区 %1 合起来太高，一页放不下").arg(names.join(u'、'));
        }
        return QString();
    }

    // One page from where it begins; the same steps as a run through the whole report, cut
    // at the page's end.
    ReportPageLayout layPage(int index, const ReportPageStart &start,
                             std::optional<ReportPageStart> *next)
    {
        // The page is rebuilt from start alone: m_lastRecord comes from start and startPage()
        // resets m_page, so any page can be laid out again once its start is known.
        m_pageIndex = index;
        m_lastRecord = start.lastRecord;
        startPage(!start.summaryOnly);
        if (!start.summaryOnly) {
            // Rows begin after start.lastRecord; h is measured once and handed to place().
            for (int r = m_lastRecord + 1; r < m_recordCount; ++r) {
                const double h = bandHeight(m_dataBand, r);
                // linesPerPage counts only this page's rows; 0 turns the limit off.
                const bool full = m_linesPerPage > 0 && m_page.recordCount >= m_linesPerPage;
                // A row never splits; one taller than a whole page stands alone on its page.
                if (full || (!fits(h + height(ReportBandType::ColumnFooter)) &&
                             !(m_page.recordCount == 0 && m_pageIndex > 0))) {
                    // The fit test keeps room for the column footer below the row. On page 0 the
                    // first row may not fit after the title and headings, which leaves the page
                    // with no rows; the next page then takes that row even if it overflows.
                    finishPage();
                    *next = ReportPageStart{m_lastRecord, false};
                    return m_page;
                }
                // firstRecord is set once per page, by the page's first row.
                if (m_page.recordCount == 0)
                    m_page.firstRecord = r;
                place(m_dataBand, r, h);
                m_lastRecord = r;
                ++m_page.recordCount;
            }
            // The table closes after the last row so that the summary follows the column footer.
            // Clearing m_tableOpen keeps finishPage() from adding the footer a second time.
            if (m_tableOpen)
                placeAll(ReportBandType::ColumnFooter, m_lastRecord);
            m_tableOpen = false;
            // A summary that does not fit goes alone to a further page, started with summaryOnly
            // so that page opens no table.
            if (!fits(height(ReportBandType::ReportSummary))) {
                finishPage();
                *next = ReportPageStart{m_lastRecord, true};
                return m_page;
            }
        }
        // On a summaryOnly page the summary is placed without a fit test; check() has already made
        // sure page header and summary fit together.
        placeAll(ReportBandType::ReportSummary, m_lastRecord);
        finishPage();
        *next = std::nullopt;
        return m_page;
    }

private:
    const QList<int> &bands(ReportBandType type) const { return m_byType[int(type)]; }

    // Sum of the template heights of all visible bands of one type; 0 when there are none.
    double height(ReportBandType type) const
    {
        double h = 0;
        for (const int i : bands(type))
            h += m_report.bands.at(i).height;
        return h;
    }

    // True when a band of height h still ends above the page footers, with kEpsilon of slack.
    bool fits(double h) const { return m_y + h <= m_footerTop + kEpsilon; }

    // A stretching band takes its measured height for the record, but never less than its template
    // height. Without a measure function every band keeps its template height.
    double bandHeight(int band, int record) const
    {
        const ReportBand &b = m_report.bands.at(band);
        if (!b.stretch || !m_measure)
            return b.height;
        return qMax(b.height, m_measure(band, record));
    }

    void place(int band, int record) { place(band, record, bandHeight(band, record)); }

    // A row measured once: measuring is most of the time of a long report's layout.
    void place(int band, int record, double h)
    {
        const ReportBand &b = m_report.bands.at(band);
        // A height is stored only when the band grew; -1 means the band's own height. E.g. a 6 mm
        // band measured at 9 stores 9, while one measured at 4 stores -1, because bandHeight()
        // already returned 6.
        m_page.placements << ReportPlacement{band, m_y, record, h > b.height ? h : -1};
        m_y += h;
    }

    void placeAll(ReportBandType type, int record)
    {
        for (const int i : bands(type))
            place(i, record);
    }

    // The record that heading bands show: the next one to be placed, clamped to the last record
    // once all are placed. E.g. 5 records with lastRecord 4 give 4; with no records at all the
    // result is -1.
    int nextRecord() const
    {
        if (m_recordCount == 0)
            return -1;
        return qMin(m_lastRecord + 1, m_recordCount - 1);
    }

    // Resets the page and places heading bands from the content top: the report title on page 0
    // only, the page header on every page, and the column header while the table is open.
    void startPage(bool withTable)
    {
        m_page = ReportPageLayout();
        m_y = m_top;
        if (m_pageIndex == 0)
            placeAll(ReportBandType::ReportTitle, nextRecord());
        placeAll(ReportBandType::PageHeader, nextRecord());
        // The first page shows the column headings even for an empty table.
        m_tableOpen = withTable && (m_pageIndex == 0 || m_lastRecord + 1 < m_recordCount);
        if (m_tableOpen)
            placeAll(ReportBandType::ColumnHeader, nextRecord());
    }

    // Closes an open table, then jumps to m_footerTop so page footers always sit at the bottom,
    // whatever space is left. Footers show the page's last row, or the next record when no row has
    // been placed yet.
    void finishPage()
    {
        if (m_tableOpen)
            placeAll(ReportBandType::ColumnFooter, m_lastRecord);
        m_tableOpen = false;
        const int record = m_lastRecord >= 0 ? m_lastRecord : nextRecord();
        m_y = m_footerTop;
        placeAll(ReportBandType::PageFooter, record);
    }

    const ReportTemplate &m_report;
    int m_recordCount = 0;
    ReportLayout::Measure m_measure;
    // One list per band type, indexed by the enum's integer value.
    QList<int> m_byType[int(ReportBandType::PageFooter) + 1];
    int m_dataBand = -1;
    int m_linesPerPage = 0;
    double m_top = 0;
    double m_footerTop = 0;
    double m_y = 0;
    // Last record placed so far, -1 before any; layPage() starts from it and moves it forward row
    // by row.
    int m_lastRecord = -1;
    // True while a column header has been placed and its column footer is still owed.
    bool m_tableOpen = false;
    int m_pageIndex = 0;
    ReportPageLayout m_page;
};
} // namespace

// Gives the header's pimpl a name for the local Paginator.
class ReportPaginator::Impl : public Paginator
{
public:
    using Paginator::Paginator;
};

// Negative record counts are treated as 0, as in paginate().
ReportPaginator::ReportPaginator(const ReportTemplate &report, int recordCount, Measure measure)
    : d(std::make_unique<Impl>(report, qMax(0, recordCount), measure))
{
}

ReportPaginator::~ReportPaginator() = default;

QString ReportPaginator::check() const
{
    return d->check();
}

ReportPageLayout ReportPaginator::layPage(int index, const ReportPageStart &start,
                                          std::optional<ReportPageStart> *next)
{
    return d->layPage(index, start, next);
}

// Each layPage() call writes the next page's start into start, and the loop stops once it writes
// nullopt. The page index is the count of pages so far, so only the first page gets the title. A
// template that fails check() yields nullopt, with the message in *error when error is given.
std::optional<QList<ReportPageLayout>> ReportLayout::paginate(const ReportTemplate &report,
                                                              int recordCount, QString *error,
                                                              const Measure &measure)
{
    Paginator p(report, qMax(0, recordCount), measure);
    const QString fault = p.check();
    if (!fault.isEmpty()) {
        if (error)
            *error = fault;
        return std::nullopt;
    }
    QList<ReportPageLayout> pages;
    std::optional<ReportPageStart> start = ReportPageStart{};
    while (start) {
        const ReportPageStart here = *start;
        pages << p.layPage(int(pages.size()), here, &start);
    }
    return pages;
}

// Negative needs count as 0. With no columns or no width, the needs come back unchanged.
QList<double> ReportLayout::fitColumns(const QList<double> &needed, double width,
                                       const QList<double> &minimum)
{
    double total = 0;
    for (const double w : needed)
        total += qMax(0.0, w);
    if (needed.isEmpty() || width <= 0)
        return needed;
    QList<double> out;
    // Everything fits, so widths grow in proportion, e.g. needs 20 and 30 in a width of 100 become
    // 40 and 60. All-zero needs share the width equally.
    if (total <= width) {
        const double f = total > 0 ? width / total : 0;
        for (const double w : needed)
            out << (total > 0 ? qMax(0.0, w) * f : width / needed.size());
        return out;
    }
    // A column's floor: its minimum, never more than it needs.
    QList<double> floor;
    double floors = 0;
    for (int i = 0; i < needed.size(); ++i) {
        const double w = qMax(0.0, needed.at(i));
        // minimum.value(i) is 0 past the end of minimum, so a column without a minimum can shrink
        // to nothing.
        floor << qMin(w, qMax(0.0, minimum.value(i)));
        floors += floor.last();
    }
    // Even the floors overflow, so each floor is scaled by width / floors, e.g. floors 30 and 50
    // in 60 become 22.5 and 37.5.
    if (floors > width) {
        const double f = width / floors;
        for (const double w : floor)
            out << w * f;
        return out;
    }
    // A column's width under cap c: its need cut down to c, but never below its floor.
    const auto capped = [&](int i, double cap) {
        return qMax(floor.at(i), qMin(qMax(0.0, needed.at(i)), cap));
    };
    // The largest cap c with sum(max(floor, min(w, c))) <= width.
    double lo = 0;
    double hi = 0;
    for (const double w : needed)
        hi = qMax(hi, w);
    // At cap 0 the sum is floors, which fits; at the widest need it is the full total, which does
    // not. So 60 halvings close in on the cap. E.g. needs 10, 50 and 60 in 80 with no minimums
    // give a cap of 35 and widths 10, 35, 35.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        double sum = 0;
        for (int k = 0; k < needed.size(); ++k)
            sum += capped(k, mid);
        (sum <= width ? lo : hi) = mid;
    }
    double sum = 0;
    for (int i = 0; i < needed.size(); ++i) {
        out << capped(i, lo);
        sum += out.last();
    }
    // What rounding leaves goes to the capped columns.
    int narrowed = 0;
    // lo stops just under the exact cap, so sum falls a hair short of width. narrowed counts the
    // columns below their need; when every column got its need, nothing is added.
    for (int i = 0; i < out.size(); ++i)
        narrowed += needed.at(i) > out.at(i) ? 1 : 0;
    if (narrowed > 0)
        for (int i = 0; i < out.size(); ++i)
            if (needed.at(i) > out.at(i))
                out[i] += (width - sum) / narrowed;
    return out;
}
