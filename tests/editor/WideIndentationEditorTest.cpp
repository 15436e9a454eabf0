// The Tab key, indenting and unindenting lines, typing in virtual space, Home, form feeds,
// snippets and comment markers in documents held in UTF-16 and UTF-32: what they write is whole
// units of the encoding, and a character with a byte equal to a space or a tab in another unit
// is neither.
#include "../document/TestAnalyzers.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/UndoHistory.h"
#include "editor/CaretMover.h"
#include "support/HeadlessEngine.h"
#include "support/WideDocument.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// U+2020 holds two space bytes, U+0920 a space and a tab byte (in every wide form).
const QString Dagger = QStringLiteral("\u2020");
// The tests put this character at line starts, where a scan that went byte by byte would count it
// as indentation and split it.
const QString SpaceTab = QStringLiteral("\u0920");

// Runs each test once per encoding form. Texts are written as QString and offsets in characters,
// which at() turns into bytes; this holds because the characters used here all take a single unit,
// even in UTF-16.
class WideIndentationEditor : public testing::TestWithParam<WideForm>
{
protected:
    // Has to come first in a test, since it also keeps the text that expectUndoRestores compares
    // with. Line end 2 makes inserted line breaks a lone LF, as the expected texts have them.
    void open(const QString& text)
    {
        engine.document()->lineEnd = 2;
        openWideDocument(*engine.document(), GetParam(), text);
        original = text;
    }
    QByteArray units(const QString& text) const { return wideUnits(GetParam(), text); }
    int64_t at(int64_t character) const { return character * GetParam().width; }
    void expectText(const QString& text) { expectWideText(*engine.document(), GetParam(), text); }
    // Undoes everything, so it also takes back edits a test has already checked. The limit of 100
    // steps turns an undo that makes no progress into a failed comparison instead of an endless
    // loop.
    void expectUndoRestores()
    {
        Document& document = *engine.document();
        for (int steps = 0; document.CanUndo() && steps < 100; ++steps)
            engine.Undo(1);
        expectText(original);
    }
    // Passes whole units of the encoding and their size in bytes. The tests for the Tab key call
    // InsertTypedText with a single tab byte instead, and the engine has to widen it.
    void type(const QString& text)
    {
        const QByteArray typed = units(text);
        engine.InsertTypedText(typed.constData(), typed.size());
    }
    // Every selected range as (anchor, caret) in characters.
    std::vector<std::pair<int64_t, int64_t>> selected()
    {
        std::vector<std::pair<int64_t, int64_t>> spans;
        for (int32_t i = 0; i < engine.selection().Count(); ++i) {
            const SelectionRange& range = engine.selection().Range(i);
            spans.emplace_back(range.anchor.position / GetParam().width, range.caret.position / GetParam().width);
        }
        return spans;
    }
    // In bytes, to be compared with at(), whereas selected() answers in characters.
    int64_t caret() { return engine.selection().MainCaret().Position(); }
    // The document in a language of the test analyzers with these comment markers.
    void useCommentMarkers(const char* line, const char* start, const char* middle, const char* end)
    {
        language.commentLine = line;
        language.commentStart = start;
        language.commentMiddle = middle;
        language.commentEnd = end;
        engine.document()->SetLanguage(&language);
    }
    // Styles the whole text now: whether a selection gets block or line markers depends on the
    // styles, which the language job would otherwise bring in its own time.
    void styleAll()
    {
        // Background tasks are cancelled first so that they do not step the lexer at the same
        // time. A language must be set beforehand, and the call has to be repeated after an edit,
        // before the next command that depends on styles.
        Document& document = *engine.document();
        document.CancelTasks();
        const std::atomic<uint8_t> running{0};
        ASSERT_TRUE(document.lexer);
        document.lexer->Step(running);
        ASSERT_EQ(document.EndStyled(), document.Length());
    }

    TestLanguage language{2}; // outlives the engine's document
    HeadlessEngine engine;
    QString original;
};

} // namespace

// A tab typed after two blanks replaces them with one tab character, which leaves the caret at
// character 1. Indenting then adds a tab per line, or four blanks once useTabPosition is 0.
TEST_P(WideIndentationEditor, TabIndentAndUnindentWriteWholeUnits)
{
    open("  x\n" + SpaceTab + "y\n\tz");
    engine.SetEmptySelection(SelectionPosition(at(2)));
    engine.InsertTypedText("\t", 1);
    expectText("\tx\n" + SpaceTab + "y\n\tz");
    EXPECT_EQ(caret(), at(1));

    Document& document = *engine.document();
    engine.SetSelection(SelectionPosition(0), SelectionPosition(document.Length()));
    engine.send(Message::indentKeyCommand);
    expectText("\t\tx\n\t" + SpaceTab + "y\n\t\tz");
    engine.send(Message::cancelKeyCommand);
    expectText("\tx\n" + SpaceTab + "y\n\tz");
    document.useTabPosition = 0;
    engine.send(Message::indentKeyCommand);
    expectText("\t    x\n    " + SpaceTab + "y\n\t    z");
    // The first command takes off the four blanks and the second the tab before them. The middle
    // line has nothing left by then and stays as it is, because its first character only contains
    // blank bytes.
    engine.send(Message::cancelKeyCommand);
    engine.send(Message::cancelKeyCommand);
    expectText("x\n" + SpaceTab + "y\nz");
    expectUndoRestores();
}

TEST_P(WideIndentationEditor, BackspaceInIndentationStepsBackToTheStop)
{
    open("\t  x\n" + SpaceTab + " y");
    engine.document()->useTabStop = true;
    engine.SetEmptySelection(SelectionPosition(at(3)));
    engine.send(Message::deleteBack);
    expectText("\tx\n" + SpaceTab + " y");
    EXPECT_EQ(caret(), at(1));
    engine.send(Message::deleteBack);
    expectText("x\n" + SpaceTab + " y");
    // Not in the indentation: one character goes.
    engine.SetEmptySelection(SelectionPosition(engine.document()->Length() - at(1)));
    // The blank before y follows a character that is no blank, so it is not indentation even
    // though that character contains a space and a tab byte.
    engine.send(Message::deleteBack);
    expectText("x\n" + SpaceTab + "y");
    expectUndoRestores();
}

// Virtual space is counted in columns and not in bytes, so it is not passed through at(). Three
// columns past ab give three blanks, and the caret ends at 2 + 3 + 1 = 6.
TEST_P(WideIndentationEditor, TypingInVirtualSpacePadsWithWholeUnits)
{
    open("ab\n" + Dagger + "\n" + SpaceTab);
    Document& document = *engine.document();
    document.useTabPosition = 0;
    engine.SetEmptySelection(SelectionPosition(document.LineEnd(0), 3));
    type("c");
    expectText("ab   c\n" + Dagger + "\n" + SpaceTab);
    EXPECT_EQ(caret(), at(6));

    // Tabs where they may stand: one to the stop after the dagger, then spaces.
    document.useTabPosition = 1;
    // The dagger fills column 0, so the caret is at column 1 + 5 = 6: a tab reaches column 4 and
    // two blanks cover the rest. The line end is asked for again because the first edit moved it.
    engine.SetEmptySelection(SelectionPosition(document.LineEnd(1), 5));
    type("d");
    expectText("ab   c\n" + Dagger + "\t  d\n" + SpaceTab);

    // Several carets past their lines' ends.
    document.useTabPosition = 0;
    engine.SetEmptySelection(SelectionPosition(document.LineEnd(1), 1));
    engine.AddSelection(SelectionPosition(document.LineEnd(2), 2), SelectionPosition(document.LineEnd(2), 2));
    type("e");
    expectText("ab   c\n" + Dagger + "\t  d e\n" + SpaceTab + "  e");
    expectUndoRestores();
}

TEST_P(WideIndentationEditor, HomeAndFormFeedUseWholeUnits)
{
    open("  " + Dagger + "x\n\t" + SpaceTab + "\n" + Dagger);
    Document& document = *engine.document();
    const struct {
        int32_t line;
        int64_t home; // characters from the line start
    } cases[] = {{0, 2}, {1, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        engine.SetEmptySelection(SelectionPosition(document.LineEnd(c.line)));
        engine.send(Message::moveTo, int(CaretMover::LineHome), 1);
        EXPECT_EQ(caret(), document.LineStart(c.line) + at(c.home));
    }
    engine.SetEmptySelection(SelectionPosition(at(3)));
    engine.send(Message::formFeedKey);
    expectText("  " + Dagger + "\fx\n\t" + SpaceTab + "\n" + Dagger);
}

TEST_P(WideIndentationEditor, AnOvertypedTabCoversTheCharactersUpToTheStop)
{
    open(SpaceTab + SpaceTab + SpaceTab + SpaceTab + "x");
    engine.send(Message::tabKey);
    engine.SetEmptySelection(SelectionPosition(at(1)));
    // From column 1 the stop is column 4, so the tab takes the place of the three characters in
    // between and x stays.
    engine.InsertTypedText("\t", 1);
    expectText(SpaceTab + "\tx");
    engine.send(Message::tabKey);
    expectUndoRestores();
}

TEST_P(WideIndentationEditor, ASnippetsFieldsAndIndentationAreWholeUnits)
{
    open("  x" + Dagger);
    engine.SetEmptySelection(SelectionPosition(at(4)));
    // The snippet is given in UTF-8 and written in the document's encoding. Its second line takes
    // over the two blanks of the line it starts in, which puts the mirrored field at character 15.
    ASSERT_TRUE(engine.send(Message::expandSnippet, QByteArray("f(${1:\xC3\xA9}, ${2:n})\n{$1;$0}")).toBool());
    expectText("  x" + Dagger + "f(\u00e9, n)\n  {\u00e9;}");
    using Spans = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(selected(), (Spans{{6, 7}, {15, 16}})) << "the placeholder and its mirror";

    // Both the placeholder and its mirror are selected, so one typed text replaces the two. Each
    // grows by one character, which moves n from 9 to 10.
    type(SpaceTab + "b");
    expectText("  x" + Dagger + "f(" + SpaceTab + "b, n)\n  {" + SpaceTab + "b;}");
    engine.send(Message::selectSnippetStop, true);
    EXPECT_EQ(selected(), (Spans{{10, 11}}));
    engine.send(Message::selectSnippetStop, true);
    EXPECT_EQ(selected(), (Spans{{19, 19}})) << "the final stop inside the braces";
    expectUndoRestores();
}

TEST_P(WideIndentationEditor, CommentMarkersAreWholeUnits)
{
    open("    a\n\n        " + Dagger + "\nint a;\nint b;\n");
    useCommentMarkers("// ", "/*", " * ", "*/");
    Document& document = *engine.document();
    styleAll();
    engine.SetSelection(SelectionPosition(0), SelectionPosition(document.LineStart(3)));
    // Whole lines get line markers, placed at the smallest indentation, 4, so that they align. The
    // empty line gets none, nor does the line where the selection merely ends.
    engine.send(Message::comment);
    expectText("    // a\n\n    //     " + Dagger + "\nint a;\nint b;\n");

    styleAll();
    const int64_t third = document.LineStart(3);
    // Covers "a;", the line break and "int", which is only part of two lines, so block markers are
    // used and the second line gets the middle marker. The selection start moves from 4 to 6, past
    // the two characters of the opening marker.
    engine.SetSelection(SelectionPosition(third + at(4)), SelectionPosition(third + at(10)));
    engine.send(Message::comment);
    expectText("    // a\n\n    //     " + Dagger + "\nint /*a;\n * int*/ b;\n");
    EXPECT_EQ(engine.selection().Main().Start().position, third + at(6)) << "after the opening marker";
    expectUndoRestores();
}

TEST_P(WideIndentationEditor, CommentMarkersAreRemovedAsWholeUnits)
{
    // The test lexer styles "#" to the line end as a comment.
    open("# a\n  # b\nc\n#[x\n # y\n z]#\n");
    useCommentMarkers("# ", "#[", " # ", "]#");
    Document& document = *engine.document();
    styleAll();
    engine.SetSelection(SelectionPosition(0), SelectionPosition(at(9)));
    engine.send(Message::uncomment);
    expectText("a\n  b\nc\n#[x\n # y\n z]#\n");
    const int64_t fourth = document.LineStart(3);
    // The selection runs from x to z, just inside the block markers, which are removed although
    // they lie outside it. The middle line loses its whole " # "; the last line has no such marker
    // and keeps its blank.
    engine.SetSelection(SelectionPosition(fourth + at(2)), SelectionPosition(document.LineStart(5) + at(2)));
    engine.send(Message::uncomment);
    expectText("a\n  b\nc\nx\ny\n z\n");
}

INSTANTIATE_TEST_SUITE_P(Encodings, WideIndentationEditor, testing::ValuesIn(WideForms),
                         [](const testing::TestParamInfo<WideForm>& info) { return wideFormName(info.param); });
