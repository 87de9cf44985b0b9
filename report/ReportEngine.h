#pragma once
// The banded report engine: loads a stored definition, binds in-memory datasets by name,
// takes named variables, lays the report out in pages and draws them on any paint device
// (preview, printer, PDF, image) through one paintPage().

#include "DataPacket.h"
#include "ReportLayout.h"
#include "ReportTemplate.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class ClientDataSet;
class QPainter;
class QPrinter;
struct ReportToken;

/// One text item as prepared: what it prints, and the number behind it when it shows one
/// value that is a number (so a workbook can hold the number with its format).
struct ReportItemOutput
{
    QString text;
    QVariant value;
    QString format;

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
    /// Reads the datasets and lays out the pages. False with errorText() when no report is
    /// loaded, a dataset or field that the texts name is missing, or a band cannot fit.
    bool prepare();
    bool isPrepared() const { return m_prepared; }
    int pageCount() const { return m_prepared ? int(m_pages.size()) : 0; }
    const QList<ReportPageLayout> &pages() const { return m_pages; }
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

private:
    struct DatasetSnapshot
    {
        QList<FieldDef> fields;
        QList<PacketRecord> records;
        int current = -1; ///< the record shown outside the data band
    };

    bool fail(const QString &error);
    void invalidate() { m_prepared = false; }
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
    QHash<QString, const ClientDataSet *> m_datasets; // keys in lower case
    QHash<QString, QVariant> m_variables;             // keys in lower case
    QHash<QString, QString> m_fieldFormats;           // "dataset.field" in lower case
    QHash<QString, DatasetSnapshot> m_snapshots;
    QString m_dataSetName; // lower-case name of the data band's dataset
    QList<ReportPageLayout> m_pages;
    QList<QList<QList<ReportItemOutput>>> m_outputs; // [page][placement][item]
    bool m_frozen = false;
    std::optional<ReportHit> m_highlight;
    mutable QHash<QString, QFontMetricsF> m_measureFonts;
};
