#include "ModuleFont.h"

#include <QStringList>

namespace {
// 宋体 where the host has it; otherwise a CJK font, or Chinese draws as boxes.
QStringList songtiFamilies()
{
    return {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
}
} // namespace

QFont moduleFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(songtiFamilies());
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont songtiPointFont(int pointSize)
{
    QFont f;
    f.setFamilies(songtiFamilies());
    f.setPointSize(pointSize);
    return f;
}
