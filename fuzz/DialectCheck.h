#pragma once
// The translators' promise, checked on each answer: the statement's literals, comments and
// separators come out unchanged, and so does every quoted name.

#include "FuzzSupport.h"

#include <QSet>
#include <algorithm>

namespace fuzz {

/// ASCII letters lowered, as the PostgreSQL translator folds a compared literal.
inline QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

inline QStringList texts(const QList<sql::Lexeme> &all, sql::Kind kind, bool values = false)
{
    QStringList out;
    for (const sql::Lexeme &l : sql::only(all, kind))
        out.append(values ? l.value : l.text);
    std::sort(out.begin(), out.end());
    return out;
}

/// in: the text the module sent; out: its translation for the dialect. postgres: literals
/// may come back in lower case, an ESCAPE '' may be added, and [name] and `name` come back
/// as "name" in lower case.
inline void checkTranslation(const QString &in, const QString &out, bool postgres)
{
    using namespace sql;
    QList<Lexeme> a, b;
    check(lex(in, Dialect::SqlServer, &a),
          "translated a text whose literal, name or comment does not end", in, out);
    if (!lex(out, postgres ? Dialect::Postgres : Dialect::SqlServer, &b))
        fail("translation has a literal, name or comment that does not end", in, out);
    const QString both = in + QStringLiteral("\n=== translated:\n") + out;

    check(only(a, Kind::Separator).size() == only(b, Kind::Separator).size(),
          "translation changed the statement separators", both, describe(b));
    check(texts(a, Kind::Comment) == texts(b, Kind::Comment), "translation changed a comment", both,
          describe(b));

    // Literals: each comes out (maybe folded), and nothing else comes out.
    QSet<QString> allowed;
    QSet<QString> produced;
    for (const Lexeme &l : only(b, Kind::Literal))
        produced.insert(l.text);
    for (const Lexeme &l : only(a, Kind::Literal)) {
        allowed.insert(l.text);
        if (postgres)
            allowed.insert(asciiLower(l.text));
        check(produced.contains(l.text) || (postgres && produced.contains(asciiLower(l.text))),
              "translation lost or changed a literal", both, l.text);
    }
    if (postgres) {
        allowed.insert(QStringLiteral("''"));
        // LIKE on a number column reads a whole real as SQLite prints it, with ".0".
        allowed.insert(QStringLiteral("'.0'"));
    }
    // A literal made from one of the text's own: its case variants or the start of them
    // (the plain-index conditions of the bill lines), or its characters without the LIKE
    // wildcards (the name search's characters). Its content must come from that literal.
    auto core = [](const QString &literal) {
        QString v = asciiLower(literal.mid(1, literal.size() - 2));
        v.replace(QStringLiteral("''"), QStringLiteral("'"));
        v.remove(u'%');
        v.remove(u'_');
        return v;
    };
    QStringList cores;
    if (postgres) {
        for (const Lexeme &l : only(a, Kind::Literal))
            if (l.text.startsWith(u'\''))
                cores << core(l.text);
    }
    auto derived = [&](const QString &l) {
        if (!postgres || !l.startsWith(u'\'') || core(l).isEmpty())
            return false;
        return std::any_of(cores.cbegin(), cores.cend(),
                           [&](const QString &c) { return c.startsWith(core(l)); });
    };
    for (const QString &l : produced)
        check(allowed.contains(l) || derived(l),
              "translation made a literal that was not in the text", both, l);

    // Names: the same set of names, whatever quotes they were written with.
    QSet<QString> namesIn, namesOut;
    for (const Lexeme &l : only(a, Kind::Name))
        namesIn.insert(postgres && !l.text.startsWith(u'"') ? l.value.toLower() : l.value);
    for (const Lexeme &l : only(b, Kind::Name))
        namesOut.insert(l.value);
    if (namesIn != namesOut) {
        QStringList x(namesIn.begin(), namesIn.end()), y(namesOut.begin(), namesOut.end());
        fail("translation changed a quoted name", both,
             x.join(QStringLiteral(" | ")) + QStringLiteral("  =>  ") +
                     y.join(QStringLiteral(" | ")));
    }
}

} // namespace fuzz
