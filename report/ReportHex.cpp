/*
 * Converts definition bytes to and from hexadecimal text. Decoding reads digit pairs in order and
 * stops at the first pair that holds a non-digit.
 */
#include "ReportHex.h"

namespace {
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

QByteArray decodeHexReport(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // The i + 1 test leaves an unpaired last digit unread.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexValue(text.at(i));
        const int lo = hexValue(text.at(i + 1));
        // "#" is not a digit either, so one test ends the text at either mark.
        if (hi < 0 || lo < 0)
            break;
        // For example, "4a" gives 4 × 16 + 10 = 74.
        bytes.append(char(hi * 16 + lo));
    }
    return bytes;
}

QString encodeHexReport(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}
