/*
 * Keeps one value per text position in runs, shifted along as the text is edited.
 */
#include "document/AttributeRuns.h"

AttributeRuns::AttributeRuns(int64_t length) : m_runs(length, 0) {}

AttributeRuns::~AttributeRuns() = default;

bool AttributeRuns::Fill(int64_t start, int64_t length, uint64_t value)
{
    bool changed = false;
    m_runs.FillRange(start, value, length, &changed);
    return changed;
}

void AttributeRuns::ApplyChange(int64_t position, int64_t deleted, int64_t inserted)
{
    const int64_t delta = inserted - deleted;
    if (delta == 0)
        return;
    // Replacing 5 bytes by 3 zeroes all 5, then removes 2, so the 3 new positions read 0.
    if (deleted > 0)
        m_runs.FillRange(position, 0, deleted);
    if (delta > 0)
        m_runs.InsertSpace(position, delta, 2);
    else
        m_runs.DeleteRange(position, -delta);
}
