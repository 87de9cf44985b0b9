// The shape cache of the SQLite translator always answers what the translator answers for the
// text itself. The input is a few statements (split at byte 0x1e), each sent as it is, then
// again with its literals changed, then all once more, through one cache; the literal
// extraction of the prepared-statement cache is checked alongside.

#include "FuzzSupport.h"
#include "SqlDialect.h"
#include "SqlShape.h"

namespace {

// Columns whose name has an even length stand for NOT NULL ones; asking marks the answer
// as depending on the schema, as the host's connection does.
bool translateDirect(const QString &text, QString *out, QString *error, bool *usedSchema)
{
    const auto notNull = [usedSchema](const QString &, const QString &column) {
        if (usedSchema)
            *usedSchema = true;
        return column.size() % 2 == 0;
    };
    return SqlDialect::translate(text, out, error, notNull);
}

/// The text with the value of each literal replaced, in turn, by one of a few others.
QString otherLiterals(const QString &s, int seed)
{
    static const QStringList values = {QString(),
                                       QStringLiteral("X"),
                                       QStringLiteral("it''s"),
                                       QStringLiteral("a%b\\"),
                                       QStringLiteral("0001"),
                                       QStringLiteral("--"),
                                       QStringLiteral("/*")};
    QList<fuzz::sql::Lexeme> lexemes;
    if (!fuzz::sql::lex(s, fuzz::sql::Dialect::SqlServer, &lexemes))
        return s;
    QString out;
    for (const auto &l : lexemes) {
        if (l.kind == fuzz::sql::Kind::Literal)
            out += u'\'' + values.at(seed++ % values.size()) + u'\'';
        else
            out += l.text;
    }
    return out;
}

void compare(SqlShape::TranslationCache &cache, const QString &sql)
{
    QString direct, directError, cached, cachedError;
    const bool ok = translateDirect(sql, &direct, &directError, nullptr);
    const bool cachedOk = cache.translate(sql, &cached, &cachedError, translateDirect);
    fuzz::check(ok == cachedOk, "shape cache accepts what the translator refuses, or back", sql,
                ok ? direct : directError);
    if (ok)
        fuzz::check(direct == cached, "shape cache answer differs from the translation", direct,
                    cached);

    // Prepared-statement shapes: as many values as the literals it took out, each the
    // literal's value.
    QByteArray shape;
    std::vector<QByteArray> values;
    if (SqlShape::parameterize(sql.toUtf8(), &shape, &values)) {
        QList<fuzz::sql::Lexeme> lexemes;
        if (fuzz::sql::lex(sql, fuzz::sql::Dialect::SqlServer, &lexemes)) {
            QStringList literals;
            for (const auto &l : fuzz::sql::only(lexemes, fuzz::sql::Kind::Literal))
                literals.append(l.value);
            fuzz::check(qsizetype(values.size()) <= literals.size(),
                        "parameterized more values than the text has literals", sql,
                        QString::fromUtf8(shape));
            fuzz::check(qsizetype(shape.count('?')) >= qsizetype(values.size()),
                        "shape has fewer parameters than values", sql, QString::fromUtf8(shape));
            for (const QByteArray &v : values)
                fuzz::check(literals.contains(QString::fromUtf8(v)),
                            "parameter value is no literal of the text", sql, QString::fromUtf8(v));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList statements = fuzz::text(data, size).split(QChar(0x1e)).mid(0, 8);
    SqlShape::TranslationCache cache;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < statements.size(); ++i) {
            compare(cache, statements.at(i));
            compare(cache, otherLiterals(statements.at(i), i + round));
        }
    }
    return 0;
}
