#pragma once
// How a document tells the editors that show it about changes, and how its undo history restores
// their selections. Called on the GUI thread, except Notify and Post, which mark scanners may
// call from pool threads.

#include "document/DocumentEvents.h"

#include <QByteArray>

class Document;
struct ModificationRecord;

class DocWatcher
{
public:
    virtual ~DocWatcher() = default;
    virtual bool IsPrimary() const = 0;
    // The outermost undo group is being opened.
    virtual void GroupStarted() = 0;
    virtual void DocumentDeleted(Document* document) = 0;
    // A notification the watcher may filter, redraw for, and pass on.
    virtual void Notify(const SharedEvent& event) = 0;
    // An event the watcher passes on unchanged.
    virtual void Post(const SharedEvent& event) = 0;
    // The pending change has been applied to every per-position structure.
    virtual void Modified(const ModificationRecord& record) = 0;
    // A modification has just been made; the watcher moves its selections.
    virtual void TextChanged(const ModificationRecord& record) = 0;
    virtual void RestoreSelectionAfterRedo(const QByteArray& state) = 0;
    virtual void RestoreSelectionAfterUndo(const QByteArray& state) = 0;
    // Restores, then normalises the restored ranges.
    virtual void RestoreSelectionBeforeRedo(const QByteArray& state) = 0;
};
