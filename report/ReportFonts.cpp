/*
 * Turns template font family names into installed families, builds QFonts sized in device pixels,
 * and measures text in millimetres. fallbackFamily is worked out once per process, and
 * resolveFamily remembers each name it has looked up. font() asks for the resolved family first
 * and the CJK fallback second. Measuring uses a one-pixel image at 254 dpi, where 10 pixels make
 * one millimetre, and the widths are converted back to millimetres.
 */
#include "ReportFonts.h"

#include <QFontMetricsF>
#include <QImage>

#include <QFontDatabase>
#include <QHash>

QString ReportFonts::fallbackFamily()
{
    // The lambda runs once, so the font database is searched only on the first call.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &name :
             {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
              QStringLiteral("WenQuanYi Zen Hei")})
            if (installed.contains(name, Qt::CaseInsensitive))
                return name;
        // Empty when none of the three is installed; font() then leaves the family list unset.
        return QString();
    }();
    return family;
}

QString ReportFonts::resolveFamily(const QString &family)
{
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    // An empty or unknown family gives the fallback. A known one gives the installed spelling,
    // matched without regard to case.
    QString resolved = fallbackFamily();
    if (!family.isEmpty()) {
        for (const QString &name : QFontDatabase::families()) {
            if (name.compare(family, Qt::CaseInsensitive) == 0) {
                resolved = name;
                break;
            }
        }
    }
    // The key is the name as the template spells it, so "simsun" and "SimSun" are looked up and
    // stored separately.
    cache.insert(family, resolved);
    return resolved;
}

QFont ReportFonts::font(const ReportFontStyle &style, double pixelHeight, int deviceDpiY)
{
    QFont f;
    const QString family = resolveFamily(style.family);
    const QString cjk = fallbackFamily();
    QStringList families;
    if (!family.isEmpty())
        families << family;
    if (!cjk.isEmpty() && cjk != family)
        families << cjk; // a Latin font chosen by name still finds Chinese glyphs
    if (!families.isEmpty())
        f.setFamilies(families);
    // Point sizes scale with the device's resolution; asking for the points that give the
    // wanted pixels keeps text the same size on screen, image, printer and PDF.
    f.setPointSizeF(qMax(0.5, pixelHeight * 72.0 / qMax(1, deviceDpiY)));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    return f;
}

namespace {
// Texts are measured at 10 pixels per millimetre.
QFontMetricsF measured(const ReportFontStyle &style)
{
    // 10000 dots per metre is 254 dots per inch, so this must match the image below.
    constexpr int dpi = 254;
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(10000);
        img.setDotsPerMeterY(10000);
        return img;
    }();
    // Points become millimetres (× 25.4 / 72) and then pixels (× 10). A 10-point style gives a
    // 35.28-pixel em, which font() turns back into 10 points.
    return QFontMetricsF(ReportFonts::font(style, style.size * 25.4 / 72 * 10, dpi), &device);
}
} // namespace

double ReportFonts::textWidth(const ReportFontStyle &style, const QString &text)
{
    // Pixels divided by 10 are millimetres.
    return measured(style).horizontalAdvance(text) / 10;
}

QString ReportFonts::elidedText(const ReportFontStyle &style, const QString &text, double width)
{
    // The width in millimetres is turned into measuring pixels before eliding.
    return measured(style).elidedText(text, Qt::ElideMiddle, width * 10);
}
