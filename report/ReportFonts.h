#pragma once
// Fonts named in templates are Windows names (宋体, 黑体, ...) that a Linux machine lacks;
// they fall back to an installed CJK font so Chinese never prints as boxes.

#include "ReportTemplate.h"

#include <QFont>

class ReportFonts
{
public:
    /// The CJK font used when a family is missing ("WenQuanYi Micro Hei" when installed).
    static QString fallbackFamily();
    /// The family to use for a template's family name.
    static QString resolveFamily(const QString &family);
    /// A font for style whose characters are pixelHeight device pixels high (the em size), for
    /// a painter on a device with the given vertical resolution.
    static QFont font(const ReportFontStyle &style, double pixelHeight, int deviceDpiY);
    /// The width of one line of text in millimetres, as the report prints it.
    static double textWidth(const ReportFontStyle &style, const QString &text);
    /// The text shortened in its middle ("…") to width millimetres on one line.
    static QString elidedText(const ReportFontStyle &style, const QString &text, double width);
};
