/*
 * Keeps markers and margin texts in two arrays indexed by line, with a null entry where a line has
 * none. Both arrays start empty and are filled on first use, so the line-change methods skip an
 * array that has no entries. A marker set is freed as soon as its last marker goes, which lets a
 * non-null entry mean at least one marker. The margin array may be shorter than the document and
 * is padded before a line past its end is written. Line insertions and removals must be reported
 * in order, because each index refers to the lines as they stand at that moment.
 */
#include "document/PerLineData.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

MarkerHandleSet::~MarkerHandleSet()
{
    while (m_first) {
        Node* next = m_first->next;
        delete m_first;
        m_first = next;
    }
}

// The mask keeps the shift below 32, so numbers 32 apart share a bit: markers 1 and 33 both give
// the value 2.
uint32_t MarkerHandleSet::MarkValue() const
{
    uint32_t mask = 0;
    for (const Node* n = m_first; n; n = n->next)
        mask |= uint32_t(1) << (n->number & 31);
    return mask;
}

bool MarkerHandleSet::Contains(int handle) const
{
    for (const Node* n = m_first; n; n = n->next) {
        if (n->handle == handle)
            return true;
    }
    return false;
}

void MarkerHandleSet::InsertHandle(int handle, int markerNumber)
{
    m_first = new Node{handle, markerNumber, m_first};
}

bool MarkerHandleSet::RemoveNumber(int markerNumber, bool all)
{
    bool removed = false;
    // Points at the pointer that leads to the current node, so the head and inner nodes unlink the
    // same way. After a removal it stays put, as it already leads to the next node: removing all
    // 3s from 3, 3, 5 tests the second 3 through the same link.
    Node** link = &m_first;
    while (*link) {
        Node* n = *link;
        if (n->number == markerNumber) {
            *link = n->next;
            delete n;
            removed = true;
            if (!all)
                break;
        } else {
            link = &n->next;
        }
    }
    return removed;
}

bool MarkerHandleSet::RemoveHandle(int handle)
{
    for (Node** link = &m_first; *link; link = &(*link)->next) {
        Node* n = *link;
        if (n->handle == handle) {
            *link = n->next;
            delete n;
            return true;
        }
    }
    return false;
}

void MarkerHandleSet::PrependFrom(MarkerHandleSet& other)
{
    if (!other.m_first)
        return;
    Node* last = other.m_first;
    while (last->next)
        last = last->next;
    last->next = m_first;
    m_first = other.m_first;
    // The nodes now belong to this set. Leaving the old head in place would make both destructors
    // free them.
    other.m_first = nullptr;
}

namespace {

// Allocates header, text and style bytes as one calloc block, so it must be released with free,
// not delete. Three text bytes take 8 + 3 bytes, or 8 + 6 with per-byte styles, whose style bytes
// start at zero. Throws when memory runs out.
MarginTextBlock* newMarginBlock(int16_t style, const char* text, int length)
{
    const size_t textBytes = style == MarginTextBlock::StyledPerByte ? size_t(2) * size_t(length) : size_t(length);
    auto* block = static_cast<MarginTextBlock*>(std::calloc(1, sizeof(MarginTextBlock) + textBytes));
    if (!block)
        throw std::bad_alloc();
    block->style = style;
    block->length = length;
    int lfs = 0;
    for (int i = 0; i < length; ++i)
        lfs += text[i] == '\n';
    block->lines = uint16_t(lfs + 1);
    // SetMarginStyle passes a null text with length 0, which must not reach memcpy.
    if (length > 0)
        std::memcpy(block->Text(), text, size_t(length));
    return block;
}

// The marker and margin arrays hold at most INT_MAX entries; lines past that have none.
bool fitsArray(int64_t line)
{
    return line >= 0 && line <= INT_MAX;
}

} // namespace

PerLineData::~PerLineData()
{
    for (int i = 0; i < m_markers.Length(); ++i)
        delete m_markers.ValueAt(i);
    ClearMarginTexts();
}

int PerLineData::AddMark(int line, int markerNumber)
{
    if (line < 0 || line >= m_lines)
        return -1;
    // Counted up before use, so the first handle is 1. A refused line uses up no handle.
    ++m_nextHandle;
    // The first marker creates one null entry per line; from then on the line-change methods keep
    // the array in step.
    if (m_markers.Length() == 0)
        m_markers.InsertValue(0, int(m_lines), nullptr);
    MarkerHandleSet* set = m_markers.ValueAt(line);
    if (!set) {
        set = new MarkerHandleSet;
        m_markers.SetValueAt(line, set);
    }
    set->InsertHandle(m_nextHandle, markerNumber);
    return m_nextHandle;
}

bool PerLineData::DeleteMark(int line, int markerNumber, bool all)
{
    if (line < 0 || line >= m_lines || m_markers.Length() == 0)
        return false;
    MarkerHandleSet* set = m_markers.ValueAt(line);
    if (!set)
        return false;
    // Marker number -1 skips the removal by number and drops the whole set, which counts as
    // removed because a stored set is not empty.
    bool removed = true;
    if (markerNumber != -1) {
        removed = set->RemoveNumber(markerNumber, all);
        if (!set->Empty())
            return removed;
    }
    delete set;
    m_markers.SetValueAt(line, nullptr);
    return removed;
}

bool PerLineData::DeleteMarkFromAllLines(int markerNumber)
{
    bool removed = false;
    for (int line = 0; line < m_markers.Length(); ++line) {
        MarkerHandleSet* set = m_markers.ValueAt(line);
        if (!set)
            continue;
        if (markerNumber == -1) {
            removed = true;
        } else {
            // The removal must run on each line even after an earlier hit, so it can't sit behind
            // a short-circuiting test of removed.
            removed |= set->RemoveNumber(markerNumber, true);
            if (!set->Empty())
                continue;
        }
        delete set;
        m_markers.SetValueAt(line, nullptr);
    }
    return removed;
}

// Searches line by line, since a handle doesn't record where it is and its line changes with
// edits. The cost grows with the lines and their markers.
int PerLineData::LineFromHandle(int handle) const
{
    if (m_lines <= 0)
        return -1;
    for (int line = 0; line < m_markers.Length(); ++line) {
        const MarkerHandleSet* set = m_markers.ValueAt(line);
        if (set && set->Contains(handle))
            return line;
    }
    return -1;
}

bool PerLineData::DeleteHandle(int line, int handle)
{
    if (line < 0 || line >= m_markers.Length())
        return false;
    MarkerHandleSet* set = m_markers.ValueAt(line);
    if (!set || !set->RemoveHandle(handle))
        return false;
    if (set->Empty()) {
        delete set;
        m_markers.SetValueAt(line, nullptr);
    }
    return true;
}

uint32_t PerLineData::MarkValue(int line) const
{
    const MarkerHandleSet* set = m_markers.ValueAt(line);
    return set ? set->MarkValue() : 0;
}

void PerLineData::PadMargins(int64_t length)
{
    if (fitsArray(length) && m_margins.Length() < length)
        m_margins.InsertValue(m_margins.Length(), int(length) - m_margins.Length(), nullptr);
}

void PerLineData::SetMarginText(int line, const char* text, int length)
{
    if (line < 0)
        return;
    if (!text) {
        if (line < m_margins.Length()) {
            std::free(m_margins.ValueAt(line));
            m_margins.SetValueAt(line, nullptr);
        }
        return;
    }
    PadMargins(int64_t(line) + 1);
    MarginTextBlock* old = m_margins.ValueAt(line);
    // The new block takes over the old style but not the old style bytes. The text is copied
    // before the old block is freed, so it may point into that block.
    MarginTextBlock* block = newMarginBlock(old ? old->style : 0, text, length < 0 ? 0 : length);
    std::free(old);
    m_margins.SetValueAt(line, block);
}

void PerLineData::SetMarginStyle(int line, int16_t style)
{
    if (line < 0)
        return;
    PadMargins(int64_t(line) + 1);
    MarginTextBlock* block = m_margins.ValueAt(line);
    if (!block) {
        // An empty block holds the style until a text arrives; SetMarginText then picks it up.
        block = newMarginBlock(style, nullptr, 0);
        m_margins.SetValueAt(line, block);
    } else if (style == MarginTextBlock::StyledPerByte && block->style != style && block->length > 0) {
        // Per-byte styles need room for a style byte after every text byte.
        MarginTextBlock* styled = newMarginBlock(style, block->Text(), block->length);
        std::free(block);
        m_margins.SetValueAt(line, styled);
        block = styled;
    }
    block->style = style;
}

int PerLineData::MarginTextLength(int line) const
{
    const MarginTextBlock* block = m_margins.ValueAt(line);
    return block ? block->length : 0;
}

const MarginTextBlock* PerLineData::MarginText(int line) const
{
    return m_margins.ValueAt(line);
}

void PerLineData::ClearMarginTexts()
{
    for (int i = 0; i < m_margins.Length(); ++i)
        std::free(m_margins.ValueAt(i));
    // Emptying the array also drops the freed pointers and lets later line changes skip margins
    // again.
    m_margins.DeleteRange(0, m_margins.Length());
}

void PerLineData::InsertLine(int64_t line)
{
    ++m_lines;
    if (m_markers.Length() > 0 && fitsArray(line))
        m_markers.InsertValue(int(line), 1, nullptr);
    if (m_margins.Length() > 0 && fitsArray(line)) {
        // The insertion index has to lie within the array, which may end before this line.
        PadMargins(line + 1);
        m_margins.InsertValue(int(line), 1, nullptr);
    }
}

void PerLineData::InsertLines(int64_t line, int64_t count, bool startsLine)
{
    if (count <= 0)
        return;
    m_lines += count;
    if (m_markers.Length() > 0) {
        const int64_t at = startsLine ? line - 1 : line;
        if (fitsArray(at) && count <= INT_MAX)
            m_markers.InsertValue(int(at), int(count), nullptr);
    }
    if (m_margins.Length() > 0 && fitsArray(line) && count <= INT_MAX) {
        PadMargins(line + count);
        m_margins.InsertValue(int(line), int(count), nullptr);
    }
}

void PerLineData::RemoveLines(int64_t line, int64_t count)
{
    if (count <= 0)
        return;
    if (m_markers.Length() == 0 && m_margins.Length() == 0) {
        m_lines -= count;
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        RemoveLine(line);
}

void PerLineData::RemoveLine(int64_t line)
{
    --m_lines;
    if (m_markers.Length() > 0 && fitsArray(line) && line < m_markers.Length()) {
        const int at = int(line);
        if (at > 0) {
            MarkerHandleSet* moving = m_markers.ValueAt(at);
            if (moving) {
                MarkerHandleSet* above = m_markers.ValueAt(at - 1);
                if (!above) {
                    m_markers.SetValueAt(at - 1, moving);
                    // Ownership has passed to the line above; without the null the delete below
                    // would free the moved set.
                    m_markers.SetValueAt(at, nullptr);
                } else {
                    above->PrependFrom(*moving);
                }
            }
        }
        delete m_markers.ValueAt(at);
        m_markers.DeleteRange(at, 1);
    }
    if (m_margins.Length() > 0 && line > 0 && line <= m_margins.Length()) {
        const int at = int(line);
        std::free(m_margins.ValueAt(at - 1));
        m_margins.DeleteRange(at - 1, 1);
    }
}
