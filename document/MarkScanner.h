#pragma once
// A background mark scanner of a document (placeholder until the scanners land).

class Document;
struct TaskSlot;

class MarkScanner
{
public:
    MarkScanner(Document& document, TaskSlot& slot, int index) : m_document(document), m_slot(slot), m_index(index) {}
    ~MarkScanner() = default;
    MarkScanner(const MarkScanner&) = delete;
    MarkScanner& operator=(const MarkScanner&) = delete;

private:
    Document& m_document;
    TaskSlot& m_slot;
    int m_index;
};
