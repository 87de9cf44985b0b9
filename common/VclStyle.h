#pragma once
// What the stand-in controls share in drawing themselves; for their own sources only.

#include "ColorRef.h"

#include <QPalette>
#include <QString>
#include <QWidget>

namespace vclstyle {
// -1 leaves a slot as the platform draws it.
inline bool isSet(int c)
{
    return c != -1;
}

inline QString css(int c)
{
    return ColorRef::toQColor(c).name();
}

inline void fillBackground(QWidget *w, int c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

inline void nameIt(QWidget *w, const QString &name)
{
    if (!name.isEmpty())
        w->setObjectName(name);
}
} // namespace vclstyle
