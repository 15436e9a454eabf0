// The editing commands of TextEdit over the real engine: what each does to the text, the undo
// group it leaves, and how undo and redo count their steps.
#include "TextViewFixture.h"
#include "editor/EngineMessages.h"

#include "document/UndoModel.h"
#include "support/QtPrinters.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The name of the nearest undo group, as the history list shows it.
QString lastGroup(TextView& view)
{
    // The false argument asks for the undo side of the history. With no model or no rows this
    // returns a null string, so a comparison with a group name fails cleanly and row 0 is not read
    // from an empty list.
    const UndoModelRef model = view.send(Message::undoModel, false).value<UndoModelRef>();
    return model && model->rowCount() > 0 ? model->nameText(0) : QString();
}

int undoSteps(TextView& view)
{
    const UndoModelRef model = view.send(Message::undoModel, false).value<UndoModelRef>();
    return model ? model->rowCount() : 0;
}

} // namespace

// Every case gets a new widget, and setEditText empties its history, so the nearest undo group can
// only come from the command under test.
TEST(TextEdit, CommandsEditInsideTheirNamedGroups)
{
    struct Case {
        const char* name;
        const char* text;
        qlonglong caret;
        std::function<void(TextEdit&)> command;
        const char* result;
        const char* group;
    };
    // Two results depend on defaults: newLine inserts "\r\n", and untabify turns one tab into four
    // spaces. In "insert" the literal is split before "b" because a hex escape would otherwise
    // take the b as another digit. In "deleteLine" caret 5 lies in the second line, which starts
    // at 4.
    const Case cases[] = {
        {"insert", "ab", 1, [](TextEdit& e) { e.insert(1, QString::fromUtf8("\xc3\xa9")); }, "a\xc3\xa9" "b", "Insert Text"},
        {"replace", "abcd", 0, [](TextEdit& e) { e.replace(1, 3, QStringLiteral("XY")); }, "aXYd", "Replace Text"},
        {"duplicate", "ab\n", 0, [](TextEdit& e) { e.duplicate(); }, "ab\nab\n", "Duplicate Text"},
        {"deleteLine", "one\ntwo\n", 5, [](TextEdit& e) { e.deleteLine(); }, "one\n", "Delete Line"},
        {"deleteBack", "abc", 2, [](TextEdit& e) { e.deleteBack(); }, "ac", "Delete Character To Left"},
        {"upper", "abc", 0, [](TextEdit& e) { e.selectAll(); e.makeUpperCase(); }, "ABC", "Change Selection Case"},
        {"title", "big cat", 0, [](TextEdit& e) { e.selectAll(); e.makeTitleCase(); }, "Big Cat", "Change Selection Case"},
        {"newLine", "ab", 1, [](TextEdit& e) { e.newLine(); }, "a\r\nb", "Insert New Line"},
        {"transposeChar", "ab", 1, [](TextEdit& e) { e.transposeChar(); }, "ba", "Transpose Text"},
        {"reverse", "1\n2\n3", 0, [](TextEdit& e) { e.selectAll(); e.reverseLines(); }, "3\n2\n1", "Reverse Lines"},
        {"unique", "b\na\nb", 0, [](TextEdit& e) { e.selectAll(); e.removeDuplicateLines(1); }, "b\na", "Remove Duplicate Lines"},
        {"untabify", "\tx", 0, [](TextEdit& e) { e.selectAll(); e.untabify(); }, "    x", "Untabify Selected Lines"},
        {"indent", "x", 0, [](TextEdit& e) { e.increaseLineIndent(); }, "\tx", "Increase Line Indent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEdit edit;
        setEditText(&edit, c.text);
        // Anchor and caret are equal, so nothing is selected. Commands that work on a selection
        // call selectAll themselves.
        edit.setSelection(c.caret, c.caret);
        c.command(edit);
        EXPECT_EQ(textOf(&edit), QString::fromUtf8(c.result));
        EXPECT_EQ(lastGroup(edit), QString::fromLatin1(c.group));
    }
}

TEST(TextEdit, UndoAndRedoCountTheirSteps)
{
    TextEdit edit;
    setEditText(&edit, "");
    edit.insert(0, QStringLiteral("ab"));
    edit.selectAll();
    edit.makeUpperCase();
    edit.replace(0, 1, QStringLiteral("x"));
    // The insertion, the case change and the replacement are one step each, taking the text from
    // "ab" to "AB" to "xB".
    ASSERT_EQ(undoSteps(edit), 3);

    // Zero and negative counts do nothing, so the text is still "xB" afterwards.
    edit.undo(0);
    edit.redo(-2);
    EXPECT_EQ(textOf(&edit), QStringLiteral("xB"));
    edit.undo();
    EXPECT_EQ(textOf(&edit), QStringLiteral("AB"));
    // Two steps are left here, so a count of 5 stops at the start of the history.
    edit.undo(5);
    EXPECT_EQ(textOf(&edit), QString()) << "only the groups there are";
    EXPECT_FALSE(edit.canUndo());
    // This replays the insertion and the case change, and leaves the replacement for the redo()
    // below, which takes one step by default.
    edit.redo(2);
    EXPECT_EQ(textOf(&edit), QStringLiteral("AB"));
    edit.redo();
    EXPECT_EQ(textOf(&edit), QStringLiteral("xB"));
}

TEST(TextEdit, TrimIsTwoGroupsOverTheLinesGiven)
{
    QByteArray text;
    for (int line = 0; line < 12; ++line)
        text += "  x  \n";
    TextEdit edit;
    setEditText(&edit, text);
    edit.trim(10);
    EXPECT_EQ(edit.lineText(9), QStringLiteral("  x  "));
    EXPECT_EQ(edit.lineText(10), QStringLiteral("x"));
    EXPECT_EQ(edit.lineText(11), QStringLiteral("x"));
    EXPECT_EQ(undoSteps(edit), 2);
    EXPECT_EQ(lastGroup(edit), QStringLiteral("Trim Line Trailing Blanks"));
    edit.undo();
    EXPECT_EQ(edit.lineText(10), QStringLiteral("x  "));
    EXPECT_EQ(lastGroup(edit), QStringLiteral("Trim Line Leading Blanks"));

    // Without lines, the selected ones.
    edit.setSelection(edit.lineStart(1), edit.lineStart(1));
    edit.trim();
    EXPECT_EQ(edit.lineText(0), QStringLiteral("  x  "));
    EXPECT_EQ(edit.lineText(1), QStringLiteral("x"));
}

TEST(TextEdit, LineOperationsPackTheirMap)
{
    CountingTextEdit edit;
    setEditText(&edit, "b\nB\na");
    edit.selectAll();
    edit.sortLines(Orsk::CaseSensitive);
    const QVariantMap sort = edit.lastWParam[30052].toMap();
    // Whole maps are compared, so a missing key, an extra key or a changed value each fail the
    // test.
    EXPECT_EQ(sort, (QVariantMap{{"type", QByteArray("sort")}, {"case", 1}, {"numeric", false}, {"punctuation", true}}));
    EXPECT_EQ(lastGroup(edit), QStringLiteral("Sort Lines"));
    edit.shuffleLines();
    EXPECT_EQ(edit.lastWParam[30052].toMap(), (QVariantMap{{"type", QByteArray("shuffle")}}));
}

TEST(TextEdit, NamedUndoGroupsCoverSeveralEdits)
{
    TextEdit edit;
    setEditText(&edit, "");
    // Without this pair the two insertions would count as two steps. The second goes in at 4,
    // right after "one ".
    edit.beginUndoAction("Reload File");
    edit.insert(0, QStringLiteral("one "));
    edit.insert(4, QStringLiteral("two"));
    edit.endUndoAction();
    EXPECT_EQ(undoSteps(edit), 1);
    EXPECT_EQ(lastGroup(edit), QStringLiteral("Reload File"));

    // Unlike an edit that empties the text, the reset leaves nothing to undo.
    edit.resetDocument();
    EXPECT_EQ(textOf(&edit), QString());
    EXPECT_FALSE(edit.canUndo());
}
