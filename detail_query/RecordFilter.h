#pragma once
// Filter expressions and sort orders over in-memory records, in the shape the
// condition builder writes them: "( f = 'x' ) And ( g > 5 ) OR ( h LIKE '%y%' )",
// "( 1=1  And f Between 'a' And 'b' )", "f NOT LIKE 'x%'", "f IS NULL"; sorts as
// "f1 DESC,f2 ASC".
//
// Semantics: keywords and field names ignore case; a field may carry a table alias
// ("cb.f_spbm"); text compares without regard to case, as the recordsets of the host do;
// a null value makes every comparison unknown, so a row with a null in the compared field
// passes neither "=" nor "<>" nor LIKE nor NOT LIKE; AND binds tighter than OR. A text that
// does not parse is refused with a ModuleError whose message says where, never guessed.

#include "DataPacket.h"
#include "PacketColumns.h"

#include <QCollator>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>

namespace recordfilter {
struct Node;
}

/// A compiled filter expression; copies share the compiled form.
class RecordFilter
{
public:
    RecordFilter() = default;

    /// Compiles text against the field list. Empty or blank text keeps every record.
    /// Throws ModuleError: a syntax error or an unknown field with a readable message; a
    /// value that is not a number compared with a numeric field with "录入的数据有误!".
    static RecordFilter compile(const QString &text, const QList<FieldDef> &fields);

    bool isEmpty() const { return !m_root; }
    /// True when the record passes (an empty filter passes everything).
    bool matches(const std::vector<PacketColumn> &columns, qsizetype record) const;

    /// True when the whole expression is "field LIKE 'pattern'" for this field (not NOT
    /// LIKE, not a pattern taken from another field): then whether a record passes
    /// depends on its value of the field alone, folded.
    bool isLikeOn(int field) const;

    /// The indexes of the records that pass, in record order.
    QVector<int> select(const std::vector<PacketColumn> &columns, qsizetype recordCount) const;

private:
    std::shared_ptr<const recordfilter::Node> m_root;
};

/// One key of a sort order.
struct SortKey
{
    int field = -1;
    bool descending = false;
};

/// Parses "f1 DESC,f2 ASC" (ASC when no direction is given). Empty text gives no keys.
/// Throws ModuleError on an unknown field or a word that is not ASC or DESC.
QList<SortKey> ParseSortText(const QString &text, const QList<FieldDef> &fields);

/// The order of texts in sorting: Chinese by pinyin, without regard to case.
const QCollator &TextCollator();

/// Orders rows (indexes into records) by the keys, stably: nulls before every value in
/// ascending order and after them in descending order; text without regard to case,
/// Chinese by pinyin.
void SortRows(QVector<int> &rows, const std::vector<PacketColumn> &columns, qsizetype recordCount,
              const QList<FieldDef> &fields, const QList<SortKey> &keys);

/// A value as a filter compares it as text (dates "yyyy-MM-dd hh:mm:ss", booleans 1 and 0).
QString FilterValueText(const QVariant &value);

/// True for the numeric field types (compared and sorted as numbers).
bool IsNumericField(FieldType type);

/// SQL-style LIKE on case-folded text: '%' any run of characters, '_' one character.
bool LikeMatch(const QString &foldedText, const QString &foldedPattern);
bool LikeMatch(QStringView foldedText, QStringView foldedPattern);
