#pragma once
// The chart beside the detail query's grid: one bar per group (the largest 20 and one bar
// "其他" for the rest), or a line over the keys when the groups are dates, weeks or months.
// A click on a group's bar or point names its key; the chart saves as PNG and SVG and
// renders to any size for printing.

#include <QList>
#include <QString>
#include <QWidget>

class QChart;
class QChartView;
class QValueAxis;
class QComboBox;
class QImage;
class QLabel;
class QToolButton;

/// One group as the chart draws it.
struct ChartGroup
{
    QString key;
    qint64 lines = 0;
    double quantity = 0;
    double retail = 0; ///< 零售金额: a line without it adds nothing
    double cost = 0;   ///< 成本金额 likewise
};

class GroupChartPane : public QWidget
{
    Q_OBJECT
public:
    /// What a bar stands for; the measure box lists them in this order.
    enum class Measure { Quantity, Lines, Retail, Cost };
    /// The value of group for measure.
    static double measureOf(const ChartGroup &group, Measure measure);
    /// Groups drawn one by one; the rest share one bar.
    static constexpr int kTopGroups = 20;

    /// One bar or point as drawn, in the series' order.
    struct Item
    {
        QString key;
        QString label; ///< the key (or 其他) and the value, as the tooltip shows it
        double value = 0;
        bool others = false; ///< the bar of the groups past the largest ones
        QString name;        ///< the part of the label before the value
        QString valueText;
    };

    explicit GroupChartPane(QWidget *parent = nullptr);
    ~GroupChartPane() override;

    /// Draws the groups: date groups (keys that sort as text in time order) as a line in key
    /// order, others as bars, largest on top.
    void setGroups(const QList<ChartGroup> &groups, bool dateGroups);
    const QList<ChartGroup> &groups() const { return m_groups; }
    bool dateGroups() const { return m_dateGroups; }
    /// What the groups were made by, for the chart's title ("原因名称").
    void setGroupCaption(const QString &caption);
    /// The quantity's display format ("0.00"), as the grid shows the quantity.
    void setQuantityFormat(const QString &format);
    void setMeasure(Measure measure);
    Measure measure() const { return m_measure; }
    /// The bars or points as drawn now.
    const QList<Item> &items() const { return m_items; }
    /// A value as the chart writes it for the current measure.
    QString valueText(double value) const;
    /// The display format of the current measure's numbers (quantity's, or money's "0.00").
    QString numberFormat() const;

    QChartView *chartView() const { return m_view; }
    /// The texts along the groups' axis as drawn at size (bottom up for bars).
    QStringList axisLabels(const QSize &size) const;
    /// Where item i is drawn (the middle of its bar, or its point), in the chart view's
    /// viewport.
    QPoint itemPosition(int i) const;

    /// The chart drawn afresh at size (logical pixels), on white, at scale times the pixels.
    QImage renderImage(const QSize &size, qreal scale = 1) const;
    /// Writes the chart at size; false with a reason in *error when the file is not written.
    bool savePng(const QString &path, const QSize &size, QString *error = nullptr) const;
    bool saveSvg(const QString &path, const QSize &size, QString *error = nullptr) const;
    /// Asks for a file (PNG or SVG) through the safe file dialog and writes the chart there
    /// at the size it has on screen; a failure is shown in a message box.
    void exportChart();

    QComboBox *measureBox() const { return m_measureBox; }
    QToolButton *exportButton() const { return m_exportButton; }

Q_SIGNALS:
    /// A group's bar or point was clicked (never the bar of the rest).
    void groupClicked(const QString &key);
    /// Another measure is drawn (chosen in the box or set).
    void measureChanged(GroupChartPane::Measure measure);

private:
    void rebuild();
    void computeItems();
    /// A chart of the current items for a size (names shortened and ticks thinned to fit),
    /// not yet wired to clicks; the caller owns it.
    QChart *makeChart(const QSize &size) const;
    /// The axis of the measure, its ticks as many as size has room for.
    QValueAxis *valueAxis(const QSize &size) const;
    /// The date groups as a line, left to right.
    void addLine(QChart *chart, QValueAxis *values, const QSize &size) const;
    /// The other groups as horizontal bars, the first on top.
    void addBars(QChart *chart, QValueAxis *values, const QSize &size) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString title() const;

    QList<ChartGroup> m_groups;
    bool m_dateGroups = false;
    QString m_caption;
    QString m_quantityFormat;
    Measure m_measure = Measure::Quantity;
    QList<Item> m_items;
    QSize m_builtFor; ///< the view's size the chart on show was made for

    QLabel *m_title = nullptr;
    QComboBox *m_measureBox = nullptr;
    QToolButton *m_exportButton = nullptr;
    QChartView *m_view = nullptr;
};
