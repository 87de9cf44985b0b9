/*
 * Groups the rows a RecordSet shows into a tree of groups, one level per grouping field, and lays
 * the tree out as the lines a grid draws. build() runs fixed stages: it picks the levels whose
 * fields the set has, then for each level gives every shown line a key number and ranks the keys.
 * It then files each line under a group of that key inside its previous-level group, totals the
 * last level and adds those totals upward. Finally it links children into one array, places the
 * leaf rows, restores folding and calls sort(), which orders the groups and calls layout(). Nodes
 * are numbered level after level, so a parent always has a lower number than its children, and key
 * 0 of every level is the null key.
 */
#include "RecordGrouping.h"

#include "RecordFilter.h"
#include "RecordSet.h"

#include <QDate>

#include <algorithm>
#include <unordered_map>

namespace {
// Key 0 of every level, shown for null values and, in date levels, for null texts.
const QString kNullKey = QStringLiteral("(空)");

// Returns an invalid QDate when neither layout fits or the digits name no real day, so callers can
// test isValid().
QDate parseDate(const QString &text)
{
    // The bills write "yyyy-MM-dd"; older data "yyyyMMdd"; a time may follow.
    const auto digit = [&](int i) {
        return i < text.size() && text.at(i).isDigit();
    };
    const auto num = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i)
            v = v * 10 + text.at(i).digitValue();
        return v;
    };
    // The size check comes first, so the position checks never read past the end; "2024-03-15
    // 08:00" gives 2024-03-15.
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        digit(0) && digit(1) && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) &&
        digit(9))
        return QDate(num(0, 4), num(5, 2), num(8, 2));
    // Exactly eight leading digits, then the end or a non-digit: "20240315 10:00" is a date,
    // "202403151" is not.
    if (text.size() >= 8 &&
        std::all_of(text.cbegin(), text.cbegin() + 8, [](QChar c) { return c.isDigit(); }) &&
        (text.size() == 8 || !text.at(8).isDigit()))
        return QDate(num(0, 4), num(4, 2), num(6, 2));
    return {};
}

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// A date's key text and the days it covers.
QString dateLabel(const QDate &d, DateGrain grain, QString *range)
{
    switch (grain) {
    // Year and week are ISO ones: 2024-12-30, a Monday, gives "2025年第01周" and the range
    // "2024-12-30|2025-01-05"; the zero-padded week keeps labels in time order as plain text.
    case DateGrain::Week: {
        int year = 0;
        const int week = d.weekNumber(&year);
        const QDate monday = d.addDays(1 - d.dayOfWeek());
        if (range)
            *range = dayText(monday) + QLatin1Char('|') + dayText(monday.addDays(6));
        return QStringLiteral("%1年第%2周").arg(year).arg(week, 2, 10, QLatin1Char('0'));
    }
    // 2024-02-10 gives "2024-02" and the range "2024-02-01|2024-02-29"; the last day is the next
    // month's first minus one.
    case DateGrain::Month: {
        const QDate first(d.year(), d.month(), 1);
        if (range)
            *range = dayText(first) + QLatin1Char('|') + dayText(first.addMonths(1).addDays(-1));
        return d.toString(QStringLiteral("yyyy-MM"));
    }
    // Day and None both key by the day itself, with a one-day range.
    default:
        if (range)
            *range = dayText(d) + QLatin1Char('|') + dayText(d);
        return dayText(d);
    }
}
} // namespace

// An empty result means the text is not a date in either layout.
QString RecordGrouping::dateKey(const QString &text, DateGrain grain)
{
    const QDate d = parseDate(text);
    return d.isValid() ? dateLabel(d, grain, nullptr) : QString();
}

// Only the exact lower-case names match; anything else groups by plain value.
DateGrain RecordGrouping::grainFromName(const QString &name)
{
    if (name == QLatin1String("day"))
        return DateGrain::Day;
    if (name == QLatin1String("week"))
        return DateGrain::Week;
    if (name == QLatin1String("month"))
        return DateGrain::Month;
    return DateGrain::None;
}

QString RecordGrouping::grainName(DateGrain grain)
{
    switch (grain) {
    case DateGrain::Day:
        return QStringLiteral("day");
    case DateGrain::Week:
        return QStringLiteral("week");
    case DateGrain::Month:
        return QStringLiteral("month");
    case DateGrain::None:
        break;
    }
    return {};
}

// Levels, order, sum field, folding and the rank cache survive, so a rebuild keeps the caller's
// settings.
void RecordGrouping::clear()
{
    m_built.clear();
    m_fields.clear();
    m_keys.clear();
    m_nodes.clear();
    m_roots.clear();
    m_children.clear();
    m_leafRows.clear();
    m_lines.clear();
}

void RecordGrouping::build(const RecordSet &set)
{
    clear();
    chooseLevels(set);
    // With no usable level, or an inactive set, everything stays empty and lines() shows nothing.
    if (m_built.isEmpty() || !set.active())
        return;
    const QVector<int> &records = set.shownRecords();
    Lines lines;
    lines.rec = records.constData();
    lines.n = records.size();
    lines.keyOf.resize(size_t(lines.n));
    lines.groupOf.resize(size_t(lines.n));
    for (int level = 0; level < m_built.size(); ++level) {
        // Index 0 stands for the null key, so a number's index here equals its key number in the
        // level's table.
        QVector<double> numbers{0.0}; // number keys: their values, for ordering
        KeyTable table = levelKeys(set, level, lines, numbers);
        rankKeys(table, set, level, numbers);
        const qsizetype keys = table.texts.size();
        m_keys.push_back(std::move(table));
        groupLines(level, keys, lines);
    }
    addUpTotals(set, lines);
    linkChildren();
    placeLeafRows(lines);
    // Folding is looked up by key path, so a group whose keys reappear after a rebuild keeps its
    // state; with no deviations recorded every group takes the default.
    for (int g = 0; g < int(m_nodes.size()); ++g)
        m_nodes[size_t(g)].expanded = m_toggled.isEmpty()
                                              ? m_defaultExpanded
                                              : m_defaultExpanded != m_toggled.contains(path(g));
    sort();
}

// m_built and m_fields stay parallel: a level whose field name is unknown, or has no column, is
// dropped from both.
void RecordGrouping::chooseLevels(const RecordSet &set)
{
    for (const GroupLevel &l : std::as_const(m_levels)) {
        const int f = set.fieldIndex(l.field);
        if (f >= 0 && set.column(f)) {
            m_built.append(l);
            m_fields.append(f);
        }
    }
}

// Chooses the key source by column type and grain; each branch fills lines.keyOf with indexes into
// table.texts.
RecordGrouping::KeyTable RecordGrouping::levelKeys(const RecordSet &set, int level, Lines &lines,
                                                   QVector<double> &numbers) const
{
    const int field = m_fields.at(level);
    const PacketColumn &col = *set.column(field);
    const DateGrain grain = m_built.at(level).grain;
    KeyTable table;
    // The null key is added before any branch, and in date levels its empty range keeps ranges
    // parallel to texts.
    table.texts.append(kNullKey);
    if (grain != DateGrain::None)
        table.ranges.append(QString());
    if (col.type == FieldType::String && grain == DateGrain::None) {
        // The column's text numbers are the keys as they are.
        table.texts.append(col.texts);
        for (qsizetype i = 0; i < lines.n; ++i)
            lines.keyOf[size_t(i)] = col.textId(lines.rec[i]);
    } else if (col.type == FieldType::String) {
        datedTextKeys(col, grain, table, lines);
    } else if (col.type == FieldType::DateTime || grain != DateGrain::None) {
        labelKeys(col, grain, table, lines);
    } else {
        numberKeys(set, field, table, numbers, lines);
    }
    return table;
}

// A text column's key numbers start one above the null key: text number t+1 names col.texts[t],
// and 0 stays null.
void RecordGrouping::datedTextKeys(const PacketColumn &col, DateGrain grain, KeyTable &table,
                                   Lines &lines)
{
    // Each distinct text is dated once; the lines take its key by text number.
    std::vector<quint32> keyOfText(size_t(col.texts.size()) + 1, 0);
    QHash<QString, quint32> byLabel;
    for (qsizetype t = 0; t < col.texts.size(); ++t) {
        const QDate d = parseDate(col.texts.at(t));
        QString range;
        // A text that is no date keeps itself as its label with an empty range; "2024-03-15" and
        // "20240315" share one label and so one key.
        const QString label = d.isValid() ? dateLabel(d, grain, &range) : col.texts.at(t);
        auto it = byLabel.find(label);
        if (it == byLabel.end()) {
            it = byLabel.insert(label, quint32(table.texts.size()));
            table.texts.append(label);
            table.ranges.append(range);
        }
        keyOfText[size_t(t) + 1] = *it;
    }
    for (qsizetype i = 0; i < lines.n; ++i)
        lines.keyOf[size_t(i)] = keyOfText[col.textId(lines.rec[i])];
}

// Used for date-time columns and for other non-text columns grouped by a grain; keys are found per
// line, in the order their labels first appear.
void RecordGrouping::labelKeys(const PacketColumn &col, DateGrain grain, KeyTable &table,
                               Lines &lines)
{
    QHash<QString, quint32> byLabel;
    for (qsizetype i = 0; i < lines.n; ++i) {
        const QVariant v = col.value(lines.rec[i]);
        // Invalid and null values both go to key 0 and add no label.
        if (!v.isValid() || v.isNull()) {
            lines.keyOf[size_t(i)] = 0;
            continue;
        }
        QString range;
        const QString label = grain == DateGrain::None ? FilterValueText(v)
                                                       : dateLabel(v.toDate(), grain, &range);
        auto it = byLabel.find(label);
        if (it == byLabel.end()) {
            it = byLabel.insert(label, quint32(table.texts.size()));
            table.texts.append(label);
            if (grain != DateGrain::None)
                table.ranges.append(range);
        }
        lines.keyOf[size_t(i)] = *it;
    }
}

// Equal doubles share a key; numbers and table.texts grow together, so each key's value stays at
// the same index.
void RecordGrouping::numberKeys(const RecordSet &set, int field, KeyTable &table,
                                QVector<double> &numbers, Lines &lines)
{
    // One key per value.
    const PacketColumn &col = *set.column(field);
    std::unordered_map<double, quint32> byValue;
    for (qsizetype i = 0; i < lines.n; ++i) {
        if (col.isNull(lines.rec[i])) {
            lines.keyOf[size_t(i)] = 0;
            continue;
        }
        const double v = col.number(lines.rec[i]);
        auto [it, added] = byValue.try_emplace(v, quint32(numbers.size()));
        if (added) {
            numbers.append(v);
            table.texts.append(set.numberText(field, v));
        }
        lines.keyOf[size_t(i)] = it->second;
    }
}

// Fills table.rank so that rank[key] is the key's place in order; key 0 stays at place 0 because
// sorting starts after it.
void RecordGrouping::rankKeys(KeyTable &table, const RecordSet &set, int level,
                              const QVector<double> &numbers)
{
    // Key order: nulls first, texts as the grid sorts them, dates and numbers by value.
    const int field = m_fields.at(level);
    const qsizetype keys = table.texts.size();
    // Plain text keys depend only on the column's texts, so their ranking is reused while the
    // set's generation and the text count are unchanged.
    auto &cache = m_rankCache[field];
    const bool plainText = set.column(field)->type == FieldType::String &&
                           m_built.at(level).grain == DateGrain::None;
    if (plainText && cache.generation == set.generation() && cache.texts == keys &&
        cache.rank.size() == keys) {
        table.rank = cache.rank;
        return;
    }
    QVector<int> order(keys);
    for (int k = 0; k < keys; ++k)
        order[k] = k;
    // Only a number level has a value for every key; other levels leave numbers at its single null
    // entry.
    if (numbers.size() == keys && keys > 1)
        std::sort(order.begin() + 1, order.end(),
                  [&](int a, int b) { return numbers.at(a) < numbers.at(b); });
    else if (plainText)
        std::sort(order.begin() + 1, order.end(), [&](int a, int b) {
            return TextCollator().compare(table.texts.at(a), table.texts.at(b)) < 0;
        });
    else
        std::sort(order.begin() + 1, order.end(),
                  [&](int a, int b) { return table.texts.at(a) < table.texts.at(b); });
    // Inverts the order: keys {null, "2024-03", "2024-01"} sort to [0,2,1], giving rank [0,2,1].
    // Non-text labels order as plain text, which keeps zero-padded dates and weeks in time order.
    table.rank.resize(keys);
    for (int k = 0; k < keys; ++k)
        table.rank[order.at(k)] = k;
    if (plainText)
        cache = RankCache{set.generation(), keys, table.rank};
}

int RecordGrouping::addNode(int level, int parent, quint32 key)
{
    Node node;
    node.level = level;
    node.parent = parent;
    node.key = key;
    m_nodes.push_back(std::move(node));
    return int(m_nodes.size()) - 1;
}

// Each line's group so far is its parent; groups appear in the order their first line is met, and
// groupOf is overwritten with the new group.
void RecordGrouping::groupLines(int level, qsizetype keys, Lines &lines)
{
    // Lines into groups: a flat table while parents x keys is small, else a hash.
    const int first = int(m_nodes.size());
    const qsizetype n = lines.n;
    std::vector<quint32> &keyOf = lines.keyOf;
    std::vector<int> &groupOf = lines.groupOf;
    // At the first level the key alone picks the group, so one slot per key is enough.
    if (level == 0) {
        std::vector<int> slot(size_t(keys), -1);
        for (qsizetype i = 0; i < n; ++i) {
            int &g = slot[keyOf[size_t(i)]];
            if (g < 0)
                g = addNode(level, -1, keyOf[size_t(i)]);
            groupOf[size_t(i)] = g;
        }
    } else {
        const qint64 parents = lines.levelEnd - lines.levelBegin;
        // The flat table holds parents × keys slots up to 4,194,304, for example 1,000 parents
        // with 4,000 keys; beyond that a hash on parent and key keeps memory bounded.
        if (parents * keys <= (qint64(1) << 22)) {
            std::vector<int> slot(size_t(parents * keys), -1);
            for (qsizetype i = 0; i < n; ++i) {
                const quint32 k = keyOf[size_t(i)];
                int &g = slot[size_t(qint64(groupOf[size_t(i)] - lines.levelBegin) * keys + k)];
                if (g < 0)
                    g = addNode(level, groupOf[size_t(i)], k);
                groupOf[size_t(i)] = g;
            }
        } else {
            std::unordered_map<quint64, int> slot;
            slot.reserve(size_t(parents) * 2);
            for (qsizetype i = 0; i < n; ++i) {
                const quint32 k = keyOf[size_t(i)];
                const quint64 id = (quint64(quint32(groupOf[size_t(i)])) << 32) | k;
                auto [it, added] = slot.try_emplace(id, 0);
                if (added)
                    it->second = addNode(level, groupOf[size_t(i)], k);
                groupOf[size_t(i)] = it->second;
            }
        }
    }
    // The next level, and the totalling and leaf placement, read this level's group range from
    // here.
    lines.levelBegin = first;
    lines.levelEnd = int(m_nodes.size());
}

// Only last-level groups take counts and sums from lines; groups above start at zero and get
// theirs from their children.
void RecordGrouping::addUpTotals(const RecordSet &set, const Lines &lines)
{
    // Counts and totals on the last level, in arrays of their own (small enough to stay in
    // the processor's cache while the lines go by), then added up to the first.
    const PacketColumn *sumCol = m_sumField >= 0 ? set.column(m_sumField) : nullptr;
    const int levelBegin = lines.levelBegin;
    const int leaves = lines.levelEnd - levelBegin;
    const std::vector<int> &groupOf = lines.groupOf;
    std::vector<int> counts(static_cast<size_t>(leaves), 0);
    std::vector<double> sums(static_cast<size_t>(leaves), 0.0);
    for (qsizetype i = 0; i < lines.n; ++i)
        ++counts[size_t(groupOf[size_t(i)] - levelBegin)];
    if (sumCol)
        for (qsizetype i = 0; i < lines.n; ++i)
            sums[size_t(groupOf[size_t(i)] - levelBegin)] += sumCol->number(lines.rec[i]);
    for (int g = levelBegin; g < lines.levelEnd; ++g) {
        m_nodes[size_t(g)].count = counts[size_t(g - levelBegin)];
        m_nodes[size_t(g)].sum = sums[size_t(g - levelBegin)];
    }
    // A group's children have higher numbers: going down, each is complete before its parent.
    for (int g = int(m_nodes.size()) - 1; g >= 0; --g) {
        // Going from the highest number down, each child is added only after its own children have
        // been added to it.
        const Node &node = m_nodes[size_t(g)];
        if (node.parent < 0)
            continue;
        Node &parent = m_nodes[size_t(node.parent)];
        parent.count += node.count;
        parent.sum += node.sum;
        ++parent.childEnd; // counted here, placed by linkChildren()
    }
}

// childEnd first holds the child count; a prefix sum turns counts such as [2,0,3] into starts
// [0,2,2], then childEnd serves as the fill cursor and ends at start plus count.
void RecordGrouping::linkChildren()
{
    // Children in one array, each group's together, in the order they were met.
    int next = 0;
    for (Node &node : m_nodes) {
        node.childBegin = next;
        next += node.childEnd;
        node.childEnd = node.childBegin;
    }
    m_children.resize(next);
    for (int g = 0; g < int(m_nodes.size()); ++g) {
        const Node &node = m_nodes[size_t(g)];
        if (node.parent < 0)
            m_roots.append(g);
        else
            m_children[m_nodes[size_t(node.parent)].childEnd++] = g;
    }
}

// Rows are stored as positions among the shown records, not record numbers; taking lines in rising
// order keeps each group's rows in shown order.
void RecordGrouping::placeLeafRows(const Lines &lines)
{
    // The last level's rows, group after group, each in the order shown (a counting sort).
    const int levelBegin = lines.levelBegin;
    std::vector<int> nextRow(size_t(lines.levelEnd - levelBegin));
    int at = 0;
    for (int g = levelBegin; g < lines.levelEnd; ++g) {
        Node &node = m_nodes[size_t(g)];
        node.rowBegin = at;
        node.rowEnd = at + int(node.count);
        nextRow[size_t(g - levelBegin)] = at;
        at = node.rowEnd;
    }
    m_leafRows.resize(lines.n);
    for (qsizetype i = 0; i < lines.n; ++i)
        m_leafRows[nextRow[size_t(lines.groupOf[size_t(i)] - levelBegin)]++] = int(i);
}

// Orders one parent's children, or the roots, in place; the rank table comes from the first entry,
// so every entry must belong to one level.
void RecordGrouping::sortGroups(int *begin, int *end) const
{
    if (end - begin < 2)
        return;
    // Sorted as packed entries: the groups' own records are not touched while comparing.
    const QVector<int> &rank = m_keys[size_t(m_nodes[size_t(*begin)].level)].rank;
    struct Entry
    {
        double sum;
        int rank;
        int node;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(end - begin));
    for (const int *g = begin; g != end; ++g) {
        const Node &n = m_nodes[size_t(*g)];
        // Without a number field to total, the groups' lines are what they measure.
        const double measure = m_sumField >= 0 ? n.sum : double(n.count);
        // In key order the measure is zeroed, so only rank decides; siblings have distinct keys,
        // so ranks never tie.
        entries.push_back({m_order == GroupOrder::BySum ? measure : 0.0, rank.at(n.key), *g});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
        if (x.sum != y.sum)
            return x.sum > y.sum;
        return x.rank < y.rank;
    });
    for (const Entry &e : entries)
        *begin++ = e.node;
}

// Roots are sorted by sortGroups in either order; BySum then sorts each group's child range the
// same way.
void RecordGrouping::sort()
{
    sortGroups(m_roots.data(), m_roots.data() + m_roots.size());
    int *children = m_children.data();
    if (m_order == GroupOrder::BySum) {
        for (const Node &node : m_nodes)
            sortGroups(children + node.childBegin, children + node.childEnd);
        layout();
        return;
    }
    // By key, a level at a time: its groups counted out by key order, then dealt to their
    // parents in that order (each level's groups are numbered together, after the level
    // above).
    for (size_t begin = m_roots.size(); begin < m_nodes.size();) {
        // Levels occupy consecutive node numbers, so the next level's run starts where this one
        // ends.
        const int level = m_nodes[begin].level;
        size_t end = begin;
        while (end < m_nodes.size() && m_nodes[end].level == level)
            ++end;
        const QVector<int> &rank = m_keys[size_t(level)].rank;
        // A counting sort by rank: ranks [2,0,2,1] over three keys count to [0,1,1,2] and sum to
        // starts [0,1,2,4], placing the groups at 3, 0, 1 and 2.
        std::vector<int> at(size_t(rank.size()) + 1, 0);
        for (size_t g = begin; g < end; ++g)
            ++at[size_t(rank.at(m_nodes[g].key)) + 1];
        for (size_t k = 1; k < at.size(); ++k)
            at[k] += at[k - 1];
        std::vector<int> byKey(end - begin);
        for (size_t g = begin; g < end; ++g)
            byKey[size_t(at[size_t(rank.at(m_nodes[g].key))]++)] = int(g);
        // Every parent of this level has a lower number than begin, so a cursor per lower number
        // covers them all.
        std::vector<int> next(static_cast<size_t>(begin)); // per parent: where its next child goes
        for (size_t p = 0; p < begin; ++p)
            next[p] = m_nodes[p].childBegin;
        // Dealing in key order writes each parent's children into its range already sorted.
        for (const int g : byKey)
            children[next[size_t(m_nodes[size_t(g)].parent)]++] = g;
        begin = end;
    }
    layout();
}

void RecordGrouping::layout()
{
    // Every group and every leaf row at most once, so the buffer cannot overflow; folded groups
    // make the result shorter, and it is trimmed after.
    m_lines.resize(m_leafRows.size() + qsizetype(m_nodes.size()));
    int *out = m_lines.data();
    for (const int g : std::as_const(m_roots))
        out = layoutNode(g, out);
    m_lines.resize(out - m_lines.data());
}

int *RecordGrouping::layoutNode(int g, int *out) const
{
    const Node &node = m_nodes[size_t(g)];
    *out++ = ~g;
    // A group's line is ~g, so node 0 shows as -1 and node 5 as -6; a folded group shows nothing
    // more.
    if (!node.expanded)
        return out;
    // Only last-level groups have no children; they show their rows, which placeLeafRows laid out
    // contiguously.
    if (node.childBegin == node.childEnd)
        return std::copy(m_leafRows.cbegin() + node.rowBegin, m_leafRows.cbegin() + node.rowEnd,
                         out);
    for (int c = node.childBegin; c < node.childEnd; ++c)
        out = layoutNode(m_children.at(c), out);
    return out;
}

QString RecordGrouping::keyText(int node) const
{
    const Node &g = m_nodes[size_t(node)];
    return m_keys[size_t(g.level)].texts.at(g.key);
}

// Non-date levels keep no ranges, and the null key's range is empty, so both give an empty text.
QString RecordGrouping::keyRange(int node) const
{
    const Node &g = m_nodes[size_t(node)];
    const QStringList &ranges = m_keys[size_t(g.level)].ranges;
    return g.key < quint32(ranges.size()) ? ranges.at(g.key) : QString();
}

// Key texts from the first level down, each followed by 0x1F, for example "华东␟2024-03␟"; the texts
// rather than key numbers identify a group across rebuilds.
QString RecordGrouping::path(int node) const
{
    QString p;
    for (int g = node; g >= 0; g = m_nodes[size_t(g)].parent)
        p.prepend(keyText(g) + QChar(0x1F));
    return p;
}

// Out-of-range nodes and unchanged states are ignored; m_toggled holds only groups that differ
// from the default, and only the lines are laid out again.
void RecordGrouping::setExpanded(int node, bool expanded)
{
    if (node < 0 || node >= int(m_nodes.size()) || m_nodes[size_t(node)].expanded == expanded)
        return;
    m_nodes[size_t(node)].expanded = expanded;
    const QString p = path(node);
    if (expanded == m_defaultExpanded)
        m_toggled.remove(p);
    else
        m_toggled.insert(p);
    layout();
}

// A new default clears the recorded deviations, so every group, including those of later builds,
// follows it.
void RecordGrouping::setAllExpanded(bool expanded)
{
    m_defaultExpanded = expanded;
    m_toggled.clear();
    for (Node &node : m_nodes)
        node.expanded = expanded;
    layout();
}

// Roots in their order after the last sort, as counts and totals already added up.
QList<GroupSummary> RecordGrouping::firstLevel() const
{
    QList<GroupSummary> out;
    out.reserve(m_roots.size());
    for (const int g : m_roots)
        out.append({keyText(g), m_nodes[size_t(g)].count, m_nodes[size_t(g)].sum});
    return out;
}
