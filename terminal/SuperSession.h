#pragma once
// One terminal connection: the transport (a bridge), the emulator and the session's options.
// Received bytes go through the parser, which prints text and calls the control functions
// below; typed bytes go out through send and the bridge. Protocol kinds derive from it and
// register themselves with create. A session has no parent: the view moves it to a thread of
// its own, and everything but construction runs there.

#include "services/ActionHandler.h"
#include "services/ActionParser.h"
#include "services/Orsk.h"
#include "editor/TerminalSnapshot.h"
#include "terminal/BoundControlCalls.h"
#include "terminal/SuperBridge.h"
#include "terminal/TerminalDefinition.h"
#include "terminal/TerminalEmulator.h"
#include "terminal/TerminalParser.h"

#include "base/SpinLock.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QVariant>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class CTerminalConfig;
class JsonSettings;
class ScreenLocator;
class SshBridge;
class QTextCodec;
class QTimer;
struct CallbackEncoding;

class SuperSession : public QObject, public ActionHandler, private TerminalParser::Target
{
    Q_OBJECT
public:
    // Makes a session of a registered protocol kind from options, which it then owns.
    using Factory = std::function<SuperSession*(JsonSettings* options)>;

    ~SuperSession() override;

    // The session for options (compared by "session.protocol" of the options themselves, in
    // any case); null, leaving options with the caller, when it is null or names no kind.
    static SuperSession* create(JsonSettings* options);
    // Registers a protocol kind by name ("Telnet", "SSH", "Serial", "Shell"); a later
    // registration of a name takes the place of an earlier one (Telnet, Serial and Shell are
    // built in).
    static void registerProtocol(const QByteArray& name, Factory factory);

    // ---- what the protocol kinds provide ----
    virtual qint64 send(const QByteArray& bytes, int kind) = 0;
    // What the terminal itself answers (reports, the wheel's cursor keys): data for the host
    // that no local line editing holds back.
    virtual qint64 sendReply(const QByteArray& bytes) { return send(bytes, 0); }
    virtual void start() {}
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool lineMode() { return false; }
    virtual bool localEchoActive() { return false; }
    virtual void keepAlive() {}
    // Received bytes: the protocol pass, then the terminal parser.
    void processData(const QByteArray& bytes);

    // ---- the core ----
    void applyOptions(JsonSettings* options);
    SuperBridge* createBridge();
    SuperBridge* bridge() const { return m_bridge; }
    qint64 writeToBridge(const QByteArray& bytes);
    QTextCodec* codec() const;
    void useCodec(QTextCodec* codec);
    void setTerm(const QByteArray& name);
    TerminalEmulator& terminal() { return *emulator; }
    int refreshInterval() const { return refreshDelay.load(); }
    void setRefreshInterval(int milliseconds) { refreshDelay = milliseconds; }
    int scrollbackLimit() const { return m_scrollbackLimit; }
    // The keep-alive timer's interval in milliseconds; 0 while keep-alives are off.
    int keepAliveInterval() const;
    // The longest keep-alive interval, in seconds, whose milliseconds a timer can hold.
    static constexpr int MaxKeepAliveSeconds = std::numeric_limits<int>::max() / 1000;
    const TerminalParser& inputParser() const { return parser; }
    TerminalParser& inputParser() { return parser; }
    // Where reports about the pointer, the window and the theme colours find their answers;
    // the view registers its cache before the session thread starts. Null answers nothing.
    void setScreenLocator(std::shared_ptr<const ScreenLocator> locator);
    std::shared_ptr<const ScreenLocator> screenLocator() const;
    // The local program the session runs (a shell's process id), 0 when none runs; set by the
    // bridge on the session thread, read on any thread.
    qint64 localProcess() const { return m_localProcess.load(); }
    void setLocalProcess(qint64 processId) { m_localProcess = processId; }
    // A typed key for the remote host, encoded here on the session thread so that it sees the
    // modes the data received before it has set; nothing while the keyboard is locked.
    void typeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    const MethodTable& methods() const override;
    QList<QByteArray> prefixes() const override;

    Q_INVOKABLE QVariant option(const QString& name) const;
    Q_INVOKABLE void setOption(const QString& name, const QVariant& value = QVariant());
    // Typed or pasted bytes; nothing once the connection has ended (not even local echo).
    Q_INVOKABLE qint64 write(const QByteArray& bytes) { return m_over ? 0 : send(bytes, 0); }
    Q_INVOKABLE void refreshScreen();
    Q_INVOKABLE void setCodec(const QByteArray& name);
    Q_INVOKABLE QString toUnicode(const QByteArray& text) const;
    Q_INVOKABLE void answerBack();
    Q_INVOKABLE void reopen();
    Q_INVOKABLE int state() const;
    Q_INVOKABLE int lastError() const;
    Q_INVOKABLE QString lastErrorString() const;
    Q_INVOKABLE void drop() {}
    // Ends the connection at the user's request; the screen says so, as for any other end, with
    // reason ("disconnected" when empty).
    Q_INVOKABLE void hangUp(const QString& reason = QString());

    // ---- requests from the view and the login wizard (codes in SessionRequests.h) ----
    // Runs a synchronous request on the session's thread and waits for its answer; an invalid
    // answer, and nothing run, until the view has set attached.
    QVariant syncRequest(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    // The same request without waiting: the answer comes with requestAnswered(code, result).
    void postRequest(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    QString requestFingerprint() { return syncRequest(9, int(Orsk::Sha1)).toString(); }
    // Set by the view once the session runs on a thread of its own.
    void setAttached(bool attached) { m_attached = attached; }
    bool isAttached() const { return m_attached; }

    // ---- SSH steps: neutral answers on sessions of other kinds ----
    Q_INVOKABLE QVariant authNone(const QByteArray& user = QByteArray());
    Q_INVOKABLE QVariant authPassword(const QByteArray& password, const QByteArray& user = QByteArray());
    Q_INVOKABLE QVariant authInteractive(const QVariant& answers = QVariant(), const QByteArray& user = QByteArray());
    Q_INVOKABLE QString authInteractiveInstruction();
    Q_INVOKABLE QString authInteractiveUser();
    // Logs in with the stored credentials; on failure reconnects and reports it.
    Q_INVOKABLE bool autoLogin();
    Q_INVOKABLE bool isAutoLogin() const;
    Q_INVOKABLE QString fingerprint(int type = Orsk::Sha1);
    Q_INVOKABLE QString knownFingerprint();
    Q_INVOKABLE int verifyKnownHost();
    Q_INVOKABLE int writeKnownHost();
    // Sizes below the least take the last announced size, then the screen's, then the options'.
    Q_INVOKABLE void openShell(const QByteArray& term = QByteArray(), int rows = 0, int columns = 0);
    Q_INVOKABLE QString hostName() const;
    Q_INVOKABLE QString hostAddress() const;
    Q_INVOKABLE QString serverBanner();
    Q_INVOKABLE QString opensshVersion();
    Q_INVOKABLE void checkControlCharacter() { parser.setCheckControl(); }

    // ---- control functions, most handed to the emulator ----
    Q_INVOKABLE void adjustScreenAlignment() { emulator->adjustScreenAlignment(); }
    Q_INVOKABLE bool allowScrollback() { return emulator->allowScrollback(); }
    Q_INVOKABLE void assignUserPreferredSupplementalSet(int type, const QByteArray& charset) { emulator->assignUserPreferredSupplementalSet(type, charset); }
    Q_INVOKABLE void backIndex() { emulator->backIndex(); }
    Q_INVOKABLE void backspace() { emulator->backspace(); }
    Q_INVOKABLE bool backspaceAsDelete() { return emulator->backspaceAsDelete(); }
    Q_INVOKABLE void bell() { emulator->bell(); }
    Q_INVOKABLE bool bracketedPasteMode() { return emulator->bracketedPasteMode(); }
    Q_INVOKABLE void carriageReturn() { emulator->carriageReturn(); }
    Q_INVOKABLE void changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes) { emulator->changeAttributesInRectangularArea(area, attributes); }
    Q_INVOKABLE void clearTabstop(int type = 0) { emulator->clearTabstop(type); }
    Q_INVOKABLE void copyRectangularArea(const QByteArray& area, const QByteArray& destination) { emulator->copyRectangularArea(area, destination); }
    Q_INVOKABLE void deleteCharacter(int count = 1) { emulator->deleteCharacter(count); }
    Q_INVOKABLE void deleteColumn(int count = 1) { emulator->deleteColumn(count); }
    Q_INVOKABLE void deleteLine(int count = 1) { emulator->deleteLine(count); }
    Q_INVOKABLE void doubleLineHeightBottom() { emulator->doubleLineHeightBottom(); }
    Q_INVOKABLE void doubleLineHeightTop() { emulator->doubleLineHeightTop(); }
    Q_INVOKABLE void doubleLineWidth() { emulator->doubleLineWidth(); }
    Q_INVOKABLE void enableFilterRectangle(const QByteArray& area) { emulator->enableFilterRectangle(area); }
    Q_INVOKABLE void enableLocatorReports(int mode, int unit = 0) { emulator->enableLocatorReports(mode, unit); }
    Q_INVOKABLE void endGuardedArea() { emulator->endGuardedArea(); }
    Q_INVOKABLE void enterAltKeypadMode() { emulator->enterAltKeypadMode(); }
    Q_INVOKABLE void enterAnsiMode() { emulator->enterAnsiMode(); }
    Q_INVOKABLE void eraseCharacter(int count = 1) { emulator->eraseCharacter(count); }
    Q_INVOKABLE void eraseLine(int type = 0) { emulator->eraseLine(type); }
    Q_INVOKABLE void eraseRectangularArea(const QByteArray& area) { emulator->eraseRectangularArea(area); }
    Q_INVOKABLE void eraseScreen(int type = 0) { emulator->eraseScreen(type); }
    Q_INVOKABLE void eraseSelectiveLine(int type = 0) { emulator->eraseSelectiveLine(type); }
    Q_INVOKABLE void eraseSelectiveScreen(int type = 0) { emulator->eraseSelectiveScreen(type); }
    Q_INVOKABLE void exitAltKeypadMode() { emulator->exitAltKeypadMode(); }
    Q_INVOKABLE void fillRectangularArea(const QByteArray& area, int character = 32) { emulator->fillRectangularArea(area, character); }
    Q_INVOKABLE void formFeed() { emulator->formFeed(); }
    Q_INVOKABLE void forwardIndex() { emulator->forwardIndex(); }
    Q_INVOKABLE void highlightTracking(int type, const QByteArray& area) { emulator->highlightTracking(type, area); }
    Q_INVOKABLE void horizontalTab() { emulator->horizontalTab(); }
    Q_INVOKABLE void insertCharacter(int count = 1) { emulator->insertCharacter(count); }
    Q_INVOKABLE void insertColumn(int count = 1) { emulator->insertColumn(count); }
    Q_INVOKABLE void insertLine(int count = 1) { emulator->insertLine(count); }
    Q_INVOKABLE bool keyboardLocked() { return emulator->keyboardLocked(); }
    Q_INVOKABLE void lineFeed() { emulator->lineFeed(); }
    Q_INVOKABLE void loadLeds(const QByteArray& types = "0") { emulator->loadLeds(types); }
    Q_INVOKABLE int marginBottom() { return emulator->marginBottom(); }
    Q_INVOKABLE int marginLeft() { return emulator->marginLeft(); }
    Q_INVOKABLE int marginRight() { return emulator->marginRight(); }
    Q_INVOKABLE int marginTop() { return emulator->marginTop(); }
    Q_INVOKABLE void mediaCopy(int action = 0) { emulator->mediaCopy(action); }
    Q_INVOKABLE void mediaCopyDec(int action) { emulator->mediaCopyDec(action); }
    Q_INVOKABLE void moveCursor(int line = 1, int column = 1) { emulator->moveCursor(line, column); }
    Q_INVOKABLE void moveCursorBackward(int count = 1) { emulator->moveCursorBackward(count); }
    Q_INVOKABLE void moveCursorColumn(int column = 1) { emulator->moveCursorColumn(column); }
    Q_INVOKABLE void moveCursorColumnBackward(int column = 1) { emulator->moveCursorColumnBackward(column); }
    Q_INVOKABLE void moveCursorColumnRelative(int column = 1) { emulator->moveCursorColumnRelative(column); }
    Q_INVOKABLE void moveCursorDown(int count = 1) { emulator->moveCursorDown(count); }
    Q_INVOKABLE void moveCursorForward(int count = 1) { emulator->moveCursorForward(count); }
    Q_INVOKABLE void moveCursorLine(int line = 1) { emulator->moveCursorLine(line); }
    Q_INVOKABLE void moveCursorLineBackward(int line = 1) { emulator->moveCursorLineBackward(line); }
    Q_INVOKABLE void moveCursorLineRelative(int line = 1) { emulator->moveCursorLineRelative(line); }
    Q_INVOKABLE void moveCursorNextLine(int count = 1) { emulator->moveCursorNextLine(count); }
    Q_INVOKABLE void moveCursorNextTabstop(int count = 1) { emulator->moveCursorNextTabstop(count); }
    Q_INVOKABLE void moveCursorPrecedingLine(int count = 1) { emulator->moveCursorPrecedingLine(count); }
    Q_INVOKABLE void moveCursorPrecedingTabstop(int count = 1) { emulator->moveCursorPrecedingTabstop(count); }
    Q_INVOKABLE void moveCursorUp(int count = 1) { emulator->moveCursorUp(count); }
    Q_INVOKABLE void movePagePositionAbsolute(int page = 1) { emulator->movePagePositionAbsolute(page); }
    Q_INVOKABLE void movePagePositionBackward(int pages = 1) { emulator->movePagePositionBackward(pages); }
    Q_INVOKABLE void movePagePositionRelative(int pages = 1) { emulator->movePagePositionRelative(pages); }
    Q_INVOKABLE bool newLineMode() { return emulator->newLineMode(); }
    Q_INVOKABLE void nextPage(int pages = 1) { emulator->nextPage(pages); }
    Q_INVOKABLE int originBottom() { return emulator->originBottom(); }
    Q_INVOKABLE int originLeft() { return emulator->originLeft(); }
    Q_INVOKABLE int originRight() { return emulator->originRight(); }
    Q_INVOKABLE int originTop() { return emulator->originTop(); }
    Q_INVOKABLE int page() { return emulator->page(); }
    Q_INVOKABLE int pages() { return emulator->pages(); }
    Q_INVOKABLE void precedingPage(int pages = 1) { emulator->precedingPage(pages); }
    Q_INVOKABLE void repeatCharacter(int count = 1) { emulator->repeatCharacter(count); }
    Q_INVOKABLE void reportDecDeviceStatus(const QByteArray& types) { emulator->reportDecDeviceStatus(types); }
    Q_INVOKABLE void reportDeviceAttributesOne() { emulator->reportDeviceAttributesOne(); }
    Q_INVOKABLE void reportDeviceAttributesThree() { emulator->reportDeviceAttributesThree(); }
    Q_INVOKABLE void reportDeviceAttributesTwo() { emulator->reportDeviceAttributesTwo(); }
    Q_INVOKABLE void reportDeviceStatus(const QByteArray& types) { emulator->reportDeviceStatus(types); }
    Q_INVOKABLE void reportTerminalParameters(int type = 0) { emulator->reportTerminalParameters(type); }
    Q_INVOKABLE void requestChecksumOfRectangularArea(int pid, const QByteArray& area) { emulator->requestChecksumOfRectangularArea(pid, area); }
    Q_INVOKABLE void requestDecMode(int mode) { emulator->requestDecMode(mode); }
    Q_INVOKABLE void requestDisplayedExtent() { emulator->requestDisplayedExtent(); }
    Q_INVOKABLE void requestLocatorPosition(int type = 0) { emulator->requestLocatorPosition(type); }
    Q_INVOKABLE void requestMode(int mode) { emulator->requestMode(mode); }
    Q_INVOKABLE void requestPresentationStateReport(int type) { emulator->requestPresentationStateReport(type); }
    Q_INVOKABLE void requestSelectionOrSetting(const QByteArray& type) { emulator->requestSelectionOrSetting(type); }
    Q_INVOKABLE void requestTerminalStateReport(int type = 0) { emulator->requestTerminalStateReport(type); }
    Q_INVOKABLE void requestUserPreferredSupplementalSet() { emulator->requestUserPreferredSupplementalSet(); }
    Q_INVOKABLE void requestXtermTerminfoData(const QByteArray& names) { emulator->requestXtermTerminfoData(names); }
    Q_INVOKABLE void resetDecMode(const QByteArray& modes) { emulator->resetDecMode(modes); }
    Q_INVOKABLE void resetHard() { emulator->resetHard(); }
    Q_INVOKABLE void resetMode(const QByteArray& modes) { emulator->resetMode(modes); }
    Q_INVOKABLE void resetSoft() { emulator->resetSoft(); }
    Q_INVOKABLE void resetWindowColor(int type, int index = -1) { emulator->resetWindowColor(type, index); }
    Q_INVOKABLE void restoreCursor() { emulator->restoreCursor(); }
    Q_INVOKABLE void restoreDecMode(const QByteArray& modes) { emulator->restoreDecMode(modes); }
    Q_INVOKABLE void restorePresentationState(int type, const QByteArray& state) { emulator->restorePresentationState(type, state); }
    Q_INVOKABLE void restoreTerminalState(int type, const QByteArray& state) { emulator->restoreTerminalState(type, state); }
    Q_INVOKABLE void reverseAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes) { emulator->reverseAttributesInRectangularArea(area, attributes); }
    Q_INVOKABLE void saveCursor() { emulator->saveCursor(); }
    Q_INVOKABLE void saveDecMode(const QByteArray& modes) { emulator->saveDecMode(modes); }
    Q_INVOKABLE void scrollCursorDown() { emulator->scrollCursorDown(); }
    Q_INVOKABLE void scrollCursorUp() { emulator->scrollCursorUp(); }
    Q_INVOKABLE void scrollDown(int count = 1) { emulator->scrollDown(count); }
    Q_INVOKABLE void scrollLeft(int count = 1) { emulator->scrollLeft(count); }
    Q_INVOKABLE void scrollNextLine() { emulator->scrollNextLine(); }
    Q_INVOKABLE void scrollRight(int count = 1) { emulator->scrollRight(count); }
    Q_INVOKABLE void scrollUp(int count = 1) { emulator->scrollUp(count); }
    Q_INVOKABLE void select7BitC1Control() { emulator->select7BitC1Control(); }
    Q_INVOKABLE void select8BitC1Control() { emulator->select8BitC1Control(); }
    Q_INVOKABLE void select94CharacterSet(uchar graphic, const QByteArray& charset) { emulator->select94CharacterSet(graphic, charset); }
    Q_INVOKABLE void select96CharacterSet(uchar graphic, const QByteArray& charset) { emulator->select96CharacterSet(graphic, charset); }
    Q_INVOKABLE void selectActiveStatusDisplay(int type = 0) { emulator->selectActiveStatusDisplay(type); }
    Q_INVOKABLE void selectAttributeChangeExtent(int type = 0) { emulator->selectAttributeChangeExtent(type); }
    Q_INVOKABLE void selectCharacterAttribute(int type = 0) { emulator->selectCharacterAttribute(type); }
    Q_INVOKABLE void selectGraphicRendition(const QByteArray& renditions) { emulator->selectGraphicRendition(renditions); }
    Q_INVOKABLE void selectLocatorEvents(const QByteArray& events) { emulator->selectLocatorEvents(events); }
    Q_INVOKABLE void selectNumberOfLinesOnScreen(int count) { emulator->selectNumberOfLinesOnScreen(count); }
    Q_INVOKABLE void selectStatusLineType(int type = 0) { emulator->selectStatusLineType(type); }
    Q_INVOKABLE void selectiveEraseRectangularArea(const QByteArray& area) { emulator->selectiveEraseRectangularArea(area); }
    Q_INVOKABLE void setAllowScrollback(bool allow) { emulator->setAllowScrollback(allow); }
    Q_INVOKABLE void setAnsiConformanceLevelOne() { emulator->setAnsiConformanceLevelOne(); }
    Q_INVOKABLE void setAnsiConformanceLevelThree() { emulator->setAnsiConformanceLevelThree(); }
    Q_INVOKABLE void setAnsiConformanceLevelTwo() { emulator->setAnsiConformanceLevelTwo(); }
    Q_INVOKABLE void setColumnsPerPage(int count = 0) { emulator->setColumnsPerPage(count); }
    Q_INVOKABLE void setConformanceLevel(int level, int mode = 0) { emulator->setConformanceLevel(level, mode); }
    Q_INVOKABLE void setCursorStyle(int style) { emulator->setCursorStyle(style); }
    Q_INVOKABLE void setDecMode(const QByteArray& modes) { emulator->setDecMode(modes); }
    Q_INVOKABLE void setHorizontalTabstop(int column = -1, bool tabstop = true) { emulator->setHorizontalTabstop(column, tabstop); }
    Q_INVOKABLE void setLeftRightMargins(int left = -1, int right = -1) { emulator->setLeftRightMargins(left, right); }
    Q_INVOKABLE void setLinesPerPage(int count = 24) { emulator->setLinesPerPage(count); }
    Q_INVOKABLE void setMarginBellVolume(int volume = 0) { emulator->setMarginBellVolume(volume); }
    Q_INVOKABLE void setMode(const QByteArray& modes) { emulator->setMode(modes); }
    Q_INVOKABLE void setTopBottomMargins(int top = -1, int bottom = -1) { emulator->setTopBottomMargins(top, bottom); }
    Q_INVOKABLE void setUserDefinedKeys(int clear, int lock, int modifier, const QByteArray& definition) { emulator->setUserDefinedKeys(clear, lock, modifier, definition); }
    Q_INVOKABLE void setWarningBellVolume(int volume = 0) { emulator->setWarningBellVolume(volume); }
    Q_INVOKABLE void setWindowAttributes(const QByteArray& attributes) { emulator->setWindowAttributes(attributes); }
    Q_INVOKABLE void setWindowColor(int type, const QByteArray& colors) { emulator->setWindowColor(type, colors); }
    Q_INVOKABLE void setWindowIcon(const QByteArray& name) { emulator->setWindowIcon(name); }
    Q_INVOKABLE void setWindowIconAndTitle(const QByteArray& name) { emulator->setWindowIconAndTitle(name); }
    Q_INVOKABLE void setWindowSize(int rows, int columns) { emulator->setWindowSize(rows, columns); }
    Q_INVOKABLE void setWindowTitle(const QByteArray& name) { emulator->setWindowTitle(name); }
    Q_INVOKABLE void setXtermTerminfoData(const QByteArray& name) { emulator->setXtermTerminfoData(name); }
    Q_INVOKABLE void shiftLockingOne() { emulator->shiftLockingOne(); }
    Q_INVOKABLE void shiftLockingOneRight() { emulator->shiftLockingOneRight(); }
    Q_INVOKABLE void shiftLockingThree() { emulator->shiftLockingThree(); }
    Q_INVOKABLE void shiftLockingThreeRight() { emulator->shiftLockingThreeRight(); }
    Q_INVOKABLE void shiftLockingTwo() { emulator->shiftLockingTwo(); }
    Q_INVOKABLE void shiftLockingTwoRight() { emulator->shiftLockingTwoRight(); }
    Q_INVOKABLE void shiftLockingZero() { emulator->shiftLockingZero(); }
    Q_INVOKABLE void shiftSingleThree() { emulator->shiftSingleThree(); }
    Q_INVOKABLE void shiftSingleTwo() { emulator->shiftSingleTwo(); }
    Q_INVOKABLE void singleLineWidth() { emulator->singleLineWidth(); }
    Q_INVOKABLE void startGuardedArea() { emulator->startGuardedArea(); }
    Q_INVOKABLE void testConfidence(const QByteArray& types) { emulator->testConfidence(types); }
    Q_INVOKABLE void verticalTab() { emulator->verticalTab(); }
    Q_INVOKABLE void vt52EnterGraphicsMode() { emulator->vt52EnterGraphicsMode(); }
    Q_INVOKABLE void vt52ExitGraphicsMode() { emulator->vt52ExitGraphicsMode(); }
    Q_INVOKABLE void vt52Identify() { emulator->vt52Identify(); }
    Q_INVOKABLE bool vt52Mode() { return emulator->vt52Mode(); }
    Q_INVOKABLE void vt52MoveCursor(uchar line, uchar column) { emulator->vt52MoveCursor(line, column); }
    Q_INVOKABLE int windowColumns() { return emulator->windowColumns(); }
    Q_INVOKABLE QString windowIcon() { return emulator->windowIcon(); }
    Q_INVOKABLE int windowRows() { return emulator->windowRows(); }
    Q_INVOKABLE QString windowTitle() { return emulator->windowTitle(); }

public slots:
    void onReadyRead();

signals:
    // Requests other threads emit on the session (the session's thread handles them).
    void asyncMessage(int sessionMessage, QVariant wParam, QVariant lParam);
    void syncMessage(int sessionMessage, QVariant wParam, QVariant lParam, QVariant& result);
    void postedMessage(int sessionMessage, QVariant wParam, QVariant lParam);
    void requestAnswered(int sessionMessage, QVariant result);

    void charsetChanged(QByteArray name);
    void error(int code, QString info);
    void stateChanged(Orsk::SessionState state, QVariant info);
    // The bridge reached a SuperBridge::ConnectStep while it connects; emitted on the session's
    // thread while the step keeps it busy, so only receivers on other threads hear it in time.
    void stepReached(int step);
    // The connection, or the attempt to make it, is over: the shell's exit status, the host's
    // close, a failure or the user's disconnect, as the line the screen shows for it says. Once
    // per connection.
    void ended(QString reason);
    // The host rang the bell (with both bell volumes on).
    void bellRung();
    void screenChanged(TerminalSnapshotRef snapshot);
    void scrollbackCleared();
    void windowResized(int rows, int columns);
    void windowTitleChanged(QString title);
    // What the host asks of the view's display and window.
    void screenReversed(bool reversed);
    void setCaretStyle(bool blink, int shape);
    void setCaretVisible(bool visible);
    void setCursorShape(int shape);
    void setScrollBarVisible(bool visible);
    void setWindowState(int state);
    void moveWindow(QPoint position);

protected:
    // options: owned from here on. kit: the defaults behind the options; null reads none.
    SuperSession(JsonSettings* options, const CTerminalConfig* kit);

    TerminalGrammarRef protocolPattern; // set by kinds that speak a protocol in-band
    // A number option: the record's value, else the kit's, else fallback when neither holds a
    // number (a boolean, a word); a number outside low..high is moved to the nearer end.
    int numberOption(const char* key, int low, int high, int fallback) const;
    // The port to connect to: the option's when it is a number of 0..65535, else standard (a
    // port beyond the range would otherwise be cut to some other port).
    quint16 portOption(quint16 standard) const;
    SshBridge* sshBridge() const;

    QString sshFolder;                       // where SSH bridges keep known_hosts
    int lastRows = -1;                       // the window size last announced to the host
    int lastColumns = -1;
    std::atomic<bool> autoLoginFailed{false}; // until the bridge next reports HostAuthed

private:
    class Host;
    void printText(const QByteArray& bytes) override;
    void printText(const char* bytes, int length) override;
    void invokeAction(const QByteArray& action, const QMap<QByteArray, QByteArray>& parameters, bool protocol) override;
    int bindAction(const ControlSequenceTable::Decoded& decoded) override;
    void callBound(int handle, const char* subject, const ControlSequenceTable::Decoded& decoded) override;
    int prepareAction(const QByteArray& name, const QMap<QByteArray, QByteArray>& parameters) override;
    void callPrepared(int handle) override;
    bool eightBitControls() const override;
    int characterLength(const char* bytes, int available) const override;
    QVariant optionLocked(const QString& name) const;
    SshBridge* makeSshBridge();
    void handleAsyncMessage(int code, const QVariant& wParam, const QVariant& lParam);
    void handleSyncMessage(int code, const QVariant& wParam, const QVariant& lParam, QVariant& result);
    void reportFocus(bool focusIn);
    void onBridgeState(Orsk::SessionState state, const QVariant& info);
    // Shows the end of a connection that had come up on a line of its own and reports it once.
    void endConnection(const QString& reason);
    std::optional<QJsonObject> storedCredentials() const;
    bool failAutoLogin();

    // What received data may call by a name, looked up once per name on the session's thread.
    struct Dispatch {
        bool terminal = false; // a control function
        bool protocol = false; // a protocol negotiation, for the in-band pattern only
        Overloads overloads;
    };
    const Dispatch& dispatchFor(const QByteArray& name);
    static std::vector<BoundControlCalls::Direct> directControlCalls();

    const CTerminalConfig* kit;
    std::unique_ptr<Host> host;
    std::shared_ptr<const ScreenLocator> locator; // under lock
    std::unique_ptr<TerminalEmulator> emulator;
    QPointer<SuperBridge> m_bridge;
    JsonSettings* options = nullptr;
    TerminalDefinitionRef definition;
    QTextCodec* m_codec = nullptr;
    const CallbackEncoding* encoding = nullptr;
    QTimer* keepAliveTimer = nullptr;
    QTimer* refreshTimer = nullptr;
    std::atomic<int> refreshDelay{10};
    int m_scrollbackLimit = 0;
    TerminalParser parser{this};
    ActionParser action;
    QHash<QByteArray, Dispatch> dispatchCache;
    BoundControlCalls boundCalls;
    std::vector<PreparedCall> preparedCalls; // by the handles prepareAction gave
    mutable SpinLock lock;
    std::atomic<bool> m_attached{false};
    std::atomic<qint64> m_localProcess{0};
    bool m_live = false; // the bridge began connecting and has not ended since
    bool m_over = false; // the connection ended and no new bridge was made since
};
