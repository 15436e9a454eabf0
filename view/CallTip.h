#pragma once
// The state of an editor's call tip: the text shown near the caret and where, with its layout.
// A tip's lines are measured (and painted) in chunks: before the highlighted range, the range,
// and after it; bytes 1 and 2 stand for up and down arrows, and with a tab size a tab advances
// to the next stop.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>

class QPainter;

struct CallTip
{
    static constexpr int inset = 5;
    static constexpr int arrowWidth = 14;
    static constexpr int borderHeight = 2;
    static constexpr int verticalOffset = 1;

    bool active = false;
    int64_t position = -1; // the main caret when the tip started
    QPointF point;         // the position's point the tip was placed for
    int lineHeight = 1;    // height of one line of tip text
    QString text;
    QByteArray utf8;       // the text as measured; highlight offsets count its bytes
    QFont font;
    bool unicode = true;
    int32_t highlightStart = 0;
    int32_t highlightEnd = 0;
    QRectF upArrowRect;
    QRectF downArrowRect;
    int textOffset = inset; // x at which the main text begins
    int tabSize = 0;        // pixels; 0: a tab is an ordinary character
    bool above = false;
    int clickPlace = 0;
    QRectF rectangle;
    QRectF windowRect;      // the shown window's rectangle (its own coordinates), empty before

    // Lays out and measures a tip for point; the rectangle below (or above) the line.
    QRectF start(int64_t caret, const QPointF& at, double viewLineHeight, const QString& tipText, const QFont& tipFont);
    // The widest line's end x.
    double measureContents();
    // Advances x over [start, end) of one line's bytes, placing arrows between top and bottom.
    void measureChunk(int& x, int start, int end, double top, double bottom);

    // Colours of a painted tip.
    struct Colours
    {
        QColor background = Qt::white;
        QColor text = Qt::black;
        QColor highlight = Qt::blue;
        bool boldHighlight = false;
    };
    // Paints the text, the highlighted range and the arrows into a window of size.
    void paint(QPainter& painter, const QSizeF& size, const Colours& colours);
    // 1 on the up arrow, 2 on the down arrow, 0 elsewhere; kept as clickPlace.
    int clickAt(const QPointF& at);

    void cancel()
    {
        active = false;
        position = -1;
        text.clear();
        utf8.clear();
        rectangle = QRectF();
    }

private:
    struct Drawing;
    double layout(Drawing* drawing);
    void chunk(int& x, int start, int end, double top, double bottom, Drawing* drawing, bool highlighted);
};
