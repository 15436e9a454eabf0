/*
 * Keeps one state byte per line in one of two containers, m_bytes or m_runs, exactly one of which
 * is set once the constructor is done. An insertion that makes the table large enough moves the
 * bytes into runs, and nothing here moves them back. The calls that read or change states take the
 * lock first and then branch on the container that is set; the private helpers expect their caller
 * to hold it.
 */
#include "document/LineChangeStates.h"

#include <algorithm>
#include <mutex>

LineChangeStates::LineChangeStates() : m_count(1), m_bytes(std::make_unique<SplitVector<uint8_t>>())
{
    m_bytes->InsertValue(0, 1, uint8_t(Saved | NeedsAnalysis));
}

LineChangeStates::~LineChangeStates() = default;

int64_t LineChangeStates::Count() const
{
    std::lock_guard<SpinLock> hold(m_lock);
    return m_count;
}

bool LineChangeStates::InRunForm() const
{
    std::lock_guard<SpinLock> hold(m_lock);
    return m_runs != nullptr;
}

void LineChangeStates::ConvertToRuns()
{
    const int n = m_bytes->Length();
    auto runs = std::make_unique<Uint8RunStyles>(int64_t(n));
    int start = 0;
    while (start < n) {
        const uint8_t value = m_bytes->ValueAt(start);
        int end = start + 1;
        while (end < n && m_bytes->ValueAt(end) == value)
            ++end;
        // Stretches of 0 are skipped, which relies on new runs reading 0 until filled.
        if (value != 0)
            runs->FillRange(start, value, end - start);
        start = end;
    }
    m_runs = std::move(runs);
    m_bytes.reset();
}

void LineChangeStates::InsertLines(int64_t line, int64_t count, uint8_t fill)
{
    if (count <= 0)
        return;
    std::lock_guard<SpinLock> hold(m_lock);
    m_count += count;
    // The raised count decides: with 999,999 lines and 1 more, the old 999,999 are converted first
    // and the new line then goes into the runs.
    if (m_bytes && m_count >= RunFormThreshold)
        ConvertToRuns();
    if (m_bytes) {
        m_bytes->InsertValue(int(line), int(count), fill);
    } else {
        m_runs->InsertSpace(line, count, 1);
        // Sets the state explicitly, so it does not depend on the value the opened space took on.
        m_runs->FillRange(line, fill, count);
    }
}

void LineChangeStates::RemoveLines(int64_t line, int64_t count)
{
    if (count <= 0)
        return;
    std::lock_guard<SpinLock> hold(m_lock);
    // Dropping below the threshold keeps the run form. The range is not clamped here, so it must
    // lie inside the table.
    m_count -= count;
    if (m_bytes)
        m_bytes->DeleteRange(int(line), int(count));
    else
        m_runs->DeleteRange(line, count);
}

uint8_t LineChangeStates::ValueAt(int64_t line) const
{
    std::lock_guard<SpinLock> hold(m_lock);
    return ValueAtLocked(line);
}

uint8_t LineChangeStates::ValueAtLocked(int64_t line) const
{
    if (line < 0 || line >= m_count)
        return 0;
    return m_bytes ? m_bytes->ValueAt(int(line)) : m_runs->ValueAt(line);
}

bool LineChangeStates::SetStates(int64_t line, uint8_t set, uint8_t clear, int64_t count)
{
    std::lock_guard<SpinLock> hold(m_lock);
    line = std::max<int64_t>(line, 0);
    // Cuts off a range that runs past the last line; a line at or past m_count leaves nothing to
    // change.
    count = std::min(count, m_count - line);
    if (count <= 0)
        return false;
    if (m_runs)
        return SetStatesInRuns(line, set, clear, count);
    bool changed = false;
    for (int64_t i = line; i < line + count; ++i) {
        const uint8_t old = m_bytes->ValueAt(int(i));
        // A bit in both masks ends up set, because set is applied last. Old 5 with clear 4 and set
        // 0 gives 1.
        const uint8_t value = uint8_t((old & ~clear) | set);
        if (value != old) {
            m_bytes->SetValueAt(int(i), value);
            changed = true;
        }
    }
    return changed;
}

bool LineChangeStates::SetStatesInRuns(int64_t line, uint8_t set, uint8_t clear, int64_t count)
{
    // Whole runs inside the range take their new value in place; only the two end runs split.
    return m_runs->ChangeBits(line, count, set, clear);
}

int64_t LineChangeStates::StretchEnd(int64_t line, int64_t limit, uint8_t* value) const
{
    std::lock_guard<SpinLock> hold(m_lock);
    limit = std::min(limit, m_count);
    // A line inside the table but at or past limit still reports its own state, with an empty
    // stretch.
    if (line < 0 || line >= limit) {
        *value = ValueAtLocked(line);
        return line;
    }
    const uint8_t state = ValueAtLocked(line);
    *value = state;
    if (m_bytes) {
        int64_t end = line + 1;
        while (end < limit && m_bytes->ValueAt(int(end)) == state)
            ++end;
        return end;
    }
    // Neighbouring runs normally differ, but nothing relies on it.
    const int runs = m_runs->Runs();
    int run = int(m_runs->RunFromPosition(line));
    while (run + 1 < runs && m_runs->RunEnd(run) < limit && m_runs->ValueOfRun(run + 1) == state)
        ++run;
    return std::min(m_runs->RunEnd(run), limit);
}

int64_t LineChangeStates::NextStretchWith(int64_t line, uint8_t bits, int64_t* end) const
{
    std::lock_guard<SpinLock> hold(m_lock);
    line = std::max<int64_t>(line, 0);
    int64_t first = -1;
    int64_t last = m_count;
    if (m_bytes) {
        for (int64_t i = line; i < m_count; ++i) {
            if (m_bytes->ValueAt(int(i)) & bits) {
                first = i;
                break;
            }
        }
        if (first >= 0) {
            last = first + 1;
            while (last < m_count && (m_bytes->ValueAt(int(last)) & bits))
                ++last;
        }
    } else if (line < m_count) {
        // Neighbouring runs differ in value but may both carry the bits: one stretch spans them.
        const int runs = m_runs->Runs();
        int run = int(m_runs->RunFromPosition(line));
        while (run < runs && !(m_runs->ValueOfRun(run) & bits))
            ++run;
        if (run < runs) {
            first = std::max(line, m_runs->RunStart(run));
            while (run < runs && (m_runs->ValueOfRun(run) & bits))
                ++run;
            last = std::min(m_runs->RunEnd(run - 1), m_count);
            if (first >= last)
                first = -1;
        }
    }
    // *end keeps its old value when no stretch is found.
    if (first >= 0 && end)
        *end = last;
    return first;
}
