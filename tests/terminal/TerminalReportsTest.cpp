/*
 * Pins the exact bytes the emulator sends back to its host when a program asks about its status,
 * settings, key strings or presentation state. One table runs each request on an emulator of its
 * own, so the cases can't affect one another. The other tests drive the fixture's emulator: they
 * set up state, issue requests and read the answer with takeSent, which has to empty the host's
 * buffer because later comparisons in the same test expect just the newest reply.
 */
#include "support/EmulatorFixture.h"

#include "services/SuperKeymap.h"

#include <functional>

using ReportsTest = EmulatorFixture;

TEST_F(ReportsTest, RequestsAnswerInTheirFixedFormats)
{
    struct Case
    {
        const char* name;
        const char* definition;
        std::function<void(TerminalEmulator&)> act;
        // Compared as a whole, so a stray extra reply fails the case just as a wrong byte does.
        const char* reply;
    };
    // The checksum replies hold the negated sum in 16 bits, so a lone space gives 0x10000 - 0x20 =
    // FFE0. XTGETTCAP names and values travel as hex: 436f is Co and 323536 is 256, 544e is TN and
    // 787465726d is xterm. One unknown name turns the whole reply into a failure that echoes the
    // request, even when Co beside it is known.
    const Case cases[] = {
        {"DSR 5", "xterm", [](TerminalEmulator& e) { e.reportDeviceStatus("5"); }, "\033[0n"},
        {"CPR", "xterm", [](TerminalEmulator& e) { e.moveCursor(3, 7); e.reportDeviceStatus("6;9"); }, "\033[3;7R"},
        {"CPR origin", "xterm",
         [](TerminalEmulator& e) { e.setTopBottomMargins(5, 10); e.setDecMode("6"); e.reportDeviceStatus("6"); },
         "\033[1;1R"},
        {"DSR other", "xterm", [](TerminalEmulator& e) { e.reportDeviceStatus("7"); }, ""},
        {"DECXCPR", "xterm", [](TerminalEmulator& e) { e.reportDecDeviceStatus("6"); }, "\033[?1;1;1R"},
        {"DECDSR 26 vt220", "vt220", [](TerminalEmulator& e) { e.reportDecDeviceStatus("26"); }, "\033[?27;1n"},
        {"DECDSR 26 xterm", "xterm", [](TerminalEmulator& e) { e.reportDecDeviceStatus("26"); }, "\033[?27;1;0;0n"},
        {"DECDSR 26 vt100", "vt100", [](TerminalEmulator& e) { e.reportDecDeviceStatus("26"); }, ""},
        {"DECDSR 56 vt320", "vt320", [](TerminalEmulator& e) { e.reportDecDeviceStatus("56"); }, "\033[?57;1n"},
        {"DECDSR 63", "vt100", [](TerminalEmulator& e) { e.reportDecDeviceStatus("63;7"); }, "\033P7!~0000\033\\"},
        {"DECDSR 62", "vt100", [](TerminalEmulator& e) { e.reportDecDeviceStatus("62"); }, "\033[0*{"},
        {"DECREQTPARM", "xterm", [](TerminalEmulator& e) { e.reportTerminalParameters(1); }, "\033[3;1;1;120;120;1;0x"},
        {"DECREQTPARM 2", "xterm", [](TerminalEmulator& e) { e.reportTerminalParameters(2); }, ""},
        {"DECRQDE", "xterm", [](TerminalEmulator& e) { e.requestDisplayedExtent(); }, "\033[24;80;1;1;1\"w"},
        {"DECRQCRA space", "xterm",
         [](TerminalEmulator& e) { e.print(" "); e.requestChecksumOfRectangularArea(3, "1;1;1;1;1"); },
         "\033P3!~FFE0\033\\"},
        {"DECRQCRA bold A", "xterm",
         [](TerminalEmulator& e) { e.selectGraphicRendition("1"); e.print("A"); e.requestChecksumOfRectangularArea(1, "1;1;1;1;1"); },
         "\033P1!~FF3F\033\\"}, // -(65 + 128)
        {"DECRQCRA page 2", "xterm",
         [](TerminalEmulator& e) { e.print(" "); e.requestChecksumOfRectangularArea(1, "2;1;1;1;1"); }, ""},
        {"DECRQSS r", "xterm", [](TerminalEmulator& e) { e.requestSelectionOrSetting("r"); }, "\033P1$r1;24r\033\\"},
        {"DECRQSS m", "xterm",
         [](TerminalEmulator& e) { e.selectGraphicRendition("1;4"); e.requestSelectionOrSetting("m"); },
         "\033P1$r0;1;4m\033\\"},
        {"DECRQSS m default", "xterm", [](TerminalEmulator& e) { e.requestSelectionOrSetting("m"); }, "\033P1$r0m\033\\"},
        {"DECRQSS DECSCL", "vt220", [](TerminalEmulator& e) { e.requestSelectionOrSetting("\"p"); }, "\033P1$r62;1\"p\033\\"},
        {"DECRQSS DECSCL vt100", "vt100", [](TerminalEmulator& e) { e.requestSelectionOrSetting("\"p"); }, ""},
        {"DECRQSS unknown", "xterm", [](TerminalEmulator& e) { e.requestSelectionOrSetting("%q"); }, "\033P0$r%q\033\\"},
        {"DECRQTSR", "xterm", [](TerminalEmulator& e) { e.requestTerminalStateReport(1); }, "\033P1$s\033\\"},
        {"DECRQUPSS", "xterm", [](TerminalEmulator& e) { e.requestUserPreferredSupplementalSet(); }, "\033P0!u%5\033\\"},
        {"DECRQUPSS latin-1", "xterm",
         [](TerminalEmulator& e) { e.assignUserPreferredSupplementalSet(1, "A"); e.requestUserPreferredSupplementalSet(); },
         "\033P1!uA\033\\"},
        {"XTGETTCAP Co", "xterm", [](TerminalEmulator& e) { e.requestXtermTerminfoData("436f"); }, "\033P1+r436f=323536\033\\"},
        {"XTGETTCAP Co;TN", "xterm", [](TerminalEmulator& e) { e.requestXtermTerminfoData("436f;544e"); },
         "\033P1+r436f=323536;544e=787465726d\033\\"},
        {"XTGETTCAP unknown", "xterm", [](TerminalEmulator& e) { e.requestXtermTerminfoData("436f;7878"); },
         "\033P0+r436f;7878\033\\"},
        {"XTGETTCAP empty", "xterm", [](TerminalEmulator& e) { e.requestXtermTerminfoData(""); }, "\033P0+r\033\\"},
        {"VT52 identify", "vt52", [](TerminalEmulator& e) { e.vt52Identify(); }, "\033/Z"},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName(c.definition);
        // Some replies encode the size, such as 24;80 in the displayed extent and 1;24r in the
        // margins, so the table depends on these dimensions.
        e.resize(24, 80);
        // Drops anything sent during setup, so the comparison covers the action alone.
        h.sent.clear();
        c.act(e);
        EXPECT_EQ(h.sent, QByteArray(c.reply)) << c.name;
    }
}

TEST_F(ReportsTest, DeviceAttributesComeFromTheDefinition)
{
    start(24, 80);
    // The position in this list picks the reply: first entry for the primary request, second for
    // the secondary one. Asking in the order two, three, one shows that the position decides, not
    // the order of the calls.
    emulator.setDeviceAttributeReplies({"\033[?62;1c", "\033[>1;10;0c"});
    emulator.reportDeviceAttributesTwo();
    emulator.reportDeviceAttributesThree(); // the definition has none
    emulator.reportDeviceAttributesOne();
    EXPECT_EQ(host.takeSent(), QByteArray("\033[>1;10;0c\033[?62;1c"));
}

TEST_F(ReportsTest, TerminfoKeysAnswerFromTheKeyMaps)
{
    start(24, 80);
    const int f1 = int(parseKeySequence("<F1>", false).at(0));
    const int num5 = int(parseKeySequence("<Num+5>", false).at(0));
    // F1 is only in the first map and keypad 5 only in the second, so an answer for K2 proves that
    // both are searched. kf1 and k1 are the terminfo and termcap names of the same key and must
    // yield the same string: 1b4f50 is ESC O P.
    emulator.setKeyMaps({{f1, "\033OP"}}, {{num5, "\033Ou"}});
    emulator.requestXtermTerminfoData(QByteArray("kf1").toHex() + ';' + QByteArray("k1").toHex() + ';'
                                      + QByteArray("K2").toHex());
    EXPECT_EQ(host.takeSent(), "\033P1+r6b6631=1b4f50;6b31=1b4f50;4b32=1b4f75\033\\");
    emulator.requestXtermTerminfoData(QByteArray("kf2").toHex()); // not in the map
    EXPECT_EQ(host.takeSent(), "\033P0+r6b6632\033\\");
}

TEST_F(ReportsTest, PresentationStateRoundTrips)
{
    start(24, 80);
    emulator.requestPresentationStateReport(2);
    EXPECT_EQ(host.takeSent(), "\033P2$u8/16/24/32/40/48/56/64/72\033\\");
    emulator.restorePresentationState(2, "");
    emulator.requestPresentationStateReport(2);
    EXPECT_EQ(host.takeSent(), "\033P2$u\033\\");
    emulator.restorePresentationState(2, "4/10");
    emulator.requestPresentationStateReport(2);
    // None of the earlier stops from 8 to 72 come back: a restore replaces the set of stops
    // instead of adding to it.
    EXPECT_EQ(host.takeSent(), "\033P2$u4/10\033\\");

    emulator.moveCursor(5, 9);
    emulator.selectGraphicRendition("1;7");
    emulator.select96CharacterSet('-', "A");
    emulator.shiftLockingOne();
    emulator.requestPresentationStateReport(1);
    const QByteArray report = host.takeSent();
    EXPECT_EQ(report, "\033P1$u5;9;1;I;A;H;1;2;B;BABB\033\\"); // bold+inverse, autowrap, G1 96-set

    RecordingHost other;
    TerminalEmulator copy(&other);
    // The restored cursor, row 5 and column 9, needs a screen large enough to hold it.
    copy.resize(24, 80);
    // The restore takes the payload alone: mid skips the 5 bytes of ESC P 1 $ u, and the 7 taken
    // off the length are those 5 plus the closing ESC and backslash.
    copy.restorePresentationState(1, report.mid(5, report.size() - 7));
    copy.requestPresentationStateReport(1);
    // Asking the copy for its own report compares all the reported fields at once, so one lost in
    // the restore shows up as a difference.
    EXPECT_EQ(other.takeSent(), report);
}
