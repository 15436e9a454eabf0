#pragma once
// A rectangle given by where its four edges lie.
#include <QPointF>
#include <QRectF>

inline QRectF edges(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
