#pragma once
// The undo history of a document (placeholder until the undo history lands).

#include "document/ModificationRecord.h"

#include <cstdint>

class Document;

class UndoHistory
{
public:
    explicit UndoHistory(Document& document) : m_document(document) {}
    ~UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Placeholders for what the document's change flow calls; the undo history replaces them.
    void BeginGroup(const char* name) { (void)name; }
    void EndGroup(bool mayMerge) { (void)mayMerge; }
    bool AddAction(const ModificationRecord& record) { (void)record; return false; }
    bool IsCollecting() const { return true; }
    bool IsSuspended() const { return false; }
    void AddLineShift(int64_t lines) { (void)lines; }
    int CompareToSavePoint(bool includeOpenGroup) const { (void)includeOpenGroup; return 0; }

private:
    Document& m_document;
};
