#include "ReportEngine.h"

#include "ClientDataSet.h"
#include "PathGuard.h"
#include "ReportFonts.h"
#include "ReportNumberFormat.h"
#include "ReportText.h"

#include <QDate>
#include <QDateTime>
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

namespace {
QString key(const QString &name)
{
    return name.trimmed().toLower();
}

QString fieldKey(const QString &dataset, const QString &field)
{
    return key(dataset) + u'.' + key(field);
}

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

bool TReportEngine::fail(const QString &error)
{
    m_error = error;
    return false;
}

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
    m_loadError.clear();
    m_error.clear();
    applyKeptPageSetup();
    return true;
}

void TReportEngine::loadTemplate(const ReportTemplate &report)
{
    invalidate();
    m_template = report;
    m_loaded = true;
    m_frozen = false;
    m_loadError.clear();
    m_error.clear();
    applyKeptPageSetup();
}

void TReportEngine::setDataset(const QString &name, const ClientDataSet *dataset)
{
    invalidate();
    if (dataset)
        m_datasets.insert(key(name), dataset);
    else
        m_datasets.remove(key(name));
}

void TReportEngine::setVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(key(name), value);
}

QVariant TReportEngine::variable(const QString &name) const
{
    return m_variables.value(key(name));
}

void TReportEngine::setFieldDisplayFormat(const QString &dataset, const QString &field,
                                          const QString &format)
{
    m_fieldFormats.insert(fieldKey(dataset, field), format);
}

bool TReportEngine::hasBand(const QString &name) const
{
    return m_loaded && m_template.bandIndex(name) >= 0;
}

bool TReportEngine::setBandLinesPerPage(const QString &name, int lines)
{
    const int i = m_template.bandIndex(name);
    if (!m_loaded || i < 0 || lines < 0)
        return false;
    invalidate();
    m_template.bands[i].linesPerPage = lines;
    return true;
}

bool TReportEngine::setBandHeight(const QString &name, double millimetres)
{
    const int i = m_template.bandIndex(name);
    if (!m_loaded || i < 0 || millimetres < 0)
        return false;
    invalidate();
    m_template.bands[i].height = millimetres;
    return true;
}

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
            for (const FieldDef &f : s->fields)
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

bool TReportEngine::prepare()
{
    if (m_frozen)
        return m_prepared;
    invalidate();
    m_pages.clear();
    m_snapshots.clear();
    if (!m_loaded)
        return fail(m_loadError.isEmpty() ? QStringLiteral("没有载入报表定义") : m_loadError);
    for (auto it = m_datasets.cbegin(); it != m_datasets.cend(); ++it) {
        const DataPacket d = it.value()->data();
        DatasetSnapshot s;
        s.fields = d.fields;
        s.records = d.records;
        const int rec = it.value()->recNo();
        s.current = rec >= 0 && rec < s.records.size() ? rec : -1;
        m_snapshots.insert(it.key(), s);
    }
    int records = 0;
    m_dataSetName.clear();
    const int data = m_template.bandIndex(ReportBandType::MasterData);
    if (data >= 0 && m_template.bands.at(data).visible) {
        const QString name = m_template.bands.at(data).dataset;
        const auto s = m_snapshots.constFind(key(name));
        if (s == m_snapshots.constEnd())
            return fail(QStringLiteral("报表引用的数据集 %1 不存在").arg(name));
        m_dataSetName = key(name);
        records = int(s->records.size());
    }
    if (!checkTexts())
        return false;
    QString error;
    std::optional<QList<ReportPageLayout>> pages =
            ReportLayout::paginate(m_template, records, &error, [this](int band, int record) {
                return measureBand(band, record);
            });
    if (!pages)
        return fail(error);
    m_pages = std::move(*pages);
    // Texts are fixed once, so painting, finding and every export see the same.
    m_outputs.clear();
    for (int page = 0; page < m_pages.size(); ++page) {
        QList<QList<ReportItemOutput>> placed;
        for (const ReportPlacement &pl : std::as_const(m_pages.at(page).placements)) {
            QList<ReportItemOutput> items;
            for (const ReportItem &it : m_template.bands.at(pl.band).items)
                items << (it.kind == ReportItem::Kind::Text ? outputOf(it, page, pl)
                                                            : ReportItemOutput());
            placed << items;
        }
        m_outputs << placed;
    }
    m_prepared = true;
    m_error.clear();
    return true;
}

QString TReportEngine::fieldText(const ReportToken &token, const QString &format,
                                 const ReportPlacement &placement) const
{
    const QString dsKey = key(token.dataset);
    const auto s = m_snapshots.constFind(dsKey);
    if (s == m_snapshots.constEnd())
        return QString();
    int column = -1;
    for (int i = 0; i < s->fields.size() && column < 0; ++i)
        if (s->fields.at(i).name.compare(token.field, Qt::CaseInsensitive) == 0)
            column = i;
    const int record =
            dsKey == m_dataSetName && placement.record >= 0 ? placement.record : s->current;
    if (column < 0 || record < 0 || record >= s->records.size())
        return QString();
    const QString fmt =
            format.isEmpty() ? m_fieldFormats.value(fieldKey(token.dataset, token.field)) : format;
    return valueText(s->records.at(record).value(column), fmt);
}

QString TReportEngine::sumText(const ReportToken &token, const QString &format) const
{
    const auto s = m_snapshots.constFind(key(token.dataset));
    if (s == m_snapshots.constEnd())
        return QString();
    int column = -1;
    for (int i = 0; i < s->fields.size() && column < 0; ++i)
        if (s->fields.at(i).name.compare(token.field, Qt::CaseInsensitive) == 0)
            column = i;
    double total = 0;
    for (const PacketRecord &r : s->records) {
        const QVariant v = r.value(column);
        // Texts that are no number (a text field) count as nothing, as empty cells do.
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok)
            total += d;
    }
    const QString fmt =
            format.isEmpty() ? m_fieldFormats.value(fieldKey(token.dataset, token.field)) : format;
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
        return QString::number(page + 1);
    case ReportToken::Kind::TotalPages:
        return QString::number(m_pages.size());
    case ReportToken::Kind::LineNumber:
        return placement.record >= 0 && m_template.bands.at(placement.band).type ==
                                                ReportBandType::MasterData
                       ? QString::number(placement.record + 1)
                       : QString();
    case ReportToken::Kind::Variable:
        // A name the caller never set prints as nothing, as an unset variable would.
        return valueText(m_variables.value(key(token.text)), format);
    case ReportToken::Kind::Field:
        return fieldText(token, format, placement);
    case ReportToken::Kind::Sum:
        return sumText(token, format);
    }
    return QString();
}

QString TReportEngine::expand(const QString &text, const QString &format, int page,
                              const ReportPlacement &placement) const
{
    QString fmt = format;
    if (ReportText::hasPlaceholders(fmt))
        fmt = expand(fmt, QString(), page, placement);
    QString out;
    for (const ReportToken &t : ReportText::parse(text))
        out += tokenText(t, fmt, page, placement);
    return out;
}

QString TReportEngine::itemText(int page, int placement, int item) const
{
    return itemOutput(page, placement, item).text;
}

ReportItemOutput TReportEngine::itemOutput(int page, int placement, int item) const
{
    if (page < 0 || page >= m_outputs.size() || placement < 0 ||
        placement >= m_outputs.at(page).size() || item < 0 ||
        item >= m_outputs.at(page).at(placement).size())
        return {};
    return m_outputs.at(page).at(placement).at(item);
}

ReportItemOutput TReportEngine::outputOf(const ReportItem &it, int page,
                                         const ReportPlacement &placement) const
{
    ReportItemOutput out;
    out.text = expand(it.text, it.format, page, placement);
    QString fmt = it.format;
    if (ReportText::hasPlaceholders(fmt))
        fmt = expand(fmt, QString(), page, placement);
    // One value alone in the text: keep the number behind it.
    QList<ReportToken> tokens;
    for (const ReportToken &t : ReportText::parse(it.text))
        if (t.kind != ReportToken::Kind::Literal || !t.text.trimmed().isEmpty())
            tokens << t;
    if (tokens.size() != 1)
        return out;
    const ReportToken &t = tokens.first();
    QVariant v;
    if (t.kind == ReportToken::Kind::Variable) {
        v = m_variables.value(key(t.text));
    } else if (t.kind == ReportToken::Kind::Field) {
        const auto snap = m_snapshots.constFind(key(t.dataset));
        if (snap != m_snapshots.constEnd()) {
            int column = -1;
            for (int i = 0; i < snap->fields.size() && column < 0; ++i)
                if (snap->fields.at(i).name.compare(t.field, Qt::CaseInsensitive) == 0)
                    column = i;
            const int record = key(t.dataset) == m_dataSetName && placement.record >= 0
                                       ? placement.record
                                       : snap->current;
            if (column >= 0 && record >= 0 && record < snap->records.size())
                v = snap->records.at(record).value(column);
        }
        if (fmt.isEmpty())
            fmt = m_fieldFormats.value(fieldKey(t.dataset, t.field));
    } else if (t.kind == ReportToken::Kind::Sum) {
        const auto snap = m_snapshots.constFind(key(t.dataset));
        if (snap != m_snapshots.constEnd()) {
            double total = 0;
            for (const PacketRecord &r : snap->records)
                for (int i = 0; i < snap->fields.size(); ++i)
                    if (snap->fields.at(i).name.compare(t.field, Qt::CaseInsensitive) == 0) {
                        bool ok = false;
                        const double d = r.value(i).toDouble(&ok);
                        if (ok)
                            total += d;
                    }
            v = total;
        }
        if (fmt.isEmpty())
            fmt = m_fieldFormats.value(fieldKey(t.dataset, t.field));
    }
    if (isNumber(v)) {
        out.value = v.toDouble();
        out.format = fmt;
    }
    return out;
}

double TReportEngine::placementHeight(int page, int placement) const
{
    if (page < 0 || page >= pageCount() || placement < 0 ||
        placement >= m_pages.at(page).placements.size())
        return 0;
    const ReportPlacement &p = m_pages.at(page).placements.at(placement);
    return p.height >= 0 ? p.height : m_template.bands.at(p.band).height;
}

namespace {
// Items reaching a band's bottom grow with it (frames and wrapped texts of a row).
QRectF grownRect(const QRectF &rect, double bandHeight, double placedHeight)
{
    QRectF r = rect;
    if (placedHeight > bandHeight && r.bottom() >= bandHeight - 0.05)
        r.setBottom(r.bottom() + placedHeight - bandHeight);
    return r;
}

// Measuring happens at 10 pixels per millimetre.
constexpr double kMeasureScale = 10.0;
constexpr int kMeasureDpi = 254;
} // namespace

QRectF TReportEngine::itemRect(int page, int placement, int item) const
{
    if (page < 0 || page >= pageCount() || placement < 0 ||
        placement >= m_pages.at(page).placements.size())
        return {};
    const ReportPlacement &p = m_pages.at(page).placements.at(placement);
    const ReportBand &band = m_template.bands.at(p.band);
    if (item < 0 || item >= band.items.size())
        return {};
    return grownRect(band.items.at(item).rect, band.height, placementHeight(page, placement))
            .translated(m_template.page.marginLeft, p.y);
}

double TReportEngine::measureBand(int bandIndex, int record) const
{
    const ReportBand &band = m_template.bands.at(bandIndex);
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kMeasureDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    const ReportPlacement placement{bandIndex, 0, record, -1};
    double height = band.height;
    for (const ReportItem &it : band.items) {
        if (it.kind != ReportItem::Kind::Text || !it.wordWrap)
            continue;
        const QString text = expand(it.text, it.format, 0, placement);
        if (text.isEmpty())
            continue;
        const QString fontKey = QStringLiteral("%1|%2|%3|%4")
                                        .arg(it.font.family)
                                        .arg(it.font.size)
                                        .arg(it.font.bold)
                                        .arg(it.font.italic);
        auto metrics = m_measureFonts.constFind(fontKey);
        if (metrics == m_measureFonts.constEnd())
            metrics = m_measureFonts.insert(
                    fontKey,
                    QFontMetricsF(ReportFonts::font(it.font,
                                                    it.font.size * 25.4 / 72 * kMeasureScale,
                                                    kMeasureDpi),
                                  &device));
        const double innerWidth = (it.rect.width() - 2 * it.padding) * kMeasureScale;
        // Most texts fit on one line: that needs no wrapping measure.
        const bool oneLine =
                !text.contains(QLatin1Char('\n')) && metrics->horizontalAdvance(text) <= innerWidth;
        const double neededHeight =
                oneLine ? metrics->height()
                        : metrics->boundingRect(QRectF(0, 0, qMax(1.0, innerWidth), 1e6),
                                                int(it.align) | Qt::TextWordWrap, text)
                                  .height();
        // A little room above and below, and for a device that breaks a line earlier.
        const double textHeight = neededHeight / kMeasureScale + 1.0;
        if (textHeight > it.rect.height())
            height = qMax(height, band.height + textHeight - it.rect.height());
    }
    return height;
}

QList<ReportHit> TReportEngine::find(const QString &text) const
{
    QList<ReportHit> hits;
    if (text.isEmpty())
        return hits;
    for (int page = 0; page < m_outputs.size(); ++page) {
        QList<ReportHit> onPage;
        for (int p = 0; p < m_outputs.at(page).size(); ++p)
            for (int i = 0; i < m_outputs.at(page).at(p).size(); ++i)
                if (m_outputs.at(page).at(p).at(i).text.contains(text, Qt::CaseInsensitive))
                    onPage << ReportHit{page, p, i};
        // Reading order: top to bottom, then left to right.
        std::stable_sort(onPage.begin(), onPage.end(),
                         [this](const ReportHit &a, const ReportHit &b) {
                             const QRectF ra = itemRect(a.page, a.placement, a.item);
                             const QRectF rb = itemRect(b.page, b.placement, b.item);
                             if (qAbs(ra.top() - rb.top()) > 0.05)
                                 return ra.top() < rb.top();
                             return ra.left() < rb.left();
                         });
        hits << onPage;
    }
    return hits;
}

namespace {
// Millimetres of the page to device pixels of the target area.
struct PageScale
{
    QRectF area;
    double scale = 1;
    int dpiY = 96;

    double px(double mm) const { return mm * scale; }
    QRectF rectPx(const QRectF &mm) const
    {
        return QRectF(area.x() + px(mm.x()), area.y() + px(mm.y()), px(mm.width()),
                      px(mm.height()));
    }
    QPointF pointPx(const QPointF &mm) const { return rectPx(QRectF(mm, QSizeF())).topLeft(); }
    QPen pen(const ReportItem &it) const
    {
        QPen p(it.color, px(it.lineWidth));
        p.setCapStyle(Qt::SquareCap);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    }
};

// Where one item of a placed band is drawn: the band's top left on the page, and how far a
// stretching band grew.
struct PlacedBand
{
    QPointF origin;
    double height = 0;
    double placedHeight = 0;
};

void paintLine(QPainter &painter, const PageScale &s, const ReportItem &it, const PlacedBand &b)
{
    if (it.lineWidth <= 0)
        return;
    QLineF line = it.line;
    const double grow = b.placedHeight - b.height;
    if (grow > 0 && line.y1() >= b.height - 0.05)
        line.setP1(line.p1() + QPointF(0, grow));
    if (grow > 0 && line.y2() >= b.height - 0.05)
        line.setP2(line.p2() + QPointF(0, grow));
    painter.setPen(s.pen(it));
    painter.drawLine(QLineF(s.pointPx(line.p1() + b.origin), s.pointPx(line.p2() + b.origin)));
}

void paintRect(QPainter &painter, const PageScale &s, const ReportItem &it, const PlacedBand &b)
{
    const QRectF r = s.rectPx(grownRect(it.rect, b.height, b.placedHeight).translated(b.origin));
    painter.setPen(it.lineWidth > 0 ? s.pen(it) : QPen(Qt::NoPen));
    painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
    painter.drawRect(r);
    painter.setBrush(Qt::NoBrush);
}

void paintImage(QPainter &painter, const PageScale &s, const ReportItem &it, const PlacedBand &b)
{
    const QRectF r = s.rectPx(it.rect.translated(b.origin));
    const QImage picture = QImage::fromData(it.image);
    if (picture.isNull() || r.isEmpty())
        return;
    // Kept in proportion and centred in its box.
    QSizeF fit = QSizeF(picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
    QRectF box(QPointF(), fit);
    box.moveCenter(r.center());
    painter.drawImage(box, picture);
}

void paintText(QPainter &painter, const PageScale &s, const ReportItem &it, const PlacedBand &b,
               const QString &text, bool highlighted)
{
    const QRectF r = s.rectPx(grownRect(it.rect, b.height, b.placedHeight).translated(b.origin));
    if (it.fill.isValid())
        painter.fillRect(r, it.fill);
    if (highlighted)
        painter.fillRect(r, QColor(255, 230, 0, 160));
    if (!text.isEmpty()) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        painter.setFont(ReportFonts::font(it.font, s.px(it.font.size * 25.4 / 72), s.dpiY));
        painter.setPen(it.color);
        const QRectF inner = r.adjusted(s.px(it.padding), 0, -s.px(it.padding), 0);
        const int flags = int(it.align) | (it.wordWrap ? Qt::TextWordWrap : 0);
        painter.drawText(inner, flags, text);
        painter.restore();
    }
    if (it.frame && it.lineWidth > 0) {
        painter.setPen(s.pen(it));
        if (it.frame & FrameLeft)
            painter.drawLine(r.topLeft(), r.bottomLeft());
        if (it.frame & FrameTop)
            painter.drawLine(r.topLeft(), r.topRight());
        if (it.frame & FrameRight)
            painter.drawLine(r.topRight(), r.bottomRight());
        if (it.frame & FrameBottom)
            painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
}
} // namespace

void TReportEngine::paintPage(QPainter &painter, int page, const QRectF &target,
                              bool withHighlight) const
{
    if (page < 0 || page >= pageCount() || !painter.isActive())
        return;
    PageScale s;
    s.area = target;
    if (s.area.isEmpty())
        s.area = QRectF(0, 0, painter.device()->width(), painter.device()->height());
    const ReportPageSetup &setup = m_template.page;
    s.scale = qMin(s.area.width() / setup.width, s.area.height() / setup.height);
    s.dpiY = painter.device()->logicalDpiY();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QList<ReportPlacement> &placements = m_pages.at(page).placements;
    for (int pi = 0; pi < placements.size(); ++pi) {
        const ReportPlacement &pl = placements.at(pi);
        const ReportBand &band = m_template.bands.at(pl.band);
        const PlacedBand placed{QPointF(setup.marginLeft, pl.y), band.height,
                                placementHeight(page, pi)};
        for (int ii = 0; ii < band.items.size(); ++ii) {
            const ReportItem &it = band.items.at(ii);
            switch (it.kind) {
            case ReportItem::Kind::Line:
                paintLine(painter, s, it, placed);
                break;
            case ReportItem::Kind::Rect:
                paintRect(painter, s, it, placed);
                break;
            case ReportItem::Kind::Image:
                paintImage(painter, s, it, placed);
                break;
            case ReportItem::Kind::Text:
                paintText(painter, s, it, placed, itemText(page, pi, ii),
                          withHighlight && m_highlight && *m_highlight == ReportHit{page, pi, ii});
                break;
            }
        }
    }
    painter.restore();
}

QImage TReportEngine::renderPage(int page, int dpi) const
{
    if (page < 0 || page >= pageCount() || dpi <= 0)
        return QImage();
    const QSize size(qRound(millimetresToPixels(m_template.page.width, dpi)),
                     qRound(millimetresToPixels(m_template.page.height, dpi)));
    QImage image(size, QImage::Format_RGB32);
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
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    printer->setPageLayout(QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer->setDocName(m_template.name);
}

bool TReportEngine::renderTo(QPrinter *printer, bool withHighlight) const
{
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    const QRectF paper(QPointF(0, 0), printer->paperRect(QPrinter::DevicePixel).size());
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0 && !printer->newPage())
            return false;
        paintPage(painter, i, paper, withHighlight);
    }
    return painter.end();
}

bool TReportEngine::printTo(QPrinter *printer)
{
    if (!printer)
        return fail(QStringLiteral("没有指定打印机"));
    if (!prepare())
        return false;
    configurePrinter(printer);
    if (!renderTo(printer) || printer->printerState() == QPrinter::Error)
        return fail(QStringLiteral("打印失败：无法输出到打印机 %1").arg(printer->printerName()));
    return true;
}

bool TReportEngine::exportPdf(const QString &path)
{
    if (const QString why = PathGuard::refusal(path); !why.isEmpty())
        return fail(why);
    if (!prepare())
        return false;
    const double w = m_template.page.width;
    const double h = m_template.page.height;
    {
        QPdfWriter writer(path);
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
            if (i > 0)
                writer.newPage();
            paintPage(painter, i, QRectF(0, 0, writer.width(), writer.height()));
        }
        if (!painter.end())
            return fail(QStringLiteral("无法写入文件 %1").arg(path));
    }
    if (QFileInfo(path).size() <= 0)
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    return true;
}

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
const QString kPreparedFormat = QStringLiteral("whthbsd-prepared");
constexpr int kPreparedVersion = 1;

QHash<QString, ReportPageSetup> &keptSetups()
{
    static QHash<QString, ReportPageSetup> setups;
    return setups;
}
} // namespace

QByteArray TReportEngine::preparedJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kPreparedFormat);
    root.insert(QStringLiteral("version"), kPreparedVersion);
    root.insert(QStringLiteral("report"), QJsonDocument::fromJson(m_template.toJson()).object());
    QJsonArray pages;
    for (int page = 0; page < pageCount(); ++page) {
        const ReportPageLayout &pl = m_pages.at(page);
        QJsonArray placements;
        for (int p = 0; p < pl.placements.size(); ++p) {
            const ReportPlacement &place = pl.placements.at(p);
            QJsonArray items;
            for (const ReportItemOutput &o : m_outputs.at(page).at(p)) {
                QJsonObject item{{QStringLiteral("text"), o.text}};
                if (o.value.isValid()) {
                    item.insert(QStringLiteral("value"), o.value.toDouble());
                    item.insert(QStringLiteral("format"), o.format);
                }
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
    for (const QJsonValue &pv : root.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject po = pv.toObject();
        ReportPageLayout layout;
        layout.firstRecord = po.value(QStringLiteral("firstRecord")).toInt(-1);
        layout.recordCount = po.value(QStringLiteral("recordCount")).toInt();
        QList<QList<ReportItemOutput>> placed;
        for (const QJsonValue &lv : po.value(QStringLiteral("placements")).toArray()) {
            const QJsonObject lo = lv.toObject();
            ReportPlacement p;
            p.band = lo.value(QStringLiteral("band")).toInt(-1);
            p.y = lo.value(QStringLiteral("y")).toDouble();
            p.record = lo.value(QStringLiteral("record")).toInt(-1);
            p.height = lo.value(QStringLiteral("height")).toDouble(-1);
            if (p.band < 0 || p.band >= t->bands.size())
                return fail(bad + QStringLiteral("带区编号无效"));
            QList<ReportItemOutput> items;
            for (const QJsonValue &iv : lo.value(QStringLiteral("items")).toArray()) {
                const QJsonObject io = iv.toObject();
                ReportItemOutput o;
                o.text = io.value(QStringLiteral("text")).toString();
                if (io.contains(QStringLiteral("value"))) {
                    o.value = io.value(QStringLiteral("value")).toDouble();
                    o.format = io.value(QStringLiteral("format")).toString();
                }
                items << o;
            }
            if (items.size() != t->bands.at(p.band).items.size())
                return fail(bad + QStringLiteral("带区内容与定义不符"));
            layout.placements << p;
            placed << items;
        }
        pages << layout;
        outputs << placed;
    }
    m_template = *t;
    m_loaded = true;
    m_loadError.clear();
    m_snapshots.clear();
    m_pages = pages;
    m_outputs = outputs;
    m_frozen = true;
    m_prepared = true;
    m_highlight.reset();
    m_error.clear();
    return true;
}

bool TReportEngine::loadPrepared(const QString &path)
{
    if (const QString why = PathGuard::refusal(path); !why.isEmpty())
        return fail(why);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件 %1").arg(path));
    return loadPreparedJson(file.readAll());
}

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

void TReportEngine::keepPageSetup(const QString &reportName, const ReportPageSetup &setup)
{
    keptSetups().insert(reportName, setup);
}

void TReportEngine::forgetPageSetups()
{
    keptSetups().clear();
}
