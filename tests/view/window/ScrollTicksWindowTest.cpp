// Ticks of the find and caret-word scanners in the scroll bar's groove, and a call tip that
// moves with its position when the view scrolls, in a real window.
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "support/CompilePattern.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/SciScrollbar.h"
#include "view/TextEdit.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr int Lines = 500;

struct TicksWindow
{
    TicksWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        view = new TextEdit(&window);
        editor = view->editor();
        layout->addWidget(view);
        view->setReadOnlyMode(false);
        view->send(Message::clearMargins); // no margins
        editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{theme.theme()}));
        QByteArray text;
        for (int i = 0; i < Lines; ++i) {
            text += "line " + QByteArray::number(i);
            text += i == 100 || i == 400 ? " needle\n" : i == 250 || i == 300 ? " apple\n" : " words\n";
        }
        editor->send(Message::insertBytesHere, text, qlonglong(text.size()));
        window.resize(520, 320);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    Document& document() { return *editor->engine()->document(); }
    // Waits for the scanners, then for the bar to drop and refetch its marks.
    QImage barAfterScan()
    {
        for (int i = 0; i < 200 && editor->engine()->IsScanning(); ++i)
            QTest::qWait(10);
        QTest::qWait(SciScrollbar::MarksDelay + 100);
        SciScrollbar* bar = editor->verticalBar();
        bar->repaint();
        return bar->grab().toImage();
    }
    // Whether the middle third of the groove has a pixel of the colour at the row of line.
    bool tickAt(const QImage& image, int line, const QColor& colour)
    {
        const QRectF groove = editor->verticalBar()->grooveRect();
        const int y = int(groove.top() + groove.height() * line / double(Lines + 1));
        for (int dy = -1; dy <= 3; ++dy)
            for (int x = int(groove.left() + groove.width() / 3); x < int(groove.left() + groove.width() * 2 / 3); ++x)
                if (QColor(image.pixel(x, y + dy)) == colour)
                    return true;
        return false;
    }

    ViewTheme theme;
    QWidget window;
    TextEdit* view;
    EngineEditBase* editor;
};

} // namespace

TEST(ScrollTicksWindow, FindResultsAndTheCaretWordTickTheGroove)
{
    TicksWindow w;
    const QColor found = ViewTheme::background("grep.match");
    const QColor word = ViewTheme::background("grep.mark");

    w.editor->send(Message::highlightSearch, QVariant::fromValue(compilePattern("needle")), false);
    QImage image = w.barAfterScan();
    EXPECT_TRUE(w.tickAt(image, 100, found)) << "a tick for the first match";
    EXPECT_TRUE(w.tickAt(image, 400, found)) << "and for the second";
    EXPECT_FALSE(w.tickAt(image, 250, found)) << "none where nothing matched";

    // The word under the caret: every place it occurs.
    const int64_t caret = w.document().LineStart(250) + 10;
    w.editor->send(Message::selectRange, qlonglong(caret), qlonglong(caret));
    w.editor->send(Message::highlightCaretWord);
    image = w.barAfterScan();
    EXPECT_TRUE(w.tickAt(image, 250, word));
    EXPECT_TRUE(w.tickAt(image, 300, word));
    EXPECT_FALSE(w.tickAt(image, 100, word));
    EXPECT_TRUE(w.tickAt(image, 100, found)) << "the find ticks stay";

    // No pattern, no ticks.
    w.editor->send(Message::highlightSearch, QVariant(), false);
    image = w.barAfterScan();
    EXPECT_FALSE(w.tickAt(image, 100, found));
}

TEST(ScrollTicksWindow, ACallTipFollowsItsPositionWhenTheViewScrolls)
{
    TicksWindow w;
    const int64_t at = w.document().LineStart(3) + 5;
    w.editor->send(Message::selectRange, qlonglong(at), qlonglong(at));
    w.editor->send(Message::showTip, qlonglong(at), QByteArray("call(int first, int second)"));
    QWidget* tip = w.editor->engine()->callTipWindow();
    ASSERT_TRUE(tip);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    const QPoint before = tip->geometry().topLeft();
    const int lineHeight = int(w.editor->engine()->LineHeight());

    // Two lines down: the tip moves up by two lines with the text.
    ASSERT_EQ(w.editor->engine()->TopLine(), 0);
    w.view->setScrollTop(2);
    ASSERT_EQ(w.editor->engine()->TopLine(), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.editor->send(Message::isTipActive).toBool()) << "scrolling keeps the tip";
    for (int i = 0; i < 50 && tip->geometry().top() == before.y(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(tip->geometry().top(), before.y() - 2 * lineHeight);
    EXPECT_EQ(tip->geometry().left(), before.x());
}
