// The engine's Auto Format, new-line and typing commands over a real document indented by the
// shipped C/C++ rules.
#include "IndentFixture.h"
#include "editor/EngineMessages.h"

#include "editor/TransformTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Declaration order matters here: members are destroyed in reverse, so the engine and its document
// go before the folders that loaded the language they use.
struct CppEngine
{
    CppEngine()
    {
        EXPECT_TRUE(folders.copyShipped());
        folders.load();
        language = folders.loaded("C/C++");
    }
    // Indent size 4 and useTabPosition 0 make the expected texts plain spaces, four to a level.
    // The language has to be set before settling, because settling finishes the analysis that the
    // format commands read.
    void open(const std::string& text)
    {
        setText(engine, text);
        Document& doc = *engine.document();
        doc.SetLanguage(language);
        doc.SetIndentSize(4);
        doc.useTabPosition = 0;
        FoldFixture::Scheme::settle(doc);
    }
    // Needed after an edit and before a command that depends on the rules, since the edit leaves
    // the analysis of the changed lines to be done again.
    void settle() { FoldFixture::Scheme::settle(*engine.document()); }
    int64_t caret() { return engine.selection().Main().caret.position; }
    int64_t caretVirtualSpace() { return engine.selection().Main().caret.virtualSpace; }

    SchemeFolders folders;
    Lang::Language* language = nullptr;
    HeadlessEngine engine;
};

} // namespace

TEST(IndentEngine, FormatSelectionReindentsAFunctionAsOneUndoStep)
{
    CppEngine c;
    const std::string bad = "int f()\n{\n        if (a)\n  b();\n      }\n";
    c.open(bad);
    // The selection spans the whole text, yet one undo brings back every line, so the separate
    // line changes must form a single step.
    select(c.engine, 0, int64_t(bad.size()));
    EXPECT_TRUE(c.engine.send(Message::hasIndentRules).toBool());
    EXPECT_TRUE(c.engine.send(Message::formatSelection).toBool());
    EXPECT_EQ(textOf(c.engine), "int f()\n{\n    if (a)\n        b();\n}\n");
    EXPECT_EQ(newestUndoStep(c.engine).first, "Auto Format");
    EXPECT_EQ(undoOnce(c.engine), bad);

    // A line range by message, and a second run that changes nothing.
    c.settle();
    EXPECT_TRUE(c.engine.send(Message::autoFormatLines, 2, 4).toBool());
    EXPECT_EQ(textOf(c.engine), "int f()\n{\n    if (a)\n        b();\n}\n");
    c.settle();
    // The answer is true although no line changes: it tells that the lines were handled, not that
    // the text differs.
    EXPECT_TRUE(c.engine.send(Message::autoFormatLines, 0, 4).toBool());
    EXPECT_EQ(textOf(c.engine), "int f()\n{\n    if (a)\n        b();\n}\n");
}

TEST(IndentEngine, EnterAfterABracePutsTheCaretOneIndentIn)
{
    CppEngine c;
    c.open("int f() {");
    // Offset 9 is the end of the text, just behind the brace.
    select(c.engine, 9, 9);
    c.engine.send(Message::newLine);
    c.settle();
    // What the text widget does after a character was added.
    c.engine.send(Message::formatSelection);
    EXPECT_EQ(textOf(c.engine), "int f() {\r\n") << "the document's line ends";
    // 9 characters plus the two of the line end make 11. The new line stays empty, so its
    // indentation of 4 is held as virtual space of the caret and not as blanks in the text.
    EXPECT_EQ(c.caret(), 11);
    EXPECT_EQ(c.caretVirtualSpace(), 4);
}

TEST(IndentEngine, TypingAClosingBraceMovesItToTheBlocksColumn)
{
    CppEngine c;
    c.open("  int f() {\n      x();\n      ");
    const int64_t end = c.engine.document()->Length();
    select(c.engine, end, end);
    // The brace lands at column 6, behind the blanks already there. Formatting takes it to column
    // 2, the indentation of the line that opens the block, and the caret must stay behind it.
    c.engine.InsertTypedText("}", 1);
    c.settle();
    c.engine.send(Message::formatSelection);
    EXPECT_EQ(textOf(c.engine), "  int f() {\n      x();\n  }");
    EXPECT_EQ(c.caret(), c.engine.document()->Length());
    // Typing elsewhere re-indents nothing.
    c.engine.InsertTypedText(" x", 2);
    c.settle();
    // The line now ends in "} x", so the brace no longer stands directly before the caret and the
    // request answers false.
    EXPECT_FALSE(c.engine.send(Message::autoIndentAt, qlonglong(c.engine.document()->Length())).toBool());
}

TEST(IndentEngine, SelectionsOfMoreThanFiftyThousandLinesAreNotFormatted)
{
    CppEngine c;
    std::string text;
    for (int i = 0; i < 50002; ++i)
        text += "  x;\n";
    c.open(text);
    Document& doc = *c.engine.document();
    select(c.engine, 0, doc.LineStart(50000));
    EXPECT_FALSE(c.engine.send(Message::formatSelection).toBool());
    EXPECT_EQ(doc.GetLineIndentation(1), 2);
    select(c.engine, 0, doc.LineStart(49999) + 1);
    EXPECT_TRUE(c.engine.send(Message::formatSelection).toBool());
    EXPECT_EQ(doc.GetLineIndentation(1), 0);
    EXPECT_EQ(doc.GetLineIndentation(50000), 2);
}

TEST(IndentEngine, ExpandedLoopSnippetIsIndentedByTheLinesItLandsIn)
{
    // At the first column and after the blanks of an indented empty line of a function body.
    for (const char* blanks : {"", "    "}) {
        SCOPED_TRACE(testing::Message() << "blanks " << std::strlen(blanks));
        CppEngine c;
        const std::string before = "void f()\n{\n" + std::string(blanks) + "\n}\n";
        c.open(before);
        c.engine.document()->lineEnd = 2; // LF, as the text has
        // "void f()\n" has 9 characters and "{\n" has 2, so the empty body line starts at 11. The
        // caret goes behind its blanks, if it has some.
        const int64_t at = 11 + int64_t(std::strlen(blanks));
        select(c.engine, at, at);
        // No settling: the snippet re-indents right after inserting its lines.
        ASSERT_TRUE(c.engine.send(Message::expandSnippet, QByteArray("for (${1:int} ${2:i} = 0; $2 < ${3:n}; ++$2) {\n\t$0\n}")).toBool());
        // Both starts give the same text: blanks already on the line are not added to the
        // indentation. The line of $0 holds nothing but its tab, so it ends up empty.
        EXPECT_EQ(textOf(c.engine), "void f()\n{\n    for (int i = 0; i < n; ++i) {\n\n    }\n}\n");
    }
}
