#include "document/CSuperBuffer32.h"

#include <algorithm>
#include <stdexcept>

CSuperBuffer32::CSuperBuffer32(BufferHost* host) : CSuperBufferBase(host), m_text(new ChunkedText)
{
}

CSuperBuffer32::~CSuperBuffer32() = default;

bool CSuperBuffer32::ReserveGrowth(int64_t growth)
{
    if (growth <= 0)
        return true;
    if (Length() + growth > MaxLength)
        return false;
    // A large insertion gets its room now, so that memory the system refuses refuses the change
    // before anything of it is recorded.
    return growth <= ChunkedText::MaxChunk || m_arena.Reserve(growth);
}

void CSuperBuffer32::ApplyModification(ModificationRecord& record)
{
    const int64_t p = record.position;
    const int64_t ins = record.inserted;
    const int64_t del = record.deleted;
    // Refuse before the line index changes, so a refused change leaves everything as it was.
    if (ins - del > 0 && Length() + (ins - del) > MaxLength)
        throw std::length_error("The text is too large for the in-memory buffer.");
    CSuperBufferBase::ApplyModification(record);
    // A snapshot shares the chunk list: copy the list (not the text) before changing it.
    m_text.detach();
    // Bytes a load read straight into the room after the text are taken where they lie.
    const bool written = del == 0 && p == m_text->Length() && m_room && record.text == m_roomNext
        && ins <= m_roomEnd - m_roomNext;
    if (written) {
        m_text->AppendInPlace(m_room, record.text, ins);
        m_roomNext += ins;
    } else {
        m_text->Delete(p, del);
        m_text->Insert(p, record.text, ins, &m_arena);
    }
}

char CSuperBuffer32::CharAt(int64_t pos) const
{
    return m_text->CharAt(pos);
}

int64_t CSuperBuffer32::GetRange(char* dst, int64_t pos, int64_t len) const
{
    if (len <= 0 || pos < 0 || pos >= m_text->Length())
        return 0;
    const int64_t n = std::min(len, m_text->Length() - pos);
    m_text->Copy(dst, pos, n);
    return n;
}

bool CSuperBuffer32::EqualRange(const char* bytes, int64_t start, int64_t end) const
{
    if (end <= start)
        return true;
    if (start < 0 || end > m_text->Length())
        return false;
    return m_text->Equal(bytes, start, end - start);
}

const char* CSuperBuffer32::BlockAt(int64_t pos, int64_t& start, int64_t& end) const
{
    return m_text->Block(pos, start, end);
}

const char* CSuperBuffer32::Window16(int64_t pos)
{
    return m_text->Window16(pos, m_window);
}

char* CSuperBuffer32::AppendRoom(int64_t len)
{
    if (len < 0 || Length() + len > MaxLength)
        return nullptr;
    TextBlock room = AllocateTextBlock(std::max<int64_t>(len, 1));
    if (!room)
        return nullptr;
    m_room = std::move(room);
    m_roomNext = m_room.get();
    m_roomEnd = m_roomNext + len;
    return m_roomNext;
}

std::unique_ptr<Snapshot> CSuperBuffer32::TakeSnapshot()
{
    return std::make_unique<Snapshot32>(m_text);
}
