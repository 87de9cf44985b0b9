#pragma once
// The tokens of a statement and the edits made over them, shared by the host's SQL
// translators (SQLite and PostgreSQL): strings, quoted names, comments, words, numbers and
// punctuation with their parenthesis depth, and the row-limit clauses both rewrite alike.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>

namespace sqltokens {

enum class Tok { Space, Comment, String, Quoted, Word, Number, Punct };

struct Token
{
    Tok kind;
    QString text;
    int pos = 0;   ///< offset in the statement, for messages
    int depth = 0; ///< parenthesis depth; a "(" and its ")" carry the outer depth
};

/// Edits collected over the token list and applied in one pass.
struct Edits
{
    QSet<int> removed;
    QMap<int, QString> replaced;
    QMap<int, QString> before; ///< text put before token i (i may be the list size)
    QMap<int, QString> after;  ///< text put after token i

    QString render(const QList<Token> &t) const { return render(t, 0, int(t.size())); }
    /// Tokens from to to (to may be the list size, for what is put at the end). Text put
    /// after a "--" comment starts on a line of its own, or the comment would swallow it.
    QString render(const QList<Token> &t, int from, int to) const
    {
        QString s;
        bool inLineComment = false;
        const auto put = [&](const QString &text, bool own) {
            if (text.isEmpty())
                return;
            if (inLineComment && !own && !text.startsWith(u'\n'))
                s += u'\n';
            s += text;
            if (!own)
                inLineComment = false;
        };
        for (int i = from; i <= to; ++i) {
            put(before.value(i), false);
            if (i == t.size())
                break;
            if (!removed.contains(i)) {
                const bool same = !replaced.contains(i);
                put(replaced.value(i, t[i].text), same);
                if (same)
                    inLineComment = t[i].kind == Tok::Comment
                                            ? t[i].text.startsWith(QLatin1String("--"))
                                            : inLineComment && !t[i].text.contains(u'\n');
            }
            put(after.value(i), false);
        }
        return s;
    }
};

/// Splits s into tokens; false with a message on an unterminated string, name or comment,
/// or on a quoted name that is empty or holds a NUL (no engine takes those).
bool tokenize(const QString &s, QList<Token> *out, QString *error);

/// One past the closing quote of the quoted name opening at i ("…", `…` or […]), a doubled
/// closing quote ("", ``, ]]) being part of the name as SQL Server reads it; -1 when the
/// name does not end.
qsizetype quotedNameEnd(QStringView s, qsizetype i);
/// The name a Tok::Quoted token stands for, its quotes taken off and doubled ones made single.
QString unquotedName(const Token &t);
/// name as a double-quoted identifier, which SQLite and PostgreSQL read alike.
QString quotedName(const QString &name);

bool isWord(const Token &t, const char *w);
bool isPunct(const Token &t, const char *p);
/// Blanks and comments.
bool insignificant(const Token &t);
/// Index of the next (previous) significant token after (before) i, or -1.
int nextSig(const QList<Token> &t, int i);
int prevSig(const QList<Token> &t, int i);
/// union, except, intersect.
bool isCompound(const Token &t);
/// The end of the scope holding token i: the index of the ")" closing its parentheses, or
/// the list size at the outermost level; scopeStart the first token inside it.
int scopeEnd(const QList<Token> &t, int i);
int scopeStart(const QList<Token> &t, int i);
/// The last significant token before end, skipping a statement-ending ";".
int lastSigBefore(const QList<Token> &t, int begin, int end);

/// "select [distinct] top N ..." at token sel becomes "select ... LIMIT N"; a member of a
/// compound select is wrapped in a derived table (named "top_N" when aliasDerived, as
/// engines that require a name for it want).
bool handleTop(const QList<Token> &t, int sel, Edits *edits, QString *error, bool aliasDerived);
/// "fetch first N rows only" at token fetch becomes "LIMIT N".
bool handleFetch(const QList<Token> &t, int fetch, Edits *edits, QString *error);

/// Where the translators part ways over the tokens they otherwise treat alike.
struct DialectRules
{
    /// A quoted name written for SQL Server ("…", […] or `…`) as this engine reads it; a
    /// null text keeps it as written.
    std::function<QString(const Token &)> quotedName;
    /// The engine's name for isnull( and nvl( (and ifnull( where it has none).
    QString nullFunction;
    bool renameIfnull = false;
    /// len( at token i, its "(" at open: the engine's length of a text without trailing
    /// blanks.
    std::function<bool(const QList<Token> &t, int i, int open, Edits *edits, QString *error)> len;
    /// Whether a top-limited member of a compound select gets its derived table named.
    bool aliasDerived = false;
    /// Offered every token first.
    enum class Own { Pass, Taken, Refused };
    std::function<Own(const QList<Token> &t, int i, Edits *edits, QString *error)> own;
};

/// The one walk over a statement's tokens: "+" beside a literal refused, quoted names,
/// N'…' literals, the null and length functions, row limits; the engine's own rewrites
/// through rules. False with a message when the statement cannot be translated.
bool walkTokens(const QList<Token> &t, const DialectRules &rules, Edits *edits, QString *error);

} // namespace sqltokens
