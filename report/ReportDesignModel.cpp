/*
 * Holds the template being designed, the selected band and item, and the undo history m_undo. Each
 * edit copies the template, changes the copy and passes it to change(), which pushes a
 * TemplateChange holding whole before and after states. The new state is applied through restore()
 * when the command is redone; restore() clamps the selection and emits changed and
 * selectionChanged. Positions are millimetres relative to a band, snapped to the grid when
 * snapping is on. setTemplate starts over and clears the history.
 */
#include "ReportDesignModel.h"

#include <QUndoCommand>

#include <cmath>
#include <utility>

namespace {
class TemplateChange : public QUndoCommand
{
public:
    // Each command keeps two whole copies of the template, with the selection that goes with each.
    struct State
    {
        ReportTemplate report;
        int band;
        int item;
    };
    TemplateChange(ReportDesignModel *model, State before, State after, const QString &what)
        : QUndoCommand(what)
        , m_model(model)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }
    // Undo and redo both replace the whole template and the selection with a stored state; neither
    // applies a difference.
    void undo() override { m_model->restore(m_before.report, m_before.band, m_before.item); }
    void redo() override { m_model->restore(m_after.report, m_after.band, m_after.item); }

private:
    ReportDesignModel *m_model;
    State m_before;
    State m_after;
};

constexpr double kMinSize = 1.0; // mm: an item never shrinks out of reach of the mouse

bool validIndex(const ReportTemplate &t, int band, int item)
{
    return band >= 0 && band < t.bands.size() && item >= 0 && item < t.bands.at(band).items.size();
}

// The order bands print in; a new band goes after the last band of an earlier type.
int typeRank(ReportBandType type)
{
    // The rank is the enumerator's value, so the declared order of ReportBandType decides where a
    // new band goes.
    return int(type);
}
} // namespace

ReportDesignModel::ReportDesignModel(QObject *parent)
    : QObject(parent)
{
}

void ReportDesignModel::setTemplate(const ReportTemplate &t)
{
    // The history is cleared first, so no command can bring back a state of the previous template.
    m_undo.clear();
    m_template = t;
    m_band = -1;
    m_item = -1;
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

void ReportDesignModel::setGridSize(double mm)
{
    if (mm > 0)
        m_grid = mm;
}

// Rounds to the nearest grid line: with a 2.5 mm grid, 7.4 gives round(2.96) = 3, which is 7.5 mm.
// Values pass through unchanged when snapping is off.
double ReportDesignModel::snap(double mm) const
{
    if (!m_snap || m_grid <= 0)
        return mm;
    return std::round(mm / m_grid) * m_grid;
}

void ReportDesignModel::select(int band, int item)
{
    // A band out of range clears both indices. An item at or past the band's count becomes -1 and
    // keeps the band.
    if (band < 0 || band >= m_template.bands.size())
        band = item = -1;
    else if (item >= m_template.bands.at(band).items.size())
        item = -1;
    // An unchanged selection emits nothing.
    if (band == m_band && item == m_item)
        return;
    m_band = band;
    m_item = item;
    Q_EMIT selectionChanged();
}

const ReportItem *ReportDesignModel::currentItem() const
{
    return validIndex(m_template, m_band, m_item) ? &m_template.bands.at(m_band).items.at(m_item)
                                                  : nullptr;
}

const ReportBand *ReportDesignModel::currentBand() const
{
    return m_band >= 0 && m_band < m_template.bands.size() ? &m_template.bands.at(m_band) : nullptr;
}

// Adds the heights of the earlier bands that are not page footers, since footers do not stack. In
// the shipped bill (top margin 12; header 30, headings 8, rows 7), the rows start at 50 mm and the
// summary at 57 mm.
double ReportDesignModel::bandTop(int band) const
{
    const ReportPageSetup &p = m_template.page;
    double y = p.marginTop;
    for (int i = 0; i < band && i < m_template.bands.size(); ++i)
        if (m_template.bands.at(i).type != ReportBandType::PageFooter)
            y += m_template.bands.at(i).height;
    if (band >= 0 && band < m_template.bands.size() &&
        m_template.bands.at(band).type == ReportBandType::PageFooter) {
        // On the bottom margin, unless the bands above already reach it.
        double end = p.marginTop;
        for (const ReportBand &b : m_template.bands)
            if (b.type != ReportBandType::PageFooter)
                end += b.height;
        // For the shipped bill, the bands above end at 12+30+8+7+22 = 79. The bottom position is
        // 297−12−8 = 277, so the footer sits at 277.
        return qMax(end, p.height - p.marginBottom - m_template.bands.at(band).height);
    }
    return y;
}

QRectF ReportDesignModel::itemBox(const ReportItem &it)
{
    if (it.kind == ReportItem::Kind::Line)
        return QRectF(it.line.p1(), it.line.p2()).normalized();
    return it.rect;
}

bool ReportDesignModel::change(const ReportTemplate &after, const QString &what, int band, int item)
{
    // The serialized templates are compared together with the selection, so an edit that changes
    // nothing returns false and adds no undo step.
    if (after.toJson() == m_template.toJson() && band == m_band && item == m_item)
        return false;
    // m_template is not assigned here; it changes when the pushed command's redo() calls
    // restore().
    m_undo.push(new TemplateChange(this, {m_template, m_band, m_item}, {after, band, item}, what));
    return true;
}

void ReportDesignModel::restore(const ReportTemplate &t, int band, int item)
{
    m_template = t;
    m_band = band;
    m_item = item;
    // A stored selection may point past the restored template. The item is dropped to -1 first,
    // and then a band that is out of range.
    if (!validIndex(m_template, m_band, m_item))
        m_item = -1;
    if (m_band >= m_template.bands.size())
        m_band = -1;
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

bool ReportDesignModel::nudgeSelected(int dx, int dy)
{
    if (!currentItem() || (dx == 0 && dy == 0))
        return false;
    ReportTemplate t = m_template;
    ReportItem &it = t.bands[m_band].items[m_item];
    const double step = m_grid > 0 ? m_grid : 1.0;
    if (it.kind == ReportItem::Kind::Line) {
        const QPointF d(dx * step, dy * step);
        it.line.translate(d);
        const QPointF p1 = it.line.p1();
        // Only the moved axis snaps, so a right nudge leaves y where it was. For a line, p1 snaps
        // and the whole line follows.
        const QPointF snapped(dx ? snap(p1.x()) : p1.x(), dy ? snap(p1.y()) : p1.y());
        it.line.translate(snapped - p1);
    } else {
        double x = it.rect.x() + dx * step;
        double y = it.rect.y() + dy * step;
        if (dx)
            x = snap(x);
        if (dy)
            y = snap(y);
        // Boxes stop at the band's top-left edge 0; lines are not clamped.
        it.rect.moveTo(qMax(0.0, x), qMax(0.0, y));
    }
    return change(t, QStringLiteral("移动"), m_band, m_item);
}

bool ReportDesignModel::resizeSelected(int dw, int dh)
{
    if (!currentItem() || (dw == 0 && dh == 0))
        return false;
    ReportTemplate t = m_template;
    ReportItem &it = t.bands[m_band].items[m_item];
    const double step = m_grid > 0 ? m_grid : 1.0;
    if (it.kind == ReportItem::Kind::Line) {
        it.line.setP2(it.line.p2() + QPointF(dw * step, dh * step));
    } else {
        double w = it.rect.width() + dw * step;
        double h = it.rect.height() + dh * step;
        // The far edge snaps, not the size. With x 3, width 20 and a 2.5 mm grid, one step right
        // gives 22.5, the edge 25.5 snaps to 25, and the width becomes 22.
        if (dw)
            w = snap(it.rect.x() + w) - it.rect.x();
        if (dh)
            h = snap(it.rect.y() + h) - it.rect.y();
        it.rect.setSize(QSizeF(qMax(kMinSize, w), qMax(kMinSize, h)));
    }
    return change(t, QStringLiteral("改变大小"), m_band, m_item);
}

bool ReportDesignModel::setItemBox(int band, int item, const QRectF &rect)
{
    if (!validIndex(m_template, band, item))
        return false;
    ReportTemplate t = m_template;
    ReportItem &it = t.bands[band].items[item];
    const double x = qMax(0.0, snap(rect.x()));
    const double y = qMax(0.0, snap(rect.y()));
    // Each edge snaps on its own, and the size is measured from the clamped x or y, never dropping
    // below kMinSize.
    const double w = qMax(kMinSize, snap(rect.right()) - x);
    const double h = qMax(kMinSize, snap(rect.bottom()) - y);
    if (it.kind == ReportItem::Kind::Line) {
        // The line keeps its direction inside its new box.
        const QRectF old = itemBox(it);
        // Each endpoint keeps its fraction of the old box. On an axis where the old box has no
        // extent, the endpoint maps to the new x or y, so a horizontal line stays horizontal at
        // the new top with length w.
        auto map = [&](const QPointF &p) {
            const double fx = old.width() > 0 ? (p.x() - old.x()) / old.width() : 0;
            const double fy = old.height() > 0 ? (p.y() - old.y()) / old.height() : 0;
            return QPointF(x + fx * (old.width() > 0 ? w : 0), y + fy * (old.height() > 0 ? h : 0));
        };
        it.line = QLineF(map(it.line.p1()), map(it.line.p2()));
    } else {
        it.rect = QRectF(x, y, w, h);
    }
    return change(t, QStringLiteral("移动"), band, item);
}

bool ReportDesignModel::addItem(int band, ReportItem item, const QString &what)
{
    if (band < 0 || band >= m_template.bands.size())
        return false;
    ReportTemplate t = m_template;
    ReportBand &b = t.bands[band];
    // Cascade from the top left so a new item is never hidden under the last one.
    QRectF box = itemBox(item);
    // Up to 50 tries, each shifting two grid steps right (5 mm on a 2.5 mm grid) while any
    // existing item has the same top-left corner.
    for (int tries = 0; tries < 50; ++tries) {
        bool taken = false;
        for (const ReportItem &o : std::as_const(b.items))
            taken = taken || itemBox(o).topLeft() == box.topLeft();
        if (!taken)
            break;
        box.translate(m_grid * 2, 0);
    }
    if (item.kind == ReportItem::Kind::Line)
        item.line.translate(box.topLeft() - itemBox(item).topLeft());
    else
        item.rect = box;
    b.items.append(item);
    // The new item is last in its band, and that index becomes the selection.
    return change(t, what, band, int(b.items.size()) - 1);
}

bool ReportDesignModel::addText(int band, const QString &text)
{
    if (band < 0 || band >= m_template.bands.size())
        return false;
    ReportItem it;
    it.kind = ReportItem::Kind::Text;
    it.font = m_template.defaultFont;
    it.text = text;
    // The height is 6 mm, but never more than the band's height nor less than kMinSize; a 4 mm
    // band gets a 4 mm text.
    const double h = qMin(6.0, qMax(kMinSize, m_template.bands.at(band).height));
    it.rect = QRectF(0, 0, 30, h);
    // Texts added to a data band are framed on all sides, like table cells.
    if (m_template.bands.at(band).type == ReportBandType::MasterData)
        it.frame = FrameAll;
    return addItem(band, it, QStringLiteral("添加 %1").arg(text));
}

bool ReportDesignModel::removeSelected()
{
    if (!currentItem())
        return false;
    ReportTemplate t = m_template;
    t.bands[m_band].items.removeAt(m_item);
    // After deleting, the band stays selected with no item.
    return change(t, QStringLiteral("删除"), m_band, -1);
}

bool ReportDesignModel::editSelected(const std::function<void(ReportItem &)> &edit,
                                     const QString &what)
{
    if (!currentItem())
        return false;
    ReportTemplate t = m_template;
    // The callback edits the copy; if it changes nothing, change() returns false and no undo step
    // is made.
    edit(t.bands[m_band].items[m_item]);
    return change(t, what, m_band, m_item);
}

bool ReportDesignModel::setBandHeight(int band, double mm)
{
    if (band < 0 || band >= m_template.bands.size() || mm < 0)
        return false;
    ReportTemplate t = m_template;
    t.bands[band].height = mm;
    // The selected item is kept only when the resized band is the selected one; otherwise that
    // band is selected alone.
    return change(t, QStringLiteral("带区高度"), band, band == m_band ? m_item : -1);
}

bool ReportDesignModel::setPage(const ReportPageSetup &page)
{
    // A page whose margins leave no content width or height is refused.
    if (page.contentRect().width() <= 0 || page.contentRect().height() <= 0)
        return false;
    ReportTemplate t = m_template;
    t.page = page;
    return change(t, QStringLiteral("页面设置"), m_band, m_item);
}

bool ReportDesignModel::addBand(ReportBandType type, const QString &dataset)
{
    // Refuses a second band of the same type, and also a band whose name is the type's name.
    if (m_template.bandIndex(type) >= 0 ||
        m_template.bandIndex(ReportTemplate::bandTypeName(type)) >= 0)
        return false;
    ReportTemplate t = m_template;
    ReportBand b;
    b.type = type;
    b.name = ReportTemplate::bandTypeName(type);
    b.height = type == ReportBandType::MasterData ? 7 : 10;
    b.dataset = dataset;
    int at = 0;
    // The new band goes after every band of the same or an earlier rank, and before the first
    // later one.
    while (at < t.bands.size() && typeRank(t.bands.at(at).type) <= typeRank(type))
        ++at;
    t.bands.insert(at, b);
    // The new band becomes the selection, with no item.
    return change(t, QStringLiteral("添加带区"), at, -1);
}
