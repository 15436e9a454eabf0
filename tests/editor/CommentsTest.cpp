/*
 * Adds, removes and toggles comments around selections and compares the resulting text, in places
 * also the undo step name, the selection or the returned CommentToggle. Markers are written into a
 * TestLanguage, which the document is then given. Uncommenting goes by comment styles, so its test
 * first runs the lexer to the end of the text, while toggling reads the markers themselves and
 * needs no lexer.
 */
#include "../document/TestAnalyzers.h"
#include "TransformTesting.h"
#include "editor/CommentToggle.h"
#include "editor/EngineMessages.h"

#include <gtest/gtest.h>

namespace {

// C-like markers on a language without a lexer: nothing counts as a comment yet.
void setMarkers(TestLanguage& language, const char* line, const char* start, const char* middle, const char* end)
{
    language.commentLine = line;
    language.commentStart = start;
    language.commentMiddle = middle;
    language.commentEnd = end;
}

} // namespace

TEST(Comments, CommentSelectionChoosesBlockOrLineCommentsPerRange)
{
    // In mode 0 the selection decides: part of the lines gets block markers, with the middle
    // marker on the further line, while whole lines or a caret get line markers. Those go in at
    // the smallest indentation, 4 in the third case, so b keeps its other 4 blanks behind the
    // marker. A range ending at 4, the start of "c", leaves that line out.
    const struct {
        const char* name;
        const char* text;
        int64_t anchor, caret;
        int mode;
        bool blockMarkers;
        const char* expected;
    } cases[] = {
        {"part of lines", "int a;\nint b;\n", 4, 10, 0, true, "int /*a;\n * int*/ b;\n"},
        {"whole lines", "int a;\nint b;\n", 0, 14, 0, true, "// int a;\n// int b;\n"},
        {"common indentation, blank skipped", "    a\n\n        b\n", 0, 16, 0, true, "    // a\n\n    //     b\n"},
        {"a caret", "a\nb\n", 3, 3, 0, true, "a\n// b\n"},
        {"line mode", "int a;\n", 4, 5, 1, true, "// int a;\n"},
        {"block mode without block markers", "int a;\n", 4, 5, 2, false, "// int a;\n"},
        {"block mode", "int a;\n", 0, 6, 2, true, "/*int a;*/\n"},
        {"ends at a line start", "a\nb\nc\n", 0, 4, 0, true, "// a\n// b\nc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the engine and so destroyed after it, since the engine's document is
        // handed its address.
        TestLanguage language;
        setMarkers(language, "// ", c.blockMarkers ? "/*" : "", " * ", c.blockMarkers ? "*/" : "");
        HeadlessEngine engine;
        setText(engine, c.text);
        engine.document()->SetLanguage(&language);
        select(engine, c.anchor, c.caret);
        // Modes 1 and 2 force line and block comments; without block markers mode 2 falls back to
        // line ones.
        engine.send(c.mode == 0 ? 20043 : c.mode == 1 ? 20041 : 20042);
        EXPECT_EQ(textOf(engine), c.expected);
        EXPECT_EQ(newestUndoStep(engine).first, "Comment Selection");
    }
}

// A language with a line marker and block markers but no middle one, shown by the engine.
class CommentsWithoutMiddle : public testing::Test
{
protected:
    void show(const char* text)
    {
        setMarkers(language, "// ", "/*", "", "*/");
        setText(engine, text);
        engine.document()->SetLanguage(&language);
    }

    TestLanguage language;
    HeadlessEngine engine;
};

TEST_F(CommentsWithoutMiddle, ABlockCommentSelectsTheTextBetweenItsMarkers)
{
    show("x = y + z;");
    select(engine, 4, 9);
    engine.CommentSelection(0);
    EXPECT_EQ(textOf(engine), "x = /*y + z*/;");
    EXPECT_EQ(engine.selection().Main().Start().position, 6);
    EXPECT_EQ(engine.selection().Main().End().position, 11);
}

TEST_F(CommentsWithoutMiddle, TwoCaretsOnOneLineCommentItOnce)
{
    show("abc\ndef\n");
    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(2), SelectionPosition(2));
    engine.CommentSelection(0);
    EXPECT_EQ(textOf(engine), "// abc\ndef\n");
}

TEST(Comments, UncommentRemovesMarkersOfCommentStyledText)
{
    // The test lexer styles "#" to the line end as a comment.
    const struct {
        const char* name;
        const char* text;
        int64_t anchor, caret;
        const char* expected;
    } cases[] = {
        {"line markers", "# a\n  # b\nc\n", 0, 9, "a\n  b\nc\n"},
        {"a marker needs its trailing blank", "#a\n# b\n", 0, 5, "#a\nb\n"},
        {"block markers just outside", "#[x\n # y\n z]#\n", 2, 11, "x\ny\n z\n"},
        {"no comment style", "a # \n", 0, 1, "a # \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLanguage language(2);
        setMarkers(language, "# ", "#[", " # ", "]#");
        HeadlessEngine engine;
        setText(engine, c.text);
        Document& doc = *engine.document();
        doc.SetLanguage(&language);
        // Cancels pending tasks, so that the lexer is stepped here. One Step has to style the
        // whole text, which the check of EndStyled confirms before uncommenting relies on the
        // styles.
        doc.CancelTasks();
        const std::atomic<uint8_t> running{0};
        ASSERT_TRUE(doc.lexer);
        doc.lexer->Step(running);
        ASSERT_EQ(doc.EndStyled(), doc.Length());
        // In the block case, 2 to 11 is the text between "#[" and "]#". Both markers go although
        // they lie outside it, and so does " # " on the second line; the third line has no middle
        // marker and keeps its blank.
        select(engine, c.anchor, c.caret);
        engine.send(Message::uncomment);
        EXPECT_EQ(textOf(engine), c.expected);
    }
}

TEST(Comments, ToggleCommentAddsMarkersUntilEveryLineHasThemThenTakesThemAway)
{
    // The language has no lexer: toggling reads the markers, not comment styles.
    using Toggle = CommentToggle;
    // One filled line without the full "// " makes the toggle mark them all, so "// a" becomes "//
    // // a", and "//a" counts as plain. Blank lines stay unmarked; a selection of nothing else
    // still returns Commented. Within a line block markers are used: y at 4 to 5 gets them, y at 6
    // to 7 loses them.
    const struct {
        const char* name;
        const char* text;
        int64_t anchor, caret;
        Toggle done;
        const char* expected;
    } cases[] = {
        {"plain lines", "a\n  b\n", 0, 6, Toggle::Commented, "// a\n//   b\n"},
        {"all commented", "// a\n  // b\n", 0, 12, Toggle::Uncommented, "a\n  b\n"},
        {"blank lines do not count", "// a\n\n// b\n", 0, 11, Toggle::Uncommented, "a\n\nb\n"},
        {"one line not commented", "// a\nb\n", 0, 7, Toggle::Commented, "// // a\n// b\n"},
        {"the line after the selection is left", "// a\n// b\n", 0, 5, Toggle::Uncommented, "a\n// b\n"},
        {"a marker without its blank", "//a\n", 0, 3, Toggle::Commented, "// //a\n"},
        {"a block comment", "x = /*y*/;\n", 6, 7, Toggle::Uncommented, "x = y;\n"},
        {"part of a line", "x = y;\n", 4, 5, Toggle::Commented, "x = /*y*/;\n"},
        {"only blank lines", "\n\n", 0, 1, Toggle::Commented, "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLanguage language;
        setMarkers(language, "// ", "/*", "", "*/");
        HeadlessEngine engine;
        setText(engine, c.text);
        engine.document()->SetLanguage(&language);
        select(engine, c.anchor, c.caret);
        EXPECT_EQ(engine.send(ToggleCommentMessage).toInt(), int(c.done));
        EXPECT_EQ(textOf(engine), c.expected);
    }

    // Twice in a row gives the text back, each press one undo step.
    TestLanguage language;
    setMarkers(language, "# ", "", "", "");
    HeadlessEngine engine;
    setText(engine, "a\n    b\n");
    engine.document()->SetLanguage(&language);
    select(engine, 0, 8);
    engine.send(ToggleCommentMessage);
    EXPECT_EQ(textOf(engine), "# a\n#     b\n");
    EXPECT_EQ(newestUndoStep(engine).first, "Comment Selection");
    // Selects the whole text again, now 12 long: two markers of two characters were added to 8.
    select(engine, 0, 12);
    engine.send(ToggleCommentMessage);
    EXPECT_EQ(textOf(engine), "a\n    b\n");
    EXPECT_EQ(newestUndoStep(engine).first, "Uncomment Selection");
}

TEST(Comments, ToggleCommentChangesNothingWhereTheLanguageHasNoMarkers)
{
    TestLanguage bare;
    setMarkers(bare, "", "", "", "");
    // A null language and one with empty markers must behave alike. The cast gives both elements
    // one type, which the braced list needs.
    for (TestLanguage* language : {static_cast<TestLanguage*>(nullptr), &bare}) {
        HeadlessEngine engine;
        setText(engine, "plain\n");
        engine.document()->SetLanguage(language);
        select(engine, 0, 5);
        EXPECT_EQ(engine.send(ToggleCommentMessage).toInt(), int(CommentToggle::NoMarkers));
        EXPECT_EQ(textOf(engine), "plain\n");
    }
}
