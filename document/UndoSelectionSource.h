#pragma once
// What the undo history reads of an editor watching its document: the selection to store with a
// group when it opens and when it closes. An editor implements it beside DocWatcher; a watcher
// that does not (a plain listener) stores no selection.

#include <QByteArray>

class UndoSelectionSource
{
public:
    // The whole selection (ranges, carets, anchors, virtual space); empty stores none.
    virtual QByteArray SaveSelectionState() const = 0;
    // Every selection range is empty.
    virtual bool IsSelectionEmpty() const = 0;
    virtual bool IsOvertype() const = 0;

protected:
    ~UndoSelectionSource() = default;
};
