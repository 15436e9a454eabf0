#pragma once
#include <QImage>
#include <QRect>

// The smallest rectangle that holds every pixel that is not the empty screen's black.
QRect paintedArea(const QImage& screen);
