#pragma once
// A banded report definition: page set-up, bands in order and the items they draw.
// Lengths are millimetres; font sizes are points. The stored form is JSON, described in
// docs/report-template.md ("format": "whthbsd-report", "version": 1).

#include <QByteArray>
#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

enum class ReportBandType {
    ReportTitle,   ///< once, at the top of the first page
    PageHeader,    ///< top of every page
    ColumnHeader,  ///< under the page header on every page that holds data rows
    MasterData,    ///< once per record of its dataset
    ColumnFooter,  ///< under the last data row of every page that holds data rows
    ReportSummary, ///< once, after the last record
    PageFooter,    ///< bottom of every page
};

struct ReportFontStyle
{
    QString family = QStringLiteral("宋体");
    double size = 10; ///< points
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const ReportFontStyle &) const = default;
};

enum ReportFrameSide : int {
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15,
};

struct ReportItem
{
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;  ///< Text, Rect and Image: position and size within the band
    QLineF line;  ///< Line: end points within the band
    QString text; ///< Text: may hold [variable], [Dataset."field"], [Page#], ...
    ReportFontStyle font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    int frame = 0;            ///< ReportFrameSide bits (Text)
    double lineWidth = 0.2;   ///< frame, line and rectangle pen width
    QColor color = Qt::black; ///< text and pen colour
    QColor fill;              ///< background; invalid = none
    QString format;           ///< display format for numbers; may itself be "[variable]"
    double padding = 0.8;     ///< left and right inner space of a text
    /// Text: on a group's line of a list (ReportDataSource::isGroupLine) the text stands on
    /// one line over the empty items right of it, made smaller or shortened where even that
    /// run is too short, as a grouped grid shows its group labels.
    bool runOver = false;
    QByteArray image; ///< Image: the picture's file bytes (PNG, JPEG, ...)
};

struct ReportBand
{
    ReportBandType type = ReportBandType::MasterData;
    QString name; ///< defaults to the type's name
    double height = 0;
    QString dataset;      ///< MasterData: the dataset it repeats over
    int linesPerPage = 0; ///< MasterData: records per page, 0 = as many as fit
    bool visible = true;
    /// Grows per record with its wrapped texts; items reaching the band's bottom grow along.
    bool stretch = false;
    QList<ReportItem> items;
};

struct ReportPageSetup
{
    double width = 210;
    double height = 297;
    double marginLeft = 10;
    double marginTop = 10;
    double marginRight = 10;
    double marginBottom = 10;

    QRectF contentRect() const
    {
        return QRectF(marginLeft, marginTop, width - marginLeft - marginRight,
                      height - marginTop - marginBottom);
    }
};

class ReportTemplate
{
public:
    static constexpr int kFormatVersion = 1;

    QString name;
    ReportPageSetup page;
    ReportFontStyle defaultFont;
    /// A new paper width scales the items across (a list built to the page's width).
    bool fitWidth = false;
    QList<ReportBand> bands;

    /// Reads the stored form; nullopt and a readable reason in *error when the bytes are not
    /// a definition this version can print.
    static std::optional<ReportTemplate> fromJson(const QByteArray &bytes, QString *error);
    /// The stored form, which fromJson reads back to an equal template.
    QByteArray toJson() const;

    /// Index of the band with this name (letter case ignored), or -1.
    int bandIndex(const QString &name) const;
    /// Index of the first band of this type, or -1.
    int bandIndex(ReportBandType type) const;

    static QString bandTypeName(ReportBandType type);
    /// What the designer calls a band of this type (页眉, 明细 ...); templates keep the name.
    static QString bandCaption(ReportBandType type);
    static std::optional<ReportBandType> bandTypeFromName(const QString &name);
};
