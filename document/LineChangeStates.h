#pragma once

#include "base/SpinLock.h"
#include "document/RunStyles.h"
#include "document/SplitVector.h"

#include <cstdint>
#include <memory>

// One state byte per line of a document: bit 0 the line is unchanged since the save point, bit 1
// it changed since the document was loaded (or its change marks were cleared), bit 2 its analyses
// must run again. Below a million lines the bytes sit in a gap array; from then on in runs, so
// whole-document updates touch one run per stretch of equal states.
//
// Threads: the buffer inserts and removes lines on the GUI thread, the GUI thread reads states
// for the change marks while the document's analysis pass clears bit 2 on a pool thread. In the
// run form clearing a bit merges runs, so every call takes m_lock for its whole length (once per
// call, never per line).
class LineChangeStates
{
public:
    enum : uint8_t {
        Saved = 1,
        ChangedSinceLoad = 2,
        NeedsAnalysis = 4,
    };
    // Lines at which the gap form turns into runs for good.
    static constexpr int64_t RunFormThreshold = 1000000;

    // A new table describes a document's single empty line: unchanged and to be analysed.
    LineChangeStates();
    ~LineChangeStates();
    LineChangeStates(const LineChangeStates&) = delete;
    LineChangeStates& operator=(const LineChangeStates&) = delete;

    int64_t Count() const;
    bool InRunForm() const;

    void InsertLines(int64_t line, int64_t count, uint8_t fill);
    void RemoveLines(int64_t line, int64_t count);
    uint8_t ValueAt(int64_t line) const;
    // For every line in [line, line + count): new = (old & ~clear) | set. True when a byte changed.
    bool SetStates(int64_t line, uint8_t set, uint8_t clear, int64_t count);
    // The first stretch of consecutive lines at or after line whose states have a bit of bits
    // set: its first line, and one past its last line in *end. -1 when there is none.
    int64_t NextStretchWith(int64_t line, uint8_t bits, int64_t* end) const;
    // The state of line in *value and one past the last line, before limit, of the stretch of
    // lines from line that share it; line itself (and 0) outside the table. Readers of many
    // lines walk the table by stretches instead of line by line.
    int64_t StretchEnd(int64_t line, int64_t limit, uint8_t* value) const;

private:
    void ConvertToRuns();
    bool SetStatesInRuns(int64_t line, uint8_t set, uint8_t clear, int64_t count);

    uint8_t ValueAtLocked(int64_t line) const;

    // Guards every member below.
    mutable SpinLock m_lock;
    int64_t m_count = 0;
    std::unique_ptr<Uint8RunStyles> m_runs;
    std::unique_ptr<SplitVector<uint8_t>> m_bytes;
};
