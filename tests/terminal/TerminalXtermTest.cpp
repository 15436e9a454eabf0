// Byte streams as a host sends them, through the xterm definition's parser into the emulator,
// against the cells, cursor and replies xterm's control sequence documentation and DEC's
// manuals give: screen columns for wide and combining characters, pending wraps, small
// regions, double-width lines, the full reset, SGR sub-parameters and the terminfo keys.

#include "support/ByteScriptSession.h"
#include "support/EmulatorFixture.h"

#include <gtest/gtest.h>

#include <functional>

using Rows = std::vector<std::string>;

namespace {

// A table row: the bytes go into a new screen of the given width, then the text of its used rows
// and the cursor are compared. The cursor is row then column, both from zero. Filling the last
// column leaves it there with the wrap pending, so five characters on five columns end at {0, 4}.
struct ScreenCase
{
    const char* name;
    int columns;
    QByteArray bytes;
    Rows rows;
    std::pair<int, int> cursor;
};

void expectScreens(const ScreenCase* begin, const ScreenCase* end)
{
    for (const ScreenCase* c = begin; c != end; ++c) {
        // A session for each case keeps the scroll region, line attributes and cursor of one case
        // out of the next. The region cases fill all four rows.
        ByteScriptSession session(4, c->columns);
        session.run(c->bytes);
        EXPECT_EQ(session.rows(), c->rows) << c->name << "\n" << session.dump();
        EXPECT_EQ(session.cursor(), c->cursor) << c->name;
    }
}

// UTF-8 of the characters the tables use.
#define WIDE_ZERO "\xEF\xBC\x90" // U+FF10, two columns
#define NI "\xE4\xBD\xA0"        // U+4F60, two columns
#define HAO "\xE5\xA5\xBD"       // U+597D, two columns
// Each macro is a literal of its own, which ends its last hex escape: in ACUTE "123" the digits
// would otherwise be read as part of \x81.
#define ACUTE "\xCC\x81"         // U+0301, combining

} // namespace

TEST(TerminalXterm, WideCharactersTakeTwoColumnsAndOverwriteWhatTheyCover)
{
    // Where a write or erase hits one half of a wide character, the other half turns blank. For
    // the wide character over two halves: the first pair fills columns 0-1 and 2-3, the new one
    // goes to 1-2, so columns 0 and 3 become blanks and the cursor ends on 3.
    const ScreenCase cases[] = {
        {"a wide character over two narrow ones", 10, "0123\r" WIDE_ZERO, {WIDE_ZERO "23"}, {0, 2}},
        {"a narrow character over a left half erases the whole", 10, NI HAO "\rx", {"x " HAO}, {0, 1}},
        {"a narrow character over a right half erases the whole", 10, NI HAO "\r\x1b[2Gx", {" x" HAO}, {0, 2}},
        {"a wide character over two halves of two", 10, NI HAO "\r\x1b[2G" WIDE_ZERO, {" " WIDE_ZERO " "}, {0, 3}},
        {"cursor motion counts columns", 10, NI HAO "\x1b[D\x1b[Dx", {NI "x "}, {0, 3}},
        {"a wide character that does not fit wraps first", 10, "123456789" NI, {"123456789", NI}, {1, 2}},
        {"erasing a right half erases the whole", 10, NI HAO "\r\x1b[2G\x1b[X", {"  " HAO}, {0, 1}},
        {"a combining mark joins its character", 10, "e" ACUTE "123", {"e" ACUTE "123"}, {0, 4}},
        {"a mark after a wide character", 10, NI ACUTE "x", {NI ACUTE "x"}, {0, 3}},
        {"a mark on a filled row keeps the wrap pending", 5, "abcde" ACUTE "f", {"abcde" ACUTE, "f"}, {1, 1}},
    };
    expectScreens(std::begin(cases), std::end(cases));
}

TEST(TerminalXterm, ReportsCountColumns)
{
    ByteScriptSession session(24, 80);
    // The reply counts from one: the wide character fills columns 0 and 1, the cursor stands on 2
    // and is reported as 3. The session carries on, so the next line adds one column for e and
    // none for its accent.
    EXPECT_EQ(session.run(NI "\x1b[6n"), QByteArray("\x1b[1;3R"));
    EXPECT_EQ(session.run("e" ACUTE "\x1b[6n"), QByteArray("\x1b[1;4R"));
    // Addressing the second half of a wide character must leave the cursor there, not move it to
    // the first half.
    EXPECT_EQ(session.run("\x1b[1;2H\x1b[6n"), QByteArray("\x1b[1;2R")) << "on a right half";
}

TEST(TerminalXterm, PendingWrapRegionsAndDoubleWidthLines)
{
    // In the first region case the cursor is on the bottom margin, so the line feed scrolls rows 3
    // and 4 only: c is lost, d moves up and e takes its place. On the double-width line five
    // characters fill the ten columns; f wraps to a row of normal width, where the cursor counts
    // single columns again.
    const ScreenCase cases[] = {
        {"CUP to the last column of the same row cancels the wrap", 5, "abcde\x1b[1;5HX", {"abcdX"}, {0, 4}},
        {"CHA to the last column cancels the wrap", 5, "abcde\x1b[5GXY", {"abcdX", "Y"}, {1, 1}},
        {"CUB cancels the wrap", 5, "abcde\x1b[DX", {"abcXe"}, {0, 4}},
        {"a two-line region scrolls two lines", 5, "a\r\nb\r\nc\r\nd\x1b[3;4r\x1b[4;1H\ne", {"a", "b", "d", "e"}, {3, 1}},
        {"a reverse index in a two-line region", 5, "a\r\nb\r\nc\r\nd\x1b[3;4r\x1b[3;1H\x1bMe", {"a", "b", "e", "c"}, {2, 1}},
        {"a double-width line wraps at half the width", 10, "\x1b#6abcdefg", {"abcde", "fg"}, {1, 2}},
    };
    expectScreens(std::begin(cases), std::end(cases));

    ByteScriptSession session(24, 80);
    // The status request reads the margins back, which shows that a region of two lines was
    // accepted and not replaced by the full screen.
    EXPECT_EQ(session.run("\x1b[23;24r\x1bP$qr\x1b\\"), QByteArray("\x1bP1$r23;24r\x1b\\"));
}

using TerminalXtermResize = EmulatorFixture;

TEST_F(TerminalXtermResize, WideningWithAPendingWrapWritesBesideTheLastCharacter)
{
    start(3, 5);
    print("abcde");
    // The cursor waits on column 4 with the wrap pending. Once there is room to its right the flag
    // has to go and the cursor has to step to column 5, or f would start a new row or replace e.
    emulator.resize(3, 8);
    EXPECT_FALSE(screen().hasFlag(TerminalScreen::WrapPending));
    print("f");
    EXPECT_EQ(rows(), Rows{"abcdef"}) << dump();
    EXPECT_EQ(cursor(), std::make_pair(0, 6));
}

TEST(TerminalXterm, FullResetSendsNothingAndRestoresTheStartState)
{
    ByteScriptSession session(24, 80);
    // Every piece of state checked below is first moved off its default here: tab stops, screen,
    // palette entry 1, mouse and focus modes, locator and cursor keys. A new check needs its own
    // sequence in this string.
    session.run("\x1b[3g\x1b[?1049h\x1b]4;1;rgb:00/00/ff\x07\x1b[?1000;1004;1006h\x1b[1;1'z\x1b[?1h");
    EXPECT_TRUE(session.terminal().mode(TerminalEmulator::OnAlternateScreen));
    // The literal is split because c is a hex digit and would be taken into the escape before it.
    EXPECT_EQ(session.run("\x1b" "c"), QByteArray()) << "neither XOFF nor XON reaches the program";
    TerminalEmulator& e = session.terminal();
    EXPECT_FALSE(e.mode(TerminalEmulator::OnAlternateScreen));
    EXPECT_EQ(&e.screen(), &e.mainScreen());
    for (TerminalEmulator::Mode m : {TerminalEmulator::NormalMouse, TerminalEmulator::FocusEvents, TerminalEmulator::SgrMouse})
        EXPECT_FALSE(e.mode(m)) << m;
    EXPECT_EQ(e.locatorMode(), 0);
    EXPECT_FALSE(e.cursorKeysApplication());
    EXPECT_EQ(e.paletteEntry(1), 0xCD0000u);
    // One line tests two things: the tab must land on column 8 although all stops were cleared,
    // and y, on column 9, must take its red from the restored palette.
    session.run("\tx\x1b[31my");
    EXPECT_EQ(session.rows(), Rows{"        xy"}) << "tab stops every eight columns";
    // The shift binds tighter than the mask, so the colour field comes down first and is then cut
    // to its 24 bits.
    EXPECT_EQ(session.screen().line(0).cells[9].attribute >> TerminalAttribute::ForegroundShift & 0xFFFFFF, 0xCD0000u);
    EXPECT_TRUE(e.mainScreen().hasFlag(TerminalScreen::EraseWithBackground)) << "the reset keeps xterm's bce";
}

TEST(TerminalXterm, EraseWithBackgroundFollowsTheTerminalTypeUnlessTheSessionSetsIt)
{
    // The whole attribute is compared, so an erased cell may carry the background colour and its
    // flag and nothing else.
    const uint64_t blue = TerminalAttribute::BackgroundSet | (uint64_t(0x0000EE) << TerminalAttribute::BackgroundShift);
    struct Case
    {
        const char* term;
        QVariantMap options;
        uint64_t erased;
    };
    // The last two cases set the option against what the terminal type gives, once in each
    // direction, so the session's choice must win both ways.
    const Case cases[] = {
        {"xterm-256color", {}, blue},
        {"xterm", {}, blue},
        {"vt220", {}, 0},
        {"xterm-256color", {{"window.eraseWithBackground", false}}, 0},
        {"vt220", {{"window.eraseWithBackground", true}}, blue},
    };
    for (const Case& c : cases) {
        ByteScriptSession session(4, 10, c.term, c.options);
        session.run("\x1b[44m\x1b[2J");
        // No text was written to this cell, so its attribute can come only from the erase.
        EXPECT_EQ(session.screen().line(2).cells[5].attribute, c.erased) << c.term;
    }
}

TEST(TerminalXterm, RenditionSubParametersAndTheRenditionReport)
{
    using namespace TerminalAttribute;
    struct Case
    {
        const char* renditions;
        uint64_t bits;       // of Bold, Underline, ForegroundSet, BackgroundSet
        uint32_t foreground; // when ForegroundSet
        uint32_t background; // when BackgroundSet
        const char* report;
    };
    // Only these four bits are compared; a case says nothing about other renditions.
    const uint64_t shown = Bold | Underline | ForegroundSet | BackgroundSet;
    // The report is built from the stored colour, not from the sequence: 38:5:196 is kept as
    // FF0000 and comes back as 91, while 010203 matches no palette entry and comes back as direct
    // colour. Bold turns 31 into the bright red. A colour with too few components, or an underline
    // colour, leaves the foreground alone and keeps the bold set before it.
    const Case cases[] = {
        {"4:3", Underline, 0, 0, "0;4"},
        {"4;4:0", 0, 0, 0, "0"},
        {"1;4:5", Bold | Underline, 0, 0, "0;1;4"},
        {"21", Underline, 0, 0, "0;4"},
        {"21;24", 0, 0, 0, "0"},
        {"38:2::255:0:128", ForegroundSet, 0xFF0080, 0, "0;38;2;255;0;128"},
        {"38:2:255:0:128", ForegroundSet, 0xFF0080, 0, "0;38;2;255;0;128"},
        {"38:5:196", ForegroundSet, 0xFF0000, 0, "0;91"},
        {"38:5:202;48:2::1:2:3", ForegroundSet | BackgroundSet, 0xFF5F00, 0x010203, "0;38;5;202;48;2;1;2;3"},
        {"1;58:2::1:2:3", Bold, 0, 0, "0;1"},
        {"1;38:2:1:2", Bold, 0, 0, "0;1"},
        {"1;31", Bold | ForegroundSet, 0xFF0000, 0, "0;1;91"},
        {"44", BackgroundSet, 0, 0x0000EE, "0;44"},
    };
    for (const Case& c : cases) {
        ByteScriptSession session(4, 20);
        // The x puts the rendition into a cell, and the request after it asks for the current one,
        // so both are checked from a single run.
        const QByteArray reply = session.run("\x1b[" + QByteArray(c.renditions) + "mx\x1bP$qm\x1b\\");
        const uint64_t a = session.screen().line(0).cells[0].attribute;
        EXPECT_EQ(a & shown, c.bits) << c.renditions;
        if (a & ForegroundSet) {
            EXPECT_EQ(uint32_t(a >> ForegroundShift & 0xFFFFFF), c.foreground) << c.renditions;
        }
        if (a & BackgroundSet) {
            EXPECT_EQ(uint32_t(a >> BackgroundShift & 0xFFFFFF), c.background) << c.renditions;
        }
        EXPECT_EQ(reply, "\x1bP1$r" + QByteArray(c.report) + "m\x1b\\") << c.renditions;
    }

    ByteScriptSession session(4, 20);
    // Italic is switched on and off again, so only bold and underline may be left in the reply.
    EXPECT_EQ(session.run("\x1b[1m\x1b[4m\x1b[3m\x1b[23m\x1bP$qm\x1b\\"), QByteArray("\x1bP1$r0;1;4m\x1b\\"))
        << "the rendition as it stands, not the last sequence";
}

TEST(TerminalXterm, TerminfoAnswersModifiedFunctionKeys)
{
    ByteScriptSession session(24, 80);
    struct Case
    {
        const char* name;
        const char* value;
    };
    // Terminfo numbers the modified keys in blocks of twelve: kf13 is Shift with F1, kf30 is
    // Control with F6, kf63 is Alt and Shift with F3. The digit after the semicolon is one plus
    // the modifier bits.
    const Case cases[] = {
        {"kf13", "\x1b[1;2P"}, {"kf17", "\x1b[15;2~"}, {"kf30", "\x1b[17;5~"}, {"kf37", "\x1b[1;6P"},
        {"kf49", "\x1b[1;3P"}, {"kf60", "\x1b[24;3~"}, {"kf63", "\x1b[1;4R"}, {"kLFT", "\x1b[1;2D"},
    };
    for (const Case& c : cases) {
        // Names and values travel as hex in both directions, so the reply can be compared as one
        // string.
        const QByteArray name = QByteArray(c.name).toHex();
        EXPECT_EQ(session.run("\x1bP+q" + name + "\x1b\\"), "\x1bP1+r" + name + '=' + QByteArray(c.value).toHex() + "\x1b\\")
            << c.name;
    }
}

using TerminalXtermHistory = EmulatorFixture;

TEST_F(TerminalXtermHistory, EraseSavedLinesEmptiesTheHistoryAfterWhatScrolledBefore)
{
    start(3, 10);
    // Four lines on three rows push exactly one, "one", into the history.
    print("one\r\ntwo\r\nthree\r\nfour");
    emulator.eraseScreen(3);
    ASSERT_FALSE(host.snapshots.empty()) << "what scrolled away went out first";
    EXPECT_EQ(host.events.back(), "scrollbackCleared");
    EXPECT_EQ(rows(), (Rows{"two", "three", "four"})) << "the screen stays";
    EXPECT_TRUE(emulator.snapshot().historyText.isEmpty());
}

TEST_F(TerminalXtermHistory, TheHistoryBufferIsReusedBetweenSnapshots)
{
    start(3, 40);
    // Each line has 36 characters, fits the 40 columns without wrapping and gives the lower bound
    // for the capacity below.
    const QByteArray lines = QByteArray("a line that scrolls into the history\r\n").repeated(2000);
    print(lines.constData());
    emulator.emitSnapshot();
    const QByteArray& next = emulator.snapshot().historyText;
    EXPECT_TRUE(next.isEmpty());
    EXPECT_GE(next.capacity(), 2000 * 36) << "the published snapshot's buffer waits for the next one";
    // The address is compared, not the text: had the second print allocated a new buffer, it would
    // differ.
    const char* buffer = next.constData();
    print(lines.constData());
    EXPECT_EQ(emulator.snapshot().historyText.constData(), buffer) << "the same buffer, not a new one";
    emulator.emitSnapshot();
    ASSERT_EQ(host.snapshots.size(), 2u);
    // The cursor already stood on the bottom row after the first print, so each of the second 2000
    // line feeds scrolls a line.
    EXPECT_EQ(host.snapshots.back()->scrolledLines, 2000);
}
