#pragma once
// A value for a statement's "?" given without a QVariant, for statements run many times.

#include <QByteArrayView>
#include <QVariant>

/// A value bound to a statement's "?": a null, a text in UTF-8, an integer or a number.
struct BoundValue
{
    enum class Kind : quint8 { Null, Text, Integer, Real };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView text; ///< UTF-8; the bytes belong to the caller

    static BoundValue ofText(QByteArrayView utf8)
    {
        BoundValue v;
        v.kind = Kind::Text;
        v.text = utf8;
        return v;
    }
    static BoundValue ofInteger(qint64 i)
    {
        BoundValue v;
        v.kind = Kind::Integer;
        v.integer = i;
        return v;
    }
    static BoundValue ofReal(double d)
    {
        BoundValue v;
        v.kind = Kind::Real;
        v.real = d;
        return v;
    }
    /// The value as query() takes it.
    QVariant toVariant() const;
};
