#pragma once
// The rows of the condition builder and the text they generate, free of widgets so that the
// grid, the builder and the tests share one implementation.

#include "DataPacket.h"

#include <QList>
#include <QString>
#include <QStringList>

/// One row of the expression list. Expression rows carry a field label, a condition name and
/// the value as typed; relation rows carry only the word "并且" or "或者". The list
/// alternates, starting with an expression row.
struct ConditionRow
{
    QString caption;   ///< display label of the field; empty on a relation row
    QString condition; ///< one of ConditionNames()
    QString value;     ///< value text as typed
    QString relation;  ///< "并且" or "或者" on a relation row, else empty

    bool isRelation() const { return caption.isEmpty(); }
    bool operator==(const ConditionRow &) const = default;

    static ConditionRow expression(const QString &caption, const QString &condition,
                                   const QString &value)
    {
        return {caption, condition, value, QString()};
    }
    static ConditionRow relationRow(const QString &word) { return {{}, {}, {}, word}; }
};

/// What the builder needs to know of one field of the caller's dataset: it stands in for the
/// dataset itself, in field order.
struct QueryField
{
    QString name;
    QString label; ///< display label, what the user picks
    FieldType type = FieldType::String;
    int tag = 0; ///< 1-based index into the alias list; 0 for none
    bool visible = true;
};

namespace QueryWords {
inline const QString And = QStringLiteral("并且");
inline const QString Or = QStringLiteral("或者");
} // namespace QueryWords

/// The nine conditions in the order whose index the text generation uses.
const QStringList &ConditionNames();

/// The first field whose label equals label; 0 when none does (also for an empty list).
int FieldIndexByLabel(const QList<QueryField> &fields, const QString &label);

/// Item number tag of the comma-separated aliases, untrimmed; tag 0 gives the list's first
/// character unless that is a comma; an item that is the whole list gives the empty text. A
/// blank result falls back to the whole list when it is one alias without commas.
QString PickAlias(const QString &aliases, int tag);

/// True for a plain decimal number (sign, digits, point, exponent; blanks around allowed):
/// the only text put into the condition unquoted.
bool IsNumericValue(const QString &value);

/// The text as an SQL string literal: enclosed in single quotes, inner quotes doubled, any
/// NUL left out.
QString QuotedValue(const QString &value);

/// True when a value typed for this field would go into the text unquoted (a field other
/// than text, one of the six comparisons, a single value).
bool NeedsNumericValue(const QueryField &field, int conditionIndex, const QString &value);

/// The condition text of the rows. fieldMap entries "name=expr" replace a field name (query
/// mode). In filter mode "部分不等于" becomes a comparison that holds for every value, and
/// excludeFilter/excludeField describe the records to drop (the last such expression wins);
/// both are emptied first. Throws ModuleError when an expression row exists but fields is
/// empty.
QString BuildCondition(const QList<ConditionRow> &rows, const QList<QueryField> &fields,
                       const QString &aliases, const QStringList &fieldMap, bool filterMode,
                       QString &excludeFilter, QString &excludeField);

/// Removes the row at index with its relation: an expression row takes the relation before it
/// (or, when first, the one after it); a relation row takes the expression after it. An index
/// out of range changes nothing.
void DeleteConditionRow(QList<ConditionRow> &rows, int index);
