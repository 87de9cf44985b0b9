#include "GridRoutines.h"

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

} // namespace

double RoundHalfUp(int decimals, double value)
{
    if (!std::isfinite(value))
        return value;
    const int n = qMax(decimals, 0);
    const bool negative = value < 0;
    double x = negative ? -value : value;

    const QString s = plainDecimalText(x);
    const qsizetype dot = s.indexOf(u'.');
    if (dot >= 0 && s.endsWith(u'5')) {
        const qsizetype k = s.size() - dot - 1;
        // Nudge a half that binary cannot hold exactly (2.675 is 2.67499999...) over the
        // edge so that the formatting below rounds it up.
        if (k > n)
            x += std::pow(10.0, -double(k + 2));
    }
    const double r = QString::number(x, 'f', n).toDouble();
    return negative ? -r : r;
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
    const double packs = total / ratio;
    double w = std::trunc(packs);
    // A total that is an exact number of packs in decimal may divide to just below it in
    // binary (3.6 / 1.2 = 2.9999999999999996); count the pack it obviously holds.
    const double nearest = std::round(packs);
    if (std::fabs(packs - nearest) <= 1e-9 * qMax(1.0, std::fabs(packs)))
        w = nearest;
    whole = w;
    double rest = total - w * ratio;
    if (std::fabs(rest) <= 1e-9 * qMax(1.0, std::fabs(total)))
        rest = 0;
    loose = rest;
    return std::isfinite(whole) && std::isfinite(loose);
}

double TotalQuantity(double ratio, double whole, double loose)
{
    if (whole == 0 && loose == 0)
        return 0;
    return whole * ratio + loose;
}
