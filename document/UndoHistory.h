#pragma once
// The undo history of a document (placeholder until the undo history lands).

class Document;

class UndoHistory
{
public:
    explicit UndoHistory(Document& document) : m_document(document) {}
    ~UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

private:
    Document& m_document;
};
