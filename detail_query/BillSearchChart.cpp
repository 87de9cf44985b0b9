// The detail query screen's chart: the groups of the rows on show drawn beside the grid,
// and a click on a group narrowing the filter to its rows.

#include "UnitThBsdBillSearch.h"

#include "AdvDBGridEh.h"
#include "BillLineFields.h"
#include "Prompt.h"
#include "RecordFilter.h"
#include "RecordSet.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>

namespace {
// Until the grid groups its rows, the chart groups them by reason.
const QString kChartDefaultField = QStringLiteral("f_yymc");

/// The field a measure totals; empty for lines.
QString measureField(GroupChartPane::Measure m)
{
    switch (m) {
    case GroupChartPane::Measure::Quantity:
        return BillLineFields::Quantity;
    case GroupChartPane::Measure::Retail:
        return BillLineFields::RetailValue;
    case GroupChartPane::Measure::Cost:
        return BillLineFields::CostValue;
    case GroupChartPane::Measure::Lines:
        break;
    }
    return {};
}

GroupChartPane::Measure measureOfField(const QString &field)
{
    for (const auto m : {GroupChartPane::Measure::Retail, GroupChartPane::Measure::Cost,
                         GroupChartPane::Measure::Lines})
        if (field.compare(measureField(m), Qt::CaseInsensitive) == 0)
            return m;
    return GroupChartPane::Measure::Quantity;
}

/// What the chart measures is no key to group by: the quantity and the money.
bool isMeasured(const QString &field)
{
    return field.compare(BillLineFields::Quantity, Qt::CaseInsensitive) == 0 ||
           BillLineFields::moneyFields().contains(field, Qt::CaseInsensitive);
}

bool isDateField(const QString &field)
{
    return field.compare(QLatin1String("f_zdrq"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("f_qrrq"), Qt::CaseInsensitive) == 0;
}

/// The filter's alternatives (Or) each joined by the group's terms: And binds tighter than
/// Or, so the terms appended once would narrow only the last alternative.
QList<ConditionRow> narrowedFilter(const QList<ConditionRow> &filter,
                                   const QList<ConditionRow> &terms)
{
    if (filter.isEmpty())
        return terms;
    QList<ConditionRow> rows;
    for (const ConditionRow &r : filter) {
        if (r.isRelation() && r.relation == QueryWords::Or)
            rows << ConditionRow::relationRow(QueryWords::And) << terms;
        rows << r;
    }
    rows << ConditionRow::relationRow(QueryWords::And) << terms;
    return rows;
}
} // namespace

void TFrmWhThBsdBillSearch::buildChartPane()
{
    SplitterGrid = new QSplitter(Qt::Horizontal, PanelMain);
    SplitterGrid->setObjectName(QStringLiteral("SplitterGrid"));
    SplitterGrid->setChildrenCollapsible(false);
    SplitterGrid->addWidget(dgdView);
    ChartPane = new GroupChartPane(SplitterGrid);
    SplitterGrid->addWidget(ChartPane);
    SplitterGrid->setStretchFactor(0, 3);
    SplitterGrid->setStretchFactor(1, 2);
    ChartPane->hide();
    connect(ChartPane, &GroupChartPane::groupClicked, this,
            [this](const QString &key) { guarded(this, [&] { filterToChartGroup(key); }); });
    // One measure for the groups' totals and the chart, chosen in either.
    connect(ChartPane, &GroupChartPane::measureChanged, this,
            [this](GroupChartPane::Measure m) { dgdView->setGroupMeasure(measureField(m)); });
    connect(dgdView, &TAdvCustomDBGridEh::groupingChanged, this,
            [this] { ChartPane->setMeasure(measureOfField(dgdView->groupMeasure())); });
    connect(cdspass, &RecordSet::rowsReset, this, [this] { refreshChart(); });
    connect(dgdView, &TAdvCustomDBGridEh::groupsChanged, this, [this] { refreshChart(); });
    connect(dgdView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { chartColumnPicked(i.column()); });
    connect(dgdView->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // A reset leaves no current cell; only a move by the user picks a column.
                if (before.isValid())
                    chartColumnPicked(now.column());
            });
}

void TFrmWhThBsdBillSearch::btnChartClick()
{
    const bool show = btnChart->isChecked();
    if (show && !ChartPane->isVisibleTo(SplitterGrid)) {
        const int w = SplitterGrid->width();
        SplitterGrid->setSizes({w - w * 2 / 5, w * 2 / 5});
    }
    ChartPane->setVisible(show);
    refreshChart();
}

TFrmWhThBsdBillSearch::ChartSource TFrmWhThBsdBillSearch::chartSource() const
{
    ChartSource source;
    // A grouped grid draws its first level, as the grid counts it.
    const QList<GroupLevel> levels = dgdView->groupLevels();
    if (!levels.isEmpty() && cdspass->active()) {
        source.field = levels.first().field;
        const int field = cdspass->fieldIndex(source.field);
        if (field >= 0)
            source.caption = cdspass->fields().at(field).label;
        source.dates = levels.first().grain != DateGrain::None;
        // The groups total the chart's measure: one measure for both.
        const GroupChartPane::Measure measure = measureOfField(dgdView->groupMeasure());
        for (const GroupSummary &g : dgdView->firstLevelGroups()) {
            ChartGroup group{g.key, g.count, 0, 0, 0};
            if (measure == GroupChartPane::Measure::Quantity)
                group.quantity = g.sum;
            else if (measure == GroupChartPane::Measure::Retail)
                group.retail = g.sum;
            else if (measure == GroupChartPane::Measure::Cost)
                group.cost = g.sum;
            source.groups.append(group);
        }
        return source;
    }
    source.field = m_chartField.isEmpty() ? kChartDefaultField : m_chartField;
    const int field = cdspass->fieldIndex(source.field);
    if (!cdspass->active() || field < 0 || cdspass->fieldIndex(BillLineFields::Quantity) < 0)
        return source;
    source.caption = cdspass->fields().at(field).label;
    // The days stand as the bills write them (yyyyMMdd); the chart's keys sort as dates.
    source.dates = isDateField(source.field);
    // Every measure at once: the box changes what is drawn without counting again. A value
    // a line lacks (null) adds nothing.
    const auto columnOf = [this](const QString &name) {
        return cdspass->column(cdspass->fieldIndex(name));
    };
    const PacketColumn *quantity = columnOf(BillLineFields::Quantity);
    const PacketColumn *retail = columnOf(BillLineFields::RetailValue);
    const PacketColumn *cost = columnOf(BillLineFields::CostValue);
    const QVector<int> &records = cdspass->shownRecords();
    QHash<QString, qsizetype> at;
    for (int r = 0; r < cdspass->recordCount(); ++r) {
        QString key = cdspass->displayText(r, field);
        if (source.dates && key.size() == 8)
            key = key.left(4) + u'-' + key.mid(4, 2) + u'-' + key.mid(6, 2);
        auto it = at.constFind(key);
        if (it == at.cend()) {
            it = at.insert(key, source.groups.size());
            source.groups.append({key, 0, 0, 0, 0});
        }
        ChartGroup &g = source.groups[*it];
        const int record = records.at(r);
        ++g.lines;
        g.quantity += quantity->number(record);
        g.retail += retail ? retail->number(record) : 0;
        g.cost += cost ? cost->number(record) : 0;
    }
    return source;
}

void TFrmWhThBsdBillSearch::refreshChart()
{
    if (!btnChart->isChecked())
        return;
    const ChartSource source = chartSource();
    m_chartShownField = source.field;
    m_chartShownDates = source.dates;
    const int quantity = cdspass->fieldIndex(BillLineFields::Quantity);
    if (quantity >= 0)
        ChartPane->setQuantityFormat(cdspass->fields().at(quantity).displayFormat);
    ChartPane->setGroupCaption(source.caption);
    ChartPane->setGroups(source.groups, source.dates);
}

void TFrmWhThBsdBillSearch::chartColumnPicked(int column)
{
    if (column < 0 || column >= dgdView->columnsCount())
        return;
    const QString field = dgdView->Columns(column).fieldName;
    // The quantity and the money are what the chart measures, not what it groups by.
    if (isMeasured(field) || field == m_chartField)
        return;
    m_chartField = field;
    refreshChart();
}

void TFrmWhThBsdBillSearch::toggleChartPick(const QString &key, const RecordField &field)
{
    // Picks made before another filter came into force are no part of it.
    if (!m_chartPicks.isEmpty() && m_shownFilter != m_chartAfter)
        m_chartPicks.clear();
    if (m_chartPicks.isEmpty())
        m_chartBase = m_shownFilter;
    const auto same =
            std::find_if(m_chartPicks.begin(), m_chartPicks.end(), [&](const ChartPick &p) {
                return p.key == key && p.field.compare(m_chartShownField, Qt::CaseInsensitive) == 0;
            });
    if (same != m_chartPicks.end()) {
        // A second click on a group takes its condition off again.
        m_chartPicks.erase(same);
    } else {
        // The terms as the filter panel lists them, and the same condition as filter text
        // (a key with ";" would be alternatives to the builder).
        ChartPick pick{m_chartShownField, key, QString(), {}};
        pick.text = chartGroupCondition(field, key, pick.terms);
        m_chartPicks.append(pick);
    }
}

void TFrmWhThBsdBillSearch::filterToChartGroup(const QString &key)
{
    const int f = cdspass->fieldIndex(m_chartShownField);
    if (!cdspass->active() || f < 0)
        return;
    toggleChartPick(key, cdspass->fields().at(f));

    QString excludeFilter;
    QString excludeField;
    QString condition = m_chartBase.isEmpty()
                                ? QString()
                                : BuildCondition(m_chartBase, dgdView->queryFields(), QString(), {},
                                                 true, excludeFilter, excludeField)
                                          .trimmed();
    QList<ConditionRow> rows = m_chartBase;
    for (const ChartPick &p : std::as_const(m_chartPicks)) {
        condition = condition.isEmpty()
                            ? p.text
                            : QStringLiteral("( ") + condition + QStringLiteral(" ) And ") + p.text;
        rows = narrowedFilter(rows, p.terms);
    }
    try {
        if (condition.isEmpty() && excludeFilter.trimmed().isEmpty()) {
            cdspass->setFiltered(false);
            cdspass->setFilter(QString());
        } else {
            TAdvCustomDBGridEh::ApplyFilter(*cdspass, condition, excludeFilter, excludeField);
        }
    } catch (...) {
        // A filter that failed half-way left the rows unfiltered.
        m_chartPicks.clear();
        if (!cdspass->filtered()) {
            dgdView->FilterConditions.clear();
            m_shownFilter.clear();
        }
        dgdView->UpdateCountFooter();
        showConditions();
        throw;
    }
    dgdView->FilterConditions = rows;
    m_shownFilter = rows;
    m_chartAfter = rows;
    dgdView->UpdateCountFooter();
    showConditions();
}

QString TFrmWhThBsdBillSearch::chartGroupCondition(const RecordField &field, const QString &key,
                                                   QList<ConditionRow> &terms) const
{
    const QString &name = field.name;
    const auto expression = [&](const QString &condition, const QString &value) {
        return ConditionRow::expression(field.label, condition, value);
    };
    static const QRegularExpression day(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression month(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    // Weeks as the chart writes them and as the grid's groups do ("2026年第49周").
    static const QRegularExpression week(QStringLiteral("^(\\d{4})(?:-W|年第)(\\d{2})周?$"));
    QRegularExpressionMatch m;
    if (m_chartShownDates && (m = day.match(key)).hasMatch()) {
        const QString v = m.captured(1) + m.captured(2) + m.captured(3);
        terms << expression(QStringLiteral("等于"), v);
        return QStringLiteral("( %1 = %2 )").arg(name, QuotedValue(v));
    }
    if (m_chartShownDates && (m = month.match(key)).hasMatch()) {
        const QString v = m.captured(1) + m.captured(2);
        terms << expression(QStringLiteral("左等于"), v);
        return QStringLiteral("( %1 LIKE %2 )").arg(name, QuotedValue(v + u'%'));
    }
    if (m_chartShownDates && (m = week.match(key)).hasMatch()) {
        // ISO weeks: week 1 holds 4 January; they start on Monday.
        const QDate jan4(m.captured(1).toInt(), 1, 4);
        const QDate monday = jan4.addDays(1 - jan4.dayOfWeek() + 7 * (m.captured(2).toInt() - 1));
        const QString from = monday.toString(QStringLiteral("yyyyMMdd"));
        const QString to = monday.addDays(6).toString(QStringLiteral("yyyyMMdd"));
        terms << expression(QStringLiteral("大于等于"), from)
              << ConditionRow::relationRow(QueryWords::And)
              << expression(QStringLiteral("小于等于"), to);
        return QStringLiteral("( %1 >= %2 ) And ( %1 <= %3 )")
                .arg(name, QuotedValue(from), QuotedValue(to));
    }
    const bool numeric = IsNumericField(field.type);
    if (key.isEmpty()) {
        // The group of empty cells holds the nulls as well.
        terms << expression(QStringLiteral("等于"), QString());
        return numeric ? QStringLiteral("( %1 IS NULL )").arg(name)
                       : QStringLiteral("( %1 IS NULL OR %1 = '' )").arg(name);
    }
    terms << expression(QStringLiteral("等于"), key);
    return QStringLiteral("( %1 = %2 )")
            .arg(name, numeric && IsNumericValue(key) ? key : QuotedValue(key));
}
