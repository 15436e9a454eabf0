#pragma once
// Opens an undo group of a document for the guard's lifetime. The outermost group of a document
// also brackets its change notification and stops the background analyses while the text changes:
// opening it announces the group to the watchers and cancels the tasks; closing it flushes the
// pending change, announces the group's changes and restarts the tasks.

class Document;

class UndoGroupGuard
{
public:
    enum Flags : int {
        NoHistoryGroup = 1, // the undo history opens no group (undo replay)
        MayMerge = 2,       // the usual value: the history may merge the group with the previous one
        ReplaceText = 4,    // selections grow over replaced text while the group is open
    };

    UndoGroupGuard(Document& document, const char* name, int flags = MayMerge);
    ~UndoGroupGuard();
    UndoGroupGuard(const UndoGroupGuard&) = delete;
    UndoGroupGuard& operator=(const UndoGroupGuard&) = delete;

    // Closes the group now; the destructor then does nothing.
    void close();

private:
    Document& m_document;
    int m_flags;
    bool m_open = true;
    // Whether the document was at its save point when the group opened.
    bool m_wasAtSavePoint = false;
};
