/*
 * Builds the grouping bar and sends each user action to the grid. A drop or a menu item adds a
 * level, a level's button removes it, and the two combos set the order and the measure. The bar
 * keeps no grouping state of its own: rebuild() redraws the level buttons, the enabled states and
 * both combos from the grid each time the grid emits groupingChanged. The add menu is refilled
 * each time it opens. Every grid call is made through guarded(this, ...).
 */
#include "GroupBar.h"

#include "AdvDBEh.h"
#include "Prompt.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>

namespace {
// The suffix a level button shows after its title. None gives the empty text, so a level not
// grouped by date shows its title alone.
QString grainText(DateGrain grain)
{
    switch (grain) {
    case DateGrain::Day:
        return QStringLiteral("(日)");
    case DateGrain::Week:
        return QStringLiteral("(周)");
    case DateGrain::Month:
        return QStringLiteral("(月)");
    case DateGrain::None:
        break;
    }
    return {};
}
} // namespace

TGroupBar::TGroupBar(TAdvCustomDBGridEh *grid, QWidget *parent)
    : QFrame(parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("GroupBar"));
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(28);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    row->setSpacing(4);
    m_hint = new QLabel(QStringLiteral("拖动列标题到这里，按该列分组"), this);
    m_hint->setObjectName(QStringLiteral("lblGroupHint"));
    m_hint->setStyleSheet(QStringLiteral("color: gray"));
    row->addWidget(m_hint);
    btnAddLevel = new QPushButton(this);
    btnAddLevel->setObjectName(QStringLiteral("btnAddLevel"));
    btnAddLevel->setText(QStringLiteral("分组字段"));
    btnAddLevel->setFocusPolicy(Qt::NoFocus);
    btnAddLevel->setMenu(new QMenu(btnAddLevel));
    connect(btnAddLevel->menu(), &QMenu::aboutToShow, this, &TGroupBar::fillLevelMenu);
    // Index 0 puts the add button before the hint, which the row already holds.
    row->insertWidget(0, btnAddLevel);
    m_levels = new QHBoxLayout;
    m_levels->setSpacing(2);
    // The level buttons have a layout of their own, so rebuild() can empty it without touching the
    // fixed widgets.
    row->addLayout(m_levels);
    // The stretch pushes the expand, collapse, order and measure controls to the right end.
    row->addStretch(1);
    const auto button = [this, row](const char *name, const QString &text) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    btnExpandAll = button("btnExpandAll", QStringLiteral("展开全部"));
    btnCollapseAll = button("btnCollapseAll", QStringLiteral("折叠全部"));
    cbOrder = new QComboBox(this);
    cbOrder->setObjectName(QStringLiteral("cbGroupOrder"));
    cbOrder->addItem(QStringLiteral("分组按名称排序"));
    cbOrder->addItem(QStringLiteral("分组按数量排序"));
    cbOrder->setFocusPolicy(Qt::NoFocus);
    row->addWidget(cbOrder);
    row->addWidget(buildMeasureBox());
    connect(btnExpandAll, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { m_grid->expandAllGroups(); }); });
    connect(btnCollapseAll, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { m_grid->collapseAllGroups(); }); });
    // activated comes only from a user's choice and not from the setCurrentIndex in rebuild(), so
    // redrawing the bar never calls back into the grid.
    connect(cbOrder, &QComboBox::activated, this, [this](int i) {
        guarded(this,
                [&] { m_grid->setGroupOrder(i == 1 ? GroupOrder::BySum : GroupOrder::ByKey); });
    });
    connect(m_grid, &TAdvCustomDBGridEh::groupingChanged, this, &TGroupBar::rebuild);
    rebuild();
}

QComboBox *TGroupBar::buildMeasureBox()
{
    cbMeasure = new QComboBox(this);
    cbMeasure->setObjectName(QStringLiteral("cbGroupMeasure"));
    cbMeasure->setToolTip(QStringLiteral("分组合计与图表的数值"));
    cbMeasure->setFocusPolicy(Qt::NoFocus);
    connect(cbMeasure, &QComboBox::activated, this, [this](int i) {
        // Each item's data is a field name. The lines entry's data is empty, which setGroupMeasure
        // takes as lines.
        guarded(this, [&] { m_grid->setGroupMeasure(cbMeasure->itemData(i).toString()); });
    });
    return cbMeasure;
}

void TGroupBar::fillLevelMenu()
{
    QMenu *menu = btnAddLevel->menu();
    // Cleared and refilled at each opening, so the menu follows the grid's current columns and
    // levels.
    menu->clear();
    const QList<GroupLevel> levels = m_grid->groupLevels();
    for (int i = 0; i < m_grid->columnsCount(); ++i) {
        const TColumnEh &c = m_grid->Columns(i);
        // Columns whose tag is 1 are left out, here and in the measure list.
        if (c.tag == 1)
            continue;
        // A column already grouped, matched ignoring case, stays listed but disabled.
        const bool grouped = std::any_of(levels.cbegin(), levels.cend(), [&](const GroupLevel &l) {
            return l.field.compare(c.fieldName, Qt::CaseInsensitive) == 0;
        });
        // Every '|' in a title shows as a space, as on the level buttons and in the measure list.
        QAction *a = menu->addAction(QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')));
        a->setObjectName(QStringLiteral("actAddLevel_") + c.fieldName);
        a->setEnabled(!grouped);
        const QString field = c.fieldName;
        // The field name is copied into the lambda, because c refers into the grid's columns,
        // which may change before the action is triggered.
        connect(a, &QAction::triggered, this, [this, field] { addLevel(field); });
    }
}

void TGroupBar::addLevel(const QString &field)
{
    // Matched ignoring case, the same way as in the menu and on a drop.
    for (const GroupLevel &l : m_grid->groupLevels())
        if (l.field.compare(field, Qt::CaseInsensitive) == 0)
            return; // already a level: its grain stays
    // A date column groups by month, the grain most asked for; its title's menu changes it.
    guarded(this, [&] {
        m_grid->addGroupLevel(field,
                              m_grid->isDateField(field) ? DateGrain::Month : DateGrain::None);
    });
}

QPushButton *TGroupBar::levelButton(const QString &field) const
{
    // findChild searches all descendants by exact object name, so the field must be spelt as the
    // level stores it.
    return findChild<QPushButton *>(QStringLiteral("btnGroup_") + field);
}

void TGroupBar::rebuild()
{
    // takeAt() gives each item back to the caller, so both the item and its widget are deleted
    // until the layout is empty.
    while (QLayoutItem *item = m_levels->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<GroupLevel> levels = m_grid->groupLevels();
    for (const GroupLevel &l : levels) {
        const int col = m_grid->columnOfField(l.field);
        // A level whose field has no column shows the bare field name.
        QString title = col >= 0 ? m_grid->Columns(col).title : l.field;
        title.replace(QLatin1Char('|'), QLatin1Char(' '));
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("btnGroup_") + l.field);
        b->setText(title + grainText(l.grain) + QStringLiteral(" ✕"));
        b->setToolTip(QStringLiteral("取消按此列分组"));
        b->setFocusPolicy(Qt::NoFocus);
        const QString field = l.field;
        connect(b, &QPushButton::clicked, this,
                [this, field] { guarded(this, [&] { m_grid->removeGroupLevel(field); }); });
        m_levels->addWidget(b);
        b->show(); // at once, not when the layout next gets round to it
    }
    const bool grouped = !levels.isEmpty();
    m_hint->setVisible(!grouped);
    btnExpandAll->setEnabled(grouped);
    btnCollapseAll->setEnabled(grouped);
    cbOrder->setEnabled(grouped);
    // setCurrentIndex does not emit activated, so this sync sends nothing back to the grid.
    cbOrder->setCurrentIndex(m_grid->groupOrder() == GroupOrder::BySum ? 1 : 0);
    fillMeasures();
}

void TGroupBar::fillMeasures()
{
    // The columns whose footer totals them, then the lines.
    cbMeasure->clear();
    for (int i = 0; i < m_grid->columnsCount(); ++i) {
        const TColumnEh &c = m_grid->Columns(i);
        // Only summed footers qualify; a column whose footer shows anything else cannot be a group
        // measure.
        if (c.tag != 1 && c.footerKind == FooterValueType::Sum)
            cbMeasure->addItem(QString(c.title).replace(QLatin1Char('|'), QLatin1Char(' ')),
                               c.fieldName);
    }
    cbMeasure->addItem(QStringLiteral("行数"), QString());
    const QString measure = m_grid->groupMeasure();
    // The loop does not stop at a match, so the last matching item wins. An empty measure matches
    // the lines entry, whose data is empty.
    for (int i = 0; i < cbMeasure->count(); ++i)
        if (cbMeasure->itemData(i).toString().compare(measure, Qt::CaseInsensitive) == 0)
            cbMeasure->setCurrentIndex(i);
}

void TGroupBar::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the grid's column drags are accepted; anything else is refused here, so no drop ever
    // reaches dropEvent.
    if (event->mimeData()->hasFormat(TAdvCustomDBGridEh::columnMimeType()))
        event->acceptProposedAction();
}

void TGroupBar::dragMoveEvent(QDragMoveEvent *event)
{
    // The move must be accepted as well, or the cursor shows the drop as refused while it moves
    // over the bar.
    if (event->mimeData()->hasFormat(TAdvCustomDBGridEh::columnMimeType()))
        event->acceptProposedAction();
}

void TGroupBar::dropEvent(QDropEvent *event)
{
    const QString field =
            QString::fromUtf8(event->mimeData()->data(TAdvCustomDBGridEh::columnMimeType()));
    // The dropped text must name one of the grid's columns; anything else is ignored and the drop
    // is left unaccepted.
    if (field.isEmpty() || m_grid->columnOfField(field) < 0)
        return;
    for (const GroupLevel &l : m_grid->groupLevels())
        if (l.field.compare(field, Qt::CaseInsensitive) == 0)
            return; // already a level: its grain stays
    // The drop is accepted only once it will add a level, so dropping a field that is already
    // grouped shows as refused.
    event->acceptProposedAction();
    // A date column dropped groups by month, the grain most asked for; its title's menu
    // changes it.
    guarded(this, [&] {
        m_grid->addGroupLevel(field,
                              m_grid->isDateField(field) ? DateGrain::Month : DateGrain::None);
    });
}
