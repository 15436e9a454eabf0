// The fold commands through a real engine: a document in the shipped C/C++ scheme whose fold
// analyzer runs on the document's pool, the engine's display lines hiding its ranges, the fold
// messages, margin clicks and clicks on folded text.
#include "../lang/CppBlocks.h"
#include "../lang/SchemeFolders.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/FoldAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "editor/KeyModifiers.h"
#include "editor/Selection.h"
#include "tests/view/LayoutTesting.h"
#include "view/LineLayout.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using CppBlocks::Source;

struct CppFolds : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(folders.copyShipped());
        folders.load();
        language = folders.loaded(QStringLiteral("C/C++"));
        ASSERT_TRUE(language);
        engine().setDoubleClickInterval(500);
        setText(Source);
    }
    void setText(const QByteArray& text)
    {
        Document* document = engine().document();
        document->SetLanguage(nullptr);
        fixture.setText(text.toStdString());
        document->SetLanguage(language);
        settle();
        ASSERT_TRUE(document->HasFoldAnalyzer());
    }
    void settle() { engine().document()->pool->waitForDone(); }
    HeadlessEngine& engine() { return fixture.engine; }
    DisplayLines& lines() { return fixture.lines(); }
    int64_t displayLines() { return lines().lineCount(); }
    uint8_t state(int64_t displayLine) { return engine().FoldStateOfLine(displayLine, true); }
    bool collapsed(int64_t displayLine) { return (state(displayLine) & 0xC) == 0xC; }
    int64_t at(const char* text, int from = 0) { return engine().document()->TextBytes(0, engine().document()->Length()).indexOf(text, from); }
    // The client point inside the title drawn for the hidden text starting at position.
    QPointF titlePoint(int64_t position)
    {
        const QPointF location = engine().LocationFromPosition(SelectionPosition(position));
        return location + QPointF(2, engine().LineHeight() / 2);
    }
    void click(const QPointF& point, int32_t time, int modifiers = 0)
    {
        engine().ButtonDown(point, time, modifiers);
        engine().ButtonUp(point, time + 10, modifiers);
    }

    // Declared first: the language outlives the engine's document.
    SchemeFolders folders;
    Lang::Language* language = nullptr;
    LayoutThemedEngine fixture;
};

} // namespace

TEST_F(CppFolds, MarginFlagsFollowTheAnalyzerAndCollapsedHeaders)
{
    EXPECT_EQ(state(0), 8 | 2) << "a header whose body goes on";
    EXPECT_EQ(state(1), 8 | 2 | 1);
    EXPECT_EQ(state(2), 1 | 2);
    EXPECT_EQ(state(4) & 4, 4) << "the end of a body begun earlier";
    EXPECT_EQ(state(6), 1 | 2);
    EXPECT_TRUE(engine().send(Message::hasNoFoldLayer).toBool()) << "no fold layer yet";
    EXPECT_TRUE(engine().send(Message::isFoldOpen, 0).toBool());

    engine().send(Message::toggleFoldAtLine, 0, 0);
    EXPECT_EQ(displayLines(), 9 - 4) << "lines 0 to 4 are one display line";
    EXPECT_TRUE(collapsed(0));
    EXPECT_EQ(engine().FoldStateOfLine(0, false) & 0xC, 8) << "document lines are never collapsed";
    EXPECT_FALSE(engine().send(Message::isFoldOpen, 0).toBool());
    EXPECT_FALSE(engine().send(Message::hasNoFoldLayer).toBool());
    EXPECT_EQ(state(1) & 0xC, 8) << "display line 1 is the header of g";

    // The hidden text is drawn as the title of its region.
    LineLayout layout(&engine(), 0);
    const int64_t hidden = at("{");
    layout.next(hidden, lines().lineEnd(0), 0);
    EXPECT_EQ(layout.kind(), LineLayout::FoldedText);
    EXPECT_EQ(layout.itemText(), QStringLiteral("{...}"));
    EXPECT_EQ(layout.reached(), at("}\nint g") + 1);
}

TEST_F(CppFolds, HeaderTogglesByType)
{
    // Type 0 on a collapsed header opens only its own run: the nested fold stays hidden.
    engine().send(Message::toggleFoldAtLine, 1, 0);
    engine().send(Message::toggleFoldAtLine, 0, 0);
    EXPECT_EQ(displayLines(), 5);
    engine().send(Message::toggleFoldAtLine, 0, 0);
    EXPECT_EQ(displayLines(), 9 - 2);
    EXPECT_TRUE(collapsed(1));
    EXPECT_FALSE(collapsed(0));
    engine().send(Message::toggleFoldAtLine, 1, 0);
    EXPECT_EQ(displayLines(), 9);

    // Ctrl on any header: the first header is expanded, so everything folds; then opens.
    engine().send(Message::toggleFoldAtLine, 5, 3);
    EXPECT_TRUE(collapsed(0));
    EXPECT_TRUE(collapsed(1));
    EXPECT_EQ(displayLines(), 3);
    engine().send(Message::toggleFoldAtLine, 1, 3);
    EXPECT_EQ(displayLines(), 9);

    // Alt: this fold and the ones inside it; opening it opens them all.
    engine().send(Message::toggleFoldAtLine, 0, 1);
    EXPECT_EQ(displayLines(), 5);
    EXPECT_TRUE(lines().hiddenRunBetween(at("if"), at("if") + 10)) << "the nested fold is hidden too";
    EXPECT_FALSE(collapsed(1)) << "g stays open";
    engine().send(Message::toggleFoldAtLine, 0, 1);
    EXPECT_EQ(displayLines(), 9);
    EXPECT_TRUE(engine().send(Message::hasNoFoldLayer).toBool()) << "the last hidden run took its layers with it";

    // No block holds the line and it is no header: nothing happens.
    engine().send(Message::toggleFoldAtLine, 8, 0);
    EXPECT_EQ(displayLines(), 9);
}

TEST_F(CppFolds, ToggleByMessageUsesTheCaretAndTheEnclosingHeader)
{
    // -1: the caret's line; from inside a body the header of the block holding the line.
    engine().send(Message::selectRange, qlonglong(at("y()")), qlonglong(at("y()")));
    engine().send(Message::toggleFoldAtLine, -1, 0);
    EXPECT_EQ(displayLines(), 9 - 2);
    EXPECT_TRUE(collapsed(5));
    EXPECT_EQ(engine().selection().MainCaret().position, at("{", int(at("int g")))) << "the caret left the hidden text";

    // A caret deep inside a fold that closes moves to the start of the hidden run.
    engine().send(Message::selectRange, qlonglong(at("x()")), qlonglong(at("x()")));
    engine().send(Message::toggleFoldAtLine, 0, 0);
    EXPECT_EQ(engine().selection().MainCaret().position, at("{"));
    EXPECT_EQ(engine().selection().Main().anchor.position, at("{"));
}

TEST_F(CppFolds, RangeMessagesAndSetExpanded)
{
    engine().send(Message::foldRange, 0, qlonglong(engine().document()->Length()));
    EXPECT_EQ(displayLines(), 3);
    engine().send(Message::unfoldRange, qlonglong(at("int g")), qlonglong(engine().document()->Length()));
    EXPECT_EQ(displayLines(), 9 - 4) << "only the runs inside the range open";
    engine().send(Message::unfoldRange, 0, qlonglong(engine().document()->Length()));
    EXPECT_EQ(displayLines(), 9);

    engine().send(Message::setFoldOpen, 5, false);
    EXPECT_TRUE(collapsed(5));
    engine().send(Message::setFoldOpen, 5, false);
    EXPECT_TRUE(collapsed(5)) << "already collapsed: no toggle";
    // Expanding repeats until the line holds no hidden text.
    engine().send(Message::toggleFoldAtLine, 1, 0);
    engine().send(Message::toggleFoldAtLine, 0, 0);
    engine().send(Message::setFoldOpen, 0, true);
    EXPECT_FALSE(collapsed(0));

    // A position inside hidden text opens what hides it.
    engine().send(Message::toggleFoldAtLine, 0, 0);
    EXPECT_FALSE(engine().send(Message::unfoldPosition, qlonglong(at("int g") + 1)).toBool());
    EXPECT_TRUE(engine().send(Message::unfoldPosition, qlonglong(at("x()"))).toBool());
    EXPECT_FALSE(lines().hiddenRunBetween(at("x()"), at("x()") + 1));
}

TEST_F(CppFolds, StaleFoldsOpenAfterEdits)
{
    setText("a {\n x\n}\nb {\n y\n}\n");
    engine().send(Message::toggleFoldAtLine, 0, 3);
    EXPECT_EQ(displayLines(), 3);
    // The body of a now ends early; b only moves.
    engine().document()->InsertText(at("x"), "}\nc {", 5);
    settle();
    engine().send(Message::resetFolds);
    EXPECT_FALSE(lines().hiddenRunBetween(0, at("b {"))) << "a's run no longer matches a fold";
    EXPECT_TRUE(collapsed(lines().lineFromPosition(at("b {")))) << "b still matches its fold";
}

TEST_F(CppFolds, MarginClickAndClicksOnFoldedText)
{
    engine().send(Message::setMargin, QVariantMap{{QStringLiteral("name"), QByteArray("folds")},
                                     {QStringLiteral("type"), QStringLiteral("fold")},
                                     {QStringLiteral("width"), 16},
                                     {QStringLiteral("visible"), true}});
    const int index = engine().viewStyle().MarginIndex("folds");
    ASSERT_GE(index, 0);
    double left = 0;
    for (int i = 0; i < index; ++i)
        left += engine().viewStyle().margins[size_t(i)].IsShown() ? engine().viewStyle().margins[size_t(i)].totalWidth() : 0;
    ASSERT_EQ(engine().MarginAtPoint(left + 2), index);
    const auto marginPoint = [&](int line) { return QPointF(left + 2, (line + 0.5) * engine().LineHeight()); };

    click(marginPoint(5), 1000);
    EXPECT_TRUE(collapsed(5));
    click(marginPoint(1), 3000, KeyModifier::Ctrl);
    EXPECT_EQ(displayLines(), 3) << "Ctrl: every fold, the first header being expanded";
    click(marginPoint(1), 5000, KeyModifier::Ctrl);
    EXPECT_EQ(displayLines(), 9);

    // New levels redraw the fold margin.
    engine().redraws.clear();
    engine().FoldLevelsChanged();
    EXPECT_FALSE(engine().redraws.empty());

    // A click on folded text selects it; a double click opens exactly that run.
    engine().send(Message::toggleFoldAtLine, 1, 0);
    engine().send(Message::toggleFoldAtLine, 0, 0);
    const int64_t hidden = at("{");
    const int64_t hiddenEnd = at("}\nint g") + 1;
    click(titlePoint(hidden), 7000);
    EXPECT_EQ(engine().selection().Main().Start().position, hidden);
    EXPECT_EQ(engine().selection().Main().End().position, hiddenEnd);
    click(titlePoint(hidden), 7100);
    EXPECT_FALSE(collapsed(0));
    EXPECT_TRUE(collapsed(1)) << "the nested fold stays hidden";
}

TEST_F(CppFolds, PublishedLevelsReachTheEngine)
{
    engine().clearEvents();
    engine().document()->InsertText(engine().document()->Length(), "int h() {\n}\n", 12);
    settle();
    EXPECT_FALSE(engine().eventsOf(DocEvent::FoldChanged).empty());
    EXPECT_EQ(state(8) & 0xC, 8) << "the new block's header";
}

TEST_F(CppFolds, ExpandingALineOpensEveryRunItHolds)
{
    // Two folds begin on line 0; Alt folds the first and the one inside it.
    setText("f { [\n x\n] }\n");
    engine().send(Message::toggleFoldAtLine, 0, 1);
    EXPECT_EQ(displayLines(), 2);
    EXPECT_TRUE(lines().hiddenRunBetween(at("["), at("[") + 1));
    engine().send(Message::setFoldOpen, 0, true);
    EXPECT_EQ(displayLines(), 4);
    EXPECT_TRUE(engine().send(Message::hasNoFoldLayer).toBool()) << "no hidden run is left";
}
