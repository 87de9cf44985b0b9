#include "ReportEngine.h"

#include "ClientDataSet.h"
#include "Prompt.h"
#include "ReportFonts.h"
#include "ReportNumberFormat.h"
#include "ReportPreviewDialog.h"
#include "ReportText.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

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
    m_loadError.clear();
    m_error.clear();
    return true;
}

void TReportEngine::loadTemplate(const ReportTemplate &report)
{
    invalidate();
    m_template = report;
    m_loaded = true;
    m_loadError.clear();
    m_error.clear();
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

void TReportEngine::clearVariables()
{
    m_variables.clear();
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

bool TReportEngine::setBandVisible(const QString &name, bool visible)
{
    const int i = m_template.bandIndex(name);
    if (!m_loaded || i < 0)
        return false;
    invalidate();
    m_template.bands[i].visible = visible;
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
            ReportLayout::paginate(m_template, records, &error);
    if (!pages)
        return fail(error);
    m_pages = std::move(*pages);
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
    if (page < 0 || page >= pageCount())
        return QString();
    const ReportPageLayout &pl = m_pages.at(page);
    if (placement < 0 || placement >= pl.placements.size())
        return QString();
    const ReportPlacement &p = pl.placements.at(placement);
    const ReportBand &band = m_template.bands.at(p.band);
    if (item < 0 || item >= band.items.size())
        return QString();
    const ReportItem &it = band.items.at(item);
    return expand(it.text, it.format, page, p);
}

void TReportEngine::paintPage(QPainter &painter, int page, const QRectF &target) const
{
    if (page < 0 || page >= pageCount() || !painter.isActive())
        return;
    QRectF area = target;
    if (area.isEmpty())
        area = QRectF(0, 0, painter.device()->width(), painter.device()->height());
    const ReportPageSetup &setup = m_template.page;
    const double scale = qMin(area.width() / setup.width, area.height() / setup.height);
    const int dpiY = painter.device()->logicalDpiY();
    auto px = [&](double mm) {
        return mm * scale;
    };
    auto rectPx = [&](const QRectF &mm) {
        return QRectF(area.x() + px(mm.x()), area.y() + px(mm.y()), px(mm.width()),
                      px(mm.height()));
    };
    auto pen = [&](const ReportItem &it) {
        QPen p(it.color, px(it.lineWidth));
        p.setCapStyle(Qt::SquareCap);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ReportPlacement &pl : m_pages.at(page).placements) {
        const ReportBand &band = m_template.bands.at(pl.band);
        const QPointF origin(setup.marginLeft, pl.y);
        for (const ReportItem &it : band.items) {
            switch (it.kind) {
            case ReportItem::Kind::Line:
                if (it.lineWidth > 0) {
                    painter.setPen(pen(it));
                    painter.drawLine(
                            QLineF(rectPx(QRectF(it.line.p1() + origin, QSizeF())).topLeft(),
                                   rectPx(QRectF(it.line.p2() + origin, QSizeF())).topLeft()));
                }
                break;
            case ReportItem::Kind::Rect: {
                const QRectF r = rectPx(it.rect.translated(origin));
                painter.setPen(it.lineWidth > 0 ? pen(it) : QPen(Qt::NoPen));
                painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
                painter.drawRect(r);
                painter.setBrush(Qt::NoBrush);
                break;
            }
            case ReportItem::Kind::Text: {
                const QRectF r = rectPx(it.rect.translated(origin));
                if (it.fill.isValid())
                    painter.fillRect(r, it.fill);
                const QString text = expand(it.text, it.format, page, pl);
                if (!text.isEmpty()) {
                    painter.save();
                    painter.setClipRect(r, Qt::IntersectClip);
                    painter.setFont(ReportFonts::font(it.font, px(it.font.size * 25.4 / 72), dpiY));
                    painter.setPen(it.color);
                    const QRectF inner = r.adjusted(px(it.padding), 0, -px(it.padding), 0);
                    const int flags = int(it.align) | (it.wordWrap ? Qt::TextWordWrap : 0);
                    painter.drawText(inner, flags, text);
                    painter.restore();
                }
                if (it.frame && it.lineWidth > 0) {
                    painter.setPen(pen(it));
                    if (it.frame & FrameLeft)
                        painter.drawLine(r.topLeft(), r.bottomLeft());
                    if (it.frame & FrameTop)
                        painter.drawLine(r.topLeft(), r.topRight());
                    if (it.frame & FrameRight)
                        painter.drawLine(r.topRight(), r.bottomRight());
                    if (it.frame & FrameBottom)
                        painter.drawLine(r.bottomLeft(), r.bottomRight());
                }
                break;
            }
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

bool TReportEngine::renderTo(QPrinter *printer) const
{
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    const QRectF paper(QPointF(0, 0), printer->paperRect(QPrinter::DevicePixel).size());
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0 && !printer->newPage())
            return false;
        paintPage(painter, i, paper);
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

bool TReportEngine::reportFault(QWidget *parent)
{
    ShowMessageBox(parent, m_error, QStringLiteral("错误"), MsgIcon::Error);
    return false;
}

bool TReportEngine::showPreview(QWidget *parent)
{
    if (!prepare())
        return reportFault(parent);
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(&printer);
    ReportPreviewDialog dialog(*this, &printer, parent);
    ExecModal(&dialog);
    return true;
}

bool TReportEngine::print(QWidget *parent, bool direct)
{
    if (!direct)
        return showPreview(parent);
    if (!prepare())
        return reportFault(parent);
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        fail(QStringLiteral("没有安装打印机，无法打印。"));
        return reportFault(parent);
    }
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printTo(&printer))
        return reportFault(parent);
    return true;
}
