#pragma once
// The rows a RecordSet shows, grouped by one or more fields: each group's key, line count and
// the total of one number field, groups ordered by key or by that total, folded or not, and
// the lines a grid shows for them (a group's own line, then its rows or groups when unfolded).
// Aggregates read the columns themselves: a text column's text numbers are its keys, so a
// year of lines is grouped without a variant or a string per line.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class PacketColumn;
class RecordSet;

/// How a date field groups: its day, its week (Monday to Sunday) or its month; None groups
/// any field by its value.
enum class DateGrain { None, Day, Week, Month };

/// Groups ascending by key, or by their total (their line count when no field is totalled),
/// largest first.
enum class GroupOrder { ByKey, BySum };

struct GroupLevel
{
    QString field;
    DateGrain grain = DateGrain::None;
    bool operator==(const GroupLevel &) const = default;
};

/// A first-level group as a chart draws it.
struct GroupSummary
{
    QString key;
    qint64 count = 0;
    double sum = 0;
};

class RecordGrouping
{
public:
    struct Node
    {
        int level = 0;
        int parent = -1;
        quint32 key = 0; ///< the key's number in its level's key table
        qint64 count = 0;
        double sum = 0;
        int childBegin = 0; ///< its groups of the next level: children()[childBegin, childEnd)
        int childEnd = 0;
        int rowBegin = 0; ///< last level: its rows in leafRows()
        int rowEnd = 0;
        bool expanded = true;
    };

    /// A level's texts for its "yyyy-MM-dd" or "yyyyMMdd" date text, "" when it is none.
    static QString dateKey(const QString &text, DateGrain grain);
    static DateGrain grainFromName(const QString &name); ///< "day", "week", "month"
    static QString grainName(DateGrain grain);

    /// Other levels unfold the groups folded one by one (their keys mean other groups).
    void setLevels(const QList<GroupLevel> &levels)
    {
        if (levels != m_levels)
            m_toggled.clear();
        m_levels = levels;
    }
    const QList<GroupLevel> &levels() const { return m_levels; }
    bool active() const { return !m_levels.isEmpty(); }
    void setOrder(GroupOrder order) { m_order = order; }
    GroupOrder order() const { return m_order; }
    /// The number field whose total each group shows; -1: none (the groups measure lines).
    void setSumField(int field) { m_sumField = field; }
    int sumField() const { return m_sumField; }

    /// Groups the rows set shows now (its filter and order). A level whose field set lacks
    /// is left out. Folding is kept for groups of the same keys.
    void build(const RecordSet &set);
    /// Orders the groups again (after setOrder) and lays the lines out again.
    void sort();
    void clear();

    const std::vector<Node> &nodes() const { return m_nodes; }
    const QVector<int> &roots() const { return m_roots; }
    /// Every group's groups of the next level, in order, group after group (see Node).
    const QVector<int> &children() const { return m_children; }
    /// Rows on show (positions, not records) of the last level's groups, group by group.
    const QVector<int> &leafRows() const { return m_leafRows; }
    /// The key as shown ("(空)" for a null).
    QString keyText(int node) const;
    /// The levels the last build() used (fields set has).
    const QList<GroupLevel> &builtLevels() const { return m_built; }
    int builtField(int level) const { return m_fields.at(level); }

    /// The lines a grid shows: >= 0 a row on show, < 0 the group ~line.
    const QVector<int> &lines() const { return m_lines; }
    void setExpanded(int node, bool expanded);
    void setAllExpanded(bool expanded);

    /// The first level's groups in their order.
    QList<GroupSummary> firstLevel() const;

private:
    struct KeyTable
    {
        QStringList texts;  ///< per key
        QVector<int> rank;  ///< per key: its place in key order
        QStringList ranges; ///< date grains: per key, "from|to" days covered
    };
    /// The shown lines being grouped: each one's key at the level being grouped, its group
    /// so far, and the groups of the level grouped last.
    struct Lines
    {
        const int *rec = nullptr;
        qsizetype n = 0;
        std::vector<quint32> keyOf;
        std::vector<int> groupOf;
        int levelBegin = 0; ///< the previous level's groups: [levelBegin, levelEnd)
        int levelEnd = 0;
    };
    void chooseLevels(const RecordSet &set);
    /// The keys of a level, each line's into lines.keyOf; number keys' values in numbers.
    KeyTable levelKeys(const RecordSet &set, int level, Lines &lines,
                       QVector<double> &numbers) const;
    static void datedTextKeys(const PacketColumn &col, DateGrain grain, KeyTable &table,
                              Lines &lines);
    static void labelKeys(const PacketColumn &col, DateGrain grain, KeyTable &table, Lines &lines);
    static void numberKeys(const RecordSet &set, int field, KeyTable &table,
                           QVector<double> &numbers, Lines &lines);
    void rankKeys(KeyTable &table, const RecordSet &set, int level, const QVector<double> &numbers);
    int addNode(int level, int parent, quint32 key);
    void groupLines(int level, qsizetype keys, Lines &lines);
    void addUpTotals(const RecordSet &set, const Lines &lines);
    void linkChildren();
    void placeLeafRows(const Lines &lines);
    void layout();
    int *layoutNode(int node, int *out) const;
    QString path(int node) const;
    void sortGroups(int *begin, int *end) const;

    QList<GroupLevel> m_levels;
    QList<GroupLevel> m_built;
    QList<int> m_fields;
    GroupOrder m_order = GroupOrder::ByKey;
    int m_sumField = -1;
    std::vector<KeyTable> m_keys;
    std::vector<Node> m_nodes;
    QVector<int> m_roots;
    QVector<int> m_children;
    QVector<int> m_leafRows;
    QVector<int> m_lines;
    // Folding: every group as the default says, those listed by key path the other way.
    bool m_defaultExpanded = true;
    QSet<QString> m_toggled;
    // Key order of a text column depends on its texts alone: kept while they stay.
    struct RankCache
    {
        quint64 generation = 0;
        qsizetype texts = -1;
        QVector<int> rank;
    };
    QHash<int, RankCache> m_rankCache;

public:
    /// "from|to" ("yyyy-MM-dd") of a date grain's key, empty for other levels.
    QString keyRange(int node) const;
};
