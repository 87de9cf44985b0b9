#include "PgDialect.h"

#include "PgSchema.h"
#include "SqlTokens.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <initializer_list>

using namespace sqltokens;

namespace {

const QSet<QString> &notColumns()
{
    static const QSet<QString> words = {
            QStringLiteral("end"),  QStringLiteral("null"),  QStringLiteral("then"),
            QStringLiteral("else"), QStringLiteral("and"),   QStringLiteral("or"),
            QStringLiteral("not"),  QStringLiteral("when"),  QStringLiteral("where"),
            QStringLiteral("on"),   QStringLiteral("select")};
    return words;
}

/// ASCII letters in lower case, as SQLite's NOCASE folds them.
QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

/// The first token of a reference to a known column ending at token i ("col" or
/// "alias.col"), or -1; text columns, or number columns when numbers is set.
int columnStart(const QList<Token> &t, int i, bool numbers = false)
{
    if (i < 0 || t[i].kind != Tok::Word || notColumns().contains(t[i].text.toLower()))
        return -1;
    const QString name = t[i].text.toLower();
    if (numbers ? PgSchema::numberColumn(name) == PgSchema::NumberKind::None
                : !PgSchema::textColumnNames().contains(name))
        return -1;
    const int dot = prevSig(t, i);
    if (dot >= 0 && isPunct(t[dot], ".")) {
        const int owner = prevSig(t, dot);
        return owner >= 0 && (t[owner].kind == Tok::Word || t[owner].kind == Tok::Quoted) ? owner
                                                                                          : -1;
    }
    return i;
}

/// The ")" that closes the "(" at open.
int matchingClose(const QList<Token> &t, int open)
{
    for (int j = open + 1; j < t.size(); ++j) {
        if (isPunct(t[j], ")") && t[j].depth == t[open].depth)
            return j;
    }
    return -1;
}

bool hasAsciiLetter(const QString &s)
{
    for (const QChar c : s) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    }
    return false;
}

/// A select over one table of the host's, no join: "select [distinct] ... from T [[as] a]
/// [where ...]", its scope running from sel to end. Answers the table and its alias (the
/// table's name when none), or false.
bool singleTable(const QList<Token> &t, int sel, int end, QString *table, QString *alias)
{
    const int d = t[sel].depth;
    int from = -1;
    for (int j = sel + 1; j < end; ++j) {
        if (t[j].depth != d || t[j].kind != Tok::Word)
            continue;
        if (isCompound(t[j]) || isWord(t[j], "select"))
            return false;
        if (isWord(t[j], "from")) {
            from = j;
            break;
        }
    }
    const int name = from < 0 ? -1 : nextSig(t, from);
    if (name < 0 || name >= end || t[name].kind != Tok::Word)
        return false;
    *table = t[name].text.toLower();
    *alias = *table;
    int k = nextSig(t, name);
    if (k >= 0 && k < end && isWord(t[k], "as"))
        k = nextSig(t, k);
    if (k >= 0 && k < end && t[k].kind == Tok::Word && !isWord(t[k], "where")) {
        *alias = t[k].text.toLower();
        k = nextSig(t, k);
    }
    // Nothing but the end of the scope or the where clause may follow: no join, no list.
    if (k >= 0 && k < end && !isWord(t[k], "where"))
        return false;
    return !PgSchema::notNullColumns(*table).isEmpty();
}

/// Whether the column reference from first to last (tokens "col" or "q.col") names a
/// not-null column of table, known under alias.
bool notNullColumn(const QList<Token> &t, int first, int last, const QString &table,
                   const QString &alias)
{
    if (t[last].kind != Tok::Word)
        return false;
    if (first != last) {
        const int dot = nextSig(t, first);
        if (t[first].kind != Tok::Word || dot < 0 || !isPunct(t[dot], ".") ||
            nextSig(t, dot) != last || t[first].text.toLower() != alias)
            return false;
    }
    return PgSchema::notNullColumns(table).contains(t[last].text.toLower());
}

/// The select at depth d that token i belongs to: the last "select" at that depth before i
/// in its scope, or -1.
int ownSelect(const QList<Token> &t, int i, int d)
{
    for (int j = i - 1; j >= 0 && t[j].depth >= d; --j) {
        if (t[j].depth == d && (isWord(t[j], "select") || isCompound(t[j])))
            return isWord(t[j], "select") ? j : -1;
    }
    return -1;
}

/// Whether the subquery at sub (closing at close) is "select [distinct] y from T2 ..." with
/// one not-null column y, and no grouping or top.
bool notNullSubquery(const QList<Token> &t, int sub, int close)
{
    int y = nextSig(t, sub);
    if (y >= 0 && isWord(t[y], "distinct"))
        y = nextSig(t, y);
    int yLast = y;
    if (y >= 0 && y < close) {
        const int dot = nextSig(t, y);
        if (dot >= 0 && isPunct(t[dot], "."))
            yLast = nextSig(t, dot);
    }
    const int fromTok = yLast < 0 ? -1 : nextSig(t, yLast);
    QString table2, alias2;
    if (y < 0 || yLast < 0 || fromTok < 0 || !isWord(t[fromTok], "from") ||
        !singleTable(t, sub, close, &table2, &alias2) ||
        !notNullColumn(t, y, yLast, table2, alias2))
        return false;
    for (int j = sub; j < close; ++j) {
        if (t[j].depth == t[sub].depth &&
            (isWord(t[j], "group") || isWord(t[j], "having") || isWord(t[j], "top")))
            return false;
    }
    return true;
}

/**
 * "x not in (select y from T ...)" at token notTok becomes
 * "not exists (select 1 from (select y from T ...) as nx_K(nx_v) where nx_K.nx_v = x)",
 * which the planner runs as an anti join reading the index on y, instead of a subplan that
 * hashes every row of the subquery on each call. Equivalent only when neither x nor any y
 * can be null (with a null, NOT IN is null or false where NOT EXISTS holds); so x must be a
 * not-null column of the one table of its select's where clause (no join, which could make
 * it null), and y a plain not-null column of the subquery's one table. The derived table
 * keeps the subquery whole and hides its names, so x still means what it meant.
 */
bool notInToNotExists(const QList<Token> &t, int notTok, int serial, Edits *edits)
{
    const int inTok = nextSig(t, notTok);
    const int open = inTok < 0 ? -1 : nextSig(t, inTok);
    const int sub = open < 0 ? -1 : nextSig(t, open);
    if (inTok < 0 || !isWord(t[inTok], "in") || open < 0 || !isPunct(t[open], "(") || sub < 0 ||
        !isWord(t[sub], "select"))
        return false;
    const int close = matchingClose(t, open);
    const int last = prevSig(t, notTok);
    if (close < 0 || last < 0 || t[last].kind != Tok::Word)
        return false;
    int first = last;
    if (const int dot = prevSig(t, last); dot >= 0 && isPunct(t[dot], ".")) {
        first = prevSig(t, dot);
        if (first < 0)
            return false;
    }
    // Not part of a longer name (schema.table.column).
    if (const int before = prevSig(t, first); before >= 0 && isPunct(t[before], "."))
        return false;

    // The outer select: one table, and x in its where clause.
    const int d = t[notTok].depth;
    const int sel = ownSelect(t, first, d);
    if (sel < 0)
        return false;
    QString table, alias;
    if (!singleTable(t, sel, scopeEnd(t, notTok), &table, &alias) ||
        !notNullColumn(t, first, last, table, alias))
        return false;
    int where = -1;
    for (int j = sel; j < first; ++j) {
        if (t[j].depth == d && isWord(t[j], "where"))
            where = j;
    }
    if (where < 0)
        return false;

    if (!notNullSubquery(t, sub, close))
        return false;

    QString x;
    for (int j = first; j <= last; ++j) {
        if (t[j].kind == Tok::Word || isPunct(t[j], "."))
            x += t[j].text;
    }
    const QString name = QStringLiteral("nx_%1").arg(serial);
    for (int j = first; j < open; ++j)
        edits->removed.insert(j);
    edits->before[first] += QStringLiteral("not exists (select 1 from ");
    edits->after[close] += QStringLiteral(" as %1(nx_v) where %1.nx_v = %2)").arg(name, x);
    return true;
}

/// "in (select distinct ...)": the distinct goes when nothing limits the subquery's rows. A
/// set membership test does not depend on repeated values, and without the distinct the
/// planner can probe the subquery's table per row instead of building it whole first.
void distinctInSubquery(const QList<Token> &t, int inTok, Edits *edits)
{
    const int open = nextSig(t, inTok);
    const int sub = open < 0 ? -1 : nextSig(t, open);
    const int distinct = sub < 0 ? -1 : nextSig(t, sub);
    if (open < 0 || !isPunct(t[open], "(") || sub < 0 || !isWord(t[sub], "select") ||
        distinct < 0 || !isWord(t[distinct], "distinct"))
        return;
    const int close = matchingClose(t, open);
    const int on = nextSig(t, distinct);
    if (close < 0 || on < 0 || isWord(t[on], "on"))
        return;
    for (int j = sub; j < close; ++j) {
        if (t[j].depth == t[sub].depth &&
            (isWord(t[j], "top") || isWord(t[j], "limit") || isWord(t[j], "fetch") ||
             isWord(t[j], "offset") || isCompound(t[j])))
            return;
    }
    edits->removed.insert(distinct);
    if (distinct + 1 < t.size() && t[distinct + 1].kind == Tok::Space)
        edits->removed.insert(distinct + 1);
}

/**
 * LIKE reads a number column as text, as SQLite does: whole numbers as they are, and a
 * float as SQLite prints a real (4 as "4.0", 2.5 as "2.5"), so "%0%" or "4.%" find the same
 * rows on both. Only known number columns are wrapped: a text column keeps its prefix LIKE
 * on an index.
 */
void likeOnNumber(const QList<Token> &t, int start, int end, Edits *edits)
{
    QString ref;
    for (int k = start; k <= end; ++k)
        ref += edits->replaced.value(k, t[k].text);
    if (PgSchema::numberColumn(t[end].text.toLower()) == PgSchema::NumberKind::Integer) {
        edits->before[start] += QStringLiteral("cast(");
        edits->after[end] += QStringLiteral(" as text)");
        return;
    }
    edits->before[start] += QStringLiteral("(case when %1 = trunc(%1) and abs(%1) < 1e15 then "
                                           "cast(cast(%1 as bigint) as text) || '.0' else cast(")
                                    .arg(ref);
    edits->after[end] += QStringLiteral(" as text) end)");
}

bool isAnyWord(const Token &t, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (isWord(t, w))
            return true;
    }
    return false;
}

/// A word that may follow a table in a FROM or UPDATE, and so is not the table's alias.
bool followsTable(const Token &t)
{
    return isAnyWord(t, {"on",    "where",  "left",      "right", "inner", "outer",  "join",
                         "cross", "full",   "natural",   "using", "order", "group",  "having",
                         "union", "except", "intersect", "limit", "fetch", "window", "set"});
}

/// The select holding the column reference from start to end, out of any parentheses that
/// only group conditions; -1 when there is none, or when a compound operator comes first.
int holdingSelect(const QList<Token> &t, int start, int end)
{
    for (int j = start - 1, d = t[end].depth; j >= 0; --j) {
        if (t[j].depth < d && isPunct(t[j], "("))
            d = t[j].depth;
        else if (t[j].depth == d && isWord(t[j], "select"))
            return j;
        else if (t[j].depth == d && isCompound(t[j]))
            return -1;
    }
    return -1;
}

/// A FROM item: a name or a derived table, with its alias.
struct FromItem
{
    QString table; ///< empty for a derived table
    QString alias;
};

/// The first token of the FROM item after the one whose tail starts at k: after a "," or a
/// "join" at depth d, before the WHERE; -1 when none follows.
int nextFromItem(const QList<Token> &t, int k, int stop, int d)
{
    for (; k >= 0 && k < stop; k = nextSig(t, k)) {
        if (t[k].depth != d)
            continue;
        if (isPunct(t[k], ",") || isWord(t[k], "join"))
            return nextSig(t, k);
        if (isAnyWord(t[k], {"where", "group", "order", "having", "union", "except", "intersect",
                             "limit", "fetch", "window"}))
            break;
    }
    return -1;
}

/// The items of the FROM at from, in a select that ends at stop; false when one is neither
/// a name nor a derived table.
bool fromItems(const QList<Token> &t, int from, int stop, QList<FromItem> *items)
{
    const int d = t[from].depth;
    for (int j = nextSig(t, from); j >= 0 && j < stop;) {
        FromItem item;
        if (t[j].kind == Tok::Word) {
            item.table = t[j].text.toLower();
        } else if (isPunct(t[j], "(")) {
            j = matchingClose(t, j);
            if (j < 0)
                return false;
        } else {
            return false;
        }
        item.alias = item.table;
        int k = nextSig(t, j);
        if (k >= 0 && k < stop && isWord(t[k], "as"))
            k = nextSig(t, k);
        if (k >= 0 && k < stop && t[k].kind == Tok::Word && !followsTable(t[k])) {
            item.alias = t[k].text.toLower();
            k = nextSig(t, k);
        }
        items->append(item);
        j = nextFromItem(t, k, stop, d);
    }
    return true;
}

/// The table of the item named or aliased owner, or empty.
QString ownerTable(const QList<FromItem> &items, const QString &owner)
{
    for (const FromItem &item : items) {
        if (item.alias == owner)
            return item.table;
    }
    return QString();
}

/// The table of the one item that has column, or empty when none or several might.
QString tableWithColumn(const QList<FromItem> &items, const QString &column)
{
    QString table;
    for (const FromItem &item : items) {
        const QSet<QString> columns =
                item.table.isEmpty() ? QSet<QString>() : PgSchema::textColumnsOf(item.table);
        if (columns.isEmpty() || (columns.contains(column) && !table.isEmpty()))
            return QString();
        if (columns.contains(column))
            table = item.table;
    }
    return table;
}

/// The table (lower case) of the column reference from start to end ("col" or "q.col") in
/// the select that holds it: the FROM item named or aliased q, or the one item of the FROM
/// that has the column. Empty when it cannot be told (a derived table or a table that is
/// not the host's may hold it, or several items do).
QString columnTable(const QList<Token> &t, int start, int end)
{
    const int sel = holdingSelect(t, start, end);
    if (sel < 0)
        return QString();
    const int d = t[sel].depth;
    const int stop = scopeEnd(t, sel);
    int from = -1;
    for (int j = sel + 1; j < stop && from < 0; ++j) {
        if (t[j].depth == d && isWord(t[j], "from"))
            from = j;
    }
    QList<FromItem> items;
    if (from < 0 || !fromItems(t, from, stop, &items))
        return QString();
    const QString column = t[end].text.toLower();
    if (start != end)
        return ownerTable(items, t[start].text.toLower());
    return tableWithColumn(items, column);
}

/// Whether the comparison from token first to token last is a condition of its own (between
/// where, and, or, not, on, when, "(" and ")", the end, or a clause), which a condition
/// can join with "and" inside parentheses without changing what the operators around
/// it apply to.
bool standsAlone(const QList<Token> &t, int first, int last)
{
    static const QSet<QString> before = {QStringLiteral("where"), QStringLiteral("and"),
                                         QStringLiteral("or"),    QStringLiteral("not"),
                                         QStringLiteral("on"),    QStringLiteral("when"),
                                         QStringLiteral("having")};
    static const QSet<QString> after = {
            QStringLiteral("and"),       QStringLiteral("or"),     QStringLiteral("then"),
            QStringLiteral("order"),     QStringLiteral("group"),  QStringLiteral("union"),
            QStringLiteral("limit"),     QStringLiteral("having"), QStringLiteral("except"),
            QStringLiteral("intersect"), QStringLiteral("where"),  QStringLiteral("left"),
            QStringLiteral("right"),     QStringLiteral("inner"),  QStringLiteral("join"),
            QStringLiteral("cross"),     QStringLiteral("full"),   QStringLiteral("when"),
            QStringLiteral("else"),      QStringLiteral("end"),    QStringLiteral("fetch")};
    const int p = prevSig(t, first);
    const int n = nextSig(t, last);
    const bool openOk = p < 0 || isPunct(t[p], "(") ||
                        (t[p].kind == Tok::Word && before.contains(t[p].text.toLower()));
    const bool closeOk = n < 0 || isPunct(t[n], ")") || isPunct(t[n], ";") ||
                         (t[n].kind == Tok::Word && after.contains(t[n].text.toLower()));
    return openOk && closeOk;
}

/**
 * "name like '%x%'" on the goods' name, its pattern starting with a wildcard and holding no
 * run of three characters, reads no trigram index: it becomes "(lower(name) like '%x%' and
 * string_to_array(lower(name), null) @> string_to_array('x', null))", each character of the
 * pattern being in the name, which the index of the names' characters answers; the LIKE
 * stays the exact test. The characters are the literal's own text less its wildcards, so its
 * quoting carries over as it is. Left alone: NOT LIKE, an ESCAPE of the statement's own, and
 * a LIKE not standing alone between the words around it.
 */
void nameCharacters(const QList<Token> &t, int i, int start, int left, int lit, Edits *edits)
{
    if (t[left].text.toLower() != u"f_spmc")
        return;
    if (isWord(t[prevSig(t, i)], "not") || !standsAlone(t, start, lit))
        return;
    const QString text = asciiLower(t[lit].text);
    // A pattern that starts with its text ('ab%') reads the btree on lower(name).
    if (text.size() < 3 || (text.at(1) != u'%' && text.at(1) != u'_'))
        return;
    QString chars;
    int run = 0;
    int longest = 0;
    for (const QChar c : QStringView(text).mid(1, text.size() - 2)) {
        const bool wild = c == u'%' || c == u'_';
        if (!wild)
            chars += c;
        if (c.isLowSurrogate())
            continue; // the second half of a character counted at its first
        run = !wild && (c.isLetterOrNumber() || c.isHighSurrogate()) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Three characters make a trigram, which the trigram index reads more narrowly.
    if (chars.isEmpty() || longest >= 3 || columnTable(t, start, left) != u"tbspda")
        return;
    QString ref;
    for (int k = start; k <= left; ++k)
        ref += edits->replaced.value(k, t[k].text);
    edits->before[start].prepend(u'(');
    edits->after[lit] += QStringLiteral(" and string_to_array(lower(%1), null) @> "
                                        "string_to_array('%2', null))")
                                 .arg(ref, chars);
}

/**
 * A goods code of the goods or of a storage location's goods matched by a pattern that
 * starts with its text ('0101%'). Without an ASCII letter it matches the same codes plainly
 * (lower() of a "C" column folds those alone), and the plain keys serve it in code order,
 * the locations' with their lowered location and id (ix_cwsp_code_ci), and the column's own
 * statistics (kept finer by the schema) estimate it: on lower() the planner took the 1 000
 * codes under a prefix for 20.
 */
bool goodsCodePrefix(const QList<Token> &t, int start, int left, int lit)
{
    const QString &text = t[lit].text;
    if (t[left].text.toLower() != u"f_spbm" || !text.startsWith(u'\'') || text.size() <= 2 ||
        text.at(1) == u'%' || text.at(1) == u'_')
        return false;
    // The literal must be the whole pattern: "'01' || x" may bring letters.
    const int after = nextSig(t, lit);
    if (after >= 0 && t[after].kind != Tok::Word && !isPunct(t[after], ")") &&
        !isPunct(t[after], ";"))
        return false;
    const QString table = columnTable(t, start, left);
    return table == u"tbspda" || table == u"tbcwsp";
}

/// A comparison (=, <>, !=, [not] like) at token i: a text column compared with a literal
/// is lowered with it, and LIKE on a number column compares its text.
void lowerComparison(const QList<Token> &t, int i, bool like, Edits *edits)
{
    const Token &tok = t[i];
    const int lit = nextSig(t, i);
    int left = prevSig(t, i);
    if (like && left >= 0 && isWord(t[left], "not"))
        left = prevSig(t, left);
    const int start = columnStart(t, left);
    if (const int num = like ? columnStart(t, left, true) : -1; num >= 0) {
        likeOnNumber(t, num, left, edits);
        return;
    }
    if (lit >= 0 && t[lit].kind == Tok::String && start >= 0) {
        // lower() of a "C" column folds ASCII letters only: equal to a literal
        // without one it holds for exactly the values equal to the literal, and the
        // plain equality reads the plain keys and passes the value on through joins
        // (into a derived table joined on the column). '' and other LIKEs stay lowered
        // for the lower() indexes they read with the other lowered columns.
        const bool plain = (isPunct(tok, "=") || (like && goodsCodePrefix(t, start, left, lit))) &&
                           t[lit].text.size() > 2 && !hasAsciiLetter(t[lit].text) &&
                           PgSchema::cTextColumnNames().contains(t[left].text.toLower());
        if (!plain) {
            edits->before[start] += QStringLiteral("lower(");
            edits->after[left] += QStringLiteral(")");
            edits->replaced[lit] = asciiLower(t[lit].text);
        }
        const int esc = nextSig(t, lit);
        const bool ownEscape = esc >= 0 && isWord(t[esc], "escape");
        if (like && t[lit].text.contains(u'\\') && !ownEscape)
            edits->after[lit] += QStringLiteral(" escape ''");
        if (like && !ownEscape)
            nameCharacters(t, i, start, left, lit, edits);
    }
}

/// The names a statement reads a month's bill lines by: the tables tbYYYYMM_thbsdcb and
/// their aliases, in lower case. Those tables carry plain btrees only (see PgSchema).
QSet<QString> lineTableNames(const QList<Token> &t)
{
    QSet<QString> names;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tok::Word || !PgSchema::isMonthLineTable(t[i].text))
            continue;
        names.insert(t[i].text.toLower());
        int a = nextSig(t, i);
        if (a >= 0 && isWord(t[a], "as"))
            a = nextSig(t, a);
        if (a >= 0 && t[a].kind == Tok::Word && !followsTable(t[a]))
            names.insert(t[a].text.toLower());
    }
    return names;
}

/// The case variants of the ASCII letters of s (s itself when it has none).
QStringList caseVariants(const QString &s)
{
    QStringList out{QString()};
    for (const QChar c : s) {
        const QChar low = asciiLower(QString(c)).at(0);
        const bool letter = low >= u'a' && low <= u'z';
        const qsizetype n = out.size();
        for (qsizetype k = 0; k < n; ++k) {
            if (letter) {
                out.append(out[k] + QChar(low.unicode() - 32));
                out[k] += low;
            } else {
                out[k] += c;
            }
        }
    }
    return out;
}

qsizetype asciiLetters(const QString &s)
{
    qsizetype n = 0;
    for (const QChar c : s)
        n += hasAsciiLetter(QString(c)) ? 1 : 0;
    return n;
}

QString sqlText(const QString &s)
{
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

/// The fixed start of a LIKE pattern: up to a wildcard or a backslash (which the prefix
/// patterns would have to escape), and before the letter past the limit.
QString fixedPrefix(const QString &value)
{
    constexpr qsizetype kMaxPrefixLetters = 4;
    QString prefix;
    qsizetype letters = 0;
    for (const QChar c : value) {
        if (c == u'%' || c == u'_' || c == u'\\')
            break;
        if (hasAsciiLetter(QString(c)) && ++letters > kMaxPrefixLetters)
            break;
        prefix += c;
    }
    return prefix;
}

/**
 * A comparison of a text column of a month's bill lines with a literal, read by the
 * table's plain btrees. Without an ASCII letter the literal compares plainly: lower() of a
 * "C" column folds ASCII letters only, so the plain comparison holds for the same rows.
 * With letters, = and LIKE stay lowered and gain a condition the plain btree reads: the
 * column among the literal's case variants, or starting with one of its fixed start's
 * (the text before the first wildcard, at most 4 letters of it). False when the token is
 * no such comparison.
 */
bool lineTableComparison(const QList<Token> &t, int i, bool like, const QSet<QString> &lines,
                         Edits *edits)
{
    constexpr qsizetype kMaxVariantLetters = 6;
    const int lit = nextSig(t, i);
    int left = prevSig(t, i);
    const bool negated = like && left >= 0 && isWord(t[left], "not");
    if (negated)
        left = prevSig(t, left);
    const int start = columnStart(t, left);
    if (lines.isEmpty() || start < 0 || start == left || lit < 0 || t[lit].kind != Tok::String ||
        !t[lit].text.startsWith(u'\'') || !lines.contains(t[start].text.toLower()) ||
        !PgSchema::cTextColumnNames().contains(t[left].text.toLower()))
        return false;
    const int esc = nextSig(t, lit);
    const bool ownEscape = esc >= 0 && isWord(t[esc], "escape");
    if (like && t[lit].text.contains(u'\\') && !ownEscape)
        edits->after[lit] += QStringLiteral(" escape ''");
    if (!hasAsciiLetter(t[lit].text))
        return true;
    edits->before[start] += QStringLiteral("lower(");
    edits->after[left] += QStringLiteral(")");
    edits->replaced[lit] = asciiLower(t[lit].text);
    if (negated || !(like || isPunct(t[i], "=")) || (like && ownEscape) ||
        !standsAlone(t, start, lit))
        return true;

    QString column;
    for (int k = start; k <= left; ++k)
        column += edits->replaced.value(k, t[k].text);
    QString value = t[lit].text.mid(1, t[lit].text.size() - 2);
    value.replace(QStringLiteral("''"), QStringLiteral("'"));
    QStringList alternatives;
    if (!like && asciiLetters(value) <= kMaxVariantLetters) {
        for (const QString &v : caseVariants(value))
            alternatives << sqlText(v);
        edits->before[start].prepend(u'(');
        edits->after[lit] +=
                QStringLiteral(" and %1 in (%2))").arg(column, alternatives.join(u','));
        return true;
    }
    const QString prefix = fixedPrefix(value);
    if (prefix.isEmpty())
        return true;
    for (const QString &v : caseVariants(prefix))
        alternatives << QStringLiteral("%1 like %2").arg(column, sqlText(v + u'%'));
    edits->before[start].prepend(u'(');
    edits->after[lit] +=
            QStringLiteral(" and (%1))").arg(alternatives.join(QStringLiteral(" or ")));
    return true;
}

} // namespace

bool PgDialect::translate(const QString &sql, QString *out, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QList<Token> t;
    if (!tokenize(sql, &t, error))
        return false;

    int notIn = 0;
    DialectRules rules;
    // "…" is already a PostgreSQL name; [...] and `...` fold to lower case as the schema's
    // unquoted names do.
    rules.quotedName = [](const Token &tok) {
        return tok.text.startsWith(u'"') ? QString() : quotedName(unquotedName(tok).toLower());
    };
    rules.nullFunction = QStringLiteral("coalesce");
    rules.renameIfnull = true;
    rules.len = [](const QList<Token> &t, int i, int open, Edits *edits, QString *error) {
        const int close = matchingClose(t, open);
        if (close < 0) {
            *error = QStringLiteral("len( 没有结束(位置 %1)").arg(t[i].pos + 1);
            return false;
        }
        edits->replaced[i] = QStringLiteral("length");
        edits->after[open] += QStringLiteral("rtrim(");
        edits->before[close] += QStringLiteral(")");
        return true;
    };
    rules.aliasDerived = true;
    const QSet<QString> lines = lineTableNames(t);
    rules.own = [&notIn, &lines](const QList<Token> &t, int i, Edits *edits, QString *) {
        const Token &tok = t[i];
        const bool like = isWord(tok, "like");
        if (like || isPunct(tok, "=") || isPunct(tok, "<>") || isPunct(tok, "!=")) {
            if (!lineTableComparison(t, i, like, lines, edits))
                lowerComparison(t, i, like, edits);
            return DialectRules::Own::Taken;
        }
        if (isWord(tok, "in")) {
            distinctInSubquery(t, i, edits);
            return DialectRules::Own::Taken;
        }
        if (isWord(tok, "not")) {
            if (notInToNotExists(t, i, notIn + 1, edits))
                ++notIn;
            return DialectRules::Own::Taken;
        }
        return DialectRules::Own::Pass;
    };
    Edits edits;
    if (!walkTokens(t, rules, &edits, error))
        return false;
    if (out)
        *out = edits.render(t);
    return true;
}
