#pragma once
// Colours are kept as the configuration file writes them: a decimal integer with red in
// the low byte, then green, then blue.

#include <QColor>

namespace ColorRef {
inline constexpr int Green = 32768;
inline constexpr int DesignColour = 14614267;
inline constexpr int White = 16777215;
inline constexpr int Black = 0;
inline constexpr int InfoBk = 14811135; // tooltip background, RGB(255,255,225)
inline constexpr int BtnFace = 15790320; // RGB(240,240,240)

inline QColor toQColor(int ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}
inline int fromQColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}
} // namespace ColorRef
