/*
 * Checks how renditions, palette changes and colour queries act on the emulator, by calling its
 * control functions directly and reading back attributes, palette entries and the replies the host
 * object recorded. A rendition ends up in one 64-bit attribute that holds the flags and both
 * colours; printing copies it into cells, and erasing takes only its background. The rendition and
 * colour-spec tables build a new emulator per entry. Tests that call start() work on the fixture's
 * one emulator, where later steps depend on the colours set before them.
 */
#include "support/EmulatorFixture.h"

#include <numeric>

using namespace TerminalAttribute;
using ColorsTest = EmulatorFixture;

namespace {

// Gives the whole foreground field shifted down to 0xRRGGBB whether or not ForegroundSet is on, so
// a test can also see colour bits that stay behind after code 39.
uint32_t foreground(uint64_t a)
{
    return uint32_t((a & ForegroundMask) >> ForegroundShift);
}

uint32_t background(uint64_t a)
{
    return uint32_t((a & BackgroundMask) >> BackgroundShift);
}

} // namespace

TEST_F(ColorsTest, DefaultPaletteHasBasicColoursCubeAndGreyRamp)
{
    const auto& p = TerminalEmulator::defaultPalette();
    EXPECT_EQ(p[1], 0xCD0000u);
    EXPECT_EQ(p[12], 0x5C5CFFu);
    EXPECT_EQ(p[16], 0x000000u);
    EXPECT_EQ(p[17], 0x00005Fu);  // blue level 1: 55 + 40
    EXPECT_EQ(p[231], 0xFFFFFFu); // level 5 in all three
    EXPECT_EQ(p[196], 0xFF0000u); // 16 + 5 * 36
    // The grey ramp starts at 8 and rises by 10: entry 255 is 8 + 23 * 10 = 238, or 0xEE.
    EXPECT_EQ(p[232], 0x080808u);
    EXPECT_EQ(p[255], 0xEEEEEEu);
}

// Runs the calls of one entry in order on one emulator and checks only the attribute they leave,
// so splitting "31;1" into "31" and "1" is a different case with a different colour.
TEST_F(ColorsTest, RenditionLists)
{
    const auto& p = TerminalEmulator::defaultPalette();
    struct Case
    {
        std::vector<const char*> calls; // one SGR call each
        uint64_t flags;                 // expected attribute bits below the colours
        bool hasForeground;
        uint32_t fg;
        bool hasBackground;
        uint32_t bg;
    };
    // Bold moves a basic colour up by 8, so "1;31" gives entry 1 + 8 = 9. It does so in either
    // order within one call, or when bold was already on, but not when it comes in a later call
    // than the colour.
    const Case cases[] = {
        {{"1;31"}, Bold | ForegroundSet, true, p[9], false, 0},
        {{"31;1"}, Bold | ForegroundSet, true, p[9], false, 0},
        {{"1;91"}, Bold | ForegroundSet, true, p[9], false, 0},
        {{"1;38;5;1"}, Bold | ForegroundSet, true, p[1], false, 0},       // 38 is not a basic colour
        {{"31", "1"}, Bold | ForegroundSet, true, p[1], false, 0},        // the mark ends with its call
        {{"1", "31"}, Bold | ForegroundSet, true, p[9], false, 0},
        {{"38;5"}, Blink, false, 0, false, 0},                            // 38 alone is dropped, 5 is a code
        {{"38;7;4"}, Inverse | Underline, false, 0, false, 0},            // no form: 7 and 4 are codes
        {{"38;2;255;0;128"}, ForegroundSet, true, 0xFF0080, false, 0},
        {{"31", "48;2;1;2;3"}, ForegroundSet | BackgroundSet, true, p[1], true, 0x010203},
        {{"38;5;300"}, ForegroundSet, true, p[44], false, 0},             // index modulo 256
        {{"31", "39"}, 0, false, p[1], false, 0},                         // colour bits stay
        {{"1;3;4;7", "0"}, 0, false, 0, false, 0},
        {{"1;4", ";"}, 0, false, 0, false, 0},                            // an empty field resets
        {{"1;2", "22"}, 0, false, 0, false, 0},
        {{"21;26;50"}, Underline, false, 0, false, 0},                   // 21 double underline; 26, 50 nothing
        {{"9;53;8;5", "29;55;28;25"}, 0, false, 0, false, 0},
        {{"13"}, 3, false, 0, false, 0},
        {{"42;104"}, BackgroundSet, false, 0, true, p[12]},
        {{"1;;4"}, Underline, false, 0, false, 0},                        // an empty middle field resets
        {{"0000000004;+1"}, Underline | Bold, false, 0, false, 0},        // long and signed fields still count
        {{"4;1234567890"}, Underline, false, 0, false, 0},                // ten digits: a number, no code
        {{"4;2147483648"}, 0, false, 0, false, 0},                        // beyond int: read as 0, a reset
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        for (const char* call : c.calls)
            e.selectGraphicRendition(call);
        const uint64_t a = e.screen().attribute;
        const std::string name = std::accumulate(c.calls.begin(), c.calls.end(), std::string(),
                                                 [](std::string s, const char* x) { return s + "[" + x + "]"; });
        // The low 16 bits are compared as a whole, so a flag that should not be there fails too.
        // ForegroundSet and BackgroundSet are among these bits.
        EXPECT_EQ(a & 0xFFFF, c.flags) << name;
        // A colour given without hasForeground is still compared: after "31" and "39" the flag is
        // gone but the field must still hold entry 1.
        if (c.hasForeground || c.fg) {
            EXPECT_EQ(foreground(a), c.fg) << name;
        }
        if (c.hasBackground) {
            EXPECT_EQ(background(a), c.bg) << name;
        }
    }
}

TEST_F(ColorsTest, SingleColourRenditionsActAsTheGeneralReading)
{
    // The forms dense colour output sends before each cell take a shorter way; near misses
    // must not. Each is compared with the same rendition behind a code that changes nothing
    // here (italic, already on), which makes it go the general way.
    const char* const renditions[] = {
        "38;5;0", "48;5;255", "38;5;300", "48;5;000000009", "38;2;1;2;3", "48;2;255;128;0",
        "38;2;999;256;1000", "38;5;", "38;5;1;", "38;5;1;2", "48;2;1;2", "38;2;1;2;3;4", "38;5;1234567890",
        "38;5;;", "48;2;;;", "38;2;1;2;3:4", "38;6;1",
    };
    for (const char* rendition : renditions) {
        RecordingHost hostA, hostB;
        TerminalEmulator shortWay(&hostA), generalWay(&hostB);
        // Both emulators start with flags, a foreground and a background on, so that a wrongly
        // skipped reset, as from the empty last field of "38;5;1;", shows up as a difference.
        for (TerminalEmulator* e : {&shortWay, &generalWay})
            e->selectGraphicRendition("1;3;31;48;5;7");
        shortWay.selectGraphicRendition(rendition);
        generalWay.selectGraphicRendition(QByteArray("3;") + rendition);
        EXPECT_EQ(shortWay.screen().attribute, generalWay.screen().attribute) << rendition;
        // The short way must also record the rendition text exactly as received, because
        // setting("m") reports it.
        EXPECT_EQ(shortWay.setting("m"), QByteArray(rendition));
    }
}

TEST_F(ColorsTest, PrintedCellsCarryTheRendition)
{
    start(5, 20);
    emulator.selectGraphicRendition("7;2;38;2;10;20;30");
    print("ab");
    // An empty rendition is a reset: the "c" in cell 2 gets attribute 0, and the recorded setting
    // becomes empty as well.
    emulator.selectGraphicRendition("");
    print("c");
    const uint64_t a = screen().line(0).cells[0].attribute;
    EXPECT_EQ(a & (Inverse | Faint | ForegroundSet), Inverse | Faint | ForegroundSet);
    EXPECT_EQ(foreground(a), 0x0A141Eu);
    EXPECT_EQ(screen().line(0).cells[2].attribute, 0u);
    EXPECT_EQ(emulator.setting("m"), QByteArray());
}

TEST_F(ColorsTest, EraseWithBackgroundFillsWithOnlyTheBackground)
{
    start(3, 4);
    emulator.setEraseWithBackground(true);
    emulator.selectGraphicRendition("1;44");
    emulator.eraseScreen(2);
    // The whole attribute is compared, so the bold of "1;44" must not reach the erased cells, nor
    // may it brighten the background from entry 4 to entry 12.
    const uint64_t expected = BackgroundSet | uint64_t(TerminalEmulator::defaultPalette()[4]) << BackgroundShift;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(screen().line(r).cells[size_t(c)].attribute, expected) << r << "," << c;
}

TEST_F(ColorsTest, HostSetsResetsAndQueriesPaletteEntries)
{
    start(5, 20);
    // The text is a list of index and colour pairs. The item with index 300 must not stop the
    // list, since the green for entry 2 comes after it.
    emulator.setWindowColor(4, "1;rgb:ff/00/00;300;rgb:00/00/00;2;#00ff00");
    EXPECT_EQ(emulator.paletteEntry(1), 0xFF0000u);
    emulator.selectGraphicRendition("31");
    EXPECT_EQ(foreground(screen().attribute), 0xFF0000u);
    // A named colour has a full alpha byte, so bold no longer brightens it.
    emulator.selectGraphicRendition("1;32");
    EXPECT_EQ(foreground(screen().attribute), 0x00FF00u);

    // One call may hold several queries; each gets its own reply, in the order asked.
    emulator.setWindowColor(4, "1;?;2;?");
    EXPECT_EQ(host.takeSent(), QByteArray("\033]4;1;rgb:ff/00/00\033\\\033]4;2;rgb:00/ff/00\033\\"));

    emulator.resetWindowColor(104, 2);
    EXPECT_EQ(emulator.paletteEntry(2), 0x00CD00u);
    EXPECT_EQ(emulator.paletteEntry(1), 0xFF0000u);
    // A new palette replaces only entries the host has not set. The full reset below then brings
    // entry 1 back to the default 0xCD0000, not to the 0x222222 given here.
    emulator.setPalette({0x111111, 0x222222});
    EXPECT_EQ(emulator.paletteEntry(0), 0x111111u);
    EXPECT_EQ(emulator.paletteEntry(1), 0xFF0000u); // set by the host: kept
    emulator.resetWindowColor(104);
    EXPECT_EQ(emulator.paletteEntry(1), 0xCD0000u);
}

TEST_F(ColorsTest, ColourSpecsScaleTheirDigits)
{
    struct Case
    {
        const char* spec;
        bool valid;
        uint32_t rgb;
    };
    // Digits are scaled to the range 0 to 255 by their own width: one digit 8 gives 8 * 255 / 15 =
    // 136, or 0x88, and 8000 gives 32768 * 255 / 65535, cut down to 127, or 0x7F.
    const Case cases[] = {
        {"rgb:ffff/8000/0", true, 0xFF7F00}, {"rgb:f/8/1", true, 0xFF8811}, {"rgb:ff/00", false, 0},
        {"rgb:zz/00/00", false, 0},          {"red", true, 0xFF0000},      {"nonsense", false, 0},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setWindowColor(4, QByteArray("7;") + c.spec);
        // The mask drops the alpha byte that a named colour such as "red" brings along. A spec
        // that is not valid must leave entry 7 at its default, 0xE5E5E5.
        EXPECT_EQ(e.paletteEntry(7) & 0xFFFFFF, c.valid ? c.rgb : 0xE5E5E5u) << c.spec;
    }
}

TEST_F(ColorsTest, DynamicAndSpecialColours)
{
    start(5, 20);
    emulator.setWindowColor(5, "0;blue;5;red");
    EXPECT_EQ(emulator.dynamicColor(0), QColor(Qt::blue));
    EXPECT_FALSE(emulator.dynamicColor(4).isValid());
    emulator.resetWindowColor(105, 0);
    EXPECT_FALSE(emulator.dynamicColor(0).isValid());
    // Here the pairs are an index and a switch: 1 is turned on and 3 off.
    emulator.setWindowColor(6, "1;1;3;0");
    EXPECT_TRUE(emulator.specialColorEnabled(1));
    EXPECT_FALSE(emulator.specialColorEnabled(3));
}

TEST_F(ColorsTest, WindowColourQueries)
{
    start(5, 20);
    // Types 10 and 17 are answered from these two style colours. Types 13 and 14 have a reply even
    // though no style colour is set for them.
    host.styleColors["text.default/f"] = QColor(0x12, 0x34, 0x56);
    host.styleColors["text.selection/b"] = QColor(1, 2, 3);
    struct Case
    {
        int type;
        const char* reply;
    };
    const Case cases[] = {
        {10, "\033]10;rgb:12/34/56\033\\"}, {17, "\033]17;rgb:01/02/03\033\\"}, {13, "\033]13;rgb:00/00/00\033\\"},
        {14, "\033]14;rgb:ff/ff/ff\033\\"}, {11, ""}, // the host has no colour: no reply
    };
    for (const Case& c : cases) {
        emulator.setWindowColor(c.type, "?");
        EXPECT_EQ(host.takeSent(), QByteArray(c.reply)) << c.type;
    }
    // A colour the host sets is answered until it resets it; "?;?" asks for 10 and then 11.
    emulator.setWindowColor(10, "red");
    emulator.setWindowColor(10, "?;?");
    EXPECT_EQ(host.takeSent(), QByteArray("\033]10;rgb:ff/00/00\033\\"));
    emulator.setWindowColor(11, "rgb:a/b/c;not-a-colour");
    emulator.setWindowColor(11, "?");
    EXPECT_EQ(host.takeSent(), QByteArray("\033]11;rgb:aa/bb/cc\033\\")) << "a bad item sets nothing";
    // After the resets type 10 falls back to the style colour and type 11 to no reply, so the two
    // queries together yield a single answer.
    emulator.resetWindowColor(110);
    emulator.resetWindowColor(111);
    emulator.setWindowColor(10, "?");
    emulator.setWindowColor(11, "?");
    EXPECT_EQ(host.takeSent(), QByteArray("\033]10;rgb:12/34/56\033\\"));
}
