/*
 * Implements run edits on two parallel lists, the run starts and the run values, which have to
 * change together at the same index. Position queries go to the starts, and the run index found
 * there selects the value. Edits first join the affected runs into one, then put back the
 * boundaries still needed, merging with a neighbour of equal value. Indexes taken before such a
 * step are valid only up to the first run it touches.
 */
#pragma once
// Member definitions of RunStylesTemplate. Included only by the sources that instantiate it,
// so that users of the containers do not compile them again.
#include "document/RunStylesTemplate.h"

template <class P, class T>
RunStylesTemplate<P, T>::RunStylesTemplate(int64_t length, T value)
{
    DeleteAll(length, value);
}

template <class P, class T>
RunStylesTemplate<P, T>::~RunStylesTemplate() = default;

template <class P, class T>
void RunStylesTemplate<P, T>::DeleteAll(int64_t length, T value)
{
    starts = std::make_unique<P>(length);
    values = std::make_unique<SplitVector<T>>();
    // Two elements for one run: its value and the spare at the end.
    values->InsertValue(0, 2, T());
    values->SetValueAt(0, value);
}

template <class P, class T>
void RunStylesTemplate<P, T>::InsertOrDeleteSpace(int64_t position, int64_t delta)
{
    if (delta > 0)
        InsertSpace(position, delta, 1);
    else if (delta < 0)
        DeleteRange(position, -delta);
}

template <class P, class T>
int64_t RunStylesTemplate<P, T>::RunFromPosition(int64_t position) const
{
    return starts->PartitionFromPosition(position);
}

template <class P, class T>
int RunStylesTemplate<P, T>::Runs() const
{
    return int(starts->Partitions());
}

template <class P, class T>
int64_t RunStylesTemplate<P, T>::RunStart(int run) const
{
    return starts->PositionFromPartition(run);
}

template <class P, class T>
int64_t RunStylesTemplate<P, T>::RunEnd(int run) const
{
    // A run ends where the next one starts. Widening before the addition keeps the largest int
    // from overflowing.
    return starts->PositionFromPartition(int64_t(run) + 1);
}

template <class P, class T>
int64_t RunStylesTemplate<P, T>::StartRun(int64_t position) const
{
    return starts->PositionFromPartition(starts->PartitionFromPosition(position));
}

template <class P, class T>
int64_t RunStylesTemplate<P, T>::EndRun(int64_t position) const
{
    return starts->PositionFromPartition(starts->PartitionFromPosition(position) + 1);
}

template <class P, class T>
int64_t RunStylesTemplate<P, T>::Length() const
{
    return starts->PositionFromPartition(starts->Partitions());
}

template <class P, class T>
T RunStylesTemplate<P, T>::ValueAt(int64_t position) const
{
    return values->ValueAt(int(starts->PartitionFromPosition(position)));
}

template <class P, class T>
bool RunStylesTemplate<P, T>::ClipRange(int64_t& position, int64_t length, int64_t& end) const
{
    const int64_t total = Length();
    if (position < 0) {
        // The part before 0 is cut off: position -3 with length 10 becomes 7 positions from 0.
        length += position;
        position = 0;
    }
    if (length <= 0 || position >= total)
        return false;
    // Compares with the room left, since position + length could overflow for a huge length.
    end = length < total - position ? position + length : total;
    return true;
}

template <class P, class T>
bool RunStylesTemplate<P, T>::FillRange(int64_t position, T value, int64_t length, bool* changed)
{
    if (changed)
        *changed = false;
    int64_t end = 0;
    if (!ClipRange(position, length, end))
        return false;
    const int64_t total = Length();

    const int r0 = int(RunFromPosition(position));
    const T v0 = values->ValueAt(r0);
    const int64_t s0 = RunStart(r0);
    const int64_t e0 = RunEnd(r0);

    if (end < e0) {
        // The range ends inside run r0.
        if (value == v0)
            return true;
        if (changed)
            *changed = true;
        if (position == s0) {
            // The run before already holds the value, so moving the shared boundary to end is
            // enough.
            if (r0 > 0 && values->ValueAt(r0 - 1) == value) {
                starts->SetPartitionStartPosition(r0, end);
                return true;
            }
            starts->InsertPartition(r0 + 1, end);
            values->InsertValue(r0, 1, value);
            return false;
        }
        // The end goes in first; position then goes in at the same index and pushes it up. Filling
        // [3, 6) in a run [0, 10) of A with B gives starts 0, 3, 6 and values A, B, A.
        starts->InsertPartition(r0 + 1, end);
        starts->InsertPartition(r0 + 1, position);
        const T pair[2] = {value, v0};
        values->InsertFromArray(r0 + 1, pair, 2);
        return false;
    }

    if (end == e0 && value == v0)
        return true;
    if (changed)
        *changed = true;
    // Handles ranges that reach or pass the end of r0. With runs A [0, 5), B [5, 10), C [10, 20),
    // filling [3, 10) with D first joins all three into A [0, 20), then cuts at 10 to restore C,
    // and last at 3 to place D.
    const int r1 = int(RunFromPosition(end));
    const T v1 = values->ValueAt(r1);
    if (r1 > r0)
        RemoveRuns(r0 + 1, r1 - r0); // run r0 now reaches to the end of the old r1
    const bool result = v1 == value;
    // The tail after the range needs its old value back, unless it equals the new value or the
    // range ends at the container's end.
    if (v1 != value && end < total) {
        starts->InsertPartition(r0 + 1, end);
        values->InsertValue(r0 + 1, 1, v1);
    }
    if (v0 == value)
        return true;
    if (position == s0) {
        if (r0 > 0 && values->ValueAt(r0 - 1) == value) {
            RemoveRuns(r0, 1);
            return true;
        }
        values->SetValueAt(r0, value);
        return result;
    }
    starts->InsertPartition(r0 + 1, position);
    values->InsertValue(r0 + 1, 1, value);
    return result;
}

template <class P, class T>
void RunStylesTemplate<P, T>::InsertSpace(int64_t position, int64_t length, int mode)
{
    if (length <= 0 || mode < 0 || mode > 2 || position < 0 || position > Length())
        return;
    int run = int(RunFromPosition(position));
    if (mode == 0 && position > 0 && RunStart(run) == position)
        --run; // at a boundary the new space joins the run before
    starts->InsertText(run, length);
    // Space that already took on the zero value needs no fill.
    if (mode == 2 && values->ValueAt(run) != T())
        FillRange(position, T(), length);
}

template <class P, class T>
void RunStylesTemplate<P, T>::DeleteRange(int64_t position, int64_t length)
{
    const int64_t total = Length();
    if (length <= 0 || position < 0 || position >= total)
        return;
    if (length > total - position)
        length = total - position;
    const int64_t end = position + length;
    const int r0 = int(RunFromPosition(position));
    const int64_t s0 = RunStart(r0);
    const int64_t e0 = RunEnd(r0);
    // A deletion that leaves part of r0 only shortens it. One that covers exactly the whole run
    // goes on below, where its neighbours may have to merge.
    if (end < e0 || (end == e0 && position > s0)) {
        starts->InsertText(r0, -length); // stays inside run r0
        return;
    }
    const int r1 = int(RunFromPosition(end));
    // The value that follows the deleted range, read before the runs are joined; at the
    // container's end there is none, so zero stands in.
    const T v1 = end == total ? T() : values->ValueAt(r1);
    if (r1 > r0)
        RemoveRuns(r0 + 1, r1 - r0);
    starts->InsertText(r0, -length);
    // Nothing of r0 is left, so it takes the value that follows or merges into the run before.
    // Deleting [5, 10) from A [0, 5), B [5, 10), A [10, 20) leaves a single A [0, 15).
    if (position == s0) {
        if (r0 > 0 && values->ValueAt(r0 - 1) == v1)
            RemoveRuns(r0, 1);
        else
            values->SetValueAt(r0, v1);
    } else if (end < total && v1 != values->ValueAt(r0)) {
        starts->InsertPartition(r0 + 1, position);
        values->InsertValue(r0 + 1, 1, v1);
    }
}

template <class P, class T>
void RunStylesTemplate<P, T>::RemoveRuns(int run, int count)
{
    // Run 0 has no start to remove; the count stops at the last run.
    const int runs = Runs();
    if (count <= 0 || run < 1 || run >= runs)
        return;
    if (count > runs - run)
        count = runs - run;
    // Same index and count in both lists, so each remaining start keeps its value and the spare
    // stays last.
    starts->RemovePartitions(run, count);
    values->DeleteRange(run, count);
}

template <class P, class T>
void RunStylesTemplate<P, T>::SetValueOfRun(int run, T value, bool merge)
{
    const int runs = Runs();
    if (run < 0 || run >= runs)
        return;
    if (merge) {
        // The next run goes first, as its removal leaves the index run valid. Setting the middle
        // of 1, 2, 1 to 1 removes run 2, then run 1, and leaves one run.
        if (run + 1 < runs && values->ValueAt(run + 1) == value)
            RemoveRuns(run + 1, 1);
        if (run > 0 && values->ValueAt(run - 1) == value) {
            RemoveRuns(run, 1);
            return;
        }
    }
    values->SetValueAt(run, value);
}

template <class P, class T>
template <class U>
void RunStylesTemplate<P, T>::TakeFrom(RunStylesTemplate<P, U>& other)
{
    auto taken = std::make_unique<SplitVector<T>>();
    // Includes the spare, so the converted list keeps one element more than the runs.
    const int count = other.values->Length();
    taken->InsertValue(0, count, T());
    for (int i = 0; i < count; ++i)
        taken->SetValueAt(i, T(other.values->ValueAt(i)));
    values = std::move(taken);
    starts = std::move(other.starts);
    // The move left other without a partition; it needs a new one before its next lookup.
    other.DeleteAll(0);
}
