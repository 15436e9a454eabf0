/*
 * Drives TerminalEmulator's window operations, title stacks, caret styles, lights and bell
 * settings directly, with a recording host in place of a real window. What the emulator asks of
 * its host is gathered as text in events, and what it answers to the program as bytes in sent, so
 * a test checks both the actions and their order. The table tests build a new host and emulator
 * for each case, while others use the fixture's pair after start() has set the size. Setting up
 * can record events too, so tests that compare events after their own setup clear them first.
 */
#include "support/EmulatorFixture.h"
#include "support/TestProfile.h"

#include "services/CGlobalConfig.h"

#include <functional>

using WindowOpsTest = EmulatorFixture;

TEST_F(WindowOpsTest, WindowAttributes)
{
    struct Case
    {
        // The parameters of one request as text, separated by semicolons. An empty events or reply
        // string means that the host was asked nothing or that no answer was sent.
        const char* attributes;
        const char* events; // joined with '|'
        const char* reply;
        int rows;
        int columns;
    };
    // Size parameters are rows first, then columns, so "8;30;100" is 30 rows of 100. A single
    // number such as 48 sets the rows and keeps the 80 columns, whereas 30 alone changes nothing.
    // Requests with a missing or unknown parameter, such as "3;10" or "9;7", are dropped whole and
    // not half carried out.
    const Case cases[] = {
        {"8;30;100", "resized 30x100", "", 30, 100},
        {"8;30", "", "", 24, 80},                    // wrong count: a note only
        {"8;0;100", "", "", 24, 80},
        {"8;5000;90", "resized 1000x90", "", 1000, 90}, // clamped
        {"48", "resized 48x80", "", 48, 80},
        {"30", "", "", 24, 80},
        {"", "resized 24x80", "", 24, 80},
        {"1", "windowState 6", "", 24, 80},
        {"2", "windowState 5", "", 24, 80},
        {"3;10;20", "move 10,20", "", 24, 80},
        {"3;10", "", "", 24, 80},
        {"9;1", "windowState 4", "", 24, 80},
        {"9;7", "", "", 24, 80},
        {"10;2", "windowState 8", "", 24, 80},
        {"18", "", "\033[8;24;80t", 24, 80},
        {"11", "", "\033[1t", 24, 80},
        {"14", "", "\033[4;0;0t", 24, 80}, // no parent widget
    };
    for (const Case& c : cases) {
        // New for each case, so a size set by one row of the table cannot show up in the next.
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(24, 80);
        // The first resize is recorded as well, so the lists are emptied just before the request
        // under test.
        h.events.clear();
        h.sent.clear();
        e.setWindowAttributes(c.attributes);
        EXPECT_EQ(h.events.join('|'), QString(c.events)) << c.attributes;
        EXPECT_EQ(h.sent, QByteArray(c.reply)) << c.attributes;
        EXPECT_EQ(e.windowRows(), c.rows) << c.attributes;
        EXPECT_EQ(e.windowColumns(), c.columns) << c.attributes;
    }
}

TEST_F(WindowOpsTest, GeometryReportsAskTheHost)
{
    start(24, 80);
    // With a parent the reports carry the host's real values. Position, window and screen differ
    // from each other, so a report that used the wrong one would show.
    host.parent = true;
    host.minimised = true;
    host.parentPosition = QPoint(15, 25);
    host.parentPixels = QSize(640, 480);
    host.screenPixels = QSize(1280, 1024);
    // The answers come in the order of the requests: state, position, text area, screen. Sizes are
    // given height first: 24 rows of 20 pixels make 480 and 80 columns of 10 make 800, and the
    // screen of 1280 by 1024 is sent as 1024;1280.
    for (const char* a : {"11", "13", "14", "15"})
        emulator.setWindowAttributes(a);
    // 14 is the text area, 24 rows and 80 columns of 20 by 10 pixels, not the window.
    EXPECT_EQ(host.takeSent(), "\033[2t\033[3;15;25t\033[4;480;800t\033[5;1024;1280t");
}

TEST_F(WindowOpsTest, WindowSizeIsClampedBothWays)
{
    start(24, 80);
    // The lower limits differ: a screen keeps at least two rows but may shrink to one column.
    emulator.setWindowSize(1, 1);
    EXPECT_EQ(emulator.windowRows(), 2);
    EXPECT_EQ(emulator.windowColumns(), 1);
    emulator.setWindowSize(100000, 50);
    EXPECT_EQ(emulator.windowRows(), TerminalScreen::kMaxRows);
    emulator.setWindowSize(10, 100000);
    EXPECT_EQ(emulator.windowColumns(), TerminalScreen::kMaxColumns);
}

TEST_F(WindowOpsTest, TitleStacksKeepTheNewestTen)
{
    start(24, 80);
    for (int i = 0; i < 30; ++i) {
        // Each round names the window and then pushes both the title and the icon, thirty times in
        // all, so that t0 to t19 have to fall out of the stacks.
        emulator.setWindowIconAndTitle("t" + QByteArray::number(i));
        emulator.setWindowAttributes("22;0");
    }
    // This title is current but not pushed, so popping has to replace it and it must not come
    // back.
    emulator.setWindowIconAndTitle("last");
    host.events.clear();
    // Two pops more than the stacks hold. The surplus ones must neither report a title nor clear
    // the one in place.
    for (int i = 0; i < 12; ++i)
        emulator.setWindowAttributes("23;0");
    // The ten newest come back in reverse order; popping an empty stack does nothing.
    QStringList expected;
    for (int i = 29; i >= 20; --i)
        expected << QString("title t%1").arg(i);
    EXPECT_EQ(host.events, expected);
    // The last pop that found something brought the oldest kept entry, t20, for the icon as well
    // as for the title.
    EXPECT_EQ(emulator.windowTitle(), "t20");
    EXPECT_EQ(emulator.windowIcon(), "t20");

    emulator.setWindowTitle("a");
    emulator.setWindowAttributes("22;2");
    emulator.setWindowTitle("b");
    // Both stacks were emptied above and only the title was pushed since, so this pop finds
    // nothing and "b" stays.
    emulator.setWindowAttributes("23;1"); // the icon stack only
    EXPECT_EQ(emulator.windowTitle(), "b");
    emulator.setWindowAttributes("23;2");
    EXPECT_EQ(emulator.windowTitle(), "a");
}

TEST_F(WindowOpsTest, TitleReportsAreEmptyUnlessAllowed)
{
    {
        // Each profile lives in its own block, so the first is gone before the second is set up.
        TestProfile profile(true); // the shipped configuration
        ASSERT_TRUE(profile.load());
        RecordingHost h;
        TerminalEmulator e(&h);
        // A reported title comes back to the program as if it had been typed, and this one would
        // be a command with its Enter key.
        e.setWindowIconAndTitle("rm -rf ~\r");
        e.setWindowAttributes("21");
        e.setWindowAttributes("20");
        // The requests are still answered, l for the title and L for the icon, but with nothing
        // between the marks, so a waiting program is not left hanging.
        EXPECT_EQ(h.sent, QByteArray("\033]l\033\\\033]L\033\\"));
    }
    {
        TestProfile profile(true);
        // The user's file has to be written before load(), which is when the setting is read.
        profile.writeUser("user.config", R"({ "terminal.allowTitleReport" : true })");
        ASSERT_TRUE(profile.load());
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setWindowTitle("title");
        e.setWindowIcon("icon");
        e.setWindowAttributes("21");
        e.setWindowAttributes("20");
        EXPECT_EQ(h.sent, QByteArray("\033]ltitle\033\\\033]Licon\033\\"));
    }
}

// Until a program asks for a style, and again after DECSCUSR 0 or a reset, the view shows its
// configured caret; the first request then reaches the view even when it names the style the
// screen holds after a reset (a steady block).
TEST_F(WindowOpsTest, CursorStyleZeroAndResetsGiveTheConfiguredCaretBack)
{
    // The expected events are made by the host's own formatter, so they match what it records. The
    // first argument tells whether the caret blinks.
    const QString configured = RecordingHost::caretStyle(false, EmulatorHost::ConfiguredCaret);
    const QString block = RecordingHost::caretStyle(false, Orsk::BlockCaret);
    const QString bar = RecordingHost::caretStyle(true, Orsk::LineCaret);
    const struct {
        const char* name;
        // The steps are functions, since the order of calls is what is being tried: 5 then 0 must
        // report the bar and then the configured caret, while 0 on its own changes nothing and
        // reports nothing.
        std::function<void(TerminalEmulator&)> steps;
        QStringList events;
    } cases[] = {
        {"nothing asked", [](TerminalEmulator&) {}, {}},
        {"0 while configured", [](TerminalEmulator& e) { e.setCursorStyle(0); }, {}},
        {"2 first", [](TerminalEmulator& e) { e.setCursorStyle(2); }, {block}},
        {"5 then 0", [](TerminalEmulator& e) { e.setCursorStyle(5); e.setCursorStyle(0); }, {bar, configured}},
        {"0 then 2", [](TerminalEmulator& e) { e.setCursorStyle(5); e.setCursorStyle(0); e.setCursorStyle(2); },
         {bar, configured, block}},
        {"hard reset", [](TerminalEmulator& e) { e.setCursorStyle(5); e.resetHard(); e.setCursorStyle(2); },
         {bar, configured, block}},
        {"soft reset", [](TerminalEmulator& e) { e.setCursorStyle(5); e.resetSoft(); }, {bar, configured}},
        // Blinking on and off keeps the configured caret's shape and changes only its blinking,
        // as it changes only the blink of a style a program chose.
        {"blink mode while configured", [](TerminalEmulator& e) { e.setDecMode("12"); e.resetDecMode("12"); },
         {RecordingHost::caretStyle(true, EmulatorHost::ConfiguredShape),
          RecordingHost::caretStyle(false, EmulatorHost::ConfiguredShape)}},
        {"blink mode on a chosen style", [](TerminalEmulator& e) { e.setCursorStyle(6); e.setDecMode("12"); },
         {RecordingHost::caretStyle(false, Orsk::LineCaret), bar}},
    };
    for (const auto& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(24, 80);
        // Drops what the setup recorded, so the comparison starts at the first step.
        h.events.clear();
        c.steps(e);
        const QStringList carets = h.caretEvents();
        EXPECT_EQ(carets, c.events) << c.name << ": " << carets.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(WindowOpsTest, CursorStyleLightsAndBells)
{
    start(24, 80);
    emulator.setCursorStyle(5);
    emulator.setCursorStyle(4);
    // Asking for the same style twice reaches the host once: three calls, two events.
    emulator.setCursorStyle(4);
    EXPECT_EQ(host.events, QStringList({RecordingHost::caretStyle(true, Orsk::LineCaret),
                                        RecordingHost::caretStyle(false, Orsk::UnderlineCaret)}));

    // 0 puts out all the lights at once, so the three lit here must be dark again.
    emulator.loadLeds("1;2;3");
    emulator.loadLeds("0");
    EXPECT_FALSE(emulator.led(0) || emulator.led(1) || emulator.led(2));
    // The items are applied from left to right: 2 and 1 go on, then 22 puts out the second. Lights
    // are numbered from one in the request and from zero in led().
    emulator.loadLeds("2;1;22");
    EXPECT_TRUE(emulator.led(0));
    EXPECT_FALSE(emulator.led(1));

    emulator.setMarginBellVolume(1);
    emulator.setWarningBellVolume(1);
    // The space is part of the setting's name. The answer does not repeat the volume that was set:
    // 1 is reported as 0, and 5 further down as 1.
    emulator.requestSelectionOrSetting(" u");
    emulator.requestSelectionOrSetting(" t");
    emulator.setMarginBellVolume(5);
    emulator.requestSelectionOrSetting(" u");
    EXPECT_EQ(host.takeSent(), "\033P1$r0 u\033\\\033P1$r0 t\033\\\033P1$r1 u\033\\");
}
