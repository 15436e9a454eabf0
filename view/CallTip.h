#pragma once
// The state of an editor's call tip: the text shown near the caret and where.

#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>

struct CallTip
{
    bool active = false;
    int64_t position = -1;    // the main caret when the tip started
    QPointF point;            // where it was placed
    double lineHeight = 0;
    QString text;
    QFont font;
    bool unicode = true;
    int32_t highlightStart = 0;
    int32_t highlightEnd = 0;
    QRectF rectangle;

    void cancel()
    {
        active = false;
        position = -1;
        text.clear();
        rectangle = QRectF();
    }
};
