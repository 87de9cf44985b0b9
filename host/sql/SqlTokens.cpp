/*
 * Splits a statement into tokens, each with its kind, text, offset and parenthesis depth, then
 * walks them once to record rewrites in an Edits set instead of changing the text. tokenEnd picks
 * a reader by the first character, and each reader returns one past the token's end, or -1 with a
 * message through unreadable. tokenize repeats this until the text is used up and tracks depth as
 * it goes. The scope helpers use those depths to find where a select ends, so handleTop and
 * handleFetch can place LIMIT. walkTokens offers each token to the dialect's own hook first, then
 * applies the shared rewrites.
 */
#include "SqlTokens.h"

namespace sqltokens {

namespace {

bool isWordStart(QChar c)
{
    // Any character above 127 starts a word, so names in other scripts read as one word without
    // quoting. '@' and '#' keep prefixed names in one token.
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#' || c.unicode() > 127;
}

bool isWordChar(QChar c)
{
    // '$' counts only after a word has started, so "a$b" is one word while a leading "$" goes to
    // tokenEnd's dollar-quote check.
    return isWordStart(c) || c.isDigit() || c == u'$';
}

/// The length of a dollar-quote tag ("$$", "$tag$") starting at i, or 0.
int dollarTag(const QString &s, int i)
{
    // Example: at "$tag$x" j walks over "tag" to the second '$', giving 5. For "$$" j stays on the
    // second '$', giving 2. "$1" fails here because a digit may not follow, so it answers 0 and
    // the '$' reads as punctuation.
    int j = i + 1;
    if (j < s.size() && !(s.at(j).isLetter() || s.at(j) == u'_' || s.at(j) == u'$'))
        return 0;
    while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
        ++j;
    return j < s.size() && s.at(j) == u'$' ? j + 1 - i : 0;
}

/// No token can be read at start: -1, with message (its "%1" the position, from 1).
int unreadable(QString *error, const QString &message, int start)
{
    *error = message.arg(start + 1);
    return -1;
}

int blockCommentEnd(const QString &s, int start, QString *error)
{
    const int end = int(s.indexOf(QStringLiteral("*/"), start + 2));
    if (end < 0)
        return unreadable(error, QStringLiteral("SQL 语句中的注释没有结束(位置 %1)"), start);
    return end + 2;
}

int stringEnd(const QString &s, int start, QString *error)
{
    const int n = int(s.size());
    int i = start + 1;
    for (;;) {
        if (i >= n)
            return unreadable(error, QStringLiteral("SQL 语句中的字符串没有结束(位置 %1)"), start);
        // A doubled quote is a quote inside the literal: in 'it''s' the pair is stepped over and
        // the token ends after the last quote. Backslash is an ordinary character here.
        if (s.at(i) == u'\'') {
            if (i + 1 < n && s.at(i + 1) == u'\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
}

int quotedEnd(const QString &s, int start, QString *error)
{
    const qsizetype end = quotedNameEnd(s, start);
    if (end < 0)
        return unreadable(error, QStringLiteral("SQL 语句中的名称引号没有结束(位置 %1)"), start);
    const int i = int(end);
    // A length of 2 is the two quote characters alone, as in "" or [].
    if (i - start == 2)
        return unreadable(error, QStringLiteral("SQL 语句中的名称不能为空(位置 %1)"), start);
    // The check runs over the whole token, quotes included, so a NUL anywhere in it is refused.
    if (QStringView(s).mid(start, i - start).contains(QChar(0)))
        return unreadable(error, QStringLiteral("SQL 语句中的名称不能含有 NUL 字符(位置 %1)"),
                          start);
    return i;
}

int wordEnd(const QString &s, int start, QString *error)
{
    const int n = int(s.size());
    int i = start;
    while (i < n && isWordChar(s.at(i)))
        ++i;
    // Backslash escapes would end such a string elsewhere than this reading does.
    const QChar c = s.at(start);
    // Only a lone E or e directly followed by a quote is refused. A longer word before a quote,
    // such as "code'", is read as a word and a string.
    if (i - start == 1 && (c == u'E' || c == u'e') && i < n && s.at(i) == u'\'')
        return unreadable(error, QStringLiteral("SQL 语句中不支持 E'…' 形式的字符串(位置 %1)"),
                          start);
    return i;
}

int punctEnd(const QString &s, int start)
{
    // mid returns fewer than two characters at the end of the text, so a final "<" falls to the
    // one-character case.
    const QString two = s.mid(start, 2);
    if (two == u"<>" || two == u"<=" || two == u">=" || two == u"!=" || two == u"||")
        return start + 2;
    return start + 1;
}

/// The end of the token starting at start, its kind in *kind; -1 with a message when the
/// text cannot be read there.
int tokenEnd(const QString &s, int start, Tok *kind, QString *error)
{
    // Callers keep start below n, so at(start) is in range.
    const int n = int(s.size());
    const QChar c = s.at(start);
    int i = start;
    if (c.isSpace()) {
        *kind = Tok::Space;
        while (i < n && s.at(i).isSpace())
            ++i;
        return i;
    }
    // A "--" comment runs up to the newline but not over it. The newline then becomes a Space
    // token, which Edits::render uses to know where the comment stops.
    if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
        *kind = Tok::Comment;
        while (i < n && s.at(i) != u'\n')
            ++i;
        return i;
    }
    if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
        *kind = Tok::Comment;
        return blockCommentEnd(s, start, error);
    }
    if (c == u'\'') {
        *kind = Tok::String;
        return stringEnd(s, start, error);
    }
    if (c == u'"' || c == u'[' || c == u'`') {
        *kind = Tok::Quoted;
        return quotedEnd(s, start, error);
    }
    // Digits and dots only: "1.2.3" is one Number token. "1e5" splits into the number "1" and the
    // word "e5".
    if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
        *kind = Tok::Number;
        while (i < n && (s.at(i).isDigit() || s.at(i) == u'.'))
            ++i;
        return i;
    }
    if (isWordStart(c)) {
        *kind = Tok::Word;
        return wordEnd(s, start, error);
    }
    // Reached only for a '$' outside a word. A dollar-quoted string is refused rather than read as
    // punctuation and words.
    if (c == u'$' && dollarTag(s, i) > 0)
        return unreadable(error, QStringLiteral("SQL 语句中不支持 $$ 形式的字符串(位置 %1)"),
                          start);
    *kind = Tok::Punct;
    return punctEnd(s, start);
}

} // namespace

bool tokenize(const QString &s, QList<Token> *out, QString *error)
{
    const int n = int(s.size());
    int i = 0;
    // A "(" is stored with the depth before it, and a ")" with the depth after it, so both carry
    // the outer depth. Example "f(a)": f 0, "(" 0, a 1, ")" 0. A stray ")" leaves depth at 0
    // instead of going negative.
    int depth = 0;
    while (i < n) {
        const int start = i;
        // The starting kind is only a placeholder, because tokenEnd sets it on every path that
        // returns a length.
        Tok kind = Tok::Punct;
        i = tokenEnd(s, start, &kind, error);
        if (i < 0)
            return false;
        Token t{kind, s.mid(start, i - start), start, depth};
        if (kind == Tok::Punct && t.text == u"(") {
            ++depth;
        } else if (kind == Tok::Punct && t.text == u")") {
            depth = depth > 0 ? depth - 1 : 0;
            t.depth = depth;
        }
        out->append(t);
    }
    return true;
}

qsizetype quotedNameEnd(QStringView s, qsizetype i)
{
    // "[" closes with "]", and the other quotes close with themselves. In "a""b" the doubled quote
    // is stepped over and the name ends after the last '"'.
    const QChar close = s.at(i) == u'[' ? QChar(u']') : s.at(i);
    const qsizetype n = s.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (s.at(j) != close)
            continue;
        if (j + 1 < n && s.at(j + 1) == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

QString unquotedName(const Token &t)
{
    const QChar close = t.text.front() == u'[' ? QChar(u']') : t.text.front();
    // A Quoted token from tokenize is at least three characters long, so dropping the first and
    // last leaves the name.
    QString name = t.text.mid(1, t.text.size() - 2);
    name.replace(QString(2, close), QString(close));
    return name;
}

QString quotedName(const QString &name)
{
    QString s = name;
    // Embedded double quotes are doubled: a"b becomes "a""b".
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

bool isWord(const Token &t, const char *w)
{
    // w is compared without regard to case, so "SELECT" and "select" match alike.
    return t.kind == Tok::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token &t, const char *p)
{
    return t.kind == Tok::Punct && t.text == QLatin1String(p);
}

bool insignificant(const Token &t)
{
    return t.kind == Tok::Space || t.kind == Tok::Comment;
}

/// Index of the next significant token after i, or -1.
int nextSig(const QList<Token> &t, int i)
{
    for (++i; i < t.size(); ++i) {
        if (!insignificant(t[i]))
            return i;
    }
    return -1;
}

int prevSig(const QList<Token> &t, int i)
{
    for (--i; i >= 0; --i) {
        if (!insignificant(t[i]))
            return i;
    }
    return -1;
}

bool isCompound(const Token &t)
{
    return isWord(t, "union") || isWord(t, "except") || isWord(t, "intersect");
}

/// The end of the scope holding token i: the index of the ")" closing its parentheses, or
/// the list size at the outermost level.
int scopeEnd(const QList<Token> &t, int i)
{
    // A ")" carries the outer depth, so the first ")" below i's depth is the one closing i's
    // parentheses. Example "(select a)": select is at depth 1 and the ")" at depth 0.
    const int d = t[i].depth;
    for (int j = i + 1; j < t.size(); ++j) {
        if (isPunct(t[j], ")") && t[j].depth < d)
            return j;
    }
    return int(t.size());
}

int scopeStart(const QList<Token> &t, int i)
{
    // The mirror of scopeEnd: the "(" opening i's parentheses is at the outer depth, and the scope
    // starts just after it.
    const int d = t[i].depth;
    for (int j = i - 1; j >= 0; --j) {
        if (isPunct(t[j], "(") && t[j].depth < d)
            return j + 1;
    }
    return 0;
}

/// The last significant token before end, skipping a statement-ending ";".
int lastSigBefore(const QList<Token> &t, int begin, int end)
{
    int j = prevSig(t, end);
    // A ";" is skipped only at the very end of the statement, where end is the list size. Inside
    // parentheses the last token counts as it is.
    if (j >= begin && end == t.size() && isPunct(t[j], ";"))
        j = prevSig(t, j);
    return j >= begin ? j : -1;
}

/// The end of the select at sel: the compound operator after it, or the end of its scope;
/// *compound tells whether it is a member of a compound select.
int memberEnd(const QList<Token> &t, int sel, bool *compound)
{
    const int end = scopeEnd(t, sel);
    int stop = end;
    // The whole scope is scanned from its start, so an operator before sel also marks sel as a
    // member. stop is the first operator after sel at sel's depth. Example "select top 1 a from x
    // union select b from y": the first select stops at union, and the second runs to the scope's
    // end; both are compound.
    for (int j = scopeStart(t, sel); j < end; ++j) {
        if (t[j].depth == t[sel].depth && isCompound(t[j])) {
            *compound = true;
            if (j > sel && stop == end)
                stop = j;
        }
    }
    return stop;
}

bool handleTop(const QList<Token> &t, int sel, Edits *edits, QString *error, bool aliasDerived)
{
    int k = nextSig(t, sel);
    // "select distinct top" and "select all top" are read alike.
    if (k >= 0 && (isWord(t[k], "distinct") || isWord(t[k], "all")))
        k = nextSig(t, k);
    if (k < 0 || !isWord(t[k], "top"))
        return true;
    const int topIdx = k;
    int numIdx = nextSig(t, topIdx);
    int lastIdx = numIdx;
    // The form "top (5)" moves numIdx to 5 and lastIdx to the ")". Without parentheses lastIdx
    // equals numIdx.
    if (numIdx >= 0 && isPunct(t[numIdx], "(")) {
        numIdx = nextSig(t, numIdx);
        lastIdx = numIdx >= 0 ? nextSig(t, numIdx) : -1;
        if (lastIdx < 0 || !isPunct(t[lastIdx], ")")) {
            *error = QStringLiteral("无法识别的 top 子句(位置 %1)").arg(t[topIdx].pos + 1);
            return false;
        }
    }
    // "top x" and "top 5.0" are refused, and only a whole number is taken.
    if (numIdx < 0 || t[numIdx].kind != Tok::Number || t[numIdx].text.contains(u'.')) {
        *error = QStringLiteral("top 后面应是整数(位置 %1)").arg(t[topIdx].pos + 1);
        return false;
    }
    const int follow = nextSig(t, lastIdx);
    if (follow >= 0 && (isWord(t[follow], "percent") || isWord(t[follow], "with"))) {
        *error = QStringLiteral("不支持 top ... percent / with ties(位置 %1)")
                         .arg(t[topIdx].pos + 1);
        return false;
    }
    // Drop "top N" and the blanks after it. A comment inside stays, with the blank that ends
    // it: a line comment would otherwise run on over what follows.
    for (int j = topIdx; j <= lastIdx; ++j) {
        // topIdx is past sel, so t[j - 1] is in range. Comments and the blank right after each one
        // are kept, and every other token from top to its count is removed.
        if (t[j].kind != Tok::Comment &&
            !(t[j].kind == Tok::Space && t[j - 1].kind == Tok::Comment))
            edits->removed.insert(j);
    }
    // Blanks after the count go too. "select top 5 a" keeps the blank after select and renders as
    // "select a".
    for (int j = lastIdx + 1; j < t.size() && t[j].kind == Tok::Space; ++j)
        edits->removed.insert(j);

    const QString limit = QStringLiteral(" LIMIT ") + t[numIdx].text;
    // A member of a compound select keeps its own limit only inside a derived table.
    bool compound = false;
    const int last = lastSigBefore(t, sel, memberEnd(t, sel, &compound));
    if (last < 0) {
        *error = QStringLiteral("无法确定 top 所属的查询(位置 %1)").arg(t[topIdx].pos + 1);
        return false;
    }
    // Example "select top 2 a from x union select b from y" becomes "select * from (select a from
    // x LIMIT 2) union select b from y", with " as top_2" after the ")" when aliasDerived.
    if (compound) {
        edits->before[sel] += QStringLiteral("select * from (");
        edits->after[last] += limit + QStringLiteral(")");
        if (aliasDerived)
            edits->after[last] += QStringLiteral(" as top_") + t[numIdx].text;
    } else {
        // last skips a final ";", so "select top 3 * from t;" becomes "select * from t LIMIT 3;".
        edits->after[last] += limit;
    }
    return true;
}

bool handleFetch(const QList<Token> &t, int fetch, Edits *edits, QString *error)
{
    const int first = nextSig(t, fetch);
    if (first < 0 || !(isWord(t[first], "first") || isWord(t[first], "next")))
        return true; // not a row limit (a cursor FETCH, which the engines refuse themselves)
    int k = nextSig(t, first);
    // Without a number the count is 1: "fetch first row only" gives "LIMIT 1". The count is taken
    // as it is written, dots included.
    QString count = QStringLiteral("1");
    if (k >= 0 && t[k].kind == Tok::Number) {
        count = t[k].text;
        k = nextSig(t, k);
    }
    if (k < 0 || !(isWord(t[k], "row") || isWord(t[k], "rows"))) {
        *error = QStringLiteral("无法识别的 fetch first 子句(位置 %1)").arg(t[fetch].pos + 1);
        return false;
    }
    const int only = nextSig(t, k);
    if (only < 0 || !isWord(t[only], "only")) {
        *error = QStringLiteral("无法识别的 fetch first 子句(位置 %1)").arg(t[fetch].pos + 1);
        return false;
    }
    // The whole clause from fetch to only is removed. render still writes text put before a
    // removed token, so LIMIT lands where the clause was.
    for (int j = fetch; j <= only; ++j)
        edits->removed.insert(j);
    edits->before[fetch] += QStringLiteral("LIMIT ") + count;
    return true;
}

bool walkTokens(const QList<Token> &t, const DialectRules &rules, Edits *edits, QString *error)
{
    for (int i = 0; i < t.size(); ++i) {
        const Token &tok = t[i];
        if (rules.own) {
            // Taken skips the shared rules for this token. Refused stops the walk, with the
            // message the hook left in error.
            const DialectRules::Own own = rules.own(t, i, edits, error);
            if (own == DialectRules::Own::Refused)
                return false;
            if (own == DialectRules::Own::Taken)
                continue;
        }
        if (tok.kind == Tok::Punct && tok.text == u"+") {
            const int p = prevSig(t, i);
            const int q = nextSig(t, i);
            // A string literal on either side of "+" refuses the statement, so 'a' + b fails while
            // 1 + 2 is left alone.
            if ((p >= 0 && t[p].kind == Tok::String) || (q >= 0 && t[q].kind == Tok::String)) {
                *error = QStringLiteral("不支持用 \"+\" 连接字符串(位置 %1),请改用 \"||\"")
                                 .arg(tok.pos + 1);
                return false;
            }
            continue;
        }
        if (tok.kind == Tok::Quoted) {
            if (const QString name = rules.quotedName(tok); !name.isNull())
                edits->replaced[i] = name;
            // Two names written side by side would read as one with a quote in it.
            if (i > 0 && t[i - 1].kind == Tok::Quoted)
                edits->replaced[i] = u' ' + edits->replaced.value(i, tok.text);
            continue;
        }
        if (tok.kind != Tok::Word)
            continue;
        // Only an N directly followed by a literal is taken, so N'x' becomes 'x'. "N 'x'" with a
        // blank between is left as it is. In 'a'N'b' the N becomes a blank, giving 'a' 'b' rather
        // than the single literal 'a''b'.
        if ((tok.text == u"N" || tok.text == u"n") && i + 1 < t.size() &&
            t[i + 1].kind == Tok::String) {
            // Right after a literal a blank keeps the two from reading as one with a quote.
            if (i > 0 && t[i - 1].kind == Tok::String)
                edits->replaced[i] = QStringLiteral(" ");
            else
                edits->removed.insert(i);
            continue;
        }
        const int q = nextSig(t, i);
        // Blanks and comments are skipped before the "(", so "isnull (a, b)" still counts as a
        // call.
        const bool call = q >= 0 && isPunct(t[q], "(");
        if (call && (isWord(tok, "isnull") || isWord(tok, "nvl") ||
                     (rules.renameIfnull && isWord(tok, "ifnull")))) {
            edits->replaced[i] = rules.nullFunction;
        } else if (call && isWord(tok, "len")) {
            if (!rules.len(t, i, q, edits, error))
                return false;
        } else if (isWord(tok, "select")) {
            if (!handleTop(t, i, edits, error, rules.aliasDerived))
                return false;
        } else if (isWord(tok, "fetch")) {
            if (!handleFetch(t, i, edits, error))
                return false;
        }
    }
    return true;
}

} // namespace sqltokens
