/*
 * Checks how editors react to changes in their document, including one that they share, swap or
 * leave behind. Edits mostly go through type, whose guard has closed by the time it returns, so
 * the effects on selections, events, scroll bar, redraw requests and paint state can be checked on
 * the next line. Tests that count events or redraws clear what their set-up typing produced first.
 * One test destroys editors while a pattern scan on the same document may still be running.
 */
#include "document/Document.h"
#include "document/MarkScanner.h"
#include "editor/EditGuard.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"
#include "support/CompilePattern.h"
#include "support/HeadlessEngine.h"
#include "support/WaitUntil.h"
#include "widgets/ScrollBar.h"
#include "view/ScrollState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The size comes from the string, not from a terminating zero.
void type(Editor& editor, int64_t position, const std::string& text)
{
    EditGuard guard(&editor, "Insert Text", 12, 2);
    editor.document()->InsertText(position, text.data(), int64_t(text.size()));
}

} // namespace

TEST(EditorDocument, TwoEditorsShareADocumentAndBothSeeEdits)
{
    HeadlessEngine first;
    HeadlessEngine second;
    type(first, 0, "hello world");
    second.send(Message::shareDocument, first.send(Message::sharedDocument));
    // Caret before anchor: the selection covers "world" backwards, and the order must survive the
    // edit.
    second.selection().Main().caret.position = 6;
    second.selection().Main().anchor.position = 11;

    // Three bytes at the front: the length goes from 11 to 14, and the second editor's 6 and 11
    // become 9 and 14 although the edit came from the first.
    type(first, 0, ">> ");
    EXPECT_EQ(first.document()->Length(), 14);
    EXPECT_EQ(second.send(Message::length).toLongLong(), 14);
    EXPECT_EQ(second.selection().Main().caret.position, 9);
    EXPECT_EQ(second.selection().Main().anchor.position, 14);
    EXPECT_EQ(first.selection().Main().caret.position, 14) << "an insertion at the caret pushes it behind the text";

    // The undo history asks the focused editor for its selection.
    second.send(Message::setFocusState, true);
    EXPECT_EQ(first.document()->PrimaryWatcher(), &second);

    // The document outlives the editor that made it.
    std::weak_ptr<Document> weak = first.sharedDocument();
    // An empty value gives the first editor a new, empty document, which is why its length is
    // still 0 after the second one types.
    first.send(Message::shareDocument, QVariant());
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(second.send(Message::length).toLongLong(), 14);
    type(second, 0, "x");
    EXPECT_EQ(first.send(Message::length).toLongLong(), 0);
    // The first editor must have stopped watching when it switched; one watcher is left, the
    // second editor.
    EXPECT_EQ(second.document()->watcherCopy().size(), 1u);
}

TEST(EditorDocument, MarginEventsRedrawButPostOnlyWhenSubscribed)
{
    HeadlessEngine engine;
    type(engine, 0, "a\nb\nc\n");
    engine.clearEvents();
    engine.document()->MarkerAdd(1, 3);
    EXPECT_TRUE(engine.eventsOf(DocEvent::MarkerAdded).empty());
    engine.send(Message::subscribeEvents, QVariant::fromValue(qulonglong(uint64_t(1) << 22 | uint64_t(1) << 23)));
    engine.document()->MarkerAdd(2, 3);
    // Markers sit on two lines by now, yet the deletion is expected to post a single event.
    engine.document()->MarkerDeleteAll(-1);
    EXPECT_EQ(engine.eventTypes(), (std::vector<int>{DocEvent::MarkerAdded, DocEvent::MarkerDeleted}));
}

TEST(EditorDocument, FocusMessagePostsFocusEvents)
{
    HeadlessEngine engine;
    engine.send(Message::setFocusState, true);
    engine.send(Message::setFocusState, false);
    // Comparing the whole list also shows that nothing else was posted. No subscription was made,
    // so focus events do not depend on the mask.
    EXPECT_EQ(engine.eventTypes(), (std::vector<int>{EngineEvent::FocusIn, EngineEvent::FocusOut}));
    EXPECT_FALSE(engine.HasFocus());
}

TEST(EditorDocument, ScrollBarFollowsTheDisplayLineCount)
{
    HeadlessEngine engine;
    // Sized by the engine's own line height, so the expected numbers do not depend on the font.
    engine.setClientRectangle(QRectF(0, 0, 400, 10 * engine.LineHeight())); // ten lines
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line\n";
    type(engine, 0, text);
    ScrollBar& bar = *engine.ScrollBarObject(0);
    // A hundred line ends make 101 lines, the last one empty; with ten visible, the highest top
    // line is 101 - 10 = 91.
    EXPECT_EQ(bar.maximum(), 91);
    // The qualified call asks the Qt base class, whatever ScrollBar declares under the same name.
    EXPECT_EQ(bar.QScrollBar::pageStep(), 10);
    // Typing at the end keeps the caret in view.
    engine.selection().Main().caret.position = engine.document()->Length();
    engine.selection().Main().anchor.position = engine.document()->Length();
    type(engine, engine.document()->Length(), "end");
    EXPECT_EQ(engine.scrollState().topLine(), 91);
    EXPECT_EQ(bar.value(), 91);
}

TEST(EditorDocument, EditorDestroyedWhileAScanPostsIsNeverCalledAfterwards)
{
    // 340,000 bytes of text, so that a scan has real work to do when its editor goes away.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "needle hay stack\n";
    // Declared outside the loop so that it outlives the editors; the first round creates it and
    // the later ones share it.
    std::shared_ptr<Document> document;
    for (int round = 0; round < 5; ++round) {
        auto engine = std::make_unique<HeadlessEngine>();
        if (!document) {
            type(*engine, 0, text);
            document = engine->sharedDocument();
        } else {
            engine->send(Message::shareDocument, QVariant::fromValue(document));
        }
        // Scanners post their completion from pool threads.
        document->SetScannerPattern(2, round % 2 ? compilePattern("needle") : compilePattern("hay"), 0, 0, 1000);
        // Rounds 1 and 3 destroy the editor after a completion event has arrived, rounds 0, 2 and
        // 4 right after the scan was requested, when it may still be under way.
        if (round % 2)
            waitUntil([&] { return !engine->eventsOf(DocEvent::FindResultsScanned).empty(); });
        engine.reset();
    }
    // A watcher left in the list would point to a destroyed editor and be called by the next post.
    EXPECT_TRUE(document->watcherCopy().empty());
    EXPECT_EQ(document->groupDepth, 0);
}

TEST(EditorDocument, MarkerChangeRedrawsItsLineOnly)
{
    HeadlessEngine engine;
    type(engine, 0, "a\nb\nc\n");
    // Typing asked for redraws of its own.
    engine.redraws.clear();
    engine.document()->MarkerAdd(1, 3);
    ASSERT_EQ(engine.redraws.size(), 1u);
    const double height = engine.LineHeight();
    EXPECT_EQ(engine.redraws[0], QRectF(0, height, 800, height));
    // While a paint covers the whole client area, nothing more is asked for.
    engine.BeginPaint(engine.ClientRectangle());
    engine.document()->MarkerAdd(2, 3);
    engine.EndPaint();
    // The one request is the earlier one; neither the marker set during the paint nor EndPaint
    // added another.
    EXPECT_EQ(engine.redraws.size(), 1u);
}

TEST(EditorDocument, EditOutsideThePaintAbandonsIt)
{
    HeadlessEngine engine;
    type(engine, 0, "one\ntwo\nthree\n");
    struct Case
    {
        const char* name;
        QRectF paint;
        const char* text; // typed at the start of line 1
        bool abandoned;
    } cases[] = {
        {"inside the painted lines", QRectF(0, 0, 800, 64), "x", false},
        {"below the painted lines", QRectF(0, 0, 800, 8), "x", true},
        {"a new line changes the line count", QRectF(0, 0, 800, 64), "\n", true},
    };
    for (const Case& c : cases) {
        engine.BeginPaint(c.paint);
        type(engine, 4, c.text);
        EXPECT_EQ(engine.paintAbandoned(), c.abandoned) << c.name;
        // The state is 2 once the paint is abandoned and stays 1 while it is still good.
        EXPECT_EQ(engine.paintState(), c.abandoned ? 2 : 1) << c.name;
        // Ends the paint in both outcomes, so the next row starts from a fresh one.
        engine.EndPaint();
    }
}
