#pragma once
// The undo history of a document: records every modification made inside an open undo group,
// packs each closed group into a compact record, and replays records backwards (undo) and
// forwards (redo), rewriting each record after a replay into the form the next step needs.
//
// Threads: GUI thread only. The name table and the time base are shared by every document.

#include "document/ModificationRecord.h"
#include "document/UndoGroup.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <memory>

class Document;
class DocWatcher;
class UndoModel;

// How one replay ended.
enum class UndoStepResult : int {
    Replayed,
    // Nothing to replay, a group is open, another modification runs or the document is read-only.
    Skipped,
    // The record could not be read; it and the current index are kept as they were.
    Unreadable,
    // The text could not get the memory the replay needs; nothing was changed.
    Refused,
};

class UndoHistory
{
public:
    explicit UndoHistory(Document& document);
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Opens a group (nested calls only count). The first non-empty name given while the outermost
    // group is open names it; name may be null.
    void BeginGroup(const char* name);
    // Closes a group; the outermost close stores it, merged into the previous record when
    // mayMerge is set and it types one more character of the same word at every caret.
    void EndGroup(bool mayMerge);
    // Records one modification, before the buffer applies it. False when nothing was recorded.
    bool AddAction(const ModificationRecord& record);
    // The buffer has applied a modification that added lines (negative: removed them).
    void AddLineShift(int64_t lines);

    bool IsCollecting() const { return m_collecting; }
    void SetCollecting(bool collecting) { m_collecting = collecting; }
    // Set while a replay runs; nothing is recorded then.
    bool IsSuspended() const { return m_suspended; }

    // 1 when the save point lies before the current index, -1 when after; when equal, 1 if
    // includeOpenGroup and the open group holds an action, else 0.
    int CompareToSavePoint(bool includeOpenGroup) const;
    void SetSavePoint()
    {
        m_savePoint = m_current;
        m_savePointReachable = true;
    }
    bool CanUndo() const { return m_current >= 0; }
    bool CanRedo() const { return m_current + 1 < RecordCount(); }
    // Forgets every record and the open group.
    void Clear();

    // Replays one record: undo the record at the current index, or redo the one after it. The
    // editor, when given, gets the stored selection back (restoreSelection).
    UndoStepResult Step(bool redo, DocWatcher* editor, bool restoreSelection);

    // A new model of the undo side (current index down to 0) or the redo side (the records after
    // it, nearest first). The caller owns it.
    UndoModel* ListModel(bool redoSide) const;

    int32_t CurrentIndex() const { return m_current; }
    // -1 also when the saved state can no longer be reached.
    int32_t SavePoint() const { return m_savePointReachable ? m_savePoint : -1; }
    int32_t Depth() const { return m_depth; }
    int RecordCount() const { return int(m_records.size()); }
    const UndoRecord& RecordAt(int index) const { return m_records[size_t(index)]; }
    UndoRecord& RecordAt(int index) { return m_records[size_t(index)]; }
    // The group being recorded, or null.
    const UndoGroup* OpenGroup() const { return m_open.get(); }

    // Most bytes a group may keep of deleted text. A group that would keep more (deleting a huge
    // file) cannot be undone: the history is then dropped rather than left unable to restore.
    static constexpr int64_t DefaultTextLimit = int64_t(1) << 30;
    void SetTextLimit(int64_t bytes) { m_textLimit = bytes; }

private:
    bool TryMerge();
    void DropForOversizedGroup();
    void ReplayActions(bool redo, UndoGroup& group);
    QByteArray PrimarySelection(bool closing) const;

    Document& m_document;
    std::unique_ptr<UndoGroup> m_open;
    std::deque<UndoRecord> m_records; // oldest first
    int32_t m_current = -1;           // the record the next undo applies; -1 none
    int32_t m_depth = 0;
    int32_t m_savePoint = -1;         // m_current when last saved
    // False once the redo steps leading to the saved state are dropped. A separate flag, since
    // -1 is also the index of the fully undone state.
    bool m_savePointReachable = true;
    // Set while the open group is too large to record; it then records nothing more.
    bool m_oversized = false;
    int64_t m_textLimit = DefaultTextLimit;
    bool m_collecting = true;
    bool m_suspended = false;
};

// The process-wide id of a group name, given in order of first appearance. Empty names have none
// (-1).
int32_t undoNameId(const QByteArray& name);
// The name with this id; empty when none.
QByteArray undoNameOfId(int32_t id);
// Milliseconds since the epoch when the program first asked; group stamps count minutes from it.
int64_t undoTimeBase();
