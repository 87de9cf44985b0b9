#pragma once
// Whole-pack and loose-unit arithmetic, reckoned on the decimals as typed: the bill's
// quantities and the grids that show them.

#include <QString>

/// Rounds value to decimals places with halves away from zero, judging "half" on the
/// shortest decimal text of the value (2.675 rounds to 2.68 although its binary value
/// lies just below).
double RoundHalfUp(int decimals, double value);

/// value rounded as RoundHalfUp rounds it, written with exactly decimals places ("2.68").
QString FormatRounded(int decimals, double value);

/// Splits the total held in loose into whole packs and loose units: with a ratio above 1
/// whole becomes the whole packs in it and loose the rest, reckoned on the decimal values
/// so that a total is never moved; otherwise both stay as they are. False, with whole and loose as
/// far as they got, when the numbers are not finite.
bool SplitWholeLoose(double &whole, double &loose, double ratio);

/// whole × ratio + loose, reckoned on the decimal values; 0 when whole and loose are both 0.
double TotalQuantity(double ratio, double whole, double loose);

/// a × b reckoned on the decimal values (as RoundHalfUp reads them) and rounded to decimals
/// places, halves away from zero: 1.15 × 0.5 is 0.58 although both binary values lie below.
/// NaN when either is not finite or the product would not fit.
double ProductRounded(int decimals, double a, double b);
