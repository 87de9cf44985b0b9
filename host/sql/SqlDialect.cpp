#include "SqlDialect.h"

#include "SqlTokens.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <algorithm>

using namespace sqltokens;

namespace {

/// A parenthesised UNION (not ALL) becomes "select distinct * from (... union all ...)": the
/// same rows, but SQLite 3.40 pushes an outer WHERE into UNION ALL arms (and so reaches their
/// indexes), never into a UNION, which it materialises whole. Left alone: compounds with ALL,
/// EXCEPT or INTERSECT, with their own ORDER BY or limit, or with a top-limited member.
void rewriteUnions(const QList<Token> &t, Edits *edits)
{
    for (int open = 0; open < t.size(); ++open) {
        if (!isPunct(t[open], "("))
            continue;
        const int first = nextSig(t, open);
        if (first < 0 || !isWord(t[first], "select"))
            continue;
        const int inner = t[first].depth;
        const int close = scopeEnd(t, first);
        if (close >= t.size())
            continue;
        QList<int> unions;
        bool plain = true;
        for (int k = first; k < close && plain; ++k) {
            if (t[k].depth != inner || t[k].kind != Tok::Word)
                continue;
            if (isWord(t[k], "union")) {
                const int q = nextSig(t, k);
                plain = !(q >= 0 && (isWord(t[q], "all") || isWord(t[q], "distinct")));
                unions.append(k);
            } else if (isWord(t[k], "except") || isWord(t[k], "intersect")) {
                plain = false;
            } else if (!unions.isEmpty() &&
                       (isWord(t[k], "order") || isWord(t[k], "limit") || isWord(t[k], "fetch"))) {
                plain = false;
            } else if (isWord(t[k], "select")) {
                int q = nextSig(t, k);
                if (q >= 0 && (isWord(t[q], "distinct") || isWord(t[q], "all")))
                    q = nextSig(t, q);
                plain = !(q >= 0 && isWord(t[q], "top"));
            }
        }
        if (!plain || unions.isEmpty())
            continue;
        edits->after[open] += QStringLiteral("select distinct * from (");
        edits->before[close] += QStringLiteral(")");
        for (int u : std::as_const(unions))
            edits->replaced[u] = t[u].text + QStringLiteral(" all");
    }
}

/// Words that end a WHERE clause (or an ON condition) at its own depth.
bool endsWhere(const Token &t)
{
    return isWord(t, "group") || isWord(t, "order") || isWord(t, "having") || isWord(t, "limit") ||
           isWord(t, "fetch") || isWord(t, "window") || isCompound(t);
}

bool endsOn(const Token &t)
{
    return endsWhere(t) || isWord(t, "where") || isWord(t, "left") || isWord(t, "right") ||
           isWord(t, "inner") || isWord(t, "join") || isWord(t, "cross") || isWord(t, "full") ||
           isWord(t, "natural") || isPunct(t, ",");
}

bool isKeyword(const Token &t)
{
    static const char *const words[] = {
            "on",    "where", "left",  "right",  "inner",     "join",  "cross",  "full",
            "order", "group", "union", "except", "intersect", "limit", "having", "natural",
            "using", "outer", "fetch", "window", "select",    "from"};
    for (const char *w : words) {
        if (isWord(t, w))
            return true;
    }
    return false;
}

/// Tokens [begin, end) of a clause at depth d.
struct Span
{
    int begin = -1;
    int end = -1;
    int depth = 0;
};

/// The end of a clause starting at begin: the first token at depth d for which stop() holds,
/// or the end of the enclosing parentheses.
template<typename Stop> int clauseEnd(const QList<Token> &t, int begin, int d, Stop stop)
{
    for (int j = begin; j < t.size(); ++j) {
        if (isPunct(t[j], ")") && t[j].depth < d)
            return j;
        if (t[j].depth == d && stop(t[j]))
            return j;
    }
    return int(t.size());
}

/// The WHERE clause of the select that holds the FROM item ending at token `from`.
Span whereOf(const QList<Token> &t, int from)
{
    const int d = t[from].depth;
    for (int j = from + 1; j < t.size(); ++j) {
        if (isPunct(t[j], ")") && t[j].depth < d)
            break;
        if (t[j].depth != d)
            continue;
        if (endsWhere(t[j]))
            break;
        if (isWord(t[j], "where"))
            return Span{j + 1, clauseEnd(t, j + 1, d, endsWhere), d};
    }
    return Span{};
}

/// True when every term at the clause's own depth is joined by AND: a conjunct found there
/// must hold for every row the clause lets through.
bool andOnly(const QList<Token> &t, const Span &s)
{
    if (s.begin < 0)
        return false;
    for (int j = s.begin; j < s.end; ++j) {
        if (t[j].depth == s.depth && (isWord(t[j], "or") || isWord(t[j], "not")))
            return false;
    }
    return true;
}

/// A whole conjunct: preceded by the clause start or AND, followed by AND or the clause end.
bool isConjunct(const QList<Token> &t, const Span &s, int first, int last)
{
    const int p = prevSig(t, first);
    const int q = nextSig(t, last);
    return (p < s.begin || isWord(t[p], "and") || isWord(t[p], "where") || isWord(t[p], "on")) &&
           (q < 0 || q >= s.end || isWord(t[q], "and"));
}

/// "q.c" at token i: the index of c, or -1.
int qualified(const QList<Token> &t, int i, const Span &s, QString *q, QString *c)
{
    if (i < 0 || i >= s.end || t[i].kind != Tok::Word || t[i].depth != s.depth)
        return -1;
    const int dot = nextSig(t, i);
    if (dot < 0 || !isPunct(t[dot], "."))
        return -1;
    const int col = nextSig(t, dot);
    if (col < 0 || t[col].kind != Tok::Word)
        return -1;
    *q = t[i].text;
    *c = t[col].text;
    return col;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// A conjunct "qual.col = literal" (either way round) in the clause: the literal, or empty.
QString literalFor(const QList<Token> &t, const Span &s, const QString &qual, const QString &col)
{
    for (int i = s.begin; i < s.end; ++i) {
        QString q, c;
        const int last = qualified(t, i, s, &q, &c);
        if (last < 0 || !sameName(q, qual) || !sameName(c, col))
            continue;
        const int eq = nextSig(t, last);
        const int lit = eq >= 0 ? nextSig(t, eq) : -1;
        if (lit >= 0 && lit < s.end && isPunct(t[eq], "=") &&
            (t[lit].kind == Tok::String || t[lit].kind == Tok::Number) && isConjunct(t, s, i, lit))
            return t[lit].text;
        const int eq2 = prevSig(t, i);
        const int lit2 = eq2 >= 0 ? prevSig(t, eq2) : -1;
        if (lit2 >= s.begin && isPunct(t[eq2], "=") &&
            (t[lit2].kind == Tok::String || t[lit2].kind == Tok::Number) &&
            isConjunct(t, s, lit2, last))
            return t[lit2].text;
    }
    return QString();
}

/// Edits applied to tokens [from, to] only, for copying a piece of the statement.
QString renderRange(const QList<Token> &t, const Edits &e, int from, int to)
{
    return e.render(t, from, to);
}

/// A subquery "select c from U ...": the tokens of its select, of c (first and last, when
/// qualified), of U, of its WHERE (-1 when none) and its closing parenthesis.
struct SubSelect
{
    int sel = -1;
    int column = -1;
    int columnLast = -1;
    int table = -1;
    int where = -1;
    int close = -1;
};

/// The subquery whose select is at sel, when it is "select c from U [alias] [where C]" and
/// nothing else.
bool plainSubSelect(const QList<Token> &t, int sel, SubSelect *sub)
{
    const int inner = t[sel].depth;
    const int subClose = scopeEnd(t, sel);
    const int c = nextSig(t, sel);
    const int subFrom = c >= 0 ? nextSig(t, c) : -1;
    const int subTable = subFrom >= 0 ? nextSig(t, subFrom) : -1;
    if (c < 0 || t[c].kind != Tok::Word || isKeyword(t[c]) || subFrom < 0 ||
        !isWord(t[subFrom], "from") || subTable < 0 || t[subTable].kind != Tok::Word)
        return false;
    int where = -1;
    for (int k = subTable + 1; k < subClose; ++k) {
        if (t[k].depth != inner)
            continue;
        if (isWord(t[k], "where") && where < 0)
            where = k;
        else if (endsWhere(t[k]) || isPunct(t[k], ",") || isWord(t[k], "join"))
            return false;
    }
    *sub = SubSelect{sel, c, c, subTable, where, subClose};
    return true;
}

/// For "not in (select ..." at n: the select's token, or -1.
int notInSelect(const QList<Token> &t, int n)
{
    const int in = nextSig(t, n);
    const int open = in >= 0 ? nextSig(t, in) : -1;
    const int sel = open >= 0 ? nextSig(t, open) : -1;
    if (in < 0 || !isWord(t[in], "in") || open < 0 || !isPunct(t[open], "(") || sel < 0 ||
        !isWord(t[sel], "select"))
        return -1;
    return sel;
}

/// The first token of the operand before n when it is col, alone or qualified by one of
/// names; -1 when it is anything else.
int operandStart(const QList<Token> &t, int n, const QString &col, const QStringList &names)
{
    const int x = prevSig(t, n);
    if (x < 0 || t[x].kind != Tok::Word || !sameName(t[x].text, col))
        return -1;
    const int dot = prevSig(t, x);
    if (dot < 0 || !isPunct(t[dot], "."))
        return x;
    const int q = prevSig(t, dot);
    bool mine = false;
    for (const QString &name : names)
        mine = mine || (q >= 0 && sameName(t[q].text, name));
    return mine ? q : -1;
}

/// Inside a derived table whose rows are all filtered on col = lit, a member
/// "select * from T ... col not in(select c from U [where C])" needs only the rows of U with
/// c equal to lit (or null) for the rows that pass the filter: the list is then read through
/// an index instead of built whole. Equality is widened to NOCASE, the broadest comparison
/// the host's columns use, so no row that could match is left out.
class NotInNarrowing
{
public:
    NotInNarrowing(const QList<Token> &t, const QString &col, const QString &lit,
                   const SqlDialect::NotNull &notNull, Edits *edits)
        : m_t(t)
        , m_col(col)
        , m_lit(lit)
        , m_notNull(notNull)
        , m_edits(edits)
    {
    }

    /// Each member of the select at first, up to its closing parenthesis close.
    void run(int first, int close)
    {
        const int d = m_t[first].depth;
        int member = first;
        while (member >= 0 && member < close) {
            int end = member + 1;
            while (end < close && !(m_t[end].depth == d && isCompound(m_t[end])))
                ++end;
            narrowMember(member, end, d);
            member = end < close ? nextSig(m_t, end) : -1;
            if (member >= 0 && (isWord(m_t[member], "all") || isWord(m_t[member], "distinct")))
                member = nextSig(m_t, member);
        }
    }

private:
    /// The member [member, end) when it is "select * from T [alias] ...": each of its
    /// "col not in (select ...)" at depth d.
    void narrowMember(int member, int end, int d)
    {
        const QList<Token> &t = m_t;
        const int star = nextSig(t, member);
        const int from = star >= 0 ? nextSig(t, star) : -1;
        const int table = from >= 0 ? nextSig(t, from) : -1;
        if (!(isWord(t[member], "select") && star >= 0 && isPunct(t[star], "*") && from >= 0 &&
              isWord(t[from], "from") && table >= 0 && t[table].kind == Tok::Word))
            return;
        QStringList names{t[table].text};
        const int a = nextSig(t, table);
        if (a >= 0 && a < end && t[a].kind == Tok::Word && !isKeyword(t[a]))
            names.append(t[a].text);
        for (int n = table; n < end; ++n) {
            if (t[n].depth != d || !isWord(t[n], "not"))
                continue;
            const int sel = notInSelect(t, n);
            if (sel < 0)
                continue;
            const int xStart = operandStart(t, n, m_col, names);
            SubSelect sub;
            if (xStart < 0 || !plainSubSelect(t, sel, &sub))
                continue;
            narrowList(xStart, prevSig(t, n), sub);
            n = sub.close;
        }
    }

    /// "x not in (sub)", x the tokens [xStart, x].
    void narrowList(int xStart, int x, const SubSelect &sub)
    {
        const QList<Token> &t = m_t;
        Edits *edits = m_edits;
        const QString cName = t[sub.column].text;
        const QString xText = renderRange(t, *edits, xStart, x);
        QString nulls;
        if (sub.where >= 0) {
            nulls = renderRange(t, *edits, sub.sel, sub.where) + QStringLiteral(" (") +
                    renderRange(t, *edits, sub.where + 1, sub.close - 1) +
                    QStringLiteral(") and ") + cName + QStringLiteral(" is null");
            edits->after[sub.where] += QStringLiteral(" (");
            edits->before[sub.close] += QStringLiteral(") and ") + cName + QStringLiteral(" = ") +
                                        m_lit + QStringLiteral(" collate nocase");
        } else {
            nulls = renderRange(t, *edits, sub.sel, sub.close - 1) + QStringLiteral(" where ") +
                    cName + QStringLiteral(" is null");
            edits->before[sub.close] += QStringLiteral(" where ") + cName + QStringLiteral(" = ") +
                                        m_lit + QStringLiteral(" collate nocase");
        }
        // x not in (A ∪ B) is x not in A and x not in B; B (the nulls) is empty
        // for a column declared not null.
        if (!m_notNull || !m_notNull(t[sub.table].text, cName)) {
            edits->before[xStart] += QStringLiteral("(");
            edits->after[sub.close] += QStringLiteral(" and ") + xText +
                                       QStringLiteral(" not in(") + nulls + QStringLiteral("))");
        }
    }

    const QList<Token> &m_t;
    const QString &m_col;
    const QString &m_lit;
    const SqlDialect::NotNull &m_notNull;
    Edits *m_edits;
};

/// The literal a conjunct "a.col = lit" of where fixes for a column of the derived table
/// named name, that column in *col; empty when none.
QString whereKey(const QList<Token> &t, const Span &where, const QString &name, QString *col)
{
    QString lit;
    for (int i = where.begin; i < where.end && lit.isEmpty(); ++i) {
        QString q, c;
        if (qualified(t, i, where, &q, &c) >= 0 && sameName(q, name)) {
            lit = literalFor(t, where, q, c);
            *col = c;
        }
    }
    return lit;
}

/// The condition of the ON at on; "on (a and b)": the conjuncts inside the parentheses.
Span onCondition(const QList<Token> &t, int on)
{
    const Span cond{on + 1, clauseEnd(t, on + 1, t[on].depth, endsOn), t[on].depth};
    const int f = nextSig(t, on);
    const int inner = f >= 0 ? nextSig(t, f) : -1;
    if (f >= 0 && isPunct(t[f], "(") && inner >= 0 && scopeEnd(t, inner) == prevSig(t, cond.end))
        return Span{inner, scopeEnd(t, inner), t[inner].depth};
    return cond;
}

/// The literal a join condition "a.col = q.k" with a conjunct "q.k = lit" of where fixes for
/// a column of the derived table named name, that column in *col; empty when none.
QString joinKey(const QList<Token> &t, const Span &cond, const Span &where, const QString &name,
                QString *col)
{
    QString lit;
    if (!andOnly(t, cond))
        return lit;
    for (int i = cond.begin; i < cond.end && lit.isEmpty(); ++i) {
        QString q1, c1, q2, c2;
        const int l1 = qualified(t, i, cond, &q1, &c1);
        if (l1 < 0)
            continue;
        const int eq = nextSig(t, l1);
        const int r = eq >= 0 ? nextSig(t, eq) : -1;
        const int l2 = eq >= 0 && isPunct(t[eq], "=") ? qualified(t, r, cond, &q2, &c2) : -1;
        if (l2 < 0 || !isConjunct(t, cond, i, l2))
            continue;
        if (sameName(q1, name) && !sameName(q2, name)) {
            lit = literalFor(t, where, q2, c2);
            *col = c1;
        } else if (sameName(q2, name) && !sameName(q1, name)) {
            lit = literalFor(t, where, q1, c1);
            *col = c2;
        }
    }
    return lit;
}

/// A derived table "(select ...) a" whose rows are only ever used where a.col equals a
/// literal, either by a conjunct "a.col = lit" of the enclosing WHERE or through a join
/// condition "a.col = q.k" with a conjunct "q.k = lit", gets that filter itself: SQLite
/// pushes a filter into a derived table, but never derives one through a LEFT JOIN, so the
/// table (a goods item's packs, say) would otherwise be built whole for every row read.
void propagateKeys(const QList<Token> &t, const SqlDialect::NotNull &notNull, Edits *edits)
{
    for (int open = 0; open < t.size(); ++open) {
        if (!isPunct(t[open], "("))
            continue;
        const int first = nextSig(t, open);
        const int before = prevSig(t, open);
        if (first < 0 || !isWord(t[first], "select") || before < 0 ||
            !(isWord(t[before], "from") || isWord(t[before], "join")))
            continue;
        const int close = scopeEnd(t, first);
        if (close >= t.size())
            continue;
        int alias = nextSig(t, close);
        if (alias >= 0 && isWord(t[alias], "as"))
            alias = nextSig(t, alias);
        if (alias < 0 || t[alias].kind != Tok::Word || isKeyword(t[alias]))
            continue;
        const QString name = t[alias].text;
        const Span where = whereOf(t, alias);
        if (!andOnly(t, where))
            continue;
        QString col;
        QString lit = whereKey(t, where, name, &col);
        // Or through the join condition.
        const int on = nextSig(t, alias);
        if (lit.isEmpty() && on >= 0 && isWord(t[on], "on"))
            lit = joinKey(t, onCondition(t, on), where, name, &col);
        if (lit.isEmpty())
            continue;
        NotInNarrowing(t, col, lit, notNull, edits).run(first, close);
        edits->after[open] = QStringLiteral("select * from (") + edits->after[open];
        edits->before[close] += QStringLiteral(") where ") + col + QStringLiteral(" = ") + lit +
                                QStringLiteral(" collate nocase");
    }
}

/// The WHERE at depth d that holds the term starting at q, or -1 when the term is elsewhere
/// (an ON condition, a select list).
int whereHolding(const QList<Token> &t, int q, int d)
{
    for (int j = q - 1; j >= 0; --j) {
        if (isPunct(t[j], "(") && t[j].depth < d)
            break;
        if (t[j].depth != d)
            continue;
        if (isWord(t[j], "where"))
            return j;
        if (isWord(t[j], "on") || isWord(t[j], "select") || endsWhere(t[j]))
            break;
    }
    return -1;
}

/// The subquery whose select is at sel (closing at close), when it is
/// "select [distinct] c [[as] name] from U [alias] [where C]" and nothing else; the names U
/// goes by in *names.
bool plainColumnSelect(const QList<Token> &t, int sel, int close, SubSelect *sub,
                       QStringList *names)
{
    const int inner = t[sel].depth;
    int c = nextSig(t, sel);
    if (c >= 0 && (isWord(t[c], "distinct") || isWord(t[c], "all")))
        c = nextSig(t, c);
    if (c < 0 || t[c].kind != Tok::Word || isKeyword(t[c]))
        return false;
    int cLast = c;
    const int cDot = nextSig(t, c);
    if (cDot >= 0 && isPunct(t[cDot], ".")) {
        cLast = nextSig(t, cDot);
        if (cLast < 0 || t[cLast].kind != Tok::Word)
            return false;
    }
    int from = nextSig(t, cLast);
    if (from >= 0 && isWord(t[from], "as"))
        from = nextSig(t, from);
    if (from >= 0 && t[from].kind == Tok::Word && !isKeyword(t[from]))
        from = nextSig(t, from);
    const int table = from >= 0 ? nextSig(t, from) : -1;
    if (from < 0 || !isWord(t[from], "from") || table < 0 || t[table].kind != Tok::Word)
        return false;
    *names = QStringList{t[table].text};
    int k = nextSig(t, table);
    if (k >= 0 && k < close && t[k].kind == Tok::Word && !isKeyword(t[k]))
        names->append(t[k].text);
    int subWhere = -1;
    for (k = table + 1; k < close; ++k) {
        if (t[k].depth != inner)
            continue;
        if (isWord(t[k], "where") && subWhere < 0)
            subWhere = k;
        else if (endsWhere(t[k]) || isPunct(t[k], ",") || isWord(t[k], "join") ||
                 isWord(t[k], "as"))
            return false;
    }
    *sub = SubSelect{sel, c, cLast, table, subWhere, close};
    return true;
}

/// "q.col in (sub)", q at q and "in" at in, becomes "exists(sub where ... and q.col = c)".
void rewriteAsExists(const QList<Token> &t, int q, int in, const SubSelect &sub, Edits *edits)
{
    const QString outer = renderRange(t, *edits, q, prevSig(t, in));
    const QString inside = renderRange(t, *edits, sub.column, sub.columnLast);
    for (int j = q; j <= in; ++j)
        edits->removed.insert(j);
    edits->before[q] += QStringLiteral("exists");
    if (sub.where >= 0) {
        edits->after[sub.where] += QStringLiteral(" (");
        edits->before[sub.close] +=
                QStringLiteral(") and ") + outer + QStringLiteral(" = ") + inside;
    } else {
        edits->before[sub.close] +=
                QStringLiteral(" where ") + outer + QStringLiteral(" = ") + inside;
    }
}

/// A conjunct "q.col in (select c from U [where C])" of a WHERE becomes
/// "exists(select c from U where (C) and q.col = c)": the same rows (a WHERE keeps a row
/// only when the test is true, and both are true for the same rows), but SQLite reads U once
/// per outer row through an index instead of building the whole list first, which for the
/// goods lookups' "stored at RQC" condition means every stock row on every lookup.
void inToExists(const QList<Token> &t, Edits *edits)
{
    for (int in = 0; in < t.size(); ++in) {
        if (!isWord(t[in], "in"))
            continue;
        const int open = nextSig(t, in);
        const int sel = open >= 0 ? nextSig(t, open) : -1;
        if (open < 0 || !isPunct(t[open], "(") || sel < 0 || !isWord(t[sel], "select"))
            continue;
        const int col = prevSig(t, in);
        const int dot = col >= 0 ? prevSig(t, col) : -1;
        const int q = dot >= 0 ? prevSig(t, dot) : -1;
        if (col < 0 || t[col].kind != Tok::Word || dot < 0 || !isPunct(t[dot], ".") || q < 0 ||
            t[q].kind != Tok::Word)
            continue;
        // The WHERE holding it, AND only.
        const int d = t[in].depth;
        const int where = whereHolding(t, q, d);
        if (where < 0)
            continue;
        const Span clause{where + 1, clauseEnd(t, where + 1, d, endsWhere), d};
        const int close = scopeEnd(t, sel);
        if (!andOnly(t, clause) || !isConjunct(t, clause, q, close))
            continue;
        SubSelect sub;
        QStringList names;
        if (!plainColumnSelect(t, sel, close, &sub, &names))
            continue;
        bool clash = false;
        for (const QString &n : std::as_const(names))
            clash = clash || sameName(n, t[q].text);
        if (!clash)
            rewriteAsExists(t, q, in, sub, edits);
    }
}

} // namespace

bool SqlDialect::translate(const QString &sql, QString *out, QString *error, const NotNull &notNull)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QList<Token> t;
    if (!tokenize(sql, &t, error))
        return false;

    DialectRules rules;
    // SQLite reads "…" and `…` with doubled quotes as SQL Server does, but ends […] at the
    // first "]"; a name holding one is written the other way. Others stay in brackets,
    // which SQLite never takes for a string as it may a "…" name.
    rules.quotedName = [](const Token &tok) {
        return tok.text.startsWith(u'[') && tok.text.indexOf(u']') < tok.text.size() - 1
                       ? quotedName(unquotedName(tok))
                       : QString();
    };
    rules.nullFunction = QStringLiteral("ifnull");
    rules.len = [](const QList<Token> &, int i, int, Edits *edits, QString *) {
        edits->replaced[i] = QLatin1String(LenFunction);
        return true;
    };
    Edits edits;
    if (!walkTokens(t, rules, &edits, error))
        return false;
    rewriteUnions(t, &edits);
    // These two copy parts of the statement into their rewrites: only where no part holds
    // a comment or a separator, which a copy would repeat or cut (the module's own
    // statements hold neither).
    const bool plain = std::none_of(t.cbegin(), t.cend(), [](const Token &k) {
        return k.kind == Tok::Comment || isPunct(k, ";");
    });
    if (plain) {
        propagateKeys(t, notNull, &edits);
        inToExists(t, &edits);
    }
    if (out)
        *out = edits.render(t);
    return true;
}
