#pragma once
// What the fuzz targets share: a failed check that libFuzzer reports as a crash, the
// application object some readers need, and a small SQL lexer of our own that the translators'
// answers are checked with. The lexer is written apart from host/SqlTokens on purpose: a
// fault in the tokenizer must not hide in the check that looks for it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

/// Stops with the message and the texts involved; libFuzzer saves the input.
[[noreturn]] inline void fail(const char *what, const QString &a = {}, const QString &b = {})
{
    const auto shown = [](QString s) {
        return s.replace(QChar(0), QStringLiteral("\\0")).toUtf8();
    };
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n--- 1:\n%s\n--- 2:\n%s\n", what,
                 shown(a).constData(), shown(b).constData());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, const char *what, const QString &a = {}, const QString &b = {})
{
    if (!ok)
        fail(what, a, b);
}

namespace sql {

enum class Kind { Code, Literal, Name, Comment, Separator };

struct Lexeme
{
    Kind kind;
    QString text;  ///< as written
    QString value; ///< a literal's or a name's value (quotes off, doubled ones single)
};

enum class Dialect {
    SqlServer, ///< what the module sends: [name], `name` and "name"
    Postgres,  ///< "name" only; [ and ` are punctuation
};

/// Splits into literals, quoted names, comments, ";" and the code between them (runs of other
/// text). False when a literal, name or block comment does not end.
inline bool lex(const QString &s, Dialect dialect, QList<Lexeme> *out)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    QString code;
    const auto flushCode = [&] {
        if (!code.isEmpty())
            out->append({Kind::Code, code, {}});
        code.clear();
    };
    while (i < n) {
        const QChar c = s.at(i);
        const bool sqlServer = dialect == Dialect::SqlServer;
        if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            flushCode();
            const qsizetype end = s.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out->append({Kind::Comment, s.mid(i, stop - i), {}});
            i = stop;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            flushCode();
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            out->append({Kind::Comment, s.mid(i, end + 2 - i), {}});
            i = end + 2;
        } else if (c == u'\'' || c == u'"' || (sqlServer && (c == u'`' || c == u'['))) {
            flushCode();
            const QChar close = c == u'[' ? QChar(u']') : c;
            // A doubled closing quote is one quote of the name or literal; "]]" too, as in
            // SQL Server.
            const bool doubles = true;
            QString value;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    return false;
                if (s.at(j) == close) {
                    if (doubles && j + 1 < n && s.at(j + 1) == close) {
                        value += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s.at(j++);
            }
            out->append({c == u'\'' ? Kind::Literal : Kind::Name, s.mid(i, j - i), value});
            i = j;
        } else if (c == u';') {
            flushCode();
            out->append({Kind::Separator, QStringLiteral(";"), {}});
            ++i;
        } else {
            code += c;
            ++i;
        }
    }
    flushCode();
    return true;
}

inline QList<Lexeme> only(const QList<Lexeme> &all, Kind kind)
{
    QList<Lexeme> out;
    for (const Lexeme &l : all)
        if (l.kind == kind)
            out.append(l);
    return out;
}

inline QString describe(const QList<Lexeme> &all)
{
    QString s;
    for (const Lexeme &l : all)
        s += QStringLiteral("[%1] %2\n").arg(int(l.kind)).arg(l.text);
    return s;
}

} // namespace sql

/// Input bytes as text: UTF-8, invalid sequences as QString reads them.
inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace fuzz
