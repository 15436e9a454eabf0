#pragma once
#include <QColor>
#include <QFont>
#include <QVector>
#include <cstdint>
#include <memory>

class CharMetrics;

// The values of one text style. The colour lists are implicitly shared, so a style that
// inherits a list from the default style shares it instead of copying it.
struct StyleData
{
    StyleData();

    QFont font;
    int32_t baseSize = 10;                // point size before the theme's zoom
    QVector<QColor> foreground;
    QVector<QColor> background;
    uint8_t decorationStyle = 0;
    QVector<QColor> decorationForeground;
    QVector<QColor> decorationBackground;
    std::shared_ptr<CharMetrics> metricsHolder;

    // The font every style starts from. The family name is kept as the schemes write it;
    // the monospace hint lets the font system substitute a monospace face where it is
    // not installed.
    static QFont builtInFont();
};
