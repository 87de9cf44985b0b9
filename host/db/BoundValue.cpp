/*
 * Converts the bound value to a QVariant, decoding text as UTF-8; Null yields an invalid QVariant.
 */
#include "BoundValue.h"

QVariant BoundValue::toVariant() const
{
    switch (kind) {
    case Kind::Text:
        return QString::fromUtf8(text);
    case Kind::Integer:
        return qlonglong(integer);
    case Kind::Real:
        return real;
    case Kind::Null:
        break;
    }
    return {};
}
