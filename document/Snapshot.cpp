/*
 * Serves reads from a shared text, handing out stored bytes directly where it can and a private
 * copy otherwise.
 */
#include "document/Snapshot.h"


#include <algorithm>
#include <new>

Snapshot::~Snapshot() = default;

// The extra zeroed byte is the terminator; an empty or reversed range still yields one byte.
char* Snapshot::NewRangeCopy(int64_t start, int64_t end)
{
    m_rangeCopy.reset();
    const int64_t n = std::max<int64_t>(end - start, 0) + 1;
    m_rangeCopy.reset(new char[size_t(n)]());
    return m_rangeCopy.get();
}

char Snapshot32::CharAt(int64_t pos) const
{
    return m_text->CharAt(pos);
}

int64_t Snapshot32::Length() const
{
    return m_text->Length();
}

const char* Snapshot32::RangePointer(int64_t start, int64_t end)
{
    FreeRangeCopy();
    if (const char* stored = m_text->Contiguous(start, end))
        return stored;
    char* copy = NewRangeCopy(start, end);
    // Only the part inside the text is copied. With start -2, two zero bytes precede the text's
    // first byte.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min(end, m_text->Length());
    if (to > from)
        m_text->Copy(copy + (from - start), from, to - from);
    return copy;
}

const char* Snapshot32::Window16(int64_t pos)
{
    return m_text->Window16(pos, m_window);
}

const char* Snapshot32::BlockAt(int64_t pos, int64_t& start, int64_t& end)
{
    return m_text->Block(pos, start, end);
}
