#pragma once
// Whole-pack and loose-unit arithmetic shared by the three bill screens (QuantityMath.h,
// without a widget). The cursor moves over the bill grids live with the grid
// (GridNavigation.h).

#include "QuantityMath.h"

#include <QString>

/// The same routine CommonRoutines.h declares, for units that only include this one.
void ZeroFill(int width, bool truncate, QString &result, qint64 value);
