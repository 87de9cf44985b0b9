// Renders the menu icon's SVG as a square PNG of the size asked for, for the desktops that
// look for a bitmap of each size: render_icon SVG SIZE PNG.

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    // No application object: the icon has no text, so no fonts are needed.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    bool ok = false;
    const int size = args.size() == 4 ? args[2].toInt(&ok) : 0;
    QSvgRenderer svg(args.value(1));
    if (!ok || size <= 0 || !svg.isValid()) {
        std::fputs("usage: render_icon SVG SIZE PNG\n", stderr);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    return image.save(args[3], "PNG") ? 0 : 1;
}
