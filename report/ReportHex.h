#pragma once
// Report definitions are kept by the host as text: one pair of hexadecimal digits per byte.

#include <QByteArray>
#include <QString>

/// Decodes stored definition text. Reading stops at a "#" or at the first character that is
/// not a hexadecimal digit; an unpaired last digit is dropped. Either case of A-F is read.
QByteArray decodeHexReport(const QString &text);
/// Encodes definition bytes as upper-case digit pairs, the form decodeHexReport reads back.
QString encodeHexReport(const QByteArray &bytes);
