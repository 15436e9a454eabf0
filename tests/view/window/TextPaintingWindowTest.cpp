// The text area of an editor widget in an 800 x 600 window on the X server, grabbed and checked
// at places computed from the engine's metrics.
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "view/DisplayLines.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/ScrollState.h"
#include "view/ViewStyle.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

struct PaintedWindow
{
    PaintedWindow()
    {
        EXPECT_TRUE(theme.loaded());
        editor = new EngineEditBase(&window);
        editor->setGeometry(0, 0, 800, 600);
        window.resize(800, 600);
        editor->send(20085, QVariant::fromValue(ThemeRef{theme.theme()}));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    EngineQt* engine() { return editor->engine(); }
    void setText(const QByteArray& text)
    {
        editor->send(2004);
        editor->send(2001, text, qlonglong(text.size()));
    }
    // The viewport as painted, in viewport coordinates.
    QImage grab()
    {
        engine()->Redraw();
        QTest::qWait(30);
        QWidget* viewport = editor->viewport();
        return editor->grab().toImage().copy(QRect(viewport->mapTo(editor, QPoint(0, 0)), viewport->size()));
    }
    double top(int64_t line) { return double(line - engine()->TopLine()) * engine()->LineHeight(); }
    double x(int64_t position)
    {
        return engine()->LocationFromPosition(SelectionPosition(position)).x();
    }

    ViewTheme theme;
    QWidget window;
    EngineEditBase* editor = nullptr;
};

QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

bool anyDark(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).green() < 0x90)
                return true;
    return false;
}

} // namespace

TEST(TextPaintingWindow, TextWithTheCaretLineHighlighted)
{
    PaintedWindow w;
    w.setText("first line\nsecond line\nthird line\n");
    w.engine()->viewStyle().highlightCaretLine = true;
    w.engine()->SetEmptySelection(SelectionPosition(12));
    w.engine()->SetFocusState(true);
    const QImage image = w.grab();
    EXPECT_EQ(at(image, 700, w.top(1) + 3), ViewTheme::background("line.highlight"));
    EXPECT_EQ(at(image, 700, w.top(2) + 3), ViewTheme::lineBackground(0));
    // Glyphs of the first line in the default style's colour.
    EXPECT_TRUE(anyDark(image, QRect(int(w.x(0)), int(w.top(0)), int(w.x(5) - w.x(0)), int(w.engine()->LineHeight()))));
}

TEST(TextPaintingWindow, TheWrapSymbolEndsWrappedLines)
{
    PaintedWindow w;
    w.setText(QByteArray(300, 'a') + "\nshort\n");
    w.engine()->viewStyle().wrapSymbolVisible = true;
    w.editor->send(30104, qlonglong(1)); // wrap at characters
    w.engine()->SetupWrap();
    for (int steps = 0; w.engine()->WrapIdleStep() && steps < 10; ++steps) {
    }
    ASSERT_GT(w.engine()->displayLines().lineCount(), 3);
    ASSERT_FALSE(w.engine()->displayLines().lineHasBreak(0));
    const QImage image = w.grab();
    const double wrapX = w.engine()->TextStart() + w.engine()->displayLines().wrapWidth();
    const double average = w.engine()->AverageCharWidth();
    EXPECT_TRUE(anyDark(image, QRect(int(wrapX), int(w.top(0)), int(average), int(w.engine()->LineHeight()))));
    // The last display line of the short line ends at a break: no symbol there.
    const int64_t shortLine = w.engine()->displayLines().displayFromDocLine(1);
    EXPECT_FALSE(anyDark(image, QRect(int(wrapX), int(w.top(shortLine)), int(average), int(w.engine()->LineHeight()))));
}

TEST(TextPaintingWindow, TheHexViewAlternatesColumnColours)
{
    PaintedWindow w;
    w.setText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    w.engine()->viewStyle().alternatingHexColumnColors = true;
    w.engine()->SetViewMode(0);
    const QImage image = w.grab();
    // Two "hex.column" colours: the digits of consecutive bytes alternate (byte k takes colour k
    // for its first digit and k + 2 for its last).
    const double top = w.top(0) + 2;
    const double cell = w.engine()->AverageCharWidth();
    const double firstByte = w.engine()->TextStart() + 1;
    EXPECT_EQ(at(image, firstByte, top), ViewTheme::hexColumn(0)) << at(image, firstByte, top).name().toStdString();
    EXPECT_EQ(at(image, firstByte + cell, top), ViewTheme::hexColumn(0));
    // The second byte starts after two digits and the gap before it.
    const double gap = w.engine()->HexGapWidth(SelectionPosition(1));
    EXPECT_EQ(at(image, firstByte + 2 * cell + gap + 1, top), ViewTheme::hexColumn(1));
}
