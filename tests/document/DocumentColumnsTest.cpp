/*
 * Checks how a document maps byte positions to display columns and back, builds and rewrites
 * indentation, swaps runs of spaces for tabs, and converts line ends. Each test fills a document
 * from a literal through documentWith, calls an operation, and compares the returned numbers or
 * the text read back with textOf. The tables whose operations edit text build a new document per
 * case, so no edit carries over to the next. Expected values assume a tab size of 4 unless the
 * test sets another.
 */
#include "TextDocumentTesting.h"

#include "support/RecordingWatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Values for useTabPosition. With TabsInLeadingBlanks, the position handed to IndentString decides
// whether tabs may be used.
constexpr int32_t TabsNowhere = 0;
constexpr int32_t TabsAnywhere = 1;
constexpr int32_t TabsInLeadingBlanks = 2;

} // namespace

TEST(DocumentColumns, ColumnsExpandTabsAndCountMarkedCharactersOnce)
{
    auto document = documentWith("\t  x\n\tx\ne\xCC\x81y\tz");
    EXPECT_EQ(document->GetLineIndentation(0), 6);
    EXPECT_EQ(document->GetColumn(3), 6);
    EXPECT_EQ(document->GetColumn(4), 7);
    EXPECT_EQ(document->GetColumn(5), 0); // the start of line 1
    const int64_t line2 = document->LineStart(2);
    EXPECT_EQ(document->GetColumn(line2 + 3), 1); // after e with its mark
    EXPECT_EQ(document->GetColumn(line2 + 5), 4); // after the tab from column 2
    EXPECT_EQ(document->GetColumn(-1), 0);

    const int64_t line1 = document->LineStart(1);
    // The tab covers columns 0 to 3, so column 2 has no position of its own.
    EXPECT_EQ(document->FindColumn(1, 2), line1);     // inside the tab: the tab's position
    EXPECT_EQ(document->FindColumn(1, 4), line1 + 1); // after it
    EXPECT_EQ(document->FindColumn(1, 99), line1 + 2); // never past the line's end
    // Column 1 lies after e and both bytes of its mark, so the result never splits the marked
    // character.
    EXPECT_EQ(document->FindColumn(2, 1), line2 + 3);
    EXPECT_EQ(document->FindColumn(0, 0), 0);

    EXPECT_EQ(document->GetLineIndentPosition(0), 3);
    EXPECT_EQ(document->GetLineIndentPosition(1), line1 + 1);
    // Line numbers outside the text, -1 here and 7 below, give 0.
    EXPECT_EQ(document->GetLineIndentPosition(-1), 0);
    EXPECT_EQ(document->GetLineIndentation(7), 0);
    EXPECT_TRUE(document->IsInLeadingBlanks(2));
    EXPECT_FALSE(document->IsInLeadingBlanks(4));
}

TEST(DocumentColumns, IndentSizeCanFollowTheTabSize)
{
    auto document = documentWith("");
    // Size 0 makes the indent size follow the tab size, so the tab size of 8 set next becomes the
    // indent size too.
    document->SetIndentSize(0);
    document->SetTabSize(8);
    EXPECT_EQ(document->indentSize, 8);
    // A positive size ends the following, and the later change of the tab size leaves it at 2.
    document->SetIndentSize(2);
    document->SetTabSize(4);
    EXPECT_EQ(document->indentSize, 2);
    EXPECT_FALSE(document->indentFollowsTab);
    // Neither a negative indent size nor a zero tab size is taken; both old values stay.
    document->SetIndentSize(-1);
    document->SetTabSize(0);
    EXPECT_EQ(document->indentSize, 2);
    EXPECT_EQ(document->tabSize, 4);
}

TEST(DocumentColumns, IndentStringsUseTabsWhereAllowed)
{
    // startColumn matters because a tab's width depends on where it begins. From column 3, a width
    // of 2 is a tab to column 4 and one space to column 5.
    struct Case {
        int32_t useTabPosition;
        int64_t position;
        int64_t startColumn;
        int64_t width;
        const char* expected;
    };
    // Text "  x": position 2 is in the leading blanks, position 3 is not. tabSize 4.
    const Case cases[] = {
        {TabsAnywhere, 0, 0, 0, ""},
        {TabsAnywhere, 0, 0, 9, "\t\t "},
        {TabsAnywhere, 0, 2, 2, "\t"},
        {TabsAnywhere, 0, 3, 1, "\t"},
        {TabsAnywhere, 0, 3, 2, "\t "},
        {TabsAnywhere, 0, 2, 1, "\t"}, // narrower than the distance to the stop: still one tab
        {TabsNowhere, 0, 0, 5, "     "},
        {TabsInLeadingBlanks, 2, 0, 5, "\t "},
        {TabsInLeadingBlanks, 3, 3, 5, "     "},
    };
    auto document = documentWith("  x");
    for (const Case& c : cases) {
        // All cases share one document, so the mode must be set anew for each.
        document->useTabPosition = c.useTabPosition;
        EXPECT_EQ(document->IndentString(c.position, c.startColumn, c.width), std::string(c.expected))
            << c.useTabPosition << " " << c.position << " " << c.startColumn << " " << c.width;
    }
}

TEST(DocumentColumns, SetLineIndentationRewritesOnlyWhatDiffers)
{
    RecordingWatcher watcher; // outlives the document, which tells it of its end
    auto document = documentWith("  \t x\n\ty");
    // With the history emptied, CanUndo below tells only whether SetLineIndentation made a step.
    document->DeleteUndoHistory();
    document->AddWatcher(&watcher);

    document->SetLineIndentation(1, 4); // a tab already
    EXPECT_TRUE(watcher.callsOf(RecordingWatcher::Kind::TextChanged).empty());
    EXPECT_FALSE(document->CanUndo());

    // The mixed blanks are replaced as a whole by two tabs, not extended from column 5.
    document->SetLineIndentation(0, 8);
    EXPECT_EQ(textOf(*document), QByteArray("\t\tx\n\ty"));
    document->SetLineIndentation(0, 0);
    EXPECT_EQ(textOf(*document), QByteArray("x\n\ty"));
    document->useTabPosition = TabsNowhere;
    // The tab is 4 columns wide, so halving the indentation with tabs off needs two spaces in its
    // place.
    document->SetLineIndentation(1, 2);
    EXPECT_EQ(textOf(*document), QByteArray("x\n  y"));
    document->SetLineIndentation(5, 2); // outside the text
    EXPECT_EQ(textOf(*document), QByteArray("x\n  y"));
}

TEST(DocumentColumns, IndentChangeReachesTheNextStop)
{
    struct Case {
        const char* text;
        int64_t position;
        int32_t useTabPosition;
        int64_t width;
        Document::IndentChange expected;
    };
    // Width 0 asks for the next stop. In "x   " the caret is at column 4 and the next stop is 8;
    // the three spaces before the caret are replaced too, so the new text runs from column 1 to 8,
    // which is 7 columns. A width of 3 gives exactly 3 columns, without rounding up to the stop.
    const Case cases[] = {
        {"ab", 2, TabsAnywhere, 0, {2, 2, 2, 0, 0, "\t"}},
        {"  ", 2, TabsAnywhere, 0, {0, 4, 0, 2, 0, "\t"}},
        {"  ", 2, TabsNowhere, 0, {0, 4, 0, 2, 0, "    "}},
        {"x   ", 4, TabsNowhere, 0, {1, 7, 1, 3, 0, "       "}},
        {"x   ", 4, TabsAnywhere, 0, {1, 7, 1, 3, 0, "\t\t"}}, // the tab cell starts inside the spaces
        {"\tab", 3, TabsAnywhere, 0, {2, 2, 3, 0, 0, "\t"}},
        {"", 0, TabsNowhere, 3, {0, 3, 0, 0, 3, "   "}},
    };
    for (const Case& c : cases) {
        auto document = documentWith(c.text);
        document->useTabPosition = c.useTabPosition;
        const Document::IndentChange change = document->IndentChangeAt(c.position, c.width);
        EXPECT_EQ(change.startColumn, c.expected.startColumn) << c.text;
        EXPECT_EQ(change.totalColumns, c.expected.totalColumns) << c.text;
        EXPECT_EQ(change.position, c.expected.position) << c.text;
        EXPECT_EQ(change.replacedSpaces, c.expected.replacedSpaces) << c.text;
        EXPECT_EQ(change.width, c.expected.width) << c.text;
        EXPECT_EQ(change.text, c.expected.text) << c.text;
    }
}

TEST(DocumentColumns, BackspaceDeletesBackToTheIndentStop)
{
    struct Case {
        const char* text;
        int32_t tabSize;
        int32_t indentSize;
        int64_t position;
        const char* expectedText;
        int64_t expectedPosition;
    };
    // A caret already on a stop goes back to the one before, as from column 4 to 0. The caret
    // moves by columns but the result is a byte position.
    const Case cases[] = {
        {"      x", 4, 4, 6, "    x", 4},
        {"\tx", 8, 4, 1, "    x", 4},           // the tab straddles the stop: spaces up to it
        {"    x", 4, 4, 4, "x", 0},
        {"   x", 4, 4, 3, "x", 0},
        {"  \tx", 4, 2, 3, "  x", 2},           // the tab from column 2 to 4 goes back to 2
        {"\xC3\xA4  x", 4, 4, 4, "x", 0},       // a two-byte letter goes whole
        {"ab\ncd", 4, 4, 3, "ab\ncd", 3},       // at the line start nothing goes
    };
    for (const Case& c : cases) {
        auto document = documentWith(c.text);
        document->SetTabSize(c.tabSize);
        document->SetIndentSize(c.indentSize);
        const int32_t line = int32_t(document->LineFromPosition(c.position));
        EXPECT_EQ(document->DeleteBackToIndentStop(line, c.position), c.expectedPosition) << c.text;
        EXPECT_EQ(textOf(*document), QByteArray(c.expectedText)) << c.text;
    }
}

TEST(DocumentColumns, TabifyConvertsRunsThatReachATabStop)
{
    struct Case {
        const char* text;
        bool toTabs;
        const char* expected;
    };
    // A tab replaces spaces only where they reach a stop. In "a b     c" the single space at
    // column 1 stays, while the five from column 3 to 8 become a tab to 4 and a tab to 8.
    const Case cases[] = {
        {"        x", true, "\t\tx"},
        {"  x", true, "  x"},               // too short to reach the stop
        {"ab  x", true, "ab\tx"},
        {"a b     c", true, "a b\t\tc"},
        {"a      b", true, "a\t   b"},     // leftover spaces stay
        {"  x  \n    y", true, "  x\t \n\ty"},
        {"\t\tx", false, "        x"},
        {"ab\tx", false, "ab  x"},
        {"x\ty\tz", false, "x   y   z"},
    };
    for (const Case& c : cases) {
        auto document = documentWith(c.text);
        document->TabifyRange(c.toTabs, 0, document->Length());
        EXPECT_EQ(textOf(*document), QByteArray(c.expected)) << c.text << " " << c.toTabs;
    }
    // Only the range given changes, and its end follows the changes made before it.
    auto document = documentWith("\t\t|\t");
    // The first tab grows from one byte to four and pushes the second to byte 4. With the range
    // end left at 2, that second tab would be missed.
    document->TabifyRange(false, 0, 2);
    EXPECT_EQ(textOf(*document), QByteArray("        |\t"));
}

TEST(DocumentLineEnds, ConvertLineEndingsHandlesEmptyLines)
{
    struct Case {
        const char* text;
        int mode;
        const char* expected;
    };
    // Mode 0 gives CR LF, 1 gives CR and 2 gives LF. In the -1 case an LF, a CR LF and a lone CR
    // all come out as CR LF.
    const Case cases[] = {
        {"a\n\nb", 1, "a\r\rb"}, // two CRs, never a CR LF pair
        {"a\r\n\r\nb", 1, "a\r\rb"},
        {"a\n\nb", 0, "a\r\n\r\nb"},
        {"a\r\rb", 0, "a\r\n\r\nb"},
        {"\n\n", 0, "\r\n\r\n"},
        {"a\r\n\r\nb", 2, "a\n\nb"},
        {"a\r\r\nb\r", 2, "a\n\nb\n"},
        {"a\n\r\n\rb", -1, "a\r\n\r\n\r\nb"},
        {"", 2, ""},
        {"a\nb", 7, "a\nb"}, // unknown modes change nothing
    };
    for (const Case& c : cases) {
        auto document = documentWith(c.text);
        document->ConvertLineEndings(c.mode, int32_t(document->Lines()));
        EXPECT_EQ(textOf(*document), QByteArray(c.expected)) << c.mode;
    }
}

TEST(DocumentLineEnds, ConversionIsOneUndoStep)
{
    auto document = documentWith("a\nb\nc");
    // Any step left from building the text would keep CanUndo true after the single undo below.
    document->DeleteUndoHistory();
    document->ConvertLineEndings(0, int32_t(document->Lines()));
    // The conversion also records its mode as the document's line end.
    EXPECT_EQ(document->lineEnd, 0);
    EXPECT_EQ(textOf(*document), QByteArray("a\r\nb\r\nc"));
    ASSERT_TRUE(document->CanUndo());
    document->UndoStep(false, nullptr, false);
    EXPECT_EQ(textOf(*document), QByteArray("a\nb\nc"));
    EXPECT_FALSE(document->CanUndo());
}
