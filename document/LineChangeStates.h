#pragma once

#include "document/RunStyles.h"
#include "document/SplitVector.h"

#include <cstdint>
#include <memory>

// One state byte per line of a document: bit 0 the line is unchanged since the save point, bit 1
// it changed since the document was loaded (or its change marks were cleared), bit 2 its analyses
// must run again. Below a million lines the bytes sit in a gap array; from then on in runs, so
// whole-document updates touch one run per stretch of equal states.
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

    int64_t Count() const { return m_count; }
    bool InRunForm() const { return m_runs != nullptr; }

    void InsertLines(int64_t line, int64_t count, uint8_t fill);
    void RemoveLines(int64_t line, int64_t count);
    uint8_t ValueAt(int64_t line) const;
    // For every line in [line, line + count): new = (old & ~clear) | set. True when a byte changed.
    bool SetStates(int64_t line, uint8_t set, uint8_t clear, int64_t count);

private:
    void ConvertToRuns();
    bool SetStatesInRuns(int64_t line, uint8_t set, uint8_t clear, int64_t count);

    int64_t m_count = 0;
    std::unique_ptr<Uint8RunStyles> m_runs;
    std::unique_ptr<SplitVector<uint8_t>> m_bytes;
};
