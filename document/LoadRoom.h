#pragma once
// Room after the text of an in-memory document that a file reader fills from other threads
// while the document appends the filled parts in order, each where it already lies (no copy).
// Only appends keep the parts in order, so the document refuses edits while the room is open;
// each append lifts that for itself. GUI thread only.

#include <cstdint>
#include <functional>

class Document;

class LoadRoom
{
public:
    // Room for len bytes after the document's text; null (and nothing changed) for the
    // large-file store or when the buffer cannot hold them.
    char* open(Document& document, int64_t len);
    bool isOpen() const { return m_next != nullptr; }

    // Runs append, which must append the len bytes at text (the room's next part) to the end of
    // the document, with the document taking edits. False when text is not the room's next part
    // or the buffer did not take them where they lie: the room is then closed, and its filler
    // must stop before anything frees the memory it writes to.
    bool append(Document& document, const char* text, int64_t len, const std::function<void()>& append);

    // The document takes edits again as before open.
    void close(Document& document);

private:
    // True when the buffer takes an append of the bytes at next where they lie.
    static bool endsAt(const Document& document, const char* next);

    char* m_next = nullptr;
    bool m_wasReadOnly = false;
};
