#include "UnitHint.h"

#include "ModuleFont.h"
#include "VclAnimate.h"
#include "VclPanels.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

TFrmHint::TFrmHint(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , Label1(new TLabel(QStringLiteral("正在统计，请稍候..."), this, QStringLiteral("Label1")))
    , Animate1(new TAnimate(this, QStringLiteral("Animate1")))
{
    setObjectName(QStringLiteral("FrmHint"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(332, 87);
    Label1->setFont(moduleFont(14));

    // The host ships its own clip in this folder; we cannot play it, but its presence
    // decides the layout the host's users know.
    const QString clip = QStringLiteral("Resource/Turtle.avi");
    if (QFileInfo::exists(clip)) {
        Animate1->setFileName(clip);
        Animate1->setGeometry(32, 2, 60, 60);
        Label1->move(93, 69);
    } else {
        Animate1->setGeometry(16, 20, 48, 48);
        Label1->move(116, 40);
    }
    // Callers replace the text later: let it run to the right edge rather than fit this one.
    Label1->resize(width() - Label1->x(), Label1->sizeHint().height());

    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
    Animate1->setActive(true);
}
