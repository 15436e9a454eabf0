/*
 * Tracks an open room by the address of its next part: open gets it from the buffer, append moves
 * it on, and a failed check in append ends in close.
 */
#include "document/LoadRoom.h"

#include "document/CSuperBuffer32.h"
#include "document/Document.h"

char* LoadRoom::open(Document& document, int64_t len)
{
    // Must precede the save below, or m_wasReadOnly would record the read-only state set by an
    // earlier room.
    close(document);
    auto* buffer = dynamic_cast<CSuperBuffer32*>(document.buffer.get());
    char* room = buffer && len > 0 ? buffer->AppendRoom(len) : nullptr;
    if (!room)
        return nullptr;
    m_next = room;
    m_wasReadOnly = document.IsReadOnly();
    document.SetReadOnly(true);
    return room;
}

bool LoadRoom::endsAt(const Document& document, const char* next)
{
    const auto* buffer = dynamic_cast<const CSuperBuffer32*>(document.buffer.get());
    return buffer && buffer->AppendsInPlace(next);
}

bool LoadRoom::append(Document& document, const char* text, int64_t len, const std::function<void()>& append)
{
    if (!m_next || text != m_next || !endsAt(document, m_next)) {
        close(document);
        return false;
    }
    document.SetReadOnly(false);
    append();
    document.SetReadOnly(true);
    m_next += len;
    if (!endsAt(document, m_next)) {
        close(document);
        return false;
    }
    return true;
}

void LoadRoom::close(Document& document)
{
    // Without an open room, m_wasReadOnly is stale and must not overwrite the document's current
    // state.
    if (!m_next)
        return;
    m_next = nullptr;
    document.SetReadOnly(m_wasReadOnly);
}
