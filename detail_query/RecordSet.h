#pragma once
// The result set of the detail query: the records the host answered, kept in memory, with
// a filter expression and a sort order applied to a list of row numbers (the
// records themselves never move or copy), and a cursor over the rows on show.

#include "DataPacket.h"
#include "RecordFilter.h"

#include <functional>

#include <QObject>
#include <QVector>

class RecordSet;

/// Works a field's values out from the other fields of set, for the records first onwards:
/// out is a column of the field's type, as many records long, all null.
using FieldDerivation =
        std::function<void(const RecordSet &set, qsizetype first, PacketColumn &out)>;

/// A field of the result as the screen describes it: besides name and type, the caption
/// its column shows, the Tag that picks its table alias in conditions, and whether it is
/// offered when only visible fields are.
struct RecordField
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    QString label;
    int tag = 0;
    bool visible = true;
    QString displayFormat; ///< numbers: "0.00" style (the digits after "." are kept)
    /// Set: the field is not read from the host but worked out from the others whenever
    /// records come (the packet's own field of that name is not read).
    FieldDerivation derive;
};

class RecordSet : public QObject
{
    Q_OBJECT
public:
    explicit RecordSet(QObject *parent = nullptr);
    ~RecordSet() override;

    /// The designed fields; a packet opened later keeps their labels, Tags and formats.
    void setFieldDefs(const QList<RecordField> &fields);
    const QList<RecordField> &fields() const { return m_fields; }
    /// The fields the screen designed, in their order (all fields when none were designed):
    /// a packet's own further fields are held but are not the screen's to offer.
    QList<RecordField> designedFields() const
    {
        return m_designed > 0 ? m_fields.mid(0, m_designed) : m_fields;
    }
    QList<FieldDef> fieldDefs() const;
    int fieldIndex(const QString &name) const; ///< ignores case; -1 when absent
    void setDisplayFormat(const QString &field, const QString &format);

    /// Takes the packet's records. Designed fields keep their place and description; a
    /// packet field not designed is added after them; a designed field the packet lacks
    /// reads null. Like a new recordset, the result comes unfiltered (filter text empty,
    /// filtering off) and in the packet's order.
    void open(const DataPacket &packet);
    /// The same, taking the packet's records over.
    void open(DataPacket &&packet);
    /// The same, taking the packet's columns over: nothing is copied, so a large result is
    /// never held twice.
    void open(ColumnPacket &&packet);
    /// Adds a part of a result that arrives in parts: when closed, the part opens the
    /// result as open() does; else its records follow the held ones, in the fields the
    /// result opened with (a field the part lacks reads null), and the rows on show follow.
    void append(ColumnPacket &&part);
    /// The result in parts is complete or stopped: what append() kept to match texts goes.
    void endAppend();
    /// Lets the records go, and the memory they held back to the system.
    void close();
    bool active() const { return m_active; }

    /// Rows on show (after filter); 0 when closed.
    int recordCount() const { return int(m_rows.size()); }
    /// All records held, whatever the filter.
    int totalCount() const { return int(m_count); }
    QVariant value(int row, int field) const;
    /// The value as the grid shows it: null as empty text, numbers by their display format.
    QString displayText(int row, int field) const;
    /// The total of a number field over the rows on show, as displayText() writes its
    /// values; empty for a text field or when nothing is open.
    QString sumText(int field) const;
    /// A number as a Float field of this display format shows it ("0.00": two decimals).
    static QString formatValue(double value, const QString &displayFormat);
    /// A number of field (a number field) written as sumText() writes its total.
    QString numberText(int field, double value) const;

    /// The column of a field (nullptr out of range), and the records on show in their
    /// order: what aggregates read, without a variant per value.
    const PacketColumn *column(int field) const
    {
        return field >= 0 && size_t(field) < m_columns.size() ? &m_columns[size_t(field)] : nullptr;
    }
    const QVector<int> &shownRecords() const { return m_rows; }
    /// Changes whenever other records are opened (or the set closes).
    quint64 generation() const { return m_generation; }

    QString filter() const { return m_filter; }
    bool filtered() const { return m_filtered; }
    /// Sets the expression; while filtering is on, it applies at once. Throws ModuleError
    /// for an expression that does not parse, and then filtering is switched off.
    void setFilter(const QString &text);
    void setFiltered(bool on);
    /// Calls visit with the index (into the records held) of every record the filter text
    /// would show, in the order it would show them (the sort applied); the rows on show
    /// stay as they are. Nothing when closed. Throws ModuleError as setFilter does.
    void forEachMatching(const QString &filterText, const std::function<void(int)> &visit) const;
    /// Filters with condition + excluded(), where excluded() ends up as " and (…)" listing
    /// every value of field (a text field) that likeText, a LIKE on that field, finds, or
    /// empty when it finds none. Records are read once: a record's own LIKE verdict stands
    /// for the excluding term, since two records with the same folded value share it.
    /// found is called with every record likeText finds, in the order the rows would show
    /// them. False, with nothing changed, when this does not apply (the field holds values
    /// other than text, or likeText is no such LIKE): found may have been called for some
    /// records, and the caller starts over, building the text and filtering with it.
    bool setExcludingFilter(const QString &condition, const QString &likeText, int field,
                            const std::function<void(int)> &found,
                            const std::function<QString()> &excluded);
    /// The value of field in record index (not a row on show); a null variant out of range.
    QVariant recordValue(int index, int field) const;

    QString sort() const { return m_sort; }
    /// "f1 DESC,f2 ASC"; empty restores record order. Throws ModuleError on a bad text and
    /// keeps the previous order.
    void setSort(const QString &text);

    // Cursor over the rows on show.
    void first() { m_cursor = 0; }
    void next();
    bool eof() const { return m_cursor >= recordCount(); }
    int recNo() const { return m_cursor; }
    void setRecNo(int row);
    QVariant fieldValue(const QString &name) const; ///< throws ModuleError
    QString fieldText(const QString &name) const;   ///< null as empty text; throws

Q_SIGNALS:
    /// The dataset opened or closed.
    void activeChanged(bool active);
    /// The rows on show changed as a whole (open, close, filter, sort).
    void rowsReset();
    /// Rows first to last (rows on show) are about to follow the others; rowsAppended() once
    /// they do.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();

private:
    void rebuild();
    /// The derived field's column for records first to first + count - 1.
    PacketColumn derivedColumn(int field, qsizetype first, qsizetype count) const;

    QList<RecordField> m_fields;
    int m_designed = 0;
    std::vector<PacketColumn> m_columns; ///< one per field of m_fields
    qsizetype m_count = 0;               ///< records held
    QVector<int> m_rows;
    bool m_active = false;
    QString m_filter;
    bool m_filtered = false;
    QString m_sort;
    QList<SortKey> m_sortKeys;
    RecordFilter m_compiled;
    int m_cursor = 0;
    quint64 m_generation = 0;
    std::vector<TextIds> m_textIds; ///< per field, while parts arrive
    /// A field's total over the first rows of m_rows, carried on as parts arrive: the footer
    /// asks at every repaint, and a year of rows summed each time took a twentieth of the
    /// query's time.
    struct Total
    {
        quint64 shown = ~quint64(0);
        qsizetype rows = 0;
        double sum = 0;
    };
    mutable std::vector<Total> m_totals;
    quint64 m_shown = 0; ///< changes whenever m_rows is replaced or reordered
};
