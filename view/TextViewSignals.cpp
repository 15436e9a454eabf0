// The text widget's signals: the engine's notification mask kept in step with the connected
// signals, the watcher operations that emit them, and the view's own timers for completion,
// caret-word and marked-text highlighting, the search status and the outline.
#include "editor/EngineMessages.h"
#include "view/TextView.h"

#include "services/CGlobalConfig.h"
#include "services/OptionChanges.h"
#include "document/CompletionList.h"
#include "document/LanguageInterface.h"
#include "editor/CompletionListRef.h"
#include "widgets/KitHost.h"

#include <QHash>
#include <QMetaMethod>
#include <QTimer>
#include <QVector>

#include <utility>

namespace {

// Method index of every signal that has a notification bit, and the bit. The completer and
// user-list signals share bits 2 to 4.
const QHash<int, int>& signalTable()
{
    // Built on the first call and then kept for the life of the program; C++ makes the
    // initialisation of a function-local static thread-safe. The keys are taken from the
    // meta-object at run time, so adding or reordering signals in the class needs no change to the
    // numbers here.
    static const QHash<int, int> table = [] {
        // The numbers are positions in the mask sent with subscribeEvents and unsubscribeEvents,
        // not row numbers: highlightFound is 13 while highlightMarked is 12, and 39 has no row. A
        // signal without a row, such as outlineModelChanged, changes no subscription when it is
        // connected.
        const std::pair<QMetaMethod, int> entries[] = {
            {QMetaMethod::fromSignal(&TextView::callTipClicked), 0},
            {QMetaMethod::fromSignal(&TextView::charAdded), 1},
            {QMetaMethod::fromSignal(&TextView::completerCancelled), 2},
            {QMetaMethod::fromSignal(&TextView::completerCharDeleted), 3},
            {QMetaMethod::fromSignal(&TextView::completerSelected), 4},
            {QMetaMethod::fromSignal(&TextView::containerChanged), 5},
            {QMetaMethod::fromSignal(&TextView::decorationChanged), 6},
            {QMetaMethod::fromSignal(&TextView::decorationDoubleClicked), 7},
            {QMetaMethod::fromSignal(&TextView::decorationPressed), 8},
            {QMetaMethod::fromSignal(&TextView::decorationReleased), 9},
            {QMetaMethod::fromSignal(&TextView::focusIn), 10},
            {QMetaMethod::fromSignal(&TextView::focusOut), 11},
            {QMetaMethod::fromSignal(&TextView::highlightFound), 13},
            {QMetaMethod::fromSignal(&TextView::highlightMarked), 12},
            {QMetaMethod::fromSignal(&TextView::highlightWordUnderCaret), 14},
            {QMetaMethod::fromSignal(&TextView::hotSpotDoubleClicked), 15},
            {QMetaMethod::fromSignal(&TextView::hotSpotPressed), 16},
            {QMetaMethod::fromSignal(&TextView::hotSpotReleased), 17},
            {QMetaMethod::fromSignal(&TextView::hoverEnter), 18},
            {QMetaMethod::fromSignal(&TextView::hoverLeave), 19},
            {QMetaMethod::fromSignal(&TextView::macroRecorded), 20},
            {QMetaMethod::fromSignal(&TextView::marginClicked), 21},
            {QMetaMethod::fromSignal(&TextView::marginMarkerAdded), 22},
            {QMetaMethod::fromSignal(&TextView::marginMarkerRemoved), 23},
            {QMetaMethod::fromSignal(&TextView::marginStyleChanged), 24},
            {QMetaMethod::fromSignal(&TextView::marginTextChanged), 25},
            {QMetaMethod::fromSignal(&TextView::mouseDoubleClicked), 26},
            {QMetaMethod::fromSignal(&TextView::mousePressed), 27},
            {QMetaMethod::fromSignal(&TextView::mouseReleased), 28},
            {QMetaMethod::fromSignal(&TextView::navigated), 29},
            {QMetaMethod::fromSignal(&TextView::painted), 30},
            {QMetaMethod::fromSignal(&TextView::pasted), 31},
            {QMetaMethod::fromSignal(&TextView::saveStateChanged), 32},
            {QMetaMethod::fromSignal(&TextView::schemeAnsiStyleChanged), 33},
            {QMetaMethod::fromSignal(&TextView::schemeFoldChanged), 34},
            {QMetaMethod::fromSignal(&TextView::schemeOutlineChanged), 35},
            {QMetaMethod::fromSignal(&TextView::schemePairChanged), 36},
            {QMetaMethod::fromSignal(&TextView::schemeScopeChanged), 37},
            {QMetaMethod::fromSignal(&TextView::shownLinesChanged), 38},
            {QMetaMethod::fromSignal(&TextView::textChanged), 40},
            {QMetaMethod::fromSignal(&TextView::textMultiChanged), 41},
            {QMetaMethod::fromSignal(&TextView::tryModifyReadOnly), 42},
            {QMetaMethod::fromSignal(&TextView::userListCancelled), 2},
            {QMetaMethod::fromSignal(&TextView::userListCharDeleted), 3},
            {QMetaMethod::fromSignal(&TextView::userListSelected), 4},
            {QMetaMethod::fromSignal(&TextView::zoomed), 43},
        };
        QHash<int, int> built;
        for (const auto& entry : entries)
            built.insert(entry.first.methodIndex(), entry.second);
        return built;
    }();
    return table;
}

// The one is widened before the shift because the bits run past 31: bit 43 gives 8796093022208,
// which an int shift could not hold. The argument must lie in 0 to 63, so callers rule out the -1
// of notificationBit first.
qulonglong maskOf(int bit)
{
    return qulonglong(1) << bit;
}

// A recorded message's argument as scripts may see it: numbers, texts and bytes pass, byte
// strings become QByteArray, anything else (a typed object, an address) becomes nothing.
QVariant plainValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QPoint:
        return value;
    default:
        break;
    }
    // The id of std::string is registered with Qt at run time, so it cannot be a case label and is
    // compared here.
    if (value.userType() == qMetaTypeId<std::string>())
        return QByteArray::fromStdString(value.value<std::string>());
    // An invalid variant keeps the argument's place, so the receiver still gets the same number of
    // parameters.
    return QVariant();
}

} // namespace

// Signals are emitted only while something is connected; the method is resolved once per signal.
template <auto Signal, typename... Args>
void TextView::emitIfConnected(Args&&... args)
{
    // Each instantiation of the template has its own static, so the lookup by signal pointer
    // happens on the first call for that signal and is shared by all views.
    static const QMetaMethod method = QMetaMethod::fromSignal(Signal);
    if (isSignalConnected(method))
        emit(this->*Signal)(std::forward<Args>(args)...);
}

// Gives -1 for a signal that has no notification bit. Zero cannot serve for that, as it is the bit
// of callTipClicked.
int TextView::notificationBit(int methodIndex)
{
    return signalTable().value(methodIndex, -1);
}

// Runs for every new connection, so a second receiver sends the same bit again; as the message
// carries a mask and not a count, nothing here keeps track of how many receivers there are. The
// opposite step, in disconnectNotify, therefore has to ask Qt whether receivers remain.
void TextView::connectNotify(const QMetaMethod& signal)
{
    const int bit = notificationBit(signal.methodIndex());
    if (bit >= 0)
        send(Message::subscribeEvents, maskOf(bit));
    QWidget::connectNotify(signal);
}

// Collects the bits that may have lost their last receiver and leaves the decision to
// clearUnusedBits. Nothing is unsubscribed here.
void TextView::disconnectNotify(const QMetaMethod& signal)
{
    QWidget::disconnectNotify(signal);
    // Qt may call this with the object's connection lock held, where asking for receivers
    // would dead-lock: the bits are checked on the next turn of the event loop. A disconnect
    // that names no signal may have ended connections of any signal.
    qulonglong bits = 0;
    if (!signal.isValid()) {
        for (auto entry = signalTable().cbegin(); entry != signalTable().cend(); ++entry)
            bits |= maskOf(entry.value());
    } else if (const int bit = notificationBit(signal.methodIndex()); bit >= 0) {
        bits = maskOf(bit);
    }
    if (!bits)
        return;
    // Non-zero collected bits mean a call is already queued, so this test must come before the new
    // bits are added. If charAdded and then zoomed are disconnected in one turn, the first queues
    // the call with mask 2 and the second merely adds bit 43; one clearUnusedBits handles both.
    if (!m_disconnectedBits)
        QMetaObject::invokeMethod(this, &TextView::clearUnusedBits, Qt::QueuedConnection);
    m_disconnectedBits |= bits;
}

// Narrows the collected bits to those without receivers at this moment, so a signal that was
// disconnected and connected again before the queued call ran keeps its subscription.
void TextView::clearUnusedBits()
{
    qulonglong unused = m_disconnectedBits;
    // Zeroed so that the next disconnect queues a new call; left non-zero, it would make
    // disconnectNotify believe one was still pending.
    m_disconnectedBits = 0;
    // The completer and user-list signals share their bits: a bit stays while any signal that
    // carries it has receivers.
    for (auto entry = signalTable().cbegin(); entry != signalTable().cend(); ++entry) {
        const qulonglong bit = maskOf(entry.value());
        // receivers() expects the string form the SIGNAL macro produces, which is the signature
        // with a leading "2". Example for a shared bit: completerSelected has been disconnected
        // but userListSelected still has a receiver, so the row of the latter removes bit 4 from
        // the unused ones and the engine goes on reporting it.
        if ((unused & bit) && receivers(QByteArray("2") + metaObject()->method(entry.key()).methodSignature()) > 0)
            unused &= ~bit;
    }
    if (unused)
        send(Message::unsubscribeEvents, unused);
}

// ---- Watcher operations ----

void TextView::onCallTipClicked(int button)
{
    emitIfConnected<&TextView::callTipClicked>(button);
}

// Formatting comes before completion because scheduleAutoComplete records the caret: a caret moved
// by formatting after that would make completionStep see a different position and cancel. The
// signal goes out last, with the position and length as they were received.
void TextView::onCharAdded(int ch, qlonglong position, qlonglong length)
{
    if (send(Message::hasIndentRules).toBool())
        formatSelection();
    if (send(Message::hasCompletionAnalyzer).toBool() && send(Message::caretsShareWord).toBool())
        scheduleAutoComplete();
    emitIfConnected<&TextView::charAdded>(ch, position, length);
}

void TextView::onCompleterCancelled()
{
    // The timer is created on first use, so the pointer may still be null. Stopping it keeps a
    // step that is already pending from opening a list again right after the cancel.
    if (m_completionTimer)
        m_completionTimer->stop();
    emitIfConnected<&TextView::completerCancelled>();
}

// The caret has moved, so the candidates are asked for anew: scheduling records the new position
// and restarts the delay.
void TextView::onCompleterCharDeleted()
{
    scheduleAutoComplete();
    emitIfConnected<&TextView::completerCharDeleted>();
}

void TextView::onCompleterSelected(qlonglong position, QByteArray text)
{
    // A pending step would otherwise look up completions again just after the user has picked one.
    if (m_completionTimer)
        m_completionTimer->stop();
    emitIfConnected<&TextView::completerSelected>(position, text);
}

// Sorts the changes by their reason bits. Caret caches are dropped whether or not the view has the
// focus, while status, highlights and their timers are dealt with just for the focused view.
// Content takes precedence over selection, and selection over scrolling, so one notification
// starts at most one of the delays for caret word and marks.
void TextView::onContainerChanged(int reasons)
{
    const bool content = reasons & Orsk::ContentChanged;
    const bool selection = reasons & Orsk::SelectionChanged;
    // A negative m_caretPosition skips both the reset and caretPositionChanged. The caches are
    // reset first, so receivers of the signal do not read the old values.
    if ((content || selection) && m_caretPosition >= 0) {
        resetCaretCaches();
        emit caretPositionChanged();
    }
    if (hasViewFocus()) {
        if ((content || selection) && send(Message::hasFindPattern).toBool()) {
            // A running timer is left alone here, unlike the timers below, so the status keeps
            // updating during steady typing. With changes at 0, 150 and 300 ms it fires at 200,
            // and the change at 300 starts it again for 500; restarting it each time would hold
            // the status back until a pause.
            QTimer* timer = singleShotTimer(m_searchStatusTimer, &TextView::searchStatusTimeout);
            if (!timer->isActive())
                timer->start(200);
        }
        // Each edit restarts the delay, so the work waits for a pause in typing. Marks are
        // refreshed 750 ms after the last edit on either path: directly, or as 700 ms for the
        // caret word plus the 50 that caretWordTimeout adds.
        if (content) {
            if (isCaretWordHighlighted())
                singleShotTimer(m_caretWordTimer, &TextView::caretWordTimeout)->start(700);
            else if (send(Message::isScanning).toBool())
                singleShotTimer(m_markTimer, &TextView::markTimeout)->start(750);
        } else if (selection) {
            // A caret move without an edit needs less patience: the word is highlighted after 100
            // ms and the marks follow at 150.
            if (isCaretWordHighlighted())
                singleShotTimer(m_caretWordTimer, &TextView::caretWordTimeout)->start(100);
        } else if (reasons & (Orsk::VerticalScrollChanged | Orsk::HeightChanged)) {
            // The timer is the one used after edits, and starting it again replaces its delay.
            // Scrolling 100 ms after an edit thus brings a refresh that was due at 750 ms forward
            // to 150.
            if (send(Message::isScanning).toBool())
                singleShotTimer(m_markTimer, &TextView::markTimeout)->start(50);
        }
        // Left out when the text changed as well; the pair and fold highlights are also refreshed
        // by onSchemePairChanged and onSchemeFoldChanged. Pair and fold depend on an analyzer and
        // on the user's option, the outline on its analyzer alone.
        if (selection && !content) {
            if (send(Message::hasPairAnalyzer).toBool() && highlightOption(m_pairOption, "text.highlightPair"))
                emit highlightPairRequested();
            if (send(Message::hasFoldAnalyzer).toBool() && highlightOption(m_foldOption, "text.highlightFold"))
                emit highlightFoldRequested();
            if (send(Message::hasOutlineAnalyzer).toBool())
                emit highlightOutlineRequested();
        }
    }
    // Sent last and regardless of focus, after the caret caches have been reset.
    emit containerChanged(reasons);
}

void TextView::onDecorationChanged(qlonglong start, qlonglong end)
{
    emitIfConnected<&TextView::decorationChanged>(start, end);
}

void TextView::onDecorationDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::decorationDoubleClicked>(point, position, modifiers);
}

void TextView::onDecorationPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::decorationPressed>(point, position, modifiers);
}

void TextView::onDecorationReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::decorationReleased>(point, position, modifiers);
}

void TextView::onFocusIn()
{
    emitIfConnected<&TextView::focusIn>();
}

void TextView::onFocusOut()
{
    // A step still pending would otherwise go on to ask for completions after the focus has gone
    // elsewhere.
    if (m_completionTimer)
        m_completionTimer->stop();
    emitIfConnected<&TextView::focusOut>();
}

void TextView::onHighlightFound()
{
    // True lets an empty text through, so a status left by an earlier search is replaced even when
    // there is nothing to report now.
    showSearchStatus(true);
    emitIfConnected<&TextView::highlightFound>();
}

void TextView::onHighlightMarked()
{
    emitIfConnected<&TextView::highlightMarked>();
}

void TextView::onHighlightWordUnderCaret()
{
    emitIfConnected<&TextView::highlightWordUnderCaret>();
}

void TextView::onHotSpotDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::hotSpotDoubleClicked>(point, position, modifiers);
}

void TextView::onHotSpotPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::hotSpotPressed>(point, position, modifiers);
}

void TextView::onHotSpotReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::hotSpotReleased>(point, position, modifiers);
}

void TextView::onHoverEnter(QPoint point, qlonglong position)
{
    emitIfConnected<&TextView::hoverEnter>(point, position);
}

void TextView::onHoverLeave(QPoint point, qlonglong position)
{
    emitIfConnected<&TextView::hoverLeave>(point, position);
}

// Both arguments are reduced by plainValue before the connection test, so a typed object reaches
// receivers as an invalid variant and never as itself.
void TextView::onMacroRecorded(int message, QVariant wParam, QVariant lParam)
{
    emitIfConnected<&TextView::macroRecorded>(message, plainValue(wParam), plainValue(lParam));
}

void TextView::onMarginClicked(int margin, int line, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::marginClicked>(margin, line, modifiers);
}

void TextView::onMarginMarkerAdded(int line)
{
    emitIfConnected<&TextView::marginMarkerAdded>(line);
}

void TextView::onMarginMarkerRemoved(int line)
{
    emitIfConnected<&TextView::marginMarkerRemoved>(line);
}

void TextView::onMarginStyleChanged(int line)
{
    emitIfConnected<&TextView::marginStyleChanged>(line);
}

void TextView::onMarginTextChanged(int line)
{
    emitIfConnected<&TextView::marginTextChanged>(line);
}

void TextView::onMouseDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::mouseDoubleClicked>(point, position, modifiers);
}

void TextView::onMousePressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::mousePressed>(point, position, modifiers);
}

void TextView::onMouseReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
{
    emitIfConnected<&TextView::mouseReleased>(point, position, modifiers);
}

void TextView::onNavigated(qlonglong position, qlonglong rangeStart, qlonglong rangeEnd)
{
    emitIfConnected<&TextView::navigated>(position, rangeStart, rangeEnd);
}

void TextView::onPainted()
{
    emitIfConnected<&TextView::painted>();
}

void TextView::onPasted(qlonglong position, qlonglong length)
{
    emitIfConnected<&TextView::pasted>(position, length);
}

void TextView::onSaveStateChanged(bool dirty)
{
    emitIfConnected<&TextView::saveStateChanged>(dirty);
}

void TextView::onSchemeAnsiStyleChanged(qlonglong start, qlonglong end)
{
    emitIfConnected<&TextView::schemeAnsiStyleChanged>(start, end);
}

// The folds are reset before the highlight is asked for again, so the highlight is worked out
// after the reset. Both happen whether or not schemeFoldChanged has receivers.
void TextView::onSchemeFoldChanged()
{
    send(Message::resetFolds);
    highlightFold();
    emitIfConnected<&TextView::schemeFoldChanged>();
}

// Without the focus and without a receiver of outlineModelChanged no timer is started. Otherwise
// each call restarts the 200 ms, so a run of outline changes ends in one outlineModelChanged.
void TextView::onSchemeOutlineChanged()
{
    // An outline shown for this view follows its text also when the text changed while another
    // widget had the focus (a replace in files, a script run from a pane).
    if (hasViewFocus() || isSignalConnected(QMetaMethod::fromSignal(&TextView::outlineModelChanged)))
        scheduleOutlineModelChanged(200);
    emitIfConnected<&TextView::schemeOutlineChanged>();
}

// The highlight is refreshed before the signal goes out, and also when the signal has no
// receivers.
void TextView::onSchemePairChanged()
{
    highlightPair();
    emitIfConnected<&TextView::schemePairChanged>();
}

void TextView::onSchemeScopeChanged(qlonglong start, qlonglong end)
{
    emitIfConnected<&TextView::schemeScopeChanged>(start, end);
}

void TextView::onShownLinesChanged(int topLine, int bottomLine)
{
    emitIfConnected<&TextView::shownLinesChanged>(topLine, bottomLine);
}

void TextView::onTextChanged(qlonglong position, qlonglong inserted, qlonglong removed, int lines)
{
    emitIfConnected<&TextView::textChanged>(position, inserted, removed, lines);
}

void TextView::onTextMultiChanged(qlonglong start, qlonglong end, qlonglong inserted, qlonglong removed, int lines,
                                  qlonglong count)
{
    emitIfConnected<&TextView::textMultiChanged>(start, end, inserted, removed, lines, count);
}

void TextView::onTryModifyReadOnly()
{
    emitIfConnected<&TextView::tryModifyReadOnly>();
}

// Shares bit 2 with completerCancelled, so a subscription made for one covers the other too;
// emitIfConnected then drops whichever has no receiver. Unlike the completer's handler, this one
// leaves the completion timer alone.
void TextView::onUserListCancelled(int listType)
{
    emitIfConnected<&TextView::userListCancelled>(listType);
}

void TextView::onUserListCharDeleted(int listType)
{
    emitIfConnected<&TextView::userListCharDeleted>(listType);
}

void TextView::onUserListSelected(int listType, qlonglong position, QByteArray text)
{
    emitIfConnected<&TextView::userListSelected>(listType, position, text);
}

void TextView::onZoomed(int factor)
{
    // Without a kit prefix: every kit shares the zoom.
    OptionChanges::instance()->setOption("text.zoomFactor", factor);
    emitIfConnected<&TextView::zoomed>(factor);
}

// The reference is kept in a member so that the raw pointer returned does not depend on a
// temporary. Each call assigns the member anew, so callers should fetch the pointer again rather
// than hold on to one from before. It is null when the engine's answer holds no model.
QAbstractItemModel* TextView::outlineModel()
{
    m_outlineModel = send(Message::outlineModel).value<OutlineModelRef>();
    return m_outlineModel.get();
}

// The engine's index is unsigned, so 4294967295 comes back as -1. gotoOutlineItem casts the other
// way, which keeps the two consistent for ordinary indexes.
int TextView::outlineItemAt(qlonglong position)
{
    return int(send(Message::outlineItemAt, position).toUInt());
}

void TextView::gotoOutlineItem(int index)
{
    gotoPosition(send(Message::outlinePosition, uint(index)).toLongLong());
}

// Moves the caret like gotoOutlineItem and then takes the focus, for callers in another widget
// that want typing to continue in the text.
void TextView::activateOutlineItem(int index)
{
    gotoOutlineItem(index);
    setFocus(Qt::OtherFocusReason);
}

// A call while the timer runs starts the delay over with the new value, so the latest request
// decides when the signal is sent.
void TextView::scheduleOutlineModelChanged(int delay)
{
    singleShotTimer(m_outlineTimer, &TextView::outlineTimeout)->start(delay);
}

// ---- Highlight requests and timers ----

bool TextView::highlightOption(QVariant& cache, const char* key)
{
    // An invalid cache means the option has not been read yet; a missing option counts as true.
    // After that the cached value is used, so a changed setting takes effect here only once the
    // cache has been made invalid again.
    if (!cache.isValid())
        cache = option(key, true);
    return cache.toBool();
}

void TextView::highlightPair()
{
    if (highlightOption(m_pairOption, "text.highlightPair"))
        send(Message::updatePairHighlight);
}

// With the option off nothing is sent, so this call by itself does not take away a highlight
// already shown.
void TextView::highlightFold()
{
    if (highlightOption(m_foldOption, "text.highlightFold"))
        send(Message::highlightFoldHere);
}

// The option is read on each call, without a cache like those for pair and fold. With no language
// set, the option alone decides.
bool TextView::isCaretWordHighlighted()
{
    if (!option("text.highlightCaretWord", true).toBool())
        return false;
    const Language* language = send(Message::language).value<LanguageRef>().language;
    // Bit 0 of a language's flags lets the word at the caret be highlighted.
    return !language || (language->flags & 1u);
}

// Creates the timer on first use and hands it back without starting it. The slot is connected just
// at creation, so a given timer member must be passed with the same slot everywhere; a different
// one given later would be ignored. The view is the parent and deletes the timer.
QTimer* TextView::singleShotTimer(QTimer*& timer, void (TextView::*timeout)())
{
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, timeout);
    }
    return timer;
}

void TextView::caretWordTimeout()
{
    send(Message::highlightCaretWord);
    // The marks are refreshed in a step of their own, through the shared timer, so a newer edit or
    // scroll can still replace this delay.
    singleShotTimer(m_markTimer, &TextView::markTimeout)->start(50);
}

void TextView::markTimeout()
{
    send(Message::refreshScanners);
}

void TextView::outlineTimeout()
{
    emit outlineModelChanged();
}

void TextView::scheduleAutoComplete()
{
    // Returning here leaves a timer that is already running, and the position recorded for it, as
    // they are.
    if (send(Message::isComposing).toBool())
        return;
    // The position is the caret of selection 0, the same one completionStep compares. Each further
    // character records a new position and restarts the 100 ms, so the lookup runs after a short
    // pause.
    m_completionPosition = send(Message::selectionCaretP, 0).toLongLong();
    singleShotTimer(m_completionTimer, &TextView::completionStep)->start(100);
}

void TextView::completionStep()
{
    // The caret has moved since the step was scheduled, so candidates for the recorded position
    // would no longer fit; an open list is cancelled as well.
    if (send(Message::selectionCaretP, 0).toLongLong() != m_completionPosition) {
        send(Message::cancelAutoComplete);
        return;
    }
    // The language's words first; the snippets at the caret only when it has none.
    auto hasItems = [](const QVariant& list) {
        // A variant of another type converts to an empty reference, so a failed lookup and an
        // empty list are treated alike.
        const CompletionListRef items = list.value<CompletionListRef>();
        return items && !items->items.empty();
    };
    QVariant list = send(Message::completionsAt, m_completionPosition);
    if (!hasItems(list))
        list = send(Message::snippetCandidates, m_completionPosition);
    // With neither words nor snippets the cancel matters, as a list shown for an earlier position
    // may still be open.
    if (hasItems(list))
        send(Message::showCompletionList, list);
    else
        send(Message::cancelAutoComplete);
}

void TextView::searchStatusTimeout()
{
    // False leaves the present status message standing when there is nothing to say, in contrast
    // to onHighlightFound.
    showSearchStatus(false);
}
