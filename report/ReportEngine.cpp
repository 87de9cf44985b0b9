/*
 * Turns a report template and its bound datasets into pages that are painted, printed, exported to
 * PDF or PNG, or saved as a prepared report. Loading a template and binding data only record state
 * and drop any pagination. begin() snapshots every binding and the variables, checks the texts,
 * and creates a paginator that measures bands through measureBand. Page starts are then counted
 * lazily, one page at a time. Pages are built on demand and kept in a small most-recently-used
 * cache, charged against a process-wide memory budget. A prepared report read back from JSON
 * freezes its stored pages, so it prints without any data.
 */
#include "ReportEngine.h"

#include "ClientDataSet.h"
#include "PathGuard.h"
#include "ReportFonts.h"
#include "ReportItemPainter.h"
#include "ReportNumberFormat.h"
#include "ReportText.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <climits>
#include <new>

namespace {

/// A ClientDataSet's packet as it was when the report was prepared (shared, not copied).
class PacketSource final : public ReportDataSource
{
public:
    // Holds the packet and the record that was current when begin() ran; begin() turns an
    // out-of-range current record into -1.
    PacketSource(DataPacket packet, int current)
        : m_packet(std::move(packet))
        , m_current(current)
    {
    }
    const QList<FieldDef> &fields() const override { return m_packet.fields; }
    int recordCount() const override { return int(m_packet.records.size()); }
    QVariant value(int record, int field) const override
    {
        // Callers keep record within 0..recordCount()-1: fieldText, outputOf and sum all check it
        // against the snapshot's count before reading.
        return m_packet.records.at(record).value(field);
    }
    int currentRecord() const override { return m_current; }

private:
    DataPacket m_packet;
    int m_current = -1;
};
// Every dataset, variable and field lookup goes through this key, so " Orders " and "orders" name
// the same binding.
QString key(const QString &name)
{
    return name.trimmed().toLower();
}

// Example: ("Orders", " Qty") gives "orders.qty"; field display formats and cached sums are stored
// under this form.
QString fieldKey(const QString &dataset, const QString &field)
{
    return key(dataset) + u'.' + key(field);
}

// Only these integer and floating types count as numbers. A string of digits or a bool does not,
// so such values never get a number format or a kept numeric value.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// An invalid value gives empty text. A number with a format goes through ReportNumberFormat. A
// double or float without a format goes through its plain form, and integers keep their own text.
// Dates and date-times use fixed ISO-like patterns, and anything else uses QVariant's own
// conversion.
QString valueText(const QVariant &v, const QString &format)
{
    if (!v.isValid())
        return QString();
    if (isNumber(v)) {
        if (!format.isEmpty())
            return ReportNumberFormat::format(v.toDouble(), format);
        if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
            return ReportNumberFormat::plain(v.toDouble());
        return v.toString();
    }
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}
} // namespace

// Delegates to the assignment operator, so both paths share one rule for what is carried over and
// what is rebuilt.
TReportEngine::TReportEngine(const TReportEngine &other)
{
    *this = other;
}

// Copies the template, the bindings, the variables, the formats and any frozen pages, but not the
// per-preparation caches. A copy of a live engine that was prepared runs prepare() itself, which
// takes fresh snapshots and counts every page again. A failure there is left in m_error.
TReportEngine &TReportEngine::operator=(const TReportEngine &other)
{
    if (this == &other)
        return *this;
    // The pages are not shared: a paginator reads its own engine's template.
    invalidate();
    m_template = other.m_template;
    m_loaded = other.m_loaded;
    m_error = other.m_error;
    m_loadError = other.m_loadError;
    m_datasets = other.m_datasets;
    m_variables = other.m_variables;
    m_fieldFormats = other.m_fieldFormats;
    // These caches are cleared because FieldRef entries point into the other engine's m_snapshots,
    // and columns and sums belong to its data.
    m_snapshots.clear();
    m_dataSetName.clear();
    m_tokens.clear();
    m_columns.clear();
    m_fieldRefs.clear();
    m_sums.clear();
    m_frozen = other.m_frozen;
    m_frozenPages = other.m_frozenPages;
    m_frozenOutputs = other.m_frozenOutputs;
    m_highlight = other.m_highlight;
    m_progress = other.m_progress;
    m_cancelled = false;
    // A frozen copy needs no paginator. m_starts is only sized to the page count, which is what
    // the total-pages token and the page loops read.
    if (m_frozen) {
        m_starts.resize(other.m_starts.size());
        m_counted = true;
        m_prepared = other.m_prepared;
    } else if (other.m_prepared) {
        prepare();
    }
    return *this;
}

// Records the message and answers false, so callers can write "return fail(...)".
bool TReportEngine::fail(const QString &error)
{
    m_error = error;
    return false;
}

// Clears all pagination first. On a parse failure the template becomes empty and the load error is
// kept, so a later begin() reports the same reason. On success the engine leaves frozen mode, the
// token cache for the old texts is dropped, and any page setup kept for this template's name is
// applied.
bool TReportEngine::loadFromBytes(const QByteArray &bytes)
{
    invalidate();
    QString error;
    std::optional<ReportTemplate> t = ReportTemplate::fromJson(bytes, &error);
    if (!t) {
        m_template = ReportTemplate();
        m_loaded = false;
        m_loadError = error;
        return fail(error);
    }
    m_template = std::move(*t);
    m_loaded = true;
    m_frozen = false;
    m_frozenPages.clear();
    m_frozenOutputs.clear();
    m_tokens.clear();
    m_loadError.clear();
    m_error.clear();
    // Must come after m_template is set: the kept setups are looked up by the template's name, and
    // fitting may rescale its items.
    applyKeptPageSetup();
    return true;
}

// Same as the success path of loadFromBytes, for a template already in memory.
void TReportEngine::loadTemplate(const ReportTemplate &report)
{
    invalidate();
    m_template = report;
    m_loaded = true;
    m_frozen = false;
    m_frozenPages.clear();
    m_frozenOutputs.clear();
    m_tokens.clear();
    m_loadError.clear();
    m_error.clear();
    applyKeptPageSetup();
}

// Bound under the trimmed, lower-case name. A new binding replaces an earlier one of either kind
// under that key, and a null dataset removes it. Nothing is read here: the data are taken by the
// next begin().
void TReportEngine::setDataset(const QString &name, const ClientDataSet *dataset)
{
    invalidate();
    if (dataset)
        m_datasets.insert(key(name), BoundDataset{dataset, nullptr});
    else
        m_datasets.remove(key(name));
}

// The source is not owned. begin() wraps it with a deleter that does nothing, so the caller must
// keep it alive for as long as pages of this preparation are built.
void TReportEngine::setDataset(const QString &name, const ReportDataSource *source)
{
    invalidate();
    if (source)
        m_datasets.insert(key(name), BoundDataset{nullptr, source});
    else
        m_datasets.remove(key(name));
}

// Reads the snapshots, not the bindings. It is null before begin() has run, and after a rebinding
// it still shows the old source until the next begin().
const ReportDataSource *TReportEngine::datasetSource(const QString &name) const
{
    const auto s = m_snapshots.constFind(key(name));
    return s == m_snapshots.constEnd() ? nullptr : s->rows.get();
}

// Does not invalidate: begin() copies the variables into m_usedVariables, so a change shows only
// after the next preparation.
void TReportEngine::setVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(key(name), value);
}

QVariant TReportEngine::variable(const QString &name) const
{
    return m_variables.value(key(name));
}

// Like variables, formats are copied by begin(), so a new format applies from the next preparation
// on.
void TReportEngine::setFieldDisplayFormat(const QString &dataset, const QString &field,
                                          const QString &format)
{
    m_fieldFormats.insert(fieldKey(dataset, field), format);
}

bool TReportEngine::hasBand(const QString &name) const
{
    return m_loaded && m_template.bandIndex(name) >= 0;
}

// Negative counts are refused, and zero is accepted. The engine invalidates its pages before the
// band changes, so no page laid with the old value stays cached.
bool TReportEngine::setBandLinesPerPage(const QString &name, int lines)
{
    const int i = m_template.bandIndex(name);
    if (!m_loaded || i < 0 || lines < 0)
        return false;
    invalidate();
    m_template.bands[i].linesPerPage = lines;
    return true;
}

// A negative height is refused. Any other value invalidates the pages and replaces the band's
// height.
bool TReportEngine::setBandHeight(const QString &name, double millimetres)
{
    const int i = m_template.bandIndex(name);
    if (!m_loaded || i < 0 || millimetres < 0)
        return false;
    invalidate();
    m_template.bands[i].height = millimetres;
    return true;
}

// Runs after the snapshots exist. In each visible band, every text item's text and format are
// parsed, and each field or sum token must name a bound dataset that has that field, compared
// without case. The first miss fails with a message naming it. Hidden bands are not checked.
bool TReportEngine::checkTexts()
{
    auto check = [this](const QString &text) {
        for (const ReportToken &t : ReportText::parse(text)) {
            if (t.kind != ReportToken::Kind::Field && t.kind != ReportToken::Kind::Sum)
                continue;
            const auto s = m_snapshots.constFind(key(t.dataset));
            if (s == m_snapshots.constEnd())
                return fail(QStringLiteral("报表引用的数据集 %1 不存在").arg(t.dataset));
            bool found = false;
            for (const FieldDef &f : s->fields())
                found = found || f.name.compare(t.field, Qt::CaseInsensitive) == 0;
            if (!found)
                return fail(QStringLiteral("数据集 %1 中没有字段 %2").arg(t.dataset, t.field));
        }
        return true;
    };
    for (const ReportBand &b : std::as_const(m_template.bands)) {
        if (!b.visible)
            continue;
        for (const ReportItem &it : b.items)
            if (it.kind == ReportItem::Kind::Text && (!check(it.text) || !check(it.format)))
                return false;
    }
    return true;
}

namespace {
// One budget for the whole process, shared by every engine. Zero, the start value, means no limit.
qint64 &budget()
{
    static qint64 bytes = 0;
    return bytes;
}

// Recent pages kept built: the one shown, its neighbours, the one a search went to.
constexpr int kCachedPages = 8;

// An estimate, not a measure. Each placement costs sizeof(ReportPlacement) + 32, and each item
// costs sizeof(ReportItemOutput) plus 2 bytes per UTF-16 unit of its text and format. Example: an
// item with text "12.50" and format "0.00" adds 18 bytes plus the struct size.
qint64 outputBytes(const QList<QList<ReportItemOutput>> &outputs)
{
    qint64 bytes = 0;
    for (const QList<ReportItemOutput> &placed : outputs) {
        bytes += qint64(sizeof(ReportPlacement)) + 32;
        for (const ReportItemOutput &o : placed)
            bytes += qint64(sizeof(ReportItemOutput)) + 2 * (o.text.size() + o.format.size());
    }
    return bytes;
}
} // namespace

// A negative budget is stored as 0, which turns the limit off.
void TReportEngine::setMemoryBudget(qint64 bytes)
{
    budget() = qMax<qint64>(0, bytes);
}

qint64 TReportEngine::memoryBudget()
{
    return budget();
}

// Adds the counted page starts and every cached page's bytes, and throws std::bad_alloc when the
// new bytes would pass the budget. Example: budget 1000, held 900, charge 200 throws. Callers
// charge before storing, so the new bytes are not yet in held.
void TReportEngine::charge(qint64 bytes) const
{
    if (budget() <= 0)
        return;
    qint64 held = qint64(m_starts.size()) * qint64(sizeof(ReportPageStart));
    for (const PagePtr &p : std::as_const(m_cache))
        held += p->bytes;
    if (held + bytes > budget())
        throw std::bad_alloc();
}

// Drops the paginator, the starts, the built pages and the per-item font pointers, since item
// positions may change. It keeps the snapshots and the column and sum caches, and the fonts shared
// by description.
void TReportEngine::invalidate()
{
    m_prepared = false;
    m_paginator.reset();
    m_starts.clear();
    m_counted = false;
    m_cache.clear();
    m_allPages.clear();
    m_itemFonts.clear();
}

// Everything from a previous preparation is thrown away here, including the field, column and sum
// caches that point into old snapshots.
bool TReportEngine::begin()
{
    invalidate();
    m_snapshots.clear();
    m_columns.clear();
    m_fieldRefs.clear();
    m_sums.clear();
    m_cancelled = false;
    // Texts read these as they were now, whenever a page is built.
    m_usedVariables = m_variables;
    m_usedFormats = m_fieldFormats;
    // The load error is checked after the caches are cleared, so a failed begin() leaves nothing
    // from an earlier run behind.
    if (!m_loaded)
        return fail(m_loadError.isEmpty() ? QStringLiteral("没有载入报表定义") : m_loadError);
    for (auto it = m_datasets.cbegin(); it != m_datasets.cend(); ++it) {
        DatasetSnapshot s;
        if (it->dataset) {
            // The records are shared with the dataset, not copied.
            s.rows = std::make_shared<PacketSource>(it->dataset->data(), it->dataset->recNo());
        } else {
            // Not owned: read where they are.
            s.rows = std::shared_ptr<const ReportDataSource>(it->source,
                                                             [](const ReportDataSource *) {});
        }
        // Counts and current records are fixed per snapshot. A current record outside 0..count-1
        // becomes -1, which fieldText treats as no record.
        s.count = s.rows->recordCount();
        const int rec = s.rows->currentRecord();
        s.current = rec >= 0 && rec < s.count ? rec : -1;
        m_snapshots.insert(it.key(), s);
    }
    int records = 0;
    m_dataSetName.clear();
    // Only a visible master data band gives the paginator records. Without one, records stays 0
    // and m_dataSetName stays empty, so no field uses a placement's record.
    const int data = m_template.bandIndex(ReportBandType::MasterData);
    if (data >= 0 && m_template.bands.at(data).visible) {
        const QString name = m_template.bands.at(data).dataset;
        const auto s = m_snapshots.constFind(key(name));
        if (s == m_snapshots.constEnd())
            return fail(QStringLiteral("报表引用的数据集 %1 不存在").arg(name));
        m_dataSetName = key(name);
        records = s->count;
    }
    if (!checkTexts())
        return false;
    // The paginator calls back into measureBand on this engine, so it must not outlive it.
    // invalidate() and a failed check reset it.
    m_paginator =
            std::make_unique<ReportPaginator>(m_template, records, [this](int band, int record) {
                return measureBand(band, record);
            });
    if (const QString error = m_paginator->check(); !error.isEmpty()) {
        m_paginator.reset();
        return fail(error);
    }
    // The first page always starts at a default start. Later starts come one by one from
    // countOne().
    m_starts << ReportPageStart{};
    m_prepared = true;
    m_error.clear();
    return true;
}

// Makes only page 1 known, so it can be shown before the rest is counted. A frozen report just
// answers whether it is prepared.
bool TReportEngine::prepareFirstPage()
{
    if (m_frozen)
        return m_prepared;
    return begin();
}

// Prepares and counts every page. Progress is reported after every 256th page start, with -1 for
// an unknown total: at 256, 512 and so on.
bool TReportEngine::prepare()
{
    if (m_frozen)
        return m_prepared;
    if (!begin())
        return false;
    // A long report takes a while to count: told as pages done of none yet (-1).
    constexpr int kPagesBetweenTelling = 256;
    // A false answer from the progress callback cancels: the pages are dropped and the engine
    // fails.
    while (countOne())
        if (m_progress && m_starts.size() % kPagesBetweenTelling == 0 &&
            !m_progress(-1, int(m_starts.size()))) {
            m_cancelled = true;
            invalidate();
            return fail(QStringLiteral("已取消。"));
        }
    return true;
}

// Lays the last known page only to learn where the next one starts. The method is const but
// extends the mutable start list. When no next start comes back, counting is finished.
bool TReportEngine::countOne() const
{
    if (m_counted || !m_paginator)
        return false;
    std::optional<ReportPageStart> next;
    const int last = int(m_starts.size()) - 1;
    m_paginator->layPage(last, m_starts.at(last), &next);
    if (!next) {
        m_counted = true;
        // Pages built before showed "?" for the total.
        m_cache.clear();
        return false;
    }
    // Charged before the start is added, so an over-budget throw leaves the list as it was.
    charge(qint64(sizeof(ReportPageStart)));
    m_starts << *next;
    return true;
}

// Counts only until the wanted page is known, or until there are no more pages. Passing INT_MAX
// counts them all.
void TReportEngine::countTo(int page) const
{
    while (page >= m_starts.size() && countOne()) {
    }
}

// Time-sliced counting. The time is checked after each page, so at least one page is counted per
// call while any remain. A negative limit counts to the end. Answers whether the total is now
// known.
bool TReportEngine::countPages(int milliseconds)
{
    if (!m_prepared)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (countOne())
        if (milliseconds >= 0 && clock.elapsed() >= milliseconds)
            break;
    return m_counted;
}

ReportPageLayout TReportEngine::pageLayout(int page) const
{
    const PagePtr built = builtPage(page);
    return built ? built->layout : ReportPageLayout();
}

// A frozen report returns its stored layouts, and an unprepared engine returns an empty list.
// Otherwise every page is counted and the whole list is laid again whenever its size differs.
// These layouts are neither cached as built pages nor charged to the budget.
const QList<ReportPageLayout> &TReportEngine::pages() const
{
    if (m_frozen)
        return m_frozenPages;
    if (!m_prepared) {
        m_allPages.clear();
        return m_allPages;
    }
    countTo(INT_MAX);
    if (m_allPages.size() != m_starts.size()) {
        m_allPages.clear();
        for (int page = 0; page < m_starts.size(); ++page) {
            std::optional<ReportPageStart> next;
            m_allPages << m_paginator->layPage(page, m_starts.at(page), &next);
        }
    }
    return m_allPages;
}

// A cache kept in order of use, newest last. A hit moves to the end. A miss is built, the oldest
// pages are dropped until there is room for one more of the 8, and only then is the new page
// charged, so the dropped pages no longer count.
TReportEngine::PagePtr TReportEngine::builtPage(int page) const
{
    if (!m_prepared || page < 0)
        return nullptr;
    for (int i = int(m_cache.size()) - 1; i >= 0; --i)
        if (m_cache.at(i)->index == page) {
            PagePtr hit = m_cache.at(i);
            if (i != m_cache.size() - 1) {
                m_cache.removeAt(i);
                m_cache << hit;
            }
            return hit;
        }
    PagePtr built = buildPage(page);
    if (!built)
        return nullptr;
    while (m_cache.size() >= kCachedPages)
        m_cache.removeFirst();
    charge(built->bytes);
    m_cache << built;
    return built;
}

// A frozen report copies the stored layout and texts. A live one counts up to the page, lays it,
// and expands every text item of every placement. Other items get an empty output, so outputs line
// up with the band's items by index.
TReportEngine::PagePtr TReportEngine::buildPage(int page) const
{
    auto built = std::make_shared<BuiltPage>();
    built->index = page;
    if (m_frozen) {
        if (page >= m_frozenPages.size())
            return nullptr;
        built->layout = m_frozenPages.at(page);
        built->outputs = m_frozenOutputs.at(page);
    } else {
        countTo(page);
        if (page >= m_starts.size() || !m_paginator)
            return nullptr;
        std::optional<ReportPageStart> next;
        built->layout = m_paginator->layPage(page, m_starts.at(page), &next);
        // Texts are fixed once per build, so painting, finding and every export see the same.
        for (const ReportPlacement &pl : std::as_const(built->layout.placements)) {
            QList<ReportItemOutput> items;
            const bool groupLine = isGroupLine(pl.band, pl.record);
            for (const ReportItem &it : m_template.bands.at(pl.band).items) {
                items << (it.kind == ReportItem::Kind::Text ? outputOf(it, page, pl)
                                                            : ReportItemOutput());
                // An item runs over only on a group line, only when it is marked runOver, and only
                // when its text is not empty.
                items.last().runs = groupLine && it.runOver && it.kind == ReportItem::Kind::Text &&
                                    !items.last().text.isEmpty();
            }
            built->outputs << items;
        }
    }
    built->bytes = outputBytes(built->outputs);
    return built;
}

// Only master data placements that carry a record can be group lines. The snapshot of the data
// band's dataset decides.
bool TReportEngine::isGroupLine(int band, int record) const
{
    if (record < 0 || m_template.bands.at(band).type != ReportBandType::MasterData)
        return false;
    const auto s = m_snapshots.constFind(m_dataSetName);
    return s != m_snapshots.constEnd() && record < s->count && s->rows->isGroupLine(record);
}

// Parses each distinct text once per engine. Tokens do not depend on data, so the cache lives
// across preparations and is cleared when a template loads.
const QList<ReportToken> &TReportEngine::tokens(const QString &text) const
{
    auto it = m_tokens.constFind(text);
    if (it == m_tokens.constEnd())
        it = m_tokens.insert(text, ReportText::parse(text));
    return *it;
}

// Cached under the dataset and field exactly as written, so differently cased spellings get
// separate entries with the same content. The entry points into m_snapshots, which is why this
// cache is cleared whenever the snapshots are. An unbound dataset gives an entry with a null
// snapshot.
const TReportEngine::FieldRef &TReportEngine::fieldRef(const ReportToken &token) const
{
    const QPair<QString, QString> k(token.dataset, token.field);
    auto it = m_fieldRefs.constFind(k);
    if (it != m_fieldRefs.constEnd())
        return *it;
    FieldRef f;
    const QString dsKey = key(token.dataset);
    const auto s = m_snapshots.constFind(dsKey);
    if (s != m_snapshots.constEnd()) {
        f.snapshot = &*s;
        f.column = column(dsKey, token.field);
        f.inDataBand = dsKey == m_dataSetName;
        f.format = m_usedFormats.value(fieldKey(token.dataset, token.field));
    }
    return *m_fieldRefs.insert(k, f);
}

// Cached by dataset key and lower-case field, including misses as -1, so a missing field is
// searched only once per preparation.
int TReportEngine::column(const QString &datasetKey, const QString &field) const
{
    const QString k = datasetKey + u'.' + key(field);
    auto it = m_columns.constFind(k);
    if (it != m_columns.constEnd())
        return *it;
    int found = -1;
    const auto s = m_snapshots.constFind(datasetKey);
    if (s != m_snapshots.constEnd())
        for (int i = 0; i < s->fields().size() && found < 0; ++i)
            if (s->fields().at(i).name.compare(field, Qt::CaseInsensitive) == 0)
                found = i;
    m_columns.insert(k, found);
    return found;
}

// Adds the column over every record of the dataset, not just the page. The total is cached for the
// preparation. Example: values 2, "x" and 3.5 give 5.5.
double TReportEngine::sum(const ReportToken &token) const
{
    const QString k = fieldKey(token.dataset, token.field);
    auto it = m_sums.constFind(k);
    if (it != m_sums.constEnd())
        return *it;
    double total = 0;
    const auto s = m_snapshots.constFind(key(token.dataset));
    const int c = column(key(token.dataset), token.field);
    if (s != m_snapshots.constEnd() && c >= 0)
        for (int r = 0; r < s->count; ++r) {
            // Texts that are no number (a text field) count as nothing, as empty cells do.
            bool ok = false;
            const double d = s->value(r, c).toDouble(&ok);
            if (ok)
                total += d;
        }
    m_sums.insert(k, total);
    return total;
}

// A field of the data band's dataset reads the placement's record. Other datasets, and placements
// without a record such as headers, read the snapshot's current record. A missing column or record
// gives empty text. The item's own format wins over the field's display format.
QString TReportEngine::fieldText(const ReportToken &token, const QString &format,
                                 const ReportPlacement &placement) const
{
    const FieldRef &f = fieldRef(token);
    if (!f.snapshot)
        return QString();
    const int record =
            f.inDataBand && placement.record >= 0 ? placement.record : f.snapshot->current;
    if (f.column < 0 || record < 0 || record >= f.snapshot->count)
        return QString();
    return valueText(f.snapshot->value(record, f.column), format.isEmpty() ? f.format : format);
}

// An unbound dataset prints nothing. A bound one always prints a number, with the same format
// precedence as fields.
QString TReportEngine::sumText(const ReportToken &token, const QString &format) const
{
    if (!m_snapshots.contains(key(token.dataset)))
        return QString();
    const double total = sum(token);
    const QString fmt =
            format.isEmpty() ? m_usedFormats.value(fieldKey(token.dataset, token.field)) : format;
    return fmt.isEmpty() ? ReportNumberFormat::plain(total)
                         : ReportNumberFormat::format(total, fmt);
}

QString TReportEngine::tokenText(const ReportToken &token, const QString &format, int page,
                                 const ReportPlacement &placement) const
{
    switch (token.kind) {
    case ReportToken::Kind::Literal:
        return token.text;
    case ReportToken::Kind::PageNumber:
        // Pages are numbered from 0 inside the engine, so the first page prints 1.
        return QString::number(page + 1);
    case ReportToken::Kind::TotalPages:
        // Not known yet while the pages are being counted.
        return m_counted ? QString::number(m_starts.size()) : QStringLiteral("?");
    case ReportToken::Kind::LineNumber:
        // Line numbers exist only for master data placements. They count records from 1, not
        // placements on the page.
        return placement.record >= 0 && m_template.bands.at(placement.band).type ==
                                                ReportBandType::MasterData
                       ? QString::number(placement.record + 1)
                       : QString();
    case ReportToken::Kind::Variable:
        // A name the caller never set prints as nothing, as an unset variable would.
        return valueText(m_usedVariables.value(key(token.text)), format);
    case ReportToken::Kind::Field:
        return fieldText(token, format, placement);
    case ReportToken::Kind::Sum:
        return sumText(token, format);
    }
    return QString();
}

// The format may hold placeholders of its own. These are expanded first, with no format, and the
// result then formats every token of the text. Example: with format "[fmt]" and variable fmt =
// "0.00", every number prints with two decimals.
QString TReportEngine::expand(const QString &text, const QString &format, int page,
                              const ReportPlacement &placement) const
{
    QString fmt = format;
    if (ReportText::hasPlaceholders(fmt))
        fmt = expand(fmt, QString(), page, placement);
    QString out;
    for (const ReportToken &t : tokens(text))
        out += tokenText(t, fmt, page, placement);
    return out;
}

QString TReportEngine::itemText(int page, int placement, int item) const
{
    return itemOutput(page, placement, item).text;
}

// Out-of-range indices, or a page that cannot be built, give an empty output rather than failing.
ReportItemOutput TReportEngine::itemOutput(int page, int placement, int item) const
{
    const PagePtr built = builtPage(page);
    if (!built || placement < 0 || placement >= built->outputs.size() || item < 0 ||
        item >= built->outputs.at(placement).size())
        return {};
    return built->outputs.at(placement).at(item);
}

// Besides the text, keeps the raw number when the text holds exactly one token that is not
// whitespace. Example: "[qty]" keeps the quantity, while "Qty: [qty]" has two tokens and keeps
// none. Page and line tokens count but give no value. Only number types are kept, with the format
// that applies to them.
ReportItemOutput TReportEngine::outputOf(const ReportItem &it, int page,
                                         const ReportPlacement &placement) const
{
    ReportItemOutput out;
    out.text = expand(it.text, it.format, page, placement);
    QString fmt = it.format;
    if (ReportText::hasPlaceholders(fmt))
        fmt = expand(fmt, QString(), page, placement);
    // One value alone in the text: keep the number behind it.
    const ReportToken *single = nullptr;
    int count = 0;
    for (const ReportToken &t : tokens(it.text))
        if (t.kind != ReportToken::Kind::Literal || !t.text.trimmed().isEmpty()) {
            single = &t;
            ++count;
        }
    if (count != 1)
        return out;
    const ReportToken &t = *single;
    QVariant v;
    if (t.kind == ReportToken::Kind::Variable) {
        v = m_usedVariables.value(key(t.text));
    } else if (t.kind == ReportToken::Kind::Field) {
        const auto snap = m_snapshots.constFind(key(t.dataset));
        if (snap != m_snapshots.constEnd()) {
            const int c = column(key(t.dataset), t.field);
            const int record = key(t.dataset) == m_dataSetName && placement.record >= 0
                                       ? placement.record
                                       : snap->current;
            if (c >= 0 && record >= 0 && record < snap->count)
                v = snap->value(record, c);
        }
        if (fmt.isEmpty())
            fmt = m_usedFormats.value(fieldKey(t.dataset, t.field));
    } else if (t.kind == ReportToken::Kind::Sum) {
        if (m_snapshots.contains(key(t.dataset)))
            v = sum(t);
        if (fmt.isEmpty())
            fmt = m_usedFormats.value(fieldKey(t.dataset, t.field));
    }
    if (isNumber(v)) {
        out.value = v.toDouble();
        out.format = fmt;
    }
    return out;
}

double TReportEngine::placementHeight(int page, int placement) const
{
    const PagePtr built = builtPage(page);
    return built ? heightOf(*built, placement) : 0;
}

// A negative placed height means the placement did not grow, so the band's template height
// applies.
double TReportEngine::heightOf(const BuiltPage &built, int placement) const
{
    if (placement < 0 || placement >= built.layout.placements.size())
        return 0;
    const ReportPlacement &p = built.layout.placements.at(placement);
    return p.height >= 0 ? p.height : m_template.bands.at(p.band).height;
}

namespace {
// Measuring happens at 10 pixels per millimetre.
constexpr double kMeasureScale = 10.0;
// 254 dots per inch is exactly 10 dots per millimetre, which matches kMeasureScale: 254 / 25.4 =
// 10.
constexpr int kMeasureDpi = 254;
} // namespace

QRectF TReportEngine::itemRect(int page, int placement, int item) const
{
    const PagePtr built = builtPage(page);
    return built ? rectOf(*built, placement, item) : QRectF();
}

// The item is grown for the band's placed height and moved by the left margin and the placement's
// y, so the result is in page millimetres.
QRectF TReportEngine::rectOf(const BuiltPage &built, int placement, int item) const
{
    if (placement < 0 || placement >= built.layout.placements.size())
        return {};
    const ReportPlacement &p = built.layout.placements.at(placement);
    const ReportBand &band = m_template.bands.at(p.band);
    if (item < 0 || item >= band.items.size())
        return {};
    return ReportItemPainter::grownRect(band.items.at(item).rect, band.height,
                                        heightOf(built, placement))
            .translated(m_template.page.marginLeft, p.y);
}

// Collects the text items that continue the running item's row: each must start at the current
// right edge, with the same top and height within 0.05 mm and a positive width. The first one
// found extends the edge and the search restarts. A filled item ends the run, keeping what came
// before it. Example: A runs, B is empty, C has text, so the run is [B].
QList<int> TReportEngine::runOf(const BuiltPage &built, int placement, int item) const
{
    QList<int> run;
    if (placement < 0 || placement >= built.outputs.size())
        return run;
    const QList<ReportItemOutput> &outs = built.outputs.at(placement);
    if (item < 0 || item >= outs.size() || !outs.at(item).runs)
        return run;
    const QList<ReportItem> &items =
            m_template.bands.at(built.layout.placements.at(placement).band).items;
    // The items of the same row that follow on edge to edge, as long as they are empty.
    constexpr double kSlack = 0.05;
    const QRectF own = items.at(item).rect;
    double right = own.right();
    for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < items.size(); ++i) {
            const QRectF r = items.at(i).rect;
            if (i == item || items.at(i).kind != ReportItem::Kind::Text ||
                qAbs(r.left() - right) > kSlack || qAbs(r.top() - own.top()) > kSlack ||
                qAbs(r.height() - own.height()) > kSlack || r.width() <= 0)
                continue;
            if (!outs.at(i).text.isEmpty())
                return run;
            run << i;
            right = r.right();
            found = true;
            break;
        }
    }
    return run;
}

// Without a run this is just the item's own rect. With one, the right edge reaches the last
// covered item.
QRectF TReportEngine::itemRunRect(int page, int placement, int item) const
{
    const PagePtr built = builtPage(page);
    if (!built)
        return {};
    QRectF r = rectOf(*built, placement, item);
    const QList<int> run = runOf(*built, placement, item);
    if (!run.isEmpty())
        r.setRight(rectOf(*built, placement, run.last()).right());
    return r;
}

// Asks whether some running item on this placement covers the given item. Each running item's run
// is computed again on each call.
bool TReportEngine::itemRunOver(int page, int placement, int item) const
{
    const PagePtr built = builtPage(page);
    if (!built || placement < 0 || placement >= built->outputs.size())
        return false;
    for (int i = 0; i < built->outputs.at(placement).size(); ++i)
        if (built->outputs.at(placement).at(i).runs && runOf(*built, placement, i).contains(item))
            return true;
    return false;
}

// Table of advances for printable ASCII (32–126). Control characters get -1, which makes
// surelyNarrower give up.
TReportEngine::MeasureFont::MeasureFont(const QFontMetricsF &m)
    : metrics(m)
{
    for (int c = 0; c < 128; ++c)
        ascii[c] = c >= 32 && c < 127 ? metrics.horizontalAdvance(QChar(c)) : -1;
}

// A quick upper bound. It adds per-character advances and answers true only while the sum stays
// within 96% of the width. Example: for width 500, a sum of 470 passes, since the limit is 480,
// while 490 falls back to full measuring. Unknown ASCII, surrogates and non-spacing marks answer
// false. Other characters' advances are memoized.
bool TReportEngine::MeasureFont::surelyNarrower(const QString &text, double width)
{
    // Kerning and shaping change a line's width by far less than this.
    constexpr double kSlack = 0.96;
    double sum = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        double w = -1;
        if (u < 128) {
            w = ascii[u];
        } else if (!ch.isSurrogate() && ch.category() != QChar::Mark_NonSpacing) {
            auto known = other.constFind(u);
            if (known == other.constEnd())
                known = other.insert(u, metrics.horizontalAdvance(ch));
            w = *known;
        }
        if (w < 0)
            return false;
        sum += w;
        if (sum > width * kSlack)
            return false;
    }
    return true;
}

// Returns the band's height grown so that each wrapped text item fits. Only text items with word
// wrap are measured, and running labels on group lines are skipped. Texts are expanded as on page
// index 0, so page tokens measure as page 1.
double TReportEngine::measureBand(int bandIndex, int record) const
{
    const ReportBand &band = m_template.bands.at(bandIndex);
    // A single 1×1 device per process, shared by all engines, so font metrics are taken at the
    // measuring resolution rather than the screen's.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        // 254 / 0.0254 gives 10000 dots per metre.
        const int dpm = qRound(kMeasureDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    const ReportPlacement placement{bandIndex, 0, record, -1};
    double height = band.height;
    // A group line's label stands on one line.
    const bool groupLine = isGroupLine(bandIndex, record);
    for (const ReportItem &it : band.items) {
        if (it.kind != ReportItem::Kind::Text || !it.wordWrap || (groupLine && it.runOver))
            continue;
        const QString text = expand(it.text, it.format, 0, placement);
        if (text.isEmpty())
            continue;
        // The band index sits in the high 32 bits and the item's position in the low bits. The key
        // holds only while the template is unchanged, which is why invalidate() clears this map.
        const qint64 itemKey = (qint64(bandIndex) << 32) | qint64(&it - band.items.constData());
        MeasureFont *font = m_itemFonts.value(itemKey);
        if (!font) {
            // Fonts with the same description share one MeasureFont across items and preparations.
            // The point size is turned into measuring pixels: 9 pt gives 9 × 25.4 / 72 = 3.175 mm,
            // or 31.75 px.
            const QString fontKey = QStringLiteral("%1|%2|%3|%4")
                                            .arg(it.font.family)
                                            .arg(it.font.size)
                                            .arg(it.font.bold)
                                            .arg(it.font.italic);
            std::shared_ptr<MeasureFont> &shared = m_measureFonts[fontKey];
            if (!shared)
                shared = std::make_shared<MeasureFont>(QFontMetricsF(
                        ReportFonts::font(it.font, it.font.size * 25.4 / 72 * kMeasureScale,
                                          kMeasureDpi),
                        &device));
            font = shared.get();
            m_itemFonts.insert(itemKey, font);
        }
        const QFontMetricsF *metrics = &font->metrics;
        // In measuring pixels, after padding on both sides. Example: 30 mm wide with 1 mm padding
        // gives 280.
        const double innerWidth = (it.rect.width() - 2 * it.padding) * kMeasureScale;
        // Most texts fit on one line: that needs no wrapping measure, and one clearly
        // narrower by its characters' widths added up needs no shaping either.
        const bool oneLine = !text.contains(QLatin1Char('\n')) &&
                             (font->surelyNarrower(text, innerWidth) ||
                              metrics->horizontalAdvance(text) <= innerWidth);
        const double neededHeight =
                oneLine ? metrics->height()
                        : metrics->boundingRect(QRectF(0, 0, qMax(1.0, innerWidth), 1e6),
                                                int(it.align) | Qt::TextWordWrap, text)
                                  .height();
        // A little room above and below, and for a device that breaks a line earlier.
        const double textHeight = neededHeight / kMeasureScale + 1.0;
        // The band grows by what the text exceeds its item. Example: a band of 8 mm, an item 6 mm
        // high and text needing 9.2 mm give 8 + 9.2 − 6 = 11.2 mm. The largest growth over all
        // items wins.
        if (textHeight > it.rect.height())
            height = qMax(height, band.height + textHeight - it.rect.height());
    }
    return height;
}

// Empty text finds nothing. Otherwise every page is counted, and the text is matched without case
// against every item output, including the empty outputs of non-text items.
QList<ReportHit> TReportEngine::find(const QString &text) const
{
    QList<ReportHit> hits;
    if (text.isEmpty())
        return hits;
    countTo(INT_MAX);
    for (int page = 0; page < pageCount(); ++page) {
        // Built one at a time and let go, so a search through every page holds one.
        const PagePtr built = buildPage(page);
        if (!built)
            break;
        QList<ReportHit> onPage;
        for (int p = 0; p < built->outputs.size(); ++p)
            for (int i = 0; i < built->outputs.at(p).size(); ++i)
                if (built->outputs.at(p).at(i).text.contains(text, Qt::CaseInsensitive))
                    onPage << ReportHit{page, p, i};
        // Reading order: top to bottom, then left to right.
        std::stable_sort(onPage.begin(), onPage.end(), [&](const ReportHit &a, const ReportHit &b) {
            const QRectF ra = rectOf(*built, a.placement, a.item);
            const QRectF rb = rectOf(*built, b.placement, b.item);
            // Tops within 0.05 mm count as one row and are ordered by left edge.
            if (qAbs(ra.top() - rb.top()) > 0.05)
                return ra.top() < rb.top();
            return ra.left() < rb.left();
        });
        hits << onPage;
    }
    return hits;
}

// Does nothing on an inactive painter. An empty target means the whole device. The page keeps its
// proportions: the scale is the smaller of the two area/page ratios, so a 2100×2970 px area for a
// 210×297 mm page gives 10.
void TReportEngine::paintPage(QPainter &painter, int page, const QRectF &target,
                              bool withHighlight) const
{
    if (!painter.isActive())
        return;
    const PagePtr built = builtPage(page);
    if (!built)
        return;
    ReportPageScale s;
    s.area = target;
    if (s.area.isEmpty())
        s.area = QRectF(0, 0, painter.device()->width(), painter.device()->height());
    const ReportPageSetup &setup = m_template.page;
    s.scale = qMin(s.area.width() / setup.width, s.area.height() / setup.height);
    s.dpiY = painter.device()->logicalDpiY();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QList<ReportPlacement> &placements = built->layout.placements;
    for (int pi = 0; pi < placements.size(); ++pi) {
        const ReportPlacement &pl = placements.at(pi);
        const ReportBand &band = m_template.bands.at(pl.band);
        const ReportPlacedBand placed{QPointF(setup.marginLeft, pl.y), band.height,
                                      heightOf(*built, pi)};
        // A text that runs over is drawn last, in one box with the empty items it covers.
        const QList<ReportItemOutput> &outs = built->outputs.at(pi);
        QList<int> covered;
        QList<int> runs;
        for (int ii = 0; ii < outs.size(); ++ii)
            if (outs.at(ii).runs) {
                runs << ii;
                covered << runOf(*built, pi, ii);
            }
        // Running items and the items they cover are skipped here, so each run is painted once,
        // later, in its widened box.
        for (int ii = 0; ii < band.items.size(); ++ii)
            if (!covered.contains(ii) && !runs.contains(ii))
                ReportItemPainter::paint(painter, s, band.items.at(ii), placed, outs.at(ii).text,
                                         withHighlight && m_highlight &&
                                                 *m_highlight == ReportHit{page, pi, ii});
        for (const int ii : std::as_const(runs)) {
            QRectF box = band.items.at(ii).rect;
            const QList<int> run = runOf(*built, pi, ii);
            if (!run.isEmpty())
                box.setRight(band.items.at(run.last()).rect.right());
            ReportItemPainter::paintRun(
                    painter, s, band.items.at(ii), placed, box, outs.at(ii).text,
                    withHighlight && m_highlight && *m_highlight == ReportHit{page, pi, ii});
        }
    }
    painter.restore();
}

// A negative page, a non-positive dpi or a page that cannot be built gives a null image. The image
// is charged at 4 bytes per pixel before it is allocated, and a failed allocation is thrown as
// std::bad_alloc like a budget overrun.
QImage TReportEngine::renderPage(int page, int dpi) const
{
    if (page < 0 || dpi <= 0 || !builtPage(page))
        return QImage();
    const QSize size(qRound(millimetresToPixels(m_template.page.width, dpi)),
                     qRound(millimetresToPixels(m_template.page.height, dpi)));
    charge(qint64(size.width()) * size.height() * 4);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    // Example: 300 dpi gives about 11811 dots per metre, so the image carries its resolution.
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page);
    return image;
}

void TReportEngine::configurePrinter(QPrinter *printer) const
{
    const double w = m_template.page.width;
    const double h = m_template.page.height;
    // Our margins are part of the page drawing, so the printer's own are none.
    printer->setFullPage(true);
    // The size is given as short side × long side, and the orientation comes from which template
    // side is wider. Example: 297×210 becomes 210×297, landscape. Fuzzy matching lets a standard
    // paper size be chosen when it is close.
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    printer->setPageLayout(QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer->setDocName(m_template.name);
}

// Reports pages done out of the total. A false answer marks the engine cancelled so callers can
// tell a cancel from a failure.
bool TReportEngine::tellProgress(int done) const
{
    if (m_progress && !m_progress(done, pageCount())) {
        m_cancelled = true;
        return false;
    }
    return true;
}

// Counts every page first so the progress total is known. Each page is painted to the full paper
// in device pixels, with a new sheet before every page after the first. A cancel aborts the print
// job.
bool TReportEngine::renderTo(QPrinter *printer, bool withHighlight) const
{
    m_cancelled = false;
    countTo(INT_MAX);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    const QRectF paper(QPointF(0, 0), printer->paperRect(QPrinter::DevicePixel).size());
    for (int i = 0; i < pageCount(); ++i) {
        if (!tellProgress(i)) {
            printer->abort();
            return false;
        }
        if (i > 0 && !printer->newPage())
            return false;
        paintPage(painter, i, paper, withHighlight);
    }
    tellProgress(pageCount());
    return painter.end();
}

// prepare() counts every page before printing, so renderTo's own counting finds nothing left to
// do.
bool TReportEngine::printTo(QPrinter *printer)
{
    if (!printer)
        return fail(QStringLiteral("没有指定打印机"));
    if (!prepare())
        return false;
    configurePrinter(printer);
    const bool printed = renderTo(printer);
    if (!printed && m_cancelled)
        return fail(QStringLiteral("打印已取消。"));
    if (!printed || printer->printerState() == QPrinter::Error)
        return fail(QStringLiteral("打印失败：无法输出到打印机 %1").arg(printer->printerName()));
    return true;
}

// Refuses the path when PathGuard gives a reason, then prepares, and then writes at 300 dpi with
// no page margins, painting each page to the writer's whole size.
bool TReportEngine::exportPdf(const QString &path)
{
    if (const QString why = PathGuard::refusal(path); !why.isEmpty())
        return fail(why);
    if (!prepare())
        return false;
    m_cancelled = false;
    const double w = m_template.page.width;
    const double h = m_template.page.height;
    // Written beside the file and put in its place at the end: a cancelled or failed export
    // leaves no half file, nor takes the old one away.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("WhThBsd"));
        writer.setTitle(m_template.name);
        writer.setPageLayout(QPageLayout(
                QPageSize(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Millimeter, QString(),
                          QPageSize::FuzzyMatch),
                w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("无法写入文件 %1").arg(path));
        for (int i = 0; i < pageCount(); ++i) {
            if (!tellProgress(i)) {
                painter.end();
                file.cancelWriting();
                return fail(QStringLiteral("导出已取消，未写出文件。"));
            }
            if (i > 0)
                writer.newPage();
            paintPage(painter, i, QRectF(0, 0, writer.width(), writer.height()));
        }
        tellProgress(pageCount());
        if (!painter.end())
            return fail(QStringLiteral("无法写入文件 %1").arg(path));
    }
    // A file that stayed empty counts as a failure, and then nothing replaces the old file.
    if (file.size() <= 0 || !file.commit())
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    return true;
}

// The page is checked only after preparing, since the count is unknown before. A non-positive dpi
// gives a null image and fails as a write error.
bool TReportEngine::exportPng(const QString &path, int page, int dpi)
{
    if (!prepare())
        return false;
    if (page < 0 || page >= pageCount())
        return fail(QStringLiteral("没有第 %1 页").arg(page + 1));
    const QImage image = renderPage(page, dpi);
    if (image.isNull() || !image.save(path, "PNG"))
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    return true;
}

bool TReportEngine::printToDefaultPrinter()
{
    if (!prepare())
        return false;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return fail(QStringLiteral("没有安装打印机，无法打印。"));
    QPrinter printer(info, QPrinter::HighResolution);
    return printTo(&printer);
}

// Prepared reports ---------------------------------------------------------------------------

namespace {
// loadPreparedJson accepts only this format tag, and a version no higher than this one.
const QString kPreparedFormat = QStringLiteral("whthbsd-prepared");
constexpr int kPreparedVersion = 1;

// Process-wide page setups, keyed by report name. Loading a template of that name applies its
// setup.
QHash<QString, ReportPageSetup> &keptSetups()
{
    static QHash<QString, ReportPageSetup> setups;
    return setups;
}
} // namespace

// Writes the template beside each page's placements and item texts. A live engine builds each page
// outside the cache, so saving does not evict the pages on show, while a frozen one reads its
// stored pages. A value and its format are written only when kept, and the runs flag only when
// set.
QByteArray TReportEngine::preparedJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kPreparedFormat);
    root.insert(QStringLiteral("version"), kPreparedVersion);
    root.insert(QStringLiteral("report"), QJsonDocument::fromJson(m_template.toJson()).object());
    QJsonArray pages;
    countTo(INT_MAX);
    for (int page = 0; page < pageCount(); ++page) {
        const PagePtr built = m_frozen ? builtPage(page) : buildPage(page);
        if (!built)
            break;
        const ReportPageLayout &pl = built->layout;
        QJsonArray placements;
        for (int p = 0; p < pl.placements.size(); ++p) {
            const ReportPlacement &place = pl.placements.at(p);
            QJsonArray items;
            for (const ReportItemOutput &o : built->outputs.at(p)) {
                QJsonObject item{{QStringLiteral("text"), o.text}};
                if (o.value.isValid()) {
                    item.insert(QStringLiteral("value"), o.value.toDouble());
                    item.insert(QStringLiteral("format"), o.format);
                }
                if (o.runs)
                    item.insert(QStringLiteral("runs"), true);
                items << item;
            }
            placements << QJsonObject{{QStringLiteral("band"), place.band},
                                      {QStringLiteral("y"), place.y},
                                      {QStringLiteral("record"), place.record},
                                      {QStringLiteral("height"), place.height},
                                      {QStringLiteral("items"), items}};
        }
        pages << QJsonObject{{QStringLiteral("firstRecord"), pl.firstRecord},
                             {QStringLiteral("recordCount"), pl.recordCount},
                             {QStringLiteral("placements"), placements}};
    }
    root.insert(QStringLiteral("pages"), pages);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// For a frozen report prepare() only answers its state, so a loaded prepared report can be saved
// again without data.
bool TReportEngine::savePrepared(const QString &path)
{
    if (const QString why = PathGuard::refusal(path); !why.isEmpty())
        return fail(why);
    if (!prepare())
        return false;
    QSaveFile file(path);
    const QByteArray bytes = preparedJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    return true;
}

namespace {
// A missing value leaves the output without a number, and a missing runs flag reads as false.
ReportItemOutput outputFromJson(const QJsonObject &io)
{
    ReportItemOutput o;
    o.text = io.value(QStringLiteral("text")).toString();
    if (io.contains(QStringLiteral("value"))) {
        o.value = io.value(QStringLiteral("value")).toDouble();
        o.format = io.value(QStringLiteral("format")).toString();
    }
    o.runs = io.value(QStringLiteral("runs")).toBool();
    return o;
}

// A missing band reads as -1, which pagesFromJson rejects. A missing height reads as -1, which
// means the band's own height.
ReportPlacement placementFromJson(const QJsonObject &lo)
{
    ReportPlacement p;
    p.band = lo.value(QStringLiteral("band")).toInt(-1);
    p.y = lo.value(QStringLiteral("y")).toDouble();
    p.record = lo.value(QStringLiteral("record")).toInt(-1);
    p.height = lo.value(QStringLiteral("height")).toDouble(-1);
    return p;
}

// A saved report's pages and their items' texts; false with *why when they do not fit the
// definition saved with them.
bool pagesFromJson(const QJsonArray &saved, const ReportTemplate &t, QList<ReportPageLayout> *pages,
                   QList<QList<QList<ReportItemOutput>>> *outputs, QString *why)
{
    // Any placement with a band outside the template, or with an item count unlike its band's,
    // fails the whole load. Non-object entries read as empty objects, and a page without
    // placements is accepted.
    for (const QJsonValue &pv : saved) {
        const QJsonObject po = pv.toObject();
        ReportPageLayout layout;
        layout.firstRecord = po.value(QStringLiteral("firstRecord")).toInt(-1);
        layout.recordCount = po.value(QStringLiteral("recordCount")).toInt();
        QList<QList<ReportItemOutput>> placed;
        for (const QJsonValue &lv : po.value(QStringLiteral("placements")).toArray()) {
            const QJsonObject lo = lv.toObject();
            const ReportPlacement p = placementFromJson(lo);
            if (p.band < 0 || p.band >= t.bands.size()) {
                *why = QStringLiteral("带区编号无效");
                return false;
            }
            QList<ReportItemOutput> items;
            for (const QJsonValue &iv : lo.value(QStringLiteral("items")).toArray())
                items << outputFromJson(iv.toObject());
            if (items.size() != t.bands.at(p.band).items.size()) {
                *why = QStringLiteral("带区内容与定义不符");
                return false;
            }
            layout.placements << p;
            placed << items;
        }
        *pages << layout;
        *outputs << placed;
    }
    return true;
}
} // namespace

// Every check, including reading the template back through fromJson and matching the pages to it,
// is done before the engine is touched. A failure changes only m_error. On success the pages are
// frozen: no snapshots, no paginator, and the counting is taken as done. Unlike loadFromBytes, no
// kept page setup is applied.
bool TReportEngine::loadPreparedJson(const QByteArray &bytes)
{
    const QString bad = QStringLiteral("报表文件无法读取：");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject root = doc.object();
    if (doc.isNull() || root.value(QStringLiteral("format")).toString() != kPreparedFormat)
        return fail(bad + QStringLiteral("不是本程序保存的报表"));
    if (root.value(QStringLiteral("version")).toInt() > kPreparedVersion)
        return fail(bad + QStringLiteral("版本高于本程序能读的版本"));
    QString error;
    const std::optional<ReportTemplate> t = ReportTemplate::fromJson(
            QJsonDocument(root.value(QStringLiteral("report")).toObject()).toJson(), &error);
    if (!t)
        return fail(bad + error);
    QList<ReportPageLayout> pages;
    QList<QList<QList<ReportItemOutput>>> outputs;
    if (!pagesFromJson(root.value(QStringLiteral("pages")).toArray(), *t, &pages, &outputs, &error))
        return fail(bad + error);
    invalidate();
    m_template = *t;
    m_loaded = true;
    m_loadError.clear();
    m_fieldRefs.clear();
    m_snapshots.clear();
    m_starts.resize(pages.size());
    m_counted = true;
    m_frozenPages = pages;
    m_frozenOutputs = outputs;
    m_frozen = true;
    m_prepared = true;
    m_highlight.reset();
    m_error.clear();
    return true;
}

// Refuses the path when PathGuard gives a reason, before opening the file.
bool TReportEngine::loadPrepared(const QString &path)
{
    if (const QString why = PathGuard::refusal(path); !why.isEmpty())
        return fail(why);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件 %1").arg(path));
    return loadPreparedJson(file.readAll());
}

// When fitWidth is set and the content width changes by more than 0.01 mm, every item's x and
// width are scaled by new/old, while y and height stay. Example: 190 → 277 mm gives f ≈ 1.458, so
// x 10 and width 20 become about 14.58 and 29.16. Frozen pages keep their stored layout.
void TReportEngine::applyPageSetup(const ReportPageSetup &setup)
{
    const double oldWidth = m_template.page.contentRect().width();
    const double newWidth = setup.contentRect().width();
    if (m_template.fitWidth && oldWidth > 0 && newWidth > 0 && qAbs(oldWidth - newWidth) > 0.01) {
        const double f = newWidth / oldWidth;
        for (ReportBand &b : m_template.bands) {
            for (ReportItem &it : b.items) {
                it.rect =
                        QRectF(it.rect.x() * f, it.rect.y(), it.rect.width() * f, it.rect.height());
                it.line = QLineF(it.line.x1() * f, it.line.y1(), it.line.x2() * f, it.line.y2());
            }
        }
    }
    m_template.page = setup;
    if (!m_frozen)
        invalidate();
}

// Does nothing when no setup was kept for the current template's name.
void TReportEngine::applyKeptPageSetup()
{
    const auto kept = keptSetups().constFind(m_template.name);
    if (kept != keptSetups().constEnd())
        applyPageSetup(*kept);
}

std::optional<ReportPageSetup> TReportEngine::keptPageSetup(const QString &reportName)
{
    const auto kept = keptSetups().constFind(reportName);
    if (kept == keptSetups().constEnd())
        return std::nullopt;
    return *kept;
}

// Only remembered here. It takes effect when a template of that name is next loaded, not on
// engines already holding it.
void TReportEngine::keepPageSetup(const QString &reportName, const ReportPageSetup &setup)
{
    keptSetups().insert(reportName, setup);
}

// Clears the table for every report. Templates already loaded keep the setups applied to them.
void TReportEngine::forgetPageSetups()
{
    keptSetups().clear();
}
