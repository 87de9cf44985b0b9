#pragma once
// The one CSV field writer of the exports: RFC 4180 quoting with ";" as the separator.

#include <QString>

/// text as a CSV field: quoted, with its quotes doubled, when it holds a separator, a quote
/// or a line break (CR or LF); else as it is.
QString csvField(const QString &text);
