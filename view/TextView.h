#pragma once
// The script-facing text widget. Every method turns into one or two numbered editor messages
// sent through the editor widget it owns; the widget's watcher operations turn the engine's
// events into signals, emitted only while something listens, and the engine is told which
// events to produce through its notification mask, kept in step with the connected signals.
// Its "text.*" options come from the layered configuration and follow later changes.
//
// Scripts reach no address through it: the message entry, the document, codec and encoding
// accessors are neither slots nor invokable, and no invokable takes or returns a pointer.
//
// GUI thread only.

#include "services/Orsk.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "view/EngineEditWatcher.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

struct CallbackEncoding;
class EngineEditBase;
class Grep;
class KitWindow;
class Language;
class MessageBar;
class QMimeData;
class QTextCodec;
class QTimer;

class TextView : public QWidget, public EngineEditWatcher
{
    Q_OBJECT
    Q_PROPERTY(int caretColumn READ caretColumn)
    Q_PROPERTY(qlonglong caretLine READ caretLine)
    Q_PROPERTY(int caretLineOffset READ caretLineOffset)
    Q_PROPERTY(qlonglong caretPosition READ caretPosition)
    Q_PROPERTY(qlonglong scrollLeft READ scrollLeft WRITE setScrollLeft)
    Q_PROPERTY(qlonglong scrollTop READ scrollTop WRITE setScrollTop)

public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    EngineEditBase* editor() const { return m_editor; }
    // Runs a numbered message on the engine. Virtual so that a derived view may watch the
    // traffic; never a slot or an invokable method.
    virtual QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    // The same message by name, as the program's own code sends it; the number form stays for
    // scripts and recorded macros.
    QVariant send(Message message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant())
    {
        return send(int(message), wParam, lParam);
    }
    // Adds widget to the view's page stack when it is not there yet and shows it in place of
    // whatever page was shown (the editor is the first page).
    void setCurrentWidget(QWidget* widget);

    // ---- Virtual operations ----
    // "hexadecimal" for a binary document, else the display name of the document's codec.
    Q_INVOKABLE virtual QString encoding();
    // Formats the selections; a plain text view has nothing to format.
    virtual void formatSelection();
    // Writes the document; each answers the path written, empty when nothing was written.
    Q_INVOKABLE virtual QString save();
    Q_INVOKABLE virtual QString saveAs(const QString& url = QString());
    // Writes the document, or the main selection, to url (asked for when empty); asFile marks
    // the document saved afterwards. A failure shows an error bar and answers "".
    virtual QString saveTo(const QString& url, bool selectionOnly, bool asFile);
    // The title of the save dialog that saveTo shows: empty (the dialog's own "Save As") when
    // the document becomes the file, else what is written.
    static QString saveDialogTitle(bool selectionOnly, bool asFile);

    // ---- Script interface ----
    Q_INVOKABLE void activateNextSelection();
    Q_INVOKABLE void activatePreviousSelection();
    Q_INVOKABLE void addScrollbarMark(const QString& name, const QString& style, const QVariantList& lines);
    Q_INVOKABLE void appendText(qlonglong position, const QByteArray& text, bool scroll = false);
    Q_INVOKABLE void cancelAutoComplete();
    Q_INVOKABLE void cancelMultipleSelections();
    Q_INVOKABLE void cancelSelection();
    Q_INVOKABLE void cancelSnippetMode();
    Q_INVOKABLE bool canExpandSnippet();
    Q_INVOKABLE bool canRedo();
    Q_INVOKABLE bool canUndo();
    Q_INVOKABLE uint charAt(qlonglong position);
    Q_INVOKABLE uint charCodeAt(qlonglong position);
    Q_INVOKABLE void commitAutoComplete();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void dropSelection(int index = -1);
    Q_INVOKABLE Orsk::Eol eol();
    Q_INVOKABLE QString eolString(int line = -1);
    Q_INVOKABLE void exchangeCaretAnchor();
    Q_INVOKABLE bool expandSnippet();
    // Ask the kit window's search for the next or previous match: of the selection's text with
    // useSelection (nothing happens when the selection is empty), else of the search's text.
    Q_INVOKABLE void findNext(bool useSelection = false);
    Q_INVOKABLE void findPrevious(bool useSelection = false);
    Q_INVOKABLE void gotoLine(qlonglong line, Orsk::ScreenLocation location = Orsk::CenterLocation);
    Q_INVOKABLE void gotoPosition(qlonglong position);
    // The engine's focus flag.
    Q_INVOKABLE bool hasFocus();
    Q_INVOKABLE bool hasNextSnippetStop();
    Q_INVOKABLE bool hasPreviousSnippetStop();
    Q_INVOKABLE int indentSize();
    Q_INVOKABLE void invertSelection();
    Q_INVOKABLE bool isAutoCompleteVisible();
    Q_INVOKABLE bool isBinary();
    Q_INVOKABLE bool isHexMode();
    Q_INVOKABLE bool isOvertypeEnabled();
    Q_INVOKABLE bool isReadOnly();
    Q_INVOKABLE bool isSelectionEmpty();
    Q_INVOKABLE bool isSnippetMode();
    Q_INVOKABLE void jumpToNextSnippetStop();
    Q_INVOKABLE void jumpToPreviousSnippetStop();
    Q_INVOKABLE qlonglong length();
    Q_INVOKABLE int lineCount();
    Q_INVOKABLE qlonglong lineEnd(int line);
    Q_INVOKABLE qlonglong lineStart(int line);
    // The document line at a point of the text area; -1 outside the text.
    Q_INVOKABLE int lineFromPoint(const QPoint& point);
    Q_INVOKABLE int lineFromPosition(qlonglong position);
    Q_INVOKABLE QString lineText(int line);
    Q_INVOKABLE void lockSelection();
    Q_INVOKABLE QVariantMap margin(const QByteArray& name);
    Q_INVOKABLE QStringList margins();
    // type names a caret unit ("char", "word", "line", ...).
    Q_INVOKABLE void moveTo(const QByteArray& type, int count = 1);
    Q_INVOKABLE void selectTo(const QByteArray& type, int count = 1);
    Q_INVOKABLE void selectColumnTo(const QByteArray& type, int count = 1);
    Q_INVOKABLE qlonglong positionFromLine(int line, int column);
    Q_INVOKABLE qlonglong positionFromPoint(const QPoint& point);
    Q_INVOKABLE void removeMargin(const QByteArray& name);
    Q_INVOKABLE void removeScrollbarMark(const QString& name);
    Q_INVOKABLE void resetZoom();
    Q_INVOKABLE QString saveCopyAs(const QString& url = QString());
    Q_INVOKABLE QString saveSelectionAs(const QString& url = QString());
    // The name of the document's language; "Plain Text" without one.
    Q_INVOKABLE QString scheme();
    Q_INVOKABLE void scrollLineDown();
    Q_INVOKABLE void scrollLineUp();
    Q_INVOKABLE qlonglong selectionAnchorP(int index = -1);
    Q_INVOKABLE qlonglong selectionCaretP(int index = -1);
    Q_INVOKABLE qlonglong selectionEndP(int index = -1);
    Q_INVOKABLE qlonglong selectionStartP(int index = -1);
    Q_INVOKABLE int selectionCount();
    // What the selections hold, for the status bar: {"count": ranges, "characters": characters
    // selected (not bytes), "rectangle": bool}, and for a rectangle its "lines" and "columns".
    Q_INVOKABLE QVariantMap selectionMeasure();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectWord();
    Q_INVOKABLE void selectLine();
    Q_INVOKABLE void selectPair();
    Q_INVOKABLE void selectFold();
    Q_INVOKABLE void selectScope();
    Q_INVOKABLE void selectIndentation();
    Q_INVOKABLE void selectParagraph();
    // NATIVE is LF here. Emits eolChanged when the line end changes.
    Q_INVOKABLE void setEol(Orsk::Eol eol);
    Q_INVOKABLE void setEolVisible(bool visible);
    Q_INVOKABLE void setHexBase(int base);
    Q_INVOKABLE void setHexMode(bool hexMode);
    // These three emit indentChanged when the engine reports a change.
    Q_INVOKABLE void setIndentSize(int size);
    Q_INVOKABLE void setTabSize(int size);
    Q_INVOKABLE void setUseTabPosition(Orsk::TextPosition position);
    Q_INVOKABLE void setMargin(const QVariant& margin);
    Q_INVOKABLE void setOvertypeEnabled(bool enabled);
    Q_INVOKABLE void setUseTabStop(bool use);
    Q_INVOKABLE void setZoomFactor(int factor);
    Q_INVOKABLE void splitSelection();
    Q_INVOKABLE QByteArray subData(qlonglong start, qlonglong end = -1);
    Q_INVOKABLE QString subString(qlonglong start, qlonglong end = -1);
    Q_INVOKABLE void switchStreamColumn();
    Q_INVOKABLE int tabSize();
    Q_INVOKABLE bool unfoldPosition(qlonglong position);
    // Converts every line end of the document; emits eolChanged.
    Q_INVOKABLE virtual void unifyEol(Orsk::Eol eol);
    Q_INVOKABLE Orsk::TextPosition useTabPosition();
    Q_INVOKABLE bool useTabStop();
    Q_INVOKABLE qlonglong visibleLineFromPosition(qlonglong position);
    Q_INVOKABLE qlonglong wordStart(qlonglong position, bool onlyWord = true);
    Q_INVOKABLE qlonglong wordEnd(qlonglong position, bool onlyWord = true);
    Q_INVOKABLE Orsk::WrapMode wrapMode();
    Q_INVOKABLE int zoomFactor();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();

    // ---- Properties ----
    // Cached until the content or the selection changes.
    qlonglong caretPosition();
    qlonglong caretLine();
    int caretColumn();
    int caretLineOffset();
    qlonglong scrollLeft();
    void setScrollLeft(qlonglong value);
    qlonglong scrollTop();
    void setScrollTop(qlonglong value);

    // ---- For views and windows (not for scripts) ----
    void clearAll();
    // Inserts text at position in an undo group of that name; the flags go to the engine.
    void insertTextAt(qlonglong position, bool first, bool second, const QByteArray& text, const QByteArray& undoName);
    // Appends also to a read-only view, which stays read-only.
    void forceAppendText(qlonglong position, const QByteArray& text);
    DocumentRef documentPointer();
    // Shows another view's document (split views).
    void setDocumentPointer(const DocumentRef& document);
    // Null when the document has none.
    QTextCodec* textCodec();
    const CallbackEncoding* textEncoding();
    void setTextEncoding(const CallbackEncoding* encoding);
    // The main selection decoded with the document's codec.
    QString selectionText();
    // Read-only mode also stops undo collection; setReadOnly leaves it alone.
    void setReadOnlyMode(bool readOnly);
    void setReadOnly(bool readOnly);
    bool isModified();
    bool isHugeFile();
    void setSavePoint();
    QByteArray saveSelectionState();
    void restoreSelectionState(const QByteArray& state);
    // The engine's focus, or for a kit view: it holds the focus widget or is its kit's current view.
    bool hasViewFocus();
    // The prefix "text.*" options are looked up under: the view's own, else its kit window's
    // kit name (kept from then on), else empty.
    QByteArray optionPrefix();
    void setOptionPrefix(const QByteArray& prefix) { m_optionPrefix = prefix; }

    // ---- Auto-complete ----
    // Opens completion 100 ms after a character was typed or deleted where the engine allows
    // it, unless an input-method composition is running or the caret moves meanwhile.
    void scheduleAutoComplete();

    // ---- Options ----
    // The option "text.<name>" for this view: "<prefix>.text.<name>", then "text.<name>", then
    // defaultValue. A key outside "text." gives an invalid value.
    QVariant option(const QByteArray& key, const QVariant& defaultValue = QVariant());
    // Reads every construction option and hands it to its setter, in a fixed order.
    void applyOptions();
    // The caret's blink and shape from the options (a terminal's program may have changed them).
    void applyCaretOptions();
    void setAlternatingLineColors(bool on);
    void setAlternatingHexColumnColors(bool on);
    void setCaretBlink(bool on);
    void setCaretPeriod(int milliseconds);
    void setCaretShape(int shape);
    void setCaretWidth(int width);
    void setColumnMarkerColumns(const QVariantList& columns);
    void setColumnMarkerStyle(int style);
    void setColumnMarkerVisible(bool visible);
    void setHexColumns(int columns);
    void setHexDivisionColumns(int columns);
    void setHexGroupChars(int chars);
    void setHiddenMargins(const QStringList& names);
    void setHighlightCaretLine(bool on);
    void setIndentGuideStyle(int style);
    void setIndentGuideVisible(bool visible);
    void setLineSpaceFactor(float factor);
    // Replaces every margin, then hides those "text.hiddenMargins" names.
    void setMargins(const QVariantList& margins);
    void setMultipleCaretEnabled(bool on);
    void applyThemeScheme();
    void setVirtualSpaceEnabled(bool on);
    void setWhiteSpaceVisibility(int visibility);
    // On: column and mode from "text.wrapColumn" and "text.wrapMode"; off: no wrap.
    void setWrapEnabled(bool on);
    void setWrapColumn(int column);
    // 1 wraps at characters, anything else at words.
    void setWrapMode(int mode);
    void setWrapSymbolVisible(bool visible);
    void setKeyMode(Orsk::KeyMode mode);
    // Gives the document another language (may be null); answers the previous one and emits
    // schemeChanged when it changed.
    const Language* setLanguage(const Language* language);
    void setScrollMode(int mode);
    // One selection from anchor to caret; scripts place the caret with it, since gotoLine and
    // gotoPosition only scroll.
    Q_INVOKABLE void setSelection(qlonglong caret, qlonglong anchor);
    // Whether the word at the caret is highlighted: the option and the language allow it.
    bool isCaretWordHighlighted();
    // Forgets the cached "text.highlightPair" (pair) or "text.highlightFold" value; the next
    // use reads the option again.
    void clearHighlightOption(bool pair);
    // The number of options that follow a live change.
    static int liveOptionCount();

    // ---- Messages and search ----
    // An error bar of level ErrorMessage: the title in bold (it is markup), then text, which is
    // escaped; line breaks become "<br>". A kit view shows it in every view of its document.
    void showErrorMessage(const QString& id, const QString& title, const QString& text, uint buttons);
    // A new message bar above the text, showing message.
    MessageBar* createMessageBar(const QVariantMap& message);
    // The bar "MemoryErrorMessage": a command could not get the memory it needed.
    void reportOutOfMemory();
    // Runs a request of the search pane: find all and replace all at once, other actions one step.
    void runSearch(Grep* request);
    // Highlights every match of pattern (none clears); keepScope keeps the search scope.
    void highlightSearch(bool keepScope, const OnigRegexHandle& pattern);
    void resetIncrementalSearch();

    // ---- Watcher operations ----
    void onCallTipClicked(int button) override;
    void onCharAdded(int ch, qlonglong position, qlonglong length) override;
    void onCompleterCancelled() override;
    void onCompleterCharDeleted() override;
    void onCompleterSelected(qlonglong position, QByteArray text) override;
    void onContainerChanged(int reasons) override;
    void onDecorationChanged(qlonglong start, qlonglong end) override;
    void onDecorationDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onDecorationPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onDecorationReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onFocusIn() override;
    void onFocusOut() override;
    void onHighlightFound() override;
    void onHighlightMarked() override;
    void onHighlightWordUnderCaret() override;
    void onHotSpotDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onHotSpotPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onHotSpotReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onHoverEnter(QPoint point, qlonglong position) override;
    void onHoverLeave(QPoint point, qlonglong position) override;
    void onMacroRecorded(int message, QVariant wParam, QVariant lParam) override;
    void onMarginClicked(int margin, int line, Qt::KeyboardModifiers modifiers) override;
    void onMarginMarkerAdded(int line) override;
    void onMarginMarkerRemoved(int line) override;
    void onMarginStyleChanged(int line) override;
    void onMarginTextChanged(int line) override;
    void onMouseDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onMousePressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onMouseReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override;
    void onNavigated(qlonglong position, qlonglong rangeStart, qlonglong rangeEnd) override;
    void onPainted() override;
    void onPasted(qlonglong position, qlonglong length) override;
    void onSaveStateChanged(bool dirty) override;
    void onSchemeAnsiStyleChanged(qlonglong start, qlonglong end) override;
    void onSchemeFoldChanged() override;
    void onSchemeOutlineChanged() override;
    void onSchemePairChanged() override;
    void onSchemeScopeChanged(qlonglong start, qlonglong end) override;
    void onShownLinesChanged(int topLine, int bottomLine) override;
    void onTextChanged(qlonglong position, qlonglong inserted, qlonglong removed, int lines) override;
    void onTextMultiChanged(qlonglong start, qlonglong end, qlonglong inserted, qlonglong removed, int lines,
                            qlonglong count) override;
    void onTryModifyReadOnly() override;
    void onUserListCancelled(int listType) override;
    void onUserListCharDeleted(int listType) override;
    void onUserListSelected(int listType, qlonglong position, QByteArray text) override;
    void onZoomed(int factor) override;
    QAbstractItemModel* outlineModel() override;
    int outlineItemAt(qlonglong position) override;
    void gotoOutlineItem(int index) override;
    void activateOutlineItem(int index) override;
    void scheduleOutlineModelChanged(int delay) override;

    // The notification bit of a signal's method index; -1 for a signal without one.
    static int notificationBit(int methodIndex);

signals:
    void aboutToCopy(QMimeData* data);
    void aboutToDrop(QByteArray text);
    void aboutToPaste(QByteArray text);
    void callTipClicked(int button);
    void caretPositionChanged();
    void charAdded(int ch, qlonglong position, qlonglong length);
    void completerCancelled();
    void completerCharDeleted();
    void completerSelected(qlonglong position, QByteArray text);
    void containerChanged(int reasons);
    void decorationChanged(qlonglong start, qlonglong end);
    void decorationDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void decorationPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void decorationReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void encodingChanged(QString encoding);
    void eolChanged(Orsk::Eol eol);
    void focusIn();
    void focusOut();
    void highlightFoldRequested();
    void highlightFound();
    void highlightMarked();
    void highlightOutlineRequested();
    void highlightPairRequested();
    void highlightWordUnderCaret();
    void hotSpotDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void hotSpotPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void hotSpotReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void hoverEnter(QPoint point, qlonglong position);
    void hoverLeave(QPoint point, qlonglong position);
    void indentChanged(Orsk::TextPosition useTabPosition, int indentSize, int tabSize);
    // The arguments are plain values (numbers, texts, bytes), never addresses.
    void macroRecorded(int message, QVariant wParam, QVariant lParam);
    void marginClicked(int margin, int line, Qt::KeyboardModifiers modifiers);
    void marginMarkerAdded(int line);
    void marginMarkerRemoved(int line);
    void marginStyleChanged(int line);
    void marginTextChanged(int line);
    void mouseDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void mousePressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void mouseReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);
    void navigated(qlonglong position, qlonglong rangeStart, qlonglong rangeEnd);
    void outlineModelChanged();
    void outlineModelCleared();
    void painted();
    void pasted(qlonglong position, qlonglong length);
    void saveStateChanged(bool dirty);
    void schemeAnsiStyleChanged(qlonglong start, qlonglong end);
    void schemeChanged(QString scheme);
    void schemeFoldChanged();
    void schemeOutlineChanged();
    void schemePairChanged();
    void schemeScopeChanged(qlonglong start, qlonglong end);
    void shownLinesChanged(int topLine, int bottomLine);
    void textChanged(qlonglong position, qlonglong inserted, qlonglong removed, int lines);
    void textMultiChanged(qlonglong start, qlonglong end, qlonglong inserted, qlonglong removed, int lines,
                          qlonglong count);
    void tryModifyReadOnly();
    void userListCancelled(int listType);
    void userListCharDeleted(int listType);
    void userListSelected(int listType, qlonglong position, QByteArray text);
    void zoomed(int factor);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;
    // A plain text view shows no context menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Resets the engine's failure status; failed() then tells whether a message since failed.
    void clearFailure();
    int failure();

private slots:
    void onOptionChanged(const QByteArray& name, const QVariant& value);

private:
    // Emits Signal with args only while something is connected to it.
    template <auto Signal, typename... Args>
    void emitIfConnected(Args&&... args);
    void onStackChanged(int index);
    // Clears the mask bits of disconnected signals that have no receivers left.
    void clearUnusedBits();
    void highlightPair();
    void highlightFold();
    bool highlightOption(QVariant& cache, const char* key);
    void findAgain(bool forward, bool useSelection);
    void completionStep();
    // The search status text and its level (Orsk::MessageLevel).
    QString searchStatus(int& level);
    void showSearchStatus(bool evenEmpty);
    QTimer* singleShotTimer(QTimer*& timer, void (TextView::*timeout)());
    void caretWordTimeout();
    void markTimeout();
    void outlineTimeout();
    void searchStatusTimeout();
    void resetCaretCaches();
    QByteArray decodedBytes(const QVariant& value) const;

    QByteArray m_optionPrefix;
    EngineEditBase* m_editor = nullptr;
    QVariant m_foldOption;
    QVariant m_spareOption;
    QVariant m_pairOption;
    QTimer* m_completionTimer = nullptr;
    qint64 m_completionPosition = -1;
    QTimer* m_caretWordTimer = nullptr;
    QTimer* m_markTimer = nullptr;
    QTimer* m_outlineTimer = nullptr;
    QTimer* m_searchStatusTimer = nullptr;
    int m_caretColumn = -1;
    qint64 m_caretLine = -1;
    int m_caretLineOffset = -1;
    qint64 m_caretPosition = -1;
    // Bits whose signals lost a connection, checked on the next turn of the event loop.
    qulonglong m_disconnectedBits = 0;
    // Keeps the outline model handed to the outline pane alive until the next one is asked for.
    OutlineModelRef m_outlineModel;
};
