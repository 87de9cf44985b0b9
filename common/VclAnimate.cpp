/*
 * A spinner widget: an 80 ms timer advances a step counter modulo 12 and repaints. paintEvent
 * draws twelve dots whose opacity fades with their distance behind the current step. setActive
 * starts or stops the timer, and the stored file name is never read here.
 */
#include "VclAnimate.h"

#include "ColorRef.h"
#include "VclStyle.h"

#include <QPainter>
#include <QtMath>

using namespace vclstyle;

TAnimate::TAnimate(QWidget *parent, const QString &name)
    : QWidget(parent)
{
    nameIt(this, name);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void TAnimate::setActive(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void TAnimate::paintEvent(QPaintEvent *)
{
    // Twelve dots round a circle, the brightest one walking with the timer.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const qreal radius = side * 0.36;
    const qreal dot = qMax(1.5, side * 0.07);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the modulo non-negative. With m_step 3, dot 3 has age 0 and alpha 1.0,
        // while dot 4 has age 11 and alpha 2/13, about 0.15, so no dot goes fully transparent.
        const int age = (m_step - i + 12) % 12;
        QColor c = ColorRef::toQColor(ColorRef::Green);
        c.setAlphaF(1.0 - age / 13.0);
        p.setBrush(c);
        const qreal a = i * M_PI / 6.0;
        p.drawEllipse(centre + QPointF(radius * qSin(a), -radius * qCos(a)), dot, dot);
    }
}
