#pragma once
// The editor's selection: an ordered list of ranges, each a caret and an anchor, with a main
// index. Ranges follow the document's modifications unless a command holds them still; the
// update guards bracket commands that change them.

#include <QByteArray>

#include <cstdint>
#include <vector>

struct ModificationRecord;

struct SelectionPosition
{
    int64_t position = -1; // -1: invalid
    int64_t virtualSpace = 0;
    double x = -1.0;       // cached x, -1 when not known

    bool IsValid() const { return position >= 0; }
    // Moves the position as a modification moves the text after it: an insertion at the
    // position leaves it in place, a deletion over it brings it to the deletion's start.
    void MoveForChange(const ModificationRecord& record);
};

struct SelectionRange
{
    SelectionPosition caret;
    SelectionPosition anchor;
    // Type in bits 30-31 (0 plain, 1 selected, 2 rectangular), range id in bits 0-29.
    uint32_t kind = 0;

    int64_t Start() const { return caret.position < anchor.position ? caret.position : anchor.position; }
    int64_t End() const { return caret.position < anchor.position ? anchor.position : caret.position; }
    bool Empty() const { return caret.position == anchor.position && caret.virtualSpace == anchor.virtualSpace; }
    // Both ends lie in [start, end].
    bool Within(int64_t start, int64_t end) const
    {
        return Start() >= start && End() <= end;
    }
};

class Selection
{
public:
    Selection();

    std::vector<SelectionRange> ranges; // never empty
    size_t main = 0;

    // Cleared while a command places the selection itself: edits then leave the ranges alone.
    bool followChanges = true;
    // Nesting of the editor update guards.
    int32_t updateDepth = 0;
    // Bit 0: normalised during this update; later ranges then take edits as one pending shift.
    uint8_t stateFlags = 0;
    int64_t pendingShift = 0;
    int32_t firstUnshifted = -1; // -1 when no range waits for the pending shift

    SelectionRange& Main() { return ranges[main]; }
    const SelectionRange& Main() const { return ranges[main]; }
    bool IsEmpty() const;

    void MoveForChange(const ModificationRecord& record);
    // Orders the ranges by start and merges those that overlap, keeping the main one main.
    // opening: called as an update opens (it then allows the pending shift).
    void Normalise(bool opening);
    // Adds the pending shift to the ranges from the first unshifted one up to limit (-1: all).
    void ApplyPendingShift(int32_t limit);

    // The compact byte form kept by the undo history; empty: nothing kept.
    QByteArray SaveState() const;
    // False, and nothing changed, for bytes that do not describe a selection.
    bool RestoreState(const QByteArray& state);
    // Clears the virtual space and the cached x of every caret and anchor.
    void DropVirtualSpace();
};
