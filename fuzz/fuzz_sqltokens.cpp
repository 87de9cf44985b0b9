// The translators' tokenizer against SQLite's own lexer: the tokens put together give the text
// back, a text is complete (every literal, quoted name and block comment ends) exactly when
// SQLite says so, and a ";" separates statements exactly where SQLite ends one.

#include "FuzzSupport.h"
#include "SqlTokens.h"

#include <sqlite3.h>

#include <QSet>

namespace {

bool complete(const QByteArray &sql)
{
    return sqlite3_complete(sql.constData()) == 1;
}

/// True when SQLite reads the end of prefix as code (not inside a literal, name or comment):
/// a ";" there ends a statement and a letter there starts one again.
bool codeAfter(const QByteArray &prefix)
{
    return complete(prefix + ';') && !complete(prefix + 'x');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString s = fuzz::text(data, size);
    // sqlite3_complete reads up to a NUL and follows CREATE TRIGGER ... END, which the
    // translators never see.
    // "]]" in a bracket name is SQL Server's escaped "]", which SQLite's lexer does not know:
    // there the two cannot agree.
    if (s.contains(QChar(0)) || s.contains(QLatin1String("trigger"), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("explain"), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("]]")))
        return 0;

    QList<sqltokens::Token> tokens;
    QString error;
    const bool ok = sqltokens::tokenize(s, &tokens, &error);
    const QByteArray utf8 = s.toUtf8();

    // Unterminated: the only refusal SQLite's lexer shares (E'..' and $$..$$ are ours alone).
    const bool unterminated = !ok && error.contains(QStringLiteral("没有结束"));
    if (ok || unterminated)
        fuzz::check(ok == complete(utf8 + "\n;"),
                    ok ? "tokenized a text SQLite finds unterminated"
                       : "refused as unterminated a text SQLite finds complete",
                    s, error);
    if (!ok)
        return 0;

    QString joined;
    QSet<int> separators;
    int lastEnd = 0;
    for (const sqltokens::Token &t : tokens) {
        fuzz::check(t.pos == lastEnd, "token position is not where the one before ended", s,
                    t.text);
        lastEnd = t.pos + int(t.text.size());
        joined += t.text;
        if (t.kind == sqltokens::Tok::Punct && t.text == u";")
            separators.insert(t.pos);
    }
    fuzz::check(joined == s, "tokens do not give the text back", s, joined);

    int checked = 0;
    for (qsizetype k = 0; k < s.size() && checked < 256; ++k) {
        if (s.at(k) != u';')
            continue;
        ++checked;
        const bool ours = separators.contains(int(k));
        const bool sqlite = codeAfter(s.left(k).toUtf8());
        if (ours != sqlite)
            fuzz::fail(
                    ours ? "tokenizer ends a statement where SQLite does not"
                         : "SQLite ends a statement where the tokenizer does not",
                    s,
                    QStringLiteral("at %1: %2").arg(k).arg(s.mid(qMax<qsizetype>(0, k - 20), 40)));
    }
    return 0;
}
