// Margins, scroll-bar marks, the groove preview and call tips of an editor widget in a real
// window, checked on grabbed pixels at computed places (DejaVu Sans Mono at 96 dpi).
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "view/DisplayLines.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/SciScrollbar.h"

#include <QTest>
#include <QVBoxLayout>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <set>

namespace {

// An editor with a themed line-number margin that also tracks changes. Tests fill it with
// setText(), grab the viewport and look for exact theme colours at rows counted from the top,
// which holds while the view is not scrolled.
struct MarginsWindow
{
    MarginsWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        editor = new EngineEditBase(&window);
        layout->addWidget(editor);
        editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{theme.theme()}));
        editor->send(Message::setMargin,
                     QVariantMap{{"name", "numbers"},
                                 {"type", "number"},
                                 {"width", 40},
                                 {"leftPadding", 2},
                                 {"rightPadding", 6},
                                 {"trackChange", true},
                                 {"alignment", "right"},
                                 {"visible", true}});
        window.resize(520, 320);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void setText(const QByteArray& text)
    {
        editor->send(Message::clearText);
        editor->send(Message::insertBytesHere, text, qlonglong(text.size()));
    }
    // The picture includes the margin: column 0 is the viewport's left edge, and marginWidth() is
    // where the first margin ends.
    QImage grab()
    {
        editor->viewport()->repaint();
        return editor->viewport()->grab().toImage();
    }
    int lineHeight() { return int(editor->engine()->LineHeight()); }
    int marginWidth() { return int(editor->engine()->viewStyle().margins.front().totalWidth()); }
    // Rows of a display line holding pixels of a colour within [left, right).
    std::set<int> inkRows(const QImage& image, int line, int left, int right, const QColor& colour)
    {
        std::set<int> rows;
        // The height is cut to whole pixels, so line n covers rows n * h up to, but not including,
        // (n + 1) * h.
        const int h = lineHeight();
        // Rows are clipped to the image but columns are not, so callers must keep right within the
        // image's width.
        for (int y = line * h; y < (line + 1) * h && y < image.height(); ++y)
            for (int x = left; x < right; ++x)
                if (QColor(image.pixel(x, y)) == colour)
                    rows.insert(y);
        return rows;
    }

    // Declared before the window because members are destroyed in reverse order: the window and
    // its editor go first, while the theme they were given still exists.
    ViewTheme theme;
    QWidget window;
    EngineEditBase* editor;
};

} // namespace

TEST(MarginsWindow, NumbersDashesAndChangeBars)
{
    MarginsWindow w;
    // The long line keeps its 400 characters, as the blank replaces the "w" at 50. At forty cells
    // a row it takes about ten rows.
    w.setText(QByteArray("short\n") + QByteArray(400, 'w').replace(50, 1, " ") + "\nlast\n");
    w.editor->send(Message::setWrapColumn, 1);  // wrap at characters
    w.editor->send(Message::setWrapMode, 40); // at forty space widths
    w.editor->engine()->SetupWrap();
    while (w.editor->engine()->WrapIdleStep()) {
    }
    // The text has four lines, counting the empty one after the last newline. More than four
    // display lines therefore means that the long line wrapped and that row 2 continues it.
    ASSERT_GT(w.editor->engine()->displayLines().lineCount(), 4);
    const QColor number = ViewTheme::foreground("margin.number");
    const QImage image = w.grab();
    const int width = w.marginWidth();
    // Height tells the two signs apart: a digit covers at least five pixel rows, a dash one or
    // two.
    EXPECT_GE(w.inkRows(image, 0, 0, width, number).size(), 5u) << "the digit 1";
    const std::set<int> dash = w.inkRows(image, 2, 0, width, number);
    EXPECT_GE(dash.size(), 1u);
    EXPECT_LE(dash.size(), 2u) << "a continuation line shows a dash";
    EXPECT_TRUE(w.inkRows(image, 0, width + 2, image.width(), number).empty()) << "numbers stay in the margin";

    // An edit of the first line puts an unsaved bar beside it; saving turns it to the saved colour.
    Document& document = *w.editor->engine()->document();
    // Drops the marks left from filling the document, so that a bar seen below comes from the
    // insertion that follows.
    document.ClearChangeMarks();
    // "abshort" still fits in one row, so the rows below keep their places.
    document.InsertText(0, "ab", 2);
    ASSERT_TRUE(document.IsLineChanged(0));
    const int barX = width - 7;
    const int middle = w.lineHeight() / 2;
    EXPECT_EQ(QColor(w.grab().pixel(barX, middle)), ViewTheme::background("line.unsaved"));
    // Display row 3 belongs to a line that was not edited, so the same column there must not show
    // the unsaved colour.
    EXPECT_NE(QColor(w.grab().pixel(barX, w.lineHeight() * 3 + middle)), ViewTheme::background("line.unsaved"));
    document.MarkAllLinesSaved();
    // Each check grabs a fresh picture; saving keeps the bar and changes its colour.
    EXPECT_EQ(QColor(w.grab().pixel(barX, middle)), ViewTheme::background("line.saved"));
}

TEST(MarginsWindow, ScrollBarTicksAndGroovePreview)
{
    MarginsWindow w;
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "line " + QByteArray::number(i) + " with some words\n";
    w.setText(text);
    Document& document = *w.editor->engine()->document();
    document.SetScrollbarMarks(QStringLiteral("found"), QStringLiteral("grep.match"),
                               {QVariant(qlonglong(document.LineStart(250)))});
    QCoreApplication::processEvents();
    SciScrollbar* bar = w.editor->verticalBar();
    // The bar fetches its marks after a delay of its own, so a picture taken earlier could lack
    // the new tick.
    QTest::qWait(SciScrollbar::MarksDelay + 50);
    bar->repaint();
    const QRectF groove = bar->grooveRect();
    const QImage barImage = bar->grab().toImage();
    const int tickY = int(groove.top() + groove.height() * 250 / 501.0) + 1;
    const QColor tick = ViewTheme::decoration(ViewTheme::indexOf("grep.match"));
    bool found = false;
    // Searches the last third of the groove's width, where this kind of mark is expected, up to
    // the bar's right edge.
    for (int x = int(groove.width() * 2 / 3); x < barImage.width(); ++x)
        found = found || QColor(barImage.pixel(x, tickY)) == tick;
    EXPECT_TRUE(found) << "a tick for the marked line";

    // Six tenths of the way down is well clear of the tick, which sits at about half.
    const QPoint point(int(groove.center().x()), int(groove.top() + groove.height() * 0.6));
    QTest::mouseMove(bar, point);
    QTest::qWait(SciScrollbar::PreviewDelay + 100);
    // The preview appears after the pointer has rested for PreviewDelay; the lines below
    // dereference it, so the test must stop here if it is missing.
    ASSERT_TRUE(bar->preview());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar->preview()));
    const QImage preview = bar->preview()->grab().toImage();
    int textInk = 0;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            textInk += QColor(preview.pixel(x, y)) == ViewTheme::foreground("text.default");
    EXPECT_GT(textInk, 50) << "the preview shows text, not a blank box";
    // QRect::right() is the last column inside the rectangle: a preview at x 100 and 50 wide gives
    // 149. Adding 1 gives its outer edge, which must touch the bar's left edge in screen
    // coordinates.
    EXPECT_EQ(bar->preview()->geometry().right() + 1, bar->mapToGlobal(QPoint(0, 0)).x());
}

TEST(MarginsWindow, CallTipWithAHighlightedArgument)
{
    MarginsWindow w;
    w.setText("call(\n");
    w.editor->send(Message::showTip, qlonglong(5), QByteArray("call(int first, int second)"));
    // The range is counted in the tip's text with its end exclusive: characters 5 to 13 are "int
    // first", and 14 is the comma.
    w.editor->send(Message::setTipHighlight, 5, 14);
    QWidget* tip = w.editor->engine()->callTipWindow();
    ASSERT_TRUE(tip);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    const QImage image = tip->grab().toImage();
    // The counters are kept apart so that a tip drawn wholly in one of the two colours fails.
    int highlight = 0;
    int text = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            highlight += QColor(image.pixel(x, y)) == ViewTheme::foreground("calltip.highlight");
            text += QColor(image.pixel(x, y)) == ViewTheme::foreground("calltip.text");
        }
    // Smoothed glyph edges blend into the background: only glyph cores have the exact colours.
    EXPECT_GE(highlight, 3) << "the highlighted argument";
    EXPECT_GE(text, 10);
    const QPoint below = w.editor->viewport()->mapToGlobal(QPoint(0, w.lineHeight()));
    EXPECT_GE(tip->geometry().top(), below.y()) << "below the line";
}
