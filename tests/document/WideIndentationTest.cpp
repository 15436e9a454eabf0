// Columns, indentation, tab stops and tab conversion in documents held in UTF-16 and UTF-32:
// tabs and spaces are whole units there, and a character with a byte equal to a space or a tab
// in another unit is neither.

#include "document/AsciiUnits.h"
#include "document/Document.h"
#include "document/UndoHistory.h"
#include "support/WideDocument.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// U+2020 holds two space bytes, U+0909 two tab bytes, U+0920 one of each (in every wide form).
const QString Dagger = QStringLiteral("\u2020");
const QString TwoTabs = QStringLiteral("\u0909");
const QString SpaceTab = QStringLiteral("\u0920");

// Runs each test once per wide encoding. Tests state places in characters and convert them to byte
// positions with at(), because the document counts in bytes.
class WideIndentation : public testing::TestWithParam<WideForm>
{
protected:
    void open(const QString& text)
    {
        openWideDocument(document, GetParam(), text);
        original = text;
    }
    QByteArray units(const QString& text) const { return wideUnits(GetParam(), text); }
    // Holds only while each character is a single unit; a character above U+FFFF takes two units
    // in UTF-16 and would put later positions off.
    int64_t at(int64_t character) const { return character * GetParam().width; }
    void expectText(const QString& text) const { expectWideText(document, GetParam(), text); }
    // Every change undone, the text is the opened one again.
    void expectUndoRestores()
    {
        // Relies on opening the text leaving nothing to undo, or the loop would go back past the
        // opened text.
        while (document.CanUndo())
            ASSERT_EQ(document.UndoStep(false, nullptr, false), UndoStepResult::Replayed);
        expectText(original);
    }

    Document document;
    QString original;
};

} // namespace

TEST_P(WideIndentation, ColumnsCountWholeUnits)
{
    // Columns of the characters: tab 0, spaces 4 and 5, U+0920 6, U+2020 7, tab 8, z 12, end 13.
    open("\t  " + SpaceTab + Dagger + "\tz\n" + Dagger + "x\n" + TwoTabs + "\n  \t");
    // Tab stops lie 4 columns apart. The second tab starts exactly on the stop at 8 and still
    // advances a full cell, to 12.
    const int columns[] = {0, 4, 5, 6, 7, 8, 12, 13};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(document.GetColumn(at(i)), columns[i]) << "character " << i;
    // Column 10 falls inside the tab that spans 8 to 12 and gives the tab's own start; column 40
    // is past the text and gives the line's end.
    const struct {
        int64_t column;
        int64_t character;
    } finds[] = {{0, 0}, {4, 1}, {6, 3}, {7, 4}, {8, 5}, {10, 5}, {12, 6}, {13, 7}, {40, 7}};
    for (const auto& f : finds)
        EXPECT_EQ(document.FindColumn(0, f.column), at(f.character)) << "column " << f.column;

    // In the last line two spaces and a tab make 4 columns, not 6, since the tab only fills up to
    // the next stop.
    const struct {
        int32_t line;
        int64_t indentation;
        int64_t indentEnd; // characters from the line start
    } lines[] = {{0, 6, 3}, {1, 0, 0}, {2, 0, 0}, {3, 4, 3}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(document.GetLineIndentation(l.line), l.indentation);
        EXPECT_EQ(document.GetLineIndentPosition(l.line), document.LineStart(l.line) + at(l.indentEnd));
    }
    EXPECT_EQ(document.PreviousTabCell(at(7)), at(6)) << "the cell after the tab before z";
    const AsciiUnits ascii(document);
    EXPECT_EQ(ascii.Width(), GetParam().width);
    EXPECT_EQ(ascii.At(at(0)), '\t');
    EXPECT_EQ(ascii.At(at(1)), ' ');
    EXPECT_EQ(ascii.At(at(1) + 1), 0) << "inside a unit";
    EXPECT_EQ(ascii.At(at(3)), 0) << "U+0920 is no blank";
    EXPECT_EQ(ascii.At(document.Length()), 0);
}

TEST_P(WideIndentation, SettingALinesIndentationWritesWholeUnits)
{
    open(Dagger + "x\n  \ty\n " + SpaceTab + "z\n" + TwoTabs);
    // With tabs allowed, 6 columns become one tab and two spaces.
    document.SetLineIndentation(0, 6);
    expectText("\t  " + Dagger + "x\n  \ty\n " + SpaceTab + "z\n" + TwoTabs);
    document.SetLineIndentation(1, 2);
    expectText("\t  " + Dagger + "x\n  y\n " + SpaceTab + "z\n" + TwoTabs);
    // Only the leading space goes; U+0920 ends the indentation although one of its bytes equals a
    // space.
    document.SetLineIndentation(2, 0);
    expectText("\t  " + Dagger + "x\n  y\n" + SpaceTab + "z\n" + TwoTabs);
    // With tabs turned off the same call pads with spaces alone.
    document.useTabPosition = 0;
    document.SetLineIndentation(3, 5);
    expectText("\t  " + Dagger + "x\n  y\n" + SpaceTab + "z\n     " + TwoTabs);
    EXPECT_EQ(document.GetLineIndentation(3), 5);
    expectUndoRestores();
}

TEST_P(WideIndentation, TheTabKeysStepReplacesWholeSpaceUnits)
{
    open("  x\n" + SpaceTab + "y\n   ");
    // From column 2 the step reaches the stop at 4, and one tab replaces both spaces. The replaced
    // length is in bytes: 4 in UTF-16, 8 in UTF-32.
    Document::IndentChange change = document.IndentChangeAt(at(2), 0);
    EXPECT_EQ(change.position, 0);
    EXPECT_EQ(change.replacedSpaces, at(2));
    EXPECT_EQ(change.totalColumns, 4);
    EXPECT_EQ(change.text, units("\t").toStdString());

    // The byte before y's line's second character is a space or a tab byte of U+0920.
    const int64_t second = document.LineStart(1) + at(1);
    change = document.IndentChangeAt(second, 0);
    EXPECT_EQ(change.position, second);
    EXPECT_EQ(change.replacedSpaces, 0);
    EXPECT_EQ(change.text, units("\t").toStdString()) << "one tab from column 1 reaches the stop";

    // Padding of a given width, spaces only.
    document.useTabPosition = 0;
    // The three spaces already there are replaced along with the three added, so the new text
    // holds six.
    change = document.IndentChangeAt(document.Length(), 3);
    EXPECT_EQ(change.position, document.LineStart(2));
    EXPECT_EQ(change.replacedSpaces, at(3));
    EXPECT_EQ(change.text, units("      ").toStdString());
}

TEST_P(WideIndentation, BackspaceInIndentationDeletesWholeUnitsToTheStop)
{
    // The caret goes back to the previous multiple of the indent size. In the third case the tab
    // ends at column 4 and the stop is 3, so deleting the tab would go too far and three spaces
    // take its place. In the second, column 4 goes back to 0 and takes both the spaces and the
    // tab.
    const struct {
        QString text;
        int64_t caret; // characters
        int32_t indent;
        QString expected;
        int64_t answer; // characters
    } cases[] = {
        {"\t  x", 3, 4, "\tx", 1},
        {"  \tx", 3, 4, "x", 0},
        {"\tx", 1, 3, "   x", 3},
        {" \t x", 3, 4, " \tx", 2},
        {"    \t", 5, 4, "    ", 4},
    };
    open(QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray text = units(c.text);
        // Each case overwrites the whole text of the same document, so none depends on what the
        // one before left.
        document.ReplaceRange(0, text.size(), text.constData(), document.Length());
        document.SetIndentSize(c.indent);
        EXPECT_EQ(document.DeleteBackToIndentStop(0, at(c.caret)), at(c.answer));
        expectText(c.expected);
    }
}

TEST_P(WideIndentation, TabsAndSpacesConvertAsWholeUnits)
{
    open("      " + TwoTabs + "x\n\t" + SpaceTab + " \tq\n" + Dagger + Dagger + "    ");
    // Six spaces from column 0 become a tab up to 4 and two spaces for the rest.
    document.TabifyRange(true, 0, document.LineEnd(0));
    expectText("\t  " + TwoTabs + "x\n\t" + SpaceTab + " \tq\n" + Dagger + Dagger + "    ");
    // The second tab starts at column 6, after four columns of tab, U+0920 and a space, so it
    // becomes two spaces and not four. Line positions are asked for anew because the earlier
    // conversion moved them.
    document.TabifyRange(false, document.LineStart(1), document.LineEnd(1));
    expectText("\t  " + TwoTabs + "x\n    " + SpaceTab + "   q\n" + Dagger + Dagger + "    ");
    // The spaces start at column 2 behind two characters: a tab covers columns 2 and 3, and two
    // spaces remain.
    document.TabifyRange(true, document.LineStart(2), document.Length());
    expectText("\t  " + TwoTabs + "x\n    " + SpaceTab + "   q\n" + Dagger + Dagger + "\t  ");
    expectUndoRestores();
}

// Names each run after its encoding, so a failure shows which form broke.
INSTANTIATE_TEST_SUITE_P(Encodings, WideIndentation, testing::ValuesIn(WideForms),
                         [](const testing::TestParamInfo<WideForm>& info) { return wideFormName(info.param); });
