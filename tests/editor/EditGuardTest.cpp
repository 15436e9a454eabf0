/*
 * Opens scoped guards around edits and checks what they leave behind once their block closes: undo
 * records, depth counters, posted events, the selection and the search scope. Tests change the
 * document through insertText or UndoStep, and insertText opens no guard of its own, so a test
 * that needs one step or one event must open the guard itself. HeadlessEngine collects the posted
 * events, which are read back by type. Where set-up edits would add events of the same kind,
 * clearEvents runs between set-up and the command under test.
 */
#include "document/Document.h"
#include "document/UndoHistory.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "editor/SearchScope.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

namespace {

// Bit 41 lies in the upper half of the 64-bit mask, so the one is widened before the shift;
// shifting a plain int that far is undefined.
constexpr uint64_t MultiChangeMask = uint64_t(1) << 41;

// The length comes from strlen, so the text must end in a zero byte and cannot contain one.
bool insertText(Editor& editor, int64_t position, const char* text)
{
    return editor.document()->InsertText(position, text, int64_t(strlen(text)));
}

// Keeps the order in which eventsOf returns the events, so comparing the result with a vector
// checks their number as well as their values. The cast relies on eventsOf having filtered by
// type.
std::vector<bool> saveStates(const HeadlessEngine& engine)
{
    std::vector<bool> dirty;
    for (const SharedEvent& event : engine.eventsOf(DocEvent::SaveStateChanged))
        dirty.push_back(static_cast<const SciSaveStateChangeEvent&>(*event).dirty);
    return dirty;
}

// Sets the two positions and leaves the rest of the range at its defaults.
SelectionRange rangeOf(int64_t anchor, int64_t caret)
{
    SelectionRange range;
    range.anchor.position = anchor;
    range.caret.position = caret;
    return range;
}

} // namespace

TEST(EditGuard, NestedGuardsMakeOneStepNamedByTheOuterOne)
{
    HeadlessEngine engine;
    Document& document = *engine.document();
    // Taken before the first guard opens, because the later check is on the difference and not on
    // an absolute number.
    const int generation = document.taskGeneration.load();
    {
        EditGuard outer(&engine, "Outer Command", 12, 2);
        insertText(engine, 0, "one ");
        {
            EditGuard inner(&engine, "Insert Text", 12, 2);
            // Position 4 is right behind "one ", so the two insertions give "one two", seven
            // bytes.
            insertText(engine, 4, "two");
            EXPECT_EQ(document.groupDepth, 2);
            EXPECT_EQ(engine.selection().updateDepth, 2);
        }
        // Read after the inner guard has closed and while the outer one is still open, so neither
        // opening nor closing the nested guard may have raised the number again.
        EXPECT_EQ(document.taskGeneration.load(), generation + 1) << "cancelled once, at the outermost open";
    }
    EXPECT_EQ(document.groupDepth, 0);
    EXPECT_EQ(engine.selection().updateDepth, 0);
    ASSERT_EQ(document.undo->RecordCount(), 1);
    EXPECT_EQ(undoNameOfId(document.undo->RecordAt(0).nameId), QByteArray("Outer Command"));
    // A single step takes the length from 7 to 0, which shows that the one record holds both
    // insertions.
    document.UndoStep(false, &engine, true);
    EXPECT_EQ(document.Length(), 0);
}

TEST(EditGuard, SaveStateIsPostedOnceAtTheOutermostClose)
{
    struct Case
    {
        const char* name;
        int savedSteps;  // the save point lies after this many of the two typed steps
        bool typeInside; // the command types
        bool undoInside; // the command replays one undo step (the replay nests its own guard)
        bool collecting;
        std::vector<bool> posted; // the "dirty" values
    } cases[] = {
        {"a command that changes nothing", 2, false, false, true, {}},
        {"typing away from the save point", 2, true, false, true, {true}},
        {"undo away from the save point", 2, false, true, true, {true}},
        {"undo back to the save point", 1, false, true, true, {false}},
        {"typing when already modified", 1, true, false, true, {}},
        {"no collection, no event", 2, true, false, false, {}},
    };
    for (const Case& c : cases) {
        HeadlessEngine engine;
        Document& document = *engine.document();
        // Two steps under separate guards give the history two records, so one undo goes back
        // exactly one "ab". With savedSteps 1 the document is already modified when the command
        // starts, and undoing the second step lands on the save point: one event, with dirty
        // false.
        for (int step = 1; step <= 2; ++step) {
            {
                EditGuard guard(&engine, "Insert Text", 12, 0);
                insertText(engine, 0, "ab");
            }
            if (step == c.savedSteps)
                document.SetSavePoint();
        }
        // Switched after the set-up, so that the two records and the save point exist in the row
        // without collection too.
        document.SetCollectingUndo(c.collecting);
        // Set-up typing and saving change the save state as well; their events must not count as
        // the command's.
        engine.clearEvents();
        {
            // The history cannot replay while its own group is open: an undo command opens none.
            EditGuard guard(&engine, "Command", 12, c.undoInside ? 1 : 0);
            if (c.typeInside)
                insertText(engine, 0, "e");
            if (c.undoInside) {
                EXPECT_EQ(document.UndoStep(false, &engine, true), UndoStepResult::Replayed) << c.name;
            }
        }
        // Checked after the guard's block, since the event is due at the outermost close. An empty
        // expected vector means that no event may be posted.
        EXPECT_EQ(saveStates(engine), c.posted) << c.name;
    }
}

TEST(EditGuard, UndoToTheSavePointInsideACommandPostsOneCleanEvent)
{
    HeadlessEngine engine;
    Document& document = *engine.document();
    {
        EditGuard guard(&engine, "Insert Text", 12, 0);
        insertText(engine, 0, "saved");
    }
    document.SetSavePoint();
    {
        EditGuard guard(&engine, "Insert Text", 12, 0);
        // Position 5 is the end of "saved". Its own guard makes "!" a separate step, so undoing
        // one step stops exactly at the save point.
        insertText(engine, 5, "!");
    }
    engine.clearEvents();
    {
        // A command that replays one undo step: the replay opens its own guard inside.
        EditGuard guard(&engine, "Undo", 12, 1);
        ASSERT_EQ(document.UndoStep(false, &engine, true), UndoStepResult::Replayed);
    }
    EXPECT_EQ(saveStates(engine), std::vector<bool>{false});
    // The editor's answer must agree with the event just posted.
    EXPECT_FALSE(engine.send(Message::isModified).toBool());
}

TEST(EditGuard, MultiChangeEventNeedsTwoChangesTheMaskAndCoalescing)
{
    // The two positive rows meet the three conditions; the others break one condition at a time,
    // so a failing row points at the condition that was ignored.
    struct Case
    {
        const char* name;
        int changes;
        bool subscribed;
        bool coalescing;
        size_t posted;
    } cases[] = {
        {"one change", 1, true, true, 0},     {"two changes", 2, true, true, 1},
        {"three changes", 3, true, true, 1},  {"not subscribed", 2, false, true, 0},
        {"not coalescing", 2, true, false, 0},
    };
    for (const Case& c : cases) {
        HeadlessEngine engine;
        if (c.subscribed)
            engine.send(Message::subscribeEvents, QVariant::fromValue(qulonglong(MultiChangeMask)));
        engine.send(Message::setTextMultiChangeEventEnabled, c.coalescing);
        {
            EditGuard guard(&engine, "Replace Text", 12, 2);
            // The loop runs inside one guard, so the insertions are counted together: three
            // changes give one event with count 3, not three events.
            for (int i = 0; i < c.changes; ++i)
                insertText(engine, 0, "x\n");
        }
        const auto posted = engine.eventsOf(DocEvent::TextMultiChanged);
        EXPECT_EQ(posted.size(), c.posted) << c.name;
        // Rows that expect no event have nothing at index 0 to read.
        if (!posted.empty()) {
            EXPECT_EQ(static_cast<const SciTextMultiChangeEvent&>(*posted[0]).count, c.changes) << c.name;
        }
    }
}

TEST(EditGuard, AfterAnUpdateTheContentChangeIsPending)
{
    HeadlessEngine engine;
    ASSERT_TRUE(engine.PostContainerChange()); // a new editor reports its content once
    EXPECT_FALSE(engine.PostContainerChange());
    {
        EditGuard guard(&engine, "Insert Text", 12, 2);
        insertText(engine, 0, "a");
    }
    ASSERT_TRUE(engine.PostContainerChange());
    EXPECT_FALSE(engine.PostContainerChange()) << "two paints without a change post one event";
    const auto posted = engine.eventsOf(EngineEvent::ContainerChange);
    // Four calls were made; the two that returned true account for the two events.
    ASSERT_EQ(posted.size(), 2u);
    // Index 1 is the event after the edit, index 0 the report of the new editor. Both reason bits
    // must be set, 0x30 together.
    EXPECT_EQ(static_cast<const SciContainerChangeEvent&>(*posted[1]).reasons, 0x10 | 0x20) << "content and selection";
}

TEST(EditGuard, HoldingGuardKeepsTheSelectionWhileTextIsInsertedBeforeIt)
{
    HeadlessEngine engine;
    insertText(engine, 0, "0123456789");
    engine.selection().Main() = rangeOf(4, 6);
    {
        EditorUpdateGuard hold(&engine, EditorUpdateGuard::HoldSelection);
        insertText(engine, 0, "abc");
        // Three characters went in before the range, which would otherwise have moved from 4 to 7.
        EXPECT_EQ(engine.selection().Main().anchor.position, 4);
    }
    // Closing the guard turns following on again but does not make up for the held insertion: the
    // range stays at 4 to 6, which now covers other characters.
    EXPECT_TRUE(engine.selection().followChanges);
    EXPECT_EQ(engine.selection().Main().anchor.position, 4);
    EXPECT_EQ(engine.selection().Main().caret.position, 6);
    // Without the hold, ranges follow the text.
    insertText(engine, 0, "xy");
    // Two characters inserted at the front move 4 to 6 and 6 to 8.
    EXPECT_EQ(engine.selection().Main().anchor.position, 6);
    EXPECT_EQ(engine.selection().Main().caret.position, 8);
}

TEST(EditGuard, SearchScopeIsDroppedOnlyWhenTheSelectionLeavesIt)
{
    // The scope runs from 2 to 10. A range that touches both bounds still counts as inside, 1 to 5
    // starts before it and drops it, and an empty selection keeps it even at 15.
    struct Case
    {
        const char* name;
        SelectionRange selection;
        bool kept;
    } cases[] = {
        {"caret inside", rangeOf(5, 5), true},
        {"selection inside", rangeOf(3, 8), true},
        {"ends on the bounds", rangeOf(2, 10), true},
        {"partly outside", rangeOf(1, 5), false},
        {"empty, outside", rangeOf(15, 15), true},
    };
    for (const Case& c : cases) {
        HeadlessEngine engine;
        insertText(engine, 0, "0123456789abcdefghij");
        auto scope = std::make_unique<SearchScope>();
        scope->ranges.push_back(rangeOf(2, 10));
        // Given a valid range so that the check below can tell that it was reset.
        scope->current = rangeOf(4, 5);
        engine.setSearchScope(std::move(scope));
        {
            EditorUpdateGuard guard(&engine, 0);
            engine.selection().Main() = c.selection;
        }
        // Must be fatal: the next check dereferences the scope when the row expects it to be kept.
        ASSERT_EQ(engine.searchScope() != nullptr, c.kept) << c.name;
        if (c.kept) {
            // A scope that survives the selection change still loses its current range.
            EXPECT_FALSE(engine.searchScope()->current.caret.IsValid()) << c.name;
        }
    }
}
