#pragma once
// Colours are kept as the configuration file writes them: a decimal integer with red in
// the low byte, then green, then blue. System colours (button face, tooltip background)
// are negative sentinels, resolved through the application palette when drawn, so that a
// panel "in clBtnFace" can be told from one painted the same grey.

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace ColorRef {
inline constexpr int Green = 32768;
inline constexpr int DesignColour = 14614267;
inline constexpr int White = 16777215;
inline constexpr int Black = 0;
inline constexpr int Yellow = 65535;
inline constexpr int BtnFace = -16777201; // system colour: button face
inline constexpr int InfoBk = -16777192;  // system colour: tooltip background

inline QColor toQColor(int ref)
{
    if (ref == BtnFace)
        return QApplication::palette().color(QPalette::Button);
    if (ref == InfoBk)
        return QColor(255, 255, 225);
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}
inline int fromQColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}
} // namespace ColorRef
