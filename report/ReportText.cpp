/*
 * Splits report texts into literal runs and classified bracketed place holders. parse scans for
 * each "[" and the next "]", hands the inside to classify, and joins everything else, empty
 * brackets included, into as few literal tokens as it can. hasPlaceholders asks parse whether any
 * token that is not a literal came out.
 */
#include "ReportText.h"

#include <QRegularExpression>

namespace {
// Keywords are matched on the trimmed inside without regard to letter case, and before any field
// pattern, so "[page#]" is a page number, not a variable.
ReportToken classify(const QString &inner)
{
    ReportToken t;
    const QString name = inner.trimmed();
    if (name.compare(u"Page#", Qt::CaseInsensitive) == 0) {
        t.kind = ReportToken::Kind::PageNumber;
        return t;
    }
    if (name.compare(u"TotalPages", Qt::CaseInsensitive) == 0 ||
        name.compare(u"TotalPages#", Qt::CaseInsensitive) == 0) {
        t.kind = ReportToken::Kind::TotalPages;
        return t;
    }
    if (name.compare(u"Line#", Qt::CaseInsensitive) == 0) {
        t.kind = ReportToken::Kind::LineNumber;
        return t;
    }
    // Dataset."field", or Dataset.field when the name needs no quotes.
    static const QRegularExpression field(
            QStringLiteral(R"re(^(\w+)\s*\.\s*(?:"([^"]*)"|(\w+))$)re"),
            QRegularExpression::UseUnicodePropertiesOption);
    // SUM is stripped first and the field pattern is tried on its argument: "SUM(Stock.qty)" gives
    // Sum with dataset Stock and field qty, while "SUM(total)" matches no field and becomes the
    // Variable named "SUM(total)".
    static const QRegularExpression sum(QStringLiteral(R"re(^SUM\s*\((.*)\)$)re"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch s = sum.match(name);
    const QRegularExpressionMatch m = field.match(s.hasMatch() ? s.captured(1).trimmed() : name);
    if (m.hasMatch()) {
        t.kind = s.hasMatch() ? ReportToken::Kind::Sum : ReportToken::Kind::Field;
        t.dataset = m.captured(1);
        // Group 2 is the quoted name and group 3 the bare one; an empty quoted name "" leaves both
        // empty, so the field is empty.
        t.field = m.capturedLength(2) > 0 ? m.captured(2) : m.captured(3);
        return t;
    }
    // Anything else, spaces inside the name included, is kept as a variable name after trimming.
    t.kind = ReportToken::Kind::Variable;
    t.text = name;
    return t;
}
} // namespace

QList<ReportToken> ReportText::parse(const QString &text)
{
    QList<ReportToken> tokens;
    QString literal;
    // Literal pieces gather in literal and go out as one token only when a place holder follows or
    // the text ends, so no empty literal token is emitted.
    auto flush = [&] {
        if (!literal.isEmpty()) {
            tokens << ReportToken{ReportToken::Kind::Literal, literal, {}, {}};
            literal.clear();
        }
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0)
            break;
        // The search starts after the "[", so "[a[b]" reads "a[b" as the inside and classifies it
        // as a variable.
        const qsizetype close = text.indexOf(u']', open + 1);
        // With no "]" after it, the "[" and everything after it are left to the tail append below.
        if (close < 0)
            break;
        literal += text.mid(i, open - i);
        const QString inner = text.mid(open + 1, close - open - 1);
        // An empty or blank "[ ]" stays literal and joins the text around it: "A[ ]B" gives the
        // single literal "A[ ]B".
        if (inner.trimmed().isEmpty()) {
            literal += text.mid(open, close - open + 1);
        } else {
            flush();
            tokens << classify(inner);
        }
        i = close + 1;
    }
    literal += text.mid(i);
    flush();
    return tokens;
}

bool ReportText::hasPlaceholders(const QString &text)
{
    for (const ReportToken &t : parse(text))
        if (t.kind != ReportToken::Kind::Literal)
            return true;
    return false;
}
