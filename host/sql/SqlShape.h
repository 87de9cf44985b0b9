#pragma once
// The lookups send one statement per list row that differs from the one before only in its
// quoted values (a goods code). Taking those values out gives a shape that repeats, so the
// work done on a text - its translation, its prepared statement - is done once per shape.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace SqlShape {

/**
 * An SQLite statement with its string literals put as "?" parameters, in order, and their
 * values (quotes taken off, doubled quotes made single) in *values.
 * The pattern of LIKE, GLOB, MATCH, REGEXP and the ESCAPE character stay in the text: the
 * planner reads them when it prepares. False, and nothing to bind, when the text has
 * parameters of its own or a literal that does not end.
 */
bool parameterize(const QByteArray &sql, QByteArray *shape, std::vector<QByteArray> *values);

/// Translations of texts that differ only in their quoted values, each shape translated once.
class TranslationCache
{
public:
    /// Translates text; *usedSchema is set when the answer depended on the database's schema
    /// and not on the text alone.
    using Translator = std::function<bool(const QString &text, QString *out, QString *error,
                                          bool *usedSchema)>;

    /// As translator(sql, ...) would answer, from the cache where the shape was seen before.
    bool translate(const QString &sql, QString *out, QString *error, const Translator &translator);
    void clear() { m_shapes.clear(); }
    qsizetype size() const { return m_shapes.size(); }

    static constexpr qsizetype Capacity = 256;

private:
    struct Entry
    {
        bool usable = false; ///< false: the shape's translation must not be reused
        QString translated;
    };
    /// What to keep for a shape first seen in a text whose literals are literals, translated
    /// to translated without the schema.
    static Entry entryFor(const QString &shape, const std::vector<QStringView> &literals,
                          const QString &translated, const Translator &translator);

    QHash<QString, Entry> m_shapes;
};

} // namespace SqlShape
