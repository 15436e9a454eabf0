#pragma once
// A headless engine over the view tests' theme, with helpers to fill its document and to paint
// its margins into a pixmap.
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "support/ViewTheme.h"
#include "view/DisplayLines.h"
#include "view/MarginPainter.h"
#include "view/SurfaceImpl.h"

#include <QImage>
#include <QVariantMap>

#include <string>

struct MarginEngine
{
    MarginEngine()
    {
        engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{theme.theme()}));
        engine.setClientRectangle(QRectF(0, 0, 600, 400));
        engine.RefreshStyles();
    }
    void setText(const std::string& text)
    {
        Document* document = engine.document();
        document->DeleteChars(0, document->Length());
        document->InsertText(0, text.data(), int64_t(text.size()));
    }
    static std::string numbered(int lines)
    {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }
    void defineMargin(const QVariantMap& definition)
    {
        engine.send(Message::setMargin, definition);
        engine.RefreshStyles();
    }
    // The margins of the client's top height pixels, painted onto white.
    QImage paintMargins(int width = 200, int height = 100)
    {
        SurfaceImpl surface;
        surface.initPixmap(width, height, true);
        surface.fillRectangle(QRectF(0, 0, width, height), Qt::white);
        MarginPainter(engine).paintMargins(surface, QRectF(0, 0, width, height));
        QPixmap copy = *surface.pixmap();
        surface.release();
        return copy.toImage();
    }
    int lineHeight() { return int(engine.LineHeight()); }

    ViewTheme theme;
    HeadlessEngine engine;
};
