/*
 * Exercises the emulator's mode switches by calling its methods directly, then compares the mode
 * flags, the replies and events a recording host collected, and the screen's rows, cursor and
 * margins. Table tests build a new host and emulator for every case, so no mode carries over from
 * one case to the next; the other tests go step by step on the fixture's emulator, where each
 * check depends on the steps before it. The definition is set before the modes because it decides
 * which of them exist. Cursor commands count from 1, while cursor() counts from 0.
 */
#include "support/EmulatorFixture.h"

#include <functional>

using ModesTest = EmulatorFixture;
using Rows = std::vector<std::string>;

TEST_F(ModesTest, XtermModesOnlyForXtermDefinitions)
{
    struct Case
    {
        const char* definition;
        bool mouse;
    };
    // The upper-case name shows that the lookup ignores case. For vt220 both numbers in the list
    // must be ignored.
    for (const Case& c : {Case{"xterm-256color", true}, Case{"vt220", false}, Case{"XTERM", true}}) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName(c.definition);
        e.setDecMode("1000;1006");
        EXPECT_EQ(e.mode(TerminalEmulator::NormalMouse), c.mouse) << c.definition;
        EXPECT_EQ(e.mode(TerminalEmulator::SgrMouse), c.mouse) << c.definition;
        // An ignored mode must have no side effect on the view either, so the host hears of a
        // shape only where the mouse modes were accepted.
        EXPECT_EQ(h.events.contains("cursorShape 0"), c.mouse) << c.definition;
    }
}

TEST_F(ModesTest, ModeReports)
{
    struct Case
    {
        const char* definition;
        bool dec;
        int mode;
        const char* reply;
    };
    // The value after the semicolon follows DECRPM: 0 not recognised, 1 set, 2 reset, 4
    // permanently reset. Mode 1049 thus gives 2 on xterm, which has it switched off, but 0 on
    // vt100, which does not know it. Replies to ANSI modes carry no question mark, and the same
    // number can mean different modes: 6 is known as a DEC mode and unknown as an ANSI one.
    const Case cases[] = {
        {"xterm", true, 1049, "\033[?1049;2$y"}, {"vt100", true, 1049, "\033[?1049;0$y"},
        {"xterm", true, 25, "\033[?25;1$y"},     {"xterm", true, 7, "\033[?7;1$y"},
        {"xterm", true, 6, "\033[?6;2$y"},       {"vt220", true, 2, "\033[?2;1$y"},
        {"xterm", true, 3, "\033[?3;2$y"},       {"xterm", true, 106, "\033[?106;0$y"},
        {"xterm", true, 4711, "\033[?4711;0$y"}, {"xterm", false, 4, "\033[4;2$y"},
        {"xterm", false, 12, "\033[12;1$y"},     {"xterm", false, 3, "\033[3;2$y"},
        {"xterm", false, 15, "\033[15;4$y"},     {"xterm", false, 6, "\033[6;0$y"},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName(c.definition);
        // Leaves only the answer to the request in the buffer, whatever the setup sent.
        h.sent.clear();
        if (c.dec)
            e.requestDecMode(c.mode);
        else
            e.requestMode(c.mode);
        EXPECT_EQ(h.sent, QByteArray(c.reply)) << c.definition << " " << c.mode;
    }
}

// DECSET and DECRST 12 start and stop the cursor's blinking: the configured caret keeps its
// shape, a style a program chose turns into its blinking or steady form. DECRQM 12 reports what
// the cursor does, and DECSCUSR 0 or a reset gives the configured caret back, blinking as
// configured.
TEST_F(ModesTest, CursorBlinkModeStartsAndStopsBlinkingAndReportsIt)
{
    // With ConfiguredCaret the blinking comes from the host's configuration, so false here does
    // not mean steady: the case that sends DECSCUSR 0 expects this event and still reports 1. With
    // ConfiguredShape the flag does decide.
    const QString configured = RecordingHost::caretStyle(false, EmulatorHost::ConfiguredCaret);
    const QString configuredShapeBlinking = RecordingHost::caretStyle(true, EmulatorHost::ConfiguredShape);
    const QString configuredShapeSteady = RecordingHost::caretStyle(false, EmulatorHost::ConfiguredShape);
    const struct {
        const char* name;
        bool configuredBlink;
        std::function<void(TerminalEmulator&)> steps;
        // The caret events the steps must cause, in order and with no extra ones; an empty list
        // means the caret was left alone.
        QStringList events;
        const char* reply;
    } cases[] = {
        {"configured, blinking", true, [](TerminalEmulator&) {}, {}, "\033[?12;1$y"},
        {"configured, steady", false, [](TerminalEmulator&) {}, {}, "\033[?12;2$y"},
        {"stopped on the configured caret", true, [](TerminalEmulator& e) { e.resetDecMode("12"); },
         {configuredShapeSteady}, "\033[?12;2$y"},
        {"started on the configured caret", false, [](TerminalEmulator& e) { e.setDecMode("12"); },
         {configuredShapeBlinking}, "\033[?12;1$y"},
        {"DECSCUSR 0 after stopping", true, [](TerminalEmulator& e) { e.resetDecMode("12"); e.setCursorStyle(0); },
         {configuredShapeSteady, configured}, "\033[?12;1$y"},
        {"soft reset after starting", false, [](TerminalEmulator& e) { e.setDecMode("12"); e.resetSoft(); },
         {configuredShapeBlinking, configured}, "\033[?12;2$y"},
        {"hard reset after stopping", true, [](TerminalEmulator& e) { e.resetDecMode("12"); e.resetHard(); },
         {configuredShapeSteady, configured}, "\033[?12;1$y"},
        {"saved and restored", true,
         [](TerminalEmulator& e) { e.saveDecMode("12"); e.resetDecMode("12"); e.restoreDecMode("12"); },
         {configuredShapeSteady, configuredShapeBlinking}, "\033[?12;1$y"},
        {"started on a steady block", true, [](TerminalEmulator& e) { e.setCursorStyle(2); e.setDecMode("12"); },
         {RecordingHost::caretStyle(false, Orsk::BlockCaret), RecordingHost::caretStyle(true, Orsk::BlockCaret)},
         "\033[?12;1$y"},
    };
    for (const auto& c : cases) {
        RecordingHost h;
        // Set before the emulator is constructed, so that it sees the case's value however early
        // it asks the host.
        h.configuredBlink = c.configuredBlink;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(24, 80);
        // The definition and the resize may report a caret of their own; only what the steps cause
        // is compared.
        h.events.clear();
        c.steps(e);
        const QStringList carets = h.caretEvents();
        EXPECT_EQ(carets, c.events) << c.name << ": " << carets.join(QLatin1Char('|')).toStdString();
        h.sent.clear();
        e.requestDecMode(12);
        EXPECT_EQ(h.sent, QByteArray(c.reply)) << c.name;
    }
}

// The two kinds of reset leave modes 18 and 19 in opposite states: set (1) after a soft reset,
// reset (2) after a hard one. Both are read back through DECRQM.
TEST_F(ModesTest, PrintModesReportSetAfterSoftResetAndResetAfterHardReset)
{
    start(24, 80);
    emulator.resetSoft();
    host.sent.clear();
    emulator.requestDecMode(18);
    emulator.requestDecMode(19);
    EXPECT_EQ(host.takeSent(), "\033[?18;1$y\033[?19;1$y");
    emulator.resetHard();
    // The previous takeSent() emptied the buffer, so anything found here would come from the hard
    // reset itself.
    EXPECT_EQ(host.takeSent(), "") << "a hard reset sends nothing a program would read as keys";
    emulator.requestDecMode(18);
    emulator.requestDecMode(19);
    EXPECT_EQ(host.takeSent(), "\033[?18;2$y\033[?19;2$y");
}

TEST_F(ModesTest, SavedModesKeepTheFirstValue)
{
    start(24, 80);
    emulator.restoreDecMode("25"); // nothing saved yet: nothing happens
    // Modes 25 and 7 are on at this point, so on is the value saved for both. The unknown 4711 in
    // the list must do no harm.
    emulator.saveDecMode("25;7;4711");
    emulator.resetDecMode("25");
    // Mode 25 is off now. If this second save replaced the first, the restore below would leave
    // the cursor hidden.
    emulator.saveDecMode("25");
    emulator.resetDecMode("7");
    emulator.restoreDecMode("25;7");
    EXPECT_TRUE(emulator.mode(TerminalEmulator::CursorVisible));
    EXPECT_TRUE(screen().hasFlag(TerminalScreen::AutoWrap));
}

TEST_F(ModesTest, AlternateScreen)
{
    start(4, 10);
    print("main");
    emulator.resetDecMode("1049");
    EXPECT_EQ(&emulator.screen(), &emulator.mainScreen()) << "resetting before any switch changes nothing";
    EXPECT_FALSE(emulator.mode(TerminalEmulator::OnAlternateScreen));
    EXPECT_EQ(rows(), Rows{"main"});

    emulator.setDecMode("1049");
    // Compares addresses, not contents: the two screens are separate objects and screen() refers
    // to the one in use.
    EXPECT_EQ(&emulator.screen(), emulator.alternateScreen());
    EXPECT_TRUE(emulator.mode(TerminalEmulator::OnAlternateScreen));
    EXPECT_EQ(screen().rows(), 4);
    EXPECT_EQ(screen().columns(), 10);
    EXPECT_TRUE(rows().empty());
    print("alt");
    emulator.resetDecMode("1049");
    EXPECT_EQ(rows(), Rows{"main"});
    // Leaving 1049 also brings back the cursor, here to just after the four letters of "main",
    // regardless of what was printed on the alternate screen.
    EXPECT_EQ(cursor(), std::make_pair(0, 4));

    emulator.setDecMode("1047");
    EXPECT_EQ(rows(), Rows{"alt"}) << "1047 keeps the alternate screen's text";
    // Resetting 1046 does two things: it returns to the main screen at once, and it makes later
    // requests to switch, such as the 47 below, have no effect.
    emulator.resetDecMode("1046");
    EXPECT_EQ(&emulator.screen(), &emulator.mainScreen());
    emulator.setDecMode("47");
    EXPECT_EQ(&emulator.screen(), &emulator.mainScreen()) << "switching is not allowed now";
    EXPECT_FALSE(emulator.mode(TerminalEmulator::OnAlternateScreen));
}

TEST_F(ModesTest, SavedCursorMode)
{
    start(10, 20);
    emulator.moveCursor(3, 5);
    emulator.setDecMode("1048");
    emulator.moveCursor(8, 8);
    emulator.resetDecMode("1048");
    // Row 3, column 5 counted from 1 is (2, 4) counted from 0. Mode 1048 saves and restores the
    // cursor without changing screens.
    EXPECT_EQ(cursor(), std::make_pair(2, 4));
}

TEST_F(ModesTest, ConformanceLevelAndVt52)
{
    struct Case
    {
        const char* definition;
        int level;
        int controls;
        int expectedLevel;
        bool eightBit;
    };
    // An accepted level is the parameter less 60, so 63 gives 3, and -1 means that no level was
    // set. A second parameter of 0 asks for 8-bit controls and 1 for 7-bit ones, but a refused
    // level must not switch them on, as the vt100 case shows. INT_MIN covers a value from which 60
    // cannot be subtracted without overflow.
    const Case cases[] = {
        {"vt220", 63, 1, -1, false}, // beyond what a VT220 offers
        {"xterm", 63, 1, 3, false},
        {"xterm", 62, 0, 2, true},
        {"vt100", 61, 0, -1, false},
        {"xterm", INT_MIN, 0, -1, false},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName(c.definition);
        e.setConformanceLevel(c.level, c.controls);
        EXPECT_EQ(e.conformanceLevel(), c.expectedLevel) << c.definition << " " << c.level;
        EXPECT_EQ(e.mode(TerminalEmulator::EightBitControls), c.eightBit) << c.definition << " " << c.level;
        // The setting repeats the parameters as they were sent, even for a refused request: the
        // vt220 case answers 63;1 while its level stays -1.
        EXPECT_EQ(e.setting("\"p"), QByteArray::number(c.level) + ";" + QByteArray::number(c.controls));
    }

    start(24, 80, "vt220");
    // No level has been requested yet, so the effective one comes from the definition.
    EXPECT_EQ(emulator.effectiveConformanceLevel(), 2);
    // Resetting mode 2 enters VT52 mode and tells the host a different definition name;
    // enterAnsiMode() must bring back the name used before.
    emulator.resetDecMode("2");
    EXPECT_TRUE(emulator.vt52Mode());
    EXPECT_EQ(host.definition, "VT52");
    emulator.enterAnsiMode();
    EXPECT_EQ(emulator.definitionName(), "vt220");
    EXPECT_EQ(emulator.conformanceLevel(), 1) << "leaving VT52 mode sets level 1, not -1";
}

// The screen's columns are the view's: DECCOLM clears and homes (xterm's behaviour when it
// cannot resize its window) and DECSCPP changes nothing; neither tells the host a new size.
TEST_F(ModesTest, ColumnModeClearsAndHomesButKeepsTheColumns)
{
    // A width of 100 is neither 80 nor 132, so a change to either column count would show.
    start(5, 100);
    print("text");
    emulator.setTopBottomMargins(2, 4);
    emulator.resetDecMode("40");
    emulator.setDecMode("3");
    EXPECT_EQ(rows(), (Rows{"text"})) << "DECCOLM needs mode 40";
    // The list is applied from left to right: 40 has to come first, since it permits the 3 after
    // it.
    emulator.setDecMode("40;3");
    EXPECT_EQ(screen().columns(), 100);
    EXPECT_TRUE(rows().empty());
    // Clearing through DECCOLM moves the text into the history instead of discarding it.
    EXPECT_EQ(emulator.snapshot().historyText, "text\n");
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    // -1 stands for no margin: the region from 2 to 4 set above is gone as well.
    EXPECT_EQ(screen().bottomMargin, -1);
    print("again");
    emulator.moveCursor(3, 3);
    emulator.resetDecMode("3");
    EXPECT_TRUE(rows().empty()) << "80 columns asked: cleared and homed too";
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    EXPECT_EQ(screen().columns(), 100);
    for (int count : {0, 80, 132}) {
        emulator.setColumnsPerPage(count);
        EXPECT_EQ(screen().columns(), 100) << count;
    }
    for (const QString& event : host.events)
        EXPECT_FALSE(event.startsWith(QStringLiteral("resized"))) << event.toStdString();
}

TEST_F(ModesTest, ResizeIsBoundedAndShrinkingPushesRowsToTheHistory)
{
    start(5, 10);
    print("1\r\n2\r\n3\r\n4\r\n5");
    // Two rows too many leave at the top, so the cursor moves from row 4 to row 2 and stays on the
    // line holding "5".
    emulator.resize(3, 10);
    EXPECT_EQ(rows(), (Rows{"3", "4", "5"}));
    EXPECT_EQ(emulator.snapshot().historyText, "1\n2\n");
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
    EXPECT_TRUE(host.events.contains("resized 3x10"));

    // Sizes beyond the limits are clamped, not refused, which keeps a huge request from allocating
    // a huge screen.
    emulator.resize(3, INT_MAX);
    EXPECT_EQ(screen().columns(), TerminalScreen::kMaxColumns);
    emulator.resize(INT_MAX, 10);
    EXPECT_EQ(screen().rows(), TerminalScreen::kMaxRows);
    emulator.setLinesPerPage(30);
    EXPECT_EQ(screen().rows(), TerminalScreen::kMaxRows) << "30 lines per page is not offered";
    emulator.setLinesPerPage(36);
    EXPECT_EQ(screen().rows(), 36);
}

TEST_F(ModesTest, AnsiModesAndTheirFlags)
{
    start(5, 10, "vt220");
    // Mode 6 sits in the middle of the list to show that an ignored number does not stop the ones
    // after it. Mode 12 works in reverse: setting it turns local echo off and resetting it turns
    // the echo on.
    emulator.setMode("2;4;6;20;12");
    EXPECT_TRUE(emulator.keyboardLocked());
    EXPECT_TRUE(emulator.mode(TerminalEmulator::InsertMode));
    EXPECT_TRUE(emulator.newLineMode());
    EXPECT_FALSE(emulator.mode(TerminalEmulator::LocalEcho));
    EXPECT_FALSE(emulator.mode(TerminalEmulator::ProtectGuarded)) << "ERM is not a VT mode";
    emulator.resetMode("12");
    EXPECT_TRUE(emulator.mode(TerminalEmulator::LocalEcho));
}

TEST_F(ModesTest, ResetsRestoreDefaults)
{
    start(5, 10);
    emulator.setDecMode("6;25;2004");
    emulator.resetDecMode("7");
    emulator.moveCursor(3, 3);
    print("x");
    // Selected only after "x" is printed, because in this set the same byte shows as a
    // line-drawing character and the row check below would fail.
    emulator.select94CharacterSet('(', "0");
    screen().setAttribute(TerminalAttribute::Bold);
    emulator.resetSoft();
    EXPECT_FALSE(screen().hasFlag(TerminalScreen::OriginMode));
    EXPECT_TRUE(screen().hasFlag(TerminalScreen::AutoWrap));
    EXPECT_FALSE(emulator.bracketedPasteMode());
    EXPECT_EQ(screen().charsets[0], Orsk::Ascii);
    EXPECT_EQ(screen().attribute, 0u);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    // The "x" was printed at row 3, column 3, hence two empty rows and two blanks before it.
    EXPECT_EQ(rows(), (Rows{"", "", "  x"})) << "a soft reset keeps the text";
    emulator.resetHard();
    EXPECT_TRUE(rows().empty());
}
