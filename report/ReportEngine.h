#pragma once
// The banded report engine: loads a stored definition, binds in-memory datasets by name,
// takes named variables, lays the report out in pages and draws them on any paint device
// (preview, printer, PDF, image) through one paintPage().

#include "DataPacket.h"
#include "ReportDataSource.h"
#include "ReportLayout.h"
#include "ReportTemplate.h"
#include "ReportText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class ClientDataSet;
class QPainter;
class QPrinter;

/// One text item as prepared: what it prints, and the number behind it when it shows one
/// value that is a number (so a workbook can hold the number with its format).
struct ReportItemOutput
{
    QString text;
    QVariant value;
    QString format;
    /// The text stands on one line over the empty items right of it (a group line's label).
    bool runs = false;

    bool operator==(const ReportItemOutput &) const = default;
};

/// Where a text was found: page, placement on the page and item of the band (0-based).
struct ReportHit
{
    int page = -1;
    int placement = -1;
    int item = -1;

    bool operator==(const ReportHit &) const = default;
};

class TReportEngine
{
public:
    TReportEngine() = default;
    /// A copy reads the same datasets; one of a prepared report is prepared again.
    TReportEngine(const TReportEngine &other);
    TReportEngine &operator=(const TReportEngine &other);

    // Definition
    /// Loads definition bytes (the decoded f_reportinfo text). False with errorText() when
    /// they do not decode; the engine then holds no report and printing reports that error.
    bool loadFromBytes(const QByteArray &bytes);
    /// Loads a definition built in code.
    void loadTemplate(const ReportTemplate &report);
    bool isLoaded() const { return m_loaded; }
    const ReportTemplate &reportTemplate() const { return m_template; }
    /// The last fault of loading, preparing or output; empty after a success.
    QString errorText() const { return m_error; }

    // Data
    /// Binds a dataset under a name (letter case ignored); nullptr unbinds. The engine reads
    /// it when preparing and keeps no copy beyond the prepared report.
    void setDataset(const QString &name, const ClientDataSet *dataset);
    /// Binds rows read where they are: the engine reads source while the report is used
    /// (pages are built as they are shown), so it must outlive the engine's use and keep
    /// its rows unchanged meanwhile.
    void setDataset(const QString &name, const ReportDataSource *source);
    /// The rows a prepared report reads under that name; nullptr when there are none.
    const ReportDataSource *datasetSource(const QString &name) const;
    /// Sets a report variable, [name] in texts (letter case ignored).
    void setVariable(const QString &name, const QVariant &value);
    QVariant variable(const QString &name) const;
    /// Display format for a numeric field wherever a text shows it without a format of its own
    /// (the quantity format on the print dataset's quantity field).
    void setFieldDisplayFormat(const QString &dataset, const QString &field, const QString &format);

    // Bands
    bool hasBand(const QString &name) const;
    /// Records per page of a data band, 0 = fill the page. False when there is no such band.
    bool setBandLinesPerPage(const QString &name, int lines);
    bool setBandHeight(const QString &name, double millimetres);

    // Pages
    // A page is kept as where it begins (a few bytes); its bands and texts are laid out again
    // when it is drawn, found in or exported, and the last few so built are kept.
    /// Reads the datasets and counts the pages. False with errorText() when no report is
    /// loaded, a dataset or field that the texts name is missing, or a band cannot fit.
    bool prepare();
    /// The same, but finds only where the first page begins; countPages() goes on.
    bool prepareFirstPage();
    /// Counts on for about the given milliseconds (<0: to the end); true once every page is
    /// known. Pages drawn before that show "?" for the page total.
    bool countPages(int milliseconds = -1);
    bool pagesCounted() const { return m_prepared && m_counted; }
    bool isPrepared() const { return m_prepared; }
    /// The pages known so far: all of them once counted (always after prepare()).
    int pageCount() const { return m_prepared ? int(m_starts.size()) : 0; }
    /// One page's bands (0-based; counts on to it when needed). Empty when there is none.
    ReportPageLayout pageLayout(int page) const;
    /// Every page laid out at once: for checks of small reports, never for printing.
    const QList<ReportPageLayout> &pages() const;
    /// Page size in millimetres.
    QSizeF pageSize() const { return {m_template.page.width, m_template.page.height}; }
    /// The texts of one placed item as printed (for checks and text export).
    QString itemText(int page, int placement, int item) const;
    /// The item as prepared; an empty output for items that are no text.
    ReportItemOutput itemOutput(int page, int placement, int item) const;
    /// The height of a placed band (a stretching band's grown height).
    double placementHeight(int page, int placement) const;
    /// An item's box on the page in millimetres, grown with its band.
    QRectF itemRect(int page, int placement, int item) const;
    /// The box an item's text is drawn in: for a text that runs over, its own box and those of
    /// the empty items right of it up to the first one with a text; else its own box.
    QRectF itemRunRect(int page, int placement, int item) const;
    /// True for an empty item a text on its left runs over: drawn as part of that text's box.
    bool itemRunOver(int page, int placement, int item) const;
    /// Text items holding text (letter case ignored), in reading order.
    QList<ReportHit> find(const QString &text) const;
    /// The hit the preview marks; paintPage draws it only when asked to.
    void setHighlight(const std::optional<ReportHit> &hit) { m_highlight = hit; }
    std::optional<ReportHit> highlight() const { return m_highlight; }

    // Prepared reports saved and loaded ("whthbsd-prepared"): the definition and every
    // page's placements and texts, so a loaded report prints as it was saved.
    bool savePrepared(const QString &path);
    /// Replaces the report; it then needs no datasets and is not laid out again.
    bool loadPrepared(const QString &path);
    QByteArray preparedJson() const;
    bool loadPreparedJson(const QByteArray &bytes);
    /// True for a report loaded from a saved file.
    bool isFrozen() const { return m_frozen; }

    // Page set-up: paper, orientation and margins. The latest one chosen for a report
    // name is kept and applied when a report of that name is next loaded.
    ReportPageSetup pageSetup() const { return m_template.page; }
    void applyPageSetup(const ReportPageSetup &setup);
    static std::optional<ReportPageSetup> keptPageSetup(const QString &reportName);
    static void keepPageSetup(const QString &reportName, const ReportPageSetup &setup);
    static void forgetPageSetups();

    /// Draws page (0-based) of the prepared report into target, in the painter's device
    /// pixels, scaled evenly to fit and anchored top left. An empty target means the whole
    /// device. The painter must not be scaled: fonts are sized for the device.
    void paintPage(QPainter &painter, int page, const QRectF &target = QRectF(),
                   bool withHighlight = false) const;
    /// Page (0-based) as an image at dpi dots per inch on white.
    QImage renderPage(int page, int dpi = 150) const;

    // Output; each prepares the report first.
    /// Sets the printer's paper to the report's page with no margins.
    void configurePrinter(QPrinter *printer) const;
    bool printTo(QPrinter *printer);
    /// Draws the prepared pages on a printer as it is set up (the preview's, after the user's
    /// page set-up), one page per sheet.
    bool renderTo(QPrinter *printer, bool withHighlight = false) const;
    bool exportPdf(const QString &path);
    bool exportPng(const QString &path, int page, int dpi = 150);

    /// Prints on the default printer with no dialog. With no printer installed it fails
    /// (errorText() says so) rather than faking a print.
    bool printToDefaultPrinter();

    static double millimetresToPixels(double mm, double dpi) { return mm * dpi / 25.4; }

    /// Told pages done and the total as printing or a PDF goes on, and while a long report
    /// is counted first, -1 and the pages counted so far; false cancels.
    using Progress = std::function<bool(int done, int total)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    /// True when the last print or PDF was cancelled through the progress.
    bool wasCancelled() const { return m_cancelled; }

    /// The bytes the engine may hold for pages laid out and drawn at once (0: no bound, the
    /// default). Past it the engine throws std::bad_alloc as a failed allocation would, and
    /// the windows say the report is too large; a test provokes that with a small bound.
    static void setMemoryBudget(qint64 bytes);
    static qint64 memoryBudget();

private:
    struct BuiltPage
    {
        int index = -1;
        ReportPageLayout layout;
        QList<QList<ReportItemOutput>> outputs; // [placement][item]
        qint64 bytes = 0;
    };
    using PagePtr = std::shared_ptr<const BuiltPage>;

    /// A dataset as bound: a ClientDataSet (whose records are shared when preparing) or
    /// rows read where they are.
    struct BoundDataset
    {
        const ClientDataSet *dataset = nullptr;
        const ReportDataSource *source = nullptr;
    };
    struct DatasetSnapshot
    {
        std::shared_ptr<const ReportDataSource> rows;
        int count = 0;
        int current = -1; ///< the record shown outside the data band
        const QList<FieldDef> &fields() const { return rows->fields(); }
        QVariant value(int record, int field) const { return rows->value(record, field); }
    };

    bool fail(const QString &error);
    void invalidate();
    bool begin();
    bool countOne() const;
    void countTo(int page) const;
    PagePtr builtPage(int page) const;
    PagePtr buildPage(int page) const;
    QRectF rectOf(const BuiltPage &built, int placement, int item) const;
    /// The items item's text runs over, left to right; empty for one that does not run.
    QList<int> runOf(const BuiltPage &built, int placement, int item) const;
    bool isGroupLine(int band, int record) const;
    double heightOf(const BuiltPage &built, int placement) const;
    void charge(qint64 bytes) const;
    bool tellProgress(int done) const;
    const QList<ReportToken> &tokens(const QString &text) const;
    int column(const QString &datasetKey, const QString &field) const;
    /// A field as a text names it: its dataset, column and display format, found once.
    struct FieldRef
    {
        const DatasetSnapshot *snapshot = nullptr;
        int column = -1;
        bool inDataBand = false;
        QString format;
    };
    const FieldRef &fieldRef(const ReportToken &token) const;
    double sum(const ReportToken &token) const;
    bool checkTexts();
    QString expand(const QString &text, const QString &format, int page,
                   const ReportPlacement &placement) const;
    QString tokenText(const ReportToken &token, const QString &format, int page,
                      const ReportPlacement &placement) const;
    QString fieldText(const ReportToken &token, const QString &format,
                      const ReportPlacement &placement) const;
    QString sumText(const ReportToken &token, const QString &format) const;
    double measureBand(int band, int record) const;
    ReportItemOutput outputOf(const ReportItem &item, int page,
                              const ReportPlacement &placement) const;
    void applyKeptPageSetup();

    ReportTemplate m_template;
    bool m_loaded = false;
    bool m_prepared = false;
    QString m_error;
    QString m_loadError;
    QHash<QString, BoundDataset> m_datasets; // keys in lower case
    QHash<QString, QVariant> m_variables;    // keys in lower case
    QHash<QString, QString> m_fieldFormats;  // "dataset.field" in lower case
    QHash<QString, DatasetSnapshot> m_snapshots;
    QString m_dataSetName; // lower-case name of the data band's dataset
    // Where each page begins; m_counted once the last is known. Counting goes on when a
    // page past them is asked for, so these change in const calls.
    mutable std::unique_ptr<ReportPaginator> m_paginator;
    mutable QList<ReportPageStart> m_starts;
    mutable bool m_counted = false;
    mutable QList<PagePtr> m_cache; // most recent last
    mutable QList<ReportPageLayout> m_allPages;
    mutable QHash<QString, QList<ReportToken>> m_tokens;
    mutable QHash<QString, int> m_columns;                        // "dataset.field" in lower case
    mutable QHash<QPair<QString, QString>, FieldRef> m_fieldRefs; // as written
    mutable QHash<QString, double> m_sums;                        // "dataset.field" in lower case
    // The variables and formats as they were when the report was prepared: a page built
    // later prints what it would have printed then.
    QHash<QString, QVariant> m_usedVariables;
    QHash<QString, QString> m_usedFormats;
    // A report loaded from a saved file: its pages as saved.
    QList<ReportPageLayout> m_frozenPages;
    QList<QList<QList<ReportItemOutput>>> m_frozenOutputs; // [page][placement][item]
    bool m_frozen = false;
    Progress m_progress;
    mutable bool m_cancelled = false;
    std::optional<ReportHit> m_highlight;
    /// A font as measured for wrapping, with its characters' widths looked up once.
    struct MeasureFont
    {
        explicit MeasureFont(const QFontMetricsF &m);
        bool surelyNarrower(const QString &text, double width);
        QFontMetricsF metrics;
        double ascii[128];
        QHash<char16_t, double> other;
    };
    mutable QHash<QString, std::shared_ptr<MeasureFont>> m_measureFonts;
    mutable QHash<qint64, MeasureFont *> m_itemFonts; // by band and item
};
