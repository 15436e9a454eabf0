/*
 * Puts a widget with plain, script-callable methods in front of the text engine. A typical
 * operation packs its arguments into variants, passes them through send() to the editor widget and
 * converts the variant that comes back, so text, selection and line ends are asked for rather than
 * mirrored here. The caret values are the exception: they are cached in the view, and
 * caretPosition() checks them against the engine before they are used. Saving funnels into
 * saveTo(), and repeated searches go to the kit window. The constructor has to create the editor
 * before anything else sends a message.
 */
#include "view/TextView.h"

#include "editor/EngineMessages.h"
#include "services/OptionChanges.h"
#include "document/EncodingNames.h"
#include "lang/Language.h"
#include "editor/LoadChunk.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "widgets/KitHost.h"
#include "widgets/ViewHost.h"

#include <QAction>
#include <QMimeData>
#include <QStackedLayout>
#include <QTextCodec>
#include <QVBoxLayout>

#include <string>

namespace {

// Scripts and queued signals pass the shared enumerations and the history actions by name.
void registerScriptTypes()
{
    // The initialiser of a function-local static runs once per process, so the registrations
    // happen with the first view and later views skip them.
    static const bool registered = [] {
        // The quoted names must match the spelling used in signal and slot signatures, because a
        // queued connection looks its argument types up by that text.
        qRegisterMetaType<QAction*>("QAction*");
        qRegisterMetaType<Orsk::Eol>("Orsk::Eol");
        qRegisterMetaType<Orsk::KeyMode>("Orsk::KeyMode");
        qRegisterMetaType<Orsk::ScreenLocation>("Orsk::ScreenLocation");
        qRegisterMetaType<Orsk::TextPosition>("Orsk::TextPosition");
        qRegisterMetaType<Orsk::WrapMode>("Orsk::WrapMode");
        return true;
    }();
    // The value is never read; it exists to trigger the initialiser, and this keeps the compiler
    // from warning about it.
    Q_UNUSED(registered);
}

} // namespace

// The order matters: the editor comes first because every message goes through it, then the page
// stack that setCurrentWidget() searches for, then the connections, and last the messages that set
// the starting state.
TextView::TextView(QWidget* parent) : QWidget(parent)
{
    registerScriptTypes();
    setObjectName(QStringLiteral("TextView"));
    m_editor = new EngineEditBase(this);

    auto* stack = new QStackedLayout();
    // Connected before the first page is added, because adding a page to an empty stack already
    // makes it current and emits currentChanged. Connected later, the view would start without a
    // focus proxy. The slot relies on sender(), which needs a direct call.
    connect(stack, &QStackedLayout::currentChanged, this, &TextView::onStackChanged, Qt::DirectConnection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stack has to be inside the outer layout before setCurrentWidget() is called, since that
    // method finds it by walking the layout and returns silently when there is none.
    layout->addLayout(stack);
    setCurrentWidget(m_editor);

    connect(m_editor, &EngineEditBase::aboutToCopy, this, &TextView::aboutToCopy);
    connect(m_editor, &EngineEditBase::aboutToDrop, this, &TextView::aboutToDrop);
    connect(m_editor, &EngineEditBase::aboutToPaste, this, &TextView::aboutToPaste);
    // After the failed command has returned: a bar is not built in the middle of a paint or a
    // key press.
    connect(m_editor->engine(), &EngineQt::ranOutOfMemory, this, &TextView::reportOutOfMemory, Qt::QueuedConnection);
    // Several requests within one turn of the event loop run once.
    connect(this, &TextView::highlightPairRequested, this, &TextView::highlightPair,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &TextView::highlightFoldRequested, this, &TextView::highlightFold,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // applyOptions() below reads the starting values; this connection delivers the changes made
    // after that.
    connect(OptionChanges::instance(), &OptionChanges::optionChanged, this, &TextView::onOptionChanged);

    // Mode 0 is what isBinary() tests for, so a new view starts as text. While the constructor
    // runs, virtual calls stop at TextView, so an override of send() in a derived view does not
    // see these first messages.
    send(Message::setViewMode, 1);
    // A new view refuses edits and collects no undo steps until setReadOnlyMode(false) turns both
    // on together.
    setReadOnlyMode(true);
    applyOptions();
}

// Nothing is deleted by hand: the editor and the layouts are Qt children of this widget and go
// with it.
TextView::~TextView() = default;

// The overload that takes a Message converts it to its number and ends up here, so overriding this
// one method is enough to see the traffic of both forms.
QVariant TextView::send(int message, const QVariant& wParam, const QVariant& lParam)
{
    return m_editor->send(message, wParam, lParam);
}

// Does nothing for a null widget or when no stack is found. A page that was added earlier is only
// raised, never added twice.
void TextView::setCurrentWidget(QWidget* widget)
{
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    if (!layout || !widget)
        return;
    // Searched for by type rather than taken from a fixed index, so the stack is still found when
    // other items, such as a bar above the text, sit before it in the layout.
    QStackedLayout* stack = nullptr;
    for (int i = 0; i < layout->count() && !stack; ++i)
        stack = qobject_cast<QStackedLayout*>(layout->itemAt(i)->layout());
    if (!stack)
        return;
    if (stack->indexOf(widget) < 0)
        stack->addWidget(widget);
    stack->setCurrentWidget(widget);
}

// Hands keyboard focus given to the view on to the page now shown. When the stack runs empty the
// index is -1, widget() gives null and the proxy is removed.
void TextView::onStackChanged(int index)
{
    auto* stack = qobject_cast<QStackedLayout*>(sender());
    setFocusProxy(stack ? stack->widget(index) : nullptr);
}

// The empty body leaves the event accepted. QWidget's own handler ignores it, which would pass the
// request on to the parent widget.
void TextView::contextMenuEvent(QContextMenuEvent*) {}

void TextView::clearFailure()
{
    send(Message::setFailureStatus, 0);
}

int TextView::failure()
{
    // clearFailure() stores 0, so a caller clears first, sends its messages and then compares this
    // with 0.
    return send(Message::failureStatus).toInt();
}

QByteArray TextView::decodedBytes(const QVariant& value) const
{
    // A std::string is a custom type to QVariant, and toByteArray() would give an empty array for
    // it. fromStdString() goes by length, so zero bytes inside the data survive.
    if (value.userType() == qMetaTypeId<std::string>())
        return QByteArray::fromStdString(value.value<std::string>());
    return value.toByteArray();
}

// ---- Virtual operations ----

QString TextView::encoding()
{
    // Binary is tested first, so a codec that the document may still have does not decide the
    // name. A text document without a codec answers a null string.
    if (isBinary())
        return QStringLiteral("hexadecimal");
    QTextCodec* codec = textCodec();
    return codec ? codecDisplayName(QString::fromLatin1(codec->name())) : QString();
}

void TextView::formatSelection() {}

QString TextView::save()
{
    // The empty address leaves saveTo() to ask for one. saveAs() is virtual, so a derived view
    // that overrides it changes save() as well.
    return saveAs(QString());
}

QString TextView::saveAs(const QString& url)
{
    // The two flags are selectionOnly and asFile. Only this variant passes asFile as true;
    // saveCopyAs() (false, false) and saveSelectionAs() (true, false) write elsewhere and leave
    // the document's saved state alone.
    return saveTo(url, false, true);
}

QString TextView::saveCopyAs(const QString& url)
{
    return saveTo(url, false, false);
}

QString TextView::saveSelectionAs(const QString& url)
{
    return saveTo(url, true, false);
}

// ---- Script interface ----

void TextView::activateNextSelection() { send(Message::activateNextSelection); }
void TextView::activatePreviousSelection() { send(Message::activatePreviousSelection); }

void TextView::addScrollbarMark(const QString& name, const QString& style, const QVariantList& lines)
{
    // A message carries just two arguments, so name and style share a list in the first one. The
    // engine reads them by place, which makes their order part of the message.
    send(Message::addScrollbarMark, QVariantList{name, style}, lines);
}

void TextView::appendText(qlonglong position, const QByteArray& text, bool scroll)
{
    // All three values travel as one list in the order position, text, scroll.
    send(Message::appendText, QVariantList{position, text, scroll});
}

void TextView::cancelAutoComplete() { send(Message::cancelAutoComplete); }
void TextView::cancelMultipleSelections() { send(Message::cancelMultipleSelections); }
void TextView::cancelSelection() { send(Message::cancelSelection); }
void TextView::cancelSnippetMode() { send(Message::cancelSnippet); }
bool TextView::canExpandSnippet() { return send(Message::canExpandSnippet).toBool(); }
bool TextView::canRedo() { return send(Message::canRedo).toBool(); }
bool TextView::canUndo() { return send(Message::canUndo).toBool(); }
uint TextView::charAt(qlonglong position) { return send(Message::charAt, position).toUInt(); }
uint TextView::charCodeAt(qlonglong position) { return send(Message::charCodeAt, position).toUInt(); }
void TextView::commitAutoComplete() { send(Message::commitAutoComplete); }
void TextView::copy() { send(Message::copy); }
void TextView::paste() { send(Message::paste); }
void TextView::dropSelection(int index) { send(Message::dropSelection, index); }
// Enumerations cross the message boundary as plain integers: getters cast them back as here, and
// setters cast to int before sending.
Orsk::Eol TextView::eol() { return Orsk::Eol(send(Message::eol).toInt()); }

QString TextView::eolString(int line)
{
    return QString::fromLatin1(decodedBytes(send(Message::eolString, line)));
}

void TextView::exchangeCaretAnchor() { send(Message::exchangeCaretAnchor); }
bool TextView::expandSnippet() { return send(Message::expandSnippet).toBool(); }

void TextView::findNext(bool useSelection) { findAgain(true, useSelection); }
void TextView::findPrevious(bool useSelection) { findAgain(false, useSelection); }

void TextView::findAgain(bool forward, bool useSelection)
{
    const QString text = useSelection ? selectionText() : QString();
    // An empty text tells the search to use its own, so an empty selection must stop here;
    // otherwise a request for the selected text would look for something else.
    if (useSelection && text.isEmpty())
        return;
    // A view that is not inside a kit window has no search to ask, and the request is dropped.
    if (KitHost* kit = KitHost::of(this))
        kit->requestSearch(forward, text);
}

void TextView::gotoLine(qlonglong line, Orsk::ScreenLocation location) { send(Message::gotoLine, line, int(location)); }
void TextView::gotoPosition(qlonglong position) { send(Message::gotoPosition, position); }
bool TextView::hasFocus() { return send(Message::hasFocus).toBool(); }
// The flag gives the direction, true for forward and false for back, and has the same meaning in
// the selectSnippetStop messages of the jump methods.
bool TextView::hasNextSnippetStop() { return send(Message::canSelectSnippetStop, true).toBool(); }
bool TextView::hasPreviousSnippetStop() { return send(Message::canSelectSnippetStop, false).toBool(); }
int TextView::indentSize() { return send(Message::indentSize).toInt(); }
void TextView::invertSelection() { send(Message::invertSelection); }
bool TextView::isAutoCompleteVisible() { return send(Message::isAutoCompleteVisible).toBool(); }
bool TextView::isBinary() { return send(Message::viewMode).toInt() == 0; }
bool TextView::isHexMode() { return send(Message::isHexMode).toBool(); }
bool TextView::isOvertypeEnabled() { return send(Message::isOvertypeEnabled).toBool(); }
bool TextView::isReadOnly() { return send(Message::isReadOnly).toBool(); }
bool TextView::isSelectionEmpty() { return send(Message::isSelectionEmpty).toBool(); }
bool TextView::isSnippetMode() { return send(Message::isSnippetMode).toBool(); }
void TextView::jumpToNextSnippetStop() { send(Message::selectSnippetStop, true); }
void TextView::jumpToPreviousSnippetStop() { send(Message::selectSnippetStop, false); }
qlonglong TextView::length() { return send(Message::length).toLongLong(); }
int TextView::lineCount() { return send(Message::lineCount).toInt(); }
qlonglong TextView::lineEnd(int line) { return send(Message::lineEnd, line).toLongLong(); }
qlonglong TextView::lineStart(int line) { return send(Message::lineStart, line).toLongLong(); }

// Works in two steps, because with wrapped or folded text a line on screen need not have the
// number of its document line: the point gives the display line, which is then mapped to the
// document line.
int TextView::lineFromPoint(const QPoint& point)
{
    const qlonglong visible = send(Message::lineFromPoint, point).toLongLong();
    // A negative display line means the point missed the text, and it must not be passed to the
    // mapping below.
    if (visible < 0)
        return -1;
    return send(Message::lineOfDisplayLine, visible).toInt();
}

int TextView::lineFromPosition(qlonglong position) { return send(Message::lineFromPosition, position).toInt(); }
QString TextView::lineText(int line) { return subString(lineStart(line), lineEnd(line)); }
void TextView::lockSelection() { send(Message::lockSelection); }
QVariantMap TextView::margin(const QByteArray& name) { return send(Message::margin, name).toMap(); }
QStringList TextView::margins() { return send(Message::margins).toStringList(); }

void TextView::moveTo(const QByteArray& type, int count)
{
    // The inner message turns the unit's name into the engine's code, and its result is passed on
    // as it came. One call therefore sends two messages, as in the two methods below.
    send(Message::moveTo, send(Message::unitCode, type), count);
}
void TextView::selectTo(const QByteArray& type, int count)
{
    send(Message::selectTo, send(Message::unitCode, type), count);
}
void TextView::selectColumnTo(const QByteArray& type, int count)
{
    send(Message::selectColumnTo, send(Message::unitCode, type), count);
}

qlonglong TextView::positionFromLine(int line, int column)
{
    return send(Message::positionFromLine, line, column).toLongLong();
}
qlonglong TextView::positionFromPoint(const QPoint& point)
{
    return send(Message::positionFromPoint, point.x(), point.y()).toLongLong();
}
void TextView::removeMargin(const QByteArray& name) { send(Message::removeMargin, name); }
void TextView::removeScrollbarMark(const QString& name) { send(Message::removeScrollbarMark, name); }
// Zoom factor 0 is the unzoomed size.
void TextView::resetZoom() { setZoomFactor(0); }

QString TextView::scheme()
{
    // There are three outcomes: no language gives "Plain Text", a Lang::Language gives its own
    // name, and a language of another class gives a null string, since the base type is not asked
    // for a name.
    const Language* language = send(Message::language).value<LanguageRef>().language;
    if (!language)
        return QStringLiteral("Plain Text");
    const auto* named = dynamic_cast<const Lang::Language*>(language);
    return named ? QString::fromUtf8(named->name) : QString();
}

void TextView::scrollLineDown() { send(Message::scrollLineDown); }
void TextView::scrollLineUp() { send(Message::scrollLineUp); }
qlonglong TextView::selectionAnchorP(int index) { return send(Message::selectionAnchorP, index).toLongLong(); }
qlonglong TextView::selectionCaretP(int index) { return send(Message::selectionCaretP, index).toLongLong(); }
qlonglong TextView::selectionEndP(int index) { return send(Message::selectionEndP, index).toLongLong(); }
qlonglong TextView::selectionStartP(int index) { return send(Message::selectionStartP, index).toLongLong(); }
int TextView::selectionCount() { return send(Message::selectionCount).toInt(); }
void TextView::selectAll() { send(Message::selectAll); }
// The literals in this group are the engine's unit codes for selectUnit and have to agree with it.
// They are not a gapless run, as 3 is not used here.
void TextView::selectWord() { send(Message::selectUnit, 2); }
void TextView::selectLine() { send(Message::selectUnit, 4); }
void TextView::selectPair() { send(Message::selectUnit, 5); }
void TextView::selectFold() { send(Message::selectUnit, 6); }
void TextView::selectScope() { send(Message::selectUnit, 7); }
void TextView::selectIndentation() { send(Message::selectUnit, 8); }
void TextView::selectParagraph() { send(Message::selectUnit, 9); }

void TextView::setEol(Orsk::Eol eol)
{
    // The native line end of this platform.
    if (eol == Orsk::NATIVE)
        eol = Orsk::LF;
    // Compared after NATIVE was mapped. For a document with LF line ends, setEol(NATIVE) becomes
    // LF, equals eol() and ends here without a message or a signal. Listeners get the mapped
    // value, never NATIVE.
    if (eol == this->eol())
        return;
    send(Message::setEol, int(eol));
    emit eolChanged(eol);
}

void TextView::setEolVisible(bool visible) { send(Message::setEolVisible, visible); }
void TextView::setHexBase(int base) { send(Message::setHexBase, base); }
void TextView::setHexMode(bool hexMode)
{
    // Without this return, a repeated setHexMode(false) in a text view would replace a wrap
    // setting changed in the meantime with the configured one.
    if (hexMode == isHexMode())
        return;
    send(Message::setHexMode, hexMode);
    // Rows of bytes stopped the wrapping; back in text the configured wrapping returns.
    if (!hexMode)
        setWrapEnabled(option("text.wrapEnabled").toBool());
}

void TextView::setIndentSize(int size)
{
    // The engine's answer tells whether anything changed, so setting the same size again stays
    // silent. The signal's values are read back from the engine instead of being taken from the
    // argument; the next two setters do the same.
    if (send(Message::setIndentSize, size).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextView::setTabSize(int size)
{
    if (send(Message::setTabSize, size).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextView::setUseTabPosition(Orsk::TextPosition position)
{
    if (send(Message::setUseTabPosition, int(position)).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextView::setMargin(const QVariant& margin) { send(Message::setMargin, margin); }
void TextView::setOvertypeEnabled(bool enabled) { send(Message::setOvertypeEnabled, enabled); }
void TextView::setUseTabStop(bool use) { send(Message::setUseTabStop, use); }
void TextView::setZoomFactor(int factor) { send(Message::setZoomFactor, factor); }
void TextView::splitSelection() { send(Message::splitSelection); }
QByteArray TextView::subData(qlonglong start, qlonglong end)
{
    return decodedBytes(send(Message::subData, start, end));
}
QString TextView::subString(qlonglong start, qlonglong end) { return send(Message::subString, start, end).toString(); }
void TextView::switchStreamColumn() { send(Message::switchStreamColumn); }
int TextView::tabSize() { return send(Message::tabSize).toInt(); }
bool TextView::unfoldPosition(qlonglong position) { return send(Message::unfoldPosition, position).toBool(); }

void TextView::unifyEol(Orsk::Eol eol)
{
    // No comparison with eol() as in setEol(): a document whose line end setting already matches
    // may still contain other line ends that need converting.
    send(Message::unifyEol, int(eol));
    emit eolChanged(eol);
}

Orsk::TextPosition TextView::useTabPosition() { return Orsk::TextPosition(send(Message::useTabPosition).toInt()); }
bool TextView::useTabStop() { return send(Message::useTabStop).toBool(); }
qlonglong TextView::visibleLineFromPosition(qlonglong position)
{
    return send(Message::visibleLineFromPosition, position).toLongLong();
}
qlonglong TextView::wordStart(qlonglong position, bool onlyWord)
{
    return send(Message::wordStart, position, onlyWord).toLongLong();
}
qlonglong TextView::wordEnd(qlonglong position, bool onlyWord)
{
    return send(Message::wordEnd, position, onlyWord).toLongLong();
}
Orsk::WrapMode TextView::wrapMode() { return Orsk::WrapMode(send(Message::wrapMode).toInt()); }
int TextView::zoomFactor() { return send(Message::zoomFactor).toInt(); }
void TextView::zoomIn() { send(Message::zoomIn); }
void TextView::zoomOut() { send(Message::zoomOut); }

// ---- Properties ----

qlonglong TextView::caretPosition()
{
    // The engine reports a moved caret one event-loop turn later; a script that moves the caret
    // and reads it in the same turn must not get the old place, so the caret is asked each time
    // and the caches that follow from it go when it moved.
    const qlonglong now = selectionCaretP(-1);
    if (now != m_caretPosition) {
        // Must come before the assignment, because the reset also sets m_caretPosition to -1. When
        // the caret went from 10 to 25, the reset clears line, column and offset, and then 25 is
        // stored.
        resetCaretCaches();
        m_caretPosition = now;
    }
    return m_caretPosition;
}

qlonglong TextView::caretLine()
{
    // Called even when the line is cached, since this call is what notices a moved caret and
    // clears the cache. The column and offset getters begin the same way.
    const qlonglong position = caretPosition();
    // Real lines start at 0, so a negative value marks one that has not been computed.
    if (m_caretLine < 0)
        m_caretLine = lineFromPosition(position);
    return m_caretLine;
}

int TextView::caretColumn()
{
    const qlonglong position = caretPosition();
    // The column of the position plus the space the caret stands beyond it: columnOf 8 and a caret
    // space of 3 give 11.
    if (m_caretColumn < 0)
        m_caretColumn
            = int(send(Message::columnOf, position).toLongLong() + send(Message::rangeCaretSpace, -1).toInt());
    return m_caretColumn;
}

int TextView::caretLineOffset()
{
    const qlonglong position = caretPosition();
    if (m_caretLineOffset < 0) {
        // Counts positions from the start of the line, not columns. The space beyond the position
        // is added in text mode only: position 120 in a line starting at 100 with a caret space of
        // 3 gives 23, but 20 in hex mode.
        const qlonglong offset = position - lineStart(int(caretLine()));
        m_caretLineOffset = int(offset + (isHexMode() ? 0 : send(Message::rangeCaretSpace, -1).toInt()));
    }
    return m_caretLineOffset;
}

void TextView::resetCaretCaches()
{
    m_caretColumn = -1;
    m_caretLine = -1;
    m_caretLineOffset = -1;
    // With the position forgotten too, the next caretPosition() sees a difference and stores the
    // engine's value anew.
    m_caretPosition = -1;
}

// 1 selects the horizontal and 2 the vertical bar, the same numbers as Qt::Orientation; each
// setter must use the number of its getter.
qlonglong TextView::scrollLeft() { return send(Message::scrollValue, 1).toLongLong(); }
void TextView::setScrollLeft(qlonglong value) { send(Message::setScrollValue, 1, value); }
qlonglong TextView::scrollTop() { return send(Message::scrollValue, 2).toLongLong(); }
void TextView::setScrollTop(qlonglong value) { send(Message::setScrollValue, 2, value); }

// ---- For views and windows ----

void TextView::clearAll() { send(Message::clearText); }

void TextView::insertTextAt(qlonglong position, bool first, bool second, const QByteArray& text,
                            const QByteArray& undoName)
{
    // Five values go into one LoadChunk, since a message takes only two arguments; the flags
    // arrive as 0 or 1.
    send(Message::insertTextAt,
         QVariant::fromValue(LoadChunk{position, int8_t(first), int8_t(second), text, undoName}));
}

void TextView::forceAppendText(qlonglong position, const QByteArray& text)
{
    if (!isReadOnly()) {
        appendText(position, text, true);
        return;
    }
    // Lifts only the document's read-only flag for the one append and sets it again right after.
    // setReadOnlyMode() would not do here, because it would also switch undo collection on and
    // off.
    send(Message::setDocumentReadOnly, false);
    appendText(position, text, true);
    send(Message::setDocumentReadOnly, true);
}

DocumentRef TextView::documentPointer() { return send(Message::sharedDocument).value<DocumentRef>(); }
void TextView::setDocumentPointer(const DocumentRef& document)
{
    send(Message::shareDocument, QVariant::fromValue(document));
}
QTextCodec* TextView::textCodec() { return send(Message::textCodec).value<CodecRef>().codec; }
const CallbackEncoding* TextView::textEncoding() { return send(Message::textEncoding).value<EncodingRef>().encoding; }
void TextView::setTextEncoding(const CallbackEncoding* encoding)
{
    // The pointer is wrapped in a small struct so that it can travel inside a QVariant.
    send(Message::setTextEncoding, QVariant::fromValue(EncodingRef{encoding}));
}

QString TextView::selectionText()
{
    const QByteArray bytes = decodedBytes(send(Message::selectionText));
    // findAgain() depends on an empty result for an empty selection.
    if (bytes.isEmpty())
        return QString();
    QTextCodec* codec = textCodec();
    // Bytes of a document without a codec are read as UTF-8.
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

void TextView::setReadOnlyMode(bool readOnly)
{
    // The two settings move together here: read-only on means undo off, and the reverse.
    send(Message::setDocumentReadOnly, readOnly);
    send(Message::setUndoEnabled, !readOnly);
}

void TextView::setReadOnly(bool readOnly) { send(Message::setDocumentReadOnly, readOnly); }
bool TextView::isModified() { return send(Message::isModified).toBool(); }
bool TextView::isHugeFile() { return send(Message::isHugeFile).toBool(); }
void TextView::setSavePoint() { send(Message::markSaved); }
QByteArray TextView::saveSelectionState() { return decodedBytes(send(Message::saveSelectionState)); }
void TextView::restoreSelectionState(const QByteArray& state) { send(Message::restoreSelectionState, state); }

bool TextView::hasViewFocus()
{
    if (hasFocus())
        return true;
    const ViewHost* view = ViewHost::of(this);
    return view && view->isFocusedOrCurrent();
}

QByteArray TextView::optionPrefix()
{
    // The kit name is looked up on demand and kept once found. A view that is not yet inside a kit
    // window gets an empty prefix and tries again on the next call. A prefix given through
    // setOptionPrefix() wins, as the lookup is then skipped.
    if (m_optionPrefix.isEmpty()) {
        if (KitHost* kit = KitHost::of(this))
            m_optionPrefix = kit->kitName().toUtf8();
    }
    return m_optionPrefix;
}
