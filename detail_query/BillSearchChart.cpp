// The detail query screen's chart: the groups of the rows on show drawn beside the grid,
// and a click on a group narrowing the filter to its rows.

#include "UnitThBsdBillSearch.h"

#include "AdvDBGridEh.h"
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
const QString kQuantityField = QStringLiteral("f_bssl");
// Until the grid groups its rows, the chart groups them by reason.
const QString kChartDefaultField = QStringLiteral("f_yymc");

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
        for (const GroupSummary &g : dgdView->firstLevelGroups())
            source.groups.append({g.key, g.count, g.sum});
        return source;
    }
    source.field = m_chartField.isEmpty() ? kChartDefaultField : m_chartField;
    const int field = cdspass->fieldIndex(source.field);
    const int quantity = cdspass->fieldIndex(kQuantityField);
    if (!cdspass->active() || field < 0 || quantity < 0)
        return source;
    source.caption = cdspass->fields().at(field).label;
    // The days stand as the bills write them (yyyyMMdd); the chart's keys sort as dates.
    source.dates = isDateField(source.field);
    QHash<QString, qsizetype> at;
    for (int r = 0; r < cdspass->recordCount(); ++r) {
        QString key = cdspass->displayText(r, field);
        if (source.dates && key.size() == 8)
            key = key.left(4) + u'-' + key.mid(4, 2) + u'-' + key.mid(6, 2);
        auto it = at.constFind(key);
        if (it == at.cend()) {
            it = at.insert(key, source.groups.size());
            source.groups.append({key, 0, 0});
        }
        ChartGroup &g = source.groups[*it];
        ++g.lines;
        g.quantity += cdspass->value(r, quantity).toDouble();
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
    const int quantity = cdspass->fieldIndex(kQuantityField);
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
    // The quantity is what the chart measures, not what it groups by.
    if (field.compare(kQuantityField, Qt::CaseInsensitive) == 0 || field == m_chartField)
        return;
    m_chartField = field;
    refreshChart();
}

void TFrmWhThBsdBillSearch::filterToChartGroup(const QString &key)
{
    const int f = cdspass->fieldIndex(m_chartShownField);
    if (!cdspass->active() || f < 0)
        return;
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
        pick.text = chartGroupCondition(cdspass->fields().at(f), key, pick.terms);
        m_chartPicks.append(pick);
    }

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
