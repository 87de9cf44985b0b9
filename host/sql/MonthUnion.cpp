/*
 * Splits a union of per-month selects into one statement per month, in the order the outer ORDER
 * BY returns them. split tokenizes the text and checks the outer frame with expect and
 * dateLedOrder. It then cuts the parentheses' contents into members with membersOf and gives each
 * member the month that monthOf finds. Each statement is that member wrapped in the text before
 * and after the parentheses. Any shape it does not recognise answers false and leaves statements
 * untouched.
 */
#include "MonthUnion.h"

#include "SqlTokens.h"

#include <QRegularExpression>
#include <map>

using namespace sqltokens;

namespace {

/// The one month whose tables the tokens from to to read, or an empty text.
QString monthOf(const QList<Token> &t, int from, int to)
{
    static const QRegularExpression table(QStringLiteral("^tb([0-9]{6})_"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString month;
    for (int i = from; i < to; ++i) {
        if (t[i].kind != Tok::Word && t[i].kind != Tok::Quoted)
            continue;
        // Quoted names are unquoted first, so a quoted month table counts like a bare one.
        const auto m = table.match(t[i].kind == Tok::Quoted ? unquotedName(t[i]) : t[i].text);
        if (!m.hasMatch())
            continue;
        // A member that reads two months cannot be handed on as a single month, so the mixture
        // answers empty.
        if (!month.isEmpty() && month != m.captured(1))
            return QString();
        month = m.captured(1);
    }
    return month;
}

/// The members' token ranges inside the parentheses open..close, split at "union all";
/// empty when anything else joins them or orders or limits them there.
QList<std::pair<int, int>> membersOf(const QList<Token> &t, int open, int close)
{
    QList<std::pair<int, int>> members;
    int from = open + 1;
    const int depth = t[open].depth + 1;
    for (int i = open + 1; i < close; ++i) {
        // Only words at the members' own depth count, so a union or order inside a member's
        // subquery stays that member's.
        if (t[i].depth != depth || t[i].kind != Tok::Word)
            continue;
        // An order or limit at this depth applies to the whole union, and except or intersect
        // combine rows across months, so per-month statements would change the result.
        if (isWord(t[i], "order") || isWord(t[i], "limit") || isWord(t[i], "offset") ||
            isWord(t[i], "fetch") || (isCompound(t[i]) && !isWord(t[i], "union")))
            return {};
        if (!isWord(t[i], "union"))
            continue;
        const int all = nextSig(t, i);
        // A union without all drops duplicates across months, which separate statements could not
        // do.
        if (all < 0 || !isWord(t[all], "all"))
            return {};
        members.append({from, i});
        from = all + 1;
        // Jumping to the all lets the loop's ++i resume just past it.
        i = all;
    }
    members.append({from, close});
    return members;
}

/// A name as the order gives it, without what qualifies it.
QString nameOf(const Token &t)
{
    if (t.kind == Tok::Quoted)
        return unquotedName(t);
    return t.text.mid(t.text.lastIndexOf(u'.') + 1);
}

bool isDirection(const Token &t)
{
    return isWord(t, "asc") || isWord(t, "desc");
}

/// The order after token by: true when it is led by the bill date (*descending as it goes)
/// and holds nothing but names and directions to the end.
bool dateLedOrder(const QList<Token> &t, int by, bool *descending)
{
    int i = nextSig(t, by);
    for (int item = 0;; ++item) {
        QString name;
        while (i >= 0 &&
               (t[i].kind == Tok::Quoted || (t[i].kind == Tok::Word && !isDirection(t[i])))) {
            // For a qualified name such as a.f_zdrq, the loop leaves only the part after the last
            // dot.
            name = nameOf(t[i]);
            i = nextSig(t, i);
            if (i < 0 || !isPunct(t[i], "."))
                break;
            i = nextSig(t, i);
        }
        if (name.isEmpty())
            return false;
        bool desc = false;
        if (i >= 0 && isDirection(t[i])) {
            desc = isWord(t[i], "desc");
            i = nextSig(t, i);
        }
        if (item == 0) {
            // Only the first item must be the date; the later items are copied unchanged into each
            // statement through the tail.
            if (name.compare(QLatin1String("f_zdrq"), Qt::CaseInsensitive) != 0)
                return false;
            *descending = desc;
        }
        // The order may end at the end of the text or at a final semicolon.
        if (i < 0 || (isPunct(t[i], ";") && nextSig(t, i) < 0))
            return true;
        if (!isPunct(t[i], ","))
            return false;
        i = nextSig(t, i);
    }
}

} // namespace

bool MonthUnion::split(const QString &sql, QStringList *statements)
{
    QList<Token> t;
    QString error;
    if (!tokenize(sql, &t, &error))
        return false;
    int i = nextSig(t, -1);
    // expect steps past a token that matched; it is false when the token did not match or nothing
    // follows.
    const auto expect = [&](bool ok) {
        if (ok)
            i = nextSig(t, i);
        return ok && i >= 0;
    };
    if (i < 0 || !expect(isWord(t[i], "select")) || !expect(isPunct(t[i], "*")) ||
        !expect(isWord(t[i], "from")) || !isPunct(t[i], "("))
        return false;
    const int open = i;
    const int close = scopeEnd(t, open + 1);
    if (close <= open + 1 || close >= t.size() || !isPunct(t[close], ")"))
        return false;
    // The derived table's name, then the order.
    i = nextSig(t, close);
    if (i >= 0 && isWord(t[i], "as"))
        i = nextSig(t, i);
    if (i < 0 || (t[i].kind != Tok::Word && t[i].kind != Tok::Quoted))
        return false;
    i = nextSig(t, i);
    bool descending = false;
    if (i < 0 || !expect(isWord(t[i], "order")) || !isWord(t[i], "by") ||
        !dateLedOrder(t, i, &descending))
        return false;
    const QList<std::pair<int, int>> members = membersOf(t, open, close);
    if (members.size() < 2)
        return false;
    std::map<QString, QString> byMonth;
    // head ends with the "(" and tail starts at the ")", so every statement keeps the alias and
    // the order.
    const QString head = sql.left(t[open].pos + 1);
    const QString tail = sql.mid(t[close].pos);
    for (const auto &[from, to] : members) {
        const QString month = monthOf(t, from, to);
        // Two members of one month would share a map key, so the statement is refused rather than
        // merged.
        if (month.isEmpty() || byMonth.count(month))
            return false;
        // to is the union token or the closing parenthesis, so each member's text stops just
        // before it.
        const int end = to < t.size() ? t[to].pos : int(sql.size());
        byMonth[month] = head + sql.mid(t[from].pos, end - t[from].pos) + tail;
    }
    statements->clear();
    // std::map visits the yyyymm keys in calendar order; prepending reverses it, so 202401 and
    // 202402 give the 202402 statement first when the date descends.
    for (const auto &[month, statement] : byMonth) {
        if (descending)
            statements->prepend(statement);
        else
            statements->append(statement);
    }
    return true;
}
