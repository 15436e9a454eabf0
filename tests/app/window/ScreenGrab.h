#pragma once
// The whole X screen as the person at it sees it, other programs' windows included.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

inline QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}
