#pragma once
// An engine over the view tests' theme painting into an image: the client is 800 x 600, the
// lines are painted straight onto the image (no line buffer), and places on screen are computed
// from the engine's own metrics.
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "support/ViewTheme.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"
#include "view/SurfaceImpl.h"
#include "view/ViewStyle.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

struct PaintingEngine
{
    PaintingEngine()
    {
        EXPECT_TRUE(fixture.loaded());
        engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{fixture.theme()}));
        engine.send(Message::setBufferedDraw, false);
        engine.SetFocusState(true);
        engine.RefreshStyles();
    }
    void setText(const std::string& text)
    {
        Document* document = engine.document();
        document->DeleteChars(0, document->Length());
        document->InsertText(0, text.data(), int64_t(text.size()));
    }
    QImage paint()
    {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        SurfaceImpl surface;
        surface.initOnDevice(&image, nullptr);
        engine.Paint(&surface, engine.ClientRectangle());
        surface.release();
        if (qEnvironmentVariableIsSet("VELM_PAINT_DUMP"))
            image.save(qEnvironmentVariable("VELM_PAINT_DUMP"));
        return image;
    }
    ViewStyle& view() { return engine.viewStyle(); }
    double lineHeight() { return engine.LineHeight(); }
    double top(int64_t line) { return double(line - engine.TopLine()) * lineHeight(); }
    double middle(int64_t line) { return top(line) + lineHeight() / 2; }
    // x of a document position on screen.
    double x(int64_t position)
    {
        SelectionPosition at(position);
        return engine.XOfPosition(at) + engine.TextStart() - engine.scrollState().horizontalPosition();
    }
    int space() { return engine.viewStyle().spaceWidth; }

    ViewTheme fixture;
    HeadlessEngine engine;
};

inline QColor pixel(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

inline bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel of the rectangle has the colour exactly.
inline bool anyPixel(const QImage& image, const QRect& rect, const QColor& colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// Whether a pixel of the rectangle passes the test (lines one pixel wide are smoothed over two
// rows or columns, so their exact colour is rarely found).
template <typename Test>
bool anyPixelWhere(const QImage& image, const QRect& rect, Test test)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

inline std::string name(const QColor& colour) { return colour.name().toStdString(); }
