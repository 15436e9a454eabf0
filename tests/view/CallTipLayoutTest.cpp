// A call tip's measuring and placement, and its window over a real editor widget: painted text
// with its highlighted part, and clicks on the arrows reported to the widget.
#include "EditorWidgetFixture.h"
#include "editor/EngineMessages.h"

#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "view/CallTip.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Family and point size come from the theme, and the expected widths below are measured with this
// same font, so the tests hold whatever font is installed.
QFont tipFont()
{
    QFont font(QString::fromLatin1(ViewTheme::FontFamily));
    font.setPointSize(ViewTheme::FontSize);
    return font;
}

// Stands where the widget around an editor would: the editor is built with this object, and each
// click on its tip comes back through onCallTipClicked, which keeps the button numbers in order of
// arrival.
class ClickWatcher : public QWidget, public EngineEditWatcher
{
public:
    ClickWatcher() { editor = new TestEditor(this); }
    void onCallTipClicked(int button) override { clicks.push_back(button); }
    TestEditor* editor;
    std::vector<int> clicks;
};

} // namespace

TEST(CallTipLayout, WidthHeightAndArrows)
{
    const QFont font = tipFont();
    const QFontMetricsF metrics(font);
    CallTip tip;
    const QString text = QStringLiteral("fn(a, b)");
    // The 18 is the height of the text line at y 50, so a tip below it starts at 50 + 18 = 68 plus
    // the vertical offset.
    const QRectF one = tip.start(7, QPointF(100, 50), 18, text, font);
    const int width = int(metrics.horizontalAdvance(text));
    EXPECT_EQ(one.width(), width + 2 * CallTip::inset) << "the inset on both sides";
    EXPECT_EQ(one.height(), tip.lineHeight + 2 * CallTip::borderHeight);
    EXPECT_EQ(tip.lineHeight, int(metrics.height()));
    EXPECT_EQ(one.left(), 100 - CallTip::inset);
    EXPECT_EQ(one.top(), 50 + 18 + CallTip::verticalOffset) << "below the line";
    EXPECT_EQ(tip.position, 7);
    EXPECT_TRUE(tip.active);

    // Arrows first: the text after them starts at the position's x.
    const QRectF arrows = tip.start(0, QPointF(100, 50), 18, QStringLiteral("\x01\x02") + text, font);
    // The bytes 1 and 2 at the front of the text become the up and down arrows. Each is 14 pixels
    // wide: 5 to 19, then 19 to 33.
    EXPECT_EQ(tip.upArrowRect.left(), 5);
    EXPECT_EQ(tip.upArrowRect.right(), 19);
    EXPECT_EQ(tip.downArrowRect.left(), 19);
    EXPECT_EQ(tip.downArrowRect.right(), 33);
    EXPECT_EQ(tip.textOffset, 33);
    // The window moves left by the whole text offset, 100 - 33 = 67, so that the text itself still
    // begins at x 100.
    EXPECT_EQ(arrows.left(), 100 - 33);

    // Two lines, placed above.
    tip.above = true;
    const QRectF above = tip.start(0, QPointF(100, 50), 18, QStringLiteral("a\nbb"), font);
    EXPECT_EQ(above.height(), 2 * tip.lineHeight + 4);
    // Above the line, the tip's bottom is measured from y 50 itself; the line height of 18 plays
    // no part.
    EXPECT_EQ(above.bottom(), 50 - CallTip::verticalOffset);
}

TEST(CallTipLayout, TabsAdvanceToStopsOnlyWithATabSize)
{
    CallTip tip;
    tip.font = tipFont();
    tip.utf8 = "\t";
    int x = 12;
    tip.tabSize = 20;
    tip.measureChunk(x, 0, 1, 0, 10);
    // The tab starting at 12 ends at 25 and not at 20: the stop is a multiple of the tab size plus
    // 5.
    EXPECT_EQ(x, 25);
    // measureChunk moves x forward in place, so it must be put back before the second measurement.
    x = 12;
    tip.tabSize = 0;
    tip.measureChunk(x, 0, 1, 0, 10);
    EXPECT_EQ(x, 12 + int(QFontMetricsF(tip.font).horizontalAdvance(QStringLiteral("\t")))) << "measured as text";
}

TEST(CallTipLayout, WindowPaintsTheHighlightAndReportsArrowClicks)
{
    ViewTheme theme;
    ClickWatcher watcher;
    TestEditor* editor = watcher.editor;
    editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{theme.theme()}));
    editor->send(Message::clearText);
    editor->send(Message::insertBytesHere, QByteArray("call(\n"), qlonglong(6));
    watcher.resize(500, 300);
    editor->resize(500, 300);
    watcher.show();
    QCoreApplication::processEvents();

    // The literal is split after \x02 because the letters "ca" of "call" are hex digits and would
    // otherwise be read as part of the escape.
    editor->send(Message::showTip, qlonglong(5), QByteArray("\x01\x02" "call(int first, int second)"));
    editor->send(Message::setTipHighlight, 11, 20); // "int first"
    EngineQt* engine = editor->engine();
    QWidget* window = engine->callTipWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowType(), Qt::ToolTip);
    EXPECT_EQ(window->size(), engine->callTip().rectangle.size().toSize());

    const QImage picture = window->grab().toImage();
    int background = 0;
    int highlight = 0;
    int text = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour(picture.pixel(x, y));
            // Only exact colours are counted. Smoothed glyph edges can be blends that match none
            // of the three, which is why the floors for the text colours are as low as 10.
            background += colour == ViewTheme::background("calltip.text");
            highlight += colour == ViewTheme::foreground("calltip.highlight");
            text += colour == ViewTheme::foreground("calltip.text");
        }
    EXPECT_GT(background, picture.width() * picture.height() / 2);
    EXPECT_GT(highlight, 10) << "the highlighted argument";
    EXPECT_GT(text, 10) << "the rest of the text and the arrows";

    const CallTip& tip = engine->callTip();
    // The arrow rectangles are relative to the tip's own corner, so their centres serve directly
    // as click positions in the window.
    QTest::mouseClick(window, Qt::LeftButton, {}, tip.upArrowRect.center().toPoint());
    QTest::mouseClick(window, Qt::LeftButton, {}, tip.downArrowRect.center().toPoint());
    // Three pixels from the top right corner lies outside both arrows, and such a click is
    // reported as 0.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 3, 3));
    QCoreApplication::processEvents();
    // Whatever the clicks have posted must be delivered before the recorded list is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(watcher.clicks, (std::vector<int>{1, 2, 0}));

    editor->send(Message::cancelTip);
    EXPECT_FALSE(editor->send(Message::isTipActive).toBool());
}
