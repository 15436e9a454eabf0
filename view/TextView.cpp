#include "view/TextView.h"

#include "services/OptionChanges.h"
#include "editkit/Encodings.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "lang/Language.h"
#include "editor/LoadChunk.h"
#include "view/EngineEditBase.h"

#include <QAction>
#include <QStackedLayout>
#include <QTextCodec>
#include <QVBoxLayout>

#include <string>

namespace {

// Scripts and queued signals pass the shared enumerations and the history actions by name.
void registerScriptTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QAction*>("QAction*");
        qRegisterMetaType<Orsk::Eol>("Orsk::Eol");
        qRegisterMetaType<Orsk::KeyMode>("Orsk::KeyMode");
        qRegisterMetaType<Orsk::ScreenLocation>("Orsk::ScreenLocation");
        qRegisterMetaType<Orsk::TextPosition>("Orsk::TextPosition");
        qRegisterMetaType<Orsk::WrapMode>("Orsk::WrapMode");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

TextView::TextView(QWidget* parent) : QWidget(parent)
{
    registerScriptTypes();
    setObjectName(QStringLiteral("TextView"));
    m_editor = new EngineEditBase(this);

    auto* stack = new QStackedLayout();
    connect(stack, &QStackedLayout::currentChanged, this, &TextView::onStackChanged, Qt::DirectConnection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(stack);
    setCurrentWidget(m_editor);

    connect(m_editor, &EngineEditBase::aboutToCopy, this, &TextView::aboutToCopy);
    connect(m_editor, &EngineEditBase::aboutToDrop, this, &TextView::aboutToDrop);
    connect(m_editor, &EngineEditBase::aboutToPaste, this, &TextView::aboutToPaste);
    // Several requests within one turn of the event loop run once.
    connect(this, &TextView::highlightPairRequested, this, &TextView::highlightPair,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &TextView::highlightFoldRequested, this, &TextView::highlightFold,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(OptionChanges::instance(), &OptionChanges::optionChanged, this, &TextView::onOptionChanged);

    send(30002, 1);
    setReadOnlyMode(true);
    applyOptions();
}

TextView::~TextView() = default;

QVariant TextView::send(int message, const QVariant& wParam, const QVariant& lParam)
{
    return m_editor->send(message, wParam, lParam);
}

void TextView::setCurrentWidget(QWidget* widget)
{
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    if (!layout || !widget)
        return;
    QStackedLayout* stack = nullptr;
    for (int i = 0; i < layout->count() && !stack; ++i)
        stack = qobject_cast<QStackedLayout*>(layout->itemAt(i)->layout());
    if (!stack)
        return;
    if (stack->indexOf(widget) < 0)
        stack->addWidget(widget);
    stack->setCurrentWidget(widget);
}

void TextView::onStackChanged(int index)
{
    auto* stack = qobject_cast<QStackedLayout*>(sender());
    setFocusProxy(stack ? stack->widget(index) : nullptr);
}

void TextView::contextMenuEvent(QContextMenuEvent*) {}

void TextView::clearFailure()
{
    send(2382, 0);
}

int TextView::failure()
{
    return send(2383).toInt();
}

QByteArray TextView::decodedBytes(const QVariant& value) const
{
    if (value.userType() == qMetaTypeId<std::string>())
        return QByteArray::fromStdString(value.value<std::string>());
    return value.toByteArray();
}

// ---- Virtual operations ----

QString TextView::encoding()
{
    if (isBinary())
        return QStringLiteral("hexadecimal");
    QTextCodec* codec = textCodec();
    return codec ? codecDisplayName(QString::fromLatin1(codec->name())) : QString();
}

void TextView::formatSelection() {}

QString TextView::save()
{
    return saveAs(QString());
}

QString TextView::saveAs(const QString& url)
{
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

void TextView::activateNextSelection() { send(20173); }
void TextView::activatePreviousSelection() { send(20174); }

void TextView::addScrollbarMark(const QString& name, const QString& style, const QVariantList& lines)
{
    send(30009, QVariantList{name, style}, lines);
}

void TextView::appendText(qlonglong position, const QByteArray& text, bool scroll)
{
    send(30016, QVariantList{position, text, scroll});
}

void TextView::cancelAutoComplete() { send(2101); }
void TextView::cancelMultipleSelections() { send(20228); }
void TextView::cancelSelection() { send(20177); }
void TextView::cancelSnippetMode() { send(30088); }
bool TextView::canExpandSnippet() { return send(30089).toBool(); }
bool TextView::canRedo() { return send(2016).toBool(); }
bool TextView::canUndo() { return send(2174).toBool(); }
uint TextView::charAt(qlonglong position) { return send(30034, position).toUInt(); }
uint TextView::charCodeAt(qlonglong position) { return send(30035, position).toUInt(); }
void TextView::commitAutoComplete() { send(2103); }
void TextView::copy() { send(2178); }
void TextView::paste() { send(2179); }
void TextView::dropSelection(int index) { send(20176, index); }
Orsk::Eol TextView::eol() { return Orsk::Eol(send(30041).toInt()); }

QString TextView::eolString(int line)
{
    return QString::fromLatin1(decodedBytes(send(30040, line)));
}

void TextView::exchangeCaretAnchor() { send(20181); }
bool TextView::expandSnippet() { return send(30091).toBool(); }

void TextView::findNext(bool useSelection) { findAgain(true, useSelection); }
void TextView::findPrevious(bool useSelection) { findAgain(false, useSelection); }

void TextView::findAgain(bool forward, bool useSelection)
{
    const QString text = useSelection ? selectionText() : QString();
    if (useSelection && text.isEmpty())
        return;
    if (KitWindow* kit = findKitWindow(this))
        emit kit->doSearch(forward, text);
}

void TextView::gotoLine(qlonglong line, Orsk::ScreenLocation location) { send(30078, line, int(location)); }
void TextView::gotoPosition(qlonglong position) { send(30079, position); }
bool TextView::hasFocus() { return send(2381).toBool(); }
bool TextView::hasNextSnippetStop() { return send(30090, true).toBool(); }
bool TextView::hasPreviousSnippetStop() { return send(30090, false).toBool(); }
int TextView::indentSize() { return send(30047).toInt(); }
void TextView::invertSelection() { send(20179); }
bool TextView::isAutoCompleteVisible() { return send(2102).toBool(); }
bool TextView::isBinary() { return send(30001).toInt() == 0; }
bool TextView::isHexMode() { return send(30064).toBool(); }
bool TextView::isOvertypeEnabled() { return send(30075).toBool(); }
bool TextView::isReadOnly() { return send(2140).toBool(); }
bool TextView::isSelectionEmpty() { return send(2650).toBool(); }
bool TextView::isSnippetMode() { return send(30093).toBool(); }
void TextView::jumpToNextSnippetStop() { send(30094, true); }
void TextView::jumpToPreviousSnippetStop() { send(30094, false); }
qlonglong TextView::length() { return send(2006).toLongLong(); }
int TextView::lineCount() { return send(2154).toInt(); }
qlonglong TextView::lineEnd(int line) { return send(2136, line).toLongLong(); }
qlonglong TextView::lineStart(int line) { return send(2167, line).toLongLong(); }

int TextView::lineFromPoint(const QPoint& point)
{
    const qlonglong visible = send(30055, point).toLongLong();
    if (visible < 0)
        return -1;
    return send(2221, visible).toInt();
}

int TextView::lineFromPosition(qlonglong position) { return send(2166, position).toInt(); }
QString TextView::lineText(int line) { return subString(lineStart(line), lineEnd(line)); }
void TextView::lockSelection() { send(20175); }
QVariantMap TextView::margin(const QByteArray& name) { return send(30058, name).toMap(); }
QStringList TextView::margins() { return send(30059).toStringList(); }

void TextView::moveTo(const QByteArray& type, int count) { send(20192, send(20226, type), count); }
void TextView::selectTo(const QByteArray& type, int count) { send(20193, send(20226, type), count); }
void TextView::selectColumnTo(const QByteArray& type, int count) { send(20194, send(20226, type), count); }

qlonglong TextView::positionFromLine(int line, int column) { return send(2456, line, column).toLongLong(); }
qlonglong TextView::positionFromPoint(const QPoint& point) { return send(2562, point.x(), point.y()).toLongLong(); }
void TextView::removeMargin(const QByteArray& name) { send(30061, name); }
void TextView::removeScrollbarMark(const QString& name) { send(30013, name); }
void TextView::resetZoom() { setZoomFactor(0); }

QString TextView::scheme()
{
    const Language* language = send(20087).value<LanguageRef>().language;
    if (!language)
        return QStringLiteral("Plain Text");
    const auto* named = dynamic_cast<const Lang::Language*>(language);
    return named ? QString::fromUtf8(named->name) : QString();
}

void TextView::scrollLineDown() { send(2342); }
void TextView::scrollLineUp() { send(2343); }
qlonglong TextView::selectionAnchorP(int index) { return send(2579, index).toLongLong(); }
qlonglong TextView::selectionCaretP(int index) { return send(2577, index).toLongLong(); }
qlonglong TextView::selectionEndP(int index) { return send(2587, index).toLongLong(); }
qlonglong TextView::selectionStartP(int index) { return send(2585, index).toLongLong(); }
int TextView::selectionCount() { return send(2570).toInt(); }
void TextView::selectAll() { send(2013); }
void TextView::selectWord() { send(20191, 2); }
void TextView::selectLine() { send(20191, 4); }
void TextView::selectPair() { send(20191, 5); }
void TextView::selectFold() { send(20191, 6); }
void TextView::selectScope() { send(20191, 7); }
void TextView::selectIndentation() { send(20191, 8); }
void TextView::selectParagraph() { send(20191, 9); }

void TextView::setEol(Orsk::Eol eol)
{
    // The native line end of this platform.
    if (eol == Orsk::NATIVE)
        eol = Orsk::LF;
    if (eol == this->eol())
        return;
    send(30042, int(eol));
    emit eolChanged(eol);
}

void TextView::setEolVisible(bool visible) { send(2356, visible); }
void TextView::setHexBase(int base) { send(30066, base); }
void TextView::setHexMode(bool hexMode) { send(30070, hexMode); }

void TextView::setIndentSize(int size)
{
    if (send(30048, size).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextView::setTabSize(int size)
{
    if (send(30098, size).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextView::setUseTabPosition(Orsk::TextPosition position)
{
    if (send(30099, int(position)).toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}

void TextView::setMargin(const QVariant& margin) { send(30063, margin); }
void TextView::setOvertypeEnabled(bool enabled) { send(30076, enabled); }
void TextView::setUseTabStop(bool use) { send(30100, use); }
void TextView::setZoomFactor(int factor) { send(2373, factor); }
void TextView::splitSelection() { send(20178); }
QByteArray TextView::subData(qlonglong start, qlonglong end) { return decodedBytes(send(30019, start, end)); }
QString TextView::subString(qlonglong start, qlonglong end) { return send(30020, start, end).toString(); }
void TextView::switchStreamColumn() { send(20180); }
int TextView::tabSize() { return send(30095).toInt(); }
bool TextView::unfoldPosition(qlonglong position) { return send(30039, position).toBool(); }

void TextView::unifyEol(Orsk::Eol eol)
{
    send(30043, int(eol));
    emit eolChanged(eol);
}

Orsk::TextPosition TextView::useTabPosition() { return Orsk::TextPosition(send(30096).toInt()); }
bool TextView::useTabStop() { return send(30097).toBool(); }
qlonglong TextView::visibleLineFromPosition(qlonglong position) { return send(30056, position).toLongLong(); }
qlonglong TextView::wordStart(qlonglong position, bool onlyWord) { return send(2266, position, onlyWord).toLongLong(); }
qlonglong TextView::wordEnd(qlonglong position, bool onlyWord) { return send(2267, position, onlyWord).toLongLong(); }
Orsk::WrapMode TextView::wrapMode() { return Orsk::WrapMode(send(30102).toInt()); }
int TextView::zoomFactor() { return send(2374).toInt(); }
void TextView::zoomIn() { send(2333); }
void TextView::zoomOut() { send(2334); }

// ---- Properties ----

qlonglong TextView::caretPosition()
{
    // The engine reports a moved caret one event-loop turn later; a script that moves the caret
    // and reads it in the same turn must not get the old place, so the caret is asked each time
    // and the caches that follow from it go when it moved.
    const qlonglong now = selectionCaretP(-1);
    if (now != m_caretPosition) {
        resetCaretCaches();
        m_caretPosition = now;
    }
    return m_caretPosition;
}

qlonglong TextView::caretLine()
{
    const qlonglong position = caretPosition();
    if (m_caretLine < 0)
        m_caretLine = lineFromPosition(position);
    return m_caretLine;
}

int TextView::caretColumn()
{
    const qlonglong position = caretPosition();
    if (m_caretColumn < 0)
        m_caretColumn = int(send(2129, position).toLongLong() + send(2581, -1).toInt());
    return m_caretColumn;
}

int TextView::caretLineOffset()
{
    const qlonglong position = caretPosition();
    if (m_caretLineOffset < 0) {
        const qlonglong offset = position - lineStart(int(caretLine()));
        m_caretLineOffset = int(offset + (isHexMode() ? 0 : send(2581, -1).toInt()));
    }
    return m_caretLineOffset;
}

void TextView::resetCaretCaches()
{
    m_caretColumn = -1;
    m_caretLine = -1;
    m_caretLineOffset = -1;
    m_caretPosition = -1;
}

qlonglong TextView::scrollLeft() { return send(30084, 1).toLongLong(); }
void TextView::setScrollLeft(qlonglong value) { send(30086, 1, value); }
qlonglong TextView::scrollTop() { return send(30084, 2).toLongLong(); }
void TextView::setScrollTop(qlonglong value) { send(30086, 2, value); }

// ---- For views and windows ----

void TextView::clearAll() { send(2004); }

void TextView::insertTextAt(qlonglong position, bool first, bool second, const QByteArray& text,
                            const QByteArray& undoName)
{
    send(30018, QVariant::fromValue(LoadChunk{position, int8_t(first), int8_t(second), text, undoName}));
}

void TextView::forceAppendText(qlonglong position, const QByteArray& text)
{
    if (!isReadOnly()) {
        appendText(position, text, true);
        return;
    }
    send(2171, false);
    appendText(position, text, true);
    send(2171, true);
}

DocumentRef TextView::documentPointer() { return send(2357).value<DocumentRef>(); }
void TextView::setDocumentPointer(const DocumentRef& document) { send(2358, QVariant::fromValue(document)); }
QTextCodec* TextView::textCodec() { return send(20156).value<CodecRef>().codec; }
const CallbackEncoding* TextView::textEncoding() { return send(20155).value<EncodingRef>().encoding; }
void TextView::setTextEncoding(const CallbackEncoding* encoding) { send(20154, QVariant::fromValue(EncodingRef{encoding})); }

QString TextView::selectionText()
{
    const QByteArray bytes = decodedBytes(send(20222));
    if (bytes.isEmpty())
        return QString();
    QTextCodec* codec = textCodec();
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

void TextView::setReadOnlyMode(bool readOnly)
{
    send(2171, readOnly);
    send(2012, !readOnly);
}

void TextView::setReadOnly(bool readOnly) { send(2171, readOnly); }
bool TextView::isModified() { return send(2159).toBool(); }
bool TextView::isHugeFile() { return send(30022).toBool(); }
void TextView::setSavePoint() { send(2014); }
QByteArray TextView::saveSelectionState() { return decodedBytes(send(20200)); }
void TextView::restoreSelectionState(const QByteArray& state) { send(20201, state); }

bool TextView::hasViewFocus()
{
    if (hasFocus())
        return true;
    const auto* view = dynamic_cast<const KitView*>(this);
    return view && (view->containsFocusWidget() || view->isCurrentView());
}

QByteArray TextView::optionPrefix()
{
    if (m_optionPrefix.isEmpty()) {
        if (KitWindow* kit = findKitWindow(this))
            m_optionPrefix = kit->kitName().toUtf8();
    }
    return m_optionPrefix;
}
