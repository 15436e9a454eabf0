#include "support/EmulatorFixture.h"

#include <functional>

using EditTest = EmulatorFixture;
using Rows = std::vector<std::string>;

TEST_F(EditTest, FullClearKeepsMainScreenTextInTheHistoryOnly)
{
    start(4, 10);
    print("one\r\ntwo");
    emulator.eraseScreen(3);
    EXPECT_EQ(rows(), (Rows{"one", "two"})) << "ED 3 leaves the screen alone";
    host.snapshots.clear(); // ED 3 sent the screen before it emptied the history
    emulator.eraseScreen(2);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(emulator.snapshot().historyText, "one\ntwo\n");
    EXPECT_EQ(emulator.snapshot().historyLines, 2);

    emulator.setDecMode("1049"); // the switch sends the history collected so far
    ASSERT_EQ(host.snapshots.size(), 1u);
    EXPECT_EQ(host.snapshots[0]->scrolledLines, 2);
    print("alt");
    emulator.eraseScreen(2);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(emulator.snapshot().historyText, "") << "the alternate screen keeps no history";
}

TEST_F(EditTest, PartialErases)
{
    struct Case
    {
        const char* name;
        void (TerminalEmulator::*erase)(int);
        int type;
        Rows expected;
    };
    const Case cases[] = {
        {"EL 0", &TerminalEmulator::eraseLine, 0, {"abcde", "fg", "klmno"}},
        {"EL 1", &TerminalEmulator::eraseLine, 1, {"abcde", "   ij", "klmno"}},
        {"EL 2", &TerminalEmulator::eraseLine, 2, {"abcde", "", "klmno"}},
        {"ED 0", &TerminalEmulator::eraseScreen, 0, {"abcde", "fg"}},
        {"ED 1", &TerminalEmulator::eraseScreen, 1, {"", "   ij", "klmno"}},
        {"EL 7", &TerminalEmulator::eraseLine, 7, {"abcde", "fghij", "klmno"}},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.resize(3, 5);
        e.print("abcde\r\nfghij\r\nklmno");
        e.moveCursor(2, 3);
        (e.*c.erase)(c.type);
        EXPECT_EQ(usedScreenRows(e.screen()), c.expected) << c.name << "\n" << screenDump(e.screen());
    }
}

TEST_F(EditTest, SelectiveEraseSparesProtectedCharacters)
{
    start(3, 10);
    print("ab");
    emulator.selectCharacterAttribute(1);
    print("CD");
    emulator.selectCharacterAttribute(0);
    print("ef");
    EXPECT_EQ(emulator.setting("\"q"), "0");
    emulator.eraseSelectiveLine(2);
    EXPECT_EQ(row(0), "  CD");
    emulator.selectiveEraseRectangularArea("1;1;1;10");
    EXPECT_EQ(row(0), "  CD");
    emulator.eraseLine(2);
    EXPECT_EQ(row(0), "") << "a normal erase ignores the protection";
}

TEST_F(EditTest, GuardedCellsSurviveErasingWhileErmIsSet)
{
    start(3, 10);
    print("ab");
    emulator.startGuardedArea();
    print("GG");
    emulator.endGuardedArea();
    print("cd\r\n");
    emulator.setMode("6");
    emulator.moveCursor(1, 1);
    emulator.eraseCharacter(10);
    EXPECT_EQ(row(0), "  GG");
    print("xx\r");
    emulator.eraseLine(0);
    EXPECT_EQ(row(0), "  GG");
    emulator.eraseScreen(2);
    EXPECT_EQ(row(0), "  GG");
    emulator.resetMode("6");
    emulator.eraseScreen(2);
    EXPECT_EQ(row(0), "");
}

TEST_F(EditTest, RectangularAreas)
{
    struct Case
    {
        const char* name;
        std::function<void(TerminalEmulator&)> act;
        Rows expected;
    };
    const Case cases[] = {
        {"DECERA", [](TerminalEmulator& e) { e.eraseRectangularArea("2;2;3;3"); }, {"abcd", "e  h", "i  l", "mnop"}},
        {"DECERA top 0", [](TerminalEmulator& e) { e.eraseRectangularArea("0;2;3;3"); }, {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECERA defaults", [](TerminalEmulator& e) { e.eraseRectangularArea(""); }, {"    ", "    ", "    ", "    "}},
        {"DECFRA", [](TerminalEmulator& e) { e.fillRectangularArea("1;3;2;9", 'Z'); }, {"abZZ", "efZZ", "ijkl", "mnop"}},
        {"DECFRA 31", [](TerminalEmulator& e) { e.fillRectangularArea("1;1;4;4", 31); }, {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECFRA 127", [](TerminalEmulator& e) { e.fillRectangularArea("1;1;4;4", 127); }, {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECCRA overlapping", [](TerminalEmulator& e) { e.copyRectangularArea("1;1;2;3;1", "2;2;1"); },
         {"abcd", "eabc", "iefg", "mnop"}},
        {"DECCRA four fields", [](TerminalEmulator& e) { e.copyRectangularArea("1;1;2;3", "2;2;1"); },
         {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECCRA other page", [](TerminalEmulator& e) { e.copyRectangularArea("1;1;2;3;2", "2;2;1"); },
         {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECCRA in origin mode",
         [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.setDecMode("6"); e.copyRectangularArea("1;1;1;2;1", "3;3;1"); },
         {"abcd", "efgh", "ijkl", "mnef"}},
        {"SL in a region",
         [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.setDecMode("69"); e.setLeftRightMargins(2, 3); e.scrollLeft(1); },
         {"abcd", "eg h", "ik l", "mo p"}},
        {"SU beside margins",
         [](TerminalEmulator& e) { e.setDecMode("69"); e.setLeftRightMargins(1, 2); e.scrollUp(1); },
         {"efcd", "ijgh", "mnkl", "  op"}},
        {"DECIC", [](TerminalEmulator& e) { e.moveCursor(1, 2); e.insertColumn(1); }, {"a bc", "e fg", "i jk", "m no"}},
        {"DECDC", [](TerminalEmulator& e) { e.moveCursor(1, 2); e.deleteColumn(2); }, {"ad", "eh", "il", "mp"}},
        {"IL above the region", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.insertLine(1); },
         {"abcd", "efgh", "ijkl", "mnop"}},
        {"IL in the region", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.moveCursor(2, 3); e.insertLine(1); },
         {"abcd", "", "efgh", "ijkl"}},
        {"DL huge count", [](TerminalEmulator& e) { e.moveCursor(2, 1); e.deleteLine(INT_MAX); }, {"abcd"}},
        {"DECALN", [](TerminalEmulator& e) { e.adjustScreenAlignment(); }, {"EEEE", "EEEE", "EEEE", "EEEE"}},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(4, 4);
        e.print("abcdefghijklmnop");
        c.act(e);
        EXPECT_EQ(usedScreenRows(e.screen()), c.expected) << c.name << "\n" << screenDump(e.screen());
    }
}

TEST_F(EditTest, AttributeChangesByStreamOrRectangle)
{
    using namespace TerminalAttribute;
    const uint64_t red = ForegroundSet | (uint64_t(0xFF0000) << ForegroundShift);
    start(3, 4);
    screen().setAttribute(red | Bold | Blink);
    print("abcdefghijkl");
    emulator.changeAttributesInRectangularArea("1;1;3;4", "0");
    EXPECT_EQ(screen().line(1).cells[2].attribute, red) << "0 clears the renditions and keeps the colour";

    emulator.changeAttributesInRectangularArea("1;2;2;3", "1;4");
    EXPECT_EQ(screen().line(0).cells[0].attribute, red);
    EXPECT_EQ(screen().line(0).cells[3].attribute, red | Bold | Underline) << "stream: the first row from the left column on";
    EXPECT_EQ(screen().line(1).cells[0].attribute, red | Bold | Underline);
    EXPECT_EQ(screen().line(1).cells[3].attribute, red) << "stream: the last row up to the right column";

    emulator.selectAttributeChangeExtent(2);
    emulator.reverseAttributesInRectangularArea("1;3;2;4", "7;24");
    EXPECT_EQ(screen().line(0).cells[2].attribute, red | Bold | Underline | Inverse);
    EXPECT_EQ(screen().line(1).cells[1].attribute, red | Bold | Underline) << "rectangle: column 1 is outside";
    EXPECT_EQ(screen().line(1).cells[3].attribute, red | Inverse);
}

TEST_F(EditTest, LineSizes)
{
    start(3, 10);
    print("abcdefgh");
    emulator.doubleLineWidth();
    EXPECT_TRUE(screen().line(0).flags & TerminalLine::DoubleWidth);
    EXPECT_EQ(cursor(), std::make_pair(0, 8)) << "the cursor is clamped only when it moves";
    emulator.moveCursor(1, 10);
    EXPECT_EQ(cursor(), std::make_pair(0, 4));
    emulator.doubleLineHeightBottom();
    EXPECT_EQ(screen().line(0).flags & TerminalLine::SizeFlags, TerminalLine::DoubleWidth | TerminalLine::DoubleHeightBottom);
    emulator.setDecMode("69");
    EXPECT_EQ(screen().line(0).flags & TerminalLine::SizeFlags, 0) << "DECLRMM makes every line single size";
    emulator.doubleLineWidth();
    EXPECT_EQ(screen().line(0).flags & TerminalLine::SizeFlags, 0) << "ignored under DECLRMM";
}

TEST_F(EditTest, OnlyOnePageExists)
{
    start(3, 10);
    emulator.moveCursor(2, 2);
    emulator.nextPage(5);
    emulator.movePagePositionAbsolute(3);
    emulator.precedingPage(INT_MAX);
    EXPECT_EQ(emulator.page(), 0);
    EXPECT_EQ(emulator.pages(), 1);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}
