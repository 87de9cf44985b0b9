#include "QuantityMath.h"

#include <cmath>

namespace {

// The value as its shortest decimal text (up to 15 significant digits), always in plain
// notation so that the digits after the point can be counted: 5e-05 reads 0.00005.
QString plainDecimalText(double x)
{
    const QString s = QString::number(x, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0)
        return s;
    const QString mantissa = s.left(e);
    const int exponent = s.mid(e + 1).toInt();
    QString digits = mantissa;
    digits.remove(u'.');
    const qsizetype dot = mantissa.indexOf(u'.');
    const qsizetype point = (dot < 0 ? mantissa.size() : dot) + exponent;
    if (point <= 0)
        return QStringLiteral("0.") + QString(-point, u'0') + digits;
    if (point >= digits.size())
        return digits + QString(point - digits.size(), u'0');
    return digits.left(point) + u'.' + digits.mid(point);
}

__extension__ typedef __int128 Int128;

// A decimal value held exactly: units / 10^scale.
struct Scaled
{
    Int128 units = 0;
    int scale = 0;
};

// Far beyond any quantity; keeps every product below inside 128 bits.
constexpr int kMaxDigits = 36;

Int128 tenTo(int n)
{
    Int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int digitCount(Int128 v)
{
    if (v < 0)
        v = -v;
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The value as the decimal it was typed as: its shortest text of up to 15 significant digits.
bool toScaled(double x, Scaled &out)
{
    if (!std::isfinite(x))
        return false;
    QString s = plainDecimalText(x);
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);
    const qsizetype dot = s.indexOf(u'.');
    const int scale = dot < 0 ? 0 : int(s.size() - dot - 1);
    s.remove(u'.');
    while (s.size() > 1 && s.front() == u'0')
        s.remove(0, 1);
    if (s.size() > kMaxDigits || scale > kMaxDigits)
        return false;
    Int128 units = 0;
    for (QChar c : s) {
        if (!c.isDigit())
            return false;
        units = units * 10 + (c.unicode() - u'0');
    }
    out.units = negative ? -units : units;
    out.scale = scale;
    return true;
}

// units / 10^scale written with exactly scale decimals; no sign on zero.
QString scaledText(Int128 units, int scale)
{
    const bool negative = units < 0;
    Int128 v = negative ? -units : units;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v > 0);
    if (digits.size() <= scale)
        digits.prepend(QString(scale - digits.size() + 1, u'0'));
    if (scale > 0)
        digits.insert(digits.size() - scale, u'.');
    return negative && units != 0 ? QStringLiteral("-") + digits : digits;
}

double scaledValue(Int128 units, int scale)
{
    return scaledText(units, scale).toDouble();
}

// Both values on one scale; false when that would not fit.
bool commonScale(const Scaled &a, const Scaled &b, Int128 &ua, Int128 &ub, int &scale)
{
    scale = qMax(a.scale, b.scale);
    if (digitCount(a.units) + scale - a.scale > kMaxDigits ||
        digitCount(b.units) + scale - b.scale > kMaxDigits)
        return false;
    ua = a.units * tenTo(scale - a.scale);
    ub = b.units * tenTo(scale - b.scale);
    return true;
}

// units / 10^scale rounded to n decimals, halves away from zero.
Int128 roundScaled(Int128 units, int scale, int n)
{
    if (scale <= n)
        return units * tenTo(n - scale);
    const Int128 div = tenTo(scale - n);
    const bool negative = units < 0;
    const Int128 v = negative ? -units : units;
    Int128 q = v / div;
    if ((v % div) * 2 >= div)
        ++q;
    return negative ? -q : q;
}

} // namespace

double RoundHalfUp(int decimals, double value)
{
    const int n = qMax(decimals, 0);
    Scaled s;
    if (!toScaled(value, s) || n > kMaxDigits - 15)
        return value;
    return scaledValue(roundScaled(s.units, s.scale, n), n);
}

QString FormatRounded(int decimals, double value)
{
    const int n = qMax(decimals, 0);
    Scaled s;
    if (!toScaled(value, s) || n > kMaxDigits - 15)
        return QString::number(value, 'f', n);
    return scaledText(roundScaled(s.units, s.scale, n), n);
}

bool SplitWholeLoose(double &whole, double &loose, double ratio)
{
    const double total = loose;
    if (!std::isfinite(total) || std::isnan(ratio))
        return false;
    if (!(ratio > 1))
        return true;
    if (!std::isfinite(ratio))
        return false;
    // On the decimals as typed, so that no tolerance can move a total: 1200000011 by 12 is
    // 100000000 packs and 11, 3.6 by 1.2 is 3 packs.
    Scaled t;
    Scaled r;
    Int128 ut = 0;
    Int128 ur = 0;
    int scale = 0;
    if (toScaled(total, t) && toScaled(ratio, r) && commonScale(t, r, ut, ur, scale)) {
        const Int128 packs = ut / ur; // truncates toward zero
        whole = scaledValue(packs, 0);
        loose = scaledValue(ut - packs * ur, scale);
        return true;
    }
    // Beyond 36 digits no quantity is typed; plain binary arithmetic will do there.
    whole = std::trunc(total / ratio);
    loose = total - whole * ratio;
    return std::isfinite(whole) && std::isfinite(loose);
}

double TotalQuantity(double ratio, double whole, double loose)
{
    if (whole == 0 && loose == 0)
        return 0;
    Scaled w;
    Scaled r;
    Scaled l;
    if (toScaled(whole, w) && toScaled(ratio, r) && toScaled(loose, l) &&
        digitCount(w.units) + digitCount(r.units) <= kMaxDigits) {
        // The product's scale is the sum of both; the loose units join on a common scale.
        const Scaled product{w.units * r.units, w.scale + r.scale};
        Int128 up = 0;
        Int128 ul = 0;
        int scale = 0;
        if (product.scale <= kMaxDigits && commonScale(product, l, up, ul, scale))
            return scaledValue(up + ul, scale);
    }
    return whole * ratio + loose;
}

namespace {

// The common case of a price or quantity with a few decimals, without going through text:
// x is n / 10^scale when that decimal converts to exactly x (its shortest text then reads
// the same).
bool fewDecimals(double x, Scaled &out)
{
    constexpr double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    for (int scale = 0; scale < 7; ++scale) {
        const double v = x * kTens[scale];
        if (!(std::fabs(v) < 9e15))
            return false;
        const double n = std::nearbyint(v);
        if (n / kTens[scale] == x) {
            out.units = Int128(static_cast<long long>(n));
            out.scale = scale;
            return true;
        }
    }
    return false;
}

} // namespace

double ProductRounded(int decimals, double a, double b)
{
    const int n = qMax(decimals, 0);
    Scaled sa;
    Scaled sb;
    if ((!fewDecimals(a, sa) && !toScaled(a, sa)) || (!fewDecimals(b, sb) && !toScaled(b, sb)))
        return std::nan("");
    if (digitCount(sa.units) + digitCount(sb.units) > kMaxDigits ||
        sa.scale + sb.scale > kMaxDigits || n > kMaxDigits - 15)
        return std::nan("");
    const Int128 product = roundScaled(sa.units * sb.units, sa.scale + sb.scale, n);
    if (n <= 6 && product < Int128(9e15) && product > -Int128(9e15)) {
        constexpr double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
        return double(static_cast<long long>(product)) / kTens[n];
    }
    return scaledValue(product, n);
}
