/*
 * Rewrites a statement for PostgreSQL in one pass over its tokens. The pass never changes the
 * token list: each rewrite is recorded in Edits as text before or after a token, a replacement, or
 * a removal, and everything is rendered once at the end, so token indices stay valid all the way
 * through. Comparisons of known text columns with string literals are lowered on both sides, LIKE
 * on known number columns reads them as text, and bracketed names become lower-case double-quoted
 * ones. TOP and FETCH are handled by handleTop and handleFetch. Any refusal returns false with a
 * reason in error and leaves out unwritten.
 */
#include "PgDialect.h"

#include "PgSchema.h"
#include "SqlTokens.h"

#include <QList>
#include <QMap>
#include <QSet>

using namespace sqltokens;

namespace {

// Keywords that can stand just before an operator, so that "case ... end = 'x'" or "null = x" is
// never read as a column.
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
    // Only A to Z move up by 32; "ÄB" becomes "Äb", with the Ä kept as it is.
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
    // The name is lowered before any lookup, so F_SPMC and f_spmc are the same column.
    if (i < 0 || t[i].kind != Tok::Word || notColumns().contains(t[i].text.toLower()))
        return -1;
    const QString name = t[i].text.toLower();
    if (numbers ? PgSchema::numberColumn(name) == PgSchema::NumberKind::None
                : !PgSchema::textColumnNames().contains(name))
        return -1;
    // For "alias.col" the start moves back to the owner, so a wrapper encloses the whole
    // reference; a "." with no word or quoted name before it gives -1.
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
    // The match is the first ")" after the "(" at the same depth; -1 when none follows.
    for (int j = open + 1; j < t.size(); ++j) {
        if (isPunct(t[j], ")") && t[j].depth == t[open].depth)
            return j;
    }
    return -1;
}

/**
 * LIKE reads a number column as text, as SQLite does: whole numbers as they are, and a
 * float as SQLite prints a real (4 as "4.0", 2.5 as "2.5"), so "%0%" or "4.%" find the same
 * rows on both. Only known number columns are wrapped: a text column keeps its prefix LIKE
 * on an index.
 */
void likeOnNumber(const QList<Token> &t, int start, int end, Edits *edits)
{
    // The reference is rebuilt from texts already replaced, so an alias rewritten earlier, such as
    // a bracketed one, shows its new form inside the CASE expression.
    QString ref;
    for (int k = start; k <= end; ++k)
        ref += edits->replaced.value(k, t[k].text);
    // Integer columns only need a cast: f_sl holding 4 reads "4".
    if (PgSchema::numberColumn(t[end].text.toLower()) == PgSchema::NumberKind::Integer) {
        edits->before[start] += QStringLiteral("cast(");
        edits->after[end] += QStringLiteral(" as text)");
        return;
    }
    // For floats, a whole value under 1e15 prints as its bigint plus ".0" (4 gives "4.0"); any
    // other value is cast as it is (2.5 gives "2.5").
    edits->before[start] += QStringLiteral("(case when %1 = trunc(%1) and abs(%1) < 1e15 then "
                                           "cast(cast(%1 as bigint) as text) || '.0' else cast(")
                                    .arg(ref);
    edits->after[end] += QStringLiteral(" as text) end)");
}

} // namespace

bool PgDialect::translate(const QString &sql, QString *out, QString *error)
{
    // error is optional; a local string takes the reason when the caller gives none.
    QString dummy;
    if (!error)
        error = &dummy;
    QList<Token> t;
    if (!tokenize(sql, &t, error))
        return false;

    Edits edits;
    for (int i = 0; i < t.size(); ++i) {
        const Token &tok = t[i];
        if (tok.kind == Tok::Quoted) {
            // Names quoted another way, such as [Name], lose their first and last characters and
            // become "name"; names already in double quotes are kept as they are.
            if (!tok.text.startsWith(u'"'))
                edits.replaced[i] = u'"' + tok.text.mid(1, tok.text.size() - 2).toLower() + u'"';
            continue;
        }
        // PostgreSQL's + does not join strings, so a + with a string literal on either side is
        // refused and its 1-based position reported; any other + is left alone.
        if (tok.kind == Tok::Punct && tok.text == u"+") {
            const int p = prevSig(t, i);
            const int q = nextSig(t, i);
            if ((p >= 0 && t[p].kind == Tok::String) || (q >= 0 && t[q].kind == Tok::String)) {
                *error = QStringLiteral("不支持用 \"+\" 连接字符串(位置 %1),请改用 \"||\"")
                                 .arg(tok.pos + 1);
                return false;
            }
            continue;
        }
        const bool like = isWord(tok, "like");
        if (like || isPunct(tok, "=") || isPunct(tok, "<>") || isPunct(tok, "!=")) {
            const int lit = nextSig(t, i);
            int left = prevSig(t, i);
            // In "col NOT LIKE 'x'" the column is the token before NOT.
            if (like && left >= 0 && isWord(t[left], "not"))
                left = prevSig(t, left);
            const int start = columnStart(t, left);
            // Only LIKE checks number columns; one that matches is wrapped as text and skips the
            // lowering below.
            if (const int num = like ? columnStart(t, left, true) : -1; num >= 0) {
                likeOnNumber(t, num, left, &edits);
                continue;
            }
            // A known text column compared with a string literal is lowered on both sides: f_spmc
            // = 'ABC' becomes lower(f_spmc) = 'abc'.
            if (lit >= 0 && t[lit].kind == Tok::String && start >= 0) {
                edits.before[start] += QStringLiteral("lower(");
                edits.after[left] += QStringLiteral(")");
                edits.replaced[lit] = asciiLower(t[lit].text);
                const int esc = nextSig(t, lit);
                // A LIKE pattern holding a backslash and having no ESCAPE clause gets escape '',
                // so PostgreSQL reads the backslash as an ordinary character rather than its
                // default escape.
                if (like && t[lit].text.contains(u'\\') && !(esc >= 0 && isWord(t[esc], "escape")))
                    edits.after[lit] += QStringLiteral(" escape ''");
            }
            continue;
        }
        if (tok.kind != Tok::Word)
            continue;
        // The N prefix is dropped only when the string follows it directly: "N 'x'", with a space,
        // is left alone.
        if ((tok.text == u"N" || tok.text == u"n") && i + 1 < t.size() &&
            t[i + 1].kind == Tok::String) {
            edits.removed.insert(i);
            continue;
        }
        const int q = nextSig(t, i);
        const bool call = q >= 0 && isPunct(t[q], "(");
        // These names are renamed only when a "(" follows them.
        if (call && (isWord(tok, "isnull") || isWord(tok, "nvl") || isWord(tok, "ifnull"))) {
            edits.replaced[i] = QStringLiteral("coalesce");
        } else if (call && isWord(tok, "len")) {
            // A len( with no closing ")" is refused with its 1-based position.
            const int close = matchingClose(t, q);
            if (close < 0) {
                *error = QStringLiteral("len( 没有结束(位置 %1)").arg(tok.pos + 1);
                return false;
            }
            edits.replaced[i] = QStringLiteral("length");
            // len(x) becomes length(rtrim(x)): rtrim goes just after the "(" and its ")" just
            // before the closing one.
            edits.after[q] += QStringLiteral("rtrim(");
            edits.before[close] += QStringLiteral(")");
        } else if (isWord(tok, "select")) {
            if (!handleTop(t, i, &edits, error, true))
                return false;
        } else if (isWord(tok, "fetch")) {
            if (!handleFetch(t, i, &edits, error))
                return false;
        }
    }
    // out is optional; with none given, the call only tells whether the statement can be
    // translated.
    if (out)
        *out = edits.render(t);
    return true;
}
