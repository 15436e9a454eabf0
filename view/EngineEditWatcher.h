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

    virtual void onCallTipClicked(int button) { Q_UNUSED(button); }
    virtual void onCharAdded(int ch, qlonglong position, qlonglong length)
    {
        Q_UNUSED(ch); Q_UNUSED(position); Q_UNUSED(length);
    }
    virtual void onCompleterCancelled() {}
    virtual void onCompleterCharDeleted() {}
    virtual void onCompleterSelected(qlonglong position, QByteArray text) { Q_UNUSED(position); Q_UNUSED(text); }
    // Orsk::ChangeReason bits.
    virtual void onContainerChanged(int reasons) { Q_UNUSED(reasons); }
    virtual void onDecorationChanged(qlonglong start, qlonglong end) { Q_UNUSED(start); Q_UNUSED(end); }
    virtual void onDecorationDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onDecorationPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onDecorationReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onFocusIn() {}
    virtual void onFocusOut() {}
    virtual void onHighlightFound() {}
    virtual void onHighlightMarked() {}
    virtual void onHighlightWordUnderCaret() {}
    virtual void onHotSpotDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onHotSpotPressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onHotSpotReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onHoverEnter(QPoint point, qlonglong position) { Q_UNUSED(point); Q_UNUSED(position); }
    virtual void onHoverLeave(QPoint point, qlonglong position) { Q_UNUSED(point); Q_UNUSED(position); }
    virtual void onMacroRecorded(int message, QVariant wParam, QVariant lParam)
    {
        Q_UNUSED(message); Q_UNUSED(wParam); Q_UNUSED(lParam);
    }
    virtual void onMarginClicked(int margin, int line, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(margin); Q_UNUSED(line); Q_UNUSED(modifiers);
    }
    virtual void onMarginMarkerAdded(int line) { Q_UNUSED(line); }
    virtual void onMarginMarkerRemoved(int line) { Q_UNUSED(line); }
    virtual void onMarginStyleChanged(int line) { Q_UNUSED(line); }
    virtual void onMarginTextChanged(int line) { Q_UNUSED(line); }
    virtual void onMouseDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onMousePressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onMouseReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(point); Q_UNUSED(position); Q_UNUSED(modifiers);
    }
    virtual void onNavigated(qlonglong position, qlonglong rangeStart, qlonglong rangeEnd)
    {
        Q_UNUSED(position); Q_UNUSED(rangeStart); Q_UNUSED(rangeEnd);
    }
    virtual void onPainted() {}
    virtual void onPasted(qlonglong position, qlonglong length) { Q_UNUSED(position); Q_UNUSED(length); }
    virtual void onSaveStateChanged(bool dirty) { Q_UNUSED(dirty); }
    virtual void onSchemeAnsiStyleChanged(qlonglong start, qlonglong end) { Q_UNUSED(start); Q_UNUSED(end); }
    virtual void onSchemeFoldChanged() {}
    virtual void onSchemeOutlineChanged() {}
    virtual void onSchemePairChanged() {}
    virtual void onSchemeScopeChanged(qlonglong start, qlonglong end) { Q_UNUSED(start); Q_UNUSED(end); }
    virtual void onShownLinesChanged(int topLine, int bottomLine) { Q_UNUSED(topLine); Q_UNUSED(bottomLine); }
    virtual void onTextChanged(qlonglong position, qlonglong inserted, qlonglong removed, int lines)
    {
        Q_UNUSED(position); Q_UNUSED(inserted); Q_UNUSED(removed); Q_UNUSED(lines);
    }
    virtual void onTextMultiChanged(qlonglong start, qlonglong end, qlonglong inserted, qlonglong removed, int lines,
                                    qlonglong count)
    {
        Q_UNUSED(start); Q_UNUSED(end); Q_UNUSED(inserted); Q_UNUSED(removed); Q_UNUSED(lines); Q_UNUSED(count);
    }
    virtual void onTryModifyReadOnly() {}
    virtual void onUserListCancelled(int listType) { Q_UNUSED(listType); }
    virtual void onUserListCharDeleted(int listType) { Q_UNUSED(listType); }
    virtual void onUserListSelected(int listType, qlonglong position, QByteArray text)
    {
        Q_UNUSED(listType); Q_UNUSED(position); Q_UNUSED(text);
    }
    virtual void onZoomed(int factor) { Q_UNUSED(factor); }
    // Every event without an operation of its own.
    virtual void onEvent(QEvent* event) { Q_UNUSED(event); }

    // Not events: the outline pane asks the active text view.
    virtual QAbstractItemModel* outlineModel() { return nullptr; }
    virtual int outlineItemAt(qlonglong position) { Q_UNUSED(position); return 0; }
    virtual void gotoOutlineItem(int index) { Q_UNUSED(index); }
    virtual void activateOutlineItem(int index) { Q_UNUSED(index); }
    virtual void scheduleOutlineModelChanged(int delay) { Q_UNUSED(delay); }
};
