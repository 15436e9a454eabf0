#pragma once
// The state machine behind one terminal session: it takes printed text and control functions
// and changes its main and alternate screens, its modes and the reply stream. It has no input
// or output of its own: replies and display signals leave through its EmulatorHost.
// Everything runs on the session's thread, except that the mode flags and the conformance
// level are atomic because the view reads some of them from the GUI thread.

#include "terminal/ScreenSnapshot.h"
#include "terminal/TerminalScreen.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPoint>

#include <array>
#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <optional>
#include <string>

class EmulatorHost;
class SnapshotConverter;
class QMouseEvent;
class QTextDecoder;
class QWheelEvent;

class TerminalEmulator
{
public:
    // The boolean modes, as bits of one atomic word.
    enum Mode : uint64_t {
        AllowAlternateScreen = 1ull << 0, // xterm 1046
        AutoRepeat = 1ull << 1,           // DECARM
        LeftRightMarginMode = 1ull << 2,  // DECLRMM
        NationalReplacement = 1ull << 3,  // DECNRCM
        AllowScrollback = 1ull << 4,      // rows leaving the main screen's top go to the history
        Allow80To132 = 1ull << 5,         // xterm 40
        AutoPrint = 1ull << 6,
        PrinterController = 1ull << 7,
        BackspaceAsDelete = 1ull << 8, // DECBKM reset
        BracketedPaste = 1ull << 9,    // xterm 2004
        GuardedArea = 1ull << 10,      // between SPA and EPA
        ClearOnColumnChange = 1ull << 11, // DECNCSM reset
        CursorVisible = 1ull << 12,       // DECTCEM
        ProtectGuarded = 1ull << 13,      // ERM: erasing leaves guarded cells alone
        InsertMode = 1ull << 14,          // IRM
        KeyboardLocked = 1ull << 15,      // KAM
        LocalEcho = 1ull << 16,           // SRM reset
        UdkLocked = 1ull << 17,
        MarginBell = 1ull << 18,
        NewLine = 1ull << 19, // LNM
        PrintExtentRegion = 1ull << 20,
        PrintFormFeedOff = 1ull << 21,
        ReverseVideo = 1ull << 22, // DECSCNM
        ReverseWrap = 1ull << 23,  // xterm 45
        ShowScrollBar = 1ull << 24, // xterm 30
        JumpScroll = 1ull << 25,    // DECSCLM reset
        EightBitControls = 1ull << 26,
        OnAlternateScreen = 1ull << 27,
        WarningBell = 1ull << 28,
        AlternateScroll = 1ull << 29, // 1007
        FocusEvents = 1ull << 30,     // 1004
        UrxvtMouse = 1ull << 31,      // 1015
        SgrMouse = 1ull << 32,        // 1006
        Utf8Mouse = 1ull << 33,       // 1005
        X10Mouse = 1ull << 34,        // 9
        AnyEventMouse = 1ull << 35,   // 1003
        ButtonEventMouse = 1ull << 36, // 1002
        HighlightMouse = 1ull << 37,   // 1001
        NormalMouse = 1ull << 38,      // 1000
    };

    // Values of a mode report.
    enum ModeState { ModeNotRecognised = 0, ModeSet = 1, ModeReset = 2, ModePermanentlyReset = 4 };

    explicit TerminalEmulator(EmulatorHost* host);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // ---- state and modes ----
    TerminalScreen& screen() { return *currentScreen; }
    TerminalScreen& mainScreen() { return *mainScreen_; }
    TerminalScreen* alternateScreen() { return alternateScreen_.get(); }
    ScreenSnapshot& snapshot() { return *snapshot_; }

    QByteArray definitionName() const { return definitionName_; }
    void setDefinitionName(const QByteArray& name) { definitionName_ = name; }
    bool mode(Mode m) const { return modes.load(std::memory_order_relaxed) & m; }
    int conformanceLevel() const { return conformanceLevel_.load(); }
    int effectiveConformanceLevel() const;
    QByteArray setting(const QByteArray& key) const { return key == "m" ? renditionText() : settings.value(key); }
    bool keypadApplication() const { return keypadApplication_.load(); }
    bool cursorKeysApplication() const { return cursorKeysApplication_.load(); }
    int page() const { return page_; }
    int pages() const { return pages_; }

    void setMode(const QByteArray& modes);
    void resetMode(const QByteArray& modes);
    void setDecMode(const QByteArray& modes);
    void resetDecMode(const QByteArray& modes);
    void saveDecMode(const QByteArray& modes);
    void restoreDecMode(const QByteArray& modes);
    void requestMode(int mode);
    void requestDecMode(int mode);
    int ansiModeState(int mode) const;
    int decModeState(int mode) const;

    void setConformanceLevel(int level, int mode = 0);
    void setAnsiConformanceLevelOne();
    void setAnsiConformanceLevelTwo();
    void setAnsiConformanceLevelThree();
    void select7BitC1Control();
    void select8BitC1Control();
    void enterAnsiMode();
    bool vt52Mode() const { return conformanceLevel_.load() == 0; }
    void resetSoft();
    void resetHard();
    void enterAltKeypadMode() { keypadApplication_ = true; }
    void exitAltKeypadMode() { keypadApplication_ = false; }

    bool allowScrollback() const { return mode(AllowScrollback) && currentScreen == mainScreen_.get(); }
    void setAllowScrollback(bool allow) { setModeFlag(AllowScrollback, allow); }
    bool backspaceAsDelete() const { return mode(BackspaceAsDelete); }
    bool bracketedPasteMode() const { return mode(BracketedPaste); }
    bool keyboardLocked() const { return mode(KeyboardLocked); }
    bool newLineMode() const { return mode(NewLine); }
    void setEraseWithBackground(bool on);
    // DEC terminals keep guarded cells from erasure for good: the session sets it when it
    // selects such a definition, and only a reset clears it.
    void setProtectGuarded() { setModeFlag(ProtectGuarded, true); }

    void reset(bool hard);
    void switchScreen(bool alternate, bool fresh);
    // Host or view sizes, clamped to the screen's limits.
    void resize(int rows, int columns);
    void sendReply(const QByteArrayList& parts);
    void recordSetting(const QByteArray& key, const QByteArray& text);
    // DECSCUSR; 0 (and a reset) gives the caret back to the view's configuration.
    void setCursorStyle(int style);

    // ---- printing, controls and the cursor ----
    void print(const QByteArray& bytes) { print(bytes.constData(), bytes.size()); }
    // The same for bytes the caller keeps: nothing is copied unless a character is cut off.
    void print(const char* bytes, int length);
    void repeatCharacter(int count = 1);
    void echoInput(const QByteArray& bytes, bool show);
    void bell();
    void backspace();
    void horizontalTab();
    void lineFeed();
    void verticalTab() { lineFeed(); }
    void formFeed() { lineFeed(); }
    void carriageReturn();
    void scrollCursorDown(); // IND
    void scrollCursorUp();   // RI
    void scrollNextLine();   // NEL
    void backIndex();        // DECBI
    void forwardIndex();     // DECFI

    void moveCursorUp(int count = 1);
    void moveCursorDown(int count = 1);
    void moveCursorForward(int count = 1);
    void moveCursorBackward(int count = 1);
    void moveCursorNextLine(int count = 1);
    void moveCursorPrecedingLine(int count = 1);
    void moveCursorColumn(int column = 1);
    void moveCursorColumnRelative(int column = 1);
    void moveCursorColumnBackward(int column = 1);
    void moveCursorLine(int line = 1);
    void moveCursorLineRelative(int line = 1);
    void moveCursorLineBackward(int line = 1);
    void moveCursor(int line = 1, int column = 1);
    void moveCursorNextTabstop(int count = 1);
    void moveCursorPrecedingTabstop(int count = 1);
    void vt52MoveCursor(int line, int column);

    void setHorizontalTabstop(int column = -1, bool tabstop = true);
    void clearTabstop(int type = 0);
    void setTopBottomMargins(int top = -1, int bottom = -1);
    void setLeftRightMargins(int left = -1, int right = -1);
    int marginTop() const { return currentScreen->marginTop(); }
    int marginBottom() const { return currentScreen->marginBottom(); }
    int marginLeft() const { return currentScreen->marginLeft(); }
    int marginRight() const { return currentScreen->marginRight(); }
    int originTop() const;
    int originBottom() const;
    int originLeft() const;
    int originRight() const;
    void saveCursor();
    void restoreCursor();
    int windowRows() const { return currentScreen->rows(); }
    int windowColumns() const { return currentScreen->columns(); }

    // Scrolls the current region; rows leaving the top of a full-height main screen region
    // go to the history first when scrollback is allowed.
    void scroll(int count, bool down);
    void pushToScrollback(int count);

    // ---- character sets ----
    void select94CharacterSet(int graphic, const QByteArray& charset);
    void select96CharacterSet(int graphic, const QByteArray& charset);
    void assignUserPreferredSupplementalSet(int type, const QByteArray& charset);
    void shiftLockingZero() { setGl(0); }
    void shiftLockingOne() { setGl(1); }
    void shiftLockingTwo() { setGl(2); }
    void shiftLockingThree() { setGl(3); }
    void shiftLockingOneRight() { setGr(1); }
    void shiftLockingTwoRight() { setGr(2); }
    void shiftLockingThreeRight() { setGr(3); }
    void shiftSingleTwo();
    void shiftSingleThree();
    void vt52EnterGraphicsMode();
    void vt52ExitGraphicsMode();
    // The set that applies to a byte being printed; clears a pending single shift.
    Orsk::Charset charsetFor(uint8_t byte);

    // ---- erasing, insertion, scrolling, areas and pages ----
    void eraseCharacter(int count = 1);
    void eraseLine(int type = 0) { eraseLineAt(currentScreen->cursorRow, type, false); }
    void eraseSelectiveLine(int type = 0) { eraseLineAt(currentScreen->cursorRow, type, true); }
    void eraseScreen(int type = 0) { eraseScreenRows(type, false); }
    void eraseSelectiveScreen(int type = 0) { eraseScreenRows(type, true); }
    void insertCharacter(int count = 1) { currentScreen->insertCharacters(count); }
    void deleteCharacter(int count = 1) { currentScreen->deleteCharacters(count); }
    void insertLine(int count = 1) { currentScreen->insertLines(count); }
    void deleteLine(int count = 1) { currentScreen->deleteLines(count); }
    void insertColumn(int count = 1) { currentScreen->insertColumns(count); }
    void deleteColumn(int count = 1) { currentScreen->deleteColumns(count); }
    void scrollUp(int count = 1);
    void scrollDown(int count = 1);
    void scrollLeft(int count = 1);
    void scrollRight(int count = 1);
    void eraseRectangularArea(const QByteArray& area);
    void selectiveEraseRectangularArea(const QByteArray& area);
    void fillRectangularArea(const QByteArray& area, int character = 32);
    void copyRectangularArea(const QByteArray& area, const QByteArray& destination);
    void changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes);
    void reverseAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes);
    void selectAttributeChangeExtent(int type = 0);
    void selectCharacterAttribute(int type = 0);
    void startGuardedArea() { setModeFlag(GuardedArea, true); }
    void endGuardedArea() { setModeFlag(GuardedArea, false); }
    void doubleLineHeightTop() { setLineSize(TerminalLine::DoubleWidth | TerminalLine::DoubleHeightTop); }
    void doubleLineHeightBottom() { setLineSize(TerminalLine::DoubleWidth | TerminalLine::DoubleHeightBottom); }
    void doubleLineWidth() { setLineSize(TerminalLine::DoubleWidth); }
    void singleLineWidth() { setLineSize(0); }
    void adjustScreenAlignment();
    void nextPage(int pages = 1);
    void precedingPage(int pages = 1);
    void movePagePositionAbsolute(int page = 1);
    void movePagePositionRelative(int pages = 1);
    void movePagePositionBackward(int pages = 1);
    void setLinesPerPage(int count = 24);
    void setColumnsPerPage(int count = 0); // DECSCPP: the columns stay the view's, as for DECCOLM
    void selectNumberOfLinesOnScreen(int count);

    // An area parameter "top;left;bottom;right", 1-based, defaults for missing fields.
    CellRect parseArea(const QByteArray& area) const;

    // ---- rendition and colours ----
    void selectGraphicRendition(const QByteArray& renditions) { selectGraphicRendition(renditions.constData(), renditions.size()); }
    // The same from bytes the caller keeps: nothing refers to them after the call.
    void selectGraphicRendition(const char* renditions, int length);
    // The current attribute as the SGR codes that set it from a reset ("0;1;31").
    QByteArray currentRendition() const;
    void setWindowColor(int type, const QByteArray& colors);
    void resetWindowColor(int type, int index = -1);
    // Installs a palette, completed from the default one; entries the host set stay.
    void setPalette(const std::vector<uint32_t>& colors);
    uint32_t paletteEntry(int index) const { return palette[size_t(index & 255)]; }
    static const std::array<uint32_t, 256>& defaultPalette();
    QColor dynamicColor(int index) const;
    bool specialColorEnabled(int index) const;
    // The colour a program set for a text colour (OSC 10 to 19: 10 text, 11 background, 12
    // cursor...); invalid while the view's own colour applies.
    QColor textColor(int type) const;

    // ---- reports ----
    // What the terminal definition supplies: the device-attribute replies (primary,
    // secondary, tertiary) and the bytes keys send, by key code, normally and with the
    // application keypad.
    void setDeviceAttributeReplies(const QByteArrayList& replies) { deviceAttributes = replies; }
    void setKeyMaps(const QHash<int, QByteArray>& normal, const QHash<int, QByteArray>& keypad);
    void reportDeviceAttributesOne() { reportDeviceAttributes(0); }
    void reportDeviceAttributesTwo() { reportDeviceAttributes(1); }
    void reportDeviceAttributesThree() { reportDeviceAttributes(2); }
    void reportDeviceStatus(const QByteArray& types);
    void reportDecDeviceStatus(const QByteArray& types);
    void reportTerminalParameters(int type = 0);
    void requestChecksumOfRectangularArea(int pid, const QByteArray& area);
    void requestDisplayedExtent();
    void requestPresentationStateReport(int type);
    void requestSelectionOrSetting(const QByteArray& type);
    void requestTerminalStateReport(int type = 0);
    void requestUserPreferredSupplementalSet();
    void requestXtermTerminfoData(const QByteArray& names);
    void vt52Identify();
    void restorePresentationState(int type, const QByteArray& state);
    void restoreTerminalState(int type, const QByteArray& state);
    void testConfidence(const QByteArray& types);
    void reportWindowColor(int type, int index);

    // ---- window operations and miscellaneous controls ----
    void setWindowTitle(const QByteArray& name);
    void setWindowIcon(const QByteArray& name);
    void setWindowIconAndTitle(const QByteArray& name);
    QString windowTitle() const;
    QString windowIcon() const;
    void setWindowSize(int rows, int columns);
    void setWindowAttributes(const QByteArray& attributes);
    void loadLeds(const QByteArray& types = "0");
    // Num Lock, Caps Lock and Scroll Lock as the host last set them.
    bool led(int index) const { return leds[size_t(index)]; }
    void setMarginBellVolume(int volume = 0) { setModeFlag(MarginBell, volume != 0 && volume != 1); }
    void setWarningBellVolume(int volume = 0) { setModeFlag(WarningBell, volume != 1); }
    void setUserDefinedKeys(int clear, int lock, int modifier, const QByteArray& definition);
    void mediaCopy(int action = 0);
    void mediaCopyDec(int action);
    void selectActiveStatusDisplay(int type = 0);
    void selectStatusLineType(int type = 0);
    void setXtermTerminfoData(const QByteArray& name);
    // Whether the host may read the title and icon name back (they would arrive as typed
    // input); read from the option "terminal.allowTitleReport" when the emulator is made.
    void setTitleReportAllowed(bool allowed) { titleReportAllowed = allowed; }
    static constexpr int kTitleStackDepth = 10;

    // ---- mouse and locator ----
    // Exactly one of the events is given; row and column are the cell under the pointer, -1
    // to ask the host where the pointer is.
    void mouseReport(const QMouseEvent* mouseEvent, const QWheelEvent* wheelEvent, int row, int column);
    void highlightTracking(int type, const QByteArray& area);
    void enableLocatorReports(int mode, int unit = 0);
    void selectLocatorEvents(const QByteArray& events);
    void enableFilterRectangle(const QByteArray& area);
    void requestLocatorPosition(int type = 0);
    int locatorMode() const { return locatorMode_.load(); }

    // ---- snapshots ----
    // Exports what changed since the last snapshot and starts the next; null when nothing did.
    ScreenSnapshotRef buildSnapshot();
    // When the current screen changed: builds a snapshot and hands its document image to the host.
    void emitSnapshot();

private:
    void setModeFlag(Mode m, bool on);
    bool isXterm() const;
    int nameLevel() const;
    void applyAnsiMode(int mode, bool on);
    void applyDecMode(int mode, bool on);
    bool applyXtermMode(int mode, bool on);
    void setMouseTracking(Mode tracking, bool on);
    void setMouseEncoding(Mode encoding, bool on);
    int xtermModeState(int mode) const;
    void notSupported(const QString& text) const;
    void clearForReset();
    // Tells the host to show its configured caret, blinking as configured, unless it already does.
    void showConfiguredCaret();
    // Whether the cursor blinks as the host shows it (DECRQM 12).
    bool cursorBlinks() const;
    void reuseSnapshotBuffers(ScreenSnapshotRef published);

    void executeControl(uint8_t byte);
    int printRun(const char* bytes, int index, int length);
    char16_t decodeMultibyte(const char* bytes, int& index, int length, uint16_t& second, bool& incomplete);
    void home();
    int nextTabStop(int column, int count) const;
    int precedingTabStop(int column, int count) const;
    void setGl(int set);
    void setGr(int set);

    void eraseLineAt(int row, int type, bool selective);
    void eraseScreenRows(int type, bool selective);
    void setLineSize(uint8_t size);
    void gotoPage(int target, bool homeCursor);
    void markRowsChanged(const CellRect& rect);

    void reportDeviceAttributes(int index);
    std::pair<int, int> reportedCursor() const;
    QByteArray terminfoValue(const QByteArray& name) const;

    enum LocatorEvent { LocatorNone, LocatorRequest, LocatorButtonDown, LocatorButtonUp, LocatorOutside };
    void locatorReport(LocatorEvent kind, Qt::MouseButtons buttons, const QPoint& globalPoint, int row = -1,
                       int column = -1);
    bool leftFilterRectangle(const QPoint& point, int row, int column);
    void clearFilterRectangle();
    bool wheelAsCursorKeys(const QWheelEvent& wheel);
    QByteArray mouseBody(int code, int row, int column, bool press) const;
    QByteArray highlightBody(int row, int column) const;

    EmulatorHost* host;
    QByteArray definitionName_;
    QByteArray definitionBeforeVt52;
    bool hasDefinitionBeforeVt52 = false;
    QMap<QByteArray, QByteArray> settings;
    // A rendition that sets one indexed or direct colour and nothing else, as dense colour
    // output sends before nearly every cell: applied without the general list of codes. False,
    // changing nothing, for any other rendition.
    bool selectColourOnly(const char* renditions, int length);
    // The last rendition's text, apart from settings: it changes with nearly every colour. A
    // short one (nearly all) is copied in place, without a call; a longer one goes to the string.
    static constexpr int kShortRendition = 16;
    char renditionShort[kShortRendition] = {};
    int renditionLength = 0; // -1: renditionLong holds it
    std::string renditionLong;
    QByteArray renditionText() const
    {
        return renditionLength < 0 ? QByteArray::fromStdString(renditionLong) : QByteArray(renditionShort, renditionLength);
    }
    std::unique_ptr<TerminalScreen> mainScreen_;
    std::unique_ptr<TerminalScreen> alternateScreen_;
    TerminalScreen* currentScreen = nullptr;
    std::unique_ptr<ScreenSnapshot> snapshot_;
    // Blocks of a converted snapshot, emptied with their room kept, for the next one's rows.
    std::vector<SnapshotBlock> spareBlocks;
    // The snapshots' attribute codes, kept from one to the next until full.
    std::shared_ptr<AttributeValueCodes> valueCodes = std::make_shared<AttributeValueCodes>();
    std::unique_ptr<SnapshotConverter> converter;
    int32_t shownMainLines = 0; // the main screen's lines in the last snapshot
    std::unique_ptr<std::map<int, bool>> savedDecModes;
    int page_ = 0;
    int pages_ = 1;
    std::atomic<bool> keypadApplication_{false};
    std::atomic<bool> cursorKeysApplication_{false};
    // The view shows its configured caret: no cursor style was asked for since the start, the
    // last reset or DECSCUSR 0 (the emulator's thread only).
    bool configuredCaretShown_ = true;
    // The blinking a program set on the configured caret with DECSET or DECRST 12, which keeps
    // its shape; none: as configured.
    std::optional<bool> configuredCaretBlink_;
    char16_t blankCharacter = 0;
    char16_t lastCharacter = 0;
    std::atomic<uint64_t> modes{0};
    std::atomic<int> conformanceLevel_{-1};
    TerminalCell cellTemplate;
    QByteArray pendingText; // the start of a multibyte character cut off by the last print
    std::unique_ptr<QTextDecoder> decoder; // for codecs other than UTF-8
    int requestedRows = -1;
    int requestedColumns = -1;

    std::array<uint32_t, 256> palette;
    std::unique_ptr<std::bitset<256>> paletteOverrides;
    std::unique_ptr<std::bitset<5>> specialColorOverrides;
    std::array<QColor, 5> dynamicColors;
    static constexpr int kFirstTextColor = 10;
    std::array<QColor, 10> textColors; // OSC 10 to 19, by type - kFirstTextColor

    QByteArrayList deviceAttributes;
    QHash<int, QByteArray> normalKeys;
    QHash<int, QByteArray> keypadKeys;

    mutable QMutex titleLock; // the GUI thread reads the title and icon name
    QByteArray title;
    QByteArray iconName;
    std::unique_ptr<QByteArrayList> titleStack;
    std::unique_ptr<QByteArrayList> iconStack;
    bool titleReportAllowed = false;
    std::array<bool, 3> leds{};

    int lastReportRow = -1;
    int lastReportColumn = -1;
    std::unique_ptr<std::array<int, 4>> highlightState; // a, b, first row, last row
    std::atomic<int> locatorFlags{0};
    std::atomic<int> locatorMode_{0};
    std::atomic<int> locatorUnit{2};
    std::atomic<int> filterTop{-1};
    std::atomic<int> filterBottom{-1};
    std::atomic<int> filterLeft{-1};
    std::atomic<int> filterRight{-1};
};
