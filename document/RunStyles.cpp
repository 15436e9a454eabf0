/*
 * Compiles the run containers once for each value width, matching the extern declarations in the
 * header, and adds the bit edit for 8-bit values. That edit walks the runs of a range and hands
 * each changed piece to the template's own edits, which do the splitting and merging.
 */
#include "document/RunStyles.h"
#include "document/RunStylesTemplateImpl.h"

template class RunStylesTemplate<Partitioning, uint8_t>;
template class RunStylesTemplate<Partitioning, uint16_t>;
template class RunStylesTemplate<Partitioning, uint32_t>;
template class RunStylesTemplate<Partitioning, uint64_t>;
template class RunStylesTemplate<Partitioning, double>;

// The widening holder's take-overs and adopting another 8-bit container's runs.
template void RunStylesTemplate<Partitioning, uint8_t>::TakeFrom(RunStylesTemplate<Partitioning, uint8_t>&);
template void RunStylesTemplate<Partitioning, uint16_t>::TakeFrom(RunStylesTemplate<Partitioning, uint8_t>&);
template void RunStylesTemplate<Partitioning, uint32_t>::TakeFrom(RunStylesTemplate<Partitioning, uint8_t>&);
template void RunStylesTemplate<Partitioning, uint32_t>::TakeFrom(RunStylesTemplate<Partitioning, uint16_t>&);

// A bit in both masks ends up set, as clear is applied first: old 5 with set 2 and clear 1 gives
// 6.
bool Uint8RunStyles::ChangeBits(int64_t position, int64_t length, uint8_t set, uint8_t clear)
{
    int64_t end = 0;
    if (!ClipRange(position, length, end))
        return false;
    bool changed = false;
    int64_t at = position;
    while (at < end) {
        // Looked up afresh on each pass, because the edit before may have merged or split runs and
        // shifted their indexes. Positions are unaffected.
        const int run = int(RunFromPosition(at));
        const int64_t runStart = RunStart(run);
        const int64_t runEnd = RunEnd(run);
        const int64_t pieceEnd = runEnd < end ? runEnd : end;
        const uint8_t old = values->ValueAt(run);
        const uint8_t updated = uint8_t((old & ~clear) | set);
        if (updated != old) {
            changed = true;
            // A run wholly inside the range changes in place; the runs at the ends are split.
            if (at == runStart && pieceEnd == runEnd)
                SetValueOfRun(run, updated);
            else
                FillRange(at, updated, pieceEnd - at);
        }
        if (runEnd <= at)
            break; // an empty last run: nothing further to visit
        at = pieceEnd;
    }
    return changed;
}
