// Folding a typing step into the previous one, so that undo takes back a word at a time, with
// one caret or with several.

#include "document/Document.h"
#include "document/UndoHistory.h"

#include <vector>

namespace {

struct Insertion
{
    int64_t position;
    int64_t length;
};

// The actions of a group in recorded order; empty when one of them deletes text. Works on
// copies of the streams: the open group's pending runs must stay pending.
std::vector<Insertion> readInsertions(const UndoGroup& group)
{
    VarintRunWriter positions = group.positions;
    VarintRunWriter removals = group.removals;
    VarintRunWriter insertions = group.insertions;
    for (VarintRunWriter* stream : {&positions, &removals, &insertions})
        stream->flush();
    VarintRunReader positionReader(positions.bytes());
    VarintRunReader removalReader(removals.bytes());
    VarintRunReader insertionReader(insertions.bytes());
    std::vector<Insertion> actions;
    actions.reserve(group.actionCount);
    int64_t position = 0;
    for (uint32_t k = 0; k < group.actionCount; ++k) {
        position += zigzagDecode(uint64_t(positionReader.nextDelta()));
        const int64_t length = removalReader.nextDelta();
        if (insertionReader.nextDelta() != 0)
            return {};
        actions.push_back({position, length});
    }
    return actions;
}

} // namespace

bool UndoHistory::TryMerge()
{
    UndoGroup& group = *m_open;
    group.setMergeable(false);
    // A typing step: one byte, not a line end, inserted at each caret.
    const std::vector<Insertion> typed = readInsertions(group);
    if (typed.empty())
        return false;
    for (const Insertion& action : typed) {
        const char byte = m_document.CharAt(action.position);
        if (action.length != 1 || byte == '\r' || byte == '\n')
            return false;
    }
    group.setMergeable(true);
    if (m_records.empty() || !m_records.back().isMergeable() || CompareToSavePoint(false) == 0)
        return false;

    UndoRecord& last = m_records.back();
    UndoGroup scratch;
    if (!scratch.readFrom(last) || scratch.actionCount != group.actionCount)
        return false;
    const std::vector<Insertion> earlier = readInsertions(scratch);
    if (earlier.size() != typed.size())
        return false;

    // Both steps inserted in ascending order, so action k of this step lies k bytes (one per
    // earlier caret of this step) past the end of the earlier step's action k.
    for (size_t k = 0; k < typed.size(); ++k) {
        if (k > 0 && earlier[k - 1].position + earlier[k - 1].length > earlier[k].position)
            return false;
        const int64_t at = typed[k].position;
        if (at != earlier[k].position + earlier[k].length + int64_t(k))
            return false;
        // Blanks go with the word that follows them.
        if (m_document.CharacterClassAt(at - 1) != m_document.CharacterClassAt(at) && !m_document.IsSpaceAt(at - 1))
            return false;
    }

    scratch.positions.reset();
    scratch.removals.reset();
    for (size_t k = 0; k < earlier.size(); ++k) {
        scratch.positions.addValue(earlier[k].position + int64_t(k));
        scratch.removals.addDelta(earlier[k].length + 1);
    }
    scratch.selectionAfter = group.selectionAfter;
    scratch.writeTo(last);
    return true;
}
