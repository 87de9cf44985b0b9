/*
 * Formats a double by a display pattern such as "#,##0.00" or "positive;negative;zero". format
 * splits the pattern into sections at semicolons outside quotes, parses each into a Section, and
 * rounds the magnitude into integer and fraction digit strings with roundedDigits. It then chooses
 * a section. The third section is used when the value rounds to zero under the first section's
 * decimals. The second is used for negatives. Otherwise a minus sign goes before the first
 * section's output. applySection pads, groups and trims the digits between the section's prefix
 * and suffix. Empty patterns and non-finite values fall back to plain.
 */
#include "ReportNumberFormat.h"

#include <QStringList>

#include <cmath>

namespace {
// One parsed section. prefix is the literal text before the first placeholder or point, and suffix
// is the literal text after the last. minInt counts the '0's before the point. minDec is the
// position of the last '0' after the point. maxDec counts all placeholders after the point. For
// "$#,##0.00 kg" these are "$", " kg", 1, 2, 2, with thousands set.
struct Section
{
    QString prefix;
    QString suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool thousands = false;
    bool hasPlaceholder = false;
};

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

// Splits at ";" outside quotes.
QStringList splitSections(const QString &pattern)
{
    // Quote characters stay in each section's text so parseSection can strip them later. A pattern
    // with no ';' yields one section. "0;" yields two, the second empty, and format treats an
    // empty section as absent.
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// Worked example, "0.#0": '0' gives minInt 1, and '.' sets afterPoint. '#' makes decPlaces 1. The
// final '0' makes decPlaces 2 and minDec 2, so both decimals are always shown.
Section parseSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    bool seenPlaceholder = false;
    int decPlaces = 0;
    QString literal;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (isPlaceholder(c)) {
            if (!seenPlaceholder)
                s.prefix = literal;
            // Text between placeholders has no place in these formats; it is dropped.
            literal.clear();
            seenPlaceholder = true;
            if (afterPoint) {
                ++decPlaces;
                if (c == u'0')
                    s.minDec = decPlaces;
            } else if (c == u'0') {
                ++s.minInt;
            }
        } else if (c == u'.' && !afterPoint) {
            // A leading point as in ".00" also ends the prefix and marks the section as having a
            // placeholder, so it formats digits rather than printing literal text.
            if (!seenPlaceholder) {
                s.prefix = literal;
                literal.clear();
            }
            afterPoint = true;
            seenPlaceholder = true;
        } else if (c == u',' && seenPlaceholder && !afterPoint) {
            s.thousands = true;
        } else {
            literal += c;
        }
    }
    s.maxDec = decPlaces;
    s.hasPlaceholder = seenPlaceholder;
    // With no placeholder at all, for example "\"none\"", the whole literal goes to prefix. format
    // then returns that text as is for such a section.
    if (seenPlaceholder)
        s.suffix = literal;
    else
        s.prefix = literal;
    return s;
}

// The decimal digits of a >= 0 with 15 significant digits, rounded half away from zero to
// decimals places: integer part and fraction part as digit strings.
void roundedDigits(double a, int decimals, QString &intPart, QString &fracPart)
{
    // Rounding works on this 15-significant-digit decimal text, not on the binary value. So 2.675,
    // written as 2.67500000000000e+00, rounds to 2.68 at two decimals.
    const QString e = QString::number(a, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf(u'e');
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exp = e.mid(ePos + 1).toInt();
    // Worked example, 0.0456 at 2 decimals: exp is -2 and intDigits is -1, so one '0' is
    // prepended, giving "0456…" with intDigits 0. keep is 2, digit 2 is '5', so the result rounds
    // up to "05". The integer part is "" and the fraction is "05".
    int intDigits = exp + 1;
    if (intDigits <= 0) {
        digits.prepend(QString(-intDigits, u'0'));
        intDigits = 0;
    }
    // Values of 1e15 and above have more integer places than the 15 digits, so zeros fill them
    // out.
    if (digits.size() < intDigits)
        digits.append(QString(intDigits - digits.size(), u'0'));
    const qsizetype keep = intDigits + decimals;
    // a is never negative here, so rounding a '5' or more upward is rounding half away from zero.
    bool roundUp = digits.size() > keep && digits.at(keep) >= u'5';
    digits.truncate(keep);
    if (digits.size() < keep)
        digits.append(QString(keep - digits.size(), u'0'));
    for (qsizetype i = digits.size() - 1; roundUp && i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            roundUp = false;
        }
    }
    // The carry ran off the left end, as with 9.995 at 2 decimals: "999" becomes "000", and the
    // prepended '1' gives "10" and "00".
    if (roundUp) {
        digits.prepend(u'1');
        ++intDigits;
    }
    intPart = digits.left(intDigits);
    fracPart = digits.mid(intDigits);
}

// Tells format whether the value rounded to zero. For example, -0.004 with "0.00" gives "0" and
// "00", so it prints with no minus and may use the zero section.
bool allZero(const QString &a, const QString &b)
{
    for (const QChar c : a + b)
        if (c != u'0')
            return false;
    return true;
}

QString applySection(const Section &s, const QString &intDigits, const QString &fracDigits)
{
    QString intPart = intDigits;
    // Leading zeros are stripped, then padded back to minInt. With "#.00", 0.5 gives ".50", while
    // "0.00" gives "0.50".
    while (!intPart.isEmpty() && intPart.front() == u'0')
        intPart.remove(0, 1);
    if (intPart.size() < s.minInt)
        intPart.prepend(QString(s.minInt - intPart.size(), u'0'));
    // Commas go in from the right every three digits. For "1234567", i is 4 and then 1, giving
    // "1,234,567".
    if (s.thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, u',');
    QString frac = fracDigits;
    // Trailing zeros are trimmed only down to minDec. With "0.0#", 1.50 gives fraction "50",
    // trimmed to "5", so the result is "1.5". An empty fraction also drops the point.
    while (frac.size() > s.minDec && frac.endsWith(u'0'))
        frac.chop(1);
    QString out = s.prefix + intPart;
    if (!frac.isEmpty())
        out += u'.' + frac;
    return out + s.suffix;
}
} // namespace

QString ReportNumberFormat::plain(double value)
{
    // A double compares equal to zero for both 0.0 and -0.0, so both print "0".
    if (value == 0)
        return QStringLiteral("0"); // no "-0"
    return QString::number(value, 'g', 15);
}

QString ReportNumberFormat::format(double value, const QString &pattern)
{
    // NaN and infinities have no digits to place in a section, so they get plain text.
    if (pattern.isEmpty() || !std::isfinite(value))
        return plain(value);
    const QStringList texts = splitSections(pattern);
    QList<Section> sections;
    for (const QString &t : texts)
        sections << parseSection(t);
    const Section &positive = sections.at(0);
    QString intDigits;
    QString fracDigits;
    // The first section's decimals decide whether the value counts as zero, even when another
    // section is then used.
    roundedDigits(std::fabs(value), positive.maxDec, intDigits, fracDigits);
    const bool zero = allZero(intDigits, fracDigits);
    // A zero section is taken only when it exists and is non-empty. The digits are rebuilt from 0
    // with that section's own decimal count.
    if (zero && sections.size() >= 3 && !texts.at(2).isEmpty()) {
        const Section &z = sections.at(2);
        roundedDigits(0, z.maxDec, intDigits, fracDigits);
        return z.hasPlaceholder ? applySection(z, intDigits, fracDigits) : z.prefix;
    }
    if (value < 0 && !zero) {
        // A negative section supplies its own sign, if any, as literal text. Its digits are
        // re-rounded with its own decimal count.
        if (sections.size() >= 2 && !texts.at(1).isEmpty()) {
            const Section &n = sections.at(1);
            roundedDigits(std::fabs(value), n.maxDec, intDigits, fracDigits);
            return n.hasPlaceholder ? applySection(n, intDigits, fracDigits) : n.prefix;
        }
        // The minus goes in front of the first section's prefix. For example, "$0.00" with -1.5
        // gives "-$1.50".
        return u'-' + applySection(positive, intDigits, fracDigits);
    }
    return applySection(positive, intDigits, fracDigits);
}
