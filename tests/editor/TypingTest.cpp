/*
 * Drives a headless engine through typing, new lines, undo and redo, then reads back the text, the
 * carets, the undo rows and the recorded events. A test fills a document, places carets, sends
 * bytes through type or InsertTypedText and compares the outcome with literal values. The undo
 * helpers look at the history through a list model, so they count merged steps and not keystrokes.
 * undoBoundaries goes further: it plays a key sequence back, forward and back again against
 * snapshots of text and ranges. Engines are created inside the tests and helpers, so no history or
 * selection carries over between tests.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "document/SnippetSession.h"
#include "document/UndoHistory.h"
#include "document/UndoModel.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "editor/TypingEvents.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives the newest CharAdded event, or null when none was recorded, so a caller has to know that
// one exists before reading a field. The unchecked cast rests on eventsOf having filtered by that
// event.
std::shared_ptr<SciCharAddedEvent> lastCharAdded(HeadlessEngine& engine)
{
    const auto events = engine.eventsOf(TypingEvent::CharAdded);
    return events.empty() ? nullptr : std::static_pointer_cast<SciCharAddedEvent>(events.back());
}

// The model arrives as a raw pointer that the caller must delete, hence the unique_ptr. A row past
// the end gives an empty string, which fails a name comparison instead of reading an invalid row.
QString undoName(Editor& editor, int row = 0)
{
    std::unique_ptr<UndoModel> model(editor.document()->UndoListModel(false));
    return model->rowCount() > row ? model->index(row).data().toString() : QString();
}

// Builds a new model at each call, so the count is that of the moment. Keys merged by the history
// share one row.
int undoCount(Editor& editor)
{
    std::unique_ptr<UndoModel> model(editor.document()->UndoListModel(false));
    return model->rowCount();
}

void type(Editor& editor, const char* bytes) { editor.InsertTypedText(bytes, int(std::strlen(bytes))); }

} // namespace

// Sequences of up to three bytes are reported decoded: C3 A9 gives 3 * 64 + 41 = 233, and E2 82 AC
// gives 0x2000 + 0x80 + 0x2C = 0x20AC. Longer and malformed ones report their first byte, while
// the document still receives all the bytes unchanged.
TEST(Typing, CharAddedCodeFromTheFirstCharacter)
{
    const struct {
        const char* bytes;
        int code;
    } cases[] = {
        {"a", 'a'},
        {"\xC3\xA9", 233},             // e with acute accent
        {"\xE2\x82\xAC", 0x20AC},       // euro sign
        {"\xF0\x9F\x98\x80", 0xF0},     // beyond three bytes: the lead byte
        {"\xC3", 0xC3},                 // a lone lead byte
        {"\xE2\x82x", 0xE2},            // a missing continuation byte
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, "xyz");
        engine.SetEmptySelection(SelectionPosition(1));
        type(engine, c.bytes);
        const auto event = lastCharAdded(engine);
        ASSERT_TRUE(event) << c.bytes;
        const int64_t length = int64_t(std::strlen(c.bytes));
        EXPECT_EQ(event->code, c.code) << c.bytes;
        EXPECT_EQ(event->length, length);
        // Lengths count bytes: the euro sign moves the caret from 1 to 4, and 4 - 3 is again the 1
        // where the text begins.
        EXPECT_EQ(event->position, 1) << "the main caret minus the length";
        EXPECT_EQ(text(engine), "x" + std::string(c.bytes) + "yz");
    }
}

// The carets stand at 1, 4 and 7, inside each line. With range 1 as the main one, the event
// position tells which caret was reported: the caret at 4 moves once for the X before it and once
// for its own, to 6, and 6 - 1 is 5.
TEST(Typing, EveryCaretInOneMergeableStep)
{
    HeadlessEngine engine;
    fill(engine, "aa\nbb\ncc\n");
    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(4), SelectionPosition(4));
    engine.AddSelection(SelectionPosition(7), SelectionPosition(7));
    engine.selection().SetMainIndex(1);
    type(engine, "X");
    EXPECT_EQ(text(engine), "aXa\nbXb\ncXc\n");
    EXPECT_EQ(undoCount(engine), 1);
    EXPECT_EQ(undoName(engine), "Insert Text");
    ASSERT_EQ(engine.eventsOf(TypingEvent::CharAdded).size(), 1u) << "one notification for the main caret";
    EXPECT_EQ(lastCharAdded(engine)->position, 5);

    engine.Undo(1);
    EXPECT_EQ(text(engine), "aa\nbb\ncc\n");
    ASSERT_EQ(engine.selection().Count(), 3);
    EXPECT_EQ(engine.selection().Range(2).caret.Position(), 7);

    // One caret typing a word: the history merges the steps.
    engine.SetEmptySelection(SelectionPosition(0));
    // Typing after the undo drops the undone step, so the one row counted below is the merged x
    // and y.
    type(engine, "x");
    type(engine, "y");
    EXPECT_EQ(text(engine), "xyaa\nbb\ncc\n");
    EXPECT_EQ(undoCount(engine), 1);
}

namespace {

// Text and every range (anchor, caret), compared whole.
struct EditorState
{
    std::string text;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // The order of the ranges matters, while the index of the main range is not part of the state
    // and can differ unnoticed.
    bool operator==(const EditorState& other) const { return text == other.text && ranges == other.ranges; }
};

EditorState stateOf(Editor& editor)
{
    EditorState state{text(editor), {}};
    for (int i = 0; i < editor.selection().Count(); ++i)
        state.ranges.emplace_back(editor.selection().Range(i).anchor.Position(),
                                  editor.selection().Range(i).caret.Position());
    return state;
}

// Types keys one character at a time at the carets and undoes every step, redoes them and
// undoes them again; answers the indexes of the keys the undo steps go back to, last first.
std::vector<size_t> undoBoundaries(const std::vector<int64_t>& carets, const std::string& keys)
{
    // The fill leaves no row in the undo history (the read-only test counts 0 after it), so the
    // steps counted below all come from the keys.
    HeadlessEngine engine;
    fill(engine, "one two\nthree\n");
    engine.SetEmptySelection(SelectionPosition(carets[0]));
    for (size_t i = 1; i < carets.size(); ++i)
        engine.AddSelection(SelectionPosition(carets[i]), SelectionPosition(carets[i]));
    std::vector<EditorState> before; // the state before each key, then the final one
    for (char key : keys) {
        // Taken ahead of the key, so an index in before is the index of the key typed next. With
        // the final state appended, n keys give n + 1 entries.
        before.push_back(stateOf(engine));
        type(engine, std::string(1, key).c_str());
    }
    before.push_back(stateOf(engine));

    std::vector<size_t> boundaries;
    // Starts with the final state so that undone[k] is the state after k undo steps; the redo loop
    // and the second undo loop index it that way.
    std::vector<EditorState> undone{before.back()};
    for (int steps = undoCount(engine); steps > 0; --steps) {
        engine.Undo(1);
        const EditorState state = stateOf(engine);
        // Each key lengthens the text, so the snapshots all differ and the first match is the only
        // one. For "abc def" the first undo lands on index 3, before the blank, and the second on
        // 0. A state not found is recorded as before.size(), which fails the caller's comparison
        // too.
        const auto found = std::find(before.begin(), before.end(), state);
        EXPECT_NE(found, before.end()) << "undo lands between two keys, with the carets of then";
        boundaries.push_back(size_t(found - before.begin()));
        undone.push_back(state);
    }
    EXPECT_EQ(undone.back(), before.front());
    // Redo brings the text and carets of every step back; undoing again lands on the same states.
    for (size_t step = undone.size() - 1; step > 0; --step) {
        engine.Redo(1);
        EXPECT_EQ(stateOf(engine), undone[step - 1]);
    }
    for (size_t step = 1; step < undone.size(); ++step) {
        engine.Undo(1);
        EXPECT_EQ(stateOf(engine), undone[step]);
    }
    return boundaries;
}

} // namespace

// Each caret set must give the same boundaries, as merging may not depend on how many carets type.
// A list reads backwards: {3, 2, 0} says that cd is undone first, then the line break at key 2,
// then ab.
TEST(Typing, SeveralCaretsMergeTypingLikeOneCaret)
{
    const struct {
        const char* keys;
        std::vector<size_t> boundaries; // key indexes the undo steps return to, last step first
    } cases[] = {
        {"abc", {0}},
        {"abc def", {3, 0}},     // blanks go with the word after them
        {"a  b", {1, 0}},
        {"x.y(1)", {5, 4, 3, 2, 1, 0}},
        {"ab\ncd", {3, 2, 0}},   // a line break is a step of its own
    };
    // Carets on different lines, on one line, and at the first, middle and last of three.
    const std::vector<std::vector<int64_t>> caretSets = {{4}, {0, 4}, {0, 4, 8}, {3, 7, 13}};
    for (const auto& c : cases) {
        for (const auto& carets : caretSets) {
            SCOPED_TRACE(testing::Message() << c.keys << " at " << carets.size() << " carets from " << carets[0]);
            EXPECT_EQ(undoBoundaries(carets, c.keys), c.boundaries);
        }
    }
}

// After a and b the carets stand at 2 and 8. Merging needs the same set of carets as the step
// before: typing at 2 alone continues one of them, yet starts a new step.
TEST(Typing, MovedCaretsStartANewStep)
{
    HeadlessEngine engine;
    fill(engine, "one two\nthree\n");
    engine.SetEmptySelection(SelectionPosition(0));
    engine.AddSelection(SelectionPosition(4), SelectionPosition(4));
    type(engine, "a");
    type(engine, "b");
    EXPECT_EQ(undoCount(engine), 1);
    // The same carets minus one, and then one caret more: neither continues the step.
    engine.SetEmptySelection(SelectionPosition(2));
    type(engine, "c");
    EXPECT_EQ(undoCount(engine), 2);
    // The c pushed the second word along, so 9 is the place right after its ab. The caret at 3
    // would continue from c, but the added one prevents the merge.
    engine.AddSelection(SelectionPosition(9), SelectionPosition(9));
    type(engine, "d");
    EXPECT_EQ(text(engine), "abcdone abdtwo\nthree\n");
    EXPECT_EQ(undoCount(engine), 3);
}

TEST(Typing, ReplacesSelectionOvertypeAndLineEnd)
{
    const struct {
        const char* start;
        int64_t anchor;
        int64_t caret;
        bool overtype;
        const char* expected;
    } cases[] = {
        {"abcdef", 1, 4, false, "axef"},   // a selection is replaced
        {"ab", 0, 0, false, "xab"},
        {"ab", 0, 0, true, "xb"},          // overtype swallows the next character
        {"ab\r\ncd", 2, 2, true, "abx\r\ncd"}, // never the line end
        {"ab", 2, 2, true, "abx"},         // at the document end
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, c.start);
        engine.SetOvertype(c.overtype);
        engine.SetSelection(SelectionPosition(c.anchor), SelectionPosition(c.caret));
        type(engine, "x");
        EXPECT_EQ(text(engine), c.expected) << c.start << " " << c.caret;
    }
}

// With an indent size of 4 and a tab size of 8, the result tells which one sets the stop: from
// column 2, two blanks reach column 4, where the tab size would have asked for six. useTabPosition
// 0 makes the fill blanks instead of tab characters.
TEST(Typing, TabRuleInsertsBlanksToTheIndentStop)
{
    HeadlessEngine engine;
    fill(engine, "ab\nabcdefgh\n");
    engine.document()->SetIndentSize(4);
    engine.document()->SetTabSize(8);
    engine.document()->useTabPosition = 0;
    engine.SetEmptySelection(SelectionPosition(2));
    type(engine, "\t");
    EXPECT_EQ(text(engine), "ab  \nabcdefgh\n") << "blanks up to column 4";
    EXPECT_EQ(engine.selection().MainCaret().Position(), 4);

    engine.SetEmptySelection(SelectionPosition(0));
    type(engine, "\t\t");
    EXPECT_EQ(text(engine), "\t\tab  \nabcdefgh\n") << "two tab bytes are typed as they are";

    engine.SetOvertype(true);
    const int64_t lineTwo = engine.document()->LineStart(1);
    // From column 1 the stop is column 4, so three blanks take the place of b, c and d and the
    // line keeps its length.
    engine.SetEmptySelection(SelectionPosition(lineTwo + 1));
    type(engine, "\t");
    EXPECT_EQ(engine.document()->GetTextRange(lineTwo, -1), "a   efgh\n") << "three columns overwritten";
}

TEST(Typing, ReadOnlyAndEmptyText)
{
    HeadlessEngine engine;
    fill(engine, "hello");
    engine.SetSelection(SelectionPosition(1), SelectionPosition(3));
    engine.document()->SetReadOnly(true);
    type(engine, "x");
    engine.InsertNewLine();
    engine.ClearAll();
    EXPECT_EQ(text(engine), "hello");
    EXPECT_TRUE(engine.eventsOf(TypingEvent::CharAdded).empty());
    EXPECT_EQ(undoCount(engine), 0);

    // The selection from 1 to 3 outlived the refused edits, so the empty text below removes "el".
    // That is an undo step without a CharAdded event, as no character was typed.
    engine.document()->SetReadOnly(false);
    engine.InsertTypedText("", 0);
    EXPECT_EQ(text(engine), "hlo") << "typing nothing deletes the selection";
    EXPECT_EQ(undoCount(engine), 1);
    EXPECT_TRUE(engine.eventsOf(TypingEvent::CharAdded).empty());
}

// View mode 0 is the hex view, where typed characters are digits that overwrite bytes. A text is
// taken or refused as a whole: in "3g" the valid 3 is not applied either, and no event is sent.
TEST(Typing, HexDigits)
{
    const struct {
        int base;
        const char* digits;
        bool accepted;
    } cases[] = {
        {16, "3", true}, {16, "f", true}, {16, "3g", false}, {8, "8", false}, {8, "7", true}, {2, "2", false},
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, "\x11\x22");
        engine.send(Message::setViewMode, 0);
        engine.send(Message::setHexBase, c.base);
        engine.SetEmptySelection(SelectionPosition(0));
        type(engine, c.digits);
        EXPECT_EQ(engine.document()->CharAt(0) != '\x11', c.accepted) << c.base << c.digits;
        EXPECT_EQ(engine.eventsOf(TypingEvent::CharAdded).size(), c.accepted ? 1u : 0u);
    }
    HeadlessEngine engine;
    fill(engine, "\x11\x22");
    engine.send(Message::setViewMode, 0);
    engine.SetEmptySelection(SelectionPosition(0));
    type(engine, "a");
    EXPECT_EQ(uchar(engine.document()->CharAt(0)), 0xA1) << "the first digit is the high nibble";
    ASSERT_TRUE(lastCharAdded(engine));
    // The code packs two bytes with the first digit in the upper one: 97 * 256 + 0 = 24832.
    EXPECT_EQ(lastCharAdded(engine)->code, 'a' * 256) << "a one-digit text has a zero second byte";
    type(engine, "b");
    EXPECT_EQ(uchar(engine.document()->CharAt(0)), 0xAB);
    EXPECT_EQ(engine.selection().MainCaret().Position(), 1);
}

// One caret sits between a and b, the other three virtual columns past the end of cd. Each inserts
// a CR LF pair, and the event reports the pair as one character: code 13 with length 2.
TEST(Typing, NewLineAtEveryCaret)
{
    HeadlessEngine engine;
    fill(engine, "ab\r\ncd");
    engine.selection().virtualSpaceEnabled = true;
    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(6, 3), SelectionPosition(6, 3));
    engine.InsertNewLine();
    EXPECT_EQ(text(engine), "a\r\nb\r\ncd\r\n") << "virtual space is dropped, not filled";
    EXPECT_EQ(undoName(engine), "Insert New Line");
    const auto event = lastCharAdded(engine);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 13);
    EXPECT_EQ(event->length, 2);

    engine.send(Message::setViewMode, 0);
    engine.InsertNewLine();
    EXPECT_EQ(text(engine), "a\r\nb\r\ncd\r\n") << "nothing in the hex view";
}

TEST(Typing, VirtualSpaceBecomesBlanksAndFlagsReturn)
{
    struct Follower : SnippetSession
    {
        int CurrentStop() const override { return 0; }
        int StopCount() const override { return 2; }
        bool InActiveField(int64_t) const override { return true; }
        void ShiftFields(int64_t, int64_t, int64_t) override {}
        bool FollowsChanges() const override { return follow; }
        // Counts the calls, because a flag that ends up false looks the same whether it was
        // switched and restored or never touched. The expected 2 tells these apart.
        void SetFollowsChanges(bool on) override
        {
            follow = on;
            ++changes;
        }
        void ForEachField(const std::function<void(int64_t&, int64_t&)>&) override {}
        bool follow = false;
        int changes = 0;
    };
    HeadlessEngine engine;
    fill(engine, "ab\ncd");
    engine.document()->useTabPosition = 0;
    // The document's snippet pointer owns the object from the next line on. The raw pointer is
    // kept to read the counters and is valid only while the session stays installed.
    auto* follower = new Follower;
    engine.document()->snippet.reset(follower);
    engine.selection().virtualSpaceEnabled = true;
    engine.SetEmptySelection(SelectionPosition(2, 3));
    type(engine, "x");
    EXPECT_EQ(text(engine), "ab   x\ncd");
    EXPECT_EQ(engine.selection().MainCaret(), SelectionPosition(6));
    EXPECT_EQ(engine.document()->virtualSpaceFill, 0);
    EXPECT_FALSE(follower->follow);
    EXPECT_EQ(follower->changes, 2);
}

TEST(Typing, MacroRecordHoldsTheTypedBytes)
{
    HeadlessEngine engine;
    fill(engine, "");
    engine.send(Message::subscribeEvents, qulonglong(1) << NotificationBit::MacroRecord);
    engine.send(Message::startRecording);
    type(engine, "\xC3\xA9");
    engine.document()->lineEnd = 0;
    engine.InsertNewLine();
    const auto events = engine.eventsOf(EngineEvent::MacroRecord);
    ASSERT_EQ(events.size(), 2u);
    auto first = std::static_pointer_cast<SciMacroRecordEvent>(events[0]);
    EXPECT_EQ(first->message, 2170);
    EXPECT_EQ(first->wParam.toByteArray(), QByteArray("\xC3\xA9"));
    EXPECT_EQ(std::static_pointer_cast<SciMacroRecordEvent>(events[1])->wParam.toByteArray(), QByteArray("\r\n"));

    // Replaying the recorded step types the same bytes again.
    engine.send(Message::stopRecording);
    // Recording has stopped, so the replay is not itself recorded. The caret is still behind the
    // line break, which is where the two bytes go.
    engine.send(first->message, first->wParam, first->lParam);
    EXPECT_EQ(text(engine), "\xC3\xA9\r\n\xC3\xA9");
}

// A typed letter and a new line are two separate steps. Asking for more steps than the history
// holds undoes what there is, 0 does nothing, and a message without a count undoes one step.
TEST(Typing, UndoAndRedoBySteps)
{
    HeadlessEngine engine;
    fill(engine, "");
    engine.SetEmptySelection(SelectionPosition(0));
    type(engine, "a");
    engine.InsertNewLine();
    EXPECT_EQ(undoCount(engine), 2);
    engine.send(Message::undo, 3);
    EXPECT_EQ(text(engine), "") << "only two groups to undo";
    EXPECT_EQ(engine.selection().Count(), 1);
    engine.send(Message::redo, 0);
    EXPECT_EQ(text(engine), "") << "redo of no steps does nothing";
    engine.send(Message::redo, 2);
    EXPECT_EQ(text(engine), "a\r\n");
    EXPECT_EQ(engine.selection().MainCaret().Position(), 3);
    engine.send(Message::undo);
    EXPECT_EQ(text(engine), "a");
    EXPECT_EQ(engine.selection().MainCaret().Position(), 1);
}

TEST(Typing, UndoWithoutStoredSelectionLeavesACaret)
{
    // Groups recorded while no editor showed the document store no selection.
    auto document = std::make_shared<Document>();
    document->InsertText(0, "hello world", 11);
    document->InsertText(5, ",", 1);
    HeadlessEngine engine;
    engine.SetDocument(document);
    // Position 2 is at neither end of the change, so the later positions must come from undo and
    // redo: the comma went in at 5 and ends at 5 + 1 = 6.
    engine.SetEmptySelection(SelectionPosition(2));
    engine.Undo(1);
    EXPECT_EQ(text(engine), "hello world");
    ASSERT_EQ(engine.selection().Count(), 1);
    EXPECT_EQ(engine.selection().MainCaret().Position(), 5) << "the end of the undone change";
    engine.Redo(1);
    ASSERT_EQ(engine.selection().Count(), 1);
    EXPECT_EQ(engine.selection().MainCaret().Position(), 6);
    EXPECT_EQ(engine.send(Message::failureStatus).toInt(), 0);
}

// Two engines share one document, and a step stores the selection of the engine that typed. The
// other caret is pushed from 7 to 8 by the exclamation mark and returns to 7 when it is removed.
TEST(Typing, OnlyTheUndoingEditorRestoresItsSelection)
{
    HeadlessEngine focused;
    fill(focused, "one two");
    HeadlessEngine other;
    other.SetDocument(focused.sharedDocument());
    other.SetEmptySelection(SelectionPosition(7));
    focused.SetEmptySelection(SelectionPosition(3));
    type(focused, "!");
    // Moved away before the undo, so that a caret at 3 proves it was restored and not merely left
    // in place.
    focused.SetEmptySelection(SelectionPosition(0));
    focused.Undo(1);
    EXPECT_EQ(focused.selection().MainCaret().Position(), 3);
    EXPECT_EQ(other.selection().Count(), 1);
    EXPECT_EQ(other.selection().MainCaret().Position(), 7) << "the other editor's caret follows the text only";
}

// Mode 1 swaps the style, sets caret shape 1 and turns overtype off. Leaving it does not bring
// back the earlier shape 3 but sets shape 0.
TEST(Typing, KeyModeChangesStyleCaretAndOvertype)
{
    HeadlessEngine engine;
    engine.viewStyle().caretShape = 3;
    engine.SetOvertype(true);
    engine.send(Message::setKeyMode, 1);
    EXPECT_EQ(engine.keyModeStyle(false), "text.readOnly");
    EXPECT_EQ(engine.viewStyle().caretShape, 1);
    EXPECT_FALSE(engine.IsOvertype());
    // A shape that mode 1 does not set, which makes it visible if the repeated message runs the
    // switch again.
    engine.viewStyle().caretShape = 3;
    engine.send(Message::setKeyMode, 1);
    EXPECT_EQ(engine.viewStyle().caretShape, 3) << "a repeated mode changes nothing";
    engine.send(Message::setKeyMode, 0);
    EXPECT_EQ(engine.keyModeStyle(false), "text.default");
    EXPECT_EQ(engine.viewStyle().caretShape, 0) << "a line caret whatever the shape was";
}

// An unreadable stored selection still lets the text be undone, and the caret is then placed from
// the change. An unreadable record stops the undo, reports a failure and leaves text and caret
// alone.
TEST(Typing, UndoOfDamagedGroupsLeavesAValidCaret)
{
    // An editor whose stored selection bytes describe no selection.
    struct Garbled : HeadlessEngine
    {
        QByteArray SaveSelectionState() const override { return QByteArray("\xff\xff\xff", 3); }
    };
    Garbled garbled;
    fill(garbled, "abc");
    garbled.SetEmptySelection(SelectionPosition(1));
    type(garbled, "XY");
    garbled.Undo(1);
    EXPECT_EQ(text(garbled), "abc");
    ASSERT_EQ(garbled.selection().Count(), 1);
    EXPECT_EQ(garbled.selection().MainCaret().Position(), 1);

    // A record that no longer decodes: nothing replays and the caret stays.
    HeadlessEngine engine;
    fill(engine, std::string(200, 'q'));
    engine.SetEmptySelection(SelectionPosition(10));
    engine.SetSelection(SelectionPosition(0), SelectionPosition(150));
    // Typing nothing deletes the 150 selected characters and leaves 50. This deletion is the one
    // step in the history.
    type(engine, "");
    engine.SetEmptySelection(SelectionPosition(20));
    UndoRecord& record = engine.document()->undo->RecordAt(engine.document()->undo->CurrentIndex());
    for (int i = 0; i < record.bytes.size(); ++i)
        record.bytes[i] = char(0xA5 ^ i);
    engine.Undo(2);
    EXPECT_EQ(engine.send(Message::failureStatus).toInt(), 1) << "an unreadable step is a failure";
    EXPECT_EQ(text(engine), std::string(50, 'q'));
    ASSERT_EQ(engine.selection().Count(), 1);
    EXPECT_EQ(engine.selection().MainCaret().Position(), 20);
}
