#include "document/CSuperBuffer32.h"

#include "document/GapText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

CSuperBuffer32::CSuperBuffer32(BufferHost* host) : CSuperBufferBase(host), m_text(new SplitVector<char>)
{
}

CSuperBuffer32::~CSuperBuffer32() = default;

void CSuperBuffer32::Detach()
{
    if (m_text->ref.loadRelaxed() == 1)
        return;
    // A snapshot shares the array: give the buffer an exact copy, gap at the end.
    SharedText copy(new SplitVector<char>);
    const GapText text = GapText::Of(*m_text);
    if (text.length > 0) {
        copy->ReAllocate(int(text.length));
        copy->InsertFromArray(0, text.body, int(text.part1));
        copy->InsertFromArray(int(text.part1), text.body + text.part1 + text.gap, int(text.length - text.part1));
    }
    m_text = copy;
}

bool CSuperBuffer32::ReserveGrowth(int64_t growth)
{
    if (growth <= 0)
        return true;
    if (Length() + growth > MaxLength)
        return false;
    try {
        Detach();
        SplitVector<char>& v = *m_text;
        if (v.GapLength() > growth)
            return true;
        try {
            v.RoomFor(int(growth));
        } catch (const std::runtime_error&) {
            // Near 2 GiB the usual growth step no longer fits in 32 bits: grow by just enough.
            return v.ReAllocate(int(v.Length() + growth + 1));
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    Detach();
    SplitVector<char>& v = *m_text;
    const int64_t overwrite = std::min(ins, del);
    if (overwrite > 0 && p + overwrite <= v.Length()) {
        // The buffer holds the only reference now, so it may write its storage in place.
        const GapText text = GapText::Of(v);
        const int64_t first = std::clamp<int64_t>(text.part1 - p, 0, overwrite);
        std::memcpy(const_cast<char*>(text.At(p)), record.text, size_t(first));
        if (overwrite > first)
            std::memcpy(const_cast<char*>(text.At(p + first)), record.text + first, size_t(overwrite - first));
    }
    if (ins > del) {
        // Bytes a load read straight into the room after the text are already in place.
        const bool written = del == 0 && p == v.Length() && ins <= v.GapLength()
            && record.text == GapText::Of(v).body + v.Length();
        if (written)
            v.AppendWritten(int(ins));
        else
            v.InsertFromArray(int(p + del), record.text + del, int(ins - del));
    }
    else if (ins < del)
        v.DeleteRange(int(p + ins), int(del - ins));
}

char CSuperBuffer32::CharAt(int64_t pos) const
{
    return GapText::Of(*m_text).CharAt(pos);
}

int64_t CSuperBuffer32::GetRange(char* dst, int64_t pos, int64_t len) const
{
    const GapText text = GapText::Of(*m_text);
    if (len <= 0 || pos < 0 || pos >= text.length)
        return 0;
    const int64_t n = std::min(len, text.length - pos);
    text.Copy(dst, pos, n);
    return n;
}

bool CSuperBuffer32::EqualRange(const char* bytes, int64_t start, int64_t end) const
{
    const GapText text = GapText::Of(*m_text);
    if (end <= start)
        return true;
    if (start < 0 || end > text.length)
        return false;
    return text.Equal(bytes, start, end - start);
}

const char* CSuperBuffer32::BlockAt(int64_t pos, int64_t& start, int64_t& end) const
{
    return GapText::Of(*m_text).Block(pos, start, end);
}

const char* CSuperBuffer32::Window16(int64_t pos)
{
    return GapText::Of(*m_text).Window16(pos, m_window);
}

char* CSuperBuffer32::AppendRoom(int64_t len)
{
    if (len < 0 || Length() + len > MaxLength)
        return nullptr;
    Detach();
    // A sixteenth more, never touched until edits use it: the first edits after a huge load
    // then find room without moving the whole text to a larger block.
    const int64_t spare = std::min<int64_t>(len / 16, MaxLength - Length() - len);
    return m_text->RoomAtEnd(int(len + spare));
}

std::unique_ptr<Snapshot> CSuperBuffer32::TakeSnapshot()
{
    return std::make_unique<Snapshot32>(m_text);
}
