#pragma once
// A text widget in an 800 x 600 window on the X server, over the shipped Default theme and a
// shipped scheme, with every analysis of its document finished; grabbed pixels are checked at
// places computed from the engine's metrics (DejaVu Sans Mono at 96 dpi).
#include "../SchemeFolders.h"
#include "editor/EngineMessages.h"

#include "theme/TextStyle.h"
#include "theme/ScopeEntry.h"
#include "theme/StyleData.h"
#include "theme/GuiTheme.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "editor/Selection.h"
#include "lang/ScopeSelector.h"
#include "support/Settles.h"
#include "support/ShippedThemes.h"
#include "view/DisplayLines.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/TextEdit.h"
#include "view/ViewStyle.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>

namespace LangWindow {

// Whether two colours differ by at most tolerance summed over the three channels.
inline bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the rectangle with that colour, give or take tolerance.
inline int count(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 0)
{
    int n = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += near(QColor(image.pixel(x, y)), colour, tolerance);
    return n;
}

// Smoothed glyphs of a regular weight rarely cover a pixel wholly: the cores of their strokes
// lie this close to the style's colour, and blends with the background farther off.
constexpr int GlyphTolerance = 48;

// Pixels dark enough to be glyph strokes of any colour on the light theme.
inline int dark(const QImage& image, const QRect& rect)
{
    int n = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += QColor(image.pixel(x, y)).lightness() < 160;
    return n;
}

// A double click as a person makes it: a click, then the second press, which the window
// system reports as a double click.
inline void doubleClick(QWidget* widget, const QPoint& point)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, point);
}

// Pixels of glyphs drawn in a colour.
inline int glyphs(const QImage& image, const QRect& rect, const QColor& colour)
{
    return count(image, rect, colour, GlyphTolerance);
}

// Pixels of the rectangle that differ from the background colour.
inline int ink(const QImage& image, const QRect& rect, const QColor& background)
{
    const QRect inside = rect.intersected(image.rect());
    return inside.width() * inside.height() - count(image, inside, background);
}

struct SchemeWindow
{
    explicit SchemeWindow(const QString& languageName)
    {
        EXPECT_TRUE(folders.copyShipped());
        folders.load();
        language = folders.loaded(languageName);
        EXPECT_TRUE(language) << languageName.toStdString();
        EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
        // The icons of the shipped themes, drawn from this profile's copy.
        copyShippedThemes(folders.profile);
        resetGuiTheme();
        edit = new TextEdit(&window);
        edit->setGeometry(0, 0, 800, 600);
        edit->setReadOnlyMode(false);
        window.resize(800, 600);
        edit->send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        // No margins but the ones a test adds: the text starts at x 0. Lines end in LF.
        edit->send(Message::clearMargins);
        edit->send(Message::setEol, 2);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The view follows the caret (pairs, caret word) only while it has the focus.
        window.activateWindow();
        edit->editor()->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~SchemeWindow()
    {
        // The document's jobs read the language: they end before it goes.
        if (edit)
            document()->pool->waitForDone();
        resetGuiTheme();
    }

    EngineQt* engine() const { return edit->editor()->engine(); }
    Document* document() const { return engine()->document(); }
    // Replaces the text, gives the document the language and waits for every analysis.
    void open(const QByteArray& text)
    {
        edit->setLanguage(nullptr);
        edit->send(Message::clearText);
        edit->send(Message::insertBytesHere, text, qlonglong(text.size()));
        edit->setLanguage(language);
        settle();
    }
    void settle()
    {
        document()->pool->waitForDone();
        QCoreApplication::processEvents();
        document()->pool->waitForDone();
        QCoreApplication::processEvents();
    }
    // The viewport as painted, in viewport coordinates.
    QImage grab()
    {
        engine()->Redraw();
        QWidget* viewport = edit->editor()->viewport();
        viewport->repaint();
        const QImage image = viewport->grab().toImage();
        if (qEnvironmentVariableIsSet("VELM_PAINT_DUMP"))
            image.save(qEnvironmentVariable("VELM_PAINT_DUMP"));
        return image;
    }
    int lineHeight() const { return int(engine()->LineHeight()); }
    double top(int64_t displayLine) const { return double(displayLine - engine()->TopLine()) * engine()->LineHeight(); }
    double x(int64_t position) const { return engine()->LocationFromPosition(SelectionPosition(position)).x(); }
    int64_t at(const char* text, int from = 0) const
    {
        return document()->TextBytes(0, document()->Length()).indexOf(text, from);
    }
    // The cells of the text from position to position + length on its display line.
    QRect cells(int64_t position, int64_t length) const
    {
        const int64_t line = engine()->displayLines().lineFromPosition(position);
        const int left = int(x(position));
        return QRect(left, int(top(line)), int(x(position + length)) - left, lineHeight());
    }
    // Foreground and background colours of a named style of the theme.
    QColor foreground(const char* name) const { return theme.style(name)->foreground(0); }
    QColor background(const char* name) const { return theme.style(name)->background(0); }
    // The foreground the theme gives text of a scope path ("source.c comment.block.c").
    QColor scopeColour(const QByteArray& path) const
    {
        int32_t best = -1;
        QColor colour = foreground("text.default");
        for (const auto& entry : theme.scopes()) {
            const int32_t score = matchScopeSelector(entry->selector.get(), path);
            if (score > best && entry->style && !entry->style->data().foreground.isEmpty()) {
                best = score;
                colour = entry->style->foreground(0);
            }
        }
        return colour;
    }

    // Declared first: the language outlives the view's document.
    SchemeFolders folders;
    Lang::Language* language = nullptr;
    Theme theme;
    QWidget window;
    TextEdit* edit = nullptr;
};

} // namespace LangWindow
