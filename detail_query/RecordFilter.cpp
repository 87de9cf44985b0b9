#include "RecordFilter.h"

#include "ModuleError.h"
#include "TextRoutines.h"
#include "TextSet.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <vector>

namespace recordfilter {

enum class Tri { False, True, Unknown };

// An operand: a field of the record or a literal written in the expression.
struct Operand
{
    int field = -1; ///< >= 0: a field
    QString text;   ///< literal as written (quotes removed)
    QString folded; ///< text case-folded, for comparisons
    bool quoted = false;
    bool isNull = false; ///< the literal NULL
    bool hasNumber = false;
    double number = 0;
};

struct Node
{
    // And and Or hold all their terms side by side, so that a long chain ("f<>'a' and
    // f<>'b' and ...") is one level deep however many terms it has. InSet stands for
    // "f = 'x' Or f = 'y' ..." and, negated, for "f <> 'x' And f <> 'y' ...": one look-up
    // per record instead of one comparison per term.
    enum class Kind { And, Or, Not, Compare, Like, Between, IsNull, Const, InSet };
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

    Kind kind = Kind::Const;
    Op op = Op::Eq;
    bool negated = false;
    bool numeric = false; ///< compare as numbers (else as case-folded text)
    bool constant = false;
    std::vector<std::shared_ptr<const Node>> terms; ///< And, Or; Not has one
    Operand a, b, c;
    TextSet set;          ///< InSet of texts: the case-folded texts
    QSet<double> numbers; ///< InSet of numbers (numeric true)
};

namespace {

struct Token
{
    enum class Type { End, Word, String, Number, LParen, RParen, Comma, Op };
    Type type = Type::End;
    QString text;
    int pos = 0;
    bool badNumber = false; ///< written as a number ("12abc", "1e309") but none
};

QString parseError(const QString &what, int pos)
{
    return QStringLiteral("过滤条件有误：%1（第 %2 个字符）").arg(what).arg(pos + 1);
}

// Each reader takes the token that starts at i into t and answers where the next one may
// start.

int readString(const QString &s, int i, Token &t)
{
    // A quote inside a literal is written twice.
    const int n = int(s.size());
    QString value;
    int j = i + 1;
    bool closed = false;
    while (j < n) {
        if (s.at(j) == QLatin1Char('\'')) {
            if (j + 1 < n && s.at(j + 1) == QLatin1Char('\'')) {
                value += QLatin1Char('\'');
                j += 2;
                continue;
            }
            closed = true;
            ++j;
            break;
        }
        value += s.at(j);
        ++j;
    }
    if (!closed)
        throw ModuleError(parseError(QStringLiteral("引号没有结束"), i));
    t.type = Token::Type::String;
    t.text = value;
    return j;
}

int readPunctuation(const QString &s, int i, Token &t)
{
    const QChar ch = s.at(i);
    t.type = ch == QLatin1Char('(')   ? Token::Type::LParen
             : ch == QLatin1Char(')') ? Token::Type::RParen
                                      : Token::Type::Comma;
    t.text = ch;
    return i + 1;
}

int readOperator(const QString &s, int i, Token &t)
{
    const QChar ch = s.at(i);
    QString op(ch);
    if (i + 1 < s.size()) {
        const QChar nx = s.at(i + 1);
        if ((ch == QLatin1Char('<') && (nx == QLatin1Char('>') || nx == QLatin1Char('='))) ||
            (ch == QLatin1Char('>') && nx == QLatin1Char('=')) ||
            (ch == QLatin1Char('!') && nx == QLatin1Char('=')))
            op += nx;
    }
    if (op == QLatin1String("!"))
        throw ModuleError(parseError(QStringLiteral("无法识别“!”"), i));
    t.type = Token::Type::Op;
    t.text = op;
    return i + int(op.size());
}

int readBracketed(const QString &s, int i, Token &t)
{
    const int close = int(s.indexOf(QLatin1Char(']'), i + 1));
    if (close < 0)
        throw ModuleError(parseError(QStringLiteral("方括号没有结束"), i));
    t.type = Token::Type::Word;
    t.text = s.mid(i + 1, close - i - 1);
    return close + 1;
}

bool startsNumber(const QString &s, int i)
{
    const QChar ch = s.at(i);
    return ch.isDigit() || ch == QLatin1Char('.') ||
           ((ch == QLatin1Char('-') || ch == QLatin1Char('+')) && i + 1 < s.size() &&
            (s.at(i + 1).isDigit() || s.at(i + 1) == QLatin1Char('.')));
}

int readNumber(const QString &s, int i, Token &t)
{
    const int n = int(s.size());
    int j = i + 1;
    while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('.') ||
                     s.at(j) == QLatin1Char('_')))
        ++j;
    t.text = s.mid(i, j - i);
    // "12abc" is no number: it stays a word and fails where a value is expected.
    double v = 0;
    t.type = TextToFloat(t.text, v) ? Token::Type::Number : Token::Type::Word;
    t.badNumber = t.type == Token::Type::Word;
    return j;
}

bool startsWord(QChar ch)
{
    return ch.isLetter() || ch == QLatin1Char('_') || ch == QLatin1Char('@') ||
           ch == QLatin1Char('#');
}

int readWord(const QString &s, int i, Token &t)
{
    const int n = int(s.size());
    int j = i + 1;
    while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_') ||
                     s.at(j) == QLatin1Char('.') || s.at(j) == QLatin1Char('@') ||
                     s.at(j) == QLatin1Char('#') || s.at(j) == QLatin1Char('$')))
        ++j;
    t.type = Token::Type::Word;
    t.text = s.mid(i, j - i);
    return j;
}

QList<Token> tokenize(const QString &s)
{
    QList<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar ch = s.at(i);
        if (ch.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (ch == QLatin1Char('\''))
            i = readString(s, i, t);
        else if (ch == QLatin1Char('(') || ch == QLatin1Char(')') || ch == QLatin1Char(','))
            i = readPunctuation(s, i, t);
        else if (ch == QLatin1Char('=') || ch == QLatin1Char('<') || ch == QLatin1Char('>') ||
                 ch == QLatin1Char('!'))
            i = readOperator(s, i, t);
        else if (ch == QLatin1Char('['))
            i = readBracketed(s, i, t);
        else if (startsNumber(s, i))
            i = readNumber(s, i, t);
        else if (startsWord(ch))
            i = readWord(s, i, t);
        else
            throw ModuleError(parseError(QStringLiteral("无法识别“%1”").arg(ch), i));
        out.append(t);
    }
    Token end;
    end.pos = n;
    out.append(end);
    return out;
}

bool isKeyword(const QString &w)
{
    static const QStringList keywords{QStringLiteral("AND"),     QStringLiteral("OR"),
                                      QStringLiteral("NOT"),     QStringLiteral("LIKE"),
                                      QStringLiteral("BETWEEN"), QStringLiteral("IS"),
                                      QStringLiteral("NULL")};
    return keywords.contains(w.toUpper());
}

class Parser
{
public:
    Parser(const QString &text, const QList<FieldDef> &fields)
        : m_tokens(tokenize(text))
        , m_fields(fields)
    {
    }

    std::shared_ptr<const Node> parseAll()
    {
        auto root = parseOr();
        if (peek().type != Token::Type::End)
            throw ModuleError(
                    parseError(QStringLiteral("多余的“%1”").arg(peek().text), peek().pos));
        return root;
    }

private:
    const Token &peek() const { return m_tokens.at(m_pos); }
    Token take() { return m_tokens.at(m_pos++); }
    bool peekWord(const char *w) const
    {
        return peek().type == Token::Type::Word &&
               peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    void expectWord(const char *w)
    {
        if (!peekWord(w))
            throw ModuleError(
                    parseError(QStringLiteral("此处应为 %1").arg(QLatin1String(w)), peek().pos));
        ++m_pos;
    }

    std::shared_ptr<const Node> parseOr()
    {
        auto first = parseAnd();
        if (!peekWord("OR"))
            return first;
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Or;
        node->terms.push_back(std::move(first));
        while (peekWord("OR")) {
            ++m_pos;
            node->terms.push_back(parseAnd());
        }
        return gatherSets(node);
    }

    std::shared_ptr<const Node> parseAnd()
    {
        auto first = parseNot();
        if (!peekWord("AND"))
            return first;
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::And;
        node->terms.push_back(std::move(first));
        while (peekWord("AND")) {
            ++m_pos;
            node->terms.push_back(parseNot());
        }
        return gatherSets(node);
    }

    std::shared_ptr<const Node> parseNot()
    {
        // Only nesting recurses; a text nested deeper than any condition the builder
        // writes is refused rather than allowed to exhaust the stack.
        if (++m_depth > kMaxDepth)
            throw ModuleError(parseError(QStringLiteral("括号或 NOT 嵌套太深"), peek().pos));
        struct Leave
        {
            int &d;
            ~Leave() { --d; }
        } leave{m_depth};
        if (peekWord("NOT")) {
            ++m_pos;
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Not;
            node->terms.push_back(parseNot());
            return node;
        }
        if (peek().type == Token::Type::LParen) {
            ++m_pos;
            auto inner = parseOr();
            if (peek().type != Token::Type::RParen)
                throw ModuleError(parseError(QStringLiteral("缺少“)”"), peek().pos));
            ++m_pos;
            return inner;
        }
        return parsePredicate();
    }

    // The comparison of a field with a literal: the field and the literal; false for
    // anything else.
    static bool fieldEqualsLiteral(const Node &n, Node::Op op, int &field, const Operand *&literal)
    {
        if (n.kind != Node::Kind::Compare || n.op != op)
            return false;
        const Operand *f = n.a.field >= 0 ? &n.a : &n.b;
        const Operand *v = n.a.field >= 0 ? &n.b : &n.a;
        if (f->field < 0 || v->field >= 0 || v->isNull || (n.numeric && !v->hasNumber))
            return false;
        field = f->field;
        literal = v;
        return true;
    }

    // A bracketed And inside an And (an Or inside an Or) joins its terms to the outer
    // chain: "( f<>'x' ) and (f<>'a' and f<>'b')" then becomes one look-up, not two.
    static void flattenChain(Node &node)
    {
        std::vector<std::shared_ptr<const Node>> flat;
        flat.reserve(node.terms.size());
        for (auto &t : node.terms) {
            if (t->kind == node.kind)
                flat.insert(flat.end(), t->terms.begin(), t->terms.end());
            else
                flat.push_back(std::move(t));
        }
        node.terms = std::move(flat);
    }

    // Adds a term's values to a set: those of a set gathered before (literal nullptr), or
    // the literal it compares with.
    static void addToSet(Node &set, const Node &term, const Operand *literal)
    {
        if (!literal && term.numeric)
            set.numbers.unite(term.numbers);
        else if (!literal)
            set.set.unite(term.set);
        else if (term.numeric)
            set.numbers.insert(literal->number == 0 ? 0.0 : literal->number);
        else
            set.set.insert(literal->folded);
    }

    // Folds the terms "f = literal" of an Or (or "f <> literal" of an And) on one field into
    // one set look-up, when there are several.
    static std::shared_ptr<const Node> gatherSets(const std::shared_ptr<Node> &node)
    {
        const bool isOr = node->kind == Node::Kind::Or;
        const Node::Op op = isOr ? Node::Op::Eq : Node::Op::Ne;
        flattenChain(*node);
        // A set gathered in an inner chain of the same kind can take more values.
        const auto isSet = [&](const Node &t) {
            return t.kind == Node::Kind::InSet && t.negated == !isOr;
        };
        // Keyed by field and by the way it compares (as text or as number).
        QHash<qint64, std::shared_ptr<Node>> sets;
        QHash<qint64, int> counts;
        const auto keyOf = [](int field, bool numeric) {
            return qint64(field) * 2 + numeric;
        };
        for (const auto &t : node->terms) {
            int field = -1;
            const Operand *literal = nullptr;
            if (isSet(*t))
                ++counts[keyOf(t->a.field, t->numeric)];
            else if (fieldEqualsLiteral(*t, op, field, literal))
                ++counts[keyOf(field, t->numeric)];
        }
        std::vector<std::shared_ptr<const Node>> kept;
        kept.reserve(node->terms.size());
        for (auto &t : node->terms) {
            int field = -1;
            const Operand *literal = nullptr;
            const bool gathered = isSet(*t);
            if (gathered)
                field = t->a.field;
            if ((!gathered && !fieldEqualsLiteral(*t, op, field, literal)) ||
                counts.value(keyOf(field, t->numeric)) < 2) {
                kept.push_back(std::move(t));
                continue;
            }
            const qint64 key = keyOf(field, t->numeric);
            auto it = sets.find(key);
            if (it == sets.end()) {
                auto set = std::make_shared<Node>();
                set->kind = Node::Kind::InSet;
                set->negated = !isOr;
                set->numeric = t->numeric;
                set->a.field = field;
                it = sets.insert(key, set);
                kept.push_back(set);
            }
            addToSet(*it.value(), *t, literal);
        }
        node->terms = std::move(kept);
        if (node->terms.size() == 1)
            return node->terms.front();
        return node;
    }

    Operand parseOperand()
    {
        const Token t = peek();
        Operand o;
        switch (t.type) {
        case Token::Type::String:
            o.quoted = true;
            o.text = t.text;
            break;
        case Token::Type::Number:
            o.text = t.text;
            break;
        case Token::Type::Word: {
            if (t.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                o.isNull = true;
                break;
            }
            if (isKeyword(t.text))
                throw ModuleError(parseError(QStringLiteral("此处应为字段或值"), t.pos));
            o.field = fieldOf(t.text);
            if (o.field < 0)
                o.text = t.text; // decided by the comparison: a bad value or an unknown field
            break;
        }
        case Token::Type::End:
            throw ModuleError(parseError(QStringLiteral("条件不完整"), t.pos));
        default:
            throw ModuleError(parseError(QStringLiteral("此处应为字段或值"), t.pos));
        }
        ++m_pos;
        o.folded = o.text.toCaseFolded();
        o.hasNumber = TextToFloat(o.text, o.number);
        m_operandPos.append(t.pos);
        m_unknownWord.append(t.type == Token::Type::Word && o.field < 0 && !o.isNull);
        m_badNumber.append(t.badNumber);
        return o;
    }

    int fieldOf(const QString &name) const
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        // "cb.f_spbm": the alias is the query's business; the record has the bare field.
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        if (dot >= 0) {
            const QString bare = name.mid(dot + 1);
            for (int i = 0; i < m_fields.size(); ++i)
                if (m_fields.at(i).name.compare(bare, Qt::CaseInsensitive) == 0)
                    return i;
        }
        return -1;
    }

    // Settles how the operands of one predicate compare, and refuses what cannot.
    void settle(Node &node, QList<Operand *> ops, int firstOperand)
    {
        int typeField = -1;
        for (Operand *o : ops)
            if (o->field >= 0) {
                typeField = o->field;
                break;
            }
        const bool numeric = typeField >= 0 ? IsNumericField(m_fields.at(typeField).type)
                                            : std::all_of(ops.begin(), ops.end(), [](Operand *o) {
                                                  return o->isNull || (!o->quoted && o->hasNumber);
                                              });
        for (int k = 0; k < ops.size(); ++k) {
            Operand *o = ops.at(k);
            if (!m_unknownWord.at(firstOperand + k))
                continue;
            // A bare word is a value typed without quotes: for a number field it must be
            // a number, otherwise it names a field that is not there.
            if (numeric && typeField >= 0)
                throw ModuleError(QStringLiteral("录入的数据有误!"));
            const int pos = m_operandPos.at(firstOperand + k);
            // No field name begins with a digit or a sign: it is a value that did not read.
            if (m_badNumber.at(firstOperand + k)) {
                const bool date =
                        typeField >= 0 && m_fields.at(typeField).type == FieldType::DateTime;
                throw ModuleError(parseError((date ? QStringLiteral("“%1”不是有效的日期")
                                                   : QStringLiteral("“%1”不是有效的数值"))
                                                     .arg(o->text),
                                             pos));
            }
            throw ModuleError(parseError(QStringLiteral("没有字段“%1”").arg(o->text), pos));
        }
        if (numeric && node.kind != Node::Kind::Like) {
            for (Operand *o : ops)
                if (o->field < 0 && !o->isNull && !o->hasNumber)
                    throw ModuleError(QStringLiteral("录入的数据有误!"));
        }
        node.numeric = numeric && node.kind != Node::Kind::Like;
    }

    std::shared_ptr<const Node> parsePredicate()
    {
        auto node = std::make_shared<Node>();
        const int first = int(m_operandPos.size());
        node->a = parseOperand();
        bool negated = false;
        if (peekWord("NOT")) {
            ++m_pos;
            negated = true;
            if (!peekWord("LIKE") && !peekWord("BETWEEN"))
                throw ModuleError(
                        parseError(QStringLiteral("NOT 之后应为 LIKE 或 BETWEEN"), peek().pos));
        }
        const Token t = peek();
        if (t.type == Token::Type::Op) {
            ++m_pos;
            node->kind = Node::Kind::Compare;
            const QString &op = t.text;
            node->op = op == QLatin1String("=")                                   ? Node::Op::Eq
                       : (op == QLatin1String("<>") || op == QLatin1String("!=")) ? Node::Op::Ne
                       : op == QLatin1String("<")                                 ? Node::Op::Lt
                       : op == QLatin1String("<=")                                ? Node::Op::Le
                       : op == QLatin1String(">")                                 ? Node::Op::Gt
                                                                                  : Node::Op::Ge;
            node->b = parseOperand();
            settle(*node, {&node->a, &node->b}, first);
        } else if (peekWord("LIKE")) {
            ++m_pos;
            node->kind = Node::Kind::Like;
            node->negated = negated;
            node->b = parseOperand();
            settle(*node, {&node->a, &node->b}, first);
        } else if (peekWord("BETWEEN")) {
            ++m_pos;
            node->kind = Node::Kind::Between;
            node->negated = negated;
            node->b = parseOperand();
            expectWord("AND");
            node->c = parseOperand();
            settle(*node, {&node->a, &node->b, &node->c}, first);
        } else if (peekWord("IS")) {
            ++m_pos;
            node->kind = Node::Kind::IsNull;
            if (peekWord("NOT")) {
                ++m_pos;
                node->negated = true;
            }
            expectWord("NULL");
            settle(*node, {&node->a}, first);
        } else {
            throw ModuleError(parseError(t.type == Token::Type::End
                                                 ? QStringLiteral("条件不完整")
                                                 : QStringLiteral("此处应为比较运算符"),
                                         t.pos));
        }
        return node;
    }

    static constexpr int kMaxDepth = 500;
    QList<Token> m_tokens;
    int m_pos = 0;
    int m_depth = 0;
    const QList<FieldDef> &m_fields;
    QList<int> m_operandPos;
    QList<bool> m_unknownWord;
    QList<bool> m_badNumber; ///< per operand: a bare word that begins as a number does
};

QString valueText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

// What the evaluation reads of one record: a position in the columns.
struct ColumnRow
{
    const std::vector<PacketColumn> &c;
    qsizetype record;
    bool isNull(int f) const { return size_t(f) >= c.size() || c[size_t(f)].isNull(record); }
    const QString *text(int f) const
    {
        return c[size_t(f)].type == FieldType::String ? c[size_t(f)].text(record) : nullptr;
    }
    QVariant value(int f) const { return c[size_t(f)].value(record); }
    double number(int f) const
    {
        const PacketColumn &col = c[size_t(f)];
        return col.type == FieldType::String ? value(f).toDouble() : col.number(record);
    }
    /// 1 + the text's place among the column's distinct texts; 0 when not a text column.
    quint32 textId(int f) const
    {
        return c[size_t(f)].type == FieldType::String ? c[size_t(f)].textId(record) : 0;
    }
    qsizetype textCount(int f) const { return c[size_t(f)].texts.size(); }
};

// The value of an operand for one record; false when it is null.
template<typename Row> bool numberOf(const Operand &o, const Row &r, double &out)
{
    if (o.field >= 0) {
        if (r.isNull(o.field))
            return false;
        if (const QString *t = r.text(o.field))
            return TextToFloat(*t, out);
        out = r.number(o.field);
        return true;
    }
    if (o.isNull)
        return false;
    out = o.number;
    return true;
}

// A text operand, case-folded: in place when folding changes nothing (no copy, no
// reference count); folded by hand into a buffer of its own when the text is made of
// ASCII and the common Chinese characters only (no allocation); else by Qt.
class FoldedText
{
public:
    FoldedText() = default;
    FoldedText(const FoldedText &) = delete; // view may point into buf
    FoldedText &operator=(const FoldedText &) = delete;

    QStringView view;
    QString held; ///< a value that is not stored as text, as text

    void fold(const QString &s)
    {
        const auto *p = reinterpret_cast<const char16_t *>(s.constData());
        const qsizetype n = s.size();
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t u = p[i];
            if (u < 0x80) {
                if (u >= u'A' && u <= u'Z')
                    break;
            } else if (!caseless(u)) {
                return byQt(s);
            }
        }
        if (i == n) {
            view = s;
            return;
        }
        if (n > qsizetype(std::size(m_buf)))
            return byQt(s);
        std::copy(p, p + i, m_buf);
        for (; i < n; ++i) {
            const char16_t u = p[i];
            if (u < 0x80)
                m_buf[i] = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
            else if (caseless(u))
                m_buf[i] = u;
            else
                return byQt(s);
        }
        view = QStringView(m_buf, n);
    }

private:
    // CJK unified ideographs have no case.
    static bool caseless(char16_t u) { return u >= 0x4e00 && u <= 0x9fff; }

    void byQt(const QString &s)
    {
        m_scratch = s.toCaseFolded();
        view = m_scratch;
    }

    QString m_scratch;
    char16_t m_buf[64];
};

template<typename Row> bool textOf(const Operand &o, const Row &r, FoldedText &out)
{
    if (o.field >= 0) {
        if (r.isNull(o.field))
            return false;
        if (const QString *t = r.text(o.field)) {
            out.fold(*t);
        } else {
            out.held = valueText(r.value(o.field));
            out.fold(out.held);
        }
        return true;
    }
    if (o.isNull)
        return false;
    out.view = o.folded;
    return true;
}

Tri fromBool(bool b)
{
    return b ? Tri::True : Tri::False;
}

bool compareResult(Node::Op op, int cmp)
{
    switch (op) {
    case Node::Op::Eq:
        return cmp == 0;
    case Node::Op::Ne:
        return cmp != 0;
    case Node::Op::Lt:
        return cmp < 0;
    case Node::Op::Le:
        return cmp <= 0;
    case Node::Op::Gt:
        return cmp > 0;
    case Node::Op::Ge:
        return cmp >= 0;
    }
    return false;
}

int threeWay(double x, double y)
{
    return x < y ? -1 : (x > y ? 1 : 0);
}

template<typename Row> Tri eval(const Node &n, const Row &r);

/// And and Or in three-valued logic: `decisive` ends the walk, an unknown term outweighs
/// the rest.
template<typename Row> Tri junction(const Node &n, const Row &r, Tri decisive)
{
    Tri result = decisive == Tri::False ? Tri::True : Tri::False;
    for (const auto &t : n.terms) {
        const Tri v = eval(*t, r);
        if (v == decisive)
            return decisive;
        if (v == Tri::Unknown)
            result = Tri::Unknown;
    }
    return result;
}

template<typename Row> Tri inSet(const Node &n, const Row &r)
{
    if (n.numeric) {
        double x = 0;
        if (!numberOf(n.a, r, x))
            return Tri::Unknown;
        return fromBool(n.numbers.contains(x == 0 ? 0.0 : x) != n.negated);
    }
    FoldedText x;
    if (!textOf(n.a, r, x))
        return Tri::Unknown;
    return fromBool(n.set.contains(x.view) != n.negated);
}

template<typename Row> Tri comparison(const Node &n, const Row &r)
{
    if (n.numeric) {
        double x = 0, y = 0;
        if (!numberOf(n.a, r, x) || !numberOf(n.b, r, y))
            return Tri::Unknown;
        return fromBool(compareResult(n.op, threeWay(x, y)));
    }
    FoldedText x, y;
    if (!textOf(n.a, r, x) || !textOf(n.b, r, y))
        return Tri::Unknown;
    return fromBool(compareResult(n.op, x.view.compare(y.view)));
}

template<typename Row> Tri between(const Node &n, const Row &r)
{
    bool inside = false;
    if (n.numeric) {
        double x = 0, lo = 0, hi = 0;
        if (!numberOf(n.a, r, x) || !numberOf(n.b, r, lo) || !numberOf(n.c, r, hi))
            return Tri::Unknown;
        inside = x >= lo && x <= hi;
    } else {
        FoldedText x, lo, hi;
        if (!textOf(n.a, r, x) || !textOf(n.b, r, lo) || !textOf(n.c, r, hi))
            return Tri::Unknown;
        inside = x.view.compare(lo.view) >= 0 && x.view.compare(hi.view) <= 0;
    }
    return fromBool(inside != n.negated);
}

template<typename Row> Tri eval(const Node &n, const Row &r)
{
    switch (n.kind) {
    case Node::Kind::And:
        return junction(n, r, Tri::False);
    case Node::Kind::Or:
        return junction(n, r, Tri::True);
    case Node::Kind::Not: {
        const Tri l = eval(*n.terms.front(), r);
        return l == Tri::Unknown ? l : fromBool(l == Tri::False);
    }
    case Node::Kind::InSet:
        return inSet(n, r);
    case Node::Kind::Compare:
        return comparison(n, r);
    case Node::Kind::Like: {
        FoldedText x, y;
        if (!textOf(n.a, r, x) || !textOf(n.b, r, y))
            return Tri::Unknown;
        return fromBool(LikeMatch(x.view, y.view) != n.negated);
    }
    case Node::Kind::Between:
        return between(n, r);
    case Node::Kind::IsNull: {
        bool isNull = n.a.isNull;
        if (n.a.field >= 0)
            isNull = r.isNull(n.a.field);
        return fromBool(isNull != n.negated);
    }
    case Node::Kind::Const:
        return fromBool(n.constant);
    }
    return Tri::Unknown;
}

} // namespace
} // namespace recordfilter

using namespace recordfilter;

QString FilterValueText(const QVariant &value)
{
    return valueText(value);
}

bool IsNumericField(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::Float || type == FieldType::LargeInt ||
           type == FieldType::Boolean;
}

bool LikeMatch(const QString &text, const QString &pattern)
{
    return LikeMatch(QStringView(text), QStringView(pattern));
}

bool LikeMatch(QStringView text, QStringView pattern)
{
    // Wildcard matching with one back-track point per '%': linear for the patterns the
    // builder writes ("%x%", "x%").
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    const qsizetype tn = text.size(), pn = pattern.size();
    while (t < tn) {
        if (p < pn && pattern.at(p) == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pn && (pattern.at(p) == QLatin1Char('_') || pattern.at(p) == text.at(t))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pn && pattern.at(p) == QLatin1Char('%'))
        ++p;
    return p == pn;
}

RecordFilter RecordFilter::compile(const QString &text, const QList<FieldDef> &fields)
{
    RecordFilter f;
    if (text.trimmed().isEmpty())
        return f;
    Parser parser(text, fields);
    f.m_root = parser.parseAll();
    return f;
}

bool RecordFilter::matches(const std::vector<PacketColumn> &columns, qsizetype record) const
{
    return !m_root || eval(*m_root, ColumnRow{columns, record}) == Tri::True;
}

bool RecordFilter::isLikeOn(int field) const
{
    return m_root && m_root->kind == Node::Kind::Like && !m_root->negated &&
           m_root->a.field == field && field >= 0 && m_root->b.field < 0 && !m_root->b.isNull;
}

QVector<int> RecordFilter::select(const std::vector<PacketColumn> &columns,
                                  qsizetype recordCount) const
{
    QVector<int> rows;
    rows.reserve(recordCount);
    for (qsizetype i = 0; i < recordCount; ++i)
        if (!m_root || eval(*m_root, ColumnRow{columns, i}) == Tri::True)
            rows.append(int(i));
    return rows;
}

QList<SortKey> ParseSortText(const QString &text, const QList<FieldDef> &fields)
{
    QList<SortKey> keys;
    if (text.trimmed().isEmpty())
        return keys;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2)
            throw ModuleError(QStringLiteral("排序条件有误：“%1”").arg(part.trimmed()));
        SortKey key;
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).name.compare(words.at(0), Qt::CaseInsensitive) == 0)
                key.field = i;
        if (key.field < 0)
            throw ModuleError(QStringLiteral("排序条件有误：没有字段“%1”").arg(words.at(0)));
        if (words.size() == 2) {
            if (words.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                key.descending = true;
            else if (words.at(1).compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                throw ModuleError(QStringLiteral("排序条件有误：“%1”").arg(part.trimmed()));
        }
        keys.append(key);
    }
    return keys;
}

namespace {
// The values of one sort key, extracted once so the comparisons touch no QVariant. Texts
// become ranks: the distinct values (few, in a result of bill lines) are sorted once and
// the rows then compare as integers.
struct KeyColumn
{
    bool numeric = false;
    bool descending = false;
    std::vector<double> numbers;
    std::vector<int> ranks;
    std::vector<char> nulls;
};
} // namespace

const QCollator &TextCollator()
{
    // Qt built with ICU (Debian's is) orders zh by pinyin; without ICU QCollator falls
    // back to the C library's collation, where Chinese stays in code point order.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

namespace {
// Ranks the distinct texts of a sort key (by key.ranks, indexes into distinct) in the
// order the user expects, and puts each row's rank in its place; then sorts the rows.
void rankAndSort(QVector<int> &rows, std::vector<KeyColumn> &cols,
                 std::vector<std::vector<QString>> &distinctOf);

// The key columns of the rows, read through row(r) (a ColumnRow).
template<typename RowAt>
void extractKeys(const QVector<int> &rows, size_t n, const QList<FieldDef> &fields,
                 const QList<SortKey> &keys, RowAt row, std::vector<KeyColumn> &cols,
                 std::vector<std::vector<QString>> &distinctOf)
{
    for (int k = 0; k < keys.size(); ++k) {
        KeyColumn &c = cols[size_t(k)];
        const int f = keys.at(k).field;
        c.descending = keys.at(k).descending;
        c.numeric = IsNumericField(fields.at(f).type);
        c.nulls.assign(n, 0);
        if (c.numeric)
            c.numbers.assign(n, 0.0);
        else
            c.ranks.assign(n, 0);
        QHash<QString, int> ids;
        std::vector<QString> &distinct = distinctOf[size_t(k)];
        // A text column's own distinct texts stand for the values, without hashing them.
        std::vector<int> byTextId;
        for (int r : rows) {
            const auto at = row(r);
            if (at.isNull(f)) {
                c.nulls[size_t(r)] = 1;
                continue;
            }
            if (c.numeric) {
                c.numbers[size_t(r)] = at.number(f);
                continue;
            }
            if (const quint32 id = at.textId(f)) {
                if (byTextId.empty())
                    byTextId.assign(size_t(at.textCount(f)) + 1, -1);
                int &d = byTextId[id];
                if (d < 0) {
                    d = int(distinct.size());
                    distinct.push_back(at.text(f)->toCaseFolded());
                }
                c.ranks[size_t(r)] = d;
                continue;
            }
            // Keyed on the value as stored (shared, not copied); folding waits for the
            // distinct values.
            const QString *stored = at.text(f);
            const QString text = stored ? *stored : valueText(at.value(f));
            auto it = ids.constFind(text);
            if (it == ids.constEnd()) {
                it = ids.insert(text, int(distinct.size()));
                distinct.push_back(text.toCaseFolded());
            }
            c.ranks[size_t(r)] = it.value();
        }
    }
}
} // namespace

void SortRows(QVector<int> &rows, const std::vector<PacketColumn> &columns, qsizetype recordCount,
              const QList<FieldDef> &fields, const QList<SortKey> &keys)
{
    if (keys.isEmpty() || rows.size() < 2)
        return;
    std::vector<KeyColumn> cols(keys.size());
    std::vector<std::vector<QString>> distinct(keys.size());
    extractKeys(
            rows, size_t(recordCount), fields, keys,
            [&columns](int r) {
                return ColumnRow{columns, r};
            },
            cols, distinct);
    rankAndSort(rows, cols, distinct);
}

namespace {
void rankAndSort(QVector<int> &rows, std::vector<KeyColumn> &cols,
                 std::vector<std::vector<QString>> &distinctOf)
{
    for (size_t k = 0; k < cols.size(); ++k) {
        KeyColumn &c = cols[k];
        const std::vector<QString> &distinct = distinctOf[k];
        if (!c.numeric) {
            // Chinese texts in pinyin order (可乐, 雪碧, 牙刷), by the zh collation of ICU;
            // Latin letters and digits keep their usual order.
            const QCollator &collator = TextCollator();
            std::vector<QCollatorSortKey> keys;
            keys.reserve(distinct.size());
            for (const QString &text : distinct)
                keys.push_back(collator.sortKey(text));
            std::vector<int> order(distinct.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = int(i);
            // ICU's zh order puts Chinese before Latin letters; a Chinese user's lists
            // (and spreadsheets) put texts that start with a Latin letter or digit first.
            std::vector<char> han(distinct.size());
            for (size_t i = 0; i < distinct.size(); ++i)
                han[i] = !distinct[i].isEmpty() && distinct[i].at(0).script() == QChar::Script_Han;
            std::sort(order.begin(), order.end(), [&keys, &distinct, &han](int x, int y) {
                if (han[size_t(x)] != han[size_t(y)])
                    return han[size_t(x)] < han[size_t(y)];
                const int k = keys[size_t(x)].compare(keys[size_t(y)]);
                return k != 0 ? k < 0 : distinct[size_t(x)] < distinct[size_t(y)];
            });
            // Values equal but for case share a rank, so their rows keep record order.
            std::vector<int> rankOf(distinct.size());
            int rank = 0;
            for (size_t i = 0; i < order.size(); ++i) {
                if (i > 0 && distinct[size_t(order[i])] != distinct[size_t(order[i - 1])])
                    ++rank;
                rankOf[size_t(order[i])] = rank;
            }
            for (int r : rows)
                if (!c.nulls[size_t(r)])
                    c.ranks[size_t(r)] = rankOf[size_t(c.ranks[size_t(r)])];
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [&cols](int x, int y) {
        for (const KeyColumn &c : cols) {
            const bool nx = c.nulls[size_t(x)], ny = c.nulls[size_t(y)];
            int cmp = 0;
            if (nx || ny)
                cmp = nx == ny ? 0 : (nx ? -1 : 1);
            else if (c.numeric)
                cmp = threeWay(c.numbers[size_t(x)], c.numbers[size_t(y)]);
            else
                cmp = c.ranks[size_t(x)] - c.ranks[size_t(y)];
            if (cmp != 0)
                return c.descending ? cmp > 0 : cmp < 0;
        }
        return false;
    });
}
} // namespace
