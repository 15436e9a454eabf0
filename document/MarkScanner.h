#pragma once
// A background mark scanner of a document (placeholder until the scanners land).

#include <cstdint>

class Document;
struct TaskSlot;

class MarkScanner
{
public:
    MarkScanner(Document& document, TaskSlot& slot, int index) : m_document(document), m_slot(slot), m_index(index) {}
    ~MarkScanner() = default;
    MarkScanner(const MarkScanner&) = delete;
    MarkScanner& operator=(const MarkScanner&) = delete;

    // Placeholders for what the change flow and the tasks call; the scanners replace them.
    // Inserts delta positions at position (delta > 0) or removes -delta (delta < 0).
    void Shift(int64_t position, int64_t delta) { (void)position; (void)delta; }
    bool HasPatterns() const { return false; }

private:
    Document& m_document;
    TaskSlot& m_slot;
    int m_index;
};
