/*
 * Draws the groups' totals: horizontal bars for ordinary groups, a line for date groups.
 * setGroups, setGroupCaption, setQuantityFormat and setMeasure store their value and call
 * rebuild(). rebuild() turns the groups into m_items, builds a chart fitted to the view's size,
 * and wires clicks and hovers back to group keys. makeChart serves the screen, axisLabels and both
 * image exports, so each draws from the m_items the last rebuild made. A resize of more than 16
 * pixels builds the chart again.
 */
#include "GroupChartPane.h"

#include "ColorRef.h"
#include "Prompt.h"
#include "RecordFilter.h"
#include "RecordSet.h"
#include "SafeFileDialog.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
const QString kOthers = QStringLiteral("其他");
const QString kPngFilter = QStringLiteral("PNG 图片 (*.png)");
const QString kSvgFilter = QStringLiteral("SVG 矢量图 (*.svg)");
// Date keys take room side by side: about this many fit under the line, the rest unlabelled.
constexpr int kDateLabels = 12;

// Lines leaves the switch and takes the shared return, as does any value the cases miss.
QString measureName(GroupChartPane::Measure m)
{
    switch (m) {
    case GroupChartPane::Measure::Quantity:
        return QStringLiteral("报损数量");
    case GroupChartPane::Measure::Retail:
        return QStringLiteral("零售金额");
    case GroupChartPane::Measure::Cost:
        return QStringLiteral("成本金额");
    case GroupChartPane::Measure::Lines:
        break;
    }
    return QStringLiteral("行数");
}

// Money shows with two decimals, as the grid shows it.
const QString kMoneyFormat = QStringLiteral("0.00");

// Counts the '0' and '#' signs right after the first dot: "0.00" gives 2, "0.0#%" gives 2, and
// "#,##0" has no dot and gives 0.
int decimalsOf(const QString &format)
{
    const int dot = int(format.indexOf(QLatin1Char('.')));
    int n = 0;
    for (int i = dot + 1; dot >= 0 && i < format.size() &&
                          (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#'));
         ++i)
        ++n;
    return n;
}

/// The chart laid out at size in a scene of its own, for drawing off the screen.
struct StandaloneChart
{
    QGraphicsScene scene;
    QChart *chart;
    QSizeF size;

    StandaloneChart(QChart *c, const QSize &s)
        : chart(c)
        , size(s)
    {
        // From here the scene owns the chart and deletes it when this object goes out of scope.
        scene.addItem(chart);
        chart->setGeometry(QRectF(QPointF(0, 0), size));
        // The layout runs on the next event loop turn otherwise; the drawing is now.
        chart->layout()->activate();
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
    }
    void paint(QPainter &p)
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Source and target are the same rectangle, so nothing is scaled; any scaling comes from
        // the painter's device.
        scene.render(&p, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
};
} // namespace

GroupChartPane::GroupChartPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupChartPane"));
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);
    m_title = new QLabel(QStringLiteral("数值:"), this);
    m_measureBox = new QComboBox(this);
    m_measureBox->setObjectName(QStringLiteral("cbxChartMeasure"));
    // In the order of the enumeration: an item's index is its measure.
    for (const Measure m : {Measure::Quantity, Measure::Lines, Measure::Retail, Measure::Cost})
        m_measureBox->addItem(measureName(m));
    m_exportButton = new QToolButton(this);
    m_exportButton->setObjectName(QStringLiteral("btnChartExport"));
    m_exportButton->setText(QStringLiteral("导出图片"));
    m_exportButton->setToolTip(QStringLiteral("图表存为 PNG 或 SVG"));
    m_exportButton->setFocusPolicy(Qt::NoFocus);
    strip->addWidget(m_title);
    strip->addWidget(m_measureBox);
    strip->addStretch(1);
    strip->addWidget(m_exportButton);

    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(240, 180);
    // The filter watches the view's resizes; see eventFilter.
    m_view->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(strip);
    layout->addWidget(m_view, 1);

    connect(m_measureBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setMeasure(Measure(i)); });
    connect(m_exportButton, &QToolButton::clicked, this, [this] { exportChart(); });
    // Gives the view its first chart, fitted to its size, even before any groups are set.
    rebuild();
}

GroupChartPane::~GroupChartPane() = default;

double GroupChartPane::measureOf(const ChartGroup &group, Measure measure)
{
    switch (measure) {
    case Measure::Quantity:
        return group.quantity;
    case Measure::Retail:
        return group.retail;
    case Measure::Cost:
        return group.cost;
    case Measure::Lines:
        break;
    }
    return double(group.lines);
}

void GroupChartPane::setGroups(const QList<ChartGroup> &groups, bool dateGroups)
{
    m_groups = groups;
    m_dateGroups = dateGroups;
    rebuild();
}

void GroupChartPane::setGroupCaption(const QString &caption)
{
    // An unchanged caption skips the rebuild, and so does an unchanged format below.
    if (caption == m_caption)
        return;
    m_caption = caption;
    rebuild();
}

void GroupChartPane::setQuantityFormat(const QString &format)
{
    if (format == m_quantityFormat)
        return;
    m_quantityFormat = format;
    rebuild();
}

void GroupChartPane::setMeasure(Measure measure)
{
    // Called from outside with Cost, setCurrentIndex(3) re-enters through the connection. The
    // inner call stores Cost, rebuilds and emits once, and the outer call then finds the measure
    // equal and returns. Only one rebuild and one signal result.
    if (m_measureBox->currentIndex() != int(measure))
        m_measureBox->setCurrentIndex(int(measure));
    if (measure == m_measure)
        return;
    m_measure = measure;
    rebuild();
    Q_EMIT measureChanged(measure);
}

QString GroupChartPane::valueText(double value) const
{
    // Line counts are rounded to whole numbers: 2.6 shows as "3".
    if (m_measure == Measure::Lines)
        return QString::number(qint64(std::llround(value)));
    return RecordSet::formatValue(value, numberFormat());
}

QString GroupChartPane::numberFormat() const
{
    // Quantity follows the grid's format; the money measures always show two decimals.
    return m_measure == Measure::Quantity ? m_quantityFormat : kMoneyFormat;
}

QString GroupChartPane::title() const
{
    // A caption of X gives "按X · " followed by the measure's name; with no caption the title is
    // the name alone.
    const QString by = m_caption.isEmpty() ? QString() : QStringLiteral("按") + m_caption;
    return by.isEmpty() ? measureName(m_measure)
                        : by + QStringLiteral(" · ") + measureName(m_measure);
}

void GroupChartPane::computeItems()
{
    m_items.clear();
    const auto valueOf = [this](const ChartGroup &g) {
        return measureOf(g, m_measure);
    };
    QList<ChartGroup> order = m_groups;
    // Date groups are sorted by key as text. Every group is kept, and none is folded into 其他.
    if (m_dateGroups) {
        std::stable_sort(order.begin(), order.end(),
                         [](const ChartGroup &a, const ChartGroup &b) { return a.key < b.key; });
        for (const ChartGroup &g : order) {
            const QString v = valueText(valueOf(g));
            // For a date group the key is also the shown name, and the label joins it with its
            // value text.
            m_items.append({g.key, g.key + QStringLiteral("：") + v, valueOf(g), false, g.key, v});
        }
        return;
    }
    // Largest first; equal values by key as the grid sorts them (Chinese by pinyin), so the
    // same groups always draw the same.
    std::stable_sort(order.begin(), order.end(), [&](const ChartGroup &a, const ChartGroup &b) {
        const double x = valueOf(a);
        const double y = valueOf(b);
        // Equal values are ordered by collated key. A full tie keeps the input order, because the
        // sort is stable.
        return x != y ? x > y : TextCollator().compare(a.key, b.key) < 0;
    });
    // At most kTopGroups groups get a bar of their own.
    const int shown = int(std::min<qsizetype>(order.size(), kTopGroups));
    const auto item = [this](const QString &key, const QString &name, double value, bool others) {
        const QString v = valueText(value);
        return Item{key, name + QStringLiteral("：") + v, value, others, name, v};
    };
    for (int i = 0; i < shown; ++i) {
        const ChartGroup &g = order.at(i);
        m_items.append(
                item(g.key, g.key.isEmpty() ? QStringLiteral("(空)") : g.key, valueOf(g), false));
    }
    // With kTopGroups + 3 groups, the last three are summed into one item named 其他(3组), flagged so
    // a click on it sends nothing.
    if (order.size() > kTopGroups) {
        double rest = 0;
        for (qsizetype i = kTopGroups; i < order.size(); ++i)
            rest += valueOf(order.at(i));
        // The count keeps the label apart from a group that is itself called 其他.
        m_items.append(item(kOthers,
                            QStringLiteral("%1(%2组)").arg(kOthers).arg(order.size() - kTopGroups),
                            rest, true));
    }
}

QChart *GroupChartPane::makeChart(const QSize &size) const
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 8, 4));
    chart->setTitle(title());
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    // The value axis is made first, because both the line and the bars attach to it.
    QValueAxis *values = valueAxis(size);
    if (m_dateGroups)
        addLine(chart, values, size);
    else
        addBars(chart, values, size);
    return chart;
}

QValueAxis *GroupChartPane::valueAxis(const QSize &size) const
{
    // Both ends start at zero, so the axis always includes zero: values from 3 to 9 give a range
    // from 0.
    double low = 0;
    double high = 0;
    for (const Item &i : m_items) {
        low = std::min(low, i.value);
        high = std::max(high, i.value);
    }
    auto *values = new QValueAxis;
    // As many value ticks as have room for their numbers: across the bars, up the line.
    const int ticks = std::clamp(m_dateGroups ? size.height() / 60 : size.width() / 110, 3, 6);
    if (m_measure == Measure::Lines) {
        values->setLabelFormat(QStringLiteral("%d"));
        // Few lines: one tick per line, never two ticks with the same whole number.
        if (high - low <= 5) {
            high = std::max(low + 1, std::ceil(high));
            values->setRange(low, high);
            values->setTickCount(int(high - low) + 1);
        } else {
            values->setRange(low, high);
            values->setTickCount(ticks);
            values->applyNiceNumbers();
        }
    } else {
        // The tick labels take the value's decimals: "0.00" gives "%.2f".
        values->setLabelFormat(QStringLiteral("%.") + QString::number(decimalsOf(numberFormat())) +
                               QLatin1Char('f'));
        // A little room above the largest value, so that a point there is not cut in half.
        values->setRange(low, high > low ? high + (high - low) * 0.05 : low + 1);
        values->setTickCount(ticks);
        values->applyNiceNumbers();
    }
    return values;
}

void GroupChartPane::addLine(QChart *chart, QValueAxis *values, const QSize &size) const
{
    const QColor green = ColorRef::toQColor(ColorRef::Green);
    auto *line = new QLineSeries;
    line->setName(measureName(m_measure));
    // A year of days is a line; points only while they stand apart.
    line->setPointsVisible(m_items.size() <= 60);
    line->setColor(green);
    QPen pen = line->pen();
    pen.setWidthF(2);
    line->setPen(pen);
    for (int i = 0; i < m_items.size(); ++i)
        line->append(i, m_items.at(i).value);
    chart->addSeries(line);
    auto *keys = new QCategoryAxis;
    keys->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // 700 px allows 10 labels, 1400 px is capped at kDateLabels, and 100 px is raised to 2. With
    // 100 items and 10 labels, step is 10, so items 0, 10, ..., 90 are labelled.
    const int labels = std::clamp(size.width() / 70, 2, kDateLabels);
    const int step = std::max<int>(1, int(std::ceil(double(m_items.size()) / labels)));
    for (int i = 0; i < m_items.size(); i += step)
        keys->append(m_items.at(i).name.toHtmlEscaped(), i);
    // Half a step of padding at each end keeps the end points off the edges. With zero or one
    // item, the top stays at 0.5, so the range is never empty.
    keys->setRange(-0.5, std::max<double>(0.5, double(m_items.size()) - 0.5));
    keys->setLabelsAngle(m_items.size() > 4 ? -45 : 0);
    keys->setGridLineVisible(false);
    keys->setTruncateLabels(false);
    chart->addAxis(keys, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    line->attachAxis(keys);
    line->attachAxis(values);
}

void GroupChartPane::addBars(QChart *chart, QValueAxis *values, const QSize &size) const
{
    const QColor green = ColorRef::toQColor(ColorRef::Green);
    // Horizontal bars keep long names readable; the largest stands on top, so the category
    // order (bottom up) is the reverse of the items'.
    auto *set = new QBarSet(measureName(m_measure));
    set->setColor(green);
    set->setBorderColor(green.darker(120));
    set->setSelectedColor(QColor(160, 160, 160));
    const int n = int(m_items.size());
    for (int c = 0; c < n; ++c)
        *set << m_items.at(n - 1 - c).value;
    for (int c = 0; c < n; ++c)
        if (m_items.at(n - 1 - c).others)
            set->selectBar(c);
    auto *series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto *keys = new QBarCategoryAxis;
    keys->setGridLineVisible(false);
    // Qt elides a label to "..." once the bars are a little lower than its line; a name
    // slightly taller than its bar still reads, three dots do not.
    keys->setTruncateLabels(false);
    chart->addAxis(keys, Qt::AlignLeft);
    chart->addAxis(values, Qt::AlignBottom);
    // A long name gives up its middle, never its value, so that the bars keep more than half the
    // room.
    const QFontMetricsF metrics(keys->labelsFont());
    QStringList categories;
    for (int c = 0; c < n; ++c) {
        const Item &i = m_items.at(n - 1 - c);
        const QString value = QStringLiteral("：") + i.valueText;
        // A chart 800 px wide gives a name 360 px less its value's width, and never less than 48
        // px.
        const double room = std::max(48.0, size.width() * 0.45 - metrics.horizontalAdvance(value));
        // Axis labels are rich text: a name with "<" or "&" must show as typed.
        categories << (metrics.elidedText(i.name, Qt::ElideMiddle, room) + value).toHtmlEscaped();
    }
    keys->append(categories);
    series->attachAxis(keys);
    series->attachAxis(values);
}

void GroupChartPane::rebuild()
{
    computeItems();
    QChart *old = m_view->chart();
    // The size is kept so that eventFilter can measure later resizes against it.
    m_builtFor = m_view->size();
    QChart *chart = makeChart(m_builtFor);
    // The view takes the new chart and gives up the old one, so the old one must be deleted here.
    m_view->setChart(chart);
    // A click on the old chart may be what redraws it: its items finish the click first.
    old->deleteLater();
    // A chart without a series has no clicks or hovers to wire.
    if (chart->series().isEmpty())
        return;
    const int n = int(m_items.size());
    if (auto *line = qobject_cast<QLineSeries *>(chart->series().first())) {
        const auto indexAt = [this](const QPointF &p) {
            // x is rounded to the nearest item and kept in range: 3.4 gives item 3, and -0.3 gives
            // item 0.
            return std::clamp(int(std::lround(p.x())), 0, int(m_items.size()) - 1);
        };
        connect(line, &QLineSeries::clicked, this, [this, indexAt](const QPointF &p) {
            if (!m_items.isEmpty())
                Q_EMIT groupClicked(m_items.at(indexAt(p)).key);
        });
        connect(line, &QLineSeries::hovered, this, [this, indexAt](const QPointF &p, bool on) {
            if (!on || m_items.isEmpty()) {
                QToolTip::hideText();
                return;
            }
            const Item &i = m_items.at(indexAt(p));
            QToolTip::showText(QCursor::pos(),
                               i.key + QLatin1Char('\n') + measureName(m_measure) +
                                       QLatin1Char(':') + valueText(i.value),
                               m_view);
        });
        return;
    }
    auto *bars = qobject_cast<QAbstractBarSeries *>(chart->series().first());
    if (!bars || bars->barSets().isEmpty())
        return;
    QBarSet *set = bars->barSets().first();
    // Categories count bottom up, the items top down.
    connect(set, &QBarSet::clicked, this, [this, n](int c) {
        // Category c is item n - 1 - c: with 5 items, category 0, the bottom bar, is item 4.
        const int i = n - 1 - c;
        // The 其他 bar stands for several groups, so a click on it sends nothing.
        if (i >= 0 && i < m_items.size() && !m_items.at(i).others)
            Q_EMIT groupClicked(m_items.at(i).key);
    });
    connect(set, &QBarSet::hovered, this, [this, n](bool on, int c) {
        const int i = n - 1 - c;
        if (!on || i < 0 || i >= m_items.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), m_items.at(i).label, m_view);
    });
}

bool GroupChartPane::eventFilter(QObject *watched, QEvent *event)
{
    // Names and ticks are fitted to the size: a pane made wider or narrower draws anew.
    if (watched == m_view && event->type() == QEvent::Resize) {
        const QSize now = static_cast<QResizeEvent *>(event)->size();
        // A change of up to 16 px in both directions keeps the chart: 600 to 610 wide does not
        // rebuild, but 600 to 620 does.
        if (std::abs(now.width() - m_builtFor.width()) > 16 ||
            std::abs(now.height() - m_builtFor.height()) > 16)
            rebuild();
    }
    // The event is passed on, so the view still resizes as usual.
    return QWidget::eventFilter(watched, event);
}

QStringList GroupChartPane::axisLabels(const QSize &size) const
{
    // This chart is in no scene, so unique_ptr deletes it, and its axes go with it.
    std::unique_ptr<QChart> chart(makeChart(size));
    // The category axis is horizontal under the line and vertical beside the bars.
    const QList<QAbstractAxis *> axes = chart->axes(m_dateGroups ? Qt::Horizontal : Qt::Vertical);
    if (axes.isEmpty())
        return {};
    if (auto *bars = qobject_cast<QBarCategoryAxis *>(axes.first()))
        return bars->categories();
    if (auto *dates = qobject_cast<QCategoryAxis *>(axes.first()))
        return dates->categoriesLabels();
    return {};
}

QPoint GroupChartPane::itemPosition(int i) const
{
    QChart *chart = m_view->chart();
    if (i < 0 || i >= m_items.size() || chart->series().isEmpty())
        return {};
    QAbstractSeries *series = chart->series().first();
    const double v = m_items.at(i).value;
    // A bar's point is halfway along it, with its category reversed as in addBars; a line's point
    // is the data point itself.
    const QPointF at = m_dateGroups ? QPointF(i, v) : QPointF(v / 2, m_items.size() - 1 - i);
    const QPointF scene = chart->mapToScene(chart->mapToPosition(at, series));
    return m_view->mapFromScene(scene);
}

QImage GroupChartPane::renderImage(const QSize &size, qreal scale) const
{
    StandaloneChart drawn(makeChart(size), size);
    // The image is size * scale device pixels, and its pixel ratio keeps the drawing in logical
    // coordinates.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The background is filled white so that no part of the image is left transparent.
    image.fill(Qt::white);
    QPainter p(&image);
    drawn.paint(p);
    return image;
}

bool GroupChartPane::savePng(const QString &path, const QSize &size, QString *error) const
{
    QImageWriter writer(path, "png");
    if (writer.write(renderImage(size)))
        return true;
    if (error)
        *error = QStringLiteral("无法写入 %1").arg(path);
    return false;
}

bool GroupChartPane::saveSvg(const QString &path, const QSize &size, QString *error) const
{
    StandaloneChart drawn(makeChart(size), size);
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title());
    QPainter p;
    if (!p.begin(&svg)) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(path);
        return false;
    }
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    drawn.paint(p);
    p.end();
    // The generator says nothing of a file it could not open; the file says it.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(path);
        return false;
    }
    return true;
}

void GroupChartPane::exportChart()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("导出图表");
    request.filter = kPngFilter + QStringLiteral(";;") + kSvgFilter;
    request.selectedFilter = kPngFilter;
    const FileDialogResult answer = AskSaveFileName(this, request);
    if (answer.path.isEmpty())
        return;
    QString path = answer.path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool svg = suffix == QLatin1String("svg");
    // Any other suffix is kept and the selected filter's suffix is added: "chart" with the SVG
    // filter becomes "chart.svg", and "a.jpg" becomes "a.jpg.png". The new path is then checked
    // again.
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("png")) {
        svg = answer.selectedFilter == kSvgFilter;
        path += svg ? QStringLiteral(".svg") : QStringLiteral(".png");
        if (RefuseUnusablePath(this, path))
            return;
    }
    // The export is at least 640 x 400, even when the pane is smaller on screen.
    const QSize size = m_view->size().expandedTo(QSize(640, 400));
    QString error;
    if (!(svg ? saveSvg(path, size, &error) : savePng(path, size, &error)))
        ShowMessageBox(this, QStringLiteral("图表导出失败: ") + error, QStringLiteral("错误"),
                       MsgIcon::Error);
}
