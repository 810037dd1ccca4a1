#pragma once

#include <QVariant>

// Cell values of the quantity and report grids: a value the row never had
// and a Null are alike, and numbers are compared as the grids show them.
inline bool IsNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Two cell values alike: both empty, or both numbers of the same value.
inline bool SameNumber(const QVariant &a, const QVariant &b)
{
    if (IsNullValue(a) || IsNullValue(b))
        return IsNullValue(a) == IsNullValue(b);
    return a.toDouble() == b.toDouble();
}
