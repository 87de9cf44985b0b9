#include "PgDialect.h"

#include "PgSchema.h"

#include <QList>
#include <QMap>
#include <QSet>

// The tokenizer and the top / fetch handling are those of the SQLite translator.
namespace {

enum class Tok { Space, Comment, String, Quoted, Word, Number, Punct };

struct Token
{
    Tok kind;
    QString text;
    int pos = 0;   ///< offset in the statement, for messages
    int depth = 0; ///< parenthesis depth; a "(" and its ")" carry the outer depth
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#' || c.unicode() > 127;
}

bool isWordChar(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == u'$';
}

bool tokenize(const QString &s, QList<Token> *out, QString *error)
{
    const int n = int(s.size());
    int i = 0;
    int depth = 0;
    while (i < n) {
        const int start = i;
        const QChar c = s.at(i);
        Tok kind;
        if (c.isSpace()) {
            while (i < n && s.at(i).isSpace())
                ++i;
            kind = Tok::Space;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            while (i < n && s.at(i) != u'\n')
                ++i;
            kind = Tok::Comment;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            const int end = int(s.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0) {
                *error = QStringLiteral("SQL 语句中的注释没有结束(位置 %1)").arg(start + 1);
                return false;
            }
            i = end + 2;
            kind = Tok::Comment;
        } else if (c == u'\'') {
            ++i;
            for (;;) {
                if (i >= n) {
                    *error = QStringLiteral("SQL 语句中的字符串没有结束(位置 %1)").arg(start + 1);
                    return false;
                }
                if (s.at(i) == u'\'') {
                    if (i + 1 < n && s.at(i + 1) == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = Tok::String;
        } else if (c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const int end = int(s.indexOf(close, i + 1));
            if (end < 0) {
                *error = QStringLiteral("SQL 语句中的名称引号没有结束(位置 %1)").arg(start + 1);
                return false;
            }
            i = end + 1;
            kind = Tok::Quoted;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
            while (i < n && (s.at(i).isDigit() || s.at(i) == u'.'))
                ++i;
            kind = Tok::Number;
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s.at(i)))
                ++i;
            kind = Tok::Word;
        } else {
            ++i;
            const QString two = s.mid(start, 2);
            if (two == u"<>" || two == u"<=" || two == u">=" || two == u"!=" || two == u"||")
                ++i;
            kind = Tok::Punct;
        }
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

bool isWord(const Token &t, const char *w)
{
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

/// Edits collected over the token list and applied in one pass.
struct Edits
{
    QSet<int> removed;
    QMap<int, QString> replaced;
    QMap<int, QString> before; ///< text put before token i (i may be the list size)
    QMap<int, QString> after;  ///< text put after token i

    QString render(const QList<Token> &t) const
    {
        QString s;
        for (int i = 0; i <= t.size(); ++i) {
            s += before.value(i);
            if (i == t.size())
                break;
            if (!removed.contains(i))
                s += replaced.value(i, t[i].text);
            s += after.value(i);
        }
        return s;
    }
};

/// The end of the scope holding token i: the index of the ")" closing its parentheses, or
/// the list size at the outermost level.
int scopeEnd(const QList<Token> &t, int i)
{
    const int d = t[i].depth;
    for (int j = i + 1; j < t.size(); ++j) {
        if (isPunct(t[j], ")") && t[j].depth < d)
            return j;
    }
    return int(t.size());
}

int scopeStart(const QList<Token> &t, int i)
{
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
    if (j >= begin && end == t.size() && isPunct(t[j], ";"))
        j = prevSig(t, j);
    return j >= begin ? j : -1;
}

bool handleTop(const QList<Token> &t, int sel, Edits *edits, QString *error)
{
    int k = nextSig(t, sel);
    if (k >= 0 && (isWord(t[k], "distinct") || isWord(t[k], "all")))
        k = nextSig(t, k);
    if (k < 0 || !isWord(t[k], "top"))
        return true;
    const int topIdx = k;
    int numIdx = nextSig(t, topIdx);
    int lastIdx = numIdx;
    if (numIdx >= 0 && isPunct(t[numIdx], "(")) {
        numIdx = nextSig(t, numIdx);
        lastIdx = numIdx >= 0 ? nextSig(t, numIdx) : -1;
        if (lastIdx < 0 || !isPunct(t[lastIdx], ")")) {
            *error = QStringLiteral("无法识别的 top 子句(位置 %1)").arg(t[topIdx].pos + 1);
            return false;
        }
    }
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
    // Drop "top N" and the blanks after it.
    for (int j = topIdx; j <= lastIdx; ++j)
        edits->removed.insert(j);
    for (int j = lastIdx + 1; j < t.size() && t[j].kind == Tok::Space; ++j)
        edits->removed.insert(j);

    const QString limit = QStringLiteral(" LIMIT ") + t[numIdx].text;
    const QString alias = QStringLiteral(" as top_") + t[numIdx].text;
    const int begin = scopeStart(t, sel);
    const int end = scopeEnd(t, sel);
    // A member of a compound select keeps its own limit only inside a derived table.
    int memberEnd = end;
    bool compound = false;
    for (int j = begin; j < end; ++j) {
        if (t[j].depth == t[sel].depth && isCompound(t[j])) {
            compound = true;
            if (j > sel && memberEnd == end)
                memberEnd = j;
        }
    }
    const int last = lastSigBefore(t, sel, memberEnd);
    if (last < 0) {
        *error = QStringLiteral("无法确定 top 所属的查询(位置 %1)").arg(t[topIdx].pos + 1);
        return false;
    }
    if (compound) {
        edits->before[sel] += QStringLiteral("select * from (");
        edits->after[last] += limit + QStringLiteral(")") + alias;
    } else {
        edits->after[last] += limit;
    }
    return true;
}

bool handleFetch(const QList<Token> &t, int fetch, Edits *edits, QString *error)
{
    const int first = nextSig(t, fetch);
    if (first < 0 || !(isWord(t[first], "first") || isWord(t[first], "next")))
        return true; // not a row limit
    int k = nextSig(t, first);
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
    for (int j = fetch; j <= only; ++j)
        edits->removed.insert(j);
    edits->before[fetch] += QStringLiteral("LIMIT ") + count;
    return true;
}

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

/// The first token of a column reference ending at token i ("col" or "alias.col"), or -1.
int columnStart(const QList<Token> &t, int i)
{
    if (i < 0 || t[i].kind != Tok::Word || notColumns().contains(t[i].text.toLower()) ||
        !PgSchema::textColumnNames().contains(t[i].text.toLower()))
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

} // namespace

bool PgDialect::translate(const QString &sql, QString *out, QString *error)
{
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
            if (!tok.text.startsWith(u'"'))
                edits.replaced[i] = u'"' + tok.text.mid(1, tok.text.size() - 2).toLower() + u'"';
            continue;
        }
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
            if (like && left >= 0 && isWord(t[left], "not"))
                left = prevSig(t, left);
            const int start = columnStart(t, left);
            if (lit >= 0 && t[lit].kind == Tok::String && start >= 0) {
                edits.before[start] += QStringLiteral("lower(");
                edits.after[left] += QStringLiteral(")");
                edits.replaced[lit] = asciiLower(t[lit].text);
                const int esc = nextSig(t, lit);
                if (like && t[lit].text.contains(u'\\') && !(esc >= 0 && isWord(t[esc], "escape")))
                    edits.after[lit] += QStringLiteral(" escape ''");
            }
            continue;
        }
        if (tok.kind != Tok::Word)
            continue;
        if ((tok.text == u"N" || tok.text == u"n") && i + 1 < t.size() &&
            t[i + 1].kind == Tok::String) {
            edits.removed.insert(i);
            continue;
        }
        const int q = nextSig(t, i);
        const bool call = q >= 0 && isPunct(t[q], "(");
        if (call && (isWord(tok, "isnull") || isWord(tok, "nvl") || isWord(tok, "ifnull"))) {
            edits.replaced[i] = QStringLiteral("coalesce");
        } else if (call && isWord(tok, "len")) {
            const int close = matchingClose(t, q);
            if (close < 0) {
                *error = QStringLiteral("len( 没有结束(位置 %1)").arg(tok.pos + 1);
                return false;
            }
            edits.replaced[i] = QStringLiteral("length");
            edits.after[q] += QStringLiteral("rtrim(");
            edits.before[close] += QStringLiteral(")");
        } else if (isWord(tok, "select")) {
            if (!handleTop(t, i, &edits, error))
                return false;
        } else if (isWord(tok, "fetch")) {
            if (!handleFetch(t, i, &edits, error))
                return false;
        }
    }
    if (out)
        *out = edits.render(t);
    return true;
}
