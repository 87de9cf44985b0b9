#pragma once
// The fonts of the module's screens and dialogs.

#include <QFont>

/// The font of the module's screens: 12-pixel 宋体, falling back to a CJK font.
QFont moduleFont(int pixelSize = 12, bool bold = false);
/// 宋体 at a point size, as the dialogs use it.
QFont songtiPointFont(int pointSize);
