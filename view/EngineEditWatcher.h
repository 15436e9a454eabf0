#pragma once
// What the editor widget tells the widget that contains it (normally a text view) about the
// engine's and the document's events, one operation per event kind, drained on the GUI thread
// in the order they happened. Every operation has an empty default.

#include <QByteArray>
#include <QPoint>
#include <QVariant>
#include <Qt>

class QAbstractItemModel;
class QEvent;

class EngineEditWatcher
{
public:
    virtual ~EngineEditWatcher() = default;

    virtual void onCallTipClicked(int /*button*/) {}
    virtual void onCharAdded(int /*ch*/, qlonglong /*position*/, qlonglong /*length*/) {}
    virtual void onCompleterCancelled() {}
    virtual void onCompleterCharDeleted() {}
    virtual void onCompleterSelected(qlonglong /*position*/, QByteArray /*text*/) {}
    // Orsk::ChangeReason bits.
    virtual void onContainerChanged(int /*reasons*/) {}
    virtual void onDecorationChanged(qlonglong /*start*/, qlonglong /*end*/) {}
    virtual void onDecorationDoubleClicked(QPoint /*point*/, qlonglong /*position*/,
                                           Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onDecorationPressed(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onDecorationReleased(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onFocusIn() {}
    virtual void onFocusOut() {}
    virtual void onHighlightFound() {}
    virtual void onHighlightMarked() {}
    virtual void onHighlightWordUnderCaret() {}
    virtual void onHotSpotDoubleClicked(QPoint /*point*/, qlonglong /*position*/,
                                        Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onHotSpotPressed(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onHotSpotReleased(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onHoverEnter(QPoint /*point*/, qlonglong /*position*/) {}
    virtual void onHoverLeave(QPoint /*point*/, qlonglong /*position*/) {}
    virtual void onMacroRecorded(int /*message*/, QVariant /*wParam*/, QVariant /*lParam*/) {}
    virtual void onMarginClicked(int /*margin*/, int /*line*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onMarginMarkerAdded(int /*line*/) {}
    virtual void onMarginMarkerRemoved(int /*line*/) {}
    virtual void onMarginStyleChanged(int /*line*/) {}
    virtual void onMarginTextChanged(int /*line*/) {}
    virtual void onMouseDoubleClicked(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onMousePressed(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onMouseReleased(QPoint /*point*/, qlonglong /*position*/, Qt::KeyboardModifiers /*modifiers*/) {}
    virtual void onNavigated(qlonglong /*position*/, qlonglong /*rangeStart*/, qlonglong /*rangeEnd*/) {}
    virtual void onPainted() {}
    virtual void onPasted(qlonglong /*position*/, qlonglong /*length*/) {}
    virtual void onSaveStateChanged(bool /*dirty*/) {}
    virtual void onSchemeAnsiStyleChanged(qlonglong /*start*/, qlonglong /*end*/) {}
    virtual void onSchemeFoldChanged() {}
    virtual void onSchemeOutlineChanged() {}
    virtual void onSchemePairChanged() {}
    virtual void onSchemeScopeChanged(qlonglong /*start*/, qlonglong /*end*/) {}
    virtual void onShownLinesChanged(int /*topLine*/, int /*bottomLine*/) {}
    virtual void onTextChanged(qlonglong /*position*/, qlonglong /*inserted*/, qlonglong /*removed*/, int /*lines*/) {}
    virtual void onTextMultiChanged(qlonglong /*start*/, qlonglong /*end*/, qlonglong /*inserted*/, qlonglong /*removed*/,
                                    int /*lines*/, qlonglong /*count*/) {}
    virtual void onTryModifyReadOnly() {}
    virtual void onUserListCancelled(int /*listType*/) {}
    virtual void onUserListCharDeleted(int /*listType*/) {}
    virtual void onUserListSelected(int /*listType*/, qlonglong /*position*/, QByteArray /*text*/) {}
    virtual void onZoomed(int /*factor*/) {}
    // Every event without an operation of its own.
    virtual void onEvent(QEvent* /*event*/) {}

    // Not events: the outline pane asks the active text view.
    virtual QAbstractItemModel* outlineModel() { return nullptr; }
    virtual int outlineItemAt(qlonglong position) { Q_UNUSED(position); return 0; }
    virtual void gotoOutlineItem(int /*index*/) {}
    virtual void activateOutlineItem(int /*index*/) {}
    virtual void scheduleOutlineModelChanged(int /*delay*/) {}
};
