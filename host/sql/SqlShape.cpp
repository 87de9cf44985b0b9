#include "SqlShape.h"

#include "SqlTokens.h"

#include <QStringView>
#include <cstring>

namespace SqlShape {

namespace {

bool isIdentByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

bool isSpaceByte(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/// Words whose right-hand literal the planner looks at.
bool keepsLiteral(const char *word, qsizetype len)
{
    static const char *const words[] = {"like", "glob", "match", "regexp", "escape"};
    for (const char *w : words) {
        if (qsizetype(std::strlen(w)) == len && qstrnicmp(word, w, uint(len)) == 0)
            return true;
    }
    return false;
}

// Marks a literal in a shape given to the translator: a private-use character around its
// number, inside quotes, so that the translator still sees a string literal there.
constexpr char16_t kMark = 0xE000;

/// The translation of a shape with each marked literal put back; a null string when a mark
/// is not as written.
QString putBack(const QString &translated, const std::vector<QStringView> &literals)
{
    QString out;
    out.reserve(translated.size() + 16 * qsizetype(literals.size()));
    const qsizetype n = translated.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (translated.at(i) != u'\'' || translated.at(i + 1) != QChar(kMark))
            continue;
        qsizetype j = i + 2;
        qsizetype number = 0;
        while (j < n && translated.at(j).isDigit() && number < qsizetype(literals.size()))
            number = number * 10 + translated.at(j++).digitValue();
        if (j == i + 2 || j + 1 >= n || translated.at(j) != QChar(kMark) ||
            translated.at(j + 1) != u'\'' || number >= qsizetype(literals.size()))
            return QString();
        out += QStringView(translated).mid(copied, i - copied);
        out += literals[size_t(number)];
        copied = j + 2;
        i = j + 1;
    }
    out += QStringView(translated).mid(copied);
    return out;
}

/// The end of the comment (-- or /* */) starting at sql[i], or i when none does.
qsizetype commentEnd(const QByteArray &sql, qsizetype i)
{
    const char *s = sql.constData();
    const qsizetype n = sql.size();
    if (s[i] == '-' && i + 1 < n && s[i + 1] == '-') {
        while (i < n && s[i] != '\n')
            ++i;
        return i;
    }
    if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
        const qsizetype end = sql.indexOf("*/", i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

qsizetype wordEnd(const char *s, qsizetype n, qsizetype i)
{
    while (i < n && isIdentByte(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

/// The end of the literal opening at s[i] (past its closing quote), with its value (quotes
/// taken off, doubled quotes made single) in *value; -1 when it does not end.
qsizetype literalEnd(const char *s, qsizetype n, qsizetype i, QByteArray *value)
{
    qsizetype j = i + 1;
    qsizetype from = j;
    for (;;) {
        if (j >= n)
            return -1;
        if (s[j] == '\'') {
            value->append(s + from, j - from);
            if (j + 1 < n && s[j + 1] == '\'') {
                value->append('\'');
                j += 2;
                from = j;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
}

/// The end of the quoted name opening at s[i] ("...", `...` or [...]); -1 when it does not end.
qsizetype nameEnd(const char *s, qsizetype n, qsizetype i)
{
    const char close = s[i] == '[' ? ']' : s[i];
    qsizetype j = i + 1;
    for (;;) {
        if (j >= n)
            return -1;
        if (s[j] == close) {
            if (close != ']' && j + 1 < n && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
}

/// The end of the literal opening at sql[i], as the translator's tokenizer reads it; -1 when
/// it does not end.
qsizetype literalEnd(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    qsizetype j = i + 1;
    for (;;) {
        if (j >= n)
            return -1;
        if (sql.at(j) == u'\'') {
            if (j + 1 < n && sql.at(j + 1) == u'\'') {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
}

/// sql with each literal (outside comments and quoted names, as the translator's tokenizer
/// finds them) replaced by a marked number, the literals in order in *literals; false when
/// a comment, literal or quoted name does not end.
bool shapeOf(const QString &sql, QString *shape, std::vector<QStringView> *literals)
{
    const qsizetype n = sql.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (c == u'\'') {
            const qsizetype j = literalEnd(sql, i);
            if (j < 0)
                return false;
            if (literals->empty())
                shape->reserve(n);
            *shape += QStringView(sql).mid(copied, i - copied);
            *shape += u'\'';
            *shape += QChar(kMark);
            *shape += QString::number(literals->size());
            *shape += QChar(kMark);
            *shape += u'\'';
            literals->push_back(QStringView(sql).mid(i, j - i));
            copied = j;
            i = j;
        } else if (c == u'"' || c == u'[' || c == u'`') {
            // Read as the tokenizer reads it: a quote inside a name is no literal's.
            const qsizetype end = sqltokens::quotedNameEnd(sql, i);
            if (end < 0)
                return false;
            i = end;
        } else {
            ++i;
        }
    }
    if (literals->empty())
        *shape = sql;
    else
        *shape += QStringView(sql).mid(copied);
    return true;
}

} // namespace

bool parameterize(const QByteArray &sql, QByteArray *shape, std::vector<QByteArray> *values)
{
    shape->clear();
    values->clear();
    const char *s = sql.constData();
    const qsizetype n = sql.size();
    qsizetype copied = 0;
    const char *word = nullptr; // the significant token before, when it is a word
    qsizetype wordLen = 0;
    qsizetype i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (isSpaceByte(c)) {
            ++i;
        } else if (const qsizetype end = commentEnd(sql, i); end > i) {
            i = end;
        } else if (c == '\'') {
            QByteArray value;
            const qsizetype j = literalEnd(s, n, i, &value);
            if (j < 0)
                return false;
            // A letter right before is a blob (x'..') or a name; a pattern stays for the planner.
            const bool keep = (i > 0 && isIdentByte(static_cast<unsigned char>(s[i - 1]))) ||
                              (word && keepsLiteral(word, wordLen));
            if (!keep) {
                shape->append(s + copied, i - copied);
                shape->append('?');
                copied = j;
                values->push_back(std::move(value));
            }
            word = nullptr;
            i = j;
        } else if (c == '"' || c == '`' || c == '[') {
            const qsizetype j = nameEnd(s, n, i);
            if (j < 0)
                return false;
            word = nullptr;
            i = j;
        } else if (c == '?' || c == ':' || c == '@' || c == '#' || c == '$') {
            return false; // the statement's own parameters
        } else if (isIdentByte(c)) {
            const qsizetype j = wordEnd(s, n, i);
            word = s + i;
            wordLen = j - i;
            i = j;
        } else {
            word = nullptr;
            ++i;
        }
    }
    if (values->empty()) {
        *shape = sql;
        return true;
    }
    shape->append(s + copied, n - copied);
    return true;
}

bool TranslationCache::translate(const QString &sql, QString *out, QString *error,
                                 const Translator &translator)
{
    bool usedSchema = false;
    if (sql.contains(QChar(kMark)))
        return translator(sql, out, error, &usedSchema);
    std::vector<QStringView> literals;
    QString shape;
    if (!shapeOf(sql, &shape, &literals))
        return translator(sql, out, error, &usedSchema);

    const auto found = m_shapes.constFind(shape);
    if (found != m_shapes.constEnd()) {
        if (found->usable) {
            QString back =
                    literals.empty() ? found->translated : putBack(found->translated, literals);
            if (!back.isNull()) {
                *out = std::move(back);
                return true;
            }
        }
        return translator(sql, out, error, &usedSchema);
    }
    // First sight of this shape: the text's own translation is the answer.
    if (!translator(sql, out, error, &usedSchema))
        return false;
    Entry entry = usedSchema ? Entry() : entryFor(shape, literals, *out, translator);
    if (m_shapes.size() >= Capacity)
        m_shapes.clear();
    m_shapes.insert(shape, std::move(entry));
    return true;
}

TranslationCache::Entry TranslationCache::entryFor(const QString &shape,
                                                   const std::vector<QStringView> &literals,
                                                   const QString &translated,
                                                   const Translator &translator)
{
    // The shape's translation is kept only when it gives the very same text back with the
    // literals put in.
    Entry entry;
    if (literals.empty()) {
        entry.usable = true;
        entry.translated = translated;
        return entry;
    }
    QString shapeOut, shapeError;
    bool shapeUsedSchema = false;
    if (translator(shape, &shapeOut, &shapeError, &shapeUsedSchema) && !shapeUsedSchema) {
        const QString back = putBack(shapeOut, literals);
        entry.usable = !back.isNull() && back == translated;
    }
    if (entry.usable)
        entry.translated = std::move(shapeOut);
    return entry;
}

} // namespace SqlShape
