#pragma once
// The decimal digits of a number, as the terminal's replies to the host carry them.
#include <QByteArray>

inline QByteArray decimal(int n)
{
    return QByteArray::number(n);
}
