// One page of a prepared report as a Windows metafile (EMF, or the older WMF), written with
// libUEMF: texts as text records, frames and lines as vector lines, so the page stays sharp
// and its texts stay text. One logical unit is 0.1 mm.

#include "ReportEngine.h"
#include "ReportExport.h"
#include "ReportFonts.h"
#include "ReportItemPainter.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <iconv.h>
#include <uwmf.h>

namespace ReportExport {
namespace {

// Drawing coordinates are in tenths of a millimetre.
constexpr double kUnitsPerMm = 10.0;
// An inch is 25.4 mm, so this gives 254 units per inch; fonts measured at this resolution come out
// in drawing units.
constexpr int kUnitsDpi = 254;

int units(double mm)
{
    // Rounds millimetres to the nearest unit, e.g. 12.34 mm becomes 123.
    return qRound(mm * kUnitsPerMm);
}

// What a page draws, in 0.1 mm units.
struct TextRun
{
    QString text;
    // Top-left corner of the line in units; both sinks set top-left text alignment to match.
    QPoint topLeft;
    // Rounded advances in units, one per QChar of text. They are passed as the dx array so readers
    // space the characters as measured here.
    QList<int> advances; // per character
    // Stored positive; the sinks pass it negated so readers take it as character height rather
    // than cell height.
    int height = 0;      // character height (em) for the font record
    bool bold = false;
    // Empty means faceName() substitutes its default.
    QString family;
};

struct Shape
{
    enum class Kind { Line, Fill };
    Kind kind = Kind::Line;
    // Kind::Line uses only line and Kind::Fill only rect.
    QLine line;
    QRect rect;
    QColor color;
    // Pen width in units; unused for fills.
    int width = 1;
};

struct PageDrawing
{
    // Page size in units.
    QSize size;
    // Shapes and texts are kept apart so every sink writes all fills and lines before any text,
    // which keeps text on top.
    QList<Shape> shapes;
    QList<TextRun> texts;
};

// A 1×1 image set to 254 dpi (10000 dots per metre), so QFontMetricsF on it measures in drawing
// units. Built once on first use and shared.
const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kUnitsDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return device;
}

// Breaks text into lines that fit width (units): at a blank where there is one, else
// between any two characters (Chinese has no blanks).
QStringList wrap(const QString &text, const QFontMetricsF &m, double width, bool wordWrap)
{
    // Each '\n' starts a new paragraph. Without wordWrap each paragraph is one line, however wide.
    // An empty paragraph yields an empty line, which still takes a line's height.
    QStringList out;
    for (const QString &para : text.split(QLatin1Char('\n'))) {
        if (!wordWrap) {
            out << para;
            continue;
        }
        QString line;
        for (const QChar ch : para) {
            // A character moves to a new line only when the line already holds one, so a single
            // character wider than width stands on a line of its own.
            if (!line.isEmpty() && m.horizontalAdvance(line + ch) > width) {
                const qsizetype blank = line.lastIndexOf(QLatin1Char(' '));
                // Breaking at the last blank drops that blank and carries the rest over. E.g. with
                // room for four characters, 'ab cd' overflows at 'd' and gives 'ab' and 'cd'. An
                // overflowing blank, or a line with no blank after its first character, ends the
                // line as it is; the next line then starts with ch.
                if (blank > 0 && ch != QLatin1Char(' ')) {
                    out << line.left(blank);
                    line = line.mid(blank + 1);
                } else {
                    out << line;
                    line.clear();
                }
            }
            line += ch;
        }
        out << line;
    }
    return out;
}

// Each corner is rounded on its own, so boxes that share an edge in millimetres share it in units
// too.
QRect unitRect(const QRectF &mm)
{
    return QRect(QPoint(units(mm.left()), units(mm.top())),
                 QPoint(units(mm.right()), units(mm.bottom())));
}

// At least one unit, so thin lines stay visible.
int penWidth(const ReportItem &it)
{
    return qMax(1, units(it.lineWidth));
}

// A line item, its ends on the band's bottom moved down with a grown band.
void addLine(PageDrawing &d, const ReportItem &it, const QPointF &origin, double bandHeight,
             double grow)
{
    // Template coordinates are band-relative; origin adds the left margin and the band's place on
    // the page.
    QLineF l = it.line.translated(origin);
    // An end within 0.05 mm of the band's bottom follows the grown bottom. E.g. a rule from 0 to 8
    // mm in an 8 mm band grown by 4 mm ends at 12 mm; other ends stay where the template has them.
    if (grow > 0 && it.line.y1() >= bandHeight - 0.05)
        l.setP1(l.p1() + QPointF(0, grow));
    if (grow > 0 && it.line.y2() >= bandHeight - 0.05)
        l.setP2(l.p2() + QPointF(0, grow));
    // A line whose width is zero or less is not drawn.
    if (it.lineWidth > 0)
        d.shapes << Shape{Shape::Kind::Line,
                          QLine(units(l.x1()), units(l.y1()), units(l.x2()), units(l.y2())),
                          {},
                          it.color,
                          penWidth(it)};
}

// A box's fill and its frame's sides (every side of a rectangle).
void addBox(PageDrawing &d, const ReportItem &it, const QRect &ru)
{
    // The fill goes in before the frame lines, and shapes are written in order, so the frame stays
    // visible over the fill.
    if (it.fill.isValid())
        d.shapes << Shape{Shape::Kind::Fill, {}, ru, it.fill, 0};
    // A Rect item is framed on every side whatever its frame flags; other items use their flags.
    const int frame = it.kind == ReportItem::Kind::Rect ? FrameAll : it.frame;
    if (!(it.lineWidth > 0 && frame))
        return;
    auto edge = [&](QPoint a, QPoint b) {
        d.shapes << Shape{Shape::Kind::Line, QLine(a, b), {}, it.color, penWidth(it)};
    };
    // Each side is a separate line, so any mix of flags draws just those sides.
    if (frame & FrameLeft)
        edge(ru.topLeft(), QPoint(ru.left(), ru.bottom()));
    if (frame & FrameTop)
        edge(ru.topLeft(), QPoint(ru.right(), ru.top()));
    if (frame & FrameRight)
        edge(QPoint(ru.right(), ru.top()), QPoint(ru.right(), ru.bottom()));
    if (frame & FrameBottom)
        edge(QPoint(ru.left(), ru.bottom()), QPoint(ru.right(), ru.bottom()));
}

// A text's lines, wrapped and aligned in its box as the page prints them.
void addText(PageDrawing &d, const ReportItem &it, const QRect &ru, const QString &text)
{
    // Points to units: points × 25.4 / 72 gives millimetres, then × 10 gives units. E.g. 9 pt is
    // 3.175 mm, about 31.75 units.
    const double em = it.font.size * 25.4 / 72 * kUnitsPerMm;
    const QFont font = ReportFonts::font(it.font, em, kUnitsDpi);
    // Metrics on the 254 dpi device, so widths and heights come out in the same units as ru.
    const QFontMetricsF m(font, &measureDevice());
    const double padding = it.padding * kUnitsPerMm;
    // Padding comes off both sides, and lines wrap to what is left.
    const double innerWidth = ru.width() - 2 * padding;
    const QStringList lines = wrap(text, m, innerWidth, it.wordWrap);
    const double lineHeight = m.height();
    const double total = lineHeight * lines.size();
    double y = ru.top();
    // Vertical alignment moves the block of all lines as a whole; with no vertical flag the block
    // starts at the top.
    if (it.align & Qt::AlignVCenter)
        y += (ru.height() - total) / 2;
    else if (it.align & Qt::AlignBottom)
        y += ru.height() - total;
    for (const QString &line : lines) {
        const double w = m.horizontalAdvance(line);
        double x = ru.left() + padding;
        // Horizontal alignment applies to each line on its own, within the padded width.
        if (it.align & Qt::AlignHCenter)
            x += (innerWidth - w) / 2;
        else if (it.align & Qt::AlignRight)
            x += innerWidth - w;
        TextRun run;
        run.text = line;
        run.topLeft = QPoint(qRound(x), qRound(y));
        // Each character's advance is rounded separately from the line's measured width.
        for (const QChar ch : line)
            run.advances << qRound(m.horizontalAdvance(ch));
        run.height = qRound(em);
        run.bold = it.font.bold;
        run.family = it.font.family;
        d.texts << run;
        y += lineHeight;
    }
}

// Collects one page's shapes and texts from the engine's layout. Placements are visited in page
// order and items in band order, so later items draw over earlier ones.
PageDrawing drawing(const TReportEngine &engine, int page)
{
    PageDrawing d;
    const ReportTemplate &t = engine.reportTemplate();
    d.size = QSize(units(t.page.width), units(t.page.height));
    const ReportPageLayout layout = engine.pageLayout(page);
    const QList<ReportPlacement> &placements = layout.placements;
    for (int p = 0; p < placements.size(); ++p) {
        const ReportPlacement &pl = placements.at(p);
        const ReportBand &band = t.bands.at(pl.band);
        const QPointF origin(t.page.marginLeft, pl.y);
        // What the engine's height for this placement adds to the band's template height.
        const double grow = engine.placementHeight(page, p) - band.height;
        for (int i = 0; i < band.items.size(); ++i) {
            const ReportItem &it = band.items.at(i);
            // Lines skip the run-over test and box handling; they only follow the grown bottom.
            if (it.kind == ReportItem::Kind::Line) {
                addLine(d, it, origin, band.height, grow);
                continue;
            }
            // An empty item a label runs over is drawn as part of the label's box.
            if (engine.itemRunOver(page, p, i))
                continue;
            QRect ru = unitRect(engine.itemRect(page, p, i));
            ReportItem drawn = it;
            QString text = engine.itemText(page, p, i);
            // A label that runs over empty neighbours is drawn in the wider run rectangle as one
            // unwrapped, left-aligned line, keeping its vertical alignment. fitLine() scales the
            // font so the fitted text fits the run's inner width.
            if (engine.itemOutput(page, p, i).runs) {
                const QRectF run = engine.itemRunRect(page, p, i);
                ru = unitRect(run);
                const ReportItemPainter::FittedLine line =
                        ReportItemPainter::fitLine(it.font, text, run.width() - 2 * it.padding);
                drawn.font.size *= line.scale;
                drawn.wordWrap = false;
                drawn.align = Qt::AlignLeft | (it.align & Qt::AlignVertical_Mask);
                text = line.text;
            }
            // Every non-line item gets its fill and frame, but only Text items get text, and only
            // when it is non-empty.
            addBox(d, drawn, ru);
            if (it.kind != ReportItem::Kind::Text)
                continue;
            if (!text.isEmpty())
                addText(d, drawn, ru, text);
        }
    }
    return d;
}

// The string's UTF-16 code units plus a terminating zero, so the vector is one longer than the
// text.
std::vector<uint16_t> utf16(const QString &text)
{
    std::vector<uint16_t> out(text.utf16(), text.utf16() + text.size());
    out.push_back(0);
    return out;
}

// Only red, green and blue are carried over; alpha is dropped.
U_COLORREF colorRef(const QColor &c)
{
    return colorref3_set(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

// The face name the metafile asks for: the template's, which readers map to a font of theirs.
QString faceName(const QString &family)
{
    // A font record's face name holds at most 31 characters plus its terminator. An empty family
    // asks for SimSun.
    return family.isEmpty() ? QStringLiteral("SimSun") : family.left(31);
}

// Converts through iconv; when the converter cannot be opened, the text falls back to the local
// 8-bit encoding.
QByteArray toGb18030(const QString &text)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == iconv_t(-1))
        return text.toLocal8Bit();
    QByteArray in = text.toUtf8();
    // GB18030 takes at most twice a character's UTF-8 byte count, so twice the input plus some
    // slack is enough room.
    QByteArray out(in.size() * 2 + 8, '\0');
    char *src = in.data();
    char *dst = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size());
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // outLeft is the unused tail of the buffer; cutting it leaves just the converted bytes.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// The records of one metafile format; writeMetafile() goes through a page in the order both
// formats share.
class MetafileSink
{
public:
    virtual ~MetafileSink() = default;
    virtual bool open(const QByteArray &file) = 0;
    virtual void header(const TReportEngine &engine, const PageDrawing &d) = 0;
    virtual void fill(const Shape &s) = 0;
    virtual void line(const Shape &s) = 0;
    // Does nothing by default; a sink that sets text state once for all runs overrides it.
    virtual void beginTexts() {}
    virtual void text(const TextRun &run) = 0;
    /// Ends the picture and writes the file; false when a record or the file failed.
    virtual bool finish() = 0;

protected:
    // Cleared by any failed record and reported by finish(), so one failure anywhere fails the
    // whole file.
    bool m_ok = true;
};

// Builds the page's drawing, then drives the sink in the fixed order open, header, fills and
// lines, beginTexts, texts, finish. A failed open stops at once. A failed record only shows at
// finish(). Either way *error names the file.
bool writeMetafile(MetafileSink &sink, const TReportEngine &engine, int page, const QString &path,
                   QString *error)
{
    const PageDrawing d = drawing(engine, page);
    if (!sink.open(QFile::encodeName(path))) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    sink.header(engine, d);
    for (const Shape &s : d.shapes) {
        if (s.kind == Shape::Kind::Fill)
            sink.fill(s);
        else
            sink.line(s);
    }
    sink.beginTexts();
    for (const TextRun &run : d.texts)
        sink.text(run);
    const bool ok = sink.finish();
    if (!ok)
        *error = QStringLiteral("无法写入文件 %1").arg(path);
    return ok;
}

class EmfSink final : public MetafileSink
{
public:
    // Frees the record buffer and handle table, whatever point writing reached.
    ~EmfSink() override
    {
        if (m_track)
            emf_free(&m_track);
        if (m_handles)
            htable_free(&m_handles);
    }

    bool open(const QByteArray &file) override
    {
        // The numbers are the initial size and growth step of libUEMF's record buffer and of its
        // handle table.
        return emf_start(file.constData(), 1000000, 250000, &m_track) == 0 &&
               htable_create(128, 128, &m_handles) == 0;
    }

    void header(const TReportEngine &engine, const PageDrawing &d) override
    {
        const double widthMm = engine.pageSize().width();
        const double heightMm = engine.pageSize().height();
        // bounds is the picture in device units and inclusive, hence the -1. frame is the page in
        // the EMF header's 0.01 mm, e.g. 210 mm gives 21000.
        const U_RECTL bounds =
                rectl_set(pointl_set(0, 0), pointl_set(d.size.width() - 1, d.size.height() - 1));
        const U_RECTL frame = rectl_set(pointl_set(0, 0),
                                        pointl_set(qRound(widthMm * 100), qRound(heightMm * 100)));
        // The description is the fixed string followed by the report name, each zero-terminated,
        // with one more zero ending the pair.
        std::vector<uint16_t> desc = utf16(QStringLiteral("WhThBsd"));
        const std::vector<uint16_t> title = utf16(engine.reportTemplate().name);
        desc.insert(desc.end(), title.begin(), title.end());
        desc.push_back(0);
        // The device is the page size in units over its size in millimetres, so 10 pixels per
        // millimetre. With MM_TEXT, one logical unit is then 0.1 mm.
        add(U_EMRHEADER_set(bounds, frame, nullptr, U_CBSTR(desc.size()), desc.data(),
                            sizel_set(d.size.width(), d.size.height()),
                            sizel_set(qRound(widthMm), qRound(heightMm)), 0));
        add(U_EMRSETMAPMODE_set(U_MM_TEXT));
        // A transparent background keeps text cells from painting over fills and lines. Top-left
        // alignment matches TextRun::topLeft.
        add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        add(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
    }

    void fill(const Shape &s) override
    {
        // Each fill makes its own brush and deletes it afterwards, so the handle table does not
        // grow with the page.
        uint32_t brush = 0;
        add(createbrushindirect_set(&brush, m_handles,
                                    logbrush_set(U_BS_SOLID, colorRef(s.color), 0)));
        add(selectobject_set(brush, m_handles));
        // The null pen keeps the rectangle from getting an outline.
        add(selectobject_set(U_NULL_PEN, m_handles));
        // QRect's right and bottom are inclusive, while GDI's Rectangle leaves them out; hence the
        // +1.
        add(U_EMRRECTANGLE_set(rectl_set(pointl_set(s.rect.left(), s.rect.top()),
                                         pointl_set(s.rect.right() + 1, s.rect.bottom() + 1))));
        // The brush is unselected before it is deleted, since GDI objects should not be deleted
        // while selected.
        add(selectobject_set(U_NULL_BRUSH, m_handles));
        add(deleteobject_set(&brush, m_handles));
    }

    void line(const Shape &s) override
    {
        uint32_t pen = 0;
        // A solid pen of the shape's width and colour, made and deleted for each line like the
        // brushes.
        add(createpen_set(
                &pen, m_handles,
                logpen_set(U_PS_SOLID, point32_set(s.width, s.width), colorRef(s.color))));
        add(selectobject_set(pen, m_handles));
        add(U_EMRMOVETOEX_set(pointl_set(s.line.x1(), s.line.y1())));
        add(U_EMRLINETO_set(pointl_set(s.line.x2(), s.line.y2())));
        // A stock pen takes the pen's place so it can be deleted.
        add(selectobject_set(U_BLACK_PEN, m_handles));
        add(deleteobject_set(&pen, m_handles));
    }

    void text(const TextRun &run) override
    {
        std::vector<uint16_t> face = utf16(faceName(run.family));
        // A negative height asks for character height, not cell height; the charset asks readers
        // for a Chinese character set.
        const U_LOGFONT lf =
                logfont_set(-run.height, 0, 0, 0, run.bold ? U_FW_BOLD : U_FW_NORMAL, 0, 0, 0,
                            U_GB2312_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                            U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
        uint32_t font = 0;
        add(extcreatefontindirectw_set(&font, m_handles, reinterpret_cast<const char *>(&lf),
                                       nullptr));
        add(selectobject_set(font, m_handles));
        // Text is always written in black.
        add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
        std::vector<uint16_t> text = utf16(run.text);
        std::vector<uint32_t> dx(run.advances.cbegin(), run.advances.cend());
        // An empty rectangle (right and bottom below left and top) together with U_ETO_NONE means
        // no clipping and no opaque box.
        const U_RECTL none = rectl_set(pointl_set(0, 0), pointl_set(-1, -1));
        // The text record carries the UTF-16 string at 2 bytes per character, with the
        // per-character advances as dx. emrtext_set allocates the buffer, which is freed once the
        // text-out record is built from it; a null result marks the file as failed.
        char *emrtext = emrtext_set(pointl_set(run.topLeft.x(), run.topLeft.y()),
                                    U_NUM_STR(run.text.size()), 2, text.data(), U_ETO_NONE, none,
                                    dx.data());
        if (emrtext) {
            add(U_EMREXTTEXTOUTW_set(none, U_GM_COMPATIBLE, 1.0f, 1.0f,
                                     reinterpret_cast<PU_EMRTEXT>(emrtext)));
            std::free(emrtext);
        } else {
            m_ok = false;
        }
        // The stock system font is selected so the run's font can be deleted.
        add(selectobject_set(U_SYSTEM_FONT, m_handles));
        add(deleteobject_set(&font, m_handles));
    }

    bool finish() override
    {
        // The EOF record goes in first, then emf_finish writes the file. An earlier failed record
        // still fails the result even when writing succeeds.
        add(U_EMREOF_set(0, nullptr, m_track));
        return m_ok && emf_finish(m_track, m_handles) == 0;
    }

private:
    void add(char *rec)
    {
        // A null record means its _set call failed. U_REC_FREE leaves freeing the record to the
        // library.
        if (!rec || emf_append(reinterpret_cast<U_ENHMETARECORD *>(rec), m_track, U_REC_FREE) != 0)
            m_ok = false;
    }

    EMFTRACK *m_track = nullptr;
    EMFHANDLES *m_handles = nullptr;
};

class WmfSink final : public MetafileSink
{
public:
    ~WmfSink() override
    {
        if (m_track)
            wmf_free(&m_track);
        if (m_handles)
            wmf_htable_free(&m_handles);
    }

    bool open(const QByteArray &file) override
    {
        return wmf_start(file.constData(), 1000000, 250000, &m_track) == 0 &&
               wmf_htable_create(128, 128, &m_handles) == 0;
    }

    void header(const TReportEngine &, const PageDrawing &d) override
    {
        // The placeable header gives the picture's size in inches at 254 units per inch.
        U_PAIRF *size =
                U_PAIRF_set(float(d.size.width()) / kUnitsDpi, float(d.size.height()) / kUnitsDpi);
        // U_PAIRF_set allocates the size, which is freed once the header holds it. E.g. a 210 mm
        // width is 2100 units, about 8.27 inches.
        char *header = U_WMRHEADER_set(size, kUnitsDpi);
        std::free(size);
        if (!header ||
            wmf_header_append(reinterpret_cast<U_METARECORD *>(header), m_track, U_REC_FREE) != 0)
            m_ok = false;
        // Anisotropic mapping, with the window set to the page in units, makes one logical unit
        // 0.1 mm on the placeable header's scale. Coordinates are cast to 16 bits, so they stay
        // valid only up to 32767 units.
        add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        add(U_WMRSETWINDOWEXT_set(point16_set(int16_t(d.size.width()), int16_t(d.size.height()))));
        add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        add(U_WMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
        // WMF has no stock null pen to select; one is made for the whole picture.
        add(wcreatepenindirect_set(&m_nullPen, m_handles,
                                   U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    }

    void fill(const Shape &s) override
    {
        uint32_t brush = 0;
        add(wcreatebrushindirect_set(&brush, m_handles,
                                     U_WLOGBRUSH_set(U_BS_SOLID, colorRef(s.color), 0)));
        add(wselectobject_set(brush, m_handles));
        // The shared null pen keeps the fill from getting an outline.
        add(wselectobject_set(m_nullPen, m_handles));
        add(U_WMRRECTANGLE_set(U_RECT16_set(
                point16_set(int16_t(s.rect.left()), int16_t(s.rect.top())),
                point16_set(int16_t(s.rect.right() + 1), int16_t(s.rect.bottom() + 1)))));
        add(wdeleteobject_set(&brush, m_handles));
    }

    void line(const Shape &s) override
    {
        // A pen for each line; the shared null pen is selected back in before this pen is deleted.
        uint32_t pen = 0;
        add(wcreatepenindirect_set(&pen, m_handles,
                                   U_PEN_set(U_PS_SOLID, uint16_t(s.width), colorRef(s.color))));
        add(wselectobject_set(pen, m_handles));
        add(U_WMRMOVETO_set(point16_set(int16_t(s.line.x1()), int16_t(s.line.y1()))));
        add(U_WMRLINETO_set(point16_set(int16_t(s.line.x2()), int16_t(s.line.y2()))));
        add(wselectobject_set(m_nullPen, m_handles));
        add(wdeleteobject_set(&pen, m_handles));
    }

    // Text colour is set once for all runs, and every run is black.
    void beginTexts() override { add(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0))); }

    void text(const TextRun &run) override
    {
        // WMF text is 8-bit: Chinese goes in the GB18030 code page the font's charset names.
        QByteArray face = toGb18030(faceName(run.family));
        // The face name goes in as GB18030 bytes. U_FONT_set allocates the font record, which is
        // freed once the create record is built from it.
        U_FONT *font = U_FONT_set(int16_t(-run.height), 0, 0, 0,
                                  int16_t(run.bold ? U_FW_BOLD : U_FW_NORMAL), 0, 0, 0,
                                  U_GB2312_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                                  U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
        uint32_t ih = 0;
        add(wcreatefontindirect_set(&ih, m_handles, font));
        std::free(font);
        add(wselectobject_set(ih, m_handles));
        // The text goes in as GB18030 bytes, with one dx per byte from byteAdvances().
        const QByteArray bytes = toGb18030(run.text);
        std::vector<int16_t> dx = byteAdvances(run, bytes);
        // A zero rectangle with options 0 means no clipping.
        const U_RECT16 none = U_RECT16_set(point16_set(0, 0), point16_set(0, 0));
        add(U_WMREXTTEXTOUT_set(point16_set(int16_t(run.topLeft.x()), int16_t(run.topLeft.y())),
                                int16_t(bytes.size()), 0, bytes.constData(), dx.data(), none));
        add(wdeleteobject_set(&ih, m_handles));
    }

    bool finish() override
    {
        // The null pen made in header() lives until the end of the picture.
        add(wdeleteobject_set(&m_nullPen, m_handles));
        add(U_WMREOF_set());
        return m_ok && wmf_finish(m_track) == 0;
    }

private:
    void add(char *rec)
    {
        // A null record means its _set call failed. U_REC_FREE leaves freeing the record to the
        // library.
        if (!rec || wmf_append(reinterpret_cast<U_METARECORD *>(rec), m_track, U_REC_FREE) != 0)
            m_ok = false;
    }

    // One advance per byte: a double-byte character puts its width on its first byte.
    static std::vector<int16_t> byteAdvances(const TextRun &run, const QByteArray &bytes)
    {
        // Each character is encoded alone to learn its byte count. E.g. 'A中' gives one byte for A
        // and two for 中, so dx is {advance of A, advance of 中, 0}. b never passes bytes.size(),
        // and any bytes left over get 0.
        std::vector<int16_t> dx;
        qsizetype b = 0;
        for (int c = 0; c < run.text.size(); ++c) {
            const qsizetype n = toGb18030(run.text.mid(c, 1)).size();
            for (qsizetype k = 0; k < n && b < bytes.size(); ++k, ++b)
                dx.push_back(int16_t(k == 0 ? run.advances.value(c) : 0));
        }
        while (qsizetype(dx.size()) < bytes.size())
            dx.push_back(0);
        return dx;
    }

    WMFTRACK *m_track = nullptr;
    WMFHANDLES *m_handles = nullptr;
    // Handle of the null pen created in header(), shared by fill() and line().
    uint32_t m_nullPen = 0;
};
} // namespace

// The sink lives on the stack, so its libUEMF state is freed when writing ends.
bool writeEmf(const TReportEngine &engine, int page, const QString &path, QString *error)
{
    EmfSink sink;
    return writeMetafile(sink, engine, page, path, error);
}

// Works as writeEmf() does but writes WMF records, with face names and text in GB18030.
bool writeWmf(const TReportEngine &engine, int page, const QString &path, QString *error)
{
    WmfSink sink;
    return writeMetafile(sink, engine, page, path, error);
}

} // namespace ReportExport
