/*
 * Runs the engine's text transforms on small documents and compares the text, the selection and
 * the newest undo step with literal expectations. Tests fill an engine through setText, which also
 * drops the undo history, so the steps counted later come from the transform alone. Table-driven
 * tests build a new engine for each case, while the others chain several commands on one engine
 * and rely on the text the previous command left. Positions are byte offsets.
 */
#include "../document/TestAnalyzers.h"
#include "TransformTesting.h"
#include "editor/EngineMessages.h"

#include <gtest/gtest.h>

TEST(Transforms, CaseChangesConvertRangesAndWordsAroundCarets)
{
    // Going by the expected texts, mode 0 lowers, 1 raises, 2 capitalizes each word and 3 swaps
    // the case of each letter.
    const struct {
        const char* text;
        int64_t anchor, caret;
        int mode;
        const char* expected;
        // Differs from the given selection where the text changes its length: in "x" plus a
        // two-byte dotless i, the end at 3 moves to 2. A selection made backwards stays backwards.
        int64_t wantAnchor, wantCaret;
    } cases[] = {
        {"hello world", 0, 5, 1, "HELLO world", 0, 5},
        {"HELLO World", 11, 0, 0, "hello world", 11, 0},
        {"hello wORLD", 0, 11, 2, "Hello World", 0, 11},
        {"aBc Def", 0, 7, 3, "AbC dEF", 0, 7},
        // Simple mappings only: the sharp s stays; the dotless i shrinks by a byte.
        {"stra\xc3\x9f" "e", 0, 7, 1, "STRA\xc3\x9f" "E", 0, 7},
        {"x\xc4\xb1", 0, 3, 1, "XI", 0, 2},
        {"x\xc4\xb1", 3, 0, 1, "XI", 2, 0},
        // Bytes that are no character stay as they are; characters beyond the first plane map.
        {"a\xff" "b\xc3", 0, 4, 1, "A\xff" "B\xc3", 0, 4},
        {"\xf0\x90\x90\xa8x", 0, 5, 1, "\xf0\x90\x90\x80X", 0, 5},
        {"\xf0\x90\x90\x80X", 0, 5, 3, "\xf0\x90\x90\xa8x", 0, 5},
        // An empty caret converts its word and stays; on a blank nothing changes.
        {"foo bar", 5, 5, 1, "foo BAR", 5, 5},
        {"a  b", 2, 2, 1, "a  b", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HeadlessEngine engine;
        setText(engine, c.text);
        select(engine, c.anchor, c.caret);
        engine.ChangeSelectionCase(c.mode);
        EXPECT_EQ(textOf(engine), c.expected);
        EXPECT_EQ(engine.selection().Main().anchor.position, c.wantAnchor);
        EXPECT_EQ(engine.selection().Main().caret.position, c.wantCaret);
    }
}

TEST(Transforms, ACaseChangeOverSeveralRangesIsOneNamedUndoStep)
{
    HeadlessEngine engine;
    setText(engine, "one two three");
    select(engine, 0, 3);
    // A second range beside the first: 0 to 3 covers "one" and 8 to 13 covers "three", while "two"
    // between them must stay as it is.
    engine.AddSelection(SelectionPosition(8), SelectionPosition(13));
    engine.ChangeSelectionCase(1);
    EXPECT_EQ(textOf(engine), "ONE two THREE");
    EXPECT_EQ(engine.selection().Range(1).Start().position, 8);
    EXPECT_EQ(engine.selection().Range(1).End().position, 13);
    const auto step = newestUndoStep(engine);
    EXPECT_EQ(step.first, "Change Selection Case");
    // Two ranges changed but there is one step, so a single undo brings both words back.
    EXPECT_EQ(step.second, 1);
    EXPECT_EQ(undoOnce(engine), "one two three");
}

TEST(Transforms, IndentAndOutdentMoveTouchedLinesByOneStop)
{
    HeadlessEngine engine;
    setText(engine, "a\n  b\n\nc\nd");
    // Makes the commands indent with spaces, which the expected texts rely on.
    engine.document()->useTabPosition = 0;
    // Lines 0..3; the range ends at the start of line 4, which it does not touch.
    select(engine, 0, 9);
    engine.send(Message::increaseLineIndent);
    // Indenting goes to the next stop rather than adding a fixed width: "b" moves from column 2 to
    // 4, not to 6.
    EXPECT_EQ(textOf(engine), "    a\n    b\n\n    c\nd") << "blank lines stay empty";
    engine.send(Message::decreaseLineIndent);
    // The first outdent already brings the lines to column 0. This one finds nothing left to
    // remove and must not touch the text itself.
    engine.send(Message::decreaseLineIndent);
    EXPECT_EQ(textOf(engine), "a\nb\n\nc\nd");
    engine.send(Message::increaseLineIndent, 4);
    EXPECT_EQ(textOf(engine), "a\nb\n\nc\n    d");
    EXPECT_EQ(newestUndoStep(engine).first, "Increase Line Indent");
}

TEST(Transforms, TrimChoosesLinesFromTheArgumentsOrTheSelection)
{
    const char* const text = "a  \n  b  \n   \nc \n d \n\te\t";
    const struct {
        bool trailing;
        int64_t first, last;
        const char* expected;
    } cases[] = {
        // A single caret on line 1.
        {true, -1, -1, "a  \n  b\n   \nc \n d \n\te\t"},
        {false, -1, -1, "a  \nb  \n   \nc \n d \n\te\t"},
        {true, 4, -1, "a  \n  b  \n   \nc \n d\n\te"},
        {true, 2, 0, "a\n  b\n\nc \n d \n\te\t"},
        {false, -1, 99, "a  \nb  \n\nc \nd \ne\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trailing << " " << c.first << ".." << c.last);
        HeadlessEngine engine;
        setText(engine, text);
        engine.SetEmptySelection(SelectionPosition(6));
        engine.send(c.trailing ? Message::trimTrailing : Message::trimLeading, qlonglong(c.first), qlonglong(c.last));
        EXPECT_EQ(textOf(engine), c.expected);
    }
}

TEST(Transforms, TabifyConvertsIndentationAndReportsTheSettingChange)
{
    HeadlessEngine engine;
    setText(engine, "        a    b\n    c\n");
    engine.document()->SetTabSize(4);
    engine.document()->useTabPosition = 0;
    select(engine, 0, 16);
    EXPECT_TRUE(engine.send(Message::tabify).toBool());
    EXPECT_EQ(textOf(engine), "\t\ta    b\n\tc\n") << "only the indentation";
    // The first call has already switched to tabs, so a repeated one has nothing to switch and
    // answers false. Untabify switches back and answers true.
    EXPECT_FALSE(engine.send(Message::tabify).toBool());
    EXPECT_TRUE(engine.send(Message::untabify).toBool());
    EXPECT_EQ(textOf(engine), "        a    b\n    c\n");
    EXPECT_EQ(newestUndoStep(engine).first, "Untabify Selected Lines");

    // Convert works on every blank run of the range, which keeps its start.
    select(engine, 8, 14);
    engine.send(Message::convertSpaceToTab);
    // The blanks between "a" and "b" fill columns 9 to 12. A tab reaches the stop at 12 and one
    // space is left to keep "b" at column 13.
    EXPECT_EQ(textOf(engine), "        a\t b\n    c\n");
    EXPECT_EQ(engine.selection().Main().Start().position, 8);
}

TEST(Transforms, DuplicateCopiesLinesOrSelectedText)
{
    HeadlessEngine engine;
    setText(engine, "a\nb");
    // The last line has no line end of its own to copy, so the one between the copies has to be
    // supplied; the expected text has "\n" there.
    engine.document()->lineEnd = 2;
    engine.SetEmptySelection(SelectionPosition(3));
    engine.DuplicateText();
    EXPECT_EQ(textOf(engine), "a\nb\nb") << "a line end between the copies";
    EXPECT_EQ(engine.selection().Main().caret.position, 5) << "the caret stays on the lower copy";

    select(engine, 0, 2);
    engine.DuplicateText();
    EXPECT_EQ(textOf(engine), "a\na\nb\nb");
    // The selection moves on to the second copy, 2 to 4, so repeating the command would duplicate
    // the same text again.
    EXPECT_EQ(engine.selection().Main().Start().position, 2);
    EXPECT_EQ(engine.selection().Main().End().position, 4);
    EXPECT_EQ(newestUndoStep(engine).first, "Duplicate Text");
}

TEST(Transforms, TransposeCharactersAndWords)
{
    const struct {
        const char* text;
        int64_t anchor, caret;
        // Unit 0 swaps characters and 2 swaps words. The sign of spans gives the direction and its
        // size the distance: from "one", 2 swaps with "three" and leaves "two" in place. Without a
        // partner on that side nothing changes.
        int unit, spans;
        const char* expected;
        // The moved piece ends up selected, with the caret on the side it moved towards. In "abcd"
        // at 2, moving forward takes "b" to 2..3 with the caret at 3, and moving back takes "c" to
        // 1..2 with the caret at 1.
        int64_t wantAnchor, wantCaret;
    } cases[] = {
        {"abcd", 2, 2, 0, 1, "acbd", 2, 3},
        {"abcd", 2, 2, 0, -1, "acbd", 2, 1},
        {"abcd", 4, 4, 0, -1, "abdc", 3, 2},
        {"abcd", 4, 4, 0, 1, "abcd", 4, 4},
        {"abcd", 0, 0, 0, -1, "abcd", 0, 0},
        {"one two three", 1, 1, 2, 2, "three two one", 10, 13},
        {"one two three", 5, 5, 2, 1, "one three two", 10, 13},
        {"one two three", 9, 9, 2, -1, "one three two", 9, 4},
        {"one two", 5, 5, 2, 1, "one two", 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.caret << " unit " << c.unit << " " << c.spans);
        HeadlessEngine engine;
        setText(engine, c.text);
        select(engine, c.anchor, c.caret);
        engine.TransposeText(c.unit, c.spans);
        EXPECT_EQ(textOf(engine), c.expected);
        EXPECT_EQ(engine.selection().Main().anchor.position, c.wantAnchor);
        EXPECT_EQ(engine.selection().Main().caret.position, c.wantCaret);
    }
}

TEST(Transforms, TransposeLinesMovesBlocksAndKeepsTheLastLineWithoutLineEnd)
{
    // The selection travels with its lines and keeps its direction: anchor 3 and caret 2 become 5
    // and 4 when "b" passes the two bytes of "c" and a line end. The first line cannot go up nor
    // the last one down.
    const struct {
        const char* text;
        int64_t anchor, caret;
        int spans;
        const char* expected;
        int64_t wantAnchor, wantCaret;
    } cases[] = {
        {"a\nb\nc\n", 2, 2, 1, "a\nc\nb\n", 4, 4},
        {"a\nb\nc\n", 2, 2, -1, "b\na\nc\n", 0, 0},
        {"a\nb\nc", 0, 0, -1, "a\nb\nc", 0, 0},
        {"a\nb\nc", 4, 4, 1, "a\nb\nc", 4, 4},
        // A block holding the last line moves up; the moved line becomes the last one.
        {"a\nb\nc", 2, 5, -1, "b\nc\na", 0, 3},
        // The line below is the last one.
        {"a\nb\nc", 3, 2, 1, "a\nc\nb", 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.anchor << ".." << c.caret << " " << c.spans);
        HeadlessEngine engine;
        setText(engine, c.text);
        select(engine, c.anchor, c.caret);
        // Unit 1 stands for whole lines, so a caret anywhere in a line moves all of it.
        engine.TransposeText(1, c.spans);
        EXPECT_EQ(textOf(engine), c.expected);
        EXPECT_EQ(engine.selection().Main().anchor.position, c.wantAnchor);
        EXPECT_EQ(engine.selection().Main().caret.position, c.wantCaret);
    }
}

TEST(Transforms, AutoFormatReindentsByTheRulesAndAnswersWhenItCouldNot)
{
    HeadlessEngine engine;
    setText(engine, "a\nb\nc\n");
    EXPECT_FALSE(engine.send(Message::hasIndentRules).toBool());
    EXPECT_FALSE(engine.send(Message::autoFormatLines, 0, 1).toBool()) << "no rules";

    TestLanguage language;
    language.setIndent({ruleOfKind(2)});
    Document& doc = *engine.document();
    doc.SetLanguage(&language);
    stopTasksWithChangesTaken(doc);
    // These casts are unchecked. They hold only while the language set above supplies the test
    // analyzers.
    auto& indenter = static_cast<TestIndenter&>(*doc.indenter);
    static_cast<TestLanguageHost&>(*doc.host).setValid(doc.Length());
    // Marks all six bytes as analyzed, so that formatting has the results it needs at once.
    indenter.valid = doc.Length();
    EXPECT_TRUE(engine.send(Message::hasIndentRules).toBool());
    EXPECT_TRUE(engine.send(Message::autoFormatLines, 1, 0).toBool());
    EXPECT_EQ(textOf(engine), "\ta\n\tb\nc\n");
    EXPECT_EQ(newestUndoStep(engine).first, "Auto Format");

    // An analysis that never arrives: the lines stay and the answer says so.
    doc.CancelTasks();
    indenter.stalls = true;
    indenter.valid = 0;
    EXPECT_FALSE(engine.send(Message::autoFormatLines, 2, 2).toBool());
    EXPECT_EQ(textOf(engine), "\ta\n\tb\nc\n");
}
