#pragma once
// The detail query screen "退货报损单明细查询": the lines of every bill made in a date range,
// narrowed by conditions, filtered, sorted, totalled, previewed, printed and exported; a
// double click opens the line's bill in the browsing screen.

#include "GroupChartPane.h"
#include "LoginInfo.h"
#include "PacketColumns.h"
#include "QueryCondition.h"
#include "UnitBaseForm.h"

#include <memory>

class QAction;
class QDateEdit;
class QKeyEvent;
class QMenu;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class QueryStream;
class RecordSet;
struct RecordField;
struct ReportBand;
class ReportTemplate;
class TAdvDBGridEh;
class TGroupBar;
class TDreamClass;
namespace RowExport {
struct GroupedLines;
}

class TFrmWhThBsdBillSearch : public TFrmBase
{
    Q_OBJECT
public:
    explicit TFrmWhThBsdBillSearch(QWidget *owner);
    ~TFrmWhThBsdBillSearch() override;

    TToolBar *ToolBar1 = nullptr;
    QToolButton *btnSearch = nullptr;
    QToolButton *ButFilter = nullptr;
    QToolButton *btnChoose = nullptr;
    QToolButton *btnShow = nullptr;
    QToolButton *btnChart = nullptr;
    QToolButton *btnPreview = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnExport = nullptr;
    QToolButton *btnHand = nullptr;
    QToolButton *btnExit = nullptr;
    QMenu *MenuDyfs = nullptr;
    QAction *MAll = nullptr;
    QAction *Msum = nullptr;
    QPlainTextEdit *MemoCondition = nullptr;
    TPanel *PanelYM = nullptr;
    QDateEdit *edtrzrq_b = nullptr;
    QDateEdit *edtrzrq_e = nullptr;
    TGroupBar *GroupBar = nullptr;
    /// Over the grid while a filter is in force: what it keeps, and the button that takes
    /// it off.
    TPanel *PanelFilter = nullptr;
    QLabel *lblFilter = nullptr;
    QToolButton *btnClearFilter = nullptr;
    /// While a query's rows arrive: how many have been read, and the button that stops it
    /// (Esc does the same).
    QLabel *lblRead = nullptr;
    QToolButton *btnStopQuery = nullptr;
    TAdvDBGridEh *dgdView = nullptr;
    /// The grid and, beside it while 图表 is down, the chart of its groups.
    QSplitter *SplitterGrid = nullptr;
    GroupChartPane *ChartPane = nullptr;
    QPlainTextEdit *RopHelp = nullptr;
    RecordSet *cdspass = nullptr;

    TsysmsgInfo LoginInfo;
    std::unique_ptr<TDreamClass> LookupEngine;
    int QueryMode = 0;
    const QString ReportTitle = QStringLiteral("退货报损单明细查询");
    QString RangeBeginText;
    QString RangeEndText;

    /// "入账日期:" begin "至" end of the last accepted search, or empty before it.
    QString DateRangeText() const;
    /// The layout section: "WhThBsdBill" and the query mode.
    QString layoutSection() const;

    void btnSearchClick();
    void ButFilterClick();
    void btnChooseClick();
    void btnShowClick();
    void btnChartClick();
    void btnPreviewClick();
    void btnPrintClick();
    void btnExportClick();
    void btnHandClick();
    void btnExitClick();
    void dgdViewDblClick();
    /// Stops the query whose rows are arriving; what was read stays, marked incomplete.
    void btnStopQueryClick();
    /// Takes the filter in force off, the chart's conditions with it.
    void btnClearFilterClick();
    /// True while the rows on show are those of a query stopped half-way.
    bool resultIncomplete() const { return m_incomplete; }
    /// True while the rows of a query are arriving.
    bool queryRunning() const;

    /// The print layout of the grid as shown: visible columns in their order, footer and the
    /// page texts; only the totals when onlyTotals is set.
    ReportTemplate gridReport(bool onlyTotals) const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose() override;
    void PanelMainResize() override;

private:
    class KeyPreview;
    KeyPreview *m_keyPreview = nullptr;
    /// Clicks the button of a key meant for this screen: true when the key is used.
    bool previewKey(QObject *watched, QEvent *e);
    /// The button a key of the screen clicks, or none.
    QToolButton *keyTarget(const QKeyEvent *k) const;
    /// Dates show as the bills write them, whatever the system's locale.
    static inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

    // The controls (BillSearchControls.cpp).
    void buildControls();
    QToolButton *addToolButton(const char *name, const char *caption, const char *hint, int icon);
    void buildToolBar();
    void buildPrintMenu();
    void buildDatePanel();
    void buildFilterStrip();
    void buildQueryStream();
    void buildRecordSet();
    void buildGrid();
    void wireControls();

    /// False, having said why, when the range (yyyymmdd) cannot be searched; else the range
    /// is taken as the one shown.
    bool acceptRange(const QString &b, const QString &e);
    /// The rows come in parts from now on.
    void queryStarted();
    /// The rows in one answer, for a host that does not send them in parts.
    void openWholeResult(const QString &sql);

    // The printed list and the exports (BillSearchPrint.cpp).
    bool printReport(bool preview);
    /// The grid columns printed (their numbers), the width (mm) each needs, and the width of
    /// the widest text in it that cannot wrap.
    void printedColumns(QList<int> &shown, QList<double> &needed, QList<double> &unbreakable) const;
    ReportBand pageHeaderBand(double width) const;
    /// Titles, rows and totals of the printed columns, their texts scale times the grid's size.
    void appendColumnBands(ReportTemplate &t, const QList<int> &shown, const QList<double> &widths,
                           bool onlyTotals, double scale) const;
    /// Writes the rows on show, in the grid's visible columns, as the filter chosen in the
    /// export dialog says; with progress and 取消. Messages are owned by parent.
    void exportRows(QWidget *parent, const QString &filter, const QString &path);
    /// What an export that wrote file says: the rows in it, and those a folded group left out.
    QString exportedText(const QString &file, const RowExport::GroupedLines *grouped) const;
    /// Shows the conditions of the rows on show: in the condition panel and, for a filter,
    /// in the strip over the grid.
    void showConditions();
    /// For a result cut short: asks whether to go on and print or export it (what, "打印"
    /// or "导出"); true when it is whole or the user says so.
    bool confirmIncomplete(QWidget *owner, const QString &what);
    void layoutFilterStrip();
    static constexpr int kFilterStripHeight = 26;
    static constexpr int kFilterStripGap = 6;
    /// The folder of the last export, kept with the screen's options.
    QString exportFolder() const;
    /// The conditions of what the grid shows now: the range and query of the result on
    /// show and the filter applied to it.
    QString shownConditionText() const;

    // The chart of the rows on show (BillSearchChart.cpp).
    /// The groups the chart draws: the rows on show by one field, with the quantity.
    struct ChartSource
    {
        QString field;
        QString caption;
        bool dates = false; ///< keys are days "yyyy-MM-dd" (weeks "yyyy-Www", months "yyyy-MM")
        QList<ChartGroup> groups;
    };
    ChartSource chartSource() const;
    void buildChartPane();
    void refreshChart();
    /// The grid column the user moved to: the chart groups by it from now on.
    void chartColumnPicked(int column);
    /// Narrows the filter in force to the rows of one group of the chart; a group whose
    /// condition is in force already is taken off it instead.
    void filterToChartGroup(const QString &key);
    /// Adds the pick of the group key of field, or takes it off when it is in force.
    void toggleChartPick(const QString &key, const RecordField &field);
    /// The conditions of chart clicks in force, in the order clicked, over the filter that
    /// was in force before the first.
    struct ChartPick
    {
        QString field;
        QString key;
        QString text; ///< the filter text of the group
        QList<ConditionRow> terms;
    };
    QList<ChartPick> m_chartPicks;
    QList<ConditionRow> m_chartBase;
    /// The filter the picks made: another one in force means they are no longer its part.
    QList<ConditionRow> m_chartAfter;
    /// The filter text of the chart's group key over field, with the terms the filter panel
    /// lists for it appended to terms.
    QString chartGroupCondition(const RecordField &field, const QString &key,
                                QList<ConditionRow> &terms) const;
    /// The chart under the printed list while the pane is shown.
    void appendChartBand(ReportTemplate &report) const;
    QString m_chartField;
    QString m_chartShownField;
    bool m_chartShownDates = false;
    /// Rows of a query in parts: the first opens the result, the next ones follow it.
    void takePart(ColumnPacket &&part);
    void queryDone();
    void queryFailed(const QVariant &messages);
    /// Back to idle after a query in parts, the count footer saying note.
    void endQuery(const QString &note);
    /// Says that the rows are still arriving, when they are: true when it said so.
    bool refuseWhileQuerying();

    QueryStream *m_query = nullptr;
    bool m_queryOpened = false; ///< the running query's first part has replaced the result
    QString m_queryRange;       ///< the conditions of the running query
    QList<ConditionRow> m_queryConditions;

    bool m_incomplete = false; ///< the rows on show are those of a query stopped half-way
    QString m_shownRange;
    QList<ConditionRow> m_shownQuery;
    QList<ConditionRow> m_shownFilter;
};
