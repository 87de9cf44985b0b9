/*
 * Turns the condition builder's rows into SQL condition text. BuildCondition walks the rows in
 * order. Relation rows become And or OR. Each expression row finds its field by label, its name
 * through the field map and its alias through PickAlias. A value holding ';' or '|' then goes
 * through multiPartGroup; any other value is joined to the field by the operator whose index
 * matches the condition name. DeleteConditionRow keeps the list alternating when a row is removed.
 */
#include "QueryCondition.h"

#include "ModuleError.h"

#include <QRegularExpression>

namespace {
const QStringList &operatorTexts()
{
    // Entry i is the operator for ConditionNames()[i], so the two lists must stay aligned; the
    // LIKE entries at 6 and 8 differ only in where likeText puts the wildcard.
    static const QStringList ops = {
            QStringLiteral(" = "),    QStringLiteral(" > "),        QStringLiteral(" >= "),
            QStringLiteral(" < "),    QStringLiteral(" <= "),       QStringLiteral(" <> "),
            QStringLiteral(" LIKE "), QStringLiteral(" NOT LIKE "), QStringLiteral(" LIKE "),
    };
    return ops;
}

constexpr int kPartlyEqual = 6;
constexpr int kPartlyNotEqual = 7;
constexpr int kLeftEqual = 8;

// A LIKE pattern keeps the user's own wildcards; only the quotes are made safe.
QString likeText(const QString &value, bool leading)
{
    QString inner = value;
    // A NUL would end the statement on the server inside the literal.
    inner.remove(QChar(0));
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The trailing % is always added; e.g. ab'c with leading gives '%ab''c%', without it 'ab''c%'.
    return QStringLiteral("'") + (leading ? QStringLiteral("%") : QString()) + inner +
           QStringLiteral("%'");
}

QString mappedName(const QString &name, const QStringList &fieldMap)
{
    const QString n = name.toLower();
    for (const QString &entry : fieldMap) {
        const QString e = entry.toLower();
        // The name may sit anywhere in the entry as long as an '=' follows it; the result is what
        // follows the entry's first '=', in lower case, e.g. Qty with qty=sum(b.qty) gives
        // sum(b.qty).
        const qsizetype at = e.indexOf(n);
        if (at < 0 || e.indexOf(QLatin1Char('='), at + n.size()) < 0)
            continue;
        return e.mid(e.indexOf(QLatin1Char('=')) + 1);
    }
    // No entry matched, so the name is used as given, its case kept.
    return name;
}

QString multiPartGroup(const QString &q, const QString &value)
{
    // Ranges and single values are alternatives: a row matches when it lies in any range or
    // equals any value. Items are separated by "," or ";" alike; blanks around an item and
    // empty items do not count.
    QStringList alternatives;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &raw : value.split(separators, Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (part.contains(QLatin1Char('|'))) {
            // A part containing a bar always splits into at least two bounds, so at(1) exists;
            // text after a second bar is ignored.
            const QStringList bounds = part.split(QLatin1Char('|'));
            alternatives.append(q + QStringLiteral(" Between ") +
                                QuotedValue(bounds.at(0).trimmed()) + QStringLiteral(" And ") +
                                QuotedValue(bounds.at(1).trimmed()));
        } else {
            alternatives.append(q + QStringLiteral(" = ") + QuotedValue(part));
        }
    }
    // The 1=1 keeps the group valid when every item was blank, and such a value then matches all
    // rows; e.g. 1|5;7 gives ( 1=1  And ( q Between '1' And '5' Or q = '7' ) ).
    QString group = QStringLiteral("( 1=1 ");
    if (alternatives.size() == 1)
        group += QStringLiteral(" And ") + alternatives.first();
    else if (alternatives.size() > 1)
        group += QStringLiteral(" And ( ") + alternatives.join(QStringLiteral(" Or ")) +
                 QStringLiteral(" )");
    return group + QStringLiteral(" )");
}
} // namespace

const QStringList &ConditionNames()
{
    static const QStringList names = {
            QStringLiteral("等于"),     QStringLiteral("大于"),       QStringLiteral("大于等于"),
            QStringLiteral("小于"),     QStringLiteral("小于等于"),   QStringLiteral("不等于"),
            QStringLiteral("部分等于"), QStringLiteral("部分不等于"), QStringLiteral("左等于"),
    };
    return names;
}

int FieldIndexByLabel(const QList<QueryField> &fields, const QString &label)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).label == label)
            return i;
    }
    return 0;
}

QString PickAlias(const QString &aliases, int tag)
{
    QString a;
    if (tag == 0) {
        // Tag 0 takes the first character only when the list is longer than one character, so a
        // one-letter alias is returned by the fallback below instead; e.g. ab gives a.
        if (!aliases.isEmpty() && aliases.at(0) != QLatin1Char(',') && aliases.size() > 1)
            a = aliases.left(1);
    } else if (tag > 0 && aliases.contains(QLatin1Char(','))) {
        const QStringList items = aliases.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // Items count from 1 and keep their blanks; a tag past the last item leaves a empty, e.g.
        // a,b with tag 2 gives b, with tag 3 nothing.
        if (tag <= items.size())
            a = items.at(tag - 1);
    }
    if (a.trimmed().isEmpty() && !aliases.trimmed().isEmpty() &&
        !aliases.contains(QLatin1Char(',')))
        a = aliases;
    return a;
}

bool IsNumericValue(const QString &value)
{
    static const QRegularExpression number(
            QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return number.match(value).hasMatch();
}

QString QuotedValue(const QString &value)
{
    QString inner = value;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool NeedsNumericValue(const QueryField &field, int conditionIndex, const QString &value)
{
    return field.type != FieldType::String && conditionIndex >= 0 &&
           conditionIndex < kPartlyEqual && !value.contains(QLatin1Char(';')) &&
           !value.contains(QLatin1Char('|'));
}

QString BuildCondition(const QList<ConditionRow> &rows, const QList<QueryField> &fields,
                       const QString &aliases, const QStringList &fieldMap, bool filterMode,
                       QString &excludeFilter, QString &excludeField)
{
    // A text from an earlier call must not exclude records for an expression now gone.
    excludeFilter.clear();
    excludeField.clear();
    QString t;
    for (const ConditionRow &row : rows) {
        if (row.isRelation()) {
            // Any relation word other than 并且 becomes OR.
            t += row.relation == QueryWords::And ? QStringLiteral(" And ") : QStringLiteral(" OR ");
            continue;
        }
        if (fields.isEmpty())
            throw ModuleError(QStringLiteral("数据集没有字段，无法生成条件。"));
        // A caption matching no label falls back to the first field rather than failing.
        const QueryField &f = fields.at(FieldIndexByLabel(fields, row.caption));
        QString n = f.name;
        // Filter mode uses the dataset's own field names, so only query mode maps them.
        if (!filterMode)
            n = mappedName(n, fieldMap);
        const QString a = PickAlias(aliases, f.tag);
        const QString q = a.trimmed().isEmpty() ? n : a + QLatin1Char('.') + n;
        const QString &v = row.value;

        // A list or range ignores the chosen condition and always builds equality and Between
        // tests.
        if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('|'))) {
            t += multiPartGroup(q, v);
            continue;
        }
        // An unknown name gives -1, handled in the last branch.
        const int c = int(ConditionNames().indexOf(row.condition));
        t += QStringLiteral("( ");
        if (c == kPartlyEqual || (c == kPartlyNotEqual && !filterMode)) {
            t += q + operatorTexts().at(c) + likeText(v, true);
        } else if (c == kPartlyNotEqual) {
            // The fixed comparison keeps the text well formed while the matching records are
            // described by excludeFilter instead; a later row of this kind overwrites both
            // outputs.
            t += q + QStringLiteral("<>'temp@temp@temp'");
            excludeFilter = q + QStringLiteral(" LIKE ") + likeText(v, true);
            excludeField = q;
        } else if (c == kLeftEqual) {
            t += q + operatorTexts().at(c) + likeText(v, false);
        } else {
            // An unknown condition name compares for equality rather than dropping the row.
            const QString op = c >= 0 ? operatorTexts().at(c) : operatorTexts().at(0);
            // Only a non-text field with a plain number goes in unquoted; e.g. 12 on a number
            // field gives q = 12, on a text field q = '12'.
            const bool bare = f.type != FieldType::String && IsNumericValue(v);
            t += q + op + (bare ? v : QuotedValue(v));
        }
        t += QStringLiteral(" )");
    }
    return t;
}

void DeleteConditionRow(QList<ConditionRow> &rows, int index)
{
    if (index < 0 || index >= rows.size())
        return;
    const bool relation = rows.at(index).isRelation();
    rows.removeAt(index);
    // The expression that followed the relation now sits at index and is removed with it.
    if (relation) {
        if (index < rows.size())
            rows.removeAt(index);
    } else if (index > 0) {
        // The relation before the expression; e.g. deleting index 2 of [E0, R, E1] leaves [E0].
        rows.removeAt(index - 1);
    } else if (!rows.isEmpty()) {
        // The first expression takes the relation that followed it, which is now at index 0.
        rows.removeAt(0);
    }
}
