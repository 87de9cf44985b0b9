/*
 * Reads and writes the report definition as a JSON object. fromJson first lets headerFault check
 * the format marker and version. A Reader then walks the name, the page, the default font,
 * fitWidth and the bands with their items, recording only the first fault together with where it
 * occurred. toJson writes the same keys back and leaves out false flags, empty names and empty
 * formats, which the reader fills in from its defaults. Bands are found by name (case-insensitive)
 * or by type through bandIndex, which the reader also uses to reject a second data band and
 * duplicate names.
 */
#include "ReportTemplate.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>

namespace {
// The value of the "format" key: headerFault rejects any other value, and toJson always writes
// this one.
const QString kFormatName = QStringLiteral("whthbsd-report");

struct BandTypeName
{
    ReportBandType type;
    const char *name;
};
// One table serves both directions. bandTypeName writes these spellings, and bandTypeFromName
// matches them ignoring case, so "masterdata" reads as MasterData.
constexpr BandTypeName kBandTypes[] = {
        {ReportBandType::ReportTitle, "ReportTitle"},
        {ReportBandType::PageHeader, "PageHeader"},
        {ReportBandType::ColumnHeader, "ColumnHeader"},
        {ReportBandType::MasterData, "MasterData"},
        {ReportBandType::ColumnFooter, "ColumnFooter"},
        {ReportBandType::ReportSummary, "ReportSummary"},
        {ReportBandType::PageFooter, "PageFooter"},
};

// Parsing stops at the first fault; the message names where it is.
class Reader
{
public:
    // Holds only the first fault; empty means reading has gone well so far.
    QString error;

    bool failed() const { return !error.isEmpty(); }
    // Later faults are dropped, so the message always points at the first one. With where "page"
    // and what X the message is "page：X"; with an empty where it is X alone.
    void fail(const QString &where, const QString &what)
    {
        if (error.isEmpty())
            error = where.isEmpty() ? what : where + QStringLiteral("：") + what;
    }

    // A missing or null key quietly yields the fallback. A non-number or a disallowed negative
    // records a fault and also yields the fallback, so the caller can keep filling fields while
    // the error is kept.
    double number(const QJsonObject &o, const QString &key, double fallback, const QString &where,
                  bool allowNegative = false)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble()) {
            fail(where, QStringLiteral("\"%1\" 应为数字").arg(key));
            return fallback;
        }
        const double d = v.toDouble();
        if (!allowNegative && d < 0) {
            fail(where, QStringLiteral("\"%1\" 不能为负数").arg(key));
            return fallback;
        }
        return d;
    }

    QString text(const QJsonObject &o, const QString &key, const QString &fallback,
                 const QString &where)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isString()) {
            fail(where, QStringLiteral("\"%1\" 应为文本").arg(key));
            return fallback;
        }
        return v.toString();
    }

    bool flag(const QJsonObject &o, const QString &key, bool fallback, const QString &where)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isBool()) {
            fail(where, QStringLiteral("\"%1\" 应为 true 或 false").arg(key));
            return fallback;
        }
        return v.toBool();
    }

    // An empty string counts as missing. QColor::fromString accepts forms such as "#rrggbb",
    // "#aarrggbb" and SVG colour names; anything else is a fault and gives the fallback.
    QColor color(const QJsonObject &o, const QString &key, const QColor &fallback,
                 const QString &where)
    {
        const QString t = text(o, key, QString(), where);
        if (t.isEmpty())
            return fallback;
        const QColor c = QColor::fromString(t);
        if (!c.isValid())
            fail(where, QStringLiteral("\"%1\" 不是颜色：%2").arg(key, t));
        return c.isValid() ? c : fallback;
    }

    // Starts from base so that a font object overrides only the keys it names. For example,
    // {"bold": true} keeps the base family and size.
    ReportFontStyle font(const QJsonObject &o, const ReportFontStyle &base, const QString &where)
    {
        ReportFontStyle f = base;
        const QJsonValue v = o.value(QStringLiteral("font"));
        if (v.isUndefined() || v.isNull())
            return f;
        if (!v.isObject()) {
            fail(where, QStringLiteral("\"font\" 应为对象"));
            return f;
        }
        const QJsonObject fo = v.toObject();
        f.family = text(fo, QStringLiteral("family"), f.family, where);
        f.size = number(fo, QStringLiteral("size"), f.size, where);
        // number already refuses negatives, so this check adds the zero case.
        if (f.size <= 0)
            fail(where, QStringLiteral("字号必须大于 0"));
        f.bold = flag(fo, QStringLiteral("bold"), f.bold, where);
        f.italic = flag(fo, QStringLiteral("italic"), f.italic, where);
        f.underline = flag(fo, QStringLiteral("underline"), f.underline, where);
        return f;
    }

    // A missing "align" means left and a missing "valign" means middle. The result always combines
    // one horizontal flag with one vertical flag, even after a fault.
    Qt::Alignment alignment(const QJsonObject &o, const QString &where)
    {
        Qt::Alignment a;
        const QString h = text(o, QStringLiteral("align"), QStringLiteral("left"), where);
        if (h == u"left")
            a |= Qt::AlignLeft;
        else if (h == u"center")
            a |= Qt::AlignHCenter;
        else if (h == u"right")
            a |= Qt::AlignRight;
        else
            fail(where, QStringLiteral("\"align\" 只能是 left、center 或 right"));
        const QString v = text(o, QStringLiteral("valign"), QStringLiteral("middle"), where);
        if (v == u"top")
            a |= Qt::AlignTop;
        else if (v == u"middle")
            a |= Qt::AlignVCenter;
        else if (v == u"bottom")
            a |= Qt::AlignBottom;
        else
            fail(where, QStringLiteral("\"valign\" 只能是 top、middle 或 bottom"));
        return a;
    }

    int frame(const QJsonObject &o, const QString &where)
    {
        const QJsonValue v = o.value(QStringLiteral("frame"));
        if (v.isUndefined() || v.isNull())
            return 0;
        // The strings "all" and "none" are accepted; any other string falls through to the fault
        // at the end.
        if (v.isString()) {
            if (v.toString() == u"all")
                return FrameAll;
            if (v.toString() == u"none")
                return 0;
        } else if (v.isArray()) {
            int sides = 0;
            // A non-string element reads as an empty name and so faults. The whole frame then
            // becomes 0.
            for (const QJsonValue &s : v.toArray()) {
                const QString n = s.toString();
                if (n == u"left")
                    sides |= FrameLeft;
                else if (n == u"top")
                    sides |= FrameTop;
                else if (n == u"right")
                    sides |= FrameRight;
                else if (n == u"bottom")
                    sides |= FrameBottom;
                else {
                    fail(where, QStringLiteral("\"frame\" 的边只能是 left、top、right、bottom"));
                    return 0;
                }
            }
            return sides;
        }
        fail(where, QStringLiteral("\"frame\" 应为 \"all\"、\"none\" 或边的列表"));
        return 0;
    }

    // "type" defaults to text. Colour and line width are read for every kind, the rectangle and
    // fill for every kind but line, and the remaining keys only for text. Because each kind
    // returns early, keys that do not belong to it are neither read nor checked.
    ReportItem item(const QJsonObject &o, const ReportFontStyle &defaultFont, const QString &where)
    {
        ReportItem it;
        const QString kind = text(o, QStringLiteral("type"), QStringLiteral("text"), where);
        it.color = color(o, QStringLiteral("color"), Qt::black, where);
        it.lineWidth = number(o, QStringLiteral("lineWidth"), it.lineWidth, where);
        if (kind == u"line") {
            it.kind = ReportItem::Kind::Line;
            it.line = QLineF(number(o, QStringLiteral("x1"), 0, where),
                             number(o, QStringLiteral("y1"), 0, where),
                             number(o, QStringLiteral("x2"), 0, where),
                             number(o, QStringLiteral("y2"), 0, where));
            return it;
        }
        it.rect = QRectF(number(o, QStringLiteral("x"), 0, where),
                         number(o, QStringLiteral("y"), 0, where),
                         number(o, QStringLiteral("width"), 0, where),
                         number(o, QStringLiteral("height"), 0, where));
        it.fill = color(o, QStringLiteral("fill"), QColor(), where);
        if (kind == u"rect") {
            it.kind = ReportItem::Kind::Rect;
            return it;
        }
        if (kind == u"image") {
            it.kind = ReportItem::Kind::Image;
            // Empty or missing data is allowed. Data that is present must decode to an image Qt
            // can read.
            it.image = QByteArray::fromBase64(
                    text(o, QStringLiteral("data"), QString(), where).toLatin1());
            if (!it.image.isEmpty() && QImage::fromData(it.image).isNull())
                fail(where, QStringLiteral("\"data\" 不是能读的图片"));
            return it;
        }
        if (kind != u"text") {
            fail(where, QStringLiteral("未知的项目类型 \"%1\"").arg(kind));
            return it;
        }
        it.text = text(o, QStringLiteral("text"), QString(), where);
        it.font = font(o, defaultFont, where);
        it.align = alignment(o, where);
        it.wordWrap = flag(o, QStringLiteral("wordWrap"), false, where);
        it.runOver = flag(o, QStringLiteral("runOver"), false, where);
        it.frame = frame(o, where);
        it.format = text(o, QStringLiteral("format"), QString(), where);
        it.padding = number(o, QStringLiteral("padding"), it.padding, where);
        return it;
    }

    void page(const QJsonObject &root, ReportPageSetup &p)
    {
        const QString where = QStringLiteral("page");
        // A missing "page" object reads as an empty one, so every field keeps the value p already
        // holds.
        const QJsonObject o = root.value(QStringLiteral("page")).toObject();
        const QString size = text(o, QStringLiteral("size"), QString(), where);
        // A named size sets width and height in millimetres first; explicit "width" and "height"
        // then override either one. An unknown name ends page reading here, leaving margins and
        // orientation as they were.
        if (!size.isEmpty()) {
            const QPageSize ps = namedPageSize(size);
            if (!ps.isValid()) {
                fail(where, QStringLiteral("未知的纸张 \"%1\"").arg(size));
                return;
            }
            const QSizeF mm = ps.size(QPageSize::Millimeter);
            p.width = mm.width();
            p.height = mm.height();
        }
        p.width = number(o, QStringLiteral("width"), p.width, where);
        p.height = number(o, QStringLiteral("height"), p.height, where);
        const QString orientation =
                text(o, QStringLiteral("orientation"), QStringLiteral("portrait"), where);
        // Landscape makes the longer side the width: A4's 210 × 297 becomes 297 × 210. Portrait
        // never swaps, so an explicit 297 × 210 stays as given.
        if (orientation == u"landscape") {
            if (p.width < p.height)
                std::swap(p.width, p.height);
        } else if (orientation != u"portrait") {
            fail(where, QStringLiteral("\"orientation\" 只能是 portrait 或 landscape"));
        }
        const QJsonObject m = o.value(QStringLiteral("margins")).toObject();
        p.marginLeft = number(m, QStringLiteral("left"), p.marginLeft, where);
        p.marginTop = number(m, QStringLiteral("top"), p.marginTop, where);
        p.marginRight = number(m, QStringLiteral("right"), p.marginRight, where);
        p.marginBottom = number(m, QStringLiteral("bottom"), p.marginBottom, where);
        // Margins that leave no positive area, for example left + right ≥ width, are a fault.
        if (p.contentRect().width() <= 0 || p.contentRect().height() <= 0)
            fail(where, QStringLiteral("页边距之内没有可打印的区域"));
    }

    /// The band at index (0-based) of the definition; nullopt once reading cannot go on.
    std::optional<ReportBand> band(const QJsonObject &bo, qsizetype index, const ReportTemplate &t)
    {
        // The type is read without text(), so a missing or non-string type becomes an empty name
        // and faults as an unknown band type.
        const QString typeName = bo.value(QStringLiteral("type")).toString();
        QString where = QStringLiteral("第 %1 个带区").arg(index + 1);
        const std::optional<ReportBandType> type = ReportTemplate::bandTypeFromName(typeName);
        if (!type) {
            fail(where, QStringLiteral("未知的带区类型 \"%1\"").arg(typeName));
            return std::nullopt;
        }
        ReportBand b;
        b.type = *type;
        // An unnamed band takes its type's name. Once the name is known, messages refer to the
        // band by name instead of by position.
        b.name = text(bo, QStringLiteral("name"), ReportTemplate::bandTypeName(*type), where);
        where = QStringLiteral("带区 %1").arg(b.name);
        // t.bands holds only the bands read before this one, because fromJson appends after each
        // call. Two unnamed PageHeader bands therefore fail on the second one, and the comparison
        // ignores case.
        if (t.bandIndex(b.name) >= 0) {
            fail(where, QStringLiteral("名称重复"));
            return std::nullopt;
        }
        b.height = number(bo, QStringLiteral("height"), 0, where);
        b.visible = flag(bo, QStringLiteral("visible"), true, where);
        b.stretch = flag(bo, QStringLiteral("stretch"), false, where);
        if (b.type == ReportBandType::MasterData) {
            if (t.bandIndex(ReportBandType::MasterData) >= 0) {
                fail(where, QStringLiteral("只能有一个数据带区"));
                return std::nullopt;
            }
            dataBand(bo, b, where);
        }
        const QJsonArray items = bo.value(QStringLiteral("items")).toArray();
        // Item reading stops at the first fault, but the band is still returned; fromJson notices
        // the fault through failed().
        for (qsizetype k = 0; k < items.size() && !failed(); ++k)
            b.items << item(items.at(k).toObject(), t.defaultFont,
                            where + QStringLiteral(" 第 %1 项").arg(k + 1));
        return b;
    }

    // What only the data band has: its dataset and records per page.
    void dataBand(const QJsonObject &bo, ReportBand &b, const QString &where)
    {
        b.dataset = text(bo, QStringLiteral("dataset"), QString(), where);
        if (b.dataset.isEmpty())
            fail(where, QStringLiteral("没有指定数据集 \"dataset\""));
        // linesPerPage defaults to 0 and must be whole: 3 is accepted, while 2.5 faults and is
        // stored as 2.
        const double lines = number(bo, QStringLiteral("linesPerPage"), 0, where);
        if (lines != double(int(lines)))
            fail(where, QStringLiteral("\"linesPerPage\" 应为整数"));
        b.linesPerPage = int(lines);
    }

    static QPageSize namedPageSize(const QString &name)
    {
        static const struct
        {
            const char *name;
            QPageSize::PageSizeId id;
        } sizes[] = {{"A3", QPageSize::A3},         {"A4", QPageSize::A4},
                     {"A5", QPageSize::A5},         {"B5", QPageSize::B5},
                     {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};
        // Names match ignoring case, so "a4" and "LETTER" are accepted. An unknown name returns a
        // default-constructed QPageSize, which page() checks with isValid.
        for (const auto &s : sizes)
            if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                return QPageSize(s.id);
        return QPageSize();
    }
};

// Family and size are always written; the style flags only when set.
QJsonObject fontToJson(const ReportFontStyle &f)
{
    QJsonObject o{{QStringLiteral("family"), f.family}, {QStringLiteral("size"), f.size}};
    if (f.bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.italic)
        o.insert(QStringLiteral("italic"), true);
    if (f.underline)
        o.insert(QStringLiteral("underline"), true);
    return o;
}

QString colorName(const QColor &c)
{
    // Opaque colours are written as "#rrggbb" and others as "#aarrggbb"; Reader::color accepts
    // both forms.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Mirrors Reader::item key for key: a line writes only its end points, and a rect stops after its
// box and fill. Only text items carry font, alignment, flags, frame, format and padding.
QJsonObject itemToJson(const ReportItem &it)
{
    QJsonObject o;
    o.insert(QStringLiteral("color"), colorName(it.color));
    o.insert(QStringLiteral("lineWidth"), it.lineWidth);
    if (it.kind == ReportItem::Kind::Line) {
        o.insert(QStringLiteral("type"), QStringLiteral("line"));
        o.insert(QStringLiteral("x1"), it.line.x1());
        o.insert(QStringLiteral("y1"), it.line.y1());
        o.insert(QStringLiteral("x2"), it.line.x2());
        o.insert(QStringLiteral("y2"), it.line.y2());
        return o;
    }
    o.insert(QStringLiteral("type"), it.kind == ReportItem::Kind::Rect    ? QStringLiteral("rect")
                                     : it.kind == ReportItem::Kind::Image ? QStringLiteral("image")
                                                                          : QStringLiteral("text"));
    o.insert(QStringLiteral("x"), it.rect.x());
    o.insert(QStringLiteral("y"), it.rect.y());
    o.insert(QStringLiteral("width"), it.rect.width());
    o.insert(QStringLiteral("height"), it.rect.height());
    if (it.fill.isValid())
        o.insert(QStringLiteral("fill"), colorName(it.fill));
    if (it.kind == ReportItem::Kind::Rect)
        return o;
    if (it.kind == ReportItem::Kind::Image) {
        o.insert(QStringLiteral("data"), QString::fromLatin1(it.image.toBase64()));
        return o;
    }
    o.insert(QStringLiteral("text"), it.text);
    o.insert(QStringLiteral("font"), fontToJson(it.font));
    // AlignHCenter is tested before AlignRight, and anything else writes "left", the reader's
    // default.
    o.insert(QStringLiteral("align"), it.align & Qt::AlignHCenter ? QStringLiteral("center")
                                      : it.align & Qt::AlignRight ? QStringLiteral("right")
                                                                  : QStringLiteral("left"));
    o.insert(QStringLiteral("valign"), it.align & Qt::AlignTop      ? QStringLiteral("top")
                                       : it.align & Qt::AlignBottom ? QStringLiteral("bottom")
                                                                    : QStringLiteral("middle"));
    if (it.wordWrap)
        o.insert(QStringLiteral("wordWrap"), true);
    if (it.runOver)
        o.insert(QStringLiteral("runOver"), true);
    // The frame is always written as a list of sides, never as "all". Both forms read back to the
    // same bits.
    if (it.frame) {
        QJsonArray sides;
        if (it.frame & FrameLeft)
            sides << QStringLiteral("left");
        if (it.frame & FrameTop)
            sides << QStringLiteral("top");
        if (it.frame & FrameRight)
            sides << QStringLiteral("right");
        if (it.frame & FrameBottom)
            sides << QStringLiteral("bottom");
        o.insert(QStringLiteral("frame"), sides);
    }
    if (!it.format.isEmpty())
        o.insert(QStringLiteral("format"), it.format);
    o.insert(QStringLiteral("padding"), it.padding);
    return o;
}
} // namespace

QString ReportTemplate::bandTypeName(ReportBandType type)
{
    for (const BandTypeName &b : kBandTypes)
        if (b.type == type)
            return QLatin1String(b.name);
    // Empty for a type not listed in kBandTypes.
    return QString();
}

QString ReportTemplate::bandCaption(ReportBandType type)
{
    switch (type) {
    case ReportBandType::ReportTitle:
        return QStringLiteral("报表标题");
    case ReportBandType::PageHeader:
        return QStringLiteral("页眉");
    case ReportBandType::ColumnHeader:
        return QStringLiteral("列头");
    case ReportBandType::MasterData:
        return QStringLiteral("明细");
    case ReportBandType::ColumnFooter:
        return QStringLiteral("列脚");
    case ReportBandType::ReportSummary:
        return QStringLiteral("合计");
    case ReportBandType::PageFooter:
        return QStringLiteral("页脚");
    }
    // Reached only for a value outside the switch's cases, which then gets the type name or an
    // empty string.
    return bandTypeName(type);
}

std::optional<ReportBandType> ReportTemplate::bandTypeFromName(const QString &name)
{
    for (const BandTypeName &b : kBandTypes)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
            return b.type;
    return std::nullopt;
}

int ReportTemplate::bandIndex(const QString &bandName) const
{
    // Returns the first band whose name matches ignoring case, or -1.
    for (int i = 0; i < bands.size(); ++i)
        if (bands.at(i).name.compare(bandName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ReportTemplate::bandIndex(ReportBandType type) const
{
    // Returns the first band of that type, or -1; only one data band can come from fromJson.
    for (int i = 0; i < bands.size(); ++i)
        if (bands.at(i).type == type)
            return i;
    return -1;
}

namespace {
// Why bytes are no definition this program reads (empty when they are one); *root: the
// definition's object.
QString headerFault(const QByteArray &bytes, QJsonObject *root)
{
    // Input that is empty or only whitespace gets its own message, before any JSON parsing.
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("定义是空的");
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    // Input that is not valid JSON and input whose top level is not an object get the same message
    // as a wrong "format".
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("不是本系统的报表格式");
    *root = doc.object();
    if (root->value(QStringLiteral("format")).toString() != kFormatName)
        return QStringLiteral("不是本系统的报表格式");
    const QJsonValue version = root->value(QStringLiteral("version"));
    // The version must be a whole number of at least 1: 2 and 2.0 pass, while 1.5, 0 and the
    // string "1" fail.
    if (!version.isDouble() || version.toDouble() != double(version.toInt()) || version.toInt() < 1)
        return QStringLiteral("缺少版本号");
    // Versions up to kFormatVersion are read; only newer ones are refused.
    if (version.toInt() > ReportTemplate::kFormatVersion)
        return QStringLiteral("版本 %1 高于本程序能读的版本 %2")
                .arg(version.toInt())
                .arg(ReportTemplate::kFormatVersion);
    return QString();
}
} // namespace

std::optional<ReportTemplate> ReportTemplate::fromJson(const QByteArray &bytes, QString *error)
{
    // error may be null, in which case the reason is simply dropped.
    auto fail = [error](const QString &why) -> std::optional<ReportTemplate> {
        if (error)
            *error = QStringLiteral("报表定义无法读取：") + why;
        return std::nullopt;
    };
    QJsonObject root;
    if (const QString why = headerFault(bytes, &root); !why.isEmpty())
        return fail(why);

    Reader r;
    ReportTemplate t;
    t.name = r.text(root, QStringLiteral("name"), QString(), QString());
    // Page and font faults do not stop reading here; they surface after the bands unless the
    // "bands" check below returns first.
    r.page(root, t.page);
    // The default font is read before the bands because every text item starts from t.defaultFont.
    t.defaultFont = r.font(root, ReportFontStyle(), QStringLiteral("font"));
    t.fitWidth = r.flag(root, QStringLiteral("fitWidth"), false, QString());
    const QJsonValue bandsValue = root.value(QStringLiteral("bands"));
    if (!bandsValue.isArray())
        return fail(QStringLiteral("缺少 \"bands\" 列表"));
    const QJsonArray bandArray = bandsValue.toArray();
    for (qsizetype i = 0; i < bandArray.size() && !r.failed(); ++i) {
        // t is passed so that each band can check its name and data band against the bands already
        // added.
        std::optional<ReportBand> b = r.band(bandArray.at(i).toObject(), i, t);
        if (!b)
            break;
        t.bands << *b;
    }
    if (r.failed())
        return fail(r.error);
    return t;
}

// The page is written only as width, height and margins, never as a named size or an orientation.
// Because a missing orientation reads as portrait and portrait never swaps, a 297 × 210 page reads
// back as 297 × 210.
QByteArray ReportTemplate::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormatName);
    root.insert(QStringLiteral("version"), kFormatVersion);
    root.insert(QStringLiteral("name"), name);
    root.insert(QStringLiteral("page"),
                QJsonObject{{QStringLiteral("width"), page.width},
                            {QStringLiteral("height"), page.height},
                            {QStringLiteral("margins"),
                             QJsonObject{{QStringLiteral("left"), page.marginLeft},
                                         {QStringLiteral("top"), page.marginTop},
                                         {QStringLiteral("right"), page.marginRight},
                                         {QStringLiteral("bottom"), page.marginBottom}}}});
    root.insert(QStringLiteral("font"), fontToJson(defaultFont));
    if (fitWidth)
        root.insert(QStringLiteral("fitWidth"), true);
    QJsonArray bandArray;
    for (const ReportBand &b : bands) {
        // A band without a name reads back with its type's name.
        QJsonObject bo{{QStringLiteral("type"), bandTypeName(b.type)},
                       {QStringLiteral("height"), b.height}};
        if (!b.name.isEmpty())
            bo.insert(QStringLiteral("name"), b.name);
        if (!b.visible)
            bo.insert(QStringLiteral("visible"), false);
        if (b.stretch)
            bo.insert(QStringLiteral("stretch"), true);
        // A data band always writes its dataset and linesPerPage, even when these are empty or 0.
        if (b.type == ReportBandType::MasterData) {
            bo.insert(QStringLiteral("dataset"), b.dataset);
            bo.insert(QStringLiteral("linesPerPage"), b.linesPerPage);
        }
        QJsonArray items;
        for (const ReportItem &it : b.items)
            items << itemToJson(it);
        bo.insert(QStringLiteral("items"), items);
        bandArray << bo;
    }
    root.insert(QStringLiteral("bands"), bandArray);
    // Indented output keeps saved definitions readable in a text editor.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
