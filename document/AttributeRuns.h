#pragma once
// 64-bit attribute values over a document's text: the colours and styles of text that arrives
// with attributes of its own, such as terminal output. The document makes the holder when the
// first non-zero value is set; until then every position reads 0.
//
// GUI thread only.

#include "document/RunStyles.h"

#include <cstdint>

// The bit of a value that marks text that blinks: the editor shows it in one phase of its blink.
constexpr uint64_t BlinkingTextAttribute = 0x40;

class AttributeRuns
{
public:
    // One run of 0 over [0, length).
    explicit AttributeRuns(int64_t length);
    ~AttributeRuns();
    AttributeRuns(const AttributeRuns&) = delete;
    AttributeRuns& operator=(const AttributeRuns&) = delete;

    uint64_t ValueAt(int64_t position) const { return m_runs.ValueAt(position); }
    int Runs() const { return m_runs.Runs(); }
    int RunFromPosition(int64_t position) const { return int(m_runs.RunFromPosition(position)); }
    int64_t Length() const { return m_runs.Length(); }
    // Gives [start, start + length) the value; true when any position changed.
    bool Fill(int64_t start, int64_t length, uint64_t value);

    // Follows a text change at position that replaced deleted bytes by inserted ones. When the
    // length changes, the replaced range loses its values first and new positions read 0.
    void ApplyChange(int64_t position, int64_t deleted, int64_t inserted);

    const Uint64RunStyles& Values() const { return m_runs; }

private:
    Uint64RunStyles m_runs;
};
