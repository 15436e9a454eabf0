/*
 * Holds a terminal session's modes, conformance level and choice of screen, and answers a
 * program's queries about them. Mode lists are split into numbers and applied one by one: under an
 * xterm definition a number goes to the xterm table first and to the DEC table only when that one
 * declines it, and queries take the same route. Flags live in one atomic word, while auto wrap,
 * origin mode and margins belong to the current screen. A reset rebuilds the word from defaults,
 * so whatever should outlast it must be applied afterwards. Switching and resizing keep both
 * screens, the current-screen pointer and the host's size in step.
 */
#include "terminal/TerminalEmulator.h"

#include "services/CGlobalConfig.h"
#include "terminal/EmulatorHost.h"
#include "terminal/SnapshotConverter.h"
#include "terminal/TerminalCharsets.h"

#include <QLoggingCategory>
#include <QTextDecoder>

#include <algorithm>

// Control functions the emulator recognises but does not carry out; off unless enabled.
Q_LOGGING_CATEGORY(lcTerminalUnsupported, "velmora.terminal.unsupported", QtInfoMsg)

namespace {

// The flags that reset() starts from. A flag missing here is cleared by a reset unless reset()
// adds it itself, so ProtectGuarded, for one, has to be set again by the session.
constexpr uint64_t kDefaultModes = TerminalEmulator::AllowAlternateScreen | TerminalEmulator::AutoRepeat
    | TerminalEmulator::AllowScrollback | TerminalEmulator::Allow80To132 | TerminalEmulator::BackspaceAsDelete
    | TerminalEmulator::ClearOnColumnChange | TerminalEmulator::CursorVisible | TerminalEmulator::MarginBell
    | TerminalEmulator::ShowScrollBar | TerminalEmulator::WarningBell;

// Only the name is upper-cased, so prefix must be given in capitals. A name shorter than the
// prefix does not match.
bool startsWithNoCase(const QByteArray& name, const char* prefix)
{
    return name.left(int(qstrlen(prefix))).toUpper() == prefix;
}

int state(bool on)
{
    return on ? TerminalEmulator::ModeSet : TerminalEmulator::ModeReset;
}

} // namespace

// The host is called from here, through reset(), so it must be ready for calls before the emulator
// is finished. currentScreen has to be set before reset(), which dereferences it.
TerminalEmulator::TerminalEmulator(EmulatorHost* host)
    : host(host), mainScreen_(std::make_unique<TerminalScreen>(false)), snapshot_(std::make_unique<ScreenSnapshot>()),
      converter(std::make_unique<SnapshotConverter>())
{
    currentScreen = mainScreen_.get();
    palette = defaultPalette();
    if (const CGlobalConfig* config = CGlobalConfig::instance())
        titleReportAllowed = config->option("terminal.allowTitleReport", false).toBool();
    reset(true);
}

// Defined here because the unique_ptr members need SnapshotConverter and QTextDecoder as complete
// types, and the header only declares them.
TerminalEmulator::~TerminalEmulator() = default;

// Each change is one atomic read-modify-write, so a reader on the GUI thread sees the word before
// or after it and no other flag is disturbed.
void TerminalEmulator::setModeFlag(Mode m, bool on)
{
    if (on)
        modes.fetch_or(m);
    else
        modes.fetch_and(~uint64_t(m));
}

bool TerminalEmulator::isXterm() const
{
    return startsWithNoCase(definitionName_, "XTERM");
}

// The hundreds of the number after "VT": "VT220" gives 220 / 100 = 2, "VT100" gives 1 and "VT52"
// gives 0. Names starting with XTERM count as 4, and names with neither prefix give -1, which
// fails every level check below.
int TerminalEmulator::nameLevel() const
{
    if (isXterm())
        return 4;
    if (!startsWithNoCase(definitionName_, "VT"))
        return -1;
    int number = 0;
    // Stops at the first non-digit and after seven digits, which keeps number well inside an int
    // however long the name is.
    for (int i = 2; i < definitionName_.size() && i < 9 && definitionName_[i] >= '0' && definitionName_[i] <= '9'; ++i)
        number = number * 10 + (definitionName_[i] - '0');
    return number / 100;
}

// A level chosen by a control function wins, including 0 for VT52 mode; -1 means none was chosen
// and the definition's name decides.
int TerminalEmulator::effectiveConformanceLevel() const
{
    const int level = conformanceLevel_.load();
    return level != -1 ? level : nameLevel();
}

void TerminalEmulator::notSupported(const QString& text) const
{
    if (lcTerminalUnsupported().isDebugEnabled())
        qCDebug(lcTerminalUnsupported).noquote() << QStringLiteral("[Not Supported] ") + text;
}

// The parts are joined and sent in one call, so the host gets a reply whole. Without a host it is
// dropped.
void TerminalEmulator::sendReply(const QByteArrayList& parts)
{
    if (host)
        host->send(parts.join(), 0);
}

// Storing nothing for an empty text keeps the map small; setting() returns an empty array for a
// missing key just the same. The key "m" is answered from the rendition text, not from this map.
void TerminalEmulator::recordSetting(const QByteArray& key, const QByteArray& text)
{
    if (text.isEmpty())
        settings.remove(key);
    else
        settings.insert(key, text);
}

void TerminalEmulator::setCursorStyle(int style)
{
    // Style 0 is the view's configured caret, as is the caret until a program asks for a style:
    // the first request is told to the host even when it names the style the screen holds.
    if (style == 0) {
        currentScreen->cursorStyle = 0;
        showConfiguredCaret();
        return;
    }
    // An unset style compares as 1, so asking for 1 on a fresh screen changes nothing unless the
    // configured caret is still showing.
    const int current = currentScreen->cursorStyle == 0 ? 1 : currentScreen->cursorStyle;
    if (current == style && !configuredCaretShown_)
        return;
    currentScreen->cursorStyle = style;
    configuredCaretShown_ = false;
    Orsk::CaretShape shape = Orsk::BlockCaret;
    // Styles 1 and 2 are a block, 3 and 4 an underline, 5 and 6 a line. Any other number keeps the
    // block.
    if (style == 3 || style == 4)
        shape = Orsk::UnderlineCaret;
    else if (style == 5 || style == 6)
        shape = Orsk::LineCaret;
    if (host)
        host->setCaretStyle(currentScreen->cursorBlinks(), shape);
}

void TerminalEmulator::showConfiguredCaret()
{
    // A blink override counts as a difference even while the configured caret is showing, so the
    // host is told again and the override is dropped.
    if (configuredCaretShown_ && !configuredCaretBlink_)
        return;
    configuredCaretShown_ = true;
    configuredCaretBlink_.reset();
    if (host)
        host->setCaretStyle(false, EmulatorHost::ConfiguredCaret);
}

// Asks in order of precedence: the style a program chose, then the blinking it put on the
// configured caret, then the host's configuration. With no host the caret counts as blinking.
bool TerminalEmulator::cursorBlinks() const
{
    if (!configuredCaretShown_)
        return currentScreen->cursorBlinks();
    if (configuredCaretBlink_)
        return *configuredCaretBlink_;
    return host == nullptr || host->configuredCaretBlinks();
}

// An alternate screen created later copies the flag from the main screen in switchScreen(), so the
// main screen has to be updated even while the alternate one is showing.
void TerminalEmulator::setEraseWithBackground(bool on)
{
    mainScreen_->setEraseWithBackground(on);
    if (alternateScreen_)
        alternateScreen_->setEraseWithBackground(on);
}

// ---- ANSI modes ----

void TerminalEmulator::setMode(const QByteArray& list)
{
    for (int m : parseNumberList(list))
        applyAnsiMode(m, true);
}

void TerminalEmulator::resetMode(const QByteArray& list)
{
    for (int m : parseNumberList(list))
        applyAnsiMode(m, false);
}

void TerminalEmulator::applyAnsiMode(int m, bool on)
{
    switch (m) {
    case 2: setModeFlag(KeyboardLocked, on); break;
    case 4: setModeFlag(InsertMode, on); break;
    // Ignored for VT definitions, whose protection of guarded cells is set by the session and must
    // not be switched off by a program.
    case 6:
        if (!startsWithNoCase(definitionName_, "VT"))
            setModeFlag(ProtectGuarded, on);
        break;
    // Inverted: setting mode 12 turns local echo off. ansiModeState() inverts it back for the
    // report.
    case 12: setModeFlag(LocalEcho, !on); break;
    case 20: setModeFlag(NewLine, on); break;
    default: break;
    }
}

int TerminalEmulator::ansiModeState(int m) const
{
    switch (m) {
    case 2: return state(mode(KeyboardLocked));
    case 4: return state(mode(InsertMode));
    case 20: return state(mode(NewLine));
    case 12: return mode(LocalEcho) ? ModeReset : ModeSet;
    case 3: return ModeReset;
    case 1: case 5: case 7: case 10: case 11:
        return ModePermanentlyReset;
    default:
        if (m >= 13 && m <= 19)
            return ModePermanentlyReset;
        notSupported(QStringLiteral("Request Modes (DECRQM), Mode %1").arg(m));
        return ModeNotRecognised;
    }
}

void TerminalEmulator::requestMode(int m)
{
    // With insert mode on, a request for mode 4 is answered with ESC [ 4 ; 1 $ y; with it off, the
    // 1 becomes 2.
    sendReply({"\033[", QByteArray::number(m), ";", QByteArray::number(ansiModeState(m)), "$y"});
}

// ---- DEC private and xterm modes ----

void TerminalEmulator::setDecMode(const QByteArray& list)
{
    for (int m : parseNumberList(list)) {
        // For other definitions the xterm numbers go straight to the DEC table, where 1049, for
        // example, is only logged.
        if (!(isXterm() && applyXtermMode(m, true)))
            applyDecMode(m, true);
    }
}

void TerminalEmulator::resetDecMode(const QByteArray& list)
{
    for (int m : parseNumberList(list)) {
        // The definition is checked again for each number because resetting mode 2 renames it to
        // VT52: in a list "2;1000" the 1000 no longer reaches the xterm table.
        if (!(isXterm() && applyXtermMode(m, false)))
            applyDecMode(m, false);
    }
}

// One tracking mode at a time, as xterm keeps them: setting one replaces the others, and
// resetting any of them turns tracking off.
void TerminalEmulator::setMouseTracking(Mode tracking, bool on)
{
    for (Mode flag : {X10Mouse, NormalMouse, HighlightMouse, ButtonEventMouse, AnyEventMouse})
        setModeFlag(flag, false);
    if (on)
        setModeFlag(tracking, true);
}

// One coordinate encoding at a time: setting one replaces the others; a reset turns off only
// the encoding it names.
void TerminalEmulator::setMouseEncoding(Mode encoding, bool on)
{
    if (on)
        for (Mode flag : {Utf8Mouse, SgrMouse, UrxvtMouse})
            setModeFlag(flag, false);
    setModeFlag(encoding, on);
}

// False means the number is unknown here and the caller should try the DEC table. A known number
// returns true even when nothing had to change.
bool TerminalEmulator::applyXtermMode(int m, bool on)
{
    switch (m) {
    case 9: setMouseTracking(X10Mouse, on); break;
    case 12: {
        // The configured caret keeps its shape: only its blinking follows the program.
        if (configuredCaretShown_) {
            configuredCaretBlink_ = on;
            if (host)
                host->setCaretStyle(on, EmulatorHost::ConfiguredShape);
            break;
        }
        // Odd styles blink and the even style after each is its steady twin, so a step of one
        // changes the blinking and keeps the shape: style 4 set to blink becomes 3, and style 1
        // set steady becomes 2.
        int style = currentScreen->cursorStyle == 0 ? 1 : currentScreen->cursorStyle;
        const bool blinks = style % 2 == 1;
        if (on && !blinks)
            style -= 1;
        else if (!on && blinks)
            style += 1;
        setCursorStyle(style);
        break;
    }
    case 30:
        // The host hears only of real changes, so repeating the sequence does not make it lay out
        // its view again.
        if (mode(ShowScrollBar) != on) {
            setModeFlag(ShowScrollBar, on);
            if (host)
                host->setScrollBarVisible(on);
        }
        break;
    case 40: setModeFlag(Allow80To132, on); break;
    case 45: setModeFlag(ReverseWrap, on); break;
    // Both numbers keep an existing alternate screen with its contents; 1049 asks for a fresh one.
    case 47:
    case 1047: switchScreen(on, false); break;
    case 1000:
    case 1002:
        setMouseTracking(m == 1000 ? NormalMouse : ButtonEventMouse, on);
        if (host)
            host->setCursorShape(on ? 0 : 4);
        break;
    case 1001: setMouseTracking(HighlightMouse, on); break;
    case 1003: setMouseTracking(AnyEventMouse, on); break;
    case 1004: setModeFlag(FocusEvents, on); break;
    case 1005: setMouseEncoding(Utf8Mouse, on); break;
    case 1006: setMouseEncoding(SgrMouse, on); break;
    case 1007: setModeFlag(AlternateScroll, on); break;
    case 1015: setMouseEncoding(UrxvtMouse, on); break;
    case 1046:
        // The alternate screen must be left while it is still allowed. Once the permission is
        // gone, switchScreen() returns early, without marking the main screen changed or emitting
        // a snapshot.
        if (!on && mode(OnAlternateScreen))
            switchScreen(false, false);
        setModeFlag(AllowAlternateScreen, on);
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        saveCursor();
        switchScreen(on, true);
        break;
    case 2004: setModeFlag(BracketedPaste, on); break;
    default: return false;
    }
    return true;
}

void TerminalEmulator::applyDecMode(int m, bool on)
{
    TerminalScreen& s = *currentScreen;
    switch (m) {
    case 0: break;
    case 1: cursorKeysApplication_ = on; break;
    case 2:
        // Only the reset acts, entering VT52 mode as level 0. The way back is enterAnsiMode(),
        // which takes the definition name remembered here.
        if (!on) {
            conformanceLevel_ = 0;
            definitionBeforeVt52 = definitionName_;
            hasDefinitionBeforeVt52 = true;
            definitionName_ = "VT52";
            if (host)
                host->selectDefinition(definitionName_);
        }
        break;
    case 3:
        // The screen keeps the view's columns, as xterm does when it cannot resize its window:
        // an 80-column screen in a wider view would leave the rest of the view unused while
        // programs wrap at 80.
        if (!mode(Allow80To132))
            break;
        if (mode(ClearOnColumnChange))
            clearForReset();
        currentScreen->setCursorPosition(0, 0);
        currentScreen->topMargin = currentScreen->bottomMargin = -1;
        // Going through mode 69 drops the left and right margins together with their flags, as the
        // line above does for top and bottom.
        resetDecMode("69");
        break;
    // JumpScroll stands for the reset state of mode 4, hence the negation. Modes 18, 19, 67 and 95
    // are stored the same way round, and decModeState() negates each of them again.
    case 4: setModeFlag(JumpScroll, !on); break;
    case 5:
        setModeFlag(ReverseVideo, on);
        if (host)
            host->screenReversed(on);
        break;
    case 6:
        // The flag has to change before the cursor goes home, because origin mode decides whether
        // home is the screen's corner or the margins'.
        s.setFlag(TerminalScreen::OriginMode, on);
        home();
        break;
    case 7: s.setFlag(TerminalScreen::AutoWrap, on); break;
    case 8: setModeFlag(AutoRepeat, on); break;
    case 18: setModeFlag(PrintFormFeedOff, !on); break;
    case 19: setModeFlag(PrintExtentRegion, !on); break;
    case 25:
        setModeFlag(CursorVisible, on);
        if (host)
            host->setCaretVisible(on);
        break;
    case 42: setModeFlag(NationalReplacement, on); break;
    case 60: notSupported(QStringLiteral("Horizontal Cursor-Coupling Mode (DECHCCM)")); break;
    case 61: notSupported(QStringLiteral("Vertical Cursor-Coupling Mode (DECVCCM)")); break;
    case 64: notSupported(QStringLiteral("Page Cursor-Coupling Mode (DECPCCM)")); break;
    case 81: notSupported(QStringLiteral("Key Position Mode (DECKPM)")); break;
    case 66: keypadApplication_ = on; break;
    case 67: setModeFlag(BackspaceAsDelete, !on); break;
    case 69:
        setModeFlag(LeftRightMarginMode, on);
        if (on) {
            // Double-size lines cannot be combined with left and right margins, so every row
            // returns to single size and is marked for the next snapshot.
            for (int r = 0; r < s.rows(); ++r) {
                s.line(r).flags &= ~TerminalLine::SizeFlags;
                s.line(r).markChanged();
            }
        } else {
            s.leftMargin = s.rightMargin = -1;
            s.setFlag(TerminalScreen::MarginsSet, false);
        }
        break;
    case 95: setModeFlag(ClearOnColumnChange, !on); break;
    default:
        notSupported(QStringLiteral("%1 DEC Mode %2").arg(on ? QStringLiteral("Set") : QStringLiteral("Reset")).arg(m));
        break;
    }
}

// Returns -1 for a number that is not an xterm mode, which sends decModeState() on to its own
// table. The value cannot be confused with a ModeState, as those start at 0.
int TerminalEmulator::xtermModeState(int m) const
{
    switch (m) {
    case 9: return state(mode(X10Mouse));
    case 30: return state(mode(ShowScrollBar));
    case 40: return state(mode(Allow80To132));
    case 45: return state(mode(ReverseWrap));
    case 1000: return state(mode(NormalMouse));
    case 1001: return state(mode(HighlightMouse));
    case 1002: return state(mode(ButtonEventMouse));
    case 1003: return state(mode(AnyEventMouse));
    case 1004: return state(mode(FocusEvents));
    case 1005: return state(mode(Utf8Mouse));
    case 1006: return state(mode(SgrMouse));
    case 1007: return state(mode(AlternateScroll));
    case 1015: return state(mode(UrxvtMouse));
    case 1046: return state(mode(AllowAlternateScreen));
    case 2004: return state(mode(BracketedPaste));
    case 12: return state(cursorBlinks());
    // Three ways to switch, one state: whichever number was used to enter the alternate screen,
    // each of them reports it.
    case 47: case 1047: case 1049: return state(mode(OnAlternateScreen));
    // Not a switch but a question: set means the current screen holds a saved cursor.
    case 1048: return state(currentScreen->savedCursor.bits & TerminalScreen::SavedCursor::Saved);
    default: return -1;
    }
}

int TerminalEmulator::decModeState(int m) const
{
    if (isXterm()) {
        const int x = xtermModeState(m);
        if (x >= 0)
            return x;
    }
    const TerminalScreen& s = *currentScreen;
    switch (m) {
    case 1: return state(cursorKeysApplication_.load());
    case 8: return state(mode(AutoRepeat));
    case 25: return state(mode(CursorVisible));
    case 42: return state(mode(NationalReplacement));
    case 66: return state(keypadApplication_.load());
    case 69: return state(mode(LeftRightMarginMode));
    // Mode 2 set means ANSI, so every level but 0 counts as set, including -1, where the name
    // decides.
    case 2: return state(conformanceLevel_.load() != 0);
    // Reports the real width, not the last request: applying mode 3 never changes the columns, so
    // a program asking for 132 in an 80-column view still reads reset here.
    case 3: return state(s.columns() == 132);
    case 4: return state(!mode(JumpScroll));
    case 5: return state(mode(ReverseVideo));
    case 6: return state(s.hasFlag(TerminalScreen::OriginMode));
    case 7: return state(s.hasFlag(TerminalScreen::AutoWrap));
    case 18: return state(!mode(PrintFormFeedOff));
    case 19: return state(!mode(PrintExtentRegion));
    case 67: return state(!mode(BackspaceAsDelete));
    case 95: return state(!mode(ClearOnColumnChange));
    // These numbers get the same answer as unknown ones but without the log entry.
    case 10: case 11: case 13: case 14: case 16: case 34: case 36: case 38: case 53: case 57:
    case 60: case 61: case 64: case 68: case 73: case 81: case 106:
        return ModeNotRecognised;
    default:
        if ((m >= 43 && m <= 47) || (m >= 96 && m <= 104) || (m >= 108 && m <= 117))
            return ModeNotRecognised;
        notSupported(QStringLiteral("Request Dec Modes (DECRQM), Mode %1").arg(m));
        return ModeNotRecognised;
    }
}

void TerminalEmulator::requestDecMode(int m)
{
    sendReply({"\033[?", QByteArray::number(m), ";", QByteArray::number(decModeState(m)), "$y"});
}

void TerminalEmulator::saveDecMode(const QByteArray& list)
{
    for (int m : parseNumberList(list)) {
        const int value = decModeState(m);
        // Only a plain set or reset can be replayed later; an unrecognised mode has nothing to
        // restore.
        if (value != ModeSet && value != ModeReset)
            continue;
        if (!savedDecModes)
            savedDecModes = std::make_unique<std::map<int, bool>>();
        savedDecModes->emplace(m, value == ModeSet); // the first saved value stays
    }
}

// Modes that were never saved are skipped. Entries stay in the map, so the same mode can be
// restored again.
void TerminalEmulator::restoreDecMode(const QByteArray& list)
{
    if (!savedDecModes)
        return;
    for (int m : parseNumberList(list)) {
        const auto it = savedDecModes->find(m);
        if (it == savedDecModes->end())
            continue;
        // The number goes back through the list functions so that the choice between xterm and DEC
        // tables, and the side effects of each mode, are the same as for a program's own request.
        const QByteArray number = QByteArray::number(m);
        if (it->second)
            setDecMode(number);
        else
            resetDecMode(number);
    }
}

// ---- conformance level and C1 controls ----

void TerminalEmulator::setConformanceLevel(int level, int controls)
{
    // Recorded before the checks, so a refused request is stored too.
    recordSetting("\"p", QByteArray::number(level) + ';' + QByteArray::number(controls));
    const int n = nameLevel();
    // Levels arrive as 61, 62 and so on, giving 1, 2 and up. The subtraction is done in 64 bits
    // because a very negative level would overflow an int.
    const int64_t wanted = int64_t(level) - 60;
    // A definition can be lowered or confirmed but not raised: "VT220" has n = 2 and takes 61 and
    // 62 but refuses 63. With n of 1 or less there is nothing to choose.
    if (n <= 1 || wanted <= 0 || wanted > n)
        return;
    // Must come before the level is stored, since reset() puts it back to -1. It also clears
    // EightBitControls, which therefore stays off at level 1.
    resetSoft();
    conformanceLevel_ = int(wanted);
    if (effectiveConformanceLevel() > 1)
        setModeFlag(EightBitControls, controls != 1);
}

// Puts ASCII in the left half and the Latin-1 supplement in the right. Definitions below level 3
// ignore the request.
void TerminalEmulator::setAnsiConformanceLevelOne()
{
    if (effectiveConformanceLevel() < 3)
        return;
    TerminalScreen& s = *currentScreen;
    s.charsets[0] = Orsk::Ascii;
    s.charsets[1] = Orsk::IsoLatin1Supplemental;
    setGl(0);
    setGr(1);
}

void TerminalEmulator::setAnsiConformanceLevelTwo()
{
    setAnsiConformanceLevelOne();
}

// Unlike levels one and two, this leaves G1 and the right half as they are.
void TerminalEmulator::setAnsiConformanceLevelThree()
{
    if (effectiveConformanceLevel() < 3)
        return;
    currentScreen->charsets[0] = Orsk::Ascii;
    setGl(0);
}

// Below level 2 the flag is left alone, as in select8BitC1Control().
void TerminalEmulator::select7BitC1Control()
{
    if (effectiveConformanceLevel() > 1)
        setModeFlag(EightBitControls, false);
}

void TerminalEmulator::select8BitC1Control()
{
    if (effectiveConformanceLevel() > 1)
        setModeFlag(EightBitControls, true);
}

void TerminalEmulator::enterAnsiMode()
{
    if (hasDefinitionBeforeVt52) {
        definitionName_ = definitionBeforeVt52;
        if (host)
            host->selectDefinition(definitionName_);
    }
    // An explicit 1, not -1: after VT52 the session runs at level 1 whatever its name says, until
    // a reset or setConformanceLevel() changes it.
    conformanceLevel_ = 1;
}

// ---- resets, screens and size ----

void TerminalEmulator::reset(bool hard)
{
    mainScreen_->reset();
    blankCharacter = 0;
    lastCharacter = 0;
    // Which screen is current is not a mode: the flag keeps following it.
    uint64_t m = kDefaultModes | (modes.load() & OnAlternateScreen);
    if (currentScreen->hasFlag(TerminalScreen::AutoWrap))
        m |= ReverseWrap;
    if (hard)
        m = (m | PrintExtentRegion | PrintFormFeedOff) & ~uint64_t(ReverseWrap);
    // The word is built aside and stored once, so the view never sees a half-reset set of modes.
    modes.store(m);
    conformanceLevel_ = -1;
    keypadApplication_ = false;
    cursorKeysApplication_ = false;
    dynamicColors = {};
    textColors = {};
    paletteOverrides.reset();
    specialColorOverrides.reset();
    palette = defaultPalette();
    lastReportRow = lastReportColumn = -1;
    highlightState.reset();
    locatorFlags = 0;
    locatorMode_ = 0;
    locatorUnit = 2;
    filterTop = filterBottom = filterLeft = filterRight = -1;
    TerminalScreen& s = *currentScreen;
    s.charsets[0] = Orsk::Ascii;
    s.charsets[1] = Orsk::DecSpecial;
    s.charsets[2] = Orsk::Ascii;
    s.charsets[3] = Orsk::Ascii;
    s.userSupplemental = Orsk::DecSupplemental;
    if (host)
        host->setCursorShape(4);
    showConfiguredCaret();
    if (hard) {
        page_ = 0;
        pages_ = 1;
    }
}

void TerminalEmulator::resetSoft()
{
    reset(false);
    currentScreen->saveCursor();
    currentScreen->setCursorPosition(0, 0);
}

void TerminalEmulator::resetHard()
{
    // Nothing goes to the host: a program reading raw input would read XOFF and XON as keys.
    if (currentScreen != mainScreen_.get())
        switchScreen(false, false);
    reset(true);
    if (mode(ClearOnColumnChange))
        clearForReset();
    TerminalScreen& s = *currentScreen;
    // Stops at columns 0, 8, 16 and so on, counted from zero.
    for (size_t c = 0; c < s.tabStops.size(); ++c)
        s.tabStops[c] = c % 8 == 0;
    s.setCursorPosition(0, 0);
}

// The used rows go to the history (when allowed) and every row is blanked at single size.
void TerminalEmulator::clearForReset()
{
    // allowScrollback() is false while the alternate screen is current, so clearing that screen
    // does not push the main one into the history.
    if (allowScrollback())
        pushToScrollback(mainScreen_->usedRows(true));
    TerminalScreen& s = *currentScreen;
    for (int r = 0; r < s.rows(); ++r) {
        s.line(r).flags &= ~TerminalLine::SizeFlags;
        s.eraseCells(r, 0, blankCharacter, s.line(r).length(), false, false);
    }
}

void TerminalEmulator::switchScreen(bool alternate, bool fresh)
{
    // Starting from the main screen covers leaving and refusal alike, and keeps the pointer off
    // the old alternate screen while that is replaced below.
    currentScreen = mainScreen_.get();
    if (!mode(AllowAlternateScreen)) {
        setModeFlag(OnAlternateScreen, false);
        return;
    }
    if (alternate) {
        if (!alternateScreen_ || fresh) {
            alternateScreen_ = std::make_unique<TerminalScreen>(true);
            alternateScreen_->setEraseWithBackground(mainScreen_->hasFlag(TerminalScreen::EraseWithBackground));
        }
        currentScreen = alternateScreen_.get();
        // requestedRows is -1 until the first resize(); before that the new screen keeps its
        // initial size.
        if (requestedRows > 1)
            alternateScreen_->resize(requestedRows, requestedColumns);
    }
    setModeFlag(OnAlternateScreen, alternate);
    // With no alternate screen ever made, the main one was showing all along and needs no repaint.
    if (!alternateScreen_)
        return;
    // The sizes can differ because resize() may leave the main screen alone while the alternate
    // one follows the view.
    if ((alternateScreen_->rows() != mainScreen_->rows() || alternateScreen_->columns() != mainScreen_->columns()) && host)
        host->windowResized(currentScreen->rows(), currentScreen->columns());
    const int last = std::min(currentScreen->rows() - 1, alternateScreen_->rows() - 1);
    for (int r = 0; r <= last; ++r)
        currentScreen->line(r).markChanged();
    currentScreen->markChanged();
    emitSnapshot();
}

void TerminalEmulator::resize(int rows, int columns)
{
    rows = std::min(rows, TerminalScreen::kMaxRows);
    columns = std::min(columns, TerminalScreen::kMaxColumns);
    // An axis follows the view when the host has no such option, when the option is true, or on
    // the first resize, where the requested size is still -1.
    auto adjusts = [this](const char* key, int requested) {
        const QVariant v = host ? host->option(QString::fromLatin1(key)) : QVariant();
        return !v.isValid() || v.toBool() || requested == -1;
    };
    const bool adjustRows = adjusts("window.autoAdjustRows", requestedRows);
    const bool adjustColumns = adjusts("window.autoAdjustColumns", requestedColumns);
    TerminalScreen& main = *mainScreen_;

    if (adjustRows && rows >= 1 && rows < main.rows()) {
        // The cursor's row counts as used even when blank. With 20 rows used, the cursor on row 19
        // and 10 rows wanted, 10 rows scroll out and the cursor moves to row 9.
        const int used = std::max(main.usedRows(), main.cursorRow + 1);
        const int excess = used - rows;
        if (excess >= 1) {
            // The rows that no longer fit leave at the top, into the history when allowed.
            TerminalScreen* const current = currentScreen;
            const bool onAlternate = mode(OnAlternateScreen);
            // scroll() acts on the current screen, and allowScrollback() compares against it, so
            // the main screen stands in for the duration; pointer and flag are both put back
            // afterwards.
            currentScreen = &main;
            setModeFlag(OnAlternateScreen, false);
            scroll(excess, false);
            main.cursorRow = std::max(0, main.cursorRow - excess);
            currentScreen = current;
            setModeFlag(OnAlternateScreen, onAlternate);
        }
    }
    const int mainRows = adjustRows ? rows : main.rows();
    const int oldRows = currentScreen->rows();
    const int oldColumns = currentScreen->columns();
    if (mainRows >= 2)
        main.resize(mainRows, adjustColumns ? columns : main.columns());
    // The alternate screen takes the view's size whatever the two options say.
    if (alternateScreen_ && rows >= 2)
        alternateScreen_->resize(rows, columns);
    // A new size is shown whole: the next snapshot carries every row of the screen.
    if (currentScreen->rows() != oldRows || currentScreen->columns() != oldColumns)
        currentScreen->markChanged();
    // Stored last, because the checks above need the earlier values to recognise the first call;
    // switchScreen() later sizes the alternate screen from them.
    requestedRows = rows;
    requestedColumns = columns;
    if ((adjustRows || adjustColumns || mode(OnAlternateScreen)) && host)
        host->windowResized(currentScreen->rows(), currentScreen->columns());
}
